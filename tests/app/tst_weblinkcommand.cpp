// The commands the service's page links carry, read without a window: the command table and its
// order, the command position, the items and their sanitising, the singer item, dropped links,
// the radio channel's class, what a command puts over the window, and where a link that is no
// command is shown.

#include "app/WebLinkCommand.h"
#include "services/core/FavSongInfo.h"

#include <QTest>
#include <QUrl>

// Tests WebLinkCommand's static parse, linkText, channelPageAddress, boxes and route, and
// g_cutSongItems, each by data rows; nothing here builds a window, so each case checks only the
// returned fields.
class tst_WebLinkCommand : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the link text, the expected kind as an int, whether parse marks the command
    // dropped, and the items string parse is expected to leave.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("items");

        // Every command row is appended to this address, so the command word sits in the path
        // after the scheme and host.
        const QString base = QStringLiteral("http://site.example/ZiDingYiSHouCang/");
        // A plain page address is expected to parse as Page, not dropped, with empty items.
        QTest::newRow("page") << QStringLiteral("http://site.example/bang/1.html")
                              << int(WebLinkCommand::Page) << false << QString();
        // Nothing in this item needs replacing, so the items come back exactly as sent, " - " and
        // trailing "|" included.
        QTest::newRow("play") << base + QStringLiteral("KEY=JCplayer://1[]a - b[]c|")
                              << int(WebLinkCommand::Play) << false << QStringLiteral("1[]a - b[]c|");
        // AllPlay gives the same Play kind as JCplayer; the items keep the page's order.
        QTest::newRow("all play") << base + QStringLiteral("KEY=AllPlay://1[]a-b|2[]c-d|")
                                  << int(WebLinkCommand::Play) << false << QStringLiteral("1[]a-b|2[]c-d|");
        // Worked: "live: 1/2" becomes "live_ 1_2": the colon and the slash each turn into "_", the
        // space stays.
        QTest::newRow("add, colon in the album")
            << base + QStringLiteral("KEY=Add://1[]a - b[]live: 1/2|") << int(WebLinkCommand::Add) << false
            << QStringLiteral("1[]a - b[]live_ 1_2|");
        // Trace: "a*b?\"<c>\\d" gives "a_b___c_\\d": each of *, ?, ", < and > becomes "_" while
        // the backslash is kept.
        QTest::newRow("down, unsafe characters")
            << base + QStringLiteral("KEY=Down://1[]a*b?\"<c>\\d|") << int(WebLinkCommand::Down) << false
            << QStringLiteral("1[]a_b___c_\\d|");
        QTest::newRow("love") << base + QStringLiteral("KEY=Love://1[]a - b|") << int(WebLinkCommand::Love)
                              << false << QStringLiteral("1[]a - b|");
        // AllLove with nothing after "://" still counts as Love and is not dropped; its items are
        // empty.
        QTest::newRow("all love") << base + QStringLiteral("KEY=AllLove://") << int(WebLinkCommand::Love)
                                  << false << QString();
        // "Love" is a prefix of "LoveSinger", so this row fails if the table tries Love first; the
        // singer link leaves the items empty.
        QTest::newRow("love singer before love") << base + QStringLiteral("KEY=LoveSinger://601-林晓雨")
                                                 << int(WebLinkCommand::LoveSinger) << false << QString();
        // Items whose id names no song are left out of the song commands, and each field is cut
        // to what a name can be; a favourite command keeps its items as sent.
        QTest::newRow("play, ids that name no song")
            << base + QStringLiteral("KEY=AllPlay://0[]a|-5[]b|99999999999999999999999[]c|[]d|x1[]e|"
                                     "4294967296[]h|4294967295[]f|007[]g|12")
            << int(WebLinkCommand::Play) << false << QStringLiteral("4294967295[]f|7[]g|12|");
        // An id is read by its value, whatever its length, and goes on in its plain form; a field
        // cut to its bound keeps whole characters.
        QTest::newRow("ids by their value")
            << base + QStringLiteral("KEY=AllAdd://") + QString(300, u'0') + QStringLiteral("7[]a|") +
                   QString(250, u'0') + QStringLiteral("12345678[]b|0050006[]c")
            << int(WebLinkCommand::Add) << false << QStringLiteral("7[]a|12345678[]b|50006[]c|");
        // Trace: U+1D11E is one character but two UTF-16 units. "xy" plus 126 of them is 2 + 252 =
        // 254 units; a 127th would make 256, past the 255 bound, so the cut stops there rather
        // than splitting a pair.
        QTest::newRow("a field cut between characters")
            << base + QStringLiteral("KEY=Down://1[]xy") + QStringLiteral("\U0001D11E").repeated(200)
            << int(WebLinkCommand::Down) << false
            << QStringLiteral("1[]xy") + QStringLiteral("\U0001D11E").repeated(126) + QStringLiteral("|");
        // The 300-character name and the 256-character album are both cut to 255; the empty third
        // field stays, and the bare item "2" is kept with a "|" added after it.
        QTest::newRow("down, long fields cut")
            << base + QStringLiteral("KEY=Down://1[]") + QString(300, u'n') + QStringLiteral("[]") +
                   QString(256, u'a') + QStringLiteral("[]|2")
            << int(WebLinkCommand::Down) << false
            << QStringLiteral("1[]") + QString(255, u'n') + QStringLiteral("[]") + QString(255, u'a') +
                   QStringLiteral("[]|2|");
        // Unlike the song commands, Love keeps the ids "x" and "0" and adds no trailing "|".
        QTest::newRow("love keeps its items")
            << base + QStringLiteral("KEY=AllLove://x[]a|0[]b") << int(WebLinkCommand::Love) << false
            << QStringLiteral("x[]a|0[]b");
        // Without a colon the word still gives the Add kind, but dropped is set and no items are
        // read.
        QTest::newRow("no colon after the word")
            << base + QStringLiteral("KEY=Add") << int(WebLinkCommand::Add) << true << QString();
        // The word counts only after the scheme and host.
        QTest::newRow("word inside the host")
            << QStringLiteral("http://KEY=Down:x") << int(WebLinkCommand::Down) << true << QString();
    }

    // The kind is compared as an int, the same form the data rows stored it in.
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(bool, dropped);
        QFETCH(QString, items);
        const WebLinkCommand command = WebLinkCommand::parse(text);
        QCOMPARE(int(command.kind), kind);
        QCOMPARE(command.dropped, dropped);
        QCOMPARE(command.items, items);
    }

    // The clicked QUrl goes through linkText first, as a real click would; the id is expected
    // before the "-" and the name after it, keeping its space and "&x" rather than being cut at
    // "&".
    void singerItemAndDecoding()
    {
        const QUrl clicked(QStringLiteral("http://site.example/x/KEY=LoveSinger://601-林晓 雨&x"));
        const WebLinkCommand command = WebLinkCommand::parse(WebLinkCommand::linkText(clicked));
        QCOMPARE(command.singerId, QStringLiteral("601"));
        QCOMPARE(command.singerName, QStringLiteral("林晓 雨&x"));
    }

    // A radio channel's play link: the class id after the last "#fmid=", up to "#KEY=".
    void radioChannel_data()
    {
        // radio says whether parse treats the link as a channel page's play link, found whether a
        // "#fmid=" came before "#KEY=", and fmType the class text between them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("fmType");
        QTest::addColumn<QString>("items");

        // Channel pages sit under /fmclass/; the fragment carries both the class and the command.
        const QString page = QStringLiteral("http://127.0.0.1:8080/fmclass/3.html");
        QTest::newRow("class 12") << page + QStringLiteral("#fmid=12#KEY=JCplayer://1[]a-b|") << true << true
                                  << QStringLiteral("12") << QStringLiteral("1[]a-b|");
        // Two markers, "1" and "7": the expected class is 7, so only the last "#fmid=" counts.
        QTest::newRow("last fmid counts") << page + QStringLiteral("#fmid=1#fmid=7#KEY=AllPlay://1[]a-b|")
                                          << true << true << QStringLiteral("7") << QStringLiteral("1[]a-b|");
        QTest::newRow("no class") << page + QStringLiteral("#KEY=JCplayer://1[]a-b|") << true << false
                                  << QString() << QStringLiteral("1[]a-b|");
        // A "#fmid=" after the command is no class: found stays false, and "#fmid=5" does not
        // reach the items either.
        QTest::newRow("fmid after the items") << page + QStringLiteral("#KEY=JCplayer://1[]a-b|#fmid=5")
                                              << true << false << QString() << QStringLiteral("1[]a-b|");
        // found is true while fmType is empty: found tells that the marker was there, not that a
        // class was given.
        QTest::newRow("empty class") << page + QStringLiteral("#fmid=#KEY=JCplayer://") << true << true
                                     << QString() << QString();
        // The address is not under /fmclass/, so even with "#fmid=3" in it no class is read and
        // radioChannel stays false.
        QTest::newRow("not a channel page")
            << QStringLiteral("http://127.0.0.1:8080/link/KEY=JCplayer://1[]a-b|#fmid=3#KEY=x") << false
            << false << QString() << QStringLiteral("1[]a-b|");
        // Only play commands count as radio plays; Add on a channel page keeps its items but sets
        // neither flag.
        QTest::newRow("add is no radio play") << page + QStringLiteral("#fmid=12#KEY=Add://1[]a-b|") << false
                                              << false << QString() << QStringLiteral("1[]a-b|");
    }

    // The items are compared too, so nothing from the fragment before "#KEY=" may leak into them.
    void radioChannel()
    {
        QFETCH(QString, text);
        QFETCH(bool, radio);
        QFETCH(bool, found);
        QFETCH(QString, fmType);
        QFETCH(QString, items);
        const WebLinkCommand command = WebLinkCommand::parse(text);
        QCOMPARE(command.radioChannel, radio);
        QCOMPARE(command.fmTypeFound, found);
        QCOMPARE(command.fmType, fmType);
        QCOMPARE(command.items, items);
    }

    // A page's link as it is clicked: percent-encoded items and a channel page's address.
    void clickedLinks()
    {
        // The fake service's pages encode the items; the commands read them decoded.
        const QUrl add(QStringLiteral("http://127.0.0.1:8080/link/KEY=AllAdd://") +
                       QString::fromLatin1(QUrl::toPercentEncoding(
                           QStringLiteral("50001[]林晓雨 - 晨光[]Live: 1/2|50002[]周 - 远方 100%|"))));
        // Trace: toPercentEncoding escapes "[]", "|", ":", "/", "%" and the spaces; after linkText
        // and parse the items are decoded and sanitised, so "Live: 1/2" ends as "Live_ 1_2", while
        // "100%" keeps its percent sign, decoded once only.
        QCOMPARE(WebLinkCommand::parse(WebLinkCommand::linkText(add)).items,
                 QStringLiteral("50001[]林晓雨 - 晨光[]Live_ 1_2|50002[]周 - 远方 100%|"));

        // The query "?x=1" comes before the fragment; the channel is still recognised and its
        // class read from the fragment.
        const QUrl radio(
            QStringLiteral("http://127.0.0.1:8080/fmclass/3.html?x=1#fmid=3#KEY=JCplayer://1[]a-b|"));
        const WebLinkCommand command = WebLinkCommand::parse(WebLinkCommand::linkText(radio));
        QVERIFY(command.radioChannel);
        QCOMPARE(command.fmType, QStringLiteral("3"));
        QCOMPARE(command.items, QStringLiteral("1[]a-b|"));
        // The expected page address drops both the query and the fragment and ends at "/3.html".
        QCOMPARE(WebLinkCommand::channelPageAddress(radio),
                 QStringLiteral("http://127.0.0.1:8080/fmclass/3.html"));
    }

    // What each command puts over the window, for a member and without one: what a page's word
    // may not ask without the user's click.
    void boxes_data()
    {
        // loggedOut and loggedIn hold the box kinds boxes(false) and boxes(true) are expected to
        // return.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("loggedOut");
        QTest::addColumn<int>("loggedIn");

        constexpr int none = WebLinkCommand::NoBox;
        constexpr int opens = WebLinkCommand::OpensABox;
        constexpr int answers = WebLinkCommand::AnswersWithABox;
        QTest::newRow("page") << QStringLiteral("http://site.example/bang/1.html") << none << none;
        QTest::newRow("play") << QStringLiteral("KEY=JCplayer://1[]a-b|") << none << none;
        QTest::newRow("add") << QStringLiteral("KEY=AllAdd://1[]a-b|") << none << none;
        QTest::newRow("download") << QStringLiteral("KEY=Down://1[]a-b|") << none << none;
        QTest::newRow("favourite songs: the login, the chooser of lists")
            << QStringLiteral("KEY=AllLove://1[]a-b|") << opens << opens;
        QTest::newRow("favourite songs, no colon: dropped") << QStringLiteral("KEY=Love") << none << none;
        // Logged out, the singer command opens the login box; logged in, it sends its request and
        // the service's answer is shown.
        QTest::newRow("favourite singer: the login, the service's answer")
            << QStringLiteral("KEY=LoveSinger://601-a") << opens << answers;
        // A dropped LoveSinger still opens the login for a guest, unlike the dropped Love row
        // above, which opens nothing either way.
        QTest::newRow("favourite singer, no colon: the login, then nothing")
            << QStringLiteral("KEY=LoveSinger") << opens << none;
    }

    void boxes()
    {
        QFETCH(QString, command);
        QFETCH(int, loggedOut);
        QFETCH(int, loggedIn);
        // Full addresses are used as they are; a bare command is put after the same base path as
        // in parse_data.
        const QString text = command.startsWith(QLatin1String("http"))
                                 ? command
                                 : QStringLiteral("http://site.example/ZiDingYiSHouCang/") + command;
        const WebLinkCommand parsed = WebLinkCommand::parse(text);
        // boxes takes whether a member is logged in; both answers come from the one parsed
        // command.
        QCOMPARE(int(parsed.boxes(false)), loggedOut);
        QCOMPARE(int(parsed.boxes(true)), loggedIn);
    }

    // Where a page link goes. Only web addresses are opened, whatever they mention.
    void route_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("route");

        const QString site = QStringLiteral("http://site.example:81");
        // Only the singers page on the given service host, port 81 included, goes to the singers
        // tab; the same path on another host gets a new drawer page.
        QTest::newRow("singers") << site + QStringLiteral("/Singer/geshou.html")
                                 << int(WebLinkCommand::SingersTab);
        QTest::newRow("singers, other host") << QStringLiteral("http://other.example/Singer/geshou.html")
                                             << int(WebLinkCommand::NewDrawerPage);
        // A letter page such as alllet_b is expected to give the singers tab with a load, not the
        // plain tab.
        QTest::newRow("singers by letter")
            << site + QStringLiteral("/Singer/alllet_b.html") << int(WebLinkCommand::SingersTabLoad);
        // Topic 1.html is the topics tab itself; topic 2.html on the same host opens a new drawer
        // page.
        QTest::newRow("topics") << site + QStringLiteral("/zhuanti/zhuanti/1.html")
                                << int(WebLinkCommand::TopicsTab);
        QTest::newRow("topic page") << site + QStringLiteral("/zhuanti/zhuanti/2.html")
                                    << int(WebLinkCommand::NewDrawerPage);
        // The singer path matches in any case and on any host.
        QTest::newRow("singer tab, any case")
            << QStringLiteral("http://x.example/SINGER_INDEX/601.html") << int(WebLinkCommand::SingerPageTab);
        QTest::newRow("singer similar") << QStringLiteral("http://x.example/singer_similar/601.html")
                                        << int(WebLinkCommand::SingerPageTab);
        // Charts, searches and albums reuse the drawer's first page, whatever their host or scheme
        // among http and https.
        QTest::newRow("chart") << QStringLiteral("http://x.example/Bang/3.html")
                               << int(WebLinkCommand::FirstDrawerPage);
        QTest::newRow("search") << QStringLiteral("https://x.example/search.aspx?keyword=a")
                                << int(WebLinkCommand::FirstDrawerPage);
        QTest::newRow("album") << QStringLiteral("http://x.example/album_info/9.html")
                               << int(WebLinkCommand::FirstDrawerPage);
        QTest::newRow("other page") << QStringLiteral("http://x.example/fenlei.html")
                                    << int(WebLinkCommand::NewDrawerPage);
        // Schemes other than web ones are refused even when their text names a service page, as
        // the two script rows show.
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << int(WebLinkCommand::Refused);
        QTest::newRow("script naming a chart")
            << QStringLiteral("javascript:open('http://x.example/bang/1.html')")
            << int(WebLinkCommand::Refused);
        QTest::newRow("script naming the singers page")
            << QStringLiteral("javascript:'") + site + QStringLiteral("/Singer/alllet'")
            << int(WebLinkCommand::Refused);
        QTest::newRow("foreign scheme")
            << QStringLiteral("tencent://message/?uin=1") << int(WebLinkCommand::Refused);
        // An empty link is refused rather than read as a page.
        QTest::newRow("empty") << QString() << int(WebLinkCommand::Refused);
    }

    void route()
    {
        QFETCH(QString, text);
        QFETCH(int, route);
        // The base has port 81, the same as site in route_data, which the singers rows rely on.
        QCOMPARE(int(WebLinkCommand::route(text, QStringLiteral("http://site.example:81"))), route);
    }

    void songItems_data()
    {
        QTest::addColumn<QString>("items");
        // Each cut song is written as "id/singer/title"; idText is the ids joined with commas.
        QTest::addColumn<QStringList>("songs"); // "id/singer/title"
        QTest::addColumn<QString>("idText");

        // The third item repeats the first: songs keep both copies, but idText names 5 once.
        QTest::newRow("duplicates kept, ids once")
            << QStringLiteral("5[]甲 - 一|6[]乙-二|5[]甲 - 一|")
            << QStringList{QStringLiteral("5/甲/一"), QStringLiteral("6/乙/二"), QStringLiteral("5/甲/一")}
            << QStringLiteral("5,6");
        QTest::newRow("whole ids") << QStringLiteral("312[]a-b|12[]c-d|")
                                   << QStringList{QStringLiteral("312/a/b"), QStringLiteral("12/c/d")}
                                   << QStringLiteral("312,12");
        // Trace: the leading "|" and "||" give empty items, which are skipped; "7[]独唱" has no
        // dash, so the singer is empty; "a - b-c" splits at its first dash into "a" and "b-c",
        // trimmed, and the album is not part of the song.
        QTest::newRow("no dash, first dash, empty items")
            << QStringLiteral("|7[]独唱||8[]a - b-c[]album|")
            << QStringList{QStringLiteral("7//独唱"), QStringLiteral("8/a/b-c")} << QStringLiteral("7,8");
        // Empty text gives no songs and an empty idText.
        QTest::newRow("empty") << QString() << QStringList() << QString();
    }

    void songItems()
    {
        QFETCH(QString, items);
        QFETCH(QStringList, songs);
        QFETCH(QString, idText);
        // Only mid, gsname and mname of each song are compared.
        const SongItems cut = g_cutSongItems(items);
        QStringList got;
        for (const _tag_favsonginfo_ &song : cut.songs)
            got << song.mid + QLatin1Char('/') + song.gsname + QLatin1Char('/') + song.mname;
        QCOMPARE(got, songs);
        QCOMPARE(cut.idText, idText);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so nothing here may need widgets.
QTEST_GUILESS_MAIN(tst_WebLinkCommand)
#include "tst_weblinkcommand.moc"
