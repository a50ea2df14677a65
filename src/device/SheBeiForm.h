#pragma once

#include "device/CopyOneFileThread.h"
#include "device/CopyThread.h"
#include "device/TransferEntry.h"
#include "platform/VolumeList.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class DelegateSheBei;
class DragListView;
class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QMovie;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QToolButton;
class SheBeiItemModel;
class WgtFavLists;
class WgtLocalDir;
class httpDown;
struct _tag_downloadsonginfo_;
struct _tag_favgroupinfo_;
struct _tag_favsonginfo_;
struct _tag_localsonginfo_;
struct LocalGroupRecord;

// One entry of the transfer page's drive list: what it shows, the songs' folder on the drive and
// the drive's mount point.
struct TransferDrive
{
    QString text;
    QString folder;
    QString root;
};

// The transfer page: copies songs that the user picks from the player's own lists (the download
// list, the library's folders and, when logged in, the favourite song lists) onto a USB drive or
// phone. Left the sources, in the middle their songs with a check mark, size and state, on the
// right the device panel with the drive list, its free space, the import and cancel buttons and
// the progress lines.
//
// Songs already on disk go to one CopyThread; songs that must be downloaded first are downloaded
// by the player's downloader and each is handed to a CopyOneFileThread once complete (the 500 ms
// download timer). Every row of an import ends either "导入成功" or "导入失败"; the import closes
// when every checked row has ended and shows the recently imported songs. The import counts
// files: rows whose songs are one file on the device (a song in two lists) fetch and copy it
// once, and all of them end as that file does.
//
// The drive list's entries carry their target folder as item data ("/" separators) and the
// volume's mount point under kVolumeRole and what was mounted there when the entry was made under
// kIdentityRole; the text is only shown. Nothing is copied to a folder that leads off its volume,
// nor to a volume that is no longer the file system the entry was made for: an import checks
// before it starts and as it creates each file, so a pulled stick's leftover mount folder on the
// computer's own disk is never written to. The device section keeps the list in step with the
// mount table (setDrives). The page is told when its drive is gone (driveRemoved) and then
// stops every copy; isCopying() says whether copies still run, copyingStopped() when the last one
// has ended, so the device section never deletes the page under its threads (the destructor also
// stops and joins them).
//
// Records: the middle rows point at records owned elsewhere (download list, library, favourite
// lists) or by the page (the download records of song-list songs). A record is looked up again
// among its owner's live records before the page touches it, so a row removed elsewhere is passed
// over instead of followed: not counted into an import it was gone before, failed when it goes
// while its download runs (a copy already under way still reports it).
//
// GUI thread only; the copy threads report through queued signals.
class SheBeiForm : public QWidget
{
    Q_OBJECT
public:
    // The drive list's role for an entry's mount point; an entry without one is taken to be
    // the volume of its folder's parent.
    static constexpr int kVolumeRole = Qt::UserRole + 1;
    // The drive list's role for the VolumeIdentity of an entry's mount point when it was listed.
    static constexpr int kIdentityRole = Qt::UserRole + 2;

    explicit SheBeiForm(QWidget *parent = nullptr);
    ~SheBeiForm() override;

    // Replaces the drive list. The entry in use stays chosen while its mount point is still
    // listed, else selectedRoot's (or the first) is; the free space follows the entry in use.
    void setDrives(const QList<TransferDrive> &drives, const QString &selectedRoot = QString());

    // True while an import runs or any of its copies still works on the drive.
    bool isCopying() const;
    int doneCount() const { return m_nDone; }
    int totalCount() const { return m_nTotal; }
    int failedCount() const { return m_nFailed; }
    QString targetDir() const { return m_sTargetDir; }
    QString currentSource() const { return m_sCurSource; }
    QStandardItemModel *leftModel() const { return m_pLeftModel; }
    SheBeiItemModel *rightModel() const { return m_pRightModel; }
    CopyThread *copyThread() const { return m_pCopyThread; }
    QTimer *downloadTimer() const { return m_pTimer; }
    QWidget *devicePanel() const { return m_pDevicePanel; }

    // The state text a middle row shows (what the fourth column paints); empty when its record
    // is gone.
    QString stateText(int row) const;
    // The page's import button text.
    QString importButtonText() const;

    // Sets the import button to "一键导入（N）" for the N checked rows, or "一键导入", and ticks
    // "全选" exactly when every row is checked. Called whenever rows or their checks change.
    void showCheckedCount();

    // The message box the page asks and tells with (kvrMessageBox, type 0 yes/no, 1 a close
    // button), run as the page's own box (kvrRunOwnBox): the device section retires the page
    // rather than deleting it under the box. Tests answer it.
    static std::function<int(SheBeiForm *page, QWidget *parent, const QString &title, const QString &text,
                             int type)> &
    messageBox();

    // The library's folder page and the favourite lists page that the sources come from; by
    // default the first of each among the application's windows.
    static std::function<WgtLocalDir *()> &folderPage();
    static std::function<WgtFavLists *()> &favListsPage();

public slots:
    void onTimerXiaZai();
    void on_listView_clicked(const QModelIndex &index);
    void on_listView_2_clicked(const QModelIndex &index);
    void on_checkBox_clicked(bool checked);
    void on_toolButton_2_clicked();
    void on_comboBox_currentTextChanged(const QString &arg1);
    void on_toolButton_3_clicked();
    void on_SheBeiForm_toolButton_clicked(bool checked);
    void on_closeBtn_clicked();
    void onThreadCopyFinish(int i, int index, const QString &sGeQu, const QString &sType, quintptr structAddr,
                            bool ok);
    // The page's drive is gone: the import ends as a cancel does, without asking, and every copy
    // to the drive stops (no half file stays, no row is marked imported).
    void driveRemoved();

signals:
    // The last copy of the page has ended after an import closed, was cancelled or lost its drive.
    void copyingStopped();

public:
    // Lists the songs of a source (a row of the left list) in the middle.
    void showLeftModelData(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Seen again, the page tells the songs and the drive as they are now (refreshRows).
    void showEvent(QShowEvent *event) override;

private:
    void setupUi();
    void fillLeftModel();
    // The songs of the download list and of the library's folders, each file once, that the
    // "下载" and "全部" entries count (the song lists count by their own count texts).
    int downloadFileCount(QSet<QString> *listed) const;
    // "导入成功" follows the files of the chosen drive: every song whose file the drive holds,
    // by the name an import gives it there, is marked, and a song whose file has left it (deleted
    // there, another drive chosen, none left) shows what it showed before its import; the source
    // counts follow the lists, and the recently imported view, while open, lists the marked
    // songs again. Between imports only; repaints the rows.
    void refreshRows();
    // The recently imported view's rows, the marked songs each file of the drive once, and its
    // summary of how many it lists. Leaves the marks as they are (refreshRows sets them).
    void listRecentRows();
    // The names of the files in the chosen drive's song folder (none without a drive).
    QSet<QString> namesOnDrive() const;
    // The file an import copies for a song-list song: the page's download of it, else the
    // download folder's.
    QString songListFile(const _tag_favsonginfo_ *song) const;
    // With listed (the all-songs view, the recently imported view), a file already in it is
    // passed over, and each file appended is added to it.
    void appendDownloadRows(bool onlyImported, QSet<QString> *listed = nullptr);
    void appendGroupRows(LocalGroupRecord *group, bool onlyImported, QSet<QString> *listed = nullptr);
    void appendFavRows(_tag_favgroupinfo_ *group, bool onlyImported, QSet<QString> *listed = nullptr);
    // The rows of every source, a file once ("全部", and the recently imported view).
    void appendAllRows(bool onlyImported);
    QStandardItem *newSongItem(const void *record, const QString &tag);

    // The live record of a row, or null when its owner no longer has it.
    _tag_downloadsonginfo_ *liveDownload(quintptr address) const;
    _tag_localsonginfo_ *liveLocal(quintptr address) const;
    _tag_favsonginfo_ *liveFav(quintptr address) const;
    LocalGroupRecord *liveGroup(quintptr address) const;
    _tag_favgroupinfo_ *liveFavGroup(quintptr address) const;
    // Whether a row's record is still among its owner's records.
    bool hasLiveRecord(const QString &tag, quintptr address) const;
    // Whether a downloader is at work on the row's song ("下载" and "歌单" rows).
    bool downloadRunning(const QString &tag, quintptr address) const;
    // The state text of a record by tag; setState writes it and repaints the row.
    QString stateOf(const QString &tag, quintptr address) const;
    void setState(int row, const QString &tag, quintptr address, const QString &text);
    QString titleSingerOf(int row) const;

    QString targetFolderFromCombo() const;
    QString targetVolumeFromCombo(const QString &folder) const;
    void setImportControlsEnabled(bool enabled);
    void showProgress(const QString &geQu);
    // The summary lines of the recently imported view: "导歌完成" leads them only while the drive
    // of the page's last finished import is chosen.
    void showSummary(int imported, int failed);
    // A row ended: advances the count, or closes the import when it was the last.
    void rowEnded(int row, const QString &tag, quintptr address, bool ok, const QString &geQu);
    void showOnSameFileRows(const QList<int> &rows, const QString &text);
    void stopImport();
    void closeImport();
    void startSongListDownload(_tag_favsonginfo_ *song);
    void startDownloadRow(_tag_downloadsonginfo_ *record);
    httpDown *newDownloader(QStandardItem *item, _tag_downloadsonginfo_ *record);
    void onDownloaderEnded(httpDown *down);
    void startOneFileCopy(int row, const QString &tag, quintptr address, const QString &from,
                          const QString &to);
    void stopAllCopies();
    void checkCopyingStopped();

    QStandardItemModel *m_pLeftModel = nullptr;
    SheBeiItemModel *m_pRightModel = nullptr;
    QListView *m_pListView = nullptr;
    DragListView *m_pListView2 = nullptr;
    DelegateSheBei *m_pDelegate = nullptr;
    QCheckBox *m_pCheckBox = nullptr;
    QToolButton *m_pRecentButton = nullptr; // SheBeiForm_toolButton
    QComboBox *m_pComboBox = nullptr;
    QWidget *m_pDevicePanel = nullptr;
    QLabel *m_label4 = nullptr;
    QLabel *m_label5 = nullptr;
    QLabel *m_label6 = nullptr;
    QLabel *m_label7 = nullptr;
    QLabel *m_label9 = nullptr;
    QLabel *m_label10 = nullptr;
    QLabel *m_label12 = nullptr;
    QLabel *m_label13 = nullptr;
    QLabel *m_label14 = nullptr;
    QLabel *m_label15 = nullptr;
    QLabel *m_label16 = nullptr;
    QToolButton *m_pImportButton = nullptr; // toolButton_2
    QToolButton *m_pCancelButton = nullptr; // toolButton_3
    QToolButton *m_pCloseButton = nullptr;
    QMovie *m_pMovie = nullptr;

    QString m_sCurSource;
    QString m_sTargetDir;
    QString m_sFinishedDir; // the folder the page's last import that ran to its end wrote to
    QString m_sTargetVolume;
    VolumeIdentity m_targetIdentity;
    int m_nClickedRow = -1;
    int m_nDone = 0;
    int m_nTotal = 0;
    int m_nFailed = 0;
    bool m_bImporting = false;
    // The rows of the running import that have not ended, by row: true while the row waits for
    // its download, false once a copy is to report it. The page counts rows here rather than by
    // their state texts, which go with a record that leaves its list.
    QHash<int, bool> m_waitingRows;
    // The other checked rows whose song is the same file on the drive, by the row that brings
    // it (the one in m_waitingRows): they show its state and end with it, uncounted.
    QHash<int, QList<int>> m_sameFileRows;
    QTimer *m_pTimer = nullptr;
    QPointer<CopyThread> m_pCopyThread;
    QList<QPointer<CopyOneFileThread>> m_oneFileThreads;
    QList<QPointer<httpDown>> m_downloaders;
    // The download records made for song-list songs, by the favourite song's address; the page
    // owns them for its life, since downloaders point at them.
    std::vector<std::unique_ptr<_tag_downloadsonginfo_>> m_songListDownloads;
    QHash<quintptr, _tag_downloadsonginfo_ *> m_favDownloads;
    // The items the page's downloaders carry (tag and row record), owned here rather than by the
    // song model, which empties whenever another source is shown.
    std::vector<std::unique_ptr<QStandardItem>> m_carriers;
    QPersistentModelIndex m_savedLeftIndex;

    friend class DragListView;
    friend class DelegateSheBei;
};
