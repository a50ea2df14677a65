/*
 * Implements the page shared by the play queue, the recently played list and the most played list:
 * a QStandardItemModel whose rows own their song records, shown in a kvrListView painted by
 * Delegate4ListView. The constructor starts reading the list file on a worker thread. waitForRows
 * takes that result once, on the GUI thread, and appends every row in one insertion; each
 * operation that needs the file's rows calls it first. The playing-row mark m_nCurPlayingRow is a
 * row number, so inserts and removals shift it. g_pages and g_nPlayingListId let a page that
 * starts playing clear another page's mark. Removals go through runLongOperation, which queues a
 * second request behind the running one while the progress loop lets events run.
 */
#include "playlists/WgtPlaylistBase.h"

#include "kvrutil/SimpleCrypt.h"
#include "kvrutil/kvrutil.h"
#include "playlists/Delegate4ListView.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/PlaylistsLog.h"
#include "playlists/kvrListView.h"
#include "services/core/DailyLog.h"
#include "services/core/FavSongInfo.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/core/SongConstants.h"
#include "services/core/SongFileInfo.h"
#include "services/core/SongId.h"
#include "services/core/spis.h"
#include "services/downloads/DownloadFileName.h"
#include "services/net/ServiceEndpoints.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/playback/songplayHandler.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/MyPushButton.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrMainWindowActions.h"
#include "shell/kvrOwnLoop.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// The pages by list id, so a page that starts playing can take the mark from the one that played.
WgtPlaylistBase *g_pages[7] = {};

// The main window's services, or null in a program part that runs without it.
kvrMainWindowActions *mainWindow()
{
    return g_pUIRelated ? g_pUIRelated->mainWindowActions() : nullptr;
}

// A member id that is not empty counts as logged in. The favourite click and commandAll send
// everyone else to the login instead.
bool loggedIn()
{
    return !g_sMemberId.isEmpty();
}

// Notes the application's quit request while it lives: QCoreApplication::quit() sends
// QEvent::Quit to the application object, whose event filters see it first.
class QuitWatch : public QObject
{
public:
    explicit QuitWatch(bool &requested)
        : m_requested(requested)
    {
        // The filter stays installed for the watch's lifetime. runLongOperation resets the owning
        // pointer when its operations end, and destroying the watch ends the watching.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            m_requested = true;
        // Returning false lets the quit event go on to the application: the watch only notes it.
        return false;
    }

private:
    bool &m_requested;
};

} // namespace

WgtPlaylistBase::WgtPlaylistBase(const PageTraits &traits, QWidget *parent)
    : QFrame(parent)
    , m_file(g_sDataDir, traits.variant)
    , m_nListId(traits.nListId)
    , m_nCountKind(traits.nCountKind)
{
    // Registers the page by list id for forListId and for the playing-mark handover. The
    // destructor clears the slot only if this page still holds it.
    g_pages[m_nListId] = this;
    // Created without a parent, so the destructor deletes it itself. It is application modal, has
    // no cancel button and a zero minimum duration, so it can appear as soon as a removal sets a
    // value.
    m_pProgressDlg = new QProgressDialog;
    m_pProgressDlg->setWindowTitle(tr("澜韵音乐"));
    m_pProgressDlg->setLabel(new QLabel);
    m_pProgressDlg->setCancelButton(nullptr);
    m_pProgressDlg->setMinimum(0);
    m_pProgressDlg->setWindowModality(Qt::ApplicationModal);
    m_pProgressDlg->setMinimumDuration(0);
    m_pProgressDlg->setFixedWidth(500);
    // A new QProgressDialog shows itself once its minimum duration passed: not before it is used.
    m_pProgressDlg->reset();
    m_pProgressDlg->hide();

    setupUi(traits);
    // Without a file no read starts, m_pendingRows stays invalid and waitForRows returns at once.
    if (QFileInfo::exists(playListPath()))
        loadPlayList();
}

WgtPlaylistBase::~WgtPlaylistBase()
{
    // The read posts to this page when it ends.
    if (m_pendingRows.valid())
        m_pendingRows.wait();
    // A later page with the same list id may have taken the slot; only this page's own entry is
    // cleared.
    if (g_pages[m_nListId] == this)
        g_pages[m_nListId] = nullptr;
    delete m_pProgressDlg;
    // Frees each row's record, which the rows own. The model itself goes with the page as its
    // child.
    g_clearSongRows(m_pModel);
}

void WgtPlaylistBase::setupUi(const PageTraits &traits)
{
    // Made without a parent; adding it to the page's layout below gives it the page as parent.
    m_pListView = new kvrListView(nullptr);
    m_pListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pListView->setObjectName(QLatin1String(traits.objectPrefix) + QLatin1String("m_tvLocalList"));
    m_pModel = new QStandardItemModel(this);
    m_pListView->setModel(m_pModel);
    m_pDelegate = new Delegate4ListView(m_pListView, 22);
    m_pDelegate->setRects(10, 380, 570, 825);
    m_pDelegate->m_nListKind = traits.nDelegateKind;
    m_pListView->setItemDelegate(m_pDelegate);
    m_pListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // A single click is checked against the download and favourite buttons the delegate paints; a
    // double click plays the row.
    connect(m_pListView, &QAbstractItemView::clicked, this, &WgtPlaylistBase::listItemClicked);
    connect(m_pListView, &QAbstractItemView::doubleClicked, this, &WgtPlaylistBase::tvDoubleClick);

    m_pTopBar = new QHBoxLayout;
    m_pTopBar->setContentsMargins(0, 0, 18, 0);
    m_pTopBar->setSpacing(8);
    auto *title = new QLabel(traits.sTitle, this);
    QFont font = QApplication::font();
    font.setPixelSize(18);
    title->setFont(font);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pTopBar->addWidget(title);
    auto *countBox = new QVBoxLayout;
    countBox->setContentsMargins(0, 13, 0, 2);
    m_pCountLabel = new QLabel(tr("0首"), this);
    m_pCountLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pCountLabel->setStyleSheet(QStringLiteral("color:rgb(193,193,193);"));
    countBox->addWidget(m_pCountLabel);
    m_pTopBar->addLayout(countBox);
    // The expanding spacer pushes the buttons that addTopBarButton adds later to the right end of
    // the bar.
    m_pTopBar->addSpacerItem(new QSpacerItem(40, 58, QSizePolicy::Expanding, QSizePolicy::Minimum));

    QHBoxLayout *header = MyPushButton::headerRow(
        this, {{tr("歌曲"), 364}, {tr("歌手"), 195}, {tr("专辑"), 246}}, traits.sLastHeader);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(m_pTopBar);
    layout->addLayout(header);
    layout->addWidget(m_pListView);
}

void WgtPlaylistBase::addTopBarButton(QWidget *button)
{
    m_pTopBar->addWidget(button);
}

WgtPlaylistBase *WgtPlaylistBase::forListId(int nListId)
{
    // Ids that are not pages, such as PlayingListId::kNone, give null without indexing g_pages. A
    // page that is found has its file's rows in before the caller gets it.
    WgtPlaylistBase *page = PlayingListId::isPage(nListId) ? g_pages[nListId] : nullptr;
    if (page)
        page->waitForRows();
    return page;
}

int WgtPlaylistBase::rowCount() const
{
    return m_pModel->rowCount();
}

QStandardItem *WgtPlaylistBase::getCurPlayingItem() const
{
    return m_nCurPlayingRow < 0 ? nullptr : m_pModel->item(m_nCurPlayingRow, 0);
}

QString WgtPlaylistBase::durationText(int nSeconds)
{
    return g_formatSongDuration(nSeconds);
}

WgtPlaylistBase::PageSignature WgtPlaylistBase::guardSignature(const char *result, const char *function) const
{
    // metaObject() names the most derived class, so each subclass logs under its own name, for
    // example "void __thiscall <page class>::delSong(void)".
    return PageSignature(QByteArray(result) + " __thiscall " + metaObject()->className() + "::" + function);
}

// ---- The list file ----

void WgtPlaylistBase::loadPlayList()
{
    // Path and variant are copied into the lambda so the thread never reads m_file. The queued
    // waitForRows runs on the GUI thread once its loop turns, unless something that needed the
    // rows took them first.
    m_pendingRows = std::async(std::launch::async, [this, path = m_file.path(), variant = m_file.variant()] {
        SimpleCrypt crypt; // of the key g_crypt has
        PlayListLoadResult loaded = PlayListFile::read(path, variant, crypt);
        QMetaObject::invokeMethod(this, &WgtPlaylistBase::waitForRows, Qt::QueuedConnection);
        return loaded;
    });
}

bool WgtPlaylistBase::rowsPending() const
{
    return m_pendingRows.valid();
}

void WgtPlaylistBase::waitForRows()
{
    // Taken already: whatever needed the rows first waited for them.
    if (!m_pendingRows.valid())
        return;
    g_guarded(guardSignature("void", "loadPlayList(void)"), [this] {
        // get() leaves the future invalid, so this body runs at most once per read and every later
        // call returns at the check above.
        PlayListLoadResult loaded = m_pendingRows.get();
        // Adopted before the unreadable case returns, so m_file holds the read's state even when
        // no rows come.
        m_file.adopt(loaded);
        if (loaded.file == EncipheredFileState::Unreadable) {
            // Whatever asked for the rows goes on, whatever loop it runs in: a song handed over
            // plays while the box is up.
            g_mainWindowSeam()->showNotice(QString(),
                                           PlayListFile::readErrorText(m_file.path(), loaded.errorText));
            return;
        }
        QList<QStandardItem *> items;
        items.reserve(qsizetype(loaded.rows.size()));
        for (auto &row : loaded.rows)
            items.append(g_newSongItem(row.release()));
        // In one insertion: the view lays out once, not once per row.
        m_pModel->invisibleRootItem()->appendRows(items);
        updateRowCount();
    });
    // Emitted after every read that is taken, including one that showed the notice and added no
    // rows.
    emit rowsRead();
}

bool WgtPlaylistBase::savePlayList()
{
    bool saved = false;
    g_guarded(guardSignature("bool", "savePlayList(void)"), [this, &saved] {
        // The file's rows first: saved without them, the list would lose them.
        waitForRows();
        QString error;
        saved = m_file.save(g_songInfos(m_pModel, PlayListFile::kMaxSavedRows), &error);
        if (!saved)
            g_mainWindowSeam()->execMessageBox(QString(), PlayListFile::writeErrorText(m_file.path(), error),
                                               1);
    });
    return saved;
}

// ---- Rows ----

QStandardItem *WgtPlaylistBase::insertSongRow(_tag_playlistsonginfo_ *info, bool append)
{
    // Waits first so an appended row lands after the file's rows rather than before them.
    waitForRows();
    QStandardItem *item = g_newSongItem(info);
    if (append) {
        m_pModel->appendRow(item);
    } else {
        // The mark is a row number: with the playing song at row 3, a row inserted at 0 makes it
        // row 4.
        if (m_nCurPlayingRow >= 0)
            ++m_nCurPlayingRow;
        m_pModel->insertRow(0, item);
    }
    return item;
}

void WgtPlaylistBase::dropRowsPast(int maxRows)
{
    // Walks up from the bottom and stops once the count is within the bound. With 5 rows, a bound
    // of 3 and row 4 playing: row 4 is passed over, rows 3 and 2 go, and the mark moves from 4 to
    // 3 to 2.
    for (int row = m_pModel->rowCount() - 1; row >= 0 && m_pModel->rowCount() > maxRows; --row) {
        if (row == m_nCurPlayingRow)
            continue;
        // The record is taken out of the item and freed before the row goes, since the rows own
        // their records.
        delete g_takeSongInfo(m_pModel->item(row));
        m_pModel->removeRow(row);
        if (m_nCurPlayingRow > row)
            --m_nCurPlayingRow;
    }
}

QList<int> WgtPlaylistBase::selectedRows() const
{
    QList<int> rows;
    QSet<int> seen;
    // selectedIndexes can hold several indexes of one row; the set keeps each row once.
    for (const QModelIndex &index : m_pListView->selectionModel()->selectedIndexes()) {
        if (!seen.contains(index.row())) {
            seen.insert(index.row());
            rows.append(index.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void WgtPlaylistBase::removeRows(QList<int> rows)
{
    // Descending, without repeats, within range. With 6 rows, [2,5,2,9] becomes [9,5,2,2], then
    // [9,5,2], then [5,2].
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int row) { return row < 0 || row >= m_pModel->rowCount(); }),
               rows.end());
    // Persistent indexes follow the rows meant now through whatever changes the model before
    // they go: a wait behind a running operation, or the events that run between two rows.
    QList<QPersistentModelIndex> targets;
    targets.reserve(rows.size());
    for (int row : rows)
        targets.append(QPersistentModelIndex(m_pModel->index(row, 0)));
    // The targets are captured by value. If the removal waits in the queue, the persistent indexes
    // still point at the same songs, and a row removed meanwhile leaves its index invalid.
    runLongOperation([this, targets] { removeTargets(targets); });
}

void WgtPlaylistBase::removeTargets(const QList<QPersistentModelIndex> &targets)
{
    // Watches the page through the events run between rows; deleting the page nulls it.
    const QPointer<WgtPlaylistBase> page(this);
    // Between rows a song's end may record a row or play the next one, so the playing mark is
    // moved as each row goes, never after the loop.
    m_pProgressDlg->setMaximum(std::max(int(targets.size()) - 1, 0));
    m_pProgressDlg->setLabelText(tr("正在删除..."));
    QPersistentModelIndex playingTarget;
    for (int i = 0; i < targets.size(); ++i) {
        const QPersistentModelIndex &target = targets.at(i);
        // An index that went invalid names a row something removed while events ran; it is passed
        // over.
        if (target.isValid()) {
            const int row = target.row();
            // The playing row is only remembered here and is removed after the loop.
            if (row == m_nCurPlayingRow) {
                playingTarget = target;
            } else {
                delete g_takeSongInfo(m_pModel->item(row));
                m_pModel->removeRow(row);
                if (m_nCurPlayingRow > row)
                    --m_nCurPlayingRow;
            }
        }
        // Runs on every step, even for an index passed over, so the dialog paints. A false result
        // from kvrRunOwnEvents ends the removal just as a deleted page does.
        const bool goOn = kvrRunOwnEvents(this, [&] {
            if (targets.size() > 1)
                m_pProgressDlg->setValue(i);
            QCoreApplication::processEvents();
        });
        // Its window went away while events ran.
        if (!page || !goOn)
            return;
    }
    // With one target the dialog never got a value, so it is hidden outright; with several it is
    // hidden when autoClose is set.
    if (targets.size() <= 1 || m_pProgressDlg->autoClose())
        m_pProgressDlg->hide();

    // The playing row goes last: it still plays while the others are removed.
    if (playingTarget.isValid()) {
        const int row = playingTarget.row();
        // Events may have moved the mark during the loop, so it is checked again. When it no
        // longer marks this row, only its position is corrected.
        const bool stillPlaying = row == m_nCurPlayingRow;
        if (stillPlaying)
            m_nCurPlayingRow = -1;
        else if (m_nCurPlayingRow > row)
            --m_nCurPlayingRow;
        delete g_takeSongInfo(m_pModel->item(row));
        m_pModel->removeRow(row);
        // Only a row that still held the mark stops playback and frees the playing list id.
        if (stillPlaying) {
            if (g_pSongPlayHandler)
                g_pSongPlayHandler->stopPlay();
            g_mainWindowSeam()->resetPlayingInfo();
            g_nPlayingListId = PlayingListId::kNone;
        }
    }
    // Reached only when the loop ran to the end; an early return leaves the playing row and the
    // count label as they were.
    updateRowCount();
}

void WgtPlaylistBase::runLongOperation(std::function<void()> operation)
{
    // Every add and removal works on the rows of the file, in their place.
    waitForRows();
    // A request made while an operation runs comes from an event handled inside that operation's
    // loop. It is queued and this call returns at once; the running call runs it later.
    if (m_bLongOperation) {
        m_pendingOperations.append(std::move(operation));
        return;
    }
    const QPointer<WgtPlaylistBase> page(this);
    m_bLongOperation = true;
    // The flag is reset for each outer operation, so a quit noted during an earlier one does not
    // stop the next.
    m_bQuitRequested = false;
    m_pQuitWatch = std::make_unique<QuitWatch>(m_bQuitRequested);
    // Also when an operation throws out (the callers' catch-all handlers log it): the page takes
    // new operations again, and those that waited go with the failed one.
    const auto idle = qScopeGuard([this, &page] {
        // An operation that deleted the page took its members with it, so the guard touches
        // nothing then.
        if (!page)
            return;
        // Normally empty here; after an exception this drops what was queued behind the failed
        // operation.
        m_pendingOperations.clear();
        m_pQuitWatch.reset();
        m_bLongOperation = false;
    });
    operation();
    // Queued operations run in the order they were asked for, and requests made by each one join
    // the end. A deleted page stops the loop.
    while (page && !m_pendingOperations.isEmpty())
        m_pendingOperations.takeFirst()();
}

void WgtPlaylistBase::clearTheList()
{
    g_guarded(guardSignature("void", "clearTheList(void)"), [this] {
        // The mark goes first, since the rows it numbers are about to go.
        m_nCurPlayingRow = -1;
        g_clearSongRows(m_pModel);
        updateRowCount();
        // Playback stops only when this page holds the playing list.
        if (g_nPlayingListId == m_nListId) {
            if (g_pSongPlayHandler)
                g_pSongPlayHandler->stopPlay();
            g_mainWindowSeam()->resetPlayingInfo();
            g_nPlayingListId = PlayingListId::kNone;
        }
    });
}

void WgtPlaylistBase::updateRowCount()
{
    const int rows = m_pModel->rowCount();
    // Without a main window, only the page's own label and listeners are updated.
    if (kvrMainWindowActions *window = mainWindow())
        window->updateCountLabels(m_nCountKind, rows);
    m_pCountLabel->setText(tr("%1首").arg(rows));
    emit rowCountChanged(rows);
    // Called last, so subclasses see the label and the signal already updated.
    rowsChanged();
}

// ---- Playing ----

void WgtPlaylistBase::playTheListSong(const QModelIndex &index, bool noScroll)
{
    g_guarded(guardSignature("void", "playTheListSong(const class QModelIndex &,bool)"), [&] {
        // Clicking the row already playing does nothing: it neither restarts the song nor resets
        // the failure count.
        if (!index.isValid() || index.row() == m_nCurPlayingRow)
            return;
        _tag_playlistsonginfo_ *info = g_songInfo(m_pModel->item(index.row()));
        if (!info)
            return;
        // Another page's mark is cleared so that only one page shows a playing row; forListId
        // waits for that page's rows first.
        if (g_nPlayingListId != m_nListId) {
            if (WgtPlaylistBase *playing = forListId(g_nPlayingListId))
                playing->clearCurPlayingRow();
        }
        g_nPlayingListId = m_nListId;
        // A song played by hand starts the failure count again from zero.
        m_nWrongCount = 0;
        aboutToPlayRow(info);
        // The mark moves even when no playback handler exists; only the handler calls below depend
        // on one.
        setCurPlayingRow(index.row(), noScroll);
        if (!g_pSongPlayHandler)
            return;
        // The handler's current song is filled from the record before beforePlayTheSong, which
        // also gets the file path, size and album picture.
        spis &song = g_pSongPlayHandler->m_curSong;
        song.artist = info->artist;
        song.duration = info->Duartion;
        song.id = g_songIdValue(info->id);
        song.title = info->title;
        song.albumName = info->sAlbumName;
        song.nType = info->type;
        g_pSongPlayHandler->beforePlayTheSong(info->type, info->filePath, info->Duartion,
                                              g_songDisplayName(info->artist, info->title), info->bytesize,
                                              info->albumpic, song.id);
    });
}

void WgtPlaylistBase::setCurPlayingRow(int nRow, bool noScroll)
{
    // A negative row, or the row already marked, changes nothing, not even the selection.
    if (nRow < 0 || nRow == m_nCurPlayingRow)
        return;
    const int old = m_nCurPlayingRow;
    m_nCurPlayingRow = nRow;
    // The mark moves first so that closePersistEdr sees the old row as no longer playing and
    // repaints it.
    if (old >= 0)
        closePersistEdr(old);
    const QModelIndex index = m_pModel->index(nRow, 0);
    if (!noScroll) {
        m_pListView->scrollTo(index, QAbstractItemView::PositionAtCenter);
        m_pListView->update(index);
    }
    m_pListView->clearSelection();
}

void WgtPlaylistBase::clearCurPlayingRow()
{
    if (m_nCurPlayingRow < 0)
        return;
    const int row = m_nCurPlayingRow;
    m_nCurPlayingRow = -1;
    closePersistEdr(row);
}

void WgtPlaylistBase::closePersistEdr(int nRow)
{
    // Repaints only a row that is not the mark, so calling it with the playing row has no effect.
    if (nRow != m_nCurPlayingRow)
        m_pListView->update(m_pModel->index(nRow, 0));
}

void WgtPlaylistBase::tvDoubleClick(const QModelIndex &index)
{
    g_guarded(guardSignature("void", "tvDoubleClick(const class QModelIndex &)"), [&] {
        kvrMainWindowActions *window = mainWindow();
        // When the main window refuses its busy guard the double click is dropped; without a main
        // window the row plays anyway.
        if (window && !window->takeBusyGuard())
            return;
        playTheListSong(index, true);
    });
}

void WgtPlaylistBase::onPlayAll()
{
    g_guarded(guardSignature("void", "onPlayAll(void)"), [this] {
        // Waits so the empty check does not miss file rows still being read.
        waitForRows();
        if (m_pModel->rowCount() == 0)
            return;
        m_pListView->scrollToTop();
        const QModelIndex first = m_pModel->index(0, 0);
        m_pListView->setCurrentIndex(first);
        // Goes through tvDoubleClick, so the busy guard applies to play all too.
        tvDoubleClick(first);
    });
}

// ---- The next-song choice ----

void WgtPlaylistBase::takeRow(int nRow, spis &s)
{
    // A row without a record leaves s and the mark unchanged, so the caller keeps whatever s held.
    const _tag_playlistsonginfo_ *info = g_songInfo(m_pModel->item(nRow));
    if (!info)
        return;
    s.nType = info->type;
    s.filePath = info->filePath;
    s.duration = info->Duartion;
    s.title = info->title;
    s.bytesize = info->bytesize;
    s.artist = info->artist;
    s.albumpic = info->albumpic;
    s.albumName = info->sAlbumName;
    s.id = g_songIdValue(info->id);
    // noScroll is false, so the view centres the next song.
    setCurPlayingRow(nRow, false);
}

void WgtPlaylistBase::getNextSongandSelIt(spis &s)
{
    g_guarded(guardSignature("void", "getNextSongandSelIt(struct _tag_songplayinfo &)"), [&] {
        const int n = m_pModel->rowCount();
        const int c = m_nCurPlayingRow;
        int next = -1;
        if (n == 0) {
            next = -1;
        } else if (c < 0) {
            next = 0;
        } else {
            // Mode 0 repeats the current row until dealWithWrong sets the count to -2. Mode 1
            // stops after the last row (5 rows, row 4 playing: none). Mode 3 picks at random, the
            // current row included. Other modes wrap (row 4 of 5 goes to 0). Mode 3 and the
            // wrapping modes stop once the failure count equals the row count.
            switch (g_nPlayMode) {
            case 0:
                next = m_nWrongCount == -2 ? -1 : c;
                break;
            case 1:
                next = c + 1 == n ? -1 : c + 1;
                break;
            case 3:
                next = m_nWrongCount == n ? -1 : int(QRandomGenerator::global()->bounded(n));
                break;
            default:
                next = m_nWrongCount == n ? -1 : (c + 1) % n;
                break;
            }
        }
        // No row: an empty file path tells the caller there is no next song.
        if (next < 0)
            s.filePath.clear();
        else
            takeRow(next, s);
    });
}

bool WgtPlaylistBase::getRealNextSongandSelIt(spis &s)
{
    bool taken = false;
    g_guarded(guardSignature("bool", "getRealNextSongandSelIt(struct _tag_songplayinfo &)"), [&] {
        const int n = m_pModel->rowCount();
        // Without a mark there is no row to count from; false leaves s untouched.
        if (m_nCurPlayingRow < 0 || n == 0)
            return;
        // Unlike the automatic choice, this always wraps and ignores the failure count: row 4 of 5
        // gives 0, and mode 3 may pick the same row again.
        const int row =
            g_nPlayMode == 3 ? int(QRandomGenerator::global()->bounded(n)) : (m_nCurPlayingRow + 1) % n;
        takeRow(row, s);
        taken = true;
    });
    return taken;
}

bool WgtPlaylistBase::getRealPrevSongandSelIt(spis &s)
{
    bool taken = false;
    g_guarded(guardSignature("bool", "getRealPrevSongandSelIt(struct _tag_songplayinfo &)"), [&] {
        const int n = m_pModel->rowCount();
        if (m_nCurPlayingRow < 0 || n == 0)
            return;
        // n is added before the modulo so that row 0 goes back to the last row: (0 + 5 - 1) % 5 =
        // 4.
        const int row =
            g_nPlayMode == 3 ? int(QRandomGenerator::global()->bounded(n)) : (m_nCurPlayingRow + n - 1) % n;
        takeRow(row, s);
        taken = true;
    });
    return taken;
}

void WgtPlaylistBase::dealWithWrong(int)
{
    // Counts failures since the last song played by hand. In mode 0 the -2 marker instead stops
    // the repeat of a failing song at once.
    ++m_nWrongCount;
    if (g_nPlayMode == 0)
        m_nWrongCount = -2;
}

QString WgtPlaylistBase::changePLCurPlayingNetSong(const QString &id, const QString &filePath,
                                                   const QString &duration, const QString &size,
                                                   const QString &albumPic)
{
    _tag_playlistsonginfo_ *info = g_songInfo(getCurPlayingItem());
    if (!info)
        return QString();
    // The record changes only when g_sameSongId matches. The id is returned either way, so the
    // caller can tell which song is marked.
    if (g_sameSongId(info->id, id)) {
        info->Duartion = duration;
        info->filePath = filePath;
        info->bytesize = size;
        info->albumpic = albumPic;
    }
    return info->id;
}

void WgtPlaylistBase::changePLCurPlayingNetSongDur(QString &sDur, const QString &file)
{
    // sDur is set even when no row is marked; a record takes the value only when there is one.
    sDur = durationText(int(g_getSongDuration(file)));
    if (_tag_playlistsonginfo_ *info = g_songInfo(getCurPlayingItem()))
        info->Duartion = sDur;
}

// ---- Editing ----

void WgtPlaylistBase::delSong()
{
    g_guarded(guardSignature("void", "delSong(void)"), [this] { removeRows(selectedRows()); });
}

void WgtPlaylistBase::delRedundantSong()
{
    // Behind a running operation: the rows an add puts in may be the duplicates, and the dialog
    // is the running one's until it ends.
    runLongOperation([this] {
        g_guarded(guardSignature("void", "delRedundantSong(void)"), [this] {
            m_pListView->clearSelection();
            const int n = m_pModel->rowCount();
            // Set for the scan; removeTargets sets the maximum again for the removal itself.
            m_pProgressDlg->setMaximum(std::max(n - 1, 0));
            m_pProgressDlg->setLabelText(tr("正在删除..."));
            // The first row of each song stays. One pass with a set of keys instead of comparing every
            // pair: the same rows go, without the pairwise scan's quadratic time on a long queue.
            QSet<QString> localSeen;
            QSet<QString> netSeen;
            QList<int> duplicates;
            for (int row = 0; row < n; ++row) {
                const _tag_playlistsonginfo_ *info = g_songInfo(m_pModel->item(row));
                if (!info)
                    continue;
                // Only local and network songs are compared; rows of any other type never count as
                // duplicates.
                QSet<QString> *seen = info->type == SongType::kLocal     ? &localSeen
                                      : info->type == SongType::kNetwork ? &netSeen
                                                                         : nullptr;
                if (!seen)
                    continue;
                // Local songs match by file path and network songs by id key. For rows local /a,
                // network 7, local /a, network 7, the third and fourth rows go.
                const QString key = info->type == SongType::kLocal ? info->filePath : g_songIdKey(info->id);
                if (seen->contains(key))
                    duplicates.append(row);
                else
                    seen->insert(key);
            }
            // Inside a running operation this removal is queued; it runs from runLongOperation's
            // loop once this lambda returns.
            removeRows(duplicates);
        });
    });
}

void WgtPlaylistBase::onQIngKong()
{
    g_guarded(guardSignature("void", "onQIngKong(void)"), [this] {
        // The box runs before the wait, so rows read meanwhile are in before the count is checked.
        // Only answer 1 clears the list.
        const int answer = g_mainWindowSeam()->execMessageBox(tr("提醒"), tr("您确实要清空播放列表吗？"), 0);
        waitForRows();
        if (answer == 1 && m_pModel->rowCount() > 0) {
            clearTheList();
            if (m_pDelegate->m_lblPlaying)
                m_pDelegate->m_lblPlaying->hide();
        }
        // Subclasses are told even when the answer kept the list.
        rowsChanged();
    });
}

void WgtPlaylistBase::openSongDir()
{
    g_guarded(guardSignature("void", "openSongDir(void)"), [this] {
        const QModelIndexList selected = m_pListView->selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return;
        // Only the first selected index is used.
        const _tag_playlistsonginfo_ *info = g_songInfo(selected.first());
        if (!info)
            return;
        QString path = info->filePath;
        // A network song's file is looked for in the download folder by title and artist. A
        // missing file gives the hint instead.
        if (info->type == SongType::kNetwork)
            path = g_downloadedFilePath(g_folderSeam()->getDownDir(), info->title, info->artist);
        if (!QFileInfo(path).isFile())
            g_mainWindowSeam()->showHint(tr("该歌曲还没有下载"));
        else
            fileManagerOpener()(path);
    });
}

std::function<void(const QString &)> &WgtPlaylistBase::fileManagerOpener()
{
    // A function-local static: replacing it through the returned reference changes the opener for
    // every page.
    static std::function<void(const QString &)> opener = [](const QString &path) {
        g_openandSelectTheFile(path);
    };
    return opener;
}

void WgtPlaylistBase::onGeQuSHu(const QString &sCount)
{
    QString text = sCount;
    // Both words are removed wherever they occur, so only the number and its unit remain.
    text.remove(QStringLiteral("共")).remove(QStringLiteral("歌曲"));
    m_pCountLabel->setText(text);
}

// ---- Downloads and favourites ----

void WgtPlaylistBase::downloadRow(const _tag_playlistsonginfo_ &info)
{
    kvrMainWindowActions *window = mainWindow();
    if (!window)
        return;
    // This marker value in bytesize sends only the id, title, artist and album, with no file path,
    // size or duration.
    if (info.bytesize == QLatin1String("idvalid")) {
        window->downloadSong(QString(), info.title, info.artist, info.sAlbumName, QString(), QString(),
                             info.id);
        return;
    }
    // The byte count in MiB with two decimals: "5242880" gives "5.00 M", and text that is not a
    // number gives "0.00 M".
    const QString size = QString::number(info.bytesize.toDouble() / 1048576, 'f', 2) + QLatin1String(" M");
    window->downloadSong(info.filePath, info.title, info.artist, info.sAlbumName, size, info.Duartion,
                         info.id);
}

void WgtPlaylistBase::listItemClicked(const QModelIndex &index)
{
    g_guarded(guardSignature("void", "listItemClicked(const class QModelIndex &)"), [&] {
        const _tag_playlistsonginfo_ *info = g_songInfo(index);
        // Only network rows have the download and favourite buttons, so clicks on other rows are
        // ignored.
        if (!info || info->type != SongType::kNetwork)
            return;
        const QRect row = m_pListView->visualRect(index);
        // The button rectangle is relative to the row. For a row whose rectangle starts at (0,44),
        // the download zone spans (320,51)-(335,66) and the favourite zone, 22 pixels to the
        // right, spans (342,51)-(357,66).
        const QRect downZone = m_rectDownBtn.translated(row.topLeft());
        const QRect loveZone = downZone.translated(22, 0);
        // The cursor position is read when the click is handled rather than taken from the click
        // event.
        const QPoint cursor = m_pListView->mapFromGlobal(QCursor::pos());
        kvrMainWindowActions *window = mainWindow();
        if (downZone.contains(cursor)) {
            // A busy download or a missing main window drops the click without a hint.
            if (!window || window->isDownloadBusy())
                return;
            downloadRow(*info);
            window->showDownloadBadges();
            g_mainWindowSeam()->showHint(tr("已开始下载,详见:本地歌曲 下载的歌曲"));
        } else if (loveZone.contains(cursor)) {
            if (!loggedIn()) {
                if (g_pUIRelated)
                    g_pUIRelated->login();
                return;
            }
            // The favourite menu works from g_songRecordEdit, which is filled here from the row's
            // record, with gsid left empty.
            g_songRecordEdit.mid = info->id;
            g_songRecordEdit.mname = info->title;
            g_songRecordEdit.gsname = info->artist;
            g_songRecordEdit.gsid.clear();
            g_songRecordEdit.zjname = info->sAlbumName;
            g_songRecordEdit.mp3time = info->Duartion;
            if (window)
                window->showFavListMenu(QCursor::pos());
        }
    });
}

void WgtPlaylistBase::downtheSelectedSongs()
{
    g_guarded(guardSignature("void", "downtheSelectedSongs(void)"), [this] {
        const QModelIndexList selected = m_pListView->selectionModel()->selectedIndexes();
        kvrMainWindowActions *window = mainWindow();
        if (selected.isEmpty() || !window || window->isDownloadBusy())
            return;
        // Each selected index of a network row is handed over; local rows are skipped.
        for (const QModelIndex &index : selected) {
            const _tag_playlistsonginfo_ *info = g_songInfo(index);
            // Not the most played list's own look for the file: every song goes to the main
            // window, which tells the user "已下载完成" for one already downloaded.
            if (info && info->type == SongType::kNetwork)
                WgtPlaylistBase::downloadRow(*info);
        }
        window->showDownloadBadges();
        g_mainWindowSeam()->showHint(tr("已开始下载,详见:本地歌曲 下载的歌曲"));
    });
}

QString WgtPlaylistBase::songItems(const QList<int> &rows) const
{
    QString items;
    for (int row : rows) {
        const _tag_playlistsonginfo_ *info = g_songInfo(m_pModel->item(row));
        // Rows with a blank id are left out, so a list of only local songs gives empty text.
        if (info && !info->id.trimmed().isEmpty())
            items += info->id + QLatin1String("[]") + info->artist + QLatin1String(" - ") + info->title +
                     QLatin1Char('|');
    }
    return items;
}

void WgtPlaylistBase::commandAll(const char *key, bool bNeedLogin, const QString &localOnlyHint)
{
    waitForRows();
    const int n = m_pModel->rowCount();
    // An empty list sends nothing and shows no hint.
    if (n == 0)
        return;
    // Every row, in order: 0, 1, ..., n-1.
    QList<int> rows(n);
    std::iota(rows.begin(), rows.end(), 0);
    const QString items = songItems(rows);
    // The items are built before the login check. When a needed login is missing, the login opens
    // and nothing is sent.
    if (bNeedLogin && !loggedIn()) {
        if (g_pUIRelated)
            g_pUIRelated->login();
        return;
    }
    // The key names the command and the items follow the "://". With no network songs the link is
    // still sent with no items, and the hint follows.
    const QString link = g_endpoints().hosts.service + QLatin1String("/ZiDingYiSHouCang/KEY=") +
                         QLatin1String(key) + QLatin1String("://") + items;
    if (kvrMainWindowActions *window = mainWindow())
        window->dealWithWebLink(QUrl(link));
    if (items.isEmpty())
        g_mainWindowSeam()->showHint(localOnlyHint);
}

void WgtPlaylistBase::onSHouCang()
{
    // Favouriting every song needs a login; downloading them all does not.
    g_guarded(guardSignature("void", "onSHouCang(void)"),
              [this] { commandAll("AllLove", true, tr("播放列表里都是本地歌曲，无法收藏哦")); });
}

void WgtPlaylistBase::onXiaZai()
{
    g_guarded(guardSignature("void", "onXiaZai(void)"),
              [this] { commandAll("AllDown", false, tr("播放列表里都是本地歌曲，无法下载哦")); });
}
