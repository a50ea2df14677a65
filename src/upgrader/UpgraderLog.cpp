/*
 * Keeps the upgrader's log: setLogFolder sets the file path and deletes a log already over a
 * mebibyte, and write echoes each line to stderr, then appends it to the file once a path is set.
 */
#include "upgrader/UpgraderLog.h"

#include "platform/RegularFile.h"

#include <QFile>

#include <cstdio>

namespace upgraderlog {
namespace {

constexpr qint64 kMaxLogSize = 1024 * 1024;

QString &logPath()
{
    static QString path;
    return path;
}

} // namespace

void setLogFolder(const QString &folder)
{
    logPath() = folder + QStringLiteral("/upgrader.log");
    QFile log(logPath());
    if (log.exists() && log.size() > kMaxLogSize)
        log.remove();
}

void write(const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fputs(line.constData(), stderr);
    // Before setLogFolder runs, or when it never does, lines reach stderr only.
    if (logPath().isEmpty())
        return;
    QFile log;
    if (g_openRegularFile(log, logPath(), QIODevice::WriteOnly | QIODevice::Append))
        log.write(line);
}

} // namespace upgraderlog
