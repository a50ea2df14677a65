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
// of tens of megabytes); more tags than kMaxTags, or one that reaches the body's end, hold no song.
//
// What follows the tags is judged as a decoder reads it. First the lead: any run of NULs, white
// space and byte-order marks (of every Unicode form, in any number and order, so text in UTF-8,
// UTF-16 or UTF-32 of either order shows its first character past it). Markup there, read in
// each of those forms, is a page, whatever comes after it. Then audio: a run of frames that
// follow each other (MPEG audio, ADTS, AC-3 and E-AC-3, kFrames headers each where the one before
// ends) or a container's header (FLAC, Ogg, RIFF WAVE, ASF, MP4 and the rest), starting anywhere
// within kAudioReach of the tags' end, as decoders skip junk before a song's first frame: stray
// bytes, a first frame cut short. Behind tags a body without audio is a page, whatever its text.
// Without tags (a song with none, or a resumed piece that starts anywhere in a song) only markup
// is a page, or a lead of white space or marks that runs kMaxLeadingSpace bytes or to the end
// with no audio after it: no song format opens with white space, though NULs are the silence of
// plain PCM and the padding some songs open with.
namespace songhead {

enum class Verdict
{
    NeedMore,
    Page,
    Song
};

// How far past the tags audio may start. FFmpeg's mp3 reader skips junk for as far before it
// gives up on a stream, and a song's lead of stray bytes or a cut frame is a few hundred bytes.
constexpr qsizetype kAudioReach = 64 * 1024;
// A lead of white space or marks this long, without tags and with no audio after it, is a page.
constexpr qsizetype kMaxLeadingSpace = 4096;
// Headers of one stream in a row that make a run of frames: two chained frames are what FFmpeg
// takes, one more keeps a page's stray bytes that pass for a header or two from making a song.
constexpr int kFrames = 3;
// What follows the tags that a verdict may look at: audio starting within reach, and the frames
// that prove it (two of the longest, an ADTS frame's 8,191 bytes, and the third header).
constexpr qsizetype kBytesNeeded = kAudioReach + 2 * 8192 + 16;
// Stacked tags stepped over at most; a body with more is no song.
constexpr int kMaxTags = 4;

// The check over a body's bytes as they come, in order and in any pieces. It keeps the header of
// a tag while it arrives and the bytes after the tags as far as a verdict may look (kBytesNeeded);
// the bytes inside a tag are counted and passed by, so its cost does not grow with the tag. Each
// piece is walked once: what the bytes so far decide is kept.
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
    // The walk over what follows the tags, as far as the bytes that have come decide it.
    struct Lead
    {
        qsizetype end = 0;      // NULs, white space and marks up to here
        bool done = false;      // a byte that is none of them has come, or the reach has
        bool spaced = false;    // white space or a mark among them
        bool judged = false;    // whether markup opens past them is known
        bool markup = false;    // it does
        qsizetype searched = 0; // no audio starts before this
        bool audio = false;     // audio starts within reach
        void study(QByteArrayView bytes, bool tagged);
        Verdict verdict(QByteArrayView bytes, bool tagged, bool whole) const;
    };

    void stepTag();
    void passTags();

    QByteArray m_bytes;    // a tag's header as it arrives, then what follows the tags
    qint64 m_skip = 0;     // bytes of the current tag still to pass
    qint64 m_tagsEnd = 0;  // where the tags stepped over so far end in the body
    qint64 m_bodySize = 0; // 0: not known
    Lead m_lead;
    int m_tags = 0;
    bool m_pastTags = false;
    bool m_refused = false; // a tag that leaves no room for audio, or one too many
};

// `start`: the body from its first byte, as far as it has arrived; `whole`: nothing more follows.
Verdict judge(QByteArrayView start, bool whole);

// The verdict on a whole file from its first byte (the device open for reading, at any
// position); it reads the tags' headers and the bytes after them, never the tags themselves.
Verdict judgeFile(QIODevice &file);

} // namespace songhead
