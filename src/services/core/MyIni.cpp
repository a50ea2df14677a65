#include "services/core/MyIni.h"

#include "platform/RegularFile.h"
#include "services/core/LogCategories.h"

#include <QSettings>

MyIni::MyIni(QObject *parent, const QString &path)
    : QObject(parent)
    , m_sPath(path)
{
}

void MyIni::setValue(const QString &key, const QString &value)
{
    QSettings ini(g_settingsFilePath(m_sPath), QSettings::IniFormat);
    ini.setValue(key, value);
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
