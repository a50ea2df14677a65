#pragma once

#include <QFrame>
#include <QHash>

class LocalSongList;
class QLabel;
class QToolButton;
struct _tag_localsonginfo_;

// Every song of the library in one list in title order. Its list is the library's reference: the
// library finds duplicates of new songs by it, and the download page's table of downloaded files is
// filled from it (markRowRecord). "删除错误歌曲" removes the songs whose files are gone.
//
// GUI thread only.
class WgtLocalAllSong : public QFrame
{
    Q_OBJECT
public:
    explicit WgtLocalAllSong(QWidget *parent = nullptr);

    LocalSongList *songList() const { return m_pSongs; }
    QLabel *countLabel() const { return m_pCountLabel; }

    // Lists the songs in title order among the listed ones, a new song after listed songs of an
    // equal title; a list shown in artist order is first put back in title order.
    void addSongstoAllsong(const QList<_tag_localsonginfo_ *> &songs);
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
    // New songs go in at their place only while the list is in title order.
    bool m_bTitleOrder = true;
    QLabel *m_pCountLabel = nullptr;
    QToolButton *m_pPlayAll = nullptr;
};
