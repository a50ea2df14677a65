#pragma once

#include "services/core/GuardSignature.h"

#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <utility>

// The day's log: an INI file named "yyyyMMdd.log" in g_sLogDir, one key per event. Keys are an
// event word followed by the time in milliseconds since the epoch, so entries do not repeat.
//
// Threads: any thread may write (the GUI thread, the stream workers of the thread pool and the
// audio layer's callback threads all log); one program-wide lock serialises the writes of the
// entries, on the disk queue, and another the reading of the folder's name, so no caller waits
// for the disk. Both are leaves: nothing else is locked while one is held.

// Writes key = value into today's log; withTime appends "--------" and "hh:mm:ss" to the value.
// Failures are silent (debug output only). Without a log folder nothing is written, nor when the
// day's file is not a regular file (MyIni), nor once it is as large as a settings file may be:
// the day's entries then stop, and what it holds is still read (its upload mark among them) and
// uploaded. The entry is appended (MyIni::appendValue: a key written again is read with its last
// value) on the disk queue, after every entry before it (diskqueue::drain() waits for it); while
// kMaxQueuedEntries wait there, an entry is dropped. Any thread may call it.
inline constexpr int kMaxQueuedEntries = 1000;
void SetTodayLog(const QString &key, const QString &value, bool withTime = false);

// Appends text and CR LF to g_hLogFile with one write; false when it is not open.
bool g_writelog(const QString &text);

// The entries of the folder whose names end in ".log" (hidden ones excluded, unsorted), as full
// paths or bare names; empty when the folder does not exist.
QStringList g_getLogFiles(const QString &folder, bool fullPaths);

// The event word followed by the current time in milliseconds since the epoch; never the same key
// twice in one run (a key taken in the same millisecond gets the next one).
QString g_logKey(const QString &eventWord);

// What every catch-all handler writes: "YiChang" + ms = the function's signature and a note.
void g_writeExceptionLog(GuardSignature signature, const QString &note = QString());

// The signature of a handler whose failure is reported some other way (a box, a debug line):
// g_guarded then writes no day-log entry and leaves the report to its onFailure.
inline constexpr GuardSignature kNoDayLogEntry = nullptr;

// The program's catch-all guard. Runs body; an exception it lets out is written with
// g_writeExceptionLog under the signature and goes no further, so a slot's failure never reaches
// Qt's event loop.
template <class OnFailure, class Body>
auto g_guarded(GuardSignature signature, OnFailure onFailure, Body body) -> decltype(body());

template <class Body> void g_guarded(GuardSignature signature, Body body)
{
    // A value the body returns would be dropped here without a word: such a body needs the
    // overload below, which says what a failure gives.
    static_assert(std::is_void_v<decltype(body())>, "a guarded body that returns a value needs a fallback");
    const auto nothingMore = [] {};
    g_guarded(signature, nothingMore, std::move(body));
}

// The same for a handler that does more after a failure. onFailure is either the value the guard
// gives then (the fallback of a body that returns one) or a callable run inside the handler, whose
// result is the guard's. A callable that takes a QString & fills the note written after the
// signature, and the entry follows it; otherwise the entry comes first.
template <class OnFailure, class Body>
auto g_guarded(GuardSignature signature, OnFailure onFailure, Body body) -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        if constexpr (std::is_invocable_v<OnFailure, QString &>) {
            QString note;
            const auto entry = qScopeGuard([&] {
                if (signature)
                    g_writeExceptionLog(signature, note);
            });
            return onFailure(note);
        } else {
            if (signature)
                g_writeExceptionLog(signature);
            if constexpr (std::is_invocable_v<OnFailure>)
                return onFailure();
            else
                return onFailure;
        }
    }
}

// An onFailure that adds a fixed note (UTF-8) after the signature.
inline auto g_guardNote(const char *text)
{
    return [text](QString &note) { note = QString::fromUtf8(text); };
}

// An onFailure that adds the text of the exception being handled, when it is a std::exception.
void g_exceptionNote(QString &note);
