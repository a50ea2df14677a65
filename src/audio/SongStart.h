#pragma once

#include "SongFormats.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kvraudio {

// The one walk over the start of a song's bytes: the song check judges a download's pieces and a
// finished file by it, and the decoder finds where the audio starts and in which format of the
// table by it, so a song that plays is a song the check takes and the other way round.
//
// The verdict is a function of the body alone, never of how it arrived: judging a start of the
// body gives NeedMore or the same verdict the whole body gets. Every walk is bounded by the bytes
// it reads, never by a count: leading tags (ID3v2, any number of them) are stepped over by the
// sizes their headers give, never read, however large (a cover may be a scan of tens of
// megabytes); a tag that reaches the body's end leaves no room for audio.
//
// What follows the tags is judged as a decoder reads it. First the lead: any run of NULs (the
// padding some songs open with), white space and byte-order marks (of every Unicode form, in any
// number and order, so text in UTF-8, UTF-16 or UTF-32 of either order shows its first character
// past it), of any length. Markup at its end, read in each of those forms, is a page, whatever
// comes after it. Then audio: a run of frames that follow each other or a container's header of
// a format in the table, starting anywhere within kAudioReach of the lead's end (or in its last
// bytes: an MPEG-4 box's size opens with NULs), as decoders skip junk before a song's first frame:
// stray bytes, a first frame cut short. A body is a song only when its audio is found.
//
// A piece that starts inside a song (a resumed download past the song's tags) is judged by a
// walk made for it: it has no start to find, so only markup is a page, or a lead of white space or
// marks that runs kMaxLeadingSpace bytes or to the end with no audio after it: no song format opens
// with white space, though NULs are the silence of plain PCM.
class SongStart
{
public:
    enum class Verdict
    {
        NeedMore,
        Page,
        Song
    };
    enum class From
    {
        BodyStart,  // the body's first byte
        InsideBody, // a place inside a song past its start, such as a resumed download's
    };

    // How far past the lead audio may start. FFmpeg's mp3 reader skips junk for as far before it
    // gives up on a stream, and a song's lead of stray bytes or a cut frame is a few hundred bytes.
    static constexpr int64_t kAudioReach = 64 * 1024;
    // A lead of white space or marks this long, in a piece with no audio after it, is a page.
    static constexpr int64_t kMaxLeadingSpace = 4096;
    // What follows the lead that a verdict may look at: audio starting within reach, and what
    // proves it.
    static constexpr int64_t kBytesNeeded = kAudioReach + songformats::kAudioProof;

    explicit SongStart(From from = From::BodyStart)
        : m_from(from)
    {
    }

    // The body's whole size, where known, before the first bytes: a tag that reaches it leaves no
    // room for audio, and is refused as soon as its header has come, not after its claimed megabytes.
    void setBodySize(int64_t bytes) { m_bodySize = bytes; }
    // The body's next bytes.
    void feed(std::string_view bytes);
    // How many of the next bytes lie inside a tag, which the walk never looks at: a reader that
    // can seek (a file) steps over them with skip() instead of feeding them.
    int64_t skippable() const { return m_skip; }
    void skip(int64_t count); // at most skippable()
    // How many more bytes, past the skippable ones, the verdict may still look at; 0 once it needs
    // no more. While the lead runs, any number.
    int64_t wanted() const;
    // The verdict on what was fed; `whole`: nothing more follows.
    Verdict verdict(bool whole) const;

    // Where the audio starts in the body, and its format, once found; -1 and null before. Only a
    // walk whose verdict is Song opens: a page's walk may have found audio behind its markup.
    int64_t audioStart() const { return m_format ? m_bytesStart + m_audioAt : -1; }
    const SongFormat *format() const { return m_format; }
    // Where the leading tags end.
    int64_t tagsEnd() const { return m_tagsEnd; }

private:
    void stepTag();
    void passTags();
    void walkLead(std::string_view &bytes);
    void study();
    songformats::Match markupAtLeadEnd(bool whole) const;

    From m_from;
    std::string m_bytes;      // a tag's header as it arrives, then the lead's last bytes and what follows
    int64_t m_bytesStart = 0; // where m_bytes[0] lies in the body, once past the tags
    int64_t m_skip = 0;       // bytes of the current tag still to pass
    int64_t m_tagsEnd = 0;    // where the tags stepped over so far end in the body
    int64_t m_bodySize = 0;   // 0: not known
    int m_tags = 0;
    bool m_pastTags = false;
    bool m_refused = false; // a tag that leaves no room for audio

    // The lead, walked as it comes and kept only by its last bytes.
    int64_t m_leadLength = 0;
    bool m_leadDone = false; // a byte that is none of the lead's has come
    bool m_spaced = false;   // white space or a mark in the lead
    std::string m_mark;      // the start of a byte-order mark, its rest still to come
    int64_t m_leadEnd = 0;   // where the lead ends in m_bytes, once done
    bool m_judged = false;   // whether markup opens at the lead's end is known
    bool m_markup = false;   // it does
    int64_t m_searched = 0;  // no audio starts in m_bytes before this
    // Where audio starts in m_bytes, and its format; the verdict on bytes that end within reach
    // keeps what its last search finds.
    mutable int64_t m_audioAt = -1;
    mutable const SongFormat *m_format = nullptr;
};

} // namespace kvraudio
