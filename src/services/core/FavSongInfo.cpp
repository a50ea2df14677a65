#include "services/core/FavSongInfo.h"

QList<_tag_favsonginfo_ *> g_listFavSongs;

_tag_favsonginfo_ g_songRecordEdit;
