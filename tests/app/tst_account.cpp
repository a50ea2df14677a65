// Logging in and out in the main window, against the fake service, under Xvfb: the login dialog's
// answer (refused, malformed, lost, accepted), what a login sends and stores, the automatic login
// at start with an own and with a QQ account, the QQ login page in its browser, logging out, and
// the user-info card of the avatar corner.

#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "MainWindowHarness.h"
#include "MessageBoxWatcher.h"
#include "library/WgtFavLists.h"
#include "online/AccountSettings.h"
#include "online/QQLiginForm.h"
#include "online/kvrUserInfoDlg.h"
#include "online/loginWgt1.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/NearBoundSettings.h"
#include "services/net/httpRequestHandler.h"
#include "settings/BasicPage.h"
#include "settings/ConfigDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebEngineView>

namespace {
const QDate kFixedDay(2015, 3, 1);
const QString kLoginPath = QStringLiteral("/do/apiHandler.ashx");
const QString kDemoPassword = QStringLiteral("p&d=1#2+3%41 中文");
const QString kDemoAnswer =
    QStringLiteral("20001;演示用户;2015/03/01 10:00:00;${account}/userpic/20001.png;2014年6月1日");

QString checkValue(const QDate &day)
{
    const QByteArray text = "morva" + day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().left(6));
}

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}
} // namespace

class tst_Account : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    std::unique_ptr<MainWindow> &m_window = m_h.window;
    QString m_sMemberAtStart;
    bool m_bLastRearmed = true; // the login dialog was usable again when loginThroughDialog ended
    QList<FakeRequest> m_startRequests;

    // As the disk queue leaves it: the login's and the logout's writes go through it.
    QSettings userIni() const
    {
        diskqueue::drain();
        return QSettings(g_userIniPath(), QSettings::IniFormat);
    }

    // The service knows one account: this name and password log in, anything else is refused.
    void serveAccount(const QString &name, const QString &password, const QString &answer)
    {
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=login"),
                         FakeAnswer::text(QStringLiteral("0;用户名或密码错误").toUtf8()));
        const QString match = QStringLiteral("/do/apiHandler.ashx?t=login&n=%1&d=%2")
                                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                                       QString::fromLatin1(QUrl::toPercentEncoding(password)));
        m_fake.setAnswer(FakeHost::Service, match, FakeAnswer::text(answer.toUtf8()));
    }

    // The automatic start sends what it sends before it returns: once the client has no request
    // in flight, the service has seen every one of them, a login included.
    static bool startAnswered()
    {
        return QTest::qWaitFor([] { return g_phttpHandler->requestsInFlight() == 0; }, kHangMs);
    }

    QList<FakeRequest> loginRequests() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : m_fake.requestsTo(FakeHost::Service, kLoginPath)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("login"))
                found << request;
        }
        return found;
    }

    QList<FakeRequest> postsWith(const QByteArray &part) const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
            if (request.method == "POST" && request.body.contains(part))
                found << request;
        }
        return found;
    }

    QList<FakeRequest> listRequests() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request :
             m_fake.requestsTo(FakeHost::Account, QStringLiteral("/api/127.0.0.1/gdlist.asp"))) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("diy-all"))
                found << request;
        }
        return found;
    }

    bool loggedOut() const
    {
        return g_sMemberId.isEmpty() &&
               m_h.child<QToolButton>("btnLogin")->text() == QStringLiteral("澜韵音乐｜登录") &&
               m_h.access().loginAction()->text() == QStringLiteral("登录") &&
               !m_h.access().syncFavTimer()->isActive();
    }

    // Opens the login dialog as the account button does, types, presses its login button and, when
    // the dialog is still open afterwards, closes it. Returns whether it was still open;
    // m_bLastRearmed tells whether it was usable again then (not busy, its button enabled).
    bool loginThroughDialog(const QString &account, const QString &password)
    {
        bool stillOpen = false;
        bool rearmed = true;
        QTimer::singleShot(0, this, [&]() {
            loginWgt1 *dialog = m_h.access().loginDialog();
            if (!dialog || !dialog->isVisible())
                return;
            dialog->accountEdit()->setText(account);
            dialog->passwordEdit()->setText(password);
            QTest::mouseClick(dialog->m_pbLogin, Qt::LeftButton);
            stillOpen = dialog->isVisible();
            if (stillOpen) {
                rearmed = !dialog->m_bBusy && dialog->m_pbLogin->isEnabled();
                // Whatever went wrong, the test goes on.
                dialog->endBusy();
                dialog->close();
            }
        });
        QTest::mouseClick(m_h.child<QToolButton>("btnLogin"), Qt::LeftButton);
        m_bLastRearmed = rearmed;
        return stillOpen;
    }

    QString todayLog() const
    {
        QFile file(g_sLogDir + u'/' + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                   QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void logoutNow()
    {
        MessageBoxWatcher watcher;
        watcher.handler = [](kvrMessageBox *box) {
            box->accept();
            return true;
        };
        m_window->login();
        QCOMPARE(watcher.boxes, QStringList{QStringLiteral("是否注销?|0")});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        g_accountToday() = []() { return kFixedDay; };
        // A saved own account: the window logs in with it right after it is first shown.
        serveAccount(QStringLiteral("demo"), kDemoPassword, kDemoAnswer);
        {
            QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
            ini.setValue("al", "1");
            ini.setValue("qq", "0");
            ini.setValue("aln", base64(QStringLiteral("demo")));
            ini.setValue("ald", g_encipherPassword(kDemoPassword));
        }
        QVERIFY(m_h.makeWindow());
        QTRY_VERIFY_WITH_TIMEOUT(!g_sMemberId.isEmpty(), kHangMs);
        m_sMemberAtStart = g_sMemberId;
        // The login's report goes out after the login: wait for it, or a later test sees it.
        QTRY_VERIFY_WITH_TIMEOUT(!postsWith("type=login&memberId=20001&").isEmpty(), kHangMs);
        m_startRequests = loginRequests();
    }

    void cleanupTestCase()
    {
        g_accountToday() = []() { return QDate::currentDate(); };
        if (m_window)
            m_window->freeMem();
        m_window.reset();
    }

    void init()
    {
        if (!g_sMemberId.isEmpty())
            m_window->logout();
        QVERIFY(loggedOut());
        // The login's and the logout's writes are queued: one still queued would bring the file
        // back after it goes.
        diskqueue::drain();
        QFile::remove(g_userIniPath());
        // The installation's seed, as every first start copies it.
        QVERIFY(g_seedUserConfig(g_sAppDir, g_sDataDir));
        g_bIsQQLoginSuc = false;
        QVERIFY(m_fake.restoreDefaults());
        serveAccount(QStringLiteral("demo"), kDemoPassword, kDemoAnswer);
    }

    void startsLoggedInWithTheSavedAccount()
    {
        QCOMPARE(m_sMemberAtStart, QStringLiteral("20001"));
        QCOMPARE(m_startRequests.size(), 1);
        const QUrlQuery query = m_startRequests.first().query();
        QCOMPARE(query.queryItemValue("n", QUrl::FullyDecoded), QStringLiteral("demo"));
        QCOMPARE(query.queryItemValue("d", QUrl::FullyDecoded), kDemoPassword);
        // The registry value the self-update program reads.
        QCOMPARE(QSettings(QStringLiteral("kvr"), QStringLiteral("vyoplayer")).value("Default").toString(),
                 g_sAppDir);
    }

    void refusedAnswersKeepLoggedOut_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<QString>("box");
        QTest::newRow("wrong password") << QByteArray() << false << QStringLiteral("用户名或密码错误|1");
        QTest::newRow("refused without a message")
            << QByteArray("0") << false << QStringLiteral("账号信息错误|1");
        QTest::newRow("id not a number")
            << QByteArray("abc;名字不对;r;p;e") << false << QStringLiteral("名字不对|1");
        QTest::newRow("four fields") << QByteArray("5;n;r;p") << false << QStringLiteral("登录失败4|1");
        // The service's text is shown, but not a megabyte of it.
        QTest::newRow("a megabyte of message") << QByteArray("0;" + QByteArray(1024 * 1024, 'm')) << false
                                               << QString(QString(200, u'm') + u'…' + QStringLiteral("|1"));
        QTest::newRow("not HTTP") << QByteArray() << true
                                  << QStringLiteral("因网络问题，登录失败，请稍后重试|2");
    }

    void refusedAnswersKeepLoggedOut()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, garbage);
        QFETCH(QString, box);
        if (!answer.isEmpty())
            m_fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=login&n=demo"),
                             FakeAnswer::text(answer));
        if (garbage)
            m_fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=login"),
                            FakeFault::garbage());
        MessageBoxWatcher watcher;
        QVERIFY(loginThroughDialog(QStringLiteral("demo"), QStringLiteral("wrong")));
        QVERIFY(m_bLastRearmed);
        // (The start-up's update check may tell its own news meanwhile.)
        QVERIFY2(watcher.answered().contains(box), qPrintable(watcher.answered().join(u'/')));
        QVERIFY(loggedOut());
        QVERIFY(!userIni().contains("al"));
        QVERIFY(postsWith("type=login&").isEmpty());
    }

    void stalledLoginEndsBusyState()
    {
        // A service that never answers: the transfer time limit ends the wait as a lost answer.
        g_phttpHandler->setTransferTimeout(700);
        m_fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=login"), FakeFault::stall());
        MessageBoxWatcher watcher;
        QElapsedTimer clock;
        clock.start();
        const bool stillOpen = loginThroughDialog(QStringLiteral("demo"), kDemoPassword);
        g_phttpHandler->setTransferTimeout(30000);
        m_fake.releaseStalls();
        QVERIFY(stillOpen);
        QVERIFY(m_bLastRearmed);
        // Well before the 30 s limit set back above, which a limit that did not take would wait for.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(watcher.answered().contains(QStringLiteral("因网络问题，登录失败，请稍后重试|2")));
        QVERIFY(loggedOut());
    }

    void loginAndLogout()
    {
        MessageBoxWatcher watcher;
        QVERIFY(!loginThroughDialog(QStringLiteral("demo"), kDemoPassword));
        QVERIFY(watcher.answered().isEmpty());

        // The request carried every value intact, and the day's check value.
        const QList<FakeRequest> sent = loginRequests();
        QCOMPARE(sent.size(), 1);
        const QByteArray target = sent.first().target;
        QVERIFY2(target.startsWith("/do/apiHandler.ashx?t=login&n=demo&d=p%26d%3D1%23"), target.constData());
        QVERIFY(target.endsWith("&c=" + checkValue(kFixedDay).toLatin1()));
        QCOMPARE(sent.first().query().queryItemValue("d", QUrl::FullyDecoded), kDemoPassword);

        // Logged in.
        QCOMPARE(g_sMemberId, QStringLiteral("20001"));
        QCOMPARE(m_h.child<QToolButton>("btnLogin")->text(), QStringLiteral("演示用户"));
        QCOMPARE(m_h.child<QToolButton>("btnLogin")->toolTip(), QStringLiteral("注销请单击这里"));
        QCOMPARE(m_h.access().loginAction()->text(), QStringLiteral("注销"));
        QCOMPARE(m_h.access().isQQ(), QStringLiteral("0"));
        QCOMPARE(g_sFavRevision, QStringLiteral("2015/03/01 10:00:00"));
        QCOMPARE(g_sMemberExtra, QStringLiteral("2014年6月1日"));
        QVERIFY(m_h.access().syncFavTimer()->isActive());
        QCOMPARE(m_h.access().syncFavTimer()->interval(), 1200000);
        QVERIFY(!m_h.access().loginDialog()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(postsWith("type=login&memberId=20001&").size(), 1, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fake.requestsTo(FakeHost::Account, QStringLiteral("/userpic/20001.png")).size(), 1, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(listRequests().size(), 1, kHangMs);
        QCOMPARE(listRequests().first().query().queryItemValue("n"), QStringLiteral("20001"));
        auto *favLists = m_h.child<WgtFavLists>("mainm_wFavLists");
        auto *prompt = favLists->findChild<QWidget *>(QStringLiteral("WgtFavListsm_wLogin"));
        QVERIFY(prompt && !prompt->isVisibleTo(favLists));

        // What the next start logs in with: the password enciphered.
        QSettings ini = userIni();
        QCOMPARE(ini.value("al").toString(), QStringLiteral("1"));
        QCOMPARE(ini.value("qq").toString(), QStringLiteral("0"));
        QCOMPARE(ini.value("aln").toString(), base64(QStringLiteral("demo")));
        QCOMPARE(ini.value("date").toString(), base64(QStringLiteral("2014年6月1日")));
        const QString cipher = ini.value("ald").toString();
        QVERIFY(!cipher.contains(QStringLiteral("p&d")));
        QCOMPARE(g_decipherPassword(cipher), kDemoPassword);

        // A second answer while logged in changes nothing.
        m_window->dealwithLoginResponse(QStringLiteral("999;别人;r;p;e"));
        QCOMPARE(g_sMemberId, QStringLiteral("20001"));

        // "No" keeps the user logged in.
        m_window->login();
        QCOMPARE(watcher.answered().value(0), QStringLiteral("是否注销?|0"));
        QCOMPARE(g_sMemberId, QStringLiteral("20001"));
        watcher.handler = [](kvrMessageBox *box) {
            box->accept();
            return true;
        };

        m_window->login();
        QCOMPARE(watcher.answered().value(1), QStringLiteral("是否注销?|0"));
        QVERIFY(loggedOut());
        QVERIFY(m_h.access().memberName().isEmpty() && g_sPwd.isEmpty() && g_sUserAccount.isEmpty());
        QVERIFY(g_sFavRevision.isEmpty());
        QCOMPARE(userIni().value("al").toString(), QStringLiteral("0"));
        QVERIFY(prompt->isVisibleTo(favLists));
        QTRY_COMPARE_WITH_TIMEOUT(postsWith("type=loginout&memberId=20001&").size(), 1, kHangMs);

        // The day's log has both events, and never the password.
        const QString log = todayLog();
        QVERIFY(log.contains(QStringLiteral("LStr")));
        QVERIFY(log.contains(QStringLiteral("LOStr")));
        QVERIFY(!log.contains(kDemoPassword));
        QVERIFY(!log.contains(QStringLiteral("p%26d")));
    }

    // "自动登录帐号" is what decides the next start: ticked (as every login leaves it), the
    // account typed into the login dialog logs in by itself; unticked in the settings, nobody is
    // logged in. The next start reads the file as this session leaves it.
    void theNextStartFollowsTheAutomaticLoginTick_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::newRow("ticked") << true;
        QTest::newRow("unticked in the settings") << false;
    }
    void theNextStartFollowsTheAutomaticLoginTick()
    {
        QFETCH(bool, ticked);
        QVERIFY(!loginThroughDialog(QStringLiteral("demo"), kDemoPassword));
        QCOMPARE(g_sMemberId, QStringLiteral("20001"));
        diskqueue::drain();

        // The settings dialog as the menu opens it; the tick is read, and taken away, once it shows.
        bool wasTicked = false;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            ConfigDialog *dialog = m_h.access().configDialog();
            if (!dialog || !dialog->isVisible())
                return;
            answer.stop();
            if (auto *page = dialog->findChild<BasicPage *>()) {
                wasTicked = page->autoLoginBox()->isChecked();
                // Unticked only from ticked: a tick would open the automatic-login dialog.
                if (!ticked && wasTicked)
                    page->autoLoginBox()->click();
            }
            dialog->reject();
        });
        answer.start();
        m_window->showTheConfig(0);
        QVERIFY(wasTicked);

        diskqueue::drain();
        QByteArray left;
        {
            QFile file(g_userIniPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            left = file.readAll();
        }
        QCOMPARE(QSettings(g_userIniPath(), QSettings::IniFormat).value("al").toString(),
                 ticked ? QStringLiteral("1") : QStringLiteral("0"));
        // The session ends; its logout's own write is not what the next start reads.
        m_window->logout();
        diskqueue::drain();
        {
            QFile file(g_userIniPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(left), left.size());
        }

        const qsizetype before = loginRequests().size();
        m_window->dealwithAutoThing();
        if (!ticked) {
            QVERIFY(startAnswered());
            QCOMPARE(loginRequests().size(), before);
            QVERIFY(loggedOut());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(g_sMemberId, QStringLiteral("20001"), kHangMs);
        QCOMPARE(loginRequests().size(), before + 1);
        QCOMPARE(loginRequests().last().query().queryItemValue("n", QUrl::FullyDecoded),
                 QStringLiteral("demo"));
        QCOMPARE(loginRequests().last().query().queryItemValue("d", QUrl::FullyDecoded), kDemoPassword);
    }

    // The login's and the logout's writes keep a nearly full settings file within its readers'
    // bound, so the next start still reads every setting; with the room, the login is kept.
    void loginAndLogoutAtTheBoundKeepTheFileReadable()
    {
        for (const qint64 room : {qint64(3), qint64(2000)}) {
            // "Remember the password" ticked: the login keeps the account and the password too.
            QVERIFY(nearbound::fill(g_userIniPath(), room, "rp=1\n"));
            QVERIFY(!loginThroughDialog(QStringLiteral("demo"), kDemoPassword));
            QCOMPARE(g_sMemberId, QStringLiteral("20001"));
            QSettings ini = userIni();
            QCOMPARE(nearbound::whatBroke(g_userIniPath()), QString());
            QCOMPARE(ini.value("qq").toString(), room == 3 ? QString() : QStringLiteral("0"));
            QCOMPARE(ini.value("al").toString(), room == 3 ? QString() : QStringLiteral("1"));
            QCOMPARE(ini.value("aln").toString(), room == 3 ? QString() : base64(QStringLiteral("demo")));
            logoutNow();
            QVERIFY(loggedOut());
            diskqueue::drain();
            QCOMPARE(nearbound::whatBroke(g_userIniPath()), QString());
            QCOMPARE(userIni().value("al").toString(), room == 3 ? QString() : QStringLiteral("0"));
        }
    }

    // A member may be called anything, the account button's login caption too: clicked, the
    // button still offers that member the logout.
    void memberNamedLikeTheLoginCaption()
    {
        const QString caption = QStringLiteral("澜韵音乐｜登录");
        serveAccount(QStringLiteral("demo"), kDemoPassword,
                     QStringLiteral("20001;%1;2015/03/01 10:00:00;${account}/userpic/20001.png;2014年6月1日")
                         .arg(caption));
        QVERIFY(!loginThroughDialog(QStringLiteral("demo"), kDemoPassword));
        QCOMPARE(g_sMemberId, QStringLiteral("20001"));
        QCOMPARE(m_h.child<QToolButton>("btnLogin")->text(), caption);
        // The login dialog, were it opened instead of the question, is closed again at once.
        bool dialogOpened = false;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [this, &dialogOpened] {
            if (loginWgt1 *dialog = m_h.access().loginDialog(); dialog && dialog->isVisible()) {
                dialogOpened = true;
                dialog->close();
            }
        });
        closer.start();
        MessageBoxWatcher watcher;
        watcher.handler = [](kvrMessageBox *box) {
            if (MessageBoxWatcher::textOf(box) == QStringLiteral("是否注销?"))
                box->accept();
            else
                box->reject();
            return true;
        };
        QTest::mouseClick(m_h.child<QToolButton>("btnLogin"), Qt::LeftButton);
        closer.stop();
        QVERIFY(!dialogOpened);
        QVERIFY2(watcher.answered().contains(QStringLiteral("是否注销?|0")),
                 qPrintable(watcher.answered().join(u'/')));
        QVERIFY(loggedOut());
    }

    void automaticLogin_data()
    {
        QTest::addColumn<bool>("qq");
        QTest::addColumn<bool>("saved"); // whether "ald" is written at all
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("member");
        QTest::newRow("own account") << false << true << kDemoPassword << QStringLiteral("20001");
        QTest::newRow("own account without password") << false << true << QStringLiteral("   ") << QString();
        // A login without "记住密码" stores no password: there is nothing to decipher.
        QTest::newRow("own account, no password saved") << false << false << QString() << QString();
        QTest::newRow("saved QQ login") << true << true << QString() << QStringLiteral("10087");
    }

    void automaticLogin()
    {
        QFETCH(bool, qq);
        QFETCH(bool, saved);
        QFETCH(QString, password);
        QFETCH(QString, member);
        // The cipher's complaint about a text that is no cipher text.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("cyphertext")));
        {
            QSettings ini = userIni();
            ini.setValue("al", "1");
            ini.setValue("qq", qq ? "1" : "0");
            ini.setValue("aln", base64(qq ? QStringLiteral("小乔") : QStringLiteral("demo")));
            if (saved)
                ini.setValue("ald", g_encipherPassword(password));
            ini.setValue("ali", base64(QStringLiteral("10087")));
            ini.setValue("alu", base64(m_fake.baseUrl(FakeHost::Image) + QStringLiteral("/user/10087.png")));
            ini.setValue("date", base64(QStringLiteral("2015年3月1日")));
        }
        m_window->dealwithAutoThing();
        if (member.isEmpty()) {
            QVERIFY(startAnswered());
            QVERIFY(loginRequests().isEmpty());
            QVERIFY(loggedOut());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(g_sMemberId, member, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(listRequests().size(), 1, kHangMs);
        QVERIFY(m_h.access().syncFavTimer()->isActive());
        if (qq) {
            // Restored as saved: the service is not asked, and no login is reported.
            QCOMPARE(m_h.child<QToolButton>("btnLogin")->text(), QStringLiteral("小乔"));
            QCOMPARE(g_sMemberExtra, QStringLiteral("2015年3月1日"));
            QVERIFY(QDateTime::fromString(g_sFavRevision, QStringLiteral("yyyy/MM/dd hh:mm:ss")).isValid());
            QTRY_COMPARE_WITH_TIMEOUT(
                m_fake.requestsTo(FakeHost::Image, QStringLiteral("/user/10087.png")).size(), 1, kHangMs);
            QVERIFY(loginRequests().isEmpty());
            // Of this member: another row's report may reach the service late on a busy machine.
            QVERIFY(postsWith("type=login&memberId=10087&").isEmpty());
        } else {
            QCOMPARE(loginRequests().size(), 1);
            QCOMPARE(loginRequests().first().query().queryItemValue("d", QUrl::FullyDecoded), password);
        }
    }

    void qqLoginThroughItsPage()
    {
        MessageBoxWatcher watcher;
        QPointer<QQLiginForm> seen;
        // The login dialog opens the QQ form; in it the user allows the login on the service's page.
        QTimer::singleShot(0, this, [&]() {
            QTimer::singleShot(0, this, [&]() {
                // A failed check here must not leave the two dialogs waiting for a click forever.
                const auto closeOnFailure = qScopeGuard([this] {
                    if (!QTest::currentTestFailed())
                        return;
                    if (auto *form = m_h.access().loginDialog()->findChild<QQLiginForm *>())
                        form->close();
                    m_h.access().loginDialog()->close();
                });
                auto *form = m_h.access().loginDialog()->findChild<QQLiginForm *>();
                QVERIFY(form);
                seen = form;
                QCOMPARE(form->browser()->url().toString(),
                         m_fake.baseUrl(FakeHost::Service) + "/qqlogin.aspx");
                QTRY_VERIFY_WITH_TIMEOUT(!form->browser()->title().isEmpty(), kHangMs);
                // The title can arrive before the body has been parsed, so the click waits for its button.
                form->browser()->page()->runJavaScript(
                    QStringLiteral("(function allow() { const b = document.getElementById('allow');"
                                   " if (b) b.click(); else setTimeout(allow, 50); })()"));
            });
            QTest::mouseClick(m_h.access().loginDialog()->findChild<QPushButton *>("loginwgt1m_pbQQLogin"),
                              Qt::LeftButton);
        });
        QTest::mouseClick(m_h.child<QToolButton>("btnLogin"), Qt::LeftButton);
        QVERIFY(!seen);
        QCOMPARE(g_sMemberId, QStringLiteral("10087"));
        QCOMPARE(m_h.child<QToolButton>("btnLogin")->text(), QStringLiteral("小乔"));
        QCOMPARE(m_h.access().isQQ(), QStringLiteral("1"));
        QVERIFY(g_bIsQQLoginSuc);
        QVERIFY(!m_h.access().loginDialog()->isVisible());
        QSettings ini = userIni();
        QCOMPARE(ini.value("qq").toString(), QStringLiteral("1"));
        QCOMPARE(ini.value("ali").toString(), base64(QStringLiteral("10087")));
        QCOMPARE(ini.value("aln").toString(), base64(QStringLiteral("小乔")));
        QCOMPARE(g_fromBase64Text(ini.value("alu").toString()),
                 m_fake.baseUrl(FakeHost::Image) + QStringLiteral("/user/10087.png"));
        QVERIFY(watcher.boxes.isEmpty());
    }

    void qqCallbackFromAnotherHostIsIgnored()
    {
        loginWgt1 *dialog = m_h.access().loginDialog();
        QVERIFY(dialog);
        QQLiginForm form(dialog);
        form.show();
        const QString forged = m_fake.baseUrl(FakeHost::Account) +
                               QStringLiteral("/qqCallback.aspx?rid=1&u=x&date=1&purl=p&2015-3-1");
        form.browser()->setUrl(QUrl(forged));
        QTRY_VERIFY_WITH_TIMEOUT(form.browser()->url().toString().contains(QStringLiteral("rid=1")), kHangMs);
        // Two looks of the form's poll at the forged address, each right after the form's own.
        QSignalSpy looks(form.pollTimer(), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(looks.size() >= 2, kHangMs);
        QVERIFY(form.isVisible());
        QVERIFY(form.pollTimer()->isActive());
        QVERIFY(g_sMemberId.isEmpty());
    }

    void userInfoCardFromTheAvatar()
    {
        // Logged out, the avatar corner opens the login dialog.
        bool dialogOpened = false;
        QTimer::singleShot(0, this, [&]() {
            dialogOpened = m_h.access().loginDialog()->isVisible();
            m_h.access().loginDialog()->close();
        });
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(dialogOpened);

        QVERIFY(!loginThroughDialog(QStringLiteral("demo"), kDemoPassword));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, 20));
        QPointer<kvrUserInfoDlg> first = m_h.access().userInfoCard();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->findChild<QLabel *>("kvrUserInfoDlg_plabelLineUserName")->text(),
                 QStringLiteral("你好,演示用户"));
        QCOMPARE(first->findChild<QLabel *>("kvrUserInfoDlg_plabelLineFav")->text(),
                 QStringLiteral("已收藏:") + m_window->favouritesSummary());
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!first);
        QVERIFY(m_h.access().userInfoCard() && m_h.access().userInfoCard()->isVisible());
        logoutNow();
        QVERIFY(!m_h.access().userInfoCard());
    }
};

QTEST_MAIN(tst_Account)
#include "tst_account.moc"
