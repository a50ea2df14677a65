/*
 * Reads the calling thread's CPU clock as one nanosecond count.
 */
#include "platform/ThreadTime.h"

#include <ctime>

qint64 kvrThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
