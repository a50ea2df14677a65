#pragma once

#include "services/net/HttpAnswer.h"

#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;
class QTimer;

// The one client through which the player sends its GET requests to the web service and its
// picture and data hosts (global g_phttpHandler). A sender builds the complete URL
// (ServiceEndpoints + ServiceUrl), picks a request type (RequestTypes.h) and a user value, and
// calls startHttpRequest. When the reply finishes the body is decoded and its type looked up:
//
//  - the client's own route of the type, registered by the constructor, does the client's part
//    and hands the answer on to the owner's route where the type has one: the URL index (0, 16),
//    the online count (25), the log post (26), the singer un-favouring (35), the favourite edits
//    (8 to 12, 29, 31: favResponseSuccessed / favResponseFailed with the edit's operation
//    number), the search and favourite singers (20, 21, 22, 30: signalCommon1), the failure
//    messages of the login and the favourites, the waiting object of 0, 1 and 27, the staleness
//    checks of 1, 6, 7, 13, 14 and 16;
//  - a type without an own route (17, 18, 19) goes straight to its owner's route;
//  - the owner's route is what its owner registered with setRoute (the playback controller for
//    16, the picture caches for 14, 17 to 19, 32, 33, the main window for 2, 3, 6, 7, 13, 15,
//    the song-information answer for 1, and so on). A type without one is dropped with a debug
//    line, so the client works before those owners exist.
//
// The program makes the client as a ServiceClient (services/client), which also creates the
// song-list cover cache and registers the routes served through global pointers (types 0, 14, 17,
// 18, 19, 32, 33); an owner may replace any of them. The client's own routes are never replaced.
//
// User values are carried pointer-wide. Where a user value names a waiting object (types 0 and 1
// with values other than 0 and 1, type 27), it must be a ticket of ObjectTickets; the answer
// reaches the route with HttpAnswer::waiter set, and is dropped when that object is gone.
//
// Redirects are never followed (a 302 is logged and then handled by its error state), and a
// request that receives nothing for the transfer time-out fails instead of waiting forever.
//
// Threads: GUI thread only. Answers are dispatched synchronously inside the finished slot; a
// handler may run a modal loop or wait with event processing, so another answer can be
// dispatched while one is still being handled (each reply's state is taken out of the tables
// before its handler runs).
class httpRequestHandler : public QObject
{
    Q_OBJECT
public:
    using AnswerFn = std::function<void(const HttpAnswer &)>;
    using WantedFn = std::function<bool(const HttpAnswer &)>;

    explicit httpRequestHandler(QObject *parent = nullptr);
    ~httpRequestHandler() override;

    // Sends one GET. Every outcome arrives later through the dispatch. Once closed, nothing is
    // sent and nothing arrives.
    void startHttpRequest(const QUrl &url, int nType, quintptr uUserData);

    // The program quits: every request in flight is abandoned without its answer or failure
    // reaching anyone, the URL-index refresh stops, and later requests are dropped. The quit
    // waits for its reports with event processing; an answer handled then could start new work
    // inside that wait (a refused song's pause and the next song's request).
    void close();
    bool isClosed() const { return m_bClosed; }

    // Registers the handler of a request type, replacing an earlier one. The route lives as long
    // as receiver does. onAnswer takes the answer, and for types 3, 24 and 28 also the failure
    // (with an empty text); onFailure takes the failure of types with an error handler of their
    // own (0, 1, 6, 7, 14, 16, 17, 18, 19, 27, 33). isWanted tells whether an answer is still for
    // what the owner waits for (type 1 failures with user value 1, failures of 6 and 7, types 13,
    // 14, 16); without it every answer is wanted.
    void setRoute(int nType, QObject *receiver, AnswerFn onAnswer, AnswerFn onFailure = {},
                  WantedFn isWanted = {});
    void removeRoute(int nType);

    // The song-information answer and its failure path, handed to the route of type 1.
    void dealwithIDResponse(const QString &xml, quintptr uUserData, const QString &sId);
    void dealwithIDResponseError(quintptr uUserData);

    // How a finished body becomes text: song-information documents ("/html/pxml/") that declare
    // a GB encoding are read with the GB18030 codec, other documents there as local 8-bit text,
    // every other answer as UTF-8.
    static QString decodeBody(const QUrl &url, const QByteArray &body);
    // A favourite list's or a singer's songs (up to kMaxSongListBytes) take longer to decode than
    // the window may wait: the receiver decodes the bytes where it reads them, and the text stays
    // empty.
    static bool decodedByReceiver(int nType);
    // Type 1: the id between the last "/" and the last "." of the URL (empty without "/").
    static QString songIdFromAnswerUrl(const QUrl &url);
    // Type 1 failures: the percent-decoded name after the last "/" without ".xml".
    static QString songIdFromFailedUrl(const QUrl &url);

    // Test seams and tuning.
    void setTransferTimeout(int ms) { m_nTransferTimeoutMs = ms; }
    // The whole answer's time; the transfer time-out above counts only silence.
    void setDeadline(int ms) { m_nDeadlineMs = ms; }
    void setNetListRetryInterval(int ms) { m_nNetListRetryMs = ms; }
    void setUrlIndexRefreshInterval(int ms) { m_nUrlIndexRefreshMs = ms; }
    // An answer larger than its kind's bound fails instead of filling the memory: a picture may
    // take a few megabytes, most answers are documents of a few kilobytes. A favourite list's songs
    // and a singer's songs are long lists by nature, some 250 bytes a song: 16 MiB holds a list of
    // 20,000 songs with long names twice over. Both are read off the window's thread, where what
    // their tree may take is bounded by its nodes (kvrxml::kMaxXmlNodesSongList), not by the text.
    static constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxDocumentBytes = 2 * 1024 * 1024;
    static constexpr qint64 kMaxSongListBytes = 16 * 1024 * 1024;
    // The online count is a number: anything longer is not one, and is not read on.
    static constexpr qint64 kMaxCountBytes = 64;
    static qint64 maxAnswerBytes(int nType);
    static constexpr int kDeadlineMs = 30000;
    // The most an answer brings in one event: the network thread waits while a piece is unread.
    static constexpr qint64 kPieceBytes = 256 * 1024;
    QTimer *urlIndexRefreshTimer() const { return m_pUrlIndexTimer; }
    int requestsInFlight() const { return int(m_replies.size()); }
    QNetworkAccessManager *networkAccessManager() { return &m_nam; }

signals:
    // A favourite edit succeeded / failed; nType is the edit's operation number (FavEditOperation).
    void favResponseSuccessed(const QString &s, int nType, quintptr uUserData);
    void favResponseFailed(int nType, quintptr uUserData);
    // Types 20, 21, 22 and 30 with the request type; s is empty when the request failed, and for
    // the types decodedByReceiver, whose body is the bytes as they came (empty on failure).
    void signalCommon1(const QString &s, int nType, quintptr uUserData, const QByteArray &body);

private slots:
    void netReplyRead(QNetworkReply *reply);
    void netReplyFinished(QNetworkReply *reply);

private:
    struct Route
    {
        QPointer<QObject> receiver;
        AnswerFn onAnswer;
        AnswerFn onFailure;
        WantedFn isWanted;
    };

    // The client's own part of a request type: what it does itself with the answer or the
    // failure, and whether and how it hands them on to the owner's route. An empty step drops
    // that side.
    using StepFn = std::function<void(HttpAnswer &)>;
    struct OwnRoute
    {
        StepFn onAnswer;
        StepFn onFailure;
    };

    void dispatch(HttpAnswer &answer, bool failure);
    void setOwnRoute(int nType, StepFn onAnswer, StepFn onFailure);
    void registerOwnRoutes();
    const Route *route(int nType);
    bool isWanted(int nType, const HttpAnswer &answer);
    bool deliver(int nType, const HttpAnswer &answer, bool failure);
    bool resolveWaiter(HttpAnswer &answer);
    void deliverSongInfo(HttpAnswer &answer, bool failure);
    void forget(QNetworkReply *reply);

    QHash<QNetworkReply *, QByteArray> m_replies; // in flight, with the body so far
    QNetworkAccessManager m_nam;
    QHash<int, OwnRoute> m_ownRoutes; // filled once by the constructor
    QHash<int, Route> m_routes;
    QTimer *m_pUrlIndexTimer = nullptr;
    int m_nTransferTimeoutMs = 30000;
    int m_nDeadlineMs = kDeadlineMs;
    int m_nNetListRetryMs = 120000;
    int m_nUrlIndexRefreshMs = 14400000;
    bool m_bClosed = false;
};

// The one web-service client, created by the main window's constructor.
extern httpRequestHandler *g_phttpHandler;
