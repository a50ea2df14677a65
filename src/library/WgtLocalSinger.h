#pragma once

#include "library/LocalGroupPage.h"

// The library's songs by singer (the artist text exactly; letter case counts). A singer whose last
// song left the library leaves the list.
class WgtLocalSinger : public LocalGroupPage
{
    Q_OBJECT
public:
    explicit WgtLocalSinger(QWidget *parent = nullptr);

    // The songs join the singers; the main window's singer count follows.
    void addSongstoSinger(const QList<_tag_localsonginfo_ *> &songs) { addSongs(songs); }
    // Songs flagged removed leave the page.
    void delSingerSongs() { purgeRemoved(); }
};
