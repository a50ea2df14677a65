// What the player costs while nothing happens and while it plays, beside Audacious (a desktop
// player at rest) and mpv (playing the same file to a null output), all in one run under the same
// X server. Each program starts in a fresh home; after a warm-up the benchmark counts, over the
// measured seconds, the wake-ups of the player's own threads (the window thread and Qt's X event
// reader: every context switch in /proc/<pid>/task/<tid>/status) and the processor time of the
// whole process tree. Two windows of that length follow each other: the first from the end of the
// warm-up, while the web engine still settles after the start (its thread pools, its first
// collections), and the second once it has settled. The player is measured without a compositor
// (the desktop lyrics shaped to their line) and with one (KVR_COMPOSITOR=1), at rest and playing a
// song handed over on its command line; for the references the whole process counts. Run under an
// X server (xvfb-run).
// The player's service is unreachable unless KVR_HOSTS_INI names one (then the web engine's glue
// with the service's pages loaded counts too).
//   restbench [seconds to measure, default 20]

#include "BenchProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <functional>

namespace {

constexpr int kWarmUpMs = 8000;

// Voluntary and involuntary context switches of one thread so far.
qint64 switches(qint64 pid, const QString &tid)
{
    QFile status(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 total = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

QString threadName(qint64 pid, const QString &tid)
{
    QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
}

// The context switches of the process's threads that `counted` admits, by thread id.
QHash<QString, qint64> threadSwitches(qint64 pid, const std::function<bool(qint64, const QString &)> &counted)
{
    QHash<QString, qint64> result;
    const QStringList tids =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        if (counted(pid, tid))
            result.insert(tid, switches(pid, tid));
    }
    return result;
}

struct Window
{
    double wakeUpsPerSecond = -1;
    double cpuSeconds = -1;
};

struct Figures
{
    Window afterStart;
    Window settled;
};

// Starts the program in a fresh home, waits out the warm-up, and measures two windows of `ms`.
Figures measure(const QString &name, const QString &program, const QStringList &args,
                const QHash<QString, QString> &extraEnv, bool ownThreadsOnly, int ms)
{
    QTemporaryDir home;
    QProcessEnvironment env = freshEnvironment(home.path());
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
        env.insert(it.key(), it.value());

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, args);
    Figures figures;
    if (!process.waitForStarted(10000)) {
        QTextStream(stderr) << name << ": could not start " << program << '\n';
        return figures;
    }
    const qint64 pid = process.processId();
    QThread::msleep(kWarmUpMs);
    // The player's own threads: the window thread (the process's first) and Qt's X event reader.
    // Chromium's threads in the same process and its helper processes count in the processor time.
    const auto counted = [ownThreadsOnly](qint64 p, const QString &tid) {
        return !ownThreadsOnly || tid.toLongLong() == p ||
               threadName(p, tid) == QLatin1String("QXcbEventQueue");
    };
    const auto window = [&]() {
        const QHash<QString, qint64> before = threadSwitches(pid, counted);
        QHash<qint64, qint64> cpuBefore;
        for (qint64 p : processTree(pid))
            cpuBefore.insert(p, cpuMs(p));
        QThread::msleep(ms);
        const QHash<QString, qint64> after = threadSwitches(pid, counted);
        qint64 cpu = 0;
        for (qint64 p : processTree(pid))
            cpu += cpuMs(p) - cpuBefore.value(p, 0);
        qint64 woke = 0;
        for (auto it = after.begin(); it != after.end(); ++it)
            woke += it.value() - before.value(it.key(), 0);
        Window measured;
        if (process.state() == QProcess::Running) {
            measured.wakeUpsPerSecond = double(woke) * 1000.0 / ms;
            measured.cpuSeconds = double(cpu) / 1000.0;
        } else {
            QTextStream(stderr) << name << ": ended before it was measured\n";
        }
        return measured;
    };
    figures.afterStart = window();
    figures.settled = window();
    ::kill(-pid_t(pid), SIGTERM);
    if (!process.waitForFinished(20000)) {
        ::kill(-pid_t(pid), SIGKILL);
        process.waitForFinished(5000);
    }
    QTextStream(stderr) << name << ": " << figures.afterStart.wakeUpsPerSecond << " wake-ups/s, "
                        << figures.afterStart.cpuSeconds << " CPU-s; settled "
                        << figures.settled.wakeUpsPerSecond << " wake-ups/s, " << figures.settled.cpuSeconds
                        << " CPU-s\n";
    return figures;
}

QString cells(const Window &w, int seconds)
{
    return QStringLiteral(" | %1 | %2")
        .arg(w.wakeUpsPerSecond < 0 ? QStringLiteral("-") : QString::number(w.wakeUpsPerSecond, 'f', 1), 8)
        .arg(w.cpuSeconds < 0 ? QStringLiteral("-")
                              : QStringLiteral("%1 (%2 %)")
                                    .arg(w.cpuSeconds, 0, 'f', 2)
                                    .arg(100.0 * w.cpuSeconds / seconds, 0, 'f', 2),
             -14);
}

QString row(const QString &label, const Figures &f, int seconds)
{
    return QStringLiteral("%1").arg(label, -44) + cells(f.afterStart, seconds) + cells(f.settled, seconds) +
           QLatin1Char('\n');
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 20;
    const int ms = seconds * 1000;
    QTextStream out(stdout);
    const QString player = QStringLiteral(KVR_OUTPUT_DIR) + QStringLiteral("/VyoPlayer");
    const QString audacious = QStandardPaths::findExecutable(QStringLiteral("audacious"));
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (audacious.isEmpty() || mpv.isEmpty()) {
        out << "audacious or mpv is not installed: scripts/install-deps.sh --bench installs them\n";
        return 1;
    }

    QTemporaryDir work;
    const QString song = work.filePath(QStringLiteral("song.mp3"));
    // Long enough to outlast the warm-up and both windows.
    if (!makeTestSong(song, kWarmUpMs / 1000 + 2 * seconds + 30)) {
        out << "ffmpeg could not make the test song\n";
        return 1;
    }

    // Without a service of its own the player's service is a closed port on this machine.
    const bool withService = !qEnvironmentVariableIsEmpty("KVR_HOSTS_INI");
    QHash<QString, QString> unreachable;
    if (!withService) {
        const QString hosts = work.filePath(QStringLiteral("hosts.ini"));
        QFile file(hosts);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("[hosts]\n");
            for (const char *key : {"service", "site", "account", "image", "songfile"})
                file.write(QByteArray(key) + "=http://127.0.0.1:9\n");
        }
        unreachable.insert(QStringLiteral("KVR_HOSTS_INI"), hosts);
    }
    const auto compositor = [&unreachable](const char *value) {
        QHash<QString, QString> env = unreachable;
        env.insert(QStringLiteral("KVR_COMPOSITOR"), QString::fromLatin1(value));
        return env;
    };

    const Figures restBare =
        measure(QStringLiteral("player at rest, no compositor"), player, {}, compositor("0"), true, ms);
    const Figures restComposited =
        measure(QStringLiteral("player at rest, compositor"), player, {}, compositor("1"), true, ms);
    const Figures audaciousRest = measure(QStringLiteral("audacious at rest"), audacious, {}, {}, false, ms);
    const Figures playBare =
        measure(QStringLiteral("player playing, no compositor"), player, {song}, compositor("0"), true, ms);
    const Figures playComposited =
        measure(QStringLiteral("player playing, compositor"), player, {song}, compositor("1"), true, ms);
    const Figures mpvPlay = measure(QStringLiteral("mpv playing"), mpv,
                                    {QStringLiteral("--ao=null"), QStringLiteral("--no-video"),
                                     QStringLiteral("--really-quiet"), QStringLiteral("--no-config"), song},
                                    {}, false, ms);

    out << "two windows of " << seconds << " s, the first after " << kWarmUpMs / 1000
        << " s of warm-up, the second after it; service "
        << (withService ? "of KVR_HOSTS_INI" : "unreachable") << "\n";
    out << QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
               .arg(QStringLiteral("program"), -44)
               .arg(QStringLiteral("wake-ups/s"), 8)
               .arg(QStringLiteral("CPU-s of the tree"), -14)
               .arg(QStringLiteral("settled: wake-ups/s"), 8)
               .arg(QStringLiteral("CPU-s of the tree"));
    out << row(QStringLiteral("player at rest, no compositor (own threads)"), restBare, seconds);
    out << row(QStringLiteral("player at rest, compositor (own threads)"), restComposited, seconds);
    out << row(QStringLiteral("Audacious at rest (whole process)"), audaciousRest, seconds);
    out << row(QStringLiteral("player playing, no compositor (own threads)"), playBare, seconds);
    out << row(QStringLiteral("player playing, compositor (own threads)"), playComposited, seconds);
    out << row(QStringLiteral("mpv --ao=null playing (whole process)"), mpvPlay, seconds);
    const auto ratio = [](double a, double b) {
        return b > 0 && a >= 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
    };
    const auto ratios = [&](const char *what, Window Figures::*w) {
        out << what << ": playing CPU against mpv: no compositor "
            << ratio((playBare.*w).cpuSeconds, (mpvPlay.*w).cpuSeconds) << ", compositor "
            << ratio((playComposited.*w).cpuSeconds, (mpvPlay.*w).cpuSeconds)
            << "; wake-ups at rest against Audacious: no compositor "
            << ratio((restBare.*w).wakeUpsPerSecond, (audaciousRest.*w).wakeUpsPerSecond) << ", compositor "
            << ratio((restComposited.*w).wakeUpsPerSecond, (audaciousRest.*w).wakeUpsPerSecond) << "\n";
    };
    ratios("after the start", &Figures::afterStart);
    ratios("settled", &Figures::settled);
    return 0;
}
