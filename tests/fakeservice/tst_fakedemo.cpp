// The demo catalogue of the run command, seen the way the player sees it: from the pages'
// link commands (the web search's page among them) to the song information, the song file
// (decoded by ffprobe), the lyric and the pictures; the radio channels; and the server program
// handing its hosts to a script.
#include "FakeDemoCatalogue.h"
#include "FakeWebService.h"
#include "HangBound.h"
#include "KvrTry.h"
#include "kvrutil/SimpleCrypt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// What fetch reads from one finished reply; status stays 0 when the reply carried no HTTP status.
struct Reply
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

Reply fetch(QNetworkAccessManager &nam, const QString &url)
{
    // fromEncoded keeps the caller's percent-encoding as it is, so a query built with
    // toPercentEncoding reaches the server unchanged.
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl::fromEncoded(url.toUtf8())));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waits at most 15 s; on a timeout the fields are read from the unfinished reply as they
    // stand.
    if (!reply->isFinished())
        finished.wait(15000);
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->rawHeader("Content-Type");
    result.body = reply->readAll();
    delete reply;
    return result;
}

// The text of each element of a flat XML document (CDATA included), by name.
QHash<QString, QString> elements(const QByteArray &xml)
{
    QHash<QString, QString> values;
    QXmlStreamReader reader(xml);
    // The first start element is the root and is skipped; each child's text is stored under its
    // name, and a repeated name keeps the last value.
    if (reader.readNextStartElement()) {
        while (reader.readNextStartElement())
            values.insert(reader.name().toString(), reader.readElementText());
    }
    return values;
}

// One link command as the player reads it: the command word between "KEY=" and "://", and the
// items after it, each split into its fields.
struct Command
{
    QString page;
    QString word;
    QList<QStringList> items;
};

QList<Command> commandsOf(const QString &page, const QByteArray &html)
{
    QList<Command> commands;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    auto it = href.globalMatch(QString::fromUtf8(html));
    while (it.hasNext()) {
        const QString link = QUrl::fromPercentEncoding(it.next().captured(1).toUtf8());
        const int key = int(link.indexOf(QLatin1String("KEY="), 16));
        if (key < 0)
            continue;
        const int colon = int(link.indexOf(QLatin1String("://"), key));
        Command command;
        command.page = page;
        // Without "://" the word is empty, which the known-words check in
        // pagesOfferTheCommandsAUserWants rejects.
        command.word = colon < 0 ? QString() : link.mid(key + 4, colon - key - 4);
        const QStringList items = link.mid(colon + 3).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        for (const QString &item : items)
            command.items << item.split(QStringLiteral("[]"));
        commands << command;
    }
    return commands;
}

QString songInfoPath(const QString &id)
{
    // Songs are grouped by ten thousands: 50001 gives (50001+9999)/10000 = 6,
    // "/html/pxml/6/50001.xml"; 10000 gives 19999/10000 = 1.
    return QStringLiteral("/html/pxml/%1/%2.xml").arg((id.toUInt() + 9999) / 10000).arg(id);
}

// Seconds of each "[mm:ss.xx]" line of an LRC text.
QList<double> lrcTimes(const QString &lrc)
{
    QList<double> times;
    // Only lines that begin with a stamp directly followed by text count: "[01:02.50]la" gives
    // 62.5 seconds, while a stamp followed by a blank is skipped.
    static const QRegularExpression stamp(QStringLiteral("^\\[(\\d+):(\\d+\\.\\d+)\\]\\S"),
                                          QRegularExpression::MultilineOption);
    auto it = stamp.globalMatch(lrc);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        times << match.captured(1).toInt() * 60 + match.captured(2).toDouble();
    }
    return times;
}

// The demo pages whose link commands are gathered in initTestCase and checked page by page.
const QStringList kPages = {QStringLiteral("/index.html"), QStringLiteral("/bang.html"),
                            QStringLiteral("/geshou.html"), QStringLiteral("/fenlei.html"),
                            QStringLiteral("/zhuanti.html")};

// The web search's address as the player makes it: the keyword one percent-encoded value.
QString searchPath(const QString &keyword)
{
    // toPercentEncoding leaves only unreserved characters unencoded, so "a+b&c=" stays one keyword
    // value instead of splitting the query.
    return QStringLiteral("/search.aspx?keyword=") + QString::fromLatin1(QUrl::toPercentEncoding(keyword));
}

// The ids a page shows pictures of (singers or albums), in page order.
QStringList pictureIds(const QByteArray &html, const QString &pattern)
{
    QStringList ids;
    // The pattern's first capture group is taken as the id.
    auto it = QRegularExpression(pattern).globalMatch(QString::fromUtf8(html));
    while (it.hasNext())
        ids << it.next().captured(1);
    return ids;
}

} // namespace

class TestFakeDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without either tool the whole suite is skipped, since the demo's songs are made and
        // probed with them.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("the demo needs the ffmpeg and ffprobe commands");
        QVERIFY2(m_demo.load(), qPrintable(m_demo.errorString()));
        // The songs made here are the server program's too (serverWritesItsHostsOnceTheDemoIsServed).
        QVERIFY(m_songCache.isValid());
        // Set before install, so the songs made here land in m_songCache, which
        // serverWritesItsHostsOnceTheDemoIsServed hands to the server program.
        m_demo.setSongCache(m_songCache.path());
        // start loads the default fixtures; install then adds the demo's routes, which win over
        // defaults of equal match because they come later.
        QVERIFY(m_fake.start());
        QVERIFY2(m_demo.install(&m_fake), qPrintable(m_demo.errorString()));
        for (const QString &page : kPages) {
            const Reply reply = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + page);
            QCOMPARE(reply.status, 200);
            // Every command of every page is gathered once here and shared by the tests below.
            m_commands += commandsOf(page, reply.body);
        }
        // The search page's links are checked with the other pages'.
        const QString search = searchPath(QStringLiteral("林晓雨"));
        m_commands += commandsOf(search, fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + search).body);
    }
    // Joins the server's thread before the members are destroyed.
    void cleanupTestCase() { m_fake.stop(); }

    void pagesOfferTheCommandsAUserWants()
    {
        // Every link command a page offers must be one of these words and name at least one item.
        const QSet<QString> known = {"JCplayer", "AllPlay", "Add",     "AllAdd",    "Down",
                                     "AllDown",  "Love",    "AllLove", "LoveSinger"};
        QHash<QString, QSet<QString>> wordsByPage;
        for (const Command &command : std::as_const(m_commands)) {
            QVERIFY2(known.contains(command.word), qPrintable(command.page + ": " + command.word));
            QVERIFY2(!command.items.isEmpty(), qPrintable(command.page + ": " + command.word));
            wordsByPage[command.page] << command.word;
        }
        for (const QString &page : kPages) {
            const QSet<QString> words = wordsByPage.value(page);
            QVERIFY2(words.contains("AllPlay"), qPrintable(page));
            // The singers page only needs AllPlay and LoveSinger; every other page needs the song
            // commands too.
            if (page != QLatin1String("/geshou.html")) {
                for (const char *word : {"JCplayer", "Add", "AllAdd", "Down", "Love"})
                    QVERIFY2(words.contains(word), qPrintable(page + ": " + word));
            }
        }
        QVERIFY(wordsByPage.value("/geshou.html").contains("LoveSinger"));

        // The navigation tags open the demo's own pages.
        const QByteArray tags = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/navtag.xml").body;
        static const QRegularExpression url(QStringLiteral("<url>([^<]*)</url>"));
        auto it = url.globalMatch(QString::fromUtf8(tags));
        int count = 0;
        // count is raised after each fetched tag, so it ends as the number of tags.
        for (; it.hasNext(); ++count) {
            const Reply page = fetch(m_nam, it.next().captured(1));
            QCOMPARE(page.status, 200);
            QVERIFY(page.contentType.startsWith("text/html"));
            QVERIFY(page.body.contains("KEY="));
        }
        QVERIFY(count >= 4 && count <= 6);
    }

    // Every song a page links to plays: its information document, its file of the announced
    // size and duration, its lyric (in the document and from the lyric request), its pictures.
    void everyLinkedSongIsComplete()
    {
        // A comma-separated list of the play states a song may have.
        const QString states = QString::fromUtf8(
            fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/do/apiHandler.ashx?t=getqinquan").body);
        // The base address of song files; each song's "wma" value is appended to it.
        const QString filesBase =
            QString::fromUtf8(fetch(m_nam, m_fake.baseUrl(FakeHost::Site) + "/sgbox/urlindex.asp").body)
                .trimmed();
        // The fixtures' default singer picture, so the demo's singers must have pictures of their
        // own.
        QFile defaultSinger(FakeWebService::defaultFixtureDir() + "/singer.png");
        QVERIFY(defaultSinger.open(QIODevice::ReadOnly));
        const QByteArray defaultSingerPicture = defaultSinger.readAll();
        QTemporaryDir work;
        QVERIFY(work.isValid());

        QSet<QString> checked;
        // Keeps each ffprobe process alive next to the duration its song announced.
        struct Probe
        {
            std::unique_ptr<QProcess> process;
            double announced = 0;
        };
        std::vector<Probe> probes;
        for (const Command &command : std::as_const(m_commands)) {
            // LoveSinger items name singers, not songs.
            if (command.word == QLatin1String("LoveSinger"))
                continue;
            for (const QStringList &item : command.items) {
                const QString id = item.value(0);
                const QString display = item.value(1);
                const QString where = command.page + " " + command.word + " " + item.join("[]");
                // The display is "artist - title", split at its first dash, which must not be the
                // first character; a title may hold dashes, an artist may not.
                const int dash = int(display.indexOf(QLatin1Char('-')));
                QVERIFY2(dash > 0, qPrintable(where));
                const QString artist = display.left(dash).trimmed();
                const QString title = display.mid(dash + 1).trimmed();

                const Reply info = fetch(m_nam, m_fake.baseUrl(FakeHost::Site) + songInfoPath(id));
                QVERIFY2(info.status == 200, qPrintable(where));
                const QHash<QString, QString> song = elements(info.body);
                QCOMPARE(song.value("geshou"), artist);
                QCOMPARE(song.value("name"), title);
                // A third field, when present, is the album name.
                if (item.size() > 2)
                    QCOMPARE(item.at(2), song.value("zjname"));
                QVERIFY2(states.split(',').contains(song.value("playstate")), qPrintable(where));
                // A song linked from several pages gets its information checked at each link, but
                // its file, lyric and pictures only once.
                if (checked.contains(id))
                    continue;
                checked << id;

                const Reply file = fetch(m_nam, filesBase + song.value("wma"));
                QCOMPARE(file.status, 200);
                // The file's length must equal the announced size.
                QCOMPARE(QString::number(file.body.size()), song.value("mp3size"));
                const QString path = work.filePath(id + ".mp3");
                QFile mp3(path);
                QVERIFY(mp3.open(QIODevice::WriteOnly));
                mp3.write(file.body);
                mp3.close();
                // Probed all at once below.
                auto probe = std::make_unique<QProcess>();
                // Started without waiting, so every song's probe runs while the later songs are
                // fetched.
                probe->start("ffprobe", {"-v", "error", "-show_entries", "format=duration:stream=codec_name",
                                         "-of", "default=noprint_wrappers=1", path});
                const double announced = song.value("mp3time").toDouble();
                QVERIFY2(announced >= 20 && announced <= 40, qPrintable(where));
                probes.push_back({std::move(probe), announced});

                const QString lyric = song.value("tlrcword");
                const QList<double> times = lrcTimes(lyric);
                QVERIFY2(times.size() >= 3, qPrintable(lyric));
                QVERIFY(std::is_sorted(times.begin(), times.end()));
                // The last stamp must fall in the song's second half: for 30 announced seconds,
                // between 15 and 30.
                QVERIFY2(times.last() < announced && times.last() > announced / 2, qPrintable(lyric));
                // The lyric request is keyed by artist and title run together, percent-encoded as
                // one value.
                const Reply asked =
                    fetch(m_nam, m_fake.baseUrl(FakeHost::Service) +
                                     "/do/apiHandler.ashx?t=GetLrcContent&keyword=" +
                                     QString::fromLatin1(QUrl::toPercentEncoding(artist + title)));
                QCOMPARE(elements(asked.body).value("tlrcword"), lyric);

                // zjpic is a full address, fetched as it stands.
                QVERIFY(!QImage::fromData(fetch(m_nam, song.value("zjpic")).body).isNull());
                const QString singerId = song.value("gsid");
                // Singer pictures use the same ten-thousand grouping: gsid 601 gives
                // (601+9999)/10000 = 1, "/pic/gstx/1/601.jpg".
                const Reply singer = fetch(m_nam, m_fake.baseUrl(FakeHost::Image) +
                                                      QStringLiteral("/pic/gstx/%1/%2.jpg")
                                                          .arg((singerId.toUInt() + 9999) / 10000)
                                                          .arg(singerId));
                QVERIFY(!QImage::fromData(singer.body).isNull());
                QVERIFY(singer.body != defaultSingerPicture);
            }
        }
        // Every catalogue song must be reached through some page link.
        QCOMPARE(checked.size(), m_demo.songs().size());
        for (const Probe &probe : probes) {
            // Those that ended while later songs were fetched are not waited for again.
            QVERIFY(probe.process->state() == QProcess::NotRunning ||
                    probe.process->waitForFinished(kHangMs));
            QCOMPARE(probe.process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe.process->exitCode(), 0);
            const QString probed = QString::fromUtf8(probe.process->readAllStandardOutput());
            QVERIFY2(probed.contains("codec_name=mp3"), qPrintable(probed));
            static const QRegularExpression duration(QStringLiteral("duration=([0-9.]+)"));
            // The probed duration must be within half a second of the announced one.
            const double seconds = duration.match(probed).captured(1).toDouble();
            QVERIFY2(qAbs(seconds - probe.announced) < 0.5,
                     qPrintable(probed + " vs " + QString::number(probe.announced)));
        }
        // Other songs keep the test fixtures' answers, but no borrowed lyric.
        QCOMPARE(fetch(m_nam, m_fake.baseUrl(FakeHost::Site) + "/html/pxml/1/10000.xml").status, 200);
        const Reply none = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) +
                                            "/do/apiHandler.ashx?t=GetLrcContent&keyword=nobody");
        QVERIFY(elements(none.body).value("tlrcword").isEmpty());
    }

    // Whatever a user types into the login dialog logs in, as the demo's one member.
    void anyAccountLogsIn_data()
    {
        QTest::addColumn<QString>("query");
        // The data rows differ only in name and password, one of them a percent-encoded Chinese
        // name.
        QTest::newRow("demo") << "&n=demo&d=demo";
        QTest::newRow("another name and password") << "&n=alice&d=secret";
        QTest::newRow("Chinese name") << "&n=%E5%B0%8F%E6%98%8E&d=123456";
    }
    void anyAccountLogsIn()
    {
        QFETCH(QString, query);
        const Reply login = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/do/apiHandler.ashx?t=login" +
                                             query + "&c=0123456789abcdef");
        QCOMPARE(login.status, 200);
        // Every login answers as member 20001, the n used in the list tests below.
        QVERIFY2(login.body.startsWith("20001;demo;"), login.body.constData());
    }

    // A song added to a list by its id, held in no list before, comes back in the list's answer
    // with the catalogue's title, singer, album and length, as the service keeps its lists: a
    // player started again shows it whole.
    void songsAddedToAListComeBackWhole_data()
    {
        QTest::addColumn<QString>("add");  // the edit, after "t="
        QTest::addColumn<bool>("ownList"); // to a new list, else to the default list
        QTest::addColumn<QStringList>("ids");
        // The edit itself, the list it targets, and the ids expected back from that list.
        QTest::newRow("one song, default list") << "addsong&s=50003" << false << QStringList{"50003"};
        QTest::newRow("one song, own list") << "diy-addsong&q=50009" << true << QStringList{"50009"};
        QTest::newRow("songs, own list")
            << "diy-addsongs&q=50008,50009" << true << QStringList{"50008", "50009"};
    }
    void songsAddedToAListComeBackWhole()
    {
        QFETCH(QString, add);
        QFETCH(bool, ownList);
        QFETCH(QStringList, ids);
        const QString api = m_fake.baseUrl(FakeHost::Service) + "/do/apiHandler.ashx?t=";
        QString list = QStringLiteral("0");
        if (ownList) {
            // A new list named after the data row; its id is the reply's first ";" field, so a
            // reply "7;..." gives list "7".
            const Reply made =
                fetch(m_nam, api + "diy-add&n=20001&l=" + QUrl::toPercentEncoding(QTest::currentDataTag()));
            list = QString::fromUtf8(made.body).section(QLatin1Char(';'), 0, 0);
            QVERIFY2(list.toInt() > 0, made.body.constData());
            // The edit is sent to that list through d; without an own list, d stays "0", the
            // default list.
            add += "&d=" + list;
        }
        // n=20001 is the member every login answers as.
        const Reply added = fetch(m_nam, api + add + "&n=20001");
        QVERIFY2(!added.body.startsWith("-1"), added.body.constData());

        // The list's songs come from the account host, under a path holding the service's host
        // name.
        const Reply songs =
            fetch(m_nam, m_fake.baseUrl(FakeHost::Account) + "/api/" + m_fake.serviceHostName() +
                             "/gdlist.asp?t=diy-gdmusic&n=20001&d=" + list);
        QCOMPARE(songs.status, 200);
        QHash<QString, QStringList> got; // mid -> title, singer, album, seconds
        QXmlStreamReader reader(songs.body);
        QString mid;
        QStringList fields;
        // Each song's mid comes first; its four fields are collected in document order and stored
        // under the latest mid once all four are seen.
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement())
                continue;
            const QString name = reader.name().toString();
            if (name == QLatin1String("mid"))
                mid = reader.readElementText();
            else if (QStringList{"mname", "gsname", "zjname", "mp3time"}.contains(name))
                fields << reader.readElementText();
            if (fields.size() == 4) {
                got.insert(mid, fields);
                fields.clear();
            }
        }
        for (const QString &id : ids) {
            const FakeDemoCatalogue::Song *song = m_demo.song(id.toUInt());
            QVERIFY(song);
            // Compared in the order title, singer, album, seconds, so the answer must give them in
            // that order.
            QCOMPARE(got.value(id),
                     QStringList({song->title, m_demo.singer(song->singerId)->name,
                                  m_demo.album(song->albumId)->name, QString::number(song->seconds)}));
        }
    }

    // Enter in the search box opens this page: what the keyword finds, with the links of the
    // other pages, and a note instead when it finds nothing.
    void searchPageShowsWhatTheKeywordFinds_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<QStringList>("singers");
        QTest::addColumn<QStringList>("albums");
        // Each row gives the keyword and the song, singer and album ids the page must show, in
        // page order.
        QTest::newRow("a singer: the songs, the singer, the album")
            << "林晓雨" << QStringList{"50001", "50002", "50003"} << QStringList{"601"} << QStringList{"701"};
        QTest::newRow("part of a singer's and of a title")
            << "云" << QStringList{"50008", "50009"} << QStringList{"604"} << QStringList{"704"};
        QTest::newRow("an album's name")
            << " 远方 " << QStringList{"50004"} << QStringList() << QStringList{"702"};
        // Markup and query characters must be escaped on the page and encoded in the address, and
        // find nothing.
        QTest::newRow("markup and query characters, nothing found")
            << "<i>a+b&c=\"#" << QStringList() << QStringList() << QStringList();
        QTest::newRow("blanks") << "  " << QStringList() << QStringList() << QStringList();
    }
    void searchPageShowsWhatTheKeywordFinds()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, songs);
        QFETCH(QStringList, singers);
        QFETCH(QStringList, albums);
        const Reply page = fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + searchPath(keyword));
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.startsWith("text/html"));
        const QString html = QString::fromUtf8(page.body);
        // The heading quotes the keyword exactly as sent, HTML-escaped: "<i>" must appear as
        // "&lt;i&gt;", and surrounding blanks stay.
        QVERIFY2(html.contains(QStringLiteral("“%1”").arg(keyword.toHtmlEscaped())), qPrintable(html));

        // Each row plays from its title and from its play link.
        QStringList played;
        for (const Command &command : commandsOf(QStringLiteral("search"), page.body)) {
            const QString id = command.items.first().first();
            // A song appears in several JCplayer links (title and play link); each id counts once,
            // at its first link.
            if (command.word == QLatin1String("JCplayer") && !played.contains(id))
                played << id;
        }
        QCOMPARE(played, songs);
        // Singers are read from their picture addresses, albums from theirs.
        QCOMPARE(pictureIds(page.body, QStringLiteral("/pic/gstx/\\d+/(\\d+)\\.jpg")), singers);
        QCOMPARE(pictureIds(page.body, QStringLiteral("/pic/zj/(\\d+)\\.png")), albums);
        // The not-found note appears exactly when all three lists are empty.
        QCOMPARE(html.contains(QStringLiteral("没有找到")),
                 songs.isEmpty() && singers.isEmpty() && albums.isEmpty());
        // The page is dressed as the others are, in a Chinese face.
        QVERIFY(html.contains(QStringLiteral("Noto Sans CJK SC")));
    }

    void radioChannelsPlayAndRefillFromTheirOwnSongs()
    {
        const QByteArray list =
            fetch(m_nam, m_fake.baseUrl(FakeHost::Service) + "/do/apihandler.ashx?t=GetFMClass").body;
        // Captures the channel page's base address and its channel id.
        static const QRegularExpression url(QStringLiteral("<url>([^<]*)/fmclass/(\\d+)\\.html</url>"));
        auto it = url.globalMatch(QString::fromUtf8(list));
        int channels = 0;
        for (; it.hasNext(); ++channels) {
            const QRegularExpressionMatch match = it.next();
            const QString pageUrl = match.captured(1) + "/fmclass/" + match.captured(2) + ".html";
            const QString fmid = match.captured(2);
            const Reply page = fetch(m_nam, pageUrl);
            QCOMPARE(page.status, 200);
            // The channel page's play links name the page itself and the channel, as the
            // player's radio step needs: page address, "#fmid=", the id, "#KEY=JCplayer".
            const QString html = QUrl::fromPercentEncoding(page.body);
            QVERIFY2(html.contains(pageUrl + "#fmid=" + fmid + "#KEY=JCplayer://"), qPrintable(pageUrl));

            const QString more =
                QString::fromUtf8(fetch(m_nam, m_fake.baseUrl(FakeHost::Service) +
                                                   "/do/apiHandler.ashx?t=GetMoreFmSongs_new&fmid=" + fmid)
                                      .body);
            // The prefix is "fmlist:" and two blanks, nine characters, which mid(9) drops.
            QVERIFY2(more.startsWith("fmlist:  "), qPrintable(more));
            const QStringList entries = more.mid(9).split('|', Qt::SkipEmptyParts);
            QVERIFY(!entries.isEmpty());
            for (const QString &entry : entries) {
                const QString id = entry.section("[]", 0, 0);
                // Each refill entry, id and fields, must appear on the channel's own page, and its
                // song must have information.
                QVERIFY2(html.contains(id + "[]" + entry.section("[]", 1)), qPrintable(entry));
                QCOMPARE(fetch(m_nam, m_fake.baseUrl(FakeHost::Site) + songInfoPath(id)).status, 200);
            }
        }
        // The number of channels counted by the loop above.
        QVERIFY(channels >= 2 && channels <= 3);
    }

    // The run command waits for the hosts file, then runs the player against those hosts.
    void serverWritesItsHostsOnceTheDemoIsServed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath("hosts.ini");
        QProcess server;
        // Forwarding puts the server's error messages in the test output while its printed hosts
        // stay readable.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral(KVR_BINARY_DIR "/tests/fakeservice-server"),
                     {"--demo", "--song-cache", m_songCache.path(), "--hosts-ini", ini});
        QVERIFY(server.waitForStarted());
        // The server writes the file last, so once it exists everything is served; a server that
        // ended early stops the wait at once.
        KVR_TRY_VERIFY_WITH_TIMEOUT(QFile::exists(ini) || server.state() == QProcess::NotRunning, kHangMs);
        QVERIFY(QFile::exists(ini));
        const QString service = QSettings(ini, QSettings::IniFormat).value("hosts/service").toString();
        const QString site = QSettings(ini, QSettings::IniFormat).value("hosts/site").toString();
        QVERIFY(fetch(m_nam, service + "/index.html").body.contains("KEY=JCplayer"));
        // 50001 falls in group 6 of songInfoPath's grouping.
        QVERIFY(fetch(m_nam, site + "/html/pxml/6/50001.xml").body.contains("<wma>"));
        // The player's corner dialog: its configuration's address, enciphered as the player keeps
        // it, answers with a page of the service and a show time.
        const QString adConfig = SimpleCrypt().decryptToString(
            QSettings(ini, QSettings::IniFormat).value("BRAd/GetConfigUrl").toString());
        QCOMPARE(adConfig, service + "/ad/config.xml");
        const QByteArray answer = fetch(m_nam, adConfig).body;
        QVERIFY2(answer.contains("<ADWebUrl>" + service.toUtf8() + "/ad/page.html</ADWebUrl>"),
                 answer.constData());
        QVERIFY(answer.contains("<ShowTime>"));
        QVERIFY(fetch(m_nam, service + "/ad/page.html").body.contains("<h1>"));
        server.terminate();
        QVERIFY(server.waitForFinished(kHangMs));
    }

    // Each row changes one file of a copy of the catalogue, replacing before with after, and names
    // the text the load error must contain.
    void catalogueMistakesAreReported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("message");
        QTest::newRow("page names an unknown song") << "pages/index.html"
                                                    << "<!--@songs all-->"
                                                    << "<!--@songs 50001 99999-->"
                                                    << "unknown song 99999";
        QTest::newRow("unknown directive") << "pages/bang.html"
                                           << "<!--@songs 50012"
                                           << "<!--@playlist 50012"
                                           << "unknown directive";
        QTest::newRow("search directive elsewhere") << "pages/fenlei.html"
                                                    << "<!--@songs"
                                                    << "<!--@search-results--><!--@songs"
                                                    << "only on a search page";
        QTest::newRow("unknown search directive") << "pages/search.html"
                                                  << "<!--@search-results-->"
                                                  << "<!--@search-everything-->"
                                                  << "unknown directive";
        QTest::newRow("no note") << "catalogue.txt"
                                 << "C5 E5 G5 C6"
                                 << "C5 H5 G5 C6"
                                 << "\"H5\" is no note";
        QTest::newRow("unknown singer") << "catalogue.txt"
                                        << "| 601 | 701 |"
                                        << "| 699 | 701 |"
                                        << "unknown singer";
    }
    void catalogueMistakesAreReported()
    {
        QFETCH(QString, file);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, message);
        QTemporaryDir copy;
        QVERIFY(copy.isValid());
        // The top-level files and the pages folder are copied; no other folder.
        const QDir source(FakeDemoCatalogue::defaultDir());
        QVERIFY(QDir(copy.path()).mkpath("pages"));
        for (const QString &name : source.entryList(QDir::Files))
            QVERIFY(QFile::copy(source.filePath(name), copy.filePath(name)));
        for (const QString &name : QDir(source.filePath("pages")).entryList(QDir::Files))
            QVERIFY(QFile::copy(source.filePath("pages/" + name), copy.filePath("pages/" + name)));

        QFile changed(copy.filePath(file));
        QVERIFY(changed.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(changed.readAll());
        changed.close();
        QVERIFY(text.contains(before));
        // Only the first occurrence of before is replaced.
        text.replace(text.indexOf(before), before.size(), after);
        // Made writable, so the rewrite below also succeeds when the copy came out read-only.
        QFile::setPermissions(changed.fileName(), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write(text.toUtf8());
        changed.close();

        FakeDemoCatalogue broken;
        // A single mistake must fail the whole load.
        QVERIFY(!broken.load(copy.path()));
        QVERIFY2(broken.errorString().contains(message), qPrintable(broken.errorString()));
    }

private:
    QTemporaryDir m_songCache;
    FakeDemoCatalogue m_demo;
    FakeWebService m_fake;
    QNetworkAccessManager m_nam;
    // Every link command of the pages and of the search page, gathered once in initTestCase.
    QList<Command> m_commands;
};

QTEST_GUILESS_MAIN(TestFakeDemo)
#include "tst_fakedemo.moc"
