// The account's dialogs and helpers without the main window: the QQ callback's reading, the login
// request and its check value, the password's cipher and log mask, the login dialog against the
// fake service (placeholders, empty fields, the request it sends, the busy state), the
// automatic-login dialog, the user-info card and the avatar label. Saves screenshots of the login
// dialog, the automatic-login dialog and the user-info card into <build>/screenshots.

#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "MessageBoxWatcher.h"
#include "WindowScreenshots.h"
#include "online/AccountSettings.h"
#include "online/QQLiginForm.h"
#include "online/UserLabel.h"
#include "online/autoLoginDlg.h"
#include "online/kvrUserInfoDlg.h"
#include "online/loginWgt1.h"
#include "services/client/ServiceClient.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/NearBoundSettings.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/UserpicHandler.h"

#include <QCryptographicHash>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace {
// Pinned day for every test here, installed as the account clock in initTestCase. The check value
// and the callback's fallback day both come from it, so rows such as "day not in three parts" can
// expect the two-digit form of 1 March 2015.
const QDate kFixedDay(2015, 3, 1);

// Recomputes the login check value on its own, without the code under test. It takes the MD5 of
// the fixed prefix followed by the day as yyyyMMdd, for example "20150301" for kFixedDay. It keeps
// the first six hex digits.
QString expectedCheckValue(const QDate &day)
{
    const QByteArray text = "morva" + day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().left(6));
}
} // namespace

// Drives the account dialogs and their free helper functions directly, with no main window.
// Requests go to a fake web service, and settings go to a temporary data folder.
class tst_AccountDialogs : public QObject
{
    Q_OBJECT

private:
    // Records every request the code under test sends, so tests can count and inspect the login
    // calls.
    FakeWebService m_fake;
    // Holds the data folder named by g_sDataDir, so the user ini lives under it and is removed
    // with it.
    QTemporaryDir m_dir;
    // Owns the client that g_phttpHandler points at; cleanupTestCase clears the pointer before
    // this is reset.
    std::unique_ptr<httpRequestHandler> m_client;

    // As the disk queue leaves it: the QQ answer's writes go through it.
    QSettings userIni() const
    {
        diskqueue::drain();
        return QSettings(g_userIniPath(), QSettings::IniFormat);
    }
    // Keeps only the requests to the API handler whose t item is "login". Other calls to the same
    // path are ignored, so only login attempts are counted.
    QList<FakeRequest> loginRequests() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request :
             m_fake.requestsTo(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx"))) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("login"))
                found << request;
        }
        return found;
    }

private slots:
    // The fake must be started before useFakeService, so that g_endpoints points at its ports. The
    // data folder must exist before any dialog writes settings.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(WindowScreenshots::dressApplication(), "ss.css is missing or does not decipher");
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        g_sDataDir = m_dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(g_sDataDir));
        m_client = std::make_unique<ServiceClient>();
        g_phttpHandler = m_client.get();
        // Every later test relies on this pinned day unless it swaps the clock and puts it back
        // itself.
        g_accountToday() = []() { return kFixedDay; };
    }

    // The global pointer is cleared before the client is destroyed, so it never points at a freed
    // object. The clock goes back to the real date.
    void cleanupTestCase()
    {
        g_phttpHandler = nullptr;
        m_client.reset();
        g_accountToday() = []() { return QDate::currentDate(); };
    }

    // Each test starts with no user ini, an empty request log and no account in the globals.
    // Several tests assert that the settings file was never created.
    void init()
    {
        QFile::remove(g_userIniPath());
        m_fake.clearRequests();
        g_sMemberId.clear();
        g_sUserAccount.clear();
        g_sPwd.clear();
    }

    // The result kind is stored as int so the data table can hold it and the comparison needs no
    // enum metatype. Only addresses on the service's exact scheme, host and port yield an Answer.
    // A client_id or a different callback page yields StopPolling. An Answer with an empty text
    // means the fields were not in the expected order.
    void qqCallback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("answer");
        // Read after useFakeService has run, so the base is the fake service's web address.
        const QString base = g_endpoints().serviceWebBase;
        const int keep = QQLiginForm::CallbackResult::KeepPolling;
        const int stop = QQLiginForm::CallbackResult::StopPolling;
        const int answer = QQLiginForm::CallbackResult::Answer;
        QTest::newRow("login page") << base + "/qqlogin.aspx" << keep << QString();
        QTest::newRow("callback without date") << base + "/qqCallback.aspx?rid=1&u=a" << keep << QString();
        // The u value is percent-encoded UTF-8 and must come back decoded. The trailing 2014-5-6
        // becomes the day text without zero padding.
        QTest::newRow("fields cut") << base + "/qqCallback.aspx?rid=12&u=%E5%BC%A0&date=3&purl=p.jpg&2014-5-6"
                                    << answer << QStringLiteral("12;张;3;p.jpg;2014年5月6日");
        QTest::newRow("picture address with a host")
            << base + "/qqCallback.aspx?rid=7&u=%41b&date=20150301&purl=http://img.example/7.png&2015-3-1"
            << answer << QStringLiteral("7;Ab;20150301;http://img.example/7.png;2015年3月1日");
        QTest::newRow("day not in three parts")
            << base + "/qqCallback.aspx?rid=12&u=x&date=3&purl=p.jpg&20140506" << answer
            << QStringLiteral("12;x;3;p.jpg;2015年03月01日");
        QTest::newRow("nothing after the picture") << base + "/qqCallback.aspx?rid=12&u=x&date=3&purl=p.jpg"
                                                   << answer << QStringLiteral("12;x;3;p.jpg;2015年03月01日");
        QTest::newRow("client_id") << base + "/qqCallback.aspx?client_id=5&date=1" << stop << QString();
        QTest::newRow("another callback")
            << base + "/weiboCallback.aspx?rid=1&u=a&date=1&purl=p&1-2-3" << stop << QString();
        QTest::newRow("no rid") << base + "/qqCallback.aspx?u=a&date=1&purl=p&1-2-3" << answer << QString();
        QTest::newRow("fields out of order")
            << base + "/qqCallback.aspx?u=a&rid=5&date=1&purl=p&1-2-3" << answer << QString();
        QTest::newRow("no picture field")
            << base + "/qqCallback.aspx?rid=5&u=a&date=1" << answer << QString();
        QTest::newRow("rid at the very end")
            << base + "/qqCallback.aspx?x=1&date=2&u=a&rid=" << answer << QString();
        // Any page in the browser can send it to a made-up callback: only the service's own host
        // may log anybody in.
        QTest::newRow("other host")
            << QStringLiteral("http://evil.example/qqCallback.aspx?rid=1&u=a&date=1&purl=p&1-2-3") << keep
            << QString();
        QTest::newRow("other port on the same machine")
            << m_fake.baseUrl(FakeHost::Account) + "/qqCallback.aspx?rid=1&u=a&date=1&purl=p&1-2-3" << keep
            << QString();
        QTest::newRow("the service host under the other scheme")
            << QString(base).replace(QStringLiteral("http://"), QStringLiteral("https://")) +
                   "/qqCallback.aspx?rid=1&u=a&date=1&purl=p&1-2-3"
            << keep << QString();
        QTest::newRow("service host in the query only")
            << QStringLiteral("http://evil.example/qqCallback.aspx?next=") + base +
                   "&rid=1&u=a&date=1&purl=p&1-2-3"
            << keep << QString();
        QTest::newRow("not a web address")
            << QStringLiteral("file:///qqCallback.aspx?rid=1&u=a&date=1&purl=p&1-2-3") << keep << QString();
    }

    // The third argument is the day used when the address carries no three-part day after the
    // picture field.
    void qqCallback()
    {
        QFETCH(QString, address);
        QFETCH(int, kind);
        QFETCH(QString, answer);
        const auto result = QQLiginForm::readCallback(address, QUrl(g_endpoints().serviceWebBase), kFixedDay);
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.answer, answer);
    }

    // The values include &, =, #, + and %, which would split or end a query if inserted unencoded.
    void loginUrlEncodesValues_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("demo") << QStringLiteral("demo");
        QTest::newRow("query characters") << QStringLiteral("a&n=b") << QStringLiteral("p&d=x#y+z%41");
        QTest::newRow("chinese and blanks") << QStringLiteral("张三") << QStringLiteral(" 密码 1 ");
    }

    // The query must hold exactly four items in the order t, n, d, c. The values are compared
    // fully decoded, so any encoding mistake shows up as a mismatch.
    void loginUrlEncodesValues()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        const QUrl url = g_loginRequestUrl(account, password);
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(0), qMakePair(QStringLiteral("t"), QStringLiteral("login")));
        QCOMPARE(items.at(1), qMakePair(QStringLiteral("n"), account));
        QCOMPARE(items.at(2), qMakePair(QStringLiteral("d"), password));
        QCOMPARE(items.at(3), qMakePair(QStringLiteral("c"), expectedCheckValue(kFixedDay)));
        // The raw string must begin with the literal t=login&n= on the service's API base, not
        // just decode to it.
        QVERIFY(url.toString().startsWith(g_endpoints().serviceApiBase + "/do/apiHandler.ashx?t=login&n="));
    }

    // Moves the clock across a year boundary to show that the check value changes with the day.
    void checkValueFollowsTheClock()
    {
        g_accountToday() = []() { return QDate(2014, 12, 31); };
        const QString before = QUrlQuery(g_loginRequestUrl("a", "b")).queryItemValue("c");
        g_accountToday() = []() { return QDate(2015, 1, 1); };
        const QString after = QUrlQuery(g_loginRequestUrl("a", "b")).queryItemValue("c");
        // The clock is restored before any comparison, because a failing QCOMPARE returns from the
        // function and would leave the clock changed for later tests.
        g_accountToday() = []() { return kFixedDay; };
        QCOMPARE(before, expectedCheckValue(QDate(2014, 12, 31)));
        QCOMPARE(after, expectedCheckValue(QDate(2015, 1, 1)));
        QVERIFY(before != after);
        // The check value depends on the day only, not on the account or the password.
        QCOMPARE(QUrlQuery(g_loginRequestUrl("x", "y")).queryItemValue("c"),
                 QUrlQuery(g_loginRequestUrl("a", "b")).queryItemValue("c"));
    }

    void passwordCipher_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("demo");
        QTest::newRow("blanks only") << QStringLiteral("   ");
        QTest::newRow("chinese") << QStringLiteral("密码&1");
    }

    // The cipher must round-trip and must not contain the plain text, even for a password made
    // only of blanks. An empty password enciphers to an empty string.
    void passwordCipher()
    {
        QFETCH(QString, password);
        const QString cipher = g_encipherPassword(password);
        QVERIFY(!cipher.isEmpty());
        QVERIFY(!cipher.contains(password));
        QCOMPARE(g_decipherPassword(cipher), password);
        QVERIFY(g_encipherPassword(QString()).isEmpty());
    }

    // Only the value of the key d is replaced, up to the next & or the end of the text. Keys that
    // merely end in d, such as id or kid, are left alone.
    void maskKeepsPasswordsOutOfLogs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("login") << QStringLiteral("http://h/do/apiHandler.ashx?t=login&n=a&d=s3cret&c=1a2b3c")
                               << QStringLiteral("http://h/do/apiHandler.ashx?t=login&n=a&d=***&c=1a2b3c");
        QTest::newRow("last key") << QStringLiteral("x?t=login&n=a&d=p%26q")
                                  << QStringLiteral("x?t=login&n=a&d=***");
        QTest::newRow("blanks in the value")
            << QStringLiteral("x?n=a&d=p q r&c=1") << QStringLiteral("x?n=a&d=***&c=1");
        QTest::newRow("first key") << QStringLiteral("x?d=p&n=a") << QStringLiteral("x?d=***&n=a");
        QTest::newRow("other keys ending in d")
            << QStringLiteral("x?id=5&kid=7") << QStringLiteral("x?id=5&kid=7");
    }

    void maskKeepsPasswordsOutOfLogs()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(g_maskLoginSecrets(text), masked);
    }

    // The password field shows its placeholder in Normal echo. On focus it empties and switches to
    // Password echo, and on losing focus it restores both.
    void loginPlaceholders()
    {
        loginWgt1 dialog;
        QVERIFY(WindowScreenshots::settle(&dialog));
        QLineEdit *id = dialog.accountEdit();
        QLineEdit *pwd = dialog.passwordEdit();
        QCOMPARE(pwd->text(), QStringLiteral("密码"));
        QCOMPARE(pwd->echoMode(), QLineEdit::Normal);

        pwd->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(pwd->hasFocus(), kHangMs);
        QCOMPARE(pwd->text(), QString());
        QCOMPARE(pwd->echoMode(), QLineEdit::Password);
        id->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(id->hasFocus(), kHangMs);
        QCOMPARE(pwd->text(), QStringLiteral("密码"));
        QCOMPARE(pwd->echoMode(), QLineEdit::Normal);
        pwd->setFocus();
        // The account placeholder returns once that field has lost focus. Focus changes arrive
        // through the event loop, hence the retrying compare.
        QTRY_COMPARE_WITH_TIMEOUT(id->text(), QStringLiteral("邮箱/用户名"), kHangMs);

        // Both placeholders: nothing was typed, nothing happens.
        MessageBoxWatcher watcher;
        // Moves focus off the password field so its placeholder comes back before login is called.
        dialog.setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(pwd->text(), QStringLiteral("密码"), kHangMs);
        // With both fields still showing placeholders, login must show no box, send no request and
        // leave the dialog idle.
        dialog.login();
        QTest::qWait(100); // a short look for a box or a request that should never come
        QVERIFY(watcher.boxes.isEmpty());
        QVERIFY(loginRequests().isEmpty());
        QVERIFY(!dialog.m_bBusy);
    }

    // An account with an empty password gets the asking box. No request goes out, and the login
    // button stays usable for another try.
    void loginWithEmptyFieldAsksAgain()
    {
        loginWgt1 dialog;
        QVERIFY(WindowScreenshots::settle(&dialog));
        dialog.accountEdit()->setText(QStringLiteral("demo"));
        dialog.passwordEdit()->clear();
        MessageBoxWatcher watcher;
        QTest::mouseClick(dialog.m_pbLogin, Qt::LeftButton);
        QCOMPARE(watcher.boxes, QStringList{QStringLiteral("帐号或密码为空，请重新输入|2")});
        QVERIFY(loginRequests().isEmpty());
        QVERIFY(dialog.m_pbLogin->isEnabled());
    }

    // The account and password carry query characters and Chinese text, to show that the sent
    // request encodes them.
    void loginSendsTheRequestAndWaits()
    {
        loginWgt1 dialog;
        QVERIFY(WindowScreenshots::settle(&dialog));
        const QString account = QStringLiteral("张三&n=x");
        const QString password = QStringLiteral("p&d=1#2+3%4 中");
        dialog.accountEdit()->setText(account);
        dialog.passwordEdit()->setText(password);

        // The busy box stays until the answer's handling ends it (the main window's part).
        MessageBoxWatcher watcher;
        QPointer<kvrMessageBox> firstBusyBox;
        int busyBoxes = 0;
        bool closeRefused = false;
        // Only boxes shown after a login request reached the fake are handled here. Each such box
        // tries close and reject while the dialog is busy, then plays the main window's part by
        // calling endBusy.
        watcher.handler = [&](kvrMessageBox *box) {
            if (loginRequests().isEmpty())
                return false;
            if (++busyBoxes == 1)
                firstBusyBox = box;
            dialog.close();
            // Invoked through the meta-object by name, as a second way of closing besides close().
            QMetaObject::invokeMethod(&dialog, "reject");
            // Records whether both close attempts were refused: the dialog still visible and busy,
            // with its button disabled.
            closeRefused = dialog.isVisible() && dialog.m_bBusy && !dialog.m_pbLogin->isEnabled();
            dialog.endBusy();
            return true;
        };
        QTest::mouseClick(dialog.m_pbLogin, Qt::LeftButton);
        QCOMPARE(watcher.boxes, QStringList{QStringLiteral("努力登录中,请稍候...|3")});
        QVERIFY(closeRefused);
        QVERIFY(!dialog.m_bBusy);
        QVERIFY(dialog.m_pbLogin->isEnabled());
        // The typed values are kept in the globals as typed, not with placeholders or encoding.
        QCOMPARE(g_sUserAccount, account);
        QCOMPARE(g_sPwd, password);

        const QList<FakeRequest> sent = loginRequests();
        QCOMPARE(sent.size(), 1);
        const QUrlQuery query = sent.first().query();
        // Decoding the values the fake received must give back exactly what was typed.
        QCOMPARE(query.queryItemValue("n", QUrl::FullyDecoded), account);
        QCOMPARE(query.queryItemValue("d", QUrl::FullyDecoded), password);
        QCOMPARE(query.queryItemValue("c"), expectedCheckValue(kFixedDay));
        // target is the raw request line, so the t=login&n= prefix must appear unencoded.
        QVERIFY(sent.first().target.startsWith("/do/apiHandler.ashx?t=login&n="));

        // A second attempt replaces the first attempt's busy box.
        QVERIFY(firstBusyBox);
        // firstBusyBox is a QPointer, so it becomes null once the second attempt deletes the first
        // box.
        QTest::mouseClick(dialog.m_pbLogin, Qt::LeftButton);
        QCOMPARE(watcher.boxes.size(), 2);
        QVERIFY(!firstBusyBox);
        // The box of the second attempt may close before its request has reached the service.
        QTRY_COMPARE_WITH_TIMEOUT(loginRequests().size(), 2, kHangMs);
    }

    // clippedText must report nothing for the settled dialog, and its width must be at least 500.
    // It is saved once empty and once filled in.
    void loginDialogShot()
    {
        loginWgt1 dialog;
        QVERIFY(WindowScreenshots::settle(&dialog));
        QCOMPARE(WindowScreenshots::clippedText(&dialog), QString());
        QVERIFY(dialog.width() >= 500);
        QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(dialog.grab(), 20), "account-login"));
        dialog.accountEdit()->setFocus();
        dialog.accountEdit()->setText(QStringLiteral("demo@example.com"));
        dialog.passwordEdit()->setFocus();
        dialog.passwordEdit()->setText(QStringLiteral("secret"));
        QVERIFY(
            WindowScreenshots::save(WindowScreenshots::onBackdrop(dialog.grab(), 20), "account-login-typed"));
    }

    // With only the account filled, makeAutoLogin shows the asking box, writes no settings file
    // and leaves m_bSaved false.
    void autoLoginStoresTheAccount()
    {
        autoLoginDlg dialog;
        QVERIFY(WindowScreenshots::settle(&dialog));
        QCOMPARE(WindowScreenshots::clippedText(&dialog), QString());
        QVERIFY(
            WindowScreenshots::save(WindowScreenshots::onBackdrop(dialog.grab(), 20), "account-autologin"));

        MessageBoxWatcher watcher;
        dialog.accountEdit()->setText(QStringLiteral("张三"));
        dialog.makeAutoLogin();
        QCOMPARE(watcher.boxes, QStringList{QStringLiteral("帐号或密码为空，请重新输入|1")});
        QVERIFY(!QFile::exists(g_userIniPath()));
        QVERIFY(!dialog.m_bSaved);

        // A password of blanks is a password: stored enciphered like any other.
        dialog.passwordEdit()->setText(QStringLiteral("  "));
        // The go button is found by its object name and clicked as a user would.
        QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("alDlg_tbGo")), Qt::LeftButton);
        QCOMPARE(watcher.boxes.last(), QStringLiteral("设置成功|2"));
        QVERIFY(dialog.m_bSaved);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QSettings ini = userIni();
        // al holds "1", and aln holds the Base64 of the account's UTF-8 bytes. ald holds a cipher
        // longer than eight characters that deciphers to the two blanks.
        QCOMPARE(ini.value("al").toString(), QStringLiteral("1"));
        QCOMPARE(ini.value("aln").toString(),
                 QString::fromLatin1(QStringLiteral("张三").toUtf8().toBase64()));
        const QString cipher = ini.value("ald").toString();
        QVERIFY(cipher.trimmed().size() > 8);
        QCOMPARE(g_decipherPassword(cipher), QStringLiteral("  "));
    }

    // The accounts the two dialogs keep for the next start are kept only where they fit in a
    // nearly full settings file: past its readers' bound the next start would read no setting at
    // all. The automatic login is not set without its account. With the room, both are kept.
    void accountsAtTheBoundKeepTheFileReadable()
    {
        // The scope guard restores the QQ flag and clears the member id even when a check returns
        // early.
        const bool wasQQ = g_bIsQQLoginSuc;
        const auto restore = qScopeGuard([wasQQ] {
            g_bIsQQLoginSuc = wasQQ;
            g_sMemberId.clear();
        });
        // The QCOMPARE and QVERIFY calls inside this lambda return only from the lambda. A failure
        // is still recorded against the test.
        const auto storeBoth = [] {
            MessageBoxWatcher watcher;
            autoLoginDlg automatic;
            automatic.accountEdit()->setText(QStringLiteral("张三"));
            automatic.passwordEdit()->setText(QStringLiteral("secret"));
            automatic.makeAutoLogin();
            QCOMPARE(watcher.boxes.value(0), QStringLiteral("设置成功|2"));
            // The QQ form's answer, once the main window took it as this member's login.
            g_sMemberId = QStringLiteral("10087");
            loginWgt1 login;
            // The answer uses the same semicolon-separated fields that readCallback produces. It
            // is called by name because it is reached through the meta-object.
            QVERIFY(
                QMetaObject::invokeMethod(&login, "dealwithQQAnswer",
                                          Q_ARG(QString, QStringLiteral("10087;小乔;r;p.png;2014年6月1日"))));
        };

        // The small second argument leaves the file too full for the accounts, as the checks that
        // follow show. Nothing may be stored, and the file must stay readable.
        QVERIFY(nearbound::fill(g_userIniPath(), 3));
        storeBoth();
        diskqueue::drain();
        QCOMPARE(nearbound::whatBroke(g_userIniPath()), QString());
        // None of the automatic-login keys nor the date may appear. The automatic login is never
        // set without its account.
        for (const char *key : {"al", "ald", "aln", "ali", "alu", "date"})
            QVERIFY2(!userIni().contains(QLatin1String(key)), key);

        // With more room both writers store their keys. aln ends up with the QQ nickname because
        // dealwithQQAnswer writes the same key after makeAutoLogin.
        QVERIFY(nearbound::fill(g_userIniPath(), 2000));
        storeBoth();
        diskqueue::drain();
        QCOMPARE(nearbound::whatBroke(g_userIniPath()), QString());
        const QSettings ini = userIni();
        QCOMPARE(ini.value("al").toString(), QStringLiteral("1"));
        QCOMPARE(g_decipherPassword(ini.value("ald").toString()), QStringLiteral("secret"));
        QCOMPARE(ini.value("ali").toString(), g_toBase64Text(QStringLiteral("10087")));
        QCOMPARE(ini.value("aln").toString(), g_toBase64Text(QStringLiteral("小乔")));
    }

    void autoLoginCancelWritesNothing()
    {
        autoLoginDlg dialog;
        QVERIFY(WindowScreenshots::settle(&dialog));
        dialog.accountEdit()->setText(QStringLiteral("demo"));
        dialog.passwordEdit()->setText(QStringLiteral("demo"));
        QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("alDlg_tbClose")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.m_bSaved);
        QVERIFY(!QFile::exists(g_userIniPath()));
    }

    // The member id and extra feed the card's URLs and its registration line. The user picture
    // global is swapped here and restored further down.
    void userInfoCard()
    {
        g_sMemberId = QStringLiteral("10086");
        g_sMemberExtra = QStringLiteral("2014年6月1日");
        const QPixmap *saved = g_pUserPixmap;
        QPixmap picture(QStringLiteral(":/qss/debug/images/btnimage/else/defaultAvatar.png"));
        // Fills the picture with one flat colour, so the saved screenshot shows a plain round
        // picture.
        picture.fill(QColor(QStringLiteral("#E07A2E")));
        g_pUserPixmap = &picture;

        QWidget parent;
        parent.resize(600, 400);
        parent.show();
        kvrUserInfoDlg card(QStringLiteral("测试用户"), QStringLiteral("歌曲12 歌单3 歌手4"), &parent);
        QVERIFY(WindowScreenshots::settle(&card));
        QVERIFY(card.hasRoundPicture());
        QCOMPARE(WindowScreenshots::clippedText(&card), QString());
        const QString account = g_endpoints().hosts.account;
        // Each address is the account host followed by a fixed path. The first two also end in the
        // member id, for example /people/10086.
        QCOMPARE(kvrUserInfoDlg::homePageUrl(), account + "/people/10086");
        QCOMPARE(kvrUserInfoDlg::myMusicUrl(), account + "/people/gequ/10086");
        QCOMPARE(kvrUserInfoDlg::myImageUrl(), account + "/touxiang.asp");
        QCOMPARE(kvrUserInfoDlg::countSetUrl(), account + "/ziliao.asp");
        QCOMPARE(card.findChild<QLabel *>("kvrUserInfoDlg_plabelLineRegDate")->text(),
                 QStringLiteral("注册于:2014年6月1日"));
        QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(card.grab(), 20), "account-userinfo"));

        // Only the left button drags the card.
        const QPoint start = card.pos();
        // The move events are built by hand so that their buttons() carry the held button. A
        // right-button drag must leave the card where it was.
        QTest::mousePress(&card, Qt::RightButton, {}, QPoint(60, 150));
        QMouseEvent rightMove(QEvent::MouseMove, QPointF(90, 170), card.mapToGlobal(QPointF(90, 170)),
                              Qt::NoButton, Qt::RightButton, {});
        QApplication::sendEvent(&card, &rightMove);
        QTest::mouseRelease(&card, Qt::RightButton, {}, QPoint(90, 170));
        QCOMPARE(card.pos(), start);
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(60, 150));
        QMouseEvent leftMove(QEvent::MouseMove, QPointF(90, 170), card.mapToGlobal(QPointF(90, 170)),
                             Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&card, &leftMove);
        // A left drag from (60,150) to (90,170) must move the card by the same (30,20).
        QCOMPARE(card.pos(), start + QPoint(30, 20));
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(90, 170));

        // Without a picture there is no round picture and no ring.
        g_pUserPixmap = nullptr;
        kvrUserInfoDlg bare(QStringLiteral("测试用户"), QStringLiteral("歌曲0 歌单0 歌手0"), &parent);
        QVERIFY(WindowScreenshots::settle(&bare));
        QVERIFY(!bare.hasRoundPicture());
        QVERIFY(
            WindowScreenshots::save(WindowScreenshots::onBackdrop(bare.grab(), 20), "account-userinfo-bare"));
        g_pUserPixmap = const_cast<QPixmap *>(saved);

        // Esc closes it.
        QApplication::setActiveWindow(&card);
        QTRY_VERIFY_WITH_TIMEOUT(card.isActiveWindow(), kHangMs);
        QTest::keyClick(&card, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!card.isVisible(), kHangMs);
    }

    // Hovering must darken the avatar. While the user-info toggle is checked, hovering has no
    // effect.
    void avatarDarkensOnHover()
    {
        UserLabel label;
        label.setPixmap(QPixmap(QStringLiteral(":/qss/debug/images/btnimage/else/defaultAvatar.png")));
        label.resize(60, 60);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label, kHangMs));
        // The window may have come up under the pointer.
        QEvent leaveFirst(QEvent::Leave);
        // A leave event is sent first so the plain image is grabbed unhovered, even if the pointer
        // was already over the window.
        QApplication::sendEvent(&label, &leaveFirst);
        const QImage plain = label.grab().toImage();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&label, &enter);
        QVERIFY(label.isHovered());
        const QImage dark = label.grab().toImage();
        const QPoint centre(dark.width() / 2, dark.height() / 2);
        // The centre pixel's gray level must fall when hovered, which is how the darkening is
        // measured.
        QVERIFY(qGray(dark.pixel(centre)) < qGray(plain.pixel(centre)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&label, &leave);
        QVERIFY(!label.isHovered());

        // While the user-info toggle is checked the picture stays as it is.
        QToolButton toggle;
        toggle.setCheckable(true);
        toggle.setChecked(true);
        // Once the toggle is attached and checked, an enter event must not set the hovered state.
        // After unchecking, the same event sets it again.
        label.setUserInfoToggle(&toggle);
        QApplication::sendEvent(&label, &enter);
        QVERIFY(!label.isHovered());
        toggle.setChecked(false);
        QApplication::sendEvent(&label, &enter);
        QVERIFY(label.isHovered());
    }
};

// Creates the application and runs the slots in declaration order, calling initTestCase first and
// init before each test.
QTEST_MAIN(tst_AccountDialogs)
#include "tst_accountdialogs.moc"
