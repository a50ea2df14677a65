#include "services/playback/SongInfoDocument.h"

#include "platform/XmlAnswer.h"
#include "services/core/TextCut.h"

#include <QDomDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The text of a child element of the root whose first child is a CDATA section.
QString cdataOf(const QDomElement &root, const QString &name)
{
    const QDomNode first = root.firstChildElement(name).firstChild();
    return first.isCDATASection() ? first.toCDATASection().data() : QString();
}

// The text of a child element of the root whose first child is a text node.
QString textOf(const QDomElement &root, const QString &name)
{
    const QDomNode first = root.firstChildElement(name).firstChild();
    return first.nodeName() == QLatin1String("#text") ? first.toText().data() : QString();
}

// Where the time tag "(start,length)" that closes a word-timed line stands, white space after it
// (a carriage return, blanks, tabs) aside: its start and its length; a length of 0 when the line
// ends otherwise.
struct ClosingTag
{
    qsizetype at = 0;
    qsizetype length = 0;
};
ClosingTag closingWordTag(QStringView line)
{
    qsizetype at = line.size();
    while (at > 0 && line.at(at - 1).isSpace())
        --at;
    const qsizetype end = at;
    // Back over ")", a number, ",", a number and "(".
    const auto back = [&](QLatin1Char c) {
        if (at == 0 || line.at(at - 1) != c)
            return false;
        --at;
        return true;
    };
    const auto backOverNumber = [&] {
        const qsizetype numberEnd = at;
        while (at > 0 && numberEnd - at < 10 && line.at(at - 1) >= QLatin1Char('0') &&
               line.at(at - 1) <= QLatin1Char('9'))
            --at;
        return at < numberEnd;
    };
    const bool tag = back(QLatin1Char(')')) && backOverNumber() && back(QLatin1Char(',')) &&
                     backOverNumber() && back(QLatin1Char('('));
    return tag ? ClosingTag{at, end - at} : ClosingTag{};
}

// The length of head without the unfinished time tag it ends in ("(", "(12", "(12,", "(12,3"):
// a cut inside a tag would leave its start to be shown as words.
qsizetype withoutOpenWordTag(QStringView head)
{
    qsizetype at = head.size();
    const auto backOverNumber = [&] {
        const qsizetype end = at;
        while (at > 0 && end - at < 10 && head.at(at - 1) >= QLatin1Char('0') &&
               head.at(at - 1) <= QLatin1Char('9'))
            --at;
    };
    backOverNumber();
    if (at > 0 && head.at(at - 1) == QLatin1Char(',')) {
        --at;
        backOverNumber();
    }
    return at > 0 && head.at(at - 1) == QLatin1Char('(') ? at - 1 : head.size();
}

// text with each line of text[from, to) cut to at most max UTF-16 units, never between the two
// halves of a character; a cut word-timed line keeps its closing time tag, so the words before the
// cut still show, and no piece of a tag the cut fell into. Line breaks and what lies outside the
// span stay as they are. The text itself, shared, when no line there is that long.
QString withLinesCut(const QString &text, qsizetype from, qsizetype to, qsizetype max)
{
    QString out;
    qsizetype copied = 0; // text[0, copied) is in out already, when out is in use
    qsizetype start = from;
    while (start < to) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0 || end > to)
            end = to;
        if (end - start > max) {
            qsizetype cut = start + g_cutLength(QStringView(text).sliced(start, end - start), max);
            const ClosingTag tag = closingWordTag(QStringView(text).sliced(start, end - start));
            if (tag.length > 0) {
                // The tag comes once, after the words kept, wherever the cut fell.
                cut = std::min(cut, start + tag.at);
                cut = start + withoutOpenWordTag(QStringView(text).sliced(start, cut - start));
            }
            if (out.isNull())
                out.reserve(text.size() - (end - cut) + tag.length);
            out += QStringView(text).sliced(copied, cut - copied);
            // The tag alone: the white space after it says nothing and may be as long as the line.
            out += QStringView(text).sliced(start + tag.at, tag.length);
            copied = end;
        }
        start = end + 1;
    }
    if (out.isNull())
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

// The service writes each lyric as the one CDATA section of its element, where nothing is markup:
// its long lines are cut in the text itself, before the parse, whose cost follows the length of
// the text. A lyric written otherwise is cut once it is read.
QString withLyricLinesCut(QString xml)
{
    for (const QLatin1StringView element : {QLatin1StringView("tqrcword"), QLatin1StringView("tlrcword")}) {
        const QString opening = QLatin1Char('<') + element + QLatin1StringView("><![CDATA[");
        const qsizetype at = xml.indexOf(opening);
        if (at < 0)
            continue;
        const qsizetype from = at + opening.size();
        const qsizetype to = xml.indexOf(QLatin1StringView("]]>"), from);
        if (to >= 0)
            xml = withLinesCut(xml, from, to, SongInfoDocument::kMaxLyricLineLength);
    }
    return xml;
}

} // namespace

QString SongInfoDocument::durationText(const QString &seconds)
{
    bool ok = false;
    const double value = seconds.trimmed().toDouble(&ok);
    // 2^63 is exact as a double; anything from there on (and NaN) would make the conversion to
    // qint64 undefined.
    constexpr double kBeyondQint64 = double(std::numeric_limits<qint64>::max());
    const bool known = ok && std::isfinite(value) && value > 0 && value < kBeyondQint64;
    const qint64 whole = known ? qint64(value) : 0;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

SongInfoDocument SongInfoDocument::parse(const QString &xml)
{
    SongInfoDocument info;
    QDomDocument doc;
    QString errMsg;
    int errLine = 0;
    if (!kvrxml::readXmlDocument(withLyricLinesCut(xml), &doc, &errMsg, &errLine)) {
        info.status = Status::NotXml;
        info.error = errMsg + QStringLiteral(" (line ") + QString::number(errLine) + QLatin1Char(')');
        return info;
    }
    const QDomElement root = doc.documentElement();
    info.streamPath = cdataOf(root, QStringLiteral("wma"));
    if (info.streamPath.isEmpty()) {
        info.status = Status::NoStreamPath;
        return info;
    }
    info.status = Status::Parsed;
    info.playState = textOf(root, QStringLiteral("playstate")).trimmed();
    info.duration = durationText(textOf(root, QStringLiteral("mp3time")));
    info.size = textOf(root, QStringLiteral("mp3size"));
    info.singerId = textOf(root, QStringLiteral("gsid"));
    info.singer = cdataOf(root, QStringLiteral("geshou"));
    info.albumId = textOf(root, QStringLiteral("zjid"));
    info.albumName = cdataOf(root, QStringLiteral("zjname"));
    info.albumPicture = cdataOf(root, QStringLiteral("zjpic"));
    info.lyric = cdataOf(root, QStringLiteral("tqrcword"));
    if (info.lyric.isEmpty()) {
        info.lyric = cdataOf(root, QStringLiteral("tlrcword"));
        info.lyricWordTimed = false;
    }
    info.lyric = withLinesCut(info.lyric, 0, info.lyric.size(), kMaxLyricLineLength);
    return info;
}
