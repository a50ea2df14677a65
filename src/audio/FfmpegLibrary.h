#pragma once

// FFmpeg's demuxers, decoders and resampler, loaded when the layer first opens a song rather than
// when the program starts. Through its codecs FFmpeg brings about a hundred further libraries
// (some with megabytes of writable tables); loaded at start they would be mapped and relocated
// before the player's window shows, and in every program that links the layer without ever
// decoding (most of the engine's tests). The declarations still come from FFmpeg's own headers,
// so a call through this table is checked exactly as a direct call would be.
//
// Thread use: `instance()` may be called from any thread; the first call loads, later calls
// return the same table, which is never changed after it is filled.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace kvraudio {

// Every FFmpeg function the layer calls.
#define KVR_FFMPEG_FUNCTIONS(X)                                                                              \
    X(av_channel_layout_copy)                                                                                \
    X(av_channel_layout_default)                                                                             \
    X(av_channel_layout_uninit)                                                                              \
    X(av_dict_free)                                                                                          \
    X(av_dict_set)                                                                                           \
    X(av_find_best_stream)                                                                                   \
    X(av_find_input_format)                                                                                  \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_unref)                                                                                        \
    X(av_free)                                                                                               \
    X(av_freep)                                                                                              \
    X(av_get_bytes_per_sample)                                                                               \
    X(av_log_set_level)                                                                                      \
    X(av_malloc)                                                                                             \
    X(av_max_alloc)                                                                                          \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_read_frame)                                                                                         \
    X(av_rescale)                                                                                            \
    X(av_rescale_q)                                                                                          \
    X(av_sample_fmt_is_planar)                                                                               \
    X(av_seek_frame)                                                                                         \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_alloc_context)                                                                                \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_open_input)                                                                                   \
    X(avformat_seek_file)                                                                                    \
    X(avio_alloc_context)                                                                                    \
    X(avio_context_free)                                                                                     \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_close)                                                                                             \
    X(swr_convert)                                                                                           \
    X(swr_free)                                                                                              \
    X(swr_get_out_samples)                                                                                   \
    X(swr_init)

struct FfmpegLibrary
{
#define KVR_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    KVR_FFMPEG_FUNCTIONS(KVR_FFMPEG_MEMBER)
#undef KVR_FFMPEG_MEMBER

    // The loaded table, or null when a library or one of its functions is missing; the first
    // failure is written to standard error, and every later call answers null again.
    static const FfmpegLibrary *instance();
};

} // namespace kvraudio
