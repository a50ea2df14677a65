#include "SongFormats.h"

#include <algorithm>
#include <iterator>

namespace kvraudio {

namespace {

enum Row
{
    MpegAudio,
    Adts,
    Ac3,
    Eac3,
    Flac,
    Ogg,
    Wav,
    Aiff,
    Asf,
    Mp4,
    WavPack,
    TrueAudio,
    Rows
};

// MPEG audio of every layer goes through FFmpeg's "mp3" demuxer. Left out: ADIF, which FFmpeg
// has no demuxer for, and formats no encoder of the supported systems makes, so that no song of
// theirs could be checked here (Musepack, Monkey's Audio, AMR).
constexpr SongFormat kFormats[Rows] = {
    {"mp3", TagLayout::Mpeg},          {"aac", TagLayout::TaggedFrames}, {"ac3", TagLayout::TaggedFrames},
    {"eac3", TagLayout::TaggedFrames}, {"flac", TagLayout::Flac},        {"ogg", TagLayout::Ogg},
    {"wav", TagLayout::Wav},           {"aiff", TagLayout::Aiff},        {"asf", TagLayout::Asf},
    {"mov", TagLayout::Mp4},           {"wv", TagLayout::WavPack},       {"tta", TagLayout::TaggedFrames},
};

} // namespace

const SongFormat *songFormatNamed(std::string_view ffmpegName)
{
    while (!ffmpegName.empty()) {
        const size_t comma = ffmpegName.find(',');
        const std::string_view name = ffmpegName.substr(0, comma);
        for (const SongFormat &format : kFormats) {
            if (name == format.demuxer)
                return &format;
        }
        if (comma == std::string_view::npos)
            break;
        ffmpegName.remove_prefix(comma + 1);
    }
    return nullptr;
}

const std::string &songDemuxers()
{
    static const std::string list = [] {
        std::string names;
        for (const SongFormat &format : kFormats) {
            if (!names.empty())
                names += ',';
            names += format.demuxer;
        }
        return names;
    }();
    return list;
}

namespace songformats {

namespace {

uint32_t bigEndian32(const uint8_t *h)
{
    return uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
}

const uint8_t *bytesOf(std::string_view bytes)
{
    return reinterpret_cast<const uint8_t *>(bytes.data());
}

// A frame's length and what the next frame of its stream must repeat; false for no frame.
using FrameReader = bool (*)(const uint8_t *, int &length, uint32_t &kind);

bool mpegFrame(const uint8_t *h, int &length, uint32_t &kind)
{
    MpegFrame frame;
    if (!readMpegFrame(h, frame))
        return false;
    length = frame.length;
    kind = frame.kind;
    return true;
}

// AAC in ADTS frames.
bool adtsFrame(const uint8_t *h, int &length, uint32_t &kind)
{
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0)
        return false;
    const int sampleIndex = (h[2] >> 2) & 0xF;
    const int header = (h[1] & 1) ? 7 : 9;
    length = (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
    if (sampleIndex > 12 || length <= header)
        return false;
    kind = uint32_t(h[1] & 0x08) << 8 | uint32_t(h[2] & 0xFC);
    return true;
}

// AC-3 (bit stream ids up to 10) and E-AC-3 (11 to 16), which FFmpeg reads with a demuxer each.
bool ac3Frame(const uint8_t *h, int &length, uint32_t &kind, bool enhanced)
{
    if (h[0] != 0x0B || h[1] != 0x77)
        return false;
    const int bsid = h[5] >> 3;
    const int rateCode = h[4] >> 6;
    if (!enhanced && bsid <= 10) {
        static constexpr short kBitRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                              192, 224, 256, 320, 384, 448, 512, 576, 640};
        const int sizeCode = h[4] & 0x3F;
        if (rateCode == 3 || sizeCode > 37)
            return false;
        const int bitRate = kBitRates[sizeCode >> 1];
        // 16-bit words of 1,536 samples at 48, 44.1 or 32 kHz; 44.1 kHz rounds, by the size code.
        const int words = rateCode == 0   ? bitRate * 2
                          : rateCode == 2 ? bitRate * 3
                                          : bitRate * 96000 / 44100 + (sizeCode & 1);
        length = 2 * words;
        kind = 0x100 | uint32_t(rateCode);
        return true;
    }
    if (enhanced && bsid > 10 && bsid <= 16) {
        if ((h[2] >> 6) == 3 || (rateCode == 3 && ((h[4] >> 4) & 3) == 3))
            return false;
        length = 2 * ((int(h[2] & 7) << 8 | h[3]) + 1);
        kind = 0x200 | uint32_t(h[4] >> 4);
        return true;
    }
    return false;
}

bool plainAc3Frame(const uint8_t *h, int &length, uint32_t &kind)
{
    return ac3Frame(h, length, kind, false);
}

bool enhancedAc3Frame(const uint8_t *h, int &length, uint32_t &kind)
{
    return ac3Frame(h, length, kind, true);
}

// Whether kFrames frames of one stream follow each other from `at`.
Match framesAt(std::string_view bytes, int64_t at, FrameReader read, int64_t headerBytes, bool whole)
{
    const uint8_t *data = bytesOf(bytes);
    const auto size = int64_t(bytes.size());
    uint32_t kind = 0;
    for (int i = 0; i < kFrames; ++i) {
        if (at + headerBytes > size)
            return whole ? Match::No : Match::Unknown;
        int length = 0;
        uint32_t frameKind = 0;
        if (!read(data + at, length, frameKind) || (i > 0 && frameKind != kind))
            return Match::No;
        kind = frameKind;
        at += length;
    }
    return Match::Yes;
}

// A container's or a stream's opening bytes: `bytes` where `mask` has an 'x' (all of them without
// a mask), and what `fits` asks of them all.
struct Signature
{
    std::string_view bytes;
    Row row;
    std::string_view mask = {};
    bool (*fits)(const uint8_t *) = nullptr;
};

using namespace std::string_view_literals;

constexpr Signature kSignatures[] = {
    {"fLaC\x00\x00\x00\x22"sv, Flac}, // STREAMINFO, more blocks after it
    {"fLaC\x80\x00\x00\x22"sv, Flac}, // STREAMINFO alone
    // A page of the first version, its header type three flags.
    {"OggS\x00."sv, Ogg, "xxxxx?", [](const uint8_t *h) { return h[5] < 8; }},
    {"RIFF....WAVE", Wav, "xxxx????xxxx"},
    {"RF64....WAVE", Wav, "xxxx????xxxx"},
    {"FORM....AIFF", Aiff, "xxxx????xxxx"},
    {"FORM....AIFC", Aiff, "xxxx????xxxx"},
    {"\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv, Asf},
    // An MPEG-4 file's first box: a size of a few whole brands, then its name.
    {"....ftyp", Mp4, "????xxxx",
     [](const uint8_t *h) {
         const uint32_t size = bigEndian32(h);
         return size >= 16 && size <= 1024 && size % 4 == 0;
     }},
    {"wvpk", WavPack},
    {"TTA1", TrueAudio},
};

Match signatureAt(std::string_view rest, const Signature &signature, bool whole)
{
    const size_t known = std::min(rest.size(), signature.bytes.size());
    for (size_t i = 0; i < known; ++i) {
        if ((signature.mask.empty() || signature.mask[i] == 'x') && rest[i] != signature.bytes[i])
            return Match::No;
    }
    if (known < signature.bytes.size())
        return whole ? Match::No : Match::Unknown;
    return !signature.fits || signature.fits(bytesOf(rest)) ? Match::Yes : Match::No;
}

// For each byte, the signatures that open with it (bit i for kSignatures[i]), and those that may
// open with any byte (an MP4 box's size); whether a run of frames may.
struct Openers
{
    uint32_t signatures[256];
    uint32_t anyByte;
    bool frames[256];
};
constexpr Openers kOpeners = [] {
    static_assert(std::size(kSignatures) <= 32);
    Openers openers{};
    openers.frames[0xFF] = openers.frames[0x0B] = true;
    for (size_t i = 0; i < std::size(kSignatures); ++i) {
        const Signature &signature = kSignatures[i];
        if (signature.mask.empty() || signature.mask[0] == 'x')
            openers.signatures[uint8_t(signature.bytes[0])] |= 1u << i;
        else
            openers.anyByte |= 1u << i;
    }
    return openers;
}();

Match either(Match a, Match b)
{
    if (a == Match::Yes || b == Match::Yes)
        return Match::Yes;
    return a == Match::Unknown || b == Match::Unknown ? Match::Unknown : Match::No;
}

} // namespace

bool readMpegFrame(const uint8_t *h, MpegFrame &frame)
{
    static constexpr short kBitRates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kSampleRates[] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int version = (h[1] >> 3) & 3;     // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = 3 - ((h[1] >> 1) & 3); // 0: I, 1: II, 2: III, 3: reserved
    const int rateIndex = h[2] >> 4;
    const int sampleIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer == 3 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    const int64_t bitRate = kBitRates[version == 3 ? 0 : 1][layer][rateIndex] * 1000;
    const int64_t sampleRate = kSampleRates[sampleIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int padding = (h[2] >> 1) & 1;
    if (layer == 0)
        frame.length = int((12 * bitRate / sampleRate + padding) * 4);
    else if (layer == 2 && version != 3)
        frame.length = int(72 * bitRate / sampleRate + padding);
    else
        frame.length = int(144 * bitRate / sampleRate + padding);
    frame.kind = bigEndian32(h) & 0xFFFE0C00;
    frame.layer = layer + 1;
    frame.sampleRate = int(sampleRate);
    return true;
}

int64_t nextOpener(std::string_view bytes, int64_t at, int64_t end)
{
    const uint8_t *data = bytesOf(bytes);
    const int64_t named = std::min(end, int64_t(bytes.size()) - 4);
    while (at < named && !kOpeners.frames[data[at]] && !kOpeners.signatures[data[at]] && data[at + 4] != 'f')
        ++at;
    return at;
}

Match audioAt(std::string_view bytes, int64_t at, bool whole, const SongFormat **format)
{
    const uint8_t *data = bytesOf(bytes);
    const auto size = int64_t(bytes.size());
    const uint8_t first = data[at];
    // A second byte that opens no header of any kind tells at once.
    const bool cut = at + 1 == size;
    struct Run
    {
        FrameReader read;
        int64_t headerBytes;
        Row row;
    };
    static constexpr Run kMpegRuns[] = {{mpegFrame, 4, MpegAudio}, {adtsFrame, 6, Adts}};
    static constexpr Run kAc3Runs[] = {{plainAc3Frame, 6, Ac3}, {enhancedAc3Frame, 6, Eac3}};
    const Run *runs = nullptr;
    if (first == 0xFF && (cut || (data[at + 1] & 0xE0) == 0xE0))
        runs = kMpegRuns;
    else if (first == 0x0B && (cut || data[at + 1] == 0x77))
        runs = kAc3Runs;
    Match match = Match::No;
    for (int i = 0; runs && i < 2; ++i) {
        const Match run = framesAt(bytes, at, runs[i].read, runs[i].headerBytes, whole);
        if (run == Match::Yes) {
            *format = &kFormats[runs[i].row];
            return Match::Yes;
        }
        match = either(match, run);
    }
    uint32_t signatures = kOpeners.signatures[first];
    if (at + 4 >= size || data[at + 4] == 'f')
        signatures |= kOpeners.anyByte;
    for (size_t i = 0; signatures != 0; ++i, signatures >>= 1) {
        if (!(signatures & 1))
            continue;
        const Match opened = signatureAt(bytes.substr(size_t(at)), kSignatures[i], whole);
        if (opened == Match::Yes) {
            *format = &kFormats[kSignatures[i].row];
            return Match::Yes;
        }
        match = either(match, opened);
    }
    return match;
}

} // namespace songformats

} // namespace kvraudio
