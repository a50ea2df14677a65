#pragma once

#include "playlists/PlayListFile.h"
#include "services/downloads/DownloadSongInfo.h"

#include <QFrame>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Delegate4DownListView;
class QAction;
class QMenu;
class QModelIndex;
class QNetworkAccessManager;
class QNetworkReply;
class QPersistentModelIndex;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QWidget;
class httpDown;
class kvrListView;
struct SongFileInfo;

// One song for downTheSongs: what MainWindow::downloadSong is given. An empty url asks the service
// for the song's address first.
struct DownloadRequest
{
    QString url;
    QString title;
    QString artist;
    QString album;
    QString size;
    QString duration;
    QString songId;
};

// What became of the songs handed to downTheSongs.
struct DownloadOutcome
{
    int started = 0; // new rows, running or waiting their turn, and rows started again
    int onDisk = 0;  // already in the download folder: no row
    int refused = 0; // new songs the full list took no row for
};

// The row record of the download page: the saved download record and the row's downloader.
using _tag_downloadDelegate_ = _tag_downloadsonginfo_;

// The download page: one row per song download and the queue that runs them. At most
// g_nMaxDownloads transfers run at once; a download that ends starts the first waiting row, a
// finished file joins the local library once its tags have been read off the GUI thread, and the rows are
// handed to the library file at quit and taken back at start (getOneRecord, addLocalSongRecord).
//
// m_nCurDowningCount always equals the number of rows whose downloader is active: every start
// adds one, every end either hands its place to a waiting row or gives it back, every stop gives
// it back.
//
// A row owns its record; the record owns nothing (its downloader is a child of the page, its
// library song belongs to the library). A downloader still waiting for its song-information
// answer when its row goes is cut off from the row (its record and item pointers cleared) and
// discards itself when the answer comes.
//
// Threads: GUI thread only; network answers and downloader signals come through the event loop.
class downloadWgt : public QFrame
{
    Q_OBJECT
public:
    // The rows the page takes at most, as many as the play queue keeps: every row is written to
    // the library file at each quit. A stored list of more rows (written before there was a bound)
    // keeps them all, and takes no new song until the user has removed enough.
    static constexpr int kMaxRows = PlayListFile::kMaxSavedRows;

    explicit downloadWgt(QWidget *parent = nullptr);
    ~downloadWgt() override;

    // Queues one song (from MainWindow::downloadSong). An empty url asks the service for the
    // song's address first. A song whose row failed, was paused or lost its finished file starts
    // again in that row.
    DownloadOutcome downTheSong(const QString &url, const QString &title, const QString &artist,
                                const QString &album, const QString &size, const QString &duration,
                                const QString &songId);
    // Queues many songs at once (a page's download command): a song already on disk, already a
    // row, or writing the file another row writes is left out; the new rows come in one insert,
    // and only as many start as the download count allows, the others wait their turn. New songs
    // past kMaxRows are refused. failureBox: the one box the rows it queues or starts again may put
    // up between them when they cannot save their files (the first to fail takes it, the others
    // are logged); none: each row's failure has a box of its own.
    DownloadOutcome downTheSongs(const QList<DownloadRequest> &songs,
                                 const std::shared_ptr<bool> &failureBox = nullptr);
    // Starts, resumes or queues one row (record null: the row's own).
    void startDownTheMISong(const QModelIndex &index, _tag_downloadDelegate_ *record = nullptr);
    // Starts the row's transfer now, whatever the queue holds.
    void startDownTheModelIndexSong(const QModelIndex &index);

    // For the library file: the rows, a copy of one row's saved fields (the row keeps its
    // record), and a saved row taken back.
    int getRecordCount() const;
    bool getOneRecord(int row, _tag_downloadsonginfo_ &out) const;
    void addLocalSongRecord(const _tag_downloadsonginfo_ &saved);
    // Removes the rows whose library song was removed from the library.
    void update4DeleteOp();
    void showEmptyPage(bool bEmpty);
    // The page's 800 ms action lock: set now, cleared 800 ms later.
    void rechargeDownloadOperationsLater();
    bool isBusy() const { return m_bBusy; }
    // Stops every download for the quit, whatever the action lock says, and records each
    // unfinished row's partial size.
    void stopAllForQuit();

    QString downDir() const { return m_sDownDir; }
    int curDowningCount() const { return m_nCurDowningCount; }
    QStandardItemModel *model() const { return m_pModel; }
    kvrListView *listView() const { return m_pListView; }
    _tag_downloadDelegate_ *recordOf(int row) const;
    QMenu *contextMenu() const { return m_pContextMenu; }
    // The downloaded files the library already holds, by path: a finished row is linked to the
    // library's record instead of getting a second one.
    QHash<QString, _tag_localsonginfo_ *> &downloadedTable() { return m_downloaded; }

    // Plays local files from the play queue (the queue page's addSongstoList); tests replace it.
    static std::function<void(const QStringList &)> &queuePlayer();

public slots:
    void startNextQueueingSong(QStandardItem *item);
    void allStartDown();
    // The selected rows, as allStartDown does every row; under the same action lock.
    void startDownSelectedSongs();
    void allStopDown();
    // A finished row's file joins the library once its tags are read, on the thread pool.
    void addDownloadedSongtoLocalWgts(QStandardItem *item);
    void onReplyFinished();
    void updateProgress();
    void showDownDirSet();
    // The download folder the settings dialog saved: later downloads go there; running ones finish
    // where they started.
    void changeDownDir(const QString &sDir);
    void listItemClicked(const QModelIndex &index);
    void playTheSong(const QModelIndex &index);
    void playContextMenu(const QPoint &pos);
    void playSongfromLocalList();
    void delSongfromLocalList();
    void delSongPermanent();
    void openLocalDir();
    void setMyCursor();
    void rechargedDownloadOperations();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUi();
    httpDown *attachDownloader(QStandardItem *item, _tag_downloadDelegate_ *record);
    // Starts the once-a-second progress tick, which stops itself when no row downloads.
    void followProgress();
    // A song asked for again whose row failed or was paused, or finished and lost its file: the
    // row starts as a resume does, sharing failureBox (startSharingBox).
    // True when the row then runs or waits its turn.
    bool startAgain(int row, const std::shared_ptr<bool> &failureBox);
    // Starts, resumes or queues a row for a call whose rows share failureBox: the one box their
    // failures to save a file may put up between them (the first to fail takes it, the others are
    // logged); none: the row's failure has a box of its own. A row the start leaves neither
    // running nor waiting keeps no box. True when the row then runs or waits its turn.
    bool startSharingBox(const QModelIndex &index, _tag_downloadDelegate_ *record,
                         const std::shared_ptr<bool> &failureBox);
    // Sends the probe of a known address; its answer starts the downloader.
    void probe(httpDown *down, const QString &url, const QString &fileName);
    void stopAll();
    // Starts, resumes or queues these rows, unless the action lock is set; sets it.
    void startRows(const QList<int> &rows);
    void removeSelected(bool fromDisk);
    // The target path a row would write now, and whether another row already writes or holds it.
    QString targetOf(const _tag_downloadDelegate_ &record) const;
    bool targetTaken(const QString &target, const _tag_downloadDelegate_ *except) const;
    // A row whose complete file is already at its target.
    void finishFromDisk(QStandardItem *item, _tag_downloadDelegate_ *record);
    // The tags of a finished row's file, read aside: the row, when still there and still writing
    // that file, takes length and album and joins the library.
    void songFileRead(const QPersistentModelIndex &row, const QString &path, const SongFileInfo &file);
    // Hands a finished file to the library; the row is linked when the library kept it.
    void handToLibrary(_tag_downloadDelegate_ *record, const QString &title, const QString &artist,
                       const QString &album);
    // Stops an active downloader so that its place goes to the first waiting row.
    void stopGivingPlace(httpDown *down);
    bool mainWindowBusy() const;
    // Repaints the rows within a moment: songs that end close together share one paint.
    void repaintRowsSoon();
    QList<int> selectedRows() const;
    // The rows' song ids and targets, counted, so that a new song is checked against every row
    // at once instead of row by row. Every row is counted from when it is added until it goes.
    void countRow(const _tag_downloadDelegate_ *record, int step);
    // A row's target changes (its start recomputes it): the count follows.
    void retarget(_tag_downloadDelegate_ *record, const QString &target);

    QStandardItemModel *m_pModel = nullptr;
    QWidget *m_pEmpty = nullptr;
    QWidget *m_pNotEmpty = nullptr;
    kvrListView *m_pListView = nullptr;
    Delegate4DownListView *m_pDelegate = nullptr;
    QMenu *m_pContextMenu = nullptr;
    QNetworkAccessManager *m_pNam = nullptr;
    QTimer *m_pTimerProgress = nullptr;
    QTimer *m_pTimerRowRepaint = nullptr; // single shot, see repaintRowsSoon
    QString m_sDownDir;                   // ends with "/", so a path is the folder followed by the name
    int m_nCurDowningCount = 0;
    bool m_bBusy = false;
    QHash<QString, _tag_localsonginfo_ *> m_downloaded;
    QHash<QString, int> m_rowsOfId;     // see countRow
    QHash<QString, int> m_rowsOfTarget; // see countRow
};

// The download page, published when the library page builds it.
extern downloadWgt *g_pDownloadWgt;
