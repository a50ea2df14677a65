/*
 * Builds the library's left column (album list and page buttons) and a stack of three pages: an
 * album's songs, the download page and the import list. It also owns loading and saving the
 * library file. The import list holds one row per library song; together with the songs from the
 * m_songsOnTheWay callback, it is what saveLocalList writes and what the importer counts as the
 * library size. Loading runs either on the GUI thread (loadLocalListFile) or on a std::async
 * thread whose result finishLoadingAside collects. takeLoadedFile then hands the songs to every
 * page through g_listLocalSongs and relinks finished downloads.
 */
#include "library/WgtLocalLists.h"

#include "kvrutil/SimpleCrypt.h"
#include "library/LibraryLog.h"
#include "library/LocalListFile.h"
#include "library/LocalSongImporter.h"
#include "library/LocalSongList.h"
#include "playlists/Delegate4ListView2.h"
#include "playlists/downloadWgt.h"
#include "playlists/kvrListView.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/folders/CDManager.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrMainWindowActions.h"
#include "shell/kvrPixmap.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Without a CD_MANAGER this is an empty path, and that empty path is what load, read and save then
// receive.
QString cacheDir()
{
    return CD_MANAGER ? CD_MANAGER->getCacheDir() : QString();
}

// Checkable buttons in an exclusive group act as page tabs; the expanding width fills the
// fixed-width left column.
QToolButton *pageButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

WgtLocalLists::WgtLocalLists(QWidget *parent)
    : QFrame(parent)
{
    // The menus must exist before createImportPage runs, because it attaches them to its import
    // buttons.
    createImportMenus();
    m_pStack = new QStackedWidget(this);
    // The addWidget order sets the stack indexes. The button ids given to m_pPageButtons are
    // passed straight to setCurrentIndex, so the two orders must agree.
    m_pStack->addWidget(createSongListPage());
    // Created without a parent; adding it to the stack reparents it. The global points at it until
    // this page's destructor clears it.
    m_pDownload = new downloadWgt(nullptr);
    m_pDownload->setObjectName(QStringLiteral("WgtLocalListsm_wgtDownload"));
    g_pDownloadWgt = m_pDownload;
    m_pStack->addWidget(m_pDownload);
    m_pStack->addWidget(createImportPage());

    m_pTbCurList = pageButton(this, "WgtLocalLists_tbCurList", tr("专辑列表"));
    m_pTbDownload = pageButton(this, "WgtLocalLists_tbDownload", tr("我的下载"));
    m_pTbImport = pageButton(this, "WgtLocalLists_tbImport", tr("本地导入"));
    m_pPageButtons = new QButtonGroup(this);
    m_pPageButtons->setExclusive(true);
    m_pPageButtons->addButton(m_pTbCurList, SongListPage);
    m_pPageButtons->addButton(m_pTbDownload, DownloadPage);
    m_pPageButtons->addButton(m_pTbImport, ImportPage);
    m_pTbCurList->setChecked(true);
    // idClicked delivers the clicked button's id, used as the stack index.
    connect(m_pPageButtons, &QButtonGroup::idClicked, m_pStack, &QStackedWidget::setCurrentIndex);

    m_pAlbumView = new QListView(this);
    m_pAlbumView->setObjectName(QStringLiteral("WgtLocalListsm_lwLocalAllList"));
    m_pAlbumView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pAlbumView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pAlbumView->setMouseTracking(true);
    m_pAlbumView->setUniformItemSizes(true);
    m_pAlbumDelegate = new Delegate4ListView2(m_pAlbumView);
    m_pAlbumView->setItemDelegate(m_pAlbumDelegate);
    // Built after createSongListPage has set m_pSongs and both labels, so the album index receives
    // those widgets rather than null pointers.
    m_pAlbums = std::make_unique<LocalGroupIndex>(LocalGroupIndex::Kind::Album, m_pAlbumView, m_pSongs,
                                                  m_pNameLabel, m_pCountLabel);
    connect(m_pAlbumView, &QAbstractItemView::clicked, this, &WgtLocalLists::showTheSongList);
    connect(m_pAlbumView, &QAbstractItemView::doubleClicked, m_pSongs,
            qOverload<>(&LocalSongList::playListSong));
    // Leaving the album list for another page leaves no album looking chosen.
    connect(m_pTbDownload, &QToolButton::clicked, m_pAlbumView->selectionModel(),
            &QItemSelectionModel::clearSelection);
    // Clears the album selection when the import page is chosen, as the download button does
    // above.
    connect(m_pTbImport, &QToolButton::clicked, m_pAlbumView->selectionModel(),
            &QItemSelectionModel::clearSelection);

    auto *left = new QFrame(this);
    left->setObjectName(QStringLiteral("WgtLocalLists_wLeft"));
    left->setFixedWidth(222);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(m_pTbCurList);
    leftLayout->addWidget(m_pAlbumView);
    leftLayout->addWidget(m_pTbDownload);
    leftLayout->addWidget(m_pTbImport);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(left);
    layout->addWidget(m_pStack);

    m_pImporter = new LocalSongImporter(this);
    // Every library song is a row of the import list, which is what the library's file keeps.
    m_pImporter->setLibrarySize([this] { return m_pImportList->rowCount() + int(songsOnTheWay().size()); });
    // Maps each finished download's path to its title and artist. Unfinished rows and null records
    // are left out, so the importer sees only files already on disk.
    m_pImporter->setDownloadedNames([this] {
        LocalSongImporter::DownloadedNames names;
        for (int row = 0; row < m_pDownload->getRecordCount(); ++row) {
            const _tag_downloadDelegate_ *record = m_pDownload->recordOf(row);
            if (record && record->fin)
                names.insert(record->filepathname, {record->title, record->artist});
        }
        return names;
    });
}

WgtLocalLists::~WgtLocalLists()
{
    // The reading thread posts its end to this page: it must be over before the page is.
    if (m_pendingLoad.valid())
        m_pendingLoad.wait();
    // Clears the global only when it still points at this page's download widget.
    if (g_pDownloadWgt == m_pDownload)
        g_pDownloadWgt = nullptr;
}

QWidget *WgtLocalLists::createSongListPage()
{
    // Created without a parent; the stack takes ownership when the page is added.
    auto *page = new QFrame;
    page->setObjectName(QStringLiteral("WgtLocalListsm_wCurList"));
    m_pSongs =
        new LocalSongList(LocalSongList::Columns::Grouped, QStringLiteral("WgtLocalListsm_lvListSong"), page);
    m_pNameLabel = new QLabel(page);
    // An album's name from the songs' tags.
    m_pNameLabel->setTextFormat(Qt::PlainText);
    m_pCountLabel = new QLabel(page);
    QToolButton *playAll = LocalSongList::playAllButton(page);
    connect(playAll, &QToolButton::clicked, m_pSongs, qOverload<>(&LocalSongList::playListSong));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(LocalSongList::titleRow(page, m_pNameLabel, m_pCountLabel, playAll));
    layout->addWidget(m_pSongs);
    return page;
}

QWidget *WgtLocalLists::createImportPage()
{
    auto *page = new QFrame;
    page->setObjectName(QStringLiteral("WgtLocalListsm_wImport"));
    auto *title = new QLabel(tr("本地导入歌曲"), page);
    m_pImportCount = new QLabel(page);
    auto *importButton = new QToolButton(page);
    importButton->setObjectName(QStringLiteral("WgtLocalLists_tbtnImport"));
    importButton->setCursor(Qt::PointingHandCursor);
    // InstantPopup opens the menu on press instead of waiting for a click on an arrow.
    importButton->setPopupMode(QToolButton::InstantPopup);
    importButton->setMenu(m_pImportMenu);

    m_pImportEmpty = new QWidget(page);
    m_pImportEmpty->setObjectName(QStringLiteral("WgtLocalListsm_wImportEmpty"));
    auto *picture = new QLabel(m_pImportEmpty);
    picture->setPixmap(kvrPixmap(QStringLiteral(":/qss/debug/images/btnimage/local/emptyframe.png")));
    auto *emptyImport = new QToolButton(m_pImportEmpty);
    emptyImport->setObjectName(QStringLiteral("WgtLocalLists_tbtnImportEmpty"));
    emptyImport->setText(tr("导入本地歌曲"));
    emptyImport->setCursor(Qt::PointingHandCursor);
    emptyImport->setPopupMode(QToolButton::InstantPopup);
    emptyImport->setMenu(m_pImportEmptyMenu);
    auto *fastScan = new QToolButton(m_pImportEmpty);
    fastScan->setObjectName(QStringLiteral("WgtLocalLists_tbFastScan"));
    fastScan->setText(tr("快速扫描"));
    fastScan->setCursor(Qt::PointingHandCursor);
    connect(fastScan, &QToolButton::clicked, this, &WgtLocalLists::fastScantoLocalList);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(emptyImport);
    buttons->addSpacing(32);
    buttons->addWidget(fastScan);
    buttons->addStretch();
    auto *emptyLayout = new QVBoxLayout(m_pImportEmpty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->setSpacing(0);
    emptyLayout->addSpacing(67);
    emptyLayout->addWidget(picture, 0, Qt::AlignHCenter);
    emptyLayout->addSpacing(24);
    emptyLayout->addLayout(buttons);
    emptyLayout->addStretch();

    // Hidden until the first songs arrive. Until then m_pImportEmpty fills the page with the same
    // stretch factor.
    m_pImportList =
        new LocalSongList(LocalSongList::Columns::Grouped, QStringLiteral("WgtLocalListsm_lwLocalImportList"),
                          page, LocalSongList::Triggers::ToPage);
    m_pImportList->hide();
    QListView *importView = m_pImportList->view();
    // These connections reach the import list through this page's forwarding slots below.
    connect(importView, &QWidget::customContextMenuRequested, this, &WgtLocalLists::playContextMenuImport);
    connect(importView, &QAbstractItemView::clicked, this, &WgtLocalLists::listItemClickedImport);
    connect(importView, &QAbstractItemView::doubleClicked, this, &WgtLocalLists::playTheSongImport);
    using Entry = LocalSongList::MenuEntry;
    connect(m_pImportList->menuEntry(Entry::Play), &QAction::triggered, this,
            &WgtLocalLists::playSongfromLocalListImport);
    connect(m_pImportList->menuEntry(Entry::RemoveFromList), &QAction::triggered, this,
            &WgtLocalLists::delSongfromLocalListImport);
    connect(m_pImportList->menuEntry(Entry::DeleteFile), &QAction::triggered, this,
            &WgtLocalLists::delSongPermanentImport);
    connect(m_pImportList->menuEntry(Entry::Browse), &QAction::triggered, this,
            &WgtLocalLists::openLocalDirImport);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(LocalSongList::titleRow(page, title, m_pImportCount, importButton));
    layout->addWidget(m_pImportEmpty, 1);
    layout->addWidget(m_pImportList, 1);
    return page;
}

void WgtLocalLists::createImportMenus()
{
    auto *files = new QAction(tr("添加本地歌曲..."), this);
    auto *folder = new QAction(tr("添加本地歌曲文件夹..."), this);
    auto *scan = new QAction(tr("快速扫描歌曲导入"), this);
    connect(files, &QAction::triggered, this, &WgtLocalLists::importSongstoLocalList);
    connect(folder, &QAction::triggered, this, &WgtLocalLists::importDirtoLocalList);
    connect(scan, &QAction::triggered, this, &WgtLocalLists::fastScantoLocalList);
    m_pImportMenu = new QMenu(this);
    // Both menus share the same actions. The empty-page menu leaves out the quick scan, which has
    // its own button on that page.
    m_pImportMenu->addActions({files, folder, scan});
    m_pImportEmptyMenu = new QMenu(this);
    m_pImportEmptyMenu->addActions({files, folder});
}

void WgtLocalLists::showTheSongList(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtLocalLists::showTheSongList(const class QModelIndex &)", [&] {
        // An album click while another page is up switches back. The button is checked by hand,
        // since QStackedWidget::setCurrentIndex does not touch the button group.
        if (m_pStack->currentIndex() != SongListPage) {
            m_pTbCurList->setChecked(true);
            m_pStack->setCurrentIndex(SongListPage);
        }
        m_pAlbums->showGroup(index);
    });
}

void WgtLocalLists::addSongstoLists(const QList<_tag_localsonginfo_ *> &songs)
{
    g_guarded("void __thiscall WgtLocalLists::addSongstoLists(void)", [&] {
        // The album index receives every call, even an empty one. The import list and empty page
        // change only when songs arrive, and both counts refresh either way.
        m_pAlbums->addSongs(songs);
        if (!songs.isEmpty()) {
            m_pImportList->appendSongs(songs);
            m_pImportEmpty->hide();
            m_pImportList->show();
        }
        showImportCount();
        showAlbumCount();
    });
}

void WgtLocalLists::deleteSongsFromLists()
{
    g_guarded("void __thiscall WgtLocalLists::deleteSongsFromLists(void)", [&] {
        // Each holder drops the songs flagged as removed; the download page is told last.
        m_pAlbums->purgeRemoved();
        m_pImportList->removeFlaggedRows();
        showImportCount();
        // The top bar follows removals too, not only arrivals.
        showAlbumCount();
        m_pDownload->update4DeleteOp();
    });
}

QList<_tag_localsonginfo_ *> WgtLocalLists::songsOnTheWay() const
{
    // With no callback set, no songs count as on the way, for both saving and the library size.
    return m_songsOnTheWay ? m_songsOnTheWay() : QList<_tag_localsonginfo_ *>();
}

void WgtLocalLists::showAlbumCount()
{
    // The count reaches the main window's label only when the UI helper and its actions exist;
    // otherwise it is dropped.
    if (kvrMainWindowActions *window = g_pUIRelated ? g_pUIRelated->mainWindowActions() : nullptr)
        window->updateCountLabels(4, m_pAlbums->groupCount());
}

void WgtLocalLists::showImportCount()
{
    // Counts import rows only. Songs on the way are not included, unlike in the library size and
    // the save.
    m_pImportCount->setText(tr("已导入%1首歌曲").arg(m_pImportList->rowCount()));
}

void WgtLocalLists::importSongstoLocalList()
{
    m_pImporter->chooseFiles();
}

void WgtLocalLists::importDirtoLocalList()
{
    m_pImporter->chooseFolder();
}

void WgtLocalLists::fastScantoLocalList()
{
    m_pImporter->quickScan();
}

// This and the slots below only forward to the import list or the importer, so the connections
// made in createImportPage all target this page.
void WgtLocalLists::playTheSongImport(const QModelIndex &index)
{
    m_pImportList->playTheSong(index);
}

void WgtLocalLists::listItemClickedImport(const QModelIndex &index)
{
    m_pImportList->listItemClicked(index);
}

void WgtLocalLists::playListSongImport(const QModelIndex &index)
{
    m_pImportList->playListSong(index);
}

void WgtLocalLists::playSongfromLocalListImport()
{
    m_pImportList->playSongfromLocalList();
}

void WgtLocalLists::delSongfromLocalListImport()
{
    m_pImportList->delSongfromLocalList();
}

void WgtLocalLists::delSongPermanentImport()
{
    m_pImportList->delSongPermanent();
}

void WgtLocalLists::openLocalDirImport()
{
    m_pImportList->openLocalDir();
}

void WgtLocalLists::playContextMenuImport(const QPoint &point)
{
    m_pImportList->playContextMenu(point);
}

// ---- The library file ----

void WgtLocalLists::loadLocalListFile()
{
    g_guarded("void __thiscall WgtLocalLists::loadLocalListFile(void)", [&] {
        // A threaded load still pending is finished instead of starting a second read. Otherwise a
        // fresh LocalListFile reads synchronously and its result is taken as a whole load.
        if (m_pendingLoad.valid()) {
            finishLoadingAside();
            return;
        }
        m_pFile = std::make_unique<LocalListFile>(g_sDataDir);
        takeLoadedFile(m_pFile->load(cacheDir()), true);
    });
}

void WgtLocalLists::loadLocalListFileAside()
{
    g_guarded("void __thiscall WgtLocalLists::loadLocalListFileAside(void)", [&] {
        // Only one threaded read runs at a time; a call while one is pending does nothing.
        if (m_pendingLoad.valid())
            return;
        m_pFile = std::make_unique<LocalListFile>(g_sDataDir);
        // The path and cache dir are copied on the GUI thread, so the thread uses neither m_pFile
        // nor CD_MANAGER.
        const QString path = m_pFile->path();
        const QString cache = cacheDir();
        m_pendingLoad = std::async(std::launch::async, [this, path, cache] {
            SimpleCrypt crypt; // of the key g_crypt has
            LocalListLoadResult loaded = LocalListFile::read(path, cache, crypt);
            // Queued to this object's thread, so finishLoadingAside runs on the GUI thread. By
            // then a save or load may already have taken the result, which is why
            // finishLoadingAside checks that the future is valid.
            QMetaObject::invokeMethod(this, &WgtLocalLists::finishLoadingAside, Qt::QueuedConnection);
            return loaded;
        });
    });
}

void WgtLocalLists::finishLoadingAside()
{
    g_guarded("void __thiscall WgtLocalLists::finishLoadingAside(void)", [&] {
        // Taken already: a save or a load waited for it.
        if (!m_pendingLoad.valid())
            return;
        // get() blocks until the thread's lambda has returned and leaves the future invalid, so
        // later calls return early.
        LocalListLoadResult loaded = m_pendingLoad.get();
        m_pFile->adopt(loaded);
        // Passes whole as false, so m_bLoadingFile is false while the pages refresh from a
        // threaded load.
        takeLoadedFile(std::move(loaded), false);
    });
}

void WgtLocalLists::takeLoadedFile(LocalListLoadResult loaded, bool whole)
{
    // Only logs; loading carries on with whatever was read.
    if (m_pFile->mustKeepAside())
        qCWarning(lcLibrary).noquote()
            << "the library file" << m_pFile->path() << "was not read whole (" << int(loaded.file)
            << int(loaded.outcome) << loaded.errorText << "); it is kept aside before the next save";
    // The songs reach every library page through the one hand-over, which owns them from then on.
    g_listLocalSongs.clear();
    // release() moves each song out of its unique_ptr in loaded.songs into the global list as a
    // raw pointer.
    for (auto &song : loaded.songs)
        g_listLocalSongs.append(song.release());
    {
        // m_bLoadingFile holds whole only during the refresh. QScopedValueRollback restores the
        // previous value when the block ends.
        const QScopedValueRollback<bool> loading(m_bLoadingFile, whole);
        g_mainWindowSeam()->refreshLocalWgts();
    }
    // Cleared right after the refresh so that no later reader finds the handed-over pointers
    // through the global.
    g_listLocalSongs.clear();
    // Finished downloads whose file the library holds link to its record, not to a copy.
    QHash<QString, _tag_localsonginfo_ *> &table = m_pDownload->downloadedTable();
    // Emptied, then passed through the seam before the download rows are added, so those rows meet
    // the current library records and not stale ones.
    table.clear();
    g_mainWindowSeam()->forwardToLocalAllSong(table);
    for (const auto &row : loaded.downloads)
        m_pDownload->addLocalSongRecord(*row);
    // The empty page shows only when the file had no downloads and the page holds no rows either.
    m_pDownload->showEmptyPage(loaded.downloads.empty() && m_pDownload->getRecordCount() == 0);
}

bool WgtLocalLists::saveLocalList()
{
    bool saved = false;
    g_guarded("bool __thiscall WgtLocalLists::saveLocalList(void)", [&] {
        // The file's songs first: saved without them, the library would lose them.
        finishLoadingAside();
        // A save before any load still gets a file object in the data directory.
        if (!m_pFile)
            m_pFile = std::make_unique<LocalListFile>(g_sDataDir);
        QList<const _tag_localsonginfo_ *> songs;
        // Import rows are written first, then songs on the way; each recordAt pointer goes in as
        // returned.
        const int rows = m_pImportList->rowCount();
        songs.reserve(rows);
        for (int row = 0; row < rows; ++row)
            songs.append(m_pImportList->recordAt(row));
        for (const _tag_localsonginfo_ *song : songsOnTheWay())
            songs.append(song);
        QList<const _tag_downloadsonginfo_ *> downloads;
        for (int row = 0; row < m_pDownload->getRecordCount(); ++row)
            downloads.append(m_pDownload->recordOf(row));
        QString error;
        // On failure saved stays false and the reason is only logged; the caller decides from the
        // returned value.
        saved = m_pFile->save(songs, downloads, cacheDir(), &error);
        if (!saved)
            qCWarning(lcLibrary).noquote() << "cannot write the library file" << m_pFile->path() << error;
    });
    return saved;
}

void WgtLocalLists::allStopDown()
{
    // The quit's stop: never dropped by the page's action lock.
    m_pDownload->stopAllForQuit();
}

int WgtLocalLists::downloadRowCount() const
{
    return m_pDownload->getRecordCount();
}

bool WgtLocalLists::allDownloadsFinished() const
{
    const int rows = m_pDownload->getRecordCount();
    for (int row = 0; row < rows; ++row) {
        const _tag_downloadDelegate_ *record = m_pDownload->recordOf(row);
        if (record && !record->fin)
            return false;
    }
    // No rows gives false, just as any unfinished row does. Null records are skipped and never
    // count as unfinished.
    return rows > 0;
}
