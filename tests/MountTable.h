#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Puts lines in the place of the mount table at path in one step, as the kernel's table never
// shows a half-written line: a reader on another thread (a copy checking that its volume is still
// mounted) sees the old table or the new one, never none.
[[nodiscard]] inline bool g_replaceMountTable(const QString &path, const QByteArray &lines)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size() && file.commit();
}
