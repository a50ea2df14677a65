/*
 * Shows every song of the user's favourite lists in one view, one row per record, and turns row
 * clicks and the row menu into play, download, add-to-list, delete and browse actions. Records
 * arrive through addSongstoAllsong from g_listFavSongs. addWaitingRows turns them into rows in
 * batches of kRowsAtOnce, each later batch after the event loop's next turn, while m_listWaiting
 * holds the records still without a row. Deleting only sends a request that carries an edit
 * record; the rows go later, when removeDeletedSongs finds their records flagged bDeleted. Play
 * and download read the records behind the selected rows, or all rows, through rowSongs. The 添加到
 * entries are rebuilt from the favourite lists page's groups each time the menu opens.
 */
#include "library/WgtFavAllSong.h"

#include "library/FavEdits.h"
#include "library/FavSongActions.h"
#include "library/LibraryLog.h"
#include "library/WgtFavLists.h"
#include "library/WgtGedanSelect.h"
#include "playlists/Delegate4ListView.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/core/ActionText.h"
#include "services/core/DailyLog.h"
#include "services/core/FavSongInfo.h"
#include "services/core/Globals.h"
#include "services/core/SongId.h"
#include "services/folders/CDManager.h"
#include "services/net/httpRequestHandler.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/MyPushButton.h"
#include "shell/kvrMainWindowActions.h"

#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The row delegate draws this view's row buttons this far left of where its button rectangle says.
constexpr int kAllFavShift = 132;

using FavPages::recordItem;
using FavPages::windowActions;

} // namespace

// Builds the pane with this view's column positions (380, 570, 825) and wires its play-all and
// download-all buttons to the whole list. It then makes the row menu and stacks the header row
// above the view; the header's last column names each song's list.
WgtFavAllSong::WgtFavAllSong(QWidget *parent)
    : QFrame(parent)
{
    m_pModel = new QStandardItemModel(this);
    m_pane = FavSongPane::build(this, m_pModel, QStringLiteral("WgtFavAllSongm_lvFavAllSong"), 380, 570, 825);
    m_pane.name->setText(tr("全部歌曲"));
    connect(m_pane.play, &QToolButton::clicked, this, qOverload<>(&WgtFavAllSong::playList));
    connect(m_pane.down, &QToolButton::clicked, this, &WgtFavAllSong::downList);
    m_pane.view->setWhatsThis(QStringLiteral("歌单全部歌曲"));
    // The delegate's own button rectangle replaces the default from the header, so listItemClicked
    // tests the zone the delegate paints from, once the kAllFavShift correction is added.
    m_rcPlayBtn = m_pane.delegate->m_rectBtn;

    connect(m_pane.view, &QWidget::customContextMenuRequested, this, &WgtFavAllSong::playContextMenu);
    m_pMenu = new QMenu(this);
    connect(m_pMenu->addAction(tr("播放")), &QAction::triggered, this, &WgtFavAllSong::playListSongs);
    m_pMenu->addSeparator();
    connect(m_pMenu->addAction(tr("下载到电脑")), &QAction::triggered, this, &WgtFavAllSong::downTheSongs);
    m_pMenuAddTo = m_pMenu->addMenu(tr("添加到"));
    // The submenu's Leave event goes to eventFilter, which resets the hover icons of the first and
    // last entries.
    m_pMenuAddTo->installEventFilter(this);
    m_pMenu->addSeparator();
    connect(m_pMenu->addAction(tr("删除")), &QAction::triggered, this, &WgtFavAllSong::delSong);
    connect(m_pMenu->addAction(tr("浏览本地文件")), &QAction::triggered, this,
            &WgtFavAllSong::onAcLiuLanBenDiWenJian);
    connect(m_pane.view, &QAbstractItemView::clicked, this, &WgtFavAllSong::listItemClicked);
    connect(m_pane.view, &QAbstractItemView::doubleClicked, this, &WgtFavAllSong::playTheSong);

    auto *layout = new QVBoxLayout(this);
    m_pane.stackInto(layout,
                     MyPushButton::headerRow(
                         this, {{tr("歌曲"), 234}, {tr("歌手"), 192}, {tr("专辑"), 237}, {tr("时长"), 90}},
                         tr("所在歌单")));
}

WgtFavAllSong::~WgtFavAllSong() = default;

// ---- Rows ----

void WgtFavAllSong::showCount()
{
    // Counts only rows already made; records still in m_listWaiting are left out of the text until
    // their batch goes in.
    m_pane.count->setText(tr("%1首").arg(m_pModel->rowCount()));
}

void WgtFavAllSong::addSongstoAllsong()
{
    // When batches are already under way, the new records only join the queue and the running
    // chain of addWaitingRows picks them up. Only an empty queue starts a chain, so one chain runs
    // at a time.
    g_guarded("void __thiscall WgtFavAllSong::addSongstoAllsong(void)", [&] {
        const bool adding = !m_listWaiting.isEmpty();
        m_listWaiting << g_listFavSongs;
        if (!adding)
            addWaitingRows();
    });
}

// Takes up to kRowsAtOnce records from the front of the queue, makes rows for those not flagged
// deleted and appends them in one model call. For example, 9,000 waiting records go in as 4,000,
// 4,000 and 1,000 over three turns. A flagged record still uses a place in its batch but gets no
// row.
void WgtFavAllSong::addWaitingRows()
{
    // Rows for a hundred thousand songs take longer to make than the window may wait: they go in
    // a batch at a time, the window's other work in between.
    const qsizetype count = qMin<qsizetype>(m_listWaiting.size(), kRowsAtOnce);
    QList<QStandardItem *> items;
    items.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        _tag_favsonginfo_ *song = m_listWaiting.at(i);
        if (!song->bDeleted)
            items << recordItem(song);
    }
    // The batch leaves the queue before the next turn is scheduled, so the check below sees only
    // what is left.
    m_listWaiting.remove(0, count);
    if (!items.isEmpty())
        m_pModel->invisibleRootItem()->appendRows(items);
    showCount();
    if (!m_listWaiting.isEmpty()) {
        // The timer uses this page as its context, so the call never comes if the page is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Emptied meanwhile (the records went), or already going.
            if (!m_listWaiting.isEmpty())
                g_guarded("void __thiscall WgtFavAllSong::addWaitingRows(void)", [&] { addWaitingRows(); });
        });
    }
}

void WgtFavAllSong::removeDeletedSongs()
{
    g_guarded("void __thiscall WgtFavAllSong::removeDeletedSongs(void)", [&] {
        // Walks from the last row up, so removing a row does not shift the rows still to be
        // checked.
        for (int row = m_pModel->rowCount() - 1; row >= 0; --row) {
            const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(m_pModel->item(row));
            if (song && song->bDeleted)
                m_pModel->removeRow(row);
        }
        showCount();
    });
}

void WgtFavAllSong::clearAll()
{
    // Emptying the queue ends any batch chain in flight, because its next turn finds nothing to
    // add.
    m_listWaiting.clear();
    m_pModel->clear();
    m_pane.count->clear();
}

int WgtFavAllSong::songCount() const
{
    return m_pModel->rowCount();
}

bool WgtFavAllSong::findSongRow(uint songId) const
{
    // An id of zero never matches, not even a song whose id reads as zero.
    const auto isSong = [songId](const _tag_favsonginfo_ *song) {
        return song && songId != 0 && g_songIdValue(song->mid) == songId;
    };
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        if (isSong(g_rowRecord<_tag_favsonginfo_>(m_pModel->item(row))))
            return true;
    }
    // A song whose row is on its way is loved all the same.
    return std::any_of(m_listWaiting.cbegin(), m_listWaiting.cend(),
                       [&isSong](const _tag_favsonginfo_ *song) { return !song->bDeleted && isSong(song); });
}

QList<_tag_favsonginfo_ *> WgtFavAllSong::rowSongs(const QModelIndexList &indexes) const
{
    QList<_tag_favsonginfo_ *> songs;
    // Indexes without a record are skipped, so the result can be shorter than the selection.
    for (const QModelIndex &index : indexes) {
        if (auto *song = g_rowRecord<_tag_favsonginfo_>(index))
            songs << song;
    }
    return songs;
}

QList<_tag_favsonginfo_ *> WgtFavAllSong::allSongs() const
{
    QModelIndexList all;
    // Only column 0 carries the record, so one index is taken per row.
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        all << m_pModel->index(row, 0);
    return rowSongs(all);
}

// ---- Menus ----

void WgtFavAllSong::playContextMenu(const QPoint &)
{
    g_guarded("void __thiscall WgtFavAllSong::playContextMenu(class QPoint)", [&] {
        // The 添加到 entries are remade at every opening from the lists page's current groups, or
        // from none when no page was set, so they name the lists as they are at that moment.
        FavSongActions::rebuildAddTo(m_pMenuAddTo, m_listAcAddTo,
                                     m_pFavLists ? m_pFavLists->groups() : QList<_tag_favgroupinfo_ *>(),
                                     this);
        // The first and last entries get the handler that swaps their hover icons; every other
        // entry resets them.
        for (QAction *entry : std::as_const(m_listAcAddTo)) {
            const bool firstOrLast = entry == m_listAcAddTo.first() || entry == m_listAcAddTo.last();
            connect(entry, &QAction::hovered, this,
                    firstOrLast ? &WgtFavAllSong::onAcNewHover : &WgtFavAllSong::onAcCommonHover);
            connect(entry, &QAction::triggered, this, &WgtFavAllSong::onMenuAcClicked);
        }
        // Runs through the lists page's menu runner, so replacing that runner also covers this
        // page's menu.
        WgtFavLists::menuRunner()(m_pMenu, QCursor::pos());
    });
}

void WgtFavAllSong::listItemClicked(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavAllSong::listItemClicked(const class QModelIndex &)", [&] {
        // m_rcPlayBtn is in row coordinates. Moving it by the row's top-left gives the play zone
        // in the viewport, and the menu button's zone has the same size, 22 px to the right.
        const QRect play = m_rcPlayBtn.translated(m_pane.view->visualRect(index).topLeft());
        const QRect more = play.translated(22, 0);
        // The rows are laid out, and their buttons drawn, in the viewport's coordinates.
        QPoint at = m_pane.view->viewport()->mapFromGlobal(QCursor::pos());
        // The cursor moves right by kAllFavShift to meet the rectangle where the delegate actually
        // paints. For instance, with a rectangle of (320,7)-(335,22) and a row whose top-left is
        // (0,40), a press at viewport (190,50) is tested at (322,50), which lies inside the play
        // zone of 320–335 by 47–62.
        at.rx() += kAllFavShift;
        if (play.contains(at))
            playTheSong(index);
        else if (more.contains(at))
            playContextMenu(at); // rebuilt, so each entry adds to the list it names
    });
}

void WgtFavAllSong::onAcNewHover()
{
    g_guarded("void __thiscall WgtFavAllSong::onAcNewHover(void)",
              [&] { FavSongActions::hoverAddTo(m_listAcAddTo, sender()); });
}

void WgtFavAllSong::onAcCommonHover()
{
    g_guarded("void __thiscall WgtFavAllSong::onAcCommonHover(void)",
              [&] { FavSongActions::hoverAddTo(m_listAcAddTo, nullptr); });
}

bool WgtFavAllSong::eventFilter(QObject *watched, QEvent *event)
{
    // Consumes the add-to submenu's Leave events after resetting the entry icons; every other
    // event goes to the base filter.
    if (watched == m_pMenuAddTo && event->type() == QEvent::Leave) {
        onAcCommonHover();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void WgtFavAllSong::onMenuAcClicked()
{
    g_guarded("void __thiscall WgtFavAllSong::onMenuAcClicked(void)", [&] {
        // Names and ids are read afresh at each click and are both empty without a lists page. The
        // sender tells which entry was chosen, and the songs are those behind the selected rows.
        QStringList names;
        QStringList ids;
        if (m_pFavLists)
            m_pFavLists->getGedanNameandId(names, ids);
        FavSongActions::addToList(rowSongs(m_pane.view->selectionModel()->selectedIndexes()), m_listAcAddTo,
                                  qobject_cast<const QAction *>(sender()), names, ids);
    });
}

// Each row's song leaves the list the row names; the rows go when the answers confirm it.
void WgtFavAllSong::delSong()
{
    g_guarded("void __thiscall WgtFavAllSong::delSong(void)", [&] {
        const QList<_tag_favsonginfo_ *> songs = rowSongs(m_pane.view->selectionModel()->selectedIndexes());
        // Without a selection or without the request handler, nothing is sent.
        if (songs.isEmpty() || !g_phttpHandler)
            return;
        for (const _tag_favsonginfo_ *song : songs) {
            // Already taken out by an earlier answer: its row only waits for the purge.
            if (song->bDeleted)
                continue;
            // Each song gets its own request and record. The record travels in the request's user
            // value and comes back with the answer.
            auto record = std::make_unique<FavEdits::SongEdit>(FavEdits::DelSong);
            record->song = FavPages::editSong(*song);
            // The list id comes from the song itself, because the rows of this page belong to
            // different lists.
            record->listId = song->sGedanId;
            // The own-list form for every list, the default list's too.
            const FavEdits::Request request = FavEdits::deleteSong(song->sGedanId, song->mid, false);
            g_phttpHandler->startHttpRequest(request.url, request.type, FavEdits::carry(std::move(record)));
        }
    });
}

// ---- Song actions ----

void WgtFavAllSong::playSongs(const QList<_tag_favsonginfo_ *> &songs, int nRow)
{
    // When g_takeBusyGuard refuses, nothing is played and nothing is kept for later.
    if (!g_takeBusyGuard())
        return;
    QStringList texts;
    for (const _tag_favsonginfo_ *song : songs)
        texts << FavSongActions::playText(*song);
    FavSongActions::play(texts, nRow);
}

void WgtFavAllSong::playTheSong(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavAllSong::playTheSong(const class QModelIndex &)", [&] {
        if (auto *song = g_rowRecord<_tag_favsonginfo_>(index))
            playSongs({song}, 0);
    });
}

void WgtFavAllSong::playList()
{
    // On an empty model, index(0,0) is invalid, and the overload below returns before playing.
    playList(m_pModel->index(0, 0));
}

void WgtFavAllSong::playList(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavAllSong::playList(const class QModelIndex &)", [&] {
        if (m_pModel->rowCount() == 0)
            return;
        // Plays every row's song, starting at the given row, or at the first when the index is
        // invalid.
        playSongs(allSongs(), index.isValid() ? index.row() : 0);
    });
}

void WgtFavAllSong::playListSongs()
{
    g_guarded("void __thiscall WgtFavAllSong::playListSongs(void)", [&] {
        const QList<_tag_favsonginfo_ *> songs = rowSongs(m_pane.view->selectionModel()->selectedIndexes());
        if (!songs.isEmpty())
            playSongs(songs, 0);
    });
}

void WgtFavAllSong::downTheSongs()
{
    g_guarded("void __thiscall WgtFavAllSong::downTheSongs(void)", [&] {
        const QList<_tag_favsonginfo_ *> songs = rowSongs(m_pane.view->selectionModel()->selectedIndexes());
        if (!songs.isEmpty())
            FavSongActions::download(songs);
    });
}

void WgtFavAllSong::downList()
{
    g_guarded("void __thiscall WgtFavAllSong::downList(void)", [&] {
        if (m_pModel->rowCount() > 0)
            FavSongActions::download(allSongs());
    });
}

void WgtFavAllSong::onAcLiuLanBenDiWenJian()
{
    g_guarded("void __thiscall WgtFavAllSong::onAcLiuLanBenDiWenJian(void)", [&] {
        // Uses the current index, not the selection, so with several rows selected only the
        // current row's file is shown.
        if (const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(m_pane.view->currentIndex()))
            FavSongActions::browseDownloaded(*song);
    });
}
