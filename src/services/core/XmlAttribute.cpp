#include "services/core/XmlAttribute.h"

#include "platform/XmlAnswer.h"

#include <algorithm>

namespace {

// The longest reference a writer of the player's files puts for one character ("&quot;").
constexpr qsizetype kLongestEscape = 6;

// The escaped form of one character: empty for one XML cannot carry.
QLatin1String escaped(char16_t u)
{
    switch (u) {
    case '&':
        return QLatin1String("&amp;");
    case '<':
        return QLatin1String("&lt;");
    case '>':
        return QLatin1String("&gt;");
    case '"':
        return QLatin1String("&quot;");
    case '\t':
        return QLatin1String("&#9;");
    case '\n':
        return QLatin1String("&#10;");
    case '\r':
        return QLatin1String("&#13;");
    default:
        return QLatin1String();
    }
}

// A character written as it is.
bool plain(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x20 && u != '&' && u != '<' && u != '>' && u != '"' && u != 0xFFFE && u != 0xFFFF;
}

void appendAttributeValue(QString &xml, const QString &value)
{
    // Nearly every value has nothing to escape and goes in one piece.
    if (value.size() <= kvrxml::kMaxOwnFileValue && std::all_of(value.cbegin(), value.cend(), plain)) {
        xml += value;
        return;
    }
    // Cut before the character that would pass the readers' bound, a reference or a pair of
    // surrogates kept whole, where a reader would cut it.
    qsizetype room = kvrxml::kMaxOwnFileValue;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (plain(c)) {
            const qsizetype length = c.isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
            if (length > room)
                break;
            xml += QStringView(value).sliced(i, length);
            room -= length;
            i += length - 1;
            continue;
        }
        const QLatin1String reference = escaped(c.unicode());
        if (reference.size() > room)
            break;
        xml += reference;
        room -= reference.size();
    }
}

} // namespace

QString g_ownFileValue(const QString &value)
{
    const auto carried = [](QChar c) { return plain(c) || !escaped(c.unicode()).isEmpty(); };
    // Nearly every value fits however it is escaped, and goes as it is.
    const bool fits =
        value.size() <= kvrxml::kMaxOwnFileValue / kLongestEscape ||
        (value.size() <= kvrxml::kMaxOwnFileValue && std::all_of(value.cbegin(), value.cend(), plain));
    if (fits && std::all_of(value.cbegin(), value.cend(), carried))
        return value;
    QString kept;
    qsizetype room = kvrxml::kMaxOwnFileValue;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!plain(c) && escaped(c.unicode()).isEmpty())
            continue;
        const qsizetype units = c.isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const qsizetype length = plain(c) ? units : kLongestEscape;
        if (length > room)
            break;
        kept += QStringView(value).sliced(i, units);
        room -= length;
        i += units - 1;
    }
    return kept;
}

void g_appendXmlAttribute(QString &xml, const QString &name, const QString &value)
{
    xml += QLatin1Char(' ');
    xml += name;
    xml += QLatin1String("=\"");
    appendAttributeValue(xml, value);
    xml += QLatin1Char('"');
}
