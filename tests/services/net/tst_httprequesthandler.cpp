// The web-service client against the fake service: the exact request of every request type and
// of the other service addresses as the service gets it, what every answer and failure reaches
// (handlers, signals, window calls, globals), and bad answers that must end in the failure path
// without a crash.
#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "KvrTry.h"
#include "RecordingSeam.h"

#include "services/client/ServiceClient.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/net/ObjectTickets.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"

#include <QDate>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Where an answer or failure arrived.
struct Delivery
{
    // The recording route's answer or failure handler, or one of the three signals connected in
    // routeEverything.
    QString via; // "answer", "failure", "fav-ok", "fav-fail", "common1"
    // The request type; -1 until it is set.
    int nType = -1;
    // The user value the request was started with. It is kept as quintptr, so tickets and 64-bit
    // values arrive whole.
    quintptr user = 0;
    // The answer as the handler received it; the signal paths fill only text and, for common1,
    // data.
    HttpAnswer answer;
};

// A fixed date, so the check values in the expected targets are stable.
const QDate kDate(2015, 3, 1);
const QString kMember = QStringLiteral("10086");
const QString kRevision = QStringLiteral("2015/03/01 10:00:00");
// kRevision as g_encodeQueryValue escapes it: slash, blank and colon become %2F, %20 and %3A.
const QString kRevisionEncoded = QStringLiteral("2015%2F03%2F01%2010%3A00%3A00");
// A record address above 32 bits, as a 64-bit heap pointer is.
const quintptr kRecord = quintptr(0x7f00deadbeef0010ULL);

} // namespace

class TestHttpRequestHandler : public QObject
{
    Q_OBJECT

private:
    // Registers a recording route for every type; wanted() decides the staleness checks.
    void routeEverything()
    {
        // Every type from kFirstRequestType to kLastRequestType inclusive gets a route owned by
        // m_owner; a type outside that range has none.
        for (int type = kFirstRequestType; type <= kLastRequestType; ++type) {
            // The predicate captures this, so it reads m_wanted at call time. Setting m_wanted
            // inside a test changes the staleness answer for requests that are already running.
            m_client->setRoute(
                type, &m_owner,
                [this, type](const HttpAnswer &a) {
                    m_got << Delivery{"answer", type, a.uUserData, a};
                },
                [this, type](const HttpAnswer &a) {
                    m_got << Delivery{"failure", type, a.uUserData, a};
                },
                [this](const HttpAnswer &) { return m_wanted; });
        }
        // Favourite edits arrive through these two signals. Their op is the edit's own number, not
        // the request type: rows 8 to 12 give 3, 1, 2, 0 and 4.
        connect(m_client, &httpRequestHandler::favResponseSuccessed, this,
                [this](const QString &s, int op, quintptr user) {
                    HttpAnswer a;
                    a.text = s;
                    m_got << Delivery{"fav-ok", op, user, a};
                });
        connect(m_client, &httpRequestHandler::favResponseFailed, this, [this](int op, quintptr user) {
            m_got << Delivery{"fav-fail", op, user, {}};
        });
        // The common1 signal carries the text, the type, the user value and the raw body.
        connect(m_client, &httpRequestHandler::signalCommon1, this,
                [this](const QString &s, int type, quintptr user, const QByteArray &body) {
                    HttpAnswer a;
                    a.text = s;
                    a.data = body;
                    m_got << Delivery{"common1", type, user, a};
                });
    }

    // Starts one request and returns only when none is in flight, so every delivery has been
    // recorded. StrictMode parsing of the already-encoded address keeps the escapes exactly as
    // built.
    void send(const QString &url, int type, quintptr user)
    {
        m_client->startHttpRequest(QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode), type, user);
        // The kHangMs bound turns a hang into a failed test.
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_client->requestsInFlight(), 0, kHangMs);
    }

    QString base(FakeHost host) const { return m_fake.baseUrl(host); }

    // What a delivery looked like to its handler: how it arrived and with which prepared fields.
    QString traced(const Delivery &d) const
    {
        // The format is "via type [id=...] [pic=...] [waiter]"; for example, "answer 14
        // pic=${image}/pic/zj/200.jpg".
        QString line = d.via + QLatin1Char(' ') + QString::number(d.nType);
        if (!d.answer.sId.isEmpty())
            line += " id=" + d.answer.sId;
        if (!d.answer.sPicUrl.isEmpty())
            line += " pic=" + QString(d.answer.sPicUrl).replace(base(FakeHost::Image), "${image}");
        // In row 27 the ticket of m_owner gives the answer a waiter.
        if (d.answer.waiter)
            line += " waiter";
        return line;
    }

    // The globals that answers change, as they are before a request.
    struct Globals
    {
        QString mainUrl;
        bool mainUrlOk = false;
        bool creatingList = false;
        int pendingLogs = 0;
    };
    static Globals globalsNow()
    {
        // g_nPendingLogCount is guarded by g_mutexLogCount, so the whole snapshot is taken under
        // that lock.
        QMutexLocker locker(&g_mutexLogCount);
        return Globals{g_sMainUrl, g_bMainUrlOk, bChuangJianGeDan, g_nPendingLogCount};
    }

    // Everything a request caused that can be observed: the handlers and signals it reached (in
    // order), the window's calls, and the globals it changed since m_before.
    QStringList effects() const
    {
        // The order is deliveries first, then window calls, then changed globals, and the expected
        // lists follow it. A handler's place relative to a window call is therefore not checked.
        QStringList out;
        for (const Delivery &d : m_got)
            out << traced(d);
        out << m_seam.calls;
        const Globals now = globalsNow();
        const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
        // Only a global that changed since m_before adds a line.
        if (now.mainUrl != m_before.mainUrl)
            out << "mainUrl=" + QString(now.mainUrl).replace(base(FakeHost::Files), "${files}");
        if (now.mainUrlOk != m_before.mainUrlOk)
            out << "mainUrlOk=" + flag(now.mainUrlOk);
        if (now.creatingList != m_before.creatingList)
            out << "creatingList=" + flag(now.creatingList);
        if (now.pendingLogs != m_before.pendingLogs)
            out << "pendingLogs=" + QString::number(now.pendingLogs);
        return out;
    }

    // Each request type: its address, the request the service must get, and the effects of its
    // answer and of its failure (a 404 page).
    struct Row
    {
        // The type passed to startHttpRequest.
        int type;
        QString url;
        // The fake host that must receive the request; target is its exact path and query.
        FakeHost host;
        QString target;
        // The user value sent; it must come back on every delivery.
        quintptr user;
        // The ordered effects of a normal answer; failed holds those of a 404 page.
        QStringList answered;
        QStringList failed;
    };
    QList<Row> everyType()
    {
        const ServiceEndpoints &e = g_endpoints();
        // The check value for kMember on kDate; the expected targets spell it as c=29226b.
        const QString check = g_getCheckValue(kMember, kDate);
        // Issuing again for the same object returns the same ticket, so row 27 stays the same
        // across calls.
        const quintptr ticket = ObjectTickets::issue(&m_owner);
        QList<Row> rows;
        // Some failures reach the answer handler (types 3, 24 and 28). Types 20 to 22 and 30 reach
        // common1 either way. Types 2, 13, 15, 23, 25 and 32 show no effect on failure, and type
        // 34 shows none at all. Types 0 and 16 fetch the same address, but only 16 calls a
        // handler. Type 26 drops the pending log count from 1 to 0 either way.
        rows
            << Row{0,
                   e.urlIndex,
                   FakeHost::Site,
                   "/sgbox/urlindex.asp",
                   0,
                   {"mainUrl=${files}", "mainUrlOk=true"},
                   {}}
            << Row{1, g_getSongInfoUrl("1001"), FakeHost::Site,       "/html/pxml/1/1001.xml",
                   1, {"answer 1 id=1001"},     {"failure 1 id=1001"}}
            << Row{2,
                   ServiceUrl(e.lyricSearch).value("周杰伦晴天").toString(),
                   FakeHost::Service,
                   "/do/"
                   "apiHandler.ashx?t=GetLrcContent&keyword=%E5%91%A8%E6%9D%B0%E4%BC%A6%E6%99%B4%E5%A4%A9",
                   kRecord,
                   {"answer 2"},
                   {}}
            << Row{3,
                   ServiceUrl(e.login)
                       .value("alice")
                       .add("&d=", "p@ss w&rd")
                       .add("&c=", g_loginCheckValue(kDate))
                       .toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=login&n=alice&d=p%40ss%20w%26rd&c=5e1a4a",
                   0,
                   {"answer 3"},
                   {"answer 3", "box:|因网络问题，登录失败，请稍后重试|2"}}
            << Row{4,
                   e.registrationPage,
                   FakeHost::Account,
                   "/reg/reg.asp",
                   0,
                   {},
                   {"box:|因网络问题，注册失败，请稍后重试|2"}}
            << Row{5,
                   e.netList,
                   FakeHost::Service,
                   "/user/phb_2.xml",
                   0,
                   {},
                   {"box:|因网络问题，获取随便听听列表失败，2分钟后将自动重新获取|1", "retryRequestNetList"}}
            << Row{6,
                   ServiceUrl(e.favLists).value(kMember).toString(),
                   FakeHost::Account,
                   "/api/127.0.0.1/gdlist.asp?t=diy-all&n=10086",
                   0,
                   {"answer 6"},
                   {"failure 6"}}
            << Row{7,
                   ServiceUrl(e.favListDetail).value(kMember).add("&d=", "0").toString(),
                   FakeHost::Account,
                   "/api/127.0.0.1/gdlist.asp?t=diy-gdmusic&n=10086&d=0",
                   1,
                   {"answer 7"},
                   {"failure 7"}}
            << Row{8,
                   ServiceUrl(e.deleteList)
                       .value(kMember)
                       .add("&d=", "17")
                       .add("&c=", check)
                       .add("&r=", kRevision)
                       .toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=diy-del&n=10086&d=17&c=29226b&r=" + kRevisionEncoded,
                   kRecord,
                   {"fav-ok 3"},
                   {"fav-fail 3"}}
            << Row{9,
                   ServiceUrl(e.delSongDefault)
                       .value(kMember)
                       .add("&s=", "1001")
                       .add("&c=", check)
                       .add("&r=", kRevision)
                       .toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=delsong&n=10086&s=1001&c=29226b&r=" + kRevisionEncoded,
                   kRecord,
                   {"fav-ok 1"},
                   {"fav-fail 1"}}
            << Row{10,
                   ServiceUrl(e.createList)
                       .value(kMember)
                       .add("&l=", "摇滚 & 民谣")
                       .add("&c=", check)
                       .add("&r=", kRevision)
                       .toString(),
                   FakeHost::Service,
                   "/do/"
                   "apiHandler.ashx?t=diy-add&n=10086&l=%E6%91%87%E6%BB%9A%20%26%20%E6%B0%91%E8%B0%A3&c="
                   "29226b&r=" +
                       kRevisionEncoded,
                   kRecord,
                   {"fav-ok 2"},
                   {"fav-fail 2", "creatingList=false"}}
            << Row{11,
                   ServiceUrl(e.addSongOwn)
                       .value(kMember)
                       .add("&d=", "17")
                       .add("&q=", "1001")
                       .add("&c=", check)
                       .add("&r=", kRevision)
                       .toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=diy-addsong&n=10086&d=17&q=1001&c=29226b&r=" + kRevisionEncoded,
                   kRecord,
                   {"fav-ok 0"},
                   {"fav-fail 0"}}
            << Row{12,
                   ServiceUrl(e.renameList)
                       .value(kMember)
                       .add("&d=", "17")
                       .add("&l=", "new name")
                       .add("&c=", check)
                       .add("&r=", kRevision)
                       .toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=diy-update&n=10086&d=17&l=new%20name&c=29226b&r=" +
                       kRevisionEncoded,
                   kRecord,
                   {"fav-ok 4"},
                   {"fav-fail 4"}}
            << Row{13,
                   e.serviceApiBase + "/client/ip.ashx",
                   FakeHost::Service,
                   "/client/ip.ashx",
                   5,
                   {"answer 13"},
                   {}}
            << Row{14,
                   e.imageBase + "/pic/zj/200.jpg",
                   FakeHost::Image,
                   "/pic/zj/200.jpg",
                   1001,
                   {"answer 14 pic=${image}/pic/zj/200.jpg"},
                   {"failure 14 pic=${image}/pic/zj/200.jpg"}}
            << Row{15,
                   e.serviceApiBase + "/ad/config.xml",
                   FakeHost::Service,
                   "/ad/config.xml",
                   0,
                   {"answer 15"},
                   {}}
            << Row{16,
                   e.urlIndex,
                   FakeHost::Site,
                   "/sgbox/urlindex.asp",
                   1001,
                   {"answer 16", "mainUrl=${files}", "mainUrlOk=true"},
                   {"failure 16", "mainUrlOk=false"}}
            << Row{17,
                   e.singerThumbBase + "1/10.jpg",
                   FakeHost::Image,
                   "/pic/gstx/1/10.jpg",
                   10,
                   {"answer 17"},
                   {"failure 17"}}
            << Row{18,
                   e.imageBase + "/user/10086.png",
                   FakeHost::Image,
                   "/user/10086.png",
                   10086,
                   {"answer 18"},
                   {"failure 18"}}
            << Row{19,
                   e.imageBase + "/pic/gedan/17.jpg",
                   FakeHost::Image,
                   "/pic/gedan/17.jpg",
                   17,
                   {"answer 19"},
                   {"failure 19"}}
            << Row{20,
                   ServiceUrl(e.instantSearch).value("晴天 jay").toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=diySearch&k=%E6%99%B4%E5%A4%A9%20jay",
                   0,
                   {"common1 20"},
                   {"common1 20"}}
            << Row{21,
                   ServiceUrl(e.favouriteSingers).value(kMember).toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=FavoriteSinger&loginid=10086",
                   0,
                   {"common1 21"},
                   {"common1 21"}}
            << Row{22,
                   ServiceUrl(e.singerSongs).value("10").toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=SingerSong&singerid=10",
                   10,
                   {"common1 22"},
                   {"common1 22"}}
            << Row{23,
                   ServiceUrl(e.lyricSearch).value("AB").toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=GetLrcContent&keyword=AB",
                   kRecord,
                   {"answer 23"},
                   {}}
            << Row{24, e.navigation, FakeHost::Service, "/navtag.xml", 0, {"answer 24"}, {"answer 24"}}
            << Row{25,
                   e.onlineCount,
                   FakeHost::Service,
                   "/do/apihandler.ashx?t=OnlineCount",
                   0,
                   {"onlineCount:1234人|<p style='border: 1px solid green; border-radius: "
                    "2px;white-space:pre'>当前<span "
                    "style='color:green;'>1234</span>人与您一起听澜韵音乐</p>"},
                   {}}
            << Row{26,
                   e.serviceApiBase + "/client/ip.ashx",
                   FakeHost::Service,
                   "/client/ip.ashx",
                   0,
                   {"pendingLogs=0"},
                   {"pendingLogs=0"}}
            << Row{27,
                   ServiceUrl(e.qqLoginCheck).value("k e/y").toString(),
                   FakeHost::Service,
                   "/do/qqloginHandler.ashx?t=islogin&key=k%20e%2Fy",
                   ticket,
                   {"answer 27 waiter"},
                   {"failure 27 waiter"}}
            << Row{28,
                   ServiceUrl(e.moreRadioSongs).value("3").toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=GetMoreFmSongs_new&fmid=3",
                   0,
                   {"answer 28"},
                   {"answer 28"}}
            << Row{29,
                   ServiceUrl(e.addSongsDefault)
                       .value(kMember)
                       .add("&s=", "1001,10000")
                       .add("&c=", check)
                       .add("&r=", kRevision)
                       .toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=addsongs&n=10086&s=1001,10000&c=29226b&r=" + kRevisionEncoded,
                   kRecord,
                   {"fav-ok 5"},
                   {"fav-fail 5"}}
            << Row{30,
                   ServiceUrl(e.addFavouriteSinger)
                       .value("10")
                       .add("&userid=", kMember)
                       .add("&username=", "alice")
                       .toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=AddColl&singerid=10&userid=10086&username=alice",
                   kRecord,
                   {"common1 30"},
                   {"common1 30"}}
            << Row{31,
                   ServiceUrl(e.moveOwnToOwn)
                       .value(kMember)
                       .add("&d=", "18")
                       .add("&dd=", "17")
                       .add("&q=", "1001,10000")
                       .add("&c=", check)
                       .add("&r=", kRevision)
                       .toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=FromDiyToDiyMoveSongs&n=10086&d=18&dd=17&q=1001,10000&c=29226b&r=" +
                       kRevisionEncoded,
                   kRecord,
                   {"fav-ok 6"},
                   {"fav-fail 6"}}
            << Row{32,
                   ServiceUrl(e.singerBigImages).value("10").toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=GetHDSinger&n=10",
                   10,
                   {"answer 32"},
                   {}}
            << Row{33,
                   e.imageBase + "/pic/hd/10_1.jpg",
                   FakeHost::Image,
                   "/pic/hd/10_1.jpg",
                   10,
                   {"answer 33 pic=${image}/pic/hd/10_1.jpg"},
                   {"failure 33 pic=${image}/pic/hd/10_1.jpg"}}
            << Row{34, e.navigation, FakeHost::Service, "/navtag.xml", 0, {}, {}}
            << Row{35,
                   ServiceUrl(e.deleteFavouriteSinger).value(kMember).add("&singerid=", "10").toString(),
                   FakeHost::Service,
                   "/do/apiHandler.ashx?t=DeleteColl&userid=10086&singerid=10",
                   0,
                   {"hint:取消收藏成功", "syncFavList"},
                   {"hint:因网络问题，取消收藏失败"}};
        // The rows run from type 0 to 35; type 36 is sent later as one outside the range.
        return rows;
    }

    // The shared _data of the two per-type tests, naming each row "type N".
    void addTypeRows()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("url");
        // The host is stored as int, so the column needs no registered metatype for FakeHost.
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("target");
        QTest::addColumn<quintptr>("user");
        QTest::addColumn<QStringList>("answered");
        QTest::addColumn<QStringList>("failed");
        const auto rows = everyType();
        for (const Row &row : rows) {
            // Each row is named after its type, so a failing row can be found in the type table.
            QTest::addRow("type %d", row.type) << row.type << row.url << int(row.host) << row.target
                                               << row.user << row.answered << row.failed;
        }
    }

    // Every delivery carries the request's user value; an answer its body, a failure none.
    void checkDeliveries(quintptr user, bool failure)
    {
        // std::as_const keeps the range-for from detaching the implicitly shared list.
        for (const Delivery &d : std::as_const(m_got)) {
            QCOMPARE(d.user, user);
            if (failure)
                QCOMPARE(d.answer.text, QString());
            else
                QVERIFY(!d.answer.text.isEmpty() || !d.answer.data.isEmpty());
        }
    }

private slots:
    void initTestCase()
    {
        // The fake service starts once for the whole class. useFakeService then points the hosts
        // at it, so every g_endpoints() address reaches the fake.
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        // The daily log goes to a temporary directory; answersForAnotherSongChangeNothing reads it
        // there.
        g_sLogDir = m_logs.path();
    }
    void init()
    {
        m_fake.clearFaults();
        // Faults and the request log are cleared, so each test counts only its own requests.
        m_fake.clearRequests();
        m_seam.calls.clear();
        m_got.clear();
        m_wanted = true;
        g_sMainUrl.clear();
        g_bMainUrlOk = false;
        // creatingList starts true, so type 10's failure can show it turning false.
        bChuangJianGeDan = true;
        {
            QMutexLocker locker(&g_mutexLogCount);
            // The pending log count starts at 1, so type 26's reset to 0 shows as a change.
            g_nPendingLogCount = 1;
        }
        // The baseline that effects() compares against.
        m_before = globalsNow();
        // A fresh client for each test, so no routes, timers or requests carry over.
        m_client = new ServiceClient;
        // Only the stall rows wait for the time-out, and set a short one of their own; a request
        // that is answered is never held up this long, however busy the machine.
        m_client->setTransferTimeout(10000);
        // A 50 ms retry interval lets row 5's retryRequestNetList call arrive within the test.
        m_client->setNetListRetryInterval(50);
        // The routes need m_client, so they come after it is made.
        routeEverything();
    }
    void cleanup()
    {
        // Deleting the client ends whatever it still runs. A test that deletes it itself sets the
        // pointer to null, which makes this delete harmless.
        delete m_client;
        m_client = nullptr;
    }

    void everyTypeReachesTheServiceAndItsHandler_data() { addTypeRows(); }
    void everyTypeReachesTheServiceAndItsHandler()
    {
        QFETCH(int, type);
        QFETCH(QString, url);
        QFETCH(int, host);
        QFETCH(QString, target);
        QFETCH(quintptr, user);
        QFETCH(QStringList, answered);
        send(url, type, user);

        // The exact request on the wire.
        const QList<FakeRequest> log = m_fake.requests();
        // Exactly one request arrives: nothing is retried or followed.
        QCOMPARE(log.size(), 1);
        QCOMPARE(int(log.first().host), host);
        QCOMPARE(log.first().method, QByteArray("GET"));
        QCOMPARE(QString::fromUtf8(log.first().target), target);

        // The effects must match exactly and in order.
        QCOMPARE(effects(), answered);
        checkDeliveries(user, false);
    }

    void everyTypeFailsIntoItsFailurePath_data() { addTypeRows(); }
    void everyTypeFailsIntoItsFailurePath()
    {
        QFETCH(int, type);
        QFETCH(QString, url);
        QFETCH(int, host);
        QFETCH(quintptr, user);
        QFETCH(QStringList, failed);
        // Every path on the row's host answers with the 404 page.
        m_fake.setFault(FakeHost(host), "/*",
                        FakeFault::errorStatus(
                            404, "<html><head><title>404</title></head><body>Not Found</body></html>"));
        // The flag is set true and the baseline retaken, so type 16's failure shows as
        // mainUrlOk=false.
        g_bMainUrlOk = true;
        m_before = globalsNow();
        send(url, type, user);
        // The client sends the failed request once; row 5's retry is left to the window call.
        QCOMPARE(m_fake.requestCount(), 1);

        // The comparison polls, because some effects come later, such as row 5's retry after its
        // 50 ms interval.
        KVR_TRY_COMPARE(effects(), failed);
        checkDeliveries(user, true);
    }

    // The addresses that the table above does not send: the other lists' variants of the
    // favourite edits and the pages that the player opens in the browser. The service must know
    // each one as it arrives.
    void theOtherAddressesAreOnesTheServiceKnows_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("target");
        const ServiceEndpoints &e = g_endpoints();
        const QString check = g_getCheckValue(kMember, kDate);
        // Builds the favourite-edit form: member, one key and value, the check value and the
        // revision.
        const auto edit = [&](const QString &endpoint, const char *key, const QString &value) {
            return ServiceUrl(endpoint)
                .value(kMember)
                .add(key, value)
                .add("&c=", check)
                .add("&r=", kRevision)
                .toString();
        };
        const auto service = int(FakeHost::Service);
        const auto account = int(FakeHost::Account);
        // The tail shared by every edit target.
        const QString tail = "&c=29226b&r=" + kRevisionEncoded;
        QTest::newRow("delete songs, own list") << edit(e.delSongOwn, "&s=", "1001") << service
                                                << "/do/apiHandler.ashx?t=diy-delsong&n=10086&s=1001" + tail;
        QTest::newRow("add a song, default list") << edit(e.addSongDefault, "&s=", "1001") << service
                                                  << "/do/apiHandler.ashx?t=addsong&n=10086&s=1001" + tail;
        QTest::newRow("add songs, own list") << edit(e.addSongsOwn, "&d=", "17") << service
                                             << "/do/apiHandler.ashx?t=diy-addsongs&n=10086&d=17" + tail;
        QTest::newRow("move default to own")
            << edit(e.moveDefaultToOwn, "&dd=", "17") << service
            << "/do/apiHandler.ashx?t=FromDefaultToDiyMoveSongs&n=10086&dd=17" + tail;
        QTest::newRow("move own to default")
            << edit(e.moveOwnToDefault, "&d=", "18") << service
            << "/do/apiHandler.ashx?t=FromDiyToDefaultMoveSongs&n=10086&d=18" + tail;
        QTest::newRow("external address") << e.externalAddress << service << "/client/ip.ashx";
        QTest::newRow("web search") << ServiceUrl(e.webSearchPage).value("晴天").toString() << service
                                    << "/search.aspx?keyword=%E6%99%B4%E5%A4%A9";
        QTest::newRow("home") << e.homePage << service << "/index.html";
        QTest::newRow("chart") << e.chartPage << service << "/bang.html";
        QTest::newRow("singers") << e.singerPage << service << "/geshou.html";
        QTest::newRow("categories") << e.categoryPage << service << "/fenlei.html";
        QTest::newRow("topics") << e.topicPage << service << "/zhuanti.html";
        QTest::newRow("forgotten password") << e.forgetPasswordPage << account << "/reg/getpass.asp";
        QTest::newRow("suggestions") << e.suggestionPage << account << "/gbook/?r=ruanjian";
    }
    void theOtherAddressesAreOnesTheServiceKnows()
    {
        QFETCH(QString, url);
        QFETCH(int, host);
        QFETCH(QString, target);
        // The request goes straight through the client's manager, not startHttpRequest, so no
        // route sees it; only the fake's log and the status count.
        QNetworkReply *reply =
            m_client->networkAccessManager()->get(QNetworkRequest(QUrl::fromEncoded(url.toUtf8())));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(kHangMs));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The reply is deleted later, after the reads of its attributes and the fake's log.
        reply->deleteLater();
        const QList<FakeRequest> log = m_fake.requests();
        QCOMPARE(log.size(), 1);
        QCOMPARE(int(log.first().host), host);
        QCOMPARE(QString::fromUtf8(log.first().target), target);
    }

    void transportFaultsEndInTheFailurePath_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("404 page") << "404";
        QTest::newRow("500 page") << "500";
        QTest::newRow("cut inside the headers") << "cut-head";
        QTest::newRow("cut inside the body") << "cut-body";
        QTest::newRow("stall") << "stall";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("endless") << "endless";
        QTest::newRow("drip") << "drip";
    }
    void transportFaultsEndInTheFailurePath()
    {
        QFETCH(QString, fault);
        // Each name maps to a fault; "garbage", the one name not matched, falls to the last
        // branch.
        FakeFault f;
        if (fault == "404")
            f = FakeFault::errorStatus(404, "<html><body>Not Found</body></html>");
        else if (fault == "500")
            f = FakeFault::errorStatus(500, "<html><body>Server Error in '/' Application.</body></html>");
        else if (fault == "cut-head")
            f = FakeFault::cutAfter(20);
        else if (fault == "cut-body")
            f = FakeFault::cutAfter(200);
        else if (fault == "stall")
            f = FakeFault::stall();
        else if (fault == "endless")
            f = FakeFault::endless();
        else
            f = FakeFault::garbage();
        // Only the time-out ends a stall; every request here stalls, so a short one is theirs alone.
        if (fault == "stall")
            m_client->setTransferTimeout(300);
        // The guard clears raw behaviours on every exit, including the early return of a failed
        // QCOMPARE.
        const auto noRaw = qScopeGuard([this]() { m_fake.clearRawBehaviours(); });
        const QUrl songInfo(g_getSongInfoUrl("1001"));
        const QUrl search(ServiceUrl(g_endpoints().instantSearch).value("x").toString());
        if (fault == "drip") {
            // A byte now and then, without end: never silent long enough for the transfer
            // time-out, so only the deadline ends it.
            FakeHttpConnection::RawBehaviour drip;
            drip.endless = true;
            drip.dripBytes = 1;
            drip.dripMs = 20;
            // The drip applies to the exact paths of the two requests.
            m_fake.setRawBehaviour(FakeHost::Site, songInfo.path(), drip);
            m_fake.setRawBehaviour(FakeHost::Service, search.path(), drip);
            // The deadline of 1500 ms is the number the expected error text repeats.
            m_client->setDeadline(1500);
        } else {
            // Path patterns cover both requests, the song information and the search.
            m_fake.setFault(FakeHost::Site, "/html/pxml/*", f);
            m_fake.setFault(FakeHost::Service, "/do/*", f);
        }

        // A song information request of a download (a ticket) and a search.
        QObject download;
        const quintptr ticket = ObjectTickets::issue(&download);
        m_client->startHttpRequest(songInfo, HTTPREQUEST_TYPE_ID, ticket);
        // The two requests run side by side, and each must end on its own.
        m_client->startHttpRequest(search, HTTPREQUEST_TYPE_NETSEARCHV08, 7);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_client->requestsInFlight(), 0, kHangMs);
        // Each request delivers exactly once.
        QCOMPARE(m_got.size(), 2);
        for (const Delivery &d : std::as_const(m_got)) {
            if (d.nType == HTTPREQUEST_TYPE_ID) {
                QCOMPARE(d.via, QStringLiteral("failure"));
                QCOMPARE(d.user, ticket);
                // The ticket resolves to the download object, which arrives as the waiter.
                QCOMPARE(d.answer.waiter, &download);
                // An endless answer ends at its kind's bound, a drip at the deadline.
                if (fault == "endless")
                    QCOMPARE(d.answer.errorString, QStringLiteral("answer larger than 2097152 bytes"));
                if (fault == "drip")
                    QCOMPARE(d.answer.errorString, QStringLiteral("no whole answer within 1500 ms"));
            } else {
                // A failed search arrives through common1 with empty text, like rows 20 to 22.
                QCOMPARE(d.via, QStringLiteral("common1"));
                QCOMPARE(d.nType, int(HTTPREQUEST_TYPE_NETSEARCHV08));
                QCOMPARE(d.user, quintptr(7));
                QCOMPARE(d.answer.text, QString());
            }
        }
    }

    // Qt's error text and a redirect's target name the whole address; a login's query carries
    // the password.
    void aFailedRequestKeepsItsQueryOutOfTheDebugOutput()
    {
        // Static, because the handler lambda has no captures and can reach only statics.
        static QStringList lines;
        lines.clear();
        // Turns on the debug output of kvr.net, so the failure and redirect lines are printed.
        QLoggingCategory::setFilterRules(QStringLiteral("kvr.net.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
        // A 500 makes the login fail, which produces the error text that names the whole address.
        m_fake.setFault(FakeHost::Service, "/do/*", FakeFault::errorStatus(500, "<html>error</html>"));
        const QUrl login = ServiceUrl(g_endpoints().login)
                               .value(QStringLiteral("demo"))
                               .add(QStringLiteral("&d="), QStringLiteral("s3cr3t-pw"))
                               .toUrl();
        m_client->startHttpRequest(login, HTTPREQUEST_TYPE_LOGIN, 0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_client->requestsInFlight(), 0, kHangMs);
        // Nor does a redirect's target.
        m_fake.setFault(FakeHost::Service, "/do/*",
                        FakeFault::redirect("${account}/login.asp?n=demo&d=s3cr3t-pw"));
        m_client->startHttpRequest(login, HTTPREQUEST_TYPE_LOGIN, 0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_client->requestsInFlight(), 0, kHangMs);
        // The handler and rules are restored before any check, so a failed check does not leave
        // them installed.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // A failure line was logged.
        QVERIFY(!lines.filter(QStringLiteral("请求失败")).isEmpty());
        QVERIFY(
            !lines.filter(QStringLiteral("重定向:") + base(FakeHost::Account) + QStringLiteral("/login.asp"))
                 .isEmpty());
        // The password shows up in no line; on failure, all lines are printed.
        QVERIFY2(lines.filter(QStringLiteral("s3cr3t-pw")).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void badBodiesAreHandedOnAsTheyCame_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("empty") << QByteArray() << QByteArray("text/xml");
        QTest::newRow("truncated xml")
            << QByteArray("<?xml version=\"1.0\"?><song><wma><![CDATA[/mp3/1.m") << QByteArray("text/xml");
        QTest::newRow("html error page")
            << QByteArray("<html><body><h1>Runtime Error</h1></body></html>") << QByteArray("text/html");
        QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe", 4)
                                << QByteArray("application/octet-stream");
    }
    void badBodiesAreHandedOnAsTheyCame()
    {
        // A 200 answer is the handler's to judge: it arrives whole, undamaged, with its type and
        // user value, and nothing else happens.
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        // The same bad body answers both the song information path and the navigation.
        m_fake.setAnswer(FakeHost::Site, "/html/pxml/*", FakeAnswer::bytes(body, contentType));
        m_fake.setAnswer(FakeHost::Service, "/navtag.xml", FakeAnswer::bytes(body, contentType));
        send(g_getSongInfoUrl("77"), HTTPREQUEST_TYPE_ID, 0);
        send(g_endpoints().navigation, HTTPREQUEST_TYPE_NAVIGATE, 0);
        // The URL index sent as the big-images type gets the real index text, not the bad body.
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_SINGERBIGIMAGES, 10);
        m_fake.setAnswer(FakeHost::Service, "/do/apihandler.ashx?t=OnlineCount",
                         FakeAnswer::bytes(body, contentType));
        // The online count goes to the window, not to a handler: one seam call, even with a bad
        // body.
        send(g_endpoints().onlineCount, HTTPREQUEST_TYPE_ONLINECOUNT, 0);
        // Three deliveries, because the online count reaches only the window.
        QCOMPARE(m_got.size(), 3);
        QCOMPARE(m_got.at(0).via, QStringLiteral("answer"));
        QCOMPARE(m_got.at(0).answer.data, body);
        // The id comes from the address, not from the body.
        QCOMPARE(m_got.at(0).answer.sId, QStringLiteral("77"));
        QCOMPARE(m_got.at(1).nType, int(HTTPREQUEST_TYPE_NAVIGATE));
        QCOMPARE(m_got.at(1).answer.data, body);
        QCOMPARE(m_got.at(2).nType, int(HTTPREQUEST_TYPE_SINGERBIGIMAGES)); // the URL index text, not empty
        QCOMPARE(m_seam.calls.size(), 1);
        QVERIFY(m_seam.calls.first().startsWith("onlineCount:"));

        // An empty large-picture list goes nowhere.
        m_got.clear();
        // An empty text answer to the big-images request.
        m_fake.setAnswer(FakeHost::Service, "/do/apiHandler.ashx?t=GetHDSinger", FakeAnswer::text(""));
        send(ServiceUrl(g_endpoints().singerBigImages).value("10").toString(),
             HTTPREQUEST_TYPE_SINGERBIGIMAGES, 10);
        QCOMPARE(m_got.size(), 0);
    }

    void redirectsAreNotFollowed_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("same host") << "${service}/index.html";
        QTest::newRow("another host") << "${image}/navtag.xml";
    }
    void redirectsAreNotFollowed()
    {
        QFETCH(QString, target);
        // The navigation answers with a redirect to the row's target.
        m_fake.setFault(FakeHost::Service, "/navtag.xml", FakeFault::redirect(target.toUtf8()));
        send(g_endpoints().navigation, HTTPREQUEST_TYPE_NAVIGATE, 0);
        // One request: the redirect is not followed, whether to the same host or to another.
        QCOMPARE(m_fake.requestCount(), 1);
        QCOMPARE(m_got.size(), 1);
        QCOMPARE(m_got.first().via, QStringLiteral("answer"));
        // The 302 itself arrives as the answer, with its "moved to" body.
        QCOMPARE(m_got.first().answer.httpStatus, 302);
        QVERIFY(m_got.first().answer.text.contains("moved to"));
    }

    // Each kind of answer has its own bound: a picture may take megabytes, a document not. An
    // announced length past the bound fails before the body is read.
    void answersAreBoundedByTheirKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<bool>("taken");
        const qint64 picture = httpRequestHandler::kMaxPictureBytes;
        const qint64 document = httpRequestHandler::kMaxDocumentBytes;
        QTest::newRow("picture of 3 MB")
            << int(HTTPREQUEST_TYPE_SINGERBIGIMAGEDATA) << qint64(3000000) << true << true;
        // Exactly at the bound is accepted; one byte past it is refused.
        QTest::newRow("picture at the bound") << int(HTTPREQUEST_TYPE_ALBUMPIC) << picture << true << true;
        QTest::newRow("picture past the bound")
            << int(HTTPREQUEST_TYPE_USERPIC) << picture + 1 << true << false;
        // Without a length, the bound is checked while the body is read.
        QTest::newRow("picture past the bound, no length")
            << int(HTTPREQUEST_TYPE_SINGERPIC) << picture + 1 << false << false;
        QTest::newRow("document at the bound") << int(HTTPREQUEST_TYPE_NAVIGATE) << document << true << true;
        // 3000000 bytes is within the picture bound (first row) but past the document bound.
        QTest::newRow("document of 3 MB")
            << int(HTTPREQUEST_TYPE_NAVIGATE) << qint64(3000000) << true << false;
        QTest::newRow("document of 3 MB, no length")
            << int(HTTPREQUEST_TYPE_NAVIGATE) << qint64(3000000) << false << false;
    }
    void answersAreBoundedByTheirKind()
    {
        QFETCH(int, type);
        QFETCH(qint64, bytes);
        QFETCH(bool, announced);
        QFETCH(bool, taken);
        const QString path = QStringLiteral("/big/answer.bin");
        // Every row uses the same host and path, so only the type picks the bound.
        m_fake.setAnswer(FakeHost::Image, path, FakeAnswer::bytes(QByteArray(bytes, 'x'), "image/jpeg"));
        if (!announced)
            m_fake.setFault(FakeHost::Image, path, FakeFault::noLength());
        m_wanted = true;
        send(base(FakeHost::Image) + path, type, 7);
        QCOMPARE(m_got.size(), 1);
        if (taken) {
            QCOMPARE(m_got.first().via, QStringLiteral("answer"));
            // A taken answer arrives whole.
            QCOMPARE(m_got.first().answer.data.size(), bytes);
        } else {
            // (The navigation's owner takes its failures as empty answers.)
            QCOMPARE(m_got.first().via,
                     QLatin1String(type == HTTPREQUEST_TYPE_NAVIGATE ? "answer" : "failure"));
            // A refused answer hands over no partial body.
            QVERIFY(m_got.first().answer.data.isEmpty());
            QCOMPARE(
                m_got.first().answer.errorString,
                QStringLiteral("answer larger than %1 bytes").arg(httpRequestHandler::maxAnswerBytes(type)));
        }
    }

    void songInformationIsDecodedByItsDeclaration()
    {
        send(g_getSongInfoUrl("1001"), HTTPREQUEST_TYPE_ID, 0);  // GB18030 bytes, declared gb2312
        send(g_getSongInfoUrl("10000"), HTTPREQUEST_TYPE_ID, 0); // UTF-8
        // Both song information answers arrive, each decoded by its own declaration.
        QCOMPARE(m_got.size(), 2);
        QVERIFY(m_got.at(0).answer.text.contains("<geshou><![CDATA[周杰伦]]></geshou>"));
        QVERIFY(m_got.at(0).answer.text.contains("从出生那年就飘着"));
        QVERIFY(m_got.at(1).answer.text.contains("<geshou><![CDATA[王菲]]></geshou>"));
        // Other answers are UTF-8 whatever they declare.
        QCOMPARE(httpRequestHandler::decodeBody(QUrl("http://x/do/a"),
                                                QByteArray("<?xml version=\"1.0\" "
                                                           "encoding=\"gb2312\"?>\xe6\x99\xb4")),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>晴"));
    }

    void songIdsFromAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("answerId");
        QTest::addColumn<QString>("failureId");
        // A song information address gives the same id on both paths, with .xml dropped.
        QTest::newRow("song information") << "http://s/html/pxml/2/10001.xml"
                                          << "10001"
                                          << "10001";
        // Escapes in the id are decoded on both paths.
        QTest::newRow("escaped") << "http://s/html/pxml/0/a%20b.xml"
                                 << "a b"
                                 << "a b";
        // Without .xml the paths disagree: the answer gives 10001, the failure 1.
        QTest::newRow("no extension") << "http://s/html/pxml/2/10001"
                                      << "10001"
                                      << "1";
        // A short address gives "x" as an answer and an empty id as a failure.
        QTest::newRow("short") << "http://s/x"
                               << "x"
                               << "";
    }
    void songIdsFromAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, answerId);
        QFETCH(QString, failureId);
        QCOMPARE(httpRequestHandler::songIdFromAnswerUrl(QUrl(url)), answerId);
        QCOMPARE(httpRequestHandler::songIdFromFailedUrl(QUrl(url)), failureId);
    }

    void theUrlIndexStartsItsRefreshOnce()
    {
        // A 100 ms interval lets the refresh fire during the test.
        m_client->setUrlIndexRefreshInterval(100);
        // No timer exists before the first URL index answer.
        QVERIFY(!m_client->urlIndexRefreshTimer());
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_MAINURL, 1);
        // The first answer creates the timer and starts it.
        QTimer *timer = m_client->urlIndexRefreshTimer();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_MAINURL, 1);
        // A second answer reuses the same timer; the client keeps a single QTimer child.
        QCOMPARE(m_client->urlIndexRefreshTimer(), timer);
        QCOMPARE(m_client->findChildren<QTimer *>().size(), 1);
        // When the timer fires, the window's updatePreURL is called.
        KVR_TRY_VERIFY(m_seam.calls.contains("updatePreURL"));

        // A download's ticket gets the answer; its failure resets the flag and reaches it too.
        QObject download;
        const quintptr ticket = ObjectTickets::issue(&download);
        // With a ticket as the user value, the answer reaches the route with the ticket's object
        // as waiter.
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_MAINURL, ticket);
        QCOMPARE(m_got.size(), 1);
        QCOMPARE(m_got.first().answer.waiter, &download);
        // 503 on the index path.
        m_fake.setFault(FakeHost::Site, "/sgbox/urlindex.asp", FakeFault::errorStatus(503));
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_MAINURL, ticket);
        // A failure with a ticket clears the flag.
        QVERIFY(!g_bMainUrlOk);
        QCOMPARE(m_got.size(), 2);
        QCOMPARE(m_got.at(1).via, QStringLiteral("failure"));
        // A failure with user value 0 leaves the flag alone.
        g_bMainUrlOk = true;
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_MAINURL, 0);
        QVERIFY(g_bMainUrlOk);
    }

    void answersForAnotherSongChangeNothing()
    {
        // With m_wanted false, every route reports answers as stale.
        m_wanted = false;
        g_sMainUrl = "http://old";
        // A stale stream-address answer changes neither the address nor the flag.
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_PLAYMAINURL, 999);
        QCOMPARE(g_sMainUrl, QStringLiteral("http://old"));
        QVERIFY(!g_bMainUrlOk);
        send(g_endpoints().imageBase + "/pic/zj/1.jpg", HTTPREQUEST_TYPE_ALBUMPIC, 999);
        send(g_endpoints().serviceApiBase + "/client/ip.ashx", HTTPREQUEST_TYPE_SEARCHCOMPLETE, 999);
        // No stale answer is delivered.
        QCOMPARE(m_got.size(), 0);

        // Failures: the stream address and the player's song information only for the current
        // song; the album picture falls back to the default whatever song is current.
        m_fake.setFault(FakeHost::Site, "/*", FakeFault::errorStatus(500));
        m_fake.setFault(FakeHost::Image, "/*", FakeFault::errorStatus(500));
        g_bMainUrlOk = true;
        // A stale failure leaves the flag set.
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_PLAYMAINURL, 999);
        QVERIFY(g_bMainUrlOk);
        // The song information failure, with user value 1, is not delivered while not wanted.
        send(g_getSongInfoUrl("999"), HTTPREQUEST_TYPE_ID, 1);
        QCOMPARE(m_got.size(), 0);
        // The album picture failure is delivered anyway.
        send(g_endpoints().imageBase + "/pic/zj/1.jpg", HTTPREQUEST_TYPE_ALBUMPIC, 999);
        QCOMPARE(m_got.size(), 1);
        QCOMPARE(m_got.first().via, QStringLiteral("failure"));

        // The current song's stream-address failure is logged with its id.
        m_wanted = true;
        // With the current song, the user value 4242 is the id that gets logged.
        send(g_endpoints().urlIndex, HTTPREQUEST_TYPE_PLAYMAINURL, 4242);
        QVERIFY(!g_bMainUrlOk);
        // diskqueue::drain writes the queued log entries before the file is read.
        diskqueue::drain();
        // The log file is named by today's date in yyyyMMdd form and is read as an ini file.
        QSettings log(g_sLogDir + "/" + QDate::currentDate().toString("yyyyMMdd") + ".log",
                      QSettings::IniFormat);
        // The last PlayError key holds the id.
        const QStringList keys = log.allKeys().filter(QRegularExpression("^PlayError\\d+$"));
        QVERIFY(!keys.isEmpty());
        QCOMPARE(log.value(keys.last()).toString(), QStringLiteral("4242"));
    }

    void answersForAGoneObjectAreDropped()
    {
        auto *dialog = new QObject;
        const quintptr ticket = ObjectTickets::issue(dialog);
        // The same object gets the same ticket again.
        QCOMPARE(ObjectTickets::issue(dialog), ticket);
        // The answers are held until the object is gone.
        m_fake.setFault(FakeHost::Service, "/do/qqloginHandler.ashx", FakeFault::stall());
        // Both requests stall, so their answers wait until the dialog is gone.
        m_fake.setFault(FakeHost::Site, "/html/pxml/*", FakeFault::stall());
        m_client->startHttpRequest(QUrl(ServiceUrl(g_endpoints().qqLoginCheck).value("k").toString()),
                                   HTTPREQUEST_TYPE_QQLOGINCHECK, ticket);
        m_client->startHttpRequest(QUrl(g_getSongInfoUrl("1001")), HTTPREQUEST_TYPE_ID, ticket);
        // Both requests have reached the fake before the dialog is deleted.
        QVERIFY(m_fake.waitForRequests(2, kHangMs));
        delete dialog;
        // The stalled answers are released after the deletion.
        m_fake.releaseStalls();
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_client->requestsInFlight(), 0, kHangMs);
        QCOMPARE(m_got.size(), 0);
        // The ticket no longer resolves once its object is gone.
        QCOMPARE(ObjectTickets::resolve(ticket), nullptr);
        // A new object never gets an old ticket.
        QObject other;
        // A new object gets a different ticket.
        QVERIFY(ObjectTickets::issue(&other) != ticket);
        // A used ticket still counts as a ticket, and a plain value such as 1 does not, so small
        // user values are not taken for tickets.
        QVERIFY(ObjectTickets::isTicket(ticket));
        QVERIFY(!ObjectTickets::isTicket(1));
    }

    void aGoneRouteOwnerGetsNothing()
    {
        auto *owner = new QObject;
        int calls = 0;
        // Replaces the recording route for the navigation with one owned by owner; deleting owner
        // takes the route with it.
        m_client->setRoute(HTTPREQUEST_TYPE_NAVIGATE, owner, [&calls](const HttpAnswer &) { ++calls; });
        delete owner;
        send(g_endpoints().navigation, HTTPREQUEST_TYPE_NAVIGATE, 0);
        QCOMPARE(calls, 0);
    }

    void userValuesKeepTheirFullWidth()
    {
        // The value has bits set above 32.
        const quintptr big = quintptr(0xfedcba9876543210ULL);
        send(ServiceUrl(g_endpoints().addSongDefault).value(kMember).add("&s=", "1").toString(),
             HTTPREQUEST_TYPE_ADDFAVLISTSONG, big);
        QCOMPARE(m_got.size(), 1);
        QCOMPARE(m_got.first().user, big);
    }

    void theClientCanGoWithRequestsInFlight()
    {
        // Both navigation requests stall, so they are still in flight when the client is deleted.
        m_fake.setFault(FakeHost::Service, "/navtag.xml", FakeFault::stall());
        m_client->startHttpRequest(QUrl(g_endpoints().navigation), HTTPREQUEST_TYPE_NAVIGATE, 0);
        m_client->startHttpRequest(QUrl(g_endpoints().navigation), HTTPREQUEST_TYPE_NAVIGATE, 0);
        QVERIFY(m_fake.waitForRequests(2, kHangMs));
        delete m_client;
        m_client = nullptr;
        // Whatever the client had queued (finished signals, deferred deletions) is delivered now:
        // none of it may reach a handler.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_got.size(), 0);
    }

    void typesOutsideTheRangeAreIgnored()
    {
        // 36 is one past the last type and -1 is below the first; 99 also gets a failing answer.
        send(g_endpoints().navigation, 36, 0);
        send(g_endpoints().navigation, -1, 0);
        m_fake.setFault(FakeHost::Service, "/navtag.xml", FakeFault::errorStatus(500));
        send(g_endpoints().navigation, 99, 0);
        QCOMPARE(m_got.size(), 0);
        QCOMPARE(m_seam.calls, QStringList());
    }

private:
    // Declared first, so it is destroyed last, after everything that talks to it.
    FakeWebService m_fake;
    RecordingSeam m_seam;
    // Installs m_seam as the MainWindowSeam for the object's lifetime. It takes m_seam's address,
    // so it must be declared after m_seam.
    ScopedSeam<MainWindowSeam> m_installedSeam{&m_seam};
    QTemporaryDir m_logs;
    // Owns every recording route set in routeEverything.
    QObject m_owner;
    // Made in init and deleted in cleanup.
    httpRequestHandler *m_client = nullptr;
    QList<Delivery> m_got;
    // The globals as they were before the request, as effects() compares them.
    Globals m_before;
    bool m_wanted = true;
};

QTEST_GUILESS_MAIN(TestHttpRequestHandler)
#include "tst_httprequesthandler.moc"
