#pragma once

// One table of answers for a part of the ranged package download, run against the player's and
// the upgrader's `download` alike (tst_partdownload.cpp, built once for each program: the two
// classes share a name). Whatever a part reports, the file may only ever hold the requested bytes
// of the package at their own offset, and nothing is asked of a host the part may not fetch from:
// the part may fetch only from the fake's file host (127.0.0.1 at its port), and the same file
// waits on the service host (another port) and under the name "localhost", so a hop that should
// not be taken would succeed.
//
//     void answers_data() { addPartAnswerRows(); }
//     void answers() { runPartAnswer<download>(m_fake, m_dir.path()); }

#include "FakeWebService.h"
#include "HangBound.h"
#include "TlsAnswerServer.h"
#include "platform/UpdateShared.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace parttable {

enum Answer
{
    Served,      // the file served with Range (200 whole, 206 for a range)
    WholeTo206,  // 200 and the whole file whatever was asked
    RangeAtZero, // 206 "bytes 0-299/1000" whatever was asked
    EmptyOk,     // 200 with no body
    NoContent,   // 204 with no body
    CutShort,    // the served answer cut off after 400 bytes
    NotFound,    // 404 with an HTML page
    Stalled,     // no answer at all
    // Answers that Qt may end without an error although they are cut: its check of a whole
    // answer is the length, and these have none it can count.
    ChunkedWhole, // the served answer in chunks, no length
    ChunkedCut,   // the same, cut after 100 bytes of the body, before its last chunk
    GzipWhole,    // gzip-encoded when the request asks for it
    GzipCut,      // the same, the encoded body cut after 100 bytes
    GzipAlways,   // gzip-encoded even when the request asks for the bytes as they are
    // A redirect (status in the row) from another path of the file host to what its Location says.
    RedirectSameHost,   // the file's path, relative
    RedirectFullSame,   // the file's whole address on the file host
    RedirectOtherPort,  // the service host: the same address, another port
    RedirectOtherName,  // "localhost" at the file host's port
    RedirectUserInfo,   // the file host's address and port as a user name before "@localhost"
    RedirectNotWeb,     // an ftp address of the file host
    RedirectData,       // a data address
    RedirectNoLocation, // a redirect status without a Location
    RedirectLoop,       // to itself, for ever
    FirstOffHost,       // the first address is the service host's
    // The file host named over https (TlsAnswerServer.h stands in for it where a row needs one).
    HttpOfHttpsHost, // the first address is the file host in the clear, which is named over https
    HttpsWhole,      // the whole file from the https host
    HttpsToHttp,     // the https host redirects to the file host in the clear, named as it is
};

// The rows that must leave every host but the file host's redirecting path alone.
inline bool asksNothingElsewhere(int answer)
{
    return answer >= RedirectOtherPort && answer != RedirectLoop;
}

inline QByteArray package()
{
    // Every offset differs from its neighbours, so a misplaced byte shows.
    QByteArray data(1000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 256) & 0xFF);
    return data;
}

} // namespace parttable

inline void addPartAnswerRows()
{
    using namespace parttable;
    QTest::addColumn<int>("answer");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end"); // -1: the whole file, no Range
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status"); // of a redirect row

    QTest::newRow("whole, 200") << int(Served) << qint64(0) << qint64(-1) << qint64(1000) << true << 0;
    QTest::newRow("range, 206 at its offset")
        << int(Served) << qint64(300) << qint64(599) << qint64(300) << true << 0;
    QTest::newRow("range, 206 at another offset")
        << int(RangeAtZero) << qint64(300) << qint64(599) << qint64(300) << false << 0;
    QTest::newRow("range, 200 with the whole file")
        << int(WholeTo206) << qint64(300) << qint64(599) << qint64(300) << false << 0;
    QTest::newRow("whole, 206") << int(RangeAtZero) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;
    QTest::newRow("range, empty 200")
        << int(EmptyOk) << qint64(300) << qint64(599) << qint64(300) << false << 0;
    QTest::newRow("whole, empty 204")
        << int(NoContent) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;
    QTest::newRow("whole, short body")
        << int(CutShort) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;
    QTest::newRow("whole, more than the bound")
        << int(Served) << qint64(0) << qint64(-1) << qint64(600) << false << 0;
    QTest::newRow("range, error status")
        << int(NotFound) << qint64(300) << qint64(599) << qint64(300) << false << 0;
    QTest::newRow("whole, stall past the time-out")
        << int(Stalled) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;
    QTest::newRow("whole, chunked") << int(ChunkedWhole) << qint64(0) << qint64(-1) << qint64(1000) << true
                                    << 0;
    QTest::newRow("range, chunked") << int(ChunkedWhole) << qint64(300) << qint64(599) << qint64(300) << true
                                    << 0;
    QTest::newRow("whole, chunked, cut before the last chunk")
        << int(ChunkedCut) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;
    QTest::newRow("range, chunked, cut before the last chunk")
        << int(ChunkedCut) << qint64(300) << qint64(599) << qint64(300) << false << 0;
    QTest::newRow("whole, gzip if asked")
        << int(GzipWhole) << qint64(0) << qint64(-1) << qint64(1000) << true << 0;
    QTest::newRow("whole, gzip if asked, cut")
        << int(GzipCut) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;
    QTest::newRow("whole, gzip unasked")
        << int(GzipAlways) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;

    // Redirects are followed by hand, each hop only on the part's own hosts, with the same Range.
    QTest::newRow("whole, 302 on the host, relative")
        << int(RedirectSameHost) << qint64(0) << qint64(-1) << qint64(1000) << true << 302;
    for (const int status : {301, 303, 307, 308})
        QTest::addRow("range, %d on the host", status)
            << int(RedirectFullSame) << qint64(300) << qint64(599) << qint64(300) << true << status;
    QTest::newRow("whole, 302 to another port")
        << int(RedirectOtherPort) << qint64(0) << qint64(-1) << qint64(1000) << false << 302;
    QTest::newRow("range, 307 to another port")
        << int(RedirectOtherPort) << qint64(300) << qint64(599) << qint64(300) << false << 307;
    QTest::newRow("whole, 301 to another host name")
        << int(RedirectOtherName) << qint64(0) << qint64(-1) << qint64(1000) << false << 301;
    QTest::newRow("whole, 302 to the host as a user name")
        << int(RedirectUserInfo) << qint64(0) << qint64(-1) << qint64(1000) << false << 302;
    QTest::newRow("whole, 302 to ftp")
        << int(RedirectNotWeb) << qint64(0) << qint64(-1) << qint64(1000) << false << 302;
    QTest::newRow("whole, 303 to data")
        << int(RedirectData) << qint64(0) << qint64(-1) << qint64(1000) << false << 303;
    QTest::newRow("whole, 302 without a Location")
        << int(RedirectNoLocation) << qint64(0) << qint64(-1) << qint64(1000) << false << 302;
    QTest::newRow("whole, redirect loop")
        << int(RedirectLoop) << qint64(0) << qint64(-1) << qint64(1000) << false << 302;
    QTest::newRow("whole, first address off the hosts")
        << int(FirstOffHost) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;

    // A host named over https is another host in the clear, and a way on https stays on it.
    QTest::newRow("whole, in the clear from a host named over https")
        << int(HttpOfHttpsHost) << qint64(0) << qint64(-1) << qint64(1000) << false << 0;
    QTest::newRow("whole, over https")
        << int(HttpsWhole) << qint64(0) << qint64(-1) << qint64(1000) << true << 0;
    QTest::newRow("whole, 302 from https to a host in the clear")
        << int(HttpsToHttp) << qint64(0) << qint64(-1) << qint64(1000) << false << 302;
}

template <class Part> void runPartAnswer(FakeWebService &fake, const QString &folder)
{
    using namespace parttable;
    QFETCH(int, answer);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, ok);
    QFETCH(int, status);

    const QByteArray data = package();
    const QString path = QStringLiteral("/pkg/part.bin");
    const QString from = QStringLiteral("/pkg/from.bin");
    const QString filesPort = QString::number(fake.port(FakeHost::Files));
    fake.clearAnswers();
    fake.clearFaults();
    fake.clearRawBehaviours();
    fake.clearRequests();
    QString address = fake.baseUrl(FakeHost::Files) + path;
    const auto redirect = [&](const QByteArray &location) {
        fake.serveFile(FakeHost::Files, path, data);
        fake.serveFile(FakeHost::Service, path, data);
        fake.setFault(FakeHost::Files, from, FakeFault::redirect(location, status));
        address = fake.baseUrl(FakeHost::Files) + from;
    };
    QStringList hosts{fake.baseUrl(FakeHost::Files)};
    TlsAnswerServer tls;
    if (answer == HttpsWhole || answer == HttpsToHttp) {
        QVERIFY(tls.start());
        TlsAnswerServer::acceptTestCertificates();
    }
    FakeHttpConnection::RawBehaviour raw;
    switch (answer) {
    case Served:
        fake.serveFile(FakeHost::Files, path, data);
        break;
    case WholeTo206:
        fake.setAnswer(FakeHost::Files, path, FakeAnswer::bytes(data, "application/octet-stream"));
        break;
    case RangeAtZero: {
        FakeAnswer first = FakeAnswer::bytes(data.left(300), "application/octet-stream", 206);
        first.headers << qMakePair(QByteArray("Content-Range"), QByteArray("bytes 0-299/1000"));
        fake.setAnswer(FakeHost::Files, path, first);
        break;
    }
    case EmptyOk:
        fake.setAnswer(FakeHost::Files, path, FakeAnswer::bytes(QByteArray(), "application/octet-stream"));
        break;
    case NoContent:
        fake.setAnswer(FakeHost::Files, path, FakeAnswer::bytes(QByteArray(), QByteArray(), 204));
        break;
    case CutShort:
        // Every request: Qt repeats a request on its own when the connection closes early.
        fake.serveFile(FakeHost::Files, path, data);
        fake.setFault(FakeHost::Files, path, FakeFault::cutAfter(400));
        break;
    case NotFound:
        fake.serveFile(FakeHost::Files, path, data);
        fake.setFault(FakeHost::Files, path, FakeFault::errorStatus(404, "<html>gone</html>"));
        break;
    case Stalled:
        fake.serveFile(FakeHost::Files, path, data);
        fake.setFault(FakeHost::Files, path, FakeFault::stall());
        break;
    case ChunkedWhole:
    case ChunkedCut:
    case GzipWhole:
    case GzipCut:
    case GzipAlways:
        fake.serveFile(FakeHost::Files, path, data);
        raw.chunked = answer == ChunkedWhole || answer == ChunkedCut;
        raw.gzip = answer == GzipAlways ? FakeHttpConnection::RawBehaviour::GzipAlways
                   : answer == GzipWhole || answer == GzipCut
                       ? FakeHttpConnection::RawBehaviour::GzipWhenAsked
                       : FakeHttpConnection::RawBehaviour::NoGzip;
        raw.bodyBytes = answer == ChunkedCut || answer == GzipCut ? 100 : -1;
        fake.setRawBehaviour(FakeHost::Files, path, raw);
        break;
    case RedirectSameHost:
        redirect(path.toUtf8());
        break;
    case RedirectFullSame:
        redirect("${files}" + path.toUtf8());
        break;
    case RedirectOtherPort:
        redirect("${service}" + path.toUtf8());
        break;
    case RedirectOtherName:
        redirect(("http://localhost:" + filesPort + path).toUtf8());
        break;
    case RedirectUserInfo:
        redirect(("http://127.0.0.1:" + filesPort + "@localhost:" + filesPort + path).toUtf8());
        break;
    case RedirectNotWeb:
        redirect(("ftp://127.0.0.1:" + filesPort + path).toUtf8());
        break;
    case RedirectData:
        redirect("data:application/octet-stream;base64," + data.toBase64());
        break;
    case RedirectNoLocation:
        fake.serveFile(FakeHost::Files, path, data);
        fake.setFault(FakeHost::Files, from, FakeFault::errorStatus(status, "<html>moved</html>"));
        address = fake.baseUrl(FakeHost::Files) + from;
        break;
    case RedirectLoop:
        redirect(from.toUtf8());
        break;
    case FirstOffHost:
        fake.serveFile(FakeHost::Service, path, data);
        address = fake.baseUrl(FakeHost::Service) + path;
        break;
    case HttpOfHttpsHost:
        fake.serveFile(FakeHost::Files, path, data);
        hosts = QStringList{QStringLiteral("https://127.0.0.1:") + filesPort};
        break;
    case HttpsWhole:
        tls.answerWith(data);
        hosts = QStringList{tls.baseUrl()};
        address = tls.baseUrl() + path;
        break;
    case HttpsToHttp:
        fake.serveFile(FakeHost::Files, path, data);
        tls.redirectTo((fake.baseUrl(FakeHost::Files) + path).toUtf8(), status);
        hosts << tls.baseUrl();
        address = tls.baseUrl() + from;
        break;
    }

    QFile file(folder + QStringLiteral("/package"));
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    Part part(nullptr, 1);
    part.setAllowedHosts(hosts);
    // Short only where the stall is the point: a first connection on a loaded machine under the
    // sanitizers can take longer than that to answer.
    part.setTransferTimeout(answer == Stalled ? 500 : 15000);
    QSignalSpy reports(&part, &Part::downloadFinished);
    part.startDownload(QUrl(address), &file, start, end, maxBytes);
    QVERIFY(reports.wait(kHangMs));
    QTest::qWait(20); // a second report would come from the event loop
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).at(0).toBool(), ok);

    const qint64 written = part.written();
    QVERIFY(written <= maxBytes);
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    if (ok) {
        QCOMPARE(written, maxBytes);
        QCOMPARE(onDisk.size(), start + maxBytes);
    }
    // Only the package's own bytes, and only where they belong.
    QVERIFY(onDisk.size() <= start + written);
    if (written > 0)
        QCOMPARE(onDisk.mid(start, written), data.mid(start, written));

    if (asksNothingElsewhere(answer)) {
        QCOMPARE(fake.requests(FakeHost::Service).size(), 0);
        QCOMPARE(fake.requestsTo(FakeHost::Files, path).size(), 0);
    }
    if (answer == HttpsWhole || answer == HttpsToHttp)
        QCOMPARE(tls.requests().size(), 1);
    // Each hop is asked once; the chain ends at its bound.
    if (answer == RedirectLoop)
        QVERIFY(fake.requestsTo(FakeHost::Files, from).size() <= 1 + kvrupdate::kMaxRedirects);
}
