// How long the play queue takes to read what each added song shows (length, title, artist, album:
// g_readSongFile) over 2,000 tagged mp3 files, beside a bare TagLib pass that reads the same four
// values (FileRef with audio properties) from the same files in the same run. The ratio is TagLib's
// time over ours: 1 is as fast as TagLib, the aim is at least 0.7. Also printed for scale: the old
// road of two streams per file (g_getSongDuration and g_getSongTag), and a few hundred mp3 files
// without a Xing frame, whose length FFmpeg estimates from the packets' bit rate. Each line also
// prints the seconds and tag characters it read, to show the same work was done: the play queue
// takes the title from the file name (g_getSongTag's rules), so its count is the smaller.
//
// The files are copies of a few ffmpeg tones, each copy tagged anew with TagLib, so no two files
// carry the same tags. They are read once before the clock starts, so every pass finds them in
// the page cache. Usage: importbench [runs]   (default 5; each figure is the median). Build it in
// a release build for meaningful figures.

#include "BenchSongs.h"
#include "BenchTiming.h"
#include "audio/kvraudio.h"
#include "services/core/SongFileInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFiles = 2000;
constexpr int kNoXingFiles = 200;

using benchsongs::Totals;
using benchtiming::timeMs;

QStringList makeSongs(const QString &dir, const QList<QString> &sources, int count, const QString &prefix)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir + QStringLiteral("/%1%2.mp3").arg(prefix).arg(i);
        if (!benchsongs::makeSong(sources.at(i % sources.size()), path, i))
            qFatal("cannot make %s", qPrintable(path));
        paths << path;
    }
    return paths;
}

Totals readOurs(const QStringList &paths)
{
    Totals totals;
    for (const QString &path : paths) {
        const SongFileInfo info = g_readSongFile(path);
        ++totals.songs;
        totals.seconds += int(info.seconds);
        totals.textLength += info.title.size() + info.artist.size() + info.album.size();
    }
    return totals;
}

Totals readOldRoad(const QStringList &paths)
{
    Totals totals;
    for (const QString &path : paths) {
        QString title, artist, album;
        ++totals.songs;
        totals.seconds += int(g_getSongDuration(path));
        g_getSongTag(path, title, artist, album);
        totals.textLength += title.size() + artist.size() + album.size();
    }
    return totals;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 5);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    const QStringList tones = benchsongs::makeTones(dir.path());
    const QString noXing = dir.filePath(QStringLiteral("noxing.mp3"));
    const QString noXingMono = dir.filePath(QStringLiteral("noxingmono.mp3"));
    const bool made =
        benchsongs::makeTone(noXing, 20,
                             {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"),
                              QStringLiteral("128k"), QStringLiteral("-write_xing"), QStringLiteral("0")}) &&
        benchsongs::makeTone(noXingMono, 23,
                             {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-b:a"),
                              QStringLiteral("64k"), QStringLiteral("-write_xing"), QStringLiteral("0")});
    if (!made)
        qFatal("ffmpeg could not make the tones");

    const QString songs = dir.filePath(QStringLiteral("songs"));
    QDir().mkpath(songs);
    const QStringList paths = makeSongs(songs, tones, kFiles, QStringLiteral("song"));
    const QStringList noXingPaths =
        makeSongs(songs, {noXing, noXingMono}, kNoXingFiles, QStringLiteral("plain"));

    // Into the page cache, and the libraries' one-time set-up out of the way.
    readOurs(paths);
    benchsongs::readTagLib(paths);
    readOurs(noXingPaths);

    Totals ours, taglib, plain, old;
    const double oursMs = timeMs(runs, [&] { ours = readOurs(paths); });
    const double taglibMs = timeMs(runs, [&] { taglib = benchsongs::readTagLib(paths); });
    const double plainMs = timeMs(runs, [&] { plain = readOurs(noXingPaths); });
    double oldMs = -1;
    if (BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        oldMs = timeMs(1, [&] { old = readOldRoad(paths); });
        BASS_Free();
    }

    std::printf("%d tagged mp3 files (%d runs, medians)\n", kFiles, runs);
    std::printf("g_readSongFile:                 %8.1f ms  %6.1f us a file  (%.0f s, %lld characters)\n",
                oursMs, oursMs * 1000 / kFiles, ours.seconds, qlonglong(ours.textLength));
    std::printf("bare TagLib FileRef:            %8.1f ms  %6.1f us a file  (%.0f s, %lld characters)\n",
                taglibMs, taglibMs * 1000 / kFiles, taglib.seconds, qlonglong(taglib.textLength));
    std::printf("speed of ours / TagLib's:       %8.2f  (aim: at least 0.7)\n", taglibMs / oursMs);
    if (oldMs >= 0)
        std::printf("two streams a file (old road):  %8.1f ms  %6.1f us a file  (%.0f s, %lld characters)\n",
                    oldMs, oldMs * 1000 / kFiles, old.seconds, qlonglong(old.textLength));
    std::printf("%d mp3 files without a Xing frame: %.1f ms, %.1f us a file\n", kNoXingFiles, plainMs,
                plainMs * 1000 / kNoXingFiles);
    return 0;
}
