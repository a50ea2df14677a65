#include "app/StallWatchdog.h"

#include "app/AppLog.h"

#include <QCoreApplication>
#include <QTimer>

void StallWatchdog::installFromEnvironment()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("KVR_STALL_WATCHDOG", &ok);
    if (!ok || asked < 1)
        return;
    const int reportAboveMs = asked == 1 ? kDefaultReportAboveMs : asked;
    new StallWatchdog(qApp, reportAboveMs);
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
    m_clock.start();
    m_pTimer->start();
}

void StallWatchdog::tick()
{
    const qint64 late = m_clock.restart() - kTickMs;
    if (late > m_nReportAboveMs)
        qCWarning(lcApp).noquote() << QStringLiteral("stall: the event loop was blocked for %1 ms").arg(late);
}
