#pragma once

#include "services/core/LocalGroupRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class LocalSongList;
class QLabel;
class QListView;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;

// The groups of one grouping page of the library (albums, singers or folders): the group list's
// model, one LocalGroupRecord per row in locale order of the names, and the song list beside it
// showing the songs of one group, the shown group.
//
// Groups are found by their exact name; a new one goes in at its place in locale order, so the
// rows never need sorting again. A group's songs keep their arrival order until the group is
// shown, when they are sorted by title. Removed songs stay in their groups (the library frees
// them at the end) and are skipped when counting and showing.
//
// The index owns its group records: an album or singer whose last song went is removed with its
// row and record, and when it was the shown group the song list empties, so a group made anew
// later shows its songs at the first click. A folder keeps its row with "0首".
//
// GUI thread only.
class LocalGroupIndex
{
public:
    enum class Kind
    {
        Album,
        Singer,
        Folder,
    };

    // The index fills the group view's model and the song list; the labels show the shown group's
    // name and its song count.
    LocalGroupIndex(Kind kind, QListView *groupView, LocalSongList *songs, QLabel *nameLabel,
                    QLabel *countLabel);
    ~LocalGroupIndex();
    LocalGroupIndex(const LocalGroupIndex &) = delete;
    LocalGroupIndex &operator=(const LocalGroupIndex &) = delete;

    QStandardItemModel *model() const { return m_pModel; }
    int groupCount() const { return int(m_names.size()); }
    LocalGroupRecord *groupAt(int row) const;
    // The shown group; null when none is shown (a group may be named "": songs without artist).
    const LocalGroupRecord *shownGroup() const { return m_pShown; }
    const QStringList &names() const { return m_names; }

    // The group a song belongs to on this kind of page. An album page writes "未知专辑" into a song
    // without album, so every page and the library file see the same name.
    static QString groupName(Kind kind, _tag_localsonginfo_ &song);

    // Takes a batch of new songs into their groups. A song of the shown group joins the song list
    // at its end at once. Without a current group the first row is made current and shown.
    void addSongs(const QList<_tag_localsonginfo_ *> &batch);
    // Shows the group's songs, sorted by title; the group already shown is left as it is. False
    // when nothing changed.
    bool showGroup(const QModelIndex &index);
    // Drops removed songs from the song list, recounts every group and removes the emptied ones
    // (not on a folder page).
    void purgeRemoved();

    // Sorts songs by title (mode 4) or artist (mode 7) in locale order, songs with equal texts
    // keeping their order; any other mode leaves them as they are.
    static void sortSongList(QList<_tag_localsonginfo_ *> &songs, int mode);

private:
    LocalGroupRecord *makeGroup(const QString &name);
    QStandardItem *itemFor(LocalGroupRecord *group) const;
    // A new group's row at its place in locale order.
    void insertGroupRow(LocalGroupRecord *group);
    // New groups' rows after the present ones, sorted among themselves.
    void appendGroupRows(QList<LocalGroupRecord *> groups);
    void showSongCount();
    static QString countText(int count);

    Kind m_eKind;
    QListView *m_pView;
    QStandardItemModel *m_pModel;
    LocalSongList *m_pSongs;
    QLabel *m_pNameLabel;
    QLabel *m_pCountLabel;
    // The names in row order, and the records by name.
    QStringList m_names;
    QHash<QString, LocalGroupRecord *> m_byName;
    // Not its name: "" names a group as well.
    LocalGroupRecord *m_pShown = nullptr;
};
