#include "FfmpegLibrary.h"

#include <cstdio>
#include <type_traits>

#include <dlfcn.h>

namespace kvraudio {

namespace {

// In dependency order; the major versions are those of the headers this layer was built with, so
// a table never meets a library whose structures differ from what the code reads.
constexpr const char *kLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};
constexpr int kLibraryCount = int(sizeof kLibraries / sizeof kLibraries[0]);

// The largest block FFmpeg may take at once. Demuxers size some buffers by what a chunk header
// claims before they read it (a 300-byte WAV whose INFO list claims 2 GB zeroes 2 GB), so a bound
// turns such a claim into a failed allocation; a song's largest real block, an embedded cover,
// is a few megabytes.
constexpr size_t kMaxFfmpegBlock = 64 * 1024 * 1024;

bool load(FfmpegLibrary &table)
{
    void *handles[kLibraryCount] = {};
    for (int i = 0; i < kLibraryCount; ++i) {
        // Never unloaded: the table points into them for the rest of the program.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            std::fprintf(stderr, "kvraudio: cannot load %s: %s\n", kLibraries[i], dlerror());
            return false;
        }
    }
    const auto resolve = [&handles](auto &slot, const char *name) {
        for (void *handle : handles) {
            if (void *symbol = dlsym(handle, name)) {
                slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
                return true;
            }
        }
        std::fprintf(stderr, "kvraudio: FFmpeg has no %s\n", name);
        return false;
    };
#define KVR_FFMPEG_RESOLVE(name)                                                                             \
    if (!resolve(table.name, #name))                                                                         \
        return false;
    KVR_FFMPEG_FUNCTIONS(KVR_FFMPEG_RESOLVE)
#undef KVR_FFMPEG_RESOLVE

    // Damaged songs are common and are reported through error codes; FFmpeg's own complaints would
    // only flood the player's standard error.
    table.av_log_set_level(AV_LOG_FATAL);
    table.av_max_alloc(kMaxFfmpegBlock);
    return true;
}

} // namespace

const FfmpegLibrary *FfmpegLibrary::instance()
{
    static FfmpegLibrary table;
    static const bool loaded = load(table);
    return loaded ? &table : nullptr;
}

} // namespace kvraudio
