// Hosts configuration, endpoints following their hosts, query encoding, the check value and the
// redirect rule of a song's file.
#include "services/core/Globals.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceHosts.h"
#include "services/net/ServiceUrl.h"
#include "services/net/SongRedirect.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The slots share no members. However, endpointsFollowTheConfiguredHosts installs global hosts
// with g_setServiceHosts and leaves them in place, and checkValues sets and clears the global
// member id.
class TestEndpoints : public QObject
{
    Q_OBJECT

private slots:
    void hostsComeFromConfigIni()
    {
        QTemporaryDir app;
        {
            // The inner scope makes the QSettings sync to disk before forInstallation reads the
            // file.
            QSettings ini(app.filePath("config.ini"), QSettings::IniFormat);
            ini.setValue("softver", "1.0");
            // A trailing slash on a configured host is dropped, as the comparison shows.
            ini.setValue("hosts/service", "http://svc.test:8080/");
            // Blanks around the value are trimmed too.
            ini.setValue("hosts/image", "  http://img.test  ");
        }
        const ServiceHosts hosts = ServiceHosts::forInstallation(app.path());
        QCOMPARE(hosts.service, QStringLiteral("http://svc.test:8080"));
        QCOMPARE(hosts.image, QStringLiteral("http://img.test"));
        // Keys that are absent keep the built-in hosts.
        QCOMPARE(hosts.site, ServiceHosts::builtIn().site);
        QCOMPARE(hosts.account, ServiceHosts::builtIn().account);
        // serviceHostName gives the bare host name, without scheme or port.
        QCOMPARE(hosts.serviceHostName(), QStringLiteral("svc.test"));

        // KVR_HOSTS_INI takes the place of config.ini.
        QTemporaryDir other;
        {
            QSettings ini(other.filePath("hosts.ini"), QSettings::IniFormat);
            ini.setValue("hosts/site", "http://site.other");
        }
        // With this variable set, the other file replaces config.ini rather than merging with it:
        // the configured service host is lost and the built-in one returns.
        qputenv("KVR_HOSTS_INI", other.filePath("hosts.ini").toUtf8());
        const ServiceHosts overridden = ServiceHosts::forInstallation(app.path());
        // The variable is unset right away, so later calls read config.ini again.
        qunsetenv("KVR_HOSTS_INI");
        QCOMPARE(overridden.site, QStringLiteral("http://site.other"));
        QCOMPARE(overridden.service, ServiceHosts::builtIn().service);

        QTemporaryDir empty;
        // A directory without a config.ini gives exactly the built-in hosts, compared as a whole
        // through ServiceHosts' equality.
        QCOMPARE(ServiceHosts::forInstallation(empty.path()), ServiceHosts::builtIn());
    }

    void endpointsFollowTheConfiguredHosts()
    {
        // The exact addresses are checked where they count, on the wire against the fake service
        // (tst_httprequesthandler, tst_presence). Here: no endpoint keeps a host of its own, so a
        // configured host moves every endpoint on it and nothing else changes.
        ServiceHosts first;
        first.service = "http://s.test";
        first.site = "http://site.test";
        first.account = "http://a.test";
        first.image = "http://i.test";
        // The second set differs from the first in every host; its service host also adds https
        // and a port.
        ServiceHosts second;
        second.service = "https://svc.example:8443";
        second.site = "http://www.example";
        second.account = "http://user.example";
        second.image = "http://img.example";
        const ServiceEndpoints a(first);
        const ServiceEndpoints b(second);
        // Pointers to members, so one loop can check every endpoint string of both objects.
        const QList<QString ServiceEndpoints::*> every = {
            &ServiceEndpoints::serviceApiBase,
            &ServiceEndpoints::serviceWebBase,
            &ServiceEndpoints::imageBase,
            &ServiceEndpoints::urlIndex,
            &ServiceEndpoints::songInfoBase,
            &ServiceEndpoints::favLists,
            &ServiceEndpoints::favListDetail,
            &ServiceEndpoints::forgetPasswordPage,
            &ServiceEndpoints::registrationPage,
            &ServiceEndpoints::suggestionPage,
            &ServiceEndpoints::webSearchPage,
            &ServiceEndpoints::homePage,
            &ServiceEndpoints::chartPage,
            &ServiceEndpoints::singerPage,
            &ServiceEndpoints::categoryPage,
            &ServiceEndpoints::topicPage,
            &ServiceEndpoints::login,
            &ServiceEndpoints::netList,
            &ServiceEndpoints::deleteList,
            &ServiceEndpoints::delSongDefault,
            &ServiceEndpoints::delSongOwn,
            &ServiceEndpoints::createList,
            &ServiceEndpoints::addSongDefault,
            &ServiceEndpoints::addSongOwn,
            &ServiceEndpoints::renameList,
            &ServiceEndpoints::instantSearch,
            &ServiceEndpoints::favouriteSingers,
            &ServiceEndpoints::singerSongs,
            &ServiceEndpoints::lyricSearch,
            &ServiceEndpoints::navigation,
            &ServiceEndpoints::onlineCount,
            &ServiceEndpoints::qqLoginCheck,
            &ServiceEndpoints::moreRadioSongs,
            &ServiceEndpoints::addSongsDefault,
            &ServiceEndpoints::addSongsOwn,
            &ServiceEndpoints::addFavouriteSinger,
            &ServiceEndpoints::moveDefaultToOwn,
            &ServiceEndpoints::moveOwnToDefault,
            &ServiceEndpoints::moveOwnToOwn,
            &ServiceEndpoints::singerBigImages,
            &ServiceEndpoints::deleteFavouriteSinger,
            &ServiceEndpoints::singerThumbBase,
            &ServiceEndpoints::userClientHandle,
            &ServiceEndpoints::playStates,
            &ServiceEndpoints::fmClasses,
            &ServiceEndpoints::externalAddress,
        };
        // Both lists keep the same host order, so the index found on the first set picks the
        // matching host of the second.
        const QStringList firstBases = {first.service, first.site, first.account, first.image};
        const QStringList secondBases = {second.service, second.site, second.account, second.image};
        for (QString ServiceEndpoints::*endpoint : every) {
            const QString onFirst = a.*endpoint;
            const QString onSecond = b.*endpoint;
            qsizetype host = 0;
            // Finds the first configured base that the endpoint starts with.
            while (host < firstBases.size() && !onFirst.startsWith(firstBases.at(host)))
                ++host;
            // An endpoint that starts with none of the four bases would keep a host of its own;
            // its address is printed.
            QVERIFY2(host < firstBases.size(), qPrintable(onFirst));
            // The song lists name the service host inside their path.
            const QString rest =
                QString(onFirst.mid(firstBases.at(host).size()))
                    .replace("/" + first.serviceHostName() + "/", "/" + second.serviceHostName() + "/");
            // The second endpoint must be the matching second base followed by the same rest: only
            // the host moved.
            QCOMPARE(onSecond, secondBases.at(host) + rest);
            // The rest is empty or starts with a slash, so a base never matched just the front of
            // a longer host name.
            QVERIFY2(rest.isEmpty() || rest.startsWith('/'), qPrintable(onFirst));
        }

        // Once the hosts are installed globally, g_endpoints() builds from them; login is checked
        // as one case.
        g_setServiceHosts(first);
        QCOMPARE(g_endpoints().login, a.login);
    }

    void queryValuesAreEncoded_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        // Digits and commas pass unchanged, so id lists stay readable to the service.
        QTest::newRow("digits") << "10086"
                                << "10086";
        QTest::newRow("id list keeps commas") << "1001,1002"
                                              << "1001,1002";
        // Each of & = # + % ? becomes its %XX escape. The % itself is escaped too, so decoding is
        // unambiguous.
        QTest::newRow("query syntax") << "a&b=c#d+e%f?g"
                                      << "a%26b%3Dc%23d%2Be%25f%3Fg";
        // A blank becomes %20 rather than +, and the slash and colon are escaped.
        QTest::newRow("blank and slash") << "2015/03/01 10:00:00"
                                         << "2015%2F03%2F01%2010%3A00%3A00";
        // Non-ASCII text is escaped as its UTF-8 bytes.
        QTest::newRow("chinese") << "摇滚"
                                 << "%E6%91%87%E6%BB%9A";
        // The RFC 3986 unreserved characters (letters, digits, - _ . ~) stay as they are.
        QTest::newRow("unreserved") << "A-z_0.9~"
                                    << "A-z_0.9~";
    }
    void queryValuesAreEncoded()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(g_encodeQueryValue(value), encoded);
    }

    void urlsKeepKeysAndOrder()
    {
        // value appends the first value to the address as given. Each add appends its key verbatim
        // and then the encoded value, in call order; the base's own query is kept unchanged.
        const ServiceUrl url = ServiceUrl("http://s.test/do/apiHandler.ashx?t=diy-add&n=")
                                   .value("42")
                                   .add("&l=", "a&b")
                                   .add("&c=", "x")
                                   .add("&r=", "2015/03/01 10:00:00");
        QCOMPARE(
            url.toString(),
            QStringLiteral("http://s.test/do/"
                           "apiHandler.ashx?t=diy-add&n=42&l=a%26b&c=x&r=2015%2F03%2F01%2010%3A00%3A00"));
        // The escapes survive into the address that goes on the wire.
        QCOMPARE(url.toUrl().toEncoded(), url.toString().toUtf8());
        // A non-ASCII value keeps its UTF-8 escapes through QUrl rather than being decoded back.
        QCOMPARE(ServiceUrl("http://s.test/x?k=").value("晴天").toUrl().toEncoded(),
                 QByteArray("http://s.test/x?k=%E6%99%B4%E5%A4%A9"));
    }

    void checkValues()
    {
        // A fixed date makes the check values repeatable.
        const QDate date(2015, 3, 1);
        // md5("morva20150301") and md5("morva4220150301"), first six hexadecimal digits.
        QCOMPARE(g_loginCheckValue(date), QStringLiteral("5e1a4a"));
        // g_getCheckValue takes the member id explicitly.
        QCOMPARE(g_getCheckValue("42", date), QStringLiteral("81e1fb"));
        // g_favEditCheckValue reads the member from g_sMemberId, so the global is set for the call
        // and cleared after it, and no other test sees it.
        g_sMemberId = "42";
        QCOMPARE(g_favEditCheckValue(date), QStringLiteral("81e1fb"));
        g_sMemberId.clear();
        // It changes with the day.
        QVERIFY(g_loginCheckValue(date.addDays(1)) != g_loginCheckValue(date));
        // The form without arguments uses today's date, so only its length can be checked.
        QCOMPARE(g_loginCheckValue().size(), 6);
    }

    // The one redirect rule of a song's file, its download's and its stream's: only the song-file
    // host redirects, to any host, over http or https, and never from https to http.
    void songRedirects_data()
    {
        // The configured song-file host that the rule is given.
        QTest::addColumn<QString>("host"); // the song-file host
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("followed");
        const QString host = QStringLiteral("http://down.test:8080");
        const QString from = QStringLiteral("http://down.test:8080/mp3/1.mp3");
        // Both addresses are on the song-file host, at the same port.
        QTest::newRow("within the song-file host")
            << host << from << "http://down.test:8080/mp3/2.mp3" << true;
        // The first hop may come from the song-file host and lead to any other host.
        QTest::newRow("to a storage host") << host << from << "http://store.test/a/1.mp3" << true;
        QTest::newRow("to a storage host over https") << host << from << "https://store.test/1.mp3" << true;
        // A target scheme other than http or https is refused.
        QTest::newRow("to a file") << host << from << "file:///etc/passwd" << false;
        QTest::newRow("to another scheme") << host << from << "ftp://store.test/1.mp3" << false;
        // A target that carries user information is refused.
        QTest::newRow("with a password") << host << from << "http://u:p@store.test/1.mp3" << false;
        // A target without a host is refused.
        QTest::newRow("to no host") << host << from << "http:///1.mp3" << false;
        // The starting address must be on the song-file host; an answer from elsewhere is not
        // followed, even back to that host.
        QTest::newRow("answered by another host") << host << "http://store.test/1.mp3"
                                                  << "http://down.test:8080/mp3/2.mp3" << false;
        // The port is part of the match: the same name without port 8080 counts as another host.
        QTest::newRow("answered by the host on another port") << host << "http://down.test/mp3/1.mp3"
                                                              << "http://store.test/1.mp3" << false;
        QTest::newRow("https to https") << "https://down.test"
                                        << "https://down.test/1.mp3"
                                        << "https://store.test/1.mp3" << true;
        // A move from https to http is refused, and the next row shows that holds even on the same
        // host.
        QTest::newRow("https to http") << "https://down.test"
                                       << "https://down.test/1.mp3"
                                       << "http://store.test/1.mp3" << false;
        QTest::newRow("https to http on the same host") << "https://down.test"
                                                        << "https://down.test/1.mp3"
                                                        << "http://down.test/1.mp3" << false;
    }
    void songRedirects()
    {
        QFETCH(QString, host);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // QTEST compares the result straight with the "followed" column.
        QTEST(kvrnet::songRedirectAllowed(QUrl(from), QUrl(to), host), "followed");
    }
};

QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
