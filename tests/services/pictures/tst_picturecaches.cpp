// The picture caches against the fake service: album and singer pictures fetched once, stored,
// and found again after a restart through "asso" and "s"; pages that are no picture never stored;
// damaged association files moved aside; song-list covers and the user picture in memory.
#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "KvrTry.h"
#include "RecordingSeam.h"

#include "platform/ThreadTime.h"
#include "services/client/ServiceClient.h"
#include "services/core/DiskQueue.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/PictureFiles.h"
#include "services/pictures/UserpicHandler.h"
#include "services/pictures/albumPicHandler.h"
#include "services/pictures/gedanPicHandler.h"
#include "services/pictures/singerHandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(FakeWebService::defaultFixtureDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The picture files of the data folder: the names made only of digits.
QStringList pictureFiles()
{
    QStringList names;
    const QStringList entries = QDir(g_sDataDir).entryList(QDir::Files);
    for (const QString &name : entries) {
        bool number = false;
        name.toLongLong(&number);
        if (number)
            names << name;
    }
    return names;
}

// An album picture index of `songs` song entries, four nodes each (and one more for each
// reference the name's tail is written with), enciphered as the player writes it; song i is
// named "s - i" followed by the tail.
QByteArray songIndex(int songs, const QString &tail = QString())
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?><kvrroot><fileassroot>");
    const QString written = tail.toHtmlEscaped();
    for (int i = 0; i < songs; ++i)
        text += QStringLiteral("<fileass filename=\"s - %1%2\" id=\"%1\" file=\"9%1\"/>").arg(i).arg(written);
    return g_crypt.encryptToString(text + QStringLiteral("</fileassroot></kvrroot>")).toLatin1();
}

QDomDocument decipheredDocument(const QString &path)
{
    QString text;
    QDomDocument doc;
    if (g_loadEncipheredFile(path, &text) == EncipheredFileState::Ok)
        doc.setContent(text);
    return doc;
}

class PictureSeam : public RecordingSeam
{
public:
    QList<QImage> shown50;
    QList<QImage> shown70;
    QList<QImage> userPictures;

    void showAlbumPictures(const QImage &pic50, const QImage &pic70) override
    {
        shown50 << pic50;
        shown70 << pic70;
    }
    void showUserPicture(const QImage &picture) override { userPictures << picture; }
    void pictureIndexesRead() override { ++indexesRead; }
    int indexesRead = 0;
};

} // namespace

class TestPictureCaches : public QObject
{
    Q_OBJECT

private:
    QString imageUrl(const QString &path) const { return m_fake.baseUrl(FakeHost::Image) + path; }
    int requestsTo(const QString &path) const { return m_fake.requestsTo(FakeHost::Image, path).size(); }
    // Every answer handled, and the files its handling queued written.
    void settle()
    {
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_client->requestsInFlight(), 0, kHangMs);
        // A picture's file is written first, then recorded: two rounds of the disk queue.
        for (int round = 0; round < 2; ++round) {
            diskqueue::drain();
            QCoreApplication::processEvents();
        }
    }

    // What a song-information answer does with the album picture of song id.
    void songInformation(albumPicHandler &cache, uint id, const QString &name, const QString &album,
                         const QString &url)
    {
        cache.m_nCurSongId = id;
        cache.m_sCurSongName = name;
        cache.saveAlbumInfo(id, album, QStringLiteral("200"), QStringLiteral("周杰伦"));
        cache.loadAlbumPicfromURL(url, id, name);
        settle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        QVERIFY(QDir().mkpath(m_app.path() + "/images"));
        QVERIFY(QFile::copy(FakeWebService::defaultFixtureDir() + "/album.png",
                            m_app.path() + "/images/DefaultArtistrImg.png"));
        g_sAppDir = m_app.path();
    }

    void init()
    {
        m_data.reset(new QTemporaryDir);
        g_sDataDir = m_data->path();
        m_fake.clearRequests();
        m_fake.clearFaults();
        m_seam.calls.clear();
        m_seam.shown50.clear();
        m_seam.shown70.clear();
        m_seam.userPictures.clear();
        m_seam.indexesRead = 0;
        m_client = new ServiceClient;
        // No test here waits for it: held answers are let go by the test.
        m_client->setTransferTimeout(10000);
        g_phttpHandler = m_client;
    }
    void cleanup()
    {
        g_phttpHandler = nullptr;
        delete m_client;
        m_client = nullptr;
    }

    void albumPicturesAreFetchedOnceAndFoundAfterARestart()
    {
        const QString url = imageUrl("/pic/zj/200.jpg");
        const QString first = QStringLiteral("周杰伦 - 晴天");
        const QString second = QStringLiteral("周杰伦 - 以父之名");
        QString file;
        {
            albumPicHandler cache;
            KVR_TRY_VERIFY(cache.isIndexRead());
            g_pAlbumPicHandler = &cache;
            // First start: an empty association file.
            const QDomDocument empty = decipheredDocument(albumPicHandler::assoPath());
            QCOMPARE(empty.documentElement().tagName(), QStringLiteral("kvrroot"));
            QVERIFY(!empty.documentElement().firstChildElement("fileassroot").isNull());

            songInformation(cache, 1001, first, QStringLiteral("叶惠美"), url);
            QCOMPARE(requestsTo("/pic/zj/200.jpg"), 1);
            QCOMPARE(m_seam.shown50.size(), 1);
            QCOMPARE(m_seam.shown50.last().size(), QSize(50, 50));
            QCOMPARE(m_seam.shown70.last().size(), QSize(70, 70));
            QCOMPARE(pictureFiles().size(), 1);
            file = pictureFiles().first();
            QFile stored(g_sDataDir + "/" + file);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), fixture("album.png"));

            // The same album for another song: no download, shown at once, one more association.
            songInformation(cache, 1002, second, QStringLiteral("叶惠美"), url);
            QCOMPARE(requestsTo("/pic/zj/200.jpg"), 1);
            QCOMPARE(m_seam.shown50.size(), 2);
            QCOMPARE(cache.getFilefromSongName(second), file);
            QCOMPARE(cache.getFilefromName(QStringLiteral("叶惠美")), file);
            QString out = "stale";
            QCOMPARE(cache.getAlbumPicUrlfromFileName(second, out), url);
            QCOMPARE(out, file);
            QCOMPARE(cache.getAlbumPicUrlfromFileName(QStringLiteral("nobody - nothing"), out), QString());
            QCOMPARE(out, QString());
            g_pAlbumPicHandler = nullptr;
        }

        // What "asso" holds.
        const QDomElement root = decipheredDocument(albumPicHandler::assoPath()).documentElement();
        const QDomElement pic = root.firstChildElement("albumpic");
        QCOMPARE(pic.attribute("url"), url);
        QCOMPARE(pic.attribute("file"), file);
        QCOMPARE(pic.attribute("name"), QStringLiteral("叶惠美"));
        QCOMPARE(pic.attribute("id"), QStringLiteral("200"));
        QCOMPARE(pic.attribute("singer"), QStringLiteral("周杰伦"));
        QCOMPARE(root.firstChildElement("fileassroot").elementsByTagName("fileass").size(), 2);

        // A restart finds everything again without a request.
        albumPicHandler again;
        KVR_TRY_VERIFY(again.isIndexRead());
        g_pAlbumPicHandler = &again;
        QCOMPARE(again.getFilefromSongName(first), file);
        QCOMPARE(again.getFilefromName(QStringLiteral("叶惠美")), file);
        m_seam.shown50.clear();
        again.loadTheAlbumPic(first);
        QCOMPARE(m_seam.shown50.size(), 1);
        QVERIFY(!m_seam.shown50.last().isNull());
        again.loadTheAlbumPic(QStringLiteral("nobody - nothing")); // the default picture
        QCOMPARE(m_seam.shown50.size(), 2);
        QCOMPARE(m_seam.shown50.last().size(), QSize(50, 50));
        songInformation(again, 1003, QStringLiteral("周杰伦 - 东风破"), QStringLiteral("叶惠美"), url);
        QCOMPARE(requestsTo("/pic/zj/200.jpg"), 1);
        QCOMPARE(pictureFiles().size(), 1);
        g_pAlbumPicHandler = nullptr;
    }

    // The indexes are read on the disk queue while the window is being built: until they are
    // in, the caches know no picture and hold what they are asked; then what was asked runs in
    // the order it came, and the window is told to look again.
    void indexesAreReadBesideTheWindow()
    {
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(g_sDataDir + "/97", "PNG"));
        {
            QFile index(albumPicHandler::assoPath());
            QVERIFY(index.open(QIODevice::WriteOnly));
            QVERIFY(index.write(songIndex(8)) > 0);
        }
        QVERIFY(g_saveEncipheredFile(singerHandler::singerFilePath(),
                                     QStringLiteral("<kvrroot><singerRoot><singer id=\"55\" name=\"歌手\" "
                                                    "file=\"97\"/></singerRoot></kvrroot>")));

        // The queue is busy with another file while the caches are built.
        QSemaphore busy;
        QSemaphore done;
        diskqueue::post("void __thiscall TestPictureCaches::indexesAreReadBesideTheWindow(void)", [&] {
            busy.release();
            done.acquire();
        });
        busy.acquire();
        auto release = qScopeGuard([&] { done.release(); });

        albumPicHandler albums;
        singerHandler singers;
        g_pAlbumPicHandler = &albums;
        g_pSingerHandler = &singers;
        auto forget = qScopeGuard([] {
            g_pAlbumPicHandler = nullptr;
            g_pSingerHandler = nullptr;
        });
        QVERIFY(!albums.isIndexRead());
        QVERIFY(!singers.isIndexRead());
        QCOMPARE(albums.getFilefromSongName(QStringLiteral("s - 7")), QString());
        QCOMPARE(singers.getSingerFilefromId(QStringLiteral("55")), QString());
        albums.loadTheAlbumPic(QStringLiteral("s - 7"));
        albums.loadAlbumPic(AlbumPicSource::kDefault, QString(), nullptr);
        singers.requestSingerPicUnlessStored(55, QStringLiteral("歌手"));
        singers.requestSingerPicUnlessStored(66, QStringLiteral("别人"));
        QCoreApplication::processEvents();
        QCOMPARE(m_seam.shown50.size(), 0);
        QCOMPARE(m_seam.indexesRead, 0);

        release.dismiss();
        done.release();
        KVR_TRY_VERIFY(albums.isIndexRead() && singers.isIndexRead());
        QCOMPARE(m_seam.indexesRead, 2);
        QCOMPARE(albums.getFilefromSongName(QStringLiteral("s - 7")), QStringLiteral("97"));
        QCOMPARE(singers.getSingerFilefromId(QStringLiteral("55")), QStringLiteral("97"));
        // The stored picture, then the default one: the order they were asked in.
        QCOMPARE(m_seam.shown50.size(), 2);
        QCOMPARE(m_seam.shown50.at(0).pixelColor(25, 25), QColor(Qt::red));
        QVERIFY(m_seam.shown50.at(1).pixelColor(25, 25) != QColor(Qt::red));
        // Only the singer the index did not hold is asked for.
        settle();
        QCOMPARE(requestsTo("/pic/gstx/1/55.jpg"), 0);
        QCOMPARE(requestsTo("/pic/gstx/1/66.jpg"), 1);
    }

    void pagesThatAreNoPictureAreNotStored()
    {
        m_fake.setAnswer(FakeHost::Image, "/pic/zj/300.jpg",
                         FakeAnswer::text(fixture("page.html"), 200, "text/html;charset=utf-8"));
        m_fake.setAnswer(FakeHost::Image, "/pic/gstx/1/77.jpg",
                         FakeAnswer::text(fixture("page.html"), 200, "text/html;charset=utf-8"));
        albumPicHandler albums;
        KVR_TRY_VERIFY(albums.isIndexRead());
        singerHandler singers;
        KVR_TRY_VERIFY(singers.isIndexRead());
        g_pAlbumPicHandler = &albums;
        g_pSingerHandler = &singers;

        const QString url = imageUrl("/pic/zj/300.jpg");
        songInformation(albums, 3001, QStringLiteral("a - b"), QStringLiteral("c"), url);
        QCOMPARE(m_seam.shown50.size(), 0);
        QCOMPARE(albums.getFilefromSongName(QStringLiteral("a - b")), QString());
        // Not remembered, so the next play asks again.
        songInformation(albums, 3001, QStringLiteral("a - b"), QStringLiteral("c"), url);
        QCOMPARE(requestsTo("/pic/zj/300.jpg"), 2);

        singers.requestSingerPic(77, QStringLiteral("x"));
        settle();
        QCOMPARE(singers.getSingerFilefromId("77"), QString());
        // The record went, so the next request asks for both again.
        m_fake.clearRequests();
        singers.requestSingerPic(77, QStringLiteral("x"));
        settle();
        QCOMPARE(requestsTo("/pic/gstx/1/77.jpg"), 1);
        QCOMPARE(pictureFiles(), QStringList());
        QCOMPARE(decipheredDocument(albumPicHandler::assoPath())
                     .documentElement()
                     .elementsByTagName("albumpic")
                     .size(),
                 0);
        g_pAlbumPicHandler = nullptr;
        g_pSingerHandler = nullptr;
    }

    void answersForAnEarlierSongChangeNothing()
    {
        albumPicHandler cache;
        KVR_TRY_VERIFY(cache.isIndexRead());
        g_pAlbumPicHandler = &cache;
        // The answer is held until the user has moved on.
        m_fake.setFault(FakeHost::Image, "/pic/zj/400.jpg", FakeFault::stall());
        cache.m_nCurSongId = 4001;
        cache.loadAlbumPicfromURL(imageUrl("/pic/zj/400.jpg"), 4001, QStringLiteral("a - b"));
        QVERIFY(m_fake.waitForRequests(1, kHangMs));
        cache.m_nCurSongId = 4002; // the user moved on
        m_fake.releaseStalls();
        settle();
        QCOMPARE(m_seam.shown50.size(), 0);
        QCOMPARE(pictureFiles(), QStringList());

        // A failure shows the default picture for the current song only.
        m_fake.setFault(FakeHost::Image, "/pic/zj/404.jpg", FakeFault::errorStatus(404));
        cache.loadAlbumPicfromURL(imageUrl("/pic/zj/404.jpg"), 4001, QStringLiteral("a - b"));
        settle();
        QCOMPARE(m_seam.shown50.size(), 0);
        cache.loadAlbumPicfromURL(imageUrl("/pic/zj/404.jpg"), 4002, QStringLiteral("a - c"));
        settle();
        QCOMPARE(m_seam.shown50.size(), 1);
        QCOMPARE(m_seam.shown50.last().size(), QSize(50, 50));
        g_pAlbumPicHandler = nullptr;
    }

    void undecipherableFilesAreMovedAside_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("asso: not cipher text") << "asso" << QByteArray("<kvrroot>plain</kvrroot>");
        QTest::newRow("asso: cipher of no XML")
            << "asso" << g_crypt.encryptToString(QStringLiteral("<<<")).toLatin1();
        QTest::newRow("s: truncated cipher")
            << "s" << g_crypt.encryptToString(QStringLiteral("<kvrroot/>")).toLatin1().left(9);
        // Read whole on the window's thread and kept for the run: an index past what a real one
        // holds, or with a document type, is no index of ours.
        QTest::newRow("asso: more nodes than any real index")
            << "asso" << songIndex(kvrxml::kMaxXmlNodesPictureIndex / 4 + 1);
        QTest::newRow("s: a document type")
            << "s"
            << g_crypt
                   .encryptToString(
                       QStringLiteral("<!DOCTYPE kvrroot [<!ENTITY e \"x\">]><kvrroot>&e;</kvrroot>"))
                   .toLatin1();
    }
    void undecipherableFilesAreMovedAside()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        {
            QFile broken(g_sDataDir + "/" + fileName);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(content);
        }
        {
            albumPicHandler albums;
            KVR_TRY_VERIFY(albums.isIndexRead());
            singerHandler singers;
            KVR_TRY_VERIFY(singers.isIndexRead());
            g_pAlbumPicHandler = &albums;
            g_pSingerHandler = &singers;
            // The old content is kept beside, and a new file begun that takes new pictures.
            const QStringList aside = QDir(g_sDataDir).entryList({fileName + ".broken-*"});
            QCOMPARE(aside.size(), 1);
            QFile kept(g_sDataDir + "/" + aside.first());
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), content);
            songInformation(albums, 5001, QStringLiteral("a - b"), QStringLiteral("c"),
                            imageUrl("/pic/zj/500.jpg"));
            singers.requestSingerPic(10, QStringLiteral("s"));
            settle();
            g_pAlbumPicHandler = nullptr;
            g_pSingerHandler = nullptr;
        }
        albumPicHandler albums;
        KVR_TRY_VERIFY(albums.isIndexRead());
        singerHandler singers;
        KVR_TRY_VERIFY(singers.isIndexRead());
        QVERIFY(!albums.getFilefromSongName(QStringLiteral("a - b")).isEmpty());
        QVERIFY(!singers.getSingerFilefromId("10").isEmpty());
        QCOMPARE(QDir(g_sDataDir).entryList({"*.broken-*"}).size(), 1);
    }

    // An index that holds as much as its reader takes, counted as the reader counts it (elements
    // and attributes, references in the names, bytes), takes no more: the picture is shown all
    // the same and known for the run, neither stored nor added, and the next start reads the
    // index whole. An entry added past a bound would have the whole index set aside then.
    void aFullIndexTakesNoMoreEntries_data()
    {
        QTest::addColumn<int>("songs");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("newSong");
        const int nodes = kvrxml::kMaxXmlNodesPictureIndex;
        QTest::newRow("entries") << nodes / 4 - 1 << QString() << QStringLiteral("周杰伦 - 晴天");
        QTest::newRow("references in the names")
            << 12300 << QStringLiteral("&&&&")
            << QStringLiteral("a & b - ") + QString(5000, QLatin1Char('&'));
        QTest::newRow("bytes of long names")
            << 522 << QString(16000, QLatin1Char('x')) << QString(16000, QLatin1Char('y'));
    }
    void aFullIndexTakesNoMoreEntries()
    {
        QFETCH(int, songs);
        QFETCH(QString, tail);
        QFETCH(QString, newSong);
        const QByteArray full = songIndex(songs, tail);
        {
            QFile index(albumPicHandler::assoPath());
            QVERIFY(index.open(QIODevice::WriteOnly));
            QCOMPARE(index.write(full), full.size());
        }
        {
            albumPicHandler cache;
            KVR_TRY_VERIFY(cache.isIndexRead());
            g_pAlbumPicHandler = &cache;
            QCOMPARE(cache.getFilefromSongName(QStringLiteral("s - 7") + tail), QStringLiteral("97"));
            songInformation(cache, 7001, newSong, QStringLiteral("叶惠美"), imageUrl("/pic/zj/200.jpg"));
            QCOMPARE(m_seam.shown50.size(), 1);
            QVERIFY(pictureFiles().isEmpty());
            // A second song of the album the run knows adds nothing either.
            songInformation(cache, 7002, newSong + QStringLiteral("2"), QStringLiteral("叶惠美"),
                            imageUrl("/pic/zj/200.jpg"));
            QFile index(albumPicHandler::assoPath());
            QVERIFY(index.open(QIODevice::ReadOnly));
            QCOMPARE(index.readAll(), full);
            g_pAlbumPicHandler = nullptr;
        }
        albumPicHandler again;
        KVR_TRY_VERIFY(again.isIndexRead());
        QCOMPARE(again.getFilefromSongName(QStringLiteral("s - %1").arg(songs - 1) + tail),
                 QStringLiteral("9%1").arg(songs - 1));
        QVERIFY(QDir(g_sDataDir).entryList({"*.broken-*"}).isEmpty());
    }

    // An index an older writer left with names past the value bound is read with them cut, kept
    // whole, and each song found by its full name.
    void anIndexWithOverLongNamesIsKept()
    {
        const QString tail = QStringLiteral("&") + QString(17000, QLatin1Char('x'));
        {
            QFile index(albumPicHandler::assoPath());
            QVERIFY(index.open(QIODevice::WriteOnly));
            QVERIFY(index.write(songIndex(3, tail)) > 0);
        }
        albumPicHandler cache;
        KVR_TRY_VERIFY(cache.isIndexRead());
        QVERIFY(QDir(g_sDataDir).entryList({"*.broken-*"}).isEmpty());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cache.getFilefromSongName(QStringLiteral("s - %1").arg(i) + tail),
                     QStringLiteral("9%1").arg(i));
    }

    // A name longer than a value of the indexes may be, as the service may send one: the index
    // keeps it cut to that bound, and the next start reads the index whole and finds the song and
    // the singer by their full names, without asking for their pictures again.
    void longNamesAreCutAndFoundAfterARestart()
    {
        const QString song = QStringLiteral("歌手 & \"乐队\" - ") + QString(17000, QChar(0x6674));
        const QString album = QString(17000, QLatin1Char('<'));
        const QString singer = QStringLiteral("Singer ") + QString(17000, QLatin1Char('s'));
        const QString url = imageUrl("/pic/zj/200.jpg");
        QString file;
        {
            albumPicHandler albums;
            KVR_TRY_VERIFY(albums.isIndexRead());
            singerHandler singers;
            KVR_TRY_VERIFY(singers.isIndexRead());
            g_pAlbumPicHandler = &albums;
            g_pSingerHandler = &singers;
            songInformation(albums, 1001, QStringLiteral("a - b"), album, url);
            songInformation(albums, 1002, song, album, url);
            singers.requestSingerPic(123456, singer);
            settle();
            file = albums.getFilefromSongName(song);
            QVERIFY(!file.isEmpty());
            QVERIFY(!singers.getSingerFilefromId("123456").isEmpty());
            g_pAlbumPicHandler = nullptr;
            g_pSingerHandler = nullptr;
        }
        // What the files hold: each value a beginning of the name, within the bound as it is
        // written.
        const auto withinTheBound = [](const QString &stored, const QString &name) {
            return !stored.isEmpty() && name.startsWith(stored) &&
                   stored.toHtmlEscaped().size() <= kvrxml::kMaxOwnFileValue;
        };
        const QDomElement asso = decipheredDocument(albumPicHandler::assoPath()).documentElement();
        const QDomNodeList songs = asso.firstChildElement("fileassroot").elementsByTagName("fileass");
        QCOMPARE(songs.size(), 2);
        QVERIFY(withinTheBound(songs.at(1).toElement().attribute("filename"), song));
        QVERIFY(withinTheBound(asso.firstChildElement("albumpic").attribute("name"), album));
        const QDomElement stored = decipheredDocument(singerHandler::singerFilePath())
                                       .documentElement()
                                       .firstChildElement("singerRoot")
                                       .firstChildElement("singer");
        QVERIFY(withinTheBound(stored.attribute("name"), singer));

        m_fake.clearRequests();
        albumPicHandler albums;
        KVR_TRY_VERIFY(albums.isIndexRead());
        singerHandler singers;
        KVR_TRY_VERIFY(singers.isIndexRead());
        QVERIFY(QDir(g_sDataDir).entryList({"*.broken-*"}).isEmpty());
        QCOMPARE(albums.getFilefromSongName(QStringLiteral("a - b")), file);
        QCOMPARE(albums.getFilefromSongName(song), file);
        QCOMPARE(albums.getFilefromName(album), file);
        QVERIFY(!singers.getSingerFilefromId("123456").isEmpty());
        QCOMPARE(singers.getSingerIdfromName(singer), QStringLiteral("123456"));
        g_pAlbumPicHandler = &albums;
        songInformation(albums, 1002, song, album, url);
        g_pAlbumPicHandler = nullptr;
        QCOMPARE(requestsTo("/pic/zj/200.jpg"), 0);
        // Found by the same name, the song is not associated again.
        QCOMPARE(decipheredDocument(albumPicHandler::assoPath())
                     .documentElement()
                     .firstChildElement("fileassroot")
                     .elementsByTagName("fileass")
                     .size(),
                 2);
    }

    void singerPicturesAreFetchedOnceAndFoundAfterARestart()
    {
        QString file;
        {
            singerHandler singers;
            KVR_TRY_VERIFY(singers.isIndexRead());
            g_pSingerHandler = &singers;
            // Two songs of a singer seen for the first time: one thumbnail, two list requests.
            singers.requestSingerPic(123456, QStringLiteral("Singer (Band)"));
            singers.requestSingerPic(123456, QStringLiteral("Singer (Band)"));
            settle();
            QCOMPARE(m_fake.requestsTo(FakeHost::Image, "/pic/gstx/13/123456.jpg").size(), 1);
            const QList<FakeRequest> lists = m_fake.requestsTo(FakeHost::Service, "/do/apiHandler.ashx");
            QCOMPARE(lists.size(), 2);
            QCOMPARE(lists.first().target, QByteArray("/do/apiHandler.ashx?t=GetHDSinger&n=123456"));
            QVERIFY(m_fake.requestsTo(FakeHost::Image, "/pic/hd/10_1.jpg").size() >= 1);
            QVERIFY(m_fake.requestsTo(FakeHost::Image, "/pic/hd/10_2.jpg").size() >= 1);

            file = singers.getSingerFilefromId("123456");
            QVERIFY(!file.isEmpty());
            QCOMPARE(pictureFiles(), QStringList{file});
            QCOMPARE(singers.getSingerIdfromName(QStringLiteral("Singer ")), QStringLiteral("123456"));
            QCOMPARE(singers.getSingerIdfromName(QStringLiteral("Singer")), QString());

            QPixmap picture;
            QVERIFY(singers.loadTheBigSingerImage(123456, 0, picture));
            QCOMPARE(picture.size(), QSize(8, 8));
            QVERIFY(singers.loadTheBigSingerImage(123456, 41, picture)); // taken in turn
            QVERIFY(!singers.loadTheBigSingerImage(123456, -1, picture));
            QVERIFY(!singers.loadTheBigSingerImage(999, 0, picture));
            g_pSingerHandler = nullptr;
        }
        const QDomElement singer = decipheredDocument(singerHandler::singerFilePath())
                                       .documentElement()
                                       .firstChildElement("singerRoot")
                                       .firstChildElement("singer");
        QCOMPARE(singer.attribute("name"), QStringLiteral("Singer (Band)"));
        QCOMPARE(singer.attribute("id"), QStringLiteral("123456"));
        QCOMPARE(singer.attribute("file"), file);

        m_fake.clearRequests();
        singerHandler again;
        KVR_TRY_VERIFY(again.isIndexRead());
        g_pSingerHandler = &again;
        QCOMPARE(again.getSingerFilefromId("123456"), file);
        QCOMPARE(again.getSingerIdfromName(QStringLiteral("Singer ")), QStringLiteral("123456"));
        QPixmap picture;
        QVERIFY(!again.loadTheBigSingerImage(123456, 0, picture)); // large pictures: memory only
        again.requestSingerBigImagesFromName(QStringLiteral("Singer "));
        settle();
        QCOMPARE(m_fake.requestsTo(FakeHost::Image, "/pic/gstx/13/123456.jpg").size(), 0);
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/do/apiHandler.ashx").size(), 1);
        QVERIFY(again.loadTheBigSingerImage(123456, 1, picture));
        g_pSingerHandler = nullptr;
    }

    void aLongLargePictureListIsCappedAndHandledQuickly()
    {
#if defined(__SANITIZE_THREAD__)
        // A thousand loopback transfers take minutes under the thread sanitizer and say nothing
        // about threads here; the other builds run it.
        QSKIP("too slow under the thread sanitizer");
#endif
        // A thousand transfers wait for each other, six at a time on the host, and a transfer's
        // time-out counts from its request: on a busy machine the last ones need far longer than
        // one transfer does.
        m_client->setTransferTimeout(30000);
        singerHandler singers;
        KVR_TRY_VERIFY(singers.isIndexRead());
        g_pSingerHandler = &singers;
        // The singer's own list request is answered empty; the long list comes afterwards, as a
        // second request's answer would, with repeats and entries already listed.
        m_fake.setAnswer(FakeHost::Service, "/do/apiHandler.ashx?t=GetHDSinger", FakeAnswer::text(""));
        singers.requestSingerPic(4242, QStringLiteral("Singer"));
        settle();
        QStringList parts;
        for (int i = 0; i < 40000; ++i)
            parts << QStringLiteral("/pic/hd/4242_%1.jpg").arg(i % 2 ? i : i / 2);
        const QString answer = parts.join(QLatin1Char('|'));

        // Counted in this thread's processor time: on a machine busy with other work the wall
        // clock measures the machine; what a list that is handled badly (quadratic, or waiting for
        // its transfers) costs shows here as well. A third of a second under the sanitizers on an
        // idle machine, three times that on a loaded one whose cores share their units.
        const qint64 before = kvrThreadCpuNs();
        singers.dealWithBigSingerImages(answer, 4242);
        const qint64 spent = (kvrThreadCpuNs() - before) / 1000000;
        QVERIFY2(spent < 5000, qPrintable(QString::number(spent) + " ms"));
        singers.dealWithBigSingerImages(answer, 4242);
        settle();

        // The first 1,000 distinct pictures of the list, each asked for once.
        QStringList asked;
        const QList<FakeRequest> requests = m_fake.requests(FakeHost::Image);
        for (const FakeRequest &request : requests) {
            if (request.path().startsWith(QLatin1String("/pic/hd/4242_")))
                asked << request.path();
        }
        QCOMPARE(asked.size(), 1000);
        QCOMPARE(QSet<QString>(asked.cbegin(), asked.cend()).size(), 1000);
        QVERIFY(asked.contains("/pic/hd/4242_0.jpg"));
        QVERIFY(asked.contains("/pic/hd/4242_1.jpg"));
        QVERIFY(asked.contains("/pic/hd/4242_1331.jpg"));
        QVERIFY(!asked.contains("/pic/hd/4242_1333.jpg"));
        QPixmap picture;
        QVERIFY(singers.loadTheBigSingerImage(4242, 999, picture));
        g_pSingerHandler = nullptr;
    }

    void thumbnailAddresses_data()
    {
        QTest::addColumn<uint>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("123456") << 123456u << "/pic/gstx/13/123456.jpg";
        QTest::newRow("10000") << 10000u << "/pic/gstx/1/10000.jpg";
        QTest::newRow("10001") << 10001u << "/pic/gstx/2/10001.jpg";
    }
    void thumbnailAddresses()
    {
        QFETCH(uint, id);
        QFETCH(QString, path);
        QCOMPARE(singerHandler::thumbnailUrl(id), imageUrl(path));
    }

    void picturesStoredInOneMillisecondKeepTheirOwnFiles()
    {
        // Names the next milliseconds would take, left by an earlier run.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qint64 ms = now; ms < now + 20; ++ms) {
            QFile earlier(g_sDataDir + "/" + QString::number(ms));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        QStringList names;
        for (int i = 0; i < 30; ++i) {
            QString name;
            QString error;
            QVERIFY(g_storePictureFile(g_sDataDir, QByteArray::number(i), &name, &error));
            names << name;
        }
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 30);
        for (qint64 ms = now; ms < now + 20; ++ms) {
            QFile earlier(g_sDataDir + "/" + QString::number(ms));
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        }
    }

    void songListCoversStayInMemory()
    {
        gedanPicHandler *covers = g_pGedanPicHandler;
        QVERIFY(covers); // made by the client
        covers->requestPic(5, QStringLiteral("list"), imageUrl("/pic/gedan/5.jpg"));
        covers->requestPic(5, QStringLiteral("list"), imageUrl("/pic/gedan/5.jpg"));
        QCOMPARE(covers->getGedanPicfromId("5"), nullptr);
        settle();
        QCOMPARE(m_fake.requestsTo(FakeHost::Image, "/pic/gedan/5.jpg").size(), 1);
        QByteArray *bytes = covers->getGedanPicfromId("5");
        QVERIFY(bytes);
        QCOMPARE(*bytes, fixture("cover.png"));
        QCOMPARE(covers->getGedanPicfromId("5"), bytes);

        // Failed and not-a-picture answers remove the entry, so a later list asks again.
        m_fake.setFault(FakeHost::Image, "/pic/gedan/6.jpg", FakeFault::errorStatus(404).only(1));
        m_fake.setAnswer(FakeHost::Image, "/pic/gedan/7.jpg", FakeAnswer::text("<html/>", 200, "text/html"));
        covers->requestPic(6, QString(), imageUrl("/pic/gedan/6.jpg"));
        covers->requestPic(7, QString(), imageUrl("/pic/gedan/7.jpg"));
        // A list id that is no number reads as entry 0 at the request; the lookup by the id's
        // text never hands list 0's cover, or list 12's, to "abc" or "012".
        covers->requestPic(QStringLiteral("abc").toUInt(), QString(), imageUrl("/pic/gedan/0.jpg"));
        covers->requestPic(QStringLiteral("xyz").toUInt(), QString(), imageUrl("/pic/gedan/0b.jpg"));
        covers->requestPic(12, QString(), imageUrl("/pic/gedan/5.jpg"));
        settle();
        QCOMPARE(covers->getGedanPicfromId("6"), nullptr);
        QCOMPARE(covers->getGedanPicfromId("7"), nullptr);
        QVERIFY(covers->getGedanPicfromId("0"));
        QVERIFY(covers->getGedanPicfromId("12"));
        for (const char *id : {"abc", "012", "", "12 ", "+12"})
            QVERIFY2(!covers->getGedanPicfromId(QString::fromLatin1(id)), id);
        QCOMPARE(m_fake.requestsTo(FakeHost::Image, "/pic/gedan/0b.jpg").size(), 0);
        covers->requestPic(6, QString(), imageUrl("/pic/gedan/6.jpg"));
        settle();
        QVERIFY(covers->getGedanPicfromId("6"));
    }

    void theUserPictureFollowsTheLoggedInMember()
    {
        g_sMemberId = QStringLiteral("42");
        UserpicHandler users;
        g_pUserpicHandler = &users;
        users.loadDefaultUserPic();
        QCOMPARE(m_seam.userPictures.size(), 1);
        QVERIFY(g_pUserPixmap);

        m_client->startHttpRequest(QUrl(imageUrl("/user/42.png")), HTTPREQUEST_TYPE_USERPIC, 42);
        settle();
        QCOMPARE(m_seam.userPictures.size(), 2);
        QCOMPARE(m_seam.userPictures.last().size(), QSize(70, 70));
        QCOMPARE(g_pUserPixmap->size(), QSize(70, 70));

        // A late answer for another member changes nothing.
        const QPixmap *before = g_pUserPixmap;
        m_client->startHttpRequest(QUrl(imageUrl("/user/43.png")), HTTPREQUEST_TYPE_USERPIC, 43);
        settle();
        QCOMPARE(m_seam.userPictures.size(), 2);
        QCOMPARE(g_pUserPixmap, before);

        // Bytes that are no picture, and a failure, give the default picture.
        m_fake.setAnswer(FakeHost::Image, "/user/bad.png", FakeAnswer::text("<html/>", 200, "text/html"));
        m_client->startHttpRequest(QUrl(imageUrl("/user/bad.png")), HTTPREQUEST_TYPE_USERPIC, 42);
        settle();
        QCOMPARE(m_seam.userPictures.size(), 3);
        QVERIFY(g_pUserPixmap->size() != QSize(70, 70));
        m_fake.setFault(FakeHost::Image, "/user/*", FakeFault::errorStatus(500));
        m_client->startHttpRequest(QUrl(imageUrl("/user/42.png")), HTTPREQUEST_TYPE_USERPIC, 42);
        settle();
        QCOMPARE(m_seam.userPictures.size(), 4);

        // Nobody logged in: no answer is the current member's.
        g_sMemberId.clear();
        users.dealRequestErr(0);
        QCOMPARE(m_seam.userPictures.size(), 4);
        g_pUserpicHandler = nullptr;
        delete g_pUserPixmap;
        g_pUserPixmap = nullptr;
    }

private:
    FakeWebService m_fake;
    PictureSeam m_seam;
    ScopedSeam<MainWindowSeam> m_installedSeam{&m_seam};
    QTemporaryDir m_app;
    std::unique_ptr<QTemporaryDir> m_data;
    httpRequestHandler *m_client = nullptr;
};

QTEST_MAIN(TestPictureCaches)
#include "tst_picturecaches.moc"
