#pragma once

// A song's bytes for tests that need a song rather than a sound: MPEG-1 layer III frames
// (128 kbit/s, 44.1 kHz, 417 bytes each), as the song check and the decoder find a song's audio,
// the last one cut by the size. The bytes past each header differ with the seed and all have
// their high bit set, so none of them reads as text, a tag or markup, wherever a test cuts them.

#include <QByteArray>
#include <QRandomGenerator>

inline QByteArray frameSong(qsizetype size, quint32 seed)
{
    static constexpr char kHeader[] = "\xFF\xFB\x90\x64";
    constexpr qsizetype kFrameBytes = 417;
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i) {
        const qsizetype inFrame = i % kFrameBytes;
        bytes[i] = inFrame < 4 ? kHeader[inFrame] : char(0x80 | generator.bounded(0x80));
    }
    return bytes;
}
