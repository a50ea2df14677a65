/*
 * Plays or decodes one audio stream read through a ByteSource and an AudioDecoder. In playing mode
 * a decoder thread (decodeLoop) decodes at the device rate into a ring of float frames, the mixer
 * thread drains it with mixInto, and checkEnd reports the end once the device has played the last
 * frame. Seeks are handed to the decoder thread and stamped with a generation number, so chunks
 * decoded for the old place are dropped. In decode-only mode the caller pulls frames with getData
 * and seeks the decoder directly. m_mutex guards state and ring, m_decoderMutex serialises decoder
 * use, and when both are held m_decoderMutex is taken first.
 */
#include "AudioStream.h"

#include "AudioDecoder.h"
#include "ByteSource.h"
#include "NetSource.h"
#include "OutputMixer.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>

namespace kvraudio {

namespace {
// Frames the decoder thread adds to the ring at a time.
constexpr int kChunkFrames = 4096;
} // namespace

AudioStream::AudioStream(DWORD handle, bool decodeOnly, std::shared_ptr<OutputMixer> mixer,
                         std::shared_ptr<SyncDispatcher> dispatcher)
    : m_handle(handle)
    , m_decodeOnly(decodeOnly)
    , m_mixer(std::move(mixer))
    , m_dispatcher(std::move(dispatcher))
{
    // The mixer must be non-null; its rate sets the rate of the ring's frames and of the effect
    // filters.
    m_deviceRate = m_mixer->rate();
}

AudioStream::~AudioStream()
{
    shutdown();
}

int AudioStream::open(std::unique_ptr<ByteSource> source, NetSource *net, const std::string &path,
                      const std::string &nameHint)
{
    m_source = std::move(source);
    m_net = net;
    m_path = path;
    // The decoder reads through the source kept in m_source for the stream's whole life.
    auto decoder = std::make_unique<AudioDecoder>(*m_source);
    const int error = decoder->open(nameHint, net != nullptr);
    if (error != BASS_OK)
        return error;
    m_rate = decoder->sampleRate();
    m_channels = decoder->channels();
    // Byte positions count 16-bit samples: a stereo frame is 4 bytes, so byte 400 is frame 100.
    m_bytesPerFrame = m_channels * 2;
    m_formatName = decoder->formatName();
    m_codecName = decoder->codecName();
    if (m_decodeOnly)
        decoder->setOutput(false, m_rate);
    // Both locks are held so other threads see the decoder and its length appear together.
    std::lock_guard decoderLock(m_decoderMutex);
    std::lock_guard lock(m_mutex);
    m_length = decoder->length();
    m_decoder = std::move(decoder);
    return BASS_OK;
}

void AudioStream::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_freed)
            return;
        // Marked freed first: every other method then answers BASS_ERROR_HANDLE, the mixer stops
        // calling in, and the notify wakes decodeLoop so it returns. A second call returns here at
        // once.
        m_freed = true;
        m_state = State::Stopped;
        m_mixer->remove(this);
        m_cv.notify_all();
    }
    m_dispatcher->cancel(m_handle);
    if (m_net)
        m_net->abort(); // wakes a decoder waiting for bytes that will not come
    // A thread cannot join itself, so when shutdown runs on the decoder thread the join is
    // skipped.
    if (m_decoderThread.joinable() && m_decoderThread.get_id() != std::this_thread::get_id())
        m_decoderThread.join();
    if (m_net)
        m_net->join(); // the download callback has had its final call after this
    std::lock_guard lock(m_decoderMutex);
    // Destroyed only after both threads are joined and under m_decoderMutex, so no getData or seek
    // is still using it.
    m_decoder.reset();
}

void AudioStream::resetSegmentLocked(int64_t frame)
{
    // The caller holds m_mutex. The new generation makes decodeLoop drop a chunk decoded before
    // this call; emptying the ring and zeroing m_consumed make the reported position restart from
    // frame.
    ++m_generation;
    m_seekPending = true;
    m_seekTarget = frame;
    m_ringRead = 0;
    m_ringFill = 0;
    m_refill = true;
    m_decoderEof = false;
    m_segmentStart = frame;
    m_consumed = 0;
    m_lastEndIndex = 0;
    m_draining = false;
    m_cv.notify_all();
}

int64_t AudioStream::heardFramesLocked() const
{
    // What the mixer took for this stream that still waits in the device has not been heard yet.
    const int64_t waiting = std::clamp<int64_t>(m_lastEndIndex - m_mixer->playedFrames(), 0, m_consumed);
    const int64_t heard = m_consumed - waiting;
    // Example: segment start 0, m_consumed 48000, m_lastEndIndex 100000 and 96000 frames played
    // give 4000 waiting and 44000 heard; with a 44100 Hz source on a 48000 Hz device that is frame
    // 44000 * 44100 / 48000 = 40425.
    const int64_t frame = m_segmentStart + heard * m_rate / m_deviceRate;
    // Resampling may hand out a frame more than the source had; the position never passes the end.
    return m_length >= 0 ? std::min(frame, m_length) : frame;
}

int AudioStream::play(bool restart)
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    if (m_decodeOnly)
        return BASS_ERROR_DECODE;
    // A restart, or a stream that played to its end, starts again at frame 0; a stopped or paused
    // stream resumes where it was.
    if (restart || m_ended) {
        resetSegmentLocked(0);
        m_ended = false;
    }
    // Already playing: the stream is not added to the mixer a second time.
    if (m_state == State::Playing)
        return BASS_OK;
    if (m_ring.empty()) {
        // Half a second: enough to ride out a slow disk, small enough to follow seeks at once.
        m_ringCapacity = std::max(m_deviceRate / 2, 2 * kChunkFrames);
        // The ring is allocated once and kept across stop and play: 24000 frames at 48000 Hz, or
        // the two-chunk floor of 8192 at 8000 Hz.
        m_ring.assign(size_t(m_ringCapacity) * size_t(m_channels), 0.0f);
    }
    // The decoder thread starts on the first play and runs until shutdown, sleeping on m_cv
    // whenever there is nothing to fill or seek.
    if (!m_decoderThread.joinable()) {
        try {
            m_decoderThread = std::thread(&AudioStream::decodeLoop, this);
        } catch (...) {
            // The engine answers in the library's error codes: a thread that cannot start is one.
            return BASS_ERROR_MEM;
        }
    }
    m_state = State::Playing;
    // A negative last gain makes the first mixed period start at the target volume instead of
    // fading in.
    m_lastGain = -1.0f;
    m_mixer->add(shared_from_this());
    return BASS_OK;
}

int AudioStream::pause()
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    if (m_decodeOnly)
        return BASS_ERROR_DECODE;
    if (m_state != State::Playing)
        return BASS_ERROR_NOPLAY;
    m_state = State::Paused;
    // The ring keeps its frames, so play continues from the same sample.
    m_mixer->remove(this);
    return BASS_OK;
}

int AudioStream::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_freed)
            return BASS_ERROR_HANDLE;
        if (m_decodeOnly)
            return BASS_ERROR_DECODE;
        m_state = State::Stopped;
        m_draining = false;
        // Unlike play(restart), stop leaves the ring and position as they are.
        m_mixer->remove(this);
    }
    // An END that was reached just before the stop must not be reported after it.
    m_dispatcher->cancel(m_handle);
    return BASS_OK;
}

int AudioStream::setPosition(QWORD bytes)
{
    if (bytes == QWORD(-1))
        return BASS_ERROR_POSITION;
    // Rounded down to a whole frame: 1001 bytes of a stereo stream seek to frame 250. A position
    // equal to the length is allowed.
    const int64_t frame = int64_t(bytes / QWORD(m_bytesPerFrame));
    // Decode-only streams seek on the caller's thread; m_mutex is released during the seek so
    // position and length calls are not blocked by it.
    if (m_decodeOnly) {
        std::lock_guard decoderLock(m_decoderMutex);
        {
            std::lock_guard lock(m_mutex);
            if (m_freed || !m_decoder)
                return BASS_ERROR_HANDLE;
            if (m_length >= 0 && frame > m_length)
                return BASS_ERROR_POSITION;
        }
        if (!m_decoder->seek(frame))
            return BASS_ERROR_POSITION;
        std::lock_guard lock(m_mutex);
        m_decodePosition = frame;
        m_ended = false;
        return BASS_OK;
    }
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    if (m_length >= 0 && frame > m_length)
        return BASS_ERROR_POSITION;
    // Playing streams only record the target; decodeLoop does the seek, and position reports the
    // target until frames from it are heard.
    resetSegmentLocked(frame);
    m_ended = false;
    return BASS_OK;
}

int AudioStream::position(QWORD *bytes) const
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    const int64_t frame = m_decodeOnly ? m_decodePosition : heardFramesLocked();
    *bytes = QWORD(frame) * QWORD(m_bytesPerFrame);
    return BASS_OK;
}

// An unknown length, kept as a negative frame count, is reported as 0 bytes.
int AudioStream::length(QWORD *bytes) const
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    *bytes = m_length < 0 ? 0 : QWORD(m_length) * QWORD(m_bytesPerFrame);
    return BASS_OK;
}

double AudioStream::bytesToSeconds(QWORD bytes) const
{
    // Example: 176400 bytes of 44100 Hz stereo are 176400 / (44100 * 4) = 1.0 second.
    return double(bytes) / (double(m_rate) * m_bytesPerFrame);
}

int AudioStream::filePosition(DWORD mode, QWORD *value) const
{
    switch (mode) {
    // A file source counts as fully downloaded, so its size is returned.
    case BASS_FILEPOS_DOWNLOAD:
        *value = QWORD(m_net ? m_net->downloaded() : m_source->size());
        return BASS_OK;
    case BASS_FILEPOS_START:
        *value = QWORD(m_net ? m_net->startOffset() : 0);
        return BASS_OK;
    default:
        return BASS_ERROR_ILLTYPE;
    }
}

int AudioStream::getData(void *buffer, DWORD length, DWORD *got)
{
    if (!m_decodeOnly)
        return BASS_ERROR_DECODE;
    std::lock_guard decoderLock(m_decoderMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_freed || !m_decoder)
            return BASS_ERROR_HANDLE;
    }
    // The byte length is rounded down to whole frames and capped at 2^24 frames per call so the
    // count fits an int; a buffer smaller than one frame returns BASS_OK with 0 bytes.
    const int frames = int(std::min<DWORD>(length / DWORD(m_bytesPerFrame), 1u << 24));
    if (frames == 0) {
        *got = 0;
        return BASS_OK;
    }
    const int n = m_decoder->read(buffer, frames);
    std::lock_guard lock(m_mutex);
    m_decodePosition = m_decoder->position();
    if (n > 0) {
        *got = DWORD(n) * DWORD(m_bytesPerFrame);
        return BASS_OK;
    }
    // The end is recorded and END syncs posted only once; later calls keep returning
    // BASS_ERROR_ENDED until setPosition clears m_ended.
    if (!m_ended) {
        m_ended = true;
        // Only an exact decoder position replaces the length.
        if (m_decoder->positionExact())
            m_length = m_decodePosition;
        postEndLocked();
    }
    return BASS_ERROR_ENDED;
}

int AudioStream::setVolume(float volume)
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    // No range check; mixInto multiplies this volume by the global gain.
    m_volume = volume;
    return BASS_OK;
}

int AudioStream::addSync(HSYNC sync, SYNCPROC *proc, void *user)
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    // Syncs are fired only at the end of the stream, through postEndLocked.
    m_syncs.push_back({sync, proc, user});
    return BASS_OK;
}

int AudioStream::addEffect(HFX fx, int priority)
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    if (m_decodeOnly)
        return BASS_ERROR_DECODE;
    // Flat until set: a band with no gain leaves the sound untouched.
    m_effects.push_back({fx, priority, {1000.0f, 12.0f, 0.0f}});
    // Higher priority first; equal priorities keep the order they were added in.
    std::stable_sort(m_effects.begin(), m_effects.end(),
                     [](const Effect &a, const Effect &b) { return a.priority > b.priority; });
    // The version bump makes the mixer thread rebuild its filters at its next mixInto.
    ++m_effectsVersion;
    return BASS_OK;
}

int AudioStream::setEffect(HFX fx, const BASS_DX8_PARAMEQ &params)
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    for (Effect &e : m_effects) {
        if (e.handle == fx) {
            e.params = params;
            // Bumped here too, so the running filter is reconfigured with the new band.
            ++m_effectsVersion;
            return BASS_OK;
        }
    }
    return BASS_ERROR_HANDLE;
}

int AudioStream::effect(HFX fx, BASS_DX8_PARAMEQ *params) const
{
    std::lock_guard lock(m_mutex);
    if (m_freed)
        return BASS_ERROR_HANDLE;
    for (const Effect &e : m_effects) {
        if (e.handle == fx) {
            *params = e.params;
            return BASS_OK;
        }
    }
    return BASS_ERROR_HANDLE;
}

void AudioStream::postEndLocked()
{
    // The caller holds m_mutex. Each sync is posted with data 0 for the dispatcher to run; stop
    // and shutdown cancel whatever is still pending.
    for (const Sync &sync : m_syncs)
        m_dispatcher->post({sync.handle, m_handle, 0, sync.proc, sync.user});
}

void AudioStream::pushLocked(const float *frames, int count)
{
    const int channels = m_channels;
    // Writing starts just past the unread frames: capacity 24000, read 20000 and fill 3000 give
    // 23000, and a 4096-frame push copies 1000 frames to the end and 3096 from the start. count
    // must not exceed the free space.
    int write = (m_ringRead + m_ringFill) % m_ringCapacity;
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, m_ringCapacity - write);
        std::copy(frames + size_t(done) * size_t(channels), frames + size_t(done + n) * size_t(channels),
                  m_ring.begin() + ptrdiff_t(write) * channels);
        done += n;
        write = (write + n) % m_ringCapacity;
    }
    m_ringFill += count;
}

// Called from mixInto under m_mutex; the filters are configured at the device rate because they
// process the device-rate frames in scratch.
void AudioStream::syncEffectsLocked()
{
    if (m_fxRuntimeVersion == m_effectsVersion)
        return;
    std::vector<RuntimeEffect> runtime;
    runtime.reserve(m_effects.size());
    for (const Effect &e : m_effects) {
        auto old = std::find_if(m_fxRuntime.begin(), m_fxRuntime.end(),
                                [&](const RuntimeEffect &r) { return r.handle == e.handle; });
        // A band that already runs keeps its filter state, so a gain change does not click.
        RuntimeEffect r = old != m_fxRuntime.end() ? *old : RuntimeEffect{e.handle, {}, PeakingEq()};
        r.params = e.params;
        r.filter.configure(e.params.fCenter, e.params.fBandwidth, e.params.fGain, m_deviceRate);
        runtime.push_back(r);
    }
    m_fxRuntime = std::move(runtime);
    m_fxRuntimeVersion = m_effectsVersion;
}

void AudioStream::mixInto(float *mix, float *scratch, int frames, int64_t written, float globalGain)
{
    std::unique_lock lock(m_mutex);
    if (m_freed || m_state != State::Playing)
        return;
    // Takes at most what the ring holds; frames the ring lacks get nothing from this stream in
    // this period.
    const int n = std::min(frames, m_ringFill);
    // At most two runs: up to the ring's end, then from its start.
    for (int done = 0; done < n;) {
        const int run = std::min(n - done, m_ringCapacity - m_ringRead);
        const float *from = m_ring.data() + size_t(m_ringRead) * size_t(m_channels);
        // scratch is always interleaved stereo, whatever the source's channel count.
        float *to = scratch + size_t(done) * 2;
        if (m_channels == 2) {
            std::copy(from, from + size_t(run) * 2, to);
        } else {
            // Mono on both sides; of more channels the first two.
            const int second = m_channels > 1 ? 1 : 0;
            for (int i = 0; i < run; ++i) {
                const float *frame = from + size_t(i) * size_t(m_channels);
                to[2 * i] = frame[0];
                to[2 * i + 1] = frame[second];
            }
        }
        done += run;
        m_ringRead = (m_ringRead + run) % m_ringCapacity;
    }
    m_ringFill -= n;
    m_consumed += n;
    // written is the mixer's frame index at the start of this period, so m_lastEndIndex is the
    // index just past this stream's last mixed frame.
    if (n > 0)
        m_lastEndIndex = written + n;
    // Decoder finished and ring empty: the end is the index past the last mixed frame, and
    // checkEnd stops the stream once the device has played that far.
    if (m_ringFill == 0 && m_decoderEof && !m_draining) {
        m_draining = true;
        m_endIndex = m_lastEndIndex;
    }
    // The decoder is woken at half capacity or below, e.g. with 12000 frames left in a 24000-frame
    // ring.
    if (!m_refill && !m_decoderEof && m_ringFill <= m_ringCapacity / 2) {
        m_refill = true;
        m_cv.notify_all();
    }
    const float target = m_volume * globalGain;
    const float from = m_lastGain < 0.0f ? target : m_lastGain;
    m_lastGain = target;
    syncEffectsLocked();
    // Filters and mixing run after the lock is dropped; m_fxRuntime is rebuilt only by
    // syncEffectsLocked, which this method has just called.
    lock.unlock();

    if (n == 0)
        return;
    for (RuntimeEffect &e : m_fxRuntime)
        e.filter.process(scratch, n);
    // Volume changes glide over one period instead of stepping, which would click.
    const float step = (target - from) / float(n);
    // The first frame already moves one step: going from 1.0 to 0.5 over 4 frames gives 0.875,
    // 0.75, 0.625, 0.5.
    float gain = from;
    for (int i = 0; i < n; ++i) {
        gain += step;
        mix[2 * i] += scratch[2 * i] * gain;
        mix[2 * i + 1] += scratch[2 * i + 1] * gain;
    }
}

void AudioStream::checkEnd(int64_t played)
{
    std::lock_guard lock(m_mutex);
    // played counts the frames the device has played: with m_endIndex 100000, a call with 99999
    // returns, and the first with 100000 or more ends the stream.
    if (m_freed || m_state != State::Playing || !m_draining || played < m_endIndex)
        return;
    m_state = State::Stopped;
    m_ended = true;
    m_draining = false;
    m_mixer->remove(this);
    postEndLocked();
}

void AudioStream::decodeLoop()
{
    pthread_setname_np(pthread_self(), "kvr-decode");
    {
        std::lock_guard decoderLock(m_decoderMutex);
        // Playing streams decode at the device rate, so ring frames and mixer frames count alike.
        if (m_decoder)
            m_decoder->setOutput(true, m_deviceRate);
    }
    std::vector<float> chunk(size_t(kChunkFrames) * size_t(m_channels));
    for (;;) {
        bool seek;
        int64_t target;
        uint64_t generation;
        int want;
        {
            std::unique_lock lock(m_mutex);
            // Sleeps while the ring is full or input is exhausted; wakes for shutdown, a seek, or
            // a refill request while input remains.
            m_cv.wait(lock, [this] { return m_freed || m_seekPending || (m_refill && !m_decoderEof); });
            if (m_freed)
                return;
            seek = m_seekPending;
            m_seekPending = false;
            target = m_seekTarget;
            generation = m_generation;
            // want is capped at one chunk and at the ring's free space, so pushLocked never
            // overwrites unread frames.
            want = std::min(kChunkFrames, m_ringCapacity - m_ringFill);
            if (want <= 0 && !seek) {
                // A full ring with no seek clears m_refill and goes back to sleep until mixInto
                // asks again.
                m_refill = false;
                continue;
            }
        }
        int got = 0;
        bool seekFailed = false;
        bool exact = false;
        int64_t end = 0;
        {
            // m_mutex is not held while decoding, so the mixer thread keeps taking frames
            // meanwhile.
            std::lock_guard decoderLock(m_decoderMutex);
            if (!m_decoder)
                return;
            if (seek && !m_decoder->seek(target))
                seekFailed = true;
            if (!seekFailed && want > 0)
                got = m_decoder->read(chunk.data(), want);
            if (got == 0) {
                exact = m_decoder->positionExact();
                end = m_decoder->position();
            }
        }
        std::lock_guard lock(m_mutex);
        if (m_freed)
            return;
        if (generation != m_generation)
            continue; // a seek came in meanwhile: this chunk belongs to the old place
        if (got > 0) {
            pushLocked(chunk.data(), got);
            // Filling stops when less than a chunk fits: 20000 frames in a 24000-frame ring leave
            // 4000 free, under 4096.
            if (m_ringCapacity - m_ringFill < kChunkFrames)
                m_refill = false;
        } else {
            // A failed seek also ends decoding: the ring stays empty, and mixInto and checkEnd
            // then end the stream.
            m_decoderEof = true;
            // Decoded straight from the start: now the length is known to the frame. After a seek
            // the end is known as well as the seek was exact; it only corrects a container's
            // length that was too short.
            if (exact && !seekFailed)
                m_length = end;
            else if (!seekFailed)
                m_length = std::max(m_length, end);
        }
    }
}

} // namespace kvraudio
