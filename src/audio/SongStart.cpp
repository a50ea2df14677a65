#include "SongStart.h"

#include <algorithm>

namespace kvraudio {

using songformats::Match;

namespace {

constexpr int64_t kTagHeader = 10;
// The lead's last bytes kept past its end: an MPEG-4 file's first box opens with a size whose
// high bytes are NULs (and 0x20, a space), so its audio starts before the lead's end.
constexpr size_t kLeadTail = 8;

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLeadByte(char c)
{
    return c == '\0' || isHtmlSpace(c);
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
constexpr std::string_view kMarkers[] = {
    "<!doctype html", "<html", "<head", "<body", "<script", "<iframe", "<title", "<style", "<table",
    "<div",           "<font", "<h1",   "<br",   "<p",      "<a",      "<b",     "<!--",   "<?xml"};
// The longest marker and the character that ends it.
constexpr size_t kMarkerChars = 15;

// The byte-order mark of every form as bytes a lead may hold: UTF-32's are UTF-16's with NULs.
constexpr std::string_view kMarks[] = {"\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE"};

enum class MarkMatch
{
    None,
    Whole,
    Start // the bytes are the start of a mark
};

MarkMatch markOf(std::string_view bytes)
{
    for (const std::string_view mark : kMarks) {
        if (bytes == mark)
            return MarkMatch::Whole;
        if (bytes.size() < mark.size() && mark.substr(0, bytes.size()) == bytes)
            return MarkMatch::Start;
    }
    return MarkMatch::None;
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
    Text(std::string_view bytes, Form form)
        : m_bytes(bytes)
        , m_form(form)
        , m_size(std::min(bytes.size() / size_t(form.width), kMarkerChars))
    {
    }
    size_t size() const { return m_size; }
    char at(size_t i) const
    {
        if (m_form.width == 1)
            return m_bytes[i];
        uint32_t value = 0;
        for (int b = 0; b < m_form.width; ++b) {
            const uint32_t byte = uint8_t(m_bytes[i * size_t(m_form.width) + size_t(b)]);
            value |= byte << (8 * (m_form.bigEndian ? m_form.width - 1 - b : b));
        }
        return value < 0x80 ? char(value) : char(0x80);
    }

private:
    std::string_view m_bytes;
    Form m_form;
    size_t m_size;
};

Match matchMarker(const Text &text, std::string_view marker)
{
    for (size_t i = 0; i < marker.size(); ++i) {
        if (i == text.size())
            return Match::Unknown;
        if (lower(text.at(i)) != marker[i])
            return Match::No;
    }
    if (marker.size() == text.size())
        return Match::Unknown;
    return isMarkerEnd(text.at(marker.size())) ? Match::Yes : Match::No;
}

// Whether markup opens at `at`, the first byte past the lead, in any form; `whole`: no more bytes
// will come (a marker cut by the end is none).
Match markupAt(std::string_view bytes, int64_t at, bool whole)
{
    bool unknown = false;
    for (const Form form : kForms) {
        // An ASCII character of a big-endian form ends in its one byte that is not NUL: the NULs
        // before it went to the lead.
        const int64_t start = form.bigEndian ? at - (form.width - 1) : at;
        if (start < 0)
            continue;
        const Text text(bytes.substr(size_t(start)), form);
        for (const std::string_view marker : kMarkers) {
            const Match match = matchMarker(text, marker);
            if (match == Match::Yes)
                return Match::Yes;
            unknown = unknown || match == Match::Unknown;
        }
    }
    return unknown && !whole ? Match::Unknown : Match::No;
}

} // namespace

// Steps over NULs, white space and marks as they come, keeping the last kLeadTail of them; leaves
// `bytes` at the first byte past the lead (a mark's start that turned out to be none included).
void SongStart::walkLead(std::string_view &bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        if (m_mark.empty()) {
            size_t run = i;
            while (run < bytes.size() && isLeadByte(bytes[run])) {
                m_spaced = m_spaced || bytes[run] != '\0';
                ++run;
            }
            m_bytes.append(bytes.substr(i, run - i));
            m_leadLength += int64_t(run - i);
            i = run;
            if (i == bytes.size())
                break;
            if (markOf(bytes.substr(i, 1)) == MarkMatch::None)
                break;
            m_mark.push_back(bytes[i++]);
        } else {
            const std::string candidate = m_mark + bytes[i];
            const MarkMatch match = markOf(candidate);
            if (match == MarkMatch::None)
                break;
            ++i;
            if (match == MarkMatch::Start) {
                m_mark = candidate;
                continue;
            }
            m_spaced = true;
            m_bytes += candidate;
            m_leadLength += int64_t(candidate.size());
            m_mark.clear();
        }
        if (m_bytes.size() > 4 * kLeadTail)
            m_bytes.erase(0, m_bytes.size() - kLeadTail);
    }
    if (m_bytes.size() > kLeadTail)
        m_bytes.erase(0, m_bytes.size() - kLeadTail);
    bytes.remove_prefix(i);
    if (bytes.empty())
        return;
    m_leadDone = true;
    m_leadEnd = int64_t(m_bytes.size());
    m_bytesStart = m_tagsEnd + m_leadLength - m_leadEnd;
    m_bytes += m_mark;
    m_mark.clear();
}

void SongStart::study()
{
    const std::string_view bytes = m_bytes;
    if (!m_judged) {
        const Match match = markupAt(bytes, m_leadEnd, false);
        m_judged = match != Match::Unknown;
        m_markup = match == Match::Yes;
    }
    const int64_t reach = std::min(int64_t(bytes.size()), m_leadEnd + kAudioReach);
    while (!m_format && (m_searched = songformats::nextOpener(bytes, m_searched, reach)) < reach) {
        const SongFormat *format = nullptr;
        const Match match = songformats::audioAt(bytes, m_searched, false, &format);
        if (match == Match::Unknown)
            break; // a run that may go on past the bytes so far
        if (match == Match::Yes) {
            m_audioAt = m_searched;
            m_format = format;
        } else {
            ++m_searched;
        }
    }
}

void SongStart::feed(std::string_view bytes)
{
    while (!bytes.empty() && !m_refused) {
        if (m_skip > 0) {
            const auto passed = size_t(std::min<int64_t>(m_skip, int64_t(bytes.size())));
            m_skip -= int64_t(passed);
            bytes.remove_prefix(passed);
            continue;
        }
        if (m_pastTags) {
            if (!m_leadDone) {
                walkLead(bytes);
                if (!m_leadDone)
                    return;
            }
            const int64_t room = m_leadEnd + kBytesNeeded - int64_t(m_bytes.size());
            if (room > 0)
                m_bytes.append(bytes.substr(0, size_t(std::min<int64_t>(room, int64_t(bytes.size())))));
            study();
            return;
        }
        const auto header =
            size_t(std::min<int64_t>(int64_t(bytes.size()), kTagHeader - int64_t(m_bytes.size())));
        m_bytes.append(bytes.substr(0, header));
        bytes.remove_prefix(header);
        stepTag();
    }
}

void SongStart::passTags()
{
    m_pastTags = true;
    const std::string held = std::move(m_bytes);
    m_bytes.clear();
    feed(held);
}

// What the bytes gathered so far say of a tag at this place.
void SongStart::stepTag()
{
    constexpr std::string_view kTagId("ID3");
    const std::string_view bytes = m_bytes;
    const size_t known = std::min(bytes.size(), kTagId.size());
    if (kTagId.substr(0, known) != bytes.substr(0, known))
        return passTags();
    if (int64_t(bytes.size()) < kTagHeader)
        return;
    if (uint8_t(bytes[3]) == 0xFF || uint8_t(bytes[4]) == 0xFF)
        return passTags();
    // Seven bits to a byte, so the size never reads as a frame sync.
    int64_t size = 0;
    for (int64_t i = 6; i < kTagHeader; ++i) {
        const auto b = uint8_t(bytes[size_t(i)]);
        if (b & 0x80)
            return passTags();
        size = size << 7 | b;
    }
    const bool footer = uint8_t(bytes[5]) & 0x10;
    const int64_t end = m_tagsEnd + kTagHeader + size + (footer ? kTagHeader : 0);
    // A tag that reaches the body's end leaves no room for audio; its size alone is no bound, as a
    // cover may be a scan of any size.
    if (m_bodySize > 0 && end >= m_bodySize) {
        m_refused = true;
        return;
    }
    m_skip = end - m_tagsEnd - kTagHeader;
    m_tagsEnd = end;
    ++m_tags;
    m_bytes.clear();
}

void SongStart::skip(int64_t count)
{
    m_skip -= std::clamp<int64_t>(count, 0, m_skip);
}

int64_t SongStart::wanted() const
{
    if (m_refused)
        return 0;
    if (!m_pastTags)
        return kTagHeader - int64_t(m_bytes.size());
    if (!m_leadDone)
        return kBytesNeeded;
    return verdict(false) == Verdict::NeedMore ? m_leadEnd + kBytesNeeded - int64_t(m_bytes.size()) : 0;
}

SongStart::Verdict SongStart::verdict(bool whole) const
{
    if (m_refused)
        return Verdict::Page;
    const bool tagged = m_tags > 0;
    const bool fromStart = m_from == From::BodyStart;
    if (!m_pastTags) {
        if (!whole)
            return Verdict::NeedMore;
        // Tags that reach the end, or claim to pass it, hold no song; a piece that ends before
        // its first bytes tell anything holds nothing to refuse. A tag's header cut by the end is
        // no tag: it is what follows the tags.
        if (m_skip > 0 || m_bytes.empty())
            return tagged || fromStart ? Verdict::Page : Verdict::Song;
        SongStart rest = *this;
        rest.passTags();
        return rest.verdict(true);
    }
    if (!m_leadDone) {
        if (!whole)
            return Verdict::NeedMore;
        // The lead runs to the end: no audio. Inside a song, NULs are silence; white space or
        // marks are a page's (the start of a mark cut by the end leaves that to the lead's length).
        if (tagged || fromStart)
            return Verdict::Page;
        return m_spaced && (m_mark.empty() || m_leadLength >= kMaxLeadingSpace) ? Verdict::Page
                                                                                : Verdict::Song;
    }
    const std::string_view bytes = m_bytes;
    // All a verdict may look at has come: what follows cannot change it.
    const bool final = whole || int64_t(bytes.size()) >= m_leadEnd + kBytesNeeded;
    const Match markup = m_judged ? (m_markup ? Match::Yes : Match::No) : markupAt(bytes, m_leadEnd, final);
    if (markup == Match::Yes)
        return Verdict::Page;
    if (markup == Match::Unknown)
        return Verdict::NeedMore;
    if (m_format)
        return Verdict::Song;
    if (!fromStart && !tagged && !(m_spaced && m_leadLength >= kMaxLeadingSpace))
        return Verdict::Song;
    if (!final)
        return m_searched < m_leadEnd + kAudioReach ? Verdict::NeedMore : Verdict::Page;
    // The bytes end within reach: runs that were waiting for more are judged on what there is.
    const int64_t reach = std::min(int64_t(bytes.size()), m_leadEnd + kAudioReach);
    for (int64_t at = songformats::nextOpener(bytes, m_searched, reach); at < reach;
         at = songformats::nextOpener(bytes, at + 1, reach)) {
        const SongFormat *format = nullptr;
        if (songformats::audioAt(bytes, at, true, &format) == Match::Yes) {
            m_audioAt = at;
            m_format = format;
            return Verdict::Song;
        }
    }
    return Verdict::Page;
}

} // namespace kvraudio
