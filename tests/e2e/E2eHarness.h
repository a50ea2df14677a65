#pragma once

// The harness of the end-to-end suites: the built player started as a separate program, under
// the X server of the suite (scripts/run-test.sh starts one per suite), with a home of its own,
// against a fake web service in the test process that serves the demo catalogue. The suites
// drive it as a user does, with real pointer events (xdotool) on the places the player reports
// (KVR_LOG_WIDGET_PLACES) and with its second-start channel, and read the results from outside:
// its debug output, the files it writes (deciphered by kvrcrypt), the service's request log and
// screenshots of the screen.
//
// Every run of the player has its stall watchdog on at 100 ms, and every suite fails on a stall in
// the player's own work (Player::ownStalls says which stalls are).
//
// Waiting is always on a condition with a time limit; the limits are generous because a loaded
// two-core machine starts the sanitizer build of the player and its Chromium slowly.
//
// Threads: the test's thread only. The fake service answers on its own thread, so a test may
// block in a wait here; each player's DiskWaits and ProcessorProbe have a thread of their own.

#include "FakeDemoCatalogue.h"
#include "FakeWebService.h"
#include "FixtureCache.h"
#include "HangBound.h"
#include "kvrutil/SimpleCrypt.h"
#include "platform/ThreadTime.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

// QVERIFY with the player's story printed when it fails (a failure's own message is cut short).
#define E2E_VERIFY(condition, player)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            qWarning("%s", (player).story().constData());                                                    \
            QVERIFY(condition);                                                                              \
        }                                                                                                    \
    } while (false)

// Fails the test when the player's run so far had a stall in its own work (Player::ownStalls),
// with the player's lines before each.
#define E2E_VERIFY_NO_OWN_STALLS(player)                                                                     \
    do {                                                                                                     \
        const QStringList own = (player).ownStalls();                                                        \
        if (!own.isEmpty()) {                                                                                \
            qWarning("%s", qPrintable(own.join(QStringLiteral("\n"))));                                      \
            QFAIL("the player's window stalled in its own work");                                            \
        }                                                                                                    \
    } while (false)

namespace e2e {

inline QString binDir()
{
    return QStringLiteral(KVR_OUTPUT_DIR);
}

// Every widget the suites click or watch.
inline QString watchedWidgets()
{
    return QStringLiteral(
        "btnplay,btnpause,btnPrev,btnNext,SliderProgBar,playwgtTimerLabel,btnunmute,btnmute,"
        "volumeslider,btnModeAC,btnModeSC,btnModeR,PlayModeWgtm_btnModeAC,"
        "PlayModeWgtm_btnModeSC,PlayModeWgtm_btnModeR,btncLRC,btnclose,quithintdlg_rbquit,"
        "quithintdlg_toolButton_ok");
}

// Runs a program to its end; its standard output, or an empty array when it failed.
inline QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = 30000,
                      int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return QByteArray();
    }
    if (exitCode)
        *exitCode = process.exitCode();
    return process.exitStatus() == QProcess::NormalExit ? process.readAllStandardOutput() : QByteArray();
}

// Where the pointer is, as the X server has it; (-1, -1) when it cannot be told.
inline QPoint pointerPosition()
{
    const QString text = QString::fromLatin1(
        run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}));
    QPoint at(-1, -1);
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("X=")))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith(QLatin1String("Y=")))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// The real pointer moved to point and clicked with xdotool's click arguments. A move with --sync
// waits for the pointer to move, which it never does when it rests on the point already: then
// the click alone.
inline bool clickWithPointer(const QPoint &point, const QStringList &clickArguments)
{
    QStringList arguments = QStringList{QStringLiteral("click")} + clickArguments;
    if (pointerPosition() != point)
        arguments = QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                QString::number(point.x()), QString::number(point.y())} +
                    arguments;
    int code = -1;
    run(QStringLiteral("xdotool"), arguments, 10000, &code);
    return code == 0;
}

// An enciphered file of the player, deciphered by the command-line tool; empty when it does not
// decipher.
inline QByteArray decipher(const QString &path)
{
    int code = -1;
    const QByteArray plain =
        run(binDir() + QStringLiteral("/kvrcrypt"), {QStringLiteral("decrypt"), path}, 30000, &code);
    return code == 0 ? plain : QByteArray();
}

// Whether the text is one whole XML document whose root is <kvr version="1.0">.
inline bool isWholeKvrDocument(const QByteArray &xml, QString *why = nullptr)
{
    QXmlStreamReader reader(xml);
    bool root = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && !root) {
            root = true;
            if (reader.name() != QLatin1String("kvr") ||
                reader.attributes().value(QLatin1String("version")) != QLatin1String("1.0")) {
                if (why)
                    *why = QStringLiteral("root is <%1>").arg(reader.name().toString());
                return false;
            }
        }
    }
    if (reader.hasError() || !root) {
        if (why)
            *why = reader.hasError() ? reader.errorString() : QStringLiteral("no root element");
        return false;
    }
    return true;
}

// The values of one attribute of every element of a name, in document order.
inline QStringList attributeValues(const QByteArray &xml, const QString &element, const QString &attribute)
{
    QStringList values;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == element)
            values << reader.attributes().value(attribute).toString();
    }
    return values;
}

// Short songs made with the ffmpeg command, kept in the build tree between runs.
inline bool makeSongs(const QString &folder, const QStringList &names, double seconds)
{
    if (!QDir().mkpath(folder))
        return false;
    int n = 0;
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".mp3");
        const QStringList args{
            QStringLiteral("-nostdin"),
            QStringLiteral("-y"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2").arg(330 + 110 * n++).arg(seconds),
            QStringLiteral("-metadata"),
            QStringLiteral("title=") + name,
            QStringLiteral("-metadata"),
            QStringLiteral("artist=E2E"),
            QStringLiteral("-b:a"),
            QStringLiteral("64k")};
        const QString entry = fixturecache::entryFor(QStringLiteral(KVR_BINARY_DIR "/test-fixtures"),
                                                     QStringLiteral("ffmpeg"), args, QStringLiteral("mp3"));
        if (fixturecache::take(entry, path))
            continue;
        int code = -1;
        run(QStringLiteral("ffmpeg"), args + QStringList{path}, 60000, &code);
        if (code != 0 || !QFile::exists(path))
            return false;
        fixturecache::keep(path, entry);
    }
    return true;
}

// The fake web service with the demo catalogue; its songs are kept in the build tree, so only
// the first suite of a build makes them.
class DemoService
{
public:
    bool start(const QString &hostsIni)
    {
        if (!m_service.start())
            return false;
        FakeDemoCatalogue catalogue;
        catalogue.setSongCache(QStringLiteral(KVR_BINARY_DIR "/test-fixtures/demo-songs"));
        if (!catalogue.load() || !catalogue.install(&m_service)) {
            qWarning("demo catalogue: %s", qPrintable(catalogue.errorString()));
            return false;
        }
        m_catalogue = catalogue;
        return nameUpdateAddress(hostsIni);
    }
    // Names the update address in the hosts file, as the demo server's own hosts file and an
    // installation's configuration do: without one, every start opens a self-closing "检测出现问题1"
    // box that holds the window (and swallows clicks) for its seconds.
    bool nameUpdateAddress(const QString &hostsIni)
    {
        return m_service.writeHostsIni(
            hostsIni, {{QStringLiteral("serverurl"),
                        SimpleCrypt().encryptToString(m_service.baseUrl(FakeHost::Service) +
                                                      QStringLiteral("/update/check.xml"))}});
    }
    FakeWebService &service() { return m_service; }
    const FakeDemoCatalogue &catalogue() const { return m_catalogue; }
    // Whether some request on the host had a target containing the text.
    bool asked(FakeHost host, const QString &text) const
    {
        for (const FakeRequest &request : m_service.requests(host)) {
            if (QString::fromUtf8(request.target).contains(text))
                return true;
        }
        return false;
    }

private:
    FakeWebService m_service;
    FakeDemoCatalogue m_catalogue;
};

// Waits for a condition, up to timeoutMs, checking every 50 ms.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return condition();
        QTest::qWait(50);
    }
    return true;
}

// The time scale the suites run the player at (KVR_TIME_SCALE): its guards against a second
// playback command (800 ms) or page link (600 ms) too soon after the first last 40 and 30 ms, so a
// test need not sit out the designed lengths between two clicks.
inline QString playerTimeScale()
{
    return QStringLiteral("0.05");
}

// The play panel drops a command that comes within its busy guard of the one before, and nothing
// in the player's output tells when the guard lifts: a user's next click comes later than that.
// A few times the scaled guard, so only a player whose event loop is held at that very moment
// could still be inside it.
inline void waitOutBusyGuard()
{
    QTest::qWait(250);
}

// One user's world: a home with its data folders and a runtime folder (where the one-player
// lock lives), so several users can run players side by side.
struct User
{
    QString home;
    QString dataDir() const { return home + QStringLiteral("/.local/share/VyoPlayer"); }
    QString registry() const { return home + QStringLiteral("/.config/kvr/vyoplayer.conf"); }
    QString runtime() const { return home + QStringLiteral("/runtime"); }

    static User make(const QString &home)
    {
        User user{home};
        QDir().mkpath(home + QStringLiteral("/.config"));
        QDir().mkpath(home + QStringLiteral("/.local/share"));
        QDir().mkpath(home + QStringLiteral("/.cache"));
        QDir().mkpath(user.runtime());
        QFile::setPermissions(user.runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return user;
    }
};

// How long a player's GUI thread waited for the disk: a thread of the test looks every 10 ms at
// the state the kernel gives the thread (/proc/<pid>/task/<pid>/stat), and keeps the spans of
// wall time (milliseconds since the epoch) in which it was in uninterruptible sleep ("D"), which
// is how a thread waits for a file's blocks or a flush to disk. Waiting in an interruptible sleep
// instead (for the X server, another thread, a socket) shows as "S", and is not counted. With
// each look it keeps the system call the thread was in (/proc/<pid>/task/<pid>/syscall: its
// number, or -1 for none, which is a page fault), so a stall's report says what waited.
class DiskWaits
{
public:
    DiskWaits()
        : m_thread([this] { run(); })
    {
    }
    ~DiskWaits()
    {
        m_stop = true;
        m_thread.join();
    }
    DiskWaits(const DiskWaits &) = delete;
    DiskWaits &operator=(const DiskWaits &) = delete;

    void watch(qint64 pid) { m_pid = pid; }

    // The milliseconds of [fromMs, toMs] in which the thread was seen waiting for the disk.
    int within(qint64 fromMs, qint64 toMs) const
    {
        std::lock_guard lock(m_lock);
        qint64 sum = 0;
        for (const Span &span : m_spans)
            sum += qMax<qint64>(0, qMin(span.to, toMs) - qMax(span.from, fromMs));
        return int(sum);
    }
    // The system calls seen waiting within [fromMs, toMs], as "<number>x<looks>" each.
    QString callsWithin(qint64 fromMs, qint64 toMs) const
    {
        std::lock_guard lock(m_lock);
        QMap<QByteArray, int> looks;
        for (const Span &span : m_spans) {
            if (span.to > fromMs && span.from < toMs)
                ++looks[span.call];
        }
        QStringList calls;
        for (auto it = looks.cbegin(); it != looks.cend(); ++it)
            calls << QStringLiteral("%1x%2").arg(QString::fromLatin1(it.key())).arg(it.value());
        return calls.join(QLatin1Char(' '));
    }

private:
    void run()
    {
        using namespace std::chrono;
        // A look counts for the time up to the next one, but for no more than this: a test thread
        // that got no processor for a while did not see what the player did meanwhile.
        constexpr qint64 kLongestLookMs = 20;
        qint64 lastDisk = -1;
        QByteArray lastCall;
        while (!m_stop) {
            std::this_thread::sleep_for(milliseconds(10));
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (lastDisk >= 0) {
                std::lock_guard lock(m_lock);
                m_spans.append({lastDisk, qMin(now, lastDisk + kLongestLookMs), lastCall});
            }
            lastDisk = inDiskWait(&lastCall) ? now : -1;
        }
    }
    bool inDiskWait(QByteArray *call) const
    {
        const qint64 pid = m_pid;
        QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        // "<pid> (<name>) <state> ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || line.mid(close + 2, 1) != "D")
            return false;
        QFile syscall(QStringLiteral("/proc/%1/task/%1/syscall").arg(pid));
        *call = syscall.open(QIODevice::ReadOnly) ? syscall.readAll().split(' ').value(0).trimmed() : "?";
        return true;
    }

    struct Span
    {
        qint64 from = 0;
        qint64 to = 0;
        QByteArray call;
    };
    std::atomic<qint64> m_pid{0};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock; // guards m_spans
    QList<Span> m_spans;
    std::thread m_thread; // last: it runs as soon as it is made
};

// How much slower the machine's processors ran than usual, over a span of wall time. On a virtual
// machine the host takes a virtual processor away for milliseconds at a time, and the guest's
// kernel can miss it: the thread that was running is charged for the time, so the watchdog's
// processor time of a piece of work grows with no more work done. On an otherwise idle machine of
// the project, a thread that kept one processor busy lost 3 to 57 ms that way several times a
// second, often at the same moments as threads on other processors. A thread of the test runs
// the same small unit of arithmetic every 2 ms, about 5 % of one processor, and keeps each unit's
// processor time: over a span, the sum of the units' times against as many units of the run's
// usual time (their median) is the factor the machine slowed the player's work by, as far as a
// sample can tell.
class ProcessorProbe
{
public:
    ProcessorProbe()
        : m_thread([this] { run(); })
    {
    }
    ~ProcessorProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    ProcessorProbe(const ProcessorProbe &) = delete;
    ProcessorProbe &operator=(const ProcessorProbe &) = delete;

    // At least 1; 1 when the probe ran no unit within [fromMs, toMs].
    double slowdownWithin(qint64 fromMs, qint64 toMs) const
    {
        std::lock_guard lock(m_lock);
        if (m_units.isEmpty())
            return 1.0;
        QList<qint64> times;
        times.reserve(m_units.size());
        qint64 sum = 0;
        int count = 0;
        for (const Unit &unit : m_units) {
            times.append(unit.ns);
            if (unit.endMs >= fromMs && unit.endMs <= toMs) {
                sum += unit.ns;
                ++count;
            }
        }
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        const qint64 usual = qMax<qint64>(1, times.at(times.size() / 2));
        return count == 0 ? 1.0 : qMax(1.0, double(sum) / double(count * usual));
    }

private:
    // A unit of work that touches only the processor and its first-level cache.
    quint32 work(int rounds)
    {
        quint32 x = 1;
        for (int i = 0; i < rounds; ++i) {
            x = x * 1103515245u + 12345u;
            m_scratch[(x >> 8) % std::size(m_scratch)] += x;
        }
        return x;
    }
    void run()
    {
        using namespace std::chrono;
        // About 0.1 ms a unit, in whichever build the test is: the fastest of a few tries sets it.
        int rounds = 1000;
        qint64 fastest = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 5; ++i) {
            const qint64 begin = kvrThreadCpuNs();
            work(rounds);
            fastest = qMin(fastest, kvrThreadCpuNs() - begin);
        }
        rounds = int(std::clamp<qint64>(qint64(rounds) * 100000 / qMax<qint64>(1, fastest), 100, 10000000));
        while (!m_stop) {
            const qint64 begin = kvrThreadCpuNs();
            work(rounds);
            const qint64 ns = kvrThreadCpuNs() - begin;
            {
                std::lock_guard lock(m_lock);
                m_units.append({QDateTime::currentMSecsSinceEpoch(), ns});
            }
            // A sampling period, not a wait for anything: the units are spread over the run.
            std::this_thread::sleep_for(milliseconds(2));
        }
    }

    struct Unit
    {
        qint64 endMs = 0;
        qint64 ns = 0;
    };
    quint32 m_scratch[1024] = {};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock; // guards m_units
    QList<Unit> m_units;
    std::thread m_thread; // last: it runs as soon as it is made
};

// The player's debug lines with their wall time in front (QT_MESSAGE_PATTERN), so a stall can be
// set beside what the test did at that time.
inline QString timedMessagePattern()
{
    return QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}");
}

// The time at the start of each line of an output written with timedMessagePattern(), and its
// value in milliseconds since the epoch (0 when it is none).
inline const QString kLineTimePattern = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
inline qint64 lineTimeMs(const QString &time)
{
    const QDateTime when = QDateTime::fromString(time, Qt::ISODateWithMs);
    return when.isValid() ? when.toMSecsSinceEpoch() : 0;
}

// One stall the watchdog reported: when it noticed it (milliseconds since the epoch), how long the
// event loop was blocked, how long of the stall's tick the GUI thread ran on a processor and
// waited for one, and its longest piece of work, on a processor, between two events (-1 each when
// the line does not say).
struct Stall
{
    qint64 endMs = 0;
    int ms = 0;
    int ranMs = -1;
    int waitedMs = -1;
    int pieceMs = -1;
    qsizetype at = 0; // where its line starts in the output
};

// The watchdog's stall lines of an output written with timedMessagePattern().
inline QList<Stall> stallsOf(const QByteArray &output)
{
    static const QRegularExpression line(
        QStringLiteral("(%1) [^\\n]*stall: the event loop was blocked for (\\d+) ms"
                       "(?: \\((\\d+) ms on a processor, (\\d+) ms waiting for one, the longest piece of "
                       "work (\\d+) ms[^)]*\\))?")
            .arg(kLineTimePattern));
    QList<Stall> stalls;
    const QString text = QString::fromUtf8(output);
    auto it = line.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        Stall stall;
        stall.endMs = lineTimeMs(m.captured(1));
        stall.ms = m.captured(2).toInt();
        if (m.hasCaptured(3)) {
            stall.ranMs = m.captured(3).toInt();
            stall.waitedMs = m.captured(4).toInt();
            stall.pieceMs = m.captured(5).toInt();
        }
        stall.at = text.left(m.capturedStart()).toUtf8().size();
        stalls.append(stall);
    }
    return stalls;
}

// The lines of an output before the byte offset `at`, at most `count`.
inline QString linesBefore(const QByteArray &output, qsizetype at, int count)
{
    QList<QByteArray> lines = output.left(at).split('\n');
    lines = lines.mid(qMax<qsizetype>(0, lines.size() - count));
    return QString::fromUtf8(lines.join('\n').right(3000));
}

// The watchdog's threshold in every run of the player (KVR_STALL_WATCHDOG), and its tick.
inline constexpr int kStallWatchMs = 100;
inline constexpr int kStallTickMs = 50;
// How much longer the player's own processor work takes in the build the walks run than in the
// build a user runs: the test build is unoptimised and checks every memory access (AddressSanitizer
// and UndefinedBehaviorSanitizer). Work done mostly inside Qt, which is the system's optimised
// library in both, takes 1.8 times as long (delegatebench: a page of the play queue painted);
// the player's own code takes 3.9 to 5 times as long (searchbench: one keystroke of the instant
// search). A piece of work is judged by what it costs a user, with a factor between the two; waits
// for the disk are not slowed and count whole.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kBuildSlowdown = 3;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

// One run of the player program.
class Player
{
public:
    Player(const User &user, const QString &hostsIni)
        : m_user(user)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), user.home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), user.home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), user.home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), user.home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), user.runtime());
        env.insert(QStringLiteral("KVR_HOSTS_INI"), hostsIni);
        env.insert(QStringLiteral("KVR_AUDIO_NOSOUND"), QStringLiteral("1"));
        env.insert(QStringLiteral("KVR_TIME_SCALE"), playerTimeScale());
        env.insert(QStringLiteral("KVR_LOG_WIDGET_PLACES"), watchedWidgets());
        // The suites read the player's lines about what it does, which it writes only when asked.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kvr.*.debug=true;kvr.*.info=true"));
        env.insert(QStringLiteral("KVR_STALL_WATCHDOG"), QString::number(kStallWatchMs));
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), timedMessagePattern());
        // Chromium's helpers leak by design, and its allocator trips two checks that are not
        // about the player; the in-process suites look for the player's own leaks. The sanitizer's
        // bookkeeping runs on whichever thread allocates or frees: it recycles its quarantine of
        // freed memory in batches of a tenth of its size and records a stack with every block,
        // and on the GUI thread that time counts as the player's in a stall. A small quarantine
        // and short stacks keep each piece of it short; the in-process suites check memory with
        // the defaults.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral(
                       "detect_leaks=0:abort_on_error=0:strict_string_checks=0:new_delete_type_mismatch=0:"
                       "quarantine_size_mb=16:malloc_context_size=2"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~Player()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kHangMs);
        }
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    void setEnv(const QString &name, const QString &value)
    {
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert(name, value);
        m_process.setProcessEnvironment(env);
    }
    // The program to start instead of the built player: a copy of the installation that names it
    // otherwise, say.
    void setProgram(const QString &path) { m_program = path; }
    void start(const QStringList &arguments = {})
    {
        m_output.clear();
        m_diskWaits = std::make_unique<DiskWaits>();
        m_probe = std::make_unique<ProcessorProbe>();
        m_process.start(m_program, arguments);
        m_diskWaits->watch(m_process.processId());
    }
    // The stalls of this run so far that were the player's own work, each with the player's lines
    // before it; every stall is printed with its verdict.
    //
    // A stall's own part is what the player did in one go: its longest piece of work between two
    // events on the GUI thread (the watchdog's line gives its processor time, which the harness
    // scales to the user's build, kBuildSlowdown, and to the machine's speed at the time,
    // ProcessorProbe), and the time the thread waited for the disk
    // (DiskWaits). The rest of a stall is not one thing the player did
    // too long: many short events in a row are a busy window, not a blocked one, and a sanitizer
    // build on a shared processor makes them add up; waiting for a processor is the machine's (a
    // busy machine keeps a ready thread waiting for hundreds of milliseconds); and a thread asleep
    // until another process answers waits for the X server (which serves no one else while the
    // test reads the screen) or for Chromium's threads. A stall is the player's own when its own
    // part is above the watchdog's threshold, except for the start, the quit and Chromium: a stall
    // that began before the window's first paint had begun ("started: window shown", printed as it
    // begins), one that ended after the window was hidden to quit ("quit: window hidden"; the
    // quit then waits for its files to reach the disk), and one in which, or right after which, the player
    // logged the web engine's start ("web side starting"), the progress of a web page (" web load",
    // "web 加载完成") or Qt Quick's start ("No suitable graphics backend found", written once, when
    // the first web view sets up the scene it draws into; the player has no other Quick scene): it
    // is its last line before the stall, other stall lines aside. Chromium was starting, setting up
    // a view or laying out and painting a page, on the GUI thread then.
    QStringList ownStalls()
    {
        const QByteArray text = output();
        static const QRegularExpression shownLine(
            QStringLiteral("(%1) [^\\n]*started: window shown after").arg(kLineTimePattern));
        static const QRegularExpression webLine(
            QStringLiteral("(%1) (kvr\\.online: +web (load |加载完成)|kvr\\.app: web side "
                           "starting|(?:kvr\\.graphics: )?No "
                           "suitable graphics backend found)")
                .arg(kLineTimePattern));
        static const QRegularExpression quitLine(
            QStringLiteral("(%1) [^\\n]*quit: window hidden").arg(kLineTimePattern));
        const QRegularExpressionMatch shown = shownLine.match(QString::fromUtf8(text));
        const qint64 shownMs =
            shown.hasMatch() ? lineTimeMs(shown.captured(1)) : std::numeric_limits<qint64>::max();
        const QRegularExpressionMatch quit = quitLine.match(QString::fromUtf8(text));
        const qint64 quitMs =
            quit.hasMatch() ? lineTimeMs(quit.captured(1)) : std::numeric_limits<qint64>::max();
        QStringList own;
        for (const Stall &stall : stallsOf(text)) {
            const qint64 from = stall.endMs - stall.ms - kStallTickMs;
            const QString before = QString::fromUtf8(text.left(stall.at).right(20000));
            bool web = false;
            auto lines = webLine.globalMatch(before);
            while (lines.hasNext()) {
                const qint64 when = lineTimeMs(lines.next().captured(1));
                web = web || (when >= from && when <= stall.endMs);
            }
            // The player's last line before the stall, other stall lines aside (a line of a message
            // that goes on over several lines has no time in front).
            static const QRegularExpression timed(QStringLiteral("^%1 ").arg(kLineTimePattern));
            const QStringList beforeLines = before.split(QLatin1Char('\n'));
            for (qsizetype k = beforeLines.size() - 1; k >= 0; --k) {
                const QString &previous = beforeLines.at(k);
                if (!timed.match(previous).hasMatch() ||
                    previous.contains(QLatin1String(" kvr.app: stall: ")))
                    continue;
                web = web || webLine.match(previous).hasMatch();
                break;
            }
            const int disk = m_diskWaits ? m_diskWaits->within(from, stall.endMs) : 0;
            const QString calls = m_diskWaits ? m_diskWaits->callsWithin(from, stall.endMs) : QString();
            const double machine = m_probe ? m_probe->slowdownWithin(from, stall.endMs) : 1.0;
            // A line without the thread's times (another kernel) counts whole.
            const int ownMs =
                stall.pieceMs < 0 ? stall.ms : int(stall.pieceMs / (kBuildSlowdown * machine)) + disk;
            QString verdict;
            if (from <= shownMs)
                verdict = QStringLiteral("the start's");
            else if (stall.endMs >= quitMs)
                verdict = QStringLiteral("the quit's");
            else if (web)
                verdict = QStringLiteral("a web page's");
            else if (ownMs <= kStallWatchMs)
                verdict = QStringLiteral("not the player's");
            const QString line =
                QString::fromUtf8(text.mid(stall.at, text.indexOf('\n', stall.at) - stall.at));
            qInfo("%s, %d ms waiting for the disk (system calls %s), the processors %.1f times slower than "
                  "usual: own %d ms, %s",
                  qPrintable(line), disk, qPrintable(calls.isEmpty() ? QStringLiteral("none") : calls),
                  machine, ownMs, verdict.isEmpty() ? "THE PLAYER'S" : qPrintable(verdict));
            if (verdict.isEmpty())
                own << line +
                           QStringLiteral(" (own %1 ms, waiting in system calls %2, the processors %3 times "
                                          "slower than usual) after:\n")
                               .arg(ownMs)
                               .arg(calls)
                               .arg(machine, 0, 'f', 1) +
                           linesBefore(text, stall.at, 12);
        }
        return own;
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    // Waits until the output has a line matching the pattern, after `from` bytes of it.
    bool waitForLine(const QRegularExpression &pattern, int timeoutMs, qsizetype from = 0)
    {
        return waitFor(
            [&] {
                m_process.waitForReadyRead(20);
                return pattern.match(QString::fromUtf8(output().mid(from))).hasMatch();
            },
            timeoutMs);
    }
    bool waitForText(const QString &text, int timeoutMs, qsizetype from = 0)
    {
        return waitForLine(QRegularExpression(QRegularExpression::escape(text)), timeoutMs, from);
    }
    bool waitForWindow(int timeoutMs = 120000)
    {
        return waitForText(QStringLiteral("started: window shown after"), timeoutMs);
    }
    bool waitForExit(int timeoutMs)
    {
        return waitFor(
            [&] {
                output();
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // A process that has gone has the id 0, and kill(0) would signal the whole process group:
    // the test and ctest with it.
    void signal(int number)
    {
        if (const qint64 pid = m_process.processId(); pid > 0)
            ::kill(pid_t(pid), number);
    }
    void killHard()
    {
        signal(SIGKILL);
        m_process.waitForFinished(kHangMs);
    }

    // The lines of the output that tell what the player did, for a failure's message.
    QByteArray story()
    {
        static const QRegularExpression telling(
            QStringLiteral("place:|load the lyric|KVR_DIALOG|quit:|stall:|started:|ERROR|cannot open|"
                           "runtime error|Sanitizer|FATAL|terminate called"));
        QByteArray lines;
        for (const QByteArray &line : output().split('\n')) {
            if (telling.match(QString::fromUtf8(line)).hasMatch())
                lines += line + '\n';
        }
        // An end by a signal prints nothing of its own.
        if (m_process.state() == QProcess::NotRunning && !m_output.isEmpty()) {
            lines += m_process.exitStatus() == QProcess::NormalExit
                         ? "the player ended with the code " + QByteArray::number(m_process.exitCode())
                         : "the player was ended by the signal " + QByteArray::number(m_process.exitCode());
            lines += '\n';
        }
        return lines.right(6000);
    }

    // The latest place the player reported for a widget; null when hidden or never reported.
    QRect place(const QString &name)
    {
        const QRegularExpression line(QStringLiteral("place: %1 (hidden|(\\d+) (\\d+) (\\d+) (\\d+))\\n")
                                          .arg(QRegularExpression::escape(name)));
        QRect found;
        auto it = line.globalMatch(QString::fromUtf8(output()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            found = m.captured(1) == QLatin1String("hidden")
                        ? QRect()
                        : QRect(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                                m.captured(5).toInt());
        }
        return found;
    }
    bool waitForPlace(const QString &name, int timeoutMs = 20000)
    {
        return waitFor(
            [&] {
                m_process.waitForReadyRead(20);
                return !place(name).isNull();
            },
            timeoutMs);
    }
    bool waitForHidden(const QString &name, int timeoutMs = 20000)
    {
        return waitFor(
            [&] {
                m_process.waitForReadyRead(20);
                return place(name).isNull();
            },
            timeoutMs);
    }
    // A left click with the real pointer at a fraction of the widget's reported place.
    bool click(const QString &name, double fx = 0.5, double fy = 0.5)
    {
        if (!waitForPlace(name))
            return false;
        const QRect r = place(name);
        return clickAt(QPoint(r.x() + int(r.width() * fx), r.y() + int(r.height() * fy)));
    }
    static bool clickAt(const QPoint &point) { return clickWithPointer(point, {QStringLiteral("1")}); }

    // The main window found as a user's tools find it: visible, of this process, by its title;
    // the desktop lyrics share the title, so the largest one.
    QString windowId()
    {
        const QByteArray ids =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(pid()), QStringLiteral("--name"), QStringLiteral("^澜韵音乐$")});
        QString best;
        qint64 bestArea = 0;
        for (const QString &id : QString::fromLatin1(ids).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRect r = windowGeometry(id);
            if (qint64(r.width()) * r.height() > bestArea) {
                bestArea = qint64(r.width()) * r.height();
                best = id;
            }
        }
        return best;
    }
    // The window's place on the screen, as the X server has it.
    static QRect windowGeometry(const QString &id)
    {
        const QString text = QString::fromLatin1(run(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}));
        QHash<QString, int> values;
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    // A second start of the program by the same user, as a file manager starts it with a song;
    // true when it handed the argument over and ended as a second start does.
    bool secondStart(const QString &argument)
    {
        QProcess second;
        second.setProcessEnvironment(m_process.processEnvironment());
        second.start(binDir() + QStringLiteral("/VyoPlayer"), {argument});
        return second.waitForFinished(kHangMs) && second.exitStatus() == QProcess::NormalExit &&
               second.exitCode() == 1;
    }

    // The same, without waiting: the caller watches the process end.
    std::unique_ptr<QProcess> startSecond(const QString &argument)
    {
        auto second = std::make_unique<QProcess>();
        second->setProcessEnvironment(m_process.processEnvironment());
        second->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second->start(binDir() + QStringLiteral("/VyoPlayer"), {argument});
        return second;
    }

private:
    User m_user;
    QString m_program = binDir() + QStringLiteral("/VyoPlayer");
    QProcess m_process;
    QByteArray m_output;
    std::unique_ptr<DiskWaits> m_diskWaits;
    std::unique_ptr<ProcessorProbe> m_probe;
};

// Where the suites keep the screenshots worth a look: <build>/screenshots/e2e/<name>.
inline QString shotPath(const QString &name)
{
    const QString dir = QStringLiteral(KVR_BINARY_DIR "/screenshots/e2e");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The whole screen, as a user sees it.
inline QImage screenshot(const QString &saveAs = QString())
{
    const QByteArray png = run(QStringLiteral("import"),
                               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    QImage image = QImage::fromData(png, "PNG");
    if (!saveAs.isEmpty())
        image.save(saveAs);
    return image;
}

} // namespace e2e

// ---- Network songs and the account: service pages that tell where their links lie, typing, and
// reading the service's own answers (tst_e2e_netsong, tst_e2e_account) ----

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace e2e {

// The widgets these suites click besides the common ones: the web views of the home and topics
// tabs, the topics tab, the login button and dialog, the love button, the list chooser's "new
// list" row and the name dialog, the favourites section and its list page.
inline QString accountWidgets()
{
    return watchedWidgets() +
           QStringLiteral(",webm_wWebViewHome,webm_wWebViewSearch,top_tbWebSearch,btnLogin,loginwgt,"
                          "loginWgt1m_leId,loginWgt1m_lePwd,loginwgt_tbLogin,playmainm_btnLove,"
                          "GeDanTianJiaWidget,inputwgt,inputwgt_lineEdit,inputwgt_pbOk,left_tbFav,"
                          "topm_tbFavLists,WgtFavListsm_lvLists");
}

// A page of the demo catalogue that tells where the command links a test clicks lie. A link
// inside a web page has no widget of its own, so the page itself writes, through the console
// (which the player passes to its output as "js: ..." warnings), one line per wanted link (its
// decoded href contains one of `wanted`) once the layout has stood still for a moment after a
// change: "e2e-link <page path> <x> <y> <width> <height> <decoded href>", in the view's
// coordinates. The player takes a few console lines a minute from a page, so the page writes
// only what the test needs, and not while its layout is still moving.
inline QByteArray reportingPage(FakeDemoCatalogue catalogue, const QString &templateName,
                                const QStringList &wanted)
{
    QByteArray page = catalogue.renderPage(templateName);
    if (page.isEmpty())
        return page;
    static const QByteArray script = R"JS(<script>
(function () {
    var last = '', pending = '', since = 0;
    function report() {
        var lines = [];
        var links = document.querySelectorAll('a[href*="KEY="]');
        for (var i = 0; i < links.length; ++i) {
            var href = links[i].getAttribute('href');
            try { href = decodeURIComponent(href); } catch (e) {}
            if (!e2eWanted.some(function (part) { return href.indexOf(part) >= 0; }))
                continue;
            var r = links[i].getBoundingClientRect();
            lines.push('e2e-link ' + location.pathname + ' ' + Math.round(r.left) + ' ' + Math.round(r.top) +
                       ' ' + Math.round(r.width) + ' ' + Math.round(r.height) + ' ' + href);
        }
        var text = lines.join('\n');
        if (text !== pending) {
            pending = text;
            since = Date.now();
            return;
        }
        if (text === last || Date.now() - since < 750)
            return;
        last = text;
        for (var j = 0; j < lines.length; ++j)
            console.warn(lines[j]);
    }
    setInterval(report, 250);
})();
</script>
)JS";
    const qsizetype end = page.lastIndexOf("</body>");
    if (end < 0)
        return QByteArray();
    const QByteArray parts = QJsonDocument(QJsonArray::fromStringList(wanted)).toJson(QJsonDocument::Compact);
    return page.insert(end, "<script>var e2eWanted = " + parts + ";</script>" + script);
}

// Serves the demo pages of these templates ("index", "zhuanti", ...) with the report above of
// the links whose href contains one of `wanted`, in place of the plain ones.
inline bool serveReportingPages(DemoService &demo, const QStringList &templates, const QStringList &wanted)
{
    for (const QString &name : templates) {
        const QByteArray page = reportingPage(demo.catalogue(), name, wanted);
        if (page.isEmpty())
            return false;
        demo.service().setAnswer(FakeHost::Service, QStringLiteral("/%1.html").arg(name),
                                 FakeAnswer::text(page, 200, "text/html;charset=utf-8"));
    }
    return true;
}

// The latest place a reporting page gave for a command link of its page whose decoded href
// contains hrefPart, in the view's coordinates; null when none was reported (after `from`).
inline QRect pageLinkPlace(Player &player, const QString &pagePath, const QString &hrefPart,
                           qsizetype from = 0)
{
    const QRegularExpression line(QStringLiteral("e2e-link %1 (-?\\d+) (-?\\d+) (\\d+) (\\d+) ([^\\n]*)")
                                      .arg(QRegularExpression::escape(pagePath)));
    QRect found;
    auto it = line.globalMatch(QString::fromUtf8(player.output().mid(from)));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(5).contains(hrefPart))
            found = QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                          m.captured(4).toInt());
    }
    return found;
}

// Clicks a command link of a reporting page shown in the web view `view` (a widget place the
// player reports), with the real pointer, and waits until the page handed the link to the
// player ("link handed over: ... <command>"). The page may still move its links a little after
// its load (pictures, fonts): the click waits for a place that stood for a moment, and a click
// that found no link is tried again at the newer place.
inline bool clickPageLink(Player &player, const QString &view, const QString &pagePath,
                          const QString &hrefPart, const QString &command, qsizetype from = 0,
                          int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QRect link;
        if (!waitFor(
                [&] {
                    player.output();
                    return !(link = pageLinkPlace(player, pagePath, hrefPart, from)).isNull();
                },
                int(qMax<qint64>(1000, timeoutMs - clock.elapsed()))))
            return false;
        // Settled: the same place half a second later. A fixed span, as it checks that nothing
        // moves within it; a link that moves later only makes the click miss and go again.
        QTest::qWait(500);
        if (pageLinkPlace(player, pagePath, hrefPart, from) != link)
            continue;
        if (!player.waitForPlace(view))
            return false;
        const QRect viewPlace = player.place(view);
        const QPoint inView = link.center();
        if (link.isEmpty() || !QRect(QPoint(0, 0), viewPlace.size()).contains(inView)) {
            qWarning("the link %s lies at %d,%d, outside the view %dx%d", qPrintable(hrefPart), inView.x(),
                     inView.y(), viewPlace.width(), viewPlace.height());
            return false;
        }
        const qsizetype mark = player.output().size();
        // "mousemove --sync" to where the pointer already is can wait for a move that never
        // comes (until run() gives up): a second try at the same place first steps off it.
        const QPoint target = viewPlace.topLeft() + inView;
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y() - 3)});
        if (!Player::clickAt(target))
            return false;
        // A click that found the link is handed over within moments; one that missed never is,
        // so this wait is paid only by a miss, and a taken click is not clicked twice.
        if (player.waitForLine(QRegularExpression(QStringLiteral("link handed over: [^\\n]*") +
                                                  QRegularExpression::escape(command)),
                               15000, mark))
            return true;
        qInfo("the click on %s was not taken; again", qPrintable(hrefPart));
    }
    return false;
}

// A double click with the real pointer.
inline bool doubleClickAt(const QPoint &point)
{
    return clickWithPointer(point, {QStringLiteral("--repeat"), QStringLiteral("2"),
                                    QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

// Types text with the real keyboard into whatever has the focus.
inline bool typeText(const QString &text)
{
    int code = -1;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), text}, 30000, &code);
    return code == 0;
}

// One key or chord ("ctrl+a", "Return") with the real keyboard.
inline bool pressKey(const QString &keys)
{
    int code = -1;
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, 10000, &code);
    return code == 0;
}

// A GET of the fake service's own answer, as a reader from outside gets it (the service runs on
// its own thread); empty on failure.
inline QByteArray fetch(const QString &url, int timeoutMs = 30000)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body =
        reply->isFinished() && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->abort();
    delete reply;
    return body;
}

// A streamed song's complete copy in the cache folder, as a user finds it there: the display
// name ("artist - title") in UTF-8 and Base64 with "/" made "_" (it must be a file name), then
// ".dat".
inline QString cachedFileName(const QString &songName)
{
    return QString::fromLatin1(songName.toUtf8().toBase64()).replace(QLatin1Char('/'), QLatin1Char('_')) +
           QStringLiteral(".dat");
}

// The player's folders as its settings have them after a first start ("cachedir", "downdir",
// "lrcdir"), without a trailing "/".
inline QString playerFolder(const User &user, const QString &key)
{
    QString folder = QSettings(user.dataDir() + QStringLiteral("/configu.ini"), QSettings::IniFormat)
                         .value(key)
                         .toString();
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace e2e

// ---- Faults while playing (tst_e2e_faults): the service behind a relay that can go away and come
// back, a click that works twice on one place, and enciphered texts and list files made from their
// text ----

#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace e2e {

// The fake service behind a relay: the player is given the relay's addresses, so the whole
// service can go away (new connections refused, open ones cut) and come back at the same
// addresses, which the service cannot do by itself (each of its starts listens on new ports).
// Its ports lie below Linux's usual range of ephemeral ports (32768 and up), so no outgoing
// connection takes one while the relay is away. It runs on a thread of its own, as the service does, so the
// test may block meanwhile. Addresses that the service writes into its answers ("${files}", "${image}") still
// name the service itself: a test that needs them behind the relay answers them itself.
class ServiceRelay
{
public:
    ServiceRelay() = default;
    ~ServiceRelay() { stop(); }
    ServiceRelay(const ServiceRelay &) = delete;
    ServiceRelay &operator=(const ServiceRelay &) = delete;

    bool start(const FakeWebService &service)
    {
        if (m_worker)
            return false;
        m_worker = new Worker;
        for (FakeHost host : kAllFakeHosts)
            m_worker->targets.insert(host, service.port(host));
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.setObjectName(QStringLiteral("ServiceRelay"));
        m_thread.start();
        if (!call([worker = m_worker] { return worker->listenAll(); }))
            return false;
        call([this, worker = m_worker] {
            m_ports = worker->ports;
            return true;
        });
        return true;
    }
    void stop()
    {
        if (!m_worker)
            return;
        call([worker = m_worker] {
            worker->closeAll();
            return true;
        });
        m_thread.quit();
        m_thread.wait();
        m_worker = nullptr;
    }
    QString baseUrl(FakeHost host) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_ports.value(host));
    }
    // The player's hosts file, naming the relay's addresses, with any further keys in the same
    // write.
    bool writeHostsIni(const QString &iniPath, const QList<QPair<QString, QString>> &extra = {}) const
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("hosts/service"), baseUrl(FakeHost::Service));
        ini.setValue(QStringLiteral("hosts/site"), baseUrl(FakeHost::Site));
        ini.setValue(QStringLiteral("hosts/account"), baseUrl(FakeHost::Account));
        ini.setValue(QStringLiteral("hosts/image"), baseUrl(FakeHost::Image));
        for (const auto &[key, value] : extra)
            ini.setValue(key, value);
        ini.sync();
        return ini.status() == QSettings::NoError;
    }
    // Stops listening and cuts every relayed connection.
    void goAway()
    {
        call([worker = m_worker] {
            worker->closeAll();
            return true;
        });
    }
    // Listens again, on the same ports.
    bool comeBack()
    {
        return call([worker = m_worker] { return worker->listenAll(); });
    }

private:
    // Lives on the relay's thread; so do its servers and sockets.
    class Worker : public QObject
    {
    public:
        QHash<FakeHost, quint16> targets;
        QHash<FakeHost, quint16> ports;

        bool listenAll()
        {
            if (!m_servers.isEmpty())
                return true; // not away
            for (FakeHost host : kAllFakeHosts) {
                auto *server = new QTcpServer(this);
                quint16 port = ports.value(host);
                bool listening = port != 0 && server->listen(QHostAddress::LocalHost, port);
                for (int attempt = 0; port == 0 && !listening && attempt < 500; ++attempt) {
                    const auto candidate = quint16(20000 + QRandomGenerator::global()->bounded(12000));
                    if ((listening = server->listen(QHostAddress::LocalHost, candidate)))
                        ports.insert(host, candidate);
                }
                if (!listening) {
                    delete server;
                    closeAll();
                    return false;
                }
                const quint16 target = targets.value(host);
                QObject::connect(server, &QTcpServer::newConnection, this, [this, server, target] {
                    while (QTcpSocket *client = server->nextPendingConnection())
                        relay(client, target);
                });
                m_servers << server;
            }
            return true;
        }
        void closeAll()
        {
            for (QTcpServer *server : std::as_const(m_servers)) {
                server->close();
                delete server;
            }
            m_servers.clear();
            for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
                if (socket) {
                    socket->abort();
                    socket->deleteLater();
                }
            }
            m_sockets.clear();
        }

    private:
        void relay(QTcpSocket *client, quint16 target)
        {
            client->setParent(this); // not the server's: the server goes when the relay goes away
            m_sockets.removeAll(QPointer<QTcpSocket>());
            auto *upstream = new QTcpSocket(this);
            m_sockets << client << upstream;
            auto early = std::make_shared<QByteArray>(); // what the client sent before the upstream connected
            QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream, early] {
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(client->readAll());
                else
                    *early += client->readAll();
            });
            QObject::connect(upstream, &QTcpSocket::connected, client, [upstream, early] {
                upstream->write(*early);
                early->clear();
            });
            QObject::connect(upstream, &QTcpSocket::readyRead, client,
                             [client, upstream] { client->write(upstream->readAll()); });
            // One side's end ends the other once it has sent what it still holds.
            const auto ended = [](QTcpSocket *from, QTcpSocket *to) {
                const QPointer<QTcpSocket> other(to);
                QObject::connect(from, &QTcpSocket::disconnected, from, [from, other] {
                    if (other && other->state() == QAbstractSocket::ConnectedState) {
                        other->write(from->readAll());
                        other->disconnectFromHost();
                    } else if (other) {
                        other->abort();
                        other->deleteLater();
                    }
                    from->deleteLater();
                });
            };
            ended(client, upstream);
            ended(upstream, client);
            // The service itself not there: the client's connection goes as well.
            QObject::connect(upstream, &QAbstractSocket::errorOccurred, client,
                             [client](QAbstractSocket::SocketError error) {
                                 if (error == QAbstractSocket::ConnectionRefusedError)
                                     client->abort();
                             });
            upstream->connectToHost(QHostAddress::LocalHost, target);
        }

        QList<QTcpServer *> m_servers;
        QList<QPointer<QTcpSocket>> m_sockets;
    };

    bool call(const std::function<bool()> &work)
    {
        bool result = false;
        QMetaObject::invokeMethod(
            m_worker, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    QThread m_thread;
    Worker *m_worker = nullptr;
    QHash<FakeHost, quint16> m_ports;
};

// A left click with the real pointer on a widget that the pointer may stand on already (the same
// button clicked twice): the pointer first steps aside, as a hand does between two clicks, so the
// button sees it leave and come back.
inline bool clickAgain(Player &player, const QString &name)
{
    if (!player.waitForPlace(name))
        return false;
    const QRect r = player.place(name);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(r.right() + r.width()),
         QString::number(r.bottom() + r.height())},
        10000);
    return player.click(name);
}

// A text enciphered as the player keeps its secret settings, by the command-line tool; empty when
// that fails.
inline QString encipheredText(const QString &plain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(plain.toUtf8()) < 0)
        return QString();
    file.close();
    int code = -1;
    const QByteArray cipher =
        run(binDir() + QStringLiteral("/kvrcrypt"), {QStringLiteral("encrypt"), path}, 30000, &code);
    return code == 0 ? QString::fromLatin1(cipher).trimmed() : QString();
}

// A play list file ("defaultList", "ChangTing", "TingGuo") made from its text: the songs, each a
// list of attribute name and value pairs in the file's order, in a <kvr version="1.0"> document
// under the container element, enciphered by the command-line tool.
inline bool writeListFile(const QString &path, const QString &container,
                          const QList<QList<QPair<QString, QString>>> &songs)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvr version=\"1.0\">\n    <") +
                  container + QStringLiteral(">\n");
    for (const auto &song : songs) {
        xml += QStringLiteral("        <song");
        for (const auto &[name, value] : song)
            xml += QLatin1Char(' ') + name + QStringLiteral("=\"") + value.toHtmlEscaped() + QLatin1Char('"');
        xml += QStringLiteral("/>\n");
    }
    xml += QStringLiteral("    </") + container + QStringLiteral(">\n</kvr>\n");
    const QString plain = path + QStringLiteral(".plain");
    {
        QFile file(plain);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml.toUtf8()) < 0)
            return false;
    }
    int code = -1;
    run(binDir() + QStringLiteral("/kvrcrypt"), {QStringLiteral("encrypt"), plain, path}, 30000, &code);
    QFile::remove(plain);
    return code == 0 && QFileInfo(path).size() > 0;
}

} // namespace e2e
