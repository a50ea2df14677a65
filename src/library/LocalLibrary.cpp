/*
 * Takes the songs newly placed in g_listLocalSongs, drops play-cache files and paths already held,
 * keeps the rest in m_songs, and feeds them to the four library pages. Feeding happens either at
 * once or in turns of kSongsPerTurn, driven by a zero-interval single-shot timer so events run
 * between turns. m_onTheWay holds songs accepted but not yet fed. The albums page can read them
 * through the callback set here, and markRowRecord adds them to the duplicate table. purgeRemoved
 * asks each page to drop its flagged songs.
 */
#include "library/LocalLibrary.h"

#include "library/LibraryLog.h"
#include "library/LocalListFile.h"
#include "library/WgtLocalAllSong.h"
#include "library/WgtLocalDir.h"
#include "library/WgtLocalLists.h"
#include "library/WgtLocalSinger.h"
#include "services/core/LocalSongInfo.h"
#include "services/folders/CDManager.h"

#include <QTimer>

#include <algorithm>

LocalLibrary::LocalLibrary(WgtLocalAllSong *allSongs, WgtLocalSinger *singers, WgtLocalLists *albums,
                           WgtLocalDir *folders)
    : m_pAllSongs(allSongs)
    , m_pSingers(singers)
    , m_pAlbums(albums)
    , m_pFolders(folders)
    , m_pTurns(std::make_unique<QTimer>())
{
    m_pTurns->setSingleShot(true);
    m_pTurns->setInterval(0);
    // The timer itself is the connection's context object, so the connection ends with the timer.
    QObject::connect(m_pTurns.get(), &QTimer::timeout, m_pTurns.get(), [this] { takeTurn(); });
    m_pAlbums->setSongsOnTheWay([this] { return songsOnTheWay(); });
}

LocalLibrary::~LocalLibrary()
{
    // The callback is taken back so the albums page cannot call into a library that is gone.
    if (m_pAlbums)
        m_pAlbums->setSongsOnTheWay({});
}

QList<_tag_localsonginfo_ *> LocalLibrary::songsOnTheWay() const
{
    QList<_tag_localsonginfo_ *> songs;
    songs.reserve(m_onTheWay.size());
    for (_tag_localsonginfo_ *song : m_onTheWay) {
        if (!song->bDeleted)
            songs.append(song);
    }
    return songs;
}

void LocalLibrary::handOver()
{
    // A new song whose path, as text, the library holds already is a duplicate; new songs are not
    // compared with each other. No page shows a song of the play cache; such a record would belong
    // to nobody.
    QHash<QString, _tag_localsonginfo_ *> held;
    // Paths already held come from the all-songs page plus the songs still waiting.
    markRowRecord(held);
    const QString cache = CD_MANAGER ? CD_MANAGER->getCacheDir() : QString();
    // The loop walks backwards so removeAt does not skip the next song; each rejected record is
    // deleted here.
    for (qsizetype i = g_listLocalSongs.size() - 1; i >= 0; --i) {
        _tag_localsonginfo_ *song = g_listLocalSongs.at(i);
        const bool cached = LocalListFile::isInCacheFolder(song->filepathname, cache);
        if (cached)
            qCDebug(lcLibrary).noquote() << "----临时歌曲，不加入列表 filePath:" << song->filepathname;
        if (cached || held.contains(song->filepathname)) {
            g_listLocalSongs.removeAt(i);
            delete song;
        }
    }
    if (g_listLocalSongs.isEmpty())
        return;
    m_songs.reserve(m_songs.size() + size_t(g_listLocalSongs.size()));
    for (_tag_localsonginfo_ *song : std::as_const(g_listLocalSongs))
        m_songs.emplace_back(song);
    // A small batch, or one loaded from the library file, goes in whole. This happens only while
    // nothing waits; otherwise it queues behind the waiting songs so their order is kept.
    const bool whole = g_listLocalSongs.size() <= kSongsPerTurn || m_pAlbums->loadingLibraryFile();
    if (m_onTheWay.isEmpty() && whole) {
        feedPages(g_listLocalSongs);
        return;
    }
    // A non-empty queue means a turn is already due, so only the hand-over that starts the queue
    // runs the first turn itself.
    const bool turnPlanned = !m_onTheWay.isEmpty();
    m_onTheWay.append(g_listLocalSongs);
    if (!turnPlanned)
        takeTurn();
}

void LocalLibrary::takeTurn()
{
    // Pages gone before the library (the window's end) take nothing more.
    if (!m_pAllSongs || !m_pSingers || !m_pAlbums || !m_pFolders) {
        m_onTheWay.clear();
        return;
    }
    // Waiting songs numbering 2.5 × kSongsPerTurn go in three turns: kSongsPerTurn, kSongsPerTurn,
    // then half that.
    const qsizetype count = std::min<qsizetype>(m_onTheWay.size(), kSongsPerTurn);
    QList<_tag_localsonginfo_ *> turn;
    turn.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (!m_onTheWay.at(i)->bDeleted)
            turn.append(m_onTheWay.at(i));
    }
    // Songs flagged removed leave the queue with their turn, though they are not fed.
    m_onTheWay.remove(0, count);
    // The next turn is scheduled before this one feeds the pages.
    if (!m_onTheWay.isEmpty())
        m_pTurns->start();
    if (!turn.isEmpty())
        feedPages(turn);
}

void LocalLibrary::feedPages(const QList<_tag_localsonginfo_ *> &songs)
{
    // Every batch reaches all four pages, in this order.
    m_pSingers->addSongstoSinger(songs);
    m_pAllSongs->addSongstoAllsong(songs);
    m_pAlbums->addSongstoLists(songs);
    m_pFolders->addSongstoDirectory(songs);
}

void LocalLibrary::purgeRemoved()
{
    m_pSingers->delSingerSongs();
    m_pAllSongs->removeSongRow();
    m_pAlbums->deleteSongsFromLists();
    m_pFolders->deleteSongsFromDirs();
}

void LocalLibrary::markRowRecord(QHash<QString, _tag_localsonginfo_ *> &table) const
{
    m_pAllSongs->markRowRecord(table);
    // Waiting songs are inserted after the page's rows, so for a path in both, the waiting song's
    // record is the one kept.
    for (_tag_localsonginfo_ *song : songsOnTheWay())
        table.insert(song->filepathname, song);
}
