#pragma once

// What the benchmarks need of the programs they start: a private home for each, and what they
// read of a process and its descendants from /proc (the tree itself, its resident and
// proportional set sizes, the physical pages it holds and the CPU time it has used).

#include <QDir>
#include <QFile>
#include <QList>
#include <QMultiHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// The environment a benchmarked program runs in: this one with home and the XDG folders under
// `home`, so no user's files are read or touched, and the silent audio device unless asked
// otherwise.
inline QProcessEnvironment benchEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    if (!env.contains(QStringLiteral("KVR_AUDIO_NOSOUND")))
        env.insert(QStringLiteral("KVR_AUDIO_NOSOUND"), QStringLiteral("1"));
    // The player's own figures ("started: window shown after") are lines it writes when asked.
    if (!env.contains(QStringLiteral("QT_LOGGING_RULES")))
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kvr.app.info=true"));
    return env;
}

// A fresh home for one start, with the XDG folders and a private runtime folder under it, so no
// lock, socket or setting of an earlier start (or of another player on the machine) is seen.
inline QProcessEnvironment freshEnvironment(const QString &home)
{
    QProcessEnvironment env = benchEnvironment(home);
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (!env.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return env;
}

// A stereo mp3 at a common rate and bit rate, `seconds` long, made with the ffmpeg command; false
// when it could not be made.
inline bool makeTestSong(const QString &path, int seconds)
{
    return QProcess::execute(
               QStringLiteral("ffmpeg"),
               {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), QStringLiteral("-ac"),
                QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-b:a"),
                QStringLiteral("192k"), path}) == 0;
}

// The process and every descendant alive now.
inline QList<qint64> processTree(qint64 root)
{
    QMultiHash<qint64, qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), pid);
    }
    QList<qint64> tree;
    QList<qint64> todo{root};
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeLast();
        tree << pid;
        todo += children.values(pid);
    }
    return tree;
}

// The kibibytes of the first "<label> <n> kB" line of a /proc file; 0 when it has none.
inline qint64 procKiB(const QString &path, const QByteArray &label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Proportional set size: pages shared between processes of the tree (the same libraries in
// every process) are split between them instead of being counted once per process.
inline qint64 pssKiB(qint64 pid)
{
    return procKiB(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
}

// Resident set size of the process alone, shared pages counted in full.
inline qint64 rssKiB(qint64 pid)
{
    return procKiB(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
}

inline qint64 treePssKiB(qint64 root)
{
    qint64 total = 0;
    for (qint64 pid : processTree(root))
        total += pssKiB(pid);
    return total;
}

// The physical memory the tree holds, each page counted once however many of its processes map it
// and in full however many processes outside it map it too. The tree's proportional set size
// divides a library's pages with every other program using that library, so it falls by a third
// while other copies of the player run on the machine; this figure is the tree's alone. It reads
// the page frames from /proc/<pid>/pagemap, which shows them only to root: -1 otherwise.
inline qint64 treeFramesKiB(qint64 root)
{
    const qint64 pageSize = sysconf(_SC_PAGESIZE);
    QSet<quint64> frames;
    for (qint64 pid : processTree(root)) {
        QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
        QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
        if (!smaps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            continue;
        quint64 start = 0, end = 0;
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            const qsizetype dash = line.indexOf('-');
            const qsizetype space = line.indexOf(' ');
            if (dash > 0 && space > dash && line.at(space - 1) != ':') {
                // A mapping's first line: "start-end perms offset device inode path".
                start = line.left(dash).toULongLong(nullptr, 16);
                end = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
                continue;
            }
            // Only mappings with pages in memory: Chromium reserves gigabytes it never touches.
            if (!line.startsWith("Rss:") || line.mid(4).trimmed().split(' ').first().toLongLong() == 0)
                continue;
            if (!pagemap.seek(qint64(start / quint64(pageSize)) * 8))
                continue;
            const QByteArray entries = pagemap.read(qint64((end - start) / quint64(pageSize)) * 8);
            for (qsizetype i = 0; i + 8 <= entries.size(); i += 8) {
                quint64 entry;
                memcpy(&entry, entries.constData() + i, 8);
                if (!(entry >> 63))
                    continue; // not present
                const quint64 frame = entry & ((quint64(1) << 55) - 1);
                if (frame == 0)
                    return -1; // frames hidden: not root
                frames.insert(frame);
            }
        }
    }
    return qint64(frames.size()) * pageSize / 1024;
}

// User and system CPU time of one process, in milliseconds.
inline qint64 cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 0, utime field 11 and stime field 12.
    if (fields.size() < 13)
        return 0;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}
