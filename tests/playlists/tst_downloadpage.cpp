// The download page against the fake service: the queue and its limit, songs that end
// byte-identical and join the library, the 302 probe, stopping and resuming with Range from the
// partial size across a save and a load, the duplicate and same-target refusals, files at the
// target never deleted, removals that reach neither a removed row nor another song's file, and
// the page's action lock.

#include "FakeServiceHosts.h"
#include "FrameSong.h"
#include "HangBound.h"
#include "KvrTestMain.h"
#include "KvrTry.h"
#include "RecordingSeam.h"

#include "CoverSongs.h"

#include "playlists/WgtPlaylistBase.h"
#include "playlists/downloadWgt.h"
#include "playlists/kvrListView.h"
#include "services/client/ServiceClient.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/core/SongCachePaths.h"
#include "services/downloads/DownloadFileName.h"
#include "services/downloads/httpDown.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"
#include "services/seams/FixedFolderSeam.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

constexpr int kDownloadMs = kHangMs;

QByteArray songBytes(int seed)
{
    return frameSong(200000 + seed * 1000, quint32(seed));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The library as the pages will be: it keeps every song handed over whose path it does not hold.
class LibrarySeam : public RecordingSeam
{
public:
    QList<_tag_localsonginfo_ *> kept;
    void refreshLocalWgts() override
    {
        QList<_tag_localsonginfo_ *> taken;
        for (_tag_localsonginfo_ *song : std::as_const(g_listLocalSongs)) {
            const bool known = std::any_of(kept.begin(), kept.end(), [song](const _tag_localsonginfo_ *k) {
                return k->filepathname == song->filepathname;
            });
            if (known) {
                delete song;
            } else {
                kept << song;
                taken << song;
            }
        }
        g_listLocalSongs = taken;
    }
    ~LibrarySeam() override { qDeleteAll(kept); }
};

} // namespace

class TestDownloadPage : public QObject
{
    Q_OBJECT

    FakeWebService m_fake;
    QTemporaryDir m_logs;
    std::unique_ptr<QTemporaryDir> m_root;
    FixedFolderSeam m_folders;
    std::optional<ScopedSeam<FolderSeam>> m_installedFolders;
    std::unique_ptr<LibrarySeam> m_library;
    std::optional<ScopedSeam<MainWindowSeam>> m_installedLibrary;
    httpRequestHandler *m_client = nullptr;
    std::unique_ptr<downloadWgt> m_page;
    QList<QByteArray> m_songs;
    QByteArray m_covered; // a real song whose tag holds a cover of about 1.4 MB; empty without ffmpeg
    int m_savedMax = 3;

    QString files(const QString &path) const { return m_fake.baseUrl(FakeHost::Files) + path; }

    // Song 1 as the library file carries a row that has not finished: no size yet.
    _tag_downloadsonginfo_ pausedRowOfSong1() const
    {
        _tag_downloadsonginfo_ saved;
        saved.title = QStringLiteral("歌1");
        saved.artist = QStringLiteral("歌手");
        saved.sId = QStringLiteral("101");
        saved.filepathname = down(QStringLiteral("歌手 - 歌1.mp3"));
        saved.url = files(QStringLiteral("/mp3/1.mp3"));
        return saved;
    }
    QString down(const QString &name) const { return m_folders.m_sDownDir + QLatin1Char('/') + name; }
    _tag_downloadDelegate_ *row(int r) const { return m_page->recordOf(r); }
    // Finished, and in the library: the file's tags are read after the transfer.
    bool joined(int r) const { return row(r) && row(r)->fin && row(r)->pLocalSong; }

    void queue(int song, const QString &url = QString())
    {
        m_page->downTheSong(url.isEmpty() ? files(QStringLiteral("/mp3/%1.mp3").arg(song)) : url,
                            QStringLiteral("歌%1").arg(song), QStringLiteral("歌手"), QString(),
                            QStringLiteral("0.2 M"), QStringLiteral("00:10"), QString::number(100 + song));
    }
    int activeRows() const
    {
        int active = 0;
        for (int r = 0; r < m_page->getRecordCount(); ++r)
            active += row(r)->pDown && row(r)->pDown->m_bBusy ? 1 : 0;
        return active;
    }
    // The song information's address to the row's downloader, as the playback answer hands it
    // (the test removes the route when done).
    void routeSongInformation()
    {
        m_client->setRoute(
            HTTPREQUEST_TYPE_ID, this,
            [](const HttpAnswer &a) {
                QDomDocument doc;
                doc.setContent(a.text);
                if (auto *d = qobject_cast<httpDown *>(a.waiter))
                    d->dealwithIDResponse(doc.documentElement().firstChildElement("wma").text());
            },
            [](const HttpAnswer &a) {
                if (auto *d = qobject_cast<httpDown *>(a.waiter))
                    d->dealwithNetReponseErr();
            });
    }
    // The page's action lock, set by the last action, has run out.
    bool waitForTheLock() const
    {
        return QTest::qWaitFor([this] { return !m_page->isBusy(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logs.isValid());
        g_sLogDir = m_logs.path();
        g_sAppDir = m_logs.path();
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        for (int song = 0; song < 4; ++song) {
            m_songs << songBytes(song);
            m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/%1.mp3").arg(song).toUtf8(),
                             m_songs.last(), "audio/mpeg");
        }
        httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));
        m_savedMax = g_nMaxDownloads;
        if (!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
            const QString path = m_logs.filePath(QStringLiteral("covered.mp3"));
            QVERIFY(coversongs::makeCoveredSong(path, 2.5, QStringLiteral("标签歌手"),
                                                QStringLiteral("标签专辑")));
            m_covered = readFile(path);
            QVERIFY(m_covered.size() > 1000000);
            m_fake.serveFile(FakeHost::Files, "/mp3/covered.mp3", m_covered, "audio/mpeg");
        }
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_folders.m_sDownDir = m_root->filePath(QStringLiteral("down"));
        m_folders.m_sCacheDir = m_root->filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkpath(m_folders.m_sDownDir));
        QVERIFY(QDir().mkpath(m_folders.m_sCacheDir));
        m_installedFolders.emplace(&m_folders);
        m_library = std::make_unique<LibrarySeam>();
        m_installedLibrary.emplace(m_library.get());
        m_fake.clearFaults();
        m_fake.clearRequests();
        g_bMainUrlOk = true; // absolute addresses: no URL index first
        g_nMaxDownloads = 2;
        g_nDownNameFormat = 0;
        m_client = new ServiceClient;
        g_phttpHandler = m_client;
        m_page = std::make_unique<downloadWgt>();
    }

    void cleanup()
    {
        m_page.reset();
        g_phttpHandler = nullptr;
        delete m_client;
        m_installedLibrary.reset();
        m_library.reset();
        m_installedFolders.reset();
        g_nMaxDownloads = m_savedMax;
    }

    // The page's own timers that run now (its downloaders' are theirs).
    QStringList runningTimers() const
    {
        QStringList running;
        for (const QTimer *timer : m_page->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) {
            if (timer->isActive())
                running << timer->objectName();
        }
        return running;
    }

    // Also: the page ticks for its progress only while a row downloads.
    void theQueueKeepsToItsLimit()
    {
        QCOMPARE(runningTimers(), QStringList());
        // The first two hold their transfers until released.
        m_fake.setFault(FakeHost::Files, "/mp3/0.mp3", FakeFault::stallAfter(20000));
        m_fake.setFault(FakeHost::Files, "/mp3/1.mp3", FakeFault::stallAfter(20000));
        for (int song = 0; song < 3; ++song)
            queue(song);
        QCOMPARE(m_page->getRecordCount(), 3);
        QCOMPARE(m_page->curDowningCount(), 2);
        QVERIFY(row(2)->queued);
        QVERIFY(!row(2)->pDown);
        QVERIFY(m_page->findChild<QWidget *>(QStringLiteral("downloadWgtm_wNotEmpty"))
                    ->isVisibleTo(m_page.get()));
        KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(down(QStringLiteral("歌手 - 歌0.vyd"))).size() > 0,
                                    kDownloadMs);
        QVERIFY(m_fake.requestsTo(FakeHost::Files, "/mp3/2.mp3").isEmpty());
        QVERIFY(runningTimers().contains(QStringLiteral("downloadWgt_progressTick")));

        m_fake.clearFaults();
        m_fake.releaseStalls();
        KVR_TRY_VERIFY_WITH_TIMEOUT(joined(0) && joined(1) && joined(2), kDownloadMs);
        QCOMPARE(m_page->curDowningCount(), 0);
        KVR_TRY_COMPARE(runningTimers().join(QLatin1Char(',')), QString());
        for (int song = 0; song < 3; ++song) {
            QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌%1.mp3").arg(song))), m_songs.at(song));
            // In the library, linked to the row.
            QVERIFY(row(song)->pLocalSong);
            QCOMPARE(row(song)->pLocalSong->filepathname, down(QStringLiteral("歌手 - 歌%1.mp3").arg(song)));
        }
        QCOMPARE(m_library->kept.size(), 3);
        QVERIFY(g_listLocalSongs.isEmpty());
    }

    // A failure ends its row with the network-error text and gives its place to the next row;
    // the stall is the downloader's own (its time-out is tested with it).
    void aFailedRowMakesRoomForTheNext_data()
    {
        QTest::addColumn<int>("kind"); // 0 404, 1 500, 2 cut
        QTest::newRow("404") << 0;
        QTest::newRow("500") << 1;
        QTest::newRow("cut") << 2;
    }
    void aFailedRowMakesRoomForTheNext()
    {
        QFETCH(int, kind);
        g_nMaxDownloads = 1;
        // The probe gets a good answer; the transfer after it fails.
        const FakeFault fault = kind == 0   ? FakeFault::errorStatus(404)
                                : kind == 1 ? FakeFault::errorStatus(500)
                                            : FakeFault::cutAfter(50000);
        m_fake.setFault(FakeHost::Files, "/mp3/0.mp3", FakeFault(fault));
        queue(0);
        queue(1);
        QVERIFY(row(1)->queued);
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(1)->fin, kDownloadMs);
        QVERIFY(!row(0)->fin);
        QCOMPARE(row(0)->status, QStringLiteral("网络错误"));
        QCOMPARE(m_page->curDowningCount(), 0);
        QVERIFY(!QFile::exists(down(QStringLiteral("歌手 - 歌0.mp3"))));
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌1.mp3"))), m_songs.at(1));
    }

    // The song asked for again after its row failed (or was paused) starts in that row, from the
    // bytes already on disk, or waits for a place; a row under way or waiting is left as it is.
    void aSongAskedForAgainRestartsItsRow_data()
    {
        // 0 the song information fails, 1 the transfer is cut, 2 paused, 3 finished, its file gone
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("placeTaken");
        QTest::newRow("song information failed") << 0 << false;
        QTest::newRow("song information failed, no free place") << 0 << true;
        QTest::newRow("transfer cut") << 1 << false;
        QTest::newRow("paused") << 2 << false;
        QTest::newRow("finished, its file gone") << 3 << false;
    }
    void aSongAskedForAgainRestartsItsRow()
    {
        QFETCH(int, how);
        QFETCH(bool, placeTaken);
        g_nMaxDownloads = 1;
        routeSongInformation();
        m_fake.setAnswer(FakeHost::Site, "/html/pxml/1/100.xml",
                         FakeAnswer::xml("<song><wma>${files}/mp3/0.mp3</wma></song>"));
        const auto again = [this] {
            m_page->downTheSong(QString(), QStringLiteral("歌0"), QStringLiteral("歌手"), QString(),
                                QString(), QString(), QStringLiteral("100"));
        };
        if (how == 0)
            m_fake.setFault(FakeHost::Site, "/html/pxml/*", FakeFault::errorStatus(500));
        else if (how != 3)
            m_fake.setFault(FakeHost::Files, "/mp3/0.mp3",
                            how == 1 ? FakeFault::cutAfter(50000) : FakeFault::stallAfter(50000));
        again();
        if (how == 2) {
            KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(down(QStringLiteral("歌手 - 歌0.vyd"))).size() > 0,
                                        kDownloadMs);
            m_page->allStopDown();
            QVERIFY(row(0)->stopped);
        } else if (how == 3) {
            KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin, kDownloadMs);
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_page->curDowningCount(), 0, kDownloadMs);
            QVERIFY(QFile::remove(down(QStringLiteral("歌手 - 歌0.mp3"))));
        } else {
            KVR_TRY_COMPARE_WITH_TIMEOUT(row(0)->status, QStringLiteral("网络错误"), kDownloadMs);
        }
        QCOMPARE(m_page->curDowningCount(), 0);
        const qint64 partial = QFileInfo(down(QStringLiteral("歌手 - 歌0.vyd"))).size();
        // A cut keeps what reached the file before it, which may be nothing on a busy machine.
        if (how != 1)
            QCOMPARE(partial > 0, how == 2);
        m_fake.clearFaults();
        m_fake.releaseStalls();
        m_fake.clearRequests();
        if (placeTaken) {
            m_fake.setFault(FakeHost::Files, "/mp3/1.mp3", FakeFault::stallAfter(20000));
            queue(1);
        }

        again();
        QCOMPARE(m_page->getRecordCount(), placeTaken ? 2 : 1);
        QCOMPARE(m_page->curDowningCount(), 1);
        QCOMPARE(row(0)->queued, placeTaken);
        // A second ask while it runs or waits changes nothing.
        again();
        QCOMPARE(m_page->curDowningCount(), 1);
        QCOMPARE(activeRows(), 1);
        if (placeTaken) {
            m_fake.clearFaults();
            m_fake.releaseStalls();
        }
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin, kDownloadMs);
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌0.mp3"))), m_songs.at(0));
        const QList<FakeRequest> transfers = m_fake.requestsTo(FakeHost::Files, "/mp3/0.mp3");
        QVERIFY(!transfers.isEmpty());
        QCOMPARE(transfers.last().header("Range"),
                 partial > 0 ? "bytes=" + QByteArray::number(partial) + "-" : QByteArray());
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_page->curDowningCount(), 0, kDownloadMs);
        m_client->removeRoute(HTTPREQUEST_TYPE_ID);
    }

    // A waiting row that cannot start when its turn comes (its song meanwhile on disk) hands the
    // place to the row after it instead of leaving the queue standing.
    void aWaitingRowThatCannotStartPassesItsPlaceOn()
    {
        g_nMaxDownloads = 1;
        m_fake.setFault(FakeHost::Files, "/mp3/0.mp3", FakeFault::stallAfter(20000));
        for (int song = 0; song < 3; ++song)
            queue(song);
        QVERIFY(row(1)->queued && row(2)->queued);
        QFile onDisk(down(QStringLiteral("歌手 - 歌1.mp3")));
        QVERIFY(onDisk.open(QIODevice::WriteOnly) && onDisk.write(m_songs.at(1)) == m_songs.at(1).size());
        onDisk.close();

        m_fake.clearFaults();
        m_fake.releaseStalls();
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin && row(2)->fin, kDownloadMs);
        QVERIFY(row(1)->fin);
        QVERIFY(m_fake.requestsTo(FakeHost::Files, "/mp3/1.mp3").isEmpty());
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌2.mp3"))), m_songs.at(2));
        QCOMPARE(m_page->curDowningCount(), 0);
    }

    void aSongInTheStreamCacheIsCopied()
    {
        const QByteArray cached = songBytes(9);
        QFile cache(g_cachedSongPath(m_folders.m_sCacheDir, QStringLiteral("歌手 - 歌2")));
        QVERIFY(cache.open(QIODevice::WriteOnly) && cache.write(cached) == cached.size());
        cache.close();
        queue(2);
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin, kDownloadMs);
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌2.mp3"))), cached);
        // At most the probe asked for the song's headers; no transfer went out.
        for (const FakeRequest &request : m_fake.requestsTo(FakeHost::Files, "/mp3/2.mp3"))
            QCOMPARE(request.header("Range"), QByteArray());
        QVERIFY(m_fake.requestsTo(FakeHost::Files, "/mp3/2.mp3").size() <= 1);
        QCOMPARE(m_page->curDowningCount(), 0);
    }

    // The probe follows the song-file host's redirect by the one rule of a song's redirects (any of
    // the five statuses, a relative address too), as the song's stream does; another host's
    // redirect is the row's failure, as it is the stream's.
    void theProbeFollowsARedirect_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location"); // "${files}": the song-file host's own address
        QTest::addColumn<bool>("songFileHost");   // the probed host is the song-file host
        QTest::newRow("302") << 302 << QByteArray("${files}/mp3/0.mp3") << true;
        QTest::newRow("301, a relative address") << 301 << QByteArray("/mp3/0.mp3") << true;
        QTest::newRow("308") << 308 << QByteArray("${files}/mp3/0.mp3") << true;
        QTest::newRow("not the song-file host") << 302 << QByteArray("${files}/mp3/0.mp3") << false;
    }
    void theProbeFollowsARedirect()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(bool, songFileHost);
        const auto restoreHost =
            qScopeGuard([] { httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example")); });
        if (songFileHost)
            httpDown::setSongFileHost(files(QString()));
        // Two probes in flight at once, each starting its own row.
        m_fake.setFault(FakeHost::Files, "/moved/0.mp3", FakeFault::redirect(location, status));
        queue(0, files(QStringLiteral("/moved/0.mp3")));
        queue(1);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_page->curDowningCount(), 0, kDownloadMs);
        QCOMPARE(row(0)->fin, songFileHost);
        QVERIFY(row(1)->fin);
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌0.mp3"))),
                 songFileHost ? m_songs.at(0) : QByteArray());
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌1.mp3"))), m_songs.at(1));
        // The song-file host is asked once by the probe; the downloader goes on from where the
        // probe was sent.
        if (songFileHost)
            QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/moved/0.mp3").size(), 1);
        else
            QCOMPARE(row(0)->status, QStringLiteral("网络错误"));
        // Each ended downloader went, its row's record stays.
        QVERIFY(!row(0)->pDown && !row(1)->pDown);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_page->findChildren<httpDown *>().size(), 0, kHangMs);
    }

    void stoppedRowsComeBackPausedAndResumeWithRange()
    {
        m_fake.setFault(FakeHost::Files, "/mp3/3.mp3", FakeFault::stallAfter(60000));
        queue(3);
        const QString partialPath = down(QStringLiteral("歌手 - 歌3.vyd"));
        // Under way, part of it on disk.
        KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(partialPath).size() > 0, kDownloadMs);
        m_page->stopAllForQuit();
        QCOMPARE(m_page->curDowningCount(), 0);
        QVERIFY(row(0)->stopped);
        const qint64 partial = QFileInfo(partialPath).size();
        QVERIFY(partial > 0 && partial < m_songs.at(3).size());
        QCOMPARE(row(0)->downloaded, partial);

        // As the library file carries it to the next start.
        _tag_downloadsonginfo_ saved;
        QVERIFY(m_page->getOneRecord(0, saved));
        QVERIFY(!m_page->getOneRecord(1, saved) && !m_page->getOneRecord(-1, saved));
        m_page = std::make_unique<downloadWgt>();
        m_page->addLocalSongRecord(saved);
        QVERIFY(row(0)->stopped && !row(0)->fin && !row(0)->pDown);
        QCOMPARE(row(0)->progress, saved.progress);
        QCOMPARE(row(0)->downloaded, partial);

        m_fake.clearFaults();
        m_fake.releaseStalls();
        m_fake.clearRequests();
        m_page->allStartDown();
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin, kDownloadMs);
        const QList<FakeRequest> transfers = m_fake.requestsTo(FakeHost::Files, "/mp3/3.mp3");
        QCOMPARE(transfers.size(), 1);
        QCOMPARE(transfers.last().header("Range"), "bytes=" + QByteArray::number(partial) + "-");
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌3.mp3"))), m_songs.at(3));
    }

    // One click backs one box: the paused rows 全部开始 resumes, which cannot save their files (the
    // download folder gone from under them), put up one box between them; the others are logged.
    void rowsOfOneClickShareOneBox()
    {
        for (int song = 0; song < 3; ++song) {
            m_fake.setFault(FakeHost::Files, QStringLiteral("/mp3/%1.mp3").arg(song).toUtf8(),
                            FakeFault::stallAfter(20000));
            queue(song);
        }
        QVERIFY(row(2)->queued);
        m_page->allStopDown();
        for (int r = 0; r < 3; ++r)
            QVERIFY(row(r)->stopped);
        m_page->changeDownDir(m_root->filePath(QStringLiteral("gone")));
        m_library->calls.clear();
        QVERIFY(waitForTheLock());

        m_page->allStartDown();
        const auto failed = [this] {
            for (int r = 0; r < 3; ++r) {
                if (row(r)->status != QStringLiteral("保存失败") || row(r)->queued || row(r)->pDown)
                    return false;
            }
            return true;
        };
        KVR_TRY_VERIFY_WITH_TIMEOUT(failed(), kDownloadMs);
        const QStringList boxes = m_library->calls.filter(QRegularExpression(QStringLiteral("^box:")));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("box:|不能保存文件 ")), qPrintable(boxes.first()));
    }

    void duplicatesAndFilesAtTheTarget()
    {
        // Already on disk: nothing queued, the user's file untouched.
        QFile mine(down(QStringLiteral("歌手 - 歌0.mp3")));
        QVERIFY(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
        mine.close();
        queue(0);
        QCOMPARE(m_page->getRecordCount(), 0);

        // The same id, or another id with the same singer and title, is refused.
        m_fake.setFault(FakeHost::Files, "/mp3/1.mp3", FakeFault::stallAfter(20000));
        queue(1);
        queue(1);
        m_page->downTheSong(files(QStringLiteral("/mp3/2.mp3")), QStringLiteral("歌1"),
                            QStringLiteral("歌手"), QString(), QString(), QString(), QStringLiteral("999"));
        QCOMPARE(m_page->getRecordCount(), 1);

        // A paused row whose target meanwhile holds a complete file finishes without deleting it.
        m_page->stopAllForQuit();
        QFile complete(down(QStringLiteral("歌手 - 歌1.mp3")));
        QVERIFY(complete.open(QIODevice::WriteOnly) && complete.write(m_songs.at(1)) == m_songs.at(1).size());
        complete.close();
        m_page->startDownTheMISong(m_page->model()->index(0, 0));
        QVERIFY(row(0)->fin);
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌1.mp3"))), m_songs.at(1));
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌0.mp3"))), QByteArray("mine"));
        QCOMPARE(m_page->curDowningCount(), 0);
        m_fake.releaseStalls();
    }

    // A paused row whose whole song is already at its target (a row of the library file, which
    // knows no size yet) finishes with the file's size, and keeps it across a restart.
    void aRowFinishedFromDiskTellsItsSize()
    {
        _tag_downloadsonginfo_ saved = pausedRowOfSong1();
        m_page->addLocalSongRecord(saved);
        QVERIFY(row(0)->size.isEmpty());
        QFile complete(saved.filepathname);
        QVERIFY(complete.open(QIODevice::WriteOnly) && complete.write(m_songs.at(1)) == m_songs.at(1).size());
        complete.close();

        m_page->startDownTheMISong(m_page->model()->index(0, 0));
        QVERIFY(row(0)->fin);
        const QString size =
            QString::number(double(m_songs.at(1).size()) / 1048576.0, 'f', 2) + QStringLiteral(" M");
        QCOMPARE(row(0)->size, size);
        QVERIFY(m_page->getOneRecord(0, saved));
        QCOMPARE(saved.size, size);
        QCOMPARE(m_fake.requestCount(), 0);
    }

    // The refusal knows the rows as they are: a row taken back from the library file refuses its
    // song and its file, a removed row no longer refuses anything, and a row whose start moved
    // its target to another folder leaves its old target to other songs.
    void theDuplicateCheckKeepsUpWithTheRows()
    {
        m_fake.setFault(FakeHost::Files, "/mp3/*", FakeFault::stallAfter(20000));
        _tag_downloadsonginfo_ saved = pausedRowOfSong1();
        m_page->addLocalSongRecord(saved);
        queue(1);
        m_page->downTheSong(files(QStringLiteral("/mp3/2.mp3")), QStringLiteral("歌1"),
                            QStringLiteral("歌手"), QString(), QString(), QString(), QStringLiteral("999"));
        QCOMPARE(m_page->getRecordCount(), 1);

        m_page->listView()->selectionModel()->select(m_page->model()->index(0, 0),
                                                     QItemSelectionModel::Select);
        m_page->delSongfromLocalList();
        QCOMPARE(m_page->getRecordCount(), 0);
        queue(1);
        QCOMPARE(m_page->getRecordCount(), 1);
        QCOMPARE(row(0)->sId, QStringLiteral("101"));

        // The paused row starts again in another folder: its old target is free, its song is not.
        m_page->stopAllForQuit();
        const QString other = m_root->filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        m_page->changeDownDir(other);
        m_page->startDownTheMISong(m_page->model()->index(0, 0));
        QCOMPARE(row(0)->filepathname, other + QStringLiteral("/歌手 - 歌1.mp3"));
        m_page->changeDownDir(m_folders.m_sDownDir);
        m_page->downTheSong(files(QStringLiteral("/mp3/2.mp3")), QStringLiteral("歌1"),
                            QStringLiteral("歌手"), QString(), QString(), QString(), QStringLiteral("999"));
        queue(1);
        QCOMPARE(m_page->getRecordCount(), 2);
        QCOMPARE(row(1)->sId, QStringLiteral("999"));
        m_page->stopAllForQuit();
        m_fake.releaseStalls();
    }

    void fileNamesFollowTheFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("singer first") << 0 << QStringLiteral("歌手 - 歌名.mp3");
        QTest::newRow("title first") << 1 << QStringLiteral("歌名 - 歌手.mp3");
        QTest::newRow("title only") << 2 << QStringLiteral("歌名.mp3");
        QTest::newRow("unknown value") << 7 << QStringLiteral("歌手 - 歌名.mp3");
    }
    void fileNamesFollowTheFormat()
    {
        QFETCH(int, format);
        g_nDownNameFormat = format;
        QTEST(g_downloadNameOf(QStringLiteral("歌名"), QStringLiteral("歌手")), "name");
        // A name from the service never leaves the folder.
        g_nDownNameFormat = 2;
        m_page->downTheSong(QString(), QStringLiteral("../../etc/passwd"), QString(), QString(), QString(),
                            QString(), QStringLiteral("5"));
        QVERIFY(QFileInfo(row(0)->filepathname).absolutePath() ==
                QFileInfo(m_folders.m_sDownDir).absoluteFilePath());
    }

    // A finished song enters the library with the title and singer it was downloaded as, in
    // whatever order the naming format put them in its file's name (the song has no tags).
    void theLibraryTakesTheNamesTheSongWasDownloadedAs_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("singer first") << 0 << QStringLiteral("歌名") << QStringLiteral("歌手 - 歌名.mp3");
        QTest::newRow("title first") << 1 << QStringLiteral("歌名") << QStringLiteral("歌名 - 歌手.mp3");
        QTest::newRow("title only") << 2 << QStringLiteral("歌名") << QStringLiteral("歌名.mp3");
        QTest::newRow("singer first, a dash in the title")
            << 0 << QStringLiteral("A-B") << QStringLiteral("歌手 - A-B.mp3");
    }
    void theLibraryTakesTheNamesTheSongWasDownloadedAs()
    {
        QFETCH(int, format);
        QFETCH(QString, title);
        QFETCH(QString, name);
        g_nDownNameFormat = format;
        m_page->downTheSong(files(QStringLiteral("/mp3/0.mp3")), title, QStringLiteral("歌手"), QString(),
                            QStringLiteral("0.2 M"), QStringLiteral("00:10"), QStringLiteral("100"));
        KVR_TRY_VERIFY_WITH_TIMEOUT(joined(0), kDownloadMs);
        QCOMPARE(readFile(down(name)), m_songs.at(0));
        const _tag_localsonginfo_ *song = row(0)->pLocalSong;
        QVERIFY(song);
        QCOMPARE(song->filepathname, down(name));
        QCOMPARE(song->title, title);
        QCOMPARE(song->artist, QStringLiteral("歌手"));
    }

    void aRowRemovedWhileItsAddressIsAskedForIsLeftAlone()
    {
        // The song information answers late; the row is gone by then.
        m_fake.setFault(FakeHost::Site, "/html/pxml/*", FakeFault::stall(1500));
        routeSongInformation();
        m_page->downTheSong(QString(), QStringLiteral("晴天"), QStringLiteral("周小伦"), QString(), QString(),
                            QString(), QStringLiteral("10000"));
        m_page->downTheSong(QString(), QStringLiteral("雨天"), QStringLiteral("周小伦"), QString(), QString(),
                            QString(), QStringLiteral("10001"));
        g_nMaxDownloads = 1;
        queue(2);
        QCOMPARE(row(0)->status, QStringLiteral("请求中..."));
        QVERIFY(row(2)->queued);
        m_page->listView()->selectionModel()->select(m_page->model()->index(0, 0),
                                                     QItemSelectionModel::Select);
        m_page->delSongfromLocalList();
        QCOMPARE(m_page->getRecordCount(), 2);
        // Its place went on to a waiting row.
        QCOMPARE(m_page->curDowningCount(), 2);
        QCOMPARE(activeRows(), 2);
        m_fake.clearFaults();
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_client->requestsInFlight() == 0, kDownloadMs);
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_page->curDowningCount() == 0, kDownloadMs);
        QVERIFY(!QFile::exists(down(QStringLiteral("周小伦 - 晴天.mp3"))));
        QVERIFY(row(1)->fin);
        m_client->removeRoute(HTTPREQUEST_TYPE_ID);
    }

    void deletingFromDiskTakesOnlyTheRowsOwnFiles()
    {
        queue(0);
        KVR_TRY_VERIFY_WITH_TIMEOUT(joined(0), kDownloadMs);
        _tag_localsonginfo_ *song = row(0)->pLocalSong;
        QVERIFY(song);
        QVERIFY(waitForTheLock());

        // An unfinished row: its partial file goes, a file at its target (another song's) stays.
        m_fake.setFault(FakeHost::Files, "/mp3/1.mp3", FakeFault::stallAfter(20000));
        queue(1);
        KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(down(QStringLiteral("歌手 - 歌1.vyd"))).size() > 0,
                                    kDownloadMs);
        QFile other(down(QStringLiteral("歌手 - 歌1.mp3")));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("other") == 5);
        other.close();

        m_page->listView()->selectionModel()->select(m_page->model()->index(0, 0),
                                                     QItemSelectionModel::Select);
        m_page->listView()->selectionModel()->select(m_page->model()->index(1, 0),
                                                     QItemSelectionModel::Select);
        m_page->delSongPermanent();
        QCOMPARE(m_page->getRecordCount(), 0);
        QVERIFY(!QFile::exists(down(QStringLiteral("歌手 - 歌0.mp3"))));
        QVERIFY(song->bDeleted);
        QVERIFY(!QFile::exists(down(QStringLiteral("歌手 - 歌1.vyd"))));
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌1.mp3"))), QByteArray("other"));
        QCOMPARE(m_page->curDowningCount(), 0);
        m_fake.releaseStalls();
    }

    // A finished song whose file cannot go (a folder stands in its place) keeps its row and its
    // library song, and the user is told; the other chosen song goes with its file.
    void aFileThatCannotBeDeletedKeepsItsRow()
    {
        queue(0);
        queue(1);
        KVR_TRY_VERIFY_WITH_TIMEOUT(joined(0) && joined(1), kDownloadMs);
        QVERIFY(waitForTheLock());
        _tag_localsonginfo_ *stuckSong = row(0)->pLocalSong;
        _tag_localsonginfo_ *goneSong = row(1)->pLocalSong;
        QVERIFY(stuckSong && goneSong);
        const QString stuck = down(QStringLiteral("歌手 - 歌0.mp3"));
        QVERIFY(QFile::remove(stuck));
        QVERIFY(QDir().mkpath(stuck + QStringLiteral("/inside")));

        for (int r : {0, 1})
            m_page->listView()->selectionModel()->select(m_page->model()->index(r, 0),
                                                         QItemSelectionModel::Select);
        m_library->calls.clear();
        m_page->delSongPermanent();
        QCOMPARE(m_page->getRecordCount(), 1);
        QCOMPARE(row(0)->filepathname, stuck);
        QVERIFY(row(0)->fin);
        QVERIFY(!stuckSong->bDeleted);
        QVERIFY(QFileInfo(stuck).isDir());
        QVERIFY(goneSong->bDeleted);
        QVERIFY(!QFileInfo::exists(down(QStringLiteral("歌手 - 歌1.mp3"))));
        QCOMPARE(m_library->calls.filter(QStringLiteral("hint:")),
                 QStringList{QStringLiteral("hint:无法删除文件 歌手 - 歌0.mp3")});
    }

    void theActionLockDropsQuickRepeats()
    {
        m_fake.setFault(FakeHost::Files, "/mp3/0.mp3", FakeFault::stallAfter(20000));
        queue(0);
        m_page->allStopDown();
        QVERIFY(row(0)->stopped);
        QCOMPARE(m_page->curDowningCount(), 0);
        // Within 800 ms start all does nothing; after it, it resumes.
        m_page->allStartDown();
        QVERIFY(row(0)->stopped);
        QVERIFY(m_page->isBusy());
        QVERIFY(waitForTheLock());
        m_page->allStartDown();
        QVERIFY(!row(0)->stopped);
        QCOMPARE(m_page->curDowningCount(), 1);
        m_fake.clearFaults();
        m_fake.releaseStalls();
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin, kDownloadMs);
        QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌0.mp3"))), m_songs.at(0));
    }

    // Starting the selected rows is start all for the selection: each resumes, or waits its turn
    // past the download count, under the same action lock; the others stay as they are.
    void startsTheSelectedRows()
    {
        for (int song = 0; song < 3; ++song) {
            m_fake.setFault(FakeHost::Files, QStringLiteral("/mp3/%1.mp3").arg(song),
                            FakeFault::stallAfter(20000));
            queue(song);
        }
        m_page->allStopDown();
        QVERIFY(row(0)->stopped && row(1)->stopped && row(2)->stopped);
        QCOMPARE(m_page->curDowningCount(), 0);
        const auto select = [this](const QList<int> &rows) {
            QItemSelectionModel *selection = m_page->listView()->selectionModel();
            selection->clearSelection();
            for (int r : rows)
                selection->select(m_page->model()->index(r, 0), QItemSelectionModel::Select);
        };
        select({2, 0});
        // Within the lock of the stop, nothing.
        m_page->startDownSelectedSongs();
        QVERIFY(row(0)->stopped && row(2)->stopped);

        QVERIFY(waitForTheLock());
        m_page->startDownSelectedSongs();
        QVERIFY(m_page->isBusy());
        QVERIFY(!row(0)->stopped && !row(2)->stopped);
        QVERIFY(row(1)->stopped && !row(1)->pDown && !row(1)->queued);
        QCOMPARE(m_page->curDowningCount(), 2);
        QCOMPARE(activeRows(), 2);

        // Again within the lock: row 1 stays stopped; after it, it waits for a place.
        select({1});
        m_page->startDownSelectedSongs();
        QVERIFY(row(1)->stopped && !row(1)->queued);
        QVERIFY(waitForTheLock());
        m_page->startDownSelectedSongs();
        QVERIFY(row(1)->queued);
        QCOMPARE(activeRows(), 2);
        QCOMPARE(m_page->curDowningCount(), 2);

        m_fake.clearFaults();
        m_fake.releaseStalls();
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin && row(1)->fin && row(2)->fin, kDownloadMs);
        for (int song = 0; song < 3; ++song)
            QCOMPARE(readFile(down(QStringLiteral("歌手 - 歌%1.mp3").arg(song))), m_songs.at(song));
    }

    void opensTheFolderAndPlaysFinishedRows()
    {
        QStringList opened;
        QList<QStringList> played;
        auto previousOpener = WgtPlaylistBase::fileManagerOpener();
        auto previousPlayer = downloadWgt::queuePlayer();
        WgtPlaylistBase::fileManagerOpener() = [&opened](const QString &path) { opened << path; };
        downloadWgt::queuePlayer() = [&played](const QStringList &paths) { played << paths; };
        queue(0);
        m_fake.setFault(FakeHost::Files, "/mp3/1.mp3", FakeFault::stallAfter(20000));
        queue(1);
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin, kDownloadMs);
        m_page->playTheSong(m_page->model()->index(1, 0));
        QVERIFY(played.isEmpty());
        m_page->playTheSong(m_page->model()->index(0, 0));
        QCOMPARE(played, (QList<QStringList>{{down(QStringLiteral("歌手 - 歌0.mp3"))}}));
        m_page->listView()->selectionModel()->select(m_page->model()->index(1, 0),
                                                     QItemSelectionModel::Select);
        m_page->listView()->selectionModel()->select(m_page->model()->index(0, 0),
                                                     QItemSelectionModel::Select);
        m_page->playSongfromLocalList();
        QCOMPARE(played.last(), QStringList{down(QStringLiteral("歌手 - 歌0.mp3"))});
        m_page->openLocalDir();
        QCOMPARE(opened, QStringList{down(QStringLiteral("歌手 - 歌1.mp3"))});
        WgtPlaylistBase::fileManagerOpener() = previousOpener;
        downloadWgt::queuePlayer() = previousPlayer;
        m_fake.releaseStalls();
    }

    // A finished song joins the library once its tags, cover and all, have been read on the thread
    // pool: with the pool held, the row is done and the window goes on, and the song joins with
    // the tags' album and the file's length only once the pool answers. A song whose file is
    // already whole at its target (the row started again) takes the same road.
    void aFinishedSongsTagsAreReadAside_data()
    {
        QTest::addColumn<bool>("alreadyOnDisk");
        QTest::newRow("downloaded") << false;
        QTest::newRow("already whole at its target") << true;
    }
    void aFinishedSongsTagsAreReadAside()
    {
        QFETCH(bool, alreadyOnDisk);
        if (m_covered.isEmpty())
            QSKIP("the ffmpeg command makes the song");
        const QString target = down(QStringLiteral("歌手 - 封面歌.mp3"));
        const auto queueCovered = [this] {
            m_page->downTheSong(files(QStringLiteral("/mp3/covered.mp3")), QStringLiteral("封面歌"),
                                QStringLiteral("歌手"), QString(), QString(), QString(),
                                QStringLiteral("300"));
        };
        if (alreadyOnDisk) {
            // A paused row whose complete file came meanwhile (another program, a copy).
            m_fake.setFault(FakeHost::Files, "/mp3/covered.mp3", FakeFault::stallAfter(20000));
            queueCovered();
            m_page->allStopDown();
            QVERIFY(row(0)->stopped);
            m_fake.clearFaults();
            m_fake.releaseStalls();
            QFile::remove(target.left(target.size() - 3) + QStringLiteral("vyd"));
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_covered) == m_covered.size());
            file.close();
            QVERIFY(waitForTheLock());
        }
        coversongs::PoolHold hold;
        if (alreadyOnDisk)
            m_page->allStartDown();
        else
            queueCovered();
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin, kDownloadMs);
        QCOMPARE(readFile(target), m_covered);
        // The transfer's end did not read the file: nothing joined, the length is the queued one.
        QVERIFY(!row(0)->pLocalSong);
        QVERIFY(m_library->kept.isEmpty());
        QVERIFY(row(0)->album.isEmpty());

        hold.release();
        KVR_TRY_VERIFY_WITH_TIMEOUT(joined(0), kDownloadMs);
        QCOMPARE(m_library->kept.size(), 1);
        const _tag_localsonginfo_ *song = row(0)->pLocalSong;
        QCOMPARE(song->filepathname, target);
        QCOMPARE(song->title, QStringLiteral("封面歌"));
        QCOMPARE(song->artist, QStringLiteral("歌手"));
        QCOMPARE(song->album, QStringLiteral("标签专辑"));
        QCOMPARE(song->sDur, QStringLiteral("00:02"));
        QCOMPARE(row(0)->album, QStringLiteral("标签专辑"));
        QCOMPARE(row(0)->sDur, QStringLiteral("00:02"));
    }

    // A row removed, or the whole page gone, while its file's tags are read: the answer reaches
    // nothing (the sanitizer watches), the removed song never joins the library, and a row that
    // moved up for a removal above it still gets its own answer.
    void aRowGoneWhileItsTagsAreRead_data()
    {
        QTest::addColumn<QString>("gone"); // "cover row", "row above", "page"
        QTest::newRow("the row goes") << QStringLiteral("cover row");
        QTest::newRow("a row above goes") << QStringLiteral("row above");
        QTest::newRow("the page goes") << QStringLiteral("page");
    }
    void aRowGoneWhileItsTagsAreRead()
    {
        QFETCH(QString, gone);
        if (m_covered.isEmpty())
            QSKIP("the ffmpeg command makes the song");
        coversongs::PoolHold hold;
        const bool coverFirst = gone == QStringLiteral("cover row");
        const auto queueCovered = [this] {
            m_page->downTheSong(files(QStringLiteral("/mp3/covered.mp3")), QStringLiteral("封面歌"),
                                QStringLiteral("歌手"), QString(), QString(), QString(),
                                QStringLiteral("300"));
        };
        if (coverFirst) {
            queueCovered();
            queue(0);
        } else {
            queue(0);
            queueCovered();
        }
        KVR_TRY_VERIFY_WITH_TIMEOUT(row(0)->fin && row(1)->fin, kDownloadMs);
        QVERIFY(waitForTheLock());
        QVERIFY(m_library->kept.isEmpty());
        if (gone == QStringLiteral("page")) {
            m_page.reset();
            hold.release();
            QVERIFY(QThreadPool::globalInstance()->waitForDone(kDownloadMs));
            // The answers, posted by then, find no page.
            QCoreApplication::sendPostedEvents();
            QVERIFY(m_library->kept.isEmpty());
            m_page = std::make_unique<downloadWgt>();
            return;
        }
        m_page->listView()->selectionModel()->select(m_page->model()->index(0, 0),
                                                     QItemSelectionModel::Select);
        m_page->delSongfromLocalList();
        QCOMPARE(m_page->getRecordCount(), 1);
        hold.release();
        KVR_TRY_VERIFY_WITH_TIMEOUT(joined(0), kDownloadMs);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kDownloadMs));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_library->kept.size(), 1);
        QCOMPARE(m_library->kept.first(), row(0)->pLocalSong);
        QCOMPARE(m_library->kept.first()->filepathname, coverFirst
                                                            ? down(QStringLiteral("歌手 - 歌0.mp3"))
                                                            : down(QStringLiteral("歌手 - 封面歌.mp3")));
        QCOMPARE(m_library->kept.first()->album,
                 coverFirst ? QStringLiteral("未知专辑") : QStringLiteral("标签专辑"));
    }
};

KVR_TEST_MAIN(TestDownloadPage)
#include "tst_downloadpage.moc"
