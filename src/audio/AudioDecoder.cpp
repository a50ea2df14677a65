#include "AudioDecoder.h"

#include "CoverlessView.h"
#include "FfmpegLibrary.h"
#include "SongStart.h"
#include "kvraudio.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace kvraudio {

namespace {

constexpr int kIoBufferSize = 32 * 1024;
// Consecutive undecodable packets before a file counts as ended; damaged frames inside a song are skipped.
constexpr int kMaxConsecutiveErrors = 500;

// Demuxers never open further files or URLs named inside a file (playlists, references): only the
// bytes of the stream itself are read.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

AVChannelLayout layoutOf(const FfmpegLibrary &av, const AVChannelLayout &layout)
{
    // Zeroed: the copy first releases what the target holds, and stack garbage that reads as a
    // custom layout would be freed as its channel map.
    AVChannelLayout result{};
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        av.av_channel_layout_copy(&result, &layout);
    else
        av.av_channel_layout_default(&result, layout.nb_channels);
    return result;
}

// Frames of the stream's length at `rate`: the stream's own duration, else the container's; -1 when
// neither is known.
int64_t lengthFrames(const FfmpegLibrary &av, const AVFormatContext *format, const AVStream *stream, int rate)
{
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return av.av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return av.av_rescale(format->duration, rate, AV_TIME_BASE);
    return -1;
}

bool readExactly(ByteSource &source, int64_t pos, uint8_t *buffer, int size)
{
    return source.readAt(pos, buffer, size) == size;
}

// Where the song's audio starts and in which format of the table, by the walk the song check
// takes (SongStart): past the ID3v2 tags, any number of them, and a lead of padding of any length.
// Only a song the walk finds is opened, so the decoder plays what the check calls a song and
// nothing else. FFmpeg is handed only the bytes from there, with the format's demuxer named: a
// tag holds nothing the decoder needs (TagLib reads the titles), but a cover of a megabyte or
// more in it fills FFmpeg's whole first probe, which then names no container, or takes one from
// the file name alone (".dat" is another program's video); and FFmpeg would read the picture
// into memory and decode it as a stream of its own, on the thread that opens the song.
struct SongAudio
{
    int64_t start = 0;
    const SongFormat *format = nullptr; // null: no song
    int mp3Rate = 0;                    // for MPEG audio: the sample rate of its frames
};

SongAudio findSongAudio(ByteSource &source)
{
    SongAudio found;
    const int64_t size = source.size();
    SongStart walk;
    if (size > 0)
        walk.setBodySize(size);
    std::vector<uint8_t> buffer;
    int64_t at = 0;
    for (;;) {
        const int64_t skipped = size >= 0 ? std::min(walk.skippable(), size - at) : walk.skippable();
        walk.skip(skipped);
        at += skipped;
        const int64_t wanted = walk.wanted();
        if (wanted == 0 || (size >= 0 && at >= size))
            break;
        // In pieces: a song's start mostly shows in its first few kilobytes.
        buffer.resize(size_t(std::min<int64_t>(wanted, 16 * 1024)));
        const int got = source.readAt(at, buffer.data(), int(buffer.size()));
        if (got <= 0)
            break;
        walk.feed(std::string_view(reinterpret_cast<const char *>(buffer.data()), size_t(got)));
        at += got;
    }
    const bool whole = size < 0 || at >= size;
    if (walk.verdict(whole) != SongStart::Verdict::Song || !walk.format())
        return found;
    found.start = walk.audioStart();
    found.format = walk.format();
    uint8_t header[4];
    songformats::MpegFrame frame;
    if (std::string_view(found.format->demuxer) == "mp3" && readExactly(source, found.start, header, 4) &&
        songformats::readMpegFrame(header, frame))
        found.mp3Rate = frame.sampleRate;
    return found;
}

} // namespace

AudioDecoder::AudioDecoder(ByteSource &source)
    : m_av(FfmpegLibrary::instance())
    , m_source(source)
{
}

AudioDecoder::~AudioDecoder()
{
    if (!m_av)
        return;
    m_av->swr_free(&m_swr);
    m_av->av_frame_free(&m_frame);
    m_av->av_packet_free(&m_packet);
    m_av->avcodec_free_context(&m_codec);
    m_av->avformat_close_input(&m_format);
    if (m_io) {
        m_av->av_freep(&m_io->buffer);
        m_av->avio_context_free(&m_io);
    }
}

int AudioDecoder::readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *self = static_cast<AudioDecoder *>(opaque);
    int n = self->input().readAt(self->m_base + self->m_ioPos, buffer, size);
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    self->m_ioPos += n;
    return n;
}

int64_t AudioDecoder::seekPacket(void *opaque, int64_t offset, int whence)
{
    auto *self = static_cast<AudioDecoder *>(opaque);
    const int64_t whole = self->input().size();
    const int64_t size = whole >= 0 ? whole - self->m_base : -1;
    int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size >= 0 ? size : AVERROR(ENOSYS);
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = self->m_ioPos + offset;
        break;
    case SEEK_END:
        if (size < 0)
            return AVERROR(ENOSYS);
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    self->m_ioPos = target;
    return target;
}

int AudioDecoder::openInput(const std::string &nameHint, bool network, const char *demuxer)
{
    if (!m_av)
        return BASS_ERROR_CODEC; // FFmpeg could not be loaded; said on standard error once
    const AVInputFormat *format = demuxer ? m_av->av_find_input_format(demuxer) : nullptr;
    auto *ioBuffer = static_cast<uint8_t *>(m_av->av_malloc(kIoBufferSize));
    if (!ioBuffer)
        return BASS_ERROR_MEM;
    m_io = m_av->avio_alloc_context(ioBuffer, kIoBufferSize, 0, this, &AudioDecoder::readPacket, nullptr,
                                    &AudioDecoder::seekPacket);
    m_format = m_av->avformat_alloc_context();
    m_packet = m_av->av_packet_alloc();
    m_frame = m_av->av_frame_alloc();
    if (!m_io || !m_format || !m_packet || !m_frame) {
        if (!m_io)
            m_av->av_free(ioBuffer);
        return BASS_ERROR_MEM;
    }
    // A download must not be read to its end just to probe it (Ogg looks for its last page when it can).
    if (network)
        m_io->seekable = 0;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->io_open = &refuseNestedOpen;

    AVDictionary *options = nullptr;
    m_av->av_dict_set(&options, "format_whitelist", songDemuxers().c_str(), 0);
    // Over the network every byte read before the open returns is waiting time: look for the first
    // timestamp in the first packets only instead of fifty of them.
    if (network)
        m_av->av_dict_set(&options, "max_ts_probe", "1", 0);
    int r = m_av->avformat_open_input(&m_format, nameHint.c_str(), format, &options);
    m_av->av_dict_free(&options);
    if (r < 0)
        return BASS_ERROR_FILEFORM; // avformat_open_input has freed m_format
    return BASS_OK;
}

int AudioDecoder::findAudioStream(const AVCodec **codec)
{
    m_streamIndex = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, codec, 0);
    if (m_streamIndex == AVERROR_DECODER_NOT_FOUND)
        return BASS_ERROR_CODEC;
    if (m_streamIndex < 0 || !*codec)
        return BASS_ERROR_FILEFORM;
    return BASS_OK;
}

int AudioDecoder::open(const std::string &nameHint, bool network)
{
    const SongAudio song = findSongAudio(m_source);
    if (!song.format)
        return BASS_ERROR_FILEFORM;
    m_base = song.start;
    m_view = CoverlessView::over(m_source, m_base);
    int error = openInput(nameHint, network, song.format->demuxer);
    if (error != BASS_OK)
        return error;
    if (m_av->avformat_find_stream_info(m_format, nullptr) < 0)
        return BASS_ERROR_FILEFORM;

    const AVCodec *codec = nullptr;
    error = findAudioStream(&codec);
    if (error != BASS_OK)
        return error;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (int(i) != m_streamIndex)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    AVStream *stream = m_format->streams[m_streamIndex];
    m_codec = m_av->avcodec_alloc_context3(codec);
    if (!m_codec)
        return BASS_ERROR_MEM;
    if (m_av->avcodec_parameters_to_context(m_codec, stream->codecpar) < 0)
        return BASS_ERROR_CODEC;
    m_codec->pkt_timebase = stream->time_base;
    m_codec->thread_count = 1;
    if (m_av->avcodec_open2(m_codec, codec, nullptr) < 0)
        return BASS_ERROR_CODEC;
    m_startTs = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

    if (receiveFrame() != Next::Frame)
        return BASS_ERROR_FILEFORM;
    m_frameReady = true;
    m_rate = m_frame->sample_rate > 0 ? m_frame->sample_rate : m_codec->sample_rate;
    const int sourceChannels = m_frame->ch_layout.nb_channels;
    if (m_rate <= 0 || sourceChannels <= 0)
        return BASS_ERROR_FILEFORM;
    m_channels = std::min(sourceChannels, 2);

    m_length = lengthFrames(*m_av, m_format, stream, m_rate);
    m_formatName = m_format->iformat && m_format->iformat->name ? m_format->iformat->name : "";
    m_codecName = codec->name ? codec->name : "";
    m_outRate = m_rate;
    if (network)
        m_io->seekable = AVIO_SEEKABLE_NORMAL;
    return BASS_OK;
}

int AudioDecoder::probeLength(const std::string &nameHint, double *seconds)
{
    *seconds = 0;
    const SongAudio song = findSongAudio(m_source);
    if (!song.format)
        return BASS_ERROR_FILEFORM;
    m_base = song.start;
    m_view = CoverlessView::over(m_source, m_base);
    int error = openInput(nameHint, false, song.format->demuxer);
    if (error != BASS_OK)
        return error;

    const AVCodec *codec = nullptr;
    int rate = 0;
    bool fromHeader = false;
    if (song.mp3Rate > 0) {
        // The mp3 demuxer leaves rate and channels to the packets, so av_find_best_stream passes its
        // stream over until they are read; the frame headers proven above already told the rate.
        // Two audio streams are left to the full steps.
        int audio = -1;
        int audioStreams = 0;
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                audio = int(i);
                ++audioStreams;
            }
        }
        if (audioStreams == 1 && m_format->streams[audio]->duration != AV_NOPTS_VALUE &&
            m_format->streams[audio]->duration > 0) {
            codec = m_av->avcodec_find_decoder(m_format->streams[audio]->codecpar->codec_id);
            m_streamIndex = audio;
            rate = song.mp3Rate;
            fromHeader = codec != nullptr;
        }
    } else if (m_format->nb_streams == 1 && findAudioStream(&codec) == BASS_OK) {
        const AVCodecParameters *par = m_format->streams[m_streamIndex]->codecpar;
        rate = par->sample_rate;
        fromHeader = rate > 0 && par->ch_layout.nb_channels > 0 &&
                     lengthFrames(*m_av, m_format, m_format->streams[m_streamIndex], rate) >= 0;
    }
    if (!fromHeader) {
        // No length in the header (an mp3 without a Xing frame is measured by its bit rate, which the
        // packets tell), or a file the first bytes did not prove: the same steps as open().
        codec = nullptr;
        if (m_av->avformat_find_stream_info(m_format, nullptr) < 0)
            return BASS_ERROR_FILEFORM;
        error = findAudioStream(&codec);
        if (error != BASS_OK)
            return error;
        // open() takes the rate from the first decoded frame, which repeats the stream's.
        const AVCodecParameters *par = m_format->streams[m_streamIndex]->codecpar;
        rate = par->sample_rate;
        if (rate <= 0 || par->ch_layout.nb_channels <= 0)
            return BASS_ERROR_FILEFORM;
    }

    m_rate = rate;
    m_length = lengthFrames(*m_av, m_format, m_format->streams[m_streamIndex], rate);
    m_formatName = m_format->iformat && m_format->iformat->name ? m_format->iformat->name : "";
    m_codecName = codec->name ? codec->name : "";
    // As a stream counts it: whole frames at the source rate, 0 when the container does not know.
    if (m_length > 0)
        *seconds = double(m_length) / double(m_rate);
    return BASS_OK;
}

void AudioDecoder::setOutput(bool floatSamples, int rate)
{
    m_outFloat = floatSamples;
    m_outRate = rate > 0 ? rate : m_rate;
    m_av->swr_free(&m_swr);
    m_swrInFormat = -1;
    m_outPos = m_outAvail = 0;
}

AudioDecoder::Next AudioDecoder::receiveFrame()
{
    for (;;) {
        int r = m_av->avcodec_receive_frame(m_codec, m_frame);
        if (r == 0) {
            if (m_frame->nb_samples > 0 && m_frame->ch_layout.nb_channels > 0) {
                m_errors = 0;
                return Next::Frame;
            }
            m_av->av_frame_unref(m_frame);
            continue;
        }
        if (r == AVERROR_EOF)
            return Next::End;
        if (r != AVERROR(EAGAIN)) {
            if (++m_errors > kMaxConsecutiveErrors)
                return Next::End;
            continue;
        }
        if (m_inputDone)
            return Next::End;
        r = m_av->av_read_frame(m_format, m_packet);
        if (r < 0) {
            // End of data or a read failure: let the decoder hand out what it still holds.
            m_av->avcodec_send_packet(m_codec, nullptr);
            m_inputDone = true;
            continue;
        }
        if (m_packet->stream_index != m_streamIndex) {
            m_av->av_packet_unref(m_packet);
            continue;
        }
        r = m_av->avcodec_send_packet(m_codec, m_packet);
        m_av->av_packet_unref(m_packet);
        if (r < 0 && r != AVERROR(EAGAIN) && ++m_errors > kMaxConsecutiveErrors)
            return Next::End;
    }
}

bool AudioDecoder::configureResampler()
{
    const AVFrame *f = m_frame;
    const uint64_t mask = f->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? f->ch_layout.u.mask : 0;
    if (m_swr && m_swrInFormat == f->format && m_swrInRate == f->sample_rate &&
        m_swrInChannels == f->ch_layout.nb_channels && m_swrInMask == mask)
        return true;
    m_av->swr_free(&m_swr);
    AVChannelLayout in = layoutOf(*m_av, f->ch_layout);
    AVChannelLayout out{};
    m_av->av_channel_layout_default(&out, m_channels);
    const AVSampleFormat outFormat = m_outFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    int r = m_av->swr_alloc_set_opts2(&m_swr, &out, outFormat, m_outRate, &in, AVSampleFormat(f->format),
                                      f->sample_rate, 0, nullptr);
    m_av->av_channel_layout_uninit(&in);
    m_av->av_channel_layout_uninit(&out);
    if (r < 0 || m_av->swr_init(m_swr) < 0) {
        m_av->swr_free(&m_swr);
        return false;
    }
    m_swrInFormat = f->format;
    m_swrInRate = f->sample_rate;
    m_swrInChannels = f->ch_layout.nb_channels;
    m_swrInMask = mask;
    return true;
}

// Converts the waiting frame into m_out; drops the part before a seek target.
bool AudioDecoder::convertFrame()
{
    AVFrame *f = m_frame;
    m_frameReady = false;
    int skip = 0;
    if (m_trimPending) {
        m_trimPending = false;
        if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
            const AVStream *stream = m_format->streams[m_streamIndex];
            const int64_t first = m_av->av_rescale_q(f->best_effort_timestamp - m_startTs, stream->time_base,
                                                     AVRational{1, m_rate});
            if (first + f->nb_samples <= m_trimTarget) {
                m_trimPending = true;
                m_av->av_frame_unref(f);
                return true;
            }
            if (first < m_trimTarget)
                skip = int(m_trimTarget - first);
        }
    }
    if (!configureResampler()) {
        m_av->av_frame_unref(f);
        return false;
    }
    const int bytesPerSample = m_av->av_get_bytes_per_sample(AVSampleFormat(f->format));
    const bool planar = m_av->av_sample_fmt_is_planar(AVSampleFormat(f->format));
    const int planes = planar ? f->ch_layout.nb_channels : 1;
    const int step = bytesPerSample * (planar ? 1 : f->ch_layout.nb_channels);
    std::vector<const uint8_t *> in(static_cast<size_t>(planes));
    for (int i = 0; i < planes; ++i)
        in[size_t(i)] = f->extended_data[i] + size_t(skip) * size_t(step);
    const int inCount = f->nb_samples - skip;
    const int outBytesPerFrame = m_channels * (m_outFloat ? 4 : 2);
    const int maxOut = m_av->swr_get_out_samples(m_swr, inCount);
    if (maxOut < 0) {
        m_av->av_frame_unref(f);
        return false;
    }
    if (m_out.size() < size_t(maxOut) * size_t(outBytesPerFrame))
        m_out.resize(size_t(maxOut) * size_t(outBytesPerFrame));
    uint8_t *out = m_out.data();
    const int got = m_av->swr_convert(m_swr, &out, maxOut, in.data(), inCount);
    m_av->av_frame_unref(f);
    if (got < 0)
        return false;
    m_outPos = 0;
    m_outAvail = got;
    m_position += inCount;
    return true;
}

void AudioDecoder::flushResampler()
{
    if (!m_swr)
        return;
    const int maxOut = m_av->swr_get_out_samples(m_swr, 0);
    if (maxOut <= 0)
        return;
    const int outBytesPerFrame = m_channels * (m_outFloat ? 4 : 2);
    if (m_out.size() < size_t(maxOut) * size_t(outBytesPerFrame))
        m_out.resize(size_t(maxOut) * size_t(outBytesPerFrame));
    uint8_t *out = m_out.data();
    const int got = m_av->swr_convert(m_swr, &out, maxOut, nullptr, 0);
    m_outPos = 0;
    m_outAvail = std::max(got, 0);
}

int AudioDecoder::read(void *out, int maxFrames)
{
    if (!m_codec || maxFrames <= 0)
        return 0;
    const int outBytesPerFrame = m_channels * (m_outFloat ? 4 : 2);
    auto *dst = static_cast<uint8_t *>(out);
    int done = 0;
    while (done < maxFrames) {
        if (m_outAvail > 0) {
            const int n = std::min(m_outAvail, maxFrames - done);
            std::memcpy(dst + size_t(done) * size_t(outBytesPerFrame),
                        m_out.data() + size_t(m_outPos) * size_t(outBytesPerFrame),
                        size_t(n) * size_t(outBytesPerFrame));
            m_outPos += n;
            m_outAvail -= n;
            done += n;
            continue;
        }
        if (m_ended)
            break;
        if (!m_frameReady && receiveFrame() == Next::End) {
            flushResampler();
            m_ended = true;
            continue;
        }
        m_frameReady = true;
        convertFrame();
    }
    return done;
}

bool AudioDecoder::seek(int64_t frame)
{
    if (!m_codec)
        return false;
    const AVStream *stream = m_format->streams[m_streamIndex];
    const int64_t ts = m_av->av_rescale_q(frame, AVRational{1, m_rate}, stream->time_base) + m_startTs;
    int r = m_av->av_seek_frame(m_format, m_streamIndex, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        r = m_av->avformat_seek_file(m_format, m_streamIndex, INT64_MIN, ts, INT64_MAX, 0);
    if (r < 0)
        return false;
    m_av->avcodec_flush_buffers(m_codec);
    m_av->av_frame_unref(m_frame);
    if (m_swr) {
        m_av->swr_close(m_swr);
        m_av->swr_init(m_swr);
    }
    m_frameReady = false;
    m_inputDone = false;
    m_ended = false;
    m_errors = 0;
    m_outPos = m_outAvail = 0;
    m_trimPending = true;
    m_trimTarget = frame;
    m_position = frame;
    m_exact = frame == 0;
    return true;
}

int64_t AudioDecoder::position() const
{
    if (m_outRate <= 0)
        return m_position;
    return m_position - int64_t(m_outAvail) * m_rate / m_outRate;
}

} // namespace kvraudio
