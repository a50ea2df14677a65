#pragma once

// The writers' side of the settings files' bound (kMaxSettingsFileBytes, RegularFile.h): every
// reader refuses a larger file whole, so every setting of it reads as its default. A writer keeps
// the file within it by setting each value through g_setSettingsValueWithin, which counts what
// the value adds to the file exactly as QSettings writes it.
//
// Threads: any; a QSettings object is used by one thread at a time, as ever.

#include <QByteArray>
#include <QString>
#include <QVariant>

class QSettings;

// ini.setValue(key, value) for a settings file that must still read afterwards: a value that
// would take the file past kMaxSettingsFileBytes (text of the service, of a page) is not set, and
// the key keeps what it held. False then (logged). The count is the file's size and the exact
// length of what the value adds to it (its line, its section's head when the section is new), and
// values set one after another on one object count together: every value set on that object must
// come through here, with no group open. It costs no write of its own; the file is written when
// the object syncs, as ever.
bool g_setSettingsValueWithin(QSettings &ini, const QString &key, const QVariant &value);

// A key inside its section, and a text value, as QSettings writes them into an INI file: for a
// writer that adds a line of its own.
QByteArray g_iniKeyText(const QString &key);
QByteArray g_iniValueText(const QString &value);
