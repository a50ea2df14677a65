#include "library/WgtFavAllSong.h"

#include "library/LibraryLog.h"
#include "services/core/FavSongInfo.h"

WgtFavAllSong::WgtFavAllSong(QWidget *parent)
    : QWidget(parent)
{
}

void WgtFavAllSong::addSongstoAllsong()
{
    m_listSongs << g_listFavSongs;
    qCDebug(lcLibrary) << "favourite songs taken, not shown yet:" << g_listFavSongs.size();
}

void WgtFavAllSong::clearAll()
{
    m_listSongs.clear();
}
