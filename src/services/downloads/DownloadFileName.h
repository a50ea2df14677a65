#pragma once

#include <QString>

// The name a downloaded song is saved under, in the format the user chose (g_nDownNameFormat: 1
// "title - singer", 2 "title", 0 and any other value "singer - title"). The download list queues
// and starts its rows under it, so every page that looks for a song's downloaded file asks here:
// a lookup built from the raw texts misses the file once the format is not 0 or the title holds
// a character that g_safeFileName replaces ("/").

// The name as the downloader is handed it ("歌手 - 歌名.mp3"). httpDown makes it safe itself and
// finds the streamed-song cache copy by its raw stem, so it must not be made safe here.
QString g_downloadNameOf(const QString &title, const QString &artist);
// The file name the download lands under: that name made safe (g_safeFileName).
QString g_downloadFileName(const QString &title, const QString &artist);
// The downloaded file of the song in downDir (with or without a trailing "/"); empty when downDir
// is empty.
QString g_downloadedFilePath(const QString &downDir, const QString &title, const QString &artist);
