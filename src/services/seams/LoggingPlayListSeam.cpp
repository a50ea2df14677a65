/*
 * Implements the play-list seam as empty lists: every lookup answers that there is no song, no row
 * and no name, and every update changes nothing, so the services run with nothing to play.
 */
#include "services/seams/LoggingPlayListSeam.h"

#include "services/core/LogCategories.h"

#include <QDebug>

void LoggingPlayListSeam::getNextSongandSelIt(int nListId, spis &s)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nListId;
    // An empty filePath is how the caller learns there is no next song; the other fields of s keep
    // what they held.
    s.filePath.clear();
}

bool LoggingPlayListSeam::getRealNextSongandSelIt(int nListId, spis &)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nListId;
    // Returns false and leaves s untouched, meaning list nListId has no next song; the
    // previous-song lookup below answers the same way.
    return false;
}

bool LoggingPlayListSeam::getRealPrevSongandSelIt(int nListId, spis &)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nListId;
    return false;
}

void LoggingPlayListSeam::dealWithWrong(int nListId, int nReason)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nListId << nReason;
}

int LoggingPlayListSeam::rowCount(int nListId)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nListId;
    return 0;
}

QString LoggingPlayListSeam::changePLCurPlayingNetSong(int nListId, const QString &id, const QString &path,
                                                       const QString &duration, const QString &size,
                                                       const QString &picture)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nListId << id << path << duration << size << picture;
    // Returns an empty string; no row of the list is changed.
    return QString();
}

void LoggingPlayListSeam::changePLCurPlayingNetSongDur(int nListId, QString &sDur, const QString &sLocalSong)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nListId << sDur << sLocalSong;
}

void LoggingPlayListSeam::closeCurDisplayingEditor()
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO;
}

void LoggingPlayListSeam::clearCurPlayingRow(int nListId)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << nListId;
}

int LoggingPlayListSeam::playQueueRowCount()
{
    // Zero rows, so no row index passed to the three accessors below refers to a real row; they
    // answer empty strings or do nothing.
    return 0;
}

QString LoggingPlayListSeam::playQueueRowId(int)
{
    return QString();
}

QString LoggingPlayListSeam::playQueueRowAlbum(int)
{
    return QString();
}

void LoggingPlayListSeam::setPlayQueueRowAlbum(int row, const QString &album)
{
    qCDebug(lcSeams).noquote() << Q_FUNC_INFO << row << album;
}
