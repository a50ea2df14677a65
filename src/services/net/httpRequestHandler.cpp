/*
 * Sends the client's GET requests and routes each finished answer by its request type.
 * startHttpRequest tags a request with its type and a user-data value, and the body is gathered
 * piece by piece into m_replies. On finish the reply is removed, success is judged, the text is
 * decoded and dispatch is called. dispatch hands the answer to an own route when the type has one;
 * that route may log, update shared globals, check isWanted or resolve a ticket before delivering.
 * Otherwise the answer goes straight to the receiver's route set with setRoute. close stops all
 * traffic for the quit.
 */
#include "services/net/httpRequestHandler.h"

#include "platform/BoundedAnswer.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/core/SettingsKeys.h"
#include "services/net/ObjectTickets.h"
#include "services/net/RequestTypes.h"
#include "services/seams/MainWindowSeam.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

httpRequestHandler *g_phttpHandler = nullptr;

namespace {

// The request type and the user data travel as request attributes, so every later stage reads them
// back from reply->request() instead of keeping a side table.
constexpr auto kTypeAttribute = QNetworkRequest::User;
constexpr auto kUserDataAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);

// The favourite edits: the operation number their signals carry and the line a failure logs.
struct FavEdit
{
    HttpRequestType type;
    FavEditOperation operation;
    const char *failureLine;
};
// Each row gives one type a success route that emits favResponseSuccessed and a failure route that
// emits favResponseFailed, both with the row's operation; a new favourite edit needs only a new
// row here.
constexpr FavEdit kFavEdits[] = {
    {HTTPREQUEST_TYPE_DELFAVLIST, FAVOP_DEL_LIST, "del favlist response error"},
    {HTTPREQUEST_TYPE_DELFAVLISTSONG, FAVOP_DEL_SONGS, "del favlistsong response error"},
    {HTTPREQUEST_TYPE_ADDFAVLIST, FAVOP_CREATE_LIST, "add favlist response error"},
    {HTTPREQUEST_TYPE_ADDFAVLISTSONG, FAVOP_ADD_SONG, "add favlistsong response error"},
    {HTTPREQUEST_TYPE_RENFAVLIST, FAVOP_RENAME_LIST, "ren favlist response error"},
    {HTTPREQUEST_TYPE_ADDFAVLISTSONGS, FAVOP_ADD_SONGS, "add favlistsongs response error"},
    {HTTPREQUEST_TYPE_MOVEFAVLISTSONGS, FAVOP_MOVE_SONGS, "move favlistsongs response error"},
};

// The search and favourite-singer answers, shared by one signal.
constexpr HttpRequestType kCommonAnswers[] = {HTTPREQUEST_TYPE_NETSEARCHV08, HTTPREQUEST_TYPE_FAVSINGER,
                                              HTTPREQUEST_TYPE_SINGERSONG, HTTPREQUEST_TYPE_ADDFAVSINGER};

// The encoded form is decoded in one go, so escapes in the path come back as their characters; the
// picture routes and the failed-song-id route use this readable form.
QString percentDecoded(const QUrl &url)
{
    return QUrl::fromPercentEncoding(url.toEncoded());
}

// The client's own routes log under one name: they run from the dispatch, not from a function
// of their own.
QDebug answerLog()
{
    return QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC).debug(lcNet()).noquote()
           << "httpRequestHandler answer:";
}

QDebug failureLog()
{
    return QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC).debug(lcNet()).noquote()
           << "httpRequestHandler failure:";
}

} // namespace

// Own routes are fixed at construction; receivers add theirs later with setRoute.
httpRequestHandler::httpRequestHandler(QObject *parent)
    : QObject(parent)
{
    registerOwnRoutes();
}

httpRequestHandler::~httpRequestHandler()
{
    // The manager aborts its replies when it goes; their finished signals must not reach this
    // half-destroyed object.
    for (auto it = m_replies.cbegin(); it != m_replies.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    m_replies.clear();
}

void httpRequestHandler::startHttpRequest(const QUrl &url, int nType, quintptr uUserData)
{
    // Once closed, nothing is sent again; the log line drops the query, which can hold a password.
    if (m_bClosed) {
        qCDebug(lcNet).noquote() << "closed for the quit; not sent:" << nType
                                 << url.toString(QUrl::RemoveQuery);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(kTypeAttribute, nType);
    request.setAttribute(kUserDataAttribute, QVariant::fromValue<quintptr>(uUserData));
    // Redirects are not followed here: a 3xx status arrives as the answer itself, which is why the
    // finish handler can see and log a 302.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Zero or less leaves the request's transfer timeout unset.
    if (m_nTransferTimeoutMs > 0)
        request.setTransferTimeout(m_nTransferTimeoutMs);

    QNetworkReply *reply = m_nam.get(request);
    // Taken in pieces as it comes: a fast answer is held back by the network thread, not queued
    // up in the window's event loop, and an announced or gathered size past the kind's bound
    // ends it.
    const qint64 maxBytes = maxAnswerBytes(nType);
    kvrnet::readInPieces(reply, kPieceBytes);
    kvrnet::boundAnswer(reply, maxBytes);
    kvrnet::setDeadline(reply, m_nDeadlineMs);
    // The empty buffer goes in before the signals are connected, so the first readyRead already
    // finds its entry.
    m_replies.insert(reply, QByteArray());
    connect(reply, &QNetworkReply::readyRead, this, [this, reply]() { netReplyRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { netReplyFinished(reply); });
}

void httpRequestHandler::close()
{
    m_bClosed = true;
    if (m_pUrlIndexTimer)
        m_pUrlIndexTimer->stop();
    // A copy of the keys: forget removes entries from m_replies while the loop runs.
    const QList<QNetworkReply *> replies = m_replies.keys();
    for (QNetworkReply *reply : replies) {
        // Forgotten first: the abort's finished signal then reaches no one.
        forget(reply);
        reply->abort();
    }
    qCDebug(lcNet).noquote() << "closed for the quit;" << replies.size() << "requests abandoned";
}

void httpRequestHandler::netReplyRead(QNetworkReply *reply)
{
    const auto found = m_replies.find(reply);
    // A reply already forgotten, whether closed or finished, has no buffer; its late pieces are
    // ignored.
    if (found == m_replies.end())
        return;
    const int nType = reply->request().attribute(kTypeAttribute).toInt();
    // The table's buffer is passed by reference, so the pieces accumulate in place under the
    // type's bound.
    kvrnet::takePiece(reply, found.value(), maxAnswerBytes(nType));
}

// The bound follows the request type: pictures, the online count and the two song lists have their
// own bounds, and every other type gets the document bound.
qint64 httpRequestHandler::maxAnswerBytes(int nType)
{
    switch (nType) {
    case HTTPREQUEST_TYPE_ALBUMPIC:
    case HTTPREQUEST_TYPE_SINGERPIC:
    case HTTPREQUEST_TYPE_USERPIC:
    case HTTPREQUEST_TYPE_GEDANPIC:
    case HTTPREQUEST_TYPE_SINGERBIGIMAGEDATA:
        return kMaxPictureBytes;
    case HTTPREQUEST_TYPE_ONLINECOUNT:
        return kMaxCountBytes;
    case HTTPREQUEST_TYPE_FAVLIST_DETAIL:
    case HTTPREQUEST_TYPE_SINGERSONG:
        return kMaxSongListBytes;
    default:
        return kMaxDocumentBytes;
    }
}

void httpRequestHandler::setRoute(int nType, QObject *receiver, AnswerFn onAnswer, AnswerFn onFailure,
                                  WantedFn isWanted)
{
    // A null receiver registers nothing; a second route for the same type replaces the first, so
    // each type has at most one receiver.
    if (!receiver)
        return;
    m_routes.insert(nType, Route{receiver, std::move(onAnswer), std::move(onFailure), std::move(isWanted)});
}

void httpRequestHandler::removeRoute(int nType)
{
    m_routes.remove(nType);
}

void httpRequestHandler::forget(QNetworkReply *reply)
{
    // The disconnect comes first so no later signal of this reply runs a handler. deleteLater
    // keeps the object readable until control returns to the event loop, and netReplyFinished
    // relies on that when it reads the reply after forgetting it.
    disconnect(reply, nullptr, this, nullptr);
    m_replies.remove(reply);
    reply->deleteLater();
}

void httpRequestHandler::netReplyFinished(QNetworkReply *reply)
{
    const GuardSignature signature =
        "void __thiscall httpRequestHandler::netReplyFinished(class QNetworkReply *)";
    g_guarded(signature, [&] {
        const auto found = m_replies.find(reply);
        if (found == m_replies.end())
            return;
        // The reply leaves the table before any handler runs: a handler that waits with event
        // processing may see other replies finish meanwhile.
        QByteArray body = std::move(found.value());
        const QNetworkRequest request = reply->request();
        // Failure means a network error, or a false from taking the last piece while the reply is
        // still open; the type's bound applies to that piece too.
        const bool failed =
            reply->error() != QNetworkReply::NoError ||
            (reply->isOpen() &&
             !kvrnet::takePiece(reply, body, maxAnswerBytes(request.attribute(kTypeAttribute).toInt())));
        const QVariant typeValue = request.attribute(kTypeAttribute);
        const QVariant userValue = request.attribute(kUserDataAttribute);
        forget(reply);
        // A request without its type or its user data cannot be routed; it is dropped after the
        // reply has been released.
        if (!typeValue.isValid()) {
            qCDebug(lcNet).noquote() << signature << "type invalid";
            return;
        }
        if (!userValue.isValid()) {
            qCDebug(lcNet).noquote() << signature << "nUserData invalid";
            return;
        }

        HttpAnswer answer;
        answer.nType = typeValue.toInt();
        answer.uUserData = userValue.value<quintptr>();
        answer.url = reply->url();
        answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (answer.httpStatus == 302) {
            // Without its query: a login's redirect may carry the password.
            const QUrl target = QUrl::fromEncoded(reply->rawHeader("Location"));
            qCDebug(lcNet).noquote() << signature
                                     << QStringLiteral("-----------------重定向:") +
                                            target.toString(QUrl::RemoveQuery) +
                                            QStringLiteral("------------------");
        }
        if (failed) {
            answer.ok = false;
            answer.errorString = kvrnet::answerError(reply);
            // Qt's error text carries the whole address, and a login's query holds the password.
            QString shown = answer.errorString;
            shown.replace(reply->url().toString(), reply->url().toString(QUrl::RemoveQuery));
            qCDebug(lcNet).noquote() << signature << tr("请求失败: %1 %2.").arg(answer.nType).arg(shown);
            dispatch(answer, true);
        } else {
            answer.ok = true;
            answer.data = body;
            // The two song-list types get no text, because their receivers decode data themselves.
            if (!decodedByReceiver(answer.nType))
                answer.text = decodeBody(answer.url, body);
            dispatch(answer, false);
        }
    });
}

// A route whose receiver reads null has lost its object. It is erased on the spot, so later calls
// find no route and deliver logs the type as unhandled.
const httpRequestHandler::Route *httpRequestHandler::route(int nType)
{
    const auto found = m_routes.constFind(nType);
    if (found == m_routes.constEnd())
        return nullptr;
    if (!found->receiver) {
        m_routes.erase(found);
        return nullptr;
    }
    // The pointer is into m_routes and lasts only until the table changes; deliver copies the
    // handler for that reason.
    return &found.value();
}

bool httpRequestHandler::isWanted(int nType, const HttpAnswer &answer)
{
    const Route *r = route(nType);
    if (!r)
        return false;
    // No route means unwanted; a route without an isWanted test accepts every answer.
    return !r->isWanted || r->isWanted(answer);
}

bool httpRequestHandler::deliver(int nType, const HttpAnswer &answer, bool failure)
{
    const Route *r = route(nType);
    if (!r) {
        qCDebug(lcNet).noquote() << Q_FUNC_INFO << "no handler for request type" << nType;
        return false;
    }
    // A copy: the handler may replace its own route while it runs.
    const AnswerFn handler = failure ? r->onFailure : r->onAnswer;
    // A route may leave either side empty; then that side is not delivered and the call reports
    // false.
    if (!handler)
        return false;
    handler(answer);
    return true;
}

bool httpRequestHandler::resolveWaiter(HttpAnswer &answer)
{
    // The user data is a ticket here; a ticket whose object has gone resolves to null, and the
    // answer is dropped.
    answer.waiter = ObjectTickets::resolve(answer.uUserData);
    if (!answer.waiter) {
        qCDebug(lcNet).noquote() << Q_FUNC_INFO << "the object waiting for request type" << answer.nType
                                 << "is gone; answer dropped";
        return false;
    }
    return true;
}

// Song information obtained outside this handler's own requests enters here. It becomes a
// successful type-ID answer carrying the given id and takes the same delivery as a network answer.
void httpRequestHandler::dealwithIDResponse(const QString &xml, quintptr uUserData, const QString &sId)
{
    HttpAnswer answer;
    answer.nType = HTTPREQUEST_TYPE_ID;
    answer.uUserData = uUserData;
    answer.ok = true;
    answer.text = xml;
    answer.sId = sId;
    deliverSongInfo(answer, false);
}

void httpRequestHandler::dealwithIDResponseError(quintptr uUserData)
{
    HttpAnswer answer;
    answer.nType = HTTPREQUEST_TYPE_ID;
    answer.uUserData = uUserData;
    // Nothing is set beyond the type and the user data, so the receiver sees a failure with no
    // text and no id.
    deliverSongInfo(answer, true);
}

void httpRequestHandler::deliverSongInfo(HttpAnswer &answer, bool failure)
{
    // 0 (lyric lookup) and 1 (the playback engine) are flags; any other value is the ticket of
    // the download that asked.
    if (answer.uUserData > 1 && !resolveWaiter(answer))
        return;
    deliver(HTTPREQUEST_TYPE_ID, answer, failure);
}

void httpRequestHandler::dispatch(HttpAnswer &answer, bool failure)
{
    // Types outside the known range are dropped without a log.
    if (answer.nType < kFirstRequestType || answer.nType > kLastRequestType)
        return;
    const auto own = m_ownRoutes.constFind(answer.nType);
    if (own == m_ownRoutes.constEnd()) {
        // Without an own route, an answer or a failure goes straight to the receiver's route.
        deliver(answer.nType, answer, failure);
        return;
    }
    const StepFn &step = failure ? own->onFailure : own->onAnswer;
    // An empty step, as registered for dropped cases, ends the answer here; a receiver route for
    // that type is then never called.
    if (step)
        step(answer);
}

void httpRequestHandler::setOwnRoute(int nType, StepFn onAnswer, StepFn onFailure)
{
    // Inserting replaces any earlier entry, so a type has one own route.
    m_ownRoutes.insert(nType, OwnRoute{std::move(onAnswer), std::move(onFailure)});
}

void httpRequestHandler::registerOwnRoutes()
{
    // handOn forwards an answer as a success; dropped is an empty step, which dispatch skips.
    const StepFn handOn = [this](HttpAnswer &a) { deliver(a.nType, a, false); };
    const StepFn dropped;
    // A failure that is only logged.
    const auto logged = [](const char *line) -> StepFn {
        return [line](HttpAnswer &) { failureLog() << line; };
    };

    setOwnRoute(
        HTTPREQUEST_TYPE_MAINURL,
        [this](HttpAnswer &a) {
            answerLog() << a.text;
            // The index text becomes the shared main address, and the flag marks it usable.
            g_sMainUrl = a.text;
            g_bMainUrlOk = true;
            // 1: the start-up request, which keeps the index fresh from then on; a ticket: the
            // download that waits for it.
            if (a.uUserData == 1) {
                // The refresh timer is created only once; later start-up answers leave it running
                // at its first interval.
                if (!m_pUrlIndexTimer) {
                    m_pUrlIndexTimer = new QTimer(this);
                    connect(m_pUrlIndexTimer, &QTimer::timeout, this,
                            []() { g_mainWindowSeam()->updatePreURL(); });
                    m_pUrlIndexTimer->start(m_nUrlIndexRefreshMs);
                }
            } else if (a.uUserData != 0 && resolveWaiter(a)) {
                deliver(a.nType, a, false);
            }
        },
        [this](HttpAnswer &a) {
            // User data 0 waits for nothing, so its failure changes nothing, not even the flag.
            if (a.uUserData == 0)
                return;
            g_bMainUrlOk = false;
            if (a.uUserData != 1 && resolveWaiter(a))
                deliver(a.nType, a, true);
        });

    setOwnRoute(
        HTTPREQUEST_TYPE_ID,
        [this](HttpAnswer &a) {
            // The id is the last path segment without its extension: ".../2/12345.xml" gives
            // "12345".
            a.sId = songIdFromAnswerUrl(a.url);
            deliverSongInfo(a, false);
        },
        [this](HttpAnswer &a) {
            // The failed address is percent-decoded, and its last segment loses its final four
            // characters, the ".xml".
            a.sId = songIdFromFailedUrl(a.url);
            // The playback engine's failure counts only for the song that is still current.
            if (a.uUserData == 1 && !isWanted(a.nType, a)) {
                failureLog() << "song information failed for a song that is no longer current:" << a.sId;
                return;
            }
            deliverSongInfo(a, true);
        });

    setOwnRoute(HTTPREQUEST_TYPE_LRC, handOn, logged("lrc response error"));
    setOwnRoute(HTTPREQUEST_TYPE_LRCREQ, handOn, logged("lrc response error"));

    // The login's owner gets its failure as an answer with an empty text.
    setOwnRoute(HTTPREQUEST_TYPE_LOGIN, handOn, [this](HttpAnswer &a) {
        deliver(a.nType, a, false);
        g_mainWindowSeam()->execMessageBox(QString(), QStringLiteral("因网络问题，登录失败，请稍后重试"), 2);
        failureLog() << "login response error";
    });

    setOwnRoute(HTTPREQUEST_TYPE_REG, dropped, [](HttpAnswer &) {
        g_mainWindowSeam()->execMessageBox(QString(), QStringLiteral("因网络问题，注册失败，请稍后重试"), 2);
        failureLog() << "reg response error";
    });

    setOwnRoute(HTTPREQUEST_TYPE_NETLIST, dropped, [this](HttpAnswer &) {
        g_mainWindowSeam()->execMessageBox(
            QString(), QStringLiteral("因网络问题，获取随便听听列表失败，2分钟后将自动重新获取"), 1);
        // The retry fires once after m_nNetListRetryMs; because this object is its context, it
        // does not fire after the handler is destroyed.
        QTimer::singleShot(m_nNetListRetryMs, this, []() { g_mainWindowSeam()->retryRequestNetList(); });
        failureLog() << "netlist response error";
    });

    // The lists' owner ends a failed sync (keeping the lists it shows, enabling the sync button
    // and telling the user) and tells (isWanted) whether a failure still belongs to the sync it
    // waits for: the first failure of a sync ends it, so the other requests of that sync, and
    // those of an older sync, fail without a stack of identical boxes.
    const auto favListFailed = [this](const char *line) -> StepFn {
        return [this, line](HttpAnswer &a) {
            // With no route, the failure still goes on to deliver, which logs it as unhandled;
            // only a route that reports the failure as no longer wanted stops it here.
            if (route(a.nType) && !isWanted(a.nType, a)) {
                failureLog() << line << "(sync already ended)";
                return;
            }
            failureLog() << line;
            deliver(a.nType, a, true);
        };
    };
    setOwnRoute(
        HTTPREQUEST_TYPE_FAVLIST,
        [this](HttpAnswer &a) {
            deliver(a.nType, a, false);
            answerLog() << "-----g_mainWindow->dealwithFavListResponse(s):" << a.text
                        << "------------------end";
        },
        favListFailed("favlist response error"));
    setOwnRoute(HTTPREQUEST_TYPE_FAVLIST_DETAIL, handOn, favListFailed("favlistdetail response error"));

    for (const FavEdit &edit : kFavEdits) {
        setOwnRoute(
            edit.type,
            [this, edit](HttpAnswer &a) {
                answerLog() << a.text;
                emit favResponseSuccessed(a.text, edit.operation, a.uUserData);
            },
            [this, edit](HttpAnswer &a) {
                emit favResponseFailed(edit.operation, a.uUserData);
                failureLog() << edit.failureLine;
                // Only a failed list creation also clears bChuangJianGeDan.
                if (edit.type == HTTPREQUEST_TYPE_ADDFAVLIST)
                    bChuangJianGeDan = false;
            });
    }

    // An answer that its owner no longer waits for (isWanted) is dropped.
    setOwnRoute(
        HTTPREQUEST_TYPE_SEARCHCOMPLETE,
        [this](HttpAnswer &a) {
            // The text is decoded again from the raw bytes with the local 8-bit code, replacing
            // the text that decodeBody gave.
            a.text = QString::fromLocal8Bit(a.data);
            if (isWanted(a.nType, a))
                deliver(a.nType, a, false);
            answerLog() << "search complete response ok";
        },
        logged("search complete response error"));

    setOwnRoute(
        HTTPREQUEST_TYPE_ALBUMPIC,
        [this](HttpAnswer &a) {
            // The picture is tagged with its readable request address; a failure is delivered
            // whether it is wanted or not.
            a.sPicUrl = percentDecoded(a.url);
            if (isWanted(a.nType, a))
                deliver(a.nType, a, false);
            answerLog() << "album pic response ok";
        },
        [this](HttpAnswer &a) {
            failureLog() << "album pic response error";
            a.sPicUrl = percentDecoded(a.url);
            deliver(a.nType, a, true);
        });

    setOwnRoute(
        HTTPREQUEST_TYPE_ADCONFIG,
        [this](HttpAnswer &a) {
            deliver(a.nType, a, false);
            answerLog() << "ad config response ok";
        },
        logged("ad config response error"));

    // Only the song that is still current may start: a late answer for an earlier song changes
    // nothing, not even the stream address; a late failure does not count as a play error.
    setOwnRoute(
        HTTPREQUEST_TYPE_PLAYMAINURL,
        [this](HttpAnswer &a) {
            if (!isWanted(a.nType, a)) {
                answerLog() << "stream address for a song that is no longer current:" << a.uUserData;
                return;
            }
            answerLog() << a.text;
            g_sMainUrl = a.text;
            g_bMainUrlOk = true;
            deliver(a.nType, a, false);
        },
        [this](HttpAnswer &a) {
            if (!isWanted(a.nType, a)) {
                failureLog() << "stream address failed for a song that is no longer current:" << a.uUserData;
                return;
            }
            // The user data is logged as the song id under today's play-error key.
            SetTodayLog(g_logKey(LogKeys::kPlayError), QString::number(a.uUserData));
            failureLog() << QStringLiteral("播放出现故障-----------歌曲id:") << a.uUserData;
            g_bMainUrlOk = false;
            deliver(a.nType, a, true);
        });

    for (const HttpRequestType type : kCommonAnswers) {
        setOwnRoute(
            type, [this](HttpAnswer &a) { emit signalCommon1(a.text, a.nType, a.uUserData, a.data); },
            [this](HttpAnswer &a) { emit signalCommon1(QString(), a.nType, a.uUserData, QByteArray()); });
    }

    // The navigation's and the radio refill's owners get their failures as answers with an
    // empty text.
    setOwnRoute(HTTPREQUEST_TYPE_NAVIGATE, handOn, [this](HttpAnswer &a) {
        failureLog() << "navigate response error";
        deliver(a.nType, a, false);
    });
    setOwnRoute(
        HTTPREQUEST_TYPE_RADIO,
        [this](HttpAnswer &a) {
            answerLog() << "HTTPREQUEST_TYPE_RADIO response";
            deliver(a.nType, a, false);
        },
        [this](HttpAnswer &a) {
            failureLog() << "HTTPREQUEST_TYPE_RADIO response error";
            deliver(a.nType, a, false);
        });

    setOwnRoute(
        HTTPREQUEST_TYPE_ONLINECOUNT,
        [](HttpAnswer &a) {
            g_guarded("void __thiscall httpRequestHandler::registerOwnRoutes(void)",
                      g_guardNote("---------g_labelCurUserCount 异常"), [&] {
                          g_mainWindowSeam()->setOnlineCount(
                              a.text + QStringLiteral("人"),
                              QStringLiteral("<p style='border: 1px solid green; border-radius: "
                                             "2px;white-space:pre'>当前<span "
                                             "style='color:green;'>%1</span>人与您一起听澜韵音乐</p>")
                                  .arg(a.text));
                      });
            answerLog() << "onlinecount response:" << a.text;
        },
        logged("onlinecount response error"));

    // Either way the log post is no longer pending.
    setOwnRoute(
        HTTPREQUEST_TYPE_LOG,
        [](HttpAnswer &a) {
            bool isNumber = false;
            // A numeric negative answer is logged as an error but still counts as done.
            const int code = a.text.toInt(&isNumber);
            answerLog() << (isNumber && code < 0 ? "log response err" : "log response");
            // The pending count is shared under g_mutexLogCount, so both sides decrement it under
            // the lock.
            QMutexLocker locker(&g_mutexLogCount);
            --g_nPendingLogCount;
        },
        [](HttpAnswer &) {
            failureLog() << "log response error";
            QMutexLocker locker(&g_mutexLogCount);
            --g_nPendingLogCount;
        });

    setOwnRoute(
        HTTPREQUEST_TYPE_QQLOGINCHECK,
        [this](HttpAnswer &a) {
            answerLog() << "HTTPREQUEST_TYPE_QQLOGINCHECK response";
            // User data 0 has no waiter; any other value must still resolve as a ticket.
            if (a.uUserData != 0 && resolveWaiter(a))
                deliver(a.nType, a, false);
        },
        [this](HttpAnswer &a) {
            failureLog() << "HTTPREQUEST_TYPE_QQLOGINCHECK response error";
            if (a.uUserData != 0 && resolveWaiter(a))
                deliver(a.nType, a, true);
        });

    setOwnRoute(
        HTTPREQUEST_TYPE_SINGERBIGIMAGES,
        [this](HttpAnswer &a) {
            // An empty list counts as a failure and is only logged.
            if (a.text.isEmpty())
                answerLog() << "singer big images response error";
            else
                deliver(a.nType, a, false);
        },
        logged("singer big images response error"));

    setOwnRoute(
        HTTPREQUEST_TYPE_SINGERBIGIMAGEDATA,
        [this](HttpAnswer &a) {
            a.sPicUrl = percentDecoded(a.url);
            deliver(a.nType, a, false);
        },
        [this](HttpAnswer &a) {
            a.sPicUrl = percentDecoded(a.url);
            deliver(a.nType, a, true);
        });

    // Both sides are empty: answers of this type end in dispatch and never reach a receiver route.
    setOwnRoute(HTTPREQUEST_TYPE_RESERVED34, dropped, dropped);

    setOwnRoute(
        HTTPREQUEST_TYPE_DELFAVSINGER,
        [](HttpAnswer &) {
            // After a successful removal, the favourite list is synced again.
            g_mainWindowSeam()->showHint(QStringLiteral("取消收藏成功"));
            g_mainWindowSeam()->syncFavList();
        },
        [](HttpAnswer &) { g_mainWindowSeam()->showHint(QStringLiteral("因网络问题，取消收藏失败")); });

    // The thumbnails (17, 18, 19) go to their caches as they come: no own route.
}

bool httpRequestHandler::decodedByReceiver(int nType)
{
    // These are the two types that maxAnswerBytes gives the song-list bound; their text stays
    // empty.
    return nType == HTTPREQUEST_TYPE_FAVLIST_DETAIL || nType == HTTPREQUEST_TYPE_SINGERSONG;
}

QString httpRequestHandler::decodeBody(const QUrl &url, const QByteArray &body)
{
    // Only song-information documents may be in a GB code; everything else is read as UTF-8.
    if (!url.toString().contains(QLatin1String("/html/pxml/")))
        return QString::fromUtf8(body);
    // The song-information documents were written for a GB code page and say so in their XML
    // declaration; the program's own 8-bit code (UTF-8 here) would turn them into garbage.
    static const QRegularExpression gbDeclaration(
        QStringLiteral(
            "^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']\\s*(gb2312|gbk|gb18030|gb_2312-80|x-gbk|cp936)"
            "\\s*[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    // The declaration is ASCII, so reading the first 256 bytes as Latin-1 keeps it intact whatever
    // the encoding of the rest.
    const QString head = QString::fromLatin1(body.left(256));
    if (gbDeclaration.match(head).hasMatch()) {
        // GB18030 covers GB2312 and GBK, so one decoder serves every name the pattern accepts;
        // without this decoder, the local 8-bit code is used.
        QStringDecoder gb("GB18030");
        if (gb.isValid())
            return gb.decode(body);
    }
    return QString::fromLocal8Bit(body);
}

QString httpRequestHandler::songIdFromAnswerUrl(const QUrl &url)
{
    const QString text = url.toString();
    // toString keeps percent escapes, unlike the decoded form that the failure path uses.
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    // A dot at or before the last slash belongs to the host or an earlier segment, so the whole
    // last segment is the id.
    if (dot <= slash)
        return text.mid(slash + 1);
    return text.mid(slash + 1, dot - slash - 1);
}

QString httpRequestHandler::songIdFromFailedUrl(const QUrl &url)
{
    const QString text = percentDecoded(url);
    QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    // A name too short to end in ".xml" gives no id; a text without any slash is taken whole, as
    // lastIndexOf gives -1.
    if (name.size() < 4)
        return QString();
    name.chop(4);
    return name;
}
