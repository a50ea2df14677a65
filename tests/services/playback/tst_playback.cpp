// The playback road on the silent device against the fake web service: local files through the
// play modes and the failure counter, a network song from its information to the byte-identical
// cached copy and back from the cache (also with a cover past FFmpeg's first probe, streamed or
// downloaded), a download that breaks off, names that try to leave the cache folder, a replay
// while the old download still runs, and the stream-free thread.
#include "FakeServiceHosts.h"
#include "GlobalsGuard.h"
#include "HangBound.h"
#include "KvrTry.h"
#include "NonRegularFiles.h"
#include "PlaybackTestSupport.h"

#include "services/client/ServiceClient.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/SongCachePaths.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/FreeStreamThread.h"
#include "services/playback/PlaybackRoutes.h"
#include "services/playback/kvrNetPlayWork.h"
#include "services/seams/FixedFolderSeam.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

namespace {

struct Hop
{
    FakeHost host;
    QString path;
    bool operator==(const Hop &other) const { return host == other.host && path == other.path; }
};

char *toString(const Hop &hop)
{
    return qstrdup((fakeHostName(hop.host) + QLatin1Char(' ') + hop.path).toUtf8().constData());
}

void appendBigEndian(QByteArray &bytes, quint32 value, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

// The song with its leading tag replaced by one holding a front cover, as a tagger writes it: an
// ID3v2.3 APIC frame with an uncompressed `side` x `side` BMP (3 bytes a pixel).
QByteArray withCover(const QByteArray &song, quint32 side)
{
    qsizetype audio = 0;
    if (song.startsWith("ID3")) {
        for (int i = 6; i < 10; ++i)
            audio = audio << 7 | (uchar(song.at(i)) & 0x7f);
        audio += 10;
    }
    const quint32 pixels = side * side * 3;
    QByteArray bmp("BM");
    for (quint32 value : {54 + pixels, 0u, 54u, 40u, side, side})
        bmp.append(QByteArray::fromRawData(reinterpret_cast<const char *>(&value), 4));
    bmp.append("\x01\x00\x18\x00", 4); // one plane, 24 bits a pixel
    for (quint32 value : {0u, pixels, 2835u, 2835u, 0u, 0u})
        bmp.append(QByteArray::fromRawData(reinterpret_cast<const char *>(&value), 4));
    bmp.append(QByteArray(qsizetype(pixels), '\x66'));
    const QByteArray body = QByteArray("\0image/bmp\0\x03\0", 14) + bmp;
    QByteArray frame("APIC");
    appendBigEndian(frame, quint32(body.size()), 4);
    frame.append(QByteArray(2, '\0'));
    frame.append(body);
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.append(char((frame.size() >> shift) & 0x7f));
    return tag + frame + song.mid(audio);
}

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeWebService m_fake;
    QString m_good;         // a short tone
    QString m_corrupt;      // an ".mp3" of garbage
    QByteArray m_song;      // the network song: a 1 s tone
    QByteArray m_otherSong; // another 1 s tone (different bytes)
    QByteArray m_longSong;  // a 3 s tone
    int m_round = 0;
    QString m_root; // this test's folders
    FixedFolderSeam m_folders;
    TestLyricDisplay m_lyrics;
    ScopedSeam<FolderSeam> m_installedFolders{&m_folders};
    ScopedSeam<LyricDisplaySeam> m_installedLyrics{&m_lyrics};
    PlaybackSeam *m_seam = nullptr;
    TestPlayQueue *m_queue = nullptr;
    std::optional<ScopedSeam<MainWindowSeam>> m_installedSeam;
    std::optional<ScopedSeam<PlayListSeam>> m_installedQueue;
    httpRequestHandler *m_client = nullptr;
    songplayHandler *m_player = nullptr;
    std::optional<GlobalsGuard> m_globals;

    QString cacheDir() const { return m_folders.m_sCacheDir; }

    QList<Hop> hops() const
    {
        QList<Hop> result;
        for (const FakeRequest &request : m_fake.requests())
            result << Hop{request.host, request.path()};
        return result;
    }

    // The network song with its information known and the stream address at hand.
    void streamDirectly()
    {
        g_sMainUrl = m_fake.baseUrl(FakeHost::Files);
        g_bMainUrlOk = true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_good = m_dir.filePath(QStringLiteral("good.mp3"));
        const QString song = m_dir.filePath(QStringLiteral("song.mp3"));
        const QString other = m_dir.filePath(QStringLiteral("other.mp3"));
        const QString longSong = m_dir.filePath(QStringLiteral("long.mp3"));
        QVERIFY(makeToneMp3s({{m_good, 0.25}, {song, 1.0, 523}, {other, 1.0, 880}, {longSong, 3.0, 330}}));
        m_corrupt = m_dir.filePath(QStringLiteral("corrupt.mp3"));
        QFile corrupt(m_corrupt);
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray("ID3 but not really an mp3 at all, just text").repeated(40));
        corrupt.close();
        m_song = readAll(song);
        m_otherSong = readAll(other);
        QVERIFY(m_otherSong != m_song);
        m_longSong = readAll(longSong);
        QVERIFY(openPlaybackAudio(m_good));
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
    }

    void cleanupTestCase() { BASS_Free(); }

    void init()
    {
        m_globals.emplace();
        m_root = m_dir.filePath(QStringLiteral("round%1/music").arg(++m_round));
        m_folders.m_sCacheDir = m_root + QStringLiteral("/cache");
        m_folders.m_sDownDir = m_root + QStringLiteral("/down");
        m_folders.m_sLrcDir = m_root + QStringLiteral("/lrc");
        for (const QString &folder : {m_folders.m_sCacheDir, m_folders.m_sDownDir, m_folders.m_sLrcDir})
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(m_fake.restoreDefaults());
        g_sMainUrl.clear();
        g_bMainUrlOk = false;
        g_nPlayingListId = 0;
        g_nSongSourceKind = -1;
        m_seam = new PlaybackSeam;
        g_presenceState().m_slPlayableStates = {QStringLiteral("1"), QStringLiteral("2"),
                                                QStringLiteral("3")};
        m_installedSeam.emplace(m_seam);
        m_queue = new TestPlayQueue;
        m_installedQueue.emplace(m_queue);
        m_client = new ServiceClient;
        g_phttpHandler = m_client;
        m_player = new songplayHandler;
        QCOMPARE(g_pSongPlayHandler, m_player);
        g_installPlaybackRoutes(m_client);
    }

    void cleanup()
    {
        delete m_player;
        m_player = nullptr;
        QCOMPARE(g_hStream.load(), 0u);
        g_phttpHandler = nullptr;
        delete m_client;
        m_client = nullptr;
        m_installedQueue.reset();
        delete m_queue;
        m_installedSeam.reset();
        delete m_seam;
        m_globals.reset();
    }

    void localFilesFollowThePlayMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("files"); // g good, m missing, c corrupt
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<bool>("stops");

        QTest::newRow("loop plays through and wraps") << 2 << "ggg" << QList<int>{0, 1, 2, 0, 1} << false;
        QTest::newRow("in order stops after the last") << 1 << "ggg" << QList<int>{0, 1, 2} << true;
        QTest::newRow("repeat one repeats") << 0 << "g" << QList<int>{0, 0, 0} << false;
        // 1 and 2 fail (2 failures), 0 plays, 1 fails again: 3 failures for 3 rows.
        QTest::newRow("missing and corrupt skipped until the failures reach the rows")
            << 2 << "gmc" << QList<int>{0, 1, 2, 0, 1} << true;
        QTest::newRow("every file missing") << 2 << "mmm" << QList<int>{0, 1, 2} << true;
        QTest::newRow("repeat one with a failing file stops") << 0 << "c" << QList<int>{0} << true;
        QTest::newRow("in order with a failing last file") << 1 << "gc" << QList<int>{0, 1} << true;
    }
    void localFilesFollowThePlayMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, files);
        QFETCH(QList<int>, expected);
        QFETCH(bool, stops);

        m_queue->mode = mode;
        int good = 0;
        for (int i = 0; i < files.size(); ++i) {
            const QChar kind = files.at(i);
            const QString path = kind == QLatin1Char('g')   ? m_good
                                 : kind == QLatin1Char('c') ? m_corrupt
                                                            : m_dir.filePath(QStringLiteral("missing.mp3"));
            m_queue->addRow(localRow(path, QStringLiteral("song %1").arg(i), QStringLiteral("03:07")));
        }
        for (int row : expected)
            good += files.at(row) == QLatin1Char('g') ? 1 : 0;

        m_queue->playTheListSong(0);
        if (stops) {
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, playMs(0.25 * int(expected.size())));
            QCOMPARE(m_queue->chosen, expected);
            QCOMPARE(g_hStream.load(), 0u);
            QCOMPARE(g_nPlayingListId, 0);
            QCOMPARE(m_seam->playStarted, good);
            QCOMPARE(m_player->openStreamCount(), 0);
            // Each failed start is named; a song that played to its end is not.
            QCOMPARE(m_seam->calls.filter(QStringLiteral("hint:无法播放")).size(),
                     int(expected.size()) - good);
        } else {
            KVR_TRY_VERIFY_WITH_TIMEOUT(m_queue->chosen.size() >= expected.size(),
                                        playMs(0.25 * int(expected.size())));
            QCOMPARE(m_queue->chosen.mid(0, expected.size()), expected);
            QVERIFY(m_seam->playStarted >= good - 1);
            QCOMPARE(m_seam->resets, 0);
            m_player->stopPlay();
            QCOMPARE(m_player->openStreamCount(), 0);
        }
        if (good > 0) {
            // The song length comes from the duration text: "03:07" is 187 s.
            QCOMPARE(m_player->m_session.m_nSongSeconds, 187);
            QCOMPARE(g_nSongSourceKind, 0);
        }
        // A local file never asks the service anything.
        QCOMPARE(m_fake.requestCount(), 0);
    }

    // The song's length, which the seek bar's hover time is a share of, is its duration text read
    // with minutes of any number of digits.
    void theLengthReadsEveryMinuteDigit_data()
    {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<int>("seconds");
        QTest::newRow("two digits") << "03:07" << 187;
        QTest::newRow("one digit") << "3:07" << 187;
        QTest::newRow("a hundred minutes") << "100:05" << 6005;
        QTest::newRow("two hours") << "120:00" << 7200;
        QTest::newRow("ten hours") << "600:59" << 36059;
        QTest::newRow("none") << "" << 0;
        QTest::newRow("no length") << "3m07s" << 0;
    }
    void theLengthReadsEveryMinuteDigit()
    {
        QFETCH(QString, duration);
        QFETCH(int, seconds);
        m_queue->mode = 1; // in order: the one song, then silence
        m_queue->addRow(localRow(m_good, QStringLiteral("long"), duration));
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->playStarted, 1, kHangMs);
        QCOMPARE(m_player->m_session.m_nSongSeconds, seconds);
        m_player->stopPlay();
        QCOMPARE(m_player->openStreamCount(), 0);
    }

    // Without a window (no main-window seam installed) nothing records the song and goes on; the
    // controller starts the next song itself.
    void songEndWithoutAWindowStartsTheNext()
    {
        m_installedSeam.reset();
        m_queue->mode = 1; // in order
        m_queue->addRow(localRow(m_good, QStringLiteral("first"), QStringLiteral("00:01")));
        m_queue->addRow(localRow(m_good, QStringLiteral("second"), QStringLiteral("00:01")));
        m_queue->playTheListSong(0);
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_queue->chosen.size() >= 2, playMs(0.5));
        QCOMPARE(m_queue->chosen.mid(0, 2), (QList<int>{0, 1}));
        QCOMPARE(m_seam->ends, 0);
        m_player->stopPlay();
        QCOMPARE(m_player->openStreamCount(), 0);
    }

    void networkSongStreamsIntoTheCacheAndPlaysFromIt()
    {
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_song, "audio/mpeg");
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10000, QStringLiteral("王菲"), QStringLiteral("红豆")));
        DownloadWatch watch;

        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->playStarted, 1, kHangMs);
        QCOMPARE(g_nSongSourceKind, 1);
        // Song information, then the stream address, then the stream.
        const QList<Hop> expected{{FakeHost::Site, QStringLiteral("/html/pxml/1/10000.xml")},
                                  {FakeHost::Site, QStringLiteral("/sgbox/urlindex.asp")},
                                  {FakeHost::Files, QStringLiteral("/mp3/10000.mp3")}};
        QCOMPARE(hops(), expected);
        QVERIFY(m_seam->statuses.contains(QStringLiteral("1|王菲 - 红豆")));
        // The plain display name, as a song from its cached copy hands it: the panel orders it.
        QVERIFY(m_seam->statuses.contains(QStringLiteral("3|王菲 - 红豆")));
        // Sound: the device consumes the stream (heard past its start, or to its end already: the
        // song lasts a tenth of a second on the fast device, and a busy machine may look late).
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_player->currentTimeofSong() > 0 || m_seam->ends > 0, kHangMs);
        // The row took the song's information.
        QCOMPARE(m_queue->rows[0].filePath, QStringLiteral("/mp3/10000.mp3"));
        QCOMPARE(m_queue->rows[0].duration, QStringLiteral("04:05"));

        // The whole download becomes the cached copy, byte for byte, and a library song.
        const QString songName = QStringLiteral("王菲 - 红豆");
        const QString dat = g_cachedSongPath(cacheDir(), songName);
        KVR_TRY_COMPARE_WITH_TIMEOUT(int(m_seam->localSongs.size()), 1, kHangMs);
        QCOMPARE(readAll(dat), m_song);
        QVERIFY(!QFile::exists(g_partialSongPath(cacheDir(), songName)));
        QCOMPARE(m_seam->localSongs.front()->filepathname, dat);
        QCOMPARE(m_seam->localSongs.front()->sDur, QStringLiteral("00:01"));
        QVERIFY(g_listLocalSongs.isEmpty());
        // Its lyric is in the lyric folder.
        QVERIFY(QFile::exists(g_lyricFilePath(m_folders.m_sLrcDir, songName, QStringLiteral(".qrc"))));

        // The song ends; in order without wrap that is the end of the list.
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, playMs(1.0));
        QCOMPARE(m_seam->ends, 1);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_player->workerCount(), 0, kHangMs);

        // Again: from the cache, without a single request.
        m_fake.clearRequests();
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->playStarted, 2, kHangMs);
        QCOMPARE(g_nSongSourceKind, 0);
        QVERIFY(m_seam->calls.contains(QStringLiteral("netSongDur:") + dat));
        QCOMPARE(m_queue->rows[0].duration, QStringLiteral("00:01"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 2, playMs(1.0));
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void aSongWithALargeCoverPlaysAgainFromEveryCopy_data()
    {
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("streamed, then cached") << false;
        QTest::newRow("downloaded, then copied to the cache") << true;
    }
    void aSongWithALargeCoverPlaysAgainFromEveryCopy()
    {
        QFETCH(bool, downloaded);
        // A cover of 1 MB: past FFmpeg's first probe of the file.
        const QByteArray song = withCover(m_song, 600);
        QVERIFY(song.size() > 1048576);
        const QString songName = QStringLiteral("Singer - Cover");
        const QString dat = g_cachedSongPath(cacheDir(), songName);
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10010.mp3"), song, "audio/mpeg");
        if (downloaded) {
            QFile mp3(g_downloadedSongPath(m_folders.m_sDownDir, songName));
            QVERIFY(mp3.open(QIODevice::WriteOnly));
            mp3.write(song);
        }
        streamDirectly();
        m_queue->mode = 1;
        spis row = networkRow(10010, QStringLiteral("Singer"), QStringLiteral("Cover"),
                              QStringLiteral("/mp3/10010.mp3"), QString::number(song.size()));
        // The service's length, until a copy tells its own.
        row.duration = QStringLiteral("04:05");
        m_queue->addRow(row);
        for (int play = 1; play <= 2; ++play) {
            m_queue->playTheListSong(0);
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, play, kHangMs);
            QCOMPARE(m_queue->calls.filter(QStringLiteral("wrong:")), QStringList());
            QCOMPARE(m_seam->playStarted, play);
            QCOMPARE(m_seam->ends, play);
            // Streamed once, then from the cached copy, byte for byte the song, with its length.
            const bool fromCache = downloaded || play == 2;
            QCOMPARE(g_nSongSourceKind, fromCache ? 0 : 1);
            QCOMPARE(readAll(dat), song);
            QCOMPARE(m_queue->rows[0].duration,
                     fromCache ? QStringLiteral("00:01") : QStringLiteral("04:05"));
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_player->workerCount(), 0, kHangMs);
        }
        // The stream that was cached became a library song, whose copy has its length too.
        if (!downloaded) {
            KVR_TRY_COMPARE_WITH_TIMEOUT(int(m_seam->localSongs.size()), 1, kHangMs);
            QCOMPARE(m_seam->localSongs.front()->filepathname, dat);
            QCOMPARE(m_seam->localSongs.front()->sDur, QStringLiteral("00:01"));
        }
    }

    void downloadedCopyBecomesTheCachedCopy()
    {
        const QString songName = QStringLiteral("Singer - Title");
        QFile mp3(g_downloadedSongPath(m_folders.m_sDownDir, songName));
        QVERIFY(mp3.open(QIODevice::WriteOnly));
        mp3.write(m_song);
        mp3.close();
        streamDirectly();
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10001, QStringLiteral("Singer"), QStringLiteral("Title"),
                                   QStringLiteral("/mp3/10001.mp3"), QString::number(m_song.size())));
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->playStarted, 1, kHangMs);
        QCOMPARE(g_nSongSourceKind, 0);
        QCOMPARE(readAll(g_cachedSongPath(cacheDir(), songName)), m_song);
        QVERIFY(mp3.exists());
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, playMs(1.0));
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void whatTheUserDoesDuringTheCopyWins_data()
    {
        QTest::addColumn<bool>("anotherSong");
        QTest::newRow("another song starts") << true;
        QTest::newRow("the user stops") << false;
    }

    void whatTheUserDoesDuringTheCopyWins()
    {
        // The downloaded copy is copied on the disk queue: a song started or a stop before the
        // copy is there stands, and the copied song does not start after all.
        QFETCH(bool, anotherSong);
        const QString songName = QStringLiteral("Singer - Title");
        QFile mp3(g_downloadedSongPath(m_folders.m_sDownDir, songName));
        QVERIFY(mp3.open(QIODevice::WriteOnly) && mp3.write(m_song) == m_song.size());
        mp3.close();
        streamDirectly();
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10001, QStringLiteral("Singer"), QStringLiteral("Title"),
                                   QStringLiteral("/mp3/10001.mp3"), QString::number(m_song.size())));
        m_queue->addRow(localRow(m_good, QStringLiteral("second")));
        m_queue->playTheListSong(0);
        if (anotherSong)
            m_queue->playTheListSong(1);
        else
            m_player->stopPlay();
        diskqueue::drain();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_seam->playStarted, anotherSong ? 1 : 0);
        const QString dat = g_cachedSongPath(cacheDir(), songName);
        QVERIFY(!m_seam->calls.contains(QStringLiteral("netSongDur:") + dat));
        // The copy itself is kept: the next play of the song finds it.
        QCOMPARE(readAll(dat), m_song);
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void downloadThatBreaksOffLeavesNoCachedCopy()
    {
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_longSong, "audio/mpeg");
        // The headers and a third of the song, then the connection drops.
        m_fake.setFault(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"),
                        FakeFault::cutAfter(300 + m_longSong.size() / 3));
        streamDirectly();
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10000, QStringLiteral("A"), QStringLiteral("Cut"),
                                   QStringLiteral("/mp3/10000.mp3"), QString::number(m_longSong.size())));
        DownloadWatch watch;
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->playStarted, 1, kHangMs);
        // The watch sees the download end and asks for the cache; the broken file is refused.
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_player->m_bCacheFinished, kHangMs);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, playMs(3.0));
        const QString songName = QStringLiteral("A - Cut");
        QVERIFY(!QFile::exists(g_cachedSongPath(cacheDir(), songName)));
        QVERIFY(m_seam->localSongs.empty());
        const QByteArray partial = readAll(g_partialSongPath(cacheDir(), songName));
        QVERIFY(partial.size() < m_longSong.size());
        QVERIFY(m_longSong.startsWith(partial));
    }

    void staleSongSizeStillCachesTheWholeSong()
    {
        // The service's size of the song is out of date, smaller than the file: the server's
        // Content-Length says how much the song is, so the whole download is still cached.
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_song, "audio/mpeg");
        streamDirectly();
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10000, QStringLiteral("A"), QStringLiteral("Stale"),
                                   QStringLiteral("/mp3/10000.mp3"), QString::number(m_song.size() / 2)));
        DownloadWatch watch;
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(int(m_seam->localSongs.size()), 1, kHangMs);
        QCOMPARE(readAll(g_cachedSongPath(cacheDir(), QStringLiteral("A - Stale"))), m_song);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, playMs(1.0));
    }

    void aSongThatEndsBeforeTheGaugeLooksIsStillCached()
    {
        // Nothing reads the download gauge here, as when the song ends before the window's next
        // look at it: the complete download is still kept.
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_song, "audio/mpeg");
        streamDirectly();
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10000, QStringLiteral("A"), QStringLiteral("Short"),
                                   QStringLiteral("/mp3/10000.mp3"), QString::number(m_song.size())));
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->ends, 1, kHangMs);
        KVR_TRY_COMPARE_WITH_TIMEOUT(int(m_seam->localSongs.size()), 1, kHangMs);
        QCOMPARE(readAll(g_cachedSongPath(cacheDir(), QStringLiteral("A - Short"))), m_song);
    }

    void namesNeverLeaveTheCacheFolder_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        const auto row = [](const char *name, const QString &artist, const QString &title) {
            QTest::newRow(name) << artist << title;
        };
        row("parent folders", "..", "../../escaped");
        row("slashes", "a/b", "c/../../d");
        row("dot title, no artist", "", ".");
        row("too long for the file system", QString(200, QChar(0x6B4C)), QString(60, QChar(0x66F2)));
    }
    void namesNeverLeaveTheCacheFolder()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_song, "audio/mpeg");
        streamDirectly();
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10000, artist, title, QStringLiteral("/mp3/10000.mp3"),
                                   QString::number(m_song.size())));
        DownloadWatch watch;
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(int(m_seam->localSongs.size()), 1, kHangMs);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, playMs(1.0));

        // Everything this round wrote is the one cached copy, directly in the cache folder.
        QStringList written;
        QDirIterator it(m_dir.filePath(QStringLiteral("round%1").arg(m_round)), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            written << it.next();
        const QString dat = m_seam->localSongs.front()->filepathname;
        QCOMPARE(written, QStringList{dat});
        QCOMPARE(QFileInfo(dat).absolutePath(), QFileInfo(cacheDir()).absoluteFilePath());
        QVERIFY(QFileInfo(dat).fileName().toUtf8().size() <= 255);
        QCOMPARE(readAll(dat), m_song);

        // The same name finds it again.
        m_fake.clearRequests();
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->playStarted, 2, kHangMs);
        QCOMPARE(g_nSongSourceKind, 0);
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void replayWhileTheOldDownloadRunsKeepsOneWriter()
    {
        // The first stream request is answered late, with the first song's bytes; by then the
        // song was started again, the server serves other bytes, and the second play is over.
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_song, "audio/mpeg");
        m_fake.setFault(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), FakeFault::stall().only(1));
        streamDirectly();
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10000, QStringLiteral("A"), QStringLiteral("Again"),
                                   QStringLiteral("/mp3/10000.mp3"), QString::number(m_song.size())));
        DownloadWatch watch;
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_fake.requests(FakeHost::Files).size(), 1, kHangMs);
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_otherSong, "audio/mpeg");
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(int(m_seam->localSongs.size()), 1, kHangMs);
        const QString dat = g_cachedSongPath(cacheDir(), QStringLiteral("A - Again"));
        QCOMPARE(readAll(dat), m_otherSong);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, playMs(2.0));
        // The late answer arrives, opens a stream for a song that was left, and writes nothing:
        // the left worker is gone only once its late stream has ended.
        m_fake.releaseStalls();
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_player->workerCount(), 0, kHangMs);
        QCoreApplication::sendPostedEvents(); // what it told the controller before it ended
        QCOMPARE(m_fake.requests(FakeHost::Files).size(), 2);
        QCOMPARE(m_seam->playStarted, 1);
        QCOMPARE(readAll(dat), m_otherSong);
        QVERIFY(!QFile::exists(g_partialSongPath(cacheDir(), QStringLiteral("A - Again"))));
    }

    void detachedWorkerWritesNothingMore()
    {
        // A replay of the song truncates the partial file while the left worker's download is still
        // ending: none of the left worker's bytes may reach the file after its detach.
        const QString path = cacheDir() + QStringLiteral("/detach.vyo");
        auto *file = new QFile(path);
        QVERIFY(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
        kvrNetPlayWork work(m_player, QStringLiteral("detach"));
        work.setJob(file, QString(), path, QString(), 0);
        const QByteArray block(4096, 'x');
        kvrNetPlayWork::NetPlayDownloadProc(block.constData(), quint32(block.size()), &work);
        work.detachFile();
        QFile replay(path);
        QVERIFY(replay.open(QIODevice::WriteOnly | QIODevice::Truncate));
        replay.close();
        kvrNetPlayWork::NetPlayDownloadProc(nullptr, KVR_DOWNLOAD_TRUNCATED, &work);
        QVERIFY(work.downloadEnded() && !work.downloadComplete());
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void cacheFilesAreNeverLinks_data()
    {
        QTest::addColumn<QString>("where"); // the stream's partial file, or the cached copy
        QTest::addColumn<bool>("leadsNowhere");
        QTest::addColumn<bool>("downloaded"); // a downloaded copy waits to be copied into the cache
        QTest::newRow("partial, a link to a file") << "partial" << false << false;
        QTest::newRow("partial, a link that leads nowhere") << "partial" << true << false;
        QTest::newRow("cached copy, a link to a file") << "cached" << false << false;
        QTest::newRow("cached copy, a link that leads nowhere") << "cached" << true << false;
        QTest::newRow("copy of a download, a link to a file") << "cached" << false << true;
        QTest::newRow("copy of a download, a link that leads nowhere") << "cached" << true << true;
    }
    void cacheFilesAreNeverLinks()
    {
        // A symbolic link in a cache file's place: nothing is written into what it leads to, it is
        // not replaced, it does not play as the song and it never enters the library; the song
        // streams, uncached.
        QFETCH(QString, where);
        QFETCH(bool, leadsNowhere);
        QFETCH(bool, downloaded);
        const QString songName = QStringLiteral("A - B");
        const QString inTheWay = where == QLatin1String("partial") ? g_partialSongPath(cacheDir(), songName)
                                                                   : g_cachedSongPath(cacheDir(), songName);
        const QString victim = nonregular::linkedFile(inTheWay);
        if (leadsNowhere)
            QVERIFY(QFile::link(victim, inTheWay));
        else
            QCOMPARE(nonregular::make(QStringLiteral("a link to a regular file"), inTheWay), QString());
        if (downloaded) {
            QFile mp3(g_downloadedSongPath(m_folders.m_sDownDir, songName));
            QVERIFY(mp3.open(QIODevice::WriteOnly) && mp3.write(m_song) == m_song.size());
        }
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_song, "audio/mpeg");
        streamDirectly();
        m_queue->mode = 1;
        m_queue->addRow(networkRow(10000, QStringLiteral("A"), QStringLiteral("B"),
                                   QStringLiteral("/mp3/10000.mp3"), QString::number(m_song.size())));
        DownloadWatch watch;
        m_queue->playTheListSong(0);
        if (where == QLatin1String("partial")) {
            // Streamed to its end as on a full disk: its copy breaks off.
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->playStarted, 1, kHangMs);
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, kHangMs);
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_player->workerCount(), 0, kHangMs);
            QVERIFY(m_queue->calls.filter(QStringLiteral("wrong:")).isEmpty());
            diskqueue::drain();
            QCoreApplication::sendPostedEvents();
            QVERIFY(!QFileInfo::exists(g_cachedSongPath(cacheDir(), songName)));
        } else {
            // Streamed to its end and cached as far as it can be.
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->playStarted, 1, kHangMs);
            QCOMPARE(g_nSongSourceKind, 1);
            KVR_TRY_VERIFY_WITH_TIMEOUT(m_player->m_bCacheFinished, kHangMs);
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, playMs(1.0));
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_player->workerCount(), 0, kHangMs);
            diskqueue::drain();
            QCoreApplication::sendPostedEvents();
            QVERIFY(!QFileInfo::exists(g_partialSongPath(cacheDir(), songName)));
        }
        struct stat status = {};
        QVERIFY(::lstat(QFile::encodeName(inTheWay).constData(), &status) == 0 && S_ISLNK(status.st_mode));
        if (leadsNowhere)
            QVERIFY(!QFileInfo::exists(victim));
        else
            QCOMPARE(readAll(victim), nonregular::kLinkedText);
        QVERIFY(m_seam->localSongs.empty());
    }

    void failuresCarryTheirReason_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("reason");
        QTest::newRow("local file missing") << "missing" << BASS_ERROR_FILEOPEN;
        QTest::newRow("local file corrupt") << "corrupt" << BASS_ERROR_FILEFORM;
        QTest::newRow("cache file cannot be opened") << "cache" << 222;
        QTest::newRow("song information request fails") << "info" << 555;
        QTest::newRow("stream address request fails") << "address" << 666;
        QTest::newRow("stream cannot be opened") << "stream" << BASS_ERROR_FILEOPEN;
    }
    void failuresCarryTheirReason()
    {
        QFETCH(QString, failure);
        QFETCH(int, reason);
        m_queue->mode = 1;
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), m_song, "audio/mpeg");
        spis song = networkRow(10000, QStringLiteral("A"), QStringLiteral("B"),
                               QStringLiteral("/mp3/10000.mp3"), QString::number(m_song.size()));
        if (failure == QLatin1String("missing")) {
            song = localRow(m_dir.filePath(QStringLiteral("missing.mp3")), QStringLiteral("missing"));
        } else if (failure == QLatin1String("corrupt")) {
            song = localRow(m_corrupt, QStringLiteral("corrupt"));
        } else if (failure == QLatin1String("cache")) {
            // The cache folder's place is taken by a file.
            QVERIFY(QDir(cacheDir()).removeRecursively());
            QFile blocker(cacheDir());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            streamDirectly();
        } else if (failure == QLatin1String("info")) {
            song = networkRow(10000, QStringLiteral("A"), QStringLiteral("B"));
            m_fake.setFault(FakeHost::Site, QStringLiteral("/html/pxml/*"), FakeFault::errorStatus(404));
        } else if (failure == QLatin1String("address")) {
            m_fake.setFault(FakeHost::Site, QStringLiteral("/sgbox/urlindex.asp"),
                            FakeFault::errorStatus(503));
        } else {
            streamDirectly();
            song.filePath = QStringLiteral("/mp3/none.mp3");
        }
        m_queue->addRow(song);
        m_queue->playTheListSong(0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_seam->resets, 1, kHangMs);
        QCOMPARE(m_queue->calls.filter(QStringLiteral("wrong:")),
                 QStringList{QStringLiteral("wrong:1:%1").arg(reason)});
        // The user is told which song could not be played.
        const QString name =
            song.artist.isEmpty() ? song.title : song.artist + QStringLiteral(" - ") + song.title;
        QCOMPARE(m_seam->calls.filter(QStringLiteral("hint:")),
                 QStringList{QStringLiteral("hint:无法播放 ") + name});
        QCOMPARE(m_seam->playStarted, 0);
        QCOMPARE(g_nPlayingListId, 0);
        if (failure == QLatin1String("address"))
            QVERIFY(!g_bMainUrlOk); // the next network song asks for the address again
        // Nothing came, so nothing is cached.
        QVERIFY(!QFile::exists(g_cachedSongPath(cacheDir(), QStringLiteral("A - B"))));
    }

    void idleCommandsAndTheBufferingText()
    {
        // Nothing plays and nothing is fetched: next and previous do nothing.
        m_player->playNextSong();
        m_player->playPrevSong();
        QCOMPARE(m_seam->resets, 0);
        QCOMPARE(m_player->currentTimeofSong(), 0);
        // No playing list: the next step stops and resets the panel.
        m_player->StartPlayNextSong(0);
        QCOMPARE(m_seam->resets, 1);
        QCOMPARE(g_nPlayingListId, 0);

        m_player->m_curSong.artist = QStringLiteral("A");
        m_player->m_curSong.title = QStringLiteral("T");
        m_player->m_nConnectTicks = 0;
        m_seam->statuses.clear();
        for (int i = 0; i < 11; ++i)
            m_player->updateElapsedMp3ConnectTimer();
        QCOMPARE(m_seam->statuses.at(0), QStringLiteral("2|缓冲中..A - T"));
        QCOMPARE(m_seam->statuses.at(7), QStringLiteral("2|缓冲中.........A - T"));
        QCOMPARE(m_seam->statuses.at(8), QStringLiteral("2|A - T"));
        QCOMPARE(m_seam->statuses.at(9), QStringLiteral("2|缓冲中.A - T"));
        QCOMPARE(m_seam->statuses.at(10), QStringLiteral("2|缓冲中..A - T"));
    }

    // A song stopped while its information is still being fetched: the buffering text stops
    // with it, and the stopped panel stays stopped.
    void aStopWhileFetchingEndsTheBufferingText()
    {
        m_fake.setFault(FakeHost::Site, QStringLiteral("/html/pxml/*"), FakeFault::stall());
        m_queue->addRow(networkRow(10000, QStringLiteral("A"), QStringLiteral("Waits")));
        m_queue->playTheListSong(0);
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_seam->statuses.filter(QStringLiteral("缓冲中")).size() >= 2, kHangMs);
        m_player->stopPlay();
        const QString stopped = QStringLiteral("%1|").arg(NetplayStatus::kStopped);
        QCOMPARE(m_seam->statuses.last(), stopped);
        QTest::qWait(1000); // five ticks of the animation, had it gone on
        QCOMPARE(m_seam->statuses.last(), stopped);
    }

    void freeStreamThreadFreesAtOnceAndStopsInOrder()
    {
        const QByteArray file = m_good.toLocal8Bit();
        auto open = [&file]() {
            return BASS_StreamCreateFile(FALSE, file.constData(), 0, 0, BASS_STREAM_DECODE);
        };
        auto freed = [](HSTREAM h) {
            return BASS_ChannelGetLength(h, BASS_POS_BYTE) == QWORD(-1) &&
                   BASS_ErrorGetCode() == BASS_ERROR_HANDLE;
        };
        FreeStreamThread thread;
        thread.start();
        const HSTREAM first = open();
        const HSTREAM second = open();
        QVERIFY(first && second);
        QElapsedTimer clock;
        clock.start();
        thread.addStream(first);
        thread.addStream(second);
        // At once, not at a later look: a thread that looked for work now and then would take
        // seconds, a loaded machine with sanitizers takes well under them.
        KVR_TRY_VERIFY_WITH_TIMEOUT(freed(first) && freed(second), kHangMs);
        QVERIFY(clock.elapsed() < 5000);

        // A stop frees what is still queued, then ends the thread.
        const HSTREAM third = open();
        QVERIFY(third);
        thread.addStream(third);
        thread.stop();
        QVERIFY(thread.isFinished());
        QVERIFY(freed(third));
        QCOMPARE(thread.pendingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
