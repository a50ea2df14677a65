// Network songs from stream servers that misbehave below HTTP: one that never answers, one that
// drips, one that sends a short body and keeps the connection open, one that never ends and one
// whose header is too large; and redirects, which go only where the song downloads may. Each song ends in the
// controller's failure path or as a shortened song, the GUI thread keeps turning, no cut-off download becomes
// a cached copy, a body that never ends leaves no more in the cache folder than the song's size (or the bound
// for songs of unknown size), and the next song of the list plays.
#include "KvrTry.h"
#include "PlaybackTestSupport.h"
#include "TlsAnswerServer.h"

#include "audio/kvraudio_testing.h"
#include "services/core/SongCachePaths.h"
#include "services/downloads/httpDown.h"
#include "services/playback/kvrNetPlayWork.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

Q_DECLARE_METATYPE(FakeHttpConnection::RawBehaviour)

namespace {

// The GUI thread's pulse: the longest pause between the ticks of a 10 ms timer. A thread that
// waits for a stalled server shows that wait here.
class Pulse : public QObject
{
public:
    Pulse()
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(10);
    }
    qint64 longestPause() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Limits short enough that every hostile server is given up on within seconds, long enough that
// a GUI thread that waited for one of them pauses for most of them: kMaxPauseMs lies well between
// what a loaded machine with sanitizers costs the GUI thread (a gap of 2.1 s was seen under the
// thread sanitizer, with twice as many busy processes as cores) and the read time-out, so only a
// wait for a server gets past it.
constexpr int kReadTimeoutMs = 8000;
constexpr int kOpenDeadlineMs = 9000;
constexpr int kMaxPauseMs = 6000;
static_assert(kMaxPauseMs < kReadTimeoutMs);
// Starting a song opens nothing on the GUI thread: the call returns long before a server could
// have answered or timed out.
constexpr int kMaxPlayCallMs = kMaxPauseMs;
constexpr int kSpoolCopies = 3; // the endless song is cut after this many copies of the song

using Raw = FakeHttpConnection::RawBehaviour;

} // namespace

class TestHostileStreams : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeWebService m_fake;
    QByteArray m_plainSong; // the hostile servers' song: 1 s without tags, so copies in a row are one song
    QByteArray m_nextSong;  // the song after it: another 1 s tone
    DWORD m_defaultReadTimeout = 0;
    int m_round = 0;
    std::unique_ptr<PlaybackRig> m_rig;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString plain = m_dir.filePath(QStringLiteral("plain.mp3"));
        const QString next = m_dir.filePath(QStringLiteral("next.mp3"));
        QVERIFY(makeToneMp3s({{plain,
                               1.0,
                               523,
                               {QStringLiteral("-write_xing"), QStringLiteral("0"),
                                QStringLiteral("-id3v2_version"), QStringLiteral("0")}},
                              {next, 1.0, 880}}));
        m_plainSong = readAll(plain);
        m_nextSong = readAll(next);
        QVERIFY(openPlaybackAudio(next));
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        m_defaultReadTimeout = BASS_GetConfig(BASS_CONFIG_NET_READTIMEOUT);
    }

    void cleanupTestCase() { BASS_Free(); }

    void init()
    {
        QVERIFY(m_fake.restoreDefaults());
        m_fake.clearRawBehaviours();
        m_rig = std::make_unique<PlaybackRig>();
        QVERIFY(m_rig->setUp(m_dir.filePath(QStringLiteral("round%1").arg(++m_round))));
        // The stream address is known: the songs go straight to the files host.
        g_sMainUrl = m_fake.baseUrl(FakeHost::Files);
        g_bMainUrlOk = true;
        QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, kReadTimeoutMs));
        kvraudio::testing::setNetOpenDeadline(kOpenDeadlineMs);
        kvraudio::testing::setNetSpoolLimit(kSpoolCopies * m_plainSong.size());
    }

    void cleanup()
    {
        // The controller goes first: it waits for workers still opening, which the limits bound.
        m_rig.reset();
        BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, m_defaultReadTimeout);
        kvraudio::testing::setNetOpenDeadline(0);
        kvraudio::testing::setNetSpoolLimit(0);
        kvraudio::testing::setNetCaFile(nullptr);
        httpDown::setSongFileHost(QString());
    }

    // A song's stream follows a redirect as a song download does (kvrnet::songRedirectAllowed):
    // one the song-file host answers, to any host, over http or https, from https only to https, at
    // most five hops. Nothing is asked of an address it may not go to.
    void redirectsFollowTheSongRule_data()
    {
        QTest::addColumn<QString>("first"); // the song-file host the stream starts on: "files", "https"
        QTest::addColumn<int>("hops");      // redirects on the song-file host before the song
        QTest::addColumn<QString>("to");    // where the last one sends it: "files", "service" (another
                                            // port), "file" (a local file), "" (no redirect)
        QTest::addColumn<bool>("plays");
        QTest::newRow("within the song-file host") << "files" << 1 << "files" << true;
        QTest::newRow("to a storage host") << "files" << 1 << "service" << true;
        QTest::newRow("five hops, to a storage host") << "files" << 5 << "service" << true;
        QTest::newRow("six hops") << "files" << 6 << "files" << false;
        QTest::newRow("to a local file") << "files" << 1 << "file" << false;
        QTest::newRow("over https, no redirect") << "https" << 0 << "" << true;
        QTest::newRow("from https to a storage host over http") << "https" << 1 << "files" << false;
    }
    void redirectsFollowTheSongRule()
    {
        QFETCH(QString, first);
        QFETCH(int, hops);
        QFETCH(QString, to);
        QFETCH(bool, plays);
        TlsAnswerServer tls;
        const QString moved = QStringLiteral("/mp3/moved.mp3");
        const FakeHost target = to == "service" ? FakeHost::Service : FakeHost::Files;
        const QString last = to == "file"
                                 ? QStringLiteral("file://") + m_dir.filePath(QStringLiteral("plain.mp3"))
                                 : m_fake.baseUrl(target) + moved;
        m_fake.serveFile(target, moved, m_plainSong, "audio/mpeg");
        const QString song = QStringLiteral("/mp3/away.mp3");
        if (first == "https") {
            if (!tls.start())
                QSKIP("no https here");
            const QString ca = m_dir.filePath(QStringLiteral("tls.pem"));
            QFile file(ca);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(TlsAnswerServer::certificatePem()) > 0);
            file.close();
            kvraudio::testing::setNetCaFile(ca.toUtf8().constData());
            g_sMainUrl = tls.baseUrl();
            httpDown::setSongFileHost(tls.baseUrl());
            if (to.isEmpty())
                tls.answerWith(m_plainSong, "audio/mpeg");
            else
                tls.redirectTo(last.toUtf8());
        } else {
            httpDown::setSongFileHost(m_fake.baseUrl(FakeHost::Files));
            // song -> /mp3/hop1.mp3 -> ... -> the last address, each hop on the song-file host.
            QString from = song;
            for (int hop = 1; hop < hops; ++hop) {
                const QString next = QStringLiteral("/mp3/hop%1.mp3").arg(hop);
                m_fake.setFault(FakeHost::Files, from,
                                FakeFault::redirect((m_fake.baseUrl(FakeHost::Files) + next).toUtf8()));
                from = next;
            }
            m_fake.setFault(FakeHost::Files, from, FakeFault::redirect(last.toUtf8()));
        }
        TestPlayQueue &queue = m_rig->queue;
        PlaybackSeam &seam = m_rig->seam;
        queue.mode = 1;
        queue.addRow(networkRow(20001, QStringLiteral("Moved"), QStringLiteral("Song"), song,
                                QString::number(m_plainSong.size())));

        queue.playTheListSong(0);
        if (plays) {
            KVR_TRY_VERIFY_WITH_TIMEOUT(seam.startedIds.contains(20001), kHangMs);
            QCOMPARE(queue.calls.filter(QStringLiteral("wrong:")), QStringList());
        } else {
            KVR_TRY_COMPARE_WITH_TIMEOUT(queue.calls.filter(QStringLiteral("wrong:")),
                                         QStringList{QStringLiteral("wrong:1:%1").arg(BASS_ERROR_FILEOPEN)},
                                         kHangMs);
            QVERIFY(seam.startedIds.isEmpty());
        }
        KVR_TRY_COMPARE_WITH_TIMEOUT(seam.resets, 1, playMs(1.0));
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->player->workerCount(), 0, kHangMs);
        QCOMPARE(m_fake.requestsTo(target, moved).size(), plays && !to.isEmpty() ? 1 : 0);
        QCOMPARE(first == "https" ? int(tls.requests().size())
                                  : m_fake.requestsTo(FakeHost::Files, song).size(),
                 1);
    }

    void hostileServerEndsTheSongAndTheNextPlays_data()
    {
        QTest::addColumn<Raw>("behaviour");
        QTest::addColumn<bool>("leave");  // the user takes the next song while the server stalls
        QTest::addColumn<int>("failure"); // the reason the failure path is given; 0: none
        QTest::addColumn<QList<quint32>>("started");
        // What the partial cache file holds (left: a start of it); never more than the song's size.
        QTest::addColumn<QByteArray>("partial");

        const QList<quint32> nextOnly{20002};
        const QList<quint32> both{20001, 20002};
        const QByteArray half = m_plainSong.left(m_plainSong.size() / 2);
        const Raw silence{.silent = true};
        // 50 bytes a second: the read time-out never fires, the open deadline does.
        const Raw drip{.dripBytes = 1, .dripMs = 20};
        // Half the announced body, then an open and silent connection: the half plays.
        const Raw shortBody{.bodyBytes = half.size(), .holdOpen = true};
        // No length and no end: the spool limit cuts it, and what was spooled plays; the partial
        // file stops at the song's size, which the row gives.
        const Raw endless{.endless = true};

        QTest::newRow("silence") << silence << false << int(BASS_ERROR_TIMEOUT) << nextOnly << QByteArray();
        QTest::newRow("drip") << drip << false << int(BASS_ERROR_TIMEOUT) << nextOnly << QByteArray();
        QTest::newRow("short body held open") << shortBody << false << 0 << both << half;
        QTest::newRow("endless body") << endless << false << 0 << both << m_plainSong;
        QTest::newRow("oversized header") << Raw{.headerLineBytes = 200 * 1024} << false
                                          << int(BASS_ERROR_FILEOPEN) << nextOnly << QByteArray();
        // Left songs are no failures, and their late ends change nothing.
        QTest::newRow("silence, left while opening") << silence << true << 0 << nextOnly << QByteArray();
        QTest::newRow("drip, left while opening") << drip << true << 0 << nextOnly << QByteArray();
        QTest::newRow("short body held open, left while it stalls") << shortBody << true << 0 << both << half;
        // 10 KB a second: it plays after its first few, and is still spooling, seconds from its bound,
        // when it is left.
        QTest::newRow("endless body, left while it spools")
            << Raw{.dripBytes = 1024, .dripMs = 100, .endless = true} << true << 0 << both << m_plainSong;
    }
    void hostileServerEndsTheSongAndTheNextPlays()
    {
        QFETCH(Raw, behaviour);
        QFETCH(bool, leave);
        QFETCH(int, failure);
        QFETCH(QList<quint32>, started);
        QFETCH(QByteArray, partial);
        TestPlayQueue &queue = m_rig->queue;
        PlaybackSeam &seam = m_rig->seam;
        const QString cacheDir = m_rig->folders.m_sCacheDir;
        const QString hostile = QStringLiteral("/mp3/hostile.mp3");
        m_fake.serveFile(FakeHost::Files, hostile, m_plainSong, "audio/mpeg");
        m_fake.setRawBehaviour(FakeHost::Files, hostile, behaviour);
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/next.mp3"), m_nextSong, "audio/mpeg");
        queue.mode = 1; // in order, and the list ends after the next song
        queue.addRow(networkRow(20001, QStringLiteral("Hostile"), QStringLiteral("Server"), hostile,
                                QString::number(m_plainSong.size())));
        queue.addRow(networkRow(20002, QStringLiteral("Next"), QStringLiteral("Song"),
                                QStringLiteral("/mp3/next.mp3"), QString::number(m_nextSong.size())));
        DownloadWatch watch;
        Pulse pulse;

        QElapsedTimer call;
        call.start();
        queue.playTheListSong(0);
        QVERIFY2(call.elapsed() < kMaxPlayCallMs, qPrintable(QString::number(call.elapsed())));
        if (leave) {
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_fake.requestsTo(FakeHost::Files, hostile).size(), 1, kHangMs);
            // A song that plays at all plays before it is left.
            if (started.contains(20001))
                KVR_TRY_VERIFY_WITH_TIMEOUT(seam.startedIds.contains(20001), kHangMs);
            QTest::qWait(100); // a song that ended at once would show it by now
            QCOMPARE(seam.ends, 0);
            QCOMPARE(queue.chosen, QList<int>{0});
            call.restart();
            m_rig->player->playNextSong();
            QVERIFY2(call.elapsed() < kMaxPlayCallMs, qPrintable(QString::number(call.elapsed())));
        }
        KVR_TRY_COMPARE_WITH_TIMEOUT(seam.resets, 1, kOpenDeadlineMs + playMs(double(kSpoolCopies) + 1.0));
        // A left worker still opening gives up within the limits, and is then gone: only now has
        // everything it could report arrived.
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->player->workerCount(), 0, kOpenDeadlineMs + kHangMs);
        QCoreApplication::sendPostedEvents();
        QVERIFY2(pulse.longestPause() < kMaxPauseMs, qPrintable(QString::number(pulse.longestPause())));
        QCOMPARE(m_rig->player->openStreamCount(), 0);
        QCOMPARE(g_hStream.load(), 0u);
        QCOMPARE(seam.resets, 1);

        QCOMPARE(queue.chosen, (QList<int>{0, 1}));
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, hostile).size(), 1);
        const QStringList failures =
            failure != 0 ? QStringList{QStringLiteral("wrong:1:%1").arg(failure)} : QStringList();
        QCOMPARE(queue.calls.filter(QStringLiteral("wrong:")), failures);
        QCOMPARE(seam.startedIds, started);
        QCOMPARE(seam.ends, leave ? 1 : int(started.size()));

        // What arrived, up to the song's size, stays in the partial file; only the next song became
        // a cached copy.
        const QString hostileName = QStringLiteral("Hostile - Server");
        QVERIFY(!QFile::exists(g_cachedSongPath(cacheDir, hostileName)));
        const QByteArray arrived = readAll(g_partialSongPath(cacheDir, hostileName));
        QVERIFY(leave ? partial.startsWith(arrived) : arrived == partial);
        // The cached copy reaches the library once its tags were read off the GUI thread.
        KVR_TRY_COMPARE_WITH_TIMEOUT(int(seam.localSongs.size()), 1, kHangMs);
        const QString nextCopy = g_cachedSongPath(cacheDir, QStringLiteral("Next - Song"));
        QCOMPARE(seam.localSongs.front()->filepathname, nextCopy);
        QVERIFY(readAll(nextCopy) == m_nextSong);
    }

    void endlessBodyOfUnknownSizeStopsAtTheBound()
    {
        // Neither the service nor the server says how large the song is, and the body runs on past
        // the bound until the layer cuts it: the partial file holds the bound and no more, and the
        // cut-off download is refused as a cached copy while the song is still current.
        const qint64 bound = kvrNetPlayWork::kMaxUnsizedPartialBytes;
        kvraudio::testing::setNetSpoolLimit(bound + (qint64(1) << 20));
        TestPlayQueue &queue = m_rig->queue;
        PlaybackSeam &seam = m_rig->seam;
        const QString cacheDir = m_rig->folders.m_sCacheDir;
        const QString hostile = QStringLiteral("/mp3/hostile.mp3");
        m_fake.serveFile(FakeHost::Files, hostile, m_plainSong, "audio/mpeg");
        m_fake.setRawBehaviour(FakeHost::Files, hostile, Raw{.endless = true});
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/next.mp3"), m_nextSong, "audio/mpeg");
        queue.mode = 1;
        queue.addRow(
            networkRow(20001, QStringLiteral("Hostile"), QStringLiteral("Server"), hostile, QString()));
        queue.addRow(networkRow(20002, QStringLiteral("Next"), QStringLiteral("Song"),
                                QStringLiteral("/mp3/next.mp3"), QString::number(m_nextSong.size())));
        DownloadWatch watch;

        queue.playTheListSong(0);
        KVR_TRY_VERIFY_WITH_TIMEOUT(seam.startedIds.contains(20001), kHangMs);
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_rig->player->m_bCacheFinished, kHangMs);
        const QString partial = g_partialSongPath(cacheDir, QStringLiteral("Hostile - Server"));
        QCOMPARE(QFileInfo(partial).size(), bound);
        QVERIFY(seam.localSongs.empty());

        // What it spooled would play for hours: the user takes the next song.
        QCOMPARE(seam.ends, 0);
        m_rig->player->playNextSong();
        KVR_TRY_COMPARE_WITH_TIMEOUT(seam.resets, 1, playMs(1.0));
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->player->workerCount(), 0, kHangMs);
        QCOMPARE(seam.startedIds, (QList<quint32>{20001, 20002}));
        QCOMPARE(queue.calls.filter(QStringLiteral("wrong:")), QStringList());

        QVERIFY(!QFile::exists(g_cachedSongPath(cacheDir, QStringLiteral("Hostile - Server"))));
        const QByteArray arrived = readAll(partial);
        QCOMPARE(arrived.size(), bound);
        QVERIFY(arrived == m_plainSong.repeated(bound / m_plainSong.size() + 1).left(bound));
        // The cached copy reaches the library once its tags were read off the GUI thread.
        KVR_TRY_COMPARE_WITH_TIMEOUT(int(seam.localSongs.size()), 1, kHangMs);
        QCOMPARE(seam.localSongs.front()->filepathname,
                 g_cachedSongPath(cacheDir, QStringLiteral("Next - Song")));
    }
};

QTEST_GUILESS_MAIN(TestHostileStreams)
#include "tst_hostilestreams.moc"
