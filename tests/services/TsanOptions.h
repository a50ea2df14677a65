#pragma once

// Included once by the service suites that move large answers through Qt's network buffers.
//
// Qt is not built for the thread sanitizer, so every copy out of a reply's buffer reads as a race,
// which scripts/tsan.supp then suppresses. With suppress_equal_addresses on (the default), each
// such report first searches every racy address seen so far, a list that grows with every copy:
// a song or a megabyte answer took minutes on a loaded machine, and a suite's later tests more
// than its first. Off, a suppressed report costs the same every time; reports that are not
// suppressed still stop the run as before. TSAN_OPTIONS from the environment still wins.
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_options()
{
    return "suppress_equal_addresses=0";
}
#endif
