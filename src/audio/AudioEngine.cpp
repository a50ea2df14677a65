/*
 * Keeps the process-wide audio layer behind the library's entry points: it opens the output device
 * with its mixer and sync dispatcher, holds the settings, and maps handles to live streams and
 * effects. Stream creation does its slow work between beginCreate and endCreate, which count it in
 * m_creating, and publish adds the finished stream to the table only while the engine is still up.
 * free marks the engine as going down, aborts URL openings, waits for creations and concurrent
 * freeStream calls, and shuts the mixer, the dispatcher and every stream down outside m_mutex.
 * Lookups hand out shared_ptr copies, so a stream outlives its removal from the table for as long
 * as a caller holds one.
 */
#include "AudioEngine.h"

#include "AlsaSink.h"
#include "AudioStream.h"
#include "FileSource.h"
#include "NetSource.h"
#include "OutputMixer.h"
#include "SilentSink.h"
#include "SyncDispatcher.h"
#include "ThreadState.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kvraudio {

namespace {

// The environment variable that turns the default device into the silent one (machines without
// sound, tests, CI).
constexpr const char *kNoSoundVariable = "KVR_AUDIO_NOSOUND";
// Device name passed to AlsaSink::open both at init and by the reopen factory the mixer gets.
constexpr const char *kAlsaDevice = "default";

// How many times real-time pace the silent device plays (tests), a positive number; 1 when unset.
constexpr const char *kSpeedVariable = "KVR_AUDIO_SPEED";

// True for any non-empty value other than "0": unset, "" and "0" keep real output, while "1" or
// "yes" select the silent device.
bool noSoundRequested()
{
    const char *value = std::getenv(kNoSoundVariable);
    return value && *value && std::strcmp(value, "0") != 0;
}

// Rejects zero, negatives, infinity and NaN, so only a finite positive factor is ever stored as
// the silent speed.
bool validSpeed(double factor)
{
    return std::isfinite(factor) && factor > 0.0;
}

// The whole value must parse as a number: "2" gives 2.0, while "2x" (parsing stops at the x), "0"
// and "-1" all fall back to 1.0.
double speedFromEnvironment()
{
    const char *value = std::getenv(kSpeedVariable);
    if (!value || !*value)
        return 1.0;
    char *end = nullptr;
    const double factor = std::strtod(value, &end);
    return end && *end == '\0' && validSpeed(factor) ? factor : 1.0;
}

// Song paths from the service carry blanks and Chinese text; libcurl only takes URLs in their
// encoded form. Characters a URL never holds as they stand are percent-encoded, and so is "#", which
// would cut a file name like "C# minor.mp3" short; everything else, existing escapes included, is kept.
std::string encodeUrl(const char *url)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; ++p) {
        const unsigned char c = *p;
        // Bytes up to and including space, DEL and above (so each byte of a UTF-8 sequence), and
        // the listed delimiters are escaped one by one; "%" is not listed, so "%20" passes through
        // unchanged. Example: "C# minor.mp3" becomes "C%23%20minor.mp3".
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"#<>\\^`{|}", c)) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

} // namespace

AudioEngine &AudioEngine::instance()
{
    // Never destroyed: layer threads may still run while the process exits without BASS_Free.
    static AudioEngine *engine = new AudioEngine;
    return *engine;
}

DWORD AudioEngine::newHandle()
{
    for (;;) {
        // Relaxed order is enough because only the uniqueness of each fetched value matters. 0 and
        // DWORD(-1) are skipped, so even after the counter wraps neither is ever returned.
        const DWORD h = m_nextHandle.fetch_add(1, std::memory_order_relaxed);
        if (h != 0 && h != DWORD(-1))
            return h;
    }
}

int AudioEngine::init(int device, DWORD freq)
{
    std::lock_guard lock(m_mutex);
    if (m_state == State::Up)
        return BASS_ERROR_ALREADY;
    if (m_state == State::GoingDown)
        return BASS_ERROR_BUSY;
    // Only -1 and 0 are accepted as devices; a freq of 0 means 44100, and any other value must lie
    // between 8000 and 192000 Hz.
    if (device < -1 || device > 0)
        return BASS_ERROR_DEVICE;
    if (freq == 0)
        freq = 44100;
    if (freq < 8000 || freq > 192000)
        return BASS_ERROR_FORMAT;
    static std::once_flag curlOnce;
    // curl_global_init runs once per process, across repeated init and free cycles, before any URL
    // stream can be created.
    std::call_once(curlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<OutputSink> sink;
    OutputMixer::SinkFactory reopen;
    // Device 0 or the environment switch selects the silent sink, which gets a pointer to
    // m_silentSpeed so setSilentSpeed reaches it while it plays; a speed chosen by setSilentSpeed
    // wins over KVR_AUDIO_SPEED.
    if (device == 0 || noSoundRequested()) {
        m_silentSpeed = m_speedOverride > 0.0 ? m_speedOverride : speedFromEnvironment();
        sink = std::make_unique<SilentSink>(int(freq), SilentSink::kDefaultPeriod, &m_silentSpeed);
    } else {
        sink = AlsaSink::open(kAlsaDevice, int(freq));
        if (!sink)
            return BASS_ERROR_DRIVER;
        // Only the real device gets a reopen factory; with the silent sink it stays empty.
        reopen = [freq]() -> std::unique_ptr<OutputSink> { return AlsaSink::open(kAlsaDevice, int(freq)); };
    }
    try {
        auto mixer = std::make_shared<OutputMixer>(std::move(sink), std::move(reopen), m_globalVolume);
        auto dispatcher = std::make_shared<SyncDispatcher>();
        // The members are assigned only after start returns, so a throw from any step here leaves
        // nothing running behind the engine.
        mixer->start();
        m_mixer = std::move(mixer);
        m_dispatcher = std::move(dispatcher);
    } catch (...) {
        // The engine answers in the library's error codes, and stays down with nothing half made.
        m_mixer.reset();
        m_dispatcher.reset();
        return BASS_ERROR_MEM;
    }
    m_state = State::Up;
    return BASS_OK;
}

int AudioEngine::free()
{
    std::unordered_map<DWORD, std::shared_ptr<AudioStream>> streams;
    std::shared_ptr<OutputMixer> mixer;
    std::shared_ptr<SyncDispatcher> dispatcher;
    {
        std::unique_lock lock(m_mutex);
        if (m_state != State::Up)
            return BASS_ERROR_INIT;
        // A callback cannot wait for the thread it runs on.
        if (onCallbackThread())
            return BASS_ERROR_BUSY;
        // From here beginCreate, publish and the lookups fail, so no new stream can join the table
        // while it is emptied.
        m_state = State::GoingDown;
        for (NetSource *source : m_opening)
            source->abort();
        // Each creation between beginCreate and endCreate finishes first (aborted URL openings
        // return early), so no stream is published after the table is swapped out.
        m_cv.wait(lock, [this] { return m_creating == 0; });
        streams.swap(m_streams);
        m_effects.clear();
        // Copies keep the mixer and dispatcher alive outside the lock; the members are cleared
        // only at the very end.
        mixer = m_mixer;
        dispatcher = m_dispatcher;
    }
    // Teardown runs without m_mutex, so other threads' calls that need it are not held up while
    // decoder and download threads are joined.
    mixer->stop();
    dispatcher->stop();
    for (auto &entry : streams)
        entry.second->shutdown();
    // Dropping the swapped-out table releases the engine's references; a stream a caller still
    // holds is already shut down and answers BASS_ERROR_HANDLE.
    streams.clear();
    std::unique_lock lock(m_mutex);
    // Streams another thread was freeing when we started are joined by that thread; wait for it.
    m_cv.wait(lock, [this] { return m_freeing == 0; });
    m_mixer.reset();
    m_dispatcher.reset();
    m_state = State::Down;
    return BASS_OK;
}

int AudioEngine::setConfig(DWORD option, DWORD value)
{
    switch (option) {
    case BASS_CONFIG_GVOL_STREAM:
        // The global stream volume ranges from 0 to 10000.
        if (value > 10000)
            return BASS_ERROR_ILLPARAM;
        m_globalVolume = int(value);
        return BASS_OK;
    case BASS_CONFIG_NET_TIMEOUT:
        // Values above INT_MAX are clamped so they stay positive as int: 0xFFFFFFFF is stored as
        // 2147483647. URL streams read the setting when they are created, so it applies to later
        // openings.
        m_netTimeout = int(std::min<DWORD>(value, 0x7fffffff));
        return BASS_OK;
    case BASS_CONFIG_NET_PREBUF:
        if (value > 100)
            return BASS_ERROR_ILLPARAM;
        m_netPrebuffer = int(value);
        return BASS_OK;
    case BASS_CONFIG_NET_READTIMEOUT:
        m_netReadTimeout = int(std::min<DWORD>(value, 0x7fffffff));
        return BASS_OK;
    default:
        return BASS_ERROR_ILLTYPE;
    }
}

// value must not be null; it is written only for a known option.
int AudioEngine::config(DWORD option, DWORD *value) const
{
    switch (option) {
    case BASS_CONFIG_GVOL_STREAM:
        *value = DWORD(m_globalVolume.load());
        return BASS_OK;
    case BASS_CONFIG_NET_TIMEOUT:
        *value = DWORD(m_netTimeout.load());
        return BASS_OK;
    case BASS_CONFIG_NET_PREBUF:
        *value = DWORD(m_netPrebuffer.load());
        return BASS_OK;
    case BASS_CONFIG_NET_READTIMEOUT:
        *value = DWORD(m_netReadTimeout.load());
        return BASS_OK;
    default:
        return BASS_ERROR_ILLTYPE;
    }
}

// Each true return must be matched by exactly one endCreate, or free waits for ever on m_creating.
// The mixer and dispatcher are copied out under the lock so the caller can use them without it.
bool AudioEngine::beginCreate(std::shared_ptr<OutputMixer> *mixer,
                              std::shared_ptr<SyncDispatcher> *dispatcher)
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Up)
        return false;
    ++m_creating;
    *mixer = m_mixer;
    *dispatcher = m_dispatcher;
    return true;
}

void AudioEngine::endCreate()
{
    std::lock_guard lock(m_mutex);
    --m_creating;
    // Wakes free, which waits for m_creating to reach zero.
    m_cv.notify_all();
}

// Checked again because free may have begun while the stream was opening; on failure the caller
// shuts the unpublished stream down.
int AudioEngine::publish(const std::shared_ptr<AudioStream> &stream)
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Up)
        return BASS_ERROR_INIT;
    m_streams.emplace(stream->handle(), stream);
    return BASS_OK;
}

int AudioEngine::createFileStream(const char *path, DWORD flags, HSTREAM *handle)
{
    if (!path)
        return BASS_ERROR_ILLPARAM;
    // Only BASS_STREAM_DECODE may be set; any other flag bit fails.
    if (flags & ~DWORD(BASS_STREAM_DECODE))
        return BASS_ERROR_ILLPARAM;
    std::shared_ptr<OutputMixer> mixer;
    std::shared_ptr<SyncDispatcher> dispatcher;
    if (!beginCreate(&mixer, &dispatcher))
        return BASS_ERROR_INIT;
    // Stays BASS_ERROR_FILEOPEN when FileSource::open returns nothing, so that case needs no
    // branch of its own.
    int error = BASS_ERROR_FILEOPEN;
    std::shared_ptr<AudioStream> stream;
    if (auto source = FileSource::open(path)) {
        try {
            stream = std::make_shared<AudioStream>(newHandle(), (flags & BASS_STREAM_DECODE) != 0, mixer,
                                                   dispatcher);
            error = stream->open(std::move(source), nullptr, path, path);
            if (error == BASS_OK)
                error = publish(stream);
        } catch (const std::bad_alloc &) {
            // Out of memory is one of the library's error codes, not a failure to log.
            error = BASS_ERROR_MEM;
        }
    }
    // A stream that was built but not published is shut down here, since nothing else will free
    // it; the handle is written only on success.
    if (error != BASS_OK && stream)
        stream->shutdown();
    if (error == BASS_OK)
        *handle = stream->handle();
    endCreate();
    return error;
}

int AudioEngine::createUrlStream(const char *url, DWORD offset, DWORD flags, DOWNLOADPROC *proc, void *user,
                                 HSTREAM *handle)
{
    if (!url || !*url)
        return BASS_ERROR_ILLPARAM;
    if (flags & ~DWORD(BASS_STREAM_DECODE | BASS_STREAM_STATUS))
        return BASS_ERROR_ILLPARAM;
    std::shared_ptr<OutputMixer> mixer;
    std::shared_ptr<SyncDispatcher> dispatcher;
    if (!beginCreate(&mixer, &dispatcher))
        return BASS_ERROR_INIT;

    NetSource::Options options;
    // The encoded URL also becomes the stream's name hint. All settings are read once here, so a
    // later setConfig does not touch this opening.
    options.url = encodeUrl(url);
    options.offset = offset;
    options.wantHeaders = (flags & BASS_STREAM_STATUS) != 0;
    options.proc = proc;
    options.user = user;
    options.connectTimeoutMs = m_netTimeout;
    options.readTimeoutMs = m_netReadTimeout;
    options.openDeadlineMs = m_netOpenDeadline;
    options.spoolLimit = m_netSpoolLimit;
    options.redirect = m_redirectProc;
    {
        std::lock_guard lock(m_mutex);
        // The CA path is a std::string, not an atomic, so it is copied under m_mutex.
        options.caFile = m_netCaFile;
    }
    auto owned = std::make_unique<NetSource>(options);
    NetSource *net = owned.get();
    {
        std::lock_guard lock(m_mutex);
        // Listed so free can abort it while start or waitForResponse blocks.
        m_opening.push_back(net);
        // A BASS_Free that began after beginCreate aborted only the openings it saw, and now waits
        // for this one: it must not wait for a slow server.
        if (m_state != State::Up)
            net->abort();
    }
    int error = net->start();
    if (error == BASS_OK)
        error = net->waitForResponse();
    std::shared_ptr<AudioStream> stream;
    if (error == BASS_OK) {
        stream =
            std::make_shared<AudioStream>(newHandle(), (flags & BASS_STREAM_DECODE) != 0, mixer, dispatcher);
        // Ownership of the source moves into the stream, which also gets the raw pointer; a URL
        // stream has no file path.
        error = stream->open(std::move(owned), net, std::string(), options.url);
        // When the transfer itself failed (time-out, broken connection), that is the reason, not
        // the few bytes the decoder saw.
        if (error != BASS_OK && net->failure() != BASS_OK)
            error = net->failure();
    }
    {
        std::lock_guard lock(m_mutex);
        // Unlisted before any teardown, so free never aborts a source that owned.reset below is
        // destroying.
        m_opening.erase(std::find(m_opening.begin(), m_opening.end(), net));
    }
    if (error == BASS_OK)
        error = publish(stream);
    if (error != BASS_OK) {
        // owned still holds the source only when no stream took it; otherwise the reset is a no-op
        // and the stream's shutdown releases it.
        net->abandon();
        if (stream)
            stream->shutdown();
        owned.reset();
    } else {
        // Download callbacks are enabled only for a stream that was published, and only after it
        // was.
        net->enableCallbacks();
        *handle = stream->handle();
    }
    endCreate();
    return error;
}

int AudioEngine::freeStream(HSTREAM handle)
{
    std::shared_ptr<AudioStream> target;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Up)
            return BASS_ERROR_INIT;
        auto it = m_streams.find(handle);
        if (it == m_streams.end())
            return BASS_ERROR_HANDLE;
        // The download thread cannot join itself; free the stream from any other thread.
        if (it->second->netSource() && it->second->netSource() == downloadThreadSource())
            return BASS_ERROR_BUSY;
        target = it->second;
        m_streams.erase(it);
        // The stream's effect entries go too, so effectStream answers BASS_ERROR_HANDLE for them
        // afterwards.
        for (auto fx = m_effects.begin(); fx != m_effects.end();) {
            if (fx->second == handle)
                fx = m_effects.erase(fx);
            else
                ++fx;
        }
        // Counted so a free that starts meanwhile waits for this shutdown, which runs outside
        // m_mutex.
        ++m_freeing;
    }
    target->shutdown();
    std::lock_guard lock(m_mutex);
    --m_freeing;
    m_cv.notify_all();
    return BASS_OK;
}

// The shared_ptr copy keeps the stream alive after the lock is dropped, even if it is freed
// meanwhile.
int AudioEngine::stream(DWORD handle, std::shared_ptr<AudioStream> *stream) const
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Up)
        return BASS_ERROR_INIT;
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return BASS_ERROR_HANDLE;
    *stream = it->second;
    return BASS_OK;
}

int AudioEngine::addEffect(DWORD handle, DWORD type, int priority, HFX *fx)
{
    // Only the parametric equalizer type is supported.
    if (type != BASS_FX_DX8_PARAMEQ)
        return BASS_ERROR_ILLTYPE;
    std::shared_ptr<AudioStream> target;
    int error = stream(handle, &target);
    if (error != BASS_OK)
        return error;
    // The stream is used without m_mutex, so the table is checked again before the effect is
    // recorded.
    const HFX newFx = newHandle();
    error = target->addEffect(newFx, priority);
    if (error != BASS_OK)
        return error;
    std::lock_guard lock(m_mutex);
    if (m_streams.find(handle) == m_streams.end())
        return BASS_ERROR_HANDLE; // freed meanwhile
    m_effects.emplace(newFx, handle);
    *fx = newFx;
    return BASS_OK;
}

int AudioEngine::effectStream(HFX fx, std::shared_ptr<AudioStream> *stream) const
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Up)
        return BASS_ERROR_INIT;
    auto it = m_effects.find(fx);
    if (it == m_effects.end())
        return BASS_ERROR_HANDLE;
    // An effect maps to its stream's handle, which is looked up in the stream table in turn.
    auto s = m_streams.find(it->second);
    if (s == m_streams.end())
        return BASS_ERROR_HANDLE;
    *stream = s->second;
    return BASS_OK;
}

void AudioEngine::startCapture(size_t maxFrames)
{
    // With the engine down there is no mixer: startCapture does nothing and stopCapture returns an
    // empty vector.
    std::lock_guard lock(m_mutex);
    if (m_mixer)
        m_mixer->startCapture(maxFrames);
}

std::vector<float> AudioEngine::stopCapture()
{
    std::lock_guard lock(m_mutex);
    return m_mixer ? m_mixer->stopCapture() : std::vector<float>();
}

void AudioEngine::setNetLimits(int openDeadlineMs, int64_t spoolLimit)
{
    // Negative leaves a limit unchanged, 0 restores its default: setNetLimits(-1, 0) keeps the
    // open deadline and sets the spool limit back to 512 MiB.
    if (openDeadlineMs >= 0)
        m_netOpenDeadline = openDeadlineMs > 0 ? openDeadlineMs : kDefaultOpenDeadlineMs;
    if (spoolLimit >= 0)
        m_netSpoolLimit = spoolLimit > 0 ? spoolLimit : kDefaultSpoolLimit;
}

void AudioEngine::setNetCaFile(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_netCaFile = std::move(path);
}

void AudioEngine::setSilentSpeed(double factor)
{
    std::lock_guard lock(m_mutex);
    // An invalid factor (0, negative, NaN) clears the override and falls back to KVR_AUDIO_SPEED
    // or 1. The override survives free and is applied at the next init; m_silentSpeed reaches a
    // running silent sink directly.
    m_speedOverride = validSpeed(factor) ? factor : 0.0;
    m_silentSpeed = validSpeed(factor) ? factor : speedFromEnvironment();
}

} // namespace kvraudio
