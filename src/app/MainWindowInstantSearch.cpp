// The main window's side of the instant search: the pop-up follows the search box's text, finds
// its local songs in the window's pages and shows a clicked hit there.
#include "app/AppLog.h"
#include "app/MainWindow.h"
#include "library/LocalGroupIndex.h"
#include "library/LocalSongList.h"
#include "library/WgtFavLists.h"
#include "library/WgtLocalDir.h"
#include "library/WgtLocalLists.h"
#include "online/WgtInstantSearch.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/downloadWgt.h"
#include "playlists/kvrListView.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStandardItemModel>
#include <QToolButton>

#include <functional>

namespace {

// The form every compared text takes in locateSong: title "Song" with singer "Band" gives "Song -
// Band". All four sources build it the same way, so one hit text matches whichever row or record
// it came from.
QString songText(const QString &title, const QString &singer)
{
    return title + QStringLiteral(" - ") + singer;
}

// The row of the model whose text is `text`: `row` when it still is, else the first such row
// (rows move when songs are added above them); -1 when none is.
int findRow(const QStandardItemModel *model, int row, const QString &text,
            const std::function<QString(const QStandardItem *)> &textOf)
{
    // Fast path: the position the hit was found at still holds the same text, so no scan is
    // needed.
    if (row >= 0 && row < model->rowCount() && textOf(model->item(row)) == text)
        return row;
    // The rows moved since the search, so scan from the top; of two rows with equal text the upper
    // one wins.
    for (int r = 0; r < model->rowCount(); ++r) {
        if (textOf(model->item(r)) == text)
            return r;
    }
    // -1 makes selectRow do nothing, so the page is shown without a selection.
    return -1;
}

// The song of a group that the hit names: the one at `inner` when its text still matches, else
// the first with that text.
template <typename Song, typename TextOf>
Song *findSong(const QList<Song *> &songs, int inner, const QString &text, TextOf textOf)
{
    // `inner` indexes the whole list, deleted songs included, as visitSongs counts them.
    if (inner >= 0 && inner < songs.size() && textOf(*songs.at(inner)) == text)
        return songs.at(inner);
    // The fallback skips songs marked deleted, which visitSongs never offered either.
    for (Song *song : songs) {
        if (!song->bDeleted && textOf(*song) == text)
            return song;
    }
    // A null song makes recordRow return -1, so only the group gets selected.
    return nullptr;
}

// Ignores -1 and rows past the model's end, which findRow and recordRow return when the song is
// gone. ClearAndSelect replaces any earlier selection, so only the hit is selected, and scrollTo
// brings it into view.
void selectRow(QAbstractItemView *view, int row)
{
    if (!view || !view->model() || row < 0 || row >= view->model()->rowCount())
        return;
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index);
}

// Matches by record pointer, not by text: the row whose item carries exactly this record. A null
// record skips the scan and gives -1.
int recordRow(const QStandardItemModel *model, const void *record)
{
    for (int r = 0; record && r < model->rowCount(); ++r) {
        if (g_rowRecord<void>(model->item(r)) == record)
            return r;
    }
    return -1;
}

// click() emits clicked and the group's idClicked, so the stack switches connected in
// setupLeftNavigation and setupTopBars run as they would for a user's click. A missing group or id
// does nothing.
void clickButton(QButtonGroup *group, int id)
{
    if (QAbstractButton *button = group ? group->button(id) : nullptr)
        button->click();
}

} // namespace

// The pop-up's road into the window's pages. A child of the window, so it goes with it; it
// detaches itself from the pop-up then.
class InstantSearchBridge : public QObject, public InstantSearchHost
{
public:
    // Parented to the window, so Qt deletes the bridge with it; the raw window pointer below
    // therefore stays valid for the bridge's whole life.
    InstantSearchBridge(MainWindow *window, WgtInstantSearch *popup)
        : QObject(window)
        , m_window(window)
        , m_pPopup(popup)
    {
        popup->setHost(this);
    }
    // Unhooks only if the pop-up still exists and still names this bridge as its host, so a host
    // set since then is left in place.
    ~InstantSearchBridge() override
    {
        if (m_pPopup && m_pPopup->host() == this)
            m_pPopup->setHost(nullptr);
    }

    // Offers the songs of four sources in a fixed order: the play queue, the favourite lists while
    // a member is logged in, the local folders, then the downloads. The two numbers passed are
    // what locateSong later gets back: 0 and the model row for the queue and the downloads, the
    // group row and the index within it for favourites and folders.
    void visitSongs(InstantSearchVisitor &visitor) override
    {
        MainWindow &w = *m_window;
        if (w.m_pPlaylistAll) {
            w.m_pPlaylistAll->waitForRows();
            const QStandardItemModel *model = w.m_pPlaylistAll->model();
            for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
                if (const _tag_playlistsonginfo_ *song = g_songInfo(model->item(row)))
                    visitor.song(InstantSearchSource::PlayList, 0, row, song, song->title, song->artist);
            }
        }
        if (w.m_pFavLists && !g_sMemberId.isEmpty()) {
            const QList<_tag_favgroupinfo_ *> groups = w.m_pFavLists->groups();
            for (int row = 0; row < groups.size(); ++row) {
                const QList<_tag_favsonginfo_ *> &songs = groups.at(row)->songs;
                for (int i = 0; i < songs.size(); ++i) {
                    const _tag_favsonginfo_ *song = songs.at(i);
                    // Deleted songs are not offered, but `i` still counts them, so `inner` stays
                    // an index into `songs` as findSong reads it.
                    if (!song->bDeleted)
                        visitor.song(InstantSearchSource::FavList, row, i, song, song->mname, song->gsname);
                }
            }
        }
        if (w.m_pLocalDir) {
            const LocalGroupIndex &folders = w.m_pLocalDir->groups();
            for (int row = 0; row < folders.groupCount(); ++row) {
                const LocalGroupRecord *folder = folders.groupAt(row);
                // A missing folder is skipped while `row` still advances, so `outer` stays the
                // index that groupAt takes.
                if (!folder)
                    continue;
                for (int i = 0; i < folder->listSongs.size(); ++i) {
                    const _tag_localsonginfo_ *song = folder->listSongs.at(i);
                    if (!song->bDeleted)
                        visitor.song(InstantSearchSource::Folder, row, i, song, song->title, song->artist);
                }
            }
        }
        if (downloadWgt *downloads = w.m_pLocalLists ? w.m_pLocalLists->downloadPage() : nullptr) {
            const QStandardItemModel *model = downloads->model();
            for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
                if (const auto *song = g_rowRecord<_tag_downloadsonginfo_>(model->item(row)))
                    visitor.song(InstantSearchSource::Download, 0, row, song, song->title, song->artist);
            }
        }
    }

    // `word` names the source. Each branch first clicks the left-column button and the tab that
    // bring its page forward, then finds the song by its stored position, falling back to its
    // text, and selects it. An unknown word does nothing.
    void locateSong(const QString &word, int outer, int inner, const QString &text) override
    {
        MainWindow &w = *m_window;
        if (word == QStringLiteral("列表") && w.m_pPlaylistAll) {
            clickButton(w.m_pLeftGroup, 0);
            clickButton(w.m_pPlaylistTabs, 0);
            selectRow(w.m_pPlaylistAll->listView(),
                      findRow(w.m_pPlaylistAll->model(), inner, text, [](auto *item) {
                          const _tag_playlistsonginfo_ *song = g_songInfo(item);
                          return song ? songText(song->title, song->artist) : QString();
                      }));
        } else if (word == QStringLiteral("歌单") && w.m_pFavLists) {
            clickButton(w.m_pLeftGroup, 2);
            clickButton(w.m_pFavTabs, 0);
            const QList<_tag_favgroupinfo_ *> groups = w.m_pFavLists->groups();
            // A group index from an older search that no longer exists leaves the favourites shown
            // with nothing selected.
            if (outer < 0 || outer >= groups.size())
                return;
            const _tag_favsonginfo_ *song = findSong(groups.at(outer)->songs, inner, text, [](const auto &s) {
                return songText(s.mname, s.gsname);
            });
            // Select the group, show its songs, then select the song's row by record identity in
            // the songs model.
            selectRow(w.m_pFavLists->listsView(), outer);
            w.m_pFavLists->showTheGedan(w.m_pFavLists->listsModel()->index(outer, 0));
            selectRow(w.m_pFavLists->songView(), recordRow(w.m_pFavLists->songsModel(), song));
        } else if (word == QStringLiteral("下载") && w.m_pLocalLists && w.m_pLocalLists->downloadPage()) {
            clickButton(w.m_pLeftGroup, 4);
            clickButton(w.m_pLocalTabs, 1);
            // The local lists page has a downloads tab of its own, clicked after the section's
            // tab.
            if (QAbstractButton *downloads = w.m_pLocalLists->downloadsTabButton())
                downloads->click();
            downloadWgt *page = w.m_pLocalLists->downloadPage();
            selectRow(page->listView(), findRow(page->model(), inner, text, [](auto *item) {
                          const auto *song = g_rowRecord<_tag_downloadsonginfo_>(item);
                          return song ? songText(song->title, song->artist) : QString();
                      }));
        } else if (word == QStringLiteral("目录") && w.m_pLocalDir) {
            clickButton(w.m_pLeftGroup, 4);
            clickButton(w.m_pLocalTabs, 0);
            LocalGroupIndex &folders = w.m_pLocalDir->groups();
            const LocalGroupRecord *folder = folders.groupAt(outer);
            if (!folder)
                return;
            // Found before the folder is shown: showing sorts its songs by title.
            const _tag_localsonginfo_ *song = findSong(
                folder->listSongs, inner, text, [](const auto &s) { return songText(s.title, s.artist); });
            selectRow(w.m_pLocalDir->groupView(), outer);
            w.m_pLocalDir->showTheSongList(folders.model()->index(outer, 0));
            LocalSongList *list = w.m_pLocalDir->songList();
            selectRow(list->view(), recordRow(list->model(), song));
        }
    }

    void playOnlineSong(const QString &item) override
    {
        if (m_window->m_pPlaylistAll)
            m_window->m_pPlaylistAll->addSongstoList({item}, true, true, 0);
    }

    void openPage(const QString &url) override
    {
        // An empty address is ignored.
        if (!url.isEmpty())
            m_window->navigate2TheUrl(url);
    }

private:
    MainWindow *m_window;
    // A QPointer, so the destructor sees null rather than a deleted pop-up when the pop-up goes
    // first.
    QPointer<WgtInstantSearch> m_pPopup;
};

WgtInstantSearch *MainWindow::instantSearch()
{
    // The bridge is made once, on first use, and only when a pop-up exists; without one this
    // returns null and callers stop.
    if (m_pInstantSearch && !m_pInstantSearchBridge) {
        m_pInstantSearchBridge = new InstantSearchBridge(this, m_pInstantSearch);
        m_pInstantSearch->setSearchEdit(m_pSearchEdit);
    }
    return m_pInstantSearch;
}

// Connected to textEdited in setupTitleAndMenu, so only the user's typing arrives here, not the
// grey hint that setText puts in the box.
void MainWindow::searchContentChanged(const QString &text)
{
    g_guarded("void __thiscall MainWindow::searchContentChanged(const class QString &)", [&] {
        WgtInstantSearch *popup = instantSearch();
        if (!popup)
            return;
        // Emptying the box clears the pop-up's results instead of searching for nothing.
        if (text.isEmpty()) {
            popup->clearSearch();
            return;
        }
        // Only the first 100 characters of the keyword go to the log.
        qCDebug(lcApp) << "----关键词改变: " + text.left(100);
        popup->search(text);
    });
}
