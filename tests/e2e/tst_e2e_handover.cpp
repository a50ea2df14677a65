// A start that hands a song over, as a file manager's double-click does, while a list file the
// window reads as it is built cannot be read (a folder, a FIFO, a link to a device): the window
// comes, the box that says so is centred on it and answers the pointer, the song plays, and
// SIGTERM ends the player with the song in its saved queue. No box is answered by the player
// itself: a user's start has no one to do that.

#include "E2eHarness.h"
#include "HangBound.h"
#include "NonRegularFiles.h"

#include <QScopeGuard>
#include <QtTest>

#include <algorithm>

using namespace e2e;

class tst_E2eHandover : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoService m_demo;
    QString m_hostsIni;
    QString m_song;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_hostsIni = m_dir.filePath(QStringLiteral("hosts.ini"));
        QVERIFY(m_demo.start(m_hostsIni));
        const QString songs = m_dir.filePath(QStringLiteral("songs"));
        QVERIFY(makeSongs(songs, {QStringLiteral("handed")}, 60));
        m_song = songs + QStringLiteral("/handed.mp3");
    }

    void unreadableListFileWithASongHandedOver_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addRow("play queue, a folder") << QStringLiteral("defaultList") << QStringLiteral("a folder");
        QTest::addRow("play queue, a link to a device")
            << QStringLiteral("defaultList") << QStringLiteral("a link to a device");
        QTest::addRow("recently played, a FIFO") << QStringLiteral("ChangTing") << QStringLiteral("a FIFO");
        QTest::addRow("most played, a link to a device")
            << QStringLiteral("TingGuo") << QStringLiteral("a link to a device");
    }
    void unreadableListFileWithASongHandedOver()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        const User user = User::make(m_dir.filePath(QStringLiteral("home-%1").arg(QTest::currentDataTag())));
        QVERIFY(QDir().mkpath(user.dataDir()));
        const QString path = user.dataDir() + QLatin1Char('/') + file;
        const QString made = nonregular::make(kind, path);
        if (made == QLatin1String("no root"))
            QSKIP("a device node needs root");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const auto unblock = qScopeGuard([&] { nonregular::release(kind, path); });

        Player player(user, m_hostsIni);
        player.setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"),
                      watchedWidgets() + QStringLiteral(",mainwnd,kvrMessageBox,kvrMessageBoxm_ppbOk"));
        player.start({m_song});
        E2E_VERIFY(player.waitForWindow(), player);

        // The handed-over song plays while the box that says so is open: neither waits for the
        // other. (While the song is added, its busy dialog holds every other window.)
        E2E_VERIFY(player.waitForPlace(QStringLiteral("btnpause"), 120000), player);
        // The box is centred on the placed window and answers the pointer.
        E2E_VERIFY(player.waitForPlace(QStringLiteral("kvrMessageBox"), 120000), player);
        E2E_VERIFY(player.output().contains("list file " + path.toUtf8()), player);
        const QRect window = player.place(QStringLiteral("mainwnd"));
        const QRect box = player.place(QStringLiteral("kvrMessageBox"));
        E2E_VERIFY(window.contains(box), player);
        E2E_VERIFY((box.center() - window.center()).manhattanLength() <= 4, player);
        // The player reports the box as Qt shows it; the click waits until the X server maps it.
        E2E_VERIFY(waitFor(
                       [&] {
                           const QByteArray ids =
                               run(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(player.pid())});
                           const QList<QByteArray> list = ids.split('\n');
                           return std::any_of(list.cbegin(), list.cend(), [&box](const QByteArray &id) {
                               return !id.isEmpty() && Player::windowGeometry(QString::fromLatin1(id)) == box;
                           });
                       },
                       120000),
                   player);
        E2E_VERIFY(player.click(QStringLiteral("kvrMessageBoxm_ppbOk")), player);
        E2E_VERIFY(player.waitForHidden(QStringLiteral("kvrMessageBox"), 120000), player);
        player.signal(SIGTERM);
        E2E_VERIFY(player.waitForExit(kHangMs), player);
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        const QByteArray queue = decipher(user.dataDir() + QStringLiteral("/defaultList"));
        QVERIFY2(isWholeKvrDocument(queue), queue.constData());
        QCOMPARE(attributeValues(queue, QStringLiteral("song"), QStringLiteral("filePath")),
                 QStringList{m_song});
    }
};

QTEST_GUILESS_MAIN(tst_E2eHandover)
#include "tst_e2e_handover.moc"
