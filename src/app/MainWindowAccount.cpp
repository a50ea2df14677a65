// The account: logging in and out, the login answer, the automatic login after the first show,
// the saved-account settings and the user-info card. The login dialogs live in src/online; the
// favourites' side of logging in and out is the favourite synchronisation's (syncFavList,
// cleanFavAfterLogout in MainWindowFavourites.cpp).

#include "app/AppLog.h"
#include "app/MainWindow.h"
#include "library/WgtFavAllSong.h"
#include "library/WgtFavLists.h"
#include "library/WgtFavSinger.h"
#include "online/AccountSettings.h"
#include "online/UserLabel.h"
#include "online/kvrUserInfoDlg.h"
#include "online/loginWgt1.h"
#include "platform/RegularFile.h"
#include "platform/UpdateShared.h"
#include "services/core/ActionText.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/net/HttpObject.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/UserpicHandler.h"
#include "shell/kvrMessageBox.h"
#include "shell/kvrOwnLoop.h"

#include <QAction>
#include <QDateTime>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {
const QString kLoginText = QStringLiteral("澜韵音乐｜登录");
const QString kPeople1 = QStringLiteral(":/qss/debug/images/btnimage/mu/icon_people1.png");
const QString kPeople2 = QStringLiteral(":/qss/debug/images/btnimage/mu/icon_people2.png");

QString percent(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

void MainWindow::ensureLoginRoute()
{
    if (!g_phttpHandler)
        return;
    // Answers and failures (an empty text) of the login request.
    g_phttpHandler->setRoute(HTTPREQUEST_TYPE_LOGIN, this, [this](const HttpAnswer &a) {
        dealwithLoginResponse(a.text, uint(a.uUserData));
    });
}

void MainWindow::login()
{
    g_guarded("void __thiscall MainWindow::login(void)", [&] {
        // Whether someone is logged in, not the button's caption: a member's name is shown there,
        // and a member may be called anything, the login caption too.
        if (g_sMemberId.isEmpty()) {
            displayLoginWgt();
            return;
        }
        kvrMessageBox ask(this, QString(), tr("是否注销?"), 0);
        if (kvrRunOwnBox(this, &ask) != QDialog::Accepted)
            return;
        logout();
    });
}

void MainWindow::displayLoginWgt()
{
    g_guarded("void __thiscall MainWindow::displayLoginWgt(void)", [&] {
        ensureLoginRoute();
        if (!m_pLoginWgt) {
            m_pLoginWgt = new loginWgt1(this);
            connect(m_pLoginWgt, &loginWgt1::loginResponse, this,
                    [this](const QString &s) { dealwithLoginResponse(s); });
        }
        kvrRunOwnBox(this, m_pLoginWgt);
    });
}

void MainWindow::showLoggedIn()
{
    m_pBtnLogin->setText(g_actionText(m_sMemberName));
    m_pBtnLogin->setToolTip(tr("注销请单击这里"));
    m_pActLogin->setIcon(QIcon(kPeople2));
    m_pActLogin->setText(tr("注销"));
}

void MainWindow::writeAccountLog(const QString &eventWord)
{
    const QString text = QStringLiteral("memberId:") + g_sMemberId + QStringLiteral(",memberName:") +
                         m_sMemberName + QStringLiteral(",isQQ:") + m_sIsQQ;
    SetTodayLog(g_logKey(eventWord), QString::fromLatin1(text.toLocal8Bit().toBase64()));
}

void MainWindow::sendAccountReport(const char *type, int action)
{
    if (!m_pHttpObject)
        return;
    // Values are percent-encoded: a member name's Base64 carries "+", "/" and "=".
    const QByteArray report =
        "mac=" + percent(m_sMac).toLatin1() + "&type=" + type +
        "&memberId=" + percent(g_sMemberId).toLatin1() +
        "&memberName=" + percent(QString::fromLatin1(m_sMemberName.toLocal8Bit().toBase64())).toLatin1() +
        "&isQQ=" + percent(m_sIsQQ).toLatin1();
    m_pHttpObject->get(m_sKeyUrl, action, HttpObject::newReport(report), {});
}

void MainWindow::requestUserPicture(const QString &url)
{
    if (g_phttpHandler && !url.isEmpty())
        g_phttpHandler->startHttpRequest(QUrl(url), HTTPREQUEST_TYPE_USERPIC, g_sMemberId.toUInt());
}

void MainWindow::startFavouritesAfterLogin()
{
    m_pFavLists->updateLoginState();
    m_pTimerSyncFav->start(kSyncFavIntervalMs);
    // The list of lists and the singers; the sync button stays disabled until the lists arrive.
    syncFavList();
}

void MainWindow::logout()
{
    m_pTimerSyncFav->stop();
    m_pBtnLogin->setText(kLoginText);
    m_pBtnLogin->setToolTip(tr("登录请单击这里"));
    m_pActLogin->setIcon(QIcon(kPeople1));
    m_pActLogin->setText(tr("登录"));
    writeAccountLog(QStringLiteral("LOStr"));
    sendAccountReport("loginout", ACTION_NEXT_LOGOUT);

    g_sMemberId.clear();
    m_sMemberName.clear();
    g_sUserAccount.clear();
    g_sPwd.clear();
    g_sFavRevision.clear();
    g_bIsQQLoginSuc = false;
    if (g_pUserpicHandler)
        g_pUserpicHandler->loadDefaultUserPic();
    delete m_pUserInfoDlg;

    m_pFavLists->updateLoginState();
    cleanFavAfterLogout();
    // After the login's own write, which the queue may still hold (see dealwithLoginResponse).
    diskqueue::post("void __thiscall MainWindow::logout(void)", [path = g_userIniPath()] {
        QSettings ini(g_settingsFilePath(path), QSettings::IniFormat);
        MyIni::setValueWithin(ini, AccountKeys::kAutoLogin, QStringLiteral("0"));
    });
    updateCountLabels(1, 0);
}

void MainWindow::dealwithLoginResponse(const QString &s, uint uUserData)
{
    Q_UNUSED(uUserData);
    g_guarded("void __thiscall MainWindow::dealwithLoginResponse(class QString,unsigned int)", [&] {
        if (!g_sMemberId.isEmpty())
            return;
        if (m_pLoginWgt)
            m_pLoginWgt->endBusy();
        if (s.isEmpty())
            return;

        const QStringList fields = s.split(QLatin1Char(';'));
        if (fields.at(0).toInt() < 1) {
            // The service's own words, but not a page of them: a box of a megabyte of text took
            // seconds of the window's time to lay out.
            constexpr qsizetype kMaxShownChars = 200;
            QString text = fields.size() >= 2 ? fields.at(1) : tr("账号信息错误");
            if (text.size() > kMaxShownChars)
                text = text.left(kMaxShownChars) + QChar(0x2026);
            kvrMessageBox box(this, QString(), text, 1);
            kvrRunOwnBox(this, &box);
            return;
        }
        if (fields.size() < 5) {
            kvrMessageBox box(this, QString(), tr("登录失败") + QString::number(fields.size()), 1);
            kvrRunOwnBox(this, &box);
            return;
        }

        if (m_pLoginWgt && m_pLoginWgt->isVisible())
            m_pLoginWgt->accept();
        g_sMemberId = fields.at(0);
        m_sMemberName = fields.at(1);
        g_sFavRevision = fields.at(2);
        m_pBtnLogin->setText(g_actionText(m_sMemberName));
        m_pBtnLogin->setToolTip(tr("注销请单击这里"));
        m_sIsQQ = s.contains(g_endpoints().hosts.account) ? QStringLiteral("0") : QStringLiteral("1");
        writeAccountLog(QStringLiteral("LStr"));
        sendAccountReport("login", ACTION_NEXT_LOGIN);
        showLoggedIn();
        requestUserPicture(fields.at(3));
        g_sMemberExtra = fields.at(4);
        startFavouritesAfterLogin();

        // Written on the disk queue: a settings file's write waits for the disk to confirm it, which
        // on a busy disk held the window for a tenth of a second. The cipher is the window
        // thread's, so the password is enciphered here.
        const bool qqLogin = g_bIsQQLoginSuc;
        const QString password = g_sPwd.isEmpty() ? QString() : g_encipherPassword(g_sPwd);
        const QString account = g_toBase64Text(g_sUserAccount);
        const QString extra = g_toBase64Text(g_sMemberExtra);
        diskqueue::post("void __thiscall MainWindow::dealwithLoginResponse(class QString,unsigned int)",
                        [path = g_userIniPath(), qqLogin, password, account, extra] {
                            QSettings ini(g_settingsFilePath(path), QSettings::IniFormat);
                            if (qqLogin) {
                                MyIni::setValueWithin(ini, AccountKeys::kQQ, QStringLiteral("1"));
                            } else {
                                MyIni::setValueWithin(ini, AccountKeys::kQQ, QStringLiteral("0"));
                                if (ini.value(AccountKeys::kAutoLogin, QStringLiteral("none")).toString() !=
                                    QLatin1String("1"))
                                    MyIni::setValueWithin(ini, AccountKeys::kAutoLogin, QStringLiteral("1"));
                            }
                            if (ini.value(AccountKeys::kRemember, QStringLiteral("none")).toString() ==
                                    QLatin1String("1") &&
                                !password.isEmpty()) {
                                MyIni::setValueWithin(ini, AccountKeys::kPassword, password);
                                MyIni::setValueWithin(ini, AccountKeys::kName, account);
                                MyIni::setValueWithin(ini, AccountKeys::kExtra, extra);
                            }
                            ini.sync();
                        });
        raise();
        activateWindow();
    });
}

void MainWindow::dealwithAutoThing()
{
    g_guarded("void __thiscall MainWindow::dealwithAutoThing(void)", [&] {
        ensureLoginRoute();
        QSettings ini(g_settingsFilePath(g_userIniPath()), QSettings::IniFormat);
        if (ini.value(AccountKeys::kAutoLogin).toString() == QLatin1String("1")) {
            const auto saved = [&ini](QLatin1StringView key) {
                return g_fromBase64Text(ini.value(key, QStringLiteral("none")).toString());
            };
            if (ini.value(AccountKeys::kQQ, QStringLiteral("none")).toString() == QLatin1String("1")) {
                // A saved QQ login is taken as it is: the service is not asked.
                m_sMemberName = saved(AccountKeys::kName);
                g_sMemberExtra = saved(AccountKeys::kExtra);
                g_sMemberId = saved(AccountKeys::kQQMemberId);
                const QString picture = saved(AccountKeys::kQQPicture);
                g_sFavRevision = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
                showLoggedIn();
                requestUserPicture(picture);
                startFavouritesAfterLogin();
            } else {
                const auto onFailure = [] { qCDebug(lcApp) << "the saved password could not be deciphered"; };
                g_guarded(kNoDayLogEntry, onFailure, [&] {
                    // A login without "记住密码" saves no password: there is nothing to decipher.
                    g_sPwd = g_decipherPassword(ini.value(AccountKeys::kPassword).toString());
                });
                g_sUserAccount = saved(AccountKeys::kName);
                if (!g_sUserAccount.trimmed().isEmpty() && !g_sPwd.trimmed().isEmpty() && g_phttpHandler) {
                    const QUrl url = g_loginRequestUrl(g_sUserAccount, g_sPwd);
                    qCDebug(lcApp).noquote()
                        << "automatic login:" << g_maskLoginSecrets(url.toString(QUrl::FullyEncoded));
                    g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_LOGIN, 0);
                }
            }
        }

        if (ini.value(AccountKeys::kKeepRegistry, QStringLiteral("none")).toString() != QLatin1String("1")) {
            // On the disk queue: a changed value is written through to the disk, which on a busy
            // disk holds the thread for hundreds of milliseconds, and only the upgrader reads it.
            diskqueue::post(kNoDayLogEntry, [appDir = g_sAppDir] {
                const auto registry =
                    g_openNativeSettings(QString::fromUtf16(kvrupdate::kRegistryOrganization),
                                         QString::fromUtf16(kvrupdate::kRegistryApplication));
                const QString key = QString::fromUtf16(kvrupdate::kRegistryInstallFolder);
                if (registry->value(key).toString() != appDir)
                    MyIni::setValueWithin(*registry, key, appDir);
            });
        }
    });
}

QString MainWindow::favouritesSummary() const
{
    return tr("歌曲%1 歌单%2 歌手%3")
        .arg(m_pFavAllSong->songCount())
        .arg(m_pFavLists->listCount())
        .arg(m_pFavSinger ? m_pFavSinger->singerCount() : 0);
}

void MainWindow::showUserInfo()
{
    g_guarded("void __thiscall MainWindow::showUserInfo(void)", [&] {
        delete m_pUserInfoDlg;
        m_pUserInfoDlg = new kvrUserInfoDlg(m_sMemberName, favouritesSummary(), this);
        m_pUserInfoDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_pUserInfoDlg->show();
    });
}
