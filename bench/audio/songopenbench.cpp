// What opening a song costs the thread that opens it, for mp3s whose tag holds no cover and covers
// of 0.5, 1, 12 and 40 MB, and for m4a, Ogg Vorbis, FLAC and WMA songs whose container holds a
// cover of 0.5, 3, 12 and 24 MB, beside each other in one run:
//  - open: BASS_StreamCreateFile and BASS_StreamFree, as a play opens a local or cached song;
//  - open + length: the length as g_getSongDuration finds it (a stream, its byte length in
//    seconds) and then the open of the play: what the window's thread does for a cached song;
//  - list read: KVR_ReadFileInfo, a song list's read of tags and length (off the window's thread).
// Each under the song's own name (".mp3", ".m4a", ...) and under the cache's (".dat"). The songs
// are real: a 4-minute tone made with the ffmpeg command, its tags, and a JPEG of noise (which JPEG
// cannot shrink) as front cover: in the mp3's ID3v2 tag written by ffmpeg, and in the other
// containers by TagLib, as a tagger writes it (an MP4 "covr" item, a Vorbis comment
// METADATA_BLOCK_PICTURE, a FLAC PICTURE block, whose length a cover past 16 MB overflows, an ASF
// WM/Picture). They are made once into TMPDIR/kvr-songopenbench and kept.
// Figures are medians of the runs in milliseconds; "error 41" where the song does not open. Run it
// on one core (taskset -c 2) in a release build for figures beside the window's.
// Usage: songopenbench [runs, default 5]

#include "BenchFfmpeg.h"
#include "BenchTiming.h"
#include "audio/kvraudio.h"

#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/mp4file.h>
#include <taglib/vorbisfile.h>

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
    const char *container; // the file name's extension
    double coverMb;        // 0: no cover
    QString own;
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

const QStringList &songTags()
{
    static const QStringList tags{QStringLiteral("-metadata"), QStringLiteral("title=封面"),
                                  QStringLiteral("-metadata"), QStringLiteral("artist=歌手")};
    return tags;
}

// The 4-minute tone in `container`, tagged; made once.
QString plainSong(const QString &folder, const QString &container)
{
    const QString plain = folder + QStringLiteral("/plain.") + container;
    if (QFile::exists(plain))
        return plain;
    QStringList codec;
    if (container == QLatin1String("mp3"))
        codec = {QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-id3v2_version"),
                 QStringLiteral("3")};
    else if (container == QLatin1String("m4a"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                 QStringLiteral("128k")};
    else if (container == QLatin1String("ogg"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
    else if (container == QLatin1String("flac"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("flac")};
    else
        codec = {QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"),
                 QStringLiteral("128k")};
    const QString part = plain + QStringLiteral(".part.") + container;
    if (!benchsongs::ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:duration=240"),
                                        QStringLiteral("-ac"), QStringLiteral("2")} +
                            codec + songTags() + QStringList{part}) ||
        !QFile::rename(part, plain))
        fail(QStringLiteral("ffmpeg could not make the %1 song").arg(container));
    return plain;
}

// The cover in the container's own place for it, written with TagLib.
bool addCover(const QString &path, const QString &container, const QString &picture)
{
    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const TagLib::ByteVector data(bytes.constData(), unsigned(bytes.size()));
    const QByteArray name = QFile::encodeName(path);
    auto flacPicture = [&] {
        auto *cover = new TagLib::FLAC::Picture;
        cover->setType(TagLib::FLAC::Picture::FrontCover);
        cover->setMimeType("image/jpeg");
        cover->setData(data);
        return cover;
    };
    if (container == QLatin1String("m4a")) {
        TagLib::MP4::File song(name.constData());
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, data));
        song.tag()->setItem("covr", covers);
        return song.save();
    }
    if (container == QLatin1String("ogg")) {
        TagLib::Ogg::Vorbis::File song(name.constData());
        song.tag()->addPicture(flacPicture());
        return song.save();
    }
    if (container == QLatin1String("flac")) {
        TagLib::FLAC::File song(name.constData());
        song.addPicture(flacPicture());
        return song.save();
    }
    TagLib::ASF::File song(name.constData());
    TagLib::ASF::Picture cover;
    cover.setType(TagLib::ASF::Picture::FrontCover);
    cover.setMimeType("image/jpeg");
    cover.setPicture(data);
    song.tag()->setAttribute("WM/Picture", TagLib::ASF::Attribute(cover));
    return song.save();
}

void makeSongs(const QString &folder, std::vector<Song> &songs)
{
    for (Song &song : songs) {
        const QString container = QString::fromLatin1(song.container);
        song.own = folder + QStringLiteral("/cover-%1.%2").arg(song.coverMb).arg(container);
        song.dat = folder + QStringLiteral("/Y292ZXI%1%2.dat").arg(song.coverMb).arg(container);
        if (!QFile::exists(song.own)) {
            const QString plain = plainSong(folder, container);
            const QString picture = folder + QStringLiteral("/cover.jpg");
            const QString part = song.own + QStringLiteral(".part.") + container;
            QFile::remove(part);
            bool made = false;
            if (song.coverMb <= 0) {
                made = QFile::copy(plain, part);
            } else {
                std::fprintf(stderr, "songopenbench: making the %s song with a %g MB cover\n", song.container,
                             song.coverMb);
                if (!makeCover(folder, song.coverMb, picture))
                    fail(QStringLiteral("ffmpeg could not make the cover"));
                if (container == QLatin1String("mp3"))
                    made = benchsongs::ffmpeg(
                        QStringList{QStringLiteral("-i"), plain, QStringLiteral("-i"), picture,
                                    QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"),
                                    QStringLiteral("1:v"), QStringLiteral("-c"), QStringLiteral("copy"),
                                    QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                                    QStringLiteral("-id3v2_version"), QStringLiteral("3")} +
                            songTags() + QStringList{part},
                        300000);
                else
                    made = QFile::copy(plain, part) && addCover(part, container, picture);
                QFile::remove(picture);
            }
            if (!made || !QFile::rename(part, song.own))
                fail(QStringLiteral("could not make %1").arg(song.own));
        }
        QFile::remove(song.dat);
        if (!QFile::copy(song.own, song.dat))
            fail(QStringLiteral("could not copy %1").arg(song.own));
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
    std::vector<Song> songs;
    for (double mb : {0.0, 0.5, 1.0, 12.0, 40.0})
        songs.push_back({"mp3", mb, {}, {}});
    for (const char *container : {"m4a", "ogg", "flac", "wma"}) {
        for (double mb : {0.0, 0.5, 3.0, 12.0, 24.0})
            songs.push_back({container, mb, {}, {}});
    }
    makeSongs(folder, songs);
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr))
        fail(QStringLiteral("the silent device does not open"));

    std::printf("songopenbench: the opening thread's time per song, median of %d runs, ms\n", runs);
    std::printf("%-4s %-8s %8s | %9s %9s | %9s %9s | %9s %9s\n", "", "cover", "file MB", "open", "open",
                "len+open", "len+open", "list read", "list read");
    std::printf("%-4s %-8s %8s | %9s %9s | %9s %9s | %9s %9s\n", "", "", "", "own name", ".dat", "own name",
                ".dat", "own name", ".dat");
    for (const Song &song : songs) {
        const QByteArray own = QFile::encodeName(song.own);
        const QByteArray dat = QFile::encodeName(song.dat);
        // Once untimed: the file in the page cache and FFmpeg loaded, as for a song the player has
        // just listed.
        openAndFree(own);
        const Figure openOwn = timed(runs, [&] { return openAndFree(own); });
        const Figure openDat = timed(runs, [&] { return openAndFree(dat); });
        const Figure bothOwn = timed(runs, [&] { return lengthThenOpen(own); });
        const Figure bothDat = timed(runs, [&] { return lengthThenOpen(dat); });
        const Figure listOwn = timed(runs, [&] { return listRead(own); });
        const Figure listDat = timed(runs, [&] { return listRead(dat); });
        const QByteArray cover =
            song.coverMb > 0 ? QByteArray::number(song.coverMb) + " MB" : QByteArray("no cover");
        std::printf("%-4s %-8s %8.1f | %9s %9s | %9s %9s | %9s %9s\n", song.container, cover.constData(),
                    double(QFileInfo(song.own).size()) / 1e6, cell(openOwn).constData(),
                    cell(openDat).constData(), cell(bothOwn).constData(), cell(bothDat).constData(),
                    cell(listOwn).constData(), cell(listDat).constData());
    }
    BASS_Free();
    return 0;
}
