#pragma once

#include "services/core/EncipheredFile.h"

#include <QString>

class SimpleCrypt;

// The lyric files: one per song in the lyric folder, named by g_lyricFilePath. A file's whole
// content is the base64 cipher text of the lyric's UTF-8 bytes, enciphered with g_crypt (the
// cipher text of EncipheredFile.h). The base64 text is plain ASCII, so the files that earlier
// versions wrote as local 8-bit text or as UTF-8 hold the same bytes and read the same. Both the
// song-information answer and the lyric search store through the one writer, and the lyrics are
// read through the one reader, so what one stores the other reads.
//
// Threads: any, with a crypt of the caller's (a copy of g_crypt off the GUI thread).

// The most bytes a lyric file, and the text deciphered from it, may hold.
inline constexpr qint64 kMaxLyricBytes = 2000000;

// Stores the lyric text at path, making the folder when it is missing. A file already at path is
// never replaced: the lyric there stays. True when a lyric file is at path afterwards (stored now
// or there before). False, with nothing written, for an empty text, a text or a cipher text above
// kMaxLyricBytes (the reader would refuse it), or a file that cannot be written; errorText (when
// given) then says why.
bool g_storeLyricFile(const QString &path, const QString &text, SimpleCrypt &crypt,
                      QString *errorText = nullptr);

// Reads and deciphers the lyric file at path (g_readEncipheredFile with the lyric bound). A
// deciphered text above kMaxLyricBytes is TooLarge, like a file above it.
[[nodiscard]] EncipheredFileContent g_readLyricFile(const QString &path, SimpleCrypt &crypt);
