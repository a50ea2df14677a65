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

// The title and singer a song the player downloaded enters the library with: those it was
// downloaded as (its download record: knownTitle, knownArtist), where it has them, over what its
// file's name and tags gave (title, artist). The name holds them in the order of the naming format
// the file was written under, which the library's rule for file names cannot know.
void g_nameDownloadedSong(const QString &knownTitle, const QString &knownArtist, QString &title,
                          QString &artist);
// The title and singer the name of a file in the download folder holds under a naming format
// (g_nDownNameFormat's values), for a downloaded file whose record is gone: false, with title and
// artist untouched, for the format without a singer or a name not in the format's form.
bool g_namesOfDownloadName(const QString &fileName, int format, QString &title, QString &artist);
