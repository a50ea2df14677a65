#pragma once

#include <QList>
#include <QWidget>

struct _tag_favsonginfo_;

// Every song of the user's favourite lists. The main window stacks the page; its rows come with the library.
class WgtFavAllSong : public QWidget
{
    Q_OBJECT
public:
    explicit WgtFavAllSong(QWidget *parent = nullptr);

    // Takes the songs then waiting in g_listFavSongs (the caller empties the list). The records
    // stay owned by the favourite lists page, which frees them only after clearAll.
    void addSongstoAllsong();
    void clearAll();
    int songCount() const { return int(m_listSongs.size()); }

private:
    QList<_tag_favsonginfo_ *> m_listSongs; // not owned
};
