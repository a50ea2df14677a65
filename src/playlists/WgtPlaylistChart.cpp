/*
 * Runs the most-played page: each song the play queue finishes is matched against the rows by the
 * shared history recording, with local songs equal by file path alone. A matched row gains one
 * play where it stands. A new song comes in at the top with a count of 1, and a download is
 * skipped when its file already exists.
 */
#include "playlists/WgtPlaylistChart.h"

#include "playlists/PlaylistSongInfo.h"
#include "playlists/kvrListView.h"
#include "services/core/DailyLog.h"
#include "services/core/SongConstants.h"
#include "services/downloads/DownloadFileName.h"
#include "services/seams/FolderSeam.h"

#include <QFileInfo>
#include <QStandardItemModel>

WgtPlaylistChart::WgtPlaylistChart(QWidget *parent)
    : WgtPlaylistHistory({kChartList, PlayingListId::kMostPlayed, 7, "WgtPlaylistChart", tr("  我最常听"),
                          tr("播放次数"), 3},
                         parent)
{
}

void WgtPlaylistChart::addPlayCount(const QStandardItem *queueItem)
{
    g_guarded("void __thiscall WgtPlaylistChart::addPlayCount(class QStandardItem *)",
              [&] { recordPlayedSong(queueItem); });
}

bool WgtPlaylistChart::sameSong(const _tag_playlistsonginfo_ &row, const _tag_playlistsonginfo_ &played) const
{
    return row.filePath == played.filePath;
}

bool WgtPlaylistChart::recordKnownRow(int nRow)
{
    // The count grows in place and only that row repaints. Returning true tells recordPlayedSong
    // to insert nothing, so the row keeps its position.
    if (_tag_playlistsonginfo_ *info = g_songInfo(model()->item(nRow))) {
        ++info->count;
        listView()->update(model()->index(nRow, 0));
    }
    return true;
}

void WgtPlaylistChart::aboutToPlayRow(_tag_playlistsonginfo_ *info)
{
    // recordPlayedSong records nothing while this list is the playing one, so a row played from
    // here gains its play at this point instead.
    ++info->count;
}

void WgtPlaylistChart::downloadRow(const _tag_playlistsonginfo_ &info)
{
    // A song whose file already sits in the download folder, under its title-and-artist name, is
    // not fetched again.
    if (QFileInfo::exists(g_downloadedFilePath(g_folderSeam()->getDownDir(), info.title, info.artist)))
        return;
    WgtPlaylistBase::downloadRow(info);
}
