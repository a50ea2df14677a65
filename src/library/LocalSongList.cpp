/*
 * Shows library song records in a list view with a column header, a row delegate and a right-click
 * menu, and turns rows and menu entries into actions on those records. Each row is a non-editable
 * QStandardItem carrying its _tag_localsonginfo_ through g_setRowRecord, and every lookup reads
 * the record back from the model's items. Rows come in through insertSongs, or through resetSongs,
 * which swaps in a whole new model. Removal takes two steps: the entries only set bDeleted and ask
 * the main window to update counts, and removeFlaggedRows takes flagged rows out when it is
 * called. Playing hands file paths to the play queue.
 */
#include "library/LocalSongList.h"

#include "library/LibraryLog.h"
#include "playlists/Delegate4ListView.h"
#include "playlists/RowRecord.h"
#include "playlists/SongFileDeletion.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/core/DailyLog.h"
#include "services/core/LocalSongInfo.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/MyPushButton.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrMainWindowActions.h"
#include "shell/kvrOwnLoop.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>

namespace {

QStandardItem *songItem(_tag_localsonginfo_ *song)
{
    auto *item = new QStandardItem;
    item->setEditable(false);
    g_setRowRecord(item, song);
    return item;
}

} // namespace

LocalSongList::LocalSongList(Columns columns, const QString &viewName, QWidget *parent, Triggers triggers)
    : QWidget(parent)
{
    // Wide and narrow lists differ only in their header widths and the delegate's column
    // rectangles; the menu and its wiring are the same.
    const bool wide = columns == Columns::Wide;
    QHBoxLayout *header =
        wide ? MyPushButton::headerRow(this, {{tr("歌曲"), 367}, {tr("歌手"), 195}, {tr("专辑"), 249}},
                                       tr("时长"))
             : MyPushButton::headerRow(this, {{tr("歌曲"), 236}, {tr("歌手"), 139}, {tr("专辑"), 211}},
                                       tr("时长"));

    m_pView = new kvrListView(this);
    m_pView->setObjectName(viewName);
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the delegate's one height: the view lays out a library of thousands at once.
    m_pView->setUniformItemSizes(true);
    m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pDelegate = new Delegate4ListView(m_pView, 0);
    if (wide)
        m_pDelegate->setRects(10, 380, 570, 825);
    else
        m_pDelegate->setRects(10, 250, 390, 600);
    m_pDelegate->m_nListKind = 0;
    m_pView->setItemDelegate(m_pDelegate);
    // The play button's rectangle is copied once, relative to a row's top-left corner;
    // listItemClicked moves it onto the clicked row.
    m_rectPlay = m_pDelegate->m_rectBtn;
    // Goes through setModel so the view and m_pModel start on the same model.
    setModel(new QStandardItemModel(this));

    m_pMenu = new QMenu(this);
    m_menuEntries[int(MenuEntry::Play)] = m_pMenu->addAction(tr("播放"));
    m_pMenu->addSeparator();
    m_menuEntries[int(MenuEntry::RemoveFromList)] = m_pMenu->addAction(tr("从列表删除"));
    m_menuEntries[int(MenuEntry::DeleteFile)] = m_pMenu->addAction(tr("从磁盘删除"));
    // This separator is kept as the anchor insertMenuEntry inserts before, so added entries sit
    // between the deletion entries and browsing.
    m_pBrowseSeparator = m_pMenu->addSeparator();
    m_menuEntries[int(MenuEntry::Browse)] = m_pMenu->addAction(tr("浏览本地文件"));

    // With any other trigger value, the view's signals and the menu entries stay unconnected here.
    if (triggers == Triggers::ToList) {
        connect(m_pView, &QWidget::customContextMenuRequested, this, &LocalSongList::playContextMenu);
        connect(m_pView, &QAbstractItemView::clicked, this, &LocalSongList::listItemClicked);
        connect(m_pView, &QAbstractItemView::doubleClicked, this,
                qOverload<const QModelIndex &>(&LocalSongList::playTheSong));
        connect(menuEntry(MenuEntry::Play), &QAction::triggered, this, &LocalSongList::playSongfromLocalList);
        connect(menuEntry(MenuEntry::RemoveFromList), &QAction::triggered, this,
                &LocalSongList::delSongfromLocalList);
        connect(menuEntry(MenuEntry::DeleteFile), &QAction::triggered, this,
                &LocalSongList::delSongPermanent);
        connect(menuEntry(MenuEntry::Browse), &QAction::triggered, this, &LocalSongList::openLocalDir);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_pView);
}

// Puts a name label and a count label on the left and an optional trailing widget on the right,
// inside 10-pixel margins; parent is not used.
QHBoxLayout *LocalSongList::titleRow(QWidget *parent, QLabel *name, QLabel *count, QWidget *trailing)
{
    name->setObjectName(QStringLiteral("allm_plabelName"));
    count->setObjectName(QStringLiteral("allm_plabelSongCount"));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10);
    row->addWidget(name);
    row->addSpacing(3);
    row->addWidget(count);
    row->addStretch();
    if (trailing)
        row->addWidget(trailing);
    row->addSpacing(10);
    Q_UNUSED(parent);
    return row;
}

// Only names the button and sets its cursor; the caller connects it.
QToolButton *LocalSongList::playAllButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("all_ptbPlay"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One replaceable runner shared by every list; by default it runs the menu through kvrRunOwnMenu
// on the menu's parent widget, which is the list that created it.
std::function<void(QMenu *, const QPoint &)> &LocalSongList::menuRunner()
{
    static std::function<void(QMenu *, const QPoint &)> runner = [](QMenu *menu, const QPoint &at) {
        kvrRunOwnMenu(menu->parentWidget(), menu, at);
    };
    return runner;
}

// The view is pointed at the new model before the old one is deleted, so the view never holds a
// freed model.
void LocalSongList::setModel(QStandardItemModel *model)
{
    QStandardItemModel *old = m_pModel;
    m_pModel = model;
    m_pView->setModel(model);
    delete old;
}

int LocalSongList::rowCount() const
{
    return m_pModel->rowCount();
}

_tag_localsonginfo_ *LocalSongList::recordAt(int row) const
{
    return g_rowRecord<_tag_localsonginfo_>(m_pModel->item(row));
}

void LocalSongList::appendSongs(const QList<_tag_localsonginfo_ *> &songs)
{
    insertSongs(rowCount(), songs);
}

void LocalSongList::insertSongs(int row, const QList<_tag_localsonginfo_ *> &songs)
{
    // An empty list changes nothing and emits no rowCountChanged.
    if (songs.isEmpty())
        return;
    QList<QStandardItem *> items;
    items.reserve(songs.size());
    for (_tag_localsonginfo_ *song : songs)
        items.append(songItem(song));
    // All rows go in through one insertRows call, so the view hears of one insertion rather than
    // one per song.
    m_pModel->invisibleRootItem()->insertRows(row, items);
    emit rowCountChanged(rowCount());
}

void LocalSongList::clear()
{
    m_pModel->removeRows(0, m_pModel->rowCount());
    emit rowCountChanged(0);
}

void LocalSongList::resetSongs(const QList<_tag_localsonginfo_ *> &songs)
{
    // Filled before the view sees it: one reset instead of a signal per row.
    auto *model = new QStandardItemModel(this);
    QList<QStandardItem *> items;
    items.reserve(songs.size());
    for (_tag_localsonginfo_ *song : songs)
        items.append(songItem(song));
    model->invisibleRootItem()->appendRows(items);
    // setModel deletes the previous model along with its items.
    setModel(model);
    emit rowCountChanged(rowCount());
}

// Returns whether any row went; a row without a record counts as unflagged. Example: in six rows
// with 2, 3 and 4 flagged, the walk passes 5, stops at 4, moves first up to 2, removes three rows
// in one call and goes on from row 1.
bool LocalSongList::removeFlaggedRows()
{
    bool removed = false;
    // From the bottom, taking runs of neighbouring rows at once.
    int row = m_pModel->rowCount() - 1;
    while (row >= 0) {
        const _tag_localsonginfo_ *song = recordAt(row);
        if (!song || !song->bDeleted) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0) {
            const _tag_localsonginfo_ *above = recordAt(first - 1);
            if (!above || !above->bDeleted)
                break;
            --first;
        }
        m_pModel->removeRows(first, row - first + 1);
        removed = true;
        // Row first - 1 is unflagged or out of range, so the next pass starts just above the
        // removed run.
        row = first - 1;
    }
    if (removed)
        emit rowCountChanged(rowCount());
    return removed;
}

// Each added entry gets its own separator before it, and added entries keep the order they were
// added in, all above the browse separator.
QAction *LocalSongList::insertMenuEntry(const QString &text)
{
    auto *entry = new QAction(text, m_pMenu);
    m_pMenu->insertSeparator(m_pBrowseSeparator);
    m_pMenu->insertAction(m_pBrowseSeparator, entry);
    return entry;
}

QStringList LocalSongList::paths(const QList<int> &rows) const
{
    QStringList list;
    list.reserve(rows.size());
    // Rows without a record are skipped, so the result can be shorter than rows and its positions
    // need not match theirs.
    for (int row : rows) {
        if (const _tag_localsonginfo_ *song = recordAt(row))
            list << song->filepathname;
    }
    return list;
}

// The selection in the order the selection model reports it, as the play and removal entries take
// it.
QList<int> LocalSongList::selectedRows() const
{
    QList<int> rows;
    const QModelIndexList selected = m_pView->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected)
        rows << index.row();
    return rows;
}

void LocalSongList::playPaths(const QStringList &list, int nRow)
{
    // Unless the list registered under id 1 is a WgtPlaylistAll, nothing plays and only a warning
    // is logged.
    auto *queue = qobject_cast<WgtPlaylistAll *>(WgtPlaylistBase::forListId(1));
    if (!queue) {
        qCWarning(lcLibrary) << "no play queue to play" << list.size() << "songs";
        return;
    }
    queue->addSongstoList(list, true, false, nRow);
}

void LocalSongList::playTheSong(const QModelIndex &index)
{
    g_guarded("void __thiscall LocalSongList::playTheSong(const class QModelIndex &)", [&] {
        const _tag_localsonginfo_ *song = g_rowRecord<_tag_localsonginfo_>(index);
        // A row without a record, or a refused g_takeBusyGuard, plays nothing.
        if (!song || !g_takeBusyGuard())
            return;
        playPaths({song->filepathname}, 0);
    });
}

void LocalSongList::listItemClicked(const QModelIndex &index)
{
    g_guarded("void __thiscall LocalSongList::listItemClicked(const class QModelIndex &)", [&] {
        const QRect row = m_pView->visualRect(index);
        const QRect play = m_rectPlay.translated(row.topLeft());
        // The second button sits 22 pixels right of the play button and has the same size.
        const QRect more = play.translated(22, 0);
        // The view's rows start at its viewport; the rectangles are in the viewport's terms.
        const QPoint at = m_pView->viewport()->mapFromGlobal(QCursor::pos());
        // Both tests run on the same point; the menu opens at the cursor's global position.
        if (play.contains(at))
            playTheSong(index);
        if (more.contains(at))
            menuRunner()(m_pMenu, QCursor::pos());
    });
}

void LocalSongList::playListSong()
{
    playListSong(QModelIndex());
}

void LocalSongList::playListSong(const QModelIndex &index)
{
    g_guarded("void __thiscall LocalSongList::playListSong(const class QModelIndex &)", [&] {
        if (!g_takeBusyGuard())
            return;
        // Every row in model order; the index's row is passed on as the start position, and 0 when
        // the index is invalid.
        QList<int> rows(m_pModel->rowCount());
        std::iota(rows.begin(), rows.end(), 0);
        playPaths(paths(rows), index.isValid() ? index.row() : 0);
    });
}

void LocalSongList::playSongfromLocalList()
{
    g_guarded("void __thiscall LocalSongList::playSongfromLocalList(void)", [&] {
        const QList<int> rows = selectedRows();
        if (rows.isEmpty() || !g_takeBusyGuard())
            return;
        playPaths(paths(rows), 0);
    });
}

void LocalSongList::delSongfromLocalList()
{
    g_guarded("void __thiscall LocalSongList::delSongfromLocalList(void)", [&] {
        const QList<int> rows = selectedRows();
        if (rows.isEmpty())
            return;
        // Only bDeleted is set; the rows stay in the model, and updateLocalWgtsCounts is asked
        // once for the whole selection.
        for (int row : rows) {
            if (_tag_localsonginfo_ *song = recordAt(row))
                song->bDeleted = true;
        }
        g_mainWindowSeam()->updateLocalWgtsCounts();
    });
}

void LocalSongList::delSongPermanent()
{
    g_guarded("void __thiscall LocalSongList::delSongPermanent(void)", [&] {
        const QList<int> rows = selectedRows();
        if (rows.isEmpty())
            return;
        SongFileDeletion deletion;
        for (int row : rows) {
            _tag_localsonginfo_ *song = recordAt(row);
            // A record is flagged only when removing its file succeeded, so a file that stays
            // keeps its row; reportKept is called once, after every removal.
            if (song && deletion.remove(song->filepathname))
                song->bDeleted = true;
        }
        g_mainWindowSeam()->updateLocalWgtsCounts();
        deletion.reportKept();
    });
}

void LocalSongList::openLocalDir()
{
    g_guarded("void __thiscall LocalSongList::openLocalDir(void)", [&] {
        const QList<int> rows = selectedRows();
        if (rows.isEmpty())
            return;
        // Only the first selected row's file is shown, however many rows are selected.
        if (const _tag_localsonginfo_ *song = recordAt(rows.first())) {
            qCDebug(lcLibrary).noquote() << "show in the file manager:" << song->filepathname;
            WgtPlaylistBase::fileManagerOpener()(song->filepathname);
        }
    });
}

void LocalSongList::playContextMenu(const QPoint &)
{
    g_guarded("void __thiscall LocalSongList::playContextMenu(class QPoint)",
              [&] { menuRunner()(m_pMenu, QCursor::pos()); });
}
