#pragma once

#include <QFile>
#include <QList>
#include <QString>

// How long one thread has run on a processor and how long it was ready but given none, so far,
// in nanoseconds, as the kernel keeps them in a "schedstat" file (/proc/thread-self/schedstat
// for the calling thread, /proc/<pid>/task/<tid>/schedstat for another). A stall in which the
// thread mostly waited for a processor is the machine's doing, not the code's.
struct SchedStat
{
    qint64 ranNs = 0;
    qint64 waitedNs = 0;

    // False when the file is missing or unreadable (a kernel without scheduler statistics).
    static bool read(const QString &path, SchedStat *stat)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // "<on a processor> <waiting for one> <slices>"
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (fields.size() < 2)
            return false;
        bool ran = false;
        bool waited = false;
        stat->ranNs = fields.at(0).toLongLong(&ran);
        stat->waitedNs = fields.at(1).toLongLong(&waited);
        return ran && waited;
    }
};
