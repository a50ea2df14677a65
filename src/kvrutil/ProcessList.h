#pragma once

#include "kvrutil_global.h"

#include <QList>
#include <QString>

#include <sys/types.h>

namespace kvrutil {

// The current user's live processes whose executable file name equals `exeName`, ignoring
// case, in /proc order. Zombies and the calling process itself are left out.
QList<pid_t> findOwnProcesses(const QString &exeName);

// True while the process exists and has not ended (a zombie has ended).
bool isRunning(pid_t pid);

// How long TermProcess lets a process end by itself after the polite request (SIGTERM) before it
// ends it hard (SIGKILL). It ends the player, whose quit saves its lists, library and settings and
// then waits up to five seconds for its offline report (MainWindow::freeMem): the grace covers
// that whole quit and the program's end after it, with room for a slow disk and a busy machine,
// so an upgrade never cuts it short.
inline constexpr int kTermProcessGraceMs = 30000;

// TermProcess with the wait between the polite request and the hard end as a parameter, so a
// test can check a stubborn program's end without waiting out the full grace.
KVRUTIL_EXPORT int termProcess(const QString &exeName, int graceMs);

} // namespace kvrutil
