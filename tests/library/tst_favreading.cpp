// The favourite lists' sync as the lists page collects it against the fake web service: answers
// that name no list the page asked for, a list of lists without lists, and the reading of the
// lists' songs on worker threads (how much of it waits at once, and the page torn down while
// lists are being read).

#include "FavListsFixture.h"
#include "HangBound.h"

#include "library/FavListReader.h"

#include <QElapsedTimer>

namespace {

const QString kMember = QStringLiteral("42");
const QString kDefault = QStringLiteral("10042");
const QString kFailure = QStringLiteral("因网络问题，获取我的歌单失败，请稍后手动同步");

FakeFavourites::Song song(int id)
{
    return FakeFavourites::Song{QString::number(id),
                                QStringLiteral("一首很长的歌名 %1").arg(id),
                                QStringLiteral("歌手 %1").arg(id % 97),
                                QString::number(id % 97),
                                QStringLiteral("专辑 %1").arg(id % 499),
                                QString::number(id % 499),
                                200 + id % 100,
                                qint64(200 + id % 100) * 16000};
}

QList<FakeFavourites::List> serviceLists()
{
    return {{QStringLiteral("3001"), QStringLiteral("旅途"), QString(), {song(501), song(502)}},
            {kDefault, QStringLiteral("我喜欢的歌曲"), QString(), {song(101), song(102), song(103)}},
            {QStringLiteral("3002"), QStringLiteral("安静的夜"), QString(), {song(601)}}};
}

const QStringList kLists{QStringLiteral("我喜欢的歌曲:101,102,103"), QStringLiteral("旅途:501,502"),
                         QStringLiteral("安静的夜:601")};

// The default list and lists-1 own lists of `songs` songs each.
QList<FakeFavourites::List> manyLists(int lists, int songs)
{
    QList<FakeFavourites::List> made;
    int next = 1000000;
    for (int l = 0; l < lists; ++l) {
        FakeFavourites::List list{
            l == 0 ? kDefault : QString::number(300000 + l), QStringLiteral("歌单 %1").arg(l), QString(), {}};
        for (int s = 0; s < songs; ++s)
            list.songs << song(next++);
        made << list;
    }
    return made;
}

} // namespace

class tst_FavReading : public QObject
{
    Q_OBJECT

private:
    FavListsFixture f;

    int failureBoxes() const { return int(f.seam.calls.filter(kFailure).size()); }
    bool allAnswered() const
    {
        return QTest::qWaitFor([this] { return f.client->requestsInFlight() == 0; }, kHangMs);
    }
    int songRequests() const
    {
        int count = 0;
        for (const FakeRequest &request : f.fake.requests(FakeHost::Account))
            count += request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("diy-gdmusic");
        return count;
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }

    void init()
    {
        QVERIFY(allAnswered());
        QVERIFY(f.fake.restoreDefaults());
        f.favourites.install(&f.fake);
        f.favourites.setLists(kMember, serviceLists());
        f.logIn(kMember);
        QVERIFY(f.waitForBuild(kHangMs));
        QVERIFY(allAnswered());
        QCOMPARE(f.pageLists(), kLists);
        f.seam.calls.clear();
        f.handedOver.clear();
        f.fake.clearRequests();
    }

    // An answer to a list's request that names no list asked for by it, or none at all, fills no
    // list: counted, it would let the sync build with that list empty. It ends the sync as a
    // failure (nothing else would: its request has been answered), so the lists stay as the last
    // good sync left them, the user is told once and the next sync is possible.
    void answerOfNoAskedListFailsTheSync_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray songs = "<defaultlist><music><mid>9</mid><mname><![CDATA[x]]></mname></music>"
                                 "</defaultlist>";
        QTest::newRow("no list id") << "<gdmusic>" + songs + "</gdmusic>";
        QTest::newRow("empty list id") << QByteArray("<gdmusic><diyid/><defaultlist/></gdmusic>");
        QTest::newRow("a list not in the sync") << "<gdmusic><diyid>9999</diyid>" + songs + "</gdmusic>";
        QTest::newRow("another list of the sync") << "<gdmusic><diyid>3002</diyid>" + songs + "</gdmusic>";
    }
    void answerOfNoAskedListFailsTheSync()
    {
        QFETCH(QByteArray, body);
        f.fake.setFault(FakeHost::Account,
                        QStringLiteral("/api/${servicehost}/gdlist.asp?t=diy-gdmusic&d=3001"),
                        FakeFault::errorStatus(200, body));
        f.seam.syncFavList();
        QVERIFY(f.waitForBuild(kHangMs));
        QVERIFY(allAnswered());
        QCOMPARE(f.pageLists(), kLists);
        QCOMPARE(failureBoxes(), 1);
        QCOMPARE(f.handedOver.size(), 0);

        f.fake.clearFaults();
        f.seam.calls.clear();
        f.seam.syncFavList();
        QVERIFY(f.waitForBuild(kHangMs));
        QVERIFY(allAnswered());
        QCOMPARE(f.pageLists(), kLists);
        QCOMPARE(failureBoxes(), 0);
    }

    // A list of lists without any list asks for nothing and builds an empty page at once: the
    // sync is over, so its button is usable again.
    void listOfListsWithoutLists()
    {
        g_sFavRevision.clear();
        f.fake.setFault(FakeHost::Account, QStringLiteral("/api/${servicehost}/gdlist.asp?t=diy-all"),
                        FakeFault::errorStatus(200, "<gdlist><defaultlist/></gdlist>"));
        f.seam.syncFavList();
        QVERIFY(f.waitForBuild(kHangMs));
        QVERIFY(allAnswered());
        QCOMPARE(f.pageLists(), QStringList());
        QCOMPARE(songRequests(), 0);
        QVERIFY(!g_sFavRevision.isEmpty());
        QCOMPARE(failureBoxes(), 0);
    }

    // Many lists with covers: the covers are asked for a few at a time, beside the lists' songs,
    // and every list's cover once.
    void coversAreAskedForAFewAtATime()
    {
        QList<FakeFavourites::List> lists = manyLists(150, 1);
        for (FakeFavourites::List &list : lists)
            list.pic = QStringLiteral("${image}/pic/gd/%1.png").arg(list.id);
        f.favourites.setLists(kMember, lists);
        const auto covers = [this] {
            QHash<QString, int> asked;
            for (const FakeRequest &request : f.fake.requests(FakeHost::Image))
                ++asked[request.path()];
            return asked;
        };
        f.seam.syncFavList();
        int most = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                most = qMax(most, f.client->requestsInFlight());
                return g_pBtnSyncFav->isEnabled() && covers().size() == 150;
            },
            kHangMs));
        QVERIFY(allAnswered());
        QVERIFY2(most <= 20, qPrintable(QString::number(most)));
        const QHash<QString, int> asked = covers();
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        QCOMPARE(f.page->listCount(), 150);
        QCOMPARE(failureBoxes(), 0);
    }

    // Lists are asked for as they are read, not as they arrive: however slow the reading, only
    // a few answers wait for it at once, and each list is asked for once.
    void readingWaitsForFewLists()
    {
        f.favourites.setLists(kMember, manyLists(24, 1500));
        f.seam.syncFavList();
        int most = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                most = qMax(most, f.page->reader().readsPending());
                return g_pBtnSyncFav->isEnabled();
            },
            kHangMs));
        QVERIFY(allAnswered());
        QVERIFY2(most <= 4, qPrintable(QString::number(most)));
        QCOMPARE(songRequests(), 24);
        QCOMPARE(f.page->listCount(), 24);
        QCOMPARE(f.page->groups().constLast()->songs.size(), 1500);
        QCOMPARE(failureBoxes(), 0);
    }

    // A member's list of 20,000 songs (an answer of some 5 MB, 240,000 nodes) syncs as any other,
    // beside another one as long.
    void listsOfTwentyThousandSongs()
    {
        f.favourites.setLists(kMember, manyLists(2, 20000));
        f.seam.syncFavList();
        QVERIFY(f.waitForBuild(kHangMs));
        QVERIFY(allAnswered());
        QCOMPARE(failureBoxes(), 0);
        QCOMPARE(f.page->listCount(), 2);
        QCOMPARE(f.page->groups().constFirst()->songs.size(), 20000);
        QCOMPARE(f.page->groups().constLast()->songs.size(), 20000);
        QCOMPARE(f.page->groups().constLast()->songs.constLast()->mid, QStringLiteral("1039999"));
    }

    // Last: the page goes while large lists are read and more wait for reading (a quit in the
    // middle of a sync). The lists still waiting are never read, and those being read stop: the
    // end waits for no more than the reads already under way.
    void teardownDropsTheReading()
    {
        f.favourites.setLists(kMember, manyLists(40, 4000));
        f.seam.syncFavList();
        QVERIFY(QTest::qWaitFor([this] { return f.page->reader().readsPending() >= 3; }, kHangMs));
        const int completed = FavListReader::readsCompleted();
        QElapsedTimer clock;
        clock.start();
        f.page.reset();
        qInfo("the page went in %lld ms", clock.elapsed()); // shown, never asserted
        QVERIFY2(FavListReader::readsCompleted() - completed <= 2,
                 qPrintable(QString::number(FavListReader::readsCompleted() - completed)));
        // The requests still on their way find no page.
        QVERIFY(allAnswered());
        QCOMPARE(failureBoxes(), 0);
    }
};

QTEST_MAIN(tst_FavReading)
#include "tst_favreading.moc"
