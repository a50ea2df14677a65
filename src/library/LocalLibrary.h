#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class WgtLocalAllSong;
class WgtLocalDir;
class WgtLocalLists;
class WgtLocalSinger;
struct _tag_localsonginfo_;

// The local library: the owner of every library song and the one road by which songs reach and
// leave the four library pages, so each song shows the same on all of them.
//
// Songs arrive by hand-over (handOver, the main window's refreshLocalWgts): a producer (the library
// file at start, an import, a finished download, a streamed song whose cache copy is complete)
// appends new records to g_listLocalSongs and calls it. Duplicates of listed songs and songs lying
// in the play-cache folder are freed and taken out of the list; the pages take the rest, which the
// library owns from then on and which stay in the list for the producer to see what was kept (it
// then empties the list without freeing).
//
// Songs leave by flag (purgeRemoved, the main window's updateLocalWgtsCounts): a removal sets the
// record's removed flag and every page drops its rows. The record itself stays until the library is
// destroyed, after the pages, so no page or download row can hold a freed record.
//
// GUI thread only.
class LocalLibrary
{
public:
    // The pages are not owned and must be destroyed before the library.
    LocalLibrary(WgtLocalAllSong *allSongs, WgtLocalSinger *singers, WgtLocalLists *albums,
                 WgtLocalDir *folders);
    ~LocalLibrary();
    LocalLibrary(const LocalLibrary &) = delete;
    LocalLibrary &operator=(const LocalLibrary &) = delete;

    void handOver();
    void purgeRemoved();
    // Every listed song by path (the last of equal paths wins).
    void markRowRecord(QHash<QString, _tag_localsonginfo_ *> &table) const;

    // Songs owned, removed ones included.
    int ownedCount() const { return int(m_songs.size()); }

private:
    WgtLocalAllSong *m_pAllSongs;
    WgtLocalSinger *m_pSingers;
    WgtLocalLists *m_pAlbums;
    WgtLocalDir *m_pFolders;
    std::vector<std::unique_ptr<_tag_localsonginfo_>> m_songs;
};
