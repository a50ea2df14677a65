/*
 * Reads and writes single values in the per-user ini file and wraps a layout in a titled group
 * box. Each read or write opens its own QSettings on that file, so nothing is held between calls.
 */
#include "settings/ConfigPageHelpers.h"

#include "platform/RegularFile.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/SettingsKeys.h"

#include <QGroupBox>
#include <QSettings>

namespace ConfigPages {

QString readUserValue(QLatin1StringView key, const QString &fallback)
{
    const QSettings ini(g_settingsFilePath(g_userIniPath()), QSettings::IniFormat);
    return ini.value(key, fallback).toString();
}

void writeUserValue(QLatin1StringView key, const QString &value)
{
    QSettings ini(g_settingsFilePath(g_userIniPath()), QSettings::IniFormat);
    MyIni::setValueWithin(ini, key, value);
}

QGroupBox *groupWith(const QString &title, QLayout *layout)
{
    // The box gets no parent here; it belongs to whatever layout or widget it is added to.
    auto *group = new QGroupBox(title);
    group->setLayout(layout);
    return group;
}

} // namespace ConfigPages
