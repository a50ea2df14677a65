/*
 * Forwards each test seam to the AudioEngine singleton; each net setter passes -1 in the other
 * slot of setNetLimits.
 */
#include "kvraudio_testing.h"

#include "AudioEngine.h"

namespace kvraudio::testing {

void startCapture(std::size_t maxFrames)
{
    AudioEngine::instance().startCapture(maxFrames);
}

std::vector<float> stopCapture()
{
    return AudioEngine::instance().stopCapture();
}

void setNetOpenDeadline(int ms)
{
    AudioEngine::instance().setNetLimits(ms, -1);
}

void setNetCaFile(const char *path)
{
    // A null path is turned into an empty string before the engine sees it.
    AudioEngine::instance().setNetCaFile(path ? path : "");
}

void setNetSpoolLimit(int64_t bytes)
{
    AudioEngine::instance().setNetLimits(-1, bytes);
}

} // namespace kvraudio::testing

void KVR_SetSilentSpeed(double factor)
{
    kvraudio::AudioEngine::instance().setSilentSpeed(factor);
}
