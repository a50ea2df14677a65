/*
 * Frees audio stream handles on a worker thread. addStream queues a handle under m_mutexQueue and
 * wakes run, which takes handles from the front one at a time and calls BASS_StreamFree with the
 * lock released. stop sets m_bQuit under the same mutex, wakes the thread and waits for it to
 * return; the destructor calls stop, so a destroyed object never leaves the thread running.
 */
#include "services/playback/FreeStreamThread.h"

#include "services/core/DailyLog.h"
#include "services/core/LogCategories.h"

#include "audio/kvraudio.h"

#include <QDebug>

FreeStreamThread::FreeStreamThread(QObject *parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("FreeStreamThread"));
}

FreeStreamThread::~FreeStreamThread()
{
    stop();
}

void FreeStreamThread::addStream(quint32 hStream)
{
    // A zero handle is dropped here, so run never passes zero to BASS_StreamFree.
    if (hStream == 0)
        return;
    {
        std::lock_guard locker(m_mutexQueue);
        m_listStreams.push_back(hStream);
    }
    // The notify comes after the lock is released, so the woken thread can take the mutex at once.
    m_wakeUp.notify_one();
}

void FreeStreamThread::stop()
{
    {
        std::lock_guard locker(m_mutexQueue);
        m_bQuit = true;
    }
    m_wakeUp.notify_one();
    // It waits only when the thread runs, so a stop before start, or a second stop, returns at
    // once.
    if (isRunning())
        wait();
}

int FreeStreamThread::pendingCount()
{
    std::lock_guard locker(m_mutexQueue);
    return int(m_listStreams.size());
}

void FreeStreamThread::run()
{
    const GuardSignature signature = "void __thiscall FreeStreamThread::run(void)";
    std::unique_lock locker(m_mutexQueue);
    for (;;) {
        // The predicate covers spurious wake-ups and a notify sent before the thread began
        // waiting.
        m_wakeUp.wait(locker, [this] { return m_bQuit || !m_listStreams.empty(); });
        // A quit still frees what was queued before it: the layer is up until the caller of stop
        // frees it.
        while (!m_listStreams.empty()) {
            const quint32 handle = m_listStreams.front();
            m_listStreams.pop_front();
            // The library call runs unlocked, so addStream and pendingCount never wait on it.
            locker.unlock();
            g_guarded(signature, [&] {
                if (!BASS_StreamFree(handle))
                    qCDebug(lcPlayback).noquote()
                        << signature << "stream" << handle << "not freed, error" << BASS_ErrorGetCode();
            });
            locker.lock();
        }
        if (m_bQuit)
            return;
    }
}
