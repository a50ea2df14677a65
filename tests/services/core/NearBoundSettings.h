#pragma once

// A settings file that holds all but a few bytes of what its readers read, and what a start reads
// back from it (the volume and the play mode): after a writer ran on it, the file must still be
// within the bound and still read them. Past the bound, every reader takes the file for no
// settings at all.

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace nearbound {

// The file at path as QSettings writes it, kMaxSettingsFileBytes - room bytes long: a filler value,
// the two values a start reads, then more (whole lines, as QSettings writes them).
inline bool fill(const QString &path, qint64 room, const QByteArray &more = QByteArray())
{
    const QByteArray head = "[General]\nfill=";
    const QByteArray tail = "\nplaymode=2\nvolume=37\n" + more;
    const qint64 filler = kMaxSettingsFileBytes - room - head.size() - tail.size();
    if (filler < 1)
        return false;
    const QByteArray text = head + QByteArray(filler, 'x') + tail;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Empty when the file is within the bound and still reads what fill gave it; else what broke.
inline QString whatBroke(const QString &path)
{
    const qint64 size = QFileInfo(path).size();
    if (size > kMaxSettingsFileBytes)
        return QStringLiteral("the file grew to %1 bytes").arg(size);
    const QSettings ini(g_settingsFilePath(path), QSettings::IniFormat);
    if (ini.value(QStringLiteral("volume")).toString() != QLatin1String("37") ||
        ini.value(QStringLiteral("playmode")).toString() != QLatin1String("2"))
        return QStringLiteral("the file no longer reads its values");
    return QString();
}

} // namespace nearbound
