// Presence and service reports against the fake service: each report's key GET and then its POST
// with the exact body, read back from the fake's request log; the live id, the playable states and
// the radio channels; failures that drop a report without leaking its record; answers past the
// bound on their size, which fail like a network error.
#include "DeepXml.h"
#include "FakeServiceHosts.h"
#include "GlobalsGuard.h"
#include "HandledReplies.h"
#include "HangBound.h"
#include "KvrTry.h"
#include "RecordingSeam.h"

#include "services/core/Globals.h"
#include "services/net/HttpObject.h"
#include "services/net/PostLogObject.h"
#include "services/net/ServiceUrl.h"
#include "services/seams/Seam.h"

#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

const QString kMac = QStringLiteral("00-1A-2B-3C-4D-5E");
const QString kSerial = QStringLiteral("SN-0001");
// kTail below is built from this key and kSerial, so they must change together.
const QByteArray kKey = "k3y0f7h3d4y"; // key.txt
// Every report body ends with this tail, followed by any extra such as the live id.
const QByteArray kTail = "&guid=k3y0f7h3d4y&sn=SN-0001";

// Keeps one row for each setRadioChannels call, so a test can count calls as well as read their
// channels.
class PresenceSeam : public RecordingSeam
{
public:
    QList<QList<FmChannelInfo>> channelRows;
    void setRadioChannels(const QList<FmChannelInfo> &channels) override { channelRows << channels; }
};

} // namespace

class TestPresence : public QObject
{
    Q_OBJECT

private:
    // An absolute URL on the fake's service host.
    QString service(const QString &path) const { return m_fake.baseUrl(FakeHost::Service) + path; }

    // The requests to the presence address, oldest first, as "GET <target>" or "POST <body>".
    QStringList presenceLog() const
    {
        QStringList lines;
        // The key GET carries a query and still appears in this log, so this lookup matches on the
        // path.
        for (const FakeRequest &request :
             m_fake.requestsTo(FakeHost::Service, "/app/UserClientHandle.ashx")) {
            if (request.method == "GET")
                lines << "GET " + QString::fromUtf8(request.target);
            else
                lines << "POST " + QString::fromUtf8(request.body);
        }
        return lines;
    }
    QString keyGet() const
    {
        // The fake records a request's target as path and query, so scheme and host are stripped
        // to match it.
        return "GET " + QUrl(m_state.m_sKeyUrl).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        g_sLogDir = m_logs.path();
        g_sUpdateIni = m_logs.filePath("update.ini");
        m_state.m_sSerial = kSerial;
        m_state.m_sMac = kMac;
        // Every test's key request is made at this URL, which is built from the same MAC and
        // serial that kTail expects.
        m_state.m_sKeyUrl =
            ServiceUrl(g_endpoints().userClientHandle + "?mac=").value(kMac).add("&sn=", kSerial).toString() +
            "&type=getkey";
    }
    void init()
    {
        m_globals.emplace();
        QVERIFY(m_fake.restoreDefaults());
        m_seam.calls.clear();
        m_seam.channelRows.clear();
        // The poster is handed to the presence state, and the reports of each test go out through
        // it.
        m_poster = new PostLogObject(nullptr, g_endpoints().userClientHandle, QByteArray());
        m_state.m_pPostLogObj = m_poster;
        m_presence = new HttpObject;
        // No test here waits for it (a held answer is dropped with the object).
        m_presence->setTransferTimeout(10000);
    }
    // Presence is deleted first, then the state's pointer is dropped, then the poster is deleted.
    // Deleting nullptr does nothing, which covers tests that already deleted one of them.
    void cleanup()
    {
        delete m_presence;
        m_presence = nullptr;
        m_state.m_pPostLogObj = nullptr;
        delete m_poster;
        m_poster = nullptr;
        m_globals.reset();
    }

    void eachReportIsAKeyThenItsPost()
    {
        // Start-up: the answer to the POST is the live id.
        m_state.m_sLiveId.clear();
        const QByteArray startup =
            "type=online&mac=" + kMac.toUtf8() + "&os=Linux x64&fromsouce=kvr&version=2.1.3&live=1";
        // The startup body is the fourth argument and the report record is 0. The answer to its
        // POST is what sets the live id.
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_GET_LIVE_KEY, 0, startup);
        KVR_TRY_COMPARE(m_state.m_sLiveId, QStringLiteral("4242"));
        // The POST body is the startup body with kTail added, sent after the key GET.
        QCOMPARE(presenceLog(), (QStringList{keyGet(), "POST " + QString::fromUtf8(startup + kTail)}));
        QCOMPARE(m_fake.requests().last().header("Content-Type"),
                 QByteArray("application/x-www-form-urlencoded"));

        // first is the body before kTail, and extra is whatever the client adds after it.
        struct Report
        {
            int action;
            QByteArray first;
            QByteArray extra;
        };
        // The live reports add "&id=4242", the id from the startup step, so that step has to run
        // first.
        const QList<Report> reports = {
            {ACTION_NEXT_LOGIN, "mac=" + kMac.toUtf8() + "&type=login&account=alice", ""},
            {ACTION_NEXT_LOGOUT, "mac=" + kMac.toUtf8() + "&type=logout&account=alice", ""},
            {ACTION_NEXT_LIVE, "mac=" + kMac.toUtf8() + "&type=online&live=2", "&id=4242"},
            {ACTION_NEXT_LIVE, "mac=" + kMac.toUtf8() + "&type=online&live=0", "&id=4242"},
        };
        for (const Report &report : reports) {
            // Cleared so that presenceLog() holds only this report's GET and POST.
            m_fake.clearRequests();
            m_presence->get(m_state.m_sKeyUrl, report.action, HttpObject::newReport(report.first),
                            QByteArray());
            // The POST goes out only after the key answer, so the test waits for both entries
            // before comparing them.
            KVR_TRY_COMPARE(presenceLog().size(), 2);
            QCOMPARE(presenceLog(), (QStringList{keyGet(), "POST " + QString::fromUtf8(report.first + kTail +
                                                                                       report.extra)}));
        }
        // The offline report's answer is what quitting waits for.
        KVR_TRY_VERIFY(m_poster->isQuitDone());

        // The update report goes through this object's own POST, with the MAC.
        m_fake.clearRequests();
        // Like the startup body, the update body goes through the fourth argument, and "&mac=" is
        // added after kTail rather than at the front.
        const QByteArray update = "fromsouce=kvr&oldversion=2.1.3&newversion=2.1.4&state=0&nowversion=2.1.3&"
                                  "resion=UserCancle&type=update";
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_UPDATE_ERROR_INFO, 0, update);
        KVR_TRY_COMPARE(presenceLog().size(), 2);
        QCOMPARE(presenceLog().last(), "POST " + QString::fromUtf8(update + kTail + "&mac=" + kMac.toUtf8()));
    }

    void aHeartbeatBeforeTheLiveIdHasAnEmptyId()
    {
        m_state.m_sLiveId.clear();
        const QByteArray first = "mac=" + kMac.toUtf8() + "&type=online&live=2";
        // The live id was cleared just above, so the id field goes out with nothing after "&id=".
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LIVE, HttpObject::newReport(first), QByteArray());
        KVR_TRY_COMPARE(presenceLog().size(), 2);
        QVERIFY(presenceLog().last().endsWith("&id="));
    }

    void aLogUploadMarksItsFile()
    {
        const QString log = m_logs.filePath("20150301.log");
        // This temporary QSettings is destroyed at the end of the statement, which writes the file
        // before the upload starts.
        QSettings(log, QSettings::IniFormat).setValue("YiChang1", "x");
        const QByteArray first = "mac=" + kMac.toUtf8() + "&type=log&fileName=20150301.log&str=abc";
        // newLogUpload ties the record to the log's path, and that is the file marked once the
        // POST is answered.
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LOG, HttpObject::newLogUpload(first, log),
                        QByteArray());
        KVR_TRY_COMPARE(QSettings(log, QSettings::IniFormat).value("SubmitYN").toString(),
                        QStringLiteral("1"));
        QCOMPARE(presenceLog(), (QStringList{keyGet(), "POST " + QString::fromUtf8(first + kTail)}));
    }

    void aFailedKeyDropsTheReport()
    {
        // Records are freed on this path (the sanitizer's leak check watches).
        HandledReplies handled;
        // Every request to the path answers 500, so each report stops at its key GET.
        m_fake.setFault(FakeHost::Service, "/app/UserClientHandle.ashx", FakeFault::errorStatus(500));
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LOGIN, HttpObject::newReport("a=1"), QByteArray());
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LOG, HttpObject::newLogUpload("b=2", "x.log"),
                        QByteArray());
        // An empty update.ini is created so the test can see the update report's failure remove
        // it.
        QFile(g_sUpdateIni).open(QIODevice::WriteOnly);
        QVERIFY(QFile::exists(g_sUpdateIni));
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_UPDATE_ERROR_INFO, 0, "c=3");
        KVR_TRY_VERIFY(!QFile::exists(g_sUpdateIni));
        QVERIFY(handled.waitFor(3));
        // Three reports make three requests, and all of them are GETs, because no POST follows a
        // failed key.
        QCOMPARE(m_fake.requestCount(), 3);
        for (const QString &line : presenceLog())
            QVERIFY(line.startsWith("GET "));

        // Requests still out when the object goes free their records too.
        m_fake.setFault(FakeHost::Service, "/app/UserClientHandle.ashx", FakeFault::stall());
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LOGOUT, HttpObject::newReport("d=4"), QByteArray());
        // This waits until the stalled request is out, so the delete happens with a reply still
        // pending.
        QVERIFY(m_fake.waitForRequests(4, kHangMs));
        delete m_presence;
        m_presence = nullptr;
    }

    // The quit waits for the offline report to end: a failed key request ends it as its answer
    // would, rather than leaving the wait to its clock. A heartbeat's failure does not.
    void aFailedKeyEndsTheQuitWait()
    {
        HandledReplies handled;
        // Counts the poster's signal, which should fire only for the offline report.
        QSignalSpy ended(m_poster, &PostLogObject::quitReportAnswered);
        m_fake.setFault(FakeHost::Service, "/app/UserClientHandle.ashx", FakeFault::errorStatus(500));
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LIVE,
                        HttpObject::newReport("mac=" + kMac.toUtf8() + "&type=online&live=2"), QByteArray());
        QVERIFY(handled.waitFor(1));
        // A failed heartbeat sends no signal and sets no quit flag.
        QCOMPARE(ended.size(), 0);
        QVERIFY(!m_poster->isQuitDone());

        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LIVE,
                        HttpObject::newReport("mac=" + kMac.toUtf8() + "&type=online&live=0"), QByteArray());
        // The failed key of the offline report (live=0) sends the signal once and sets the quit
        // flag.
        KVR_TRY_COMPARE(ended.size(), 1);
        QVERIFY(m_poster->isQuitDone());
        QCOMPARE(m_fake.requestCount(), 2);
        for (const QString &line : presenceLog())
            QVERIFY(line.startsWith("GET "));
    }

    void anAnswerPastTheBoundFails_data()
    {
        QTest::addColumn<QByteArray>("method"); // the request whose answer is too large
        QTest::addColumn<bool>("endless");
        QTest::addColumn<QStringList>("sent"); // the methods that reached the service
        // Bytes keep flowing, so neither the transfer time-out nor the answer's end would stop it.
        QTest::newRow("key, endless") << QByteArray("GET") << true << QStringList{"GET"};
        // The answer is 1100 * 1024 = 1126400 bytes, more than the 1048576 bytes in 1 MiB.
        QTest::newRow("key, over 1 MiB") << QByteArray("GET") << false << QStringList{"GET"};
        QTest::newRow("report answer, over 1 MiB")
            << QByteArray("POST") << false << QStringList{"GET", "POST"};
    }
    void anAnswerPastTheBoundFails()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, endless);
        QFETCH(QStringList, sent);
        // The default fixtures are restored even when a check returns early, so no later test sees
        // the large answer.
        const auto restore = qScopeGuard([this]() {
            m_fake.clearAnswers();
            QVERIFY(m_fake.loadFixtures(FakeWebService::defaultFixtureDir()));
        });
        // Only the GET carries "?type=getkey" in its target, so the POST row's large answer goes
        // on the bare path, limited to POST by the last argument of setAnswer.
        const QString match =
            method == "GET" ? "/app/UserClientHandle.ashx?type=getkey" : "/app/UserClientHandle.ashx";
        if (endless)
            m_fake.setFault(FakeHost::Service, match, FakeFault::endless(kKey));
        else
            m_fake.setAnswer(FakeHost::Service, match, FakeAnswer::text(QByteArray(1100 * 1024, 'k')),
                             method);

        // The update report's failure, on either request, takes its file away.
        QFile(g_sUpdateIni).open(QIODevice::WriteOnly);
        QVERIFY(QFile::exists(g_sUpdateIni));
        HandledReplies handled;
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_UPDATE_ERROR_INFO, 0, "c=3");
        // The hang bound is used as the time-out because the endless row ends only when the size
        // bound trips.
        KVR_TRY_VERIFY_WITH_TIMEOUT(!QFile::exists(g_sUpdateIni), kHangMs);
        // One handled reply for each request that reached the service: a GET alone, or a GET and
        // then a POST.
        QVERIFY(handled.waitFor(int(sent.size())));
        QStringList methods;
        for (const QString &line : presenceLog())
            methods << line.section(' ', 0, 0);
        QCOMPARE(methods, sent);
    }

    // The key request, a report and a log post carry the machine's address: a redirect to
    // another host is not followed with it, as no request of the client follows one.
    void aRedirectElsewhereIsNotFollowed_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::newRow("key") << "key";
        QTest::newRow("report") << "report";
        QTest::newRow("log post") << "log post";
    }
    void aRedirectElsewhereIsNotFollowed()
    {
        QFETCH(QString, sender);
        // The key sender is redirected on the presence path itself; the two POST senders get their
        // own path, so the key GET is not redirected for them.
        const QString path = sender == "key" ? "/app/UserClientHandle.ashx" : "/moved/report.ashx";
        // 307 keeps the method and the body.
        m_fake.setFault(FakeHost::Service, path, FakeFault::redirect("${image}/stolen.ashx", 307));
        HandledReplies handled;
        const QByteArray report = "mac=" + kMac.toUtf8() + "&type=login&account=alice";
        // Kept until the end of the test so the poster outlives its reply.
        std::unique_ptr<PostLogObject> poster;
        if (sender == "key") {
            m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LOGIN, HttpObject::newReport(report),
                            QByteArray());
        } else if (sender == "report") {
            m_presence->post(service(path), ACTION_NEXT_LOGIN, 0, report);
        } else {
            poster = std::make_unique<PostLogObject>(nullptr, service(path), report);
            poster->post();
        }
        QVERIFY(handled.waitFor(1));
        // The request reached the redirecting path, so the silent image host does not come from a
        // request that was never sent.
        QVERIFY(!m_fake.requestsTo(FakeHost::Service, path).isEmpty());
        QCOMPARE(m_fake.requests(FakeHost::Image).size(), 0);
    }

    void aPosterGoneBeforeTheKeyDropsTheReport()
    {
        HandledReplies handled;
        m_presence->get(m_state.m_sKeyUrl, ACTION_NEXT_LOGIN, HttpObject::newReport("a=1"), QByteArray());
        // The poster is deleted after the key GET is sent but before its answer is handled.
        delete m_poster;
        m_poster = nullptr;
        QVERIFY(handled.waitFor(1));
        // The key answer still comes back, but no POST follows it.
        QCOMPARE(presenceLog(), QStringList{keyGet()});
        // The state's pointer clears itself when the poster is deleted.
        QVERIFY(m_state.m_pPostLogObj.isNull());
    }

    void playableStates_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("states");
        QTest::newRow("a list") << QByteArray("1,2,3") << QStringList{"1", "2", "3"};
        // Empty items are dropped and the trailing line end is trimmed, so 1,,2\r\n gives 1 and 2.
        QTest::newRow("an empty item") << QByteArray("1,,2\r\n") << QStringList{"1", "2"};
        // A blank answer leaves the previous list as it was.
        QTest::newRow("blanks leave the list") << QByteArray("   ") << QStringList{"old"};
    }
    void playableStates()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, states);
        // Seeding the list with "old" makes the unchanged case visible.
        m_state.m_slPlayableStates = QStringList{"old"};
        m_fake.setAnswer(FakeHost::Service, "/do/apiHandler.ashx?t=getqinquan", FakeAnswer::text(answer));
        m_presence->get(g_endpoints().playStates, ACTION_GET_PLAY_STATES, 0, QByteArray());
        // In the blank row the list already matches, so the try-compare would pass at once; this
        // wait at least makes sure the request was made.
        QVERIFY(m_fake.waitForRequests(1, kHangMs));
        KVR_TRY_COMPARE(m_state.m_slPlayableStates, states);
        QCOMPARE(m_fake.requests().first().target, QByteArray("/do/apiHandler.ashx?t=getqinquan"));
    }

    void theRadioChannelsArrive()
    {
        HandledReplies handled;
        m_presence->get(g_endpoints().fmClasses, ACTION_GET_FM_INFO_LIST, 0, QByteArray());
        KVR_TRY_COMPARE(m_seam.channelRows.size(), 1);
        // The fm host path keeps its lower-case "apihandler", unlike the playable-states path.
        QCOMPARE(m_fake.requests().first().target, QByteArray("/do/apihandler.ashx?t=GetFMClass"));
        const QList<FmChannelInfo> channels = m_seam.channelRows.first();
        QCOMPARE(channels.size(), 3);
        QCOMPARE(channels.at(0).name, QStringLiteral("流行"));
        QCOMPARE(channels.at(0).url, service("/fm/1.html"));
        QCOMPARE(channels.at(2).url, service("/fm/3.html"));

        // A list that is no XML builds no row.
        m_fake.setAnswer(FakeHost::Service, "/do/apihandler.ashx?t=GetFMClass",
                         FakeAnswer::text("<kvr><fm>"));
        m_presence->get(g_endpoints().fmClasses, ACTION_GET_FM_INFO_LIST, 0, QByteArray());
        // Both replies are handled, and the broken list adds no row, so the count stays at one.
        QVERIFY(handled.waitFor(2));
        QCOMPARE(m_seam.channelRows.size(), 1);
    }

    // Lists refused whole, as a malformed one is: nothing in them reaches the row. Nested text
    // within the bound is still the channel's name.
    void hostileChannelLists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prolog");
        QTest::addColumn<QString>("shown");
        // A null string marks a refused list, so an expected empty name would not count as a
        // refusal.
        const QString refused;
        // The name is nested 120000 elements deep.
        QTest::newRow("name nested deep") << nestedElements(120000) << QString() << refused;
        // Refused because of the document type itself, even though the entity it declares is
        // small.
        QTest::newRow("document type")
            << QStringLiteral("&e;&e;") << QStringLiteral("<!DOCTYPE kvr [<!ENTITY e \"xx\">]>") << refused;
        QString attributes;
        // Twenty thousand attributes on one element.
        for (int i = 0; i < 20000; ++i)
            attributes += QStringLiteral(" a%1=''").arg(i);
        QTest::newRow("many attributes")
            << QStringLiteral("<b") + attributes + QStringLiteral("/>") << QString() << refused;
        // The text of the nested elements is joined, so the name shown is 流行乐.
        QTest::newRow("nested text") << QStringLiteral("流<b>行<i>乐</i></b>") << QString()
                                     << QStringLiteral("流行乐");
    }
    void hostileChannelLists()
    {
        QFETCH(QString, name);
        QFETCH(QString, prolog);
        QFETCH(QString, shown);
        const QString list = prolog + QStringLiteral("<kvr><fm><name>") + name +
                             QStringLiteral("</name><url>%1</url></fm></kvr>").arg(service("/fm/1.html"));
        m_fake.setAnswer(FakeHost::Service, "/do/apihandler.ashx?t=GetFMClass",
                         FakeAnswer::xml(list.toUtf8()));
        HandledReplies handled;
        m_presence->get(g_endpoints().fmClasses, ACTION_GET_FM_INFO_LIST, 0, QByteArray());
        // The hang bound is allowed here because a hostile list may take longer to refuse.
        QVERIFY(handled.waitFor(1, kHangMs));
        if (shown.isNull()) {
            QCOMPARE(m_seam.channelRows.size(), 0);
            return;
        }
        QCOMPARE(m_seam.channelRows.size(), 1);
        QCOMPARE(m_seam.channelRows.first().size(), 1);
        QCOMPARE(m_seam.channelRows.first().first().name, shown);
        QCOMPARE(m_seam.channelRows.first().first().url, service("/fm/1.html"));
    }

    void actionsOutsideTheRangeDoNothing()
    {
        HandledReplies handled;
        // Action codes 109 and 118 are outside the handled range. Each request still goes out,
        // three in all, but its answer makes no seam call.
        m_presence->get(m_state.m_sKeyUrl, 109, 0, "x=1");
        m_presence->get(m_state.m_sKeyUrl, 118, 0, "x=1");
        m_presence->post(g_endpoints().userClientHandle, 118, 0, "x=1");
        QVERIFY(handled.waitFor(3));
        QCOMPARE(m_fake.requestCount(), 3);
        QCOMPARE(m_seam.calls, QStringList());
    }

private:
    FakeWebService m_fake;
    PresenceSeam m_seam;
    // Members are built in declaration order, so m_seam exists before it is installed, and it
    // stays installed for the life of the test object.
    ScopedSeam<MainWindowSeam> m_installed{&m_seam};
    // A reference to the global presence state, which the tests read and write directly.
    PresenceState &m_state = g_presenceState();
    QTemporaryDir m_logs;
    PostLogObject *m_poster = nullptr;
    HttpObject *m_presence = nullptr;
    std::optional<GlobalsGuard> m_globals;
};

QTEST_GUILESS_MAIN(TestPresence)
#include "tst_presence.moc"
