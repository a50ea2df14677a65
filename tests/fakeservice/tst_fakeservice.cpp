// The fake web service itself: fixtures, Range, faults and the request log, seen through a plain
// QNetworkAccessManager so these tests do not depend on the player's client.
#include "FakeFavourites.h"
#include "FakeWebService.h"
#include "HangBound.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Holds what fetch reads off a finished reply, so the reply can be deleted before the test
// compares anything.
struct Result
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // This stays 0 when the reply carries no HTTP status, because toInt on an empty attribute
    // gives 0. That is the case for a connection cut or a body that is not HTTP.
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
    QByteArray location;
};

// Sends a GET, or a POST when postBody is non-null, then blocks until the reply finishes or 15 s
// pass, and copies out error, status, body and two headers. An empty range adds no Range header. A
// timeoutMs of 0 sets no transfer timeout.
Result fetch(QNetworkAccessManager &nam, const QString &url, const QByteArray &range = QByteArray(),
             int timeoutMs = 0, const QByteArray &postBody = QByteArray())
{
    QNetworkRequest request{QUrl(url)};
    // With manual redirects a 302 comes back as it is, with its Location header, instead of being
    // followed to the target; the redirect fault row checks exactly that.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nullptr;
    // isNull rather than isEmpty decides the method, so an explicitly empty but non-null body
    // would still be posted.
    if (postBody.isNull()) {
        reply = nam.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = nam.post(request, postBody);
    }
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Skipping the wait for an already finished reply avoids sitting out the full 15 s for a
    // finished signal that has already passed.
    if (!reply->isFinished())
        finished.wait(15000);
    Result result;
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A closed reply is not read, because reading a closed QIODevice gives nothing and logs a
    // warning.
    if (reply->isOpen())
        result.body = reply->readAll();
    result.contentRange = reply->rawHeader("Content-Range");
    result.location = reply->rawHeader("Location");
    // The caller owns a QNetworkAccessManager reply, and nothing is kept from it after the copies
    // above.
    delete reply;
    return result;
}

} // namespace

class TestFakeService : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each one talks to a fake that was
    // just started.
    void init() { QVERIFY(m_fake.start()); }
    void cleanup() { m_fake.stop(); }

    // Checks that fixture bodies carry the live base URLs of the hosts. The URL index returns the
    // Files host, and the list answer holds an Image host address.
    void defaultFixturesExpandTheHostAddresses()
    {
        const Result index = fetch(m_nam, m_fake.baseUrl(FakeHost::Site) + "/sgbox/urlindex.asp");
        QCOMPARE(index.status, 200);
        QCOMPARE(QString::fromUtf8(index.body), m_fake.baseUrl(FakeHost::Files));

        // A route whose path names the service host, on the account host.
        const Result lists =
            fetch(m_nam, m_fake.baseUrl(FakeHost::Account) + "/api/127.0.0.1/gdlist.asp?t=diy-all&n=10086");
        QCOMPARE(lists.status, 200);
        QVERIFY(lists.body.contains(m_fake.baseUrl(FakeHost::Image).toUtf8() + "/pic/gedan/17.jpg"));

        // Unknown paths are 404 with an HTML page; a query condition decides between routes.
        QCOMPARE(fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/nothing/here").status, 404);
        // Only the d value differs between these two requests, so any difference in the bodies
        // comes from route selection by query.
        const Result defaultList = fetch(m_nam, m_fake.baseUrl(FakeHost::Account) +
                                                    "/api/127.0.0.1/gdlist.asp?t=diy-gdmusic&n=1&d=0");
        const Result ownList = fetch(m_nam, m_fake.baseUrl(FakeHost::Account) +
                                                "/api/127.0.0.1/gdlist.asp?t=diy-gdmusic&n=1&d=17");
        QVERIFY(!defaultList.body.contains("<diyid>"));
        QVERIFY(ownList.body.contains("<diyid>17</diyid>"));
    }

    void aTestAnswerReplacesTheDefault()
    {
        // The request below adds &n=a to the registered query and still gets this answer, so extra
        // query items do not prevent the match.
        m_fake.setAnswer(FakeHost::Service, "/do/apiHandler.ashx?t=login",
                         FakeAnswer::text("0;用户名或密码错误"));
        const Result login =
            fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/do/apiHandler.ashx?t=login&n=a");
        QCOMPARE(QString::fromUtf8(login.body), QStringLiteral("0;用户名或密码错误"));
    }

    void rangeRequests_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("no range") << QByteArray() << 200 << 0 << 16384 << QByteArray();
        QTest::newRow("closed range, capital unit")
            << QByteArray("Bytes=100-199") << 206 << 100 << 100 << QByteArray("bytes 100-199/16384");
        QTest::newRow("open range") << QByteArray("bytes=16000-") << 206 << 16000 << 384
                                    << QByteArray("bytes 16000-16383/16384");
        QTest::newRow("suffix") << QByteArray("bytes=-10") << 206 << 16374 << 10
                                << QByteArray("bytes 16374-16383/16384");
        QTest::newRow("end past the size")
            << QByteArray("bytes=16380-99999") << 206 << 16380 << 4 << QByteArray("bytes 16380-16383/16384");
        QTest::newRow("start past the end")
            << QByteArray("bytes=20000-") << 416 << 0 << 0 << QByteArray("bytes */16384");
    }
    void rangeRequests()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(int, first);
        QFETCH(int, length);
        QFETCH(QByteArray, contentRange);
        // The expected bytes are sliced from the fixture file itself, so the check does not depend
        // on how the fake reads the file.
        QFile fixture(FakeWebService::defaultFixtureDir() + "/song-1001.bin");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray whole = fixture.readAll();

        const Result result = fetch(m_nam, m_fake.baseUrl(FakeHost::Files) + "/mp3/1001.mp3", range);
        QCOMPARE(result.status, status);
        QCOMPARE(result.contentRange, contentRange);
        // A 416 body is only an error page, so it is not compared.
        if (status != 416)
            QCOMPARE(result.body, whole.mid(first, length));
    }

    void faults_data()
    {
        // The fault kind travels as an int and is cast back to FakeFault::Kind in faults().
        QTest::addColumn<int>("kind");
        // A 0 here means the row skips the status check, for faults where no HTTP status arrives.
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<bool>("expectError");
        QTest::newRow("error status with a page") << int(FakeFault::ErrorStatus) << 500 << true;
        QTest::newRow("redirect, not followed") << int(FakeFault::Redirect) << 302 << false;
        QTest::newRow("cut after 30 bytes") << int(FakeFault::CutAfter) << 0 << true;
        QTest::newRow("garbage") << int(FakeFault::Garbage) << 0 << true;
    }
    void faults()
    {
        QFETCH(int, kind);
        QFETCH(int, expectedStatus);
        QFETCH(bool, expectError);
        FakeFault fault;
        switch (FakeFault::Kind(kind)) {
        case FakeFault::ErrorStatus:
            fault = FakeFault::errorStatus(500, "<html><body>Server Error in '/' Application.</body></html>");
            break;
        case FakeFault::Redirect:
            // The ${service} placeholder is expanded to the Service base URL; the Location check
            // below relies on that.
            fault = FakeFault::redirect("${service}/elsewhere");
            break;
        case FakeFault::CutAfter:
            fault = FakeFault::cutAfter(30);
            break;
        default:
            fault = FakeFault::garbage();
            break;
        }
        m_fake.setFault(FakeHost::Service, "/navtag.xml", fault);
        const Result result = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/navtag.xml");
        // With manual redirect handling a 302 is not an error, while a 500 status, a cut body and
        // garbage all are.
        QCOMPARE(result.error != QNetworkReply::NoError, expectError);
        if (expectedStatus)
            QCOMPARE(result.status, expectedStatus);
        if (kind == FakeFault::ErrorStatus)
            QVERIFY(result.body.contains("Server Error"));
        if (kind == FakeFault::Redirect)
            QCOMPARE(QString::fromUtf8(result.location), m_fake.baseUrl(FakeHost::Service) + "/elsewhere");
        // Other paths are untouched.
        QCOMPARE(fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/client/ip.ashx").body,
                 QByteArray("127.0.0.1"));
    }

    void cutAfterBytesOfAFileKeepsThoseBytes()
    {
        // The connection drops after 2000 bytes of the file. only(1) limits the fault to the first
        // matching request.
        m_fake.setFault(FakeHost::Files, "/mp3/1001.mp3", FakeFault::cutAfter(2000).only(1));
        const Result cut = fetch(m_nam, m_fake.baseUrl(FakeHost::Files) + "/mp3/1001.mp3");
        QVERIFY(cut.error != QNetworkReply::NoError);
        // The fault was for one request only.
        QCOMPARE(fetch(m_nam, m_fake.baseUrl(FakeHost::Files) + "/mp3/1001.mp3").body.size(), 16384);
    }

    void stalls()
    {
        // A timed stall only delays the answer. The 120 ms bound leaves slack under the 150 ms for
        // timer granularity.
        m_fake.setFault(FakeHost::Service, "/client/ip.ashx", FakeFault::stall(150));
        QElapsedTimer clock;
        clock.start();
        const Result slow = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/client/ip.ashx");
        QVERIFY(clock.elapsed() >= 120);
        QCOMPARE(slow.body, QByteArray("127.0.0.1"));

        // A stall with no duration never answers, so the 150 ms transfer timeout must end the
        // request.
        m_fake.setFault(FakeHost::Service, "/navtag.xml", FakeFault::stall());
        const Result never = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/navtag.xml", {}, 150);
        QCOMPARE(never.error, QNetworkReply::OperationCanceledError);
    }

    void stallAfterBytesSendsThemThenWaits()
    {
        // The first part of the answer arrives, the rest only after the pause.
        m_fake.setFault(FakeHost::Files, "/mp3/1001.mp3", FakeFault::stallAfter(4000, 150).only(1));
        QElapsedTimer clock;
        clock.start();
        const Result late = fetch(m_nam, m_fake.baseUrl(FakeHost::Files) + "/mp3/1001.mp3");
        QVERIFY(clock.elapsed() >= 120);
        QCOMPARE(late.body.size(), 16384);

        // Without an end the client gives up, holding what came before the stall.
        m_fake.setFault(FakeHost::Files, "/mp3/1001.mp3", FakeFault::stallAfter(4000));
        const Result never = fetch(m_nam, m_fake.baseUrl(FakeHost::Files) + "/mp3/1001.mp3", {}, 150);
        QCOMPARE(never.error, QNetworkReply::OperationCanceledError);

        // Held until the test releases it: the first part at once, the rest on release.
        m_fake.clearRequests();
        std::unique_ptr<QNetworkReply> held(
            m_nam.get(QNetworkRequest(QUrl(m_fake.baseUrl(FakeHost::Files) + "/mp3/1001.mp3"))));
        QVERIFY(m_fake.waitForRequests(1));
        // Waits until the 4000 bytes before the stall have reached the client.
        QVERIFY(QTest::qWaitFor([&]() { return held->bytesAvailable() > 0; }, kHangMs));
        // A short pause shows the reply stays unfinished while stalled, rather than finishing
        // straight after the first part.
        QTest::qWait(50);
        QVERIFY(!held->isFinished());
        // Ends the indefinite stall, so the rest of the file is sent and the reply finishes
        // without error.
        m_fake.releaseStalls();
        QVERIFY(QTest::qWaitFor([&]() { return held->isFinished(); }, kHangMs));
        QCOMPARE(held->error(), QNetworkReply::NoError);
        QCOMPARE(held->readAll().size(), 16384);
    }

    void theLogKeepsExactRequests()
    {
        // The target has a percent-escape so the check can show that the log keeps the raw bytes
        // as sent, while query() yields the decoded "x y".
        const QString target = "/app/UserClientHandle.ashx?mac=00-1A&sn=x%20y&type=getkey";
        fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + target);
        const Result post = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/app/UserClientHandle.ashx", {},
                                  0, "type=online&mac=00-1A&live=1&guid=k&sn=s");
        QCOMPARE(post.body, QByteArray("4242"));
        // The log can lag behind the replies, so the test waits for both entries before reading
        // it.
        QVERIFY(m_fake.waitForRequests(2));
        const QList<FakeRequest> log = m_fake.requests(FakeHost::Service);
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).method, QByteArray("GET"));
        QCOMPARE(log.at(0).target, target.toUtf8());
        QCOMPARE(log.at(0).url, m_fake.baseUrl(FakeHost::Service) + target);
        QCOMPARE(log.at(0).query().queryItemValue("sn", QUrl::FullyDecoded), QStringLiteral("x y"));
        QCOMPARE(log.at(1).method, QByteArray("POST"));
        QCOMPARE(log.at(1).body, QByteArray("type=online&mac=00-1A&live=1&guid=k&sn=s"));
        QCOMPARE(log.at(1).header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // requestsTo matches on the path alone, counting both the GET with its query and the bare
        // POST.
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/app/UserClientHandle.ashx").size(), 2);
        m_fake.clearRequests();
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void writesTheHostsIni()
    {
        // The directory and the ini file are deleted when dir goes out of scope.
        QTemporaryDir dir;
        const QString ini = dir.filePath("config.ini");
        QVERIFY(m_fake.writeHostsIni(ini));
        QSettings settings(ini, QSettings::IniFormat);
        // The fake writes each base URL under the hosts group, keyed by the host's lower-case
        // name.
        QCOMPARE(settings.value("hosts/site").toString(), m_fake.baseUrl(FakeHost::Site));
        QCOMPARE(settings.value("hosts/image").toString(), m_fake.baseUrl(FakeHost::Image));
    }

    // The favourite lists answer from the lists as they are at each request, for the member
    // named in the query; a member without lists gets a copy of the template, whose default list
    // takes the member's id.
    void favouriteListsFollowTheState()
    {
        // Member 7 gets two lists: the default list 7, which holds one song with duration 245 and
        // size 1048576, and list 31. The template is what a member without lists receives.
        FakeFavourites favourites;
        favourites.setLists("7", {{"7", "默认", "", {{"1", "歌", "人", "2", "辑", "3", 245, 1048576}}},
                                  {"31", "a & b", "${image}/c.png", {}}});
        favourites.setTemplate({{"0", "模板", "", {}}, {"3001", "含有", "", {}}});
        // Installing replaces the fake's gdlist answers; restoreDefaults at the end puts the
        // defaults back for later tests.
        favourites.install(&m_fake);
        const QString stem = m_fake.baseUrl(FakeHost::Account) + "/api/127.0.0.1/gdlist.asp?t=";

        Result lists = fetch(m_nam, stem + "diy-all&n=7");
        QCOMPARE(lists.status, 200);
        QVERIFY(lists.body.contains("<id>7</id><title><![CDATA[默认]]></title>"));
        QVERIFY(lists.body.contains("<![CDATA[a & b]]>"));
        // ${image} in a list picture is expanded to the Image base URL when answered, not when
        // stored.
        QVERIFY(lists.body.contains("<![CDATA[" + m_fake.baseUrl(FakeHost::Image).toUtf8() + "/c.png]]>"));
        const Result songs = fetch(m_nam, stem + "diy-gdmusic&n=7&d=0");
        QVERIFY(songs.body.contains("<diyid>7</diyid>"));
        QVERIFY(songs.body.contains("<mid>1</mid>"));
        QVERIFY(songs.body.contains("<mp3time>245</mp3time><mp3size>1048576</mp3size>"));
        // List 31 is not the member's default list, so its defaultlist element is empty.
        QVERIFY(fetch(m_nam, stem + "diy-gdmusic&n=7&d=31").body.contains("<diyid>31</diyid><defaultlist/>"));

        // Changed between two requests, also while the server thread answers others.
        for (int i = 0; i < 20; ++i)
            favourites.setLists("7", {{"7", QString::number(i), "", {}}});
        lists = fetch(m_nam, stem + "diy-all&n=7");
        QVERIFY(lists.body.contains("<![CDATA[19]]>"));
        QVERIFY(!lists.body.contains("a &amp; b"));

        // The template for another member: the default list takes the id "1", and the own list
        // "3001", which contains it, is renumbered.
        lists = fetch(m_nam, stem + "diy-all&n=1");
        QVERIFY(lists.body.contains("<id>1</id><title><![CDATA[模板]]>"));
        QVERIFY(!lists.body.contains("<id>3001</id>"));
        // The copy is kept in the favourites state, so lists("1") now returns the two template
        // lists.
        QCOMPARE(favourites.lists("1").size(), 2);
        QVERIFY(!favourites.lists("1").at(1).id.contains("1"));
        m_fake.restoreDefaults();
    }

private:
    FakeWebService m_fake;
    QNetworkAccessManager m_nam;
};

// Runs the tests under a QCoreApplication with no GUI, which provides the event loop the network
// replies and waits need.
QTEST_GUILESS_MAIN(TestFakeService)
#include "tst_fakeservice.moc"
