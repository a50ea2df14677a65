#pragma once

// The songs of the benchmarks that read tags: a few tones made with the ffmpeg command, and copies
// of them each tagged anew with TagLib, so no two files carry the same tags and no reader can take
// one file's answer for the next. The programs that use it link TagLib.

#include "BenchFfmpeg.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace benchsongs {

// A tone as music is usually kept: stereo or mono, constant or variable bit rate, with ID3v2 tags.
inline bool makeTone(const QString &path, int seconds, const QStringList &options)
{
    return ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)} +
                  options +
                  QStringList{QStringLiteral("-metadata"), QStringLiteral("title=tone"),
                              QStringLiteral("-metadata"), QStringLiteral("artist=tone"), path});
}

// The four tones in folder: 20 s stereo at 128 kb/s, 31 s stereo at a variable rate, 17 s stereo at
// 320 kb/s and 25 s mono at 48 kb/s, 22,050 Hz. Ends the program when they cannot be made.
inline QStringList makeTones(const QString &folder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        qFatal("the ffmpeg command is needed to make the songs");
    const QDir dir(folder);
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
    return {cbr, vbr, high, mono};
}

// A copy of source at path with tags of its own, the i-th of its set. A file already at path (from
// an earlier call into the same folder) is replaced, where QFile::copy alone would fail.
inline bool makeSong(const QString &source, const QString &path, int i)
{
    QFile::remove(path);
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

// What a pass over the songs read: the songs it found, their seconds and their tags' characters,
// printed beside each time to show that the passes did the same work.
struct Totals
{
    qsizetype songs = 0;
    double seconds = 0;
    qsizetype textLength = 0;
};

// The bare baseline: TagLib alone, on one thread, reading the four values a row shows (FileRef with
// audio properties: title, artist, album, length).
inline Totals readTagLib(const QStringList &paths)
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

} // namespace benchsongs
