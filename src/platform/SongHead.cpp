#include "platform/SongHead.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>

namespace songhead {

namespace {

constexpr qsizetype kTagHeader = 10;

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

enum class Match
{
    No,
    Yes,
    Unknown // the bytes end inside the marker or before the byte after it
};

Match matchMarker(QByteArrayView text, QByteArrayView marker)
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

enum class Tag
{
    None,
    Partial, // the bytes end inside what may be a tag's header
    Found,
    TooLong
};

// The ID3v2 tag that bytes open with, and its whole length (header, body and footer).
Tag tagAt(QByteArrayView bytes, bool whole, qsizetype *length)
{
    const QByteArrayView id("ID3");
    if (bytes.size() < kTagHeader) {
        const qsizetype n = std::min(bytes.size(), id.size());
        return !whole && !bytes.isEmpty() && id.startsWith(bytes.first(n)) ? Tag::Partial : Tag::None;
    }
    if (!bytes.startsWith(id) || uchar(bytes.at(3)) == 0xFF || uchar(bytes.at(4)) == 0xFF)
        return Tag::None;
    // Seven bits to a byte, so the size never reads as a frame sync.
    qint64 size = 0;
    for (qsizetype i = 6; i < kTagHeader; ++i) {
        const uchar b = uchar(bytes.at(i));
        if (b & 0x80)
            return Tag::None;
        size = size << 7 | b;
    }
    if (size > kMaxTagBytes)
        return Tag::TooLong;
    const bool footer = uchar(bytes.at(5)) & 0x10;
    *length = kTagHeader + qsizetype(size) + (footer ? kTagHeader : 0);
    return Tag::Found;
}

struct Form
{
    QByteArrayView mark;
    int width;
    bool bigEndian;
};

// UTF-32's little-endian mark before UTF-16's, which opens it.
constexpr Form kForms[] = {
    {QByteArrayView("\x00\x00\xFE\xFF", 4), 4, true}, {QByteArrayView("\xFF\xFE\x00\x00", 4), 4, false},
    {QByteArrayView("\xEF\xBB\xBF", 3), 1, false},    {QByteArrayView("\xFE\xFF", 2), 2, true},
    {QByteArrayView("\xFF\xFE", 2), 2, false},
};

// The text as one byte to a character: what is not ASCII becomes 0x80, which is neither white
// space nor markup; a character cut by the end is left out. No more than the verdict can use.
QByteArray narrowed(QByteArrayView bytes, int width, bool bigEndian)
{
    const qsizetype count = std::min(bytes.size() / width, kMaxLeadingSpace + 17);
    QByteArray text(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        quint32 value = 0;
        for (int b = 0; b < width; ++b) {
            const quint32 byte = uchar(bytes.at(i * width + b));
            value |= byte << (8 * (bigEndian ? width - 1 - b : b));
        }
        text[i] = value < 0x80 ? char(value) : char(0x80);
    }
    return text;
}

bool opensText(char c)
{
    return c == '<' || isHtmlSpace(c);
}

// What follows the tags: text in whichever form it is written, judged by its first characters.
Verdict judgeText(QByteArrayView bytes, bool whole)
{
    Form form{QByteArrayView(), 1, false};
    bool marked = false;
    for (const Form &candidate : kForms) {
        if (bytes.startsWith(candidate.mark)) {
            form = candidate;
            marked = true;
            break;
        }
    }
    if (!marked) {
        // A mark cut short, or a song's first bytes.
        for (const Form &candidate : kForms) {
            if (!whole && bytes.size() < candidate.mark.size() && candidate.mark.startsWith(bytes))
                return Verdict::NeedMore;
        }
        // UTF-16 without a mark: its first character, ASCII, has a zero byte beside it.
        if (bytes.size() >= 2 && bytes.at(1) == 0 && opensText(bytes.at(0)))
            form = {QByteArrayView(), 2, false};
        else if (bytes.size() >= 2 && bytes.at(0) == 0 && opensText(bytes.at(1)))
            form = {QByteArrayView(), 2, true};
    }
    const QByteArrayView body = bytes.sliced(form.mark.size());
    QByteArray text;
    if (form.width == 1)
        text = QByteArray::fromRawData(body.data(), std::min(body.size(), kMaxLeadingSpace + 17));
    else
        text = narrowed(body, form.width, form.bigEndian);

    qsizetype at = 0;
    while (at < text.size() && isHtmlSpace(text.at(at))) {
        if (at + 1 >= kMaxLeadingSpace)
            return Verdict::Page;
        ++at;
    }
    if (at == text.size()) {
        if (!whole)
            return Verdict::NeedMore;
        // A mark or white space and nothing else is a page; nothing at all is no page.
        return marked || at > 0 ? Verdict::Page : Verdict::Song;
    }
    const QByteArrayView rest = QByteArrayView(text).sliced(at);
    bool unknown = false;
    for (const QByteArrayView marker : kMarkers) {
        const Match match = matchMarker(rest, marker);
        if (match == Match::Yes)
            return Verdict::Page;
        unknown = unknown || match == Match::Unknown;
    }
    return unknown && !whole ? Verdict::NeedMore : Verdict::Song;
}

} // namespace

Verdict judge(QByteArrayView start, bool whole)
{
    if (start.isEmpty())
        return whole ? Verdict::Song : Verdict::NeedMore; // nothing to refuse; its size tells
    qsizetype at = 0;
    for (int tags = 0;; ++tags) {
        qsizetype length = 0;
        const Tag tag = tagAt(start.sliced(at), whole, &length);
        if (tag == Tag::None)
            break;
        if (tag == Tag::Partial)
            return Verdict::NeedMore;
        if (tag == Tag::TooLong || tags == kMaxTags)
            return Verdict::Page;
        // A body that ends with its tags holds nothing to refuse.
        if (start.size() - at <= length)
            return whole ? Verdict::Song : Verdict::NeedMore;
        at += length;
    }
    return judgeText(start.sliced(at), whole);
}

qsizetype bytesNeeded(QByteArrayView start)
{
    qsizetype at = 0;
    for (int tags = 0; tags < kMaxTags; ++tags) {
        qsizetype length = 0;
        if (tagAt(start.sliced(std::min(at, start.size())), true, &length) != Tag::Found)
            break;
        at += length;
    }
    return at + kBytesNeeded;
}

Verdict judgeFile(QIODevice &file)
{
    const qint64 size = file.size();
    qint64 at = 0;
    for (int tags = 0;; ++tags) {
        if (!file.seek(at))
            return Verdict::Page;
        qsizetype length = 0;
        const Tag tag = tagAt(file.read(kTagHeader), true, &length);
        if (tag == Tag::None)
            break;
        if (tag == Tag::TooLong || tags == kMaxTags)
            return Verdict::Page;
        if (size - at <= length)
            return Verdict::Song;
        at += length;
    }
    if (!file.seek(at))
        return Verdict::Page;
    const QByteArray window = file.read(kBytesNeeded);
    // Bytes that cannot be read did not pass.
    if (window.isEmpty())
        return size > at ? Verdict::Page : Verdict::Song;
    return judgeText(window, at + window.size() >= size);
}

} // namespace songhead
