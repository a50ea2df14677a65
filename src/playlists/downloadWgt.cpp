#include "playlists/downloadWgt.h"

#include "platform/TimeScale.h"
#include "playlists/Delegate4DownListView.h"
#include "playlists/PlaylistsLog.h"
#include "playlists/RowRecord.h"
#include "playlists/SongFileDeletion.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/WgtPlaylistBase.h"
#include "playlists/kvrListView.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/core/SongFileInfo.h"
#include "services/core/SongId.h"
#include "services/downloads/DownloadFileName.h"
#include "services/downloads/httpDown.h"
#include "services/net/SongRedirect.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/MyPushButton.h"
#include "shell/kvrMainWindowActions.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrPixmap.h"

#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <numeric>

downloadWgt *g_pDownloadWgt = nullptr;

namespace {

// Each probe carries its own row on its reply, so two probes in flight never mix their rows.
constexpr char kProbeDown[] = "kvrProbeDown";
constexpr char kProbeUrl[] = "kvrProbeUrl";
constexpr char kProbeName[] = "kvrProbeName";
// How long a finished row may wait for its paint: ten songs that end within it take one paint
// instead of ten, and a person sees no delay.
constexpr int kRowRepaintMs = 150;
// The state text of a finished row, which the transfer page shows.
const QString kFinishedText = QStringLiteral("下载完成");

_tag_downloadDelegate_ *recordOfItem(const QStandardItem *item)
{
    return g_rowRecord<_tag_downloadDelegate_>(item);
}

QStandardItem *newItem(_tag_downloadDelegate_ *record)
{
    auto *item = new QStandardItem;
    g_setRowRecord(item, record);
    return item;
}

kvrMainWindowActions *mainWindow()
{
    return g_pUIRelated ? g_pUIRelated->mainWindowActions() : nullptr;
}

} // namespace

downloadWgt::downloadWgt(QWidget *parent)
    : QFrame(parent)
    , m_pModel(new QStandardItemModel(this))
    , m_pNam(new QNetworkAccessManager(this))
{
    m_sDownDir = g_folderSeam()->getDownDir();
    if (!m_sDownDir.isEmpty() && !m_sDownDir.endsWith(QLatin1Char('/')))
        m_sDownDir += QLatin1Char('/');
    setupUi();
    // Progress and speed show once a second while a row downloads; with none the page is still.
    m_pTimerProgress = new QTimer(this);
    m_pTimerProgress->setObjectName(QStringLiteral("downloadWgt_progressTick"));
    m_pTimerProgress->setInterval(1000);
    connect(m_pTimerProgress, &QTimer::timeout, this, [this] {
        updateProgress();
        // A row that ended under a resting pointer changes the cursor too.
        setMyCursor();
        if (m_nCurDowningCount <= 0)
            m_pTimerProgress->stop();
    });
    // The cursor follows the pointer's moves over the rows.
    m_pListView->viewport()->setMouseTracking(true);
    m_pListView->viewport()->installEventFilter(this);
    m_pTimerRowRepaint = new QTimer(this);
    m_pTimerRowRepaint->setSingleShot(true);
    m_pTimerRowRepaint->setInterval(kRowRepaintMs);
    connect(m_pTimerRowRepaint, &QTimer::timeout, this, &downloadWgt::updateProgress);
}

downloadWgt::~downloadWgt()
{
    if (g_pDownloadWgt == this)
        g_pDownloadWgt = nullptr;
    // The rows go with the page; their downloaders (children of the page) must not reach them.
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        _tag_downloadDelegate_ *record = recordOf(row);
        if (!record)
            continue;
        if (record->pDown) {
            record->pDown->m_pRecord = nullptr;
            record->pDown->m_pItem = nullptr;
        }
        delete record;
    }
}

void downloadWgt::setupUi()
{
    m_pEmpty = new QWidget(this);
    m_pEmpty->setObjectName(QStringLiteral("downloadWgtm_wEmpty"));
    auto *emptyBox = new QVBoxLayout(m_pEmpty);
    emptyBox->setContentsMargins(0, 0, 0, 0);
    emptyBox->setSpacing(0);
    emptyBox->addStretch();
    auto *picture = new QLabel(m_pEmpty);
    picture->setPixmap(kvrPixmap(QStringLiteral(":/qss/debug/images/btnimage/local/emptyDown.png")));
    emptyBox->addWidget(picture, 0, Qt::AlignHCenter);
    emptyBox->addStretch();

    m_pNotEmpty = new QWidget(this);
    m_pNotEmpty->setObjectName(QStringLiteral("downloadWgtm_wNotEmpty"));
    auto *listBox = new QVBoxLayout(m_pNotEmpty);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);

    auto *bar = new QWidget(m_pNotEmpty);
    bar->setObjectName(QStringLiteral("downloadWgt_pWgtTopBtns"));
    auto *barBox = new QHBoxLayout(bar);
    barBox->setContentsMargins(0, 0, 0, 0);
    barBox->setSpacing(0);
    barBox->addStretch();
    const struct
    {
        const char *name;
        void (downloadWgt::*slot)();
    } buttons[] = {{"downloadWgt_allStart", &downloadWgt::allStartDown},
                   {"downloadWgt_allStop", &downloadWgt::allStopDown},
                   {"downloadWgt_downSet", &downloadWgt::showDownDirSet}};
    for (const auto &button : buttons) {
        auto *tool = new QToolButton(bar);
        tool->setObjectName(QLatin1String(button.name));
        tool->setCursor(Qt::PointingHandCursor);
        connect(tool, &QToolButton::clicked, this, button.slot);
        barBox->addWidget(tool);
        barBox->addSpacing(10);
    }
    listBox->addWidget(bar);

    QHBoxLayout *header = MyPushButton::headerRow(
        m_pNotEmpty, {{tr("歌曲"), 211}, {tr("歌手"), 120}, {tr("专辑"), 194}, {tr("大小"), 68}}, tr("时长"));
    listBox->addLayout(header);

    m_pListView = new kvrListView(m_pNotEmpty);
    m_pListView->setObjectName(QStringLiteral("downloadWgtm_lvDownList"));
    m_pListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pListView->setModel(m_pModel);
    m_pDelegate = new Delegate4DownListView(m_pListView);
    m_pDelegate->setRects(10, 222, 345, 538, 610);
    m_pListView->setItemDelegate(m_pDelegate);
    m_pListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pListView, &QAbstractItemView::clicked, this, &downloadWgt::listItemClicked);
    connect(m_pListView, &QAbstractItemView::doubleClicked, this, &downloadWgt::playTheSong);
    connect(m_pListView, &QWidget::customContextMenuRequested, this, &downloadWgt::playContextMenu);
    listBox->addWidget(m_pListView);

    m_pContextMenu = new QMenu(this);
    m_pContextMenu->addAction(tr("播放"), this, &downloadWgt::playSongfromLocalList);
    m_pContextMenu->addSeparator();
    m_pContextMenu->addAction(tr("从列表删除"), this, &downloadWgt::delSongfromLocalList);
    m_pContextMenu->addAction(tr("从磁盘删除"), this, &downloadWgt::delSongPermanent);
    m_pContextMenu->addSeparator();
    m_pContextMenu->addAction(tr("浏览本地文件"), this, &downloadWgt::openLocalDir);

    showEmptyPage(true);
}

void downloadWgt::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_pEmpty->setGeometry(rect());
    m_pNotEmpty->setGeometry(rect());
}

void downloadWgt::showEmptyPage(bool bEmpty)
{
    m_pEmpty->setVisible(bEmpty);
    m_pNotEmpty->setVisible(!bEmpty);
}

_tag_downloadDelegate_ *downloadWgt::recordOf(int row) const
{
    return recordOfItem(m_pModel->item(row));
}

QString downloadWgt::targetOf(const _tag_downloadDelegate_ &record) const
{
    // The downloader makes the name safe the same way, so the file lands at this path.
    return m_sDownDir + g_downloadFileName(record.title, record.artist);
}

bool downloadWgt::targetTaken(const QString &target, const _tag_downloadDelegate_ *except) const
{
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        const _tag_downloadDelegate_ *other = recordOf(row);
        if (other && other != except && other->filepathname == target && (other->fin || other->downloading))
            return true;
    }
    return false;
}

// ---- Queueing and starting ----

httpDown *downloadWgt::attachDownloader(QStandardItem *item, _tag_downloadDelegate_ *record)
{
    auto *down = new httpDown(this);
    down->m_pItem = item;
    down->m_pRecord = record;
    connect(down, &httpDown::downSuccessed, this, &downloadWgt::addDownloadedSongtoLocalWgts);
    connect(down, &httpDown::downFinished, this, &downloadWgt::startNextQueueingSong);
    record->downloading = true;
    record->pDown = down;
    followProgress();
    return down;
}

void downloadWgt::followProgress()
{
    if (!m_pTimerProgress->isActive())
        m_pTimerProgress->start();
}

bool downloadWgt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pListView->viewport() && event->type() == QEvent::MouseMove)
        setMyCursor();
    return QFrame::eventFilter(watched, event);
}

DownloadOutcome downloadWgt::downTheSong(const QString &url, const QString &title, const QString &artist,
                                         const QString &album, const QString &size, const QString &duration,
                                         const QString &songId)
{
    return downTheSongs({{url, title, artist, album, size, duration, songId}});
}

DownloadOutcome downloadWgt::downTheSongs(const QList<DownloadRequest> &songs,
                                          const std::shared_ptr<bool> &failureBox)
{
    DownloadOutcome outcome;
    g_guarded("void __thiscall downloadWgt::downTheSong(class QString,class QString,class QString,class "
              "QString,class QString,class QString,class QString)",
              [&] {
                  QList<QStandardItem *> items;
                  QSet<QString> againIds;
                  QSet<QString> againTargets;
                  const qsizetype room = std::max(0, kMaxRows - m_pModel->rowCount());
                  for (const DownloadRequest &song : songs) {
                      auto record = std::make_unique<_tag_downloadDelegate_>();
                      record->title = song.title;
                      record->artist = song.artist;
                      const QString target = targetOf(*record);
                      if (QFileInfo::exists(target)) {
                          ++outcome.onDisk;
                          continue;
                      }
                      // The same song, or another song that would write the same file: its row
                      // starts again below.
                      const QString idKey = g_songIdKey(song.songId);
                      if (m_rowsOfId.contains(idKey) || m_rowsOfTarget.contains(target)) {
                          againIds.insert(idKey);
                          againTargets.insert(target);
                          continue;
                      }
                      if (items.size() == room) {
                          ++outcome.refused;
                          continue;
                      }
                      record->size = song.size;
                      record->sDur = song.duration;
                      record->album = song.album;
                      record->url = song.url;
                      record->sId = song.songId;
                      record->filepathname = target;
                      record->pFailureBoxLeft = failureBox;
                      countRow(record.get(), 1);
                      items << newItem(record.release());
                  }
                  // One pass over the rows, however many songs were asked for again, and before the
                  // new rows are in: those start below.
                  if (!againIds.isEmpty()) {
                      for (int row = 0; row < m_pModel->rowCount(); ++row) {
                          _tag_downloadDelegate_ *other = recordOf(row);
                          if (!other || (!againIds.contains(g_songIdKey(other->sId)) &&
                                         !againTargets.contains(other->filepathname)))
                              continue;
                          if (startAgain(row, failureBox))
                              ++outcome.started;
                      }
                  }
                  if (outcome.refused > 0)
                      qCInfo(lcPlaylists) << "the download list holds" << m_pModel->rowCount()
                                          << "rows:" << outcome.refused << "songs get none";
                  if (items.isEmpty())
                      return;
                  outcome.started += int(items.size());
                  if (m_pNotEmpty->isHidden())
                      showEmptyPage(false);
                  // One insert: the view lays its rows out once, however many there are.
                  m_pModel->invisibleRootItem()->appendRows(items);
                  for (QStandardItem *item : std::as_const(items)) {
                      _tag_downloadDelegate_ *row = recordOfItem(item);
                      if (m_nCurDowningCount >= g_nMaxDownloads) {
                          row->queued = true;
                          continue;
                      }
                      httpDown *down = attachDownloader(item, row);
                      down->m_bBusy = true;
                      ++m_nCurDowningCount;
                      if (row->url.isEmpty())
                          down->requestSongInfo(row->sId);
                      else
                          probe(down, row->url, g_downloadNameOf(row->title, row->artist));
                  }
              });
    return outcome;
}

bool downloadWgt::startAgain(int row, const std::shared_ptr<bool> &failureBox)
{
    _tag_downloadDelegate_ *record = recordOf(row);
    // Running or waiting its turn: the row already does what was asked.
    if (!record || record->queued || (record->pDown && record->pDown->m_bBusy))
        return false;
    if (record->fin) {
        if (QFileInfo::exists(record->filepathname))
            return false;
        // Its file went outside the program: the song comes again, to the same place.
        record->fin = false;
        record->progress = 0;
        record->downloaded = 0;
        record->progressText.clear();
    }
    // Failed or paused: started (or queued) as a resume is, from the bytes already on disk.
    record->stopped = true;
    return startSharingBox(m_pModel->index(row, 0), record, failureBox);
}

bool downloadWgt::startSharingBox(const QModelIndex &index, _tag_downloadDelegate_ *record,
                                  const std::shared_ptr<bool> &failureBox)
{
    // The box is the row's before it starts: a row whose song's address is known tries its file
    // at once, and its own box would be up before the caller could hand it the shared one.
    record->pFailureBoxLeft = failureBox;
    const QPersistentModelIndex row(index);
    startDownTheMISong(index, record);
    // A box put up on the way runs events: the row may be gone by now.
    record = row.isValid() ? recordOf(row.row()) : nullptr;
    if (!record)
        return false;
    const bool underWay = record->queued || (record->pDown && record->pDown->m_bBusy);
    // Not started (its file at the target, its target taken): the box is for nobody's next start.
    if (!underWay)
        record->pFailureBoxLeft.reset();
    return underWay;
}

void downloadWgt::countRow(const _tag_downloadDelegate_ *record, int step)
{
    const auto count = [step](QHash<QString, int> &table, const QString &key) {
        const int rows = table.value(key) + step;
        if (rows > 0)
            table.insert(key, rows);
        else
            table.remove(key);
    };
    count(m_rowsOfId, g_songIdKey(record->sId));
    count(m_rowsOfTarget, record->filepathname);
}

void downloadWgt::retarget(_tag_downloadDelegate_ *record, const QString &target)
{
    countRow(record, -1);
    record->filepathname = target;
    countRow(record, 1);
}

void downloadWgt::probe(httpDown *down, const QString &url, const QString &fileName)
{
    QNetworkReply *reply = m_pNam->get(QNetworkRequest(QUrl(url)));
    reply->setProperty(kProbeDown, QVariant::fromValue(QPointer<QObject>(down)));
    reply->setProperty(kProbeUrl, url);
    reply->setProperty(kProbeName, fileName);
    // The probe only needs the answer's status and Location: it stops once they are in, instead
    // of fetching the song twice. The network thread goes on reading until the abort reaches it:
    // without a bound on its buffer that is megabytes of the song, read only to be thrown away.
    reply->setReadBufferSize(64 * 1024);
    connect(reply, &QNetworkReply::metaDataChanged, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, this, &downloadWgt::onReplyFinished);
}

void downloadWgt::onReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    g_guarded("void __thiscall downloadWgt::onReplyFinished(void)", [&] {
        auto *down = qobject_cast<httpDown *>(reply->property(kProbeDown).value<QPointer<QObject>>().data());
        // A row stopped or removed meanwhile: nothing to start.
        if (!down || !down->m_bBusy || !down->m_pRecord)
            return;
        QString address = reply->property(kProbeUrl).toString();
        // A redirect by the one rule of a song's redirects, counted among its hops; any other
        // answer leaves the address to the downloader, which judges it again.
        QUrl target;
        const bool moved =
            kvrnet::songRedirect(reply->url(),
                                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                 reply->rawHeader(QByteArrayLiteral("Location")), httpDown::songFileHost(),
                                 &target) == kvrnet::SongHop::Follow;
        if (moved)
            address = target.toString();
        down->downloadFile(address, m_sDownDir, reply->property(kProbeName).toString(), moved ? 1 : 0);
    });
}

void downloadWgt::startDownTheMISong(const QModelIndex &index, _tag_downloadDelegate_ *record)
{
    g_guarded("void __thiscall downloadWgt::startDownTheMISong(const class QModelIndex &,struct "
              "_tag_downloadDelegate_ *)",
              [&] {
                  if (!record)
                      record = recordOf(index.row());
                  if (!record || record->fin)
                      return;
                  if (m_nCurDowningCount >= g_nMaxDownloads) {
                      // A row already running keeps its place.
                      if (!(record->pDown && record->pDown->m_bBusy))
                          record->queued = true;
                      return;
                  }
                  if (record->stopped || record->queued) {
                      record->queued = false;
                      startDownTheModelIndexSong(index);
                      if (record->pDown && record->pDown->m_bBusy)
                          ++m_nCurDowningCount;
                  }
              });
}

void downloadWgt::finishFromDisk(QStandardItem *item, _tag_downloadDelegate_ *record)
{
    record->fin = true;
    record->stopped = false;
    record->queued = false;
    record->progress = 175;
    record->progressText = kFinishedText;
    record->downloaded = QFileInfo(record->filepathname).size();
    // No answer told the size: the file tells it, as the downloader's own finish from disk does.
    record->size = QString::number(double(record->downloaded) / 1048576.0, 'f', 2) + QStringLiteral(" M");
    addDownloadedSongtoLocalWgts(item);
}

void downloadWgt::startDownTheModelIndexSong(const QModelIndex &index)
{
    g_guarded("void __thiscall downloadWgt::startDownTheModelIndexSong(const class QModelIndex &)", [&] {
        QStandardItem *item = m_pModel->item(index.row());
        _tag_downloadDelegate_ *record = recordOfItem(item);
        if (!record || record->fin)
            return;
        const QString target = targetOf(*record);
        // A file already at the target is never deleted: it may be this song complete, another
        // song of the same name or the user's own file. A complete copy finishes the row.
        if (QFileInfo::exists(target)) {
            retarget(record, target);
            finishFromDisk(item, record);
            return;
        }
        if (targetTaken(target, record)) {
            record->stopped = true;
            record->status = QStringLiteral("网络错误");
            return;
        }
        retarget(record, target);
        httpDown *down = record->pDown;
        if (!down)
            down = attachDownloader(item, record);
        record->downloading = true;
        followProgress();
        down->m_bBusy = true;
        record->stopped = false;
        if (record->url.isEmpty())
            down->requestSongInfo(record->sId);
        else
            down->downloadFile(record->url, m_sDownDir, g_downloadNameOf(record->title, record->artist));
    });
}

void downloadWgt::startNextQueueingSong(QStandardItem *)
{
    g_guarded("void __thiscall downloadWgt::startNextQueueingSong(class QStandardItem *)", [&] {
        for (int row = 0; row < m_pModel->rowCount(); ++row) {
            _tag_downloadDelegate_ *record = recordOf(row);
            if (record && record->queued) {
                record->queued = false;
                startDownTheModelIndexSong(m_pModel->index(row, 0));
                // The waiting row took the place of the one that ended. One that could not start
                // (its song already on disk, its target taken) passes the place on down the queue.
                if (record->pDown && record->pDown->m_bBusy)
                    return;
            }
        }
        --m_nCurDowningCount;
    });
    m_nCurDowningCount = std::max(m_nCurDowningCount, 0);
}

void downloadWgt::allStartDown()
{
    QList<int> rows(m_pModel->rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    startRows(rows);
}

void downloadWgt::startDownSelectedSongs()
{
    startRows(selectedRows());
}

void downloadWgt::startRows(const QList<int> &rows)
{
    if (m_bBusy)
        return;
    rechargeDownloadOperationsLater();
    // Each row as a click on its bar would resume it: past the download count it waits its turn.
    // One click, one box: the rows it starts that cannot save their files share it.
    const auto failureBox = std::make_shared<bool>(true);
    for (int row : rows) {
        _tag_downloadDelegate_ *record = recordOf(row);
        if (!record)
            continue;
        record->bNoFailureBox = false;
        // A running row keeps the box of the start it runs for.
        if (!(record->pDown && record->pDown->m_bBusy))
            startSharingBox(m_pModel->index(row, 0), record, failureBox);
    }
}

void downloadWgt::allStopDown()
{
    if (m_bBusy)
        return;
    rechargeDownloadOperationsLater();
    stopAll();
}

void downloadWgt::stopGivingPlace(httpDown *down)
{
    // Not quiet: the row's place goes to the first waiting row. A downloader with no transfer out
    // (its address still asked for, or probed) ends without a word, so its place is given here.
    bool ended = false;
    const QMetaObject::Connection watch =
        connect(down, &httpDown::downFinished, this, [&ended] { ended = true; });
    down->stopDownload(false);
    disconnect(watch);
    if (!ended)
        startNextQueueingSong(nullptr);
}

void downloadWgt::stopAllForQuit()
{
    stopAll();
}

void downloadWgt::stopAll()
{
    g_guarded("void __thiscall downloadWgt::allStopDown(void)", [&] {
        for (int row = 0; row < m_pModel->rowCount(); ++row) {
            _tag_downloadDelegate_ *record = recordOf(row);
            if (!record || record->fin)
                continue;
            if (record->queued) {
                record->queued = false;
                record->stopped = true;
            } else if (record->pDown && record->pDown->m_bBusy) {
                httpDown *down = record->pDown;
                // Quiet: no downFinished, so no waiting row starts in its place.
                down->stopDownload(true);
                --m_nCurDowningCount;
                record->pDown = nullptr;
                record->downloading = false;
                record->stopped = true;
                if (down->m_bWaiting) {
                    // Its answer is still out: it discards itself then, without the row.
                    down->m_pRecord = nullptr;
                    down->m_pItem = nullptr;
                } else {
                    down->deleteLater();
                }
            } else {
                record->stopped = true;
            }
        }
        m_nCurDowningCount = std::max(m_nCurDowningCount, 0);
    });
}

// ---- The library ----

void downloadWgt::handToLibrary(_tag_downloadDelegate_ *record, const QString &title, const QString &artist,
                                const QString &album)
{
    if (_tag_localsonginfo_ *known = m_downloaded.value(record->filepathname)) {
        record->pLocalSong = known;
        return;
    }
    auto *song = new _tag_localsonginfo_;
    song->filepathname = record->filepathname;
    song->title = title;
    song->artist = artist;
    song->album = album;
    song->sDur = record->sDur;
    g_listLocalSongs.append(song);
    g_mainWindowSeam()->refreshLocalWgts();
    // Linked only when the library kept it: a record it dropped is gone.
    if (g_listLocalSongs.size() == 1 && g_listLocalSongs.first() == song) {
        record->pLocalSong = song;
        m_downloaded.insert(record->filepathname, song);
    }
    g_listLocalSongs.clear();
}

void downloadWgt::addDownloadedSongtoLocalWgts(QStandardItem *item)
{
    g_guarded("void __thiscall downloadWgt::addDownloadedSongtoLocalWgts(class QStandardItem *)", [&] {
        const _tag_downloadDelegate_ *record = recordOfItem(item);
        if (!record || !item->model())
            return;
        // Every tag is read, a cover of megabytes included: on the thread pool, so the window goes
        // on. The row is found again by its place, which follows removals above it; a row removed
        // meanwhile, or one that now writes another file, takes nothing from the answer.
        const QPersistentModelIndex row(item->index());
        const QString path = record->filepathname;
        diskqueue::postParallel<SongFileInfo>(
            "void __thiscall downloadWgt::addDownloadedSongtoLocalWgts(class QStandardItem *)", this,
            [path] { return g_readSongFile(path); },
            [this, row, path](const SongFileInfo &file) { songFileRead(row, path, file); });
    });
}

void downloadWgt::songFileRead(const QPersistentModelIndex &row, const QString &path,
                               const SongFileInfo &file)
{
    g_guarded("void __thiscall downloadWgt::addDownloadedSongtoLocalWgts(class QStandardItem *)", [&] {
        _tag_downloadDelegate_ *record = row.isValid() ? recordOf(row.row()) : nullptr;
        if (!record || !record->fin || record->filepathname != path)
            return;
        if (record->album.isEmpty())
            record->album = file.album;
        record->sDur = g_formatSongDuration(file.seconds);
        // The library takes the album from the tags; title and singer are what the row was
        // queued as, whatever order the naming format gave the file's name.
        QString title = file.title;
        QString artist = file.artist;
        g_nameDownloadedSong(record->title, record->artist, title, artist);
        handToLibrary(record, title, artist, file.album);
        repaintRowsSoon();
    });
}

void downloadWgt::update4DeleteOp()
{
    for (int row = m_pModel->rowCount() - 1; row >= 0; --row) {
        _tag_downloadDelegate_ *record = recordOf(row);
        if (record && record->pLocalSong && record->pLocalSong->bDeleted) {
            m_downloaded.remove(record->filepathname);
            if (record->pDown) {
                record->pDown->m_pRecord = nullptr;
                record->pDown->m_pItem = nullptr;
            }
            countRow(record, -1);
            delete record;
            m_pModel->removeRow(row);
        }
    }
}

int downloadWgt::getRecordCount() const
{
    return m_pModel->rowCount();
}

bool downloadWgt::getOneRecord(int row, _tag_downloadsonginfo_ &out) const
{
    const _tag_downloadDelegate_ *record = row >= 0 && row < m_pModel->rowCount() ? recordOf(row) : nullptr;
    if (!record)
        return false;
    out.fin = record->fin;
    out.downloaded = record->downloaded;
    out.progress = record->progress;
    out.album = record->album;
    out.artist = record->artist;
    out.sDur = record->sDur;
    out.filepathname = record->filepathname;
    out.sId = record->sId;
    out.size = record->size;
    out.title = record->title;
    out.url = record->url;
    return true;
}

void downloadWgt::addLocalSongRecord(const _tag_downloadsonginfo_ &saved)
{
    g_guarded("void __thiscall downloadWgt::addLocalSongRecord(struct _tag_downloadsonginfo_)", [&] {
        auto *record = new _tag_downloadDelegate_;
        record->fin = saved.fin;
        record->downloaded = saved.downloaded;
        record->progress = saved.progress;
        record->album = saved.album;
        record->artist = saved.artist;
        record->sDur = saved.sDur;
        record->filepathname = saved.filepathname;
        record->sId = saved.sId;
        record->size = saved.size;
        record->title = saved.title;
        record->url = saved.url;
        record->stopped = !saved.fin;
        // The state text is not kept: a finished download says what it said when it finished.
        if (record->fin)
            record->progressText = kFinishedText;
        countRow(record, 1);
        m_pModel->appendRow(newItem(record));
        if (record->fin)
            handToLibrary(record, record->title, record->artist, record->album);
    });
}

// ---- The user's actions ----

void downloadWgt::rechargeDownloadOperationsLater()
{
    m_bBusy = true;
    QTimer::singleShot(kvrScaledMs(800), this, &downloadWgt::rechargedDownloadOperations);
}

void downloadWgt::rechargedDownloadOperations()
{
    m_bBusy = false;
}

void downloadWgt::updateProgress()
{
    if (m_pNotEmpty->isVisible())
        m_pListView->viewport()->update();
}

void downloadWgt::repaintRowsSoon()
{
    if (!m_pTimerRowRepaint->isActive())
        m_pTimerRowRepaint->start();
}

void downloadWgt::showDownDirSet()
{
    if (g_pUIRelated)
        g_pUIRelated->showTheConfig(2);
}

void downloadWgt::changeDownDir(const QString &sDir)
{
    // Stored folders may carry "\" separators from older files; paths here join with "/".
    m_sDownDir = sDir;
    m_sDownDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!m_sDownDir.isEmpty() && !m_sDownDir.endsWith(QLatin1Char('/')))
        m_sDownDir += QLatin1Char('/');
}

bool downloadWgt::mainWindowBusy() const
{
    kvrMainWindowActions *window = mainWindow();
    return window && !window->takeBusyGuard();
}

std::function<void(const QStringList &)> &downloadWgt::queuePlayer()
{
    static std::function<void(const QStringList &)> player = [](const QStringList &paths) {
        if (g_pWgtPlaylistAll)
            g_pWgtPlaylistAll->addSongstoList(paths, true, false, 0);
    };
    return player;
}

void downloadWgt::listItemClicked(const QModelIndex &index)
{
    g_guarded("void __thiscall downloadWgt::listItemClicked(const class QModelIndex &)", [&] {
        _tag_downloadDelegate_ *record = recordOf(index.row());
        if (!record)
            return;
        const QPoint origin = m_pListView->visualRect(index).topLeft();
        const QPoint cursor = m_pListView->mapFromGlobal(QCursor::pos());
        if (!record->fin) {
            if (!m_pDelegate->progressZone().translated(origin).contains(cursor) || m_bBusy)
                return;
            rechargeDownloadOperationsLater();
            if (record->pDown && record->pDown->m_bBusy) {
                // Pausing one row stops it without the quiet flag: its place goes to the first
                // waiting row, as when a download ends.
                httpDown *down = record->pDown;
                record->pDown = nullptr;
                record->downloading = false;
                record->stopped = true;
                stopGivingPlace(down);
                if (down->m_bWaiting) {
                    down->m_pRecord = nullptr;
                    down->m_pItem = nullptr;
                } else {
                    down->deleteLater();
                }
            } else if (record->queued) {
                record->queued = false;
                record->stopped = true;
            } else if (record->stopped) {
                record->bNoFailureBox = false;
                // The user's own click: a failure to save has a box of its own.
                startSharingBox(index, record, nullptr);
            }
            m_pListView->update(index);
            return;
        }
        const QRect play = m_pDelegate->buttonZone().translated(origin);
        if (play.contains(cursor)) {
            if (!mainWindowBusy())
                queuePlayer()({record->filepathname});
        } else if (play.translated(22, 0).contains(cursor)) {
            kvrRunOwnMenu(this, m_pContextMenu, QCursor::pos());
        }
    });
}

void downloadWgt::playTheSong(const QModelIndex &index)
{
    const _tag_downloadDelegate_ *record = recordOf(index.row());
    if (record && record->fin && !mainWindowBusy())
        queuePlayer()({record->filepathname});
}

void downloadWgt::playContextMenu(const QPoint &)
{
    kvrRunOwnMenu(this, m_pContextMenu, QCursor::pos());
}

QList<int> downloadWgt::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_pListView->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows.append(index.row());
    }
    return rows;
}

void downloadWgt::playSongfromLocalList()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || mainWindowBusy())
        return;
    QStringList paths;
    for (int row : rows) {
        const _tag_downloadDelegate_ *record = recordOf(row);
        if (record && record->fin)
            paths << record->filepathname;
    }
    if (!paths.isEmpty())
        queuePlayer()(paths);
}

void downloadWgt::removeSelected(bool fromDisk)
{
    QList<int> rows = selectedRows();
    if (rows.isEmpty() || m_bBusy)
        return;
    rechargeDownloadOperationsLater();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    bool leftLibrary = false;
    SongFileDeletion deletion;
    for (int row : rows) {
        _tag_downloadDelegate_ *record = recordOf(row);
        if (!record)
            continue;
        // A finished song goes only with its file: one that stays keeps its row and its song.
        if (fromDisk && record->fin && !deletion.remove(record->filepathname))
            continue;
        if (httpDown *down = record->pDown) {
            record->pDown = nullptr;
            const bool active = down->m_bBusy;
            // Cut off first: whatever the stop raises must not reach a row on its way out.
            down->m_pRecord = nullptr;
            down->m_pItem = nullptr;
            if (active)
                stopGivingPlace(down);
            if (!down->m_bWaiting)
                down->deleteLater();
        }
        // This row's own file only: the song when it is complete (gone above), else its partial
        // file, once its download has stopped; the row of a download goes either way.
        if (fromDisk && !record->fin)
            deletion.remove(record->filepathname.left(record->filepathname.size() - 3) +
                            QStringLiteral("vyd"));
        if (record->pLocalSong) {
            record->pLocalSong->bDeleted = true;
            leftLibrary = true;
        }
        m_downloaded.remove(record->filepathname);
        countRow(record, -1);
        delete record;
        m_pModel->removeRow(row);
    }
    // The library pages drop the songs that went with their rows.
    if (leftLibrary)
        g_mainWindowSeam()->updateLocalWgtsCounts();
    deletion.reportKept();
}

void downloadWgt::delSongfromLocalList()
{
    g_guarded("void __thiscall downloadWgt::delSongfromLocalList(void)", [&] { removeSelected(false); });
}

void downloadWgt::delSongPermanent()
{
    g_guarded("void __thiscall downloadWgt::delSongPermanent(void)", [&] { removeSelected(true); });
}

void downloadWgt::openLocalDir()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    if (const _tag_downloadDelegate_ *record = recordOf(rows.first()))
        WgtPlaylistBase::fileManagerOpener()(record->filepathname);
}

void downloadWgt::setMyCursor()
{
    if (!m_pListView->isVisible())
        return;
    const QPoint cursor = m_pListView->mapFromGlobal(QCursor::pos());
    const QModelIndex index = m_pListView->indexAt(m_pListView->viewport()->mapFrom(m_pListView, cursor));
    if (!index.isValid())
        return;
    const _tag_downloadDelegate_ *record = recordOf(index.row());
    const QPoint origin = m_pListView->visualRect(index).topLeft();
    const bool onBar =
        record && !record->fin && m_pDelegate->progressZone().translated(origin).contains(cursor);
    setCursor(onBar ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
