#pragma once

#include <QFrame>
#include <QHash>

class LocalSongList;
class QLabel;
class QToolButton;
struct _tag_localsonginfo_;

// Every song of the library in one list in title order. Its list is the library's reference: new
// songs whose path it lists already are dropped as duplicates before any page takes them
// (delRedundantSong), and the download page's table of downloaded files is filled from it
// (markRowRecord). "删除错误歌曲" removes the songs whose files are gone.
//
// GUI thread only.
class WgtLocalAllSong : public QFrame
{
    Q_OBJECT
public:
    explicit WgtLocalAllSong(QWidget *parent = nullptr);

    LocalSongList *songList() const { return m_pSongs; }
    QLabel *countLabel() const { return m_pCountLabel; }

    // Frees and takes out of the hand-over list (g_listLocalSongs) every new song whose path, as
    // text, is listed here already. New songs are not compared with each other.
    void delRedundantSong();
    // Lists the hand-over's songs and sorts the whole list by title.
    void addSongstoAllsong();
    // Drops the rows of songs flagged removed.
    void removeSongRow();
    // Rebuilds the list in locale order of the titles (4) or artists (7), equal texts keeping
    // their order; other keys change nothing.
    void sortByQStringChild(int nKey);
    // Enters every listed song under its path; the last of equal paths wins.
    void markRowRecord(QHash<QString, _tag_localsonginfo_ *> &table) const;

public slots:
    // Flags every listed song whose file is no longer a file and has the library purge them.
    void delErrSong();

private:
    QList<_tag_localsonginfo_ *> listedSongs() const;
    void showCount();

    LocalSongList *m_pSongs = nullptr;
    QLabel *m_pCountLabel = nullptr;
    QToolButton *m_pPlayAll = nullptr;
};
