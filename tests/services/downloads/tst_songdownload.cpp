// Song downloads against the fake service: complete and byte-identical, stopped and resumed with
// Range from the partial size, every failure ending its row with the failure texts and nothing
// of an error answer in the partial file, the streamed-song cache copied instead of downloaded,
// unsafe names kept in the folder, and credentials for the song-file host only.
#include "FakeServiceHosts.h"
#include "FrameSong.h"
#include "HangBound.h"
#include "KvrTry.h"
#include "NonRegularFiles.h"
#include "PlaybackTestSupport.h"
#include "RecordingSeam.h"
#include "TlsAnswerServer.h"

#include "platform/TimeScale.h"
#include "services/client/ServiceClient.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/SongCachePaths.h"
#include "services/downloads/httpDown.h"
#include "services/net/ObjectTickets.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"
#include "services/seams/FixedFolderSeam.h"

#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSslConfiguration>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

// How long a download of the test song may take: it ends in a fraction of a second, but the
// thread sanitizer on a busy two-core machine has been seen past ten.
constexpr int kDownloadMs = kHangMs;
// The download's designed second (its progress and stall-watch tick) runs shorter here: the same
// sequences in a fraction of the wait, and still far from a busy machine's scheduling pauses,
// which the thread sanitizer makes several times longer.
#if defined(__SANITIZE_THREAD__)
constexpr double kTimeScale = 0.5;
#else
constexpr double kTimeScale = 0.25;
#endif
constexpr int kTickMs = int(1000 * kTimeScale);

QByteArray songBytes()
{
    return frameSong(300000, 1);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ID3v2.4 tag of the given body size (its size written seven bits to a byte), the body zeros.
QByteArray id3Tag(int bodyBytes)
{
    QByteArray tag("ID3\x04\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += char((bodyBytes >> shift) & 0x7f);
    return tag + QByteArray(bodyBytes, '\0');
}

// Three MPEG audio frames, one after another (a lone header is no song's start).
QByteArray mp3Frames()
{
    return (QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, '\0')).repeated(3);
}

// The text in UTF-16, little-endian, after its byte-order mark.
QByteArray utf16Page(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One download row: its record, its item and its downloader, with the downloader's signals
// counted. The downloader goes with the row (unless it retired itself), before the row's members:
// a row that a failed check ends half way leaves no timer or reply writing into its record for the
// next test to meet.
struct Row
{
    Row() = default;
    Row(const Row &) = delete;
    Row &operator=(const Row &) = delete;
    ~Row() { delete down.data(); }

    _tag_downloadsonginfo_ record;
    QStandardItem item;
    QPointer<httpDown> down;
    int succeeded = 0;
    int finished = 0;
};

} // namespace

Q_DECLARE_METATYPE(FakeAnswer)

class TestSongDownload : public QObject
{
    Q_OBJECT

private:
    QString files(const QString &path) const { return m_fake.baseUrl(FakeHost::Files) + path; }
    QString downDir() const { return m_folders.m_sDownDir; }

    std::unique_ptr<Row> startRow(const QString &title = QStringLiteral("Title"),
                                  const QString &artist = QStringLiteral("Artist"))
    {
        auto row = std::make_unique<Row>();
        row->record.title = title;
        row->record.artist = artist;
        attach(row.get());
        return row;
    }

    // A new downloader for the row, as a page makes one for each start: one that ended retires.
    void attach(Row *row)
    {
        row->record.downloading = true;
        row->down = new httpDown;
        row->record.pDown = row->down;
        row->down->m_pItem = &row->item;
        row->down->m_pRecord = &row->record;
        row->down->m_bBusy = true;
        // Rows that wait for the time-out set a short one of their own.
        row->down->setTransferTimeout(10000);
        Row *raw = row;
        connect(row->down, &httpDown::downSuccessed, this, [raw](QStandardItem *item) {
            QCOMPARE(item, &raw->item);
            ++raw->succeeded;
        });
        connect(row->down, &httpDown::downFinished, this, [raw](QStandardItem *item) {
            QCOMPARE(item, &raw->item);
            ++raw->finished;
        });
    }

    // Once its run has ended, a downloader lets go of its row's record and goes, with its
    // managers and their threads; the record keeps what the run left in it.
    static bool retired(const Row &row)
    {
        return !row.record.pDown && QTest::qWaitFor([&row] { return row.down.isNull(); }, kHangMs);
    }

    QStringList downloadErrors() const
    {
        diskqueue::drain();
        QSettings log(g_sLogDir + "/" + QDate::currentDate().toString("yyyyMMdd") + ".log",
                      QSettings::IniFormat);
        QStringList values;
        const QStringList keys = log.allKeys();
        for (const QString &key : keys) {
            if (QRegularExpression("^DownloadError\\d+$").match(key).hasMatch())
                values << log.value(key).toString();
        }
        return values;
    }

private slots:
    void initTestCase()
    {
        kvrSetTimeScale(kTimeScale);
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        g_sLogDir = m_logs.path();
        g_sAppDir = m_logs.path();
        m_song = songBytes();
        m_fake.serveFile(FakeHost::Files, "/mp3/big.mp3", m_song, "audio/mpeg");
        m_fake.serveFile(FakeHost::Files, "/mp3/10000.mp3", m_song, "audio/mpeg");
        // Not the fake's host: nothing here is the song-file host unless a test says so.
        httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));
    }
    void init()
    {
        m_folderRoot.reset(new QTemporaryDir);
        m_folders.m_sDownDir = m_folderRoot->path() + "/down";
        m_folders.m_sCacheDir = m_folderRoot->path() + "/cache";
        QVERIFY(QDir().mkpath(m_folders.m_sDownDir));
        QVERIFY(QDir().mkpath(m_folders.m_sCacheDir));
        m_fake.clearFaults();
        m_fake.clearRawBehaviours();
        m_fake.clearRequests();
        m_seam.calls.clear();
        g_bMainUrlOk = false;
        g_sMainUrl.clear();
        m_client = new ServiceClient;
        m_client->setTransferTimeout(10000);
        g_phttpHandler = m_client;
    }
    void cleanup()
    {
        g_phttpHandler = nullptr;
        delete m_client;
        m_client = nullptr;
        httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));
    }

    void aSongDownloadsByteIdentical_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("length given") << true;
        // Closed by the server: the song's size from the song information tells its end.
        QTest::newRow("no length, the song's size") << false;
    }
    void aSongDownloadsByteIdentical()
    {
        QFETCH(bool, withLength);
        if (!withLength)
            m_fake.setFault(FakeHost::Files, "/mp3/big.mp3", FakeFault::noLength());
        // The song information gives a path; the URL index, asked first, gives its host.
        auto row = startRow();
        row->record.filepathname = downDir() + QStringLiteral("/Artist - Title.mp3");
        row->down->dealwithIDResponse(QStringLiteral("/mp3/big.mp3"), withLength ? 0 : m_song.size());
        QCOMPARE(row->record.status, QStringLiteral("请求中..."));
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(row->succeeded, 1);
        QCOMPARE(m_fake.requestsTo(FakeHost::Site, "/sgbox/urlindex.asp").size(), 1);
        const QList<FakeRequest> transfers = m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3");
        // Without a length the server closes to end the answer, and Qt may send the request
        // again on its own when the close races its reading: never with a range. The song is
        // asked for as it is stored, so a length counts its bytes.
        QVERIFY(withLength ? transfers.size() == 1 : !transfers.isEmpty());
        for (const FakeRequest &transfer : transfers) {
            QCOMPARE(transfer.header("Range"), QByteArray());
            QCOMPARE(transfer.header("Accept-Encoding"), QByteArray("identity"));
        }
        QCOMPARE(readFile(downDir() + "/Artist - Title.mp3"), m_song);
        QVERIFY(!QFile::exists(downDir() + "/Artist - Title.vyd"));
        QVERIFY(row->record.fin);
        QCOMPARE(row->record.progress, 100);
        QCOMPARE(row->record.progressText, QStringLiteral("下载完成"));
        QCOMPARE(row->record.size, QStringLiteral("0.29 M"));
        QCOMPARE(row->record.downloaded, qint64(m_song.size()));
        QVERIFY(retired(*row));
    }

    // Qt ends some cut answers without an error: a chunked one closed before its last chunk,
    // and a gzip one, whose length it drops once it asked for gzip itself. A song is whole only
    // at a length the answer tells, or, when it tells none, the song's size from the song
    // information; without either the row stays unfinished.
    void aSongIsWholeOnlyAtAKnownLength_data()
    {
        using Raw = FakeHttpConnection::RawBehaviour;
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("gzip");
        QTest::addColumn<int>("bodyBytes");    // sent of the (encoded) body; -1: all of it
        QTest::addColumn<bool>("serviceSize"); // the song information tells the size
        QTest::addColumn<bool>("complete");
        QTest::newRow("chunked, cut before the last chunk")
            << true << int(Raw::NoGzip) << 1500 << false << false;
        QTest::newRow("chunked, cut, the song's size told")
            << true << int(Raw::NoGzip) << 1500 << true << false;
        QTest::newRow("chunked, whole, the song's size told")
            << true << int(Raw::NoGzip) << -1 << true << true;
        QTest::newRow("chunked, whole, no size anywhere") << true << int(Raw::NoGzip) << -1 << false << false;
        QTest::newRow("gzip when asked, cut") << false << int(Raw::GzipWhenAsked) << 1500 << false << false;
        QTest::newRow("gzip when asked, whole") << false << int(Raw::GzipWhenAsked) << -1 << false << true;
        // Encoded bytes are not the song's, whatever their length.
        QTest::newRow("gzip unasked") << false << int(Raw::GzipAlways) << -1 << true << false;
    }
    void aSongIsWholeOnlyAtAKnownLength()
    {
        QFETCH(bool, chunked);
        QFETCH(int, gzip);
        QFETCH(int, bodyBytes);
        QFETCH(bool, serviceSize);
        QFETCH(bool, complete);
        g_bMainUrlOk = true;
        FakeHttpConnection::RawBehaviour raw;
        raw.chunked = chunked;
        raw.gzip = FakeHttpConnection::RawBehaviour::Gzip(gzip);
        raw.bodyBytes = bodyBytes;
        m_fake.serveFile(FakeHost::Files, "/raw/song.mp3", m_song, "audio/mpeg");
        m_fake.setRawBehaviour(FakeHost::Files, "/raw/song.mp3", raw);
        auto row = startRow();
        row->down->dealwithIDResponse(files("/raw/song.mp3"), serviceSize ? m_song.size() : 0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        const QString done = downDir() + "/Title - Artist.mp3";
        QCOMPARE(row->succeeded, complete ? 1 : 0);
        QCOMPARE(row->record.fin, complete);
        if (complete) {
            QCOMPARE(readFile(done), m_song);
            return;
        }
        QCOMPARE(row->record.status, QStringLiteral("网络错误"));
        QVERIFY(!QFile::exists(done));
        // Only the song's own bytes wait for a resume.
        const QByteArray partial = readFile(downDir() + "/Title - Artist.vyd");
        QCOMPARE(partial, m_song.left(partial.size()));
        QCOMPARE(row->record.downloaded, qint64(partial.size()));
    }

    // Answers that are not the song, whatever their status says: nothing of them is written, the
    // row fails as a network error, and the partial file stays as it was for a resume.
    void anAnswerThatIsNotTheSongIsNoSong_data()
    {
        QTest::addColumn<int>("host");
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<qint64>("songSize"); // from the song information; 0 unknown
        QTest::addColumn<int>("partial");     // bytes of the song on disk before
        QTest::addColumn<int>("dripBytes");   // sent so many every 4 ms: its first bytes come apart
        QTest::addColumn<bool>("wholeAgain"); // a resume refused for its bytes: the whole song asked for

        const QByteArray errorPage = "<html><head><title>Error</title></head><body>404</body></html>";
        QTest::newRow("an error page, 200, labelled HTML")
            << int(FakeHost::Files) << FakeAnswer::bytes(errorPage, "text/html; charset=utf-8") << qint64(0)
            << 0 << 0 << false;
        QTest::newRow("a page labelled plain text, 200")
            << int(FakeHost::Files) << FakeAnswer::bytes("<p>song not found</p>", "text/plain") << qint64(0)
            << 0 << 0 << false;
        // As long as the song, so only its first bytes tell.
        QByteArray page = "<!DOCTYPE html>\n<html><body>";
        page += QByteArray(300000 - page.size(), 'x');
        QTest::newRow("an HTML page labelled audio")
            << int(FakeHost::Files) << FakeAnswer::bytes(page, "audio/mpeg") << qint64(300000) << 0 << 0
            << false;
        QByteArray spaced = "\xEF\xBB\xBF\r\n   <HTML lang=\"zh\">";
        spaced += QByteArray(300000 - spaced.size(), ' ');
        QTest::newRow("an HTML page after white space, labelled a file")
            << int(FakeHost::Files) << FakeAnswer::bytes(spaced, "application/octet-stream") << qint64(0) << 0
            << 0 << false;

        FakeAnswer half = FakeAnswer::bytes(m_song.left(150000), "audio/mpeg", 206);
        half.headers << qMakePair(QByteArray("Content-Range"), QByteArray("bytes 0-149999/150000"));
        QTest::newRow("206 to no range, the song's size told")
            << int(FakeHost::Files) << half << qint64(300000) << 0 << 0 << false;
        QTest::newRow("206 to no range, no size told")
            << int(FakeHost::Files) << half << qint64(0) << 0 << 0 << false;
        QTest::newRow("a page on another host, the song's size told")
            << int(FakeHost::Image) << FakeAnswer::bytes("Not found", "application/octet-stream")
            << qint64(300000) << 0 << 0 << false;

        FakeAnswer shortSong = FakeAnswer::bytes(m_song.mid(1000, 149000), "audio/mpeg", 206);
        shortSong.headers << qMakePair(QByteArray("Content-Range"), QByteArray("bytes 1000-149999/150000"));
        QTest::newRow("a resume of a song of another size")
            << int(FakeHost::Files) << shortSong << qint64(300000) << 1000 << 0 << false;
        // Refused before the partial file is emptied for a whole answer.
        QTest::newRow("a whole answer to a resume, of another size")
            << int(FakeHost::Files) << FakeAnswer::bytes(m_song.left(150000), "audio/mpeg") << qint64(300000)
            << 1000 << 0 << false;
        QTest::newRow("an HTML page to a resume")
            << int(FakeHost::Files) << FakeAnswer::bytes(errorPage, "text/html") << qint64(300000) << 1000
            << 0 << false;
        QTest::newRow("an HTML page labelled audio, a few bytes at a time")
            << int(FakeHost::Files) << FakeAnswer::bytes(page.left(400), "audio/mpeg") << qint64(0) << 0 << 1
            << false;
        QTest::newRow("an HTML page labelled audio to a resume")
            << int(FakeHost::Files) << FakeAnswer::bytes(page, "audio/mpeg") << qint64(0) << 1000 << 0
            << false;
        // A resumed piece is judged as the first one is; refused, the song is asked for whole.
        for (const qint64 size : {qint64(300000), qint64(0)}) {
            FakeAnswer rangePage = FakeAnswer::bytes(page.left(299000), "audio/mpeg", 206);
            rangePage.headers << qMakePair(QByteArray("Content-Range"),
                                           QByteArray("bytes 1000-299999/300000"));
            QTest::addRow("an HTML page labelled audio in a resume's range, song's size %s",
                          size > 0 ? "told" : "not told")
                << int(FakeHost::Files) << rangePage << size << 1000 << 0 << true;
        }
        // What follows the tags is judged, and text in any Unicode form.
        QByteArray tagged = id3Tag(100000) + "\n<html><body>";
        tagged += QByteArray(300000 - tagged.size(), 'x');
        QTest::newRow("an HTML page behind a tag, the song's size told")
            << int(FakeHost::Files) << FakeAnswer::bytes(tagged, "audio/mpeg") << qint64(300000) << 0 << 0
            << false;
        QTest::newRow("an HTML page behind a tag, a few bytes at a time")
            << int(FakeHost::Files) << FakeAnswer::bytes(id3Tag(300) + "<html><body>", "audio/mpeg")
            << qint64(0) << 0 << 1 << false;
        // A song has audio after its tags: a tag that claims the rest of the body hides a page.
        QByteArray claimed = id3Tag(0).left(6) + QByteArray("\x00\x18\x35\x00", 4) + "\n<html><body>";
        claimed += QByteArray(300000 - claimed.size(), 'x');
        QTest::newRow("an HTML page inside a tag that claims more than the body, the song's size told")
            << int(FakeHost::Files) << FakeAnswer::bytes(claimed, "audio/mpeg") << qint64(300000) << 0 << 0
            << false;
        // What arrived before the verdict is taken back, or was never written for a whole answer.
        QByteArray tagThenPage = id3Tag(20000) + "\n<html><body>";
        tagThenPage += QByteArray(300000 - tagThenPage.size(), 'x');
        FakeAnswer rangeTagPage = FakeAnswer::bytes(tagThenPage.left(299000), "audio/mpeg", 206);
        rangeTagPage.headers << qMakePair(QByteArray("Content-Range"),
                                          QByteArray("bytes 1000-299999/300000"));
        QTest::newRow("an HTML page behind a tag in a resume's range, in pieces")
            << int(FakeHost::Files) << rangeTagPage << qint64(300000) << 1000 << 1000 << true;
        QTest::newRow("an HTML page behind a tag in a whole answer to a resume, in pieces")
            << int(FakeHost::Files) << FakeAnswer::bytes(tagThenPage, "audio/mpeg") << qint64(300000) << 1000
            << 1000 << false;
        QByteArray wide = utf16Page(QStringLiteral("<!DOCTYPE html>\n<html><body>找不到"));
        wide += QByteArray(300000 - wide.size(), ' ');
        QTest::newRow("a UTF-16 page with its mark, the song's size told")
            << int(FakeHost::Files) << FakeAnswer::bytes(wide, "audio/mpeg") << qint64(300000) << 0 << 0
            << false;
        QTest::newRow("a UTF-16 page without its mark")
            << int(FakeHost::Files) << FakeAnswer::bytes(wide.mid(2, 1000), "application/octet-stream")
            << qint64(0) << 0 << 0 << false;
    }
    void anAnswerThatIsNotTheSongIsNoSong()
    {
        QFETCH(int, host);
        QFETCH(FakeAnswer, answer);
        QFETCH(qint64, songSize);
        QFETCH(int, partial);
        QFETCH(int, dripBytes);
        QFETCH(bool, wholeAgain);
        g_bMainUrlOk = true;
        const QString path = QStringLiteral("/hostile/song.mp3");
        m_fake.setAnswer(FakeHost(host), path, answer);
        if (dripBytes > 0) {
            FakeHttpConnection::RawBehaviour raw;
            raw.dripBytes = dripBytes;
            raw.dripMs = 4;
            m_fake.setRawBehaviour(FakeHost(host), path, raw);
        }
        const QString temp = downDir() + "/Title - Artist.vyd";
        if (partial > 0)
            QVERIFY(writeFile(temp, m_song.left(partial)));
        auto row = startRow();
        row->down->dealwithIDResponse(m_fake.baseUrl(FakeHost(host)) + path, songSize);
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        // Asked for whole, the same answer is refused in its turn, and the row ends.
        const QList<FakeRequest> asked = m_fake.requestsTo(FakeHost(host), path);
        QCOMPARE(asked.size(), wholeAgain ? 2 : 1);
        QCOMPARE(asked.last().header("Range"),
                 partial > 0 && !wholeAgain ? "bytes=" + QByteArray::number(partial) + '-' : QByteArray());
        QCOMPARE(row->succeeded, 0);
        QVERIFY(!row->record.fin);
        QCOMPARE(row->record.status, QStringLiteral("网络错误"));
        QVERIFY(!QFile::exists(downDir() + "/Title - Artist.mp3"));
        QCOMPARE(readFile(temp), m_song.left(partial));
        QCOMPARE(row->record.downloaded, qint64(partial));
    }

    // A page's first bytes may arrive in any pieces: a byte-order mark cut short or a run of
    // white space longer than a read must make the check wait, never let the page through, even
    // when the page is as long as the song information says the song is.
    void aPageIsRefusedWhereverItsStartIsCut_data()
    {
        QTest::addColumn<QByteArray>("start");   // padded with markup to the song's size
        QTest::addColumn<QList<qint64>>("cuts"); // where the body's pieces end
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<qint64>("songSize"); // 0: not told
        QTest::addColumn<int>("partial");
        QTest::newRow("a byte-order mark cut after one byte")
            << QByteArray("\xEF\xBB\xBF<html><body>") << QList<qint64>{1} << QByteArray("audio/mpeg")
            << qint64(300000) << 0;
        QTest::newRow("a mark and a doctype cut after two bytes")
            << QByteArray("\xEF\xBB\xBF<!DOCTYPE html>") << QList<qint64>{2} << QByteArray("audio/mpeg")
            << qint64(0) << 0;
        QTest::newRow("600 spaces, then HTML") << QByteArray(600, ' ') + "<html>" << QList<qint64>{}
                                               << QByteArray("audio/mpeg") << qint64(300000) << 0;
        QTest::newRow("white space past a read, then HTML")
            << QByteArray(100000, '\n') + "<html>" << QList<qint64>{1, 3, 70000} << QByteArray("audio/mpeg")
            << qint64(300000) << 0;
        QTest::newRow("a marker cut inside, labelled plain text")
            << QByteArray("\r\n<!DOCTYPE html>") << QList<qint64>{4, 9} << QByteArray("text/plain")
            << qint64(300000) << 0;
        QTest::newRow("a whole answer to a resume, its mark cut")
            << QByteArray("\xEF\xBB\xBF <html>") << QList<qint64>{1} << QByteArray("audio/mpeg")
            << qint64(300000) << 1000;
    }
    void aPageIsRefusedWhereverItsStartIsCut()
    {
        QFETCH(QByteArray, start);
        QFETCH(QList<qint64>, cuts);
        QFETCH(QByteArray, type);
        QFETCH(qint64, songSize);
        QFETCH(int, partial);
        g_bMainUrlOk = true;
        QByteArray page = start + "<body>";
        while (page.size() < 300000)
            page += "<p>not found</p>";
        page.truncate(300000);
        const QString path = QStringLiteral("/hostile/cut.mp3");
        m_fake.setAnswer(FakeHost::Files, path, FakeAnswer::bytes(page, type));
        FakeHttpConnection::RawBehaviour raw;
        raw.bodyCuts = cuts;
        m_fake.setRawBehaviour(FakeHost::Files, path, raw);
        const QString temp = downDir() + "/Title - Artist.vyd";
        if (partial > 0)
            QVERIFY(writeFile(temp, m_song.left(partial)));
        auto row = startRow();
        row->down->dealwithIDResponse(files(path), songSize);
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(row->succeeded, 0);
        QVERIFY(!row->record.fin);
        QVERIFY(!QFile::exists(downDir() + "/Title - Artist.mp3"));
        QCOMPARE(readFile(temp), m_song.left(partial));
    }

    // Songs whose first bytes could open a page, and a host that labels its files plain text.
    void aSongIsKeptWhateverItsStartLooksLike_data()
    {
        QTest::addColumn<QByteArray>("start"); // the song's first bytes
        QTest::addColumn<QList<qint64>>("cuts");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("partial"); // bytes of another start on disk before: the answer starts anew
        QTest::newRow("labelled plain text")
            << QByteArray("ID3\x03") << QList<qint64>{1} << QByteArray("text/plain") << 0;
        QTest::newRow("two bytes of a mark, then a frame")
            << QByteArray("\xEF\xBB\xFF\xFB") << QList<qint64>{1, 2} << QByteArray("audio/mpeg") << 0;
        QTest::newRow("a tag bracket that opens no marker")
            << QByteArray("<ht\x01\x02") << QList<qint64>{3} << QByteArray("application/octet-stream") << 0;
        // A picture in its tag larger than a read, the tag's header itself cut.
        const QByteArray tagged = id3Tag(150000) + mp3Frames();
        QTest::newRow("frames behind a large tag")
            << tagged << QList<qint64>{4, 9000, 100000} << QByteArray("audio/mpeg") << 0;
        QTest::newRow("frames behind a large tag, a whole answer to a resume")
            << tagged << QList<qint64>{4, 9000, 100000} << QByteArray("audio/mpeg") << 1000;
        // A cover of a high-resolution scan: the tag's size is bound by the song's, not by a figure.
        QTest::newRow("frames behind a tag of 17 MiB")
            << id3Tag(17 << 20) + mp3Frames() + m_song << QList<qint64>{4, 300000} << QByteArray("audio/mpeg")
            << 0;
        // Longer than a whole answer to a resume is held before its verdict: the partial file gives way.
        QTest::newRow("frames behind a tag of 17 MiB, a whole answer to a resume")
            << id3Tag(17 << 20) + mp3Frames() + m_song << QList<qint64>{4, 300000} << QByteArray("audio/mpeg")
            << 1000;
    }
    void aSongIsKeptWhateverItsStartLooksLike()
    {
        QFETCH(QByteArray, start);
        QFETCH(QList<qint64>, cuts);
        QFETCH(QByteArray, type);
        QFETCH(int, partial);
        g_bMainUrlOk = true;
        const QByteArray song = start + m_song.mid(start.size());
        const QString path = QStringLiteral("/odd/song.mp3");
        if (partial > 0)
            QVERIFY(writeFile(downDir() + "/Title - Artist.vyd", QByteArray(partial, 'p')));
        m_fake.setAnswer(FakeHost::Files, path, FakeAnswer::bytes(song, type));
        FakeHttpConnection::RawBehaviour raw;
        raw.bodyCuts = cuts;
        m_fake.setRawBehaviour(FakeHost::Files, path, raw);
        auto row = startRow();
        row->down->dealwithIDResponse(files(path), song.size());
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(row->succeeded, 1);
        QVERIFY(row->record.fin);
        QCOMPARE(readFile(downDir() + "/Title - Artist.mp3"), song);
    }

    // A file is finished only when it passes as a whole: a partial file whose start is a page
    // (left by a run that did not judge it) does not become a song by its resumed rest; it is
    // emptied, and the song fetched from its first byte.
    void aFileIsFinishedOnlyWhenItPassesWhole()
    {
        g_bMainUrlOk = true;
        QByteArray start = "<html><body>";
        start += QByteArray(1000 - start.size(), 'x');
        const QString temp = downDir() + "/Title - Artist.vyd";
        QVERIFY(writeFile(temp, start));
        m_fake.serveFile(FakeHost::Files, "/resume/page.mp3", m_song, "audio/mpeg");
        auto row = startRow();
        row->down->dealwithIDResponse(files("/resume/page.mp3"), m_song.size());
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        const QList<FakeRequest> asked = m_fake.requestsTo(FakeHost::Files, "/resume/page.mp3");
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.first().header("Range"), QByteArray("bytes=1000-"));
        QCOMPARE(asked.last().header("Range"), QByteArray());
        QCOMPARE(row->succeeded, 1);
        QCOMPARE(readFile(downDir() + "/Title - Artist.mp3"), m_song);
        QVERIFY(!QFile::exists(temp));

        // A copy from the streamed-song cache is judged the same way: a page there is no song,
        // and the song is fetched instead.
        m_fake.serveFile(FakeHost::Files, "/mp3/cached.mp3", m_song, "audio/mpeg");
        const QString cached = g_cachedSongPath(m_folders.m_sCacheDir, QStringLiteral("Cached - Song"));
        QVERIFY(writeFile(cached, id3Tag(2000) + "<html><body>404</body></html>"));
        auto copy = startRow();
        copy->down->downloadFile(files("/mp3/cached.mp3"), downDir(), QStringLiteral("Cached - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(copy->finished, 1, kDownloadMs);
        QCOMPARE(copy->succeeded, 1);
        QCOMPARE(readFile(downDir() + "/Cached - Song.mp3"), m_song);
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/mp3/cached.mp3").size(), 1);
    }

    void theSongInformationLeadsToTheRowsTarget()
    {
        // As the song-information answer does for a download: its "wma" path to the downloader.
        m_client->setRoute(
            HTTPREQUEST_TYPE_ID, this,
            [](const HttpAnswer &a) {
                QDomDocument doc;
                doc.setContent(a.text);
                const QString wma = doc.documentElement().firstChildElement("wma").firstChild().nodeValue();
                const QString size = doc.documentElement().firstChildElement("mp3size").text();
                if (auto *down = qobject_cast<httpDown *>(a.waiter))
                    down->dealwithIDResponse(wma, size.toLongLong());
            },
            [](const HttpAnswer &a) {
                if (auto *down = qobject_cast<httpDown *>(a.waiter))
                    down->dealwithNetReponseErr();
            });
        // The song as the file host serves it here, its size told.
        m_fake.setAnswer(FakeHost::Site, "/html/pxml/1/10000.xml",
                         FakeAnswer::xml("<song><wma><![CDATA[/mp3/10000.mp3]]></wma><mp3size>" +
                                         QByteArray::number(m_song.size()) + "</mp3size></song>"));
        auto row = startRow(QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        row->record.filepathname = downDir() + QStringLiteral("/周杰伦 - 晴天.mp3");
        row->down->requestSongInfo(QStringLiteral("10000"));
        QCOMPARE(row->record.status, QStringLiteral("请求中..."));
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(row->succeeded, 1);
        QCOMPARE(row->record.url, QStringLiteral("/mp3/10000.mp3"));
        QCOMPARE(readFile(row->record.filepathname), m_song);

        // A failed song-information request ends the row as a network error.
        m_fake.setFault(FakeHost::Site, "/html/pxml/*", FakeFault::errorStatus(404));
        auto failed = startRow();
        failed->down->requestSongInfo(QStringLiteral("10001"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(failed->finished, 1, kDownloadMs);
        QCOMPARE(failed->record.status, QStringLiteral("网络错误"));
        QVERIFY(retired(*failed));
        m_client->removeRoute(HTTPREQUEST_TYPE_ID);
    }

    void aStoppedDownloadResumesFromThePartialSize()
    {
        g_bMainUrlOk = true;
        m_fake.setFault(FakeHost::Files, "/mp3/big.mp3", FakeFault::stallAfter(100000).only(1));
        auto row = startRow();
        row->down->setTransferTimeout(0);
        const QString temp = downDir() + "/Artist - Title.vyd";
        row->down->downloadFile(files("/mp3/big.mp3"), downDir(), QStringLiteral("Artist - Title.mp3"));
        // Stopped while the song comes in: whatever has arrived by then is the partial size.
        KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(temp).size() >= 60000, kDownloadMs);
        row->down->stopDownload(false);
        QCOMPARE(row->finished, 1);
        QCOMPARE(row->succeeded, 0);
        const qint64 partial = QFileInfo(temp).size();
        QVERIFY(partial > 0 && partial < m_song.size());
        QCOMPARE(readFile(temp), m_song.left(partial));
        QCOMPARE(row->record.status, QStringLiteral("0 KB/S"));
        QCOMPARE(row->record.downloaded, partial);
        QCOMPARE(row->record.progress, int(partial * 175 / m_song.size()));

        // The rest, with a pause in it until the tick's progress has shown.
        m_fake.setFault(FakeHost::Files, "/mp3/big.mp3", FakeFault::stallAfter(1000).only(1));
        row->record.progressText.clear();
        QVERIFY(retired(*row));
        attach(row.get());
        row->down->downloadFile(files("/mp3/big.mp3"), downDir(), QStringLiteral("Artist - Title.mp3"));
        KVR_TRY_VERIFY_WITH_TIMEOUT(row->record.progressText.startsWith(QStringLiteral("已下载")), kHangMs);
        m_fake.releaseStalls();
        const int percent = row->record.progressText.mid(3).chopped(1).toInt();
        const int bar = row->record.progress;
        QVERIFY2(bar * 100 / 175 - percent <= 1 && percent - bar * 100 / 175 <= 1,
                 qPrintable(QStringLiteral("bar %1 px, text %2").arg(bar).arg(row->record.progressText)));
        QVERIFY(percent * m_song.size() / 100 >= partial - m_song.size() / 100);

        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 2, kDownloadMs);
        QCOMPARE(row->succeeded, 1);
        const QList<FakeRequest> transfers = m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3");
        QCOMPARE(transfers.size(), 2);
        QCOMPARE(transfers.last().header("Range"), "bytes=" + QByteArray::number(partial) + "-");
        QCOMPARE(readFile(downDir() + "/Artist - Title.mp3"), m_song);
        QCOMPARE(row->record.progressText, QStringLiteral("下载完成"));
    }

    // Two rows asking for one file (two pages, or one page twice): the second writes nothing and
    // shows the first's progress; it ends with the first's whole file, or carries on from the
    // partial file when the first is stopped; stopped itself, it ends at once and the first goes on.
    void aSecondDownloadOfAFileJoinsTheFirst_data()
    {
        QTest::addColumn<int>("stopped");      // the row stopped half way: 0 none, 1 the first, 2 the second
        QTest::addColumn<bool>("throughLink"); // the second reaches the folder through a symbolic link
        QTest::newRow("the first finishes") << 0 << false;
        QTest::newRow("the first is stopped") << 1 << false;
        QTest::newRow("the second is stopped") << 2 << false;
        QTest::newRow("the first finishes, the folder reached through a link") << 0 << true;
    }
    void aSecondDownloadOfAFileJoinsTheFirst()
    {
        QFETCH(int, stopped);
        QFETCH(bool, throughLink);
        g_bMainUrlOk = true;
        m_fake.setFault(FakeHost::Files, "/mp3/big.mp3", FakeFault::stallAfter(100000).only(1));
        auto first = startRow();
        auto second = startRow();
        first->down->setTransferTimeout(0);
        second->down->setTransferTimeout(0);
        const QString name = QStringLiteral("Artist - Title.mp3");
        const QString temp = downDir() + "/Artist - Title.vyd";
        first->down->downloadFile(files("/mp3/big.mp3"), downDir(), name);
        KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(temp).size() > 0, kDownloadMs);
        // The same folder spelt another way, or reached through a link (the transfer page keeps
        // the path a record was made with, the download list takes the setting as it is now).
        QString secondDir = downDir() + "/../down/";
        if (throughLink) {
            secondDir = m_folderRoot->path() + "/link";
            QVERIFY(QFile::link(downDir(), secondDir));
        }
        second->down->downloadFile(files("/mp3/big.mp3"), secondDir, name);
        // A second writer would ask the service itself.
        KVR_TRY_VERIFY_WITH_TIMEOUT(second->record.progressText.startsWith(QStringLiteral("已下载")) ||
                                        m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3").size() > 1,
                                    kHangMs);
        QCOMPARE(second->record.progressText, first->record.progressText);
        QCOMPARE(second->record.progress, first->record.progress);
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3").size(), 1);

        qint64 partial = 0;
        if (stopped == 1) {
            first->down->stopDownload(false);
            partial = QFileInfo(temp).size();
        } else if (stopped == 2) {
            second->down->stopDownload(false);
            QCOMPARE(second->finished, 1);
        }
        m_fake.releaseStalls();
        Row *writer = stopped == 1 ? second.get() : first.get();
        KVR_TRY_COMPARE_WITH_TIMEOUT(writer->finished, 1, kDownloadMs);
        if (stopped == 0)
            KVR_TRY_COMPARE_WITH_TIMEOUT(second->finished, 1, kDownloadMs);
        // Whatever the end of the writer still sends its joined rows has arrived.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(first->finished, 1);
        QCOMPARE(second->finished, 1);
        QCOMPARE(first->succeeded, stopped == 1 ? 0 : 1);
        QCOMPARE(second->succeeded, stopped == 2 ? 0 : 1);
        QCOMPARE(readFile(downDir() + "/" + name), m_song);
        QCOMPARE(QDir(downDir()).entryList(QDir::Files), QStringList{name});
        for (const Row *row : {first.get(), second.get()}) {
            if (row->succeeded) {
                QVERIFY(row->record.fin);
                QCOMPARE(row->record.downloaded, qint64(m_song.size()));
                QCOMPARE(row->record.progressText, QStringLiteral("下载完成"));
            }
        }
        // Only a stopped writer's place is taken, from where it stopped.
        const QList<FakeRequest> transfers = m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3");
        QCOMPARE(transfers.size(), stopped == 1 ? 2 : 1);
        if (stopped == 1)
            QCOMPARE(transfers.last().header("Range"), "bytes=" + QByteArray::number(partial) + "-");
    }

    // A request for a file that is already whole (another download finished it, the other page
    // asked first) ends done with that file and fetches nothing; a file there that is no whole
    // song is not taken for one: the song is fetched, and its rename fails.
    void aRequestForAWholeFileEndsDone_data()
    {
        QTest::addColumn<QByteArray>("there"); // the file at the final name; empty: a first download's
        QTest::addColumn<qint64>("songSize");  // from the song information; 0: not told
        QTest::addColumn<bool>("done");
        QTest::newRow("finished by another download") << QByteArray() << qint64(300000) << true;
        QTest::newRow("finished by another download, the song's size not told")
            << QByteArray() << qint64(0) << true;
        QTest::newRow("a page") << QByteArray("<html><body>gone</body></html>") << qint64(0) << false;
        QTest::newRow("shorter than the song") << m_song.left(1000) << qint64(300000) << false;
        QTest::newRow("an empty file") << QByteArray("") << qint64(-1) << false;
    }
    void aRequestForAWholeFileEndsDone()
    {
        QFETCH(QByteArray, there);
        QFETCH(qint64, songSize);
        QFETCH(bool, done);
        g_bMainUrlOk = true;
        const QString final = downDir() + "/Title - Artist.mp3";
        if (songSize < 0) {
            QVERIFY(writeFile(final, QByteArray()));
            songSize = 0;
        } else if (there.isEmpty()) {
            auto first = startRow();
            first->down->dealwithIDResponse(files("/mp3/big.mp3"), songSize);
            KVR_TRY_COMPARE_WITH_TIMEOUT(first->finished, 1, kDownloadMs);
            QCOMPARE(first->succeeded, 1);
            there = m_song;
        } else {
            QVERIFY(writeFile(final, there));
        }
        const qsizetype asked = m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3").size();

        auto row = startRow();
        row->down->dealwithIDResponse(files("/mp3/big.mp3"), songSize);
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(readFile(final), there);
        QCOMPARE(row->succeeded, done ? 1 : 0);
        QCOMPARE(row->record.fin, done);
        if (done) {
            QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3").size(), asked);
            QCOMPARE(row->record.progressText, QStringLiteral("下载完成"));
            QCOMPARE(row->record.progress, 100);
            QCOMPARE(row->record.downloaded, qint64(there.size()));
            QCOMPARE(QDir(downDir()).entryList(QDir::Files), QStringList{"Title - Artist.mp3"});
            QCOMPARE(row->record.size,
                     QStringLiteral("%1 M").arg(double(there.size()) / 1048576.0, 0, 'f', 2));
            QVERIFY(retired(*row));
            return;
        }
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3").size(), asked + 1);
        QCOMPARE(row->record.status, QStringLiteral("保存失败"));
        QCOMPARE(readFile(downDir() + "/Title - Artist.vyd"), m_song);
    }

    // A partial file that no download writes and that holds nothing is removed when its download
    // ends, however it ends while it waits for the service (the page that started it going away
    // with a pulled stick, a stop, the service failing); one with bytes stays for a resume.
    void anEmptyPartialFileGoesWithItsDownload_data()
    {
        QTest::addColumn<int>("ending");  // 0 the downloader deleted, 1 stopped, 2 the service fails
        QTest::addColumn<int>("partial"); // bytes of the song on disk before
        QTest::newRow("deleted") << 0 << 0;
        QTest::newRow("stopped") << 1 << 0;
        QTest::newRow("the service fails") << 2 << 0;
        QTest::newRow("deleted, bytes to resume from") << 0 << 1000;
        QTest::newRow("the service fails, bytes to resume from") << 2 << 1000;
    }
    void anEmptyPartialFileGoesWithItsDownload()
    {
        QFETCH(int, ending);
        QFETCH(int, partial);
        // The addresses' index is asked first, and its answer held back.
        const QString index = QStringLiteral("/sgbox/urlindex.asp");
        m_fake.setFault(FakeHost::Site, index,
                        ending == 2 ? FakeFault::errorStatus(503) : FakeFault::stall());
        const QString temp = downDir() + "/Artist - Title.vyd";
        if (partial > 0)
            QVERIFY(writeFile(temp, m_song.left(partial)));
        auto row = startRow();
        QPointer<httpDown> down = row->down;
        down->downloadFile(files("/mp3/big.mp3"), downDir(), QStringLiteral("Artist - Title.mp3"));
        QVERIFY(QFileInfo(temp).isFile());
        QCOMPARE(QFileInfo(temp).size(), qint64(partial));
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_fake.requestsTo(FakeHost::Site, index).size(), 1, kDownloadMs);
        if (ending == 0) {
            delete down.data();
        } else if (ending == 1) {
            down->stopDownload(false);
            m_fake.releaseStalls();
            // The answer finds it stopped, and retires it.
            KVR_TRY_VERIFY_WITH_TIMEOUT(down.isNull(), kDownloadMs);
        } else {
            KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
            QCOMPARE(row->record.status, QStringLiteral("网络错误"));
        }
        QCOMPARE(QFileInfo::exists(temp), partial > 0);
        QCOMPARE(readFile(temp), m_song.left(partial));
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3").size(), 0);
        m_fake.releaseStalls();
    }

    void failuresEndTheRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("404 page") << int(FakeFault::ErrorStatus) << 404;
        QTest::newRow("500 page") << int(FakeFault::ErrorStatus) << 500;
        QTest::newRow("redirect, not followed") << int(FakeFault::Redirect) << 302;
        QTest::newRow("connection cut") << int(FakeFault::CutAfter) << 200;
        QTest::newRow("stall past the time-out") << int(FakeFault::StallAfter) << 200;
    }
    void failuresEndTheRow()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        g_bMainUrlOk = true;
        FakeFault fault;
        switch (FakeFault::Kind(kind)) {
        case FakeFault::ErrorStatus:
            fault = FakeFault::errorStatus(status, "<html><body>Server Error</body></html>");
            break;
        case FakeFault::Redirect:
            fault = FakeFault::redirect("${files}/mp3/elsewhere.mp3");
            break;
        case FakeFault::CutAfter:
            fault = FakeFault::cutAfter(20000);
            break;
        default:
            fault = FakeFault::stallAfter(20000);
            break;
        }
        m_fake.setFault(FakeHost::Files, "/mp3/big.mp3", fault);
        auto row = startRow();
        // Only the time-out ends a stall; the first bytes, which the row needs, come long before.
        if (kind == FakeFault::StallAfter)
            row->down->setTransferTimeout(kTickMs * 2 / 5);
        const QString temp = downDir() + "/Artist - Title.vyd";
        row->down->downloadFile(files("/mp3/big.mp3"), downDir(), QStringLiteral("Artist - Title.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(row->succeeded, 0);
        QCOMPARE(row->record.status, QStringLiteral("网络错误"));
        QVERIFY(!row->record.fin);
        QVERIFY(!QFile::exists(downDir() + "/Artist - Title.mp3"));
        // Only the song's own bytes are kept, for a later resume.
        const QByteArray partial = readFile(temp);
        QCOMPARE(partial, m_song.left(partial.size()));
        if (kind == FakeFault::ErrorStatus || kind == FakeFault::Redirect)
            QCOMPARE(partial.size(), 0);
        else
            QVERIFY(partial.size() > 0 && partial.size() < m_song.size());
        QCOMPARE(row->record.downloaded, qint64(partial.size()));
        QVERIFY(retired(*row));
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/mp3/elsewhere.mp3").size(), 0);
        // The day's log names the status and the address (a redirect's target, which is not fetched).
        const QString address = files(kind == FakeFault::Redirect ? "/mp3/elsewhere.mp3" : "/mp3/big.mp3");
        const QStringList errors = downloadErrors();
        QVERIFY2(errors.contains(QStringLiteral("http_status:%1,url:%2").arg(status).arg(address)),
                 qPrintable(errors.join(" | ")));
    }

    // The time-out is for silence, not for a long transfer: a song that comes slowly but steadily
    // takes longer than the time-out and still arrives, and a link that goes quiet, before the
    // headers or in the body, fails the row no sooner than the time-out.
    void theTimeOutCountsSilenceNotLength_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("bodyBytes"); // sent at once, then nothing; -1: all of it, slowly
        QTest::newRow("slow but steady") << false << -1;
        QTest::newRow("silent in the body") << false << 30000;
        QTest::newRow("silent before the headers") << true << -1;
    }
    void theTimeOutCountsSilenceNotLength()
    {
        QFETCH(bool, silent);
        QFETCH(int, bodyBytes);
        // The stall check runs on the progress tick: a time-out just under a tick ends a silent row
        // on the second tick after its last bytes, and a shorter one no sooner.
        constexpr int kTimeOutMs = kTickMs * 9 / 10;
        g_bMainUrlOk = true;
        const QByteArray song = m_song.left(60000);
        m_fake.serveFile(FakeHost::Files, "/mp3/paced.mp3", song, "audio/mpeg");
        FakeHttpConnection::RawBehaviour raw;
        raw.silent = silent;
        raw.bodyBytes = bodyBytes;
        raw.holdOpen = bodyBytes >= 0;
        if (!silent && bodyBytes < 0) {
            // Fifteen pieces, one every tenth of a tick: longer than the time-out in all, every
            // gap a small part of it.
            raw.dripBytes = 4000;
            raw.dripMs = kTickMs / 10;
        }
        m_fake.setRawBehaviour(FakeHost::Files, "/mp3/paced.mp3", raw);
        auto row = startRow();
        row->down->setTransferTimeout(kTimeOutMs);
        QElapsedTimer clock;
        clock.start();
        row->down->downloadFile(files("/mp3/paced.mp3"), downDir(), QStringLiteral("Paced - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= kTimeOutMs, qPrintable(QString::number(elapsed)));
        if (!silent && bodyBytes < 0) {
            QCOMPARE(row->succeeded, 1);
            QCOMPARE(readFile(downDir() + "/Paced - Song.mp3"), song);
            return;
        }
        QCOMPARE(row->succeeded, 0);
        QCOMPARE(row->record.status, QStringLiteral("网络错误"));
        // What arrived stays for a resume.
        const QByteArray partial = readFile(downDir() + "/Paced - Song.vyd");
        QCOMPARE(partial, song.left(qMax(bodyBytes, 0)));
        QVERIFY(!QFile::exists(downDir() + "/Paced - Song.mp3"));
    }

    void resumeAnswersThatDoNotFitThePartialFile()
    {
        g_bMainUrlOk = true;
        const QByteArray junk(1000, 'x');

        // The server ignores Range and sends the whole song: it starts over from byte 0.
        m_fake.setAnswer(FakeHost::Files, "/plain/song.mp3", FakeAnswer::bytes(m_song, "audio/mpeg"));
        QVERIFY(writeFile(downDir() + "/Plain - Song.vyd", junk));
        auto whole = startRow();
        whole->down->downloadFile(files("/plain/song.mp3"), downDir(), QStringLiteral("Plain - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(whole->finished, 1, kDownloadMs);
        QCOMPARE(whole->succeeded, 1);
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/plain/song.mp3").last().header("Range"),
                 QByteArray("bytes=1000-"));
        QCOMPARE(readFile(downDir() + "/Plain - Song.mp3"), m_song);

        // A 206 that does not start where the partial file ends is refused, the file untouched.
        FakeAnswer wrong = FakeAnswer::bytes(m_song.left(5000), "audio/mpeg", 206);
        wrong.headers << qMakePair(QByteArray("Content-Range"), QByteArray("bytes 0-4999/300000"));
        m_fake.setAnswer(FakeHost::Files, "/wrong/song.mp3", wrong);
        QVERIFY(writeFile(downDir() + "/Wrong - Song.vyd", m_song.left(1000)));
        auto refused = startRow();
        refused->down->downloadFile(files("/wrong/song.mp3"), downDir(), QStringLiteral("Wrong - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(refused->finished, 1, kDownloadMs);
        QCOMPARE(refused->succeeded, 0);
        QCOMPARE(refused->record.status, QStringLiteral("网络错误"));
        QCOMPARE(readFile(downDir() + "/Wrong - Song.vyd"), m_song.left(1000));

        // A 206 that stops before the song's end leaves a partial file, not a finished song.
        FakeAnswer shortRange = FakeAnswer::bytes(m_song.mid(1000, 1000), "audio/mpeg", 206);
        shortRange.headers << qMakePair(QByteArray("Content-Range"), QByteArray("bytes 1000-1999/300000"));
        m_fake.setAnswer(FakeHost::Files, "/short/song.mp3", shortRange);
        QVERIFY(writeFile(downDir() + "/Short - Song.vyd", m_song.left(1000)));
        auto cut = startRow();
        cut->down->downloadFile(files("/short/song.mp3"), downDir(), QStringLiteral("Short - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(cut->finished, 1, kDownloadMs);
        QCOMPARE(cut->succeeded, 0);
        QCOMPARE(cut->record.status, QStringLiteral("网络错误"));
        QVERIFY(!QFile::exists(downDir() + "/Short - Song.mp3"));
        QCOMPARE(readFile(downDir() + "/Short - Song.vyd"), m_song.left(2000));

        // A partial file the server cannot continue (416) begins anew on the next start.
        QVERIFY(writeFile(downDir() + "/Long - Song.vyd", m_song + "extra"));
        auto beyond = startRow();
        beyond->down->downloadFile(files("/mp3/big.mp3"), downDir(), QStringLiteral("Long - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(beyond->finished, 1, kDownloadMs);
        QCOMPARE(beyond->record.status, QStringLiteral("网络错误"));
        QCOMPARE(QFileInfo(downDir() + "/Long - Song.vyd").size(), 0);
        QVERIFY(retired(*beyond));
        attach(beyond.get());
        beyond->down->downloadFile(files("/mp3/big.mp3"), downDir(), QStringLiteral("Long - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(beyond->finished, 2, kDownloadMs);
        QCOMPARE(beyond->succeeded, 1);
        QCOMPARE(readFile(downDir() + "/Long - Song.mp3"), m_song);
    }

    // A song's tag may hold markup of its own: liner notes, lyrics. A download cut anywhere in the
    // tag, where a marker or a byte-order mark of its text opens too, goes on from there, each
    // start by a new downloader as a list makes one, asking only for the rest of the song.
    void aResumeInsideTheSongsTagGoesOn_data()
    {
        QTest::addColumn<QStringList>("tags"); // ffmpeg's options for the song's tag
        QTest::newRow("UTF-8 text, ID3v2.4")
            << QStringList{"-metadata", "comment=<p>liner notes</p><br>", "-metadata",
                           "lyrics=<html><body>la la</body></html>"};
        QTest::newRow("UTF-16 text, ID3v2.3")
            << QStringList{"-id3v2_version",          "3",         "-metadata",
                           "comment=<p>歌词</p><br>", "-metadata", "lyrics=<html>啦啦</html>"};
    }
    void aResumeInsideTheSongsTagGoesOn()
    {
        QFETCH(QStringList, tags);
        g_bMainUrlOk = true;
        const QString made = m_folderRoot->path() + "/tagged.mp3";
        QVERIFY(makeToneMp3(made, 0.5, 440, tags));
        const QByteArray song = readFile(made);
        QVERIFY(song.startsWith("ID3"));
        qint64 tagEnd = 10;
        for (int i = 6; i < 10; ++i)
            tagEnd += qint64(song.at(i) & 0x7f) << (7 * (9 - i));
        // Inside the tag's header, at every marker and mark of its text, and where the audio begins.
        QList<qint64> cuts{5};
        for (qint64 at = 10; at < tagEnd; ++at) {
            if (song.at(at) == '<' || song.mid(at, 2) == "\xFF\xFE")
                cuts << at;
        }
        cuts << tagEnd;
        QVERIFY(cuts.size() >= 9);
        const QString path = QStringLiteral("/tagged/song.mp3");
        m_fake.serveFile(FakeHost::Files, path, song, "audio/mpeg");
        const QString temp = downDir() + "/Title - Artist.vyd";
        auto row = startRow();
        qint64 from = 0;
        for (const qint64 cut : std::as_const(cuts)) {
            FakeHttpConnection::RawBehaviour raw;
            raw.bodyBytes = cut - from;
            m_fake.setRawBehaviour(FakeHost::Files, path, raw);
            const int runs = row->finished + 1;
            row->down->dealwithIDResponse(files(path), song.size());
            KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, runs, kDownloadMs);
            const QByteArray partial = readFile(temp);
            QVERIFY2(partial == song.left(cut), qPrintable(QStringLiteral("cut at %1: %2 bytes on disk, %3")
                                                               .arg(cut)
                                                               .arg(partial.size())
                                                               .arg(row->record.status)));
            QCOMPARE(row->record.status, QStringLiteral("网络错误"));
            QVERIFY(retired(*row));
            attach(row.get());
            from = cut;
        }
        m_fake.clearRawBehaviours();
        row->down->dealwithIDResponse(files(path), song.size());
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, cuts.size() + 1, kDownloadMs);
        QCOMPARE(row->succeeded, 1);
        QCOMPARE(readFile(downDir() + "/Title - Artist.mp3"), song);
        // Each start asked for the rest from where the one before it ended, and never for the
        // whole song; Qt sends a request again by itself when a server's close races its reading.
        QList<QByteArray> ranges;
        for (const FakeRequest &request : m_fake.requestsTo(FakeHost::Files, path)) {
            if (ranges.isEmpty() || ranges.last() != request.header("Range"))
                ranges << request.header("Range");
        }
        QList<QByteArray> resumes{QByteArray()};
        for (const qint64 cut : std::as_const(cuts))
            resumes << "bytes=" + QByteArray::number(cut) + '-';
        QCOMPARE(ranges, resumes);
    }

    // A resume refused for what its bytes are would be refused the same way on every start: the
    // song is asked for once more from its first byte, and the row ends with it. Markup in a tag
    // at the song's end is such a case: a piece that starts there reads, alone, as a page.
    void aRefusedResumeAsksForTheWholeSong()
    {
        g_bMainUrlOk = true;
        const QString made = m_folderRoot->path() + "/tailed.mp3";
        QVERIFY(makeToneMp3(made, 0.5, 440,
                            {"-write_id3v1", "1", "-metadata", "comment=<p>liner notes</p><br>"}));
        const QByteArray song = readFile(made);
        const qint64 cut = song.lastIndexOf("<p>");
        QVERIFY(cut > song.size() - 128);
        const QString path = QStringLiteral("/tailed/song.mp3");
        m_fake.serveFile(FakeHost::Files, path, song, "audio/mpeg");
        QVERIFY(writeFile(downDir() + "/Title - Artist.vyd", song.left(cut)));
        auto row = startRow();
        row->down->dealwithIDResponse(files(path), song.size());
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(row->succeeded, 1);
        QCOMPARE(readFile(downDir() + "/Title - Artist.mp3"), song);
        const QList<FakeRequest> asked = m_fake.requestsTo(FakeHost::Files, path);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.first().header("Range"), "bytes=" + QByteArray::number(cut) + '-');
        QCOMPARE(asked.last().header("Range"), QByteArray());
    }

    void aResumeEndsOnlyAtAKnownTotal_data()
    {
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("length"); // "own": the body's; empty: none at all
        QTest::addColumn<int>("bodyBytes");     // of the song from byte 1000
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("partialAfter"); // bytes of the song left in the partial file

        QTest::newRow("size unknown, length given")
            << QByteArray("bytes 1000-299999/*") << QByteArray("own") << 299000 << true << 0;
        // Ten bytes of a song of unknown size: no total was ever told, so it is no song.
        QTest::newRow("size unknown, no length")
            << QByteArray("bytes 1000-1009/*") << QByteArray() << 10 << false << 1010;
        QTest::newRow("size unknown, length past 64 bits")
            << QByteArray("bytes 1000-299999/*") << QByteArray("9223372036854775807") << 299000 << false
            << 1000;
        QTest::newRow("size past 64 bits") << QByteArray("bytes 1000-299999/99999999999999999999")
                                           << QByteArray("own") << 299000 << false << 1000;
        // More than the song's own size is not written.
        QTest::newRow("body past the size")
            << QByteArray("bytes 1000-1999/2000") << QByteArray() << 2000 << false << 1000;
    }
    void aResumeEndsOnlyAtAKnownTotal()
    {
        QFETCH(QByteArray, contentRange);
        QFETCH(QByteArray, length);
        QFETCH(int, bodyBytes);
        QFETCH(bool, complete);
        QFETCH(int, partialAfter);
        g_bMainUrlOk = true;
        FakeAnswer answer = FakeAnswer::bytes(m_song.mid(1000, bodyBytes), "audio/mpeg", 206);
        answer.headers << qMakePair(QByteArray("Content-Range"), contentRange);
        if (length != "own") {
            // The fake's own length goes; the answer's stands alone, if any.
            if (!length.isEmpty())
                answer.headers << qMakePair(QByteArray("Content-Length"), length);
            m_fake.setFault(FakeHost::Files, "/resume/song.mp3", FakeFault::noLength());
        }
        m_fake.setAnswer(FakeHost::Files, "/resume/song.mp3", answer);
        QVERIFY(writeFile(downDir() + "/Resume - Song.vyd", m_song.left(1000)));

        auto row = startRow();
        row->down->downloadFile(files("/resume/song.mp3"), downDir(), QStringLiteral("Resume - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/resume/song.mp3").last().header("Range"),
                 QByteArray("bytes=1000-"));
        QCOMPARE(row->succeeded, complete ? 1 : 0);
        QCOMPARE(row->record.fin, complete);
        if (complete) {
            QCOMPARE(readFile(downDir() + "/Resume - Song.mp3"), m_song);
            return;
        }
        QCOMPARE(row->record.status, QStringLiteral("网络错误"));
        QVERIFY(!QFile::exists(downDir() + "/Resume - Song.mp3"));
        QCOMPARE(readFile(downDir() + "/Resume - Song.vyd"), m_song.left(partialAfter));
    }

    void aCachedSongIsCopied_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("decoy");
        QTest::newRow("plain name") << "Artist - Title"
                                    << "";
        QTest::newRow("a dot in the name") << "Mr. Big - To Be With You"
                                           << "Mr";
    }
    void aCachedSongIsCopied()
    {
        QFETCH(QString, name);
        QFETCH(QString, decoy);
        // Told apart by its end: the check takes it for the song its frames make.
        const QByteArray cached = m_song.left(3 * 417) + name.toUtf8();
        QVERIFY(writeFile(g_cachedSongPath(m_folders.m_sCacheDir, name), cached));
        if (!decoy.isEmpty())
            QVERIFY(
                writeFile(g_cachedSongPath(m_folders.m_sCacheDir, decoy), m_song.left(3 * 417) + "another"));
        auto row = startRow();
        row->down->downloadFile(files("/mp3/big.mp3"), downDir(), name + ".mp3");
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kHangMs);
        QCOMPARE(row->succeeded, 1);
        QCOMPARE(m_fake.requestCount(), 0);
        QCOMPARE(readFile(downDir() + "/" + name + ".mp3"), cached);
        QVERIFY(row->record.fin);
        QCOMPARE(row->record.progress, 100);
        QCOMPARE(row->record.progressText, QStringLiteral("下载完成"));
        // The size the song information did not tell, from the file (the row's "大小").
        QCOMPARE(row->record.size, QStringLiteral("0.00 M"));
        QCOMPARE(row->record.downloaded, qint64(cached.size()));
        QVERIFY(retired(*row));

        // Stopped for good, the list hears nothing more from it.
        QFile::remove(downDir() + "/" + name + ".mp3");
        attach(row.get());
        row->down->stopDownload(true);
        row->down->downloadFile(files("/mp3/big.mp3"), downDir(), name + ".mp3");
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->succeeded, 2, kHangMs);
        QCOMPARE(row->finished, 1);
    }

    // A download's partial and final files are used only as regular files, never through a
    // symbolic link: nothing is written into what a link in their place leads to, read from it
    // as the song, or renamed into the final name over it; the row fails to save instead. So it
    // does whether the song comes over the network or from the streamed-song cache.
    void filesInTheWayAreNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("kind"); // what is in the file's place (NonRegularFiles.h)
        QTest::addColumn<bool>("final");   // in the final file's place, else the partial file's
        QTest::addColumn<bool>("cached");  // the song is in the streamed-song cache
        for (const char *kind : nonregular::kKinds) {
            QTest::addRow("partial, %s", kind) << QString::fromLatin1(kind) << false << false;
            QTest::addRow("partial, %s, cached", kind) << QString::fromLatin1(kind) << false << true;
            // Anything at the final name keeps the cache's copy out as well.
            QTest::addRow("final, %s", kind) << QString::fromLatin1(kind) << true << false;
        }
        QTest::newRow("final, a link to where the song would go")
            << QStringLiteral("a link that leads nowhere") << true << false;
    }
    void filesInTheWayAreNeverWrittenThrough()
    {
        QFETCH(QString, kind);
        QFETCH(bool, final);
        QFETCH(bool, cached);
        g_bMainUrlOk = true;
        const QString name = QStringLiteral("Artist - Title");
        const QString partialPath = downDir() + "/" + name + ".vyd";
        const QString finalPath = downDir() + "/" + name + ".mp3";
        const QString inTheWay = final ? finalPath : partialPath;
        const QString victim = nonregular::linkedFile(inTheWay);
        if (kind == QLatin1String("a link that leads nowhere")) {
            QVERIFY(QFile::link(victim, inTheWay));
        } else {
            const QString made = nonregular::make(kind, inTheWay);
            if (made == QLatin1String("no root"))
                QSKIP("a device node needs root");
            QVERIFY2(made.isEmpty(), qPrintable(made));
        }
        const auto release = qScopeGuard([&] { nonregular::release(kind, inTheWay); });
        if (cached)
            QVERIFY(writeFile(g_cachedSongPath(m_folders.m_sCacheDir, name), m_song));

        auto row = startRow();
        row->down->downloadFile(files("/mp3/big.mp3"), downDir(), name + ".mp3");
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(row->succeeded, 0);
        QVERIFY(!row->record.fin);
        QCOMPARE(row->record.status, QStringLiteral("保存失败"));
        if (kind == QLatin1String("a link that leads nowhere")) {
            QVERIFY(QFileInfo(inTheWay).isSymLink());
            QVERIFY(!QFileInfo::exists(victim));
        } else {
            QVERIFY(nonregular::intact(kind, inTheWay));
            if (kind == QLatin1String("a link to a regular file"))
                QCOMPARE(readFile(victim), nonregular::kLinkedText);
        }
        // The song itself waits in its partial file when that is one, for a later start.
        if (final)
            QCOMPARE(readFile(partialPath), m_song);
        else
            QVERIFY(!QFileInfo::exists(finalPath));
        QVERIFY(retired(*row));
    }

    void aStopDuringTheCacheCopyEndsTheRow()
    {
        // The copy runs on the disk queue; a stop before its answer retires the object as a stop
        // during a request does, and the row hears nothing of it.
        const QString name = QStringLiteral("Artist - Title");
        QVERIFY(writeFile(g_cachedSongPath(m_folders.m_sCacheDir, name), "the cached song"));
        auto row = startRow();
        QPointer<httpDown> down = row->down;
        down->downloadFile(files("/mp3/big.mp3"), downDir(), name + ".mp3");
        down->stopDownload(false);
        diskqueue::drain();
        QTRY_VERIFY_WITH_TIMEOUT(down.isNull(), kHangMs);
        QCOMPARE(row->succeeded, 0);
        QCOMPARE(row->finished, 0);
        QVERIFY(!row->record.fin);
        QVERIFY(!row->record.downloading);
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void namesAndFilesThatGoWrong()
    {
        g_bMainUrlOk = true;
        // A name from the service never leaves the download folder.
        auto unsafe = startRow();
        unsafe->down->downloadFile(files("/mp3/big.mp3"), downDir(), QStringLiteral("../../etc/x - y.mp3"));
        const QString unsafeFinal = unsafe->down->finalPath();
        KVR_TRY_COMPARE_WITH_TIMEOUT(unsafe->finished, 1, kDownloadMs);
        QCOMPARE(unsafe->succeeded, 1);
        QCOMPARE(QFileInfo(unsafeFinal).absolutePath(), QDir(downDir()).absolutePath());
        QCOMPARE(readFile(unsafeFinal), m_song);
        QCOMPARE(QDir(downDir()).entryList(QDir::Files).size(), 1);

        // A temporary file that cannot be opened still ends the row.
        auto unopened = startRow();
        unopened->down->downloadFile(files("/mp3/big.mp3"), downDir() + "/missing/",
                                     QStringLiteral("a - b.mp3"));
        QCOMPARE(unopened->finished, 1);
        QCOMPARE(unopened->succeeded, 0);
        QCOMPARE(unopened->record.status, QStringLiteral("保存失败"));
        QCOMPARE(m_seam.calls.size(), 1);
        QVERIFY(m_seam.calls.first().startsWith(QStringLiteral("box:|不能保存文件 ") + downDir() +
                                                "/missing/a - b.vyd: "));
        QVERIFY(m_seam.calls.first().endsWith(QStringLiteral(".|1")));
        QVERIFY(retired(*unopened));

        // A rename that fails is a failure, and the file already there (not the song: another
        // size than the song information tells) stays as it was.
        QVERIFY(writeFile(downDir() + "/Exists - Song.mp3", "mine"));
        auto blocked = startRow();
        blocked->record.filepathname = downDir() + "/Exists - Song.mp3";
        blocked->down->dealwithIDResponse(files("/mp3/big.mp3"), m_song.size());
        KVR_TRY_COMPARE_WITH_TIMEOUT(blocked->finished, 1, kDownloadMs);
        QCOMPARE(blocked->succeeded, 0);
        QCOMPARE(blocked->record.status, QStringLiteral("保存失败"));
        QVERIFY(!blocked->record.fin);
        QVERIFY(blocked->record.progressText != QStringLiteral("下载完成"));
        QCOMPARE(readFile(downDir() + "/Exists - Song.mp3"), QByteArray("mine"));
        QCOMPARE(readFile(downDir() + "/Exists - Song.vyd"), m_song);
    }

    // The pre-request follows the song-file host's redirect by the one rule of a song's redirects,
    // its stream's too: any of the five redirect statuses, to an address relative or absolute, to
    // a storage host on another port, never to a local file nor from https to http, at most five
    // hops. Nothing is asked of an address it may not go to.
    void redirectsFollowTheSongRule_data()
    {
        QTest::addColumn<QString>("to"); // "storage" (another port), "file" (a local copy of the
                                         // song), "relative" (a path on the song-file host)
        QTest::addColumn<bool>("https"); // the song-file host answers over https
        QTest::addColumn<int>("hops");   // redirects on the song-file host, the last one to `to`
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("to a storage host") << "storage" << false << 1 << 302 << true;
        QTest::newRow("301 to a storage host") << "storage" << false << 1 << 301 << true;
        QTest::newRow("303 to a storage host") << "storage" << false << 1 << 303 << true;
        QTest::newRow("307 to a storage host") << "storage" << false << 1 << 307 << true;
        QTest::newRow("308, two hops, to a storage host") << "storage" << false << 2 << 308 << true;
        QTest::newRow("a relative address") << "relative" << false << 1 << 302 << true;
        QTest::newRow("a relative address, 301") << "relative" << false << 1 << 301 << true;
        QTest::newRow("300 is no redirect a song takes") << "storage" << false << 1 << 300 << false;
        QTest::newRow("five hops, to a storage host") << "storage" << false << 5 << 302 << true;
        QTest::newRow("six hops") << "storage" << false << 6 << 302 << false;
        QTest::newRow("to a local file") << "file" << false << 1 << 302 << false;
        QTest::newRow("from https to a storage host over http") << "storage" << true << 1 << 302 << false;
    }
    void redirectsFollowTheSongRule()
    {
        QFETCH(QString, to);
        QFETCH(bool, https);
        QFETCH(int, hops);
        QFETCH(int, status);
        QFETCH(bool, downloads);
        g_bMainUrlOk = true;
        const QString stored = QStringLiteral("/store/song.mp3");
        m_fake.serveFile(FakeHost::Service, stored, m_song, "audio/mpeg");
        const QString local = m_folderRoot->filePath(QStringLiteral("local.mp3"));
        QVERIFY(writeFile(local, m_song));
        const QString last = to == "file"       ? QUrl::fromLocalFile(local).toString()
                             : to == "relative" ? QStringLiteral("/mp3/big.mp3")
                                                : m_fake.baseUrl(FakeHost::Service) + stored;
        TlsAnswerServer tls;
        const QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        const auto restoreSsl = qScopeGuard([ssl] { QSslConfiguration::setDefaultConfiguration(ssl); });
        QString first = files(QStringLiteral("/redir/stored.mp3"));
        if (https) {
            if (!tls.start())
                QSKIP("no https here");
            TlsAnswerServer::acceptTestCertificates();
            tls.redirectTo(last.toUtf8());
            first = tls.baseUrl() + QStringLiteral("/redir/stored.mp3");
            httpDown::setSongFileHost(tls.baseUrl());
        } else {
            // /redir/stored.mp3 -> /redir/hop1.mp3 -> ... -> the last address.
            QString from = QStringLiteral("/redir/stored.mp3");
            for (int hop = 1; hop < hops; ++hop) {
                const QString next = QStringLiteral("/redir/hop%1.mp3").arg(hop);
                m_fake.setFault(FakeHost::Files, from, FakeFault::redirect(files(next).toUtf8(), status));
                from = next;
            }
            m_fake.setFault(FakeHost::Files, from, FakeFault::redirect(last.toUtf8(), status));
            httpDown::setSongFileHost(files(QString()));
        }
        auto row = startRow();
        row->down->downloadFile(first, downDir(), QStringLiteral("Stored - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(row->finished, 1, kDownloadMs);
        QCOMPARE(row->succeeded, downloads ? 1 : 0);
        QCOMPARE(readFile(downDir() + "/Stored - Song.mp3"), downloads ? m_song : QByteArray());
        if (to == "storage")
            QCOMPARE(m_fake.requestsTo(FakeHost::Service, stored).size(), downloads ? 1 : 0);
        QCOMPARE(https ? int(tls.requests().size())
                       : m_fake.requestsTo(FakeHost::Files, "/redir/stored.mp3").size(),
                 1);
    }

    void theSongFileHostIsAskedFirstAndAloneGetsCredentials()
    {
        g_bMainUrlOk = true;
        httpDown::setSongFileHost(files(QString()));
        QVERIFY(httpDown::isSongFileHost(QUrl(files("/x.mp3"))));
        const QUrl host(files(QString()));
        QVERIFY(!httpDown::isSongFileHost(
            QUrl("http://127.0.0.1.evil.example:" + QString::number(host.port()) + "/x")));
        QVERIFY(!httpDown::isSongFileHost(QUrl("https://127.0.0.1:" + QString::number(host.port()) + "/x")));
        QVERIFY(
            !httpDown::isSongFileHost(QUrl("http://127.0.0.1:" + QString::number(host.port() + 1) + "/x")));

        // The pre-request follows a 302 to the song; the song comes whole.
        m_fake.setFault(FakeHost::Files, "/redir/song.mp3", FakeFault::redirect("${files}/mp3/big.mp3"));
        auto moved = startRow();
        moved->down->downloadFile(files("/redir/song.mp3"), downDir(), QStringLiteral("Moved - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(moved->finished, 1, kDownloadMs);
        QCOMPARE(moved->succeeded, 1);
        QCOMPARE(readFile(downDir() + "/Moved - Song.mp3"), m_song);
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/redir/song.mp3").size(), 1);
        // Still on the song-file host, which may send it on again: asked first too, then fetched.
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/mp3/big.mp3").size(), 2);

        // A host that asks for credentials gets them only when it is the song-file host.
        FakeAnswer login = FakeAnswer::text("", 401);
        login.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"songs\""));
        m_fake.setAnswer(FakeHost::Files, "/auth/song.mp3", login);
        const QByteArray expected =
            "Basic " + QByteArray("vyoplayer-download1:kvr-songfile-access-042").toBase64();
        const auto credentialsSent = [this]() {
            int count = 0;
            for (const FakeRequest &request : m_fake.requestsTo(FakeHost::Files, "/auth/song.mp3"))
                count += request.header("Authorization").isEmpty() ? 0 : 1;
            return count;
        };
        auto asked = startRow();
        asked->down->downloadFile(files("/auth/song.mp3"), downDir(), QStringLiteral("Auth - Song.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(asked->finished, 1, kDownloadMs);
        QCOMPARE(asked->record.status, QStringLiteral("网络错误"));
        QVERIFY(credentialsSent() > 0);
        for (const FakeRequest &request : m_fake.requestsTo(FakeHost::Files, "/auth/song.mp3")) {
            if (!request.header("Authorization").isEmpty())
                QCOMPARE(request.header("Authorization"), expected);
        }

        m_fake.clearRequests();
        httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));
        auto other = startRow();
        other->down->downloadFile(files("/auth/song.mp3"), downDir(), QStringLiteral("Auth - Other.mp3"));
        KVR_TRY_COMPARE_WITH_TIMEOUT(other->finished, 1, kDownloadMs);
        QCOMPARE(other->record.status, QStringLiteral("网络错误"));
        QVERIFY(m_fake.requestsTo(FakeHost::Files, "/auth/song.mp3").size() > 0);
        QCOMPARE(credentialsSent(), 0);
    }

private:
    FakeWebService m_fake;
    RecordingSeam m_seam;
    FixedFolderSeam m_folders;
    ScopedSeam<MainWindowSeam> m_installedSeam{&m_seam};
    ScopedSeam<FolderSeam> m_installedFolders{&m_folders};
    QTemporaryDir m_logs;
    std::unique_ptr<QTemporaryDir> m_folderRoot;
    httpRequestHandler *m_client = nullptr;
    QByteArray m_song;
};

QTEST_GUILESS_MAIN(TestSongDownload)
#include "tst_songdownload.moc"
