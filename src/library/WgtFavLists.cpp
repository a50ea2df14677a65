/*
 * Fetches the user's favourite lists and their songs in a sync, shows them as a column of lists
 * beside the songs of the chosen list, and sends and applies edits to them. A sync runs beginSync,
 * then reads the list of lists (dealwithFavListResponse through m_reader into takeLists), then
 * sends one request per list, with at most kListsAtOnce unanswered. The songs collect per place
 * until every list has answered; loadFavLists then swaps them in for the old groups, while a
 * failure on the way goes to syncFailed and leaves the old groups. Each request's user value
 * carries a sync tag or a round, so answers of an earlier sync are dropped. Edits go out with a
 * record that the request carries, and they change groups and rows only in dealwithFavOp, once an
 * answer confirms them; songs that leave a list are flagged bDeleted and kept in
 * m_listRemovedSongs until freeGroups. The rows of m_pModelLists always follow the order of
 * m_listGroups, which groupRow and the favourite menu rely on.
 */
#include "library/WgtFavLists.h"

#include "library/FavEdits.h"
#include "library/FavListAnswers.h"
#include "library/FavSongActions.h"
#include "library/LibraryLog.h"
#include "library/WgtGedanSelect.h"
#include "library/kvrInputWidget.h"
#include "playlists/Delegate4ListView.h"
#include "playlists/Delegate4ListView2.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/core/ActionText.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/SongId.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/gedanPicHandler.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/MyPushButton.h"
#include "shell/kvrMainWindowActions.h"
#include "shell/kvrOwnLoop.h"

#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// These globals point at this page's sync button and favourite menu; the destructor clears them
// only while they still point at this page's objects.
QToolButton *g_pBtnSyncFav = nullptr;
QMenu *g_pFavListMenu = nullptr;

namespace {

// The user value of a list's song request: the round, the list's place among the round's lists
// and whether it is asked for as the default list (the low bit, which the service's answers to
// "&d=0" need to be found by).
static_assert(sizeof(quintptr) >= 8, "the songs' user value needs 64 bits");
// The place takes 20 bits above the default bit, and the round takes the bits above those. For
// round 3, place 5 of a default list, the tag is (3 << 21) | (5 << 1) | 1 = 6291467, from which
// tagRound gives 3, tagPlace 5 and tagIsDefault true.
constexpr int kPlaceBits = 20;
// 1048575 is also the cap on the lists that takeLists accepts in a round, so every place fits the
// tag.
constexpr quintptr kPlaceMask = (quintptr(1) << kPlaceBits) - 1;

quintptr detailTag(quint32 round, int place, bool isDefault)
{
    return (quintptr(round) << (kPlaceBits + 1)) | (quintptr(place) << 1) | (isDefault ? 1 : 0);
}
quint32 tagRound(quintptr tag)
{
    return quint32(tag >> (kPlaceBits + 1));
}
int tagPlace(quintptr tag)
{
    return int((tag >> 1) & kPlaceMask);
}
bool tagIsDefault(quintptr tag)
{
    return (tag & 1) != 0;
}

// Matches by containment, so an id that holds the member id anywhere counts as the default list.
bool isDefaultList(const QString &sId)
{
    // Nobody logged in: every id "contains" the empty id, and none is the member's.
    return !g_sMemberId.isEmpty() && sId.contains(g_sMemberId);
}

using FavPages::recordItem;
using FavPages::windowActions;

void showListCount(int rows)
{
    // Passes the row count to the main window's count labels under index 2; without window actions
    // nothing is shown.
    if (kvrMainWindowActions *window = windowActions())
        window->updateCountLabels(2, rows);
}

} // namespace

WgtFavLists::WgtFavLists(QWidget *parent)
    : QFrame(parent)
{
    // No song waits for the favourite-list menu yet.
    g_songRecordEdit.mid.clear();
    m_pModelLists = new QStandardItemModel(this);
    m_pModelSongs = new QStandardItemModel(this);
    // The reader answers both kinds of read through signals: the list of lists lands in takeLists,
    // and each list's songs land in takeListSongs.
    connect(&m_reader, &FavListReader::listsRead, this, &WgtFavLists::takeLists);
    connect(&m_reader, &FavListReader::listRead, this, &WgtFavLists::takeListSongs);
    // Single-shot timers pace the cover requests and the favourite-menu batches; each turn
    // restarts its timer while work is left.
    m_pCoverTurn = new QTimer(this);
    m_pCoverTurn->setSingleShot(true);
    connect(m_pCoverTurn, &QTimer::timeout, this, &WgtFavLists::askForCovers);
    m_pMenuTurn = new QTimer(this);
    m_pMenuTurn->setSingleShot(true);
    connect(m_pMenuTurn, &QTimer::timeout, this, &WgtFavLists::addMenuEntries);

    // Choosing an entry of this global menu adds the song in g_songRecordEdit to that entry's list
    // (contextMenuTriggeredSaveBtn).
    g_pFavListMenu = new QMenu(this);
    connect(g_pFavListMenu, &QMenu::triggered, this, &WgtFavLists::contextMenuTriggeredSaveBtn);

    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("WgtFavLists_plabelFav"));
    g_pBtnSyncFav = new QToolButton(this);
    g_pBtnSyncFav->setObjectName(QStringLiteral("WgtFavLists_ptbSync"));
    g_pBtnSyncFav->setToolTip(tr("同步所有歌单"));
    g_pBtnSyncFav->setCursor(Qt::PointingHandCursor);
    // The sync button starts the sync through the main window seam, not directly on this page.
    connect(g_pBtnSyncFav, &QToolButton::clicked, this, []() { g_mainWindowSeam()->syncFavList(); });
    m_ptbAddList = new QToolButton(this);
    m_ptbAddList->setObjectName(QStringLiteral("WgtFavLists_ptbAddList"));
    m_ptbAddList->setToolTip(tr("新建歌单"));
    m_ptbAddList->setCursor(Qt::PointingHandCursor);
    connect(m_ptbAddList, &QToolButton::clicked, this, &WgtFavLists::newEmptyList);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(label);
    top->addSpacing(3);
    top->addWidget(g_pBtnSyncFav);
    top->addStretch();
    top->addWidget(m_ptbAddList);
    top->addSpacing(12);

    m_lvLists = new QListView(this);
    m_lvLists->setObjectName(QStringLiteral("WgtFavListsm_lvLists"));
    m_lvLists->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvLists->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lvLists->setModel(m_pModelLists);
    m_lvLists->setMouseTracking(true);
    m_lvLists->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pListsDelegate = new Delegate4ListView2(m_lvLists);
    m_pListsDelegate->m_nListKind = 1;
    m_pListsDelegate->m_bDeviceMode = true; // covers from the cover cache, the default list's own
    m_lvLists->setItemDelegate(m_pListsDelegate);
    connect(m_lvLists, &QWidget::customContextMenuRequested, this, &WgtFavLists::playContextMenuLists);
    connect(m_lvLists, &QAbstractItemView::clicked, this, &WgtFavLists::showTheGedan);
    connect(m_lvLists, &QAbstractItemView::doubleClicked, this, qOverload<>(&WgtFavLists::playList));

    m_wLeft = new QFrame(this);
    m_wLeft->setObjectName(QStringLiteral("WgtFavListsm_wLeft"));
    // The lists column and the login prompt have the same 222 px width, so swapping them in
    // updateLoginState leaves the song side in place.
    m_wLeft->setFixedWidth(222);
    auto *left = new QVBoxLayout(m_wLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addLayout(top);
    left->addWidget(m_lvLists);

    // The song side uses the narrower column positions 250, 390 and 600, to match its header of
    // three widths and a duration column.
    m_pane =
        FavSongPane::build(this, m_pModelSongs, QStringLiteral("WgtFavListsm_lvListSong"), 250, 390, 600);
    m_pane.play->setToolTip(tr("播放全部"));
    connect(m_pane.play, &QToolButton::clicked, this, qOverload<>(&WgtFavLists::playList));
    m_pane.down->setToolTip(tr("全部下载"));
    connect(m_pane.down, &QToolButton::clicked, this, &WgtFavLists::downList);
    // The delegate's own button rectangle, so the click test in listItemClicked matches what the
    // delegate paints.
    m_rcPlayBtn = m_pane.delegate->m_rectBtn;
    connect(m_pane.view, &QWidget::customContextMenuRequested, this, &WgtFavLists::playContextMenu);
    // Runs after the pane is built, because the list menu's 全部下载 entry connects to the pane's
    // download button.
    createContextMenu();
    connect(m_pane.view, &QAbstractItemView::clicked, this, &WgtFavLists::listItemClicked);
    connect(m_pane.view, &QAbstractItemView::doubleClicked, this, &WgtFavLists::playTheSong);

    auto *right = new QVBoxLayout;
    m_pane.stackInto(right, MyPushButton::headerRow(
                                this, {{tr("歌曲"), 236}, {tr("歌手"), 139}, {tr("专辑"), 211}}, tr("时长")));

    setupLoginPrompt();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_wLeft);
    // The lists column starts hidden and the login prompt shown; updateLoginState swaps them
    // according to the member id.
    m_wLeft->hide();
    layout->addWidget(m_wLogin);
    layout->addLayout(right);
}

WgtFavLists::~WgtFavLists()
{
    // The views go with their models here; the records after them.
    m_lvLists->setModel(nullptr);
    m_pane.view->setModel(nullptr);
    // The reading stops here (dropPending); the reader, which goes after this body, waits only
    // for the reads under way to stop and for the records of the lists to be freed.
    dropPending();
    // Groups and the removed records go after the views have let go; their songs are handed to the
    // reader to free.
    freeGroups();
    // The globals are cleared only when they still point at this page's own objects.
    if (g_pFavListMenu && g_pFavListMenu->parent() == this)
        g_pFavListMenu = nullptr;
    if (g_pBtnSyncFav && g_pBtnSyncFav->parent() == this)
        g_pBtnSyncFav = nullptr;
}

void WgtFavLists::setupLoginPrompt()
{
    m_wLogin = new QFrame(this);
    m_wLogin->setObjectName(QStringLiteral("WgtFavListsm_wLogin"));
    m_wLogin->setFixedWidth(222);
    auto *cloud = new QLabel(m_wLogin);
    cloud->setPixmap(QPixmap(QStringLiteral(":/qss/debug/images/btnimage/pl/cloud.png")));
    cloud->setAlignment(Qt::AlignCenter);
    m_ptbLogin = new QToolButton(m_wLogin);
    m_ptbLogin->setObjectName(QStringLiteral("WgtFavLists_tbLogin"));
    m_ptbLogin->setCursor(Qt::PointingHandCursor);
    connect(m_ptbLogin, &QToolButton::clicked, this, []() {
        if (g_pUIRelated)
            g_pUIRelated->login();
    });
    auto *layout = new QVBoxLayout(m_wLogin);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(140);
    layout->addWidget(cloud, 0, Qt::AlignHCenter);
    layout->addWidget(m_ptbLogin, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void WgtFavLists::createContextMenu()
{
    // A failure while building the menus shows a dialog through the main window, instead of
    // writing a day-log entry.
    const auto onFailure = [] {
        g_mainWindowSeam()->execDialog(QStringLiteral("异常createContextMenu"), QStringLiteral("请联系"));
    };
    g_guarded(kNoDayLogEntry, onFailure, [&] {
        m_pMenuLists = new QMenu(this);
        connect(m_pMenuLists->addAction(tr("播放")), &QAction::triggered, this,
                qOverload<>(&WgtFavLists::playList));
        m_pMenuLists->addSeparator();
        connect(m_pMenuLists->addAction(tr("新建歌单")), &QAction::triggered, this,
                &WgtFavLists::newEmptyList);
        connect(m_pMenuLists->addAction(tr("删除歌单")), &QAction::triggered, this, &WgtFavLists::delList);
        // Clicks the pane's download button, so this entry takes the same path as that button,
        // through downList.
        connect(m_pMenuLists->addAction(tr("全部下载")), &QAction::triggered, m_pane.down,
                &QToolButton::click);
        connect(m_pMenuLists->addAction(tr("重命名")), &QAction::triggered, this, &WgtFavLists::renameList);
        m_pMenuLists->addSeparator();
        connect(m_pMenuLists->addAction(tr("同步所有歌单")), &QAction::triggered, this,
                []() { g_mainWindowSeam()->syncFavList(); });

        m_pMenuSongs = new QMenu(this);
        // This signal fires for every entry of the song menu and its submenus, including 播放 and
        // 删除; contextMenuTriggered keeps only the add-to and move-to entries.
        connect(m_pMenuSongs, &QMenu::triggered, this, &WgtFavLists::contextMenuTriggered);
        connect(m_pMenuSongs->addAction(tr("播放")), &QAction::triggered, this, &WgtFavLists::playListSongs);
        m_pMenuSongs->addSeparator();
        connect(m_pMenuSongs->addAction(tr("下载到电脑")), &QAction::triggered, this,
                &WgtFavLists::downTheSongs);
        m_pMenuSongs->addSeparator();
        m_pMenuAddTo = m_pMenuSongs->addMenu(tr("添加到"));
        // The submenu's Leave event goes to eventFilter, which resets the hover icons.
        m_pMenuAddTo->installEventFilter(this);
        // The move-to submenu has no hover icons and no new-list entry.
        m_pMenuMoveTo = m_pMenuSongs->addMenu(tr("移动到"));
        m_pMenuSongs->addSeparator();
        connect(m_pMenuSongs->addAction(tr("删除")), &QAction::triggered, this, &WgtFavLists::delSong);
        m_pAcBrowse = m_pMenuSongs->addAction(tr("浏览本地文件"));
        connect(m_pAcBrowse, &QAction::triggered, this, &WgtFavLists::onAcLiuLanBenDiWenJian);
    });
}

// Held in a static, so one replacement changes how every menu of this page and of the all-songs
// page is run.
std::function<void(QMenu *, const QPoint &)> &WgtFavLists::menuRunner()
{
    // The page's menus are the page's own loops, whoever pops them up.
    static std::function<void(QMenu *, const QPoint &)> runner = [](QMenu *menu, const QPoint &at) {
        kvrRunOwnMenu(menu->parentWidget(), menu, at);
    };
    return runner;
}

// ---- The store ----

bool WgtFavLists::isCurrentAnswer(int nType, quintptr uUserData) const
{
    // No answer counts without a logged-in member. A list-of-lists answer counts when its user
    // value is 0 or the current sync tag. A detail answer counts only for the round under way
    // (never round 0), at a place inside that round whose answer has not yet come.
    if (g_sMemberId.isEmpty())
        return false;
    if (nType == HTTPREQUEST_TYPE_FAVLIST)
        return uUserData == 0 || uUserData == quintptr(m_nSyncTag);
    if (nType != HTTPREQUEST_TYPE_FAVLIST_DETAIL || m_nRound == 0 || tagRound(uUserData) != m_nRound)
        return false;
    const int place = tagPlace(uUserData);
    return place < m_listAnswered.size() && !m_listAnswered.at(place);
}

void WgtFavLists::dealwithFavListResponse(const QString &xml, quintptr uUserData)
{
    g_guarded("void __thiscall WgtFavLists::dealwithFavListResponse(class QString,unsigned int)", [&] {
        // A user value of 0 is accepted alongside the current tag.
        if (uUserData != 0 && uUserData != quintptr(m_nSyncTag)) {
            qCDebug(lcLibrary) << "the lists of an earlier sync, dropped";
            return;
        }
        // Thousands of lists take longer to read than the window may wait.
        m_reader.readLists(xml, uUserData);
    });
}

void WgtFavLists::takeLists(const FavListAnswers::Lists &answer, quintptr uUserData)
{
    g_guarded("void __thiscall WgtFavLists::takeLists(unsigned int)", [&] {
        // A new sync may have begun meanwhile (which drops the reading, but not a sync tag of 0).
        if (uUserData != 0 && uUserData != quintptr(m_nSyncTag))
            return;
        // An unreadable list of lists ends the sync here, and the groups on screen stay.
        if (!answer.valid) {
            SetTodayLog(QStringLiteral("WgtFavLists"), QStringLiteral("Xml format not valid"), true);
            // Nothing comes after it: the sync is over, and it brought nothing.
            syncFailed();
            return;
        }
        // The revision is the local time at which the list of lists arrived.
        g_sFavRevision = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));

        // A new round: whatever an earlier list of lists left pending is not waited for any more.
        dropPending();
        // The round takes a fresh generation value, so detail answers tagged with an earlier round
        // no longer match it.
        m_nRound = ++m_nGeneration;
        // Lists beyond kPlaceMask are left out, because their places would not fit the tag's 20
        // bits.
        m_nFavListCount = int(qMin<qsizetype>(answer.lists.size(), kPlaceMask));
        m_nRecvCount = 0;

        m_listCovers.clear();
        for (int i = 0; i < m_nFavListCount; ++i) {
            // Copies of the answer's lists, owned here until dropPending frees them.
            auto *list = new _tag_favlistinfo_(answer.lists.at(i));
            m_listFavListInfo << list;
            // Looked up for every list's answer: a walk through thousands of lists each time
            // added up to seconds.
            if (!m_hashFirstPlace.contains(list->sId))
                m_hashFirstPlace.insert(list->sId, i);
            // The place of the first default list; every "&d=0" answer gives its songs to this
            // place.
            if (isDefaultList(list->sId) && m_nFirstDefault < 0)
                m_nFirstDefault = i;
            // Each place gets an empty song slot and an unanswered flag, index for index with
            // m_listFavListInfo.
            m_listPendingSongs << QList<_tag_favsonginfo_ *>();
            m_listAnswered << false;

            uint id = 0;
            // No address names no cover: asked for, it would fail again at every sync.
            if (!list->sPic.isEmpty() && gedanPicHandler::coverKey(list->sId, &id))
                m_listCovers << CoverToAsk{id, list->sListName, list->sPic};
        }
        // askForLists sends the first window of detail requests; askForCovers then sends covers
        // only while the client has fewer than kRequestsBeforeCovers requests in flight.
        askForLists();
        askForCovers();
        // No list at all: nothing will answer, so the (empty) build is now.
        if (m_nFavListCount == 0)
            loadFavLists();
    });
}

void WgtFavLists::askForCovers()
{
    // Sends up to kCoversPerTurn covers per turn and stops early while the client is busy. When
    // covers remain, the timer restarts: at once after a full batch, since more might go, or 50 ms
    // after a batch that the busy client cut short.
    int asked = 0;
    while (!m_listCovers.isEmpty() && asked < kCoversPerTurn) {
        if (g_phttpHandler && g_phttpHandler->requestsInFlight() >= kRequestsBeforeCovers)
            break;
        const CoverToAsk cover = m_listCovers.takeFirst();
        if (g_pGedanPicHandler)
            g_pGedanPicHandler->requestPic(cover.id, cover.title, cover.address);
        ++asked;
    }
    // The client busy: look again a little later rather than at every turn of the event loop.
    if (!m_listCovers.isEmpty())
        m_pCoverTurn->start(asked == kCoversPerTurn ? 0 : 50);
}

void WgtFavLists::askForLists()
{
    const QString member = g_sMemberId;
    // At most kListsAtOnce requests stay unanswered, since m_nAsked - m_nRecvCount is the number
    // in flight. Each counted answer in takeListSongs lets one more request go, until every place
    // has been asked for.
    while (m_nAsked < m_nFavListCount && m_nAsked - m_nRecvCount < kListsAtOnce) {
        const int place = m_nAsked++;
        const _tag_favlistinfo_ *list = m_listFavListInfo.at(place);
        // The default list is asked for with d=0 instead of its id, and the low bit of its tag
        // records this.
        const bool isDefault = isDefaultList(list->sId);
        const QUrl url = ServiceUrl(g_endpoints().favListDetail)
                             .value(member)
                             .add(QStringLiteral("&d="), isDefault ? QStringLiteral("0") : list->sId)
                             .toUrl();
        if (g_phttpHandler)
            g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_FAVLIST_DETAIL,
                                             detailTag(m_nRound, place, isDefault));
    }
}

void WgtFavLists::dealwithFavListDetailResponse(const QByteArray &body, quintptr uUserData)
{
    g_guarded("void __thiscall WgtFavLists::dealwithFavListDetailResponse(class QString,unsigned int)", [&] {
        // Answers tagged with a finished or replaced round are dropped.
        if (m_nRound == 0 || tagRound(uUserData) != m_nRound) {
            qCDebug(lcLibrary) << "songs of an earlier sync, dropped";
            return;
        }
        const int place = tagPlace(uUserData);
        // A place already answered, or one outside the round, is ignored, so a repeated answer is
        // read only once.
        if (place >= m_listAnswered.size() || m_listAnswered.at(place))
            return;
        // The place is marked here, before the read's result comes back through takeListSongs.
        m_listAnswered[place] = true;
        const _tag_favlistinfo_ *list = m_listFavListInfo.at(place);
        // m_syncNodes is the sync's node budget; a read that exceeds it comes back with overBudget
        // set.
        m_reader.read(body, list->sListName, list->sId, uUserData, m_syncNodes);
    });
}

void WgtFavLists::takeListSongs(FavListReader::Read &read, quintptr uUserData)
{
    g_guarded("void __thiscall WgtFavLists::takeListSongs(unsigned int)", [&] {
        // The sync this answer belongs to may have ended meanwhile.
        if (m_nRound == 0 || tagRound(uUserData) != m_nRound)
            return;
        if (!read.valid) {
            // Not the list's songs (a broken answer, or a page of another kind), or more songs
            // than the sync may hold: a list built from it would stand empty in place of the
            // user's songs, so the sync fails as a whole.
            SetTodayLog(QStringLiteral("WgtFavLists"),
                        read.overBudget ? QStringLiteral("more songs than a sync holds")
                                        : QStringLiteral("Xml format not valid"),
                        true);
            syncFailed();
            return;
        }
        // The songs of the default list are answered to "&d=0" and found by the request; any
        // other list's answer names its list, which must be the one this request asked for. Of
        // lists that share an id, the first takes the songs.
        const QString &asked = m_listFavListInfo.at(tagPlace(uUserData))->sId;
        // Suppose two lists share the id X at places 2 and 5: the answers to both requests go to
        // place 2, and place 5's slot stays empty.
        qsizetype target = -1;
        if (tagIsDefault(uUserData))
            target = m_nFirstDefault;
        else if (read.hasDiyId && read.diyId == asked)
            target = m_hashFirstPlace.value(asked, -1);
        if (target < 0) {
            // Counted, it would let the lists be built with this one empty; left uncounted, the
            // sync would wait for ever, since its request has had its answer.
            SetTodayLog(QStringLiteral("WgtFavLists"), QStringLiteral("songs of no list asked for"), true);
            qCDebug(lcLibrary) << "songs of no list asked for:" << read.hasDiyId << read.diyId;
            syncFailed();
            return;
        }
        // Counted only once a target is found; the round is complete when the count reaches
        // m_nFavListCount.
        ++m_nRecvCount;
        // The records name the list they were asked for, which the answer may not be.
        const _tag_favlistinfo_ *list = m_listFavListInfo.at(target);
        for (_tag_favsonginfo_ *song : std::as_const(read.songs)) {
            if (song->sGedanId != list->sId) {
                song->sGedanName = list->sListName;
                song->sGedanId = list->sId;
            }
        }
        // The songs are appended to the target's slot and taken out of the read, which holds none
        // of them afterwards.
        m_listPendingSongs[target] << std::exchange(read.songs, {});
        // The last answer builds the lists; every other answer lets askForLists send the next
        // request.
        if (m_nRecvCount == m_nFavListCount)
            loadFavLists();
        else
            askForLists();
    });
}

void WgtFavLists::loadFavLists()
{
    g_guarded("void __thiscall WgtFavLists::loadFavLists(void)", [&] {
        // Every list has answered: the new lists replace the old ones now, not before, so a sync
        // that fails on the way leaves the user's lists as they were.
        emit favSongsLeaving();
        clearLists();
        // The rows go in at once: thousands of lists inserted one by one took longer than the
        // window may wait. A default list goes before everything built so far.
        QList<QStandardItem *> items;
        items.reserve(m_listFavListInfo.size());
        // Default lists are prepended to both items and m_listGroups, so row i of the model stays
        // m_listGroups[i]. With several default lists, the last one met ends up first.
        for (qsizetype i = 0; i < m_listFavListInfo.size(); ++i) {
            const _tag_favlistinfo_ *list = m_listFavListInfo.at(i);
            auto *group = new _tag_favgroupinfo_;
            group->sName = list->sListName;
            group->sId = list->sId;
            group->songs = std::exchange(m_listPendingSongs[i], {});
            // Every song also goes into g_listFavSongs for the favSongsReady receivers, which must
            // take them during the signal, because the list is emptied right after it.
            g_listFavSongs << group->songs;
            group->nCount = int(group->songs.size());
            group->sCountText = tr("%1首").arg(group->nCount);
            QStandardItem *item = recordItem(group);
            if (isDefaultList(group->sId)) {
                items.prepend(item);
                m_listGroups.prepend(group);
            } else {
                items.append(item);
                m_listGroups.append(group);
            }
        }
        if (!items.isEmpty())
            m_pModelLists->invisibleRootItem()->appendRows(items);

        emit favSongsReady();
        g_listFavSongs.clear();

        // The slots were emptied above, so dropPending frees only the list copies and resets the
        // counters. Round 0 then rejects late detail answers.
        dropPending();
        m_nRound = 0;
        // From here on, syncFailed ignores failures of this sync.
        m_bSyncBuilt = true;
        updateFavMenu();
        showListCount(m_pModelLists->rowCount());
        const QModelIndex first = m_pModelLists->index(0, 0);
        // Selecting row 0 shows its songs; clearLists emptied m_sCurListId, so showTheGedan does
        // not skip this list.
        if (first.isValid()) {
            m_lvLists->setCurrentIndex(first);
            showTheGedan(first);
        }
        if (g_pBtnSyncFav)
            g_pBtnSyncFav->setEnabled(true);
    });
}

void WgtFavLists::updateFavMenu()
{
    g_guarded("void __thiscall WgtFavLists::updateFavMenu(void)", [&] {
        m_slGedanNames.clear();
        for (const _tag_favgroupinfo_ *group : std::as_const(m_listGroups))
            m_slGedanNames << group->sName;
        if (g_pFavListMenu)
            g_pFavListMenu->clear();
        // The entries are children of this page and are deleted here, once the menu has let go of
        // them.
        qDeleteAll(m_listAcFavMenu);
        m_listAcFavMenu.clear();
        addMenuEntries();
    });
}

// Thousands of entries take longer to make than the window may wait: they go in a batch at a
// time, the window's other work in between, each list's entry at its row's place. A rebuild
// meanwhile starts over from its own names.
void WgtFavLists::addMenuEntries()
{
    // Continues from the number of entries already made and adds at most kMenuEntriesAtOnce in
    // this turn.
    const qsizetype end = qMin(m_slGedanNames.size(), m_listAcFavMenu.size() + kMenuEntriesAtOnce);
    for (qsizetype i = m_listAcFavMenu.size(); i < end; ++i) {
        auto *action = new QAction(g_actionText(m_slGedanNames.at(i)), this);
        // Entry i carries the id of m_listGroups[i]; names and groups are read together whenever
        // updateFavMenu restarts the menu.
        action->setData(m_listGroups.at(i)->sId);
        // Row 0's entry gets the heart icon, and a default list, when there is one, sits at row 0.
        if (i == 0)
            action->setIcon(QIcon(QStringLiteral(":/rs/love1.png")));
        m_listAcFavMenu << action;
        if (g_pFavListMenu)
            g_pFavListMenu->addAction(action);
    }
    // The timer brings the next batch. A rebuild in between resets both lists, so the batches
    // continue from the new names.
    if (m_listAcFavMenu.size() < m_slGedanNames.size())
        m_pMenuTurn->start(0);
}

// Appends to whatever the caller's lists already hold. The names come from m_slGedanNames and the
// ids from m_listGroups, place by place.
void WgtFavLists::getGedanNameandId(QStringList &names, QStringList &ids) const
{
    names << m_slGedanNames;
    for (const _tag_favgroupinfo_ *group : std::as_const(m_listGroups))
        ids << group->sId;
}

// Ends the round's reading: frees the list copies, hands any songs collected so far to the reader
// to free later, and resets every per-round counter and index. It leaves the groups on screen
// alone.
void WgtFavLists::dropPending()
{
    qDeleteAll(m_listFavListInfo);
    m_listFavListInfo.clear();
    QList<_tag_favsonginfo_ *> pending;
    for (const QList<_tag_favsonginfo_ *> &songs : std::as_const(m_listPendingSongs))
        pending << songs;
    m_listPendingSongs.clear();
    // Nothing of the round is read any more.
    m_reader.dropReads();
    m_reader.freeLater(pending);
    m_listAnswered.clear();
    m_hashFirstPlace.clear();
    m_nFirstDefault = -1;
    m_nRecvCount = 0;
    m_nAsked = 0;
}

// Deletes every group and hands its songs, together with the songs removed by edits, to the reader
// to free; both lists are empty afterwards.
void WgtFavLists::freeGroups()
{
    const QList<_tag_favgroupinfo_ *> groups = std::exchange(m_listGroups, {});
    QList<_tag_favsonginfo_ *> songs = std::exchange(m_listRemovedSongs, {});
    for (_tag_favgroupinfo_ *group : groups) {
        songs << group->songs;
        delete group;
    }
    // Nothing points at them any more: the views and the other pages let go first.
    m_reader.freeLater(songs);
}

// Starts a sync from scratch with a new tag, no round, nothing built and a fresh node budget of
// kMaxSyncNodes. The groups on screen stay until loadFavLists replaces them.
void WgtFavLists::beginSync()
{
    dropPending();
    // Answers of everything asked for so far are not waited for any more.
    m_nRound = 0;
    // With the new tag, answers to the previous list-of-lists request fail the tag checks in
    // dealwithFavListResponse and takeLists.
    m_nSyncTag = ++m_nGeneration;
    m_bSyncBuilt = false;
    m_syncNodes = FavListReader::newSyncBudget(kMaxSyncNodes);
}

// A null budget, or a budget from an earlier sync, is ignored.
void WgtFavLists::syncOverBudget(const FavListReader::SyncBudget &budget)
{
    // A failure ends the sync and makes a new budget, so a sync fails once however many of its
    // answers find the budget short.
    if (budget && budget == m_syncNodes)
        syncFailed();
}

void WgtFavLists::syncFailed()
{
    // The lists are what a sync is said to fetch; once they are built, it did.
    if (m_bSyncBuilt) {
        qCDebug(lcLibrary) << "a failure of a sync whose lists are built";
        return;
    }
    // The state first: the box runs an event loop, in which the user may start the next sync.
    beginSync();
    if (g_pBtnSyncFav)
        g_pBtnSyncFav->setEnabled(true);
    g_mainWindowSeam()->execMessageBox(QString(), tr("因网络问题，获取我的歌单失败，请稍后手动同步"), 2);
}

void WgtFavLists::clearLists()
{
    // The views let go of the rows before the records go.
    m_pModelSongs->clear();
    m_pModelLists->clear();
    freeGroups();
    showListCount(0);
    m_pane.name->clear();
    m_pane.count->clear();
    // Rebuilds the favourite menu from the now empty groups.
    updateFavMenu();
    // Forgetting the shown id lets showTheGedan show a list with the same id again after a
    // rebuild.
    m_sCurListId.clear();
}

void WgtFavLists::cleanAfterLogout()
{
    const auto onFailure = [] {
        g_mainWindowSeam()->execDialog(QStringLiteral("异常WgtFavLists"), QStringLiteral("请联系"));
    };
    g_guarded(kNoDayLogEntry, onFailure, [&] {
        // The new sync tag and round 0 make every answer still on its way be dropped.
        beginSync();
        m_listCovers.clear();
        m_pCoverTurn->stop();
        clearLists();
    });
}

int WgtFavLists::listCount() const
{
    return m_pModelLists->rowCount();
}

void WgtFavLists::updateLoginState()
{
    if (g_sMemberId.isEmpty()) {
        // isVisibleTo(this) asks whether the child would show together with the page, so the swap
        // works while the page itself is hidden and is skipped once done.
        if (!m_wLogin->isVisibleTo(this)) {
            m_wLogin->show();
            m_wLeft->hide();
        }
    } else if (!m_wLeft->isVisibleTo(this)) {
        m_wLogin->hide();
        m_wLeft->show();
    }
}

QList<_tag_favgroupinfo_ *> WgtFavLists::groups() const
{
    return m_listGroups;
}

_tag_favgroupinfo_ *WgtFavLists::groupById(const QString &sId) const
{
    // Searches the groups in order and returns null once a sync or a delete has removed the list.
    for (_tag_favgroupinfo_ *group : m_listGroups) {
        if (group->sId == sId)
            return group;
    }
    return nullptr;
}

// ---- The view ----

void WgtFavLists::showTheGedan(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavLists::showTheGedan(const class QModelIndex &)", [&] {
        _tag_favgroupinfo_ *group = g_rowRecord<_tag_favgroupinfo_>(index);
        // Showing the list already shown does nothing, so clicking it again keeps the song rows
        // and their selection.
        if (!group || group->sId == m_sCurListId)
            return;
        m_sCurListId = group->sId;
        m_pModelSongs->clear();
        QList<QStandardItem *> items;
        // Songs flagged deleted get no row.
        for (_tag_favsonginfo_ *song : std::as_const(group->songs)) {
            if (!song->bDeleted)
                items << recordItem(song);
        }
        if (!items.isEmpty())
            m_pModelSongs->invisibleRootItem()->appendRows(items);
        m_pane.name->setText(group->sName);
        m_pane.count->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
    });
}

void WgtFavLists::listItemClicked(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavLists::listItemClicked(const class QModelIndex &)", [&] {
        // m_rcPlayBtn is in row coordinates; the row's top-left moves it into the viewport, and
        // the menu button lies 22 px to its right. Unlike the all-songs page, no shift is added to
        // the cursor.
        const QRect row = m_pane.view->visualRect(index);
        const QRect play = m_rcPlayBtn.translated(row.topLeft());
        const QRect more = play.translated(22, 0);
        // The rows are laid out in the viewport's coordinates.
        const QPoint at = m_pane.view->viewport()->mapFromGlobal(QCursor::pos());
        if (play.contains(at))
            playTheSong(index);
        if (more.contains(at))
            playContextMenu(at);
    });
}

void WgtFavLists::playContextMenuLists(const QPoint &)
{
    g_guarded("void __thiscall WgtFavLists::playContextMenuLists(class QPoint)", [&] {
        const _tag_favgroupinfo_ *group = selectedGroup();
        // The list under the menu is fixed by id for as long as the menu runs. listInHand then
        // ignores selection changes, and an empty id makes the menu act on no list.
        m_menuListId = group ? group->sId : QString();
        // Reset on every way out, exceptions included, so later actions go back to following the
        // selection.
        const auto done = qScopeGuard([this] { m_menuListId.reset(); });
        menuRunner()(m_pMenuLists, QCursor::pos());
    });
}

void WgtFavLists::playContextMenu(const QPoint &)
{
    g_guarded("void __thiscall WgtFavLists::playContextMenu(class QPoint)", [&] {
        if (!m_pMenuSongs)
            return;
        const bool selected = !m_pane.view->selectionModel()->selectedIndexes().isEmpty();
        // Without a selection both submenus are disabled, but they are still rebuilt.
        m_pMenuAddTo->setEnabled(selected);
        m_pMenuMoveTo->setEnabled(selected);
        m_pMenuAddTo->clear();
        m_pMenuMoveTo->clear();
        // The entries of the last pop-up go with it: the names may have changed since.
        qDeleteAll(m_listAcAddTo);
        qDeleteAll(m_listAcMoveTo);
        m_listAcAddTo.clear();
        m_listAcMoveTo.clear();
        m_pAcNewGedan = nullptr;
        for (const _tag_favgroupinfo_ *group : std::as_const(m_listGroups)) {
            auto *add = new QAction(g_actionText(group->sName), this);
            auto *move = new QAction(g_actionText(group->sName), this);
            // By id: a sync under the open menu rebuilds the lists, and a place may then be
            // another list's.
            add->setData(group->sId);
            move->setData(group->sId);
            // The first list's entry gets the heart icon and the hover handler that swaps it.
            if (m_listAcAddTo.isEmpty()) {
                add->setIcon(QIcon(QStringLiteral(":/rs/love1.png")));
                move->setIcon(QIcon(QStringLiteral(":/rs/love1.png")));
                connect(add, &QAction::hovered, this, &WgtFavLists::onAcNewHover);
            } else {
                connect(add, &QAction::hovered, this, &WgtFavLists::onAcCommonHover);
            }
            m_listAcAddTo << add;
            m_listAcMoveTo << move;
            m_pMenuAddTo->addAction(add);
            m_pMenuMoveTo->addAction(move);
        }
        // The new-list entry is added last on every rebuild, so contextMenuTriggered and the hover
        // handlers find it as m_listAcAddTo.last().
        m_pAcNewGedan = new QAction(QIcon(QStringLiteral(":/rs/edit1.png")), tr("添加到新歌单"), this);
        connect(m_pAcNewGedan, &QAction::hovered, this, &WgtFavLists::onAcNewHover);
        m_listAcAddTo << m_pAcNewGedan;
        m_pMenuAddTo->addAction(m_pAcNewGedan);
        menuRunner()(m_pMenuSongs, QCursor::pos());
    });
}

void WgtFavLists::onAcNewHover()
{
    g_guarded("void __thiscall WgtFavLists::onAcNewHover(void)", [&] {
        if (m_listAcAddTo.isEmpty())
            return;
        QAction *first = m_listAcAddTo.first();
        QAction *last = m_listAcAddTo.last();
        const QObject *from = sender();
        // With only the new-list entry, first equals last and only the edit icon changes.
        const bool firstHovered = from == first && first != last;
        const bool lastHovered = from == last;
        if (first != last)
            first->setIcon(
                QIcon(firstHovered ? QStringLiteral(":/rs/love0.png") : QStringLiteral(":/rs/love1.png")));
        last->setIcon(
            QIcon(lastHovered ? QStringLiteral(":/rs/edit0.png") : QStringLiteral(":/rs/edit1.png")));
    });
}

void WgtFavLists::onAcCommonHover()
{
    g_guarded("void __thiscall WgtFavLists::onAcCommonHover(void)", [&] {
        if (m_listAcAddTo.isEmpty())
            return;
        // With no list the one entry is "添加到新歌单", which must lose its hover icon all the same.
        if (m_listAcAddTo.size() > 1)
            m_listAcAddTo.first()->setIcon(QIcon(QStringLiteral(":/rs/love1.png")));
        m_listAcAddTo.last()->setIcon(QIcon(QStringLiteral(":/rs/edit1.png")));
    });
}

bool WgtFavLists::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pMenuAddTo && event->type() == QEvent::Leave) {
        onAcCommonHover();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---- Song actions ----

_tag_favgroupinfo_ *WgtFavLists::selectedGroup() const
{
    // Null unless exactly one list is selected.
    const QModelIndexList selected = m_lvLists->selectionModel()->selectedIndexes();
    if (selected.size() != 1)
        return nullptr;
    return g_rowRecord<_tag_favgroupinfo_>(selected.first());
}

_tag_favgroupinfo_ *WgtFavLists::listInHand() const
{
    // Outside a list menu the selection decides; while a list menu runs, the id captured when it
    // opened decides.
    if (!m_menuListId)
        return selectedGroup();
    return m_menuListId->isEmpty() ? nullptr : groupById(*m_menuListId);
}

void WgtFavLists::playTheSong(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavLists::playTheSong(const class QModelIndex &)", [&] {
        const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(index);
        if (!song || !g_takeBusyGuard())
            return;
        FavSongActions::play({FavSongActions::playText(*song)}, 0);
    });
}

void WgtFavLists::playList()
{
    g_guarded("void __thiscall WgtFavLists::playList(void)", [&] {
        const _tag_favgroupinfo_ *group = listInHand();
        if (!group || !g_takeBusyGuard())
            return;
        QStringList texts;
        // Walks the group from its last song to its first, leaving out deleted songs, and starts
        // playing at the first of that order.
        for (auto song = group->songs.crbegin(); song != group->songs.crend(); ++song) {
            if (!(*song)->bDeleted)
                texts << FavSongActions::playText(**song);
        }
        FavSongActions::play(texts, 0);
    });
}

void WgtFavLists::playList(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavLists::playList(const class QModelIndex &)", [&] {
        const _tag_favgroupinfo_ *group = listInHand();
        if (!group || !g_takeBusyGuard())
            return;
        QStringList texts;
        for (const _tag_favsonginfo_ *song : group->songs) {
            if (!song->bDeleted)
                texts << FavSongActions::playText(*song);
        }
        // Plays the songs in the group's order, starting at index.row().
        FavSongActions::play(texts, index.row());
    });
}

void WgtFavLists::playListSongs()
{
    g_guarded("void __thiscall WgtFavLists::playListSongs(void)", [&] {
        const QModelIndexList selected = m_pane.view->selectionModel()->selectedIndexes();
        // Rows without a record add no text; the rest play from the first.
        if (selected.isEmpty() || !g_takeBusyGuard())
            return;
        QStringList texts;
        for (const QModelIndex &index : selected) {
            if (const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(index))
                texts << FavSongActions::playText(*song);
        }
        FavSongActions::play(texts, 0);
    });
}

void WgtFavLists::downloadSongs(const QList<_tag_favsonginfo_> &songs)
{
    kvrMainWindowActions *window = windowActions();
    // While downloads are busy, the whole batch is refused without a hint.
    if (window && window->isDownloadBusy())
        return;
    const QString folder = g_folderSeam()->getDownDir();
    for (const _tag_favsonginfo_ &song : songs) {
        // A file named "<singer> - <title>.mp3" in the download folder counts as already
        // downloaded and is skipped.
        const QString file = folder + QLatin1Char('/') + song.gsname + QStringLiteral(" - ") + song.mname +
                             QStringLiteral(".mp3");
        if (QFileInfo::exists(file))
            continue;
        if (window)
            window->downloadSong(QString(), song.mname, song.gsname, song.zjname, QString(), song.mp3time,
                                 song.mid);
    }
    if (window)
        window->showDownloadBadges();
    // The hint shows even when every file was skipped.
    g_mainWindowSeam()->showHint(tr("已开始下载,详见:本地歌曲 下载的歌曲"));
}

void WgtFavLists::downTheSongs()
{
    g_guarded("void __thiscall WgtFavLists::downTheSongs(void)", [&] {
        const QModelIndexList selected = m_pane.view->selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return;
        QList<_tag_favsonginfo_> songs;
        for (const QModelIndex &index : selected) {
            const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(index);
            if (song && !song->bDeleted)
                songs << *song;
        }
        downloadSongs(songs);
    });
}

void WgtFavLists::downList()
{
    g_guarded("void __thiscall WgtFavLists::downList(void)", [&] {
        const _tag_favgroupinfo_ *group = listInHand();
        if (!group)
            return;
        QList<_tag_favsonginfo_> songs;
        for (const _tag_favsonginfo_ *song : group->songs) {
            if (!song->bDeleted)
                songs << *song;
        }
        downloadSongs(songs);
    });
}

void WgtFavLists::onAcLiuLanBenDiWenJian()
{
    g_guarded("void __thiscall WgtFavLists::onAcLiuLanBenDiWenJian(void)", [&] {
        if (const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(m_pane.view->currentIndex()))
            FavSongActions::browseDownloaded(*song);
    });
}

// ---- Edits: the requests and their answers ----
//
// Nothing changes locally when an edit is asked for: the rows change when the answer confirms the
// edit. The edits act on the list the song view shows (m_sCurListId); the current row of the lists
// view can be another one (a right-click or the arrow keys move it without showing that list).

std::function<int(QDialog *)> &WgtFavLists::dialogRunner()
{
    // Dialogs run through a function held in a static, so every dialog of the page can be run
    // another way at once.
    static std::function<int(QDialog *)> runner = [](QDialog *dialog) {
        return kvrRunOwnBox(dialog->parentWidget(), dialog);
    };
    return runner;
}

void WgtFavLists::sendEdit(const FavEdits::Request &request, std::unique_ptr<FavEdits::Pending> record)
{
    qCDebug(lcLibrary) << "favourite edit" << record->kind << request.url.toString();
    if (!g_phttpHandler)
        return;
    // The record travels in the request's user value, and dealwithFavOp or dealwithFavOpErr takes
    // it back. With no handler, the record is destroyed on return.
    g_phttpHandler->startHttpRequest(request.url, request.type, FavEdits::carry(std::move(record)));
}

QList<_tag_favsonginfo_ *> WgtFavLists::selectedSongs() const
{
    QList<_tag_favsonginfo_ *> songs;
    // selectedRows gives one column-0 index per selected row.
    for (const QModelIndex &index : m_pane.view->selectionModel()->selectedRows()) {
        if (_tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(index))
            songs << song;
    }
    return songs;
}

int WgtFavLists::groupRow(const QString &sId) const
{
    // The index in m_listGroups, which is also the row in m_pModelLists; -1 when no list has the
    // id.
    for (int row = 0; row < m_listGroups.size(); ++row) {
        if (m_listGroups.at(row)->sId == sId)
            return row;
    }
    return -1;
}

void WgtFavLists::newList()
{
    g_guarded("void __thiscall WgtFavLists::newList(void)", [&] {
        // Without a member the dialog never opens, and lowering the flag drops any songs waiting
        // for a new list.
        if (g_sMemberId.isEmpty()) {
            bChuangJianGeDan = false;
            return;
        }
        // Songs waiting for a new list go with this creation's record: its answer, whatever it
        // is, settles them (the flag stays up until then). Taken before the dialog, whose loop
        // may deliver the answer of an earlier creation that lowers the flag.
        const bool songsWait = bChuangJianGeDan;
        const QString waitingIds = SGeQuIdStr;
        const QString waitingText = LoveStr;
        kvrInputWidget dialog(window(), tr("新建列表"));
        // The dialog gets the existing names, last list first.
        for (auto it = m_slGedanNames.crbegin(); it != m_slGedanNames.crend(); ++it)
            dialog.m_slExistingNames << *it;
        // A cancelled dialog lowers the flag, which drops any waiting songs.
        if (dialogRunner()(&dialog) != QDialog::Accepted) {
            bChuangJianGeDan = false;
            return;
        }
        auto record = std::make_unique<FavEdits::ListEdit>(FavEdits::CreateList);
        record->name = dialog.acceptedName();
        // Only the waiting state read before the dialog goes into the record; the globals are not
        // read again.
        if (songsWait) {
            record->waitingIds = waitingIds;
            record->waitingText = waitingText;
        }
        const FavEdits::Request request = FavEdits::createList(record->name);
        sendEdit(request, std::move(record));
    });
}

void WgtFavLists::newEmptyList()
{
    // The page's own "new list" entries create a list no song waits for, also while an earlier
    // creation that songs wait for is still unanswered (those songs travel with its record).
    bChuangJianGeDan = false;
    newList();
}

const _tag_favgroupinfo_ *WgtFavLists::listToEdit(const QString &defaultRefusal) const
{
    const _tag_favgroupinfo_ *group = listInHand();
    // FavEdits::isDefaultList, not this file's isDefaultList, decides whether a list may be
    // renamed or deleted.
    if (group && FavEdits::isDefaultList(group->sId)) {
        g_mainWindowSeam()->execMessageBox(QString(), defaultRefusal, 2);
        return nullptr;
    }
    return group;
}

void WgtFavLists::renameList()
{
    g_guarded("void __thiscall WgtFavLists::renameList(void)", [&] {
        const _tag_favgroupinfo_ *group = listToEdit(tr("不能重命名默认歌单"));
        if (!group)
            return;
        // The id, and the name below, are read before the dialog runs its loop, because a sync
        // that finishes during that loop frees the groups.
        const QString listId = group->sId;
        kvrInputWidget dialog(window(), QString());
        dialog.titleLabel()->setText(tr("重命名歌单"));
        dialog.lineEdit()->setText(group->sName);
        for (auto it = m_slGedanNames.crbegin(); it != m_slGedanNames.crend(); ++it)
            dialog.m_slExistingNames << *it;
        if (dialogRunner()(&dialog) != QDialog::Accepted)
            return;
        auto record = std::make_unique<FavEdits::ListEdit>(FavEdits::RenameList);
        record->name = dialog.acceptedName();
        record->listId = listId;
        const FavEdits::Request request = FavEdits::renameList(listId, record->name);
        sendEdit(request, std::move(record));
    });
}

void WgtFavLists::delList()
{
    g_guarded("void __thiscall WgtFavLists::delList(void)", [&] {
        const _tag_favgroupinfo_ *group = listToEdit(tr("不能删除默认歌单"));
        if (!group)
            return;
        auto record = std::make_unique<FavEdits::ListEdit>(FavEdits::DelList);
        record->listId = group->sId;
        const FavEdits::Request request = FavEdits::deleteList(record->listId);
        sendEdit(request, std::move(record));
    });
}

void WgtFavLists::delSong()
{
    g_guarded("void __thiscall WgtFavLists::delSong(void)", [&] {
        const QList<_tag_favsonginfo_ *> songs = selectedSongs();
        // A shown list is needed, because every record names m_sCurListId rather than the song's
        // own list.
        if (songs.isEmpty() || m_sCurListId.isEmpty())
            return;
        const bool several = songs.size() > 1;
        if (several)
            qCDebug(lcLibrary) << "--------------------删除多个-----------------";
        for (const _tag_favsonginfo_ *song : songs) {
            auto record = std::make_unique<FavEdits::SongEdit>(FavEdits::DelSong);
            record->song = FavPages::editSong(*song);
            record->listId = m_sCurListId;
            // The last argument is true only when exactly one song is deleted from a list that
            // FavEdits counts as default.
            const FavEdits::Request request = FavEdits::deleteSong(
                m_sCurListId, song->mid, !several && FavEdits::isDefaultList(m_sCurListId));
            sendEdit(request, std::move(record));
        }
    });
}

void WgtFavLists::contextMenuTriggered(QAction *action)
{
    g_guarded("void __thiscall WgtFavLists::contextMenuTriggered(class QAction *)", [&] {
        const QList<_tag_favsonginfo_ *> songs = selectedSongs();
        if (!action || songs.isEmpty())
            return;
        // Any entry that is not an add-to entry is treated as a move and then dropped unless it is
        // a move-to entry, which filters out 播放, 删除 and the other entries that also fire this
        // signal.
        const bool moving = !m_listAcAddTo.contains(action);
        // The last add-to entry creates a new list for the selected songs instead of adding them
        // to an existing one.
        if (!moving && action == m_listAcAddTo.last()) {
            onAcXinJianGeDan();
            return;
        }
        if (moving && !m_listAcMoveTo.contains(action))
            return;
        // The list the entry was made for, if a sync since has kept it.
        const QString targetId = action->data().toString();
        // Ignored when the target list is gone or is the list being shown.
        if (!groupById(targetId) || targetId == m_sCurListId)
            return;
        QStringList ids;
        QList<_tag_favsonginfo_> copies;
        for (const _tag_favsonginfo_ *song : songs) {
            // The records carry only each song's id, title and singer.
            _tag_favsonginfo_ copy;
            copy.mid = song->mid;
            copy.mname = song->mname;
            copy.gsname = song->gsname;
            copies << copy;
            ids << song->mid;
        }
        if (moving) {
            auto record = std::make_unique<FavEdits::MoveEdit>();
            record->songs = copies;
            record->sourceId = m_sCurListId;
            record->targetId = targetId;
            sendEdit(FavEdits::moveSongs(m_sCurListId, targetId, ids), std::move(record));
        } else if (copies.size() == 1) {
            auto record = std::make_unique<FavEdits::SongEdit>(FavEdits::AddSong);
            record->song = copies.first();
            record->listId = targetId;
            sendEdit(FavEdits::addSong(targetId, ids.first()), std::move(record));
        } else {
            sendEdit(FavEdits::addSongs(targetId, ids), FavEdits::songsEdit(targetId, copies));
        }
    });
}

void WgtFavLists::contextMenuTriggeredSaveBtn(QAction *action)
{
    g_guarded("void __thiscall WgtFavLists::contextMenuTriggeredSaveBtn(class QAction *)", [&] {
        // The list the entry was made for, if a sync since has kept it.
        const QString listId = action ? action->data().toString() : QString();
        // Only this page's current favourite-menu entries count; the list must still exist, and a
        // song must be waiting in g_songRecordEdit, which the constructor clears.
        if (!m_listAcFavMenu.contains(action) || !groupById(listId) || g_songRecordEdit.mid.isEmpty())
            return;
        auto record = std::make_unique<FavEdits::SongEdit>(FavEdits::AddSong);
        record->song = FavPages::editSong(g_songRecordEdit);
        record->listId = listId;
        const FavEdits::Request request = FavEdits::addSong(record->listId, record->song.mid);
        sendEdit(request, std::move(record));
    });
}

void WgtFavLists::onAcXinJianGeDan()
{
    g_guarded("void __thiscall WgtFavLists::onAcXinJianGeDan(void)", [&] {
        QList<_tag_favsonginfo_> chosen;
        for (const _tag_favsonginfo_ *song : selectedSongs())
            chosen << *song;
        const QString pending = FavEdits::waitingText(chosen);
        // waitingText gives nothing when none of the chosen songs can go into a list; the hint
        // puts this down to local songs.
        if (pending.isEmpty()) {
            g_mainWindowSeam()->showHint(tr("选择的都是本地歌曲，无法收藏哦"));
            return;
        }
        const QList<_tag_favsonginfo_> waiting = FavEdits::chooserSongs(pending);
        QStringList ids;
        // Ids are deduplicated with g_hasSongId, keeping the first song with each id.
        for (const _tag_favsonginfo_ &song : waiting) {
            if (!g_hasSongId(ids, song.mid))
                ids << song.mid;
        }
        // The list chooser gets the songs plus the current names and ids, its lists cleared first
        // because getGedanNameandId only appends.
        if (g_pGedanSelect) {
            g_pGedanSelect->m_listSongs = waiting;
            g_pGedanSelect->m_slGedanNames.clear();
            g_pGedanSelect->m_slGedanIds.clear();
            getGedanNameandId(g_pGedanSelect->m_slGedanNames, g_pGedanSelect->m_slGedanIds);
        }
        qCDebug(lcLibrary) << "--------需要新建歌单";
        // The flag and the two globals are what newList captures into the creation record.
        bChuangJianGeDan = true;
        SGeQuIdStr = ids.join(QLatin1Char(','));
        LoveStr = pending;
        qCDebug(lcLibrary) << "------------------::SGeQuIdStr :" << SGeQuIdStr;
        newList();
    });
}

void WgtFavLists::dealwithFavOp(const QString &s, int nType, quintptr uUserData)
{
    g_guarded("void __thiscall WgtFavLists::dealwithFavOp(class QString,int,unsigned int)", [&] {
        // The record is taken first, so it leaves the carrier even when the kind is out of range
        // and the answer is dropped.
        std::unique_ptr<FavEdits::Pending> record = FavEdits::take(uUserData);
        if (nType < FavEdits::AddSong || nType > FavEdits::MoveSongs)
            return;
        // Any answer to a creation settles the songs that waited for it (they travel with its
        // record), also when the record turns out unusable or a step below throws.
        const auto settled = qScopeGuard([nType] {
            if (nType == FavEdits::CreateList)
                bChuangJianGeDan = false;
        });
        // The answer's kind must match the record's; a mismatch is logged and nothing is applied.
        if (!record || record->kind != nType) {
            SetTodayLog(
                QStringLiteral("WgtFavLists"),
                QStringLiteral("favourite edit answer %1 with a record of another kind, dropped").arg(nType),
                true);
            return;
        }
        QStringList ids;
        if (const auto *songs = dynamic_cast<const FavEdits::SongsEdit *>(record.get())) {
            for (const _tag_favsonginfo_ &song : songs->songs)
                ids << song.mid;
        } else if (const auto *move = dynamic_cast<const FavEdits::MoveEdit *>(record.get())) {
            for (const _tag_favsonginfo_ &song : move->songs)
                ids << song.mid;
        }
        // decide reads the answer with the ids of the songs that multi-song and move edits
        // carried; other edits pass no ids.
        const FavEdits::Decision decision = FavEdits::decide(nType, s, ids);
        // The songs a creation carries outlive its record, which the apply step takes.
        QString waitingIds;
        QString waitingText;
        if (const auto *list = dynamic_cast<const FavEdits::ListEdit *>(record.get())) {
            waitingIds = list->waitingIds;
            waitingText = list->waitingText;
        }
        if (decision.action == FavEdits::Decision::Apply) {
            // A creation's record takes the new list's id from the answer when the answer names
            // one, so realNewList adds the list under that id.
            if (auto *list = dynamic_cast<FavEdits::ListEdit *>(record.get()))
                list->listId = decision.newListId.isEmpty() ? list->listId : decision.newListId;
            if (auto *move = dynamic_cast<FavEdits::MoveEdit *>(record.get())) {
                // Each id the decision drops removes one matching song, the last one carrying that
                // id, so those songs are not moved.
                for (const QString &id : decision.dropSongIds) {
                    for (qsizetype i = move->songs.size() - 1; i >= 0; --i) {
                        if (g_sameSongId(move->songs.at(i).mid, id)) {
                            move->songs.removeAt(i);
                            break;
                        }
                    }
                }
            }
            applyEdit(std::move(record));
            if (decision.storeRevision)
                g_sFavRevision = decision.revision;
        }
        // On the Apply path applyEdit has already taken the record; otherwise the record is freed
        // here, before the later steps.
        record.reset();
        if (!decision.toast.isEmpty())
            g_mainWindowSeam()->showHint(decision.toast);
        // The waiting songs go to the new list only when the decision says so. A failure there is
        // caught on its own and does not stop the resync below.
        if (decision.continueNewList) {
            g_guarded("void __thiscall WgtFavLists::continueNewList(class QString)",
                      [&] { continueNewList(decision.newListId, waitingIds, waitingText); });
        }
        if (decision.resync)
            g_mainWindowSeam()->syncFavList();
    });
}

void WgtFavLists::dealwithFavOpErr(int nType, quintptr uUserData)
{
    g_guarded("void __thiscall WgtFavLists::dealwithFavOpErr(int,unsigned int)", [&] {
        // The record is taken back and discarded, so it does not stay with the carrier.
        FavEdits::take(uUserData);
        const FavEdits::Decision decision = FavEdits::decideFailure(nType);
        if (!decision.toast.isEmpty())
            g_mainWindowSeam()->showHint(decision.toast);
        // Lowering the flag drops the songs that waited for a list whose creation failed.
        if (decision.endNewList)
            bChuangJianGeDan = false;
    });
}

void WgtFavLists::continueNewList(const QString &listId, const QString &waitingIds,
                                  const QString &waitingText)
{
    // Nothing is sent without ids, without the songs' text or without the new list's id.
    if (waitingIds.isEmpty() || waitingText.isEmpty() || listId.isEmpty())
        return;
    const QStringList ids = waitingIds.split(QLatin1Char(','));
    const QList<_tag_favsonginfo_> songs = FavEdits::waitingSongs(waitingText);
    // Several ids go with an AddSongs record; one id goes with an AddSong record, whose song is a
    // default one when the text yields none. Both use the addSongs request form with its last
    // argument true.
    if (ids.size() > 1) {
        sendEdit(FavEdits::addSongs(listId, ids, true), FavEdits::songsEdit(listId, songs));
    } else {
        auto record = std::make_unique<FavEdits::SongEdit>(FavEdits::AddSong);
        record->song = songs.value(0);
        record->listId = listId;
        sendEdit(FavEdits::addSongs(listId, ids, true), std::move(record));
    }
}

void WgtFavLists::applyEdit(std::unique_ptr<FavEdits::Pending> record)
{
    using namespace FavEdits;
    // Each kind is cast to its record type, and a record of another type does nothing. The record
    // is freed on return.
    switch (record->kind) {
    case AddSong:
        if (const auto *edit = dynamic_cast<const SongEdit *>(record.get()))
            realAddSong(*edit);
        break;
    case DelSong:
        if (const auto *edit = dynamic_cast<const SongEdit *>(record.get()))
            realDelSong(*edit);
        break;
    case AddSongs:
        if (const auto *edit = dynamic_cast<const SongsEdit *>(record.get()))
            realAddSongs(edit->targetId, edit->songs);
        break;
    case MoveSongs:
        if (const auto *edit = dynamic_cast<const MoveEdit *>(record.get()))
            realMoveSongs(*edit);
        break;
    case CreateList:
        if (const auto *edit = dynamic_cast<const ListEdit *>(record.get()))
            realNewList(*edit);
        break;
    case DelList:
        if (const auto *edit = dynamic_cast<const ListEdit *>(record.get()))
            realDelList(*edit);
        break;
    case RenameList:
        if (const auto *edit = dynamic_cast<const ListEdit *>(record.get()))
            realRenList(*edit);
        break;
    default:
        break;
    }
}

void WgtFavLists::realAddSong(const FavEdits::SongEdit &edit)
{
    const int row = groupRow(edit.listId);
    if (row < 0)
        return;
    _tag_favgroupinfo_ *group = m_listGroups.at(row);
    // A new record, owned by the group and named after the list it joins.
    auto *song = new _tag_favsonginfo_(FavPages::editSong(edit.song));
    song->sGedanName = group->sName;
    song->sGedanId = group->sId;
    // Prepended to the group and, when the list is shown, inserted at row 0, so the new song shows
    // first.
    group->songs.prepend(song);
    if (group->sId == m_sCurListId) {
        m_pModelSongs->insertRow(0, recordItem(song));
        m_pane.count->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
    }
    // Handed to the favSongsReady receivers through g_listFavSongs, which they must read during
    // the signal, because the list is cleared right after.
    g_listFavSongs.prepend(song);
    emit favSongsReady();
    g_listFavSongs.clear();
    group->nCount += 1;
    group->sCountText = tr("%1首").arg(group->nCount);
    // Repaints the list's row so that its count text is redrawn.
    m_lvLists->update(m_pModelLists->index(row, 0));
}

void WgtFavLists::realAddSongs(const QString &targetId, const QList<_tag_favsonginfo_> &songs)
{
    const int row = groupRow(targetId);
    if (row < 0)
        return;
    _tag_favgroupinfo_ *group = m_listGroups.at(row);
    // Rows are made only when the target list is the one shown.
    const bool open = group->sId == m_sCurListId;
    QList<QStandardItem *> items;
    for (const _tag_favsonginfo_ &pending : songs) {
        auto *song = new _tag_favsonginfo_;
        song->mid = pending.mid;
        song->mname = pending.mname;
        song->gsname = pending.gsname;
        song->sGedanName = group->sName;
        song->sGedanId = group->sId;
        group->songs << song;
        g_listFavSongs << song;
        if (open)
            items << recordItem(song);
    }
    if (!items.isEmpty()) {
        m_pModelSongs->invisibleRootItem()->appendRows(items);
        m_pane.count->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
    }
    emit favSongsReady();
    g_listFavSongs.clear();
    group->nCount += int(songs.size());
    group->sCountText = tr("%1首").arg(group->nCount);
    m_lvLists->update(m_pModelLists->index(row, 0));
}

void WgtFavLists::removeSongRows(const QList<_tag_favsonginfo_ *> &songs)
{
    for (int row = m_pModelSongs->rowCount() - 1; row >= 0; --row) {
        // Compares record addresses, not song ids, so only these exact records lose their rows.
        if (songs.contains(g_rowRecord<_tag_favsonginfo_>(m_pModelSongs->index(row, 0))))
            m_pModelSongs->removeRow(row);
    }
}

void WgtFavLists::realMoveSongs(const FavEdits::MoveEdit &edit)
{
    // The target gets new records; the source's records are flagged and taken out, not moved.
    realAddSongs(edit.targetId, edit.songs);
    const int row = groupRow(edit.sourceId);
    if (row < 0)
        return;
    _tag_favgroupinfo_ *source = m_listGroups.at(row);
    QList<_tag_favsonginfo_ *> removed;
    for (qsizetype i = source->songs.size() - 1; i >= 0; --i) {
        _tag_favsonginfo_ *song = source->songs.at(i);
        // Every source song whose id matches any moved song is taken out, so a song that appears
        // twice in the source leaves with both copies.
        const bool moved =
            std::any_of(edit.songs.cbegin(), edit.songs.cend(),
                        [song](const _tag_favsonginfo_ &p) { return g_sameSongId(p.mid, song->mid); });
        if (moved) {
            song->bDeleted = 1;
            removed << song;
            source->songs.removeAt(i);
        }
    }
    removeSongRows(removed);
    // Kept in m_listRemovedSongs rather than freed, because other pages may still point at them
    // until they drop their rows; freeGroups frees them later.
    m_listRemovedSongs << removed;
    m_pane.count->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
    // deleteSongsfromList recounts every group, and favSongsRemoved then lets the other pages drop
    // the rows of flagged songs.
    deleteSongsfromList();
    emit favSongsRemoved();
}

void WgtFavLists::realDelSong(const FavEdits::SongEdit &edit)
{
    const int row = groupRow(edit.listId);
    if (row < 0)
        return;
    _tag_favgroupinfo_ *group = m_listGroups.at(row);
    // Only the first song with the id leaves the list.
    for (qsizetype i = 0; i < group->songs.size(); ++i) {
        _tag_favsonginfo_ *song = group->songs.at(i);
        if (!g_sameSongId(song->mid, edit.song.mid))
            continue;
        group->songs.removeAt(i);
        song->bDeleted = 1;
        removeSongRows({song});
        m_listRemovedSongs << song;
        m_pane.count->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
        deleteSongsfromList();
        emit favSongsRemoved();
        return;
    }
}

void WgtFavLists::realNewList(const FavEdits::ListEdit &edit)
{
    auto *group = new _tag_favgroupinfo_;
    group->sName = edit.name;
    // The id is the one dealwithFavOp took from the answer, when the answer named one.
    group->sId = edit.listId;
    group->nCount = 0;
    group->sCountText = tr("%1首").arg(0);
    // Appended at the end of both m_listGroups and the model, which keeps their rows in step.
    m_listGroups << group;
    m_pModelLists->appendRow(recordItem(group));
    updateFavMenu();
    showListCount(m_pModelLists->rowCount());
}

void WgtFavLists::realDelList(const FavEdits::ListEdit &edit)
{
    const int row = groupRow(edit.listId);
    if (row < 0)
        return;
    // takeAt and removeRow at the same row keep the model and m_listGroups in step. The group
    // itself is deleted, while its songs are flagged and kept for freeGroups.
    _tag_favgroupinfo_ *group = m_listGroups.takeAt(row);
    for (_tag_favsonginfo_ *song : std::as_const(group->songs))
        song->bDeleted = 1;
    m_listRemovedSongs << group->songs;
    m_pModelLists->removeRow(row);
    delete group;
    deleteSongsfromList();
    emit favSongsRemoved();
    // With no list left the song side is emptied; otherwise the first list is selected and shown,
    // unless it is already the one shown.
    if (m_listGroups.isEmpty()) {
        m_pModelSongs->clear();
        m_sCurListId.clear();
        m_pane.name->clear();
        m_pane.count->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
    } else {
        const QModelIndex first = m_pModelLists->index(0, 0);
        m_lvLists->setCurrentIndex(first);
        showTheGedan(first);
    }
    showListCount(m_pModelLists->rowCount());
    updateFavMenu();
}

void WgtFavLists::realRenList(const FavEdits::ListEdit &edit)
{
    const int row = groupRow(edit.listId);
    if (row < 0)
        return;
    _tag_favgroupinfo_ *group = m_listGroups.at(row);
    group->sName = edit.name;
    // The all-songs page names each song's list.
    for (_tag_favsonginfo_ *song : std::as_const(group->songs))
        song->sGedanName = edit.name;
    if (group->sId == m_sCurListId)
        m_pane.name->setText(group->sName);
    m_lvLists->update(m_pModelLists->index(row, 0));
    updateFavMenu();
}

void WgtFavLists::deleteSongsfromList()
{
    g_guarded("void __thiscall WgtFavLists::deleteSongsfromList(void)", [&] {
        // Walks from the last row up, so each removal leaves the rows still to be checked in
        // place.
        for (int row = m_pModelSongs->rowCount() - 1; row >= 0; --row) {
            const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(m_pModelSongs->index(row, 0));
            if (song && song->bDeleted)
                m_pModelSongs->removeRow(row);
        }
        m_pane.count->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
        for (_tag_favgroupinfo_ *group : std::as_const(m_listGroups)) {
            // Counts are rebuilt from the songs not flagged deleted, in every group and not only
            // in the edited one.
            group->nCount = int(std::count_if(group->songs.cbegin(), group->songs.cend(),
                                              [](const _tag_favsonginfo_ *song) { return !song->bDeleted; }));
            group->sCountText = tr("%1首").arg(group->nCount);
        }
        // Repaints every list row, so each count text is redrawn.
        m_lvLists->viewport()->update();
    });
}
