#include "platform/SettingsWithin.h"

#include "platform/RegularFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

namespace {

bool isHexDigit(char32_t ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

QByteArray hex(uint value)
{
    return QByteArray::number(value, 16);
}

// A key inside its section as QSettings writes it: letters, digits, "_", "-" and "." as they are, a
// "/" (a group below the section) as "\\", anything else escaped by its code.
QByteArray iniKey(const QString &key)
{
    QByteArray text;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
            ch == '-' || ch == '.') {
            text += char(ch);
        } else if (ch == '/') {
            text += '\\';
        } else if (ch <= 0xFF) {
            text += '%' + hex(ch).toUpper().rightJustified(2, '0');
        } else {
            text += "%U" + hex(ch).toUpper().rightJustified(4, '0');
        }
    }
    return text;
}

// A text value as QSettings writes it: UTF-8, the control characters, backslashes and quotes escaped,
// quoted when it holds ";", "," or "=" or begins or ends with a space; a leading "@" doubled, and
// one with a NUL character marked as a string.
QByteArray iniValue(const QString &value)
{
    QString text = value;
    if (value.contains(QChar::Null))
        text = QStringLiteral("@String(") + value + QLatin1Char(')');
    else if (value.startsWith(QLatin1Char('@')))
        text = QLatin1Char('@') + value;
    QByteArray result;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            result += "\\x" + hex(ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                result += "\\x" + hex(ch);
                escapeNextIfDigit = true;
            } else if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                result += text.mid(i, 2).toUtf8();
                ++i;
            } else {
                result += QString(QChar(ch)).toUtf8();
            }
        }
    }
    if (needsQuotes || result.startsWith(' ') || result.endsWith(' '))
        result = '"' + result + '"';
    return result;
}

// A value of any kind a writer sets, as QSettings writes it: a list as its items joined by ", " (no
// item: "@Invalid()", as for no value), anything else as its text.
QByteArray iniValue(const QVariant &value)
{
    if (!value.isValid())
        return "@Invalid()";
    const bool isList = value.metaType().id() == QMetaType::QStringList ||
                        (value.metaType().id() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!isList)
        return iniValue(value.toString());
    const QStringList items = value.toStringList();
    if (items.isEmpty())
        return "@Invalid()";
    QByteArray text;
    for (const QString &item : items) {
        if (!text.isEmpty())
            text += ", ";
        text += iniValue(item);
    }
    return text;
}

// The line of a key (without its section) and its value, with its end.
qint64 entryBytes(const QString &name, const QVariant &value)
{
    return iniKey(name).size() + 1 + iniValue(value).size() + 1;
}

// The head line of a section, with its end: the keys outside any group are the "General" section.
qint64 sectionHeadBytes(const QString &section)
{
    if (section.isEmpty())
        return qint64(sizeof("[General]\n") - 1);
    if (section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        return qint64(sizeof("[%General]\n") - 1);
    return iniKey(section).size() + 3;
}

// Whether the section holds a key now, in the file or set since it was read.
bool hasSection(QSettings &ini, const QString &section)
{
    if (section.isEmpty())
        return !ini.childKeys().isEmpty();
    ini.beginGroup(section);
    const bool held = !ini.childKeys().isEmpty() || !ini.childGroups().isEmpty();
    ini.endGroup();
    return held;
}

// How many bytes the file gains when key is set to value, of a file holding filled bytes: QSettings
// writes each section as its head line and its keys' lines, a blank line between two sections.
// The file is taken as QSettings writes it (a file edited by hand may shrink when it is written).
qint64 growth(QSettings &ini, const QString &key, const QVariant &value, qint64 filled)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? QString() : key.left(slash);
    const QString name = slash < 0 ? key : key.mid(slash + 1);
    if (ini.contains(key))
        return entryBytes(name, value) - entryBytes(name, ini.value(key));
    qint64 bytes = entryBytes(name, value);
    if (!hasSection(ini, section))
        bytes += sectionHeadBytes(section) + (filled > 0 ? 1 : 0);
    return bytes;
}

// What the file will hold once everything set on one QSettings through g_setSettingsValueWithin is written,
// kept on that object: a second value counts the first without writing the whole file between.
constexpr char kExpectedBytes[] = "kvrExpectedBytes";

} // namespace

bool g_setSettingsValueWithin(QSettings &ini, const QString &key, const QVariant &value)
{
    // The count takes key as the whole path below the file's top.
    Q_ASSERT(ini.group().isEmpty());
    qint64 bytes = 0;
    const QVariant kept = ini.property(kExpectedBytes);
    if (kept.isValid()) {
        bytes = kept.toLongLong();
    } else {
        // Whatever the caller set on this object before, not through here, is written now so that
        // the file's size counts it; with nothing set, sync only looks at the file.
        ini.sync();
        const QFileInfo file(ini.fileName());
        bytes = file.isFile() ? file.size() : 0;
    }
    bytes += growth(ini, key, value, bytes);
    if (bytes > kMaxSettingsFileBytes) {
        qWarning().noquote() << ini.fileName()
                             << "would grow past any settings file's size: not written:" << key << "("
                             << value.toString().size() << "characters )";
        return false;
    }
    ini.setValue(key, value);
    ini.setProperty(kExpectedBytes, bytes);
    return true;
}

QByteArray g_iniKeyText(const QString &key)
{
    return iniKey(key);
}

QByteArray g_iniValueText(const QString &value)
{
    return iniValue(value);
}
