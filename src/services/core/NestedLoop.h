#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// The rule for every nested event loop of the program, as for the long operations that let events
// run between their steps: while it runs, any slot may run (a second wait may start inside it, what the
// caller works on may be changed or destroyed), and a quit of the program ends every running loop
// at once. So the caller re-checks what it works on after the wait, and when the wait ended
// without what it waited for (the program is quitting) it stops: it shows nothing and starts
// nothing more.
//
// Waits in a nested loop until sender emits signal, or at most boundMs by the monotonic clock when
// boundMs is not negative. True when the signal came (or comes during the call); false when the
// bound ran out or the loop ended without it, which happens only when the program quits.
template <typename Sender, typename Signal>
bool g_waitForSignal(const Sender *sender, Signal signal, int boundMs = -1)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QTimer bound;
    if (boundMs >= 0) {
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(boundMs);
    }
    loop.exec();
    return arrived;
}
