#pragma once

#include "library/LocalGroupIndex.h"

#include <QFrame>

#include <memory>

class Delegate4ListView2;
class LocalSongList;
class QLabel;
class QListView;
class QModelIndex;
class QToolButton;

// A library page that groups the songs: the group list on the left (picture, name, song count),
// and on the right the shown group's name, its song count, a play-all button and its songs. The
// singer and folder pages are this page with their kind of group.
//
// The page is fed through the main window: addSongs with each hand-over of new songs, purgeRemoved
// after songs were flagged removed.
//
// GUI thread only.
class LocalGroupPage : public QFrame
{
    Q_OBJECT
public:
    ~LocalGroupPage() override;

    LocalGroupIndex &groups() { return *m_pGroups; }
    QListView *groupView() const { return m_pGroupView; }
    LocalSongList *songList() const { return m_pSongs; }
    QLabel *nameLabel() const { return m_pNameLabel; }
    QLabel *countLabel() const { return m_pCountLabel; }

public slots:
    void showTheSongList(const QModelIndex &index);

protected:
    // countKind: the main window's count field that shows the number of groups.
    LocalGroupPage(LocalGroupIndex::Kind kind, int countKind, const QString &songViewName, QWidget *parent);

    // The songs join the groups; the main window's count follows.
    void addSongs(const QList<_tag_localsonginfo_ *> &songs);
    void purgeRemoved();

private:
    void showGroupCount();

    int m_nCountKind;
    QListView *m_pGroupView = nullptr;
    Delegate4ListView2 *m_pGroupDelegate = nullptr;
    LocalSongList *m_pSongs = nullptr;
    QLabel *m_pNameLabel = nullptr;
    QLabel *m_pCountLabel = nullptr;
    QToolButton *m_pPlayAll = nullptr;
    std::unique_ptr<LocalGroupIndex> m_pGroups;
};
