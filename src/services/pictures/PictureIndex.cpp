#include "services/pictures/PictureIndex.h"

#include "services/core/DailyLog.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/pictures/PictureFiles.h"
#include "services/seams/MainWindowSeam.h"

#include <QDebug>

std::function<PictureIndexDocument()> g_pictureIndexRead(GuardSignature signature, const QString &path,
                                                         const QString &childName)
{
    return [signature, path, childName, crypt = SimpleCrypt(g_crypt)]() mutable {
        PictureIndexDocument read;
        g_guarded(signature, [&] {
            read.storing = g_openEncipheredXml(path, kPictureIndexRoot, childName, &read.doc, crypt);
        });
        return read;
    };
}

namespace {

// What the document's text adds around its entries: the declaration, the root and the index
// element, their ends and line breaks.
constexpr PictureIndexCost kFrame{16, 256};
// An entry's line is indented by at most two levels of four.
constexpr qsizetype kIndent = 8;

// The characters a document escapes in a value, each written as a reference of at most six.
bool escapedInValue(char16_t c)
{
    return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

PictureIndexCost g_pictureIndexCost(const QDomElement &element)
{
    PictureIndexCost cost;
    if (element.isNull())
        return cost;
    // "<name", "/>" and a line break, or "<name>" ... "</name>" and two.
    cost.nodes = 1;
    cost.bytes = kIndent + 2 * element.tagName().toUtf8().size() + 6;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        const QString value = attribute.value();
        ++cost.nodes;
        // ' name="' and '"'.
        cost.bytes += attribute.name().toUtf8().size() + 4;
        for (const QChar c : value) {
            if (escapedInValue(c.unicode())) {
                ++cost.nodes;
                cost.bytes += 6;
            } else {
                cost.bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
            }
        }
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        cost += g_pictureIndexCost(child);
    return cost;
}

PictureIndexCost g_pictureIndexCost(const QDomDocument &doc)
{
    return g_pictureIndexCost(doc.documentElement());
}

bool g_pictureIndexTakes(const PictureIndexCost &spent, const PictureIndexCost &more)
{
    return spent.nodes + more.nodes + kFrame.nodes <= kvrxml::kMaxXmlNodesPictureIndex &&
           spent.bytes + more.bytes + kFrame.bytes <= kMaxPictureIndexText;
}

bool PictureIndexGate::holds(std::function<void()> action)
{
    if (m_open)
        return false;
    if (m_waiting.size() >= kMaxWaiting) {
        qCDebug(lcPictures).noquote()
            << "a picture index is still being read; an old wish for a picture is dropped";
        m_waiting.removeFirst();
    }
    m_waiting.append(std::move(action));
    return true;
}

void PictureIndexGate::open()
{
    m_open = true;
    // What runs may bring more; none of it waits now.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()> &action : waiting)
        action();
    g_mainWindowSeam()->pictureIndexesRead();
}
