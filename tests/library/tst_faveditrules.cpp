// The favourite edits without a window: the request lines, the reading of the answers and the
// records in flight.

#include "library/FavEdits.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"

#include <QTest>

using namespace FavEdits;

Q_DECLARE_METATYPE(FavEdits::Request)

class TstFavEditRules : public QObject
{
    Q_OBJECT

private:
    // Builds the line as the service receives it: the path, "?", then the query with every percent
    // code kept, so a row reads like "/do/apiHandler.ashx?t=diy-del&n=42&d=7&c=81e1fb&r=r7".
    static QString line(const Request &request)
    {
        // FullyEncoded is needed because the rows compare escaped text: "旅行" must appear as its
        // UTF-8 bytes in percent codes, and "&" or "=" inside a value as %26 and %3D.
        return request.url.path() + QLatin1Char('?') + request.url.query(QUrl::FullyEncoded);
    }

private slots:
    // The request rows are made before init() runs: member 42, revision r7, 1 March 2015.
    void initTestCase() { init(); }
    // Runs before every test function, so the day that checkValueFollowsTheDay moves to 2 March is
    // back to 1 March for the functions after it.
    void init()
    {
        g_sMemberId = QStringLiteral("42");
        g_sFavRevision = QStringLiteral("r7");
        // today() hands back a reference to the clock the check value is computed from; assigning
        // a lambda fixes the day that goes into "&c=".
        today() = [] { return QDate(2015, 3, 1); };
    }
    // Empties the member and revision globals and points today() back at the real date, so nothing
    // after this test case inherits the fixed day.
    void cleanupTestCase()
    {
        g_sMemberId.clear();
        g_sFavRevision.clear();
        today() = [] { return QDate::currentDate(); };
    }

    // Each row pairs a request built by a FavEdits helper with its request type and the full
    // expected line; every line ends in the same check value and revision, because member, day and
    // revision are fixed.
    void requestLines_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        // md5("morva4220150301") starts with 81e1fb.
        const QString api = QStringLiteral("/do/apiHandler.ashx?t=");
        const QString tail = QStringLiteral("&c=81e1fb&r=r7");
        // A new list's name travels in "l=" next to the member in "n=".
        QTest::newRow("create") << createList("rock") << int(HTTPREQUEST_TYPE_ADDFAVLIST)
                                << api + "diy-add&n=42&l=rock" + tail;
        // Reserved characters stay inside their value.
        QTest::newRow("create escaped") << createList("a&d=5 #+%") << int(HTTPREQUEST_TYPE_ADDFAVLIST)
                                        << api + "diy-add&n=42&l=a%26d%3D5%20%23%2B%25" + tail;
        // Non-ASCII names are sent as percent-coded UTF-8 bytes, three per character here.
        QTest::newRow("create non-ascii") << createList("旅行") << int(HTTPREQUEST_TYPE_ADDFAVLIST)
                                          << api + "diy-add&n=42&l=%E6%97%85%E8%A1%8C" + tail;
        QTest::newRow("delete list") << deleteList("7") << int(HTTPREQUEST_TYPE_DELFAVLIST)
                                     << api + "diy-del&n=42&d=7" + tail;
        QTest::newRow("rename") << renameList("7", "new") << int(HTTPREQUEST_TYPE_RENFAVLIST)
                                << api + "diy-update&n=42&d=7&l=new" + tail;
        // The target "u42" is taken as the default list: the short "addsong" form with the song in
        // "s=" and no list id.
        QTest::newRow("add to default") << addSong("u42", "101") << int(HTTPREQUEST_TYPE_ADDFAVLISTSONG)
                                        << api + "addsong&n=42&s=101" + tail;
        // The own list 7 gets the "diy-" form, with the list in "d=" and the song in "q=".
        QTest::newRow("add to own") << addSong("7", "101") << int(HTTPREQUEST_TYPE_ADDFAVLISTSONG)
                                    << api + "diy-addsong&n=42&d=7&q=101" + tail;
        QTest::newRow("add several to default")
            << addSongs("u42", {"101", "102"}) << int(HTTPREQUEST_TYPE_ADDFAVLISTSONGS)
            << api + "addsongs&n=42&s=101,102" + tail;
        QTest::newRow("add several to own")
            << addSongs("7", {"101", "102"}) << int(HTTPREQUEST_TYPE_ADDFAVLISTSONGS)
            << api + "diy-addsongs&n=42&d=7&q=101,102" + tail;
        // One song chosen in two rows is two songs, named once; a contained id is its own.
        QTest::newRow("one song twice")
            << addSongs("u42", {"101", "101"}) << int(HTTPREQUEST_TYPE_ADDFAVLISTSONGS)
            << api + "addsongs&n=42&s=101" + tail;
        // Repeats are found by whole id, not by substring: 12 survives beside 312, the second 312
        // goes, and the first order is kept.
        QTest::newRow("ids within ids")
            << addSongs("7", {"312", "12", "312"}) << int(HTTPREQUEST_TYPE_ADDFAVLISTSONGS)
            << api + "diy-addsongs&n=42&d=7&q=312,12" + tail;
        // A new list is always named by "&d=", even when its id holds the member's digits.
        QTest::newRow("add to new list")
            << addSongs("1423", {"101", "102"}, true) << int(HTTPREQUEST_TYPE_ADDFAVLISTSONGS)
            << api + "diy-addsongs&n=42&d=1423&q=101,102" + tail;
        // The third argument picks the form: true gives the default list's "delsong" with "s=".
        QTest::newRow("delete from default")
            << deleteSong("u42", "101", true) << int(HTTPREQUEST_TYPE_DELFAVLISTSONG)
            << api + "delsong&n=42&s=101" + tail;
        // With false the own-list form is used even for "u42", which then goes out as "d=u42".
        QTest::newRow("delete, own form")
            << deleteSong("u42", "101", false) << int(HTTPREQUEST_TYPE_DELFAVLISTSONG)
            << api + "diy-delsong&n=42&d=u42&q=101" + tail;
        // Between own lists, "d=" names the target 9 and "dd=" the source 7; the song ids keep the
        // order they were given, 3,1,2.
        QTest::newRow("move own to own")
            << moveSongs("7", "9", {"3", "1", "2"}) << int(HTTPREQUEST_TYPE_MOVEFAVLISTSONGS)
            << api + "FromDiyToDiyMoveSongs&n=42&d=9&dd=7&q=3,1,2" + tail;
        // From the default list only the target goes out: "d=9" is where the songs go.
        QTest::newRow("move default to own")
            << moveSongs("u42", "9", {"3"}) << int(HTTPREQUEST_TYPE_MOVEFAVLISTSONGS)
            << api + "FromDefaultToDiyMoveSongs&n=42&d=9&q=3" + tail;
        // Toward the default list, "d=" names the source instead, so the same "d=9" here is the
        // list the songs leave.
        QTest::newRow("move own to default")
            << moveSongs("9", "u42", {"3"}) << int(HTTPREQUEST_TYPE_MOVEFAVLISTSONGS)
            << api + "FromDiyToDefaultMoveSongs&n=42&d=9&q=3" + tail;
    }
    // The type is checked as well as the line, because the answer handler tells edits apart by it.
    void requestLines()
    {
        QFETCH(Request, request);
        QFETCH(int, type);
        QFETCH(QString, expected);
        QCOMPARE(line(request), expected);
        QCOMPARE(request.type, type);
    }

    // Two calls on the same day must give the same query; moving the day by one must change it,
    // since the check value depends on the day.
    void checkValueFollowsTheDay()
    {
        const QString first = createList("a").url.query();
        QCOMPARE(createList("a").url.query(), first);
        today() = [] { return QDate(2015, 3, 2); };
        QVERIFY(createList("a").url.query() != first);
    }

    // Answers read as "code;message;stale;revision". Each row gives the edit kind, the answer, the
    // song ids waiting on it and the expected decision: whether to apply, the toast, whether to
    // re-sync, the revision to keep, and what becomes of a list still being created.
    void answers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("pending");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("resync");
        QTest::addColumn<QString>("revision"); // stored revision; "-" for none
        QTest::addColumn<bool>("endNewList");
        QTest::addColumn<bool>("continues"); // waiting songs go to the list of field 1
        const QStringList none;
        const QStringList three{"1", "2", "3"};
        // Kinds 0 to 4.
        QTest::newRow("add accepted")
            << 0 << "1;ok;0;R" << none << true << "已收藏" << false << "R" << false << false;
        // A stale flag of 1 means no local apply and a re-sync; the answer's revision is not kept,
        // because the re-sync brings its own.
        QTest::newRow("add stale") << 0 << "1;ok;1;R" << none << false << "收藏成功" << true << "-" << false
                                   << false;
        // This refusal's message gets its own toast and a re-sync, unlike the plain refusal in the
        // next row, whose message is shown as it stands.
        QTest::newRow("add refused, default") << 0 << "-1;已收藏1;0;R" << none << false
                                              << "已收藏到默认歌单哦" << true << "-" << false << false;
        QTest::newRow("add refused") << 0 << "-1;满了;0;R" << none << false << "满了" << true << "-" << false
                                     << false;
        QTest::newRow("delete accepted")
            << 1 << "1;x;0;R" << none << true << "删除成功" << false << "R" << false << false;
        QTest::newRow("delete stale")
            << 1 << "1;换了;1;R" << none << false << "换了" << true << "-" << false << false;
        QTest::newRow("delete refused")
            << 1 << "-3;没有;0;R" << none << false << "没有" << false << "-" << false << false;
        // A created list's id is the first field, "17", and the songs that wait for it continue to
        // that id.
        QTest::newRow("create accepted")
            << 2 << "17;ok;0;R" << none << true << "添加歌单成功" << false << "R" << true << true;
        // The list exists on the service all the same: the songs that wait for it go there first.
        QTest::newRow("create stale")
            << 2 << "17;ok;1;R" << none << false << "添加歌单成功" << true << "-" << true << true;
        // Without an id there is no list to continue to, though the new-list state still ends.
        QTest::newRow("create stale, no id")
            << 2 << ";ok;1;R" << none << false << "添加歌单成功" << true << "-" << true << false;
        // A refused creation also ends the new-list state, and its waiting songs are dropped.
        QTest::newRow("create refused")
            << 2 << "-1;重名;0;R" << none << false << "重名" << false << "-" << true << false;
        QTest::newRow("delete list accepted")
            << 3 << "1;;0;R" << none << true << "删除歌单成功" << false << "R" << false << false;
        QTest::newRow("rename accepted")
            << 4 << "1;;0;R" << none << true << "重命名歌单成功" << false << "R" << false << false;
        QTest::newRow("rename refused")
            << 4 << "-1;不行;0;R" << none << false << "不行" << false << "-" << false << false;
        // Short answers: the missing stale flag is not "0".
        QTest::newRow("rename short")
            << 4 << "1" << none << false << "重命名歌单成功" << true << "-" << false << false;
        // An empty answer reads like the short "1" above: no stale flag, so a re-sync.
        QTest::newRow("rename empty")
            << 4 << "" << none << false << "重命名歌单成功" << true << "-" << false << false;
        // Without a fourth field the edit is still applied, but no revision is stored.
        QTest::newRow("create no revision")
            << 2 << "17;ok;0" << none << true << "添加歌单成功" << false << "-" << true << true;
        // A code that is no number counts as 0: not a refusal.
        QTest::newRow("add, code no number")
            << 0 << "ok;;0;R" << none << true << "已收藏" << false << "R" << false << false;
        // Blanks around the code are ignored: " -2 " still reads as a refusal.
        QTest::newRow("delete refused, blanks")
            << 1 << " -2 ;没有;0;R" << none << false << "没有" << false << "-" << false << false;
        // Kinds 5 and 6.
        QTest::newRow("adds accepted")
            << 5 << "1;;0;R" << three << true << "添加成功" << false << "R" << false << false;
        QTest::newRow("adds stale") << 5 << "1;;1;R" << three << false << "添加成功" << true << "-" << false
                                    << false;
        // Several songs with a short answer: toast of success, but a re-sync instead of an apply.
        QTest::newRow("adds short") << 5 << "1" << three << false << "添加成功" << true << "-" << false
                                    << false;
        // An empty answer to several songs counts as a failure: failure toast and no re-sync.
        QTest::newRow("adds empty") << 5 << "" << three << false << "添加失败" << false << "-" << false
                                    << false;
        // A first field holding ids separated by blanks is an id list: with three songs pending,
        // nothing is applied and the lists are fetched again.
        QTest::newRow("adds id list")
            << 5 << "1 2;;0;R" << three << false << "添加成功" << true << "-" << false << false;
        // The same id list with no songs pending has nothing to name, so it is a failure.
        QTest::newRow("adds id list, no songs")
            << 5 << "1 2;;0;R" << none << false << "添加失败" << false << "-" << false << false;
        // A refusal is neither a success nor an id list.
        QTest::newRow("adds refused")
            << 5 << "-1;不行;0;R" << three << false << "不行" << false << "-" << false << false;
        // A refusal with no message falls back on the failure toast.
        QTest::newRow("adds refused silently")
            << 5 << "-1" << three << false << "添加失败" << false << "-" << false << false;
        QTest::newRow("move accepted")
            << 6 << "1;;0;R" << three << true << "添加成功" << false << "R" << false << false;
        QTest::newRow("move empty") << 6 << "" << three << false << "添加失败" << false << "-" << false
                                    << false;
        // For a move, the listed ids are dropped from the pending ones (answerDetails shows "1 2"
        // giving dropSongIds 1 and 2); song 3 is left, so the move is applied, with no revision
        // stored.
        QTest::newRow("move partly") << 6 << "1 2;;0;R" << three << true << "添加成功" << false << "-"
                                     << false << false;
        // The doubled blank is skipped: 3, 1 and 2 drop every pending song, leaving nothing to
        // apply.
        QTest::newRow("move none") << 6 << "3  1 2;;0;R" << three << false << "添加失败" << false << "-"
                                   << false << false;
        QTest::newRow("move refused")
            << 6 << "-1;不行;0;R" << three << false << "不行" << false << "-" << false << false;
        // An unknown kind yields no toast and no action.
        QTest::newRow("unknown kind")
            << 7 << "1;;0;R" << none << false << "" << false << "-" << false << false;
    }
    void answers()
    {
        QFETCH(int, kind);
        QFETCH(QString, answer);
        QFETCH(QStringList, pending);
        QFETCH(bool, apply);
        QFETCH(QString, toast);
        QFETCH(bool, resync);
        QFETCH(QString, revision);
        QFETCH(bool, endNewList);
        QFETCH(bool, continues);
        // decide() works only from the kind, the raw answer text and the pending song ids; the
        // test reads the result without any page.
        const Decision d = decide(kind, answer, pending);
        QCOMPARE(d.action == Decision::Apply, apply);
        QCOMPARE(d.toast, toast);
        QCOMPARE(d.resync, resync);
        // The "-" in the data stands for a decision that stores no revision.
        QCOMPARE(d.storeRevision, revision != QLatin1String("-"));
        if (d.storeRevision)
            QCOMPARE(d.revision, revision);
        QCOMPARE(d.endNewList, endNewList);
        QCOMPARE(d.continueNewList, continues);
        // When songs continue to the new list, its id is the answer's first field, for example
        // "17" from "17;ok;0;R".
        if (continues)
            QCOMPARE(d.newListId, answer.section(QLatin1Char(';'), 0, 0));
    }

    void answerDetails()
    {
        QCOMPARE(decide(CreateList, "17;ok;0;R").newListId, QStringLiteral("17"));
        // The ids in an id-list answer are what the move drops from its pending songs.
        QCOMPARE(decide(MoveSongs, "1 2;;0;R", {"1", "2", "3"}).dropSongIds, QStringList({"1", "2"}));
        // One pending song per id: the repeated id keeps one copy.
        QVERIFY(decide(MoveSongs, "5;;0;R", {"5", "5"}).action == Decision::Apply);
    }

    // Every known kind has its own network message; kinds 0, 5 and 6 share one, and kind 9 gets
    // none.
    void failures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("toast");
        QTest::newRow("add") << 0 << "因网络问题，收藏歌曲失败，请稍后重试";
        QTest::newRow("delete song") << 1 << "因网络问题，删除收藏的歌曲失败，请稍后重试";
        QTest::newRow("create") << 2 << "因网络问题，添加歌单失败，请稍后重试";
        QTest::newRow("delete list") << 3 << "因网络问题，删除歌单失败，请稍后重试";
        QTest::newRow("rename") << 4 << "因网络问题，重命名歌单失败，请稍后重试";
        QTest::newRow("adds") << 5 << "因网络问题，收藏歌曲失败，请稍后重试";
        QTest::newRow("move") << 6 << "因网络问题，收藏歌曲失败，请稍后重试";
        QTest::newRow("unknown") << 9 << "";
    }
    // A lost answer always releases the record and never re-syncs; only a failed creation ends the
    // new-list state.
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(QString, toast);
        const Decision d = decideFailure(kind);
        QCOMPARE(d.toast, toast);
        QVERIFY(d.action == Decision::Release && !d.resync);
        QCOMPARE(d.endNewList, kind == CreateList);
    }

    // The waiting text holds one "id[]singer - name|" entry per song; the song without a service
    // id is left out, so three songs give two entries.
    void waitingSongsRoundTrip()
    {
        _tag_favsonginfo_ a;
        a.mid = "12";
        a.gsname = "A-ha";
        a.mname = "Take";
        _tag_favsonginfo_ local; // no service id: not waited for
        local.mname = "mine";
        _tag_favsonginfo_ b;
        b.mid = "123";
        b.gsname = "B";
        b.mname = "Song";
        const QString text = waitingText({a, local, b});
        QCOMPARE(text, QStringLiteral("12[]A-ha - Take|123[]B - Song|"));
        const QList<_tag_favsonginfo_> back = waitingSongs(text);
        // Reading the text back yields only the two songs that were written.
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(1).mid, QStringLiteral("123"));
        // Singer before the first dash, name after the last, blanks kept.
        QCOMPARE(back.at(0).gsname, QStringLiteral("A"));
        // The name is taken after the last dash, so the blank after " - " stays in front of it.
        QCOMPARE(back.at(0).mname, QStringLiteral(" Take"));
        // The singer is read up to the first dash, so "B - Song" leaves the blank after "B".
        QCOMPARE(back.at(1).gsname, QStringLiteral("B "));
    }

    // A field that holds the text's own separators is written in codes, so that each song keeps
    // its id and its name and no song is made up from a name; a field without them is written as
    // it stands, and both readings give it back (the continuation with the blanks beside the
    // dash, the chooser trimmed).
    void waitingTextKeepsEachSong_data()
    {
        QTest::addColumn<QStringList>("song"); // id, singer, name
        QTest::addColumn<QString>("text");     // the song's entry
        // A bar becomes %7C and an opening bracket %5B; the closing bracket stays, because "]"
        // alone cannot split an entry.
        QTest::newRow("an id in the name") << QStringList{"123", "S", "N|456[]x"} << "123[]S - N%7C456%5B]x|";
        QTest::newRow("separators in the singer") << QStringList{"7", "A|B[]", "C"} << "7[]A%7CB%5B] - C|";
        QTest::newRow("a bar in the id") << QStringList{"1|2", "S", "N"} << "1%7C2[]S - N|";
        QTest::newRow("two bars") << QStringList{"123", "S", "||"} << "123[]S - %7C%7C|";
        // A lone "]" stays as it is, while a lone "[" is encoded.
        QTest::newRow("single brackets") << QStringList{"123", "]", "["} << "123[]] - %5B|";
        QTest::newRow("empty name") << QStringList{"123", "S", ""} << "123[]S - |";
        // A percent sign not followed by a code stays as typed.
        QTest::newRow("a percent sign stays")
            << QStringList{"123", "100%", "50% off"} << "123[]100% - 50% off|";
        // A percent sign that would read as a code on the way back is written as %25, so "%7C"
        // comes back as text instead of a bar; the trailing "%" stays.
        QTest::newRow("text that reads as codes")
            << QStringList{"123", "%7C", "%25%5B%"} << "123[]%257C - %2525%255B%|";
        // The lone "%" is kept and the bar after it becomes %7C; reading decodes only "%7C",
        // giving back "%|".
        QTest::newRow("a percent sign before a bar") << QStringList{"123", "S", "%|"} << "123[]S - %%7C|";
    }
    // One entry with odd names is written before a plain one: the plain song must come back whole,
    // with no song made up from the first entry's names.
    void waitingTextKeepsEachSong()
    {
        QFETCH(QStringList, song);
        QFETCH(QString, text);
        const QString &id = song.at(0);
        const QString &singer = song.at(1);
        const QString &name = song.at(2);
        _tag_favsonginfo_ odd;
        odd.mid = id;
        odd.gsname = singer;
        odd.mname = name;
        _tag_favsonginfo_ plain;
        plain.mid = "9";
        plain.gsname = "B";
        plain.mname = "Song";
        const QString written = waitingText({odd, plain});
        QCOMPARE(written, text + QStringLiteral("9[]B - Song|"));

        const QList<_tag_favsonginfo_> back = waitingSongs(written);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(0).mid, id);
        // waitingSongs splits at the " - " but keeps its blanks: one after the singer, one before
        // the name.
        QCOMPARE(back.at(0).gsname, singer + QLatin1Char(' '));
        QCOMPARE(back.at(0).mname, QLatin1Char(' ') + name);
        QCOMPARE(back.at(1).mid, QStringLiteral("9"));
        QCOMPARE(back.at(1).mname, QStringLiteral(" Song"));

        // The chooser reads the same text but trims, so the names come back exactly as written.
        const QList<_tag_favsonginfo_> chosen = FavEdits::chooserSongs(written);
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.at(0).mid, id);
        QCOMPARE(chosen.at(0).gsname, singer);
        QCOMPARE(chosen.at(0).mname, name);
        QCOMPARE(chosen.at(1).mid, QStringLiteral("9"));
    }

    // The list chooser's copy of the waiting songs: split at the first dash, trimmed.
    void chooserSongs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // "id/singer/name" per song
        QTest::newRow("one") << "12[]A - Take|" << QStringList{"12/A/Take"};
        QTest::newRow("dash in the name") << "12[]A - B-C|" << QStringList{"12/A/B-C"};
        // The chooser splits at the first dash: "A-ha - Take" gives singer "A" and name "ha -
        // Take".
        QTest::newRow("dash in the singer") << "12[]A-ha - Take|" << QStringList{"12/A/ha - Take"};
        // Without a dash the singer is empty and the trimmed text is the name.
        QTest::newRow("no dash") << "12[] Solo |" << QStringList{"12//Solo"};
        QTest::newRow("another sender's percent sign") << "12[]A - 100%|" << QStringList{"12/A/100%"};
        // The empty entry between the two bars is dropped instead of becoming a song.
        QTest::newRow("two, empty items dropped") << "1[]x - y||2[]z - w|" << QStringList{"1/x/y", "2/z/w"};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    // Each song is flattened to "id/singer/name" so a whole list can be compared at once.
    void chooserSongs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const _tag_favsonginfo_ &song : FavEdits::chooserSongs(text))
            got << song.mid + QLatin1Char('/') + song.gsname + QLatin1Char('/') + song.mname;
        QCOMPARE(got, expected);
    }

    // carry() takes ownership of a record and returns a number that stands for it; take() gives
    // the record back once. Counts are taken relative to before, so records left elsewhere do not
    // affect the result.
    void recordsInFlight()
    {
        const int before = inFlight();
        auto record = std::make_unique<SongsEdit>();
        record->targetId = "7";
        const quintptr value = carry(std::move(record));
        QCOMPARE(inFlight(), before + 1);
        std::unique_ptr<Pending> back = take(value);
        QVERIFY(back);
        // A SongsEdit made without a kind carries the AddSongs kind.
        QCOMPARE(back->kind, int(AddSongs));
        QVERIFY(dynamic_cast<SongsEdit *>(back.get()));
        QVERIFY(!dynamic_cast<SongEdit *>(back.get()));
        // Answered twice, or a value that never was a record: nothing to read.
        QVERIFY(!take(value));
        _tag_favopinfo_ stranger;
        // The address of an object that was never carried is not accepted as a record either.
        QVERIFY(!take(reinterpret_cast<quintptr>(&stranger)));
        // After the take the count is back where it started: no record is left behind.
        QCOMPARE(inFlight(), before);
    }
};

// QTEST_GUILESS_MAIN starts a core application only; none of these checks open a window.
QTEST_GUILESS_MAIN(TstFavEditRules)
#include "tst_faveditrules.moc"
