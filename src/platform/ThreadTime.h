#pragma once

#include <QtGlobal>

// The calling thread's processor time so far, in nanoseconds (CLOCK_THREAD_CPUTIME_ID). It grows
// only while the thread runs, so two readings bound one piece of the thread's own work whatever
// the other threads and processes did meanwhile.
//
// Threads: any; each thread reads its own.
qint64 kvrThreadCpuNs();
