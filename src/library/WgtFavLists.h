#pragma once

#include "library/FavEdits.h"
#include "library/FavListReader.h"
#include "library/FavSongPane.h"
#include "platform/XmlAnswer.h"
#include "services/core/FavGroupInfo.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Delegate4ListView2;
class QAction;
class QDialog;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QStandardItemModel;
class QTimer;
class QToolButton;
class kvrListView;

// The user's online song lists: on the left the lists (the default list first) or, while nobody
// is logged in, a login prompt; on the right the shown list's songs under its name, song count
// and play-all and download-all buttons.
//
// The page is also the store of the favourite lists. A sync (MainWindow::syncFavList) asks for
// the list of lists; that answer asks for every list's songs; once every list has answered,
// loadFavLists replaces the lists shown with one row record per list, owning one song record per
// song, hands the songs to the all-favourite-songs page (g_listFavSongs and favSongsReady) and
// rebuilds the list names of the add-to menus. Until then the lists of the last good sync stay:
// a sync that fails (a request of it, or an answer that is not what was asked for: the
// singers' too, see WgtFavSinger) keeps them, and says so once. Nothing is written to disk.
//
// The lists' songs are asked for a few lists at a time, each list once, and read into song
// records by a FavListReader on worker threads; the next list is asked for when one has been
// read, so the answers waiting for reading stay as few as the lists asked for at once, and the
// page's end, which drops the reading, never waits for a long queue. Records the page lets go of
// are freed by the reader too.
//
// Syncs overlap: a sync may start while the answers of the previous one are still on their way,
// and those answers must not be counted in with the new ones. Every clean-up starts a new sync
// generation, and every accepted list of lists a new round; the requests carry them in their
// user values (syncTag, and for the lists' songs the round, the list's place and the default
// flag), so an answer of an older sync or round is dropped. Every list's answer counts once, and
// one that is not the songs of the list it was asked for (not a list's songs at all, or another
// list's, or no list's) fails the sync: that list's songs would never come, so each round ends
// with a build or a failure and the sync button is enabled again. isCurrentAnswer tells the web
// client whether a failed request still belongs to the running sync; the first failure ends it
// (syncFailed), so later failures of the same sync say nothing more. The list of lists is read on
// a worker as well, and thousands of lists' covers are asked for a few at a time.
//
// Ownership: the page owns the row records and, through them, the song records; the song view
// and the all-favourite-songs page only point at them. cleanAfterLogout frees them all, so the
// main window empties this page before the all-favourite-songs page and nothing paints in
// between; a build frees them after favSongsLeaving.
//
// GUI thread only, and no lock: the play queue runs an event loop while it adds songs, and an
// answer delivered then runs on this same thread; the page copies what it hands over before it
// calls out. The reader's workers touch nothing of the page.
class WgtFavLists : public QFrame
{
    Q_OBJECT
public:
    explicit WgtFavLists(QWidget *parent = nullptr);
    ~WgtFavLists() override;

    // The nodes all the songs answers of one sync may hold together, its lists' and its singers'
    // (WgtFavSinger), whatever their number: twice what one list may hold at most, some 66,000
    // songs at twelve nodes a song. The records and the pages' rows grow with the songs of the
    // sync, so the bound is the sync's and not an answer's: three lists at an answer's bounds took
    // the player to 950 MB. A sync that brings more fails as a whole and the lists shown stay.
    static constexpr qint64 kMaxSyncNodes = 2 * qint64(kvrxml::kMaxXmlNodesSongList);

    // The store.
    void dealwithFavListResponse(const QString &xml, quintptr uUserData);
    // A list's songs, the body as it came: it is decoded where it is read, off the window's thread.
    void dealwithFavListDetailResponse(const QByteArray &body, quintptr uUserData);
    // The list names at once; the entries of g_pFavListMenu follow a batch a turn.
    void updateFavMenu();
    // Appends the list names and ids in row order; neither list is emptied first.
    void getGedanNameandId(QStringList &names, QStringList &ids) const;
    void cleanAfterLogout();
    // A new sync: what earlier ones asked for is not waited for any more (syncTag changes); the
    // lists shown stay until this sync's build replaces them.
    void beginSync();
    // The running sync's lists failed: nothing of it is waited for any more, the lists stay as
    // they were, the sync button is usable again and a box tells the user. Once the sync's lists
    // are built, the sync has succeeded, and nothing is said. The singers are not the lists: their
    // failure is the singers page's alone (WgtFavSinger).
    void syncFailed();
    // The budget of the sync now running (kMaxSyncNodes, made anew by beginSync), which the
    // singers' songs answers take from too.
    FavListReader::SyncBudget syncBudget() const { return m_syncNodes; }
    // An answer that took from budget found too few nodes left: if budget is still the running
    // sync's, that sync fails (syncFailed); a later sync's is not touched.
    void syncOverBudget(const FavListReader::SyncBudget &budget);
    int listCount() const;
    void updateLoginState();

    // The user value of the list-of-lists request of the sync now running. An answer with user
    // value 0 (a request that carries no generation) is taken as the current sync's.
    quintptr syncTag() const { return quintptr(m_nSyncTag); }
    // Whether an answer or failure of request type 6 or 7 with this user value still belongs to
    // what the page waits for.
    bool isCurrentAnswer(int nType, quintptr uUserData) const;

    // The row records in row order.
    QList<_tag_favgroupinfo_ *> groups() const;
    _tag_favgroupinfo_ *groupById(const QString &sId) const;
    // The list the song view shows ("" for none).
    QString currentListId() const { return m_sCurListId; }

    const FavListReader &reader() const { return m_reader; }
    QListView *listsView() const { return m_lvLists; }
    kvrListView *songView() const { return m_pane.view; }
    QStandardItemModel *listsModel() const { return m_pModelLists; }
    QStandardItemModel *songsModel() const { return m_pModelSongs; }
    QLabel *nameLabel() const { return m_pane.name; }
    QLabel *songCountLabel() const { return m_pane.count; }
    QFrame *loginPanel() const { return m_wLogin; }
    QFrame *listsPanel() const { return m_wLeft; }
    QToolButton *loginButton() const { return m_ptbLogin; }
    QMenu *listsMenu() const { return m_pMenuLists; }
    QMenu *songsMenu() const { return m_pMenuSongs; }
    QMenu *addToMenu() const { return m_pMenuAddTo; }
    QMenu *moveToMenu() const { return m_pMenuMoveTo; }
    QList<QAction *> addToActions() const { return m_listAcAddTo; }
    // The play button's zone in row coordinates (inclusive edges); the menu button's is 22 px to
    // its right.
    QRect playButtonRect() const { return m_rcPlayBtn; }

    // The page's menus open through this; tests replace it so nothing blocks.
    static std::function<void(QMenu *, const QPoint &)> &menuRunner();
    // The list-name dialog runs through this (QDialog::exec by default); tests replace it.
    static std::function<int(QDialog *)> &dialogRunner();

    // After confirmed removals: drops the rows of songs marked deleted from the shown list and
    // recounts every list.
    void deleteSongsfromList();

public slots:
    void onAcXinJianGeDan();
    void contextMenuTriggered(QAction *action);
    void contextMenuTriggeredSaveBtn(QAction *action);
    void listItemClicked(const QModelIndex &index);
    void playContextMenuLists(const QPoint &point);
    void playContextMenu(const QPoint &point);
    void delSong();
    void playTheSong(const QModelIndex &index);
    void playList(const QModelIndex &index);
    void playList();
    void playListSongs();
    void downTheSongs();
    void downList();
    void onAcNewHover();
    void onAcCommonHover();
    void onAcLiuLanBenDiWenJian();
    void showTheGedan(const QModelIndex &index);
    void dealwithFavOp(const QString &s, int nType, quintptr uUserData);
    void dealwithFavOpErr(int nType, quintptr uUserData);
    void loadFavLists();
    void newList();
    void delList();
    void renameList();
    // newList for a list that no song waits for (the add-list button, the list menu).
    void newEmptyList();

signals:
    // The songs of a build wait in g_listFavSongs for the all-favourite-songs page
    // (MainWindow::refreshFavAllSong); the page empties the list right after this returns.
    void favSongsReady();
    // Songs were marked deleted by a confirmed edit (MainWindow::refreshFavSinger purges them).
    void favSongsRemoved();
    // A build is about to free the song records of the lists it replaces: whoever points at them
    // (the all-favourite-songs page) lets go now.
    void favSongsLeaving();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createContextMenu();
    void setupLoginPrompt();
    // The pending lists of a round and which of them have answered.
    void dropPending();
    // Sends the songs requests of the round's next lists, a few at a time: sent all at once, the
    // requests of thousands of lists waited behind each other in the client, and the last ones ran
    // out of time before they were sent.
    void askForLists();
    // Asks the cover cache for the lists' next covers, a few in each turn of the event loop and
    // only while the web client has few requests on their way: thousands of covers asked for at
    // once held the window for more than a second, and then waited in the client until their
    // time ran out.
    void askForCovers();
    // The next batch of the favourite-list menu's entries.
    void addMenuEntries();
    // The list of lists, read on a worker, back on this thread: the round of its lists begins.
    void takeLists(const FavListAnswers::Lists &answer, quintptr uUserData);
    // A list's songs, read on a worker, back on this thread; the page takes the records.
    void takeListSongs(FavListReader::Read &read, quintptr uUserData);
    // Empties the views, the menus and the store (the pending round is left alone).
    void clearLists();
    void freeGroups();
    _tag_favgroupinfo_ *selectedGroup() const;
    // The list a list action acts on: while the lists' menu is open, the one it was opened for
    // (nullptr once it has gone), else the one selected. A sync under the open menu rebuilds the
    // rows and selects the default list, so the menu's list is kept by its id.
    _tag_favgroupinfo_ *listInHand() const;
    // The list in hand, for a list edit; nullptr when there is none, and also, after a box that
    // says defaultRefusal, when it is the default list, which no edit may change.
    const _tag_favgroupinfo_ *listToEdit(const QString &defaultRefusal) const;
    void downloadSongs(const QList<_tag_favsonginfo_> &songs);
    // Edits. A sender hands its record to the request; the answer's apply step gets it back.
    void sendEdit(const FavEdits::Request &request, std::unique_ptr<FavEdits::Pending> record);
    QList<_tag_favsonginfo_ *> selectedSongs() const;
    int groupRow(const QString &sId) const;
    void applyEdit(std::unique_ptr<FavEdits::Pending> record);
    // Sends the songs a creation carried to the list it made (type 11 for one, 29 for several).
    void continueNewList(const QString &listId, const QString &waitingIds, const QString &waitingText);
    void realAddSong(const FavEdits::SongEdit &edit);
    void realAddSongs(const QString &targetId, const QList<_tag_favsonginfo_> &songs);
    void realDelSong(const FavEdits::SongEdit &edit);
    void realMoveSongs(const FavEdits::MoveEdit &edit);
    void realNewList(const FavEdits::ListEdit &edit);
    void realDelList(const FavEdits::ListEdit &edit);
    void realRenList(const FavEdits::ListEdit &edit);
    // Takes song records out of the shown list's rows (found by record, not position).
    void removeSongRows(const QList<_tag_favsonginfo_ *> &songs);

    // Collected answers of the running round.
    QList<_tag_favlistinfo_ *> m_listFavListInfo;
    // The records of each pending list's songs, in its order; owned until the build takes them.
    QList<QList<_tag_favsonginfo_ *>> m_listPendingSongs;
    QList<bool> m_listAnswered;           // per pending list, in its order
    QHash<QString, int> m_hashFirstPlace; // a pending id's first place
    int m_nFirstDefault = -1;             // the first pending default list's place
    int m_nFavListCount = 0;
    int m_nRecvCount = 0; // lists whose songs were read and taken
    int m_nAsked = 0;     // lists whose songs were asked for
    static constexpr int kListsAtOnce = 4;
    FavListReader m_reader;
    // The nodes left to read in this sync's songs answers.
    FavListReader::SyncBudget m_syncNodes;
    struct CoverToAsk
    {
        uint id = 0;
        QString title;
        QString address;
    };
    QList<CoverToAsk> m_listCovers; // not asked for yet, in the answer's order
    QTimer *m_pCoverTurn = nullptr;
    static constexpr int kCoversPerTurn = 8;
    static constexpr int kRequestsBeforeCovers = 12;
    quint32 m_nGeneration = 0; // the last tag or round handed out
    quint32 m_nSyncTag = 0;    // the running sync's
    quint32 m_nRound = 0;      // the running round's; 0 while none runs
    bool m_bSyncBuilt = false; // the running sync's lists are built

    QList<_tag_favgroupinfo_ *> m_listGroups; // owned, in row order
    // Song records a confirmed edit took out of their lists. Other pages may still point at them
    // until the next clean-up, which frees them with the lists.
    QList<_tag_favsonginfo_ *> m_listRemovedSongs;
    QStandardItemModel *m_pModelLists = nullptr;
    QStandardItemModel *m_pModelSongs = nullptr;
    QString m_sCurListId;
    // While the lists' menu is open: the id of the list it was opened for ("" for none).
    std::optional<QString> m_menuListId;
    QStringList m_slGedanNames;
    QList<QAction *> m_listAcFavMenu; // the entries of g_pFavListMenu made so far, in row order
    QTimer *m_pMenuTurn = nullptr;
    static constexpr int kMenuEntriesAtOnce = 200;

    QFrame *m_wLeft = nullptr;
    QFrame *m_wLogin = nullptr;
    QListView *m_lvLists = nullptr;
    Delegate4ListView2 *m_pListsDelegate = nullptr;
    FavSongPane m_pane; // the song side: header row, view and row delegate
    QToolButton *m_ptbLogin = nullptr;
    QToolButton *m_ptbAddList = nullptr;
    QMenu *m_pMenuLists = nullptr;
    QMenu *m_pMenuSongs = nullptr;
    QMenu *m_pMenuAddTo = nullptr;
    QMenu *m_pMenuMoveTo = nullptr;
    QList<QAction *> m_listAcAddTo;
    QList<QAction *> m_listAcMoveTo;
    QAction *m_pAcNewGedan = nullptr;
    QAction *m_pAcBrowse = nullptr;
    QRect m_rcPlayBtn;
};

// The page's sync button and the shared menu of the user's lists (the play-list pages pop it up
// from a row's favourite button), both made by the page.
extern QToolButton *g_pBtnSyncFav;
extern QMenu *g_pFavListMenu;
