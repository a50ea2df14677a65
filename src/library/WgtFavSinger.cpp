/*
 * Shows the member's favourite singers in a list on the left and the chosen singer's songs on the
 * right, both backed by QStandardItemModel rows that point at heap records the page owns. Answers
 * from the shared HTTP handler arrive through slotFavSinger, which routes them by request type. A
 * singer-list answer rebuilds the left model after cleanAfterLogout. A songs answer is passed to
 * m_reader and comes back through takeSingerSongs, and an add-singer answer appends one row. Each
 * answer is matched to its request by its user value: a sync tag, a token in m_hashPendingSongs,
 * or a record address held in a static set.
 */
#include "library/WgtFavSinger.h"

#include "library/FavSongActions.h"
#include "library/LibraryLog.h"
#include "library/WgtFavLists.h"
#include "platform/XmlAnswer.h"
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
#include "services/pictures/singerHandler.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/MyPushButton.h"
#include "shell/kvrMainWindowActions.h"

#include <QCursor>
#include <QDomDocument>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

using FavPages::recordItem;
using FavPages::windowActions;

// The text of a child element; empty when it is missing or does not start with text.
QString childText(const QDomElement &parent, const QString &name)
{
    // firstChildElement gives a null element when the name is missing, and its firstChild is then
    // null too; isText on a null node is false, so no separate check is needed.
    const QDomNode first = parent.firstChildElement(name).firstChild();
    return first.isText() ? first.toText().data() : QString();
}

QDomElement documentElement(const QString &xml, bool *ok)
{
    QDomDocument doc(QStringLiteral("kvr"));
    const bool parsed =
        !xml.isEmpty() && kvrxml::readXmlDocument(xml, &doc, nullptr, nullptr, kvrxml::kMaxXmlNodesLongList);
    // ok reports the parse alone; on failure a null element comes back, and every child lookup on
    // it yields null elements.
    if (ok)
        *ok = parsed;
    return parsed ? doc.documentElement() : QDomElement();
}

// The pending records of add-singer requests in flight. An answer's user value is read as a
// record only when it is one of these, so a stray or repeated value is never taken for one.
QSet<quintptr> &addSingersInFlight()
{
    // A function-local static: it is built on first use and shared by every WgtFavSinger, which is
    // why addSingerRequestsInFlight can be static.
    static QSet<quintptr> inFlight;
    return inFlight;
}

std::unique_ptr<_tag_favlistopinfo_> takeAddSinger(quintptr value)
{
    // remove returns false for a value not in the set, so a value is turned back into a pointer at
    // most once; a repeated answer with the same value gets nullptr.
    if (!addSingersInFlight().remove(value))
        return nullptr;
    // Ownership goes back to a unique_ptr, which deletes the record when the caller's pointer
    // leaves scope.
    return std::unique_ptr<_tag_favlistopinfo_>(reinterpret_cast<_tag_favlistopinfo_ *>(value));
}

void showSingerCount(int rows)
{
    // windowActions may be null; then no count label is updated.
    if (kvrMainWindowActions *window = windowActions())
        window->updateCountLabels(1, rows);
}

} // namespace

WgtFavSinger::WgtFavSinger(QWidget *parent)
    : QFrame(parent)
{
    // Both models are children of the page, so Qt destroys them with it.
    m_pModelLists = new QStandardItemModel(this);
    m_pModelSongs = new QStandardItemModel(this);

    m_lvLists = new QListView(this);
    m_lvLists->setObjectName(QStringLiteral("WgtFavSingerm_lvLists"));
    m_lvLists->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvLists->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lvLists->setMouseTracking(true);
    m_lvLists->setContextMenuPolicy(Qt::CustomContextMenu);
    // As wide as the group column of the other library pages, which the song columns assume.
    m_lvLists->setFixedWidth(222);
    m_lvLists->setModel(m_pModelLists);
    m_pListsDelegate = new Delegate4ListView2(m_lvLists);
    m_pListsDelegate->m_nListKind = 1;
    m_pListsDelegate->m_bSingerMode = true;
    m_lvLists->setItemDelegate(m_pListsDelegate);

    // The singers' menu is parented to the list view and destroyed with it.
    m_pMenuLists = new QMenu(m_lvLists);
    // qOverload<> picks the parameterless playList, because two overloads exist.
    connect(m_pMenuLists->addAction(tr("播放")), &QAction::triggered, this,
            qOverload<>(&WgtFavSinger::playList));
    m_pMenuLists->addSeparator();
    connect(m_pMenuLists->addAction(tr("取消收藏")), &QAction::triggered, this,
            &WgtFavSinger::onAcQuXiaoShouCang);
    connect(m_pMenuLists->addAction(tr("同步所有歌手")), &QAction::triggered, this,
            &WgtFavSinger::onAcTongBuSuoYouGeShou);
    // A click shows the singer's songs; showTheSongList returns early for the singer already
    // shown.
    connect(m_lvLists, &QAbstractItemView::clicked, this, &WgtFavSinger::showTheSongList);
    connect(m_lvLists, &QAbstractItemView::doubleClicked, this, qOverload<>(&WgtFavSinger::playList));
    connect(m_lvLists, &QWidget::customContextMenuRequested, this, &WgtFavSinger::onLeftListViewMenu);

    m_pane =
        FavSongPane::build(this, m_pModelSongs, QStringLiteral("WgtFavSingerm_lvListSong"), 250, 390, 600);
    connect(m_pane.play, &QToolButton::clicked, this, qOverload<>(&WgtFavSinger::playList));
    connect(m_pane.down, &QToolButton::clicked, this, &WgtFavSinger::downList);
    // Sets m_pMenuSongs and m_pMenuAddTo, which playContextMenu and eventFilter use later.
    createContextMenu();
    connect(m_pane.view, &QWidget::customContextMenuRequested, this, &WgtFavSinger::playContextMenu);
    connect(m_pane.view, &QAbstractItemView::clicked, this, &WgtFavSinger::listItemClicked);
    connect(m_pane.view, &QAbstractItemView::doubleClicked, this, &WgtFavSinger::playTheSong);

    // Without a global handler no answers arrive; the request methods return early on the same
    // check.
    if (g_phttpHandler)
        connect(g_phttpHandler, &httpRequestHandler::signalCommon1, this, &WgtFavSinger::slotFavSinger);
    connect(&m_reader, &FavListReader::singerSongsRead, this, &WgtFavSinger::takeSingerSongs);

    auto *right = new QVBoxLayout;
    // The header columns are 236, 139 and 211 pixels wide, followed by a duration column, and are
    // stacked with the song pane into the right layout.
    m_pane.stackInto(right, MyPushButton::headerRow(
                                this, {{tr("歌曲"), 236}, {tr("歌手"), 139}, {tr("专辑"), 211}}, tr("时长")));

    auto *layout = new QHBoxLayout(this);
    // Zero margins and spacing put the singer list flush against the song side.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lvLists);
    layout->addLayout(right);
}

WgtFavSinger::~WgtFavSinger()
{
    // The views are detached first, so the model clears in cleanAfterLogout happen without views
    // attached to rows whose records are being deleted.
    m_lvLists->setModel(nullptr);
    m_pane.view->setModel(nullptr);
    // Frees every singer record and hands their song records to the reader.
    cleanAfterLogout();
}

void WgtFavSinger::createContextMenu()
{
    // Parented to the page, not to a view, so the menu lives until the page is destroyed.
    m_pMenuSongs = new QMenu(this);
    connect(m_pMenuSongs->addAction(tr("播放")), &QAction::triggered, this, &WgtFavSinger::playListSongs);
    m_pMenuSongs->addSeparator();
    connect(m_pMenuSongs->addAction(tr("下载到电脑")), &QAction::triggered, this,
            &WgtFavSinger::downTheSongs);
    // Added disabled and never connected.
    m_pMenuSongs->addAction(tr("下载到手机"))->setEnabled(false);
    m_pMenuAddTo = m_pMenuSongs->addMenu(tr("添加到"));
    // Lets eventFilter see the submenu's Leave event and reset the hover state.
    m_pMenuAddTo->installEventFilter(this);
    m_pMenuSongs->addSeparator();
    connect(m_pMenuSongs->addAction(tr("浏览本地文件")), &QAction::triggered, this,
            &WgtFavSinger::onAcLiuLanBenDiWenJian);
}

// ---- Answers ----

QList<WgtFavSinger::SingerEntry> WgtFavSinger::parseSingers(const QString &xml, bool *ok)
{
    QList<SingerEntry> singers;
    // ok is set from the parse here; the shape check below may still turn it to false.
    const QDomElement root = documentElement(xml, ok);
    // A member without singers gets an element with nothing in it. A page of another kind
    // answered with status 200 (maintenance, an error) is often well-formed too, but holds other
    // elements or text: read as no singers, it would empty the page.
    const bool singersAnswer = !root.firstChildElement(QStringLiteral("singer")).isNull() ||
                               (root.firstChildElement().isNull() && root.text().trimmed().isEmpty());
    if (!singersAnswer) {
        if (ok)
            *ok = false;
        return singers;
    }
    // The loop walks the siblings of the first singer element and stops at the first node that is
    // not an element, so a text or comment node between singers ends it. Elements with other names
    // are read like singers and kept only if they carry both children.
    for (QDomNode node = root.firstChildElement(QStringLiteral("singer")); node.isElement();
         node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        SingerEntry entry{childText(element, QStringLiteral("singerid")),
                          childText(element, QStringLiteral("singername"))};
        // Example: <singer><singerid>12</singerid></singer> has no name, so it is dropped while ok
        // stays true.
        if (!entry.sId.isEmpty() && !entry.sName.isEmpty())
            singers << entry;
    }
    return singers;
}

void WgtFavSinger::slotFavSinger(const QString &s, int nType, quintptr uUserData, const QByteArray &body)
{
    g_guarded("void __thiscall WgtFavSinger::slotFavSinger(class QString,int,unsigned int)", [&] {
        // Songs come as raw bytes in body, while the list and add answers come as text in s. Any
        // other type, HTTPREQUEST_TYPE_DELFAVSINGER included, falls to default and is ignored by
        // this page.
        switch (nType) {
        case HTTPREQUEST_TYPE_SINGERSONG:
            loadTheFavSinger(body, uUserData);
            break;
        case HTTPREQUEST_TYPE_FAVSINGER:
            loadFavSingers(s, uUserData);
            break;
        case HTTPREQUEST_TYPE_ADDFAVSINGER:
            addFavSingerAnswered(s, uUserData);
            break;
        default:
            break;
        }
    });
}

void WgtFavSinger::requestFavSingers(quintptr uSyncTag)
{
    // Without a handler or a member id nothing is sent, and m_uSyncTag keeps its old value.
    if (!g_phttpHandler || g_sMemberId.isEmpty())
        return;
    // Storing the tag before sending makes the answer of any earlier tag fail the check in
    // loadFavSingers; two requests with the same tag both pass it.
    m_uSyncTag = uSyncTag;
    const QUrl url = ServiceUrl(g_endpoints().favouriteSingers).value(g_sMemberId).toUrl();
    g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_FAVSINGER, uSyncTag);
}

void WgtFavSinger::loadFavSingers(const QString &answer, quintptr uUserData)
{
    // Only the latest sync's answer counts: an earlier one would add its singers a second time.
    // How the song lists of the same sync fare is theirs alone: the two answers never stop each
    // other.
    if (g_sMemberId.isEmpty() || uUserData != m_uSyncTag)
        return;
    bool ok = false;
    const QList<SingerEntry> entries = parseSingers(answer, &ok);
    // The old rows go before the outcome is known, so a failed answer leaves the page empty. The
    // clear also forgets pending song requests.
    cleanAfterLogout();
    // A failed request, or an answer that is not the singers: no singers until the next sync,
    // which the timer or the user starts; the song lists are no concern of it, and say nothing.
    if (!ok) {
        SetTodayLog(QStringLiteral("WgtFavSinger"), QStringLiteral("favourite singers not received"), true);
        showSingerCount(0);
        return;
    }
    QStringList names; // the names this answer inserted, sorted
    for (const SingerEntry &entry : entries) {
        // singerById sees the rows this loop has already inserted, so a duplicate id in the answer
        // keeps its first entry.
        if (singerById(entry.sId))
            continue;
        // Before equal names: of two singers with one name, the later one comes first.
        const int row =
            int(std::lower_bound(names.begin(), names.end(), entry.sName, localeLessThan) - names.begin());
        names.insert(row, entry.sName);
        auto *singer = new _tag_favgroupinfo_;
        singer->sId = entry.sId;
        singer->sName = entry.sName;
        // Runs before the row exists; it only fills sPicPath or asks the singer handler for a
        // download.
        fetchPicture(singer);
        m_pModelLists->insertRow(row, recordItem(singer));
    }
    showSingerCount(m_pModelLists->rowCount());
    // After the clear there is no current index, so the first singer is chosen. m_sCurSingerId was
    // cleared too, so showTheSongList does not skip that singer and requests its songs.
    if (!m_lvLists->currentIndex().isValid() && m_pModelLists->rowCount() > 0) {
        const QModelIndex first = m_pModelLists->index(0, 0);
        m_lvLists->setCurrentIndex(first);
        showTheSongList(first);
    }
}

void WgtFavSinger::fetchPicture(_tag_favgroupinfo_ *singer)
{
    if (!g_pSingerHandler || singer->sId.isEmpty() || singer->sName.isEmpty())
        return;
    // A stored picture's path is used when the handler has one; a download is asked for only when
    // the path is empty.
    singer->sPicPath = g_pSingerHandler->getSingerFilefromId(singer->sId);
    bool numeric = false;
    const uint id = singer->sId.toUInt(&numeric);
    // A non-numeric id would be cached as singer 0, under another singer's picture.
    if (singer->sPicPath.isEmpty() && numeric)
        g_pSingerHandler->requestSingerPicUnlessStored(id, singer->sName);
}

void WgtFavSinger::requestTheFavSinger(const QString &sSingerId)
{
    if (!g_phttpHandler || sSingerId.isEmpty())
        return;
    // One request per singer at a time: a second one would only bring the same songs again.
    for (const QString &pending : std::as_const(m_hashPendingSongs)) {
        if (pending == sSingerId)
            return;
    }
    // Tokens count up from 1 and are not reused during the page's life, so a late answer cannot
    // match a newer request for another singer.
    const quintptr token = ++m_uLastToken;
    m_hashPendingSongs.insert(token, sSingerId);
    const QUrl url = ServiceUrl(g_endpoints().singerSongs).value(sSingerId).toUrl();
    g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_SINGERSONG, token);
}

_tag_favgroupinfo_ *WgtFavSinger::shownSingerOf(quintptr token, bool finished)
{
    // The token names the singer by its id text; after a clean-up nothing is pending any more.
    const QString sId = finished ? m_hashPendingSongs.take(token) : m_hashPendingSongs.value(token);
    // Only the shown singer's songs are taken: a singer left meanwhile asks again when it is
    // chosen again.
    _tag_favgroupinfo_ *singer =
        g_sMemberId.isEmpty() || sId.isEmpty() || sId != m_sCurSingerId ? nullptr : singerById(sId);
    // This also covers the unfinished case: an answer for a singer no longer shown frees its
    // entry, so choosing that singer later sends a new request.
    if (!singer)
        m_hashPendingSongs.remove(token);
    return singer;
}

void WgtFavSinger::loadTheFavSinger(const QByteArray &body, quintptr uUserData)
{
    // false: the entry stays in m_hashPendingSongs until takeSingerSongs.
    if (!shownSingerOf(uUserData, false))
        return;
    // A singer may have sung thousands of songs: longer to decode and read than the window may
    // wait. The request stays pending until they are read, so choosing the singer again asks
    // nothing.
    m_reader.readSingerSongs(body, uUserData, m_pFavLists ? m_pFavLists->syncBudget() : nullptr);
}

void WgtFavSinger::takeSingerSongs(FavListReader::Read &read, quintptr uUserData)
{
    // true: the token is removed whatever happens below, so a singer whose songs stay empty asks
    // again when it is chosen again.
    _tag_favgroupinfo_ *singer = shownSingerOf(uUserData, true);
    if (!singer)
        return;
    // Checked before validity. The singer keeps its old songs, and the whole sync is reported to
    // the favourite lists page.
    if (read.overBudget) {
        SetTodayLog(QStringLiteral("WgtFavSinger"), QStringLiteral("more songs than a sync holds"), true);
        if (m_pFavLists)
            m_pFavLists->syncOverBudget(read.budget);
        return;
    }
    if (!read.valid) {
        SetTodayLog(QStringLiteral("WgtFavSinger"), QStringLiteral("Xml format not valid"), true);
        return;
    }
    // The song rows point at the old records: they go first.
    m_pModelSongs->clear();
    // The inner exchange empties read.songs and the outer one moves those songs into the singer,
    // returning the old list, which freeLater hands to the worker.
    m_reader.freeLater(std::exchange(singer->songs, std::exchange(read.songs, {})));
    singer->nCount = int(singer->songs.size());
    // sCountText counts all records, deleted ones included, while showSongs counts only the rows
    // it shows.
    singer->sCountText = tr("%1首").arg(singer->nCount);
    // The row holding this record is found by pointer and signalled as changed, so the delegate
    // repaints it with the new count.
    for (int row = 0; row < m_pModelLists->rowCount(); ++row) {
        if (g_rowRecord<_tag_favgroupinfo_>(m_pModelLists->item(row)) == singer) {
            const QModelIndex index = m_pModelLists->index(row, 0);
            emit m_pModelLists->dataChanged(index, index);
        }
    }
    showSongs(singer);
}

bool WgtFavSinger::addFavSinger(const QString &sSingerId, const QString &sSingerName, bool bBoxes)
{
    if (g_sMemberId.isEmpty())
        return false;
    if (!g_phttpHandler)
        return true;
    // The record travels as the request's user value.
    auto pending = std::make_unique<_tag_favlistopinfo_>();
    pending->sName = sSingerName;
    pending->sId = sSingerId;
    pending->bBoxes = bBoxes;
    // No check value and no revision: the service does not ask for them here.
    const QUrl url = ServiceUrl(g_endpoints().addFavouriteSinger)
                         .value(sSingerId)
                         .add(QStringLiteral("&userid="), g_sMemberId)
                         .add(QStringLiteral("&username="), g_sUserAccount)
                         .toUrl();
    // release comes before insert: from here on, the set is the pointer's only holder until
    // takeAddSinger turns it back into a unique_ptr.
    const auto value = reinterpret_cast<quintptr>(pending.release());
    addSingersInFlight().insert(value);
    g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_ADDFAVSINGER, value);
    return true;
}

int WgtFavSinger::addSingerRequestsInFlight()
{
    return int(addSingersInFlight().size());
}

void WgtFavSinger::addFavSingerAnswered(const QString &answer, quintptr uUserData)
{
    const std::unique_ptr<_tag_favlistopinfo_> pending = takeAddSinger(uUserData);
    // Without a pending record the answer is still read: boxes are shown as if bBoxes were set,
    // but no row is added.
    if (!pending)
        qCWarning(lcLibrary) << "add-singer answer without a request in flight";
    bool numeric = false;
    // Examples: "-1" takes the first branch; "0", "-3" or "abc" take the second; "5" counts as
    // success.
    const int n = answer.trimmed().toInt(&numeric);
    const bool bBoxes = !pending || pending->bBoxes;
    if (n == -1) {
        if (bBoxes)
            g_mainWindowSeam()->execMessageBox(QString(), tr("该歌手已收藏"), 2);
        return;
    }
    // Any other refusal is no success either.
    if (!numeric || n <= 0) {
        if (bBoxes)
            g_mainWindowSeam()->execMessageBox(QString(), tr("因网络问题,收藏失败,请重试"), 2);
        return;
    }
    g_mainWindowSeam()->showHint(tr("收藏成功"));
    // After a logout the page shows nobody's singers.
    if (!pending || g_sMemberId.isEmpty() || singerById(pending->sId))
        return;
    auto *singer = new _tag_favgroupinfo_;
    singer->sName = pending->sName;
    singer->sId = pending->sId;
    fetchPicture(singer);
    // At the end, not sorted in.
    m_pModelLists->appendRow(recordItem(singer));
    // The count covers all rows, including the one just appended.
    showSingerCount(m_pModelLists->rowCount());
}

// ---- Choosing and showing ----

QList<_tag_favgroupinfo_ *> WgtFavSinger::singers() const
{
    // The list follows row order and may hold nullptr for a row without a record, which
    // cleanAfterLogout skips.
    QList<_tag_favgroupinfo_ *> list;
    for (int row = 0; row < m_pModelLists->rowCount(); ++row)
        list << g_rowRecord<_tag_favgroupinfo_>(m_pModelLists->item(row));
    return list;
}

_tag_favgroupinfo_ *WgtFavSinger::singerById(const QString &sId) const
{
    // A linear scan; loadFavSingers calls it once per answer entry.
    for (int row = 0; row < m_pModelLists->rowCount(); ++row) {
        auto *singer = g_rowRecord<_tag_favgroupinfo_>(m_pModelLists->item(row));
        if (singer && singer->sId == sId)
            return singer;
    }
    return nullptr;
}

int WgtFavSinger::singerCount() const
{
    return m_pModelLists->rowCount();
}

void WgtFavSinger::showTheSongList(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavSinger::showTheSongList(const class QModelIndex &)", [&] {
        const _tag_favgroupinfo_ *singer = g_rowRecord<_tag_favgroupinfo_>(index);
        // A click on the singer already shown returns early, so no refresh happens.
        if (!singer || singer->sId == m_sCurSingerId)
            return;
        m_sCurSingerId = singer->sId;
        // Songs already held are shown at once without a request; an empty list, whether never
        // fetched or truly empty, asks again.
        if (singer->songs.isEmpty())
            requestTheFavSinger(singer->sId);
        m_pane.name->setText(singer->sName);
        showSongs(singer);
    });
}

void WgtFavSinger::showSongs(const _tag_favgroupinfo_ *singer)
{
    // clear drops the items but not the records, which stay owned by their singer.
    m_pModelSongs->clear();
    QList<QStandardItem *> items;
    for (_tag_favsonginfo_ *song : singer->songs) {
        if (!song->bDeleted)
            items << recordItem(song);
    }
    if (!items.isEmpty())
        m_pModelSongs->invisibleRootItem()->appendRows(items);
    // The count covers the rows shown, with deleted songs left out.
    m_pane.count->setText(tr("%1首").arg(m_pModelSongs->rowCount()));
}

void WgtFavSinger::cleanAfterLogout()
{
    g_guarded("void __thiscall WgtFavSinger::cleanAfterLogout(void)", [&] {
        m_pModelSongs->clear();
        // The records are collected before the clear, since afterwards the rows and their pointers
        // are gone.
        const QList<_tag_favgroupinfo_ *> records = singers();
        m_pModelLists->clear();
        QList<_tag_favsonginfo_ *> songs;
        for (_tag_favgroupinfo_ *singer : records) {
            if (!singer)
                continue;
            // The song pointers are moved out before their singer record is deleted.
            songs << singer->songs;
            delete singer;
        }
        // Thousands of a few singers' songs are freed on a worker too.
        m_reader.freeLater(songs);
        m_pane.name->clear();
        m_pane.count->clear();
        m_sCurSingerId.clear();
        // Forgetting the tokens makes shownSingerOf refuse any late songs answer; the reader's
        // reads in flight are dropped as well.
        m_hashPendingSongs.clear();
        m_reader.dropReads();
    });
}

// ---- Menus ----

void WgtFavSinger::onLeftListViewMenu(const QPoint &)
{
    g_guarded("void __thiscall WgtFavSinger::onLeftListViewMenu(class QPoint)", [&] {
        const _tag_favgroupinfo_ *singer = g_rowRecord<_tag_favgroupinfo_>(m_lvLists->currentIndex());
        // An empty string, not nullopt, marks a menu opened without a current singer, so
        // singerInHand then yields nullptr instead of the selection.
        m_menuSingerId = singer ? singer->sId : QString();
        // The guard resets the optional whenever the lambda ends, after menuRunner returns, so
        // singerInHand falls back to its argument outside the menu.
        const auto done = qScopeGuard([this] { m_menuSingerId.reset(); });
        WgtFavLists::menuRunner()(m_pMenuLists, QCursor::pos());
    });
}

_tag_favgroupinfo_ *WgtFavSinger::singerInHand(_tag_favgroupinfo_ *outside) const
{
    // nullopt: no singers' menu is open, so the caller's singer is used.
    if (!m_menuSingerId)
        return outside;
    return m_menuSingerId->isEmpty() ? nullptr : singerById(*m_menuSingerId);
}

void WgtFavSinger::onAcQuXiaoShouCang()
{
    g_guarded("void __thiscall WgtFavSinger::onAcQuXiaoShouCang(void)", [&] {
        // Outside the menu this acts on the current row; inside it, on the singer the menu was
        // opened for.
        const _tag_favgroupinfo_ *singer =
            singerInHand(g_rowRecord<_tag_favgroupinfo_>(m_lvLists->currentIndex()));
        if (!singer || !g_phttpHandler)
            return;
        // The answer's handling re-syncs; the list changes with it.
        const QUrl url = ServiceUrl(g_endpoints().deleteFavouriteSinger)
                             .value(g_sMemberId)
                             .add(QStringLiteral("&singerid="), singer->sId)
                             .toUrl();
        // Nothing is removed here, so the row stays until the list is rebuilt.
        g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_DELFAVSINGER, 0);
    });
}

void WgtFavSinger::onAcTongBuSuoYouGeShou()
{
    // Syncing is left to the main window.
    g_mainWindowSeam()->syncFavList();
}

void WgtFavSinger::playContextMenu(const QPoint &)
{
    g_guarded("void __thiscall WgtFavSinger::playContextMenu(class QPoint)", [&] {
        // The add-to entries are rebuilt each time from the current favourite lists, or from an
        // empty list without a lists page.
        FavSongActions::rebuildAddTo(m_pMenuAddTo, m_listAcAddTo,
                                     m_pFavLists ? m_pFavLists->groups() : QList<_tag_favgroupinfo_ *>(),
                                     this);
        // Each freshly built action is connected; the first and last entries get onAcNewHover, and
        // all others get onAcCommonHover.
        for (QAction *entry : std::as_const(m_listAcAddTo)) {
            const bool firstOrLast = entry == m_listAcAddTo.first() || entry == m_listAcAddTo.last();
            connect(entry, &QAction::hovered, this,
                    firstOrLast ? &WgtFavSinger::onAcNewHover : &WgtFavSinger::onAcCommonHover);
            connect(entry, &QAction::triggered, this, &WgtFavSinger::onMenuAcClicked);
        }
        WgtFavLists::menuRunner()(m_pMenuSongs, QCursor::pos());
    });
}

void WgtFavSinger::listItemClicked(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavSinger::listItemClicked(const class QModelIndex &)", [&] {
        // m_rcPlayBtn spans (190,7) to (205,22) inside a row. For a row starting at (0,40) the
        // play area is (190,47)-(205,62), and the second button is 22 pixels to its right, at
        // (212,47)-(227,62).
        const QRect play = m_rcPlayBtn.translated(m_pane.view->visualRect(index).topLeft());
        const QRect more = play.translated(22, 0);
        // The rows are laid out, and their buttons drawn, in the viewport's coordinates.
        const QPoint at = m_pane.view->viewport()->mapFromGlobal(QCursor::pos());
        if (play.contains(at))
            playTheSong(index);
        else if (more.contains(at))
            playContextMenu(at); // rebuilt: the lists may have changed since the last right-click
    });
}

void WgtFavSinger::onAcNewHover()
{
    // sender() is the hovered first or last entry.
    g_guarded("void __thiscall WgtFavSinger::onAcNewHover(void)",
              [&] { FavSongActions::hoverAddTo(m_listAcAddTo, sender()); });
}

void WgtFavSinger::onAcCommonHover()
{
    // nullptr: no entry is singled out.
    g_guarded("void __thiscall WgtFavSinger::onAcCommonHover(void)",
              [&] { FavSongActions::hoverAddTo(m_listAcAddTo, nullptr); });
}

bool WgtFavSinger::eventFilter(QObject *watched, QEvent *event)
{
    // The Leave event is consumed; all other events go to QFrame's filter.
    if (watched == m_pMenuAddTo && event->type() == QEvent::Leave) {
        onAcCommonHover();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void WgtFavSinger::onMenuAcClicked()
{
    g_guarded("void __thiscall WgtFavSinger::onMenuAcClicked(void)", [&] {
        QStringList names;
        QStringList ids;
        // Without a lists page, names and ids stay empty.
        if (m_pFavLists)
            m_pFavLists->getGedanNameandId(names, ids);
        // sender() is the triggered add-to entry, used to pick the target list.
        FavSongActions::addToList(selectedSongs(), m_listAcAddTo, qobject_cast<const QAction *>(sender()),
                                  names, ids);
    });
}

// ---- Song actions ----

_tag_favgroupinfo_ *WgtFavSinger::selectedSinger() const
{
    const QModelIndexList selected = m_lvLists->selectionModel()->selectedIndexes();
    // Zero or several selected indexes give nullptr, so downList then does nothing, while playList
    // may still act through the menu's singer.
    if (selected.size() != 1)
        return nullptr;
    return g_rowRecord<_tag_favgroupinfo_>(selected.first());
}

QList<_tag_favsonginfo_ *> WgtFavSinger::selectedSongs() const
{
    QList<_tag_favsonginfo_ *> songs;
    // The song model has one column, since showSongs appends one item per row, so each selected
    // row gives one index.
    for (const QModelIndex &index : m_pane.view->selectionModel()->selectedIndexes()) {
        if (auto *song = g_rowRecord<_tag_favsonginfo_>(index))
            songs << song;
    }
    return songs;
}

void WgtFavSinger::playTheSong(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavSinger::playTheSong(const class QModelIndex &)", [&] {
        const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(index);
        // g_takeBusyGuard is only tried once there is a song to play.
        if (!song || !g_takeBusyGuard())
            return;
        FavSongActions::play({FavSongActions::playText(*song)}, 0);
    });
}

void WgtFavSinger::playList()
{
    // An invalid index makes playback start at position 0.
    playList(QModelIndex());
}

void WgtFavSinger::playList(const QModelIndex &index)
{
    g_guarded("void __thiscall WgtFavSinger::playList(const class QModelIndex &)", [&] {
        const _tag_favgroupinfo_ *singer = singerInHand(selectedSinger());
        if (!singer || !g_takeBusyGuard())
            return;
        // The singer's last song first.
        QStringList texts;
        // Example: songs [s1, s2, s3] with s2 deleted play as s3, s1.
        for (auto song = singer->songs.crbegin(); song != singer->songs.crend(); ++song) {
            if (!(*song)->bDeleted)
                texts << FavSongActions::playText(**song);
        }
        // The start position is the index's row, or 0 for an invalid index such as the one from
        // the parameterless overload.
        FavSongActions::play(texts, index.isValid() ? index.row() : 0);
    });
}

void WgtFavSinger::playListSongs()
{
    g_guarded("void __thiscall WgtFavSinger::playListSongs(void)", [&] {
        const QList<_tag_favsonginfo_ *> songs = selectedSongs();
        // An empty selection returns before the busy guard is taken.
        if (songs.isEmpty() || !g_takeBusyGuard())
            return;
        QStringList texts;
        for (const _tag_favsonginfo_ *song : songs)
            texts << FavSongActions::playText(*song);
        FavSongActions::play(texts, 0);
    });
}

void WgtFavSinger::downTheSongs()
{
    g_guarded("void __thiscall WgtFavSinger::downTheSongs(void)", [&] {
        const QList<_tag_favsonginfo_ *> songs = selectedSongs();
        if (!songs.isEmpty())
            FavSongActions::download(songs);
    });
}

void WgtFavSinger::downList()
{
    g_guarded("void __thiscall WgtFavSinger::downList(void)", [&] {
        // The singer's whole songs list is passed as held.
        if (const _tag_favgroupinfo_ *singer = selectedSinger())
            FavSongActions::download(singer->songs);
    });
}

void WgtFavSinger::onAcLiuLanBenDiWenJian()
{
    g_guarded("void __thiscall WgtFavSinger::onAcLiuLanBenDiWenJian(void)", [&] {
        // Acts on the song view's current index, not on the selection.
        if (const _tag_favsonginfo_ *song = g_rowRecord<_tag_favsonginfo_>(m_pane.view->currentIndex()))
            FavSongActions::browseDownloaded(*song);
    });
}
