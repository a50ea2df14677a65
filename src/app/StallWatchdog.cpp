/*
 * Watches the GUI thread's event loop for stalls. A precise timer ticks every kTickMs, and a tick
 * that arrives more than the threshold late is logged as a warning. An application-wide event
 * filter meanwhile charges the thread's processor time between two deliveries to the earlier
 * event, keeping the longest such stretch. Each tick adds the kernel's run and wait times from
 * schedstat, taken as differences from the previous tick, then resets those baselines.
 */
#include "app/StallWatchdog.h"

#include "app/AppLog.h"
#include "platform/ThreadTime.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

void StallWatchdog::installFromEnvironment()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("KVR_STALL_WATCHDOG", &ok);
    // A missing or non-numeric value, 0 or a negative installs nothing; "1" means
    // kDefaultReportAboveMs (200 ms), while 500 means 500 ms.
    if (!ok || asked < 1)
        return;
    const int reportAboveMs = asked == 1 ? kDefaultReportAboveMs : asked;
    qApp->installEventFilter(new StallWatchdog(qApp, reportAboveMs));
    qCInfo(lcApp) << "stall watchdog: reporting event-loop stalls above" << reportAboveMs << "ms";
}

StallWatchdog::StallWatchdog(QObject *parent, int reportAboveMs)
    : QObject(parent)
    , m_nReportAboveMs(reportAboveMs)
    , m_pTimer(new QTimer(this))
{
    // A precise timer: a coarse one may fire up to 5% late by design, which is no stall.
    m_pTimer->setTimerType(Qt::PreciseTimer);
    m_pTimer->setInterval(kTickMs);
    connect(m_pTimer, &QTimer::timeout, this, &StallWatchdog::tick);
    // Opened here, on the GUI thread: "thread-self" is the thread that opens it.
    m_nStatFd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    // These readings are the baseline for the first tick's differences.
    m_bTimes = readThreadTimes(&m_nRanNs, &m_nWaitedNs);
    m_nLastEventNs = kvrThreadCpuNs();
    m_clock.start();
    m_pTimer->start();
}

StallWatchdog::~StallWatchdog()
{
    if (m_nStatFd >= 0)
        ::close(m_nStatFd);
}

bool StallWatchdog::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    const qint64 now = kvrThreadCpuNs();
    // The gap since the previous delivery belongs to the event delivered before it, so
    // m_nLastEventType is recorded with it.
    if (now - m_nLastEventNs > m_nLongestPieceNs) {
        m_nLongestPieceNs = now - m_nLastEventNs;
        m_nLongestPieceEventType = m_nLastEventType;
    }
    m_nLastEventNs = now;
    // Nothing of watched is read: events reach objects while they are being built or destroyed.
    m_nLastEventType = int(event->type());
    return false;
}

bool StallWatchdog::readThreadTimes(qint64 *ranNs, qint64 *waitedNs) const
{
    // "<ns on a processor> <ns waiting for one> <time slices>"
    char text[128];
    // pread at offset 0 rereads the current statistics without seeking, and one byte is kept for
    // the terminator.
    const ssize_t length = m_nStatFd < 0 ? -1 : ::pread(m_nStatFd, text, sizeof text - 1, 0);
    if (length <= 0)
        return false;
    text[length] = '\0';
    long long ran = 0;
    long long waited = 0;
    if (std::sscanf(text, "%lld %lld", &ran, &waited) != 2)
        return false;
    *ranNs = ran;
    *waitedNs = waited;
    return true;
}

void StallWatchdog::tick()
{
    // restart returns the time since the previous tick: a tick 320 ms after the last one is 270 ms
    // late, which is reported above 200.
    const qint64 late = m_clock.restart() - kTickMs;
    qint64 ranNs = 0;
    qint64 waitedNs = 0;
    const bool times = m_bTimes && readThreadTimes(&ranNs, &waitedNs);
    if (late > m_nReportAboveMs) {
        QString line = QStringLiteral("stall: the event loop was blocked for %1 ms").arg(late);
        if (times)
            line += QStringLiteral(
                        " (%1 ms on a processor, %2 ms waiting for one, the longest piece of work %3 ms, "
                        "from an event of type %4)")
                        .arg((ranNs - m_nRanNs) / 1000000)
                        .arg((waitedNs - m_nWaitedNs) / 1000000)
                        .arg(m_nLongestPieceNs / 1000000)
                        .arg(m_nLongestPieceEventType);
        qCWarning(lcApp).noquote() << line;
    }
    // A failed read clears m_bTimes, so no later tick reads the statistics again.
    m_bTimes = times;
    m_nRanNs = ranNs;
    m_nWaitedNs = waitedNs;
    m_nLongestPieceNs = 0;
}
