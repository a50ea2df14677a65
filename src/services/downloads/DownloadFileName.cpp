/*
 * Builds the name a downloaded song is saved under from its title and singer, in the order
 * g_nDownNameFormat picks, and reads the two back out of such a name. stemOf holds that order: the
 * raw name, the safe file name and the full path all go through it. g_namesOfDownloadName reverses
 * it for formats 0 and 1.
 */
#include "services/downloads/DownloadFileName.h"

#include "services/core/Globals.h"
#include "services/core/SafeFileName.h"
#include "services/core/SongCachePaths.h"

namespace {

const QString kExtension = QStringLiteral(".mp3");

QString stemOf(const QString &title, const QString &artist)
{
    // Title "Yesterday", singer "Beatles": 1 gives "Yesterday - Beatles", 2 gives "Yesterday", and
    // 0 or any other value gives "Beatles - Yesterday".
    switch (g_nDownNameFormat) {
    case 1:
        return title + QLatin1String(" - ") + artist;
    case 2:
        return title;
    default:
        return artist + QLatin1String(" - ") + title;
    }
}

} // namespace

QString g_downloadNameOf(const QString &title, const QString &artist)
{
    return stemOf(title, artist) + kExtension;
}

QString g_downloadFileName(const QString &title, const QString &artist)
{
    return g_safeFileName(stemOf(title, artist), kExtension);
}

QString g_downloadedFilePath(const QString &downDir, const QString &title, const QString &artist)
{
    return g_joinPath(downDir, g_downloadFileName(title, artist));
}

bool g_namesOfDownloadName(const QString &fileName, int format, QString &title, QString &artist)
{
    if (format == 2)
        return false;
    QString stem = fileName;
    // The match ignores case, so "x.MP3" loses its extension too; any other extension stays in the
    // stem.
    if (stem.endsWith(kExtension, Qt::CaseInsensitive))
        stem.chop(kExtension.size());
    // A title holds a " - " more often than a singer's name: "title - singer" is cut at the last.
    const QLatin1String separator(" - ");
    // For "A - B - C", format 0 cuts at the first separator (singer "A", title "B - C"), and
    // format 1 cuts at the last (title "A - B", singer "C").
    const qsizetype at = format == 1 ? stem.lastIndexOf(separator) : stem.indexOf(separator);
    if (at < 0)
        return false;
    const QString first = stem.left(at).trimmed();
    const QString second = stem.mid(at + separator.size()).trimmed();
    // A name such as " - x" leaves one side empty, so it fails and title and artist stay
    // untouched.
    if (first.isEmpty() || second.isEmpty())
        return false;
    title = format == 1 ? first : second;
    artist = format == 1 ? second : first;
    return true;
}

void g_nameDownloadedSong(const QString &knownTitle, const QString &knownArtist, QString &title,
                          QString &artist)
{
    // A blank or whitespace-only known value keeps what the file gave.
    if (!knownTitle.trimmed().isEmpty())
        title = knownTitle;
    if (!knownArtist.trimmed().isEmpty())
        artist = knownArtist;
}
