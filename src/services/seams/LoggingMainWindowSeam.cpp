/*
 * Implements the window seam that stands in while no main window is installed: each operation
 * writes one debug line under lcSeams, with its function signature and arguments and strings
 * unquoted, and returns without touching any widget. Only refreshLocalWgts changes state, by
 * freeing the library records, and only execMessageBox returns a value.
 */
#include "services/seams/LoggingMainWindowSeam.h"

#include "services/core/LocalSongInfo.h"
#include "services/core/LogCategories.h"

#include <QDebug>

void LoggingMainWindowSeam::showHint(const QString &text)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << text;
}

// Returns 0 for every button type; for a yes/no box (type 0) that reads as the answer no, so a
// caller asking for confirmation takes the declining path.
int LoggingMainWindowSeam::execMessageBox(const QString &title, const QString &text, int buttonType)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << title << text << buttonType;
    return 0;
}

void LoggingMainWindowSeam::execDialog(const QString &title, const QString &text)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << title << text;
}

void LoggingMainWindowSeam::showCriticalMessage(const QString &title, const QString &text)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << title << text;
}

void LoggingMainWindowSeam::updatePreURL()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingMainWindowSeam::retryRequestNetList()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingMainWindowSeam::syncFavList()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingMainWindowSeam::cleanFavAfterLogout()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingMainWindowSeam::enableSyncFavButton()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingMainWindowSeam::setOnlineCount(const QString &text, const QString &toolTip)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << text << toolTip;
}

void LoggingMainWindowSeam::clickNextButton()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

// Only the two images' sizes are logged, not their pixels.
void LoggingMainWindowSeam::showAlbumPictures(const QImage &pic50, const QImage &pic70)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << pic50.size() << pic70.size();
}

void LoggingMainWindowSeam::pictureIndexesRead()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingMainWindowSeam::showUserPicture(const QImage &picture)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << picture.size();
}

// Only the channel count is logged; no channel row is built.
void LoggingMainWindowSeam::setRadioChannels(const QList<FmChannelInfo> &channels)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << channels.size();
}

void LoggingMainWindowSeam::changeNetplayStatus(int nStatus, const QString &s)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nStatus << s;
}

void LoggingMainWindowSeam::dealWithPlayStarted()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingMainWindowSeam::resetPlayingInfo()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingMainWindowSeam::DisableSth(bool bAutoEnable)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << bAutoEnable;
}

void LoggingMainWindowSeam::stopElapsedTimer()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

// sDur is left as it came in, so the caller keeps the duration text it already had; the cached
// file's length is never read here.
void LoggingMainWindowSeam::changeCurPlayingNetSongDur(QString &sDur, const QString &sLocalSong)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << sDur << sLocalSong;
}

void LoggingMainWindowSeam::setLoveBtnState(quint32 id)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << id;
}

void LoggingMainWindowSeam::refreshLocalWgts()
{
    // The count is logged before the records are freed, so the line shows how many were released.
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << g_listLocalSongs.size();
    // Without library pages nobody takes the records over. The list is emptied here too, so no
    // caller can link to a record that is gone.
    qDeleteAll(g_listLocalSongs);
    g_listLocalSongs.clear();
}

void LoggingMainWindowSeam::updateLocalWgtsCounts()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

// The table is left unchanged, so a caller that links rows through it finds only the entries it
// put there itself.
void LoggingMainWindowSeam::forwardToLocalAllSong(QHash<QString, _tag_localsonginfo_ *> &table)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << table.size();
}

void LoggingMainWindowSeam::hideSliderTimeHint()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

// Only logs the reason; no signal is emitted here, so nothing reaches StartPlayNextSong through
// this seam.
void LoggingMainWindowSeam::songPlayStopped(int nReason)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nReason;
}
