#include "library/LocalLibrary.h"

#include "library/LibraryLog.h"
#include "library/LocalListFile.h"
#include "library/WgtLocalAllSong.h"
#include "library/WgtLocalDir.h"
#include "library/WgtLocalLists.h"
#include "library/WgtLocalSinger.h"
#include "services/core/LocalSongInfo.h"
#include "services/folders/CDManager.h"

LocalLibrary::LocalLibrary(WgtLocalAllSong *allSongs, WgtLocalSinger *singers, WgtLocalLists *albums,
                           WgtLocalDir *folders)
    : m_pAllSongs(allSongs)
    , m_pSingers(singers)
    , m_pAlbums(albums)
    , m_pFolders(folders)
{
}

LocalLibrary::~LocalLibrary() = default;

void LocalLibrary::handOver()
{
    m_pAllSongs->delRedundantSong();
    // No page shows a song of the play cache; such a record would belong to nobody.
    const QString cache = CD_MANAGER ? CD_MANAGER->getCacheDir() : QString();
    for (qsizetype i = g_listLocalSongs.size() - 1; i >= 0; --i) {
        _tag_localsonginfo_ *song = g_listLocalSongs.at(i);
        if (LocalListFile::isInCacheFolder(song->filepathname, cache)) {
            qCDebug(lcLibrary).noquote() << "----临时歌曲，不加入列表 filePath:" << song->filepathname;
            g_listLocalSongs.removeAt(i);
            delete song;
        }
    }
    if (g_listLocalSongs.isEmpty())
        return;
    m_songs.reserve(m_songs.size() + size_t(g_listLocalSongs.size()));
    for (_tag_localsonginfo_ *song : std::as_const(g_listLocalSongs))
        m_songs.emplace_back(song);
    m_pSingers->addSongstoSinger();
    m_pAllSongs->addSongstoAllsong();
    m_pAlbums->addSongstoLists();
    m_pFolders->addSongstoDirectory();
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
}
