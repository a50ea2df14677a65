// The player's own files as a whole start meets them: each case of ownfilebench (a hostile or
// bound-size play queue, local library list or picture index, enciphered as the player writes it),
// a hostile singer file, and a clean start without any. For each, the built player is started as a
// user starts it, with a fresh home whose data folder holds the file, and measured from outside:
//   window   from exec to the main window's first paint; "none" when no window came within 60 s
//   before   the window's time beyond the clean start's (case 0, when it was run): what reading
//            the file held the window's thread before the event loop ran, a piece of the start the
//            watchdog cannot see
//   stall    from the event loop's start to 3 s after the window, the longest piece of work of the
//            window's thread in a stall the watchdog saw (KVR_STALL_WATCHDOG at 100 ms; "-" for
//            no stall above it)
//   peak     the player's peak resident memory (VmHWM), 3 s after the window or at that bound
//   aside    whether the file was moved aside ("<name>.broken-*"): at that moment, or only once
//            the player had quit ("quit")
//   quit     after a SIGTERM, the time until the player ended and how: its exit code, or "sig N"
//            when the signal itself ended it instead of the quit path; "none" when it had not
//            ended after 30 s (it is then killed)
// Several players measured side by side, the same bench taking turns between them on every case,
// so an older build and this one meet the same files and the same machine. Medians of the runs;
// the table ends with each player's starts that showed no window. Printed, never asserted.
//   ownfilestartbench [--player PATH]... [--runs N, default 3] [--case N]... [--logs FOLDER]
// for instance, an older build's player beside this build's:
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1366x768x24" build/bench/ownfilestartbench
//       --player /path/to/older/build/bin/VyoPlayer --player build/bin/VyoPlayer
// Without --player, the player of this build. --case picks rows by the number the table gives
// them (0: the clean start); --logs keeps each start's output. It starts the demo service itself
// and writes the files with this tree's cipher (the key every build shares). Build it in a release
// build (RelWithDebInfo, no sanitizer) for meaningful figures.

#include "BenchPlayer.h"
#include "BenchProcess.h"
#include "E2eHarness.h"
#include "library/OwnFileCases.h"

#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <csignal>

using namespace e2e;

namespace {

constexpr int kWindowBoundMs = 60000;
constexpr int kSettleMs = 3000;
constexpr int kExitBoundMs = 30000;

struct StartCase
{
    QString name;
    QString file; // empty: the clean start
    std::function<QString()> text;
};

QList<StartCase> startCases()
{
    QList<StartCase> cases{{QStringLiteral("clean start"), QString(), {}}};
    for (const ownfilecases::Case &c : ownfilecases::kCases)
        cases.append({QString::fromUtf8(c.name), QString::fromLatin1(c.file), c.text});
    // The singer file is read at start by the same reader as "asso", under a root of its own.
    cases.append({QStringLiteral("singer file: a text of 60,000,000 characters"), QStringLiteral("s"), [] {
                      return ownfilecases::pictureIndex(QString(60000000, QLatin1Char('x')),
                                                        QStringLiteral("singerRoot"));
                  }});
    return cases;
}

struct Start
{
    qint64 windowMs = -1; // -1: no window within the bound
    qint64 stallMs = 0;   // 0: none above the watchdog's threshold
    qint64 peakKiB = 0;
    QString aside;      // "yes", "quit" or "no"
    qint64 exitMs = -1; // -1: still running at the bound
    QString code;
};

bool movedAside(const QString &dataDir, const QString &file)
{
    return !file.isEmpty() && !QDir(dataDir).entryList({file + QStringLiteral(".broken-*")}).isEmpty();
}

// One start of `program` with the case's file (enciphered already, at `cipherFile`) in its data
// folder.
Start measure(const QString &program, const QString &hostsIni, const StartCase &c, const QString &cipherFile,
              const QString &logFile)
{
    Start start;
    QTemporaryDir home;
    const User user = User::make(home.path());
    const QString target = user.dataDir() + QLatin1Char('/') + c.file;
    if (!home.isValid() || !QDir().mkpath(user.dataDir()) ||
        (!c.file.isEmpty() && !QFile::copy(cipherFile, target))) {
        qWarning("cannot lay out the player's home in %s", qPrintable(home.path()));
        return start;
    }
    Player player(user, hostsIni);
    player.setProgram(program);
    setUpAsAUser(player);
    // A user's start writes no debug lines; the first paint's line is the one asked for.
    player.setEnv(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kvr.app.info=true"));
    const qint64 execMs = QDateTime::currentMSecsSinceEpoch();
    player.start();
    static const QRegularExpression shown(
        QStringLiteral("(%1) [^\\n]*started: window shown after").arg(kLineTimePattern));
    if (player.waitForLine(shown, kWindowBoundMs)) {
        start.windowMs = lineTimeMs(shown.match(QString::fromUtf8(player.output())).captured(1)) - execMs;
        drain(player, kSettleMs);
    }
    if (player.running())
        start.peakKiB = procKiB(QStringLiteral("/proc/%1/status").arg(player.pid()), "VmHWM:");
    for (const Stall &stall : stallsOf(player.output()))
        start.stallMs = qMax<qint64>(start.stallMs, stall.pieceMs >= 0 ? stall.pieceMs : stall.ms);
    const bool asideBefore = movedAside(user.dataDir(), c.file);

    QElapsedTimer quit;
    quit.start();
    player.signal(SIGTERM);
    if (player.waitForExit(kExitBoundMs))
        start.exitMs = quit.elapsed();
    else
        player.killHard();
    start.code = player.exitStatus() == QProcess::NormalExit
                     ? QString::number(player.exitCode())
                     : QStringLiteral("sig %1").arg(player.exitCode());
    if (start.exitMs < 0)
        start.code = QStringLiteral("killed");
    start.aside = asideBefore                          ? QStringLiteral("yes")
                  : movedAside(user.dataDir(), c.file) ? QStringLiteral("quit")
                                                       : QStringLiteral("no");
    if (!logFile.isEmpty()) {
        QFile log(logFile);
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(player.output());
    }
    return start;
}

qint64 median(QList<qint64> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The runs' values, once when they agree, else each.
QString agreed(const QStringList &values)
{
    QStringList distinct = values;
    distinct.removeDuplicates();
    return distinct.size() == 1 ? distinct.first() : values.join(QLatin1Char('/'));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QStringList players;
    QList<int> picked;
    int runs = 3;
    QString logs;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); i += 2) {
        const QString value = args.value(i + 1);
        if (value.isEmpty())
            qFatal("%s wants a value", qPrintable(args.at(i)));
        if (args.at(i) == QLatin1String("--player"))
            players << QFileInfo(value).absoluteFilePath();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, value.toInt());
        else if (args.at(i) == QLatin1String("--case"))
            picked << value.toInt();
        else if (args.at(i) == QLatin1String("--logs"))
            logs = value;
        else
            qFatal("unknown argument %s", qPrintable(args.at(i)));
    }
    if (players.isEmpty())
        players << binDir() + QStringLiteral("/VyoPlayer");
    if (!logs.isEmpty())
        QDir().mkpath(logs);

    QTemporaryDir work;
    const QString hostsIni = work.filePath(QStringLiteral("hosts.ini"));
    DemoService demo;
    if (!work.isValid() || !demo.start(hostsIni)) {
        qWarning("the demo service did not start");
        return 1;
    }

    QTextStream out(stdout);
    out << "window, before, stall and quit in ms, peak in MiB; medians of " << runs << " runs\n";
    for (int p = 0; p < players.size(); ++p)
        out << "player " << p + 1 << ": " << players.at(p) << "\n";
    out << qSetFieldWidth(62) << Qt::left << "case" << qSetFieldWidth(7) << "player" << Qt::right
        << qSetFieldWidth(9) << "window"
        << "before"
        << "stall"
        << "peak"
        << "aside"
        << "quit" << qSetFieldWidth(0) << "  exit code\n"
        << Qt::flush;

    const QList<StartCase> cases = startCases();
    SimpleCrypt crypt; // the player's g_crypt is one of the default key
    QList<int> noWindow(players.size(), 0);
    QList<qint64> cleanWindow(players.size(), -1); // each player's clean start, when measured
    for (int index = 0; index < cases.size(); ++index) {
        if (!picked.isEmpty() && !picked.contains(index))
            continue;
        const StartCase &c = cases.at(index);
        const QString cipherFile = work.filePath(QStringLiteral("case"));
        if (!c.file.isEmpty() && !ownfilecases::writeEnciphered(cipherFile, c.text(), crypt)) {
            qWarning("cannot write %s", qPrintable(cipherFile));
            return 1;
        }
        QList<QList<Start>> starts(players.size());
        for (int run = 1; run <= runs; ++run) {
            for (int p = 0; p < players.size(); ++p) {
                QTextStream(stderr) << "case " << index << ", player " << p + 1 << ", run " << run
                                    << Qt::endl;
                const QString logFile =
                    logs.isEmpty()
                        ? QString()
                        : logs + QStringLiteral("/case%1-player%2-run%3.log").arg(index).arg(p + 1).arg(run);
                starts[p] << measure(players.at(p), hostsIni, c, cipherFile, logFile);
            }
        }
        for (int p = 0; p < players.size(); ++p) {
            QList<qint64> window, stall, peak, quit;
            QStringList aside, code;
            int shown = 0;
            for (const Start &s : std::as_const(starts.at(p))) {
                if (s.windowMs >= 0) {
                    window << s.windowMs;
                    ++shown;
                }
                stall << s.stallMs;
                peak << s.peakKiB;
                if (s.exitMs >= 0)
                    quit << s.exitMs;
                aside << s.aside;
                code << s.code;
            }
            noWindow[p] += runs - shown;
            const QString windowText =
                shown == 0     ? QStringLiteral("none")
                : shown < runs ? QStringLiteral("%1 (%2/%3)").arg(median(window)).arg(shown).arg(runs)
                               : QString::number(median(window));
            if (c.file.isEmpty() && shown > 0)
                cleanWindow[p] = median(window);
            const QString beforeText = shown == 0 || cleanWindow.at(p) < 0
                                           ? QStringLiteral("?")
                                           : QString::number(median(window) - cleanWindow.at(p));
            const qint64 longest = median(stall);
            out << qSetFieldWidth(62) << Qt::left << QStringLiteral("%1 %2").arg(index).arg(c.name)
                << qSetFieldWidth(7) << QString::number(p + 1) << Qt::right << qSetFieldWidth(9) << windowText
                << beforeText << (longest > 0 ? QString::number(longest) : QStringLiteral("-"))
                << QString::number(median(peak) / 1024.0, 'f', 1) << agreed(aside)
                << (quit.isEmpty() ? QStringLiteral("none") : QString::number(median(quit)))
                << qSetFieldWidth(0) << "  " << agreed(code) << "\n"
                << Qt::flush;
        }
    }
    for (int p = 0; p < players.size(); ++p)
        out << "player " << p + 1 << ": " << noWindow.at(p) << " starts without a window within "
            << kWindowBoundMs / 1000 << " s\n";
    return 0;
}
