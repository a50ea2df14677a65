#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// What the first bytes of an answer that should be a song say: a page (HTML, XML, an error text
// in markup) that a host sent in its place, a song, or not enough yet.
//
// The verdict is a function of the body alone, never of how it arrived: judging a start of the
// body gives NeedMore or the same verdict the whole body gets. A page may open with a byte-order
// mark and any amount of white space before its first markup; no song format opens with either
// (they begin with a frame sync, a tag or a container header), so a body whose first
// kMaxLeadingSpace bytes after the mark are all white space is a page too, and a caller that has
// kBytesNeeded bytes always has its verdict.
namespace songhead {

enum class Verdict
{
    NeedMore,
    Page,
    Song
};

constexpr qsizetype kMaxLeadingSpace = 4096;
// The mark, the white space, and the longest marker with the byte that ends it.
constexpr qsizetype kBytesNeeded = 3 + kMaxLeadingSpace + 16;

// `start`: the body from its first byte, as far as it has arrived; `whole`: nothing more follows.
Verdict judge(QByteArrayView start, bool whole);

} // namespace songhead
