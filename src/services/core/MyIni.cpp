#include "services/core/MyIni.h"

#include "platform/RegularFile.h"
#include "platform/SettingsWithin.h"
#include "services/core/LogCategories.h"

#include <QFile>
#include <QSettings>

MyIni::MyIni(QObject *parent, const QString &path)
    : QObject(parent)
    , m_sPath(path)
{
}

bool MyIni::setValueWithin(QSettings &ini, const QString &key, const QVariant &value)
{
    return g_setSettingsValueWithin(ini, key, value);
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
    line += g_iniKeyText(key) + '=' + g_iniValueText(value) + '\n';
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
