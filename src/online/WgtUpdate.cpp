#include "online/WgtUpdate.h"

#include "online/OnlineLog.h"
#include "platform/RangedDownload.h"
#include "platform/UpdateShared.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/SafeFileName.h"
#include "services/downloads/dlManager.h"
#include "services/net/ServiceEndpoints.h"
#include "services/seams/Seam.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrPixmap.h"
#include "shell/kvrShadowDlg.h"
#include "shell/kvrTitleBar.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// The forms' designed sizes, the shadow margin included.
constexpr QSize kOfferSize(447, 302);
constexpr QSize kDownloadSize(447, 235);

const QString kUpPic = QStringLiteral(":/qss/debug/images/btnimage/dlg/uppic.png");
constexpr int kProgressMs = 100;
// One part: the service's package host is not known to serve ranges.
constexpr int kParts = 1;
// What the dialog shows of the offer's texts: a version is short, and the change log's box shows
// a few dozen lines. An offer's text of a megabyte took the window's thread a minute to lay out.
constexpr int kShownVersionChars = 64;
constexpr int kShownLogChars = 4000;

QString cut(const QString &text, int chars)
{
    return text.size() <= chars ? text : text.left(chars) + QStringLiteral("…");
}

// The version as the dialog shows it; the whole text still names the installer and the reports.
QString shownVersion(const QString &version)
{
    return cut(version, kShownVersionChars);
}

// The version text comes from the service and becomes a file name: nothing in it may leave the
// installer folder or reach into another one, and a name past the file system's limit would fail
// the update after its whole download. The common file-name rule bounds it (a long version keeps
// its start and a hash of the whole, so two long versions still name two installers).
QString installerFileName(const QString &version)
{
    QString name;
    name.reserve(version.size());
    for (const QChar c : version)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' ? c : QChar(u'_');
    return g_safeFileName(name, QStringLiteral(".exe"));
}

std::unique_ptr<QLockFile> &updateLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

QByteArray percent(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

// The texts come from the service and the installation: never markup.
QLabel *label(const QString &text, const char *name)
{
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    // The version numbers come from the update service's answer.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QToolButton *button(const QString &text, const char *name)
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QHBoxLayout *row(int spacing = 0)
{
    auto *r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

} // namespace

bool WgtUpdate::startDetached(const QString &installerPath)
{
    QFile::setPermissions(installerPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::startDetached(installerPath, {}, QFileInfo(installerPath).absolutePath());
}

bool WgtUpdate::takeUpdateLock()
{
    std::unique_ptr<QLockFile> &lock = updateLock();
    if (lock && lock->isLocked())
        return true;
    lock =
        std::make_unique<QLockFile>(kvrupdate::lockFilePath(QString::fromUtf16(kvrupdate::kUpdateMutexName)));
    // No stale time: the upgrader's download may take long; a dead holder's lock is still taken.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return true;
    lock.reset();
    return false;
}

void WgtUpdate::releaseUpdateLock()
{
    updateLock().reset();
}

WgtUpdate::WgtUpdate(QWidget *parent, bool bNewest, const QString &sNewVersion, const QStringList &listLog)
    : QDialog(parent)
    , m_sNewVersion(sNewVersion)
    , m_listLog(listLog)
    , m_sCurrentVersion(kvrupdate::installedVersion(g_installIniPath()))
{
    setHooks({});
    const QString folder = g_sDataDir + QStringLiteral("/DlApp");
    QDir().mkpath(folder);
    m_sInstallerPath = folder + QLatin1Char('/') + installerFileName(m_sNewVersion);

    buildForm(bNewest);

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kProgressMs);
    connect(m_pTimer, &QTimer::timeout, this, &WgtUpdate::updateProgress);
}

WgtUpdate::~WgtUpdate()
{
    // A dialog that goes while its download runs takes the download (and the lock) with it.
    if (m_pDlManager) {
        m_pDlManager->cancelDownload();
        delete m_pDlManager;
        releaseUpdateLock();
    }
}

void WgtUpdate::buildForm(bool bNewest)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    kvrShadowDlg::prepareShadowWindow(this);
    setObjectName(QStringLiteral("WgtUpdate"));
    const QString title = tr("软件升级");
    setWindowTitle(title);
    auto *titleBar = new kvrTitleBar;
    m_pTitle = titleBar->m_pLabelTitle;
    m_pTitle->setText(title);
    connect(titleBar->m_pBtnClose, &QToolButton::clicked, this, &WgtUpdate::closeWgt);

    // The new-version form: picture, the two versions, the change log.
    auto *pic = label(QString(), "WgtUpdate_pic_uppic");
    pic->setPixmap(kvrPixmap(kUpPic));
    m_labelVersion = label(tr(" 最新版本号：V") + shownVersion(m_sNewVersion), "WgtUpdate_labelVersion");
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addStretch(1);
    lines->addWidget(label(tr("发现新版本可供升级!"), "WgtUpdate_labelFound"));
    lines->addWidget(m_labelVersion);
    lines->addWidget(
        label(tr("  当前版本号：V") + shownVersion(m_sCurrentVersion), "WgtUpdate_labelCurrent"));
    lines->addStretch(1);
    m_pHeader = new QWidget;
    m_pHeader->setObjectName(QStringLiteral("WgtUpdate_header"));
    auto *headerRow = row(14);
    headerRow->setContentsMargins(24, 12, 24, 8);
    m_pHeader->setLayout(headerRow);
    headerRow->addWidget(pic);
    headerRow->addLayout(lines, 1);

    m_pLog = new QTextBrowser;
    m_pLog->setObjectName(QStringLiteral("textBrowser_GengXin_Text"));
    QString log = tr("最新版本号：V") + shownVersion(m_sNewVersion) + QLatin1Char('\n');
    for (const QString &line : std::as_const(m_listLog)) {
        if (log.size() > kShownLogChars)
            break;
        log += line.left(kShownLogChars + 1) + QLatin1Char('\n');
    }
    m_pLog->setPlainText(cut(log, kShownLogChars));

    m_pStart = button(tr("开始升级"), "WgtUpdate_ptbUpdate");
    connect(m_pStart, &QToolButton::clicked, this, &WgtUpdate::startDown);
    // The upgrader holds the lock while it downloads: the two must not write the package at once.
    m_pStart->setEnabled(takeUpdateLock());
    if (m_pStart->isEnabled())
        releaseUpdateLock();
    m_panelNewVersion = new QWidget;
    m_panelNewVersion->setObjectName(QStringLiteral("WgtUpdate_pBott"));
    auto *startRow = row();
    startRow->setContentsMargins(24, 0, 24, 0);
    m_panelNewVersion->setLayout(startRow);
    startRow->addStretch(1);
    startRow->addWidget(m_pStart);

    // The download panel.
    m_btnCancel = button(tr("取消升级"), "WgtUpdate_ptbCancelUpdate");
    connect(m_btnCancel, &QToolButton::clicked, this, &WgtUpdate::closeWgt);
    m_labelUpdateInfo = label(tr("正在下载安装文件，请耐心等待..."), "WgtUpdate_labelUpdateInfo");
    m_pProgressBar = new QProgressBar;
    m_pProgressBar->setObjectName(QStringLiteral("WgtUpdate_m_pProgressBar"));
    m_pProgressBar->setTextVisible(false);
    m_pProgressBar->setRange(0, 0);
    m_panelDownload = new QWidget;
    m_panelDownload->setObjectName(QStringLiteral("WgtUpdate_pBottGray"));
    auto *downColumn = new QVBoxLayout(m_panelDownload);
    downColumn->setContentsMargins(24, 10, 24, 12);
    downColumn->setSpacing(8);
    downColumn->addWidget(m_labelUpdateInfo);
    auto *barRow = row(12);
    barRow->addWidget(m_pProgressBar, 1);
    barRow->addWidget(m_btnCancel);
    downColumn->addLayout(barRow);
    m_panelDownload->hide();

    // The newest form (and, with the check's texts, its failure form).
    m_pNewestPic = label(QString(), "WgtUpdate_pic_newest");
    m_pNewestPic->setPixmap(kvrPixmap(kUpPic));
    m_pNewestTitle = label(tr("已经是最新版本，无需升级。"), "WgtUpdate_labelNewest");
    m_pNewestVer = label(tr("   当前版本号：Ver") + shownVersion(m_sCurrentVersion), "WgtUpdate_label11");
    m_pNewestThanks = label(tr("   感谢您使用澜韵音乐客户端。"), "WgtUpdate_label11_thanks");
    auto *close = button(tr("关闭"), "WgtUpdate_ptbClose");
    // Closes without a report: only leaving by the title bar counts as cancelling.
    connect(close, &QToolButton::clicked, this, [this] { done(QDialog::Rejected); });
    auto *newestLines = new QVBoxLayout;
    m_pNewestLines = newestLines;
    newestLines->setContentsMargins(0, 0, 0, 0);
    newestLines->setSpacing(6);
    newestLines->addStretch(1);
    newestLines->addWidget(m_pNewestTitle);
    newestLines->addWidget(m_pNewestVer);
    newestLines->addWidget(m_pNewestThanks);
    newestLines->addStretch(1);
    auto *newestRow = row(14);
    newestRow->setContentsMargins(30, 12, 24, 12);
    newestRow->addWidget(m_pNewestPic, 0, Qt::AlignVCenter);
    newestRow->addLayout(newestLines, 1);
    auto *closeBar = new QWidget;
    closeBar->setObjectName(QStringLiteral("WgtUpdate_pBott"));
    auto *closeRow = row();
    closeRow->setContentsMargins(24, 0, 24, 0);
    closeBar->setLayout(closeRow);
    closeRow->addStretch(1);
    closeRow->addWidget(close);
    m_panelNewest = new QWidget;
    m_panelNewest->setObjectName(QStringLiteral("WgtUpdate_panelNewest"));
    auto *newestColumn = new QVBoxLayout(m_panelNewest);
    newestColumn->setContentsMargins(0, 0, 0, 0);
    newestColumn->setSpacing(0);
    newestColumn->addLayout(newestRow, 1);
    newestColumn->addWidget(closeBar);

    auto *body = new QFrame;
    body->setObjectName(QStringLiteral("WgtUpdate_body"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(m_pHeader);
    bodyColumn->addWidget(m_pLog, 1);
    bodyColumn->addWidget(m_panelNewVersion);
    bodyColumn->addWidget(m_panelDownload);
    bodyColumn->addWidget(m_panelNewest, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addWidget(body, 1);

    if (bNewest) {
        m_pHeader->hide();
        m_pLog->hide();
        m_panelNewVersion->hide();
        setFixedSize(442, 271);
    } else {
        m_panelNewest->hide();
        setFixedSize(kOfferSize);
    }
}

void WgtUpdate::setHooks(const Hooks &hooks)
{
    m_hooks = hooks;
    if (!m_hooks.startInstaller)
        m_hooks.startInstaller = &WgtUpdate::startDetached;
    if (!m_hooks.quit)
        m_hooks.quit = [] { QCoreApplication::quit(); };
    if (!m_hooks.report)
        m_hooks.report = [](const QByteArray &query) {
            qCDebug(lcOnline).noquote() << "update report" << query;
        };
    if (!m_hooks.source)
        m_hooks.source = [] { return QString(); };
}

void WgtUpdate::setVersionInfo(const QString &fileUrl, const QString &serverVer, const QString &selfUp,
                               int size)
{
    m_sFileUrl = fileUrl;
    m_sServerVer = serverVer;
    m_sSelfUp = selfUp;
    m_nSize = size;
    m_labelVersion->setText(tr(" 最新版本号：V") + shownVersion(serverVer));
}

void WgtUpdate::showCheckFailed(const QString &downloadPageUrl)
{
    m_pTitle->setText(UpdateFailureForm::kTitle);
    m_pNewestTitle->setText(UpdateFailureForm::kTitle);
    m_pNewestVer->setText(UpdateFailureForm::kVersionText);
    m_pNewestVer->setObjectName(UpdateFailureForm::kVersionLabelName);
    m_pNewestVer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pNewestThanks->hide();
    m_pNewestPic->setPixmap(kvrPixmap(UpdateFailureForm::kPicture));
    auto *link = new QToolButton;
    link->setObjectName(QStringLiteral("WgtUpdate_tbDownloadPage"));
    link->setText(downloadPageUrl);
    link->setStyleSheet(UpdateFailureForm::kLinkStyle);
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &QToolButton::clicked, this, &WgtUpdate::onOpenUrl);
    // Under the failure text, in the place of the thanks line.
    m_pNewestLines->insertWidget(m_pNewestLines->indexOf(m_pNewestThanks), link, 0, Qt::AlignLeft);
}

bool WgtUpdate::isDownloading() const
{
    return m_pTimer->isActive();
}

void WgtUpdate::removeUpdateRecord()
{
    if (!g_sUpdateIni.isEmpty())
        QFile::remove(g_sUpdateIni);
}

void WgtUpdate::sendReport(const QString &reason)
{
    const QByteArray query =
        "fromsouce=" + percent(m_hooks.source()) + "&oldversion=" + percent(m_sCurrentVersion) +
        "&newversion=" + percent(m_sServerVer) + "&state=0&nowversion=" + percent(m_sCurrentVersion) +
        "&resion=" + reason.toLatin1() + "&type=update";
    m_hooks.report(query);
}

bool WgtUpdate::launch(const QString &path)
{
    if (!m_hooks.startInstaller(path)) {
        qCDebug(lcOnline).noquote() << "the installer did not start" << path;
        return false;
    }
    m_bInstallerStarted = true;
    m_hooks.quit();
    return true;
}

void WgtUpdate::resizeAboutCentre(const QSize &designedFrom, const QSize &designedTo)
{
    const QSize change = designedTo - designedFrom;
    setFixedSize(size() + change);
    if (isVisible())
        move(pos() - QPoint(change.width() / 2, change.height() / 2));
}

void WgtUpdate::startDown()
{
    g_guarded("void __thiscall WgtUpdate::startDown(void)", [this] {
        if (m_pDlManager)
            return;
        if (!g_sUpdateIni.isEmpty()) {
            MyIni record(nullptr, g_sUpdateIni);
            record.setValue(UpdateRecordKeys::kSource, m_hooks.source());
            record.setValue(UpdateRecordKeys::kOldVersion, m_sCurrentVersion);
            record.setValue(UpdateRecordKeys::kNewVersion, m_sServerVer);
            record.setValue(UpdateRecordKeys::kState, QStringLiteral("0"));
            record.setValue(UpdateRecordKeys::kNowVersion, m_sCurrentVersion);
            record.setValue(UpdateRecordKeys::kReason, QString());
        }

        // An installer an earlier run left is used only when it is whole; anything else is
        // fetched again.
        const QFileInfo earlier(m_sInstallerPath);
        if (earlier.exists()) {
            if (m_nSize > 0 && earlier.size() == m_nSize && launch(m_sInstallerPath))
                return;
            QFile::remove(m_sInstallerPath);
        }

        if (!takeUpdateLock()) {
            qCDebug(lcOnline).noquote() << "the update lock is held";
            return;
        }
        m_panelNewVersion->hide();
        m_pLog->hide();
        m_panelDownload->show();
        resizeAboutCentre(kOfferSize, kDownloadSize);

        m_pDlManager = new dlManager(this);
        m_pDlManager->m_sServerVer = m_sServerVer;
        m_pDlManager->m_sSelfUp = m_sSelfUp;
        m_pDlManager->m_nTotalSize = m_nSize;
        connect(m_pDlManager, &dlManager::FiledownloadFinished, m_pDlManager, &dlManager::dlFinished);
        // The end is taken at once, not at the next tick, and does not hang on the tick alone;
        // queued, since taking it deletes the manager that reports it.
        connect(m_pDlManager, &dlManager::FiledownloadFinished, this, &WgtUpdate::updateProgress,
                Qt::QueuedConnection);
        m_pDlManager->StartFiledownload(m_sFileUrl, kParts);

        m_pProgressBar->setRange(0, qMax(m_nSize, 1));
        m_pProgressBar->setValue(0);
        m_pTimer->start(kProgressMs);
    });
}

void WgtUpdate::updateProgress()
{
    g_guarded("void __thiscall WgtUpdate::updateProgress(void)", [this] {
        if (!m_pDlManager) {
            m_pTimer->stop();
            return;
        }
        const int n = m_pDlManager->getDownloadedBytes();
        qCDebug(lcOnline).noquote() << "--------------已下载的字节 n:" << n;
        if (n >= 0)
            m_pProgressBar->setValue(qMin(n, m_pProgressBar->maximum()));
        // The downloader's state decides, not the byte count: the count reaches the size before
        // the package is closed and checked.
        if (m_pDlManager->state() == 1) {
            m_pTimer->stop();
            delete m_pDlManager;
            m_pDlManager = nullptr;
            if (!realUpdateNewVersion())
                failDownload();
        } else if (m_pDlManager->state() == 0) {
            failDownload();
        }
    });
}

void WgtUpdate::failDownload()
{
    removeUpdateRecord();
    sendReport(QStringLiteral("DownloadError"));
    m_pTimer->stop();
    if (m_pDlManager) {
        m_pDlManager->deleteLater();
        m_pDlManager = nullptr;
    }
    m_labelUpdateInfo->setText(tr("下载失败，请重试"));
    releaseUpdateLock();
    m_btnCancel->setText(tr("关闭"));
    if (m_bCloseRequested)
        done(QDialog::Rejected);
}

bool WgtUpdate::realUpdateNewVersion()
{
    const QString package = RangedDownload::packagePath();
    QFile::remove(m_sInstallerPath);
    if (package.isEmpty() || !QFile::copy(package, m_sInstallerPath) ||
        QFileInfo(m_sInstallerPath).size() != m_nSize) {
        qCDebug(lcOnline).noquote() << "the package could not be made the installer" << m_sInstallerPath;
        QFile::remove(m_sInstallerPath);
        return false;
    }
    return launch(m_sInstallerPath);
}

void WgtUpdate::closeWgt()
{
    g_guarded("void __thiscall WgtUpdate::closeWgt(void)", [this] {
        // The quit that follows the installer's start closes every window, this one too: the
        // update goes on in the installer, which needs the record, so nothing is cancelled.
        if (m_bInstallerStarted) {
            done(QDialog::Accepted);
            return;
        }
        removeUpdateRecord();
        sendReport(QStringLiteral("UserCancle"));
        if (!m_pTimer->isActive()) {
            done(QDialog::Rejected);
            return;
        }
        m_bCloseRequested = true;
        // The cancelled download ends in the failure branch of the progress, which closes.
        if (m_pDlManager)
            m_pDlManager->cancelDownload();
        else
            done(QDialog::Rejected);
    });
}

void WgtUpdate::reject()
{
    closeWgt();
}

void WgtUpdate::onOpenUrl()
{
    QDesktopServices::openUrl(QUrl(g_endpoints().hosts.site + QStringLiteral("/down/pc/")));
}

void WgtUpdate::setVisible(bool visible)
{
    if (visible)
        kvrShadowDlg::placeBeforeShowing(this);
    QDialog::setVisible(visible);
}

void WgtUpdate::paintEvent(QPaintEvent *)
{
    kvrShadowDlg::paintShadow(this);
}

// ---- The check's dialogs ----

WgtUpdateSeam::WgtUpdateSeam(QWidget *parent, const WgtUpdate::Hooks &hooks)
    : QObject(parent)
    , m_pParent(parent)
    , m_hooks(hooks)
{
    g_setUpdateDialogSeam(this);
}

WgtUpdateSeam::~WgtUpdateSeam()
{
    if (Seam<UpdateDialogSeam>::installed() == this)
        g_setUpdateDialogSeam(nullptr);
}

WgtUpdate *WgtUpdateSeam::replaceKept(bool bNewest, const QString &version, const QStringList &log)
{
    // The dialog shown before may still be up, its check waiting in it: it is ended, and goes
    // once its loop has returned.
    kvrRetireWidget(m_pKept);
    m_pKept = new WgtUpdate(m_pParent, bNewest, version, log);
    m_pKept->setHooks(m_hooks);
    return m_pKept;
}

void WgtUpdateSeam::execUpdateOffer(const QString &version, const QStringList &log, const QString &fileUrl,
                                    const QString &selfUpdate, int size)
{
    WgtUpdate *dialog = replaceKept(false, version, log);
    dialog->setVersionInfo(fileUrl, version, selfUpdate, size);
    kvrRunOwnBox(dialog, dialog);
}

void WgtUpdateSeam::execNoUpdate()
{
    WgtUpdate *dialog = replaceKept(true, QString(), {});
    kvrRunOwnBox(dialog, dialog);
}

void WgtUpdateSeam::execCheckFailed(const QString &downloadPageUrl)
{
    WgtUpdate dialog(m_pParent, true, QString(), {});
    dialog.setHooks(m_hooks);
    dialog.showCheckFailed(downloadPageUrl);
    kvrRunOwnBox(m_pParent, &dialog);
}
