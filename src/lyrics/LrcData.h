#pragma once

#include "services/core/LyricFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

class SimpleCrypt;

// The lyric record and the two lyric formats, without widgets: the desktop lyrics, the lyric box,
// the tests and the fuzz target read lyrics through this header alone.
//
// Times are hundredths of a second from the start of the song, everywhere.
//
// Files. A lyric file lives in the lyric folder, named by the song's display name (artist " - "
// title) through g_lyricFilePath, the name helper the song-information answer stores with, plus
// ".qrc" (word-timed) or ".lrc". It is stored and read through LyricFile.h: its whole content is
// the base64 cipher text of g_crypt; the plain bytes inside are UTF-8 (bytes that are not valid
// UTF-8 are read as GB18030, as lyrics written on GBK systems are). A plain lyric file is never
// read. A file or a deciphered text above kMaxLyricBytes is refused rather than read in part.
//
// Parsing never reads past the end of a line: a tag or a word group that is cut, malformed or out
// of range drops that word or that line and the rest of the lyric is still read. A line's text is
// cut at kMaxLyricLineChars (a word-timed line keeps its words up to there), whatever the source:
// the desktop lyrics lay out and draw a whole line, and one line of a million characters took
// gigabytes and held the window for seconds.
//
// Threads: parsing is pure and may run on any thread; loading a file deciphers with g_crypt on the
// GUI thread, or with a copy of it (SimpleCrypt copies) on any thread.

// The longest line text a lyric keeps, in UTF-16 units. No screen shows more of one line: the
// widest screens in use are 7680 pixels, and the smallest lyric fonts (the lyric box's 16 pixels,
// the desktop lyrics' 16 points) give an average Latin letter 8 pixels or more, a Chinese
// character twice that: under 1,000 letters or 500 characters fit across.
inline constexpr qsizetype kMaxLyricLineChars = 1000;

// One timed entry: a whole line of a line-timed lyric, or one word of a word-timed lyric.
struct LrcWord
{
    int start = 0;  // absolute, from the start of the song
    int length = 0; // how long it is sung; 0 for the last line of a line-timed lyric
    QString text;

    int end() const { return start + length; }
    bool operator==(const LrcWord &o) const
    {
        return start == o.start && length == o.length && text == o.text;
    }
};

// One line of a word-timed lyric: the words words[firstWord .. firstWord + wordCount - 1].
struct LrcLine
{
    int start = 0;  // from here on the line is the current line
    int length = 0; // next line's start - start (word-timed LRC); 0 for the last line and in ".qrc"
    QString text;   // the texts of its words joined without separator
    int wordCount = 0;
    int firstWord = 0; // index of its first word in LrcData::words

    bool operator==(const LrcLine &o) const
    {
        return start == o.start && length == o.length && text == o.text && wordCount == o.wordCount &&
               firstWord == o.firstWord;
    }
};

// The lyric record. Plain values in implicitly shared lists: a holder (the lyric box) keeps its
// own copy, which costs nothing and can never point at a freed entry when the next song loads.
struct LrcData
{
    enum Kind
    {
        kLineTimed = 0, // words holds the lines; lines is empty
        kWordTimed = 1, // words holds the words, lines groups them
    };

    int kind = kLineTimed;
    QList<LrcWord> words; // the entry list, in file (time) order
    QList<LrcLine> lines; // word-timed only

    void clear();
    // Something to show: at least one entry, and for a word-timed lyric at least one line.
    bool isUsable() const;

    // Displayed lines, whatever the kind: an entry of a line-timed lyric, a line of a word-timed
    // one.
    int lineCount() const;
    QString lineText(int line) const;
    int lineStart(int line) const;
    // When the line stops being sung: the next line's start, else the end of its last word (its
    // own start for the last line of a line-timed lyric, which has no length).
    int lineEnd(int line) const;
    // Its words as indexes into words: a line-timed line is its own single entry.
    int lineFirstWord(int line) const;
    int lineWordCount(int line) const;

    // The current line at position: the last line whose start is not after it; 0 before the
    // first line's start; -1 when there are no lines.
    int lineAt(int position) const;
    // The word being sung (index into words) in line at position: the last of its words whose
    // start is not after position; -1 before its first word or when the line has none.
    int wordAt(int line, int position) const;
};

// The lyric folder's file for a song and the song's name.
namespace lrcfiles {

// The song name of a song path (a local file, a cached ".dat" copy or a lyric file): the file
// name after the last "/" without its extension. A name without " - " is the file-name-safe
// Base64 form the cache uses and is decoded, when it decodes to text that encodes back to the
// same name; any other name stays as it is.
QString songNameFromPath(const QString &songPath);
// The ".qrc" path (word-timed) or ".lrc" path of a song name in the folder (g_lyricFilePath).
QString lyricPath(const QString &lrcDir, const QString &songName, bool wordTimed);
// The lyric file of the song in the folder: the ".qrc" file when it exists, else the ".lrc"
// file when it exists, else empty.
QString findLyricFile(const QString &lrcDir, const QString &songName);
// Whether a path names a ".qrc" file (by its extension, without regard to case).
bool isQrcPath(const QString &path);

} // namespace lrcfiles

// Parsing deciphered text.
namespace lrcparse {

// A deciphered lyric's bytes as text: UTF-8 when they are valid UTF-8, else GB18030 when they
// are valid as such, else UTF-8 with replacement characters.
QString decodeLyricText(const QByteArray &plain);

// Normalises LRC text (UTF-8): the header before the first timed line goes to result unchanged;
// every timed line after it becomes one line per time tag ("[tag]text\n", the text cut to what
// a line keeps; ten thousand such lines at most), lines without text or shorter than 11 bytes are
// dropped, and the lines follow in time order (equal times by text). Changes source (the header
// is cut off). -1 when source holds no timed line (result is then untouched), else 0.
int preProcessLrc(QByteArray &source, QByteArray &result);

// An LRC text (line-timed, or word-timed with <mm:ss.xx> word tags), normalised on the way. The
// time tags read are [m:ss], [m:ss.x], [m:ss.xx] and [m:ss.xxx] (any number of minute digits; a
// "." or ":" before the fraction); each tag is read on its own.
LrcData parseLrc(const QString &text);
// A ".qrc" text: "[offset:N]", then lines "[S,D]word(s,d)word(s,d)..." in milliseconds.
LrcData parseQrc(const QString &text);

} // namespace lrcparse

// Loading a lyric file of the lyric folder.
struct LrcLoadResult
{
    enum Status
    {
        Loaded,         // data holds the lyric (it may still be unusable: see data.isUsable)
        Missing,        // no such file
        Unreadable,     // it cannot be opened or read (error says why)
        TooLarge,       // the file or its text is above kMaxLyricBytes
        Undecipherable, // it deciphers to nothing (damaged, empty, foreign or plain text)
        NoTimedLine,    // deciphered, but the text holds no timed line
        Requested,      // no file: the lyric was asked of the service (LrcDownload)
    };

    Status status = Missing;
    LrcData data;
    bool isQrc = false;
    QString path;
    QString error;

    // A lyric to show.
    bool hasLrc() const { return status == Loaded && data.isUsable(); }
};

namespace lrcfiles {

// Reads, deciphers and parses the lyric file at path; ".qrc" or LRC by its extension. The
// overloads with crypt decipher with it instead of g_crypt.
LrcLoadResult loadLyricFile(const QString &path);
LrcLoadResult loadLyricFile(const QString &path, SimpleCrypt &crypt);
// The same for a word-timed ".qrc" file, whatever its extension says.
LrcLoadResult loadQrcFile(const QString &path);
LrcLoadResult loadQrcFile(const QString &path, SimpleCrypt &crypt);

} // namespace lrcfiles
