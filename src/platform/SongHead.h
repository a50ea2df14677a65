#pragma once

#include <QByteArrayView>
#include <QtGlobal>

class QIODevice;

// What the first bytes of an answer that should be a song say: a page (HTML, XML, an error text
// in markup) that a host sent in its place, a song, or not enough yet. The one check of what a
// song file is: the download judges the first piece of a song, every resumed piece and, before it
// calls a file finished, the whole file by it.
//
// The verdict is a function of the body alone, never of how it arrived: judging a start of the
// body gives NeedMore or the same verdict the whole body gets. ID3v2 tags at the start are
// stepped over and what follows them is judged, so a page behind a tag is a page. The text may be
// UTF-8, UTF-16 or UTF-32, told by its byte-order mark (UTF-16 also without one, by the zero
// bytes of its first character). A page may open with any amount of white space before its first
// markup; no song format opens with either (they begin with a frame sync, a tag or a container
// header), so a body whose first kMaxLeadingSpace characters after the mark are all white space
// is a page too, and a caller that has bytesNeeded() bytes always has its verdict. A tag longer
// than any real song carries (kMaxTagBytes) leaves nothing to judge: no song.
namespace songhead {

enum class Verdict
{
    NeedMore,
    Page,
    Song
};

constexpr qsizetype kMaxLeadingSpace = 4096;
// The longest mark (UTF-32's), and the white space and the longest marker with the character that
// ends it, four bytes to a character.
constexpr qsizetype kBytesNeeded = 4 + 4 * (kMaxLeadingSpace + 16);
// Cover pictures make the largest tags real songs carry, a few megabytes at most.
constexpr qsizetype kMaxTagBytes = 16 * 1024 * 1024;
// Stacked tags stepped over at most; a body with more is no song.
constexpr int kMaxTags = 4;

// `start`: the body from its first byte, as far as it has arrived; `whole`: nothing more follows.
Verdict judge(QByteArrayView start, bool whole);

// How many bytes from the body's first a verdict needs, as far as `start` tells: kBytesNeeded, and
// before them the tags `start` shows. Grows as more of the tags arrives; never past
// kMaxTags * (kMaxTagBytes + 20) + kBytesNeeded.
qsizetype bytesNeeded(QByteArrayView start);

// The verdict on a whole file from its first byte (the device open for reading, at any
// position); it reads the tags' headers and the bytes after them, never the tags themselves.
Verdict judgeFile(QIODevice &file);

} // namespace songhead
