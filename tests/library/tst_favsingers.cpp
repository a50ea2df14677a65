// The favourite singers page and the all-favourite-songs page against the fake web service,
// which keeps a member's lists and singers, wired beside the favourite lists page as the main
// window wires them (FavListsFixture): the singer list and each singer's songs, choices and syncs
// that overlap, a singer followed from a web page's command and one given up, the "添加到"
// entries, the all-songs rows with their deletes, and pictures of both pages.

#include "FakeFavSingers.h"
#include "FavListsFixture.h"
#include "HangBound.h"
#include "KvrTry.h"
#include "PageShots.h"

#include "library/FavListAnswers.h"
#include "library/WgtFavAllSong.h"
#include "library/WgtFavSinger.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/pictures/singerHandler.h"

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

const QString kMember = QStringLiteral("20001");
// A user name that must stay one value of the query.
const QString kUser = QStringLiteral("小明 & co");
const QDate kDay(2015, 3, 1);
// The size of the favourites' place in the main window.
const QSize kPageSize(918, 520);

FakeFavourites::Song listSong(int id, const QString &title, const QString &singer, int singerId,
                              const QString &album, int seconds)
{
    return {QString::number(id),           title,   singer,           QString::number(singerId), album,
            QString::number(700 + id % 9), seconds, seconds * 16000LL};
}

QList<FakeFavourites::List> serverLists()
{
    const auto dawn =
        listSong(50001, QStringLiteral("晨光"), QStringLiteral("林晓雨"), 601, QStringLiteral("晨光"), 245);
    const auto road = listSong(50004, QStringLiteral("远方的路"), QStringLiteral("周明远"), 602,
                               QStringLiteral("远方的路"), 36);
    const auto station = listSong(50005, QStringLiteral("火车站"), QStringLiteral("周明远"), 602,
                                  QStringLiteral("远方的路"), 30);
    const auto quiet = listSong(50006, QStringLiteral("安静时光"), QStringLiteral("陈安"), 603,
                                QStringLiteral("安静时光"), 40);
    // The road is in two lists.
    return {{kMember, QStringLiteral("我喜欢的歌曲"), QString(), {dawn, road}},
            {QStringLiteral("3001"), QStringLiteral("旅途"), QString(), {road, station}},
            {QStringLiteral("3002"), QStringLiteral("安静的夜"), QString(), {quiet}}};
}

QList<FakeFavSingers::Singer> catalogue()
{
    const auto song = [](int id, const QString &title, int album, const QString &albumName,
                         const char *seconds) {
        return FakeFavSingers::Song{QString::number(id), title, QString::number(album), albumName,
                                    QLatin1String(seconds)};
    };
    return {
        {QStringLiteral("601"),
         QStringLiteral("林晓雨"),
         {song(50001, QStringLiteral("晨光"), 701, QStringLiteral("晨光"), "245.9"),
          song(50002, QStringLiteral("小雨"), 701, QStringLiteral("晨光"), "28"),
          song(50003, QStringLiteral("纸飞机"), 701, QStringLiteral("晨光"), "24")}},
        {QStringLiteral("602"),
         QStringLiteral("周明远"),
         {song(50004, QStringLiteral("远方的路"), 702, QStringLiteral("远方的路"), "36"),
          song(50005, QStringLiteral("火车站"), 702, QStringLiteral("远方的路"), "30")}},
        {QStringLiteral("603"),
         QStringLiteral("陈安"),
         {song(50006, QStringLiteral("安静时光"), 703, QStringLiteral("安静时光"), "40"),
          song(50007, QStringLiteral("月亮湾"), 703, QStringLiteral("安静时光"), "34"),
          song(50012, QStringLiteral("萤火虫"), 703, QStringLiteral("安静时光"), "25")}},
        // Another singer of the same name.
        {QStringLiteral("611"),
         QStringLiteral("陈安"),
         {song(50013, QStringLiteral("夏夜"), 711, QString(), "61")}},
        // Ids need not be numbers, nor free of the query's own characters.
        {QStringLiteral("x&7"),
         QStringLiteral("白云乐队"),
         {song(50008, QStringLiteral("云上"), 704, QStringLiteral("云上"), "26"),
          song(50009, QStringLiteral("向日葵"), 704, QStringLiteral("云上"), "22")}},
        // Followed by nobody at first.
        {QStringLiteral("605"),
         QStringLiteral("高山"),
         {song(50010, QStringLiteral("山谷回声"), 705, QStringLiteral("山谷回声"), "38")}},
    };
}

const QStringList kFollowed = {QStringLiteral("602"), QStringLiteral("601"), QStringLiteral("603"),
                               QStringLiteral("x&7"), QStringLiteral("611")};

QByteArray portrait(const QColor &colour)
{
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(colour.lighter(160));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(26, 12, 28, 28));
    painter.drawRoundedRect(QRectF(16, 44, 48, 40), 18, 18);
    painter.end();
    return g_pngBytes(image);
}

// Records what the pages hand to the download page.
class DownloadActions : public TestWindowActions
{
public:
    QStringList downloads; // "title/singer/album/duration/id"
    int badges = 0;

    void downloadSong(const QString &, const QString &title, const QString &artist, const QString &album,
                      const QString &, const QString &duration, const QString &id) override
    {
        downloads << QStringList{title, artist, album, duration, id}.join(QLatin1Char('/'));
    }
    void showDownloadBadges() override { ++badges; }
};

} // namespace

class TstFavSingers : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FavListsFixture f;
    FakeFavSingers m_singersFake;
    DownloadActions m_actions;
    std::unique_ptr<singerHandler> m_pictures;
    std::unique_ptr<WgtPlaylistAll> m_queue;
    std::unique_ptr<WgtFavSinger> m_singers;
    std::unique_ptr<WgtFavAllSong> m_allSongs;

    WgtFavSinger *singers() const { return m_singers.get(); }
    WgtFavAllSong *allSongs() const { return m_allSongs.get(); }

    // What the main window's sync does to the three pages.
    void sync()
    {
        if (g_sMemberId.isEmpty())
            return;
        f.sync();
        m_singers->requestFavSingers(f.page->syncTag());
    }

    void logIn()
    {
        g_sMemberId = kMember;
        g_sFavRevision = QStringLiteral("7");
        g_sUserAccount = kUser;
        f.page->updateLoginState();
        f.seam.syncFavList();
    }

    void logOut()
    {
        f.logOut();
        m_allSongs->clearAll();
        m_singers->cleanAfterLogout();
    }

    // Logged in, every list built, the singers listed and the first one's songs shown.
    bool settled()
    {
        return f.waitForBuild() &&
               QTest::qWaitFor(
                   [this] { return singers()->singerCount() > 0 && singers()->pendingSongRequests() == 0; },
                   30000) &&
               QTest::qWaitFor([this] { return f.client->requestsInFlight() == 0; }, 30000);
    }

    QStringList singerIds() const
    {
        QStringList ids;
        for (const _tag_favgroupinfo_ *singer : singers()->singers())
            ids << singer->sId;
        return ids;
    }
    QModelIndex singerRow(const QString &id) const
    {
        return singers()->singerModel()->index(int(singerIds().indexOf(id)), 0);
    }
    // A click on a singer row.
    void choose(const QString &id)
    {
        const QModelIndex index = singerRow(id);
        singers()->singerView()->setCurrentIndex(index);
        emit singers()->singerView()->clicked(index);
    }
    static QStringList ids(QStandardItemModel *model)
    {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) {
            const auto *song = g_rowRecord<_tag_favsonginfo_>(model->index(row, 0));
            out << (song ? song->mid : QStringLiteral("?"));
        }
        return out;
    }
    // "id@list" per all-songs row.
    QStringList allRows() const
    {
        QStringList out;
        for (int row = 0; row < allSongs()->songModel()->rowCount(); ++row) {
            const auto *song = g_rowRecord<_tag_favsonginfo_>(allSongs()->songModel()->index(row, 0));
            out << song->mid + QLatin1Char('@') + song->sGedanName;
        }
        return out;
    }
    static void select(QAbstractItemView *view, const QList<int> &rows)
    {
        view->selectionModel()->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
    }
    int allRow(const QString &text) const { return int(allRows().indexOf(text)); }
    // The song ids of the service's list of that title, in id order (the service's own order is
    // its business).
    QStringList serviceSongs(const QString &title) const
    {
        QStringList out;
        for (const FakeFavourites::List &list : f.favourites.lists(kMember)) {
            if (list.title != title)
                continue;
            for (const FakeFavourites::Song &song : list.songs)
                out << song.mid;
        }
        out.sort();
        return out;
    }
    // The member's check value of the fixed day.
    static QByteArray checkValue() { return g_getCheckValue(kMember, kDay).toLatin1(); }

    // Requests of "t=<kind>" to the service host, their queries as sent.
    QList<QByteArray> requests(const QString &kind) const
    {
        QList<QByteArray> out;
        for (const FakeRequest &request : f.fake.requests(FakeHost::Service)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == kind)
                out << request.rawQuery();
        }
        return out;
    }
    QStringList boxesAndHints() const
    {
        QStringList out;
        for (const QString &call : f.seam.calls) {
            if (call.startsWith(QLatin1String("box:")) || call.startsWith(QLatin1String("hint:")))
                out << call;
        }
        return out;
    }
    bool answered() const
    {
        return QTest::qWaitFor([this] { return f.client->requestsInFlight() == 0; }, 30000);
    }

    // The entries the song menu's "添加到" holds after a right-click on the view.
    static QStringList entryTexts(const QList<QAction *> &entries)
    {
        QStringList texts;
        for (const QAction *entry : entries)
            texts << entry->text();
        return texts;
    }

    void shoot(QWidget *page, const QString &name)
    {
        g_shootPage(page, kPageSize, name, 50);
        if (!QTest::currentTestFailed())
            page->hide();
    }

private slots:
    void initTestCase()
    {
        g_startPictureSuite(m_dir);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(f.start());
        f.relations->setMainWindowActions(&m_actions);
        f.favourites.setCheckDay(kDay);
        FavEdits::today() = [] { return kDay; };
        m_singersFake.setCatalogue(catalogue());
        m_singersFake.install(&f.fake);
        const QList<QColor> colours = {QColor(42, 160, 82),  QColor(70, 110, 200), QColor(200, 120, 60),
                                       QColor(150, 80, 170), QColor(90, 90, 90),   QColor(30, 150, 160)};
        for (int i = 0; i < catalogue().size(); ++i) {
            bool numeric = false;
            const uint id = catalogue().at(i).id.toUInt(&numeric);
            if (numeric)
                f.fake.setAnswer(FakeHost::Image, QUrl(singerHandler::thumbnailUrl(id)).path(),
                                 FakeAnswer::bytes(portrait(colours.at(i)), "image/jpeg"));
        }
        m_pictures = std::make_unique<singerHandler>();
        KVR_TRY_VERIFY(m_pictures->isIndexRead());
        g_pSingerHandler = m_pictures.get();
        m_queue = std::make_unique<WgtPlaylistAll>();
        m_singers = std::make_unique<WgtFavSinger>();
        m_singers->setFavLists(f.page.get());
        m_allSongs = std::make_unique<WgtFavAllSong>();
        m_allSongs->setFavLists(f.page.get());
        // Wired as the main window wires them.
        connect(f.page.get(), &WgtFavLists::favSongsReady, m_allSongs.get(),
                &WgtFavAllSong::addSongstoAllsong);
        connect(f.page.get(), &WgtFavLists::favSongsRemoved, m_allSongs.get(),
                &WgtFavAllSong::removeDeletedSongs);
        connect(f.page.get(), &WgtFavLists::favSongsLeaving, m_allSongs.get(), &WgtFavAllSong::clearAll);
        f.seam.onSync = [this] { sync(); };
        f.seam.onClean = [this] {
            f.page->cleanAfterLogout();
            m_allSongs->clearAll();
            m_singers->cleanAfterLogout();
        };
        WgtGedanSelect::newListOpener() = [this] { f.page->newList(); };
    }

    void cleanupTestCase()
    {
        WgtGedanSelect::newListOpener() = {};
        FavEdits::today() = [] { return QDate::currentDate(); };
        m_allSongs.reset();
        m_singers.reset();
        m_queue.reset();
        g_pSingerHandler = nullptr;
        m_pictures.reset();
        g_sMemberId.clear();
    }

    void init()
    {
        f.fake.clearFaults();
        f.fake.releaseStalls();
        QVERIFY(answered());
        if (!g_sMemberId.isEmpty())
            logOut();
        f.favourites.setLists(kMember, serverLists());
        m_singersFake.setFavourites(kMember, kFollowed);
        f.fake.clearRequests();
        f.seam.calls.clear();
        m_actions.busy = false;
        m_actions.counts.clear();
        m_actions.downloads.clear();
    }

    // The answers as the page reads them, without a service.
    void readsAnswers_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("singers");
        const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
        QTest::newRow("two") << head +
                                    "<kvr><singer><singerid>1</singerid><singername>A</singername></singer>"
                                    "<singer><singerid>2</singerid><singername>B</singername></singer></kvr>"
                             << true << QStringList{"1:A", "2:B"};
        // A singer without its id or its name is left out; one whose name is not text too.
        QTest::newRow("incomplete")
            << head + "<kvr><singer><singerid>1</singerid></singer>"
                      "<singer><singername>B</singername></singer>"
                      "<singer><singerid>3</singerid><singername><b/>C</singername></singer>"
                      "<singer><singerid>4</singerid><singername>D</singername></singer></kvr>"
            << true << QStringList{"4:D"};
        // The walk starts at the first "singer" and takes the elements after it, whatever their name,
        // up to the first node that is no element.
        QTest::newRow("walk")
            << head + "<kvr><other><singerid>0</singerid><singername>Z</singername></other>"
                      "<singer><singerid>1</singerid><singername>A</singername></singer>"
                      "<star><singerid>2</singerid><singername>B</singername></star>"
                      "<!-- end --><singer><singerid>3</singerid><singername>C</singername></singer>"
                      "</kvr>"
            << true << QStringList{"1:A", "2:B"};
        // A member who follows thousands of singers is no broken answer.
        QString many = head + "<kvr>";
        QStringList manySingers;
        for (int i = 1; i <= 4000; ++i) {
            many +=
                QStringLiteral("<singer><singerid>%1</singerid><singername>S%1</singername></singer>").arg(i);
            manySingers << QStringLiteral("%1:S%1").arg(i);
        }
        QTest::newRow("four thousand") << many + "</kvr>" << true << manySingers;
        QTest::newRow("no singers") << head + "<kvr>\n</kvr>" << true << QStringList();
        QTest::newRow("empty") << QString() << false << QStringList();
        QTest::newRow("not xml") << QStringLiteral("<kvr><singer>") << false << QStringList();
        // A page of another kind answered with status 200 is no answer without singers.
        QTest::newRow("maintenance page")
            << QStringLiteral("<html><body>维护中</body></html>") << false << QStringList();
        QTest::newRow("maintenance text") << QStringLiteral("<kvr>维护中</kvr>") << false << QStringList();
    }
    void readsAnswers()
    {
        QFETCH(QString, xml);
        QFETCH(bool, ok);
        QFETCH(QStringList, singers);
        bool parsed = !ok;
        QStringList got;
        for (const WgtFavSinger::SingerEntry &entry : WgtFavSinger::parseSingers(xml, &parsed))
            got << entry.sId + QLatin1Char(':') + entry.sName;
        QCOMPARE(parsed, ok);
        QCOMPARE(got, singers);
    }

    void readsSongsAndDurations()
    {
        const FavListAnswers::SingerSongs answer =
            FavListAnswers::parseSingerSongs(QString::fromUtf8(m_singersFake.songsAnswer("601")));
        QVERIFY(answer.valid);
        QCOMPARE(answer.songs.size(), 3);
        const _tag_favsonginfo_ &first = answer.songs.first();
        QCOMPARE(QStringList({first.mid, first.zjid, first.mname, first.zjname, first.mp3time, first.gsid,
                              first.gsname, first.mp3size, first.sGedanId}),
                 QStringList({"50001", "701", "晨光", "晨光", "04:05", "601", "林晓雨", "", ""}));
        QCOMPARE(first.bDeleted, quint8(0));
        QVERIFY(!FavListAnswers::parseSingerSongs(QString()).valid);

        const QList<std::pair<const char *, const char *>> durations = {
            {"245.9", "04:05"}, {"59", "00:59"}, {"6000", "100:00"}, {"0", "00:00"},
            {"abc", "00:00"},   {"", "00:00"},   {"-5", "00:00"},    {"1e30", "00:00"}};
        for (const auto &[seconds, text] : durations)
            QCOMPARE(FavListAnswers::durationText(QLatin1String(seconds)), QLatin1String(text));
    }

    // A singer who sang ten thousand songs (an answer of some 2.5 MB and 80,000 nodes) is no
    // broken answer: the songs are read off the window's thread and every one is shown.
    void aSingerOfTenThousandSongs()
    {
        QList<FakeFavSingers::Singer> many = catalogue();
        for (int i = 0; i < 10000; ++i)
            many[0].songs << FakeFavSingers::Song{
                QString::number(900000 + i), QStringLiteral("一首很长的歌名 %1").arg(i),
                QStringLiteral("701"), QStringLiteral("晨光"), QStringLiteral("245.9")};
        m_singersFake.setCatalogue(many);
        const auto restore = qScopeGuard([this] { m_singersFake.setCatalogue(catalogue()); });
        logIn();
        QVERIFY(settled());
        choose(QStringLiteral("601"));
        QTRY_COMPARE_WITH_TIMEOUT(singers()->songModel()->rowCount(), 10003, kHangMs);
        QCOMPARE(singers()->songCountLabel()->text(), QStringLiteral("10003首"));
        QCOMPARE(ids(singers()->songModel()).constLast(), QStringLiteral("909999"));
        QCOMPARE(singers()->singers().at(singerRow(QStringLiteral("601")).row())->sCountText,
                 QStringLiteral("10003首"));
        QTRY_COMPARE_WITH_TIMEOUT(singers()->pendingSongRequests(), 0, kHangMs);
    }

    // The singers arrive sorted by name (of two with one name the later first), the first one is
    // chosen and its songs come once; every value went out percent-encoded.
    void singersArriveSortedAndTheFirstIsShown()
    {
        logIn();
        QVERIFY(settled());
        // The insertion order: names by the locale, equal names latest first.
        QList<std::pair<QString, QString>> expected; // name, id
        for (const QString &id : kFollowed) {
            for (const FakeFavSingers::Singer &s : catalogue()) {
                if (s.id == id)
                    expected.prepend({s.name, s.id});
            }
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return localeLessThan(a.first, b.first); });
        QStringList expectedIds;
        for (const auto &entry : expected)
            expectedIds << entry.second;
        QCOMPARE(singerIds(), expectedIds);
        const int chen = int(singerIds().indexOf(QStringLiteral("611")));
        QCOMPARE(singerIds().at(chen + 1), QStringLiteral("603"));
        QCOMPARE(m_actions.counts.value(1), 5);
        QCOMPARE(singers()->singerCount(), 5);

        QCOMPARE(requests(QStringLiteral("FavoriteSinger")),
                 QList<QByteArray>({"t=FavoriteSinger&loginid=20001"}));
        const QString first = expectedIds.first();
        QCOMPARE(singers()->singerView()->currentIndex().row(), 0);
        QCOMPARE(singers()->currentSingerId(), first);
        QCOMPARE(requests(QStringLiteral("SingerSong")),
                 QList<QByteArray>({"t=SingerSong&singerid=" + QUrl::toPercentEncoding(first)}));
        const _tag_favgroupinfo_ *shown = singers()->singers().first();
        QCOMPARE(singers()->nameLabel()->text(), shown->sName);
        QCOMPARE(ids(singers()->songModel()).size(), shown->songs.size());
        QCOMPARE(singers()->songCountLabel()->text(), QStringLiteral("%1首").arg(shown->songs.size()));
        QCOMPARE(shown->sCountText, QStringLiteral("%1首").arg(shown->songs.size()));

        // The non-numeric id reaches the service whole.
        choose(QStringLiteral("x&7"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50008", "50009"}), kHangMs);
        QVERIFY(requests(QStringLiteral("SingerSong")).contains("t=SingerSong&singerid=x%267"));
        QCOMPARE(singers()->nameLabel()->text(), QStringLiteral("白云乐队"));
        // Choosing the shown singer again asks nothing.
        const int asked = int(requests(QStringLiteral("SingerSong")).size());
        choose(QStringLiteral("x&7"));
        QVERIFY(answered());
        QCOMPARE(requests(QStringLiteral("SingerSong")).size(), asked);
    }

    // A singer chosen again while its songs are on their way is not asked for twice, and its songs
    // show once; an answer that comes after its singer was left is not taken.
    void choosingASingerTwiceShowsItsSongsOnce()
    {
        logIn();
        QVERIFY(settled());
        const auto asked = [this](const QString &id) {
            return requests(QStringLiteral("SingerSong"))
                .count("t=SingerSong&singerid=" + QUrl::toPercentEncoding(id));
        };
        // Neither 陈安 is ever the first row, whose songs the sync itself asks for.
        f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=SingerSong&singerid=603"),
                        FakeFault::stall());
        choose(QStringLiteral("603"));
        QTRY_COMPARE_WITH_TIMEOUT(asked(QStringLiteral("603")), 1, kHangMs);
        QCOMPARE(singers()->nameLabel()->text(), QStringLiteral("陈安"));
        QCOMPARE(singers()->songCountLabel()->text(), QStringLiteral("0首"));
        choose(QStringLiteral("x&7"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50008", "50009"}), kHangMs);
        choose(QStringLiteral("603"));
        choose(QStringLiteral("603"));
        QCOMPARE(singers()->pendingSongRequests(), 1);
        f.fake.clearFaults();
        f.fake.releaseStalls();
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50006", "50007", "50012"}),
                                  kHangMs);
        QVERIFY(answered());
        QCOMPARE(asked(QStringLiteral("603")), 1);
        QCOMPARE(ids(singers()->songModel()), QStringList({"50006", "50007", "50012"}));
        QCOMPARE(singers()->songCountLabel()->text(), QStringLiteral("3首"));

        // The answer for a singer left meanwhile is dropped, and the singer asks again later.
        f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=SingerSong&singerid=611"),
                        FakeFault::stall());
        choose(QStringLiteral("611"));
        QTRY_COMPARE_WITH_TIMEOUT(asked(QStringLiteral("611")), 1, kHangMs);
        choose(QStringLiteral("603"));
        f.fake.clearFaults();
        f.fake.releaseStalls();
        QTRY_COMPARE_WITH_TIMEOUT(singers()->pendingSongRequests(), 0, kHangMs);
        QCOMPARE(ids(singers()->songModel()), QStringList({"50006", "50007", "50012"}));
        QCOMPARE(singers()->singers().at(singerRow(QStringLiteral("611")).row())->songs.size(), 0);
        choose(QStringLiteral("611"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50013"}), kHangMs);
        QCOMPARE(asked(QStringLiteral("611")), 2);
        QCOMPARE(singers()->singers().at(singerRow(QStringLiteral("611")).row())->sCountText,
                 QStringLiteral("1首"));
    }

    // Two syncs in flight at once, and two answers of one sync, list every singer once; the
    // singers shown stay while the answers are on their way.
    void overlappingSyncsNeverListASingerTwice()
    {
        logIn();
        QVERIFY(settled());
        f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=FavoriteSinger"),
                        FakeFault::stall());
        f.seam.syncFavList();
        f.seam.syncFavList();
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("FavoriteSinger")).size(), 3, kHangMs);
        QCOMPARE(singers()->singerCount(), 5);
        f.fake.clearFaults();
        f.fake.releaseStalls();
        QVERIFY(settled());
        QCOMPARE(singerIds().size(), 5);
        QCOMPARE(singerIds().removeDuplicates(), 0);

        singers()->requestFavSingers(f.page->syncTag());
        singers()->requestFavSingers(f.page->syncTag());
        QVERIFY(answered());
        QCOMPARE(singers()->singerCount(), 5);
        QCOMPARE(m_actions.counts.value(1), 5);
    }

    // The singers' request of a sync failing after the sync's lists were built: nothing is said,
    // the lists stay, and the singers page is empty until an answer of a sync brings singers.
    void singersFailingAfterTheListsSayNothing()
    {
        logIn();
        QVERIFY(settled());
        const QStringList shown = singerIds();
        f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=FavoriteSinger"),
                        FakeFault::stall());
        f.seam.syncFavList();
        QVERIFY(f.waitForBuild(kHangMs));
        f.seam.calls.clear();
        // The client hands a failed singers' request over as an answer without text.
        emit f.client->signalCommon1(QString(), HTTPREQUEST_TYPE_FAVSINGER, f.page->syncTag(), QByteArray());
        QCOMPARE(boxesAndHints(), QStringList());
        QCOMPARE(singerIds(), QStringList());
        QCOMPARE(m_actions.counts.value(1), 0);
        QCOMPARE(f.pageLists(), f.serviceLists(kMember));
        QVERIFY(g_pBtnSyncFav->isEnabled());
        f.fake.clearFaults();
        f.fake.releaseStalls();
        QVERIFY(answered());
        QCOMPARE(singerIds(), shown);
    }

    // A web page's follow-this-singer command: the request as the main window sends it, the
    // service's list after it, and the page after each kind of answer.
    void singerFollowedFromAWebPage()
    {
        logIn();
        QVERIFY(settled());
        QVERIFY(singers()->addFavSinger(QStringLiteral("605"), QStringLiteral("高山")));
        QTRY_COMPARE_WITH_TIMEOUT(singers()->singerCount(), 6, kHangMs);
        QCOMPARE(requests(QStringLiteral("AddColl")),
                 QList<QByteArray>(
                     {"t=AddColl&singerid=605&userid=20001&username=" + QUrl::toPercentEncoding(kUser)}));
        QVERIFY(m_singersFake.favourites(kMember).contains(QStringLiteral("605")));
        // Appended, not sorted in.
        QCOMPARE(singerIds().last(), QStringLiteral("605"));
        QCOMPARE(singers()->singers().last()->sName, QStringLiteral("高山"));
        QCOMPARE(m_actions.counts.value(1), 6);
        QCOMPARE(boxesAndHints(), QStringList({"hint:收藏成功"}));
        QCOMPARE(WgtFavSinger::addSingerRequestsInFlight(), 0);
        // Its picture was asked for; the row shows it once it is stored.
        QTRY_VERIFY_WITH_TIMEOUT(!g_pSingerHandler->getSingerFilefromId(QStringLiteral("605")).isEmpty(),
                                 kHangMs);
        // Its songs come when it is chosen.
        choose(QStringLiteral("605"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50010"}), kHangMs);

        struct Case
        {
            const char *id;
            bool networkFails;
            const char *box;
        };
        const Case cases[] = {
            {"605", false, "box:|该歌手已收藏|2"},
            {"999", false, "box:|因网络问题,收藏失败,请重试|2"}, // the service does not know it: "0"
            {"601", true, "box:|因网络问题,收藏失败,请重试|2"},
        };
        for (const Case &c : cases) {
            f.seam.calls.clear();
            if (c.networkFails)
                f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=AddColl"),
                                FakeFault::errorStatus(500));
            QVERIFY(singers()->addFavSinger(QLatin1String(c.id), QStringLiteral("某人")));
            QVERIFY(answered());
            QCOMPARE(boxesAndHints(), QStringList({QString::fromUtf8(c.box)}));
            QCOMPARE(singers()->singerCount(), 6);
            QCOMPARE(WgtFavSinger::addSingerRequestsInFlight(), 0);
            f.fake.clearFaults();
        }
        // A stray user value is never read as a pending singer.
        singers()->slotFavSinger(QStringLiteral("1"), 30, quintptr(0x1234));
        QCOMPARE(singers()->singerCount(), 6);

        // Nobody logged in: nothing goes out (the main window shows the login instead).
        logOut();
        const qsizetype before = requests(QStringLiteral("AddColl")).size();
        QVERIFY(!singers()->addFavSinger(QStringLiteral("603"), QStringLiteral("陈安")));
        // A request would leave at once; a short look for none.
        QTest::qWait(100);
        QCOMPARE(requests(QStringLiteral("AddColl")).size(), before);
    }

    // "取消收藏": the service forgets the singer and the re-sync its answer starts lists the rest.
    void singerGivenUp()
    {
        logIn();
        QVERIFY(settled());
        QAction *giveUp = FavListsFixture::entry(singers()->singerMenu(), QStringLiteral("取消收藏"));
        QVERIFY(giveUp);
        // No current singer: nothing is sent.
        singers()->singerView()->setCurrentIndex(QModelIndex());
        giveUp->trigger();
        // A request would leave at once; a short look for none.
        QTest::qWait(100);
        QVERIFY(requests(QStringLiteral("DeleteColl")).isEmpty());

        // A failure changes nothing.
        f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=DeleteColl"),
                        FakeFault::errorStatus(500).only(1));
        singers()->singerView()->setCurrentIndex(singerRow(QStringLiteral("601")));
        giveUp->trigger();
        QVERIFY(answered());
        QCOMPARE(boxesAndHints(), QStringList({"hint:因网络问题，取消收藏失败"}));
        QCOMPARE(singers()->singerCount(), 5);

        f.seam.calls.clear();
        giveUp->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.seam.syncs(), 1, kHangMs);
        QVERIFY(settled());
        QCOMPARE(requests(QStringLiteral("DeleteColl")).last(),
                 QByteArray("t=DeleteColl&userid=20001&singerid=601"));
        QVERIFY(!m_singersFake.favourites(kMember).contains(QStringLiteral("601")));
        QVERIFY(!singerIds().contains(QStringLiteral("601")));
        QCOMPARE(singers()->singerCount(), 4);
        QVERIFY(boxesAndHints().contains(QStringLiteral("hint:取消收藏成功")));
    }

    // The singers' menu, run in its own loop as for a user, is open on a singer when a sync's answer
    // rebuilds the rows (and makes the first singer current): "取消收藏" gives up the singer the
    // menu was opened for, by its id, or does nothing once the service no longer lists it.
    void singerMenuUnderASync_data()
    {
        QTest::addColumn<bool>("singerStays");
        QTest::newRow("the singer stays") << true;
        QTest::newRow("the singer is gone") << false;
    }
    void singerMenuUnderASync()
    {
        QFETCH(bool, singerStays);
        logIn();
        QVERIFY(settled());
        const QString chosen = singerIds().at(2);
        choose(chosen);
        if (!singerStays) {
            QStringList followed = kFollowed;
            followed.removeOne(chosen);
            m_singersFake.setFavourites(kMember, followed);
        }
        f.realMenus();
        const auto quiet = qScopeGuard([this] { f.quietMenus(); });
        bool picked = false;
        QTimer::singleShot(0, singers(), [&] {
            QMenu *menu = singers()->singerMenu();
            // A failed check here still ends the menu's loop.
            const auto close = qScopeGuard([menu] { menu->close(); });
            QVERIFY(menu->isVisible());
            f.seam.syncFavList();
            QVERIFY(settled());
            const auto *current = g_rowRecord<_tag_favgroupinfo_>(singers()->singerView()->currentIndex());
            QVERIFY(current && current->sId != chosen);
            QAction *giveUp = FavListsFixture::entry(menu, QStringLiteral("取消收藏"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(giveUp).center());
            picked = true;
        });
        QListView *view = singers()->singerView();
        emit view->customContextMenuRequested(view->visualRect(singerRow(chosen)).center());
        QVERIFY(picked);
        QVERIFY(answered());
        if (singerStays) {
            QCOMPARE(requests(QStringLiteral("DeleteColl")),
                     QList<QByteArray>{"t=DeleteColl&userid=20001&singerid=" + chosen.toLatin1()});
        } else {
            // A request would leave at once; a short look for none.
            QTest::qWait(100);
            QVERIFY(requests(QStringLiteral("DeleteColl")).isEmpty());
        }
    }

    // The "添加到" entries name the lists as they are at each pop-up; an entry of an older pop-up
    // adds only to the list it names, and does nothing once that list is gone.
    void addToEntriesFollowTheLists()
    {
        logIn();
        QVERIFY(settled());
        choose(QStringLiteral("602"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50004", "50005"}), kHangMs);
        select(singers()->songView(), {1, 0});
        emit singers()->songView()->customContextMenuRequested(QPoint(5, 5));
        const QList<QAction *> entries = singers()->addToActions();
        QCOMPARE(entryTexts(entries), QStringList({"我喜欢的歌曲", "旅途", "安静的夜", "添加到新歌单"}));
        QCOMPARE(singers()->addToMenu()->actions(), entries);
        QPointer<QAction> journey = entries.at(1);
        QPointer<QAction> night = entries.at(2);

        // 旅途 is deleted on the lists page while the menu is still up.
        f.showList(1);
        f.page->listsView()->selectionModel()->select(f.page->listsModel()->index(1, 0),
                                                      QItemSelectionModel::ClearAndSelect);
        f.page->delList();
        QTRY_COMPARE_WITH_TIMEOUT(f.page->listCount(), 2, kHangMs);
        QVERIFY(answered());
        // Its rows left the all-songs page with it.
        QCOMPARE(allRows(), QStringList({"50001@我喜欢的歌曲", "50004@我喜欢的歌曲", "50006@安静的夜"}));
        f.fake.clearRequests();

        QVERIFY(journey);
        journey->trigger();
        // A request would leave at once; a short look for none.
        QTest::qWait(100);
        QVERIFY(requests(QStringLiteral("diy-addsongs")).isEmpty());
        QVERIFY(requests(QStringLiteral("diy-addsong")).isEmpty());

        // 安静的夜 moved up a row: its entry still adds to it, the selected songs in their order.
        night->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("diy-addsongs")).size(), 1, kHangMs);
        QVERIFY(requests(QStringLiteral("diy-addsongs"))
                    .first()
                    .startsWith("t=diy-addsongs&n=20001&d=3002&q=50005,50004&c=" + checkValue() + "&r="));
        QVERIFY(answered());
        QCOMPARE(serviceSongs(QStringLiteral("安静的夜")), QStringList({"50004", "50005", "50006"}));
        QCOMPARE(f.page->groups().last()->songs.size(), 3);
        QCOMPARE(allRows().mid(3), QStringList({"50005@安静的夜", "50004@安静的夜"}));

        // The next pop-up offers the lists as they are now; the old entries are gone.
        emit singers()->songView()->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(entryTexts(singers()->addToActions()),
                 QStringList({"我喜欢的歌曲", "安静的夜", "添加到新歌单"}));
        QTRY_VERIFY_WITH_TIMEOUT(!night, kHangMs);

        // Nothing selected: the hint, nothing sent.
        f.seam.calls.clear();
        singers()->songView()->selectionModel()->clearSelection();
        singers()->addToActions().at(1)->trigger();
        QCOMPARE(boxesAndHints(), QStringList({"hint:选择的都是本地歌曲，无法收藏哦"}));

        // No lists at all: an empty submenu, not even the new-list entry.
        logOut();
        emit singers()->songView()->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(singers()->addToActions().isEmpty());
        QVERIFY(singers()->addToMenu()->actions().isEmpty());
    }

    // A list's name shows whole on every menu entry that carries it: an action reads a lone "&"
    // as the mark of a shortcut letter, so the entry's text doubles it. The entry still adds to
    // the list it names.
    void listNamesShowWholeInTheMenus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entryText");
        QTest::newRow("one ampersand") << QStringLiteral("a&d") << QStringLiteral("a&&d");
        QTest::newRow("two ampersands") << QStringLiteral("R&&B") << QStringLiteral("R&&&&B");
        QTest::newRow("no ampersand") << QStringLiteral("旅途") << QStringLiteral("旅途");
    }
    void listNamesShowWholeInTheMenus()
    {
        QFETCH(QString, name);
        QFETCH(QString, entryText);
        QList<FakeFavourites::List> lists = serverLists();
        lists[1].title = name;
        f.favourites.setLists(kMember, lists);
        const auto restore = qScopeGuard(
            [] { WgtPlaylistAll::favouriteLists() = [] { return QList<WgtPlaylistAll::FavouriteList>(); }; });
        // As the main window gives the play queue the lists.
        WgtPlaylistAll::favouriteLists() = [this] {
            QList<WgtPlaylistAll::FavouriteList> offered;
            for (const _tag_favgroupinfo_ *group : f.page->groups())
                offered.append({group->sName, group->sId});
            return offered;
        };
        logIn();
        QVERIFY(settled());
        choose(QStringLiteral("602"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50004", "50005"}), kHangMs);
        select(singers()->songView(), {0});

        f.page->playContextMenu(QPoint());
        emit singers()->songView()->customContextMenuRequested(QPoint(5, 5));
        emit allSongs()->songView()->customContextMenuRequested(QPoint(5, 5));
        m_queue->prepareContextMenu();
        const QList<std::pair<const char *, QAction *>> entries = {
            {"lists page, add to", f.page->addToMenu()->actions().at(1)},
            {"lists page, move to", f.page->moveToMenu()->actions().at(1)},
            {"favourite button's menu", g_pFavListMenu->actions().at(1)},
            {"singers page, add to", singers()->addToActions().at(1)},
            {"all songs page, add to", allSongs()->addToActions().at(1)},
            {"play queue, add to", m_queue->geDanActions().at(1)},
        };
        for (const auto &[menu, entry] : entries) {
            QVERIFY2(entry->text() == entryText, menu);
            // What the menu shows: the text without its shortcut marks.
            QVERIFY2(entry->iconText() == name, menu);
        }

        singers()->addToActions().at(1)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("diy-addsong")).size() +
                                      requests(QStringLiteral("diy-addsongs")).size(),
                                  1, kHangMs);
        QVERIFY(answered());
        QCOMPARE(serviceSongs(name), QStringList({"50004", "50005"}));
    }

    // "添加到新歌单": the list is named and made, and the songs go into it.
    void songsGoIntoANewList()
    {
        logIn();
        QVERIFY(settled());
        choose(QStringLiteral("602"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50004", "50005"}), kHangMs);
        select(singers()->songView(), {0, 1});
        emit singers()->songView()->customContextMenuRequested(QPoint(5, 5));
        f.answerNameDialog(QStringLiteral("路上 & 远方"));
        singers()->addToActions().last()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.page->listCount(), 4, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(serviceSongs(QStringLiteral("路上 & 远方")),
                                  QStringList({"50004", "50005"}), kHangMs);
        QVERIFY(answered());
        QVERIFY(!bChuangJianGeDan);
        QCOMPARE(f.pageLists().last(), QStringLiteral("路上 & 远方:50004,50005"));
        f.answerNameDialog(std::nullopt);
    }

    // A name may hold the separators of the text the songs once travelled in: the new list gets the
    // chosen song and no other.
    void aNameWithSeparatorsAddsOnlyItsSong()
    {
        logIn();
        QVERIFY(settled());
        choose(QStringLiteral("602"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50004", "50005"}), kHangMs);
        g_rowRecord<_tag_favsonginfo_>(singers()->songModel()->index(0, 0))->mname =
            QStringLiteral("N|50005[]x");
        select(singers()->songView(), {0});
        emit singers()->songView()->customContextMenuRequested(QPoint(5, 5));
        f.answerNameDialog(QStringLiteral("一首"));
        singers()->addToActions().last()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.page->listCount(), 4, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(serviceSongs(QStringLiteral("一首")), QStringList({"50004"}), kHangMs);
        QVERIFY(answered());
        QCOMPARE(f.pageLists().last(), QStringLiteral("一首:50004"));
        f.answerNameDialog(std::nullopt);
    }

    // Every song of every list, list by list, a song in two lists twice; the love button's lookup;
    // deletes that go to the row's own list and rows that go when the service confirms them.
    void allSongsFollowTheLists()
    {
        logIn();
        QVERIFY(settled());
        QCOMPARE(allRows(), QStringList({"50001@我喜欢的歌曲", "50004@我喜欢的歌曲", "50004@旅途",
                                         "50005@旅途", "50006@安静的夜"}));
        QCOMPARE(allSongs()->songCount(), 5);
        QCOMPARE(allSongs()->songCountLabel()->text(), QStringLiteral("5首"));
        QVERIFY(allSongs()->findSongRow(50004));
        QVERIFY(allSongs()->findSongRow(50006));
        QVERIFY(!allSongs()->findSongRow(50002));
        QVERIFY(!allSongs()->findSongRow(0));

        // The same song chosen in two rows is two songs: the several-song add, naming it once,
        // and the list gains it once.
        select(allSongs()->songView(), {allRow("50004@旅途"), allRow("50004@我喜欢的歌曲")});
        emit allSongs()->songView()->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(entryTexts(allSongs()->addToActions()),
                 QStringList({"我喜欢的歌曲", "旅途", "安静的夜", "添加到新歌单"}));
        allSongs()->addToActions().at(2)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("diy-addsongs")).size(), 1, kHangMs);
        QVERIFY(requests(QStringLiteral("diy-addsongs"))
                    .first()
                    .startsWith("t=diy-addsongs&n=20001&d=3002&q=50004&c=" + checkValue() + "&r="));
        QVERIFY(requests(QStringLiteral("diy-addsong")).isEmpty());
        QCOMPARE(g_pGedanSelect->m_listSongs.size(), 2);
        QVERIFY(answered());
        QCOMPARE(serviceSongs(QStringLiteral("安静的夜")), QStringList({"50004", "50006"}));
        QCOMPARE(allRows().last(), QStringLiteral("50004@安静的夜"));
        QCOMPARE(allSongs()->songCount(), 6);

        // A delete goes to the row's list, the default list's too in the own-list form.
        f.fake.clearRequests();
        select(allSongs()->songView(), {allRow("50004@旅途")});
        allSongs()->delSong();
        QVERIFY(answered());
        QCOMPARE(requests(QStringLiteral("diy-delsong")).size(), 1);
        QVERIFY(requests(QStringLiteral("diy-delsong"))
                    .first()
                    .startsWith("t=diy-delsong&n=20001&d=3001&q=50004&c=" + checkValue() + "&r="));
        QCOMPARE(serviceSongs(QStringLiteral("旅途")), QStringList({"50005"}));
        QCOMPARE(allRows(), QStringList({"50001@我喜欢的歌曲", "50004@我喜欢的歌曲", "50005@旅途",
                                         "50006@安静的夜", "50004@安静的夜"}));
        QCOMPARE(allSongs()->songCountLabel()->text(), QStringLiteral("5首"));

        // A refusal leaves every row.
        f.favourites.refuseNext(QStringLiteral("歌曲不存在"));
        select(allSongs()->songView(), {allRow("50001@我喜欢的歌曲")});
        allSongs()->delSong();
        QVERIFY(answered());
        QCOMPARE(allSongs()->songCount(), 5);

        // Two rows at once: one request each, each to its own list.
        f.fake.clearRequests();
        select(allSongs()->songView(), {allRow("50004@安静的夜"), allRow("50004@我喜欢的歌曲")});
        allSongs()->delSong();
        QTRY_COMPARE_WITH_TIMEOUT(allSongs()->songCount(), 3, kHangMs);
        QVERIFY(answered());
        const QList<QByteArray> deletes = requests(QStringLiteral("diy-delsong"));
        QCOMPARE(deletes.size(), 2);
        QVERIFY(deletes.at(0).startsWith("t=diy-delsong&n=20001&d=3002&q=50004&"));
        QVERIFY(deletes.at(1).startsWith("t=diy-delsong&n=20001&d=20001&q=50004&"));
        QCOMPARE(allRows(), QStringList({"50001@我喜欢的歌曲", "50005@旅途", "50006@安静的夜"}));
        QCOMPARE(f.serviceLists(kMember),
                 QStringList({"我喜欢的歌曲:50001", "旅途:50005", "安静的夜:50006"}));
        QVERIFY(!allSongs()->findSongRow(50004));

        // The page is emptied with the lists.
        f.seam.calls.clear();
        allSongs()->downList();
        QCOMPARE(m_actions.downloads,
                 QStringList({"晨光/林晓雨/晨光/04:05/50001", "火车站/周明远/远方的路/00:30/50005",
                              "安静时光/陈安/安静时光/00:40/50006"}));
        logOut();
        QCOMPARE(allSongs()->songCount(), 0);
        QCOMPARE(allSongs()->songCountLabel()->text(), QString());
        QVERIFY(!allSongs()->findSongRow(50001));
    }

    // The row buttons answer where the rows draw them; play hands the queue its songs, the more
    // button opens the song menu with entries rebuilt for the lists of now.
    void rowButtonsAnswerWhereTheyAreDrawn()
    {
        logIn();
        QVERIFY(settled());
        choose(QStringLiteral("602"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()), QStringList({"50004", "50005"}), kHangMs);
        QSignalSpy added(m_queue.get(), &WgtPlaylistAll::songsAdded);
        QMenu *opened = nullptr;
        WgtFavLists::menuRunner() = [&opened](QMenu *menu, const QPoint &) { opened = menu; };
        struct Page
        {
            QWidget *page;
            kvrListView *view;
            QMenu *menu;
            std::function<QList<QAction *>()> entries;
            int playX; // the play button's left edge as drawn, from the row's left
        };
        const Page pages[] = {
            {singers(), singers()->songView(), singers()->songMenu(),
             [this] { return singers()->addToActions(); }, 190},
            {allSongs(), allSongs()->songView(), allSongs()->songMenu(),
             [this] { return allSongs()->addToActions(); }, 188},
        };
        for (const Page &p : pages) {
            p.page->resize(kPageSize);
            QVERIFY(WindowScreenshots::settle(p.page));
            const QModelIndex index = p.view->model()->index(1, 0);
            const auto clickAt = [&](int x) {
                const QPoint point = p.view->visualRect(index).topLeft() + QPoint(x, 14);
                QCursor::setPos(p.view->viewport()->mapToGlobal(point));
                QTRY_COMPARE_WITH_TIMEOUT(p.view->viewport()->mapFromGlobal(QCursor::pos()), point, kHangMs);
                QMetaObject::invokeMethod(p.page, "listItemClicked", Q_ARG(QModelIndex, index));
            };
            added.clear();
            opened = nullptr;
            m_actions.busy = false;
            clickAt(p.playX + 2);
            QCOMPARE(added.size(), 1);
            QCOMPARE(added.first().first().toStringList().size(), 1);
            QVERIFY(added.first().first().toStringList().first().startsWith(
                g_rowRecord<_tag_favsonginfo_>(index)->mid + QStringLiteral("[]")));
            QVERIFY(!opened);
            // Between the two buttons: nothing.
            clickAt(p.playX + 18);
            QCOMPARE(added.size(), 1);
            QVERIFY(!opened);
            clickAt(p.playX + 24);
            QCOMPARE(opened, p.menu);
            QCOMPARE(entryTexts(p.entries()),
                     QStringList({"我喜欢的歌曲", "旅途", "安静的夜", "添加到新歌单"}));
            p.page->hide();
        }
        WgtFavLists::menuRunner() = [](QMenu *, const QPoint &) {};

        // A singer's songs play last first; its download goes through the download page.
        m_actions.busy = false;
        added.clear();
        singers()->singerView()->selectionModel()->select(singerRow(QStringLiteral("602")),
                                                          QItemSelectionModel::ClearAndSelect);
        emit singers()->singerView()->doubleClicked(singerRow(QStringLiteral("602")));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().first().toStringList(),
                 QStringList({"50005[]周明远-火车站[]远方的路", "50004[]周明远-远方的路[]远方的路"}));
        m_actions.downloads.clear();
        QMetaObject::invokeMethod(singers(), "downList");
        QCOMPARE(m_actions.downloads,
                 QStringList({"远方的路/周明远/远方的路/00:36/50004", "火车站/周明远/远方的路/00:30/50005"}));
    }

    // Both pages with rows, as the user sees them (also at twice the scale: tst_favsingers_2x).
    void pictures()
    {
        logIn();
        QVERIFY(settled());
        // Every numeric singer's picture stored; the next sync's rows carry them.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(kFollowed.cbegin(), kFollowed.cend(),
                                             [](const QString &id) {
                                                 bool numeric = false;
                                                 id.toUInt(&numeric);
                                                 return !numeric ||
                                                        !g_pSingerHandler->getSingerFilefromId(id).isEmpty();
                                             }),
                                 kHangMs);
        f.seam.syncFavList();
        QVERIFY(settled());
        choose(QStringLiteral("603"));
        QTRY_COMPARE_WITH_TIMEOUT(ids(singers()->songModel()).size(), 3, kHangMs);
        singers()->songView()->setCurrentIndex(singers()->songModel()->index(1, 0));
        shoot(singers(), QStringLiteral("fav-singers"));
        allSongs()->songView()->setCurrentIndex(allSongs()->songModel()->index(2, 0));
        shoot(allSongs(), QStringLiteral("fav-allsongs"));
        logOut();
        shoot(allSongs(), QStringLiteral("fav-allsongs-empty"));
    }
};

QTEST_MAIN(TstFavSingers)
#include "tst_favsingers.moc"
