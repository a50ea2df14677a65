#pragma once

#include "services/core/GuardSignature.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

// The file work of a song start that must not hold the window: writing lyric files, picture files
// and the picture association files (each write waits for the disk to confirm it), and reading
// and deciphering a lyric file. On a busy disk one such write takes from tens to hundreds of
// milliseconds, and a network song's start writes five.
//
// One worker thread runs the jobs one after another in the order they were posted, so a file
// written by one job is there for every job posted after it (a song's lyric is stored, then read
// for the display), and two saves of one file land in the order they were made.
//
// A job gets copies of what it needs and touches nothing of the GUI thread's; g_crypt is not
// thread-safe, so a job that enciphers or deciphers takes its own copy (SimpleCrypt copies). A
// reply runs on the GUI thread after its job, unless its receiver has gone by then; a receiver
// that cares only for the answer to its latest job compares a ticket of its own.
//
// Threads: post from any thread; drain from the GUI thread. The queue's own state is the thread
// pool's, which locks it.
namespace diskqueue {

// Runs job on the queue's thread after every job posted before it. An exception it lets out is
// written to the day log under its signature.
void post(GuardSignature signature, std::function<void()> job);

// Runs job on the program's shared thread pool instead, beside other jobs and in no order: work
// of the GUI's that touches no file but is too long for its thread (scaling a large picture).
void postParallel(GuardSignature signature, std::function<void()> job);

namespace detail {

// job, then reply(result) posted to the GUI thread, where it runs unless receiver has gone.
template <typename Result>
std::function<void()> withReply(QObject *receiver, std::function<Result()> job,
                                std::function<void(const Result &)> reply)
{
    const QPointer<QObject> guard(receiver);
    return [guard, job = std::move(job), reply = std::move(reply)] {
        auto result = std::make_shared<Result>(job());
        // Delivered through the application object, which outlives every receiver: the receiver
        // itself may be deleted on the GUI thread while this thread posts.
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [guard, reply, result] {
                if (guard)
                    reply(*result);
            },
            Qt::QueuedConnection);
    };
}

} // namespace detail

// The same, then reply(result) on the GUI thread, unless receiver (an object of the GUI thread)
// has gone by then.
template <typename Result>
void post(GuardSignature signature, QObject *receiver, std::function<Result()> job,
          std::function<void(const Result &)> reply)
{
    post(signature, detail::withReply(receiver, std::move(job), std::move(reply)));
}
template <typename Result>
void postParallel(GuardSignature signature, QObject *receiver, std::function<Result()> job,
                  std::function<void(const Result &)> reply)
{
    postParallel(signature, detail::withReply(receiver, std::move(job), std::move(reply)));
}

// Waits until every job posted so far has run (before a step that needs their files; tests).
// Replies still waiting for the event loop are not run by it.
void drain();

// How long the quit waits for the queue. A write that never ends (a file system that stopped
// answering) would otherwise keep the program from ending even on SIGTERM, and the user's other
// data is saved before this wait.
inline constexpr std::chrono::milliseconds kQuitWait{10000};

// drain() for the quit, at most bound: false, and logged, when a job is still running then; the
// program ends without it.
bool drainForQuit(std::chrono::milliseconds bound = kQuitWait);

} // namespace diskqueue
