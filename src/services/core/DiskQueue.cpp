#include "services/core/DiskQueue.h"

#include "services/core/DailyLog.h"

#include <QThreadPool>

namespace {

QThreadPool &pool()
{
    static QThreadPool *queue = [] {
        auto *p = new QThreadPool;
        // One thread: the jobs run in the order they were posted (the pool starts queued work
        // first in, first out among equal priorities).
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("DiskQueue"));
        // Whichever way main returns, what was posted reaches the disk before the process goes.
        qAddPostRoutine([] { pool().waitForDone(); });
        return p;
    }();
    return *queue;
}

} // namespace

namespace diskqueue {

void post(GuardSignature signature, std::function<void()> job)
{
    pool().start([signature, job = std::move(job)] { g_guarded(signature, job); });
}

void postParallel(GuardSignature signature, std::function<void()> job)
{
    QThreadPool::globalInstance()->start([signature, job = std::move(job)] { g_guarded(signature, job); });
}

void drain()
{
    pool().waitForDone();
}

} // namespace diskqueue
