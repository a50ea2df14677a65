#include "app/StallWatchdog.h"

#include "app/AppLog.h"

#include <QCoreApplication>
#include <QFile>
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
    m_bTimes = readThreadTimes(&m_nRanNs, &m_nWaitedNs);
    m_clock.start();
    m_pTimer->start();
}

bool StallWatchdog::readThreadTimes(qint64 *ranNs, qint64 *waitedNs)
{
    // "<ns on a processor> <ns waiting for one> <time slices>"; the GUI thread reads its own.
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.read(128).simplified().split(' ');
    bool ran = false;
    bool waited = false;
    if (fields.size() >= 2) {
        *ranNs = fields.at(0).toLongLong(&ran);
        *waitedNs = fields.at(1).toLongLong(&waited);
    }
    return ran && waited;
}

void StallWatchdog::tick()
{
    const qint64 late = m_clock.restart() - kTickMs;
    qint64 ranNs = 0;
    qint64 waitedNs = 0;
    const bool times = m_bTimes && readThreadTimes(&ranNs, &waitedNs);
    if (late > m_nReportAboveMs) {
        QString line = QStringLiteral("stall: the event loop was blocked for %1 ms").arg(late);
        if (times)
            line += QStringLiteral(" (%1 ms on a processor, %2 ms waiting for one)")
                        .arg((ranNs - m_nRanNs) / 1000000)
                        .arg((waitedNs - m_nWaitedNs) / 1000000);
        qCWarning(lcApp).noquote() << line;
    }
    m_bTimes = times;
    m_nRanNs = ranNs;
    m_nWaitedNs = waitedNs;
}
