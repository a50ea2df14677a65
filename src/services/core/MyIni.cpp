#include "services/core/MyIni.h"

#include "platform/RegularFile.h"
#include "services/core/LogCategories.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

bool isHexDigit(char32_t ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

QByteArray hex(uint value)
{
    return QByteArray::number(value, 16);
}

// A key of the section as QSettings writes it: letters, digits, "_", "-" and "." as they are,
// anything else escaped by its code.
QByteArray iniKey(const QString &key)
{
    QByteArray text;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
            ch == '-' || ch == '.') {
            text += char(ch);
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

} // namespace

MyIni::MyIni(QObject *parent, const QString &path)
    : QObject(parent)
    , m_sPath(path)
{
}

bool MyIni::setValueWithin(QSettings &ini, const QString &key, const QString &value)
{
    // The entry as it is written: "key=value" and its line's end, in place of the one it replaces.
    // (Keys in a group of their own are counted as if in the general section: a few bytes.)
    const auto entryBytes = [](const QString &k, const QString &v) {
        return qint64(iniKey(k).size() + 1 + iniValue(v).size() + 1);
    };
    // What this object set before is in the file first, so it is counted.
    ini.sync();
    const QFileInfo file(ini.fileName());
    qint64 bytes = file.isFile() ? file.size() : qint64(sizeof("[General]\n") - 1);
    if (ini.contains(key))
        bytes -= entryBytes(key, ini.value(key).toString());
    bytes += entryBytes(key, value);
    if (bytes > kMaxSettingsFileBytes) {
        qCWarning(lcCore).noquote() << ini.fileName()
                                    << "would grow past any settings file's size: not written:" << key << "("
                                    << value.size() << "characters )";
        return false;
    }
    ini.setValue(key, value);
    return true;
}

void MyIni::setValue(const QString &key, const QString &value)
{
    QSettings ini(g_settingsFilePath(m_sPath), QSettings::IniFormat);
    if (!setValueWithin(ini, key, value))
        return;
    ini.sync();
    // A FormatError is the old text's: the value was written all the same.
    if (ini.status() == QSettings::AccessError)
        qCWarning(lcCore).noquote() << m_sPath << "not written:" << key;
}

QString MyIni::value(const QString &key) const
{
    QSettings ini(g_settingsFilePath(m_sPath), QSettings::IniFormat);
    return ini.value(key).toString();
}

bool MyIni::appendValue(const QString &key, const QString &value)
{
    QFile file;
    QString why;
    if (!g_openRegularFile(file, m_sPath, QIODevice::WriteOnly | QIODevice::Append, &why)) {
        if (g_dataFileKind(m_sPath) == DataFileKind::Other)
            qCWarning(lcCore).noquote() << m_sPath << "is not a regular file: never written";
        else
            qCWarning(lcCore).noquote() << m_sPath << "not written:" << key << why;
        return false;
    }
    QByteArray line;
    const qint64 size = file.size();
    if (size == 0) {
        line = "[General]\n";
    } else {
        // A file cut short in its last line (a crash, a full disk) gets its line ended first.
        QFile reader;
        char last = '\n';
        if (g_openRegularFile(reader, m_sPath, QIODevice::ReadOnly) && reader.seek(size - 1))
            reader.getChar(&last);
        if (last != '\n')
            line = "\n";
    }
    line += iniKey(key) + '=' + iniValue(value) + '\n';
    // Past the readers' bound the whole file would read as no settings, its earlier keys with it.
    if (size + line.size() > kMaxSettingsFileBytes) {
        qCWarning(lcCore).noquote() << m_sPath << "is full: not written:" << key;
        return false;
    }
    if (file.write(line) != line.size() || !file.flush()) {
        qCWarning(lcCore).noquote() << m_sPath << "not written:" << key << file.errorString();
        return false;
    }
    return true;
}
