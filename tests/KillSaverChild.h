#pragma once

// The child's side of the save-kill protocol (KillSaveLanes.h has the test's): each saving child
// builds its two documents and opens its file, then hands run() the one thing that differs, how it
// saves document 0 (A) or 1 (B).
//
// Only the C library's write and read, unbuffered: the child is killed at any moment, and what it
// said before must already be in the pipe.

#include <unistd.h>

namespace killsaverchild {

inline void say(char c)
{
    (void)!write(STDOUT_FILENO, &c, 1);
}

// Writes "r", waits for the byte naming the document the file holds ("A" or "B"), then saves the
// other one and the two in turn until it is killed, each save between "s" and "c" ("e" when it
// failed). Returns only when the byte did not come: 3, the child's exit status.
template <typename Save> int run(Save save)
{
    say('r');
    char holds = 0;
    if (read(STDIN_FILENO, &holds, 1) != 1)
        return 3;
    for (int n = holds == 'A' ? 1 : 0;; n = 1 - n) {
        say('s');
        say(save(n) ? 'c' : 'e');
    }
}

} // namespace killsaverchild
