#include "services/downloads/DownloadFileName.h"

#include "services/core/Globals.h"
#include "services/core/SafeFileName.h"
#include "services/core/SongCachePaths.h"

namespace {

const QString kExtension = QStringLiteral(".mp3");

QString stemOf(const QString &title, const QString &artist)
{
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
