/*
 * Holds the shared base of the recently played and most played pages. It builds four top-bar
 * buttons and a row menu, and removes local rows whose file is gone. recordPlayedSong is the path
 * a finished queue song takes: it searches the rows with isSameSong (network songs by id, local
 * ones by the subclass's sameSong) and lets recordKnownRow claim a match. Otherwise it inserts the
 * subclass-prepared copy at the top, then drops the old match or trims the list to kMaxRows.
 */
#include "playlists/WgtPlaylistHistory.h"

#include "playlists/PlaylistSongInfo.h"
#include "playlists/kvrListView.h"
#include "services/core/DailyLog.h"
#include "services/core/SongConstants.h"
#include "services/core/SongId.h"
#include "services/playback/PlaybackGlobals.h"
#include "shell/kvrOwnLoop.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVariant>

#include <memory>

WgtPlaylistHistory::WgtPlaylistHistory(const PageTraits &traits, QWidget *parent)
    : WgtPlaylistBase(traits, parent)
{
    // Each button carries a css property and calls its base slot on click, in the order they join
    // the top bar.
    const struct
    {
        const char *css;
        void (WgtPlaylistBase::*slot)();
    } buttons[] = {{"BoFangQuanBu", &WgtPlaylistBase::onPlayAll},
                   {"XiaZai", &WgtPlaylistBase::onXiaZai},
                   {"ShouCang", &WgtPlaylistBase::onSHouCang},
                   {"QingKong", &WgtPlaylistBase::onQIngKong}};
    for (const auto &button : buttons) {
        auto *tool = new QToolButton(this);
        tool->setProperty("css", QLatin1String(button.css));
        tool->setCursor(Qt::PointingHandCursor);
        connect(tool, &QToolButton::clicked, this, button.slot);
        addTopBarButton(tool);
    }

    m_pContextMenu = new QMenu(this);
    m_pMenuPlayMode = m_pContextMenu->addMenu(tr("循环模式"));
    m_pContextMenu->addSeparator();
    m_pContextMenu->addAction(tr("下载所选歌曲"), this, &WgtPlaylistBase::downtheSelectedSongs);
    m_pActDel = m_pContextMenu->addAction(tr("删除所选歌曲"), this, &WgtPlaylistBase::delSong);
    m_pContextMenu->addAction(tr("删除重复歌曲"), this, &WgtPlaylistBase::delRedundantSong);
    m_pContextMenu->addAction(tr("删除错误歌曲"), this, &WgtPlaylistHistory::delErrSong);
    m_pContextMenu->addAction(tr("清空列表"), this, &WgtPlaylistHistory::clearTheList);
    m_pActBrowse = m_pContextMenu->addAction(tr("浏览本地文件"), this, &WgtPlaylistBase::openSongDir);
    m_pContextMenu->addSeparator();
    connect(listView(), &QWidget::customContextMenuRequested, this, &WgtPlaylistHistory::playListContextMenu);
}

void WgtPlaylistHistory::setPlayModeActions(const QList<QAction *> &actions)
{
    m_pMenuPlayMode->clear();
    m_pMenuPlayMode->addActions(actions);
}

void WgtPlaylistHistory::prepareContextMenu()
{
    const bool selected = listView()->selectionModel()->hasSelection();
    // Only delete and browse depend on the selection; every other entry stays enabled.
    m_pActDel->setEnabled(selected);
    m_pActBrowse->setEnabled(selected);
}

void WgtPlaylistHistory::playListContextMenu(const QPoint &)
{
    prepareContextMenu();
    kvrRunOwnMenu(this, m_pContextMenu, QCursor::pos());
}

void WgtPlaylistHistory::delErrSong()
{
    g_guarded(guardSignature("void", "delErrSong(void)"), [&] {
        QList<int> missing;
        // Rows are collected bottom-up, so the list is in descending order. Only local songs whose
        // path is no longer a file count as missing, and network rows are never touched here.
        for (int row = rowCount() - 1; row >= 0; --row) {
            const _tag_playlistsonginfo_ *info = g_songInfo(model()->item(row));
            if (info && info->type == SongType::kLocal && !QFileInfo(info->filePath).isFile())
                missing.append(row);
        }
        listView()->clearSelection();
        removeRows(missing);
    });
}

bool WgtPlaylistHistory::isSameSong(const _tag_playlistsonginfo_ &row,
                                    const _tag_playlistsonginfo_ &played) const
{
    // A network song's path is its id until its information comes, and a play from the cached
    // copy never asks for it: one song ends with either path. Its id is what stays, as in the
    // duplicate removal, and a local file is never the same song as a network one.
    if (row.type == SongType::kNetwork || played.type == SongType::kNetwork)
        return row.type == played.type && g_sameSongId(row.id, played.id);
    return sameSong(row, played);
}

void WgtPlaylistHistory::recordPlayedSong(const QStandardItem *queueItem)
{
    // Nothing is recorded while either history list is itself the playing list.
    if (g_nPlayingListId == PlayingListId::kRecentlyPlayed || g_nPlayingListId == PlayingListId::kMostPlayed)
        return;
    const _tag_playlistsonginfo_ *played = g_songInfo(queueItem);
    if (!played)
        return;
    waitForRows();
    const int n = rowCount();
    int found = -1;
    // With duplicate rows, the lowest match is the one counted or replaced.
    for (int row = n - 1; row >= 0; --row) {
        const _tag_playlistsonginfo_ *info = g_songInfo(model()->item(row));
        if (info && isSameSong(*info, *played)) {
            found = row;
            break;
        }
    }
    // When recordKnownRow returns false, the song still goes in as a new top row and the matched
    // row is removed below.
    if (found >= 0 && recordKnownRow(found))
        return;
    // The unique_ptr owns the copy until release hands it to insertSongRow.
    auto copy = std::make_unique<_tag_playlistsonginfo_>(*played);
    prepareCopy(*copy);
    insertSongRow(copy.release(), false);
    listView()->clearSelection();
    // The insert at the top shifts every row down one, so a match found at row 4 is now row 5.
    if (found >= 0)
        removeRows({found + 1});
    else if (n >= kMaxRows) {
        // The oldest rows beyond the limit go (one, unless the file held more).
        QList<int> beyond;
        // After the insert the rows run 0..n. With n = 500 only row 500 goes, leaving 500 rows;
        // with n = 502, rows 500 to 502 go.
        for (int row = kMaxRows; row <= n; ++row)
            beyond.append(row);
        removeRows(beyond);
    } else
        updateRowCount();
}
