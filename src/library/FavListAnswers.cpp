/*
 * Reads the song-list endpoint's answers and a singer's songs into records, and shapes their size,
 * duration and name texts. parseLists and parseSongs both go through answerLists, which reads the
 * text under a node bound and looks for the root's "defaultlist" element; only when it is found is
 * the result valid, so a well-formed page without it yields no lists. parseSongs also takes the
 * root's "diyid" text, skips songs without an id and checks stop before each song.
 * parseSingerSongs accepts any non-empty document that reads.
 */
#include "library/FavListAnswers.h"

#include "platform/XmlAnswer.h"

#include <QDomDocument>

namespace FavListAnswers {

namespace {

// The text of the element's first child node, plain or CDATA; empty without one.
QString firstText(const QDomElement &parent, const QString &name)
{
    // A missing element gives a null node here, which is neither text nor CDATA, so the result is
    // empty.
    const QDomNode node = parent.firstChildElement(name).firstChild();
    return node.isText() || node.isCDATASection() ? node.nodeValue() : QString();
}

// Plain text does not count here, so a title or cover sent as plain text comes back empty.
QString cdataText(const QDomElement &parent, const QString &name)
{
    const QDomNode node = parent.firstChildElement(name).firstChild();
    return node.isCDATASection() ? node.nodeValue() : QString();
}

// The answer's "defaultlist" element; null when the text is not such an answer.
QDomElement answerLists(const QString &xml, QDomDocument *document, int maxNodes)
{
    // Read on the list reader's workers (FavListReader).
    if (!kvrxml::readXmlDocument(xml, document, nullptr, nullptr, maxNodes))
        return QDomElement();
    return document->documentElement().firstChildElement(QStringLiteral("defaultlist"));
}

} // namespace

Lists parseLists(const QString &xml)
{
    Lists result;
    QDomDocument document;
    // Lists are read under kMaxXmlNodesOffWindow, while both songs answers use
    // kMaxXmlNodesSongList.
    const QDomElement lists = answerLists(xml, &document, kvrxml::kMaxXmlNodesOffWindow);
    if (lists.isNull())
        return result;
    // Set before the items are walked, so an empty "defaultlist" still yields a valid answer with
    // no lists.
    result.valid = true;
    for (QDomElement item = lists.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        _tag_favlistinfo_ list;
        list.sId = firstText(item, QStringLiteral("id"));
        list.sListName = cdataText(item, QStringLiteral("title"));
        list.sPic = cdataText(item, QStringLiteral("pic"));
        result.lists << list;
    }
    return result;
}

Songs parseSongs(const QString &xml, const std::atomic<bool> *stop)
{
    Songs result;
    QDomDocument document;
    const QDomElement songs = answerLists(xml, &document, kvrxml::kMaxXmlNodesSongList);
    if (songs.isNull())
        return result;
    result.valid = true;
    const QDomElement root = document.documentElement();
    const QDomElement diyId = root.firstChildElement(QStringLiteral("diyid"));
    const QDomNode idNode = diyId.firstChild();
    // An empty "diyid" element has no child node, so hasDiyId stays false.
    if (idNode.isText() || idNode.isCDATASection()) {
        result.hasDiyId = true;
        result.diyId = idNode.nodeValue();
    }
    for (QDomElement item = songs.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        // The songs read before stop was set are kept, and valid stays true.
        if (stop && stop->load())
            break;
        _tag_favsonginfo_ song;
        song.mid = firstText(item, QStringLiteral("mid"));
        if (song.mid.isEmpty())
            continue;
        song.mp3size = sizeText(firstText(item, QStringLiteral("mp3size")));
        song.gsid = firstText(item, QStringLiteral("gsid"));
        // Only the three name fields are cleaned; ids, size and time are taken as they come.
        song.mname = cleanText(firstText(item, QStringLiteral("mname")));
        song.gsname = cleanText(firstText(item, QStringLiteral("gsname")));
        song.zjname = cleanText(firstText(item, QStringLiteral("zjname")));
        song.zjid = firstText(item, QStringLiteral("zjid"));
        song.mp3time = durationText(firstText(item, QStringLiteral("mp3time")));
        result.songs << song;
    }
    return result;
}

SingerSongs parseSingerSongs(const QString &xml)
{
    SingerSongs result;
    QDomDocument document(QStringLiteral("kvr"));
    // Read on the singers page's reader's workers, as the lists are.
    result.valid = !xml.isEmpty() &&
                   kvrxml::readXmlDocument(xml, &document, nullptr, nullptr, kvrxml::kMaxXmlNodesSongList);
    if (!result.valid)
        return result;
    const auto text = [](const QDomElement &parent, const QString &name) {
        const QDomNode first = parent.firstChildElement(name).firstChild();
        // Only plain text counts; a CDATA child gives an empty field.
        return first.isText() ? first.toText().data() : QString();
    };
    const QDomElement root = document.documentElement();
    // nextSibling walks nodes rather than elements, so a comment or text between songs ends the
    // loop. Without a "Song" element, the null node is not an element and no song is read.
    for (QDomNode node = root.firstChildElement(QStringLiteral("Song")); node.isElement();
         node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        _tag_favsonginfo_ song;
        song.mid = text(element, QStringLiteral("ID"));
        song.zjid = text(element, QStringLiteral("ZhuanJiId"));
        song.mname = text(element, QStringLiteral("MusicName"));
        song.zjname = text(element, QStringLiteral("zhuanjiName"));
        song.mp3time = durationText(text(element, QStringLiteral("mp3_time")));
        song.gsid = text(element, QStringLiteral("singerid"));
        song.gsname = text(element, QStringLiteral("singername"));
        result.songs << song;
    }
    return result;
}

QString cleanText(const QString &text)
{
    QString cleaned = text;
    // Each character is replaced on its own: "a/b:c" gives "a_b_c".
    for (const QChar c : {u'/', u':', u'*', u'?', u'"', u'<', u'>'})
        cleaned.replace(c, QLatin1Char('_'));
    return cleaned;
}

QString sizeText(const QString &bytes)
{
    // Single precision, as the service's sizes were always read.
    const float size = bytes.toFloat();
    // 5242880 / 1048576 is 5.0, which gives "5.0M". A text that is not a number converts to 0 and
    // gives "0.0M".
    return QString::asprintf("%.1fM", double(size) / (1024.0 * 1024.0));
}

QString durationText(const QString &seconds)
{
    const double value = seconds.toDouble();
    // Negative, not a number or absurd: no duration.
    const qint64 whole = value > 0 && value < 1e9 ? qint64(value) : 0;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace FavListAnswers
