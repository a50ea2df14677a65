// The window thread on the user's roads of a song whose tag holds a 12 MB cover picture, beside the
// same song without one, both in one run:
//  - a download: from the download page's request (downTheSong) through the probe, the transfer
//    and the file's end to the song's row on the library's all-songs page (本地音乐), with the
//    library's four pages and the library itself wired as the main window wires them;
//  - a drop of five such files from a file manager on the play queue, until the fifth row is in.
// The songs are real mp3 files made with the ffmpeg command (a tone, its tags, and for the covered
// one a JPEG of noise as front cover); the fake web service serves them on a thread of its own, a
// piece every 4 ms (8 MB/s by default). A timer on the window's thread ticks every 2 ms: a stall
// is the longest gap between two ticks, the window's longest piece of work on that road; the single
// longest event the thread delivered at the top of its loop (and to what) is printed beside it for
// the download. A drop's songs are read while the add waits in a nested event loop, which the
// event timing would count whole, so for the drop only the stall tells.
// Needs a display (Xvfb, or QT_QPA_PLATFORM=offscreen, which is taken when there is none) and the
// ffmpeg command. Files are written under TMPDIR. Build it in a release build for meaningful
// figures.
// Usage: coverpathbench [runs, default 5] [cover MB, default 12] [MB/s, default 8]   (each figure
// is the median of the runs; the worst run is printed too)

#include "BenchDisplay.h"
#include "BenchFfmpeg.h"
#include "BenchLibrarySeam.h"
#include "BenchTimedApplication.h"
#include "BenchTiming.h"
#include "FakeWebService.h"
#include "audio/kvraudio.h"
#include "library/LocalLibrary.h"
#include "library/LocalSongList.h"
#include "library/WgtLocalAllSong.h"
#include "library/WgtLocalDir.h"
#include "library/WgtLocalLists.h"
#include "library/WgtLocalSinger.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/downloadWgt.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/core/SongFileInfo.h"
#include "services/downloads/DownloadSongInfo.h"
#include "services/downloads/httpDown.h"
#include "services/seams/FixedFolderSeam.h"
#include "services/seams/LoggingMainWindowSeam.h"
#include "services/seams/Seam.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kTickMs = 2;
constexpr int kRunTimeoutMs = 300000;
constexpr int kDropped = 5;

using benchtiming::median;

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "coverpathbench: %s\n", qPrintable(why));
    std::exit(1);
}

// The plain song (a 4-minute tone at 128 kb/s, tagged) and the same audio with a JPEG cover of
// about coverMb megabytes: noise, which JPEG cannot shrink, at about 0.73 bytes a pixel.
void makeSongs(const QString &folder, int coverMb, QString *plain, QString *covered)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        fail(QStringLiteral("the ffmpeg command is needed to make the songs"));
    *plain = folder + QStringLiteral("/plain.mp3");
    *covered = folder + QStringLiteral("/covered.mp3");
    const QString picture = folder + QStringLiteral("/cover.jpg");
    const double pixels = double(coverMb) * 1048576.0 / 0.73;
    const int width = int(std::sqrt(pixels * 4 / 3)) / 16 * 16;
    const int height = int(pixels / width) / 16 * 16;
    const QStringList tags{QStringLiteral("-metadata"), QStringLiteral("title=封面"),
                           QStringLiteral("-metadata"), QStringLiteral("artist=歌手"),
                           QStringLiteral("-metadata"), QStringLiteral("album=专辑")};
    // Minutes for a cover of tens of megabytes on a slow machine.
    constexpr int kMakeMs = 300000;
    const auto ffmpeg = [](const QStringList &args) { return benchsongs::ffmpeg(args, kMakeMs); };
    const bool made =
        ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:duration=240"), QStringLiteral("-ac"),
                           QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                           QStringLiteral("-id3v2_version"), QStringLiteral("3")} +
               tags + QStringList{*plain}) &&
        ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("nullsrc=s=%1x%2,geq=lum='random(1)*255':cb=128:cr=128").arg(width).arg(height),
             QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("1"),
             picture}) &&
        ffmpeg(QStringList{QStringLiteral("-i"), *plain, QStringLiteral("-i"), picture,
                           QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"),
                           QStringLiteral("1:v"), QStringLiteral("-c"), QStringLiteral("copy"),
                           QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                           QStringLiteral("-id3v2_version"), QStringLiteral("3")} +
               tags + QStringList{*covered});
    if (!made)
        fail(QStringLiteral("ffmpeg could not make the songs"));
}

// Ticks on the window's thread; onTick gets the gap since the tick before (or the start) at each.
class Ticks
{
public:
    explicit Ticks(std::function<void(double gapMs)> onTick)
        : m_onTick(std::move(onTick))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { m_onTick(restart()); });
        m_since.start();
        m_timer.start();
    }
    // The gap up to now, and a new one from now.
    double restart()
    {
        const double gap = double(m_since.nsecsElapsed()) / 1e6;
        m_since.start();
        return gap;
    }

private:
    std::function<void(double)> m_onTick;
    QTimer m_timer;
    QElapsedTimer m_since;
};

struct Download
{
    double doneMs = 0;   // request -> the file whole at its place
    double joinedMs = 0; // request -> the song in the library (its tags read)
    double rowMs = 0;    // request -> its row on the all-songs page
    double stallToDoneMs = 0;
    double stallAfterDoneMs = 0;
    double longestEventMs = 0;
    QString longestEvent;
};

// One download of the song at url, from the request to its row in 本地音乐, by pages of its own.
Download download(benchtiming::TimedApplication &app, const QString &url, const QByteArray &song)
{
    QTemporaryDir downloads;
    FixedFolderSeam folders;
    folders.m_sDownDir = downloads.path();
    folders.m_sCacheDir = downloads.filePath(QStringLiteral("cache"));
    ScopedSeam<FolderSeam> installedFolders(&folders);

    WgtLocalAllSong allSongs;
    WgtLocalSinger singers;
    WgtLocalLists albums;
    WgtLocalDir dirs;
    LocalLibrary library(&allSongs, &singers, &albums, &dirs);
    LibrarySeam seam;
    seam.library = &library;
    ScopedSeam<MainWindowSeam> installedSeam(&seam);
    allSongs.resize(900, 600);
    allSongs.show();
    albums.resize(900, 600);
    albums.show();
    downloadWgt *page = albums.downloadPage();
    QCoreApplication::processEvents();

    Download figures;
    QEventLoop loop;
    QTimer::singleShot(kRunTimeoutMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    const auto now = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };
    Ticks ticks([&](double gap) {
        // The gap that ends at the tick which first sees the file whole holds the transfer's last
        // event: it counts for the transfer.
        double &stall = figures.doneMs == 0 ? figures.stallToDoneMs : figures.stallAfterDoneMs;
        stall = std::max(stall, gap);
        const _tag_downloadDelegate_ *record = page->recordOf(0);
        if (figures.doneMs == 0 && record && record->fin)
            figures.doneMs = now();
        if (figures.joinedMs == 0 && record && record->pLocalSong)
            figures.joinedMs = now();
        if (allSongs.songList()->rowCount() > 0) {
            figures.rowMs = now();
            loop.quit();
        }
    });
    app.longest = {};
    clock.start();
    ticks.restart();
    page->downTheSong(url, QStringLiteral("封面"), QStringLiteral("歌手"), QString(), QString(), QString(),
                      QStringLiteral("1"));
    loop.exec();
    figures.longestEventMs = app.longest.ms;
    figures.longestEvent = app.longest.what;
    if (figures.rowMs == 0)
        fail(QStringLiteral("%1 did not reach the library's page").arg(url));
    const QString path = downloads.filePath(QStringLiteral("歌手 - 封面.mp3"));
    if (benchtiming::readWholeFile(path) != song)
        fail(QStringLiteral("%1 is not the song served").arg(path));
    // The tags and the length were read, not taken from a file that did not open.
    const _tag_localsonginfo_ *joined = page->recordOf(0)->pLocalSong;
    if (joined->album != QStringLiteral("专辑") || joined->sDur != QStringLiteral("04:00"))
        fail(QStringLiteral("%1 joined the library as %2, %3").arg(path, joined->album, joined->sDur));
    return figures;
}

struct Drop
{
    double rowsMs = 0; // drop -> the fifth row in
    double stallMs = 0;
    double dropEventMs = 0; // the drop event itself
};

// Five copies of song dropped on a play queue of its own.
Drop drop(const QString &song, const QString &folder)
{
    QList<QUrl> urls;
    for (int i = 1; i <= kDropped; ++i) {
        const QString copy = folder + QStringLiteral("/歌手 - 第%1首.mp3").arg(i);
        QFile::remove(copy);
        if (!QFile::copy(song, copy))
            fail(QStringLiteral("cannot copy %1").arg(song));
        urls << QUrl::fromLocalFile(copy);
    }
    WgtPlaylistAll queue;
    queue.resize(700, 500);
    queue.show();
    QCoreApplication::processEvents();

    Drop figures;
    QEventLoop loop;
    QTimer::singleShot(kRunTimeoutMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    bool dropped = false;
    Ticks ticks([&](double gap) {
        if (dropped)
            figures.stallMs = std::max(figures.stallMs, gap);
        if (queue.rowCount() == kDropped) {
            figures.rowsMs = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Posted, as a drop from another program arrives; its own event counts in the stall.
    QTimer::singleShot(0, &queue, [&] {
        clock.start();
        ticks.restart();
        dropped = true;
        QCoreApplication::sendEvent(&queue, &enter);
        QElapsedTimer handled;
        handled.start();
        QCoreApplication::sendEvent(&queue, &event);
        figures.dropEventMs = double(handled.nsecsElapsed()) / 1e6;
    });
    loop.exec();
    if (figures.rowsMs == 0)
        fail(QStringLiteral("the drop of %1 gave %2 rows").arg(song).arg(queue.rowCount()));
    for (int row = 0; row < kDropped; ++row) {
        const _tag_playlistsonginfo_ *info = g_songInfo(queue.model()->item(row));
        if (!info || info->sAlbumName != QStringLiteral("专辑") || info->Duartion != QStringLiteral("04:00"))
            fail(QStringLiteral("a dropped row of %1 shows no tags").arg(song));
    }
    return figures;
}

template <typename Figures> double worst(const std::vector<Figures> &all, double Figures::*field)
{
    double most = 0;
    for (const Figures &figures : all)
        most = std::max(most, figures.*field);
    return most;
}

template <typename Figures> double middle(const std::vector<Figures> &all, double Figures::*field)
{
    std::vector<double> values;
    for (const Figures &figures : all)
        values.push_back(figures.*field);
    return median(values);
}

} // namespace

int main(int argc, char **argv)
{
    benchdisplay::offscreenWithoutDisplay();
    benchtiming::TimedApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 5);
    const int coverMb = std::max(1, argc > 2 ? QByteArray(argv[2]).toInt() : 12);
    const int rateMb = std::max(1, argc > 3 ? QByteArray(argv[3]).toInt() : 8);

    QTemporaryDir work;
    g_sLogDir = work.filePath(QStringLiteral("logs"));
    g_sAppDir = work.path();
    g_sDataDir = work.filePath(QStringLiteral("data"));
    QDir().mkpath(g_sLogDir);
    QDir().mkpath(g_sDataDir);
    g_bMainUrlOk = true; // absolute addresses: no URL index first
    // Not the service's host: no pre-request and no credentials, as for any other song address.
    httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));

    QString plainPath, coveredPath;
    makeSongs(work.path(), coverMb, &plainPath, &coveredPath);
    const QByteArray plain = benchtiming::readWholeFile(plainPath);
    const QByteArray covered = benchtiming::readWholeFile(coveredPath);

    FakeWebService service;
    if (!service.start(false))
        fail(QStringLiteral("the fake service did not start"));
    FakeHttpConnection::RawBehaviour paced;
    paced.dripMs = 4;
    paced.dripBytes = std::max(1, rateMb * 1024 * 1024 / 250);
    for (const auto &[path, bytes] : {std::pair{QStringLiteral("/mp3/covered.mp3"), &covered},
                                      std::pair{QStringLiteral("/mp3/plain.mp3"), &plain}}) {
        service.serveFile(FakeHost::Files, path, *bytes, "audio/mpeg");
        service.setRawBehaviour(FakeHost::Files, path, paced);
    }
    const QString coveredUrl = service.baseUrl(FakeHost::Files) + QStringLiteral("/mp3/covered.mp3");
    const QString plainUrl = service.baseUrl(FakeHost::Files) + QStringLiteral("/mp3/plain.mp3");
    const QString dropFolder = work.filePath(QStringLiteral("dropped"));
    QDir().mkpath(dropFolder);

    // Once each unmeasured: the first connection, the network library's and the pages' set-up.
    download(app, coveredUrl, covered);
    download(app, plainUrl, plain);
    drop(coveredPath, dropFolder);
    std::vector<Download> coveredDownloads, plainDownloads;
    std::vector<Drop> coveredDrops, plainDrops;
    for (int run = 0; run < runs; ++run) {
        // Alternating which goes first, so neither always runs on a warmer machine.
        const bool coverFirst = run % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool cover = (turn == 0) == coverFirst;
            (cover ? coveredDownloads : plainDownloads)
                .push_back(download(app, cover ? coveredUrl : plainUrl, cover ? covered : plain));
            (cover ? coveredDrops : plainDrops).push_back(drop(cover ? coveredPath : plainPath, dropFolder));
        }
        const Download &a = coveredDownloads.back();
        const Download &b = plainDownloads.back();
        std::printf("run %d: download with cover: stall %.1f / %.1f ms, event %.1f ms (%s); without: stall "
                    "%.1f / %.1f ms, event %.1f ms; drop with cover: stall %.1f ms; without: %.1f ms\n",
                    run + 1, a.stallToDoneMs, a.stallAfterDoneMs, a.longestEventMs,
                    qPrintable(a.longestEvent), b.stallToDoneMs, b.stallAfterDoneMs, b.longestEventMs,
                    coveredDrops.back().stallMs, plainDrops.back().stallMs);
    }
    service.stop();

    std::printf("\nA %.1f MB song with a %.1f MB cover, beside the same %.1f MB song without one, at %d MB/s "
                "(%d runs; median, worst in brackets; stalls are the longest gaps between %d ms ticks):\n",
                double(covered.size()) / 1048576.0, double(covered.size() - plain.size()) / 1048576.0,
                double(plain.size()) / 1048576.0, rateMb, runs, kTickMs);
    const struct
    {
        const char *name;
        double Download::*field;
    } downloadRows[] = {{"download: request -> file whole (ms)", &Download::doneMs},
                        {"download: request -> song in the library (ms)", &Download::joinedMs},
                        {"download: request -> row in 本地音乐 (ms)", &Download::rowMs},
                        {"download: stall, request -> file whole seen (ms)", &Download::stallToDoneMs},
                        {"download: stall, file whole -> row (ms)", &Download::stallAfterDoneMs},
                        {"download: longest event, whole road (ms)", &Download::longestEventMs}};
    std::printf("  %-52s %20s %20s\n", "", "with the cover", "without");
    for (const auto &row : downloadRows)
        std::printf("  %-52s %10.1f (%7.1f) %10.1f (%7.1f)\n", row.name, middle(coveredDownloads, row.field),
                    worst(coveredDownloads, row.field), middle(plainDownloads, row.field),
                    worst(plainDownloads, row.field));
    const struct
    {
        const char *name;
        double Drop::*field;
    } dropRows[] = {{"drop of five: the drop event (ms)", &Drop::dropEventMs},
                    {"drop of five: drop -> fifth row (ms)", &Drop::rowsMs},
                    {"drop of five: stall (ms)", &Drop::stallMs}};
    for (const auto &row : dropRows)
        std::printf("  %-52s %10.1f (%7.1f) %10.1f (%7.1f)\n", row.name, middle(coveredDrops, row.field),
                    worst(coveredDrops, row.field), middle(plainDrops, row.field),
                    worst(plainDrops, row.field));
    QString worstEvent;
    double worstEventMs = 0;
    for (const Download &figures : coveredDownloads) {
        if (figures.longestEventMs > worstEventMs) {
            worstEventMs = figures.longestEventMs;
            worstEvent = figures.longestEvent;
        }
    }
    std::printf("  the longest event with the cover: %s\n", qPrintable(worstEvent));
    // What one read of each file costs the thread that makes it, for the reads still made on the
    // window's thread elsewhere (a network song's length from its local copy).
    const struct
    {
        const char *name;
        std::function<void(const QString &)> read;
    } reads[] = {{"one read: g_readSongFile (ms)", [](const QString &path) { g_readSongFile(path); }},
                 {"one read: g_getSongDuration (ms)", [](const QString &path) { g_getSongDuration(path); }},
                 {"one read: g_getSongTag (ms)", [](const QString &path) {
                      QString title, artist, album;
                      g_getSongTag(path, title, artist, album);
                  }}};
    // The stream reads open a stream on the silent device.
    const bool audio = BASS_Init(0, 44100, 0, nullptr, nullptr);
    for (const auto &row : reads)
        std::printf("  %-52s %10.1f           %10.1f\n", row.name,
                    benchtiming::timeMs(runs, [&] { row.read(coveredPath); }),
                    benchtiming::timeMs(runs, [&] { row.read(plainPath); }));
    if (audio)
        BASS_Free();
    std::printf("aim: every stall and event below 50 ms with the cover\n");
    return 0;
}
