#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QTimer;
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
// appends new records to g_listLocalSongs and calls it. Duplicates of the library's songs and songs
// lying in the play-cache folder are freed and taken out of the list; the library owns the rest
// from then on, and they stay in the list for the producer to see what was kept (it then empties
// the list without freeing).
//
// The pages take a hand-over of up to kSongsPerTurn songs at once. A larger one (an import of
// thousands) reaches them kSongsPerTurn songs a turn of the event loop, behind any songs still on
// their way, so the window never stalls on it; the library file at start, read before the window
// shows, is taken whole. Songs on their way are library songs all the same: they count as
// duplicates for later hand-overs, they fill the download page's table (markRowRecord), and the
// album page counts and saves them (WgtLocalLists::setSongsOnTheWay). One removed meanwhile never
// reaches a page.
//
// Songs leave by flag (purgeRemoved, the main window's updateLocalWgtsCounts): a removal sets the
// record's removed flag and every page drops its rows. The record itself stays until the library is
// destroyed, after the pages, so no page or download row can hold a freed record.
//
// GUI thread only.
class LocalLibrary
{
public:
    static constexpr int kSongsPerTurn = 500;

    // The pages are not owned and must be destroyed before the library.
    LocalLibrary(WgtLocalAllSong *allSongs, WgtLocalSinger *singers, WgtLocalLists *albums,
                 WgtLocalDir *folders);
    ~LocalLibrary();
    LocalLibrary(const LocalLibrary &) = delete;
    LocalLibrary &operator=(const LocalLibrary &) = delete;

    void handOver();
    void purgeRemoved();
    // Every library song by path (the last of equal paths wins), those on their way included.
    void markRowRecord(QHash<QString, _tag_localsonginfo_ *> &table) const;

    // Songs owned, removed ones included.
    int ownedCount() const { return int(m_songs.size()); }
    // The songs on their way to the pages, in arrival order, without removed ones.
    QList<_tag_localsonginfo_ *> songsOnTheWay() const;

private:
    void takeTurn();
    void feedPages(const QList<_tag_localsonginfo_ *> &songs);

    QPointer<WgtLocalAllSong> m_pAllSongs;
    QPointer<WgtLocalSinger> m_pSingers;
    QPointer<WgtLocalLists> m_pAlbums;
    QPointer<WgtLocalDir> m_pFolders;
    std::vector<std::unique_ptr<_tag_localsonginfo_>> m_songs;
    QList<_tag_localsonginfo_ *> m_onTheWay;
    std::unique_ptr<QTimer> m_pTurns;
};
