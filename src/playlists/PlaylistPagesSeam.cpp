/*
 * Forwards each list call of the engine to the song-list page that WgtPlaylistBase::forListId
 * finds for the list id, and answers as for an empty list when there is none: a cleared file path,
 * false, zero rows or an empty string. The play-queue calls look the queue page up again on each
 * call through PlayingListId::kPlayQueue, and read or change the song record of a row of its model
 * in place.
 */
#include "playlists/PlaylistPagesSeam.h"

#include "playlists/PlaylistSongInfo.h"
#include "playlists/WgtPlaylistBase.h"
#include "playlists/kvrListView.h"
#include "services/core/SongConstants.h"

#include <QStandardItemModel>

namespace {

WgtPlaylistBase *queue()
{
    return WgtPlaylistBase::forListId(PlayingListId::kPlayQueue);
}

// The record of a queue row, or null when there is no queue page; the row is handed to the model's
// item() without a range check here.
_tag_playlistsonginfo_ *queueRow(int row)
{
    WgtPlaylistBase *page = queue();
    return page ? g_songInfo(page->model()->item(row)) : nullptr;
}

} // namespace

// With no page, s.filePath is cleared, so the caller sees no next song.
void PlaylistPagesSeam::getNextSongandSelIt(int nListId, spis &s)
{
    if (WgtPlaylistBase *page = WgtPlaylistBase::forListId(nListId))
        page->getNextSongandSelIt(s);
    else
        s.filePath.clear();
}

bool PlaylistPagesSeam::getRealNextSongandSelIt(int nListId, spis &s)
{
    WgtPlaylistBase *page = WgtPlaylistBase::forListId(nListId);
    return page && page->getRealNextSongandSelIt(s);
}

bool PlaylistPagesSeam::getRealPrevSongandSelIt(int nListId, spis &s)
{
    WgtPlaylistBase *page = WgtPlaylistBase::forListId(nListId);
    return page && page->getRealPrevSongandSelIt(s);
}

void PlaylistPagesSeam::dealWithWrong(int nListId, int nReason)
{
    if (WgtPlaylistBase *page = WgtPlaylistBase::forListId(nListId))
        page->dealWithWrong(nReason);
}

int PlaylistPagesSeam::rowCount(int nListId)
{
    WgtPlaylistBase *page = WgtPlaylistBase::forListId(nListId);
    return page ? page->rowCount() : 0;
}

QString PlaylistPagesSeam::changePLCurPlayingNetSong(int nListId, const QString &id, const QString &path,
                                                     const QString &duration, const QString &size,
                                                     const QString &picture)
{
    WgtPlaylistBase *page = WgtPlaylistBase::forListId(nListId);
    return page ? page->changePLCurPlayingNetSong(id, path, duration, size, picture) : QString();
}

void PlaylistPagesSeam::changePLCurPlayingNetSongDur(int nListId, QString &sDur, const QString &sLocalSong)
{
    if (WgtPlaylistBase *page = WgtPlaylistBase::forListId(nListId))
        page->changePLCurPlayingNetSongDur(sDur, sLocalSong);
}

void PlaylistPagesSeam::closeCurDisplayingEditor()
{
    if (WgtPlaylistBase *page = queue())
        page->clearCurPlayingRow();
}

void PlaylistPagesSeam::clearCurPlayingRow(int nListId)
{
    if (WgtPlaylistBase *page = WgtPlaylistBase::forListId(nListId))
        page->clearCurPlayingRow();
}

int PlaylistPagesSeam::playQueueRowCount()
{
    WgtPlaylistBase *page = queue();
    return page ? page->rowCount() : 0;
}

QString PlaylistPagesSeam::playQueueRowId(int row)
{
    const _tag_playlistsonginfo_ *info = queueRow(row);
    return info ? info->id : QString();
}

QString PlaylistPagesSeam::playQueueRowAlbum(int row)
{
    const _tag_playlistsonginfo_ *info = queueRow(row);
    return info ? info->sAlbumName : QString();
}

void PlaylistPagesSeam::setPlayQueueRowAlbum(int row, const QString &album)
{
    // queue() is looked up again below; it cannot be null there, as queueRow has just found the
    // page.
    if (_tag_playlistsonginfo_ *info = queueRow(row)) {
        info->sAlbumName = album;
        // The record changes behind the model's back, so the view is asked to repaint the row's
        // first column to show the new album.
        queue()->listView()->update(queue()->model()->index(row, 0));
    }
}
