#pragma once

#include "library/FavSongPane.h"

#include <QFrame>
#include <QList>
#include <QModelIndexList>
#include <QRect>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QStandardItemModel;
class WgtFavLists;
class kvrListView;
struct _tag_favsonginfo_;

// Every song of the user's favourite lists in one list, each row naming its list. A song in two
// lists has two rows. The rows come from the favourite lists page (after a sync and after edits
// that add songs) through MainWindow and stay in the order they came.
//
// The page changes the lists only by sending edits (add to a list, delete from the row's list);
// the favourite lists page takes the answers, and a confirmed delete comes back here as
// removeDeletedSongs, which drops the rows of the songs it marked deleted.
//
// The records are the favourite lists page's: this page only points at them and never frees or
// changes them. The main window empties this page whenever that page frees its records.
// GUI thread only.
class WgtFavAllSong : public QFrame
{
    Q_OBJECT
public:
    explicit WgtFavAllSong(QWidget *parent = nullptr);
    ~WgtFavAllSong() override;

    // The favourite lists page, whose lists the "添加到" entries offer.
    void setFavLists(WgtFavLists *lists) { m_pFavLists = lists; }

    // Appends a row per record then waiting in g_listFavSongs (the caller empties the list): the
    // first few thousand at once, the rest in batches after the window's next events.
    void addSongstoAllsong();
    // Drops the rows of records that an edit took out of their list.
    void removeDeletedSongs();
    void clearAll();
    // The rows (songs still waiting for theirs not counted).
    int songCount() const;
    // Whether some row's song id, read as a number, is songId.
    bool findSongRow(uint songId) const;

    kvrListView *songView() const { return m_pane.view; }
    QStandardItemModel *songModel() const { return m_pModel; }
    QLabel *songCountLabel() const { return m_pane.count; }
    QMenu *songMenu() const { return m_pMenu; }
    QMenu *addToMenu() const { return m_pMenuAddTo; }
    QList<QAction *> addToActions() const { return m_listAcAddTo; }
    QRect playButtonRect() const { return m_rcPlayBtn; }

private slots:
    void playContextMenu(const QPoint &pos);
    void listItemClicked(const QModelIndex &index);

public slots:
    void playTheSong(const QModelIndex &index);
    void playList(const QModelIndex &index);
    void playList();
    void playListSongs();
    void downTheSongs();
    void downList();
    void delSong();
    void onMenuAcClicked();
    void onAcNewHover();
    void onAcCommonHover();
    void onAcLiuLanBenDiWenJian();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<_tag_favsonginfo_ *> rowSongs(const QModelIndexList &indexes) const;
    QList<_tag_favsonginfo_ *> allSongs() const;
    void playSongs(const QList<_tag_favsonginfo_ *> &songs, int nRow);
    void showCount();
    void addWaitingRows();

    WgtFavLists *m_pFavLists = nullptr;
    FavSongPane m_pane; // the song side: header row, view and row delegate
    QStandardItemModel *m_pModel = nullptr;
    // Records handed over whose rows are not made yet, in order; emptied with the rows.
    QList<_tag_favsonginfo_ *> m_listWaiting;
    static constexpr qsizetype kRowsAtOnce = 4000;
    QMenu *m_pMenu = nullptr;
    QMenu *m_pMenuAddTo = nullptr;
    QList<QAction *> m_listAcAddTo;
    QRect m_rcPlayBtn{QPoint(320, 7), QPoint(335, 22)};
};
