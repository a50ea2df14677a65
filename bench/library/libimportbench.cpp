// How long the library's import takes over a folder tree of 5,000 tagged mp3 files (importFolder:
// the walk, the reading on worker threads, the records and the hand-over to a library that keeps
// them), beside a bare single-threaded TagLib pass that reads the same four values (FileRef with
// audio properties: title, artist, album, length) from the same files in the same run. The ratio is
// TagLib's time over ours: 1 is as fast as TagLib, the aim is at least 0.7. Also printed: the
// largest gap between two ticks of a 10 ms timer on the GUI thread during the imports (the aim is
// at most 100 ms), and the songs, seconds and tag characters each pass read, to show the same work
// was done: the library takes the title from the file name (the player's tag rules), so its count
// is the smaller.
//
// The files are copies of a few ffmpeg tones, each copy tagged anew with TagLib, so no two files
// carry the same tags; 10 folders of 100 songs, each with 4 subfolders of 100. They are read once
// before the clock starts, so every pass finds them in the page cache. Needs a display (Xvfb, or
// QT_QPA_PLATFORM=offscreen, which is taken when there is none): the import shows its progress
// dialog. Usage: libimportbench [runs]   (default 3; each time is the median, the gap the largest).
// Build it in a release build for meaningful figures.

#include "BenchDisplay.h"
#include "BenchSongs.h"
#include "BenchTiming.h"
#include "library/LocalSongImporter.h"
#include "services/core/LocalSongInfo.h"
#include "services/seams/LoggingMainWindowSeam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kTopFolders = 10;
constexpr int kSubfolders = 4;
constexpr int kSongsPerFolder = 100;
constexpr int kFiles = kTopFolders * (1 + kSubfolders) * kSongsPerFolder;

using benchsongs::Totals;
using benchtiming::median;

// The tree under root; the songs in the order the import walks them.
QStringList makeTree(const QString &root, const QStringList &sources)
{
    QStringList paths;
    int i = 0;
    const auto fill = [&](const QString &folder) {
        if (!QDir().mkpath(folder))
            qFatal("cannot make %s", qPrintable(folder));
        for (int n = 0; n < kSongsPerFolder; ++n, ++i) {
            const QString path = folder + QStringLiteral("/song%1.mp3").arg(n, 3, 10, QLatin1Char('0'));
            if (!benchsongs::makeSong(sources.at(i % sources.size()), path, i))
                qFatal("cannot make %s", qPrintable(path));
            paths << path;
        }
    };
    for (int top = 0; top < kTopFolders; ++top) {
        const QString folder = root + QStringLiteral("/artist%1").arg(top);
        fill(folder);
        for (int sub = 0; sub < kSubfolders; ++sub)
            fill(folder + QStringLiteral("/album%1").arg(sub));
    }
    return paths;
}

// The library as its pages are, without the pages: it keeps every record handed over.
class KeepingSeam : public LoggingMainWindowSeam
{
public:
    std::vector<std::unique_ptr<_tag_localsonginfo_>> kept;

    void refreshLocalWgts() override
    {
        for (_tag_localsonginfo_ *song : std::as_const(g_listLocalSongs))
            kept.emplace_back(song);
    }
    int execMessageBox(const QString &, const QString &, int) override { return 0; }

    Totals totals() const
    {
        Totals totals;
        for (const auto &song : kept) {
            ++totals.songs;
            const QStringList parts = song->sDur.split(QLatin1Char(':'));
            totals.seconds += parts.value(0).toInt() * 60 + parts.value(1).toInt();
            totals.textLength += song->title.size() + song->artist.size() + song->album.size();
        }
        return totals;
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchdisplay::offscreenWithoutDisplay();
    QApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 3);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    const QStringList tones = benchsongs::makeTones(dir.path());

    const QString root = dir.filePath(QStringLiteral("library"));
    const QStringList paths = makeTree(root, tones);

    KeepingSeam seam;
    g_setMainWindowSeam(&seam);
    QWidget page;
    auto *importer = new LocalSongImporter(&page);

    QElapsedTimer tickClock;
    qint64 lastTick = 0;
    qint64 largestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = tickClock.elapsed();
        largestGap = std::max(largestGap, now - lastTick);
        lastTick = now;
    });
    Totals ours;
    const auto importOnce = [&] {
        seam.kept.clear();
        QEventLoop loop;
        QObject::connect(importer, &LocalSongImporter::imported, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        tickClock.start();
        lastTick = 0;
        ticker.start();
        importer->importFolder(root);
        loop.exec();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        ticker.stop();
        ours = seam.totals();
        return ms;
    };

    // Into the page cache, and the libraries' one-time set-up out of the way.
    Totals taglib = benchsongs::readTagLib(paths);
    importOnce();
    largestGap = 0;

    std::vector<double> taglibTimes;
    std::vector<double> importTimes;
    for (int run = 0; run < runs; ++run) {
        taglibTimes.push_back(benchtiming::timeMs(1, [&] { taglib = benchsongs::readTagLib(paths); }));
        importTimes.push_back(importOnce());
    }
    const double taglibMs = median(taglibTimes);
    const double importMs = median(importTimes);
    g_setMainWindowSeam(nullptr);

    std::printf("%d tagged mp3 files in %d folders (%d runs, medians; %d cores)\n", kFiles,
                kTopFolders * (1 + kSubfolders), runs, QThread::idealThreadCount());
    std::printf(
        "bare TagLib FileRef, 1 thread:  %8.1f ms  %6.1f us a file  (%lld songs, %.0f s, %lld characters)\n",
        taglibMs, taglibMs * 1000 / kFiles, qlonglong(taglib.songs), taglib.seconds,
        qlonglong(taglib.textLength));
    std::printf(
        "importFolder to the hand-over:  %8.1f ms  %6.1f us a file  (%lld songs, %.0f s, %lld characters)\n",
        importMs, importMs * 1000 / kFiles, qlonglong(ours.songs), ours.seconds, qlonglong(ours.textLength));
    std::printf("speed of the import / TagLib's: %8.2f  (aim: at least 0.7)\n", taglibMs / importMs);
    std::printf("largest gap of a 10 ms GUI timer during the imports: %lld ms  (aim: at most 100)\n",
                qlonglong(largestGap));
    return 0;
}
