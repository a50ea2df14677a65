#pragma once

#include "playlists/WgtPlaylistBase.h"

#include <QList>
#include <QStringList>

#include <functional>

class ListEmptyForm;
class QAction;
class QMenu;
class QModelIndex;
class QToolButton;
struct SongFileInfo;

// The play queue (list id 1): every other page plays songs by handing them here. Besides what the
// base shares it has the list-empty placeholder, the import button and drops (adding files and
// folders lives in WgtPlaylistAllImport.cpp), and a row menu with the "添加到" submenu of the
// user's favourite lists.
class WgtPlaylistAll : public WgtPlaylistBase
{
    Q_OBJECT
public:
    explicit WgtPlaylistAll(QWidget *parent = nullptr);
    ~WgtPlaylistAll() override;

    // Adds local paths (bNet false) or network entries "id[]singer-title[]album" at the top, in
    // reverse order, and plays row nRow of the result when bPlay is set. Asked for while the page
    // runs another add, import or removal, it waits for it: each batch stays together, and nRow
    // counts in the batch's own rows.
    void addSongstoList(const QStringList &list, bool bPlay, bool bNet, int nRow);
    // The songs of a page's play or add command ("id[]singer - title" items in the page's order),
    // of which the command left out leftOut more already. The first kMaxRows items go in at the
    // top in the page's order, the first of them played when bPlay is set, and the user is told
    // how many songs were left out in all ("播放列表最多…首未添加").
    void addCommandSongs(const QStringList &items, bool bPlay, qsizetype leftOut);
    // The queue keeps its newest kMaxRows rows, as many as its file keeps from one run to the
    // next. Every way of adding holds to it alike: a new row always goes in at the top, and the
    // oldest row at the bottom, the playing one passed over, makes room for it.
    static constexpr int kMaxRows = PlayListFile::kMaxSavedRows;
    void addNetSongintoModel(const QString &sUrl, const QString &sFileName, const QString &sDur,
                             const QString &sSize, const QString &sAlbumName, bool append);
    // A local song's row, from its file's tags and length read beforehand: off the GUI thread,
    // since a tag may hold a cover of megabytes.
    void addLocalSongintoModel(const QString &path, const SongFileInfo &file, bool append);
    // The queue's name for clearing the playing-row mark.
    void closeCurDisplayingEditor() { clearCurPlayingRow(); }

    // What the quick scan looks in besides the music folder: each drive's well-known download
    // folders. Tests point it at a temporary tree.
    static QStringList &quickScanRoots();
    // The user's music folder the file dialog and the quick scan start from.
    static QString &musicFolder();
    // The user's favourite lists, the default list first, for the "添加到" submenu: each one's
    // name and id. The favourites page installs them; until then there are none.
    struct FavouriteList
    {
        QString name;
        QString id;
    };
    static std::function<QList<FavouriteList>()> &favouriteLists();
    // Enables the row menu's entries and rebuilds its submenu, as a right-click does before the
    // menu shows.
    void prepareContextMenu();
    // The folder add after its dialog: every song under dir, depth first. Waits, as an add does,
    // for a running operation.
    void addDirSongFrom(const QString &dir);
    QMenu *contextMenu() const { return m_pContextMenu; }
    QMenu *importMenu() const { return m_pMenuDaoRu; }
    const QList<QAction *> &geDanActions() const { return m_listGeDanActions; }

public slots:
    void addDirSong();
    void playListContextMenu(const QPoint &pos);
    void onAcNewHover();
    void onAcCommonHover();
    void onMenuGeDanClicked(QAction *action);
    void onMenuAcClicked();
    void onDaoRu();
    void onTiaJiaBrnDiGeQu();
    // Asked for while a scan runs or waits, it does nothing: it would find the same songs again.
    void onKuaiSuSaoMiaoDaoRu();

signals:
    // The entries just added by addSongstoList, in order.
    void songsAdded(const QStringList &entries, bool bPlay);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void rowsChanged() override;

private:
    void createContextMenu();
    // Every row of the queue comes in here: at the top (or appended), within kMaxRows.
    void insertQueueRow(_tag_playlistsonginfo_ *info, bool append);
    void setSubmenuIcons(bool firstHovered, bool lastHovered);
    // The bodies of the long operations, run by runLongOperation.
    void addSongs(const QStringList &list, bool bPlay, bool bNet, int nRow,
                  const QString &doneHint = QString());
    void addCommandBatch(const QStringList &items, bool bPlay, qsizetype leftOut);
    void addFolderSongs(const QString &dir);
    void quickScan();
    // The folder add's recursive collection, and the quick scan's folder walk and file listing.
    // The two that let events run may return with the page destroyed: callers look first.
    // False when the walk has to stop at once: the page went, or goes once the walk returns.
    bool getDirSong(const QString &dir, QStringList &out);
    void getDir(const QString &dir);
    // False when the scan has to stop at once: the page went, or goes once the scan returns.
    bool loadDirtoMem(const QString &dir);

    ListEmptyForm *m_pEmptyForm = nullptr;
    QToolButton *m_pBtnDaoRu = nullptr;
    QMenu *m_pMenuDaoRu = nullptr;
    QMenu *m_pContextMenu = nullptr;
    QMenu *m_pMenuTianJiaDao = nullptr;
    QAction *m_pActDownPhone = nullptr;
    QAction *m_pActDel = nullptr;
    QAction *m_pActBrowse = nullptr;
    QList<QAction *> m_listGeDanActions;
    QStringList m_slDirs;      // the quick scan's folders still to list
    QStringList m_slFiles;     // the quick scan's songs found
    bool m_bScanAsked = false; // a quick scan runs or waits (while a long operation runs)
};

// The play queue page, published when the main window builds its pages.
extern WgtPlaylistAll *g_pWgtPlaylistAll;

// The order in which the library pages sort their group and singer names: the user's locale's
// (QString::localeAwareCompare), so Chinese names sort as the desktop sorts them.
bool localeLessThan(const QString &a, const QString &b);
