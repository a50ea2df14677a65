/*
 * Runs the recently played page: each song the queue finishes goes through the shared history
 * recording. A local row matches only when both its file path and byte size agree.
 */
#include "playlists/WgtPlaylistRecent.h"

#include "playlists/PlaylistSongInfo.h"
#include "services/core/DailyLog.h"
#include "services/core/SongConstants.h"

WgtPlaylistRecent::WgtPlaylistRecent(QWidget *parent)
    : WgtPlaylistHistory({kRecentList, PlayingListId::kRecentlyPlayed, 6, "WgtPlaylistRecent",
                          tr("  我听过的"), tr("时长"), 2},
                         parent)
{
}

void WgtPlaylistRecent::addPlayedSong(const QStandardItem *queueItem)
{
    g_guarded("void __thiscall WgtPlaylistRecent::addPlayedSong(class QStandardItem *)",
              [&] { recordPlayedSong(queueItem); });
}

bool WgtPlaylistRecent::sameSong(const _tag_playlistsonginfo_ &row,
                                 const _tag_playlistsonginfo_ &played) const
{
    // A file at the same path but of another size counts as a different song and gets a row of its
    // own.
    return row.filePath == played.filePath && row.bytesize == played.bytesize;
}
