// The one host rule of the update check and package, which the player and the upgrader share:
// the forms an address takes to look like a service host without being one, and the scheme a
// way on https keeps.

#include "platform/HostRule.h"
#include "platform/UpdateShared.h"

#include <QTest>
#include <QUrl>

// Each _data slot fills one row per case, and the slot of the same name then runs once for each
// row, reading that row's columns with QFETCH.
class TestUpdateHosts : public QObject
{
    Q_OBJECT

private slots:
    // Every row is judged against the same three hosts listed in addresses(), so each allowed flag
    // holds only for that list; a new row must fit it.
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        // The hosts: one by name on its default port, one by address on its own port, one by name
        // over https.
        QTest::newRow("a named host") << "http://down.example/pkg.exe" << true;
        QTest::newRow("the default port spelt out") << "http://down.example:80/pkg.exe" << true;
        // Host names are expected to match whatever their case, and with a final dot ignored, so
        // "DOWN.Example." counts as down.example.
        QTest::newRow("capitals and a final dot") << "http://DOWN.Example./pkg.exe" << true;
        QTest::newRow("a host at its port") << "http://127.0.0.1:8080/pkg.exe" << true;
        QTest::newRow("an https host") << "https://secure.example/pkg.exe" << true;
        QTest::newRow("an https host, 443 spelt out") << "https://secure.example:443/pkg.exe" << true;

        // A port other than the listed one is refused for a named host and for an address host
        // alike.
        QTest::newRow("another port of a named host") << "http://down.example:8081/pkg.exe" << false;
        QTest::newRow("another port of a host at its port") << "http://127.0.0.1:8081/pkg.exe" << false;
        QTest::newRow("the default port of a host at its port") << "http://127.0.0.1/pkg.exe" << false;
        // A scheme is part of the host: neither the other scheme nor the other default port.
        QTest::newRow("an http host over https") << "https://down.example/pkg.exe" << false;
        // down.example is listed under http, so the name alone is not enough: https, or port 443,
        // is refused even though the name matches.
        QTest::newRow("an http host at 443") << "http://down.example:443/pkg.exe" << false;
        QTest::newRow("an http host over https at 80") << "https://down.example:80/pkg.exe" << false;
        QTest::newRow("an https host in the clear") << "http://secure.example/pkg.exe" << false;
        QTest::newRow("an https host at 80") << "https://secure.example:80/pkg.exe" << false;
        QTest::newRow("an https host in the clear at 443") << "http://secure.example:443/pkg.exe" << false;
        QTest::newRow("a host at its port over https") << "https://127.0.0.1:8080/pkg.exe" << false;
        // Names must match as a whole, not as a prefix or a suffix. An address with any user
        // information is refused, whether the listed name sits in that part or after it.
        QTest::newRow("another host") << "http://evil.example/pkg.exe" << false;
        QTest::newRow("a host that ends like one") << "http://evildown.example/pkg.exe" << false;
        QTest::newRow("a host that begins like one") << "http://down.example.evil/pkg.exe" << false;
        QTest::newRow("a host as a user name") << "http://down.example@evil.example/pkg.exe" << false;
        QTest::newRow("a user name on the host") << "http://user:pw@down.example/pkg.exe" << false;
        // A bare IP address is not matched to a listed name. A whole number used as the address,
        // even with the listed port, is refused.
        QTest::newRow("the address of a named host") << "http://93.184.216.34/pkg.exe" << false;
        QTest::newRow("a whole number for an address") << "http://2130706434:8080/pkg.exe" << false;
        // Only the schemes of the listed hosts pass. Other schemes, a relative address with no
        // host and an empty string are refused.
        QTest::newRow("ftp") << "ftp://down.example/pkg.exe" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:text/plain,hello" << false;
        QTest::newRow("relative") << "/pkg.exe" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        // The listed entries come with a trailing path, a port or a scheme in capitals, so the
        // rule must normalise the listed hosts as well as the address under test.
        const QStringList hosts{QStringLiteral("http://down.example"),
                                QStringLiteral("http://127.0.0.1:8080/"),
                                QStringLiteral("HTTPS://secure.example")};
        // The address is parsed with no check of its own, so an empty or relative string reaches
        // the rule as a URL with no host.
        QCOMPARE(kvrupdate::isOnUpdateHost(QUrl(address), hosts), allowed);
    }

    // Once on https, every later hop is on https.
    void httpsStays_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("kept");
        // Only a move away from https is refused; from http any target is kept, as the last two
        // rows show.
        QTest::newRow("https to https") << "https://a.example/x"
                                        << "https://b.example/y" << true;
        QTest::newRow("https to http") << "https://a.example/x"
                                       << "http://a.example/x" << false;
        // The relative target is passed without being resolved against the source, so it has no
        // https scheme and is refused.
        QTest::newRow("https to a relative address") << "https://a.example/x"
                                                     << "/y" << false;
        // A source scheme written in capitals still counts as https.
        QTest::newRow("capital HTTPS to http") << "HTTPS://a.example/x"
                                               << "http://a.example/x" << false;
        QTest::newRow("http to https") << "http://a.example/x"
                                       << "https://a.example/x" << true;
        QTest::newRow("http to http") << "http://a.example/x"
                                      << "http://a.example/y" << true;
    }
    void httpsStays()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, kept);
        QCOMPARE(kvrhost::keepsHttps(QUrl(from), QUrl(to)), kept);
    }

    // An origin as a document's location.origin spells it, for the bridge's list of the service's
    // origins; an IPv6 host keeps its brackets and takes the engine's spelling of the address.
    void origins_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<int>("port");
        // originText lowercases the scheme and host and drops a port that is the scheme's default.
        // effectivePort gives the written port, or the default when none is written, for example
        // 80 for plain http.
        QTest::newRow("a named host") << "http://down.example"
                                      << "http://down.example" << 80;
        QTest::newRow("the default port spelt out") << "http://down.example:80/"
                                                    << "http://down.example" << 80;
        QTest::newRow("https at its own port") << "HTTPS://Secure.Example:8443"
                                               << "https://secure.example:8443" << 8443;
        // Only the scheme's own default port is dropped: https at 80 keeps ":80" in its origin.
        QTest::newRow("https at 80") << "https://secure.example:80"
                                     << "https://secure.example:80" << 80;
        QTest::newRow("IPv4 at a port") << "http://127.0.0.1:8080"
                                        << "http://127.0.0.1:8080" << 8080;
        QTest::newRow("IPv6 at a port") << "http://[::1]:8080"
                                        << "http://[::1]:8080" << 8080;
        QTest::newRow("IPv6 at the default port") << "https://[::1]:443/"
                                                  << "https://[::1]" << 443;
        // A written-out IPv6 address is shortened to its compact form, [::1] here.
        QTest::newRow("IPv6 written out") << "http://[0:0:0:0:0:0:0:1]:81"
                                          << "http://[::1]:81" << 81;
        QTest::newRow("IPv6 in capitals") << "http://[2001:DB8::A]"
                                          << "http://[2001:db8::a]" << 80;
        // User information leaves no origin text, though the scheme and host are valid;
        // effectivePort still reports 80.
        QTest::newRow("user information") << "http://u@down.example"
                                          << "" << 80;
        // A scheme other than http or https gives no origin text. Its effective port is -1 when
        // none is written, and the written port, 21 here, otherwise.
        QTest::newRow("ftp") << "ftp://down.example"
                             << "" << -1;
        QTest::newRow("ftp at a port") << "ftp://down.example:21"
                                       << "" << 21;
        QTest::newRow("empty") << ""
                               << "" << -1;
    }
    void origins()
    {
        QFETCH(QString, base);
        QFETCH(QString, origin);
        QFETCH(int, port);
        QCOMPARE(kvrhost::originText(QUrl(base)), origin);
        // For each row with an origin, a path under the base is then checked to lie on the host
        // that the origin names.
        QCOMPARE(kvrhost::effectivePort(QUrl(base)), port);
        // An IPv6 host is a host like any other.
        if (!origin.isEmpty())
            QVERIFY(kvrhost::isOnHost(QUrl(base + "/x"), QUrl(origin)));
    }

    void noHostsAllowNothing()
    {
        // An empty list, or a list holding only an empty string, refuses even an address that the
        // list in addresses() allows.
        QVERIFY(!kvrupdate::isOnUpdateHost(QUrl(QStringLiteral("http://down.example/pkg.exe")), {}));
        QVERIFY(!kvrupdate::isOnUpdateHost(QUrl(QStringLiteral("http://down.example/pkg.exe")), {QString()}));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestUpdateHosts)
#include "tst_updatehosts.moc"
