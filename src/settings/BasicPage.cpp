/*
 * Builds the general settings page, sets each control from what is stored now, and only then
 * connects it, so opening the page writes nothing to the ini or the desktop files. The one side
 * effect of opening is that g_bFadeInOut is set from the stored value. User-ini settings are
 * written through writeUserValue or MyIni the moment a control changes. Autostart goes through
 * g_writeAutostart and g_removeAutostart. The file association goes through g_setFileAssoc and is
 * checked by reading mimeapps.list back through defaultApplications. A failed desktop-file write
 * ends in revertBox, which restores the box with its signals blocked so the slot does not run
 * again.
 */
#include "settings/BasicPage.h"

#include "kvrutil/kvrutil.h"
#include "online/AccountSettings.h"
#include "online/autoLoginDlg.h"
#include "platform/Autostart.h"
#include "platform/RegularFile.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/SettingsKeys.h"
#include "services/core/SettingsLog.h"
#include "settings/ConfigPageHelpers.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrMessageBox.h"
#include "shell/kvrOwnLoop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QMimeDatabase>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

using ConfigPages::groupWith;
using ConfigPages::readUserValue;
using ConfigPages::writeUserValue;

// The running executable's absolute path; the autostart entry and the association helper both get
// this same path.
QString programPath()
{
    return QCoreApplication::applicationFilePath();
}

// The association helper makes "kvr-vyoplayer.desktop" the default of the four music types in
// the user's mimeapps.list; these read that file back the same way.
const QLatin1StringView kAssocDesktopId{"kvr-vyoplayer.desktop"};

// GenericConfigLocation is the user's config folder, typically ~/.config on Linux, so this names
// the user's own mimeapps.list and not a system-wide one.
QString mimeAppsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mimeapps.list");
}

// Looks each type up by extension alone: "a.mp3" is never opened. Empty results, the generic
// octet-stream type and duplicates are skipped, so the list can hold fewer than four types, or
// none if the MIME database knows none of them.
QStringList musicMimeTypes()
{
    const QMimeDatabase db;
    QStringList types;
    for (const char *ext : {"mp3", "wma", "wav", "ogg"}) {
        const QString name =
            db.mimeTypeForFile(QStringLiteral("a.") + QLatin1String(ext), QMimeDatabase::MatchExtension)
                .name();
        if (!name.isEmpty() && name != QLatin1String("application/octet-stream") && !types.contains(name))
            types << name;
    }
    return types;
}

// The defaults of [Default Applications], by type.
QHash<QString, QString> defaultApplications()
{
    // Reads mimeapps.list line by line. Each "[...]" header switches whether the following lines
    // count, and only key=value lines inside [Default Applications] with a non-empty key (eq > 0)
    // are kept, both sides trimmed. For example, "audio/mpeg = kvr-vyoplayer.desktop" gives
    // audio/mpeg → kvr-vyoplayer.desktop. The value is kept whole. A later line for the same type
    // replaces an earlier one. An unreadable or missing file gives an empty hash.
    QHash<QString, QString> defaults;
    QByteArray text;
    if (!g_readRegularFile(mimeAppsPath(), &text))
        return defaults;
    bool inDefaults = false;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inDefaults && eq > 0)
            defaults.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return defaults;
}

} // namespace

BasicPage::BasicPage(QWidget *parent)
    : QFrame(parent)
{
    g_guarded("__thiscall BasicPage::BasicPage(class QWidget *)", [this] {
        m_pCbAutoRun = new QCheckBox(tr("开机自动启动"));
        m_pCbAutoPlay = new QCheckBox(tr("自动播放歌曲"));
        m_pCbAutoLogin = new QCheckBox(tr("自动登录帐号"));
        m_pCbAutoRunToTray = new QCheckBox(tr("开机启动时最小化到托盘"));
        auto *startGrid = new QGridLayout;
        startGrid->setSpacing(12);
        startGrid->addWidget(m_pCbAutoRun, 0, 0);
        startGrid->addWidget(m_pCbAutoPlay, 0, 1);
        startGrid->addWidget(m_pCbAutoLogin, 1, 0);
        startGrid->addWidget(m_pCbAutoRunToTray, 1, 1);
        auto *startGroup = groupWith(tr("启动时"), startGrid);

        // The tray box is only ticked when an autostart entry exists. Both boxes are set before
        // their connections, so reflecting the entry does not rewrite it.
        const AutostartState autostart = g_readAutostart();
        if (autostart.enabled) {
            qCDebug(lcSettings).noquote() << g_autostartExec(autostart.program, autostart.minimised);
            m_pCbAutoRun->setChecked(true);
            m_pCbAutoRunToTray->setChecked(autostart.minimised);
        }
        connect(m_pCbAutoRun, &QCheckBox::toggled, this, &BasicPage::setAutoRun);
        connect(m_pCbAutoRunToTray, &QCheckBox::toggled, this, &BasicPage::setAutoRunToTray);

        m_pCbFade = new QCheckBox(tr("开启音乐渐进渐出"));
        auto *fadeBox = new QVBoxLayout;
        fadeBox->setSpacing(12);
        fadeBox->addWidget(m_pCbFade);
        auto *fadeGroup = groupWith(tr("播放特效"), fadeBox);

        m_pRbTray = new QRadioButton(tr("最小化到托盘，不退出程序"));
        m_pRbQuit = new QRadioButton(tr("退出程序"));
        auto *closeBox = new QVBoxLayout;
        closeBox->setSpacing(12);
        closeBox->addWidget(m_pRbTray);
        closeBox->addWidget(m_pRbQuit);
        m_pGroupClose = groupWith(tr("点击关闭按钮时"), closeBox);

        m_pCbRelation = new QCheckBox(tr("将澜韵音乐作为默认播放器，关联本地音乐文件"));
        auto *relationBox = new QVBoxLayout;
        relationBox->setSpacing(12);
        relationBox->addWidget(m_pCbRelation);
        auto *relationGroup = groupWith(tr("关联音乐文件"), relationBox);
        // The box mirrors what mimeapps.list says now, and it is set before the connection, so
        // opening the page never calls g_setFileAssoc.
        m_pCbRelation->setChecked(filesAssociated());
        connect(m_pCbRelation, &QCheckBox::toggled, this, &BasicPage::setRelation);

        auto *layout = new QVBoxLayout(this);
        layout->setSpacing(0);
        layout->addWidget(startGroup);
        layout->addWidget(fadeGroup);
        layout->addWidget(m_pGroupClose);
        layout->addWidget(relationGroup);
        layout->addStretch(1);

        // Without an answer to the quit question yet, the choice is not offered here: the close
        // button asks it the first time.
        const QString quitHint = readUserValue(BasicKeys::kQuitHint, QStringLiteral("none"));
        // "1" selects quit and "0" selects tray. Any other value, including the "none" default,
        // hides the whole group. The radios are connected through clicked, which setChecked does
        // not emit, so only a user click reaches setQuitOption.
        if (quitHint == QLatin1String("1"))
            m_pRbQuit->setChecked(true);
        else if (quitHint == QLatin1String("0"))
            m_pRbTray->setChecked(true);
        else
            m_pGroupClose->hide();
        connect(m_pRbQuit, &QRadioButton::clicked, this, &BasicPage::setQuitOption);
        connect(m_pRbTray, &QRadioButton::clicked, this, &BasicPage::setQuitOption);

        // The box is ticked only for a stored "1" and is connected afterwards, so opening the page
        // does not open the automatic-login dialog.
        m_pCbAutoLogin->setChecked(readUserValue(AccountKeys::kAutoLogin, QStringLiteral("none")) ==
                                   QLatin1String("1"));
        connect(m_pCbAutoLogin, &QCheckBox::toggled, this, &BasicPage::setAL);

        m_pCbAutoPlay->setChecked(MyIni(nullptr, g_userIniPath()).value(BasicKeys::kAutoPlay) ==
                                  QLatin1String("1"));
        connect(m_pCbAutoPlay, &QCheckBox::clicked, this, &BasicPage::onAutoPlaySong);

        // The global is refreshed from the ini each time the page is built, before the box shows
        // it.
        g_bFadeInOut = readUserValue(BasicKeys::kFadeInOut, QStringLiteral("none")) == QLatin1String("1");
        m_pCbFade->setChecked(g_bFadeInOut);
        connect(m_pCbFade, &QCheckBox::toggled, this, &BasicPage::setSISO);
    });
}

BasicPage::~BasicPage() = default;

bool BasicPage::filesAssociated()
{
    // Needs every known music type to map exactly to kAssocDesktopId. If audio/mpeg maps to it but
    // a WAV type has no entry, value() returns "" and the answer is false. If no types are known
    // at all, the answer is also false.
    const QStringList types = musicMimeTypes();
    if (types.isEmpty())
        return false;
    const QHash<QString, QString> defaults = defaultApplications();
    for (const QString &type : types) {
        if (defaults.value(type) != kAssocDesktopId)
            return false;
    }
    return true;
}

void BasicPage::setSISO(bool bEnable)
{
    writeUserValue(BasicKeys::kFadeInOut, bEnable ? QStringLiteral("1") : QStringLiteral("0"));
    // The global is updated along with the ini so fading follows the box without a restart.
    g_bFadeInOut = bEnable;
}

void BasicPage::setAL(bool bAuto)
{
    if (!bAuto) {
        writeUserValue(AccountKeys::kAutoLogin, QStringLiteral("0"));
        return;
    }
    // A reused dialog has m_bSaved reset, so a confirmation from an earlier opening does not count
    // for this one.
    if (!m_pAutoLoginDlg)
        m_pAutoLoginDlg = new autoLoginDlg(this);
    else
        m_pAutoLoginDlg->m_bSaved = false;
    kvrRunOwnBox(this, m_pAutoLoginDlg);
    // The dialog writes "al" itself when the user confirms; anything else takes the tick back.
    if (!m_pAutoLoginDlg->m_bSaved)
        m_pCbAutoLogin->setChecked(false);
}

void BasicPage::setAutoRun(bool bAuto)
{
    if (bAuto) {
        // The entry is written with the tray box's current state. On failure the box goes back to
        // unticked; on a failed removal it goes back to ticked.
        if (!writeAutoRun(m_pCbAutoRunToTray->isChecked()))
            revertBox(m_pCbAutoRun, false,
                      tr("开机自动启动设置失败：无法写入 %1").arg(g_autostartFilePath()));
        return;
    }
    QString error;
    if (!g_removeAutostart(&error)) {
        qCWarning(lcSettings).noquote() << "cannot remove" << g_autostartFilePath() << error;
        revertBox(m_pCbAutoRun, true, tr("取消开机自动启动失败：无法删除 %1").arg(g_autostartFilePath()));
    }
}

void BasicPage::setAutoRunToTray(bool bAuto)
{
    // Ticking the tray box while autostart is off ticks autostart too. Its toggled signal runs
    // setAutoRun(true), which writes the entry with this box already ticked, and then the write
    // below runs again with the same value.
    if (bAuto && !m_pCbAutoRun->isChecked())
        m_pCbAutoRun->setChecked(true); // writes the entry, with "-min", through setAutoRun
    // With autostart off there is no entry to rewrite, so unticking the tray box alone stores
    // nothing.
    if (!m_pCbAutoRun->isChecked())
        return;
    // On failure the tray box returns to its previous state, !bAuto.
    if (!writeAutoRun(bAuto))
        revertBox(m_pCbAutoRunToTray, !bAuto,
                  tr("开机启动方式设置失败：无法写入 %1").arg(g_autostartFilePath()));
}

bool BasicPage::writeAutoRun(bool minimised)
{
    const QString program = programPath();
    qCDebug(lcSettings).noquote() << "设置--------------------s:" << g_autostartExec(program, minimised)
                                  << "------------------";
    QString error;
    // Returns false after logging only; the caller shows the user message through revertBox.
    if (g_writeAutostart(program, minimised, &error))
        return true;
    qCWarning(lcSettings).noquote() << "cannot write" << g_autostartFilePath() << error;
    return false;
}

void BasicPage::setRelation(bool bSet)
{
    g_setFileAssoc(bSet, programPath());
    // The helper has no result: what the desktop will do is read back from its file.
    if (filesAssociated() == bSet)
        return;
    qCWarning(lcSettings).noquote() << "the music file association did not change in" << mimeAppsPath();
    revertBox(m_pCbRelation, !bSet,
              bSet ? tr("关联音乐文件失败：无法写入 %1").arg(mimeAppsPath())
                   : tr("取消关联音乐文件失败：无法写入 %1").arg(mimeAppsPath()));
}

void BasicPage::revertBox(QCheckBox *box, bool checked, const QString &message)
{
    {
        // The blocker lives only in this inner scope, so the box's signals are live again before
        // the modal message runs.
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    kvrMessageBox messageBox(this, QString(), message, 1);
    kvrRunOwnBox(this, &messageBox);
}

void BasicPage::setQuitOption()
{
    // Both radios land here, and the stored value is read from the quit radio's state after the
    // click.
    writeUserValue(BasicKeys::kQuitHint, m_pRbQuit->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void BasicPage::onAutoPlaySong(bool b)
{
    // Written through MyIni on the user ini path, the same file the constructor read this key
    // from.
    MyIni(nullptr, g_userIniPath())
        .setValue(BasicKeys::kAutoPlay, b ? QStringLiteral("1") : QStringLiteral("0"));
}
