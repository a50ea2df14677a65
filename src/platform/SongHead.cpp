#include "platform/SongHead.h"

#include <QByteArray>

namespace songhead {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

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

} // namespace

Verdict judge(QByteArrayView start, bool whole)
{
    const QByteArrayView mark(kByteOrderMark, 3);
    qsizetype at = 0;
    if (start.startsWith(mark)) {
        at = mark.size();
    } else if (!whole && !start.isEmpty() && start.size() < mark.size() && mark.startsWith(start)) {
        return Verdict::NeedMore; // a mark cut short, or a song's first byte
    } else if (start.isEmpty()) {
        return whole ? Verdict::Song : Verdict::NeedMore; // nothing to refuse; its size tells
    }
    const qsizetype textStart = at;
    while (at < start.size() && isHtmlSpace(start.at(at))) {
        if (at - textStart + 1 >= kMaxLeadingSpace)
            return Verdict::Page;
        ++at;
    }
    if (at == start.size())
        return whole ? Verdict::Page : Verdict::NeedMore; // a mark or white space and nothing else
    const QByteArrayView text = start.sliced(at);
    bool unknown = false;
    for (const QByteArrayView marker : kMarkers) {
        const Match match = matchMarker(text, marker);
        if (match == Match::Yes)
            return Verdict::Page;
        unknown = unknown || match == Match::Unknown;
    }
    return unknown && !whole ? Verdict::NeedMore : Verdict::Song;
}

} // namespace songhead
