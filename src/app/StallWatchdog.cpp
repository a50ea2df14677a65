#include "app/StallWatchdog.h"

#include "app/AppLog.h"

#include <QCoreApplication>
#include <QTimer>

void StallWatchdog::installFromEnvironment()
{
    if (qgetenv("KVR_STALL_WATCHDOG") != "1")
        return;
    new StallWatchdog(qApp);
    qCInfo(lcApp) << "stall watchdog: reporting event-loop stalls above" << kReportAboveMs << "ms";
}

StallWatchdog::StallWatchdog(QObject *parent)
    : QObject(parent)
    , m_pTimer(new QTimer(this))
{
    // A precise timer: a coarse one may fire up to 5% late by design, which is no stall.
    m_pTimer->setTimerType(Qt::PreciseTimer);
    m_pTimer->setInterval(kTickMs);
    connect(m_pTimer, &QTimer::timeout, this, &StallWatchdog::tick);
    m_clock.start();
    m_pTimer->start();
}

void StallWatchdog::tick()
{
    const qint64 late = m_clock.restart() - kTickMs;
    if (late > kReportAboveMs)
        qCWarning(lcApp).noquote() << QStringLiteral("stall: the event loop was blocked for %1 ms").arg(late);
}
