// What the user can do with a song from anywhere in the player: keep the playing song in the
// default list, download or share it, and carry out the favourite and download commands of the
// service's pages and of the play lists.

#include "app/AppLog.h"
#include "app/MainWindow.h"
#include "app/miniWgt.h"
#include "device/GeDanSelectForm.h"
#include "library/FavEdits.h"
#include "library/WgtFavAllSong.h"
#include "library/WgtFavLists.h"
#include "library/WgtFavSinger.h"
#include "library/WgtGedanSelect.h"
#include "online/WgtShare.h"
#include "playlists/downloadWgt.h"
#include "services/core/DailyLog.h"
#include "services/core/FavSongInfo.h"
#include "services/core/Globals.h"
#include "services/core/SafeFileName.h"
#include "services/core/SongConstants.h"
#include "services/downloads/DownloadFileName.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/playback/songplayHandler.h"
#include "services/seams/FolderSeam.h"
#include "shell/kvrOwnLoop.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace {

// The song that plays now, or null when no stream runs.
const spis *playingSong()
{
    if (!g_hStream || !g_pSongPlayHandler)
        return nullptr;
    return &g_pSongPlayHandler->m_curSong;
}

QString downloadHint()
{
    return QObject::tr("已开始下载,详见:本地歌曲 下载的歌曲");
}

// What the user is told of songs handed to the download page: that they started, that the list
// had no place for some (said even when others started, as those are fewer than asked for), or
// that they were all downloaded before. Nothing when every song already had a row at work.
QString outcomeHint(int started, int onDisk, int notTaken)
{
    if (notTaken > 0)
        return QObject::tr("下载列表最多%1首，%2 首未下载").arg(downloadWgt::kMaxRows).arg(notTaken);
    if (started > 0)
        return downloadHint();
    if (onDisk > 0)
        return QObject::tr("已下载完成");
    return QString();
}

static_assert(MainWindow::kMaxCommandSongs == downloadWgt::kMaxRows,
              "a download command takes the songs of a whole play queue");

struct CommandTurns
{
    QStringList turns;
    int leftOut = 0;
};

// The items up to the bound of one command, kDownSongsPerTurn to a piece, cut before they are
// split: the items past the bound are only counted, so a command of a hundred thousand items
// costs little more than one of the bound.
CommandTurns itemsByTurn(const QString &items)
{
    CommandTurns cut;
    qsizetype from = 0;
    qsizetype end = items.size();
    int seen = 0;
    bool inItem = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i) == QLatin1Char('|')) {
            inItem = false;
            continue;
        }
        if (inItem)
            continue;
        inItem = true;
        if (seen == MainWindow::kMaxCommandSongs) {
            end = std::min(end, i);
            ++cut.leftOut;
            continue;
        }
        if (seen > 0 && seen % MainWindow::kDownSongsPerTurn == 0) {
            cut.turns << items.mid(from, i - from);
            from = i;
        }
        ++seen;
    }
    if (seen > 0)
        cut.turns << items.mid(from, end - from);
    if (cut.leftOut > 0)
        qCInfo(lcApp) << "a download command of more than" << MainWindow::kMaxCommandSongs
                      << "songs:" << cut.leftOut << "are left out";
    return cut;
}

} // namespace

QString MainWindow::downloadTarget(const QString &artist, const QString &title)
{
    // Named as the download page and the downloader name it, so the file found is the file written.
    return g_downloadedFilePath(g_folderSeam()->getDownDir(), title, artist);
}

void MainWindow::downloadSong(const QString &filePath, const QString &title, const QString &artist,
                              const QString &album, const QString &size, const QString &duration,
                              const QString &id)
{
    const GuardSignature signature =
        "void __thiscall MainWindow::downloadSong(const class QString &,const class QString &,const class "
        "QString &,const class QString &,const class QString &,const class QString &,const class QString &)";
    g_guarded(signature, [&] {
        if (QFileInfo::exists(downloadTarget(artist, title))) {
            showHint(tr("已下载完成"));
            return;
        }
        if (!g_pDownloadWgt)
            return;
        const DownloadOutcome outcome =
            g_pDownloadWgt->downTheSong(filePath, title, artist, album, size, duration, id);
        if (outcome.refused > 0)
            showHint(outcomeHint(0, 0, outcome.refused));
    });
}

// ---- The play panel's love, download and share buttons ----

QString MainWindow::defaultListId() const
{
    QStringList names;
    QStringList ids;
    if (m_pFavLists)
        m_pFavLists->getGedanNameandId(names, ids);
    for (const QString &id : std::as_const(ids)) {
        if (FavEdits::isDefaultList(id))
            return id;
    }
    // Lists not fetched yet: the default list's id holds the member id, which is all the
    // default-list requests name.
    return g_sMemberId;
}

void MainWindow::saveThePlayingSongtoDefaultGedan()
{
    g_guarded("void __thiscall MainWindow::saveThePlayingSongtoDefaultGedan(void)", [&] {
        if (g_sMemberId.isEmpty()) {
            displayLoginWgt();
            m_pBtnLove->setChecked(false);
            return;
        }
        const spis *song = playingSong();
        if (!song) {
            showHint(tr("亲, 这个按钮用于收藏\"当前正在播放的歌曲\"到默认歌单"));
            m_pBtnLove->setChecked(false);
            return;
        }
        if (song->nType != SongType::kNetwork) {
            showHint(tr("本地歌曲目前不能保存到默认歌单哈"));
            m_pBtnLove->setChecked(false);
            return;
        }
        const bool adding = m_pBtnLove->isChecked();
        auto record = std::make_unique<FavEdits::SongEdit>(adding ? FavEdits::AddSong : FavEdits::DelSong);
        record->song.mid = QString::number(song->id);
        record->song.mname = song->title;
        record->song.gsname = song->artist;
        record->song.zjname = song->albumName;
        record->song.mp3time = song->duration;
        record->listId = defaultListId();
        if (adding)
            showHint(tr("已收藏"));
        if (g_pMiniWgt)
            g_pMiniWgt->m_pbtnLove->setChecked(adding);
        const FavEdits::Request request = adding
                                              ? FavEdits::addSong(record->listId, record->song.mid)
                                              : FavEdits::deleteSong(record->listId, record->song.mid, true);
        if (g_phttpHandler)
            g_phttpHandler->startHttpRequest(request.url, request.type, FavEdits::carry(std::move(record)));
    });
}

void MainWindow::downThePlayingSong()
{
    g_guarded("void __thiscall MainWindow::downThePlayingSong(void)", [&] {
        const spis *song = playingSong();
        if (!song) {
            execMessageBox(QString(), tr("亲, 这个按钮用于下载\"当前正在播放的歌曲\""), 2);
            return;
        }
        if (song->nType != SongType::kNetwork) {
            execMessageBox(QString(), tr("是本地歌曲哈"), 2);
            return;
        }
        if (isDownloadBusy())
            return;
        if (QFileInfo::exists(downloadTarget(song->artist, song->title))) {
            showHint(song->title + tr(" 下载完毕"));
            return;
        }
        if (!g_pDownloadWgt)
            return;
        const DownloadOutcome outcome =
            g_pDownloadWgt->downTheSong(QString(), song->title, song->artist, song->albumName, QString(),
                                        song->duration, QString::number(song->id));
        if (outcome.started > 0)
            showDownloadBadges();
        const QString hint = outcomeHint(outcome.started, outcome.onDisk, outcome.refused);
        if (!hint.isEmpty())
            showHint(hint);
    });
}

void MainWindow::shareThePlayingSong()
{
    g_guarded("void __thiscall MainWindow::shareThePlayingSong(void)", [&] {
        const spis *song = playingSong();
        if (!song) {
            execMessageBox(QString(), tr("亲, 这个按钮用于分享\"当前正在播放的歌曲\""), 2);
            return;
        }
        if (song->nType != SongType::kNetwork) {
            execMessageBox(QString(), tr("本地歌曲目前不能分享哈"), 2);
            return;
        }
        // A second share (the tray, the mini window) while the first is up ends the first.
        kvrRetireWidget(m_pShareWgt);
        m_pShareWgt = new WgtShare(this);
        m_pShareWgt->setShareInfo(song->title, song->artist, song->id);
        kvrRunOwnBox(m_pShareWgt, m_pShareWgt);
    });
}

void MainWindow::setLoveBtnState(quint32 id)
{
    // Both hearts tell of the song that plays now: id 0 (a local song) is loved by no list.
    const bool loved = id != 0 && m_pFavAllSong && m_pFavAllSong->findSongRow(id);
    m_pBtnLove->setChecked(loved);
    if (g_pMiniWgt)
        g_pMiniWgt->m_pbtnLove->setChecked(loved);
}

void MainWindow::clickLoveButton()
{
    if (m_pBtnLove)
        m_pBtnLove->click();
}

// ---- Commands of the pages and the play lists ----

void MainWindow::loveWebSongs(const QString &items)
{
    g_guarded("void __thiscall MainWindow::loveWebSongs(class QString)", [&] {
        if (g_sMemberId.isEmpty()) {
            displayLoginWgt();
            return;
        }
        const SongItems cut = g_cutSongItems(items);
        if (cut.songs.isEmpty())
            return;
        offerFavLists(cut);
        if (!cut.idText.isEmpty())
            openGedanChooser(cut.idText);
    });
}

void MainWindow::downWebSongs(const QString &items)
{
    g_guarded("void __thiscall MainWindow::downWebSongs(class QString)", [&] {
        if (isDownloadBusy())
            return;
        CommandTurns cut = itemsByTurn(items);
        if (cut.turns.isEmpty())
            return;
        const bool turnPlanned = !m_pendingDownCommands.isEmpty();
        m_pendingDownCommands.append(
            {std::move(cut.turns), cut.leftOut, 0, 0, 0, std::make_shared<bool>(true)});
        if (!turnPlanned)
            downNextWebSongs();
    });
}

void MainWindow::downNextWebSongs()
{
    // Songs not yet rows are not started by a quit.
    if (m_bQuitting)
        m_pendingDownCommands.clear();
    if (m_pendingDownCommands.isEmpty())
        return;
    const QString turn = m_pendingDownCommands.first().turns.takeFirst();
    const std::shared_ptr<bool> failureBox = m_pendingDownCommands.first().failureBox;
    DownloadOutcome outcome;
    g_guarded("void __thiscall MainWindow::downNextWebSongs(void)", [&] {
        const SongItems cut = g_cutSongItems(turn);
        QList<DownloadRequest> songs;
        songs.reserve(cut.songs.size());
        for (const _tag_favsonginfo_ &song : cut.songs)
            songs.append({QString(), song.mname, song.gsname, QString(), QString(), QString(), song.mid});
        // A folder that cannot be written fails every row the same way: the command's rows, new
        // or started again, put up one box between them.
        if (g_pDownloadWgt)
            outcome = g_pDownloadWgt->downTheSongs(songs, failureBox);
    });
    // Taken again: the rows' work may have let a new command or the quit in.
    if (m_pendingDownCommands.isEmpty())
        return;
    PendingDownCommand &command = m_pendingDownCommands.first();
    if (outcome.started > 0 && command.started == 0) {
        showDownloadBadges();
        showHint(downloadHint());
    }
    command.started += outcome.started;
    command.onDisk += outcome.onDisk;
    command.refused += outcome.refused;
    if (command.turns.isEmpty()) {
        const QString hint = outcomeHint(command.started, command.onDisk, command.refused + command.leftOut);
        m_pendingDownCommands.removeFirst();
        if (!hint.isEmpty())
            showHint(hint);
    }
    if (!m_pendingDownCommands.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::downNextWebSongs);
}

void MainWindow::offerFavLists(const SongItems &cut)
{
    if (!g_pGedanSelect)
        return;
    g_pGedanSelect->m_listSongs = cut.songs;
    g_pGedanSelect->m_slGedanNames.clear();
    g_pGedanSelect->m_slGedanIds.clear();
    if (m_pFavLists)
        m_pFavLists->getGedanNameandId(g_pGedanSelect->m_slGedanNames, g_pGedanSelect->m_slGedanIds);
}

void MainWindow::showFavListMenu(const QPoint &globalPos)
{
    if (g_pFavListMenu)
        WgtFavLists::menuRunner()(g_pFavListMenu, globalPos);
}

void MainWindow::addSongItemsToFavList(const QString &items, const QString &listId)
{
    g_guarded("void __thiscall MainWindow::addSongItemsToFavList(class QString,int)", [&] {
        const SongItems cut = g_cutSongItems(items);
        if (cut.songs.isEmpty()) {
            showHint(tr("选择的都是本地歌曲，无法收藏哦"));
            return;
        }
        offerFavLists(cut);
        addOfferedSongsToList(cut, listId, items);
    });
}

void MainWindow::addOfferedSongsToList(const SongItems &cut, const QString &listId, const QString &items)
{
    if (!g_pGedanSelect)
        return;
    if (listId.isEmpty()) {
        g_pGedanSelect->addSongsToNewList(cut.idText, items);
        return;
    }
    const qsizetype row = g_pGedanSelect->m_slGedanIds.indexOf(listId);
    if (row < 0)
        return;
    // Every chosen row counts, also a second row of the same song.
    QStringList songIds;
    for (const _tag_favsonginfo_ &song : cut.songs)
        songIds << song.mid;
    g_pGedanSelect->addSongsToList(int(row), songIds);
}

void MainWindow::openGedanChooser(const QString &idText)
{
    GeDanSelectForm::open(idText, g_pGedanSelect->m_slGedanNames, QCursor::pos());
}
