#include "platform/XmlAnswer.h"

#include <QDomDocument>
#include <QList>
#include <QXmlStreamReader>

#include <utility>

namespace kvrxml {

namespace {

// Where the scan stopped and why; an empty reason for a text that passed.
struct Fault
{
    QString reason;
    qsizetype at = 0;
    qsizetype nodes = 0; // counted up to where the scan stopped
};

// Past the end of the first `marker` at or after from, or the end of the text when there is none:
// an unclosed comment, section or instruction runs to the end, as it does for the stream reader.
qsizetype after(QStringView text, QStringView marker, qsizetype from)
{
    const qsizetype found = text.indexOf(marker, from);
    return found < 0 ? text.size() : found + marker.size();
}

Fault tooManyNodes(int maxNodes, qsizetype at)
{
    return {
        QStringLiteral("more than %1 elements, attributes, comments, instructions, sections and references")
            .arg(maxNodes),
        at};
}

Fault tooLongValue(int maxValue, qsizetype at)
{
    return {QStringLiteral("a text, value, comment or section longer than %1 characters").arg(maxValue), at};
}

// The longest reference ("&#x10FFFF;").
constexpr qsizetype kLongestReference = 10;

// Where a text or value that opens at start and runs past start + maxValue is cut: at the bound,
// or before the reference or the pair of surrogates the bound would split, so the kept part is
// whole XML and whole characters, as a writer of the player's files cuts it.
qsizetype cutPoint(QStringView text, qsizetype start, int maxValue)
{
    qsizetype end = start + maxValue;
    if (end > start && text[end - 1].isHighSurrogate())
        --end;
    for (qsizetype at = end - 1; at >= start && at >= end - kLongestReference; --at) {
        if (text[at] == u';')
            break;
        if (text[at] == u'&')
            return at;
    }
    return end;
}

// The pieces of text an over-long text or value loses, in the order of the text.
using Cuts = QList<std::pair<qsizetype, qsizetype>>;

// Whether the attribute whose value opens with the quote at `quote` declares a namespace
// ("xmlns" or "xmlns:prefix"): its name is the word before the '=' that precedes the quote.
bool declaresNamespace(QStringView text, qsizetype quote)
{
    qsizetype end = quote;
    while (end > 0 && text[end - 1].isSpace())
        --end;
    if (end == 0 || text[end - 1] != u'=')
        return false;
    --end;
    while (end > 0 && text[end - 1].isSpace())
        --end;
    qsizetype start = end;
    while (start > 0 && !text[start - 1].isSpace() && text[start - 1] != u'<' && text[start - 1] != u'"' &&
           text[start - 1] != u'\'')
        --start;
    const QStringView name = text.sliced(start, end - start);
    return name == u"xmlns" || name.startsWith(u"xmlns:");
}

// One pass over the characters, each looked at once. The markup is told apart as the stream reader
// tells it apart in any text that reader accepts, so a count here is never below the reader's: a
// comment, a CDATA section and a processing instruction are skipped whole; any other "<!" is a
// declaration; in a tag, a quote opens a value (each attribute has one) that only the same quote
// closes, and only a '>' outside a value ends the tag. A reference ("&amp;", "&#38;") in text or
// in a value counts as a node: the readers take each apart on its own, at a cost like a node's.
// The text between two tags, a value, a comment, a section and an instruction are each measured
// as they stand in the text, references unexpanded.
// With cuts, an over-long text between two tags or value is not refused: what passes the bound is
// noted in cuts and not counted.
Fault scanCounting(QStringView text, const ScreenBounds &bounds, qsizetype &nodes, Cuts *cuts)
{
    const int maxNodes = bounds.maxNodes;
    const int maxValue = bounds.maxValue;
    int depth = 0;
    int declarations = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'<', i);
        const qsizetype textEnd = open < 0 ? text.size() : open;
        qsizetype kept = textEnd;
        if (textEnd - i > maxValue) {
            if (!cuts)
                return tooLongValue(maxValue, i);
            kept = cutPoint(text, i, maxValue);
            cuts->append({kept, textEnd});
        }
        nodes += text.sliced(i, kept - i).count(u'&');
        if (nodes > maxNodes)
            return tooManyNodes(maxNodes, i);
        if (open < 0)
            break;
        i = open;
        const QStringView markup = text.mid(i);
        if (markup.startsWith(u"</")) {
            --depth;
            i = after(text, u">", i + 2);
            continue;
        }
        const bool declaration =
            markup.startsWith(u"<!") && !markup.startsWith(u"<!--") && !markup.startsWith(u"<![CDATA[");
        if (declaration)
            return {QStringLiteral("a document type or declaration, which no document read here has"), i};
        if (++nodes > maxNodes)
            return tooManyNodes(maxNodes, i);
        const struct
        {
            QStringView opening;
            QStringView closing;
        } skipped[] = {{u"<!--", u"-->"}, {u"<![CDATA[", u"]]>"}, {u"<?", u"?>"}};
        bool wasSkipped = false;
        for (const auto &kind : skipped) {
            if (!markup.startsWith(kind.opening))
                continue;
            const qsizetype from = i + kind.opening.size();
            const qsizetype close = text.indexOf(kind.closing, from);
            if ((close < 0 ? text.size() : close) - from > maxValue)
                return tooLongValue(maxValue, i);
            i = close < 0 ? text.size() : close + kind.closing.size();
            wasSkipped = true;
            break;
        }
        if (wasSkipped)
            continue;
        const qsizetype tag = i;
        int attributes = 0;
        char16_t quote = 0;
        qsizetype valueStart = 0;
        for (++i; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (quote) {
                if (c == quote) {
                    quote = 0;
                } else if (i - valueStart >= maxValue) {
                    if (!cuts)
                        return tooLongValue(maxValue, tag);
                    // A reference the cut splits was counted; what follows it is not.
                    const qsizetype cutAt = cutPoint(text, valueStart, maxValue);
                    nodes -= text.sliced(cutAt, i - cutAt).count(u'&');
                    const qsizetype close = text.indexOf(QChar(quote), i);
                    const qsizetype end = close < 0 ? text.size() : close;
                    cuts->append({cutAt, end});
                    i = end - 1;
                } else if (c == u'&' && ++nodes > maxNodes) {
                    return tooManyNodes(maxNodes, tag);
                }
            } else if (c == u'"' || c == u'\'') {
                if (++attributes > kMaxXmlAttributes)
                    return {QStringLiteral("an element with more than %1 attributes").arg(kMaxXmlAttributes),
                            tag};
                if (++nodes > maxNodes)
                    return tooManyNodes(maxNodes, tag);
                if (declaresNamespace(text, i) && ++declarations > kMaxXmlNamespaceDeclarations)
                    return {QStringLiteral("more than %1 namespace declarations")
                                .arg(kMaxXmlNamespaceDeclarations),
                            tag};
                quote = c;
                valueStart = i + 1;
            } else if (c == u'>') {
                break;
            }
        }
        if (i < text.size() && text[i - 1] != u'/' && ++depth > kMaxXmlDepth)
            return {QStringLiteral("elements nested deeper than %1 levels").arg(kMaxXmlDepth), tag};
        ++i;
    }
    return {};
}

Fault scan(QStringView text, const ScreenBounds &bounds, Cuts *cuts = nullptr)
{
    qsizetype nodes = 0;
    Fault fault = scanCounting(text, bounds, nodes, cuts);
    fault.nodes = nodes;
    return fault;
}

int lineAt(QStringView text, qsizetype at)
{
    return int(text.left(at).count(u'\n')) + 1;
}

// The first fault of the syntax, or an empty text for a document that may be built.
QString checkSyntax(const QString &text, int *line)
{
    QXmlStreamReader reader(text);
    // As the DOM reads it: a prefix is part of the name, and no declaration is looked up.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        *line = int(reader.lineNumber());
        return reader.errorString();
    }
    return QString();
}

} // namespace

bool screenXmlText(QStringView text, QString *errorMsg, int *errorLine, int maxNodes)
{
    return screenXmlText(text, ScreenBounds{maxNodes, kMaxXmlValue}, errorMsg, errorLine);
}

bool screenXmlText(QStringView text, const ScreenBounds &bounds, QString *errorMsg, int *errorLine,
                   qsizetype *nodes)
{
    const Fault fault = scan(text, bounds);
    if (nodes)
        *nodes = fault.nodes;
    if (fault.reason.isEmpty())
        return true;
    if (errorMsg)
        *errorMsg = fault.reason;
    if (errorLine)
        *errorLine = lineAt(text, fault.at);
    return false;
}

qsizetype countXmlNodes(QStringView piece, const ScreenBounds &bounds)
{
    const Fault fault = scan(piece, bounds);
    return fault.reason.isEmpty() ? fault.nodes : -1;
}

bool readXmlDocument(const QString &text, QDomDocument *doc, QString *errorMsg, int *errorLine, int maxNodes)
{
    return readXmlDocument(text, ScreenBounds{maxNodes, kMaxXmlValue}, doc, errorMsg, errorLine);
}

namespace {

// The text without the pieces cut from it.
QString withoutCuts(QStringView text, const Cuts &cuts)
{
    qsizetype removed = 0;
    for (const auto &[from, to] : cuts)
        removed += to - from;
    QString kept;
    kept.reserve(text.size() - removed);
    qsizetype at = 0;
    for (const auto &[from, to] : cuts) {
        kept += text.sliced(at, from - at);
        at = to;
    }
    kept += text.sliced(at);
    return kept;
}

// The syntax judged and the tree built of a screened text.
bool buildDocument(const QString &text, QDomDocument *doc, QString *error, int *line)
{
    *error = checkSyntax(text, line);
    if (!error->isEmpty())
        return false;
    QDomDocument parsed;
    if (!parsed.setContent(text, error, line))
        return false;
    *doc = parsed;
    return true;
}

} // namespace

bool screenOwnFileText(QString *text, const ScreenBounds &bounds, QString *errorMsg, int *errorLine,
                       qsizetype *cutValues)
{
    Cuts cuts;
    const Fault fault = scan(*text, bounds, &cuts);
    if (cutValues)
        *cutValues = cuts.size();
    if (!fault.reason.isEmpty()) {
        if (errorMsg)
            *errorMsg = fault.reason;
        if (errorLine)
            *errorLine = lineAt(*text, fault.at);
        return false;
    }
    if (!cuts.isEmpty())
        *text = withoutCuts(*text, cuts);
    return true;
}

bool readXmlDocument(const QString &text, const ScreenBounds &bounds, QDomDocument *doc, QString *errorMsg,
                     int *errorLine)
{
    *doc = QDomDocument();
    int line = 0;
    QString error;
    const bool read = screenXmlText(text, bounds, &error, &line) && buildDocument(text, doc, &error, &line);
    if (!read && errorMsg)
        *errorMsg = error;
    if (!read && errorLine)
        *errorLine = line;
    return read;
}

bool readOwnXmlDocument(QString text, const ScreenBounds &bounds, QDomDocument *doc, QString *errorMsg,
                        int *errorLine, qsizetype *cutValues)
{
    *doc = QDomDocument();
    int line = 0;
    QString error;
    const bool read =
        screenOwnFileText(&text, bounds, &error, &line, cutValues) && buildDocument(text, doc, &error, &line);
    if (!read && errorMsg)
        *errorMsg = error;
    if (!read && errorLine)
        *errorLine = line;
    return read;
}

} // namespace kvrxml
