#include "settings/ConfigPageHelpers.h"

#include "services/core/Globals.h"
#include "services/core/SettingsKeys.h"

#include <QGroupBox>
#include <QSettings>

namespace ConfigPages {

QString userIniPath()
{
    return g_userIniPath();
}

QString readUserValue(QLatin1StringView key, const QString &fallback)
{
    const QSettings ini(userIniPath(), QSettings::IniFormat);
    return ini.value(key, fallback).toString();
}

void writeUserValue(QLatin1StringView key, const QString &value)
{
    QSettings ini(userIniPath(), QSettings::IniFormat);
    ini.setValue(key, value);
}

QGroupBox *groupWith(const QString &title, QLayout *layout)
{
    auto *group = new QGroupBox(title);
    group->setLayout(layout);
    return group;
}

} // namespace ConfigPages
