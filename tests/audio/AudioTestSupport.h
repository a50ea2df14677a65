#pragma once

// Helpers shared by the audio layer's tests: fixtures made with the ffmpeg command, reference
// decodes and durations from ffmpeg and ffprobe, and signal measurements.

#include "HangBound.h"
#include "audio/kvraudio.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace AudioTestSupport {

// Runs `ffmpeg -y -hide_banner -loglevel error <args>`; false (with a warning) when it fails.
bool ffmpeg(const QStringList &args);
// Makes `path` from a lavfi source ("sine=frequency=440:duration=2") with the output options given.
bool makeFixture(const QString &path, const QString &lavfiSource, const QStringList &outputOptions);
struct Fixture
{
    QString path;
    QString lavfiSource;
    QStringList outputOptions;
};
// The same for several files, all made at once; false (with a warning for each) when any fails.
bool makeFixtures(const QList<Fixture> &fixtures);
// Output options that give the song a second lavfi input, a `side` x `side` picture kept as
// uncompressed BMP (about 3 * side * side bytes), attached as its cover.
QStringList attachedCoverOptions(int side);
// ffprobe's format duration in seconds, or -1.
double ffprobeDuration(const QString &path);
// What `ffmpeg -i path -f s16le -` decodes (the source's rate and channels).
QByteArray ffmpegDecode(const QString &path);

// Seconds of a stream's length (BASS_ChannelGetLength through BASS_ChannelBytes2Seconds).
double lengthSeconds(HSTREAM stream);
double positionSeconds(HSTREAM stream);

// Polls `condition` every few milliseconds, for at most `timeoutMs`.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
// The largest difference between two runs of 16-bit samples, over the shorter's length.
int largestDifference(const QByteArray &a, const QByteArray &b);
// Root mean square of one channel of interleaved stereo samples.
double rms(const std::vector<float> &stereo, int channel = 0);

// Runs the silent device `factor` times faster than real time (KVR_SetSilentSpeed), and remembers
// it for the waits below.
void setSpeed(double factor);
double speed();
// Wall-clock milliseconds the silent device takes at the least for `audioSeconds` of sound. It
// can never play faster, so this is a lower bound on any wall time; a busy machine only adds.
double wallMs(double audioSeconds);
// Seconds of sound the silent device can have played, at the most, in the time `clock` has run.
double mostSoundSince(const QElapsedTimer &clock);
// Sound the device may still hold after a stream's frames were mixed, plus the period being
// mixed: after the position moved on by this much, what is mixed now was mixed after the wait
// began (the silent device holds two periods, more at higher speeds, up to eight times).
constexpr double kDeviceDelaySeconds = 0.5;

// Waits, on the sound's own clock, until the playing `stream` is heard at `seconds` or past it (or
// at its end, when that comes first); false when it does not get there before a hang.
bool waitForPosition(HSTREAM stream, double seconds);
// Waits until `seconds` more of the playing `stream` have been heard.
bool playFor(HSTREAM stream, double seconds);

// Waits until the position of a paused or stopping stream has stood still for a while: after a
// pause the device still plays what it held, and a busy machine may hold up its last period.
// Returns where it stands.
double settledPosition(HSTREAM stream);

// Captures `ms` of sound as the silent device takes it from now on (the layer initialised at
// 44100 Hz), timed by the sound of the playing `stream`, which must last that long.
std::vector<float> captureFor(HSTREAM stream, int ms);

// Whether a stereo capture has a run of frames of exact silence, which no tone has: the device
// found nothing of a stream for a while, as when a busy machine held its decoder up. Such a
// capture says nothing about levels or filters.
bool hasSilentGap(const std::vector<float> &stereo);

// The pace of a playing stream, from looks at its position over `forMs` of wall time from its
// first sound, each look between two readings of a clock. `fastest` is the quickest pace certainly
// reached over some stretch of at least 20 ms (sound over the longest the stretch can have
// taken): a loaded machine makes the sound fall behind now and then, never run ahead, so the
// quickest stretch shows the device's pace. `ahead` is the most sound heard beyond what
// `expected` allows in the longest the stretch can have taken; a device at that pace keeps it
// near zero.
struct Pace
{
    double fastest = 0;
    double ahead = 0;
    int looks = 0;
};
Pace measurePace(HSTREAM stream, int forMs, double expected);

} // namespace AudioTestSupport
