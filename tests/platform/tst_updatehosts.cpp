// The one host rule of the update check and package, which the player and the upgrader share:
// the forms an address takes to look like a service host without being one.

#include "platform/UpdateShared.h"

#include <QTest>
#include <QUrl>

class TestUpdateHosts : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        // The hosts: one by name on its default port, one by address on its own port.
        QTest::newRow("a named host") << "http://down.example/pkg.exe" << true;
        QTest::newRow("a named host over https") << "https://down.example/pkg.exe" << true;
        QTest::newRow("the default port spelt out") << "http://down.example:80/pkg.exe" << true;
        QTest::newRow("capitals and a final dot") << "http://DOWN.Example./pkg.exe" << true;
        QTest::newRow("a host at its port") << "http://127.0.0.1:8080/pkg.exe" << true;

        QTest::newRow("another port of a named host") << "http://down.example:8081/pkg.exe" << false;
        QTest::newRow("another port of a host at its port") << "http://127.0.0.1:8081/pkg.exe" << false;
        QTest::newRow("the default port of a host at its port") << "http://127.0.0.1/pkg.exe" << false;
        QTest::newRow("another host") << "http://evil.example/pkg.exe" << false;
        QTest::newRow("a host that ends like one") << "http://evildown.example/pkg.exe" << false;
        QTest::newRow("a host that begins like one") << "http://down.example.evil/pkg.exe" << false;
        QTest::newRow("a host as a user name") << "http://down.example@evil.example/pkg.exe" << false;
        QTest::newRow("a user name on the host") << "http://user:pw@down.example/pkg.exe" << false;
        QTest::newRow("the address of a named host") << "http://93.184.216.34/pkg.exe" << false;
        QTest::newRow("a whole number for an address") << "http://2130706434:8080/pkg.exe" << false;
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
        const QStringList hosts{QStringLiteral("http://down.example"),
                                QStringLiteral("http://127.0.0.1:8080/")};
        QCOMPARE(kvrupdate::isOnUpdateHost(QUrl(address), hosts), allowed);
    }

    void noHostsAllowNothing()
    {
        QVERIFY(!kvrupdate::isOnUpdateHost(QUrl(QStringLiteral("http://down.example/pkg.exe")), {}));
        QVERIFY(!kvrupdate::isOnUpdateHost(QUrl(QStringLiteral("http://down.example/pkg.exe")), {QString()}));
    }
};

QTEST_GUILESS_MAIN(TestUpdateHosts)
#include "tst_updatehosts.moc"
