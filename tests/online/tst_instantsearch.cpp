// The instant-search pop-up: local matching by text and pinyin over the four sources, the online
// request (one per change, encoded keyword, stale and dropped answers, tickets freed), the
// answer's limits and field forms, pictures, the window's size, keyword highlighting, hover and
// click, and pictures of the pop-up with both groups for the eye.
#include "FakeDemoCatalogue.h"
#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "WindowScreenshots.h"
#include "online/WgtInstantSearch.h"
#include "services/client/ServiceClient.h"
#include "services/net/httpRequestHandler.h"
#include "shell/kvrPixmap.h"

#include <QCursor>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <list>

namespace {

using Source = InstantSearchSource;

// The player's lists as the main window hands them over, and what the pop-up asked of it.
class SongsHost : public InstantSearchHost
{
public:
    // One entry of the host's lists: where it sits (source, then outer and inner index) and the
    // two texts the pop-up matches and shows as "title - singer".
    struct Song
    {
        Source source;
        // The outer and inner indexes come back unchanged in locateSong, so the expected call
        // "locate 列表 0 1 …" in hoverAndClick names the Love Song entry by its place.
        int outer;
        int inner;
        QString title;
        QString singer;
    };
    std::list<Song> songs; // stable addresses: they are the records
    // Read only by visitSongs: when false, FavList entries are never visited, which is how the
    // logged-out row of localSearch loses its second "zjl" hit.
    bool loggedIn = true;
    QStringList calls;

    void add(Source source, int outer, int inner, const QString &title, const QString &singer)
    {
        songs.push_back(Song{source, outer, inner, title, singer});
    }
    // Hands over every entry in insertion order with its own address as the record. The title is
    // passed on each visit, so a title edited in place after prepare() is what the next search
    // sees, as renamedSongIsMatchedByItsNewTitle checks.
    void visitSongs(InstantSearchVisitor &visitor) override
    {
        for (const Song &s : songs) {
            // FavList entries only while logged in; every other source is visited whatever the
            // login state.
            if (s.source != Source::FavList || loggedIn)
                visitor.song(s.source, s.outer, s.inner, &s, s.title, s.singer);
        }
    }
    // Records the word the pop-up passes, the position and the shown text as one line.
    void locateSong(const QString &word, int outer, int inner, const QString &text) override
    {
        calls << QStringLiteral("locate %1 %2 %3 %4").arg(word).arg(outer).arg(inner).arg(text);
    }
    // The item string is recorded verbatim, so the test sees exactly what the pop-up builds from
    // an online song.
    void playOnlineSong(const QString &item) override { calls << QStringLiteral("play ") + item; }
    void openPage(const QString &url) override { calls << QStringLiteral("open ") + url; }
};

// The fixture lists: the same song in the play list and a folder, a Latin title, a title whose
// initials are "zjl", a song list only seen while logged in (its singer's initials are "zjl"
// too), and a title with markup characters.
void fillLists(SongsHost &host)
{
    // This entry and Folder 2 0 share title and singer, so a search hitting both gives two hits
    // but one display line.
    host.add(Source::PlayList, 0, 0, QStringLiteral("春天"), QStringLiteral("合唱团"));
    host.add(Source::PlayList, 0, 1, QStringLiteral("Love Song"), QStringLiteral("合唱团"));
    host.add(Source::PlayList, 0, 2, QStringLiteral("走进来"), QStringLiteral("林晓雨"));
    // Only visited while logged in; its singer's initials give the second "zjl" hit.
    host.add(Source::FavList, 1, 3, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    host.add(Source::Folder, 2, 0, QStringLiteral("春天"), QStringLiteral("合唱团"));
    // Markup characters in a title must be matched and shown as text, not as tags.
    host.add(Source::Folder, 2, 1, QStringLiteral("a<b>&c"), QStringLiteral("Tom"));
    // Shares outer index 0 with the play list; only the source tells the two apart in a packed
    // hit.
    host.add(Source::Download, 0, 4, QStringLiteral("小雨"), QStringLiteral("林晓雨"));
}

// Builds an expected hit with the pop-up's own pack, so the tests compare hits without depending
// on their encoded form.
QString hit(const QString &text, int outer, int inner, Source source)
{
    return InstantSearchMatcher::pack(text, outer, inner, source);
}

// Builds an online answer: song i has mid i and the name prefix followed by i, so songsXml(1, 0,
// 0, "ab") gives one song named "ab0". Ids are plain text and names are in CDATA, the forms
// answerLimitsAndForms shows the pop-up reads.
QByteArray songsXml(int songs, int singers, int albums, const QString &prefix = QStringLiteral("s"))
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><kvr><songs>");
    for (int i = 0; i < songs; ++i)
        xml +=
            QStringLiteral("<song><mid>%1</mid><mname><![CDATA[%2]]></mname><gsname><![CDATA[歌手]]></gsname>"
                           "</song>")
                .arg(i)
                .arg(prefix + QString::number(i));
    xml += QStringLiteral("</songs><singers>");
    for (int i = 0; i < singers; ++i)
        xml += QStringLiteral(
                   "<singer><gsid>%1</gsid><gsname><![CDATA[歌手%1]]></gsname><gsurl><![CDATA[http://s/"
                   "g%1]]></gsurl><pic><![CDATA[]]></pic></singer>")
                   .arg(i);
    xml += QStringLiteral("</singers><albums>");
    for (int i = 0; i < albums; ++i)
        xml += QStringLiteral(
                   "<album><diyid>%1</diyid><name><![CDATA[专辑%1]]></name><gsname><![CDATA[歌手]]>"
                   "</gsname><albumurl><![CDATA[http://s/a%1]]></albumurl><pic><![CDATA[]]></pic></album>")
                   .arg(i);
    return (xml + QStringLiteral("</albums></kvr>")).toUtf8();
}

// The logical point is scaled by the grab's device pixel ratio, so at ratio 2 the point (245, 68)
// is read at (490, 136).
QColor pixelAt(QWidget &w, const QPoint &at)
{
    const QImage image = w.grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
}

// Puts the pointer over a point of the pop-up and lets it repaint, as a mouse move does.
void hover(WgtInstantSearch &popup, const QPoint &at)
{
    // Both the real cursor and a synthetic move are set; repaint() then paints the hover at once,
    // before the pixel is read.
    QCursor::setPos(popup.mapToGlobal(at));
    QTest::mouseMove(&popup, at);
    popup.repaint();
}

} // namespace

class TestInstantSearch : public QObject
{
    Q_OBJECT

    FakeWebService m_fake;
    // One client for the whole run, published through g_phttpHandler; cleanupTestCase clears the
    // global before the client is destroyed.
    std::unique_ptr<httpRequestHandler> m_client;

    // The answers reach the pop-up as the main window connects them.
    void wire(WgtInstantSearch &popup)
    {
        // With the pop-up as receiver, the connection ends when each test's local pop-up is
        // destroyed, so an answer never reaches the pop-up of an earlier test.
        connect(m_client.get(), &httpRequestHandler::signalCommon1, &popup,
                &WgtInstantSearch::searchNetResponse);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(WindowScreenshots::dressApplication());
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        m_client = std::make_unique<ServiceClient>();
        g_phttpHandler = m_client.get();
    }
    void cleanupTestCase()
    {
        g_phttpHandler = nullptr;
        m_client.reset();
    }
    void init()
    {
        // Several tests install handlers and faults on the fake service, so each test starts from
        // its defaults; the cursor is parked at the corner so no hover carries over.
        QVERIFY(m_fake.restoreDefaults());
        QCursor::setPos(0, 0);
    }

    void pinyin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("initials");
        // Each row gives the full pinyin and the initials; characters that are not Chinese pass
        // through lower-cased, as the next row shows.
        QTest::newRow("title and singer") << "春天 - 合唱团"
                                          << "chuntian - hechangtuan"
                                          << "ct - hct";
        QTest::newRow("latin lower-cased") << "Love 2"
                                           << "love 2"
                                           << "love 2";
        // A GB2312 symbol has no syllable; a character outside GB2312 gives nothing, and none of
        // its four GB18030 bytes is taken for an ASCII digit.
        QTest::newRow("symbol") << "晴！"
                                << "qing"
                                << "q?";
        QTest::newRow("outside gb2312") << QString::fromUtf8("a\xF0\xA0\x80\x80"
                                                             "b")
                                        << "ab"
                                        << "ab";
        // Blanks survive in the full pinyin but give an empty string of initials.
        QTest::newRow("blanks") << "  "
                                << "  "
                                << "";
    }
    void pinyin()
    {
        QFETCH(QString, text);
        QFETCH(QString, full);
        QFETCH(QString, initials);
        QCOMPARE(InstantSearchMatcher::fullPinyin(text), full);
        QCOMPARE(InstantSearchMatcher::initials(text), initials);
    }

    void localSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QStringList>("hits");
        QTest::addColumn<QStringList>("display");

        // The expected display texts are "title - singer", the same form the pop-up shows and
        // locateSong receives.
        const QString spring = QStringLiteral("春天 - 合唱团");
        const QString love = QStringLiteral("Love Song - 合唱团");
        const QString walk = QStringLiteral("走进来 - 林晓雨");
        const QString sunny = QStringLiteral("晴天 - 周杰伦");
        // Two hits, one per source, but displayTexts folds the identical text into a single line.
        QTest::newRow("full pinyin, the same song twice shows once")
            << "chun" << true
            << QStringList{hit(spring, 0, 0, Source::PlayList), hit(spring, 2, 0, Source::Folder)}
            << QStringList{spring};
        // "hct" matches the singer's initials for three entries; the repeated spring text
        // collapses again, leaving two lines in the order of the hits.
        QTest::newRow("singer initials")
            << "hct" << true
            << QStringList{hit(spring, 0, 0, Source::PlayList), hit(love, 0, 1, Source::PlayList),
                           hit(spring, 2, 0, Source::Folder)}
            << QStringList{spring, love};
        QTest::newRow("title initials zjl, and a singer's")
            << "zjl" << true
            << QStringList{hit(walk, 0, 2, Source::PlayList), hit(sunny, 1, 3, Source::FavList)}
            << QStringList{walk, sunny};
        // The same query logged out: the FavList entry is never visited, so only the play-list hit
        // remains.
        QTest::newRow("song lists only when logged in")
            << "zjl" << false << QStringList{hit(walk, 0, 2, Source::PlayList)} << QStringList{walk};
        for (const char *typed : {"Love", "love", "LOVE"})
            QTest::addRow("letter case %s", typed)
                << typed << true << QStringList{hit(love, 0, 1, Source::PlayList)} << QStringList{love};
        // The keyword is kept trimmed, and the trimmed text matches the title directly, without
        // pinyin.
        QTest::newRow("text as typed, trimmed")
            << "  小雨 " << true << QStringList{hit(QStringLiteral("小雨 - 林晓雨"), 0, 4, Source::Download)}
            << QStringList{QStringLiteral("小雨 - 林晓雨")};
        // No hit at all, so the pop-up stays hidden.
        QTest::newRow("nothing") << "xyz" << true << QStringList() << QStringList();
    }
    void localSearch()
    {
        QFETCH(QString, text);
        QFETCH(bool, loggedIn);
        QFETCH(QStringList, hits);
        QFETCH(QStringList, display);

        SongsHost host;
        fillLists(host);
        host.loggedIn = loggedIn;
        WgtInstantSearch popup;
        popup.setHost(&host);
        popup.search(text);
        QCOMPARE(popup.localHits(), hits);
        QCOMPARE(popup.displayTexts(), display);
        // Without an online answer, visibility follows the local hits alone.
        QCOMPARE(popup.isVisible(), !hits.isEmpty());
        QCOMPARE(popup.keyword(), text.trimmed());
    }

    void blanksFindEverything()
    {
        SongsHost host;
        fillLists(host);
        WgtInstantSearch popup;
        popup.setHost(&host);
        popup.search(QStringLiteral("   "));
        // A blank keyword matches all seven entries; the two spring entries share one text, so six
        // lines.
        QCOMPARE(popup.localHits().size(), 7);
        QCOMPARE(popup.displayTexts().size(), 6);
        // At most five rows: 34 + 5 x 23.
        QCOMPARE(popup.height(), 149);
        // The width is fixed; windowSizes expects the same 262 at other heights.
        QCOMPARE(popup.width(), 262);
    }

    void renamedSongIsMatchedByItsNewTitle()
    {
        SongsHost host;
        host.add(Source::PlayList, 0, 0, QStringLiteral("春天"), QStringLiteral("合唱团"));
        WgtInstantSearch popup;
        popup.setHost(&host);
        // prepare() runs before the rename, so the matcher cannot keep the titles it saw then; the
        // search must read the new one.
        popup.prepare();
        host.songs.front().title = QStringLiteral("夏天");
        popup.search(QStringLiteral("xt"));
        QCOMPARE(popup.displayTexts(), QStringList{QStringLiteral("夏天 - 合唱团")});
        popup.search(QStringLiteral("chun"));
        // The old title's pinyin no longer matches, and with no hits the pop-up hides.
        QVERIFY(popup.localHits().isEmpty());
        QVERIFY(!popup.isVisible());
    }

    void highlight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("markup");
        const QString orange = QStringLiteral("<font color=\"#ffaa00\">");
        const QString grey = QStringLiteral("<font color=\"#646464\">");
        // Each occurrence gets its own font tag; whatever follows the last match, here nothing,
        // still sits in a grey tag that closes the markup.
        QTest::newRow("every match kept") << "abcab"
                                          << "ab" << orange + "ab</font>c" + orange + "ab" + grey + "</font>";
        // Case is ignored in matching and the whole text comes back lower-cased, so "SO" marks
        // "so" in "song"; text before the first match carries no tag.
        QTest::newRow("lower case, rest grey") << "Love Song - choir"
                                               << "SO"
                                               << "love " + orange + "so" + grey + "ng - choir</font>";
        // A text that matches only by pinyin comes back unmarked: there is no span of the keyword
        // to colour.
        QTest::newRow("pinyin match shows none") << "春天"
                                                 << "ct"
                                                 << "春天";
        // Escaping happens around the tags: <, > and & become entities while the inserted font
        // tags stay live markup.
        QTest::newRow("markup is text")
            << "A<b>&B"
            << "b"
            << "a&lt;" + orange + "b</font>&gt;&amp;" + orange + "b" + grey + "</font>";
        // An empty keyword marks nothing but the text is still escaped and lower-cased.
        QTest::newRow("empty keyword") << "a<b"
                                       << ""
                                       << "a&lt;b";
        QTest::newRow("empty text") << ""
                                    << "a"
                                    << "";
    }
    void highlight()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(QString, markup);
        QCOMPARE(WgtInstantSearch::getGaoLiangStr(text, keyword), markup);
    }

    void answerLimitsAndForms()
    {
        WgtInstantSearch popup;
        // Seven songs, three singers and three albums are cut to five, two and two.
        QVERIFY(popup.loadXml(QString::fromUtf8(songsXml(7, 3, 3))));
        QCOMPARE(popup.songCount(), 5);
        QCOMPARE(popup.singerCount(), 2);
        QCOMPARE(popup.albumCount(), 2);
        QCOMPARE(popup.songSlot(4).mname, QStringLiteral("s4"));
        // No local hits: 33 + (1 + 5 x 23) + (1 + 2 x 46) + (1 + 2 x 46).
        QCOMPARE(popup.height(), 335);

        // An id in CDATA and a name as plain text are not read; a missing field is empty, not the
        // previous answer's.
        QVERIFY(popup.loadXml(QStringLiteral("<kvr><songs><song><mid><![CDATA[9]]></mid><mname>plain</mname>"
                                             "</song><song><mid>8</mid></song></songs></kvr>")));
        // Both song elements count even though the first yields no readable field.
        QCOMPARE(popup.songCount(), 2);
        QCOMPARE(popup.songSlot(0).mid, QString());
        QCOMPARE(popup.songSlot(0).mname, QString());
        QCOMPARE(popup.songSlot(1).mid, QStringLiteral("8"));
        QCOMPARE(popup.songSlot(1).mname, QString());

        // Unbalanced XML and an answer with no group are both refused; after these refusals no
        // song is held.
        QVERIFY(!popup.loadXml(QStringLiteral("<kvr><songs></kvr>")));
        QVERIFY(!popup.loadXml(QStringLiteral("<kvr/>")));
        QCOMPARE(popup.songCount(), 0);
    }

    void pictures()
    {
        // The picture addresses point at the fake image host, whose default answers here are
        // pictures.
        const QString image = m_fake.baseUrl(FakeHost::Image);
        const auto singer = [](const QString &id, const QString &pic) {
            return QStringLiteral(
                       "<singer><gsid>%1</gsid><gsname><![CDATA[歌手%1]]></gsname><pic><![CDATA[%2]]>"
                       "</pic></singer>")
                .arg(id, pic);
        };
        WgtInstantSearch popup;
        QVERIFY(popup.loadXml(QStringLiteral("<kvr><singers>") + singer("1", image + "/pic/gstx/1/1.JPG") +
                              singer("2", image + "/pic/gstx/1/2.bmp") + QStringLiteral("</singers></kvr>")));
        // The extension test ignores case; another kind of file is not fetched.
        QCOMPARE(popup.pictureRequestsInFlight(), 1);
        // The jpg request ends with a picture in its slot; the bmp slot was never asked for and
        // stays empty.
        QTRY_COMPARE_WITH_TIMEOUT(popup.pictureRequestsInFlight(), 0, kHangMs);
        QVERIFY(!popup.singerSlot(0).picture.isNull());
        QVERIFY(popup.singerSlot(1).picture.isNull());

        // A body that is no picture leaves the slot without one; pages on other schemes are
        // never fetched.
        m_fake.setAnswer(FakeHost::Image, QStringLiteral("/pic/gstx/*"), FakeAnswer::text("not a picture"));
        QVERIFY(popup.loadXml(QStringLiteral("<kvr><singers>") + singer("1", image + "/pic/gstx/1/1.jpg") +
                              singer("2", QStringLiteral("file:///tmp/x.png")) +
                              QStringLiteral("</singers></kvr>")));
        // Only the http jpg is requested; the file address is not counted at all.
        QCOMPARE(popup.pictureRequestsInFlight(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(popup.pictureRequestsInFlight(), 0, kHangMs);
        QVERIFY(popup.singerSlot(0).picture.isNull());
    }

    // Picture answers that never end, typed letter by letter: a newer keyword's answer ends the
    // pictures of the one before, each picture ends at the client's bound for a picture, and what
    // the pop-up holds of them stays within that bound for the four pictures of one answer.
    void endlessPicturesStayBounded()
    {
        const QString image = m_fake.baseUrl(FakeHost::Image);
        // Ids and picture paths carry the keyword, so keyword "qi" asks for qis0, qis1, qia0 and
        // qia1. Each keyword therefore needs four fresh pictures, and a picture asked for twice
        // shows up as a count above one.
        m_fake.setHandler(
            FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diySearch"),
            [image](const FakeRequest &r) {
                const QString k = r.query().queryItemValue(QStringLiteral("k"));
                QString xml = QStringLiteral("<kvr><singers>");
                for (int i = 0; i < 2; ++i)
                    xml += QStringLiteral("<singer><gsid>%1s%2</gsid><gsname><![CDATA[g]]></gsname>"
                                          "<pic><![CDATA[%3/pic/endless/%1s%2.jpg]]></pic></singer>")
                               .arg(k)
                               .arg(i)
                               .arg(image);
                xml += QStringLiteral("</singers><albums>");
                for (int i = 0; i < 2; ++i)
                    xml += QStringLiteral("<album><diyid>%1a%2</diyid><name><![CDATA[a]]></name>"
                                          "<pic><![CDATA[%3/pic/endless/%1a%2.jpg]]></pic></album>")
                               .arg(k)
                               .arg(i)
                               .arg(image);
                return FakeAnswer::xml((xml + QStringLiteral("</albums></kvr>")).toUtf8());
            });
        // Every path under /pic/endless/ is answered by a body that never ends.
        m_fake.setFault(FakeHost::Image, QStringLiteral("/pic/endless/*"), FakeFault::endless());
        WgtInstantSearch popup;
        wire(popup);
        // Four pictures at their bound, and what arrives before a piece is looked at.
        const qint64 bound = 4 * (httpRequestHandler::kMaxPictureBytes + 4 * httpRequestHandler::kPieceBytes);
        qint64 most = 0;
        // Samples the bytes held every 5 ms during the whole typing and keeps the peak, so a short
        // spike between checks is still caught.
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] { most = qMax(most, popup.pictureBytesHeld()); });
        sampler.start(5);
        const QString typed = QStringLiteral("qingtian");
        // One search per prefix, "q", "qi" and so on up to "qingtian", each waiting until its
        // answer is in before the next is typed.
        for (qsizetype i = 1; i <= typed.size(); ++i) {
            popup.search(typed.left(i));
            QTRY_COMPARE_WITH_TIMEOUT(popup.ticketsInFlight(), 0, kHangMs);
            // After each answer at most one answer's four pictures may still be pending: those of
            // the keyword before have been ended.
            QVERIFY2(popup.pictureRequestsInFlight() <= 4,
                     qPrintable(QString::number(popup.pictureRequestsInFlight())));
            QVERIFY2(most <= bound, qPrintable(QString::number(most)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(popup.pictureRequestsInFlight(), 0, kHangMs);
        QVERIFY2(most <= bound, qPrintable(QString::number(most)));
        // Once every picture request has ended, the pop-up holds no bytes of them.
        QCOMPARE(popup.pictureBytesHeld(), 0);
        // A body that never ended is no picture.
        QVERIFY(popup.singerSlot(0).picture.isNull());
        QVERIFY(popup.albumSlot(1).picture.isNull());
        // No picture is asked for twice. The service saw endless pictures; on a loaded machine the
        // last ones may meet the client's deadline before they reach it, so not every one.
        QHash<QString, int> asked;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Image)) {
            if (request.path().startsWith(QStringLiteral("/pic/endless/")))
                ++asked[request.path()];
        }
        QVERIFY(!asked.isEmpty());
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }

    void everyChangeAsksAtOnce()
    {
        WgtInstantSearch popup;
        wire(popup);
        const QStringList typed = {QStringLiteral("a"), QStringLiteral("a&"), QStringLiteral("a&b#c+d 晴")};
        // Three searches in a row without waiting: each change sends its own request instead of
        // waiting for the one before.
        for (const QString &text : typed)
            popup.search(text);
        QVERIFY(m_fake.waitForRequests(int(typed.size())));
        QTRY_COMPARE_WITH_TIMEOUT(popup.ticketsInFlight(), 0, kHangMs);
        // The requests travel side by side, so the service may log them in any order.
        QStringList asked;
        QList<QByteArray> targets;
        for (const FakeRequest &r : m_fake.requests(FakeHost::Service)) {
            asked << r.query().queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded);
            targets << r.target;
        }
        asked.sort();
        QCOMPARE(asked, typed);
        // The raw target shows the encoding: &, #, + and the space are percent-escaped and the
        // Chinese character goes as escaped UTF-8, so the keyword cannot split the query.
        QVERIFY(targets.contains("/do/apiHandler.ashx?t=diySearch&k=a%26b%23c%2Bd%20%E6%99%B4"));
    }

    // Each answer names its keyword in its song; the held answers go out only once every other
    // has arrived.
    void onlyTheCurrentKeywordsAnswerShows_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("held");
        const QStringList abc = {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")};
        QTest::newRow("earlier answers last")
            << abc << QStringList{QStringLiteral("a"), QStringLiteral("ab")};
        QTest::newRow("newest answer last") << abc << QStringList{QStringLiteral("abc")};
        QTest::newRow("back to an earlier keyword")
            << QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("a")}
            << QStringList{QStringLiteral("ab")};
    }
    void onlyTheCurrentKeywordsAnswerShows()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, held);
        // Each answer's one song is named after its keyword plus "0", e.g. "ab0".
        m_fake.setHandler(
            FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diySearch"), [](const FakeRequest &r) {
                return FakeAnswer::xml(songsXml(1, 0, 0, r.query().queryItemValue(QStringLiteral("k"))));
            });
        // A stalled keyword's answer is held back until releaseStalls, so the others arrive first.
        for (const QString &keyword : held)
            m_fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diySearch&k=") + keyword,
                            FakeFault::stall());
        WgtInstantSearch popup;
        wire(popup);
        // What the pop-up shows once each answer is through.
        QStringList shown;
        connect(m_client.get(), &httpRequestHandler::signalCommon1, &popup,
                [&popup, &shown] { shown << (popup.songCount() > 0 ? popup.songSlot(0).mname : QString()); });
        for (const QString &text : typed)
            popup.search(text);
        QVERIFY(m_fake.waitForRequests(int(typed.size())));
        // Held answers still count as tickets in flight; every other has been answered.
        QTRY_COMPARE_WITH_TIMEOUT(popup.ticketsInFlight(), int(held.size()), kHangMs);
        const QString newest = typed.last() + QStringLiteral("0");
        m_fake.releaseStalls();
        QTRY_COMPARE_WITH_TIMEOUT(popup.ticketsInFlight(), 0, kHangMs);
        QCOMPARE(shown.size(), typed.size());
        // Every answer that came through left either nothing or the newest keyword's song on show:
        // a stale answer never fills the pop-up, not even for a moment.
        for (const QString &songs : std::as_const(shown))
            QVERIFY2(songs.isEmpty() || songs == newest, qPrintable(shown.join(QLatin1Char(','))));
        QCOMPARE(popup.songCount(), 1);
        QCOMPARE(popup.songSlot(0).mname, newest);
        QVERIFY(popup.isVisible());
    }

    void droppedAnswersFreeTheirTickets_data()
    {
        QTest::addColumn<bool>("returnPressed");
        QTest::addColumn<bool>("fails");
        QTest::newRow("after Enter") << true << false;
        QTest::newRow("failed request") << false << true;
    }
    void droppedAnswersFreeTheirTickets()
    {
        QFETCH(bool, returnPressed);
        QFETCH(bool, fails);
        if (fails)
            m_fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diySearch"),
                            FakeFault::errorStatus(500));
        WgtInstantSearch popup;
        wire(popup);
        // With Enter pressed the answer is dropped; in the other row the request fails with 500.
        // Either way its ticket must be released and nothing shown.
        popup.setReturnPressed(returnPressed);
        popup.search(QStringLiteral("晴"));
        QVERIFY(m_fake.waitForRequests(1));
        QTRY_COMPARE_WITH_TIMEOUT(popup.ticketsInFlight(), 0, kHangMs);
        QCOMPARE(popup.songCount(), 0);
        QVERIFY(!popup.isVisible());
    }

    void defaultFixtureAnswerFills()
    {
        WgtInstantSearch popup;
        wire(popup);
        popup.search(QStringLiteral("晴"));
        QTRY_COMPARE_WITH_TIMEOUT(popup.songCount(), 1, kHangMs);
        // The fake service's default answer for this keyword has one song, one singer and one
        // album, each with a picture.
        QCOMPARE(popup.songSlot(0).mname, QStringLiteral("晴天"));
        QCOMPARE(popup.singerCount(), 1);
        QCOMPARE(popup.albumCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!popup.singerSlot(0).picture.isNull(), kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(!popup.albumSlot(0).picture.isNull(), kHangMs);
        QVERIFY(popup.isVisible());
    }

    void demoCatalogueAnswers()
    {
        FakeDemoCatalogue demo;
        QVERIFY2(demo.load(), qPrintable(demo.errorString()));
        WgtInstantSearch popup;
        // 林晓雨 sings three songs on one album.
        QVERIFY(popup.loadXml(QString::fromUtf8(demo.searchAnswer(QStringLiteral("林晓雨")))));
        QCOMPARE(popup.songCount(), 3);
        QCOMPARE(popup.singerCount(), 1);
        QCOMPARE(popup.albumCount(), 1);
        QCOMPARE(popup.albumSlot(0).name, QStringLiteral("晨光"));
        // The answer for an empty keyword is refused.
        QVERIFY(!popup.loadXml(QString::fromUtf8(demo.searchAnswer(QString()))));
    }

    void windowSizes()
    {
        SongsHost host;
        host.add(Source::PlayList, 0, 0, QStringLiteral("春天"), QStringLiteral("合唱团"));
        WgtInstantSearch popup;
        popup.setHost(&host);
        popup.search(QStringLiteral("chun"));
        // One local row and no online answer: 34 + 23 = 57.
        QCOMPARE(popup.size(), QSize(262, 57));

        host.add(Source::PlayList, 0, 1, QStringLiteral("春风"), QStringLiteral("合唱团"));
        host.add(Source::PlayList, 0, 2, QStringLiteral("春雨"), QStringLiteral("合唱团"));
        popup.search(QStringLiteral("chun"));
        QVERIFY(popup.loadXml(QString::fromUtf8(songsXml(5, 2, 2))));
        // Three local rows plus a full online answer: 34 + 3 x 23 + 33 + (1 + 5 x 23) + (1 + 2 x
        // 46) + (1 + 2 x 46) = 438.
        QCOMPARE(popup.size(), QSize(262, 438));
    }

    void deactivationHides()
    {
        SongsHost host;
        fillLists(host);
        WgtInstantSearch popup;
        popup.setHost(&host);
        popup.search(QStringLiteral("chun"));
        QVERIFY(popup.isVisible());
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&popup, &deactivate);
        QVERIFY(!popup.isVisible());
    }

    // Two local rows (text at y 37 and 60), then the online header; the songs' texts start at
    // y 117, the singers' at 233 and the albums' at 326.
    void hoverAndClick_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("call");
        QTest::newRow("second local row")
            << QPoint(120, 60 + 8) << 0 << 1 << QStringLiteral("locate 列表 0 1 Love Song - 合唱团");
        QTest::newRow("first song") << QPoint(120, 117 + 8) << 1 << 0 << QStringLiteral("play 0[]歌手-s0[]");
        // The groups follow each other by their rows plus 1: 233 is 117 + 5 x 23 + 1 and 326 is
        // 233 + 2 x 46 + 1; the second singer is one 46-high row below the first.
        QTest::newRow("second singer")
            << QPoint(150, 233 + 46 + 20) << 2 << 1 << QStringLiteral("open http://s/g1");
        QTest::newRow("first album") << QPoint(150, 326 + 20) << 3 << 0 << QStringLiteral("open http://s/a0");
        // The label column on the left is no hit even on a row's line.
        QTest::newRow("label column") << QPoint(20, 37 + 8) << -1 << -1 << QString();
        QTest::newRow("local header") << QPoint(120, 10) << -1 << -1 << QString();
        QTest::newRow("online header") << QPoint(120, 95) << -1 << -1 << QString();
    }
    void hoverAndClick()
    {
        QFETCH(QPoint, at);
        QFETCH(int, kind);
        QFETCH(int, index);
        QFETCH(QString, call);

        SongsHost host;
        fillLists(host);
        QLineEdit box;
        WgtInstantSearch popup;
        popup.setHost(&host);
        popup.setSearchEdit(&box);
        popup.search(QStringLiteral("hct"));
        QVERIFY(popup.loadXml(QString::fromUtf8(songsXml(5, 2, 2))));
        // "hct" gives two local lines, matching the row positions 37 and 60 used by the data.
        QCOMPARE(popup.displayTexts().size(), 2);
        popup.move(40, 40);
        QVERIFY(QTest::qWaitForWindowExposed(&popup, kHangMs));

        hover(popup, at);
        QCOMPARE(popup.clickedType(), kind);
        QCOMPARE(popup.clickedIndex(), index);
        // Only a real hit paints the hover colour near the row's right edge.
        if (kind >= 0)
            QCOMPARE(pixelAt(popup, QPoint(245, at.y())), QColor(91, 153, 28));
        QTest::mouseClick(&popup, Qt::LeftButton, {}, at);
        // Every click hides the pop-up, hit or not, but only a hit calls the host.
        QVERIFY(!popup.isVisible());
        QCOMPARE(host.calls, call.isEmpty() ? QStringList() : QStringList{call});
    }

    void hoverLeavesWhenTheMouseMovesOn()
    {
        SongsHost host;
        fillLists(host);
        WgtInstantSearch popup;
        popup.setHost(&host);
        popup.search(QStringLiteral("hct"));
        popup.move(40, 40);
        QVERIFY(QTest::qWaitForWindowExposed(&popup, kHangMs));
        hover(popup, QPoint(120, 45));
        QCOMPARE(popup.clickedIndex(), 0);
        // The hovered first row is painted in the hover colour.
        QCOMPARE(pixelAt(popup, QPoint(200, 47)), QColor(91, 153, 28));
        hover(popup, QPoint(120, 68));
        QCOMPARE(popup.clickedIndex(), 1);
        // Once the pointer moves to the second row, the first row's background is white again.
        QCOMPARE(pixelAt(popup, QPoint(200, 47)), QColor(Qt::white));
    }

    // The section pictures are drawn at the screen's density: at twice the scale the pop-up shows
    // the picture made for it, pixel for pixel, not the small one stretched.
    void headerPicturesAreSharp()
    {
        SongsHost host;
        host.add(Source::PlayList, 0, 0, QStringLiteral("春天"), QStringLiteral("合唱团"));
        WgtInstantSearch popup;
        popup.setHost(&host);
        popup.search(QStringLiteral("chun"));
        QVERIFY(popup.loadXml(QString::fromUtf8(songsXml(1, 0, 0))));
        popup.move(60, 60);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup, kHangMs));
        const QImage shown = popup.grab().toImage();
        const qreal dpr = shown.devicePixelRatio();
        // The grab's ratio equals the widget's, so the header can be cut out of it at scaled
        // coordinates.
        QCOMPARE(dpr, popup.devicePixelRatioF());
        const struct
        {
            const char *picture;
            int top;
        } headers[] = {{":/qss/debug/images/btnimage/else/listSearch.png", 8},
                       {":/qss/debug/images/btnimage/else/yuekuSearch.png", 23 + 34 + 8}};
        for (const auto &header : headers) {
            const QPixmap picture = kvrPixmap(QString::fromLatin1(header.picture));
            QCOMPARE(picture.deviceIndependentSize(), QSizeF(18, 18));
            // The reference is the picture drawn at the grab's ratio over the header's background,
            // so a sharp draw matches it to within rounding.
            QImage expected((QSizeF(18, 18) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            expected.setDevicePixelRatio(dpr);
            expected.fill(QColor(237, 237, 237));
            QPainter(&expected).drawPixmap(0, 0, picture);
            const QImage drawn = shown.copy(QRect((QPointF(8, header.top) * dpr).toPoint(), expected.size()));
            int worst = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QColor a = expected.pixelColor(x, y);
                    const QColor b = drawn.pixelColor(x, y);
                    worst = std::max({worst, qAbs(a.red() - b.red()), qAbs(a.green() - b.green()),
                                      qAbs(a.blue() - b.blue())});
                }
            }
            // Up to 8 per channel is allowed for rounding; a small picture stretched would differ
            // by far more.
            QVERIFY2(worst <= 8, qPrintable(QStringLiteral("%1: off by %2").arg(header.picture).arg(worst)));
        }
    }

    void screenshot()
    {
        SongsHost host;
        host.add(Source::PlayList, 0, 0, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        host.add(Source::Folder, 0, 0, QStringLiteral("晴朗的一天 (现场版) 很长很长的名字"),
                 QStringLiteral("合唱团"));
        host.add(Source::Download, 0, 0, QStringLiteral("Qing"), QStringLiteral("Band"));
        QLineEdit box;
        WgtInstantSearch popup;
        wire(popup);
        popup.setHost(&host);
        popup.setSearchEdit(&box);
        popup.search(QStringLiteral("qing"));
        // The online part comes from the fake service's default answer, so the shot shows both
        // groups.
        QTRY_COMPARE_WITH_TIMEOUT(popup.songCount(), 1, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(!popup.albumSlot(0).picture.isNull(), kHangMs);
        popup.move(60, 60);
        QVERIFY(QTest::qWaitForWindowExposed(&popup, kHangMs));
        // Hovers the second local row, 37 + 23 + 8, so the shot shows a row in the hover colour;
        // type 0 is a local row.
        hover(popup, QPoint(120, 37 + 23 + 8));
        QCOMPARE(popup.clickedType(), 0);
        QVERIFY(WindowScreenshots::save(popup.grab().toImage(), QStringLiteral("instantsearch")));
    }
};

// QTEST_MAIN builds the application that the widgets of every test need.
QTEST_MAIN(TestInstantSearch)
#include "tst_instantsearch.moc"
