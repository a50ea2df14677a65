#include "services/core/DiskQueue.h"

#include "services/core/DailyLog.h"
#include "services/core/LogCategories.h"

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
        qAddPostRoutine([] { diskqueue::drainForQuit(); });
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

bool drainForQuit(std::chrono::milliseconds bound)
{
    if (pool().waitForDone(int(bound.count())))
        return true;
    qCWarning(lcCore).noquote() << "disk queue: a job still runs after" << bound.count()
                                << "ms; the quit goes on without it";
    return false;
}

} // namespace diskqueue
