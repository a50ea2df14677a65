#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// A test seam: with KVR_STALL_WATCHDOG=<ms> in the environment, a timer on the GUI thread ticks
// every 50 ms and, when a tick comes more than <ms> late ("1" stands for 200 ms), writes "stall:
// the event loop was blocked for <n> ms" to the debug output. A whole-program test reads these lines to see
// that faults never freeze the window. Without the variable nothing is installed.
//
// A tick is also late when the thread was ready but given no processor, which on a loaded machine
// is no work of the player's, or when it worked through many short events, each as short as a
// responsive window needs. So the line goes on with what the kernel counted for the GUI thread
// between the two ticks (its scheduler statistics) and with the longest stretch the thread ran
// without handing an event over (its processor time from one event's delivery to the next one's,
// the cost of one handler and whatever it did unbroken) and the event that began that stretch:
// " (<r> ms on a processor, <w> ms waiting for one, the longest piece of work <p> ms, from an
// event of type <QEvent::Type>)". Without those statistics (another kernel) the line ends after
// "ms".
//
// A timer only sees a stall once it is over; a loop that never comes back is the test's own
// timeout to catch. Threads: GUI thread only.
class StallWatchdog : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 50;
    static constexpr int kDefaultReportAboveMs = 200;

    // Starts a watchdog owned by the application when the variable asks for it; main calls it
    // just before the event loop runs, so the start-up's own work is not taken for a stall.
    static void installFromEnvironment();

protected:
    // Sees the delivery of every event of the GUI thread, nested ones included.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StallWatchdog(QObject *parent, int reportAboveMs);
    ~StallWatchdog() override;
    void tick();
    // Nanoseconds the GUI thread has run on a processor and waited for one so far; false when the
    // kernel does not tell.
    bool readThreadTimes(qint64 *ranNs, qint64 *waitedNs) const;

    int m_nReportAboveMs;
    QTimer *m_pTimer = nullptr;
    QElapsedTimer m_clock;
    // The GUI thread's scheduler statistics, open for the watchdog's life: read at every tick,
    // so reading them allocates nothing. -1 when they cannot be opened.
    int m_nStatFd = -1;
    bool m_bTimes = false; // the two below hold the times at the last tick
    qint64 m_nRanNs = 0;
    qint64 m_nWaitedNs = 0;
    qint64 m_nLastEventNs = 0;        // the thread's processor time when the last event was delivered
    qint64 m_nLongestPieceNs = 0;     // since the last tick
    int m_nLastEventType = 0;         // of the last event delivered
    int m_nLongestPieceEventType = 0; // of the event that began the longest piece since the last tick
};
