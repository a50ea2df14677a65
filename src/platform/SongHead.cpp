#include "platform/SongHead.h"

#include <QIODevice>

#include <algorithm>

namespace songhead {

namespace {

constexpr qsizetype kTagHeader = 10;
constexpr QByteArrayView kTagId("ID3");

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

// Longer marks before the shorter ones they open (UTF-32's little-endian mark opens with UTF-16's).
constexpr QByteArrayView kMarks[] = {
    QByteArrayView("\x00\x00\xFE\xFF", 4), QByteArrayView("\xFF\xFE\x00\x00", 4),
    QByteArrayView("\xEF\xBB\xBF", 3),     QByteArrayView("\xFE\xFF", 2),
    QByteArrayView("\xFF\xFE", 2),
};

struct Form
{
    int width;
    bool bigEndian;
};

// What an audio file opens with, past the tags and NULs: a frame sync (MPEG audio, ADTS) or
// a container's or stream's name. An mp4's box size comes before its name (see opensAudio).
constexpr QByteArrayView kAudioNames[] = {
    "fLaC",
    "OggS",
    "RIFF",
    "FORM",
    "MAC ",
    "MPCK",
    "MP+",
    "wvpk",
    "TTA1",
    "APETAGEX",
    "#!AMR",
    "ADIF",
    QByteArrayView("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8), // ASF (wma)
};
// The bytes past the padding that always tell whether audio opens there.
constexpr qsizetype kAudioStartBytes = 8;

bool opensAudio(QByteArrayView bytes, qsizetype at)
{
    const QByteArrayView rest = bytes.sliced(at);
    if (rest.size() >= 2 && uchar(rest.at(0)) == 0xFF && (uchar(rest.at(1)) & 0xE0) == 0xE0)
        return true;
    if (std::any_of(std::begin(kAudioNames), std::end(kAudioNames),
                    [&](QByteArrayView name) { return rest.startsWith(name); }))
        return true;
    // An mp4 box: four bytes of size, whose leading NULs were passed as padding, then its name.
    for (qsizetype name = std::max<qsizetype>(at + 1, 4); name <= at + 4 && name + 4 <= bytes.size();
         ++name) {
        if (bytes.sliced(name).startsWith("ftyp"))
            return true;
    }
    return false;
}

// After the tags, audio: past any NULs of padding, a frame or a container opens. `whole`: nothing
// more follows; `full`: no more will be looked at (NULs up to there are taken for padding).
Verdict judgeAudio(QByteArrayView bytes, bool whole, bool full)
{
    qsizetype at = 0;
    while (at < bytes.size() && bytes.at(at) == '\0')
        ++at;
    if (bytes.size() - at < kAudioStartBytes) {
        if (full)
            return Verdict::Song;
        if (!whole)
            return Verdict::NeedMore;
    }
    return opensAudio(bytes, at) ? Verdict::Song : Verdict::Page;
}

// Every form text may be written in; a mark does not say which follows it.
constexpr Form kForms[] = {{1, false}, {2, false}, {2, true}, {4, false}, {4, true}};

// The characters of a form's text, one byte each: what is not ASCII reads as 0x80, which is
// neither white space nor markup; a character cut by the end is left out. No more than a verdict
// can use.
class Text
{
public:
    Text(QByteArrayView bytes, Form form)
        : m_bytes(bytes)
        , m_form(form)
        , m_size(std::min(bytes.size() / form.width, kMaxLeadingSpace + 17))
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

enum class Match
{
    No,
    Yes,
    Unknown // the text ends inside the marker or before the character after it
};

Match matchMarker(const Text &text, qsizetype from, QByteArrayView marker)
{
    for (qsizetype i = 0; i < marker.size(); ++i) {
        if (from + i == text.size())
            return Match::Unknown;
        if (lower(text.at(from + i)) != marker.at(i))
            return Match::No;
    }
    if (from + marker.size() == text.size())
        return Match::Unknown;
    return isMarkerEnd(text.at(from + marker.size())) ? Match::Yes : Match::No;
}

// The verdict on what follows the marks, read in one form.
Verdict judgeForm(QByteArrayView bytes, Form form, bool marked, bool whole)
{
    const Text text(bytes, form);
    qsizetype at = 0;
    bool spaced = false;
    for (; at < text.size(); ++at) {
        const char c = text.at(at);
        if (c != 0 && !isHtmlSpace(c))
            break;
        spaced = spaced || c != 0;
        if (at + 1 >= kMaxLeadingSpace)
            return marked || spaced ? Verdict::Page : Verdict::Song;
    }
    if (at == text.size()) {
        if (!whole)
            return Verdict::NeedMore;
        // Marks or white space and nothing else are a page; NULs or nothing at all are none, nor
        // bytes too few for a character of this form.
        const bool rest = at * form.width < bytes.size();
        return (marked || spaced) && !rest ? Verdict::Page : Verdict::Song;
    }
    bool unknown = false;
    for (const QByteArrayView marker : kMarkers) {
        const Match match = matchMarker(text, at, marker);
        if (match == Match::Yes)
            return Verdict::Page;
        unknown = unknown || match == Match::Unknown;
    }
    return unknown && !whole ? Verdict::NeedMore : Verdict::Song;
}

// Where the byte-order marks from `at` end, the longest mark taken where two fit; `cut`: the
// bytes end where a mark may still go on (never when `whole`).
qsizetype stepOverMarks(QByteArrayView bytes, qsizetype at, bool whole, bool &cut)
{
    cut = false;
    for (;;) {
        const QByteArrayView rest = bytes.sliced(at);
        // A mark cut short, or a shorter one that a longer may start with.
        if (!whole) {
            for (const QByteArrayView mark : kMarks) {
                if (rest.size() < mark.size() && mark.startsWith(rest)) {
                    cut = true;
                    return at;
                }
            }
        }
        const QByteArrayView *found = std::find_if(
            std::begin(kMarks), std::end(kMarks), [&](QByteArrayView mark) { return rest.startsWith(mark); });
        if (found == std::end(kMarks))
            return at;
        at += found->size();
    }
}

// What follows the tags: its marks stepped over, then text in whichever form it is written.
Verdict judgeText(QByteArrayView bytes, bool whole)
{
    bool cut = false;
    const qsizetype at = stepOverMarks(bytes, 0, whole, cut);
    if (cut)
        return Verdict::NeedMore;
    const QByteArrayView text = bytes.sliced(at);
    bool waiting = false;
    for (const Form form : kForms) {
        const Verdict verdict = judgeForm(text, form, at > 0, whole);
        if (verdict == Verdict::Page)
            return Verdict::Page;
        waiting = waiting || verdict == Verdict::NeedMore;
    }
    return waiting ? Verdict::NeedMore : Verdict::Song;
}

} // namespace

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
            // Up to the window, which grows with the marks as they are known.
            const qsizetype room = window() - m_bytes.size();
            if (room <= 0)
                return;
            const qsizetype taken = std::min(room, bytes.size());
            m_bytes.append(bytes.first(taken));
            bytes = bytes.sliced(taken);
            stepMarks();
            continue;
        }
        const qsizetype header = std::min(bytes.size(), kTagHeader - m_bytes.size());
        m_bytes.append(bytes.first(header));
        bytes = bytes.sliced(header);
        stepTag();
    }
}

qsizetype Head::window() const
{
    return m_marksEnd + kTextBytes;
}

void Head::stepMarks()
{
    bool cut = false;
    m_marksEnd = stepOverMarks(m_bytes, m_marksEnd, false, cut);
    if (m_marksEnd > kMaxMarkBytes)
        m_refused = true;
}

// What the bytes gathered so far say of a tag at this place.
void Head::stepTag()
{
    const qsizetype known = std::min(m_bytes.size(), kTagId.size());
    if (!kTagId.startsWith(QByteArrayView(m_bytes).first(known))) {
        m_pastTags = true;
        stepMarks();
        return;
    }
    if (m_bytes.size() < kTagHeader)
        return;
    if (uchar(m_bytes.at(3)) == 0xFF || uchar(m_bytes.at(4)) == 0xFF) {
        m_pastTags = true;
        stepMarks();
        return;
    }
    // Seven bits to a byte, so the size never reads as a frame sync.
    qint64 size = 0;
    for (qsizetype i = 6; i < kTagHeader; ++i) {
        const uchar b = uchar(m_bytes.at(i));
        if (b & 0x80) {
            m_pastTags = true;
            stepMarks();
            return;
        }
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
    return m_pastTags ? std::max<qsizetype>(0, window() - m_bytes.size()) : kTagHeader - m_bytes.size();
}

Verdict Head::verdict(bool whole) const
{
    if (m_refused)
        return Verdict::Page;
    if (!m_pastTags) {
        if (!whole)
            return Verdict::NeedMore;
        // Tags that reach the end, or claim to pass it, hold no song; an empty body holds nothing
        // to refuse (its size tells). A tag's header cut by the end is no tag: judged as text.
        if (m_skip > 0 || m_bytes.isEmpty())
            return m_tags > 0 ? Verdict::Page : Verdict::Song;
    }
    // All a verdict may look at has come: what follows cannot change it.
    const bool full = m_bytes.size() >= window();
    const Verdict text = judgeText(m_bytes, whole || full);
    if (text == Verdict::Page || m_tags == 0)
        return text;
    const Verdict audio = judgeAudio(m_bytes, whole, full);
    if (audio == Verdict::Page)
        return Verdict::Page;
    return text == Verdict::NeedMore || audio == Verdict::NeedMore ? Verdict::NeedMore : Verdict::Song;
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
        const QByteArray bytes = file.read(wanted);
        // Bytes that cannot be read did not pass.
        if (bytes.isEmpty())
            return Verdict::Page;
        head.feed(bytes);
        at += bytes.size();
    }
    return head.verdict(at >= size);
}

} // namespace songhead
