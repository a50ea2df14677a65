// The favourite-list edits from the lists page, end to end against the fake web service, which
// keeps the member's lists and applies every edit it accepts: for each edit (create, rename and
// delete a list; add one song or several, move songs, delete one song or several; from the
// default list and from an own list) the request line, the service's lists after it and the page
// after the answer, and the same edits answered as refused, as stale and not at all. Then the
// faults that only show with a real sequence of answers: edits aimed at the shown list while
// another row is current, rows found by their record when the list holds deleted songs, songs
// waiting for a list still to be created (also under names that hold the separators of the text
// that carries them), answers for a list that is gone, records of another kind and answers cut
// short.

#include "FavListsFixture.h"
#include "HangBound.h"

#include "library/FavEdits.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTimer>

// A failed comparison inside a helper ends the test function as well.
#define CHECKED(call)                                                                                        \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

namespace {

const QString kMember = QStringLiteral("42");
// Holds the member id, so it is the default list; the own lists' ids must not.
const QString kDefault = QStringLiteral("10042");
const QDate kDay(2015, 3, 1);

// The check value as the service computes it: the first 6 hexadecimal digits of the MD5 of
// "morva", the member id and the day written yyyyMMdd.
QString checkValue()
{
    const QByteArray text =
        "morva" + kMember.toLatin1() + kDay.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().left(6));
}

FakeFavourites::Song song(int id, const QString &title, const QString &singer)
{
    return FakeFavourites::Song{
        QString::number(id), title, singer, QStringLiteral("9"), QStringLiteral("专辑"),
        QStringLiteral("8"), 200,   3200000};
}

// The service keeps the default list second; the page shows it first.
QList<FakeFavourites::List> serviceStart()
{
    return {
        {QStringLiteral("3001"),
         QStringLiteral("旅途"),
         QString(),
         {song(501, QStringLiteral("远方"), QStringLiteral("周明远")),
          song(502, QStringLiteral("火车"), QStringLiteral("周明远")),
          song(503, QStringLiteral("站台"), QStringLiteral("A-ha"))}},
        {kDefault,
         QStringLiteral("我喜欢的歌曲"),
         QString(),
         {song(101, QStringLiteral("晨光"), QStringLiteral("林晓雨")),
          song(102, QStringLiteral("纸飞机"), QStringLiteral("林晓雨")),
          song(103, QStringLiteral("月亮-湾"), QStringLiteral("陈安"))}},
        {QStringLiteral("3002"),
         QStringLiteral("安静的夜"),
         QString(),
         {song(601, QStringLiteral("夜曲"), {})}},
    };
}

const QString L0 = QStringLiteral("我喜欢的歌曲:101,102,103");
const QString L1 = QStringLiteral("旅途:501,502,503");
const QString L2 = QStringLiteral("安静的夜:601");
const QStringList kStart{L0, L1, L2};

// One edit as the user makes it on the lists page.
//   create|<name>            list menu "新建歌单", the dialog confirms the name
//   rename|<row>|<name>      the row selected (as a right-click does), list menu "重命名"
//   dellist|<row>            the row selected, list menu "删除歌单"
//   add|<entry>, move|<entry> the song menu's "添加到" / "移动到" entry
//   delete                   the song menu's "删除"
//   save|<entry>|<song id>   a play-list row's song through the favourite-list menu
struct Edit
{
    const char *name;
    int shown;         // the list shown before
    QList<int> select; // song rows selected, in this order
    QString how;
    QStringList requests; // the request lines, without "&c=" and "&r="
    int kind;             // the edit kind of the answers
    QStringList lists;    // the lists after an accepted edit, as the page orders them
    QString shownAfter;   // the list shown after an accepted edit
};

const QList<Edit> &edits()
{
    static const QList<Edit> all = {
        {"create", 0, {}, "create|rock", {"diy-add&n=42&l=rock"}, 2, {L0, L1, L2, "rock:"}, "我喜欢的歌曲"},
        // Reserved characters stay inside their value, on the way out and in the service's list.
        {"create, name to encode",
         0,
         {},
         "create|a&d=5 #+%",
         {"diy-add&n=42&l=a%26d%3D5%20%23%2B%25"},
         2,
         {L0, L1, L2, "a&d=5 #+%:"},
         "我喜欢的歌曲"},
        {"rename",
         0,
         {},
         "rename|1|远行",
         {"diy-update&n=42&d=3001&l=%E8%BF%9C%E8%A1%8C"},
         4,
         {L0, "远行:501,502,503", L2},
         "我喜欢的歌曲"},
        {"rename the shown list, name to encode",
         1,
         {},
         "rename|1|a&d=5 #+%",
         {"diy-update&n=42&d=3001&l=a%26d%3D5%20%23%2B%25"},
         4,
         {L0, "a&d=5 #+%:501,502,503", L2},
         "a&d=5 #+%"},
        {"delete a list", 0, {}, "dellist|2", {"diy-del&n=42&d=3002"}, 3, {L0, L1}, "我喜欢的歌曲"},
        {"delete the shown list", 1, {}, "dellist|1", {"diy-del&n=42&d=3001"}, 3, {L0, L2}, "我喜欢的歌曲"},
        {"add one, default to own",
         0,
         {0},
         "add|1",
         {"diy-addsong&n=42&d=3001&q=101"},
         0,
         {L0, "旅途:101,501,502,503", L2},
         "我喜欢的歌曲"},
        {"add one, own to default",
         1,
         {1},
         "add|0",
         {"addsong&n=42&s=502"},
         0,
         {"我喜欢的歌曲:502,101,102,103", L1, L2},
         "旅途"},
        {"add several, own to default",
         1,
         {2, 0},
         "add|0",
         {"addsongs&n=42&s=503,501"},
         5,
         {"我喜欢的歌曲:101,102,103,503,501", L1, L2},
         "旅途"},
        {"add several, default to own",
         0,
         {0, 1},
         "add|2",
         {"diy-addsongs&n=42&d=3002&q=101,102"},
         5,
         {L0, L1, "安静的夜:601,101,102"},
         "我喜欢的歌曲"},
        {"move, default to own",
         0,
         {1},
         "move|1",
         {"FromDefaultToDiyMoveSongs&n=42&d=3001&q=102"},
         6,
         {"我喜欢的歌曲:101,103", "旅途:501,502,503,102", L2},
         "我喜欢的歌曲"},
        {"move, own to default",
         1,
         {0, 1},
         "move|0",
         {"FromDiyToDefaultMoveSongs&n=42&d=3001&q=501,502"},
         6,
         {"我喜欢的歌曲:101,102,103,501,502", "旅途:503", L2},
         "旅途"},
        {"move, own to own",
         1,
         {2},
         "move|2",
         {"FromDiyToDiyMoveSongs&n=42&d=3002&dd=3001&q=503"},
         6,
         {L0, "旅途:501,502", "安静的夜:601,503"},
         "旅途"},
        {"delete one, default",
         0,
         {1},
         "delete",
         {"delsong&n=42&s=102"},
         1,
         {"我喜欢的歌曲:101,103", L1, L2},
         "我喜欢的歌曲"},
        {"delete one, own",
         1,
         {0},
         "delete",
         {"diy-delsong&n=42&d=3001&q=501"},
         1,
         {L0, "旅途:502,503", L2},
         "旅途"},
        // Several songs go one request each, in the own-list form also from the default list.
        {"delete several, default",
         0,
         {2, 0},
         "delete",
         {"diy-delsong&n=42&d=10042&q=103", "diy-delsong&n=42&d=10042&q=101"},
         1,
         {"我喜欢的歌曲:102", L1, L2},
         "我喜欢的歌曲"},
        {"delete several, own",
         1,
         {0, 1},
         "delete",
         {"diy-delsong&n=42&d=3001&q=501", "diy-delsong&n=42&d=3001&q=502"},
         1,
         {L0, "旅途:503", L2},
         "旅途"},
        {"favourite-list menu, own",
         0,
         {},
         "save|2|900",
         {"diy-addsong&n=42&d=3002&q=900"},
         0,
         {L0, L1, "安静的夜:900,601"},
         "我喜欢的歌曲"},
        {"favourite-list menu, default",
         1,
         {},
         "save|0|901",
         {"addsong&n=42&s=901"},
         0,
         {"我喜欢的歌曲:901,101,102,103", L1, L2},
         "旅途"},
    };
    return all;
}

QString acceptedToast(int kind)
{
    static const QStringList texts{"已收藏",         "删除成功", "添加歌单成功", "删除歌单成功",
                                   "重命名歌单成功", "添加成功", "添加成功"};
    return texts.at(kind);
}
// The fake service's message of an accepted edit is "ok"; a stale delete shows it.
QString staleToast(int kind)
{
    static const QStringList texts{"收藏成功",       "ok",       "添加歌单成功", "删除歌单成功",
                                   "重命名歌单成功", "添加成功", "添加成功"};
    return texts.at(kind);
}
QString failureToast(int kind)
{
    static const QStringList texts{
        "因网络问题，收藏歌曲失败，请稍后重试",   "因网络问题，删除收藏的歌曲失败，请稍后重试",
        "因网络问题，添加歌单失败，请稍后重试",   "因网络问题，删除歌单失败，请稍后重试",
        "因网络问题，重命名歌单失败，请稍后重试", "因网络问题，收藏歌曲失败，请稍后重试",
        "因网络问题，收藏歌曲失败，请稍后重试"};
    return texts.at(kind);
}

QString names(const QStringList &lists)
{
    QStringList out;
    for (const QString &list : lists)
        out << list.section(QLatin1Char(':'), 0, 0);
    return out.join(QLatin1Char('/'));
}

} // namespace

class tst_FavEdits : public QObject
{
    Q_OBJECT

    FavListsFixture f;
    WgtFavLists *page() const { return f.page.get(); }

    // The edit requests the service received, as request lines, sorted.
    QStringList sentEdits() const
    {
        QStringList lines;
        for (const FakeRequest &request : f.fake.requests(FakeHost::Service))
            lines << QString::fromLatin1(request.target);
        lines.sort();
        return lines;
    }
    QStringList expectedLines(const QStringList &requests,
                              const QString &revision = QStringLiteral("r7")) const
    {
        QStringList lines;
        for (const QString &request : requests)
            lines << QStringLiteral("/do/apiHandler.ashx?t=") + request + QStringLiteral("&c=") +
                         checkValue() + QStringLiteral("&r=") + revision;
        lines.sort();
        return lines;
    }

    void perform(const QString &how)
    {
        const QStringList p = how.split(QLatin1Char('|'));
        const QString what = p.first();
        if (what == QLatin1String("create")) {
            f.answerNameDialog(p.at(1));
            FavListsFixture::entry(page()->listsMenu(), QStringLiteral("新建歌单"))->trigger();
        } else if (what == QLatin1String("rename")) {
            page()->listsView()->setCurrentIndex(page()->listsModel()->index(p.at(1).toInt(), 0));
            f.answerNameDialog(p.at(2));
            FavListsFixture::entry(page()->listsMenu(), QStringLiteral("重命名"))->trigger();
        } else if (what == QLatin1String("dellist")) {
            page()->listsView()->setCurrentIndex(page()->listsModel()->index(p.at(1).toInt(), 0));
            FavListsFixture::entry(page()->listsMenu(), QStringLiteral("删除歌单"))->trigger();
        } else if (what == QLatin1String("add") || what == QLatin1String("move")) {
            page()->playContextMenu(QPoint());
            QMenu *menu = what == QLatin1String("add") ? page()->addToMenu() : page()->moveToMenu();
            menu->actions().at(p.at(1).toInt())->trigger();
        } else if (what == QLatin1String("delete")) {
            FavListsFixture::entry(page()->songsMenu(), QStringLiteral("删除"))->trigger();
        } else if (what == QLatin1String("save")) {
            g_songRecordEdit = _tag_favsonginfo_();
            g_songRecordEdit.mid = p.at(2);
            g_songRecordEdit.mname = QStringLiteral("新歌");
            g_songRecordEdit.gsname = QStringLiteral("新人");
            g_pFavListMenu->actions().at(p.at(1).toInt())->trigger();
        } else {
            QFAIL(qPrintable(how));
        }
    }

    // Runs a row of edits(): shows its list, selects its songs, makes the edit and waits until
    // every answer has been handled.
    void run(const Edit &edit)
    {
        f.showList(edit.shown);
        f.selectSongs(edit.select);
        perform(edit.how);
        QTRY_COMPARE_WITH_TIMEOUT(int(sentEdits().size()), int(edit.requests.size()), kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
    }

    // The page and the service hold `lists`; the page shows them and the shown list's songs. A
    // request that failed on the way may have reached the service: then only the page is meant.
    void expectLists(const QStringList &lists, bool service = true)
    {
        if (service)
            QCOMPARE(f.serviceLists(kMember), lists);
        QCOMPARE(f.pageLists(), lists);
        // The names as the favourite button's menu shows them (its entries double a name's "&").
        QStringList menu;
        for (const QAction *action : g_pFavListMenu->actions())
            menu << action->iconText();
        QCOMPARE(menu.join(QLatin1Char('/')), names(lists));
        QCOMPARE(f.actions.counts.value(2), int(lists.size()));
        // The song view shows the shown list's songs, and its count.
        const _tag_favgroupinfo_ *shown = page()->groupById(page()->currentListId());
        QVERIFY(shown);
        QCOMPARE(page()->nameLabel()->text(), shown->sName);
        const QString shownText = f.pageLists().at(int(page()->groups().indexOf(shown)));
        QCOMPARE(f.shownSongs().join(QLatin1Char(',')), shownText.section(QLatin1Char(':'), 1));
        QCOMPARE(page()->songCountLabel()->text(), QStringLiteral("%1首").arg(f.shownSongs().size()));
        for (const _tag_favgroupinfo_ *group : page()->groups())
            QCOMPARE(group->sCountText, QStringLiteral("%1首").arg(group->nCount));
    }

    void noSuccessShown()
    {
        for (const QString &hint : f.seam.hints())
            QVERIFY2(!hint.contains(QStringLiteral("成功")), qPrintable(hint));
    }

    void addEditRows(bool severalRequests = true)
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < edits().size(); ++i) {
            if (severalRequests || edits().at(i).requests.size() == 1)
                QTest::newRow(edits().at(i).name) << i;
        }
    }

private slots:
    void initTestCase()
    {
        FavEdits::today() = [] { return kDay; };
        QVERIFY(f.start());
        f.favourites.setCheckDay(kDay);
    }
    void cleanupTestCase()
    {
        f.logOut();
        FavEdits::today() = [] { return QDate::currentDate(); };
    }

    void init()
    {
        // Answers and faults of the last test go; the lists start again.
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QVERIFY(f.fake.restoreDefaults());
        f.favourites.install(&f.fake);
        f.favourites.setLists(kMember, serviceStart());
        f.favourites.setStale(false);
        f.logIn(kMember);
        QVERIFY(f.waitForBuild());
        QCOMPARE(f.pageLists(), kStart);
        g_sFavRevision = QStringLiteral("r7");
        bChuangJianGeDan = false;
        SGeQuIdStr.clear();
        LoveStr.clear();
        f.seam.calls.clear();
        f.handedOver.clear();
        f.purges = 0;
        f.dialogTitle.clear();
        f.fake.clearRequests();
    }

    // Accepted: the request line, the service's lists, the page after the answer, the toast and
    // the revision of the answer; nothing is fetched again.
    void editsAccepted_data() { addEditRows(); }
    void editsAccepted()
    {
        QFETCH(int, row);
        const Edit &edit = edits().at(row);
        const int revision = f.favourites.revision();
        CHECKED(run(edit));
        QCOMPARE(sentEdits(), expectedLines(edit.requests));
        CHECKED(expectLists(edit.lists));
        QCOMPARE(page()->nameLabel()->text(), edit.shownAfter);
        QCOMPARE(f.seam.hints(), QStringList(edit.requests.size(), acceptedToast(edit.kind)));
        QCOMPARE(f.seam.syncs(), 0);
        QCOMPARE(f.favourites.revision(), revision + int(edit.requests.size()));
        if (edit.requests.size() == 1)
            QCOMPARE(g_sFavRevision, QStringLiteral("r%1").arg(f.favourites.revision()));
        else
            QVERIFY2(g_sFavRevision.startsWith(QLatin1Char('r')) && g_sFavRevision != QLatin1String("r7"),
                     qPrintable(g_sFavRevision));
        // Added songs reach the all-songs page; removed ones are purged.
        if (edit.kind == FavEdits::AddSong || edit.kind == FavEdits::AddSongs ||
            edit.kind == FavEdits::MoveSongs) {
            QCOMPARE(f.handedOver.size(), 1);
            QStringList added = edit.requests.first().section(QLatin1Char('='), -1).split(QLatin1Char(','));
            QCOMPARE(f.handedOver.first(), added);
        } else {
            QVERIFY(f.handedOver.isEmpty());
        }
        const bool removes = edit.kind == FavEdits::DelSong || edit.kind == FavEdits::DelList ||
                             edit.kind == FavEdits::MoveSongs;
        QCOMPARE(f.purges > 0, removes);
    }

    // Stale: the service made the edit, but the page's copy was out of date: nothing is applied
    // locally, the kind's toast, and a re-sync brings the service's lists.
    void editsStale_data() { addEditRows(); }
    void editsStale()
    {
        QFETCH(int, row);
        const Edit &edit = edits().at(row);
        f.favourites.setStale(true);
        CHECKED(run(edit));
        QCOMPARE(sentEdits(), expectedLines(edit.requests));
        QCOMPARE(f.seam.hints(), QStringList(edit.requests.size(), staleToast(edit.kind)));
        QCOMPARE(f.seam.syncs(), int(edit.requests.size()));
        QVERIFY(f.waitForBuild());
        CHECKED(expectLists(edit.lists));
        QCOMPARE(page()->currentListId(), kDefault);
        // The revision is the re-sync's, not the answer's.
        QVERIFY(!g_sFavRevision.startsWith(QLatin1Char('r')));
    }

    // Refused: the service's message, nothing applied nor taken for a success; only a refused
    // one-song add fetches the lists again.
    void editsRefused_data() { addEditRows(); }
    void editsRefused()
    {
        QFETCH(int, row);
        const Edit &edit = edits().at(row);
        for (const QString &request : edit.requests)
            f.fake.setAnswer(FakeHost::Service,
                             QStringLiteral("/do/apiHandler.ashx?t=") +
                                 request.section(QLatin1Char('&'), 0, 0),
                             FakeAnswer::text("-1;不行;0;r99"));
        const QStringList shownBefore =
            kStart.at(edit.shown).section(QLatin1Char(':'), 1).split(QLatin1Char(','));
        const QString shownName = page()->groups().at(edit.shown)->sName;
        CHECKED(run(edit));
        QCOMPARE(sentEdits(), expectedLines(edit.requests));
        QCOMPARE(f.seam.hints(), QStringList(edit.requests.size(), QStringLiteral("不行")));
        CHECKED(noSuccessShown());
        const bool refetch = edit.kind == FavEdits::AddSong;
        QCOMPARE(f.seam.syncs(), refetch ? int(edit.requests.size()) : 0);
        if (refetch) {
            QVERIFY(f.waitForBuild());
        } else {
            QCOMPARE(g_sFavRevision, QStringLiteral("r7"));
            QCOMPARE(f.shownSongs(), shownBefore);
            QCOMPARE(page()->nameLabel()->text(), shownName);
            QVERIFY(f.handedOver.isEmpty());
            QCOMPARE(f.purges, 0);
        }
        CHECKED(expectLists(kStart));
    }

    // The answer is lost on the way (the service may well have made the edit): the kind's
    // message, the page changes nothing and fetches nothing.
    void editsFailed_data() { addEditRows(false); }
    void editsFailed()
    {
        QFETCH(int, row);
        const Edit &edit = edits().at(row);
        f.fake.setFault(FakeHost::Service,
                        QStringLiteral("/do/apiHandler.ashx?t=") +
                            edit.requests.first().section(QLatin1Char('&'), 0, 0),
                        FakeFault::errorStatus(500));
        const QStringList shownBefore =
            kStart.at(edit.shown).section(QLatin1Char(':'), 1).split(QLatin1Char(','));
        CHECKED(run(edit));
        QCOMPARE(f.seam.hints(), QStringList{failureToast(edit.kind)});
        QCOMPARE(f.seam.syncs(), 0);
        QCOMPARE(g_sFavRevision, QStringLiteral("r7"));
        QCOMPARE(f.shownSongs(), shownBefore);
        CHECKED(expectLists(kStart, false));
    }

    // A right-click on another list row (or the arrow keys) makes that row current without
    // showing it: the song edits still act on the shown list, and its rows change.
    void editsActOnTheShownList()
    {
        f.showList(1);
        page()->listsView()->setCurrentIndex(page()->listsModel()->index(2, 0));
        f.selectSongs({0});
        perform(QStringLiteral("delete"));
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(sentEdits(), expectedLines({"diy-delsong&n=42&d=3001&q=501"}));
        QCOMPARE(f.shownSongs(), QStringList({"502", "503"}));
        QCOMPARE(page()->songCountLabel()->text(), QStringLiteral("2首"));

        // An add to the shown list shows on top of it.
        f.fake.clearRequests();
        perform(QStringLiteral("save|1|902"));
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(f.shownSongs(), QStringList({"902", "502", "503"}));
        QCOMPARE(page()->songCountLabel()->text(), QStringLiteral("3首"));

        // A move takes its songs from the shown list.
        f.fake.clearRequests();
        f.selectSongs({0});
        perform(QStringLiteral("move|0"));
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(sentEdits().size(), 1);
        QVERIFY2(sentEdits().first().contains(QStringLiteral("FromDiyToDefaultMoveSongs&n=42&d=3001&q=902")),
                 qPrintable(sentEdits().first()));
        QCOMPARE(f.shownSongs(), QStringList({"502", "503"}));

        // The shown default list's one-song delete uses the default form whatever row is current.
        f.fake.clearRequests();
        f.showList(0);
        QCOMPARE(f.shownSongs(), QStringList({"101", "102", "103", "902"}));
        page()->listsView()->setCurrentIndex(page()->listsModel()->index(1, 0));
        f.selectSongs({3});
        const QString revision = g_sFavRevision;
        perform(QStringLiteral("delete"));
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(sentEdits(), expectedLines({"delsong&n=42&s=902"}, revision));
        CHECKED(expectLists({L0, "旅途:502,503", L2}));
    }

    // A list whose songs include one marked deleted shows fewer rows than it has songs: the
    // confirmed delete and move take out the row of their own song, not the row at the song's
    // place in the list.
    void rowsAreFoundByTheirSong()
    {
        page()->groups().first()->songs.first()->bDeleted = 1;
        f.showList(1);
        f.showList(0);
        QCOMPARE(f.shownSongs(), QStringList({"102", "103"}));
        f.selectSongs({0});
        perform(QStringLiteral("delete"));
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(f.shownSongs(), QStringList({"103"}));
        f.selectSongs({0});
        perform(QStringLiteral("move|1"));
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(f.shownSongs(), QStringList());
        QCOMPARE(page()->songCountLabel()->text(), QStringLiteral("0首"));
        QCOMPARE(f.pageLists(), QStringList({"我喜欢的歌曲:", "旅途:501,502,503,103", L2}));
        QCOMPARE(page()->groups().first()->sCountText, QStringLiteral("0首"));
    }

    // "添加到新歌单": the songs wait for the list the dialog names, and go to it once it exists.
    void songsWaitForTheNewList_data()
    {
        QTest::addColumn<QList<int>>("select");
        QTest::addColumn<QString>("add");         // the add request, "%1" for the new list's id
        QTest::addColumn<QStringList>("chooser"); // the chooser's songs: id/singer/name
        QTest::addColumn<QString>("toast");
        QTest::newRow("one song") << QList<int>{1} << "diy-addsong&n=42&d=%1&q=102"
                                  << QStringList{"102/林晓雨/纸飞机"} << "已收藏";
        QTest::newRow("two songs") << QList<int>{2, 0} << "diy-addsongs&n=42&d=%1&q=103,101"
                                   << QStringList{"103/陈安/月亮-湾", "101/林晓雨/晨光"} << "添加成功";
    }
    void songsWaitForTheNewList()
    {
        QFETCH(QList<int>, select);
        QFETCH(QString, add);
        QFETCH(QStringList, chooser);
        QFETCH(QString, toast);
        f.selectSongs(select);
        f.answerNameDialog(QStringLiteral("新歌"));
        page()->playContextMenu(QPoint());
        page()->addToActions().last()->trigger();
        QVERIFY(bChuangJianGeDan);
        QCOMPARE(f.dialogTitle, QStringLiteral("创建新歌单"));
        QCOMPARE(f.dialogText, QStringLiteral("新建列表"));
        QCOMPARE(f.dialogNames, QStringList({"安静的夜", "旅途", "我喜欢的歌曲"}));
        QStringList held;
        for (const _tag_favsonginfo_ &s : std::as_const(g_pGedanSelect->m_listSongs))
            held << s.mid + QLatin1Char('/') + s.gsname + QLatin1Char('/') + s.mname;
        QCOMPARE(held, chooser);
        QCOMPARE(g_pGedanSelect->m_slGedanIds, QStringList({kDefault, "3001", "3002"}));

        QTRY_COMPARE_WITH_TIMEOUT(sentEdits().size(), 2, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QVERIFY(!bChuangJianGeDan);
        const FakeFavourites::List made = f.favourites.lists(kMember).last();
        QCOMPARE(made.title, QStringLiteral("新歌"));
        QStringList lines = expectedLines({"diy-add&n=42&l=%E6%96%B0%E6%AD%8C"});
        lines << expectedLines({add.arg(made.id)}, QStringLiteral("r%1").arg(f.favourites.revision() - 1));
        lines.sort();
        QCOMPARE(sentEdits(), lines);
        QStringList ids;
        for (const QString &line : chooser)
            ids << line.section(QLatin1Char('/'), 0, 0);
        CHECKED(expectLists({L0, L1, L2, QStringLiteral("新歌:") + ids.join(QLatin1Char(','))}));
        QCOMPARE(f.seam.hints(), QStringList({"添加歌单成功", toast}));
    }

    // The service's names may hold the waiting text's separators ("|", "[]"): the chosen songs go
    // to the new list all the same, each once with its own id and name, and no song that a name
    // spells out goes with them (456 is in the list too, and nobody chose it).
    void oddNamesWaitForTheNewList_data()
    {
        QTest::addColumn<QStringList>("names"); // singer and name of song 123
        QTest::addColumn<QList<int>>("select"); // rows of 123, 456 and 101
        QTest::newRow("an id in the name") << QStringList{"S", "N|456[]x"} << QList<int>{0};
        QTest::newRow("an id in the name, two songs") << QStringList{"S", "N|456[]x"} << QList<int>{0, 2};
        QTest::newRow("separators in the singer") << QStringList{"A|B[]", "C"} << QList<int>{0};
        QTest::newRow("an empty pair") << QStringList{"S", "[]"} << QList<int>{0, 2};
        QTest::newRow("two bars") << QStringList{"S", "||"} << QList<int>{0};
        QTest::newRow("single brackets") << QStringList{"[", "]"} << QList<int>{0};
        QTest::newRow("empty name") << QStringList{"S", ""} << QList<int>{0, 2};
        QTest::newRow("text that reads as codes") << QStringList{"100%", "%7C%5B%25"} << QList<int>{0};
    }
    void oddNamesWaitForTheNewList()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, select);
        const QString &singer = names.at(0);
        const QString &name = names.at(1);
        QList<FakeFavourites::List> lists = serviceStart();
        lists[1].songs = {song(123, name, singer), song(456, QStringLiteral("x"), QStringLiteral("y")),
                          song(101, QStringLiteral("晨光"), QStringLiteral("林晓雨"))};
        f.favourites.setLists(kMember, lists);
        f.sync();
        QVERIFY(f.waitForBuild());
        g_sFavRevision = QStringLiteral("r7");
        f.fake.clearRequests();
        f.showList(0);
        QCOMPARE(f.shownSongs(), QStringList({"123", "456", "101"}));

        f.selectSongs(select);
        f.answerNameDialog(QStringLiteral("新歌"));
        page()->playContextMenu(QPoint());
        page()->addToActions().last()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(sentEdits().size(), 2, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QVERIFY(!bChuangJianGeDan);
        const QString ids = select.size() > 1 ? QStringLiteral("123,101") : QStringLiteral("123");
        const FakeFavourites::List made = f.favourites.lists(kMember).last();
        QStringList lines = expectedLines({"diy-add&n=42&l=%E6%96%B0%E6%AD%8C"});
        lines << expectedLines(
            {(select.size() > 1 ? QStringLiteral("diy-addsongs") : QStringLiteral("diy-addsong")) +
             QStringLiteral("&n=42&d=") + made.id + QStringLiteral("&q=") + ids},
            QStringLiteral("r%1").arg(f.favourites.revision() - 1));
        lines.sort();
        QCOMPARE(sentEdits(), lines);
        QCOMPARE(f.serviceLists(kMember).last(), QStringLiteral("新歌:") + ids);
        QCOMPARE(f.pageLists().last(), QStringLiteral("新歌:") + ids);
        // The new list's rows and the list chooser carry the chosen songs' names (the rows keep
        // the blanks beside the dash).
        QStringList expected{QStringLiteral("123/") + singer + QLatin1Char('/') + name};
        if (select.size() > 1)
            expected << QStringLiteral("101/林晓雨/晨光");
        QStringList held;
        for (const _tag_favsonginfo_ &s : std::as_const(g_pGedanSelect->m_listSongs))
            held << s.mid + QLatin1Char('/') + s.gsname + QLatin1Char('/') + s.mname;
        QCOMPARE(held, expected);
        QStringList rows;
        for (const _tag_favsonginfo_ *s : page()->groups().last()->songs)
            rows << s->mid + QLatin1Char('/') + s->gsname.trimmed() + QLatin1Char('/') + s->mname.trimmed();
        QCOMPARE(rows, expected);
        QVERIFY(!f.handedOver.isEmpty());
        QCOMPARE(f.handedOver.last(), ids.split(QLatin1Char(',')));
    }

    // Songs that waited for a creation the service refused, or that failed on the way, are not
    // waited for any more: a later, unrelated new list gets none of them.
    void songsDoNotFollowAnotherList_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("refused") << "refused";
        QTest::newRow("network failure") << "failed";
        QTest::newRow("dialog cancelled") << "cancelled";
    }
    void songsDoNotFollowAnotherList()
    {
        QFETCH(QString, outcome);
        if (outcome == QLatin1String("refused"))
            f.favourites.refuseNext(QStringLiteral("歌单太多了"));
        if (outcome == QLatin1String("failed"))
            f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diy-add"),
                            FakeFault::errorStatus(500).only(1));
        f.selectSongs({0, 1});
        f.answerNameDialog(outcome == QLatin1String("cancelled")
                               ? std::nullopt
                               : std::optional<QString>(QStringLiteral("新歌")));
        page()->playContextMenu(QPoint());
        page()->addToActions().last()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        // Waiting songs would be sent as the answer is read; a short look for a late request.
        QTest::qWait(100);
        QVERIFY(!bChuangJianGeDan);
        // Only the creation went out, if anything.
        QCOMPARE(int(sentEdits().size()), outcome == QLatin1String("cancelled") ? 0 : 1);
        const QStringList expectedHints = outcome == QLatin1String("refused") ? QStringList{"歌单太多了"}
                                          : outcome == QLatin1String("failed") ? QStringList{failureToast(2)}
                                                                               : QStringList{};
        QCOMPARE(f.seam.hints(), expectedHints);
        CHECKED(noSuccessShown());
        // A creation whose answer was lost may exist on the service, without songs.
        const bool lost = outcome == QLatin1String("failed");
        CHECKED(expectLists(kStart, !lost));

        f.fake.clearRequests();
        perform(QStringLiteral("create|别的"));
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        // The old waiting songs would follow the new list's answer at once; a short look for them.
        QTest::qWait(200);
        QCOMPARE(sentEdits(), expectedLines({"diy-add&n=42&l=%E5%88%AB%E7%9A%84"}));
        CHECKED(expectLists({L0, L1, L2, "别的:"}, !lost));
        if (lost)
            QCOMPARE(f.serviceLists(kMember), QStringList({L0, L1, L2, "新歌:", "别的:"}));
    }

    // A list made from the page's own entry while a creation that songs wait for is still
    // unanswered gets none of them, though its answer comes first.
    void songsFollowTheirOwnCreation()
    {
        f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diy-add"),
                        FakeFault::stall().only(1));
        f.selectSongs({0, 1});
        f.answerNameDialog(QStringLiteral("新歌"));
        page()->playContextMenu(QPoint());
        page()->addToActions().last()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(int(sentEdits().size()), 1, kHangMs);
        perform(QStringLiteral("create|别的"));
        QTRY_COMPARE_WITH_TIMEOUT(f.pageLists().size(), 4, kHangMs);
        f.fake.releaseStalls();
        QTRY_COMPARE_WITH_TIMEOUT(sentEdits().size(), 3, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QStringList page = f.pageLists();
        QStringList service = f.serviceLists(kMember);
        page.sort();
        service.sort();
        QCOMPARE(page, service);
        QVERIFY2(page.contains(QStringLiteral("新歌:101,102")), qPrintable(page.join(' ')));
        QVERIFY2(page.contains(QStringLiteral("别的:")), qPrintable(page.join(' ')));
        QVERIFY(!bChuangJianGeDan);
    }

    // A stale creation made the list all the same: the songs go to it before the re-sync, and the
    // re-sync shows them there.
    void staleCreationStillGetsItsSongs()
    {
        f.favourites.setStale(true);
        f.selectSongs({0, 1});
        f.answerNameDialog(QStringLiteral("新歌"));
        page()->playContextMenu(QPoint());
        page()->addToActions().last()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(sentEdits().size(), 2, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QVERIFY(f.waitForBuild());
        QVERIFY(!bChuangJianGeDan);
        QCOMPARE(f.seam.hints(), QStringList({"添加歌单成功", "添加成功"}));
        CHECKED(expectLists({L0, L1, L2, "新歌:101,102"}));
    }

    // Only songs without a service id: a toast, and no dialog.
    void onlyLocalSongsCannotWait()
    {
        page()->groups().first()->songs.first()->mid = QStringLiteral(" ");
        f.selectSongs({0});
        f.answerNameDialog(QStringLiteral("新歌"));
        page()->playContextMenu(QPoint());
        page()->addToActions().last()->trigger();
        QCOMPARE(f.seam.hints(), QStringList({"选择的都是本地歌曲，无法收藏哦"}));
        QVERIFY(f.dialogTitle.isEmpty());
        QVERIFY(!bChuangJianGeDan);
        // A request would leave at once; a short look for none.
        QTest::qWait(100);
        QCOMPARE(int(sentEdits().size()), 0);
    }

    // The "添加到" entries' hover icons: the default list's heart and the new list's pen light up
    // while hovered and go out on another entry's hover or when the pointer leaves the submenu,
    // also when "添加到新歌单" is the one entry (no list).
    void addToHoverIcons()
    {
        const auto picture = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
        const QImage love0 = picture(QIcon(QStringLiteral(":/rs/love0.png")));
        const QImage love1 = picture(QIcon(QStringLiteral(":/rs/love1.png")));
        const QImage edit0 = picture(QIcon(QStringLiteral(":/rs/edit0.png")));
        const QImage edit1 = picture(QIcon(QStringLiteral(":/rs/edit1.png")));
        QVERIFY(!love0.isNull() && love0 != love1 && !edit0.isNull() && edit0 != edit1);
        const auto shown = [&](const QList<QAction *> &entries) {
            QStringList out;
            for (const QAction *entry : {entries.first(), entries.last()}) {
                const QImage now = picture(entry->icon());
                out << QLatin1String(now == love0   ? "love0"
                                     : now == love1 ? "love1"
                                     : now == edit0 ? "edit0"
                                     : now == edit1 ? "edit1"
                                                    : "other");
            }
            return out.join(QLatin1Char(' '));
        };
        const auto leave = [this] {
            QEvent event(QEvent::Leave);
            return QCoreApplication::sendEvent(page()->addToMenu(), &event);
        };

        page()->playContextMenu(QPoint());
        QList<QAction *> entries = page()->addToActions();
        QCOMPARE(entries.size(), kStart.size() + 1);
        QCOMPARE(shown(entries), QStringLiteral("love1 edit1"));
        entries.first()->hover();
        QCOMPARE(shown(entries), QStringLiteral("love0 edit1"));
        entries.last()->hover();
        QCOMPARE(shown(entries), QStringLiteral("love1 edit0"));
        entries.at(1)->hover();
        QCOMPARE(shown(entries), QStringLiteral("love1 edit1"));
        entries.first()->hover();
        QVERIFY(leave());
        QCOMPARE(shown(entries), QStringLiteral("love1 edit1"));

        f.logOut();
        page()->playContextMenu(QPoint());
        entries = page()->addToActions();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first()->text(), QStringLiteral("添加到新歌单"));
        entries.first()->hover();
        QCOMPARE(shown(entries), QStringLiteral("edit0 edit0"));
        QVERIFY(leave());
        QCOMPARE(shown(entries), QStringLiteral("edit1 edit1"));
    }

    // The default list can be neither renamed nor deleted; the shown list is no target; the
    // rename dialog offers the current name and refuses nothing but its own checks.
    void editsThatSendNothing()
    {
        f.answerNameDialog(QStringLiteral("x"));
        perform(QStringLiteral("rename|0|x"));
        perform(QStringLiteral("dellist|0"));
        QCOMPARE(f.seam.calls, QStringList({"box:|不能重命名默认歌单|2", "box:|不能删除默认歌单|2"}));
        QVERIFY(f.dialogTitle.isEmpty());
        f.showList(1);
        f.selectSongs({0});
        perform(QStringLiteral("add|1"));
        perform(QStringLiteral("move|1"));
        // Nothing selected: no song edit.
        f.selectSongs({});
        perform(QStringLiteral("delete"));
        perform(QStringLiteral("add|0"));
        // A request would leave at once; a short look for none.
        QTest::qWait(200);
        QCOMPARE(int(sentEdits().size()), 0);
        QCOMPARE(FavEdits::inFlight(), 0);

        // A cancelled rename.
        page()->listsView()->setCurrentIndex(page()->listsModel()->index(1, 0));
        f.answerNameDialog(std::nullopt);
        page()->renameList();
        QCOMPARE(f.dialogTitle, QStringLiteral("重命名歌单"));
        QCOMPARE(f.dialogText, QStringLiteral("旅途"));
        QVERIFY(f.dialogNames.contains(QStringLiteral("旅途")));
        // A request would leave at once; a short look for none.
        QTest::qWait(100);
        QCOMPARE(int(sentEdits().size()), 0);
    }

    // A song already in the default list: the service's "已收藏1" reads as a friendly note, and the
    // lists are fetched again.
    void addingAFavouriteTwice()
    {
        perform(QStringLiteral("save|0|101"));
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(f.seam.hints(), QStringList({"已收藏到默认歌单哦"}));
        QCOMPARE(f.seam.syncs(), 1);
        QVERIFY(f.waitForBuild());
        CHECKED(expectLists(kStart));
    }

    // An answer for a list deleted meanwhile changes nothing and frees its record.
    void answerForAListThatIsGone()
    {
        f.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diy-update"),
                        FakeFault::stall());
        perform(QStringLiteral("rename|1|远行"));
        QTRY_COMPARE_WITH_TIMEOUT(int(sentEdits().size()), 1, kHangMs);
        perform(QStringLiteral("dellist|1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.pageLists().size(), 2, kHangMs);
        QCOMPARE(FavEdits::inFlight(), 1);
        f.fake.releaseStalls();
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        CHECKED(expectLists({L0, L2}));
        QCOMPARE(f.seam.syncs(), 0);
    }

    // The lists' menu, run in its own loop as for a user, is open on 旅途 when a sync's answer
    // rebuilds the rows (and selects the default list): the entry chosen then acts on 旅途, by its
    // id, or does nothing when the service no longer has it.
    void listMenuUnderASync_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("listStays");
        QTest::addColumn<QString>("request");
        QTest::newRow("delete") << QStringLiteral("删除歌单") << true
                                << QStringLiteral("diy-del&n=42&d=3001");
        QTest::newRow("rename") << QStringLiteral("重命名") << true
                                << QStringLiteral("diy-update&n=42&d=3001&l=%E8%BF%9C%E8%A1%8C");
        QTest::newRow("delete a list gone") << QStringLiteral("删除歌单") << false << QString();
        QTest::newRow("rename a list gone") << QStringLiteral("重命名") << false << QString();
    }
    void listMenuUnderASync()
    {
        QFETCH(QString, entry);
        QFETCH(bool, listStays);
        QFETCH(QString, request);
        f.realMenus();
        const auto quiet = qScopeGuard([this] { f.quietMenus(); });
        f.answerNameDialog(QStringLiteral("远行"));
        page()->show();
        QVERIFY(QTest::qWaitForWindowExposed(page(), kHangMs));
        QListView *view = page()->listsView();
        const QPoint row = view->visualRect(page()->listsModel()->index(1, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row);
        QCOMPARE(page()->currentListId(), QStringLiteral("3001"));
        if (!listStays)
            f.favourites.setLists(kMember, serviceStart().mid(1));

        bool chosen = false;
        QTimer::singleShot(0, page(), [&] {
            QMenu *menu = page()->listsMenu();
            // A failed check here still ends the menu's loop.
            const auto close = qScopeGuard([menu] { menu->close(); });
            QVERIFY(menu->isVisible());
            f.sync();
            QVERIFY(f.waitForBuild());
            QCOMPARE(page()->currentListId(), kDefault);
            QAction *action = FavListsFixture::entry(menu, entry);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            chosen = true;
        });
        page()->playContextMenuLists(row);
        QVERIFY(chosen);
        QVERIFY(!page()->listsMenu()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(f.seam.calls.filter(QStringLiteral("box:")), QStringList());
        if (listStays) {
            QCOMPARE(f.dialogTitle.isEmpty(), entry != QStringLiteral("重命名"));
            // The sync brought the service's revision along.
            const QStringList sent = sentEdits();
            QCOMPARE(sent.size(), 1);
            QVERIFY2(sent.first().startsWith(expectedLines({request}, QString()).first()),
                     qPrintable(sent.first()));
        } else {
            QVERIFY(f.dialogTitle.isEmpty());
            // A request would leave at once; a short look for none.
            QTest::qWait(100);
            QCOMPARE(sentEdits(), QStringList());
        }
        page()->hide();
    }

    // An answer whose record is of another kind (or none at all) is dropped, not read.
    void recordsOfAnotherKindAreDropped()
    {
        auto record = std::make_unique<FavEdits::SongEdit>(FavEdits::AddSong);
        record->song.mid = QStringLiteral("777");
        record->listId = QStringLiteral("3001");
        const quintptr value = FavEdits::carry(std::move(record));
        emit f.client->favResponseSuccessed(QStringLiteral("1;;0;r50"), FavEdits::AddSongs, value);
        QCOMPARE(FavEdits::inFlight(), 0);
        // Answered twice, or never sent.
        emit f.client->favResponseSuccessed(QStringLiteral("1;;0;r51"), FavEdits::AddSong, value);
        emit f.client->favResponseSuccessed(QStringLiteral("1;;0;r52"), FavEdits::AddSong, quintptr(12345));
        emit f.client->favResponseFailed(FavEdits::CreateList, quintptr(12345));
        QCOMPARE(g_sFavRevision, QStringLiteral("r7"));
        QCOMPARE(f.pageLists(), kStart);
        QVERIFY(f.handedOver.isEmpty());
        QCOMPARE(f.seam.hints(), QStringList({failureToast(2)}));
    }

    // Answers cut short read their missing fields as empty: no stale flag means a re-sync, not a
    // local apply; an empty answer to several songs is a failure.
    void shortAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("syncs");
        QTest::newRow("rename, code only") << "rename|1|远行"
                                           << "diy-update"
                                           << "1"
                                           << "重命名歌单成功" << 1;
        QTest::newRow("several, code only") << "add|1"
                                            << "diy-addsongs"
                                            << "1"
                                            << "添加成功" << 1;
        QTest::newRow("move, nothing") << "move|1"
                                       << "FromDefaultToDiyMoveSongs"
                                       << ""
                                       << "添加失败" << 0;
        QTest::newRow("delete, two fields") << "delete"
                                            << "delsong"
                                            << "1;没了"
                                            << "没了" << 1;
    }
    void shortAnswers()
    {
        QFETCH(QString, how);
        QFETCH(QString, type);
        QFETCH(QString, answer);
        QFETCH(QString, toast);
        QFETCH(int, syncs);
        f.fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=") + type,
                         FakeAnswer::text(answer.toUtf8()));
        f.selectSongs({0, 1});
        if (how == QLatin1String("delete"))
            f.selectSongs({0});
        perform(how);
        QTRY_COMPARE_WITH_TIMEOUT(FavEdits::inFlight(), 0, kHangMs);
        QCOMPARE(f.seam.hints(), QStringList{toast});
        QCOMPARE(f.seam.syncs(), syncs);
        if (syncs)
            QVERIFY(f.waitForBuild());
        QCOMPARE(g_sFavRevision == QLatin1String("r7"), syncs == 0);
        CHECKED(expectLists(kStart));
    }
};

QTEST_MAIN(tst_FavEdits)
#include "tst_favedits.moc"
