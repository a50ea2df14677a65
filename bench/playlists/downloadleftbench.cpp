// What finished downloads leave behind in the player: the process's threads and resident memory
// before a hundred song downloads, when the last has ended, and after the player has sat idle,
// beside the same download page that downloads nothing over the same time.
//  (a) the page: the songs handed to the download page at once (downTheSongs), which runs as many
//      at a time as the download count allows (the program's default unless told), until every
//      row is finished and its file checked byte for byte;
//  (b) none: the same page, shown as long, with no song.
// Each side runs in a process of its own (this program started again with "page" or "none"), so
// neither inherits the other's threads or heap. The songs come from the fake web service, which
// runs as the fakeservice-server program and is not counted. A finished download should leave
// nothing but its row: the figures of (a) after the idle wait should be those of (b). Beside them,
// the memory once malloc_trim has handed back what the allocator holds free: what is left then is
// held by the program.
// Needs a display (Xvfb, or QT_QPA_PLATFORM=offscreen, which is taken when there is none). Files
// are written under TMPDIR.
// Usage: downloadleftbench [songs] [MB per song] [idle seconds] [downloads at once]
//        (defaults 100, 4, 5 and the program's own; printed, never asserted)

#include "BenchDisplay.h"
#include "BenchMemory.h"
#include "BenchSongService.h"
#include "playlists/downloadWgt.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/downloads/httpDown.h"
#include "services/seams/FixedFolderSeam.h"
#include "services/seams/Seam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kRunTimeoutMs = 600000;

struct Point
{
    long threads = 0;
    long rssKiB = 0;
};

Point now()
{
    return Point{benchmemory::statusKiB("Threads"), benchmemory::statusKiB("VmRSS")};
}

// The event loop runs for ms, as the idle player's would.
void idle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One side, in this process: prints "points: <threads> <KiB> x 3" (before, at the end, after the
// idle wait) and the time the downloads took.
int runSide(bool download, const QString &base, int songs, int songMb, int idleSeconds, int atOnce)
{
    QTemporaryDir root;
    FixedFolderSeam folders;
    folders.m_sDownDir = root.filePath(QStringLiteral("down"));
    folders.m_sCacheDir = root.filePath(QStringLiteral("cache"));
    QDir().mkpath(folders.m_sDownDir);
    QDir().mkpath(folders.m_sCacheDir);
    ScopedSeam<FolderSeam> installed(&folders);
    g_sLogDir = root.filePath(QStringLiteral("logs"));
    g_sAppDir = root.path();
    QDir().mkpath(g_sLogDir);
    if (atOnce > 0)
        g_nMaxDownloads = atOnce;
    g_bMainUrlOk = true; // absolute addresses: no URL index first
    g_nDownNameFormat = 0;
    // Not the service's host: no pre-request, as for any other song address.
    httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));

    auto page = std::make_unique<downloadWgt>();
    page->resize(760, 480);
    page->show();
    idle(1000);
    const Point before = now();

    QElapsedTimer clock;
    clock.start();
    if (download) {
        QList<DownloadRequest> requests;
        for (int song = 0; song < songs; ++song)
            requests.append({base + QStringLiteral("/mp3/%1.mp3").arg(song), QStringLiteral("歌%1").arg(song),
                             QStringLiteral("歌手"), QString(), QString(), QStringLiteral("04:20"),
                             QString::number(100 + song)});
        page->downTheSongs(requests);
        const auto finished = [&page] {
            for (int row = 0; row < page->getRecordCount(); ++row) {
                if (!page->recordOf(row)->fin && page->recordOf(row)->status != QStringLiteral("网络错误"))
                    return false;
            }
            return page->curDowningCount() == 0;
        };
        while (!finished() && clock.elapsed() < kRunTimeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QByteArray song = benchsongs::makeSong(0, qsizetype(songMb) * 1024 * 1024);
        for (int row = 0; row < songs; ++row) {
            if (!page->recordOf(row)->fin)
                qFatal("row %d did not finish (%s)", row, qPrintable(page->recordOf(row)->status));
            QFile file(folders.m_sDownDir + QStringLiteral("/歌手 - 歌%1.mp3").arg(row));
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != song)
                qFatal("%s is not the song served", qPrintable(file.fileName()));
        }
    } else {
        idle(1000);
    }
    const double downloadMs = double(clock.nsecsElapsed()) / 1e6;
    // Whatever the last row's end posted has run.
    idle(100);
    const Point ended = now();
    idle(idleSeconds * 1000);
    const Point after = now();
    // What of the rest the allocator holds free rather than the program live.
    ::malloc_trim(0);
    const Point trimmed = now();
    std::printf("points: %ld %ld %ld %ld %ld %ld %.0f %ld\n", before.threads, before.rssKiB, ended.threads,
                ended.rssKiB, after.threads, after.rssKiB, downloadMs, trimmed.rssKiB);
    std::fflush(stdout);
    const QList<_tag_localsonginfo_ *> handed = page->downloadedTable().values();
    page.reset();
    qDeleteAll(handed);
    return 0;
}

struct Side
{
    Point before, ended, after;
    double downloadMs = 0;
    long trimmedKiB = 0;
};

Side runChild(const QString &side, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{side} + arguments);
    if (!child.waitForFinished(kRunTimeoutMs + 120000) || child.exitCode() != 0)
        qFatal("the %s side failed", qPrintable(side));
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("points: "))
            continue;
        const QList<QByteArray> f = line.mid(8).split(' ');
        if (f.size() == 8)
            return Side{{f[0].toLong(), f[1].toLong()},
                        {f[2].toLong(), f[3].toLong()},
                        {f[4].toLong(), f[5].toLong()},
                        f[6].toDouble(),
                        f[7].toLong()};
    }
    qFatal("the %s side printed no figures", qPrintable(side));
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    benchdisplay::offscreenWithoutDisplay();
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString side;
    if (!arguments.isEmpty() && (arguments.first() == "page" || arguments.first() == "none"))
        side = arguments.takeFirst();
    const int songs = std::max(1, arguments.value(0).toInt() > 0 ? arguments.value(0).toInt() : 100);
    const int songMb = std::max(1, arguments.value(1).toInt() > 0 ? arguments.value(1).toInt() : 4);
    const int idleSeconds = arguments.size() > 2 ? std::max(0, arguments.value(2).toInt()) : 5;
    const int atOnce = std::max(0, arguments.value(3).toInt());

    if (!side.isEmpty()) {
        const QString base = qEnvironmentVariable("KVR_BENCH_FILES_BASE");
        return runSide(side == "page", base, songs, songMb, idleSeconds, atOnce);
    }

    // Every song has the same bytes under its own address: one fixture for all.
    QTemporaryDir work;
    const QString fixtures = work.filePath(QStringLiteral("fixtures"));
    QDir().mkpath(fixtures);
    const QByteArray song = benchsongs::makeSong(0, qsizetype(songMb) * 1024 * 1024);
    QFile file(QDir(fixtures).filePath(QStringLiteral("song.bin")));
    if (!file.open(QIODevice::WriteOnly) || file.write(song) != song.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    file.close();
    QFile routes(QDir(fixtures).filePath(QStringLiteral("routes.txt")));
    if (!routes.open(QIODevice::WriteOnly) || routes.write("files * /mp3/* range audio/mpeg song.bin\n") <= 0)
        qFatal("cannot write %s", qPrintable(routes.fileName()));
    routes.close();
    QProcess server;
    qputenv("KVR_BENCH_FILES_BASE", benchsongs::startService(server, fixtures).toUtf8());

    const Side none = runChild(QStringLiteral("none"), arguments);
    const Side page = runChild(QStringLiteral("page"), arguments);
    server.terminate();
    server.waitForFinished(5000);

    std::printf("%d songs x %d MB from the fake service on loopback, %s at once; idle wait %d s.\n"
                "Threads and resident memory (MB) of the process: before, when the last download has\n"
                "ended, after the idle wait.\n",
                songs, songMb, atOnce > 0 ? qPrintable(QString::number(atOnce)) : "the default count",
                idleSeconds);
    const struct
    {
        const char *name;
        const Side &side;
    } rows[] = {{"(a) downloads", page}, {"(b) none     ", none}};
    for (const auto &row : rows)
        std::printf(
            "%s  threads %4ld -> %4ld -> %4ld   memory %7.1f -> %7.1f -> %7.1f MB (%.1f MB trimmed)\n",
            row.name, row.side.before.threads, row.side.ended.threads, row.side.after.threads,
            double(row.side.before.rssKiB) / 1024, double(row.side.ended.rssKiB) / 1024,
            double(row.side.after.rssKiB) / 1024, double(row.side.trimmedKiB) / 1024);
    std::printf("left after the idle wait, (a) beyond (b): %+ld threads, %+.1f MB (downloads took %.1f s)\n",
                (page.after.threads - page.before.threads) - (none.after.threads - none.before.threads),
                double((page.after.rssKiB - page.before.rssKiB) - (none.after.rssKiB - none.before.rssKiB)) /
                    1024,
                page.downloadMs / 1000);
    return 0;
}
