#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvraudio {

// The formats the player plays, in one table that the song check (what a download or a cached
// file is), the decoder (which demuxer reads it) and the tag reader (which of TagLib's file types
// holds its titles) all read: a format the check takes is one the decoder opens and the tag reader
// reads, and nothing else is a song. Each row was checked against the FFmpeg and TagLib of the
// supported systems with files the `ffmpeg` command makes.
//
// Plain C++ over bytes, no Qt: the audio layer and the check above it share it.
enum class TagLayout
{
    Mpeg,         // ID3v2 at the start, APE and ID3v1 at the end
    TaggedFrames, // a raw stream: ID3v2 at the start, APE or ID3v1 at the end
    Asf,
    Wav,
    Aiff,
    Ogg, // which of TagLib's Ogg files follows from the codec
    Flac,
    Mp4,
    WavPack
};

struct SongFormat
{
    const char *demuxer; // FFmpeg's name of the demuxer that reads it
    TagLayout tags;
};

// The row whose demuxer is `ffmpegName` or one of its comma-separated names ("mov,mp4,m4a,..."
// is the name FFmpeg gives the MPEG-4 demuxer); null for a format the player does not play.
const SongFormat *songFormatNamed(std::string_view ffmpegName);

// Every demuxer of the table, comma-separated, as FFmpeg's format_whitelist takes them.
const std::string &songDemuxers();

namespace songformats {

// Whether some bytes match: yes, no, or the bytes end before they tell.
enum class Match
{
    No,
    Yes,
    Unknown
};

// An MPEG audio frame's header (MPEG-1, 2 and 2.5, layers I to III), read as FFmpeg's mpegaudio
// code reads it. Free format (no bit rate) is left out: its length is not in the header.
struct MpegFrame
{
    int length = 0;     // bytes, header included
    uint32_t kind = 0;  // what every frame of one stream repeats: version, layer and sampling rate
    int layer = 0;      // 1 to 3
    int sampleRate = 0; // Hz
};
bool readMpegFrame(const uint8_t *header4, MpegFrame &frame);

// How many frames of one stream in a row make a run that proves the stream: two chained frames
// are what FFmpeg takes, one more keeps a page's stray bytes that pass for a header or two from
// making a song.
constexpr int kFrames = 3;
// The longest frame any recogniser follows (an ADTS frame's 8,191 bytes) with room for a header.
constexpr int64_t kLongestFrame = 8192;
// What a verdict on audio that starts at some place may look at past that place: the frames that
// prove a run (two of the longest and the third header), or a container's opening bytes.
constexpr int64_t kAudioProof = 2 * kLongestFrame + 16;

// Whether audio of a format in the table starts at `at`: a run of frames or a container's
// header. `whole`: nothing more follows the bytes. On Yes, `format` is its row.
Match audioAt(std::string_view bytes, int64_t at, bool whole, const SongFormat **format);
// The first place from `at` on, and before `end`, where audio may start: the bytes before it
// open no format at a glance.
int64_t nextOpener(std::string_view bytes, int64_t at, int64_t end);

} // namespace songformats

} // namespace kvraudio
