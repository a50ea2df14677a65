#pragma once

// The ffmpeg command as the benchmarks run it: quiet, overwriting, without a terminal. Needs no
// TagLib (BenchSongs.h builds its songs on it).

#include <QProcess>
#include <QString>
#include <QStringList>

namespace benchsongs {

// True when ffmpeg ran with args and succeeded within timeoutMs (a cover of tens of megabytes
// takes longer to make than a tone).
inline bool ffmpeg(const QStringList &args, int timeoutMs = 60000)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y"),
                              QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error")} +
                      args);
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace benchsongs
