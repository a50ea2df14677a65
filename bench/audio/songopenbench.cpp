// What opening a song costs the thread that opens it, for songs whose tag holds no cover and covers
// of 0.5, 1, 12 and 40 MB, beside each other in one run:
//  - open: BASS_StreamCreateFile and BASS_StreamFree, as a play opens a local or cached song;
//  - open + length: the length as g_getSongDuration finds it (a stream, its byte length in
//    seconds) and then the open of the play: what the window's thread does for a cached song;
//  - list read: KVR_ReadFileInfo, a song list's read of tags and length (off the window's thread).
// Each under the song's own name (".mp3") and under the cache's (".dat"). The songs are real: a
// 4-minute tone at 128 kb/s made with the ffmpeg command, its tags, and a JPEG of noise (which
// JPEG cannot shrink) as front cover. They are made once into TMPDIR/kvr-songopenbench and kept.
// Figures are medians of the runs in milliseconds; "error 41" where the song does not open. Run it
// on one core (taskset -c 2) in a release build for figures beside the window's.
// Usage: songopenbench [runs, default 5]

#include "BenchFfmpeg.h"
#include "BenchTiming.h"
#include "audio/kvraudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "songopenbench: %s\n", qPrintable(why));
    std::exit(1);
}

struct Song
{
    const char *label;
    double coverMb; // 0: no cover
    QString mp3;
    QString dat;
};

// A JPEG of noise of about `mb` megabytes: random RGB pixels at quality 2 take about 1.87 bytes a
// pixel.
bool makeCover(const QString &folder, double mb, const QString &picture)
{
    const int side = int(std::sqrt(mb * 1e6 / 1.87)) / 16 * 16;
    const QString raw = folder + QStringLiteral("/noise.rgb");
    {
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray row(side * 3, Qt::Uninitialized);
        QRandomGenerator random{quint32(side)};
        for (int y = 0; y < side; ++y) {
            random.fillRange(reinterpret_cast<quint32 *>(row.data()), row.size() / 4);
            if (file.write(row) != row.size())
                return false;
        }
    }
    // Minutes for a cover of tens of megabytes on a slow machine.
    const bool made =
        benchsongs::ffmpeg({QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                            QStringLiteral("rgb24"), QStringLiteral("-s"), QStringLiteral("%1x%1").arg(side),
                            QStringLiteral("-i"), raw, QStringLiteral("-frames:v"), QStringLiteral("1"),
                            QStringLiteral("-q:v"), QStringLiteral("2"), picture},
                           300000);
    QFile::remove(raw);
    return made;
}

void makeSongs(const QString &folder, std::vector<Song> &songs)
{
    const QString plain = folder + QStringLiteral("/plain.mp3");
    const QStringList tags{QStringLiteral("-metadata"),      QStringLiteral("title=封面"),
                           QStringLiteral("-metadata"),      QStringLiteral("artist=歌手"),
                           QStringLiteral("-id3v2_version"), QStringLiteral("3")};
    if (!QFile::exists(plain) &&
        !benchsongs::ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:duration=240"),
                                        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"),
                                        QStringLiteral("128k")} +
                            tags + QStringList{plain}))
        fail(QStringLiteral("ffmpeg could not make the song"));
    for (Song &song : songs) {
        song.mp3 = folder + QStringLiteral("/cover-%1.mp3").arg(song.coverMb);
        song.dat = folder + QStringLiteral("/Y292ZXI%1.dat").arg(song.coverMb);
        if (!QFile::exists(song.mp3)) {
            const QString picture = folder + QStringLiteral("/cover.jpg");
            const QString part = song.mp3 + QStringLiteral(".part.mp3");
            bool made = false;
            if (song.coverMb <= 0) {
                made = QFile::copy(plain, part);
            } else {
                std::fprintf(stderr, "songopenbench: making the song with a %g MB cover\n", song.coverMb);
                made = makeCover(folder, song.coverMb, picture) &&
                       benchsongs::ffmpeg(
                           QStringList{QStringLiteral("-i"), plain, QStringLiteral("-i"), picture,
                                       QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"),
                                       QStringLiteral("1:v"), QStringLiteral("-c"), QStringLiteral("copy"),
                                       QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")} +
                               tags + QStringList{part},
                           300000);
                QFile::remove(picture);
            }
            if (!made || !QFile::rename(part, song.mp3))
                fail(QStringLiteral("could not make %1").arg(song.mp3));
        }
        QFile::remove(song.dat);
        if (!QFile::copy(song.mp3, song.dat))
            fail(QStringLiteral("could not copy %1").arg(song.mp3));
    }
}

// The median time of `runs` calls, or the error of the first call that failed.
struct Figure
{
    double ms = 0;
    int error = 0;
};

template <typename Run> Figure timed(int runs, Run run)
{
    Figure figure;
    figure.ms = benchtiming::timeMs(runs, [&] {
        const int error = run();
        if (error != BASS_OK && figure.error == 0)
            figure.error = error;
    });
    return figure;
}

int openAndFree(const QByteArray &file)
{
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, file.constData(), 0, 0, 0);
    if (!stream)
        return BASS_ErrorGetCode();
    BASS_StreamFree(stream);
    return BASS_OK;
}

int lengthThenOpen(const QByteArray &file)
{
    const HSTREAM probe = BASS_StreamCreateFile(FALSE, file.constData(), 0, 0, 0);
    if (!probe)
        return BASS_ErrorGetCode();
    volatile double seconds = BASS_ChannelBytes2Seconds(probe, BASS_ChannelGetLength(probe, BASS_POS_BYTE));
    (void)seconds;
    BASS_StreamFree(probe);
    return openAndFree(file);
}

int listRead(const QByteArray &file)
{
    double seconds = 0;
    return KVR_ReadFileInfo(file.constData(), "%TITL|%ARTI|%ALBM", &seconds) ? BASS_OK : BASS_ErrorGetCode();
}

QByteArray cell(const Figure &figure)
{
    if (figure.error != 0)
        return QByteArray("error ") + QByteArray::number(figure.error);
    return QByteArray::number(figure.ms, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        fail(QStringLiteral("the ffmpeg command is needed to make the songs"));
    const QString folder = QDir::tempPath() + QStringLiteral("/kvr-songopenbench");
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot make %1").arg(folder));
    std::vector<Song> songs{{"no cover", 0, {}, {}},
                            {"0.5 MB", 0.5, {}, {}},
                            {"1 MB", 1, {}, {}},
                            {"12 MB", 12, {}, {}},
                            {"40 MB", 40, {}, {}}};
    makeSongs(folder, songs);
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr))
        fail(QStringLiteral("the silent device does not open"));

    std::printf("songopenbench: the opening thread's time per song, median of %d runs, ms\n", runs);
    std::printf("%-9s %8s | %9s %9s | %9s %9s | %9s %9s\n", "cover", "file MB", "open .mp3", "open .dat",
                "len+open", "len+open", "list read", "list read");
    std::printf("%-9s %8s | %9s %9s | %9s %9s | %9s %9s\n", "", "", "", "", ".mp3", ".dat", ".mp3", ".dat");
    for (const Song &song : songs) {
        const QByteArray mp3 = QFile::encodeName(song.mp3);
        const QByteArray dat = QFile::encodeName(song.dat);
        // Once untimed: the file in the page cache and FFmpeg loaded, as for a song the player has
        // just listed.
        openAndFree(mp3);
        const Figure openMp3 = timed(runs, [&] { return openAndFree(mp3); });
        const Figure openDat = timed(runs, [&] { return openAndFree(dat); });
        const Figure bothMp3 = timed(runs, [&] { return lengthThenOpen(mp3); });
        const Figure bothDat = timed(runs, [&] { return lengthThenOpen(dat); });
        const Figure listMp3 = timed(runs, [&] { return listRead(mp3); });
        const Figure listDat = timed(runs, [&] { return listRead(dat); });
        std::printf("%-9s %8.1f | %9s %9s | %9s %9s | %9s %9s\n", song.label,
                    double(QFileInfo(song.mp3).size()) / 1e6, cell(openMp3).constData(),
                    cell(openDat).constData(), cell(bothMp3).constData(), cell(bothDat).constData(),
                    cell(listMp3).constData(), cell(listDat).constData());
    }
    BASS_Free();
    return 0;
}
