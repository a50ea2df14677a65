// The account as a user lives it, with the built program: logging in through the login dialog
// with the keyboard, loving the song that plays, making a song list of three songs of a page and
// downloading them. After a restart, which logs in by itself, the lists come from the service and
// the list page plays the new list, from the downloads the library kept.

#include "E2eHarness.h"
#include "HangBound.h"

#include <QtTest>

#include <optional>

using namespace e2e;

namespace {

const QString kMember = QStringLiteral("20001"); // the demo account's member id
const QString kListName = QStringLiteral("e2e trip");
// The topics page's first section, in page order.
const QStringList kSongIds{QStringLiteral("50001"), QStringLiteral("50009"), QStringLiteral("50003")};
const QStringList kSongNames{QStringLiteral("林晓雨 - 晨光"), QStringLiteral("白云乐队 - 向日葵"),
                             QStringLiteral("林晓雨 - 纸飞机")};
// The song loved from the play panel; the demo's default list does not hold it yet.
const QString kLovedId = QStringLiteral("50009");
const QString kLovedName = QStringLiteral("白云乐队 - 向日葵");
// The list page's rows (Delegate4ListView2).
constexpr int kListRowHeight = 59;

// The texts of every element of a name, in document order.
QStringList elementTexts(const QByteArray &xml, const QString &element)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element)
            texts << reader.readElementText();
    }
    return texts;
}

// The latest request of a type ("t=...") to the service's API, or null.
std::optional<FakeRequest> latestRequest(const FakeWebService &service, FakeHost host, const QString &type)
{
    const QList<FakeRequest> requests = service.requests(host);
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->query().queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded) == type)
            return *it;
    }
    return std::nullopt;
}

// The library file's songs and finished download rows, by path.
struct Library
{
    QStringList imported;
    QStringList downloaded;
};
Library readLibrary(const QByteArray &xml)
{
    Library library;
    QXmlStreamReader reader(xml);
    QStringList *section = nullptr;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("import"))
            section = &library.imported;
        else if (reader.name() == QLatin1String("downrecord"))
            section = &library.downloaded;
        else if (reader.name() == QLatin1String("file") && section &&
                 (section == &library.imported ||
                  reader.attributes().value(QLatin1String("fin")) == QLatin1String("1")))
            *section << reader.attributes().value(QLatin1String("filepathname")).toString();
    }
    return library;
}

} // namespace

class tst_E2eAccount : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoService m_demo;
    QString m_hostsIni;
    QString m_noMounts;

    FakeWebService &service() { return m_demo.service(); }
    // Whether the service got a request of a type ("t=...") with key=value, among the requests
    // after the first `from` of its log.
    bool asked(FakeHost host, const QString &type, const QString &key = QString(),
               const QString &value = QString(), qsizetype from = 0)
    {
        const QList<FakeRequest> log = service().requests();
        for (const FakeRequest &request : log.mid(from)) {
            if (request.host != host)
                continue;
            const QUrlQuery query = request.query();
            if (query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded) == type &&
                (key.isEmpty() || query.queryItemValue(key, QUrl::FullyDecoded) == value))
                return true;
        }
        return false;
    }
    // The member's lists and one list's songs, as the service has them now.
    QByteArray listsNow()
    {
        return fetch(service().baseUrl(FakeHost::Account) +
                     QStringLiteral("/api/127.0.0.1/gdlist.asp?t=diy-all&n=") + kMember);
    }
    QStringList songsNow(const QString &listId)
    {
        return elementTexts(
            fetch(service().baseUrl(FakeHost::Account) +
                  QStringLiteral("/api/127.0.0.1/gdlist.asp?t=diy-gdmusic&n=%1&d=%2").arg(kMember, listId)),
            QStringLiteral("mid"));
    }
    // Logs in as a user does: the login button, the account and the password typed into the
    // dialog, its login button; then the player asks the service for the member's lists.
    void logIn(Player &player)
    {
        QVERIFY(player.click(QStringLiteral("btnLogin")));
        E2E_VERIFY(player.waitForPlace(QStringLiteral("loginWgt1m_leId"), 30000), player);
        const qsizetype requests = service().requestCount();
        QVERIFY(player.click(QStringLiteral("loginWgt1m_leId")));
        QVERIFY(pressKey(QStringLiteral("ctrl+a")));
        QVERIFY(typeText(QStringLiteral("demo")));
        QVERIFY(player.click(QStringLiteral("loginWgt1m_lePwd")));
        QVERIFY(typeText(QStringLiteral("demo")));
        QVERIFY(player.click(QStringLiteral("loginwgt_tbLogin")));
        E2E_VERIFY(waitFor(
                       [&] {
                           return asked(FakeHost::Service, QStringLiteral("login"), QStringLiteral("d"),
                                        QStringLiteral("demo"), requests);
                       },
                       30000),
                   player);
        QVERIFY(asked(FakeHost::Service, QStringLiteral("login"), QStringLiteral("n"), QStringLiteral("demo"),
                      requests));
        QVERIFY(player.waitForHidden(QStringLiteral("loginWgt1m_leId"), kHangMs));
        E2E_VERIFY(waitFor(
                       [&] {
                           return asked(FakeHost::Account, QStringLiteral("diy-all"), QStringLiteral("n"),
                                        kMember, requests);
                       },
                       30000),
                   player);
    }
    void startPlayer(Player &player)
    {
        player.setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"), accountWidgets());
        player.setEnv(QStringLiteral("KVR_MOUNTS_FILE"), m_noMounts);
        player.start();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_hostsIni = m_dir.filePath(QStringLiteral("hosts.ini"));
        QVERIFY(m_demo.start(m_hostsIni));
        QVERIFY(m_demo.nameUpdateAddress(m_hostsIni));
        QVERIFY(serveReportingPages(m_demo, {QStringLiteral("zhuanti")},
                                    {QStringLiteral("KEY=JCplayer://50009[]"),
                                     QStringLiteral("KEY=AllLove://50001[]"),
                                     QStringLiteral("KEY=AllDown://50001[]")}));
        m_noMounts = m_dir.filePath(QStringLiteral("mounts"));
        QFile mounts(m_noMounts);
        QVERIFY(mounts.open(QIODevice::WriteOnly));
    }

    void loginLoveListDownloadAndStartAgain()
    {
        const User user = User::make(m_dir.filePath(QStringLiteral("home")));
        QStringList files;
        QList<QByteArray> songs;
        for (const QString &id : kSongIds) {
            songs << fetch(service().baseUrl(FakeHost::Files) + FakeDemoCatalogue::songFilePath(id.toUInt()));
            QVERIFY(songs.last().size() > 100000);
        }
        QString listId;
        {
            Player player(user, m_hostsIni);
            startPlayer(player);
            QVERIFY2(player.waitForWindow(), player.output().right(3000).constData());
            const QString downDir = playerFolder(user, QStringLiteral("downdir"));
            QVERIFY2(downDir.startsWith(user.home), qPrintable(downDir));
            for (const QString &name : kSongNames)
                files << downDir + QLatin1Char('/') + name + QStringLiteral(".mp3");

            QVERIFY(player.waitForLine(
                QRegularExpression(QStringLiteral("web 加载完成 +http://127\\.0\\.0\\.1:\\d+/index\\.html")),
                60000));

            logIn(player);
            if (QTest::currentTestFailed())
                return;

            // The topics tab, and the second song of its first section played from its link.
            QVERIFY(player.click(QStringLiteral("top_tbWebSearch")));
            QVERIFY(player.waitForLine(QRegularExpression(QStringLiteral(
                                           "web 加载完成 +http://127\\.0\\.0\\.1:\\d+/zhuanti\\.html")),
                                       60000));
            const QString cacheDir = playerFolder(user, QStringLiteral("cachedir"));
            qsizetype mark = player.output().size();
            E2E_VERIFY(
                clickPageLink(player, QStringLiteral("webm_wWebViewSearch"), QStringLiteral("/zhuanti.html"),
                              QStringLiteral("/link/KEY=JCplayer://50009[]"), QStringLiteral("KEY=JCplayer")),
                player);
            E2E_VERIFY(
                player.waitForText(
                    QStringLiteral("load the lyric of \"%1/%2\"").arg(cacheDir, cachedFileName(kLovedName)),
                    30000, mark),
                player);
            QVERIFY(player.waitForPlace(QStringLiteral("btnpause"), kHangMs));

            // Loved from the play panel: it goes into the member's default list.
            QVERIFY(player.click(QStringLiteral("playmainm_btnLove")));
            E2E_VERIFY(waitFor(
                           [&] {
                               return asked(FakeHost::Service, QStringLiteral("addsong"), QStringLiteral("s"),
                                            kLovedId);
                           },
                           30000),
                       player);

            // The section's "love all" link offers the lists; its "new list" row asks for a name,
            // and the new list gets the three songs.
            E2E_VERIFY(
                clickPageLink(player, QStringLiteral("webm_wWebViewSearch"), QStringLiteral("/zhuanti.html"),
                              QStringLiteral("/link/KEY=AllLove://50001[]"), QStringLiteral("KEY=AllLove")),
                player);
            QVERIFY(player.click(QStringLiteral("GeDanTianJiaWidget"), 0.6));
            QVERIFY(player.click(QStringLiteral("inputwgt_lineEdit")));
            QVERIFY(pressKey(QStringLiteral("ctrl+a")));
            QVERIFY(typeText(kListName));
            QVERIFY(player.click(QStringLiteral("inputwgt_pbOk")));
            E2E_VERIFY(waitFor(
                           [&] {
                               return asked(FakeHost::Service, QStringLiteral("diy-add"), QStringLiteral("l"),
                                            kListName);
                           },
                           30000),
                       player);
            E2E_VERIFY(
                waitFor([&] { return asked(FakeHost::Service, QStringLiteral("diy-addsongs")); }, 30000),
                player);
            const std::optional<FakeRequest> added =
                latestRequest(service(), FakeHost::Service, QStringLiteral("diy-addsongs"));
            QVERIFY(added);
            QCOMPARE(added->query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                     kSongIds.join(QLatin1Char(',')));
            listId = added->query().queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded);

            // The section's "download all" link: the three songs, whole, in the download folder.
            E2E_VERIFY(
                clickPageLink(player, QStringLiteral("webm_wWebViewSearch"), QStringLiteral("/zhuanti.html"),
                              QStringLiteral("/link/KEY=AllDown://50001[]"), QStringLiteral("KEY=AllDown")),
                player);
            for (int i = 0; i < files.size(); ++i) {
                E2E_VERIFY(waitFor(
                               [&] {
                                   QFile file(files.at(i));
                                   return file.open(QIODevice::ReadOnly) && file.readAll() == songs.at(i);
                               },
                               90000),
                           player);
            }
            screenshot(shotPath(QStringLiteral("account-first.png")));

            player.signal(SIGTERM);
            QVERIFY(player.waitForExit(kHangMs));
            QCOMPARE(player.exitStatus(), QProcess::NormalExit);
            QCOMPARE(player.exitCode(), 0);
            E2E_VERIFY_NO_OWN_STALLS(player);
        }

        // The service has what the user did: the loved song on top of the default list, and the
        // new list with the three songs in page order.
        const QByteArray lists = listsNow();
        const QStringList ids = elementTexts(lists, QStringLiteral("id"));
        const QStringList titles = elementTexts(lists, QStringLiteral("title"));
        QVERIFY2(!listId.isEmpty() && ids.contains(listId), lists.constData());
        QCOMPARE(titles.at(ids.indexOf(listId)), kListName);
        QCOMPARE(songsNow(listId), kSongIds);
        QCOMPARE(songsNow(QStringLiteral("0")).value(0), kLovedId);

        // The library kept the downloads: imported songs and finished download rows.
        const QByteArray libraryXml = decipher(user.dataDir() + QStringLiteral("/loclist1"));
        QVERIFY2(isWholeKvrDocument(libraryXml), libraryXml.constData());
        const Library library = readLibrary(libraryXml);
        for (const QString &file : std::as_const(files)) {
            QVERIFY2(library.imported.contains(file), libraryXml.constData());
            QVERIFY2(library.downloaded.contains(file), libraryXml.constData());
        }

        // The next start logs in by itself, as "自动登录帐号" (ticked from the start) promises,
        // with the account typed at the last login; the player takes the lists from the service.
        const qsizetype before = service().requestCount();
        Player again(user, m_hostsIni);
        startPlayer(again);
        QVERIFY2(again.waitForWindow(), again.output().right(3000).constData());
        E2E_VERIFY(waitFor(
                       [&] {
                           return asked(FakeHost::Service, QStringLiteral("login"), QStringLiteral("n"),
                                        QStringLiteral("demo"), before) &&
                                  asked(FakeHost::Service, QStringLiteral("login"), QStringLiteral("d"),
                                        QStringLiteral("demo"), before);
                       },
                       60000),
                   again);
        E2E_VERIFY(waitFor(
                       [&] {
                           return asked(FakeHost::Account, QStringLiteral("diy-all"), QStringLiteral("n"),
                                        kMember, before);
                       },
                       30000),
                   again);
        E2E_VERIFY(waitFor(
                       [&] {
                           return asked(FakeHost::Account, QStringLiteral("diy-gdmusic"), QStringLiteral("d"),
                                        listId, before);
                       },
                       30000),
                   again);

        // The favourites' list page shows the new list where the service's answer has it: a
        // double click on its row plays its songs, the first from its download.
        // Clicked at once: the drive scan after the first show leaves the section the user chose.
        E2E_VERIFY(again.click(QStringLiteral("left_tbFav")), again);
        E2E_VERIFY(again.waitForPlace(QStringLiteral("WgtFavListsm_lvLists"), kHangMs), again);
        const QRect rows = again.place(QStringLiteral("WgtFavListsm_lvLists"));
        const int row = int(ids.indexOf(listId));
        QVERIFY(rows.height() >= (row + 1) * kListRowHeight);
        screenshot(shotPath(QStringLiteral("account-again.png")));
        // The page fills its rows once every list's songs have come, which nothing in the output
        // tells: a double click before that finds no row, and the user tries again (a pixel off,
        // as a hand would). A try that was taken but is slow to play counts when it plays.
        const QString firstSong =
            QStringLiteral("load the lyric of \"%1/%2\"")
                .arg(playerFolder(user, QStringLiteral("cachedir")), cachedFileName(kSongNames.first()));
        const QPoint rowCentre(rows.x() + rows.width() / 2,
                               rows.y() + row * kListRowHeight + kListRowHeight / 2);
        const qsizetype beforeTries = again.output().size();
        bool played = false;
        QElapsedTimer trying;
        trying.start();
        for (int i = 0; !played && trying.elapsed() < 90000; ++i) {
            QVERIFY(doubleClickAt(rowCentre + QPoint(0, i % 2)));
            played = again.waitForText(firstSong, 10000, beforeTries);
        }
        E2E_VERIFY(played, again);
        QVERIFY(again.waitForPlace(QStringLiteral("btnpause"), kHangMs));
        for (const FakeRequest &request : service().requests().mid(before)) {
            QVERIFY2(request.host != FakeHost::Files,
                     qPrintable(QStringLiteral("a downloaded song was streamed again: ") + request.url));
        }

        again.signal(SIGTERM);
        QVERIFY(again.waitForExit(kHangMs));
        QCOMPARE(again.exitCode(), 0);
        E2E_VERIFY_NO_OWN_STALLS(again);
        const Library kept = readLibrary(decipher(user.dataDir() + QStringLiteral("/loclist1")));
        for (const QString &file : std::as_const(files)) {
            QVERIFY(kept.imported.contains(file));
            QVERIFY(QFileInfo(file).size() > 100000);
        }
    }
};

QTEST_GUILESS_MAIN(tst_E2eAccount)
#include "tst_e2e_account.moc"
