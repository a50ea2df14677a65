#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

class QIODevice;

// What the first bytes of an answer that should be a song say: a page (HTML, XML, an error text
// in markup) that a host sent in its place, a song, or not enough yet. The one check of what a
// song file is: the download judges the first piece of a song, every resumed piece and, before it
// calls a file finished, the whole file by it, all through one walk (Head).
//
// The verdict is a function of the body alone, never of how it arrived: judging a start of the
// body gives NeedMore or the same verdict the whole body gets. ID3v2 tags at the start are
// stepped over by the sizes their headers give, never read, however large (a cover may be a scan
// of tens of megabytes), and what follows them is judged: a song has audio after its tags, so a
// body its tags reach the end of (or claim to pass, where its size is known), or whose bytes
// after the tags (past NUL padding) open no audio frame or container, is none. What follows may be
// text in any Unicode form (UTF-8, UTF-16 or UTF-32 in either order), with or without byte-order
// marks, even marks of several forms in a row and in any number: every form is tried, and one
// that reads as a page makes the body a page. A page may open with any amount of white space (and
// NULs) before its first markup; no song format opens with white space or marks (they begin with
// a frame sync, a tag or a container header, an mp4's NULs before its box name), so a body whose
// first kMaxLeadingSpace characters after its marks are all white space or NULs, some of them
// white space, is a page too, as is one opening with more than kMaxMarkBytes of marks; NULs alone
// are padding some songs open with. More tags than kMaxTags: no song.
namespace songhead {

enum class Verdict
{
    NeedMore,
    Page,
    Song
};

constexpr qsizetype kMaxLeadingSpace = 4096;
// Byte-order marks in a row, in bytes, past which a body is a page: its text is not held.
constexpr qsizetype kMaxMarkBytes = 4096;
// The white space and the longest marker with the character that ends it, four bytes to a
// character: what follows the marks that a verdict may look at.
constexpr qsizetype kTextBytes = 4 * (kMaxLeadingSpace + 16);
// What follows the tags that a verdict may look at: the marks and the text after them.
constexpr qsizetype kBytesNeeded = kMaxMarkBytes + kTextBytes;
// Stacked tags stepped over at most; a body with more is no song.
constexpr int kMaxTags = 4;

// The check over a body's bytes as they come, in order and in any pieces. It keeps the header of
// a tag while it arrives and the bytes after the tags as far as a verdict may look (kBytesNeeded);
// the bytes inside a tag are counted and passed by, so its cost does not grow with the tag.
class Head
{
public:
    // The body's whole size, where the answer announces it (or the song's size tells it), before
    // the first bytes: a tag that reaches it leaves no room for audio, and is refused as soon as
    // its header has come, not after its claimed megabytes.
    void setBodySize(qint64 bytes) { m_bodySize = bytes; }
    // The body's next bytes.
    void feed(QByteArrayView bytes);
    // How many of the next bytes lie inside a tag, which the check never looks at: a reader that
    // can seek (a file) steps over them with skip() instead of feeding them.
    qint64 skippable() const { return m_skip; }
    void skip(qint64 count); // at most skippable()
    // How many more bytes, past the skippable ones, the verdict may still look at; 0 once the
    // verdict needs no more.
    qsizetype wanted() const;
    // The verdict on what was fed; `whole`: nothing more follows.
    Verdict verdict(bool whole) const;

private:
    void stepTag();
    void stepMarks();
    // How many bytes after the tags the verdict may look at, as far as the marks are known.
    qsizetype window() const;

    QByteArray m_bytes;       // a tag's header as it arrives, then what follows the tags
    qint64 m_skip = 0;        // bytes of the current tag still to pass
    qint64 m_tagsEnd = 0;     // where the tags stepped over so far end in the body
    qint64 m_bodySize = 0;    // 0: not known
    qsizetype m_marksEnd = 0; // the whole marks at the start of what follows the tags
    int m_tags = 0;
    bool m_pastTags = false;
    bool m_refused = false; // a tag that leaves no room for audio, one too many, or too many marks
};

// `start`: the body from its first byte, as far as it has arrived; `whole`: nothing more follows.
Verdict judge(QByteArrayView start, bool whole);

// The verdict on a whole file from its first byte (the device open for reading, at any
// position); it reads the tags' headers and the bytes after them, never the tags themselves.
Verdict judgeFile(QIODevice &file);

} // namespace songhead
