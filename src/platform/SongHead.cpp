#include "platform/SongHead.h"

#include <QIODevice>

#include <algorithm>
#include <iterator>

namespace songhead {

namespace {

constexpr qsizetype kTagHeader = 10;
constexpr QByteArrayView kTagId("ID3");

enum class Match
{
    No,
    Yes,
    Unknown // the bytes end before they tell
};

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isMarkerEnd(char c)
{
    return isHtmlSpace(c) || c == '>' || c == '/';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The markers a browser takes for HTML (or XML) when it sniffs an answer, each followed by white
// space, ">" or "/".
constexpr QByteArrayView kMarkers[] = {
    "<!doctype html", "<html", "<head", "<body", "<script", "<iframe", "<title", "<style", "<table",
    "<div",           "<font", "<h1",   "<br",   "<p",      "<a",      "<b",     "<!--",   "<?xml"};
// The longest marker and the character that ends it.
constexpr qsizetype kMarkerChars = 15;

// The byte-order mark of every form as bytes a lead may hold: UTF-32's are UTF-16's with NULs.
constexpr QByteArrayView kMarks[] = {
    QByteArrayView("\xEF\xBB\xBF", 3),
    QByteArrayView("\xFE\xFF", 2),
    QByteArrayView("\xFF\xFE", 2),
};

// The length of the mark that `rest` opens with; 0 none; -1 the bytes end inside one.
qsizetype markAt(QByteArrayView rest)
{
    for (const QByteArrayView mark : kMarks) {
        if (rest.startsWith(mark))
            return mark.size();
        if (rest.size() < mark.size() && mark.startsWith(rest))
            return -1;
    }
    return 0;
}

struct Form
{
    int width;
    bool bigEndian;
};

// Every form text may be written in; a mark does not say which follows it.
constexpr Form kForms[] = {{1, false}, {2, false}, {2, true}, {4, false}, {4, true}};

// The characters of a form's text, one byte each: what is not ASCII reads as 0x80, which is
// neither white space nor markup; a character cut by the end is left out. No more than a marker
// needs.
class Text
{
public:
    Text(QByteArrayView bytes, Form form)
        : m_bytes(bytes)
        , m_form(form)
        , m_size(std::min(bytes.size() / form.width, kMarkerChars))
    {
    }
    qsizetype size() const { return m_size; }
    char at(qsizetype i) const
    {
        if (m_form.width == 1)
            return m_bytes.at(i);
        quint32 value = 0;
        for (int b = 0; b < m_form.width; ++b) {
            const quint32 byte = uchar(m_bytes.at(i * m_form.width + b));
            value |= byte << (8 * (m_form.bigEndian ? m_form.width - 1 - b : b));
        }
        return value < 0x80 ? char(value) : char(0x80);
    }

private:
    QByteArrayView m_bytes;
    Form m_form;
    qsizetype m_size;
};

Match matchMarker(const Text &text, QByteArrayView marker)
{
    for (qsizetype i = 0; i < marker.size(); ++i) {
        if (i == text.size())
            return Match::Unknown;
        if (lower(text.at(i)) != marker.at(i))
            return Match::No;
    }
    if (marker.size() == text.size())
        return Match::Unknown;
    return isMarkerEnd(text.at(marker.size())) ? Match::Yes : Match::No;
}

// Whether markup opens at `at`, the first byte past the lead, in any form; `whole`: no more bytes
// will come (a marker cut by the end is none).
Match markupAt(QByteArrayView bytes, qsizetype at, bool whole)
{
    bool unknown = false;
    for (const Form form : kForms) {
        // An ASCII character of a big-endian form ends in its one byte that is not NUL: the NULs
        // before it went to the lead.
        const qsizetype start = form.bigEndian ? at - (form.width - 1) : at;
        if (start < 0)
            continue;
        const Text text(bytes.sliced(start), form);
        for (const QByteArrayView marker : kMarkers) {
            const Match match = matchMarker(text, marker);
            if (match == Match::Yes)
                return Match::Yes;
            unknown = unknown || match == Match::Unknown;
        }
    }
    return unknown && !whole ? Match::Unknown : Match::No;
}

// A frame's header as the next frame of the same stream must repeat it: its length, and what of
// the header the stream keeps (its version, layer and sampling rate).
struct Frame
{
    qsizetype length = 0;
    quint32 kind = 0;
};

quint32 bigEndian32(const uchar *h)
{
    return quint32(h[0]) << 24 | quint32(h[1]) << 16 | quint32(h[2]) << 8 | h[3];
}

// MPEG-1, 2 and 2.5 audio, layers I to III. Free format (no bit rate) is left out: its length
// is not in the header.
bool mpegFrame(const uchar *h, Frame &frame)
{
    static constexpr short kBitRates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kSampleRates[] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int version = (h[1] >> 3) & 3;     // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = 3 - ((h[1] >> 1) & 3); // 0: I, 1: II, 2: III, 3: reserved
    const int rateIndex = h[2] >> 4;
    const int sampleIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer == 3 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    const qint64 bitRate = kBitRates[version == 3 ? 0 : 1][layer][rateIndex] * 1000;
    const qint64 sampleRate = kSampleRates[sampleIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int padding = (h[2] >> 1) & 1;
    if (layer == 0)
        frame.length = qsizetype((12 * bitRate / sampleRate + padding) * 4);
    else if (layer == 2 && version != 3)
        frame.length = qsizetype(72 * bitRate / sampleRate + padding);
    else
        frame.length = qsizetype(144 * bitRate / sampleRate + padding);
    frame.kind = bigEndian32(h) & 0xFFFE0C00;
    return true;
}

// AAC in ADTS frames.
bool adtsFrame(const uchar *h, Frame &frame)
{
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0)
        return false;
    const int sampleIndex = (h[2] >> 2) & 0xF;
    const qsizetype header = (h[1] & 1) ? 7 : 9;
    frame.length = qsizetype((h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5);
    if (sampleIndex > 12 || frame.length <= header)
        return false;
    frame.kind = quint32(h[1] & 0x08) << 8 | quint32(h[2] & 0xFC);
    return true;
}

// AC-3 and E-AC-3.
bool ac3Frame(const uchar *h, Frame &frame)
{
    if (h[0] != 0x0B || h[1] != 0x77)
        return false;
    const int bsid = h[5] >> 3;
    const int rateCode = h[4] >> 6;
    if (bsid <= 10) {
        static constexpr short kBitRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                              192, 224, 256, 320, 384, 448, 512, 576, 640};
        const int sizeCode = h[4] & 0x3F;
        if (rateCode == 3 || sizeCode > 37)
            return false;
        const int bitRate = kBitRates[sizeCode >> 1];
        // 16-bit words of 1,536 samples at 48, 44.1 or 32 kHz; 44.1 kHz rounds, by the size code.
        const int words = rateCode == 0   ? bitRate * 2
                          : rateCode == 2 ? bitRate * 3
                                          : bitRate * 96000 / 44100 + (sizeCode & 1);
        frame.length = 2 * words;
        frame.kind = 0x100 | quint32(rateCode);
        return true;
    }
    if (bsid <= 16) {
        if ((h[2] >> 6) == 3 || (rateCode == 3 && ((h[4] >> 4) & 3) == 3))
            return false;
        frame.length = 2 * ((qsizetype(h[2] & 7) << 8 | h[3]) + 1);
        frame.kind = 0x200 | quint32(h[4] >> 4);
        return true;
    }
    return false;
}

using FrameReader = bool (*)(const uchar *, Frame &);

// Whether kFrames frames of one stream follow each other from `at`.
Match framesAt(QByteArrayView bytes, qsizetype at, FrameReader read, qsizetype headerBytes, bool whole)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    quint32 kind = 0;
    for (int i = 0; i < kFrames; ++i) {
        if (at + headerBytes > bytes.size())
            return whole ? Match::No : Match::Unknown;
        Frame frame;
        if (!read(data + at, frame) || (i > 0 && frame.kind != kind))
            return Match::No;
        kind = frame.kind;
        at += frame.length;
    }
    return Match::Yes;
}

Match either(Match a, Match b)
{
    if (a == Match::Yes || b == Match::Yes)
        return Match::Yes;
    return a == Match::Unknown || b == Match::Unknown ? Match::Unknown : Match::No;
}

// A container's or a stream's opening bytes: `bytes` where `mask` has an 'x' (all of them without
// a mask), and what `fits` asks of them all.
struct Signature
{
    QByteArrayView bytes;
    QByteArrayView mask = {};
    bool (*fits)(const uchar *) = nullptr;
};

constexpr Signature kSignatures[] = {
    {QByteArrayView("fLaC\x00\x00\x00\x22", 8)}, // STREAMINFO, more blocks after it
    {QByteArrayView("fLaC\x80\x00\x00\x22", 8)}, // STREAMINFO alone
    // A page of the first version, its header type three flags.
    {QByteArrayView("OggS\x00.", 6), "xxxxx?", [](const uchar *h) { return h[5] < 8; }},
    {"RIFF....WAVE", "xxxx????xxxx"},
    {"RF64....WAVE", "xxxx????xxxx"},
    {"FORM....AIFF", "xxxx????xxxx"},
    {"FORM....AIFC", "xxxx????xxxx"},
    {QByteArrayView("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16)}, // ASF
    // An MPEG-4 file's first box: a size of a few whole brands, then its name.
    {"....ftyp", "????xxxx",
     [](const uchar *h) {
         const quint32 size = bigEndian32(h);
         return size >= 16 && size <= 1024 && size % 4 == 0;
     }},
    {"MP+.", "xxx?", [](const uchar *h) { return (h[3] & 0x0F) == 7; }}, // Musepack SV7
    {"MPCK"},
    {"MAC "},
    {"wvpk"},
    {"TTA1"},
    {"APETAGEX"},
    {"#!AMR"},
    {"ADIF"},
};

Match signatureAt(QByteArrayView rest, const Signature &signature, bool whole)
{
    const qsizetype known = std::min(rest.size(), signature.bytes.size());
    for (qsizetype i = 0; i < known; ++i) {
        if ((signature.mask.isEmpty() || signature.mask.at(i) == 'x') && rest.at(i) != signature.bytes.at(i))
            return Match::No;
    }
    if (known < signature.bytes.size())
        return whole ? Match::No : Match::Unknown;
    return !signature.fits || signature.fits(reinterpret_cast<const uchar *>(rest.data())) ? Match::Yes
                                                                                           : Match::No;
}

// For each byte, the signatures that open with it (bit i for kSignatures[i]), and those that may
// open with any byte (an MP4 box's size); whether a run of frames may.
struct Openers
{
    quint32 signatures[256];
    quint32 anyByte;
    bool frames[256];
};
constexpr Openers kOpeners = [] {
    static_assert(std::size(kSignatures) <= 32);
    Openers openers{};
    openers.frames[0xFF] = openers.frames[0x0B] = true;
    for (size_t i = 0; i < std::size(kSignatures); ++i) {
        const Signature &signature = kSignatures[i];
        if (signature.mask.isEmpty() || signature.mask.at(0) == 'x')
            openers.signatures[uchar(signature.bytes.at(0))] |= 1u << i;
        else
            openers.anyByte |= 1u << i;
    }
    return openers;
}();

// The first place from `at` on, and before `end`, where audio may start: the bytes before it open
// none at a glance (an MP4 box's size may be any bytes; its name tells).
qsizetype nextOpener(QByteArrayView bytes, qsizetype at, qsizetype end)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype named = std::min(end, bytes.size() - 4);
    while (at < named && !kOpeners.frames[data[at]] && !kOpeners.signatures[data[at]] && data[at + 4] != 'f')
        ++at;
    return at;
}

// Whether audio starts at `at`: a run of frames or a container.
Match audioAt(QByteArrayView bytes, qsizetype at, bool whole)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const uchar first = data[at];
    Match match = Match::No;
    // A second byte that opens no header of either kind tells at once.
    const bool cut = at + 1 == bytes.size();
    if (first == 0xFF && (cut || (data[at + 1] & 0xE0) == 0xE0)) {
        match = either(framesAt(bytes, at, mpegFrame, 4, whole), framesAt(bytes, at, adtsFrame, 6, whole));
    } else if (first == 0x0B && (cut || data[at + 1] == 0x77)) {
        match = framesAt(bytes, at, ac3Frame, 6, whole);
    }
    quint32 signatures = kOpeners.signatures[first];
    if (at + 4 >= bytes.size() || data[at + 4] == 'f')
        signatures |= kOpeners.anyByte;
    for (size_t i = 0; signatures != 0 && match != Match::Yes; ++i, signatures >>= 1) {
        if (signatures & 1)
            match = either(match, signatureAt(bytes.sliced(at), kSignatures[i], whole));
    }
    return match;
}

} // namespace

void Head::Lead::study(QByteArrayView bytes, bool tagged)
{
    const char *data = bytes.data();
    const qsizetype reach = std::min(bytes.size(), kAudioReach);
    while (!done && end < reach) {
        const char c = data[end];
        if (c == '\0' || isHtmlSpace(c)) {
            spaced = spaced || c != '\0';
            ++end;
            continue;
        }
        const qsizetype mark = markAt(bytes.sliced(end));
        if (mark < 0)
            break; // the rest of a mark may come
        done = mark == 0;
        spaced = spaced || mark > 0;
        end += mark;
    }
    done = done || end >= kAudioReach;
    if (done && end < kAudioReach && !judged) {
        const Match match = markupAt(bytes, end, false);
        judged = match != Match::Unknown;
        markup = match == Match::Yes;
    }
    // Without tags the verdict asks for audio only behind a long run of white space or marks.
    if (!tagged && !(spaced && end >= kMaxLeadingSpace))
        return;
    while (!audio && (searched = nextOpener(bytes, searched, reach)) < reach) {
        const Match match = audioAt(bytes, searched, false);
        if (match == Match::Unknown)
            break; // a run that may go on past the bytes so far
        audio = match == Match::Yes;
        if (!audio)
            ++searched;
    }
}

Verdict Head::Lead::verdict(QByteArrayView bytes, bool tagged, bool whole) const
{
    // All a verdict may look at has come: what follows cannot change it.
    const bool final = whole || bytes.size() >= kBytesNeeded;
    if (!done && !final)
        return Verdict::NeedMore;
    // A byte past the lead within reach (at the end, the first of a cut mark is one).
    const bool content = end < std::min(bytes.size(), kAudioReach);
    if (content) {
        const Match match = judged ? (markup ? Match::Yes : Match::No) : markupAt(bytes, end, final);
        if (match == Match::Yes)
            return Verdict::Page;
        if (match == Match::Unknown)
            return Verdict::NeedMore;
    }
    if (audio)
        return Verdict::Song;
    const bool spacePage = spaced && (end >= kMaxLeadingSpace || !content);
    if (!tagged && !spacePage)
        return Verdict::Song;
    if (!final)
        return searched < kAudioReach ? Verdict::NeedMore : Verdict::Page;
    const qsizetype reach = std::min(bytes.size(), kAudioReach);
    for (qsizetype at = nextOpener(bytes, searched, reach); at < reach;
         at = nextOpener(bytes, at + 1, reach)) {
        if (audioAt(bytes, at, true) == Match::Yes)
            return Verdict::Song;
    }
    return Verdict::Page;
}

void Head::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && !m_refused) {
        if (m_skip > 0) {
            const qsizetype passed = qsizetype(std::min<qint64>(m_skip, bytes.size()));
            m_skip -= passed;
            bytes = bytes.sliced(passed);
            continue;
        }
        if (m_pastTags) {
            const qsizetype taken = std::min(kBytesNeeded - m_bytes.size(), bytes.size());
            if (taken <= 0)
                return;
            m_bytes.append(bytes.first(taken));
            m_lead.study(m_bytes, m_tags > 0);
            return;
        }
        const qsizetype header = std::min(bytes.size(), kTagHeader - m_bytes.size());
        m_bytes.append(bytes.first(header));
        bytes = bytes.sliced(header);
        stepTag();
    }
}

void Head::passTags()
{
    m_pastTags = true;
    m_lead.study(m_bytes, m_tags > 0);
}

// What the bytes gathered so far say of a tag at this place.
void Head::stepTag()
{
    const qsizetype known = std::min(m_bytes.size(), kTagId.size());
    if (!kTagId.startsWith(QByteArrayView(m_bytes).first(known)))
        return passTags();
    if (m_bytes.size() < kTagHeader)
        return;
    if (uchar(m_bytes.at(3)) == 0xFF || uchar(m_bytes.at(4)) == 0xFF)
        return passTags();
    // Seven bits to a byte, so the size never reads as a frame sync.
    qint64 size = 0;
    for (qsizetype i = 6; i < kTagHeader; ++i) {
        const uchar b = uchar(m_bytes.at(i));
        if (b & 0x80)
            return passTags();
        size = size << 7 | b;
    }
    const bool footer = uchar(m_bytes.at(5)) & 0x10;
    const qint64 end = m_tagsEnd + kTagHeader + size + (footer ? kTagHeader : 0);
    // A tag that reaches the body's end leaves no room for audio; its size alone is no bound, as a
    // cover may be a scan of any size.
    if (m_tags == kMaxTags || (m_bodySize > 0 && end >= m_bodySize)) {
        m_refused = true;
        return;
    }
    m_skip = end - m_tagsEnd - kTagHeader;
    m_tagsEnd = end;
    ++m_tags;
    m_bytes.clear();
}

void Head::skip(qint64 count)
{
    m_skip -= std::clamp<qint64>(count, 0, m_skip);
}

qsizetype Head::wanted() const
{
    if (m_refused)
        return 0;
    if (!m_pastTags)
        return kTagHeader - m_bytes.size();
    return verdict(false) == Verdict::NeedMore ? kBytesNeeded - m_bytes.size() : 0;
}

Verdict Head::verdict(bool whole) const
{
    if (m_refused)
        return Verdict::Page;
    if (m_pastTags)
        return m_lead.verdict(m_bytes, m_tags > 0, whole);
    if (!whole)
        return Verdict::NeedMore;
    // Tags that reach the end, or claim to pass it, hold no song; an empty body holds nothing to
    // refuse. A tag's header cut by the end is no tag: it is what follows the tags.
    if (m_skip > 0 || m_bytes.isEmpty())
        return m_tags > 0 ? Verdict::Page : Verdict::Song;
    Lead lead;
    lead.study(m_bytes, m_tags > 0);
    return lead.verdict(m_bytes, m_tags > 0, true);
}

Verdict judge(QByteArrayView start, bool whole)
{
    Head head;
    head.feed(start);
    return head.verdict(whole);
}

Verdict judgeFile(QIODevice &file)
{
    const qint64 size = file.size();
    Head head;
    head.setBodySize(size);
    qint64 at = 0;
    for (;;) {
        const qint64 skipped = std::min(head.skippable(), size - at);
        head.skip(skipped);
        at += skipped;
        const qsizetype wanted = head.wanted();
        if (wanted == 0 || at >= size)
            break;
        if (!file.seek(at))
            return Verdict::Page;
        // In pieces: a song's verdict mostly comes from its first few kilobytes.
        const QByteArray bytes = file.read(std::min<qsizetype>(wanted, 16 * 1024));
        // Bytes that cannot be read did not pass.
        if (bytes.isEmpty())
            return Verdict::Page;
        head.feed(bytes);
        at += bytes.size();
    }
    return head.verdict(at >= size);
}

} // namespace songhead
