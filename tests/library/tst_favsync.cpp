// The favourite song lists on the main window, against the fake web service and the lists it
// keeps for a member: the sync and its timer, syncs that overlap (with answers held back by the
// service), broken and failed answers, the lists page with covers and songs, playing from it,
// the add-to-list holder, logout, and screenshots of the page logged in and out.

#include "FakeFavSingers.h"
#include "FakeFavourites.h"
#include "HangBound.h"
#include "LibraryPages.h"
#include "app/MainWindowHarness.h"
#include "library/WgtFavAllSong.h"
#include "library/WgtFavLists.h"
#include "library/WgtFavSinger.h"
#include "library/WgtGedanSelect.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/core/FavSongInfo.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/gedanPicHandler.h"
#include "shell/kvrMessageBox.h"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

namespace {

const QString kMember = QStringLiteral("20001");

FakeFavourites::Song song(int id, const QString &title, const QString &singer, const QString &album,
                          int seconds)
{
    return FakeFavourites::Song{QString::number(id),
                                title,
                                singer,
                                QString::number(600 + id % 7),
                                album,
                                QString::number(700 + id % 5),
                                seconds,
                                qint64(seconds) * 16000};
}

QByteArray png(const QColor &colour)
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(15, 15, 30, 30, Qt::white);
    painter.end();
    return g_pngBytes(image);
}

// Every message box the program shows, by its text.
class BoxWatch : public QObject
{
public:
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<kvrMessageBox *>(watched)) {
                QStringList parts;
                for (const QLabel *label : box->findChildren<QLabel *>())
                    parts << label->text();
                texts << parts.join(QLatin1Char('|'));
            }
        }
        return false;
    }
};

} // namespace

class tst_FavSync : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    FakeFavourites m_favourites;
    BoxWatch m_boxes;

    MainWindow *window() const { return m_h.window.get(); }
    WgtFavLists *page() const { return m_h.child<WgtFavLists>("mainm_wFavLists"); }

    QList<FakeFavourites::List> serverLists() const
    {
        return {
            {QStringLiteral("3001"),
             QStringLiteral("旅途"),
             QStringLiteral("${image}/pic/gd/3001.png"),
             {song(50004, QStringLiteral("远方的路"), QStringLiteral("周明远"), QStringLiteral("远方的路"),
                   36),
              song(50005, QStringLiteral("火车站"), QStringLiteral("周明远"), QStringLiteral("远方的路"),
                   30)}},
            {kMember,
             QStringLiteral("我喜欢的歌曲"),
             QString(),
             {song(50001, QStringLiteral("晨光"), QStringLiteral("林晓雨"), QStringLiteral("晨光"), 245),
              song(50002, QStringLiteral("a/b:c"), QStringLiteral("林晓雨"), QString(), 28),
              song(50003, QStringLiteral("纸飞机"), QStringLiteral("林晓雨"), QStringLiteral("晨光"), 24)}},
            {QStringLiteral("3002"),
             QStringLiteral("安静的夜"),
             QStringLiteral("${image}/pic/gd/3002.png"),
             {song(50006, QStringLiteral("安静时光"), QStringLiteral("陈安"), QStringLiteral("安静时光"),
                   40)}},
        };
    }

    // What a successful login leaves behind before it asks for the lists (the account side's
    // login answer), then the sync it starts.
    void logIn(const QString &member = kMember)
    {
        g_sMemberId = member;
        g_sFavRevision = QStringLiteral("7");
        g_sUserAccount = QStringLiteral("demo");
        m_h.access().memberName() = QStringLiteral("小明");
        page()->updateLoginState();
        m_h.access().syncFavTimer()->start(MainWindow::kSyncFavIntervalMs);
        window()->syncFavList();
    }

    // What a confirmed logout does to the favourites.
    void logOut()
    {
        m_h.access().syncFavTimer()->stop();
        g_sMemberId.clear();
        g_sFavRevision.clear();
        page()->updateLoginState();
        window()->cleanFavAfterLogout();
    }

    bool waitForBuild(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([] { return g_pBtnSyncFav && g_pBtnSyncFav->isEnabled(); }, timeoutMs);
    }

    // Every request of the web client has had its answer, and what the answer does has run
    // (a failure's box included: it is modal, so it is closed again by the time this looks).
    static bool allAnswered(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([] { return !g_phttpHandler || g_phttpHandler->requestsInFlight() == 0; },
                               timeoutMs);
    }

    // The busy guard of an earlier playback command has run out.
    bool waitOutBusyGuard() const
    {
        return QTest::qWaitFor([this] { return !m_h.access().busy(); }, 30000);
    }

    QStringList listNames() const
    {
        QStringList names;
        for (const _tag_favgroupinfo_ *group : page()->groups())
            names << group->sName + QLatin1Char('/') + QString::number(group->songs.size());
        return names;
    }

    int requestsTo(const QString &kind) const
    {
        int count = 0;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Account)) {
            if (request.path().endsWith(QStringLiteral("/gdlist.asp")) &&
                request.query().queryItemValue(QStringLiteral("t")) == kind)
                ++count;
        }
        return count;
    }

    // The member follows two singers at the service, 601 and 602.
    void followTwoSingers(FakeFavSingers &singers)
    {
        singers.setCatalogue({{QStringLiteral("601"), QStringLiteral("林晓雨"), {}},
                              {QStringLiteral("602"), QStringLiteral("周明远"), {}}});
        singers.setFavourites(kMember, {QStringLiteral("601"), QStringLiteral("602")});
        singers.install(&m_fake);
    }

    // 0: an error status, 1: no HTTP at all, 2: not a document, 3: a well-formed page of another
    // kind.
    static FakeFault failure(int how)
    {
        switch (how) {
        case 0:
            return FakeFault::errorStatus(500);
        case 1:
            return FakeFault::garbage();
        case 2:
            return FakeFault::errorStatus(200, "<html><body>维护中<br></body></html>");
        default:
            return FakeFault::errorStatus(200, "<html><body>维护中</body></html>");
        }
    }

    void showPage()
    {
        m_h.child<QToolButton>("left_tbFav")->click();
        window()->showTheFavWgt(0);
        QApplication::processEvents();
    }

    void saveShot(const QString &name)
    {
        showPage();
        window()->repaint();
        const QString folder = QStringLiteral(KVR_BINARY_DIR) + QStringLiteral("/screenshots") +
                               (qApp->devicePixelRatio() > 1.0 ? QStringLiteral("/2x") : QString());
        QDir().mkpath(folder);
        QVERIFY(window()->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase()
    {
        qputenv("KVR_TIME_SCALE", "0.05");
        QVERIFY(m_h.prepare());
        m_favourites.setLists(kMember, serverLists());
        m_favourites.install(&m_fake);
        m_fake.setAnswer(FakeHost::Image, QStringLiteral("/pic/gd/3001.png"),
                         FakeAnswer::bytes(png(QColor(42, 160, 82)), "image/png"));
        m_fake.setAnswer(FakeHost::Image, QStringLiteral("/pic/gd/3002.png"),
                         FakeAnswer::bytes(png(QColor(70, 110, 200)), "image/png"));
        QVERIFY(m_h.makeWindow());
        qApp->installEventFilter(&m_boxes);
        // The tests press the row buttons and open menus: nothing may block.
        WgtFavLists::menuRunner() = [](QMenu *, const QPoint &) {};
    }

    void cleanupTestCase()
    {
        qApp->removeEventFilter(&m_boxes);
        if (window())
            window()->freeMem();
        m_h.window.reset();
    }

    void init()
    {
        m_fake.clearFaults();
        m_fake.releaseStalls();
        // Answers an earlier test left on the way land before this one starts.
        QVERIFY(allAnswered());
        m_favourites.setLists(kMember, serverLists());
        if (!g_sMemberId.isEmpty())
            logOut();
        m_fake.clearRequests();
        m_boxes.texts.clear();
    }

    void loggedOutSyncDoesNothing()
    {
        QVERIFY(g_sMemberId.isEmpty());
        QVERIFY(page()->loginPanel()->isVisibleTo(page()));
        QVERIFY(!page()->listsPanel()->isVisibleTo(page()));
        window()->syncFavList();
        // A pending timer tick or sync event after logout changes nothing either.
        window()->syncFavAct();
        window()->postFavSyncEvent();
        // A sync would go out within a turn or two of the event loop; a short look for none.
        QTest::qWait(300);
        QCOMPARE(requestsTo(QStringLiteral("diy-all")), 0);
        QCOMPARE(page()->listCount(), 0);
    }

    void syncTimerRunsEveryTwentyMinutes()
    {
        QCOMPARE(m_h.access().syncFavTimer()->interval(), 1200000);
        logIn();
        QVERIFY(waitForBuild());
        QCOMPARE(requestsTo(QStringLiteral("diy-all")), 1);
        QCOMPARE(m_h.access().syncFavTimer()->interval(), 1200000);
        QVERIFY(m_h.access().syncFavTimer()->isActive());
        // A tick is a sync: the same lists, once.
        m_h.access().syncFavTimer()->start(20);
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo(QStringLiteral("diy-all")) >= 2, kHangMs);
        m_h.access().syncFavTimer()->start(MainWindow::kSyncFavIntervalMs);
        QVERIFY(waitForBuild());
        QCOMPARE(listNames(), QStringList({QStringLiteral("我喜欢的歌曲/3"), QStringLiteral("旅途/2"),
                                           QStringLiteral("安静的夜/1")}));
        // The sync events of the search field run the same sync after the current event.
        const int before = requestsTo(QStringLiteral("diy-all"));
        window()->syncFavAct();
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("diy-all")), before + 1, kHangMs);
        QVERIFY(waitForBuild());
        QCOMPARE(page()->listCount(), 3);
    }

    void pageShowsListsCoversAndSongs()
    {
        logIn();
        QVERIFY(waitForBuild());
        QVERIFY(!page()->loginPanel()->isVisibleTo(page()));
        QVERIFY(page()->listsPanel()->isVisibleTo(page()));
        // The default list first wherever the service put it; the others in the service's order.
        QCOMPARE(listNames(), QStringList({QStringLiteral("我喜欢的歌曲/3"), QStringLiteral("旅途/2"),
                                           QStringLiteral("安静的夜/1")}));
        QCOMPARE(m_h.child<QLabel>("topm_labelFavListCount")->text(), QStringLiteral("共3个歌单"));
        QCOMPARE(page()->currentListId(), kMember);
        QCOMPARE(page()->nameLabel()->text(), QStringLiteral("我喜欢的歌曲"));
        QCOMPARE(page()->songCountLabel()->text(), QStringLiteral("3首"));
        QCOMPARE(page()->songsModel()->rowCount(), 3);
        const _tag_favsonginfo_ *first = g_rowRecord<_tag_favsonginfo_>(page()->songsModel()->index(0, 0));
        QVERIFY(first);
        QCOMPARE(first->mname, QStringLiteral("晨光"));
        QCOMPARE(first->mp3time, QStringLiteral("04:05"));
        QCOMPARE(first->mp3size, QStringLiteral("3.7M"));
        QCOMPARE(first->sGedanId, kMember);
        const _tag_favsonginfo_ *second = g_rowRecord<_tag_favsonginfo_>(page()->songsModel()->index(1, 0));
        QCOMPARE(second->mname, QStringLiteral("a_b_c"));
        QVERIFY(g_listFavSongs.isEmpty());
        QCOMPARE(m_h.child<WgtFavAllSong>("mainm_wFavAllSong")->songCount(), 6);

        // The default list's songs were asked for as "&d=0", the others by id; every value went
        // out percent-encoded.
        QStringList asked;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Account)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("diy-gdmusic"))
                asked << request.query().queryItemValue(QStringLiteral("d"));
        }
        asked.sort();
        QCOMPARE(asked, QStringList({QStringLiteral("0"), QStringLiteral("3001"), QStringLiteral("3002")}));

        // The covers of the own lists arrive in the cover cache, keyed by their ids.
        QTRY_VERIFY_WITH_TIMEOUT(g_pGedanPicHandler->getGedanPicfromId(QStringLiteral("3001")), kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(g_pGedanPicHandler->getGedanPicfromId(QStringLiteral("3002")), kHangMs);

        // Another list: its songs; the same list again: nothing rebuilt.
        page()->listsView()->setCurrentIndex(page()->listsModel()->index(1, 0));
        page()->showTheGedan(page()->listsModel()->index(1, 0));
        QCOMPARE(page()->nameLabel()->text(), QStringLiteral("旅途"));
        QCOMPARE(page()->songsModel()->rowCount(), 2);
        QStandardItem *kept = page()->songsModel()->item(0);
        page()->showTheGedan(page()->listsModel()->index(1, 0));
        QCOMPARE(page()->songsModel()->item(0), kept);

        // The menu names and the holder, in row order.
        QCOMPARE(g_pFavListMenu->actions().size(), 3);
        QCOMPARE(g_pFavListMenu->actions().first()->text(), QStringLiteral("我喜欢的歌曲"));
        QVERIFY(g_pGedanSelect);
        for (int round = 0; round < 2; ++round) {
            g_pGedanSelect->m_slGedanNames.clear();
            g_pGedanSelect->m_slGedanIds.clear();
            g_pGedanSelect->m_listSongs.clear();
            g_pGedanSelect->m_listSongs << *page()->groups().at(round)->songs.first();
            page()->getGedanNameandId(g_pGedanSelect->m_slGedanNames, g_pGedanSelect->m_slGedanIds);
            QCOMPARE(g_pGedanSelect->m_slGedanIds,
                     QStringList({kMember, QStringLiteral("3001"), QStringLiteral("3002")}));
            QCOMPARE(g_pGedanSelect->m_slGedanNames.size(), 3);
            QCOMPARE(g_pGedanSelect->m_listSongs.size(), 1);
        }
        QCOMPARE(g_pGedanSelect->m_listSongs.first().mid, QStringLiteral("50004"));

        // "添加到" always ends with "添加到新歌单"; with nothing selected both submenus are off.
        page()->songView()->clearSelection();
        page()->playContextMenu(QPoint());
        QCOMPARE(page()->addToActions().size(), 4);
        QCOMPARE(page()->addToActions().last()->text(), QStringLiteral("添加到新歌单"));
        QVERIFY(!page()->addToMenu()->isEnabled());
        QVERIFY(!page()->moveToMenu()->isEnabled());
        saveShot(QStringLiteral("favlists_loggedin"));
    }

    void songsPlayThroughTheQueue()
    {
        logIn();
        QVERIFY(waitForBuild());
        showPage();
        auto *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        QSignalSpy added(queue, &WgtPlaylistAll::songsAdded);

        // A double click on a song row plays it.
        QVERIFY(waitOutBusyGuard()); // an earlier test's play
        const QModelIndex row = page()->songsModel()->index(0, 0);
        emit page()->songView()->doubleClicked(row);
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, kHangMs);
        QCOMPARE(added.at(0).at(0).toStringList(), QStringList({QStringLiteral("50001[]林晓雨-晨光[]晨光")}));
        QCOMPARE(added.at(0).at(1).toBool(), true);

        // The whole list, last song first. The guard is looked at and taken without the event loop
        // running in between, so a play started by the first song cannot take it meanwhile.
        QVERIFY(waitOutBusyGuard());
        page()->listsView()->setCurrentIndex(page()->listsModel()->index(0, 0));
        page()->playList();
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 2, kHangMs);
        QCOMPARE(added.at(1).at(0).toStringList(), QStringList({QStringLiteral("50003[]林晓雨-纸飞机[]晨光"),
                                                                QStringLiteral("50002[]林晓雨-a_b_c[]"),
                                                                QStringLiteral("50001[]林晓雨-晨光[]晨光")}));
        // Within the busy guard nothing is played. The guard is held here rather than left to a
        // first play: that play's progress dialog runs the event loop, and on a loaded machine
        // the guard's 800 ms can end inside it.
        QVERIFY(waitOutBusyGuard());
        window()->DisableSth(false);
        page()->playList();
        // A refused play adds nothing later either; a short look for a late addition.
        QTest::qWait(50);
        QCOMPARE(added.size(), 2);
        window()->EnableSth();
        page()->playList();
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 3, kHangMs);
    }

    // Two syncs in a row give every list and song once, also when the first sync's answers come
    // after the second has started. The service's lists change between the two, so an answer of
    // the first sync taken for the second would show.
    void twoSyncsInARow_data()
    {
        QTest::addColumn<QString>("held"); // what of the first sync the service holds back
        QTest::newRow("nothing held") << QString();
        QTest::newRow("list of lists held") << QStringLiteral("diy-all");
        QTest::newRow("songs held") << QStringLiteral("diy-gdmusic");
    }
    void twoSyncsInARow()
    {
        QFETCH(QString, held);
        const QString lists = QStringLiteral("/api/${servicehost}/gdlist.asp?t=");
        if (!held.isEmpty())
            m_fake.setFault(FakeHost::Account, lists + held,
                            FakeFault::stall().only(held == QLatin1String("diy-all") ? 1 : 3));
        logIn();
        if (held == QLatin1String("diy-gdmusic"))
            QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("diy-gdmusic")), 3, kHangMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("diy-all")), 1, kHangMs);
        QList<FakeFavourites::List> changed = serverLists();
        changed[1].songs.removeFirst();
        changed.removeLast();
        m_favourites.setLists(kMember, changed);
        if (held == QLatin1String("diy-gdmusic")) {
            // The second sync's songs come a little later, and the first sync's meanwhile.
            m_fake.setFault(FakeHost::Account, lists + held, FakeFault::stall(600).only(2));
            window()->syncFavList();
            QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("diy-gdmusic")), 5, kHangMs);
            m_fake.releaseStalls();
        } else {
            window()->syncFavList();
        }
        QVERIFY(waitForBuild());
        m_fake.releaseStalls();
        // The held answers of the first sync have come and were dropped.
        QVERIFY(allAnswered());
        QCOMPARE(listNames(), QStringList({QStringLiteral("我喜欢的歌曲/2"), QStringLiteral("旅途/2")}));
        // The first sync's list of lists, held back, asked for nothing when it came.
        if (held == QLatin1String("diy-all"))
            QCOMPARE(requestsTo(QStringLiteral("diy-gdmusic")), 2);
        QCOMPARE(page()->songsModel()->rowCount(), 2);
        QCOMPARE(m_h.child<WgtFavAllSong>("mainm_wFavAllSong")->songCount(), 4);
        QVERIFY(g_pBtnSyncFav->isEnabled());
        QVERIFY(m_boxes.texts.isEmpty());
    }

    void serverChangesShowAtTheNextSync()
    {
        logIn();
        QVERIFY(waitForBuild());
        QList<FakeFavourites::List> changed = serverLists();
        changed.removeAt(2);
        changed[0].songs.removeFirst();
        changed << FakeFavourites::List{QStringLiteral("3003"), QStringLiteral("新的 & 列表"), QString(), {}};
        m_favourites.setLists(kMember, changed);
        window()->syncFavList();
        QVERIFY(waitForBuild());
        QCOMPARE(listNames(), QStringList({QStringLiteral("我喜欢的歌曲/3"), QStringLiteral("旅途/1"),
                                           QStringLiteral("新的 & 列表/0")}));
    }

    // A member with many lists: their songs are asked for a few lists at a time and each list
    // once, and every list arrives. Asked for all at once, the requests waited behind each other
    // in the client, and the last ones ran out of time before they were even sent.
    void manyListsAreAskedForAFewAtATime()
    {
        QList<FakeFavourites::List> lists = serverLists();
        for (int i = 0; i < 40; ++i) {
            // Ids that name no cover, so every request of the client is one of the sync's.
            lists << FakeFavourites::List{
                QStringLiteral("d%1").arg(i),
                QStringLiteral("列表%1").arg(i),
                QString(),
                {song(51000 + i, QStringLiteral("歌%1").arg(i), QStringLiteral("陈安"), QString(), 30)}};
        }
        m_favourites.setLists(kMember, lists);
        // Every list's answer is held until the test lets it go.
        m_fake.setFault(FakeHost::Account, QStringLiteral("/api/${servicehost}/gdlist.asp?t=diy-gdmusic"),
                        FakeFault::stall());
        logIn();
        int most = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                most = qMax(most, g_phttpHandler->requestsInFlight());
                m_fake.releaseStalls();
                return g_pBtnSyncFav->isEnabled();
            },
            kHangMs));
        // The singers' request and the two covers may be on their way beside the lists'.
        QVERIFY2(most <= 8, qPrintable(QString::number(most)));
        QHash<QString, int> asked;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Account)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("diy-gdmusic"))
                ++asked[request.query().queryItemValue(QStringLiteral("d"))];
        }
        QCOMPARE(asked.size(), 43);
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        QCOMPARE(page()->listCount(), 43);
        QCOMPARE(listNames().last(), QStringLiteral("列表39/1"));
        QCOMPARE(m_h.child<WgtFavAllSong>("mainm_wFavAllSong")->songCount(), 46);
        QVERIFY(m_boxes.texts.isEmpty());
    }

    // Hundreds of lists: the favourite-list menu may fill over several turns of the event loop,
    // and ends with one entry per list in row order, each adding to its own list. A logout while
    // it fills leaves nothing of it behind for the next sync.
    void aLongFavouriteMenu()
    {
        QList<FakeFavourites::List> lists = serverLists();
        for (int i = 0; i < 450; ++i)
            lists << FakeFavourites::List{
                QStringLiteral("m%1").arg(i), QStringLiteral("歌单%1").arg(i), QString(), {}};
        m_favourites.setLists(kMember, lists);
        const auto menuNames = [] {
            QStringList names;
            for (const QAction *action : g_pFavListMenu->actions())
                names << action->text();
            return names;
        };
        const auto rowNames = [this] {
            QStringList names;
            for (const _tag_favgroupinfo_ *group : page()->groups())
                names << group->sName;
            return names;
        };

        logIn();
        QVERIFY(waitForBuild(kHangMs));
        QCOMPARE(page()->listCount(), 453);
        QTRY_COMPARE_WITH_TIMEOUT(menuNames(), rowNames(), kHangMs);
        g_songRecordEdit = _tag_favsonginfo_();
        g_songRecordEdit.mid = QStringLiteral("59999");
        g_pFavListMenu->actions().last()->trigger();
        const auto addedTo = [this](const QString &list) {
            for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
                if (request.query().queryItemValue(QStringLiteral("d")) == list &&
                    request.query().queryItemValue(QStringLiteral("q")) == QLatin1String("59999"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(addedTo(QStringLiteral("m449")), kHangMs);
        g_songRecordEdit = _tag_favsonginfo_();
        QVERIFY(allAnswered());

        // Out while the menu of the next sync fills, then in again with a few lists.
        window()->syncFavList();
        QVERIFY(waitForBuild(kHangMs));
        logOut();
        QCOMPARE(g_pFavListMenu->actions().size(), 0);
        m_favourites.setLists(kMember, serverLists());
        logIn();
        QVERIFY(waitForBuild(kHangMs));
        QVERIFY(allAnswered());
        QCOMPARE(menuNames(), rowNames());
        QCOMPARE(menuNames().size(), 3);
    }

    // Every request of a sync fails: one message, the page empty, the button usable again.
    void failedSyncSaysSoOnce_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("list of lists") << QStringLiteral("diy-all");
        QTest::newRow("every list's songs") << QStringLiteral("diy-gdmusic");
    }
    void failedSyncSaysSoOnce()
    {
        QFETCH(QString, failing);
        m_fake.setFault(FakeHost::Account, QStringLiteral("/api/${servicehost}/gdlist.asp?t=") + failing,
                        FakeFault::errorStatus(500));
        logIn();
        QVERIFY(waitForBuild());
        // Every request has failed and been handled, its box (if any) shown and closed.
        if (failing == QLatin1String("diy-gdmusic"))
            QTRY_COMPARE_WITH_TIMEOUT(requestsTo(failing), 3, kHangMs);
        QVERIFY(allAnswered());
        QCOMPARE(m_boxes.texts.filter(QStringLiteral("因网络问题，获取我的歌单失败，请稍后手动同步")).size(),
                 1);
        QCOMPARE(page()->listCount(), 0);
        QVERIFY(g_pBtnSyncFav->isEnabled());
        // The user stays logged in and the next sync works.
        QVERIFY(!g_sMemberId.isEmpty());
        m_fake.clearFaults();
        window()->syncFavList();
        QVERIFY(waitForBuild());
        QCOMPARE(page()->listCount(), 3);
    }

    // One budget for the whole sync, not one per answer, and the songs of its lists and of its
    // singers count together: lists that each fit an answer's bounds but bring more songs
    // together than the sync holds, or lists that fit but not beside the songs of the singer
    // shown, fail it as a whole, the lists shown before kept and the failure told once. Songs of
    // a singer that come after the lists' build find the budget short in turn: they are not
    // shown, and the built sync stands. A sync within the budget goes through.
    void syncPastItsBudgetKeepsTheLists_data()
    {
        QTest::addColumn<int>("songsPerList");
        QTest::addColumn<int>("singerSongs");
        QTest::addColumn<bool>("singerFirst");
        QTest::addColumn<bool>("built");
        QTest::newRow("lists alone") << 23000 << 0 << true << false;
        QTest::newRow("lists after the singer") << 19000 << 20000 << true << false;
        QTest::newRow("singer after the lists") << 19000 << 20000 << false << true;
    }
    void syncPastItsBudgetKeepsTheLists()
    {
        QFETCH(int, songsPerList);
        QFETCH(int, singerSongs);
        QFETCH(bool, singerFirst);
        QFETCH(bool, built);
        // Eight nodes a singer's song, twelve a list's: each answer alone is within its bounds,
        // and so are the lists without the singer; the lists and the singer together are not.
        QVERIFY(qint64(singerSongs) * 8 + qint64(3) * songsPerList * 12 > WgtFavLists::kMaxSyncNodes);
        QVERIFY(singerSongs == 0 || qint64(3) * songsPerList * 12 < WgtFavLists::kMaxSyncNodes);
        FakeFavSingers singers;
        QList<FakeFavSingers::Song> sung;
        for (int i = 0; i < singerSongs; ++i)
            sung << FakeFavSingers::Song{QString::number(900000 + i), QStringLiteral("歌"),
                                         QStringLiteral("701"), QStringLiteral("专辑"),
                                         QStringLiteral("100")};
        singers.setCatalogue({{QStringLiteral("601"), QStringLiteral("林晓雨"), sung}});
        singers.setFavourites(kMember, singerSongs > 0 ? QStringList{QStringLiteral("601")} : QStringList());
        singers.install(&m_fake);
        auto *singerPage = m_h.child<WgtFavSinger>("mainm_wFavSinger");
        const auto singerShown = [singerPage] {
            return singerPage->pendingSongRequests() == 0 && singerPage->singerCount() == 1;
        };
        const auto singerSongsShown = [singerPage] {
            return singerPage->singerCount() == 1 ? singerPage->singers().constFirst()->songs.size() : -1;
        };
        logIn();
        QVERIFY(waitForBuild());
        QVERIFY(allAnswered());
        if (singerSongs > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(singerShown(), kHangMs);
            QCOMPARE(singerSongsShown(), singerSongs);
        }
        const QStringList before = listNames();

        const auto lists = [](int songs) {
            QList<FakeFavourites::List> made;
            int id = 100000;
            for (const char *listId : {"3001", "3002", "3003"}) {
                FakeFavourites::List list{
                    QString::fromLatin1(listId), QStringLiteral("大歌单"), QString(), {}};
                for (int i = 0; i < songs; ++i, ++id)
                    list.songs << song(id, QStringLiteral("歌"), QStringLiteral("歌手"),
                                       QStringLiteral("专辑"), 100);
                made << list;
            }
            return made;
        };
        m_favourites.setLists(kMember, lists(songsPerList));
        // The answer held back until the other has been read.
        const QString listsPath = QStringLiteral("/api/${servicehost}/gdlist.asp?t=diy-all");
        const QString singerSongsPath = QStringLiteral("/do/apiHandler.ashx?t=SingerSong");
        if (singerSongs > 0)
            m_fake.setFault(singerFirst ? FakeHost::Account : FakeHost::Service,
                            singerFirst ? listsPath : singerSongsPath, FakeFault::stall());
        const auto singerSongsAsked = [this] {
            int count = 0;
            for (const FakeRequest &request : m_fake.requests(FakeHost::Service))
                count += request.query().queryItemValue(QStringLiteral("t")) == QStringLiteral("SingerSong");
            return count;
        };
        m_fake.clearRequests();
        m_boxes.texts.clear();
        window()->syncFavList();
        if (singerSongs > 0) {
            // This sync's requests have reached the service, the one held back included.
            QTRY_VERIFY_WITH_TIMEOUT(singerSongsAsked() == 1 && requestsTo(QStringLiteral("diy-all")) == 1,
                                     kHangMs);
            if (singerFirst)
                QTRY_VERIFY_WITH_TIMEOUT(singerShown() && singerSongsShown() == singerSongs, kHangMs);
            else
                QVERIFY(waitForBuild(kHangMs));
            m_fake.releaseStalls();
        }
        QVERIFY(waitForBuild(kHangMs));
        QVERIFY(allAnswered(kHangMs));
        if (singerSongs > 0)
            QTRY_VERIFY_WITH_TIMEOUT(singerShown(), kHangMs);
        QCOMPARE(m_boxes.texts.filter(QStringLiteral("因网络问题，获取我的歌单失败，请稍后手动同步")).size(),
                 built ? 0 : 1);
        if (built) {
            QCOMPARE(page()->listCount(), 3);
            QCOMPARE(singerSongsShown(), 0);
        } else {
            QCOMPARE(listNames(), before);
        }

        m_fake.clearFaults();
        m_favourites.setLists(kMember, lists(1000));
        window()->syncFavList();
        QVERIFY(waitForBuild(kHangMs));
        QVERIFY(allAnswered(kHangMs));
        QCOMPARE(listNames(), QStringList(3, QStringLiteral("大歌单/1000")));
        if (singerSongs > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(singerShown(), kHangMs);
            QCOMPARE(singerSongsShown(), singerSongs);
        }
    }

    // A sync whose lists fail, wherever and however, leaves the lists and the hearts as the last
    // good sync left them and says so once; the next good sync replaces them. An answer with
    // status 200 that is not what was asked for (a maintenance page) is such a failure too. The
    // singers go their own way: shown when their answer is good, none when it failed too.
    void failedSyncKeepsTheLists_data()
    {
        QTest::addColumn<QString>("failing"); // the request that fails, after "t="
        QTest::addColumn<int>("how");         // failure(how)
        QTest::addColumn<bool>("singersToo");
        QTest::newRow("service down") << QStringLiteral("diy-all") << 1 << true;
        QTest::newRow("list of lists refused") << QStringLiteral("diy-all") << 0 << false;
        QTest::newRow("list of lists unreadable") << QStringLiteral("diy-all") << 2 << true;
        QTest::newRow("list of lists another page") << QStringLiteral("diy-all") << 3 << false;
        QTest::newRow("every list's songs") << QStringLiteral("diy-gdmusic") << 0 << false;
        QTest::newRow("one list's songs unreadable") << QStringLiteral("diy-gdmusic&d=3001") << 2 << false;
        QTest::newRow("one list's songs another page") << QStringLiteral("diy-gdmusic&d=3002") << 3 << false;
    }
    void failedSyncKeepsTheLists()
    {
        QFETCH(QString, failing);
        QFETCH(int, how);
        QFETCH(bool, singersToo);
        const QString singersPath = QStringLiteral("/do/apiHandler.ashx?t=FavoriteSinger");
        FakeFavSingers singers;
        followTwoSingers(singers);
        auto *singerPage = m_h.child<WgtFavSinger>("mainm_wFavSinger");
        auto *allSongs = m_h.child<WgtFavAllSong>("mainm_wFavAllSong");
        auto *love = m_h.child<QToolButton>("playmainm_btnLove");
        const QStringList lists = {QStringLiteral("我喜欢的歌曲/3"), QStringLiteral("旅途/2"),
                                   QStringLiteral("安静的夜/1")};
        logIn();
        QVERIFY(waitForBuild());
        QTRY_COMPARE_WITH_TIMEOUT(singerPage->singerCount(), 2, kHangMs);
        QCOMPARE(listNames(), lists);
        window()->setLoveBtnState(50004);
        QVERIFY(love->isChecked());

        const FakeFault fault = failure(how);
        m_fake.setFault(FakeHost::Account, QStringLiteral("/api/${servicehost}/gdlist.asp?t=") + failing,
                        fault);
        if (singersToo)
            m_fake.setFault(FakeHost::Service, singersPath, fault);
        m_fake.clearRequests();
        window()->syncFavList();
        QVERIFY(waitForBuild());
        if (failing == QLatin1String("diy-gdmusic"))
            QTRY_COMPARE_WITH_TIMEOUT(requestsTo(failing), 3, kHangMs);
        const auto singerRequests = [this] {
            int count = 0;
            for (const FakeRequest &request : m_fake.requests(FakeHost::Service))
                count +=
                    request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("FavoriteSinger");
            return count;
        };
        // (The network layer sends a request again once when the connection drops unanswered.)
        QTRY_VERIFY_WITH_TIMEOUT(singerRequests() >= 1, kHangMs);
        QVERIFY(allAnswered());
        QCOMPARE(m_boxes.texts.filter(QStringLiteral("因网络问题，获取我的歌单失败，请稍后手动同步")).size(),
                 1);
        QCOMPARE(listNames(), lists);
        QCOMPARE(page()->nameLabel()->text(), QStringLiteral("我喜欢的歌曲"));
        QCOMPARE(page()->songsModel()->rowCount(), 3);
        QCOMPARE(g_pFavListMenu->actions().size(), 3);
        QCOMPARE(allSongs->songCount(), 6);
        QCOMPARE(singerPage->singerCount(), singersToo ? 0 : 2);
        window()->setLoveBtnState(0);
        window()->setLoveBtnState(50004);
        QVERIFY(love->isChecked());

        // The service back with other lists: they replace the kept ones, hearts included.
        m_fake.clearFaults();
        QList<FakeFavourites::List> changed = serverLists();
        changed.removeAt(0);
        m_favourites.setLists(kMember, changed);
        singers.setFavourites(kMember, {QStringLiteral("602")});
        window()->syncFavList();
        QVERIFY(waitForBuild());
        QCOMPARE(listNames(), QStringList({QStringLiteral("我喜欢的歌曲/3"), QStringLiteral("安静的夜/1")}));
        QCOMPARE(allSongs->songCount(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(singerPage->singerCount(), 1, kHangMs);
        window()->setLoveBtnState(50004);
        QVERIFY(!love->isChecked());
        QVERIFY(allAnswered());
    }

    // The singers and the song lists of one sync stand apart, whichever answer comes first: a
    // failure of the singers empties the singers page until the next sync and says nothing, and
    // the lists load as if nothing had happened; the singers' answer is taken when the lists
    // failed. The answer that is to come second is held back by the service until the first has
    // been handled.
    void singersAndListsFailApart_data()
    {
        QTest::addColumn<bool>("singersFail"); // else the list of lists fails
        QTest::addColumn<int>("how");          // failure(how)
        QTest::newRow("singers refused") << true << 0;
        QTest::newRow("singers service down") << true << 1;
        QTest::newRow("singers another page") << true << 3;
        QTest::newRow("lists refused") << false << 0;
        QTest::newRow("lists another page") << false << 3;
    }
    void singersAndListsFailApart()
    {
        QFETCH(bool, singersFail);
        QFETCH(int, how);
        const QString singersPath = QStringLiteral("/do/apiHandler.ashx?t=FavoriteSinger");
        const QString listsPath = QStringLiteral("/api/${servicehost}/gdlist.asp?t=diy-all");
        FakeFavSingers singers;
        followTwoSingers(singers);
        auto *singerPage = m_h.child<WgtFavSinger>("mainm_wFavSinger");
        logIn();
        QVERIFY(waitForBuild());
        QTRY_COMPARE_WITH_TIMEOUT(singerPage->singerCount(), 2, kHangMs);
        const QStringList before = listNames();

        // The service has changed since, so that what this sync takes shows.
        QList<FakeFavourites::List> changed = serverLists();
        changed.removeAt(0);
        m_favourites.setLists(kMember, changed);
        singers.setFavourites(kMember, {QStringLiteral("602")});
        const FakeFault fault = failure(how);
        m_fake.setFault(FakeHost::Service, singersPath, singersFail ? fault : FakeFault::stall());
        m_fake.setFault(FakeHost::Account, listsPath, singersFail ? FakeFault::stall() : fault);
        QSignalSpy common(g_phttpHandler, &httpRequestHandler::signalCommon1);
        const auto singersHandled = [&common] {
            for (const QList<QVariant> &signal : std::as_const(common)) {
                if (signal.at(1).toInt() == HTTPREQUEST_TYPE_FAVSINGER)
                    return true;
            }
            return false;
        };
        m_boxes.texts.clear();
        window()->syncFavList();

        if (singersFail) {
            // The singers have failed while the lists are still on their way.
            QTRY_VERIFY_WITH_TIMEOUT(singersHandled(), kHangMs);
            QCOMPARE(singerPage->singerCount(), 0);
            QVERIFY(!g_pBtnSyncFav->isEnabled());
            m_fake.releaseStalls();
            QVERIFY(waitForBuild());
            QVERIFY(allAnswered());
            QCOMPARE(listNames(),
                     QStringList({QStringLiteral("我喜欢的歌曲/3"), QStringLiteral("安静的夜/1")}));
            QCOMPARE(m_boxes.texts, QStringList());
            QCOMPARE(singerPage->singerCount(), 0);
        } else {
            // The lists have failed and said so while the singers are still on their way.
            QVERIFY(waitForBuild());
            QTRY_COMPARE_WITH_TIMEOUT(
                m_boxes.texts.filter(QStringLiteral("因网络问题，获取我的歌单失败，请稍后手动同步")).size(),
                1, kHangMs);
            QVERIFY(!singersHandled());
            m_fake.releaseStalls();
            QTRY_VERIFY_WITH_TIMEOUT(singersHandled(), kHangMs);
            QVERIFY(allAnswered());
            QCOMPARE(singerPage->singerCount(), 1);
            QCOMPARE(singerPage->singers().first()->sId, QStringLiteral("602"));
            QCOMPARE(listNames(), before);
        }

        // The next sync brings the singers back.
        m_fake.clearFaults();
        singers.setFavourites(kMember, {QStringLiteral("601"), QStringLiteral("602")});
        window()->syncFavList();
        QVERIFY(waitForBuild());
        QTRY_COMPARE_WITH_TIMEOUT(singerPage->singerCount(), 2, kHangMs);
        QVERIFY(allAnswered());
    }

    void memberIdIsEncoded()
    {
        const QString member = QStringLiteral("9&d=1 #");
        m_favourites.setLists(member, {{member, QStringLiteral("默认"), QString(), {}}});
        logIn(member);
        QVERIFY(waitForBuild());
        QCOMPARE(listNames(), QStringList({QStringLiteral("默认/0")}));
        const QList<FakeRequest> sent = m_fake.requests(FakeHost::Account);
        QVERIFY(!sent.isEmpty());
        QVERIFY2(sent.first().target.endsWith("t=diy-all&n=9%26d%3D1%20%23"),
                 sent.first().target.constData());
    }

    void logoutEmptiesThePage()
    {
        logIn();
        QVERIFY(waitForBuild());
        logOut();
        QCOMPARE(page()->listCount(), 0);
        QCOMPARE(page()->songsModel()->rowCount(), 0);
        QCOMPARE(page()->nameLabel()->text(), QString());
        QCOMPARE(m_h.child<WgtFavAllSong>("mainm_wFavAllSong")->songCount(), 0);
        QCOMPARE(g_pFavListMenu->actions().size(), 0);
        QVERIFY(page()->loginPanel()->isVisibleTo(page()));
        QVERIFY(!page()->listsPanel()->isVisibleTo(page()));
        QVERIFY(!m_h.access().syncFavTimer()->isActive());
        saveShot(QStringLiteral("favlists_loggedout"));
        // An answer still on its way after the logout is dropped.
        m_fake.setFault(FakeHost::Account, QStringLiteral("/api/${servicehost}/gdlist.asp?t=diy-all"),
                        FakeFault::stall(300));
        g_sMemberId = kMember;
        window()->syncFavList();
        g_sMemberId.clear();
        QVERIFY(allAnswered());
        QCOMPARE(page()->listCount(), 0);
    }
};

QTEST_MAIN(tst_FavSync)
#include "tst_favsync.moc"
