#include "library/WgtFavLists.h"

#include "library/FavListAnswers.h"
#include "library/LibraryLog.h"
#include "library/kvrInputWidget.h"
#include "playlists/Delegate4ListView.h"
#include "playlists/Delegate4ListView2.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/gedanPicHandler.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/MainWindowSeam.h"
#include "settings/CDManager.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/MyPushButton.h"
#include "shell/kvrMainWindowActions.h"

#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

QToolButton *g_pBtnSyncFav = nullptr;
QMenu *g_pFavListMenu = nullptr;

namespace {

// The user value of a list's song request: the round, the list's place among the round's lists
// and whether it is asked for as the default list (the low bit, which the service's answers to
// "&d=0" need to be found by).
static_assert(sizeof(quintptr) >= 8, "the songs' user value needs 64 bits");
constexpr int kPlaceBits = 20;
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

bool isDefaultList(const QString &sId)
{
    // Nobody logged in: every id "contains" the empty id, and none is the member's.
    return !g_sMemberId.isEmpty() && sId.contains(g_sMemberId);
}

kvrMainWindowActions *windowActions()
{
    return g_pUIRelated ? g_pUIRelated->mainWindowActions() : nullptr;
}

// The 800 ms guard of play commands; without a main window nothing holds them back.
bool takeBusyGuard()
{
    kvrMainWindowActions *window = windowActions();
    return !window || window->takeBusyGuard();
}

QStandardItem *recordItem(void *record)
{
    auto *item = new QStandardItem;
    item->setEditable(false);
    g_setRowRecord(item, record);
    return item;
}

void showListCount(int rows)
{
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

    g_pFavListMenu = new QMenu(this);
    connect(g_pFavListMenu, &QMenu::triggered, this, &WgtFavLists::contextMenuTriggeredSaveBtn);

    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("WgtFavLists_plabelFav"));
    g_pBtnSyncFav = new QToolButton(this);
    g_pBtnSyncFav->setObjectName(QStringLiteral("WgtFavLists_ptbSync"));
    g_pBtnSyncFav->setToolTip(tr("同步所有歌单"));
    g_pBtnSyncFav->setCursor(Qt::PointingHandCursor);
    connect(g_pBtnSyncFav, &QToolButton::clicked, this, []() { g_mainWindowSeam()->syncFavList(); });
    m_ptbAddList = new QToolButton(this);
    m_ptbAddList->setObjectName(QStringLiteral("WgtFavLists_ptbAddList"));
    m_ptbAddList->setToolTip(tr("新建歌单"));
    m_ptbAddList->setCursor(Qt::PointingHandCursor);
    connect(m_ptbAddList, &QToolButton::clicked, this, &WgtFavLists::newList);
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
    m_wLeft->setFixedWidth(222);
    auto *left = new QVBoxLayout(m_wLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addLayout(top);
    left->addWidget(m_lvLists);

    m_plabelName = new QLabel(this);
    m_plabelName->setObjectName(QStringLiteral("allm_plabelName"));
    m_plabelSongCount = new QLabel(this);
    m_plabelSongCount->setObjectName(QStringLiteral("allm_plabelSongCount"));
    m_ptbPlay = new QToolButton(this);
    m_ptbPlay->setObjectName(QStringLiteral("all_ptbPlay"));
    m_ptbPlay->setToolTip(tr("播放全部"));
    m_ptbPlay->setCursor(Qt::PointingHandCursor);
    connect(m_ptbPlay, &QToolButton::clicked, this, qOverload<>(&WgtFavLists::playList));
    m_ptbDown = new QToolButton(this);
    m_ptbDown->setObjectName(QStringLiteral("all_ptbDown"));
    m_ptbDown->setToolTip(tr("全部下载"));
    m_ptbDown->setCursor(Qt::PointingHandCursor);
    connect(m_ptbDown, &QToolButton::clicked, this, &WgtFavLists::downList);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addSpacing(10);
    header->addWidget(m_plabelName);
    header->addSpacing(3);
    header->addWidget(m_plabelSongCount);
    header->addStretch();
    header->addWidget(m_ptbPlay);
    header->addSpacing(10);
    header->addWidget(m_ptbDown);
    header->addSpacing(10);

    m_lvListSong = new kvrListView(this);
    m_lvListSong->setObjectName(QStringLiteral("WgtFavListsm_lvListSong"));
    m_lvListSong->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvListSong->setUniformItemSizes(true);
    m_lvListSong->setModel(m_pModelSongs);
    m_pSongsDelegate = new Delegate4ListView(m_lvListSong, 0);
    m_pSongsDelegate->m_nListKind = 1;
    m_pSongsDelegate->setRects(10, 250, 390, 600);
    m_lvListSong->setItemDelegate(m_pSongsDelegate);
    m_rcPlayBtn = m_pSongsDelegate->m_rectBtn;
    m_lvListSong->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lvListSong, &QWidget::customContextMenuRequested, this, &WgtFavLists::playContextMenu);
    createContextMenu();
    connect(m_lvListSong, &QAbstractItemView::clicked, this, &WgtFavLists::listItemClicked);
    connect(m_lvListSong, &QAbstractItemView::doubleClicked, this, &WgtFavLists::playTheSong);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addLayout(header);
    right->addLayout(
        MyPushButton::headerRow(this, {{tr("歌曲"), 236}, {tr("歌手"), 139}, {tr("专辑"), 211}}, tr("时长")));
    right->addWidget(m_lvListSong);

    setupLoginPrompt();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_wLeft);
    m_wLeft->hide();
    layout->addWidget(m_wLogin);
    layout->addLayout(right);
}

WgtFavLists::~WgtFavLists()
{
    // The views go with their models here; the records after them.
    m_lvLists->setModel(nullptr);
    m_lvListSong->setModel(nullptr);
    dropPending();
    freeGroups();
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
    try {
        m_pMenuLists = new QMenu(this);
        connect(m_pMenuLists->addAction(tr("播放")), &QAction::triggered, this,
                qOverload<>(&WgtFavLists::playList));
        m_pMenuLists->addSeparator();
        connect(m_pMenuLists->addAction(tr("新建歌单")), &QAction::triggered, this, &WgtFavLists::newList);
        connect(m_pMenuLists->addAction(tr("删除歌单")), &QAction::triggered, this, &WgtFavLists::delList);
        connect(m_pMenuLists->addAction(tr("全部下载")), &QAction::triggered, m_ptbDown, &QToolButton::click);
        connect(m_pMenuLists->addAction(tr("重命名")), &QAction::triggered, this, &WgtFavLists::renameList);
        m_pMenuLists->addSeparator();
        connect(m_pMenuLists->addAction(tr("同步所有歌单")), &QAction::triggered, this,
                []() { g_mainWindowSeam()->syncFavList(); });

        m_pMenuSongs = new QMenu(this);
        connect(m_pMenuSongs, &QMenu::triggered, this, &WgtFavLists::contextMenuTriggered);
        connect(m_pMenuSongs->addAction(tr("播放")), &QAction::triggered, this, &WgtFavLists::playListSongs);
        m_pMenuSongs->addSeparator();
        connect(m_pMenuSongs->addAction(tr("下载到电脑")), &QAction::triggered, this,
                &WgtFavLists::downTheSongs);
        m_pMenuSongs->addSeparator();
        m_pMenuAddTo = m_pMenuSongs->addMenu(tr("添加到"));
        m_pMenuAddTo->installEventFilter(this);
        m_pMenuMoveTo = m_pMenuSongs->addMenu(tr("移动到"));
        m_pMenuSongs->addSeparator();
        connect(m_pMenuSongs->addAction(tr("删除")), &QAction::triggered, this, &WgtFavLists::delSong);
        m_pAcBrowse = m_pMenuSongs->addAction(tr("浏览本地文件"));
        connect(m_pAcBrowse, &QAction::triggered, this, &WgtFavLists::onAcLiuLanBenDiWenJian);
    } catch (...) {
        g_mainWindowSeam()->execDialog(QStringLiteral("异常createContextMenu"), QStringLiteral("请联系"));
    }
}

std::function<void(QMenu *, const QPoint &)> &WgtFavLists::menuRunner()
{
    static std::function<void(QMenu *, const QPoint &)> runner = [](QMenu *menu, const QPoint &at) {
        menu->exec(at);
    };
    return runner;
}

// ---- The store ----

bool WgtFavLists::isCurrentAnswer(int nType, quintptr uUserData) const
{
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
    try {
        if (uUserData != 0 && uUserData != quintptr(m_nSyncTag)) {
            qCDebug(lcLibrary) << "the lists of an earlier sync, dropped";
            return;
        }
        const FavListAnswers::Lists answer = FavListAnswers::parseLists(xml);
        if (!answer.valid) {
            SetTodayLog(QStringLiteral("WgtFavLists"), QStringLiteral("Xml format not valid"), true);
            // Nothing comes after it: the sync is over.
            if (g_pBtnSyncFav)
                g_pBtnSyncFav->setEnabled(true);
            return;
        }
        g_sFavRevision = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));

        // A list of lists while lists are shown (a request that did not come from a sync): start
        // from nothing, or the lists would be there twice.
        if (!m_listGroups.isEmpty()) {
            g_mainWindowSeam()->cleanFavAfterLogout();
            if (!m_listGroups.isEmpty())
                cleanAfterLogout();
        }
        // A new round: whatever an earlier list of lists left pending is not waited for any more.
        dropPending();
        m_nRound = ++m_nGeneration;
        m_nFavListCount = int(qMin<qsizetype>(answer.lists.size(), kPlaceMask));
        m_nRecvCount = 0;

        const QString member = g_sMemberId;
        for (int i = 0; i < m_nFavListCount; ++i) {
            auto *list = new _tag_favlistinfo_(answer.lists.at(i));
            m_listFavListInfo << list;
            m_listAnswered << false;

            // The cover cache counts lists by number: only an id that is exactly a decimal number
            // names one list there ("012" and "12", or every id that is no number, would share).
            bool numeric = false;
            const uint id = list->sId.toUInt(&numeric);
            if (numeric && QString::number(id) == list->sId && g_pGedanPicHandler)
                g_pGedanPicHandler->requestPic(id, list->sListName, list->sPic);

            const bool isDefault = isDefaultList(list->sId);
            const QUrl url = ServiceUrl(g_endpoints().favListDetail)
                                 .value(member)
                                 .add(QStringLiteral("&d="), isDefault ? QStringLiteral("0") : list->sId)
                                 .toUrl();
            if (g_phttpHandler)
                g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_FAVLIST_DETAIL,
                                                 detailTag(m_nRound, i, isDefault));
        }
        // No list at all: nothing will answer, so the (empty) build is now.
        if (m_nFavListCount == 0)
            loadFavLists();
    } catch (...) {
        g_writeExceptionLog(
            "void __thiscall WgtFavLists::dealwithFavListResponse(class QString,unsigned int)");
    }
}

void WgtFavLists::dealwithFavListDetailResponse(const QString &xml, quintptr uUserData)
{
    try {
        if (m_nRound == 0 || tagRound(uUserData) != m_nRound) {
            qCDebug(lcLibrary) << "songs of an earlier sync, dropped";
            return;
        }
        const int place = tagPlace(uUserData);
        if (place >= m_listAnswered.size() || m_listAnswered.at(place))
            return;
        // Counted whatever it holds: a broken answer leaves its list empty, but the round still
        // ends with a build.
        m_listAnswered[place] = true;
        ++m_nRecvCount;

        const FavListAnswers::Songs answer = FavListAnswers::parseSongs(xml);
        if (!answer.valid) {
            SetTodayLog(QStringLiteral("WgtFavLists"), QStringLiteral("Xml format not valid"), true);
        } else {
            _tag_favlistinfo_ *target = nullptr;
            for (_tag_favlistinfo_ *list : std::as_const(m_listFavListInfo)) {
                if (tagIsDefault(uUserData) ? isDefaultList(list->sId)
                                            : (answer.hasDiyId && list->sId == answer.diyId)) {
                    target = list;
                    break;
                }
            }
            if (target)
                target->songs << answer.songs;
            else
                qCDebug(lcLibrary) << "songs of no pending list:" << answer.diyId;
        }
        if (m_nRecvCount == m_nFavListCount)
            loadFavLists();
    } catch (...) {
        g_writeExceptionLog(
            "void __thiscall WgtFavLists::dealwithFavListDetailResponse(class QString,unsigned int)");
    }
}

void WgtFavLists::loadFavLists()
{
    try {
        for (const _tag_favlistinfo_ *list : std::as_const(m_listFavListInfo)) {
            auto *group = new _tag_favgroupinfo_;
            group->sName = list->sListName;
            group->sId = list->sId;
            for (const _tag_favsonginfo_ &received : list->songs) {
                auto *song = new _tag_favsonginfo_;
                song->mid = received.mid;
                song->mname = received.mname;
                song->gsname = received.gsname;
                song->gsid = received.gsid;
                song->zjname = received.zjname;
                song->zjid = received.zjid;
                song->mp3time = received.mp3time;
                song->mp3size = received.mp3size;
                song->bDeleted = 0;
                song->sGedanName = list->sListName;
                song->sGedanId = list->sId;
                group->songs << song;
                g_listFavSongs << song;
            }
            group->nCount = int(group->songs.size());
            group->sCountText = tr("%1首").arg(group->nCount);
            QStandardItem *item = recordItem(group);
            if (isDefaultList(group->sId)) {
                m_pModelLists->insertRow(0, item);
                m_listGroups.prepend(group);
            } else {
                m_pModelLists->appendRow(item);
                m_listGroups.append(group);
            }
        }

        emit favSongsReady();
        g_listFavSongs.clear();

        dropPending();
        m_nRound = 0;
        updateFavMenu();
        showListCount(m_pModelLists->rowCount());
        const QModelIndex first = m_pModelLists->index(0, 0);
        if (first.isValid()) {
            m_lvLists->setCurrentIndex(first);
            showTheGedan(first);
        }
        if (g_pBtnSyncFav)
            g_pBtnSyncFav->setEnabled(true);
    } catch (...) {
        g_writeExceptionLog("void __thiscall WgtFavLists::loadFavLists(void)");
    }
}

void WgtFavLists::updateFavMenu()
{
    try {
        m_slGedanNames.clear();
        for (const _tag_favgroupinfo_ *group : std::as_const(m_listGroups))
            m_slGedanNames << group->sName;
        if (g_pFavListMenu)
            g_pFavListMenu->clear();
        qDeleteAll(m_listAcFavMenu);
        m_listAcFavMenu.clear();
        for (const QString &name : std::as_const(m_slGedanNames)) {
            auto *action = new QAction(name, this);
            if (m_listAcFavMenu.isEmpty())
                action->setIcon(QIcon(QStringLiteral(":/rs/love1.png")));
            m_listAcFavMenu << action;
            if (g_pFavListMenu)
                g_pFavListMenu->addAction(action);
        }
    } catch (...) {
        g_writeExceptionLog("void __thiscall WgtFavLists::updateFavMenu(void)");
    }
}

void WgtFavLists::getGedanNameandId(QStringList &names, QStringList &ids) const
{
    names << m_slGedanNames;
    for (const _tag_favgroupinfo_ *group : std::as_const(m_listGroups))
        ids << group->sId;
}

void WgtFavLists::dropPending()
{
    qDeleteAll(m_listFavListInfo);
    m_listFavListInfo.clear();
    m_listAnswered.clear();
    m_nRecvCount = 0;
}

void WgtFavLists::freeGroups()
{
    const QList<_tag_favgroupinfo_ *> groups = std::exchange(m_listGroups, {});
    for (_tag_favgroupinfo_ *group : groups) {
        qDeleteAll(group->songs);
        delete group;
    }
}

void WgtFavLists::cleanAfterLogout()
{
    try {
        dropPending();
        // Answers of everything asked for so far are not waited for any more.
        m_nRound = 0;
        m_nSyncTag = ++m_nGeneration;
        // The views let go of the rows before the records go.
        m_pModelSongs->clear();
        m_pModelLists->clear();
        freeGroups();
        showListCount(0);
        m_plabelName->clear();
        m_plabelSongCount->clear();
        updateFavMenu();
        m_sCurListId.clear();
    } catch (...) {
        g_mainWindowSeam()->execDialog(QStringLiteral("异常WgtFavLists"), QStringLiteral("请联系"));
    }
}

int WgtFavLists::listCount() const
{
    return m_pModelLists->rowCount();
}

void WgtFavLists::updateLoginState()
{
    if (g_sMemberId.isEmpty()) {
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
    for (_tag_favgroupinfo_ *group : m_listGroups) {
        if (group->sId == sId)
            return group;
    }
    return nullptr;
}

// ---- The view ----

void WgtFavLists::showTheGedan(const QModelIndex &index)
{
    try {
        _tag_favgroupinfo_ *group = g_rowRecord<_tag_favgroupinfo_>(index);
        if (!group || group->sId == m_sCurListId)
            return;
        m_sCurListId = group->sId;
        m_pModelSongs->clear();
        QList<QStandardItem *> items;
        for (_tag_favsonginfo_ *song : std::as_const(group->songs)) {
            if (!song->bDeleted)
                items << recordItem(song);
        }
        if (!items.isEmpty())
            m_pModelSongs->invisibleRootItem()->appendRows(items);
        m_plabelName->setText(group->sName);
        m_plabelSongCount->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
    } catch (...) {
        g_writeExceptionLog("void __thiscall WgtFavLists::showTheGedan(const class QModelIndex &)");
    }
}

void WgtFavLists::listItemClicked(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavLists::listItemClicked(const class QModelIndex &)", [&] {
        const QRect row = m_lvListSong->visualRect(index);
        const QRect play = m_rcPlayBtn.translated(row.topLeft());
        const QRect more = play.translated(22, 0);
        // The rows are laid out in the viewport's coordinates.
        const QPoint at = m_lvListSong->viewport()->mapFromGlobal(QCursor::pos());
        if (play.contains(at))
            playTheSong(index);
        if (more.contains(at))
            playContextMenu(at);
    });
}

void WgtFavLists::playContextMenuLists(const QPoint &)
{
    g_guarded("void __thiscall WgtFavLists::playContextMenuLists(class QPoint)",
              [&] { menuRunner()(m_pMenuLists, QCursor::pos()); });
}

void WgtFavLists::playContextMenu(const QPoint &)
{
    g_guarded("void __thiscall WgtFavLists::playContextMenu(class QPoint)", [&] {
        if (!m_pMenuSongs)
            return;
        const bool selected = !m_lvListSong->selectionModel()->selectedIndexes().isEmpty();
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
        for (const QString &name : std::as_const(m_slGedanNames)) {
            auto *add = new QAction(name, this);
            auto *move = new QAction(name, this);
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
        if (m_listAcAddTo.size() < 2)
            return;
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

QString WgtFavLists::playText(const _tag_favsonginfo_ &song)
{
    return song.mid + QStringLiteral("[]") + song.gsname + QStringLiteral("-") + song.mname +
           QStringLiteral("[]") + song.zjname;
}

void WgtFavLists::playTexts(const QStringList &texts, int nRow)
{
    auto *queue = qobject_cast<WgtPlaylistAll *>(WgtPlaylistBase::forListId(1));
    if (!queue) {
        qCWarning(lcLibrary) << "no play queue to play" << texts.size() << "songs";
        return;
    }
    // The queue runs an event loop while it adds: everything it needs is in the texts, so an
    // answer that rebuilds the lists meanwhile takes nothing from under it.
    queue->addSongstoList(texts, true, true, nRow);
}

_tag_favgroupinfo_ *WgtFavLists::selectedGroup() const
{
    const QModelIndexList selected = m_lvLists->selectionModel()->selectedIndexes();
    if (selected.size() != 1)
        return nullptr;
    return g_rowRecord<_tag_favgroupinfo_>(selected.first());
}

void WgtFavLists::playTheSong(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavLists::playTheSong(const class QModelIndex &)", [&] {
        const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(index);
        if (!song || !takeBusyGuard())
            return;
        playTexts({playText(*song)}, 0);
    });
}

void WgtFavLists::playList()
{
    g_guarded("void __thiscall WgtFavLists::playList(void)", [&] {
        const _tag_favgroupinfo_ *group = selectedGroup();
        if (!group || !takeBusyGuard())
            return;
        QStringList texts;
        for (auto song = group->songs.crbegin(); song != group->songs.crend(); ++song) {
            if (!(*song)->bDeleted)
                texts << playText(**song);
        }
        playTexts(texts, 0);
    });
}

void WgtFavLists::playList(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavLists::playList(const class QModelIndex &)", [&] {
        const _tag_favgroupinfo_ *group = selectedGroup();
        if (!group || !takeBusyGuard())
            return;
        QStringList texts;
        for (const _tag_favsonginfo_ *song : group->songs) {
            if (!song->bDeleted)
                texts << playText(*song);
        }
        playTexts(texts, index.row());
    });
}

void WgtFavLists::playListSongs()
{
    g_guarded("void __thiscall WgtFavLists::playListSongs(void)", [&] {
        const QModelIndexList selected = m_lvListSong->selectionModel()->selectedIndexes();
        if (selected.isEmpty() || !takeBusyGuard())
            return;
        QStringList texts;
        for (const QModelIndex &index : selected) {
            if (const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(index))
                texts << playText(*song);
        }
        playTexts(texts, 0);
    });
}

void WgtFavLists::downloadSongs(const QList<_tag_favsonginfo_> &songs)
{
    kvrMainWindowActions *window = windowActions();
    if (window && window->isDownloadBusy())
        return;
    const QString folder = g_folderSeam()->getDownDir();
    for (const _tag_favsonginfo_ &song : songs) {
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
    g_mainWindowSeam()->showHint(tr("已开始下载,详见:本地歌曲 下载的歌曲"));
}

void WgtFavLists::downTheSongs()
{
    g_guarded("void __thiscall WgtFavLists::downTheSongs(void)", [&] {
        const QModelIndexList selected = m_lvListSong->selectionModel()->selectedIndexes();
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
        const _tag_favgroupinfo_ *group = selectedGroup();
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
        const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(m_lvListSong->currentIndex());
        if (!song)
            return;
        const QString file =
            CD_MANAGER ? CD_MANAGER->findDownloadedSong(song->mname, song->gsname) : QString();
        if (file.isEmpty())
            g_mainWindowSeam()->showHint(tr("这首歌曲还没缓存到本地哦"));
        else
            WgtPlaylistBase::fileManagerOpener()(file);
    });
}

// ---- Edits: the requests and their answers ----

void WgtFavLists::newList()
{
    g_guarded("void __thiscall WgtFavLists::newList(void)", [&] {
        kvrInputWidget dialog(window(), tr("新建列表"));
        dialog.m_slExistingNames = m_slGedanNames;
        if (dialog.exec() != QDialog::Accepted)
            return;
        sendNameDialogResult(QStringLiteral("create"), dialog.acceptedName(), QString());
    });
}

void WgtFavLists::renameList()
{
    g_guarded("void __thiscall WgtFavLists::renameList(void)", [&] {
        const _tag_favgroupinfo_ *group = g_rowRecord<_tag_favgroupinfo_>(m_lvLists->currentIndex());
        if (!group)
            return;
        kvrInputWidget dialog(window(), QString());
        dialog.titleLabel()->setText(tr("重命名歌单"));
        dialog.lineEdit()->setText(group->sName);
        dialog.m_slExistingNames = m_slGedanNames;
        if (dialog.exec() != QDialog::Accepted)
            return;
        sendNameDialogResult(QStringLiteral("rename"), dialog.acceptedName(), group->sId);
    });
}

void WgtFavLists::sendNameDialogResult(const QString &what, const QString &name, const QString &listId)
{
    qCDebug(lcLibrary) << "list edit not sent (no edit requests yet):" << what << name << listId;
}

void WgtFavLists::onAcXinJianGeDan()
{
    qCDebug(lcLibrary) << "add to a new list: no edit requests yet";
}

void WgtFavLists::contextMenuTriggered(QAction *action)
{
    if (m_listAcAddTo.contains(action) || m_listAcMoveTo.contains(action))
        qCDebug(lcLibrary) << "add or move songs: no edit requests yet" << action->text();
}

void WgtFavLists::contextMenuTriggeredSaveBtn(QAction *action)
{
    qCDebug(lcLibrary) << "save a song to" << (action ? action->text() : QString())
                       << ": no edit requests yet";
}

void WgtFavLists::delSong()
{
    qCDebug(lcLibrary) << "delete songs: no edit requests yet";
}

void WgtFavLists::delList()
{
    qCDebug(lcLibrary) << "delete a list: no edit requests yet";
}

void WgtFavLists::dealwithFavOp(const QString &s, int nType, quintptr uUserData)
{
    qCDebug(lcLibrary) << "favourite edit answered, not applied yet:" << nType << uUserData << s.left(80);
}

void WgtFavLists::dealwithFavOpErr(int nType, quintptr uUserData)
{
    qCDebug(lcLibrary) << "favourite edit failed:" << nType << uUserData;
}
