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

#include "BenchTiming.h"
#include "library/LocalSongImporter.h"
#include "services/core/LocalSongInfo.h"
#include "services/seams/LoggingMainWindowSeam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kTopFolders = 10;
constexpr int kSubfolders = 4;
constexpr int kSongsPerFolder = 100;
constexpr int kFiles = kTopFolders * (1 + kSubfolders) * kSongsPerFolder;

using benchtiming::median;

bool ffmpeg(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y"),
                              QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error")} +
                      args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A tone as music is usually kept: stereo or mono, constant or variable bit rate, with ID3v2 tags.
bool makeTone(const QString &path, int seconds, const QStringList &options)
{
    return ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)} +
                  options +
                  QStringList{QStringLiteral("-metadata"), QStringLiteral("title=tone"),
                              QStringLiteral("-metadata"), QStringLiteral("artist=tone"), path});
}

// A copy of source with tags of its own.
bool makeSong(const QString &source, const QString &path, int i)
{
    if (!QFile::copy(source, path))
        return false;
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    tag->setTitle(
        TagLib::String(QStringLiteral("第%1首 我们的歌").arg(i).toStdString(), TagLib::String::UTF8));
    tag->setArtist(
        TagLib::String(QStringLiteral("歌手%1号").arg(i % 211).toStdString(), TagLib::String::UTF8));
    tag->setAlbum(TagLib::String(QStringLiteral("专辑 %1").arg(i % 97).toStdString(), TagLib::String::UTF8));
    return file.save();
}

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
            if (!makeSong(sources.at(i % sources.size()), path, i))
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

struct Totals
{
    qsizetype songs = 0;
    double seconds = 0;
    qsizetype textLength = 0;
};

Totals readTagLib(const QStringList &paths)
{
    Totals totals;
    for (const QString &path : paths) {
        const TagLib::FileRef file(QFile::encodeName(path).constData(), true,
                                   TagLib::AudioProperties::Average);
        if (file.isNull() || !file.tag() || !file.audioProperties())
            continue;
        const QString title = QString::fromStdString(file.tag()->title().to8Bit(true));
        const QString artist = QString::fromStdString(file.tag()->artist().to8Bit(true));
        const QString album = QString::fromStdString(file.tag()->album().to8Bit(true));
        ++totals.songs;
        totals.seconds += file.audioProperties()->lengthInSeconds();
        totals.textLength += title.size() + artist.size() + album.size();
    }
    return totals;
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
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 3);
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        qFatal("the ffmpeg command is needed to make the songs");
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");

    const QString cbr = dir.filePath(QStringLiteral("cbr.mp3"));
    const QString vbr = dir.filePath(QStringLiteral("vbr.mp3"));
    const QString high = dir.filePath(QStringLiteral("high.mp3"));
    const QString mono = dir.filePath(QStringLiteral("mono.mp3"));
    const bool made =
        makeTone(
            cbr, 20,
            {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("128k")}) &&
        makeTone(vbr, 31,
                 {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-q:a"), QStringLiteral("2")}) &&
        makeTone(
            high, 17,
            {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("320k")}) &&
        makeTone(mono, 25,
                 {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("22050"),
                  QStringLiteral("-b:a"), QStringLiteral("48k")});
    if (!made)
        qFatal("ffmpeg could not make the tones");

    const QString root = dir.filePath(QStringLiteral("library"));
    const QStringList paths = makeTree(root, {cbr, vbr, high, mono});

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
    Totals taglib = readTagLib(paths);
    importOnce();
    largestGap = 0;

    std::vector<double> taglibTimes;
    std::vector<double> importTimes;
    for (int run = 0; run < runs; ++run) {
        taglibTimes.push_back(benchtiming::timeMs(1, [&] { taglib = readTagLib(paths); }));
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
