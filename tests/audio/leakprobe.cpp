// Loads the audio layer's decoders, as every suite that opens a song does, and with "lose" also loses
// a block of its own. The leak check's suppressions (scripts/lsan.supp) are meant to keep quiet about
// what the system libraries behind FFmpeg keep for the life of the process, never about ours:
// tst_leakcheck runs this both ways.
//   kvr_leakprobe [lose]

#include "audio/kvraudio.h"

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// On a thread of its own: once the thread has ended no stack or register the leak check scans can
// still hold the block's address, so the report does not depend on what the compiler kept where.
[[gnu::noinline]] void loseABlockOfOurOwn()
{
    std::thread([] {
        auto *block = new char[4093];
        std::memset(block, 1, 4093);
    }).join();
}

} // namespace

int main(int argc, char **argv)
{
    if (!KVR_LoadDecoders()) {
        std::fprintf(stderr, "kvr_leakprobe: the decoders did not load\n");
        return 2;
    }
    if (argc > 1 && std::strcmp(argv[1], "lose") == 0)
        loseABlockOfOurOwn();
    return 0;
}
