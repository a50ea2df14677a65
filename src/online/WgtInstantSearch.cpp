/*
 * Shows instant search results in a pop-up under the search box: local songs matched by an
 * InstantSearchMatcher over the songs the host visits, and online songs, singers and albums read
 * from an XML answer. search resets the counts, aborts picture downloads, runs the local match
 * (which shows or hides the pop-up) and then sends a net request tagged with a ticket.
 * searchNetResponse accepts an answer only for a live ticket whose keyword is still current, and
 * loadXml then fills fixed slots and fetches pictures through the pop-up's own network manager,
 * whose replies fill the slots carrying the same id. prepare lists the host's songs into a queue
 * that warmSlice feeds to the matcher in timed slices. activate turns a click on a row kind and
 * index into a call on the host.
 */
#include "online/WgtInstantSearch.h"

#include "online/OnlineLog.h"
#include "platform/BoundedAnswer.h"
#include "platform/XmlAnswer.h"
#include "services/core/DailyLog.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"
#include "shell/kvrPixmap.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTime>
#include <QWindow>

#include <atomic>

namespace {

// Ticket ids are unique in the process, so an answer never finds another pop-up's ticket.
quintptr nextTicketId()
{
    // The counter starts at 0 and is pre-incremented, so the first ticket is 1; the atomic keeps
    // ids distinct even when called from several threads.
    static std::atomic<quintptr> last{0};
    return ++last;
}

QString timeText()
{
    // Only minutes, seconds and milliseconds are shown (for example "07:42.315"), which is enough
    // to time a request against its answer in the debug lines.
    return QTime::currentTime().toString(QStringLiteral("mm:ss.zzz"));
}

// An id field is read only as plain text, every other field only as CDATA; anything else reads
// as empty.
QString field(const QDomElement &parent, const char *name, bool idField)
{
    // A missing element yields a null node, which is neither text nor CDATA, so it reads as empty.
    // QDom counts CDATA as text, so the id check has to exclude CDATA explicitly. For example,
    // <mid>12</mid> gives "12", but <mname>x</mname> gives empty.
    const QDomNode first = parent.firstChildElement(QLatin1String(name)).firstChild();
    if (idField ? first.isText() && !first.isCDATASection() : first.isCDATASection())
        return first.nodeValue();
    return QString();
}

bool isPictureFile(const QString &url)
{
    const QUrl parsed(url);
    // Only http and https addresses are accepted as pictures.
    if (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))
        return false;
    const QString name = parsed.fileName();
    for (const char *ext : {".jpg", ".gif", ".png"}) {
        if (name.contains(QLatin1String(ext), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// Feeds the host's songs to the matcher (or only warms its keys).
class WgtInstantSearch::LocalVisitor : public InstantSearchVisitor
{
public:
    LocalVisitor(InstantSearchMatcher &matcher, bool warmOnly)
        : m_matcher(matcher)
        , m_bWarmOnly(warmOnly)
    {
    }
    void song(InstantSearchSource source, int outer, int inner, const void *record, const QString &title,
              const QString &singer) override
    {
        // Warming only prepares the matcher's keys for a song; offering also lets the song become
        // a hit of the current search.
        if (m_bWarmOnly)
            m_matcher.warm(record, title, singer);
        else
            m_matcher.offer(source, outer, inner, record, title, singer);
    }

private:
    InstantSearchMatcher &m_matcher;
    bool m_bWarmOnly;
};

WgtInstantSearch::WgtInstantSearch(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_pPictureManager(std::make_unique<QNetworkAccessManager>())
{
    setObjectName(QStringLiteral("WgtInstantSearch"));
    setFocusPolicy(Qt::NoFocus);
    // Typing goes on in the search box while the pop-up appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(kWidth, 33);
    resize(kWidth, 33);
    installEventFilter(this);

    m_brushHover = QBrush(QColor(91, 153, 28));
    m_brushHeader = QBrush(QColor(237, 237, 237));
    m_brushLabel = QBrush(QColor(248, 248, 248));
    m_brushRows = QBrush(Qt::white);
    m_penSeparator = QPen(QColor(222, 222, 222));
    m_penText = QPen(QColor(100, 100, 100));
    m_penBorder = QPen(QColor(126, 126, 126));
    // At the screen's density: on a screen at twice the scale the pictures stay as sharp as the text.
    m_pixNoAlbum = kvrPixmap(QStringLiteral(":/qss/debug/images/btnimage/tp/noAlbumPic.png"));
    m_pixNoSinger = kvrPixmap(QStringLiteral(":/qss/debug/images/btnimage/tp/noSingerPic.png"));
    m_pixLocalHeader = kvrPixmap(QStringLiteral(":/qss/debug/images/btnimage/else/listSearch.png"));
    m_pixOnlineHeader = kvrPixmap(QStringLiteral(":/qss/debug/images/btnimage/else/yuekuSearch.png"));

    connect(m_pPictureManager.get(), &QNetworkAccessManager::finished, this,
            &WgtInstantSearch::onReplyFinished);
    // With a zero interval, a running timer fires on every idle turn of the event loop, so warming
    // proceeds between input and paint events.
    m_warmTimer.setInterval(0);
    connect(&m_warmTimer, &QTimer::timeout, this, &WgtInstantSearch::warmSlice);
}

WgtInstantSearch::~WgtInstantSearch()
{
    // Replies still running would report to a pop-up that is gone.
    disconnect(m_pPictureManager.get(), nullptr, this, nullptr);
}

void WgtInstantSearch::search(const QString &text)
{
    g_guarded("void __thiscall WgtInstantSearch::search(class QString)", [&] {
        // The keyword is trimmed here because searchNetResponse compares it with each ticket's
        // keyword; for example, "  abc " and "abc" count as the same search.
        m_sKeyword = text.trimmed();
        // Zeroing the online counts right away means activate rejects rows of the previous answer
        // while the new one is pending.
        m_nSongCount = m_nSingerCount = m_nAlbumCount = 0;
        abortPictures();
        // The local search runs first and shows or hides the pop-up; the net answer arrives later
        // and can show it again.
        searchLocalList();
        searchNet();
    });
}

void WgtInstantSearch::clearSearch()
{
    m_sKeyword.clear();
    // Dropping the tickets makes every answer still on its way unmatched, so searchNetResponse
    // discards it.
    m_tickets.clear();
    abortPictures();
    hide();
}

void WgtInstantSearch::prepare()
{
    g_guarded("void __thiscall WgtInstantSearch::prepare(void)", [&] {
        if (!m_pHost)
            return;
        // Listing the songs only copies shared strings; the pinyin is what costs.
        struct Lister : InstantSearchVisitor
        {
            QList<WarmSong> &songs;
            explicit Lister(QList<WarmSong> &list)
                : songs(list)
            {
            }
            void song(InstantSearchSource, int, int, const void *record, const QString &title,
                      const QString &singer) override
            {
                songs.append({record, title, singer});
            }
        };
        // A second prepare while warming is under way drops the rest of the old queue and starts
        // again from the first song.
        m_warmQueue.clear();
        m_nWarmNext = 0;
        Lister lister(m_warmQueue);
        m_pHost->visitSongs(lister);
        if (!m_warmQueue.isEmpty())
            m_warmTimer.start();
    });
}

void WgtInstantSearch::warmSlice()
{
    // A few milliseconds per turn of the event loop keeps typing and painting smooth.
    constexpr qint64 kSliceNs = 4'000'000;
    QElapsedTimer clock;
    clock.start();
    while (m_nWarmNext < m_warmQueue.size()) {
        const WarmSong &song = m_warmQueue.at(m_nWarmNext++);
        m_matcher.warm(song.record, song.title, song.singer);
        // The clock is read only after every 64th song (at 64, 128, and so on). Returning leaves
        // the timer running, so the next turn continues from m_nWarmNext.
        if ((m_nWarmNext & 63) == 0 && clock.nsecsElapsed() > kSliceNs)
            return;
    }
    // The queue is fully warmed, so the timer stops and the listed strings are released.
    m_warmTimer.stop();
    m_warmQueue.clear();
    m_nWarmNext = 0;
}

void WgtInstantSearch::searchLocalList()
{
    g_guarded("void __thiscall WgtInstantSearch::searchLocalList(void)", [&] {
        // These three lists are rebuilt together, and each display row has one entry in each of
        // them.
        m_slDisplayTexts.clear();
        m_listDisplayHit.clear();
        m_listDisplayIndex.clear();
        // The matcher must receive begin, then every offer, then end before hits() holds this
        // keyword's results.
        m_matcher.begin(m_sKeyword);
        if (m_pHost) {
            LocalVisitor visitor(m_matcher, false);
            m_pHost->visitSongs(visitor);
        }
        m_matcher.end();
        const QList<InstantSearchMatcher::Hit> &hits = m_matcher.hits();
        // The check avoids building each packed string when debug output is off.
        if (lcOnline().isDebugEnabled()) {
            for (const InstantSearchMatcher::Hit &hit : hits)
                qCDebug(lcOnline) << "--------------dataList s:" << hit.packed();
        }

        // One display row per distinct text: the same song in the play list and in a folder
        // shows once, as the play list's.
        QSet<QString> seen;
        seen.reserve(hits.size());
        // The first hit with a given text wins. For example, hit texts A, B, A, C give texts [A,
        // B, C], indexes [0, 1, 2] and hit indexes [0, 1, 3].
        for (qsizetype i = 0; i < hits.size(); ++i) {
            const QString &text = hits.at(i).text;
            if (seen.contains(text))
                continue;
            seen.insert(text);
            m_listDisplayIndex.append(int(m_slDisplayTexts.size()));
            m_slDisplayTexts.append(text);
            m_listDisplayHit.append(int(i));
        }

        // With no local hits the pop-up hides even while a net request is pending; loadXml shows
        // it again if the answer has rows.
        if (!hits.isEmpty())
            showResults(Qt::OtherFocusReason);
        else
            hide();
    });
}

// Unlike displayHits, this lists every hit, repeats included.
QStringList WgtInstantSearch::localHits() const
{
    QStringList packed;
    for (const InstantSearchMatcher::Hit &hit : m_matcher.hits())
        packed << hit.packed();
    return packed;
}

QStringList WgtInstantSearch::displayHits() const
{
    QStringList packed;
    for (int i : m_listDisplayHit)
        packed << m_matcher.hits().at(i).packed();
    return packed;
}

void WgtInstantSearch::searchNet()
{
    g_guarded("void __thiscall WgtInstantSearch::searchNet(void)", [&] {
        // Without the handler no request is sent and no ticket is kept.
        if (!g_phttpHandler)
            return;
        const quintptr id = nextTicketId();
        // The ticket records the keyword as it was when sent; its id goes out as the request's
        // user data and comes back with the answer.
        m_tickets.insert(id, SearchTicket{m_sKeyword});
        const QUrl url = ServiceUrl(g_endpoints().instantSearch).value(m_sKeyword).toUrl();
        qCDebug(lcOnline) << "发送搜索请求: " + url.toString() + QStringLiteral("\n ") + timeText();
        g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_NETSEARCHV08, id);
    });
}

void WgtInstantSearch::searchNetResponse(const QString &s, int nType, quintptr uUserData)
{
    g_guarded("void __thiscall WgtInstantSearch::searchNetResponse(class QString,int,unsigned int)", [&] {
        if (nType != HTTPREQUEST_TYPE_NETSEARCHV08)
            return;
        const auto found = m_tickets.constFind(uUserData);
        if (found == m_tickets.constEnd())
            return; // not a request of this pop-up
        const SearchTicket ticket = found.value();
        // The ticket is erased before any later check, so each ticket accepts at most one answer,
        // and dropped answers leave nothing behind.
        m_tickets.erase(found);
        if (m_bReturnPressed) {
            qCDebug(lcOnline) << "返回按下";
            return;
        }
        if (s.isEmpty()) {
            qCDebug(lcOnline) << "搜索返回信息错误:" + s;
            return;
        }
        // For example, after typing "ab" and then "abc", the answer for "ab" ends here, because
        // the keyword is now "abc".
        if (ticket.keyword != m_sKeyword) {
            qCDebug(lcOnline) << "end HTTPREQUEST_TYPE_NETSEARCHV08: 想要的 " + m_sKeyword + "returned_ " +
                                     ticket.keyword + timeText();
            return;
        }
        qCDebug(lcOnline) << "搜索正确结束:" + m_sKeyword + "，准备加载XML";
        loadXml(s);
    });
}

void WgtInstantSearch::resetPictures()
{
    for (SingerSlot &singer : m_singers)
        singer.picture = QPixmap();
    for (_tag_searchresultinfo_ &album : m_albums)
        album.picture = QPixmap();
}

bool WgtInstantSearch::loadXml(const QString &xml)
{
    // The counts are zeroed before parsing, so XML that fails to parse leaves no online rows; the
    // slots themselves keep their old contents.
    m_nSongCount = m_nSingerCount = m_nAlbumCount = 0;
    QDomDocument document(QStringLiteral("kvr"));
    if (!kvrxml::readXmlDocument(xml, &document)) {
        qCDebug(lcOnline) << "Xml 格式不对！";
        return false;
    }
    // The slots are filled afresh: a field the answer lacks reads as empty rather than as the
    // previous answer's, so no row mixes two results.
    resetPictures();
    abortPictures();
    const QDomElement root = document.documentElement();
    // At most max children are collected; a missing group element gives an empty list.
    const auto children = [&root](const char *group, const char *child, int max) {
        QList<QDomElement> list;
        for (QDomElement e =
                 root.firstChildElement(QLatin1String(group)).firstChildElement(QLatin1String(child));
             !e.isNull() && list.size() < max; e = e.nextSiblingElement(QLatin1String(child)))
            list << e;
        return list;
    };
    int songs = 0;
    for (const QDomElement &e : children("songs", "song", kMaxSongs)) {
        // The cap passed to children keeps each slot index below kMaxSongs, kMaxSingers or
        // kMaxAlbums respectively.
        SongSlot &slot = m_songs[songs++];
        slot =
            SongSlot{field(e, "mid", true), field(e, "mname", false), field(e, "gsname", false), QString()};
    }
    int singers = 0;
    for (const QDomElement &e : children("singers", "singer", kMaxSingers)) {
        SingerSlot &slot = m_singers[singers++];
        slot = SingerSlot{field(e, "gsid", true), field(e, "gsname", false), field(e, "gsurl", false),
                          field(e, "pic", false), QPixmap()};
        // The address is trimmed for the check and the request but stored as received.
        if (isPictureFile(slot.pic.trimmed())) {
            qCDebug(lcOnline) << "----开始请求下载歌手：" + slot.pic;
            // The property name "gsId" is what onReplyFinished reads to find the singer slots for
            // this reply.
            requestPicture(slot.pic.trimmed(), HTTPREQUEST_TYPE_SINGERPIC, "gsId", slot.gsid);
        }
    }
    int albums = 0;
    for (const QDomElement &e : children("albums", "album", kMaxAlbums)) {
        _tag_searchresultinfo_ &slot = m_albums[albums++];
        slot = _tag_searchresultinfo_{field(e, "diyid", true),
                                      field(e, "name", false),
                                      field(e, "gsname", false),
                                      field(e, "albumurl", false),
                                      QString(),
                                      field(e, "pic", false),
                                      QPixmap()};
        if (isPictureFile(slot.pic.trimmed())) {
            qCDebug(lcOnline) << "----开始请求下载专辑：" + slot.pic;
            requestPicture(slot.pic.trimmed(), HTTPREQUEST_TYPE_ALBUMPIC, "zjId", slot.diyid);
        }
    }
    m_nSongCount = songs;
    m_nSingerCount = singers;
    m_nAlbumCount = albums;
    // An answer with no rows returns false and leaves the pop-up as the local search left it.
    if (songs == 0 && singers == 0 && albums == 0)
        return false;
    showResults(Qt::OtherFocusReason);
    return true;
}

void WgtInstantSearch::requestPicture(const QString &url, int nType, const char *idProperty,
                                      const QString &id)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // The 30-second transfer time-out restarts whenever bytes arrive, so only the deadline set
    // below bounds the whole fetch.
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_pPictureManager->get(request);
    // As the client bounds the pictures it fetches: an answer past a picture's size, or one that
    // has not ended by the deadline (bytes now and then keep the transfer time-out away), fails.
    kvrnet::boundAnswer(reply, httpRequestHandler::maxAnswerBytes(nType));
    kvrnet::setDeadline(reply, httpRequestHandler::kDeadlineMs);
    reply->setProperty(idProperty, id);
    // The matching decrement is in onReplyFinished, which runs once for every reply, aborted ones
    // included.
    ++m_nPictureRequests;
}

void WgtInstantSearch::abortPictures()
{
    // Each abort reports at once (onReplyFinished), which counts the request out.
    const auto replies = m_pPictureManager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
}

qint64 WgtInstantSearch::pictureBytesHeld() const
{
    qint64 held = 0;
    const auto replies = m_pPictureManager->findChildren<QNetworkReply *>();
    // The sum includes finished replies that are still waiting for deletion.
    for (const QNetworkReply *reply : replies)
        held += reply->bytesAvailable();
    return held;
}

void WgtInstantSearch::onReplyFinished(QNetworkReply *reply)
{
    g_guarded("void __thiscall WgtInstantSearch::onReplyFinished(class QNetworkReply *)", [&] {
        // deleteLater keeps the reply valid for the rest of this call.
        reply->deleteLater();
        --m_nPictureRequests;
        // Replaced, too large, too late or failed: the slot keeps no picture from it.
        if (reply->error() != QNetworkReply::NoError)
            return;
        const QByteArray body = reply->readAll();
        const QString singerId = reply->property("gsId").toString();
        if (!singerId.isEmpty()) {
            qCDebug(lcOnline) << "----歌手ID:" + singerId;
            // Every slot carrying this id receives the picture, so two rows with the same id both
            // show it.
            for (SingerSlot &singer : m_singers) {
                if (singer.gsid == singerId) {
                    singer.picture.loadFromData(body);
                    update();
                }
            }
        }
        // Album replies carry "zjId" instead; a reply with neither property fills nothing.
        const QString albumId = reply->property("zjId").toString();
        if (!albumId.isEmpty()) {
            qCDebug(lcOnline) << "----专辑ID:" + albumId;
            for (_tag_searchresultinfo_ &album : m_albums) {
                if (album.diyid == albumId) {
                    album.picture.loadFromData(body);
                    update();
                }
            }
        }
    });
}

QPoint WgtInstantSearch::anchor() const
{
    if (!m_pSearchEdit)
        return pos();
    // The anchor is the search box's bottom-left corner in screen coordinates; without a search
    // box, the pop-up's current position is used.
    return m_pSearchEdit->mapToGlobal(QPoint(0, m_pSearchEdit->height()));
}

void WgtInstantSearch::showResults(Qt::FocusReason reason)
{
    layoutResults();
    if (isVisible()) {
        update();
    } else {
        // The replacement count starts again only when the pop-up appears anew, not when its rows
        // are refreshed.
        m_nReplacements = 0;
        // A window manager stacks a window that appears without the focus below the active one,
        // where the main window hid the pop-up: as the search box's window's own, it stays above.
        if (QWidget *owner = m_pSearchEdit ? m_pSearchEdit->window() : nullptr) {
            if (QWindow *ownerHandle = owner->windowHandle()) {
                // winId creates the native window, so windowHandle is not null on the next line.
                winId();
                windowHandle()->setTransientParent(ownerHandle);
            }
        }
        show();
    }
    if (m_pSearchEdit) {
        // Activation and focus go back to the search box's window so that typing continues there.
        m_pSearchEdit->window()->activateWindow();
        m_pSearchEdit->setFocus(reason);
    }
}

void WgtInstantSearch::searchEditFinished()
{
    g_guarded("void __thiscall WgtInstantSearch::searchEditFinished(void)", [&] {
        qCDebug(lcOnline) << "-----------输入关键词完成" << QApplication::focusWidget();
        // When the pop-up is visible, it takes activation and focus so that the next keys reach
        // it.
        if (isVisible()) {
            activateWindow();
            setFocus(Qt::PopupFocusReason);
        }
    });
}

void WgtInstantSearch::activate(int kind, int index)
{
    g_guarded("void __thiscall WgtInstantSearch::activate(int,int)", [&] {
        qCDebug(lcOnline) << "---m_nClickedType:" << kind << "-----m_nClickedIndex:" << index;
        // Kind 0 is a local row, 1 an online song, 2 a singer and 3 an album; any other kind does
        // nothing.
        switch (kind) {
        case 0: {
            if (index < 0 || index >= m_listDisplayHit.size() || !m_pHost)
                return;
            const QString hit = m_matcher.hits().at(m_listDisplayHit.at(index)).packed();
            // With parts p0 to pn, the host receives pn trimmed, p1 and p2 as integers (0 if not
            // numeric) and p0; fewer than four parts calls nothing.
            const QStringList parts = hit.split(InstantSearchMatcher::kHitSeparator);
            if (parts.size() < 4)
                return;
            const QString word = parts.last().trimmed();
            qCDebug(lcOnline) << "---click data:" + hit << "-----sLast:" + word;
            m_pHost->locateSong(word, parts.at(1).toInt(), parts.at(2).toInt(), parts.at(0));
            break;
        }
        case 1:
            if (index >= 0 && index < m_nSongCount && m_pHost) {
                const SongSlot &song = m_songs[index];
                // For example, mid "7", gsname "S" and mname "T" give "7[]S-T[]".
                m_pHost->playOnlineSong(song.mid + QStringLiteral("[]") + song.gsname + QLatin1Char('-') +
                                        song.mname + QStringLiteral("[]"));
            }
            break;
        case 2:
            // Indexes are checked against the current answer's counts, so a click on a row that
            // has since gone calls nothing.
            if (index >= 0 && index < m_nSingerCount && m_pHost)
                m_pHost->openPage(m_singers[index].gsurl);
            break;
        case 3:
            if (index >= 0 && index < m_nAlbumCount && m_pHost)
                m_pHost->openPage(m_albums[index].albumurl);
            break;
        default:
            break;
        }
    });
}
