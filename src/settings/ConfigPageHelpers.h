#pragma once

#include <QLatin1StringView>
#include <QString>

class QGroupBox;
class QLayout;

// What every page of the settings dialog does alike: the user's "configu.ini" and a titled group.
namespace ConfigPages {

QString readUserValue(QLatin1StringView key, const QString &fallback);
void writeUserValue(QLatin1StringView key, const QString &value);
QGroupBox *groupWith(const QString &title, QLayout *layout);

} // namespace ConfigPages
