#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>

class Delegate4ListView;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class kvrListView;
struct _tag_localsonginfo_;

// The song list of every local-library page: the column headers, a kvrListView painted by
// Delegate4ListView over a one-column model whose rows each hold a library song's address
// (g_rowRecord<_tag_localsonginfo_>), the row menu, and the row actions that every local page
// offers the same way: play one song, the whole list or the selection through the play queue,
// remove songs from the library, delete their files, show a file in the file manager.
//
// The records belong to the library (LocalLibrary): the list never frees one. A removal only sets
// the records' removed flag and asks the main window to purge (updateLocalWgtsCounts), which makes
// every local page, this one included, drop the rows.
//
// GUI thread only.
class LocalSongList : public QWidget
{
    Q_OBJECT
public:
    // The two layouts of the pages: the album, singer, folder and import lists, and the wider
    // all-songs list.
    enum class Columns
    {
        Grouped, // headers 236, 139, 211; columns at 10, 250, 390, 600
        Wide,    // headers 367, 195, 249; columns at 10, 380, 570, 825
    };
    // Who answers the list's triggers (the view's menu request, click and double click, and the
    // row menu's four entries): the list's own slots, or slots of the page that holds the list,
    // which connects them itself (view(), menuEntry()) and hands each to the list's slot.
    enum class Triggers
    {
        ToList,
        ToPage,
    };
    LocalSongList(Columns columns, const QString &viewName, QWidget *parent,
                  Triggers triggers = Triggers::ToList);

    enum class MenuEntry
    {
        Play,           // "播放"
        RemoveFromList, // "从列表删除"
        DeleteFile,     // "从磁盘删除"
        Browse,         // "浏览本地文件"
    };
    QAction *menuEntry(MenuEntry entry) const { return m_menuEntries[int(entry)]; }

    kvrListView *view() const { return m_pView; }
    QStandardItemModel *model() const { return m_pModel; }
    QMenu *menu() const { return m_pMenu; }
    // The play button's zone in row coordinates (inclusive edges); the menu button's lies 22 px to
    // its right.
    QRect playButtonRect() const { return m_rectPlay; }
    int rowCount() const;
    _tag_localsonginfo_ *recordAt(int row) const;

    // Appends one row per song, in order, with one model signal.
    void appendSongs(const QList<_tag_localsonginfo_ *> &songs);
    // Inserts one row per song, in order, before row (rowCount() appends), with one model signal.
    void insertSongs(int row, const QList<_tag_localsonginfo_ *> &songs);
    void clear();
    // Replaces the model by a new one holding these songs (the view's selection goes with it).
    void resetSongs(const QList<_tag_localsonginfo_ *> &songs);
    // Drops the rows of removed songs; returns whether any went.
    bool removeFlaggedRows();
    // Adds a separator and an entry before the menu's last group ("浏览本地文件").
    QAction *insertMenuEntry(const QString &text);

    // The title row above a song list: 10 px, the name label, 3 px, the count label, stretch, the
    // trailing button, 10 px. The labels get the pages' common object names.
    static QHBoxLayout *titleRow(QWidget *parent, QLabel *name, QLabel *count, QWidget *trailing);
    // The play-all button of the title row.
    static QToolButton *playAllButton(QWidget *parent);

    // The row menus open through this; tests replace it so nothing blocks.
    static std::function<void(QMenu *, const QPoint &)> &menuRunner();

public slots:
    void playTheSong(const QModelIndex &index);
    void listItemClicked(const QModelIndex &index);
    void playListSong();
    void playListSong(const QModelIndex &index);
    void playSongfromLocalList();
    void delSongfromLocalList();
    void delSongPermanent();
    void openLocalDir();
    void playContextMenu(const QPoint &point);

signals:
    // The rows changed by appendSongs, clear, resetSongs or removeFlaggedRows.
    void rowCountChanged(int rows);

private:
    QStringList paths(const QList<int> &rows) const;
    QList<int> selectedRows() const;
    void playPaths(const QStringList &paths, int nRow);
    void setModel(QStandardItemModel *model);

    kvrListView *m_pView = nullptr;
    QStandardItemModel *m_pModel = nullptr;
    Delegate4ListView *m_pDelegate = nullptr;
    QMenu *m_pMenu = nullptr;
    QAction *m_pBrowseSeparator = nullptr;
    QAction *m_menuEntries[4] = {};
    QRect m_rectPlay;
};
