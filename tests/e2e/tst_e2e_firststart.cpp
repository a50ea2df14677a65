// A first start as a user makes it, with the built program: the window and the demo pages come
// up with an empty queue; songs handed over by the file manager (the second start) fill the queue
// and play; the play panel's buttons take the player to the next and previous song, seek and
// pause; the volume, the play mode and the desktop lyrics are changed with the pointer; the
// window's close button quits; and the next start has all of it back.

#include "E2eHarness.h"
#include "HangBound.h"

#include <QtTest>

using namespace e2e;

namespace {

const QStringList kSongs{QStringLiteral("甲-first"), QStringLiteral("乙-second"), QStringLiteral("丙-third")};

// The pixels of a widget's place on the screen.
QImage area(const QImage &screen, const QRect &place)
{
    return screen.copy(place);
}

// How far the played part of the seek bar reaches, as a fraction of the bar: the rightmost green
// pixel of its middle row (the played part and the handle at its end are the skin's green).
double playedFraction(const QImage &bar)
{
    const int y = bar.height() / 2;
    int last = -1;
    for (int x = 0; x < bar.width(); ++x) {
        const QColor c = bar.pixelColor(x, y);
        if (c.green() > 140 && c.green() - c.red() > 50 && c.green() - c.blue() > 30)
            last = x;
    }
    return bar.width() > 0 ? double(last) / bar.width() : -1;
}

// Blue lyric pixels in the bottom band of the screen, where the desktop lyrics stand, outside
// the main window (whose pages have blue links of their own).
int desktopLyricPixels(const QImage &screen, const QRect &window)
{
    int count = 0;
    for (int y = screen.height() * 3 / 4; y < screen.height(); y += 2) {
        for (int x = 0; x < screen.width(); x += 2) {
            if (window.contains(x, y))
                continue;
            const QColor c = screen.pixelColor(x, y);
            if (c.blue() > 150 && c.blue() - c.red() > 60)
                ++count;
        }
    }
    return count;
}

} // namespace

class tst_E2eFirstStart : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoService m_demo;
    QString m_hostsIni;
    QString m_songs;

    // The common widgets and the desktop lyrics' label, whose place says whether they show.
    static QString watchedWithLyrics() { return watchedWidgets() + QStringLiteral(",DesktopLrcLabel1"); }
    QString song(int i) const { return m_songs + QLatin1Char('/') + kSongs.at(i) + QStringLiteral(".mp3"); }
    static QString playingLine(const QString &path)
    {
        return QStringLiteral("load the lyric of \"%1\"").arg(path);
    }
    // Whether the elapsed time shown changes within timeoutMs.
    static bool timeChanges(Player &player, int timeoutMs)
    {
        const QRect label = player.place(QStringLiteral("playwgtTimerLabel"));
        const QImage before = area(screenshot(), label);
        return waitFor([&] { return area(screenshot(), label) != before; }, timeoutMs);
    }

    // Whether the elapsed time shown moves. The panel ticks once a second; the bound is one only
    // a clock that stopped breaks, however slowly a loaded machine draws.
    static bool timeMoves(Player &player) { return timeChanges(player, 30000); }

    // Whether the elapsed time shown comes to rest: it holds still over two and a half seconds
    // (a running clock ticks twice in that span). A tick that was already on its way when the
    // pause came may still draw once; a clock that keeps running never rests, so the bound on
    // the whole is one only it breaks.
    static bool timeStandsStill(Player &player)
    {
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < 30000) {
            if (!timeChanges(player, 2500))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_hostsIni = m_dir.filePath(QStringLiteral("hosts.ini"));
        QVERIFY(m_demo.start(m_hostsIni));
        m_songs = m_dir.filePath(QStringLiteral("我的歌"));
        QVERIFY(makeSongs(m_songs, kSongs, 90));
    }

    void firstStartPlayQuitAndStartAgain()
    {
        const User user = User::make(m_dir.filePath(QStringLiteral("home")));
        QRect firstPlace;
        {
            Player player(user, m_hostsIni);
            player.setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"), watchedWithLyrics());
            player.start();
            QVERIFY2(player.waitForWindow(), player.output().right(3000).constData());
            QVERIFY(player.waitForText(
                QStringLiteral("stall watchdog: reporting event-loop stalls above 100 ms"), kHangMs));
            const QString window = player.windowId();
            QVERIFY2(!window.isEmpty(),
                     qPrintable(QStringLiteral("no visible window of the player titled 澜韵音乐; "
                                               "running: %1; its output ends:\n%2")
                                    .arg(player.running())
                                    .arg(QString::fromUtf8(player.output().right(3000)))));
            firstPlace = Player::windowGeometry(window);
            QVERIFY2(firstPlace.width() >= 900 && firstPlace.height() >= 600,
                     qPrintable(QStringLiteral("window %1 at %2,%3 %4x%5")
                                    .arg(window)
                                    .arg(firstPlace.x())
                                    .arg(firstPlace.y())
                                    .arg(firstPlace.width())
                                    .arg(firstPlace.height())));

            // The demo pages load from the service; the queue starts empty.
            QVERIFY(player.waitForLine(
                QRegularExpression(QStringLiteral("web 加载完成 +http://127\\.0\\.0\\.1:\\d+/index\\.html")),
                60000));
            QVERIFY(m_demo.asked(FakeHost::Service, QStringLiteral("/index.html")));
            QVERIFY(!QFile::exists(user.dataDir() + QStringLiteral("/defaultList")));
            QVERIFY(player.waitForPlace(QStringLiteral("btnplay")));
            QVERIFY(player.waitForPlace(QStringLiteral("DesktopLrcLabel1")));
            QVERIFY2(waitFor([&] { return desktopLyricPixels(screenshot(), firstPlace) > 200; }, 30000),
                     "the desktop lyrics are not on the screen");
            screenshot(shotPath(QStringLiteral("firststart-first.png")));

            // Three songs from the file manager, one start each: each goes to the top and plays.
            for (int i = 0; i < kSongs.size(); ++i) {
                QVERIFY(player.secondStart(song(i)));
                QVERIFY2(player.waitForText(playingLine(song(i)), kHangMs), qPrintable(song(i)));
            }
            QVERIFY(player.waitForPlace(QStringLiteral("btnpause")));
            QVERIFY2(timeMoves(player), "the elapsed time stands still while playing");

            // Play in order: the mode button opens its pop-up, which offers the three modes.
            QVERIFY(player.click(QStringLiteral("btnModeR")));
            QVERIFY(player.click(QStringLiteral("PlayModeWgtm_btnModeAC")));
            QVERIFY(player.waitForPlace(QStringLiteral("btnModeAC")));

            // The queue is third, second, first: next goes down, previous comes back.
            qsizetype mark = player.output().size();
            QVERIFY(player.click(QStringLiteral("btnNext")));
            E2E_VERIFY(player.waitForText(playingLine(song(1)), 30000, mark), player);
            waitOutBusyGuard();
            mark = player.output().size();
            QVERIFY(player.click(QStringLiteral("btnPrev")));
            E2E_VERIFY(player.waitForText(playingLine(song(2)), 30000, mark), player);
            waitOutBusyGuard();

            // A click at three quarters of the seek bar moves the played part there.
            const QRect bar = player.place(QStringLiteral("SliderProgBar"));
            QVERIFY(!bar.isNull());
            QVERIFY(waitFor([&] { return playedFraction(area(screenshot(), bar)) < 0.3; }, 30000));
            QVERIFY(player.click(QStringLiteral("SliderProgBar"), 0.75));
            double reached = -1;
            QVERIFY2(waitFor(
                         [&] {
                             reached = playedFraction(area(screenshot(), bar));
                             return reached > 0.6;
                         },
                         30000),
                     qPrintable(QStringLiteral("the seek bar stands at %1").arg(reached)));

            // Pause: the play button comes back and the time stands still.
            waitOutBusyGuard();
            QVERIFY(player.click(QStringLiteral("btnpause")));
            QVERIFY(player.waitForHidden(QStringLiteral("btnpause")));
            QVERIFY(!player.place(QStringLiteral("btnplay")).isNull());
            QVERIFY2(timeStandsStill(player), "the elapsed time moves while paused");

            // The volume pop-up's slider, clicked a quarter of the way up; the desktop lyrics off.
            QVERIFY(player.click(QStringLiteral("btnunmute")));
            QVERIFY(player.click(QStringLiteral("volumeslider"), 0.5, 0.75));
            QVERIFY(player.click(QStringLiteral("btncLRC")));
            QVERIFY(player.waitForHidden(QStringLiteral("DesktopLrcLabel1")));
            QVERIFY(waitFor([&] { return desktopLyricPixels(screenshot(), firstPlace) < 50; }, 30000));

            // The window's close button, and in its question "quit the program".
            QVERIFY(player.click(QStringLiteral("btnclose")));
            QVERIFY(player.click(QStringLiteral("quithintdlg_rbquit")));
            QVERIFY(player.click(QStringLiteral("quithintdlg_toolButton_ok")));
            QVERIFY2(player.waitForExit(kHangMs), "the player did not end after its quit");
            QCOMPARE(player.exitStatus(), QProcess::NormalExit);
            QCOMPARE(player.exitCode(), 0);
            QVERIFY(player.output().contains("quit: reports sent, lists and settings saved, audio freed"));
            E2E_VERIFY_NO_OWN_STALLS(player);
        }

        // What the quit wrote, read from outside.
        const QByteArray queue = decipher(user.dataDir() + QStringLiteral("/defaultList"));
        QVERIFY2(isWholeKvrDocument(queue), queue.constData());
        QCOMPARE(attributeValues(queue, QStringLiteral("song"), QStringLiteral("filePath")),
                 (QStringList{song(2), song(1), song(0)}));
        const auto settingsAfter = [&user](const QString &key) {
            return QSettings(user.dataDir() + QStringLiteral("/configu.ini"), QSettings::IniFormat)
                .value(key)
                .toString();
        };
        const int volume = settingsAfter(QStringLiteral("vol")).toInt();
        QVERIFY2(volume > 1000 && volume < 4500, qPrintable(settingsAfter(QStringLiteral("vol"))));
        QCOMPARE(settingsAfter(QStringLiteral("playMode")), QStringLiteral("2"));
        QCOMPARE(settingsAfter(QStringLiteral("ShowGeCi")), QStringLiteral("0"));
        QCOMPARE(
            QSettings(user.registry(), QSettings::IniFormat).value(QStringLiteral("lrcVisible")).toString(),
            QStringLiteral("false"));

        // The next start: the same place, no desktop lyrics, the queue back and played in order.
        Player again(user, m_hostsIni);
        again.setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"), watchedWithLyrics());
        again.start();
        QVERIFY2(again.waitForWindow(), again.output().right(3000).constData());
        QVERIFY(again.waitForPlace(QStringLiteral("btnplay")));
        QCOMPARE(Player::windowGeometry(again.windowId()), firstPlace);
        QVERIFY(again.waitForPlace(QStringLiteral("btnModeAC")));
        QVERIFY(again.place(QStringLiteral("btnModeR")).isNull());
        // The desktop lyrics are shown or not before the window is: the report that placed the
        // play panel's buttons would have placed them too.
        QVERIFY2(again.place(QStringLiteral("DesktopLrcLabel1")).isNull(), "the desktop lyrics came back");
        QVERIFY2(
            desktopLyricPixels(screenshot(shotPath(QStringLiteral("firststart-again.png"))), firstPlace) < 50,
            "the desktop lyrics came back");
        QVERIFY(again.click(QStringLiteral("btnplay")));
        QVERIFY2(again.waitForText(playingLine(song(2)), kHangMs),
                 "the restored queue's top row did not play");
        waitOutBusyGuard();
        const qsizetype mark = again.output().size();
        QVERIFY(again.click(QStringLiteral("btnNext")));
        QVERIFY2(again.waitForText(playingLine(song(1)), 30000, mark),
                 "the restored play mode is not in order");
        // Nor did they come while the restored queue played.
        QVERIFY2(!again.output().contains("place: DesktopLrcLabel1 "), "the desktop lyrics came back");

        // Quit by the session's end (SIGTERM takes the same path): what the start restored is
        // what is saved again, so a volume that was not restored would show here.
        again.signal(SIGTERM);
        QVERIFY(again.waitForExit(kHangMs));
        QCOMPARE(again.exitCode(), 0);
        E2E_VERIFY_NO_OWN_STALLS(again);
        QCOMPARE(settingsAfter(QStringLiteral("vol")).toInt(), volume);
        QCOMPARE(settingsAfter(QStringLiteral("playMode")), QStringLiteral("2"));
        QCOMPARE(attributeValues(decipher(user.dataDir() + QStringLiteral("/defaultList")),
                                 QStringLiteral("song"), QStringLiteral("filePath")),
                 (QStringList{song(2), song(1), song(0)}));
    }
};

QTEST_GUILESS_MAIN(tst_E2eFirstStart)
#include "tst_e2e_firststart.moc"
