// The player's first window against Audacious's (Debian's package, a general-purpose desktop audio
// player that serves as the reference start-up), both started alternately under the same X server,
// each with a fresh home and a warm file cache (one unmeasured start of each first), medians of
// several runs. "First window" is the same for both: from the process start to the first map of
// one of its top-level windows on the X server (a child of the root, not override-redirect, at
// least 100x100: under Xvfb no window manager reparents it). For the player also the time to its
// home page loaded and the proportional set size of its whole process tree 5 s after that, with
// the pages shown (Chromium's shared pages count once); for Audacious the same 5 s after its
// window. Run under an X server (xvfb-run) with the fake service's hosts in KVR_HOSTS_INI.
//   firstwindowbench [runs, default 7]
// With "--watch <log file> <program> [arguments...]" it starts one command in a session of its
// own (output to the log), prints the milliseconds to its first top-level window and then ends
// the whole session: bench/app/runbench.sh times scripts/run.sh with it.

#include "BenchProcess.h"
#include "BenchTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kMinSide = 100;
constexpr int kIdleMs = 5000;

// Reports every top-level window mapped on the display, with the moment its map was read. It
// listens on the root window from its construction, so a window mapped right after a process
// starts is never missed.
class TopLevelWatcher
{
public:
    using MapHandler = std::function<void(const QElapsedTimer &seen, QSize size)>;

    TopLevelWatcher()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        const xcb_void_cookie_t cookie =
            xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            free(error);
            return;
        }
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        m_ok = true;
    }
    ~TopLevelWatcher()
    {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }
    TopLevelWatcher(const TopLevelWatcher &) = delete;
    TopLevelWatcher &operator=(const TopLevelWatcher &) = delete;

    bool ok() const { return m_ok; }
    // Maps seen before this call (an earlier program's) are dropped.
    void setHandler(MapHandler handler)
    {
        readEvents();
        m_handler = std::move(handler);
    }

private:
    void readEvents()
    {
        if (xcb_connection_has_error(m_connection)) {
            // The server went away; a notifier left on would fire without end.
            if (m_notifier)
                m_notifier->setEnabled(false);
            return;
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            QElapsedTimer seen;
            seen.start();
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (map->event == m_root && !map->override_redirect && m_handler) {
                    const QSize size = windowSize(map->window);
                    if (size.width() >= kMinSide && size.height() >= kMinSide)
                        m_handler(seen, size);
                }
            }
            free(event);
        }
        xcb_flush(m_connection);
    }

    QSize windowSize(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return {};
        const QSize size(geometry->width, geometry->height);
        free(geometry);
        return size;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    MapHandler m_handler;
    bool m_ok = false;
};

// One started program in a session of its own, so that it and whatever it starts can be ended
// together, with what the benchmark reads of it: its first top-level window and, from its
// standard error, its own first paint and its home page loaded.
class Session
{
public:
    explicit Session(TopLevelWatcher &watcher)
        : m_watcher(watcher)
    {
        m_process.setChildProcessModifier([] { ::setsid(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { readErrors(); });
        QObject::connect(&m_process, &QProcess::finished, [this] { changed(); });
    }
    ~Session() { end(false); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // With a log file the program's output goes there and its lines are not read.
    void start(const QString &program, const QStringList &args, const QProcessEnvironment &env,
               const QString &logFile = QString())
    {
        m_process.setProcessEnvironment(env);
        if (!logFile.isEmpty()) {
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.setStandardOutputFile(logFile, QIODevice::Append);
        }
        m_watcher.setHandler([this](const QElapsedTimer &seen, QSize size) {
            if (windowMs < 0) {
                windowMs = m_clock.msecsTo(seen);
                windowSize = size;
                changed();
            }
        });
        m_clock.start();
        m_process.start(program, args);
        if (m_process.waitForStarted(10000))
            m_leader = pid_t(m_process.processId());
        else
            qWarning("could not start %s", qPrintable(program));
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }

    // Runs the event loop until done() holds, the program ends or the time is up.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QEventLoop loop;
        m_onChange = [&] {
            if (done() || !running())
                loop.quit();
        };
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!done() && running())
            loop.exec();
        m_onChange = nullptr;
        return done();
    }

    // Quits the program with SIGTERM (the leader alone, or the whole session for a script whose
    // shell waits on its child), then kills whatever of the session outlived it. True when
    // nothing had to be killed.
    bool end(bool wholeSession)
    {
        m_watcher.setHandler(nullptr);
        const pid_t leader = m_leader;
        m_leader = 0;
        if (leader <= 0)
            return true;
        bool clean = true;
        if (running()) {
            ::kill(wholeSession ? -leader : leader, SIGTERM);
            clean = m_process.waitForFinished(20000);
            if (!clean) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        // Give the helpers a moment to follow their parent before they are killed.
        QElapsedTimer grace;
        grace.start();
        while (::kill(-leader, 0) == 0 && grace.elapsed() < 3000)
            QThread::msleep(20);
        if (::kill(-leader, 0) == 0) {
            ::kill(-leader, SIGKILL);
            clean = false;
        }
        return clean;
    }

    qint64 windowMs = -1;
    QSize windowSize;
    qint64 paintedMs = -1; // the player's own "started: window shown after" figure
    qint64 homeMs = -1;

private:
    void readErrors()
    {
        m_errors += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_errors.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_errors.left(end));
            m_errors.remove(0, end + 1);
            static const QRegularExpression painted(QStringLiteral("started: window shown after (\\d+) ms"));
            // The line the player writes when a page's load ends; the end-to-end suites wait on
            // it for the home page too.
            static const QRegularExpression home(QStringLiteral("web 加载完成 +\\S+/index\\.html"));
            if (const QRegularExpressionMatch m = painted.match(line); m.hasMatch() && paintedMs < 0)
                paintedMs = m.captured(1).toLongLong();
            else if (homeMs < 0 && home.match(line).hasMatch())
                homeMs = m_clock.elapsed();
        }
        changed();
    }

    void changed()
    {
        if (m_onChange)
            m_onChange();
    }

    TopLevelWatcher &m_watcher;
    QProcess m_process;
    QElapsedTimer m_clock;
    QByteArray m_errors;
    std::function<void()> m_onChange;
    pid_t m_leader = 0;
};

struct Figures
{
    qint64 windowMs = -1;
    qint64 paintedMs = -1;
    qint64 homeMs = -1;
    qint64 pssKiB = 0;
    qint64 framesKiB = 0;
};

// One start of a program in a fresh home, up to its window (and for the player its home page),
// then 5 s idle and the memory of its process tree.
Figures startOnce(TopLevelWatcher &watcher, const QString &name, const QString &program, bool waitForHome)
{
    QTemporaryDir home;
    Session session(watcher);
    session.start(program, {}, freshEnvironment(home.path()));
    Figures figures;
    if (!session.waitUntil([&] { return session.windowMs >= 0; }, 60000)) {
        QTextStream(stderr) << name << ": no window within 60 s\n";
        session.end(false);
        return figures;
    }
    figures.windowMs = session.windowMs;
    if (waitForHome && !session.waitUntil([&] { return session.homeMs >= 0; }, 60000))
        QTextStream(stderr) << name << ": no home page within 60 s\n";
    figures.homeMs = session.homeMs;
    session.waitUntil([] { return false; }, kIdleMs);
    if (session.running()) {
        figures.pssKiB = treePssKiB(session.pid());
        figures.framesKiB = treeFramesKiB(session.pid());
    }
    figures.paintedMs = session.paintedMs;
    if (!session.end(false))
        QTextStream(stderr) << name << ": processes outlived it and were killed\n";
    QTextStream err(stderr);
    err << name << ": window " << session.windowSize.width() << 'x' << session.windowSize.height()
        << " after " << figures.windowMs << " ms";
    if (waitForHome)
        err << ", own first paint " << figures.paintedMs << " ms, home page " << figures.homeMs << " ms";
    err << ", PSS " << QString::number(figures.pssKiB / 1024.0, 'f', 1) << " MiB, its own pages "
        << QString::number(figures.framesKiB / 1024.0, 'f', 1) << " MiB\n";
    return figures;
}

// The median of the figures that were measured (negative ones are missing); -1 without any.
double medianOf(const QList<Figures> &runs, qint64 Figures::*field)
{
    std::vector<double> values;
    for (const Figures &f : runs) {
        if (f.*field > 0)
            values.push_back(double(f.*field));
    }
    return values.empty() ? -1 : benchtiming::median(values);
}

int watch(TopLevelWatcher &watcher, const QString &logFile, const QStringList &command)
{
    Session session(watcher);
    session.start(command.first(), command.mid(1), QProcessEnvironment::systemEnvironment(), logFile);
    // A first start of the run command may build the whole player.
    const bool shown = session.waitUntil([&] { return session.windowMs >= 0; }, 60 * 60 * 1000);
    if (shown)
        QTextStream(stdout) << "window after " << session.windowMs << " ms\n";
    else
        QTextStream(stderr) << "no window; see " << logFile << '\n';
    if (!session.end(true))
        QTextStream(stderr) << "processes outlived the command and were killed\n";
    return shown ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    TopLevelWatcher watcher;
    if (!watcher.ok()) {
        QTextStream(stderr) << "no X server to watch (DISPLAY=" << qgetenv("DISPLAY") << ")\n";
        return 2;
    }
    if (args.value(1) == QLatin1String("--watch")) {
        if (args.size() < 4) {
            QTextStream(stderr) << "usage: firstwindowbench --watch <log file> <program> [arguments...]\n";
            return 2;
        }
        return watch(watcher, args.at(2), args.mid(3));
    }

    const int runs = qMax(1, args.value(1, QStringLiteral("7")).toInt());
    const QString player = QStringLiteral(KVR_OUTPUT_DIR) + QStringLiteral("/VyoPlayer");
    const QString audacious = QStandardPaths::findExecutable(QStringLiteral("audacious"));
    if (audacious.isEmpty()) {
        QTextStream(stderr) << "audacious is not installed: scripts/install-deps.sh --bench installs it\n";
        return 2;
    }

    // One start of each to warm the file cache, not counted.
    startOnce(watcher, QStringLiteral("audacious (warm-up)"), audacious, false);
    startOnce(watcher, QStringLiteral("player (warm-up)"), player, true);
    QList<Figures> reference, ours;
    for (int i = 0; i < runs; ++i) {
        reference << startOnce(watcher, QStringLiteral("audacious"), audacious, false);
        ours << startOnce(watcher, QStringLiteral("player"), player, true);
    }

    const double audaciousMs = medianOf(reference, &Figures::windowMs);
    const double playerMs = medianOf(ours, &Figures::windowMs);
    QTextStream out(stdout);
    out << "first window (median of " << runs << ", ms): Audacious " << audaciousMs << ", player "
        << playerMs;
    if (audaciousMs > 0 && playerMs > 0)
        out << ", ratio " << QString::number(playerMs / audaciousMs, 'f', 2);
    out << "\nplayer (median of " << runs << ", ms): own first paint " << medianOf(ours, &Figures::paintedMs)
        << ", home page loaded " << medianOf(ours, &Figures::homeMs) << "\n";
    const auto mib = [](double kib) {
        return kib < 0 ? QStringLiteral("-") : QString::number(kib / 1024.0, 'f', 1);
    };
    out << "idle memory, whole process tree, proportional set size (median, MiB, 5 s after the window "
           "and the home page): Audacious "
        << mib(medianOf(reference, &Figures::pssKiB)) << ", player " << mib(medianOf(ours, &Figures::pssKiB))
        << "\n";
    out << "idle memory, whole process tree, its pages counted once and in full (median, MiB): Audacious "
        << mib(medianOf(reference, &Figures::framesKiB)) << ", player "
        << mib(medianOf(ours, &Figures::framesKiB)) << "\n";
    return 0;
}
