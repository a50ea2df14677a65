#pragma once

// The process's memory as the kernel counts it, for the benchmarks that report what a piece of
// work costs in memory.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace benchmemory {

// A line of /proc/self/status in KiB: "VmHWM" (the peak of the resident size), "VmRSS"; -1 when
// there is none.
inline long statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Starts the peak (VmHWM) over from the resident size now (Linux 4.0 and later); false when the
// kernel does not let it.
inline bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace benchmemory
