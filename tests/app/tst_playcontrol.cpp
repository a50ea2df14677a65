// The play panel driving real songs on the silent device through the real main window: the busy
// guard, play and pause with and without fades, seek, volume and mute, the play modes, the mini
// player and back, closing and quitting, and the timed shutdown's last tick. The play queue is
// the engine's test queue until the queue page exists; everything else is the program's own.

#include "HangBound.h"
#include "MainWindowHarness.h"
#include "PlaybackTestSupport.h"
#include "app/kvrTrayWgt.h"
#include "app/miniWgt.h"
#include "audio/kvraudio.h"
#include "lyrics/desktopLrc.h"
#include "online/WgtSkinSet.h"
#include "platform/PowerOff.h"
#include "playlists/Delegate4ListView.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/core/DiskQueue.h"
#include "services/core/MyIni.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/playback/songplayHandler.h"
#include "shell/PlayModeWgt.h"
#include "shell/ShellGlobals.h"
#include "shell/SliderClick.h"
#include "shell/kvrSlideProg.h"
#include "shell/volButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace {

DWORD streamVolume()
{
    return BASS_GetConfig(BASS_CONFIG_GVOL_STREAM);
}

double positionSeconds()
{
    const quint32 stream = g_hStream.load();
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
}

// The position of a paused stream once the sound already in the device has been heard: the mixer
// lets the device play out what it holds, and the position climbs until it has. Taken once it
// stood still over a look 200 ms long; -1 when it never did.
double pausedPosition()
{
    double before = -1;
    double now = positionSeconds();
    for (QDeadlineTimer deadline(30000); now != before; now = positionSeconds()) {
        if (deadline.hasExpired())
            return -1;
        before = now;
        QTest::qWait(200);
    }
    return now;
}

} // namespace

class tst_PlayControl : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    TestPlayQueue m_queue;
    std::unique_ptr<ScopedSeam<PlayListSeam>> m_installedQueue;

    MainWindow *window() const { return m_h.window.get(); }

    // Plays queue row `row` from the start and waits until it sounds, with the guard free again.
    void playRow(int row)
    {
        const quint32 before = g_hStream.load();
        m_queue.playTheListSong(row);
        QTRY_VERIFY_WITH_TIMEOUT(g_hStream.load() != 0 && g_hStream.load() != before, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.child<QToolButton>("btnpause")->isHidden(), kHangMs);
        settle();
    }

    void settle()
    {
        // The guard and any fade end within a second; only a guard that never drops fails here.
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
    }

    // A song sounds and the guard is free again: the next command will be taken.
    void settlePlaying()
    {
        QTRY_VERIFY_WITH_TIMEOUT(g_hStream.load() != 0 && !m_h.child<QToolButton>("btnpause")->isHidden(),
                                 kHangMs);
        settle();
    }

    QString userValue(const QString &key) const
    {
        return MyIni(nullptr, g_sDataDir + QStringLiteral("/configu.ini")).value(key);
    }

    // Answers the quit question that is about to open: quit or tray, and "不再询问" or not.
    void answerQuitQuestion(bool quit, bool noMoreAsk, bool accept = true)
    {
        QTimer::singleShot(50, this, [=] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY2(box, "no question open");
            const QString choice =
                quit ? QStringLiteral("退出程序") : QStringLiteral("最小化到托盘，不退出程序");
            for (QRadioButton *radio : box->findChildren<QRadioButton *>()) {
                if (radio->text() == choice)
                    radio->setChecked(true);
            }
            for (QCheckBox *check : box->findChildren<QCheckBox *>())
                check->setChecked(noMoreAsk);
            if (!accept) {
                static_cast<QDialog *>(box)->reject();
                return;
            }
            auto *ok = box->findChild<QAbstractButton *>(QStringLiteral("quithintdlg_toolButton_ok"));
            QVERIFY(ok);
            ok->click();
        });
    }

    // The window's own play queue page, shown, holding the given songs (relative to the test's
    // folder) after whatever it held.
    WgtPlaylistAll *showQueuePage(const QStringList &songs)
    {
        auto *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        if (!queue)
            return nullptr;
        m_h.child<QToolButton>("left_tbPlaylist")->click();
        window()->showThePlaylistWgt(0);
        const int before = queue->rowCount();
        QStringList paths;
        for (const QString &song : songs)
            paths << m_h.dir.filePath(song);
        queue->addSongstoList(paths, false, false, 0);
        const bool added =
            QTest::qWaitFor([&] { return queue->rowCount() == before + songs.size(); }, kHangMs);
        return added ? queue : nullptr;
    }

    // As a hand does it: a click, then the second click of the double-click, once the row is
    // laid out where the pointer goes.
    static void doubleClickRow(WgtPlaylistAll *queue, int row)
    {
        kvrListView *view = queue->listView();
        const QModelIndex index = queue->model()->index(row, 0);
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && !view->visualRect(index).isEmpty(), kHangMs);
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    static void emptyQueuePage(WgtPlaylistAll *queue)
    {
        for (int row = 0; row < queue->rowCount(); ++row)
            queue->listView()->selectionModel()->select(queue->model()->index(row, 0),
                                                        QItemSelectionModel::Select);
        queue->delSong();
        QCOMPARE(queue->rowCount(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        // Long enough to keep playing through a test; the ten-second one is for seeking.
        const QString songs = m_h.dir.filePath(QStringLiteral("songs"));
        QVERIFY(QDir().mkpath(songs));
        const QStringList titles{QStringLiteral("十秒"), QStringLiteral("第二首"), QStringLiteral("第三首")};
        for (int i = 0; i < titles.size(); ++i) {
            const QString path = songs + QStringLiteral("/%1.mp3").arg(i);
            QVERIFY(makeToneMp3(path, i == 0 ? 10 : 60, 440 + 110 * i));
            m_queue.addRow(
                localRow(path, titles.at(i), i == 0 ? QStringLiteral("00:10") : QStringLiteral("01:00")));
        }
        QVERIFY(m_h.makeWindow());
        // The panel's tests drive a queue of their own in place of the window's pages.
        m_installedQueue = std::make_unique<ScopedSeam<PlayListSeam>>(&m_queue);
        m_h.access().volumeSlider()->setValue(6000);
    }

    void cleanupTestCase()
    {
        if (m_h.window)
            m_h.window->freeMem();
        m_h.window.reset();
        m_installedQueue.reset();
    }

    void init()
    {
        g_bFadeInOut = false;
        m_queue.mode = 2;
        settle();
    }

    void panelAtStart()
    {
        MainWindow *w = window();
        QVERIFY(m_h.child<QToolButton>("btnpause")->isHidden());
        QVERIFY(!m_h.child<QToolButton>("btnplay")->isHidden());
        QCOMPARE(m_h.child<QLabel>("playwgtTimerLabel")->text(), QStringLiteral("00:00"));
        QCOMPARE(m_h.child<QLabel>("TitleLabel")->text(), QStringLiteral("欢迎使用澜韵音乐"));
        // A first start has no saved place for the mini player.
        QCOMPARE(g_pMiniWgt->geometry(), QRect(20, 20, 300, 30));
        // Nothing loaded and an empty queue page: play does nothing.
        w->resumeOrPause();
        QCOMPARE(g_hStream.load(), 0u);
    }

    void busyGuardDropsQuickRepeats()
    {
        playRow(1);
        const int before = m_queue.chosen.size();
        // The second click comes before the event loop runs again, so always inside the guard.
        m_h.child<QToolButton>("btnNext")->click();
        QVERIFY(m_h.access().busy());
        m_h.child<QToolButton>("btnNext")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_queue.chosen.size(), before + 1, kHangMs);
        // A dropped click must not come back later: a short look for a late one.
        QTest::qWait(100);
        QCOMPARE(m_queue.chosen.size(), before + 1);
        settlePlaying();
        m_h.child<QToolButton>("btnNext")->click();
        QCOMPARE(m_queue.chosen.size(), before + 2);
        // The previous song goes through the same guard, here the one the next song just took.
        QVERIFY(m_h.access().busy());
        m_h.child<QToolButton>("btnPrev")->click();
        m_h.child<QToolButton>("btnPrev")->click();
        QCOMPARE(m_queue.chosen.size(), before + 2);
        QTest::qWait(100); // as above: nothing late
        QCOMPARE(m_queue.chosen.size(), before + 2);
        settlePlaying();
        m_h.child<QToolButton>("btnPrev")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_queue.chosen.size(), before + 3, kHangMs);
    }

    void spaceTogglesPlayAndPause()
    {
        playRow(1);
        MainWindow *w = window();
        w->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), kHangMs);
        QSignalSpy paused(w, &MainWindow::playPaused);
        QSignalSpy started(w, &MainWindow::playStarted);
        QTest::keyClick(w, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, kHangMs);
        QVERIFY(w->isPaused());
        QVERIFY(!m_h.child<QToolButton>("btnplay")->isHidden());
        QVERIFY(m_h.child<QToolButton>("btnpause")->isHidden());
        QVERIFY(!g_pTrayWgt->m_tbPlay->isHidden());
        QVERIFY(g_pTrayWgt->m_tbPause->isHidden());
        const double at = pausedPosition();
        QVERIFY(at >= 0);
        // Paused means the position stays where it is however long the pause lasts: a short look.
        QTest::qWait(300);
        QCOMPARE(positionSeconds(), at);
        settle();
        QTest::keyClick(w, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kHangMs);
        QVERIFY(!w->isPaused());
        QVERIFY(!m_h.child<QToolButton>("btnpause")->isHidden());
        QVERIFY(!g_pTrayWgt->m_tbPause->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() > at, kHangMs);
    }

    void fadesFollowTheirTables()
    {
        playRow(1);
        MainWindow *w = window();
        g_bFadeInOut = true;
        QList<DWORD> down;
        QList<DWORD> up;
        auto downWatch =
            connect(m_h.access().fadeOutTimer(), &QTimer::timeout, this, [&] { down << streamVolume(); });
        auto upWatch =
            connect(m_h.access().fadeInTimer(), &QTimer::timeout, this, [&] { up << streamVolume(); });
        QSignalSpy paused(w, &MainWindow::playPaused);

        w->resumeOrPause();
        // The play button shows at once; the pause itself waits for the sixth step.
        QVERIFY(!m_h.child<QToolButton>("btnplay")->isHidden());
        QVERIFY(!w->isPaused());
        QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, kHangMs);
        QCOMPARE(down, (QList<DWORD>{5000, 4000, 3000, 2000, 1000, 1}));
        QVERIFY(w->isPaused());
        const double at = pausedPosition();
        QVERIFY(at >= 0);
        QTest::qWait(200); // a short look: the faded pause holds the position as a plain one does
        QCOMPARE(positionSeconds(), at);

        settle();
        w->resumeOrPause();
        QTRY_COMPARE_WITH_TIMEOUT(up.size(), 6, kHangMs);
        QCOMPARE(up, (QList<DWORD>{1000, 2000, 3000, 4000, 5000, 6000}));

        // With fades switched off while paused, resuming still gives the sound its volume back.
        settle();
        w->resumeOrPause();
        QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 2, kHangMs);
        QCOMPARE(streamVolume(), DWORD(1));
        g_bFadeInOut = false;
        settle();
        w->resumeOrPause();
        QCOMPARE(streamVolume(), DWORD(6000));
        disconnect(downWatch);
        disconnect(upWatch);
    }

    void fadedSeekWaitsForTheFadeOut()
    {
        playRow(1);
        MainWindow *w = window();
        g_bFadeInOut = true;
        QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() > 0.1, kHangMs);
        // Read at each step, right after the window's own handler: the moment of the seek, not
        // whenever the test looks next.
        int stepsAtSeek = -1;
        double positionAtSeek = -1;
        bool busyAtEveryStep = true;
        auto watch = connect(m_h.access().fadeOutTimer(), &QTimer::timeout, this, [&] {
            busyAtEveryStep = busyAtEveryStep && m_h.access().busy();
            if (stepsAtSeek < 0 && positionSeconds() > 25) {
                stepsAtSeek = m_h.access().fadeOutStep();
                positionAtSeek = positionSeconds();
            }
        });
        w->DealWithSliderPosChange(500);
        QVERIFY(m_h.access().seekAfterFade());
        QVERIFY(positionSeconds() < 25);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().seekAfterFade(), kHangMs);
        QVERIFY2(qAbs(positionAtSeek - 30) < 1.0, qPrintable(QString::number(positionAtSeek)));
        QCOMPARE(stepsAtSeek, 6); // moved only by the last step
        QVERIFY(!w->isPaused());
        disconnect(watch);
        // The guard holds through the fade and is taken again at the seek; it drops later.
        QVERIFY(busyAtEveryStep);
        settle();
    }

    // A faded seek cut short, through the window's own play queue: the playing row is deleted
    // while the sound fades out for the seek. The seek goes, and so must the busy guard it held
    // for its last fade step: a double-click on the row left plays it.
    void fadedSeekCutShortFreesTheControls()
    {
        m_installedQueue.reset();
        const auto restoreQueue = qScopeGuard([this] {
            m_installedQueue = std::make_unique<ScopedSeam<PlayListSeam>>(&m_queue);
            g_bFadeInOut = false;
        });
        WgtPlaylistAll *queue = showQueuePage({QStringLiteral("songs/1.mp3"), QStringLiteral("songs/2.mp3")});
        QVERIFY(queue);
        const auto doubleClick = [queue](int row) { doubleClickRow(queue, row); };
        doubleClick(0);
        settlePlaying();
        QCOMPARE(g_nPlayingListId, PlayingListId::kPlayQueue);

        g_bFadeInOut = true;
        auto *bar = m_h.child<kvrSlideProg>("SliderProgBar");
        bool deleted = false;
        bool fadingForTheSeek = false;
        // Connected after the window: the window has taken the seek when this runs.
        auto cut = connect(bar, &kvrSlideProg::curSliderPosChanged, this, [&] {
            fadingForTheSeek = m_h.access().seekAfterFade() && m_h.access().busy();
            queue->listView()->selectionModel()->select(queue->model()->index(0, 0),
                                                        QItemSelectionModel::ClearAndSelect);
            queue->delSong();
            deleted = true;
        });
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(deleted, kHangMs);
        disconnect(cut);
        QVERIFY(fadingForTheSeek);
        QCOMPARE(queue->rowCount(), 1);
        QCOMPARE(g_hStream.load(), 0u);
        QVERIFY(!m_h.access().seekAfterFade());

        // The guard of the dropped seek ends as any other does.
        settle();
        doubleClick(0);
        QTRY_VERIFY_WITH_TIMEOUT(g_hStream.load() != 0 && !m_h.child<QToolButton>("btnpause")->isHidden(),
                                 kHangMs);
        QCOMPARE(g_nPlayingListId, PlayingListId::kPlayQueue);
        settle();
        // Leaves as it came: the queue empty, nothing playing.
        emptyQueuePage(queue);
        QCOMPARE(g_hStream.load(), 0u);
    }

    // A paused song is not shown as playing: the playing mark stands still, its frames wake the
    // player no more, and it moves again at the resume. Through a plain and a faded pause (the
    // window pauses at the fade's last step), and a mark shown anew while paused.
    void pausedSongsMarkStandsStill_data()
    {
        QTest::addColumn<bool>("fades");
        QTest::newRow("plain pause") << false;
        QTest::newRow("faded pause") << true;
    }

    void pausedSongsMarkStandsStill()
    {
        QFETCH(bool, fades);
        MainWindow *w = window();
        m_installedQueue.reset();
        const auto restoreQueue = qScopeGuard([this] {
            m_installedQueue = std::make_unique<ScopedSeam<PlayListSeam>>(&m_queue);
            g_bFadeInOut = false;
        });
        WgtPlaylistAll *queue = showQueuePage({QStringLiteral("songs/1.mp3")});
        QVERIFY(queue);
        doubleClickRow(queue, 0);
        settlePlaying();
        QLabel *mark = queue->delegate()->m_lblPlaying;
        QVERIFY(mark);
        QTRY_VERIFY_WITH_TIMEOUT(mark->isVisible(), kHangMs);
        QMovie *movie = mark->movie();
        QVERIFY(movie && movie->frameCount() != 1);
        const auto *rest = movie->findChild<QTimer *>(QStringLiteral("kvrMovieRest"));
        QVERIFY(rest);
        int frames = 0;
        const auto counting = connect(movie, &QMovie::frameChanged, this, [&frames] { ++frames; });
        const auto stopCounting = qScopeGuard([counting] { disconnect(counting); });
        QTRY_VERIFY_WITH_TIMEOUT(frames > 2, kHangMs);

        g_bFadeInOut = fades;
        QSignalSpy paused(w, &MainWindow::playPaused);
        w->resumeOrPause();
        QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, kHangMs);
        // Paused by its owner, not resting: a rest would end in the next frame.
        QCOMPARE(movie->state(), QMovie::Paused);
        QVERIFY(!rest->isActive());
        QVERIFY(mark->isVisible());
        frames = 0;
        QTest::qWait(300); // a short look: many frames' time
        QCOMPARE(frames, 0);
        // Shown again while paused (the window back from the tray), the mark still stands.
        w->hide();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w, kHangMs));
        QTRY_VERIFY_WITH_TIMEOUT(mark->isVisible(), kHangMs);
        QCOMPARE(movie->state(), QMovie::Paused);
        QCOMPARE(frames, 0);

        settle();
        QSignalSpy started(w, &MainWindow::playStarted);
        w->resumeOrPause();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(frames > 2, kHangMs);
        settle();
        emptyQueuePage(queue);
    }

    // The panel of a paused song shows where a seek put it: no tick runs to show it later.
    void seekWhilePausedShowsTheNewTime_data()
    {
        QTest::addColumn<bool>("fades");
        QTest::newRow("plain seek") << false;
        QTest::newRow("faded seek") << true;
    }

    void seekWhilePausedShowsTheNewTime()
    {
        QFETCH(bool, fades);
        playRow(1);
        MainWindow *w = window();
        g_bFadeInOut = fades;
        QSignalSpy paused(w, &MainWindow::playPaused);
        w->resumeOrPause();
        QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, kHangMs);
        settle();
        auto *label = m_h.child<QLabel>("playwgtTimerLabel");
        QVERIFY(label->text() != QStringLiteral("00:30"));
        w->DealWithSliderPosChange(500);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().seekAfterFade(), kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("00:30"), kHangMs);
        QVERIFY(w->isPaused());
        QVERIFY(qAbs(positionSeconds() - 30) < 1.0);
        settle();
        w->resumeOrPause();
        settlePlaying();
    }

    void seekLandsOnThePermille()
    {
        playRow(0);
        MainWindow *w = window();
        w->DealWithSliderPosChange(500);
        QVERIFY(qAbs(positionSeconds() - 5.0) <= 0.1);
        QVERIFY(!m_h.child<kvrSlideProg>("SliderProgBar")->isSeekPending());
        // Within the guard a second seek is dropped and the handle is the display's again.
        m_h.child<kvrSlideProg>("SliderProgBar")->setSeekPending(true);
        w->DealWithSliderPosChange(100);
        QVERIFY(positionSeconds() > 4.9);
        QVERIFY(!m_h.child<kvrSlideProg>("SliderProgBar")->isSeekPending());

        // The tick shows the position on the handle and the clock.
        w->updateTime();
        QCOMPARE(m_h.child<QLabel>("playwgtTimerLabel")->text(), QStringLiteral("00:05"));
        QVERIFY(qAbs(m_h.child<kvrSlideProg>("SliderProgBar")->curValue() - 500) <= 10);

        // The very end is the next song.
        settle();
        const int before = m_queue.chosen.size();
        w->DealWithSliderPosChange(1000);
        QTRY_COMPARE_WITH_TIMEOUT(m_queue.chosen.size(), before + 1, kHangMs);
    }

    // The time over the seek bar under the pointer is the pointer's share of the song's length,
    // however many digits the length's minutes have.
    void hoverTimeIsItsShareOfTheLength_data()
    {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<int>("permille");
        QTest::addColumn<QString>("hover");
        QTest::newRow("minutes, the middle") << "03:07" << 500 << "01:33/03:07";
        QTest::newRow("two hours, the middle") << "120:00" << 500 << "60:00/120:00";
        QTest::newRow("two hours, a quarter") << "120:00" << 250 << "30:00/120:00";
    }
    void hoverTimeIsItsShareOfTheLength()
    {
        QFETCH(QString, duration);
        QFETCH(int, permille);
        QFETCH(QString, hover);
        // The length is the row's text, whatever the file holds.
        const QString before = m_queue.rows[1].duration;
        m_queue.rows[1].duration = duration;
        const auto restore = qScopeGuard([&] { m_queue.rows[1].duration = before; });
        playRow(1);
        auto *bar = m_h.child<kvrSlideProg>("SliderProgBar");
        emit bar->curSliderPosChanging(permille);
        QCOMPARE(bar->m_sHoverText, hover);
    }

    void streamedSongSeeksOnlyWhereItArrived()
    {
        playRow(1);
        MainWindow *w = window();
        // Seen as a streamed song two-fifths arrived.
        g_nSongSourceKind = SongSourceKind::kNetwork;
        m_h.access().downloadPermille() = 300;
        const double at = positionSeconds();
        w->DealWithSliderPosChange(400);
        QVERIFY(positionSeconds() < at + 1);
        m_h.access().downloadPermille() = 500;
        w->DealWithSliderPosChange(481);
        QVERIFY(positionSeconds() < at + 1);
        w->DealWithSliderPosChange(480);
        QVERIFY(qAbs(positionSeconds() - 28.8) < 0.2);
        g_nSongSourceKind = SongSourceKind::kFile;
    }

    void volumeMuteAndKeys()
    {
        playRow(1);
        MainWindow *w = window();
        m_h.access().volumeSlider()->setValue(0);
        QVERIFY(!m_h.child<volButton>("btnmute")->isHidden());
        QVERIFY(m_h.child<volButton>("btnunmute")->isHidden());
        QCOMPARE(streamVolume(), DWORD(0));
        QCOMPARE(g_pTrayWgt->m_slider->value(), 0);

        struct Step
        {
            int from;
            Qt::Key key;
            int to;
        };
        // The keys are shortcuts of the window: it must be the active one.
        w->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), kHangMs);
        for (const Step &step : {Step{400, Qt::Key_Down, 0}, Step{9800, Qt::Key_Up, 10000},
                                 Step{5000, Qt::Key_Up, 5500}, Step{5000, Qt::Key_Down, 4500}}) {
            m_h.access().volumeSlider()->setValue(step.from);
            QTest::keyClick(w, step.key, Qt::ControlModifier);
            QCOMPARE(m_h.access().volumeSlider()->value(), step.to);
            QCOMPARE(streamVolume(), DWORD(step.to));
            QCOMPARE(g_pTrayWgt->m_slider->value(), step.to);
        }
        QVERIFY(m_h.child<volButton>("btnmute")->isHidden());

        // The tray's slider drives the panel's.
        g_pTrayWgt->m_slider->setValue(3000);
        QCOMPARE(m_h.access().volumeSlider()->value(), 3000);
        QCOMPARE(streamVolume(), DWORD(3000));

        // Mute keeps the volume to come back to; a saved 0 comes back as full volume.
        w->setMute();
        QVERIFY(m_h.access().muted());
        QCOMPARE(m_h.access().volumeSlider()->value(), 0);
        QVERIFY(!m_h.access().volumeSlider()->isEnabled());
        w->setMute();
        QCOMPARE(m_h.access().volumeSlider()->value(), 3000);
        m_h.access().savedVolume() = 0;
        w->setMute();
        m_h.access().savedVolume() = 0;
        w->setMute();
        QCOMPARE(m_h.access().volumeSlider()->value(), 10000);
        m_h.access().volumeSlider()->setValue(6000);
    }

    void playModesAreOneGroupEverywhere()
    {
        MainWindow *w = window();
        QList<QAction *> miniModes;
        for (QAction *action : g_pMiniWgt->m_pMenu->actions()) {
            if (action->menu())
                miniModes = action->menu()->actions();
        }
        QCOMPARE(miniModes, m_h.access().playModeGroup()->actions());

        m_h.access().singleModeAction()->trigger();
        QCOMPARE(g_nPlayMode, 0);
        QVERIFY(!m_h.child<QToolButton>("btnModeSC")->isHidden());
        QVERIFY(m_h.child<QToolButton>("btnModeAC")->isHidden() &&
                m_h.child<QToolButton>("btnModeR")->isHidden());
        miniModes.at(2)->trigger(); // random, from the mini player's menu
        QCOMPARE(g_nPlayMode, 3);
        QVERIFY(!m_h.access().singleModeAction()->isChecked());
        QVERIFY(m_h.access().randomModeAction()->isChecked());
        QVERIFY(!m_h.child<QToolButton>("btnModeR")->isHidden());

        // Picked in the pop-up: the menus and the button follow.
        m_h.child<PlayModeWgt>("mainm_pPlayModeWidget")->setCheckedMode(2);
        emit m_h.child<PlayModeWgt>("mainm_pPlayModeWidget")->playmodeChanged(2);
        QVERIFY(m_h.access().orderModeAction()->isChecked());
        QVERIFY(!m_h.child<QToolButton>("btnModeAC")->isHidden());

        // Mode 1 has no button and no action: nothing changes the buttons, no action is checked.
        w->setPlayModeActionCheckState(1);
        w->showOnePlayModeBtn(1);
        for (QAction *action : m_h.access().playModeGroup()->actions())
            QVERIFY(!action->isChecked());
        QVERIFY(!m_h.child<QToolButton>("btnModeAC")->isHidden());
        m_h.access().orderModeAction()->trigger();
    }

    void miniModeKeepsTheSong()
    {
        playRow(1);
        MainWindow *w = window();
        QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() > 0.5, kHangMs);
        const quint32 stream = g_hStream.load();
        w->showMini();
        QVERIFY(m_h.access().miniMode());
        QTRY_VERIFY_WITH_TIMEOUT(g_pMiniWgt->isVisible(), kHangMs);
        QVERIFY(!w->isVisible());
        QVERIFY(!g_pTrayWgt->m_tbSwitchtoNormal->isHidden());
        QVERIFY(g_pTrayWgt->m_tbSwitchMini->isHidden());
        emit g_pDesktopLrc->lrcLineChanged(QStringLiteral("月亮代表我的心"));
        QCOMPARE(g_pMiniWgt->findChild<QLabel *>(QStringLiteral("miniWgtm_plabelMiniLrc"))->text(),
                 QStringLiteral("月亮代表我的心"));
        const double at = positionSeconds();
        w->minitoMainWnd();
        QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), kHangMs);
        QVERIFY(!g_pMiniWgt->isVisible());
        QVERIFY(!m_h.access().miniMode());
        QCOMPARE(g_hStream.load(), stream);
        QVERIFY(positionSeconds() >= at);

        // A double click in the title strip goes to mini mode; just below it does not.
        QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(977, 37));
        QVERIFY(!m_h.access().miniMode());
        QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(977, 36));
        QVERIFY(m_h.access().miniMode());
        w->minitoMainWnd();
    }

    // A skin picked from the title bar reaches the window and the mini player, and the next start
    // reads it back.
    void skinReachesBothWindowsAndComesBack()
    {
        MainWindow *w = window();
        w->findChild<QToolButton *>(QStringLiteral("btnSkin"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_h.child<WgtSkinSet>("mainm_pwgtSkin")->isVisible(), kHangMs);
        PicLabel *mist = nullptr;
        for (PicLabel *label : m_h.child<WgtSkinSet>("mainm_pwgtSkin")->findChildren<PicLabel *>()) {
            if (label->m_sImage.endsWith(QLatin1String("bg_mist_mini.png")))
                mist = label;
        }
        QVERIFY(mist);
        QTest::mouseClick(mist, Qt::LeftButton);
        const QString picture = QStringLiteral("bg_mist.png");
        QTRY_VERIFY_WITH_TIMEOUT(w->styleSheet().contains(picture), kHangMs);
        QVERIFY(w->styleSheet().contains(QLatin1String("#miniWgt")));
        QVERIFY(g_pMiniWgt->parentWidget() == w); // the window's sheet reaches the mini player
        // The picture is stored on the disk queue, for the next start.
        diskqueue::drain();
        QCOMPARE(w->backgroundStyleSheet(), w->styleSheet());
    }

    void stopShowsTheIdlePanel()
    {
        playRow(1);
        MainWindow *w = window();
        QSignalSpy stopped(w, &MainWindow::playStopped);
        w->changeNetplayStatus(4, QString());
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(m_h.child<QLabel>("playwgtTimerLabel")->text(), QStringLiteral("00:00"));
        QCOMPARE(m_h.child<kvrSlideProg>("SliderProgBar")->value(), 0);
        w->changeNetplayStatus(1, QString());
        QCOMPARE(m_h.child<QLabel>("TitleLabel")->text(), QStringLiteral("获取歌曲信息..."));
        // The title line names a song title first; a song without an artist by its title alone.
        const struct
        {
            int status;
            const char *name;
            const char *shown;
        } titles[] = {{3, "林晓雨 - 晨光", "晨光 - 林晓雨"},
                      {3, "晨光", "晨光"},
                      {2, "缓冲中..林晓雨 - 晨光", "缓冲中.. 晨光 - 林晓雨"},
                      {2, "缓冲中..晨光", "缓冲中..晨光"}};
        for (const auto &title : titles) {
            w->changeNetplayStatus(title.status, QString::fromUtf8(title.name));
            QCOMPARE(m_h.child<QLabel>("TitleLabel")->text(), QString::fromUtf8(title.shown));
        }
        w->resetPlayingInfo();
        QCOMPARE(m_h.child<QLabel>("TitleLabel")->text(), QStringLiteral("欢迎使用澜韵音乐"));
        QVERIFY(!m_h.child<QToolButton>("btnplay")->isHidden());
        QVERIFY(m_queue.calls.contains(QStringLiteral("close")));
    }

    // The window playing a song, at the scale the run was given (the _2x entry doubles it).
    void screenshots()
    {
        playRow(2);
        MainWindow *w = window();
        w->changeNetplayStatus(3, QStringLiteral("测试歌手 - 第三首"));
        QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() > 2.2, kHangMs);
        w->updateTime();
        QApplication::processEvents(); // the panel's posted layout, before the pictures
        const QString folder = QStringLiteral(KVR_BINARY_DIR) + QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(folder));
        const QString suffix =
            qgetenv("QT_SCALE_FACTOR") == "2" ? QStringLiteral("@2x.png") : QStringLiteral(".png");
        QVERIFY(w->grab().save(folder + QStringLiteral("/mainwindow-playing") + suffix));
        QVERIFY(m_h.child<QWidget>("playpanel")
                    ->grab()
                    .save(folder + QStringLiteral("/playpanel-playing") + suffix));
    }

    void closeFollowsQuitHint()
    {
        MainWindow *w = window();
        // An empty value reads as a missing one.
        const auto setHint = [](const char *value) {
            MyIni(nullptr, g_sDataDir + QStringLiteral("/configu.ini"))
                .setValue(QStringLiteral("QuitHint"), QString::fromLatin1(value));
        };
        const auto reset = [this, w] {
            m_h.access().quitStarted() = false;
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w, kHangMs));
        };

        // "0" hides to the tray when there is one.
        MainWindow::trayAvailable() = [] { return true; };
        setHint("0");
        w->closeBtnHandler();
        QVERIFY(!w->isVisible());
        QVERIFY(!m_h.access().quitStarted());
        reset();

        // Without a tray a hidden window could never come back: closing quits.
        MainWindow::trayAvailable() = [] { return false; };
        w->closeBtnHandler();
        QVERIFY(m_h.access().quitStarted());
        reset();
        // Nor does the question offer the tray: "确定" at once quits, and stores nothing.
        setHint(nullptr);
        QStringList offered;
        QTimer::singleShot(50, this, [&offered] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY2(box, "no question open");
            for (QRadioButton *radio : box->findChildren<QRadioButton *>()) {
                if (radio->isVisible())
                    offered << radio->text();
            }
            auto *ok = box->findChild<QAbstractButton *>(QStringLiteral("quithintdlg_toolButton_ok"));
            QVERIFY(ok);
            ok->click();
        });
        w->closeBtnHandler();
        QCOMPARE(offered, QStringList{QStringLiteral("退出程序")});
        QVERIFY(m_h.access().quitStarted());
        QVERIFY(userValue(QStringLiteral("QuitHint")).isEmpty());
        reset();
        MainWindow::trayAvailable() = [] { return true; };

        // Unset: the question. Cancel does nothing, the tray answer without "不再询问" writes nothing.
        setHint(nullptr);
        answerQuitQuestion(false, false, false);
        w->closeBtnHandler();
        QVERIFY(w->isVisible());
        answerQuitQuestion(false, false);
        w->closeBtnHandler();
        QVERIFY(!w->isVisible());
        QVERIFY(userValue(QStringLiteral("QuitHint")).isEmpty());
        reset();
        answerQuitQuestion(false, true);
        w->closeBtnHandler();
        QCOMPARE(userValue(QStringLiteral("QuitHint")), QStringLiteral("0"));
        reset();

        // Quitting saves the window's settings first.
        setHint(nullptr);
        m_h.access().volumeSlider()->setValue(4200);
        answerQuitQuestion(true, true);
        w->closeBtnHandler();
        QVERIFY(m_h.access().quitStarted());
        QCOMPARE(userValue(QStringLiteral("QuitHint")), QStringLiteral("1"));
        QCOMPARE(userValue(QStringLiteral("vol")), QStringLiteral("4200"));
        QVERIFY(g_pMiniWgt->restoreGeometry(QSettings(QStringLiteral("kvr"), QStringLiteral("vyoplayer"))
                                                .value(QStringLiteral("minigeometry"))
                                                .toByteArray()));
        reset();
        m_h.access().volumeSlider()->setValue(4300);
        w->closeBtnHandler(); // "1": no question
        QVERIFY(m_h.access().quitStarted());
        QCOMPARE(userValue(QStringLiteral("vol")), QStringLiteral("4300"));
        reset();
        MainWindow::trayAvailable() = {};
    }

    void timedShutdownSavesFirst()
    {
        MainWindow *w = window();
        int powerOffs = 0;
        QString volumeAtPowerOff;
        g_setPowerOffCommand([&] {
            ++powerOffs;
            volumeAtPowerOff = userValue(QStringLiteral("vol"));
            return true;
        });
        m_h.access().volumeSlider()->setValue(5100);
        m_h.access().shutdown().mode = 2;
        m_h.access().shutdown().secondsLeft = 1;
        m_h.access().shutdownTimer()->start(1000);
        w->onTimerGuanJi();
        QCOMPARE(powerOffs, 0);
        w->onTimerGuanJi();
        QCOMPARE(powerOffs, 1);
        QCOMPARE(volumeAtPowerOff, QStringLiteral("5100"));
        QVERIFY(!m_h.access().shutdownTimer()->isActive());

        // After the downloads, with no downloads: never.
        m_h.access().shutdown().mode = 3;
        w->onTimerGuanJi();
        QCOMPARE(powerOffs, 1);
        m_h.access().shutdown().mode = 1;
        g_setPowerOffCommand(nullptr);
    }
};

QTEST_MAIN(tst_PlayControl)
#include "tst_playcontrol.moc"
