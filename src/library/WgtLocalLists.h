#pragma once

#include "library/LocalGroupIndex.h"
#include "library/LocalListFile.h"

#include <QFrame>

#include <functional>
#include <future>
#include <memory>

class Delegate4ListView2;
class LocalSongImporter;
class LocalSongList;
class QButtonGroup;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
class downloadWgt;
struct _tag_localsonginfo_;

// The library by album, with the library's two other views beside it: the download page and the
// import page, whose list is every imported song in arrival order (what the library file keeps).
// A column on the left holds the three page buttons and, under the first, the album list; the pages
// are stacked to its right, the button's id being the page's index.
//
// The page also loads the library file "loclist1" at start (the songs through the hand-over to all
// library pages, then the download rows) and saves it at quit; and it runs the imports.
//
// GUI thread only, but for the read of loadLocalListFileAside (see m_pendingLoad).
class WgtLocalLists : public QFrame
{
    Q_OBJECT
public:
    explicit WgtLocalLists(QWidget *parent = nullptr);
    ~WgtLocalLists() override;

    enum Page
    {
        SongListPage = 0,
        DownloadPage = 1,
        ImportPage = 2,
    };

    // The library file: loaded once at start, saved once at quit (true when there was nothing to
    // save or it was saved). The save keeps the import list's songs and, after them, the songs on
    // their way to the pages.
    void loadLocalListFile();
    // The start's load: the file is read on a thread of its own, and its songs reach the pages
    // once it is read, in the library's turns, so that a file at its bound never holds the
    // window. A save or a loadLocalListFile meanwhile waits for the read and takes it first.
    void loadLocalListFileAside();
    bool saveLocalList();
    void allStopDown();
    // True while the library file's songs are handed over at start.
    bool loadingLibraryFile() const { return m_bLoadingFile; }
    // The library's songs that the pages have not taken yet, in arrival order (the library that
    // feeds the pages tells them); they count as library songs for the file and the imports.
    void setSongsOnTheWay(std::function<QList<_tag_localsonginfo_ *>()> songs)
    {
        m_songsOnTheWay = std::move(songs);
    }

    // The songs join the albums and the import list; the main window's album count follows.
    void addSongstoLists(const QList<_tag_localsonginfo_ *> &songs);
    // Songs flagged removed leave the albums, the import list and the download page.
    void deleteSongsFromLists();

    // The rows of the downloads tab, and whether there are some and every one has finished.
    int downloadRowCount() const;
    bool allDownloadsFinished() const;
    // The downloads page button, which carries the new-songs dot.
    QToolButton *downloadsTabButton() const { return m_pTbDownload; }
    downloadWgt *downloadPage() const { return m_pDownload; }
    QStackedWidget *stack() const { return m_pStack; }
    QButtonGroup *pageButtons() const { return m_pPageButtons; }
    LocalGroupIndex &albums() { return *m_pAlbums; }
    QListView *albumView() const { return m_pAlbumView; }
    LocalSongList *songList() const { return m_pSongs; }
    LocalSongList *importList() const { return m_pImportList; }
    QLabel *nameLabel() const { return m_pNameLabel; }
    QLabel *countLabel() const { return m_pCountLabel; }
    QLabel *importCountLabel() const { return m_pImportCount; }
    QWidget *importEmptyPanel() const { return m_pImportEmpty; }
    LocalSongImporter *importer() const { return m_pImporter; }
    QMenu *importMenu() const { return m_pImportMenu; }
    QMenu *importEmptyMenu() const { return m_pImportEmptyMenu; }

public slots:
    void showTheSongList(const QModelIndex &index);
    void importSongstoLocalList();
    void importDirtoLocalList();
    void fastScantoLocalList();

    // The import list's row actions: its view and menu come here, and each hands the work to the
    // list's slot of the same kind (LocalSongList), which every library list shares.
    void playTheSongImport(const QModelIndex &index);
    void listItemClickedImport(const QModelIndex &index);
    void playListSongImport(const QModelIndex &index);
    void playSongfromLocalListImport();
    void delSongfromLocalListImport();
    void delSongPermanentImport();
    void openLocalDirImport();
    void playContextMenuImport(const QPoint &point);

private:
    QWidget *createSongListPage();
    QWidget *createImportPage();
    void createImportMenus();
    void showImportCount();
    QList<_tag_localsonginfo_ *> songsOnTheWay() const;
    // Hands what the file gave to the pages: at once (whole) or in the library's turns.
    void takeLoadedFile(LocalListLoadResult loaded, bool whole);
    // Waits for the read started by loadLocalListFileAside, if it was not taken yet, and takes it.
    void finishLoadingAside();
    void showAlbumCount();

    QButtonGroup *m_pPageButtons = nullptr;
    QToolButton *m_pTbCurList = nullptr;
    QToolButton *m_pTbDownload = nullptr;
    QToolButton *m_pTbImport = nullptr;
    QStackedWidget *m_pStack = nullptr;

    QListView *m_pAlbumView = nullptr;
    Delegate4ListView2 *m_pAlbumDelegate = nullptr;
    LocalSongList *m_pSongs = nullptr;
    QLabel *m_pNameLabel = nullptr;
    QLabel *m_pCountLabel = nullptr;
    std::unique_ptr<LocalGroupIndex> m_pAlbums;

    downloadWgt *m_pDownload = nullptr;

    LocalSongList *m_pImportList = nullptr;
    QLabel *m_pImportCount = nullptr;
    QWidget *m_pImportEmpty = nullptr;
    QMenu *m_pImportMenu = nullptr;
    QMenu *m_pImportEmptyMenu = nullptr;
    LocalSongImporter *m_pImporter = nullptr;

    std::unique_ptr<LocalListFile> m_pFile;
    // The read of loadLocalListFileAside until it is taken; the reading thread touches nothing of
    // this page but the call it posts here when it is done (the destructor waits for it).
    std::future<LocalListLoadResult> m_pendingLoad;
    bool m_bLoadingFile = false;
    std::function<QList<_tag_localsonginfo_ *>()> m_songsOnTheWay;
};
