// The links of the service's pages through the real main window, against the fake service's demo
// catalogue: the commands a link carries and what they do to the play queue, the downloads, the
// favourites and, once their songs have played, the history lists; real clicks on the service's
// pages (the play queue, the radio queue); the pages that links, the navigation tags and the web
// search open in the drawer; and the count texts of the tab bars.

#include "FakeBulkAnswers.h"
#include "FakeDemoCatalogue.h"
#include "FakeHostilePages.h"
#include "HangBound.h"
#include "MainWindowHarness.h"
#include "PageInput.h"
#include "PlaybackTestSupport.h"
#include "device/GeDanSelectForm.h"
#include "library/WgtGedanSelect.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/WgtNavigateBar.h"
#include "online/kvrDrawerWeb.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/WgtPlaylistChart.h"
#include "playlists/WgtPlaylistRecent.h"
#include "playlists/downloadWgt.h"
#include "playlists/kvrListView.h"
#include "services/core/FavSongInfo.h"
#include "services/core/Globals.h"
#include "services/core/SongCachePaths.h"
#include "services/downloads/DownloadSongInfo.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/playback/RadioPlayHandler.h"
#include "services/playback/songplayHandler.h"
#include "services/seams/FolderSeam.h"
#include "shell/kvrLabelInfoHint.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebEnginePage>

#include <algorithm>
#include <memory>
#include <optional>

extern kvrLabelInfoHint *g_pInfoHint;

namespace {

using pageinput::clickOnce;
using pageinput::realClick;
using pageinput::runJs;
using pageinput::waitForPage;

constexpr int kLoadTimeoutMs = kHangMs;
const QString kMember = QStringLiteral("42");

QString encoded(const QString &items)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(items));
}

} // namespace

class tst_WebLinks : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    FakeDemoCatalogue m_demo;
    // Another host, whose pages give the same commands as the service's.
    FakeWebService m_foreign;

    MainWindow *window() const { return m_h.window.get(); }
    QString service() const { return m_fake.baseUrl(FakeHost::Service); }

    // Both guards of the window (the link guard and the play commands' busy guard) and the
    // download page's action lock are over.
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().urlClickForbidden() && !m_h.access().busy() &&
                                     !(g_pDownloadWgt && g_pDownloadWgt->isBusy()),
                                 kHangMs);
    }

    // Stops whatever plays or is still being fetched, stream or not: between two songs of the
    // radio no stream is open, and a radio left going would keep asking for its songs' information
    // through every later function.
    void stopPlaying()
    {
        if (g_pSongPlayHandler)
            g_pSongPlayHandler->stopPlay();
        QTRY_COMPARE_WITH_TIMEOUT(g_hStream.load(), 0u, kHangMs);
    }

    // "artist - title" of every download row.
    QStringList downloadRows() const
    {
        QStringList rows;
        for (int r = 0; g_pDownloadWgt && r < g_pDownloadWgt->getRecordCount(); ++r) {
            _tag_downloadsonginfo_ info;
            if (g_pDownloadWgt->getOneRecord(r, info))
                rows << info.artist + QStringLiteral(" - ") + info.title;
        }
        return rows;
    }

    // The ids of the play queue's rows, top first.
    QStringList queueIds() const
    {
        QStringList ids;
        QAbstractItemModel *model = m_h.child<WgtPlaylistAll>("maing_wPlayList")->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (const _tag_playlistsonginfo_ *info = g_songInfo(model->index(r, 0)))
                ids << info->id;
        }
        return ids;
    }

    void closeChoosers()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<GeDanSelectForm *>(top))
                top->close();
        }
    }

    QList<FakeRequest> singerRequests() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("AddColl"))
                found << request;
        }
        return found;
    }

    void closeDrawer()
    {
        g_pWebDrawer->closeMyself();
        QTRY_VERIFY_WITH_TIMEOUT(g_pWebDrawer->pages().isEmpty(), kHangMs);
    }

    QStringList drawerAddresses() const
    {
        QStringList addresses;
        for (MyWebView *page : g_pWebDrawer->pages())
            addresses << page->webView()->url().toString();
        return addresses;
    }

    void showWebTab(int tab)
    {
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        m_h.access().webTabs()->button(tab)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_h.child<QStackedWidget>("webm_swWebView")->currentIndex(), tab, kHangMs);
    }

    // Clicks the play link of a song row on a channel page, as the user does (it asks for a window,
    // which only a click gets). The link is the page's own address with the command in its
    // fragment, which the engine would follow inside the page: the view must hand it over all the
    // same.
    void playFromChannelPage(MyWebView *page, int row)
    {
        const QString selector = QStringLiteral("table.songs a[title=\"播放\"]");
        const QString href =
            runJs(page->webView()->page(),
                  QStringLiteral("document.querySelectorAll('%1')[%2].href").arg(selector).arg(row))
                .toString();
        QVERIFY(href.contains(QLatin1String("#fmid=")));
        QSignalSpy handedOver(page->webView(), &KvrWebView::linkClicked);
        QVERIFY(realClick(page, selector, row));
        QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, kHangMs);
        QCOMPARE(handedOver.at(0).at(0).toUrl(), QUrl(href));
    }

private slots:
    void initTestCase()
    {
        qputenv("KVR_TIME_SCALE", "0.05");
        QVERIFY(m_h.prepare());
        QVERIFY2(m_demo.load(), qPrintable(m_demo.errorString()));
        m_demo.setSongCache(QStringLiteral(KVR_BINARY_DIR "/test-fixtures/demo-songs"));
        QVERIFY2(m_demo.install(&m_fake), qPrintable(m_demo.errorString()));
        // Pages of other kinds for the drawer: a chart, a category and a page of links.
        const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                "<p id=\"here\">page</p></body></html>";
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/bang/*"), FakeAnswer::bytes(page, "text/html"));
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/other/*"), FakeAnswer::bytes(page, "text/html"));
        const QByteArray links = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                 "<a id=\"chart7\" href=\"" +
                                 service().toUtf8() +
                                 "/bang/7.html\">7</a>"
                                 "<a id=\"chart8\" href=\"" +
                                 service().toUtf8() +
                                 "/bang/8.html\">8</a>"
                                 "<a id=\"other\" href=\"" +
                                 service().toUtf8() +
                                 "/other/1.html\">other</a><p id=\"blank\">blank</p></body></html>";
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/h5/links.html"),
                         FakeAnswer::bytes(links, "text/html"));
        QVERIFY(m_foreign.start(false));
        const QString foreign = m_foreign.baseUrl(FakeHost::Service) + QStringLiteral("/commands.html");
        m_foreign.setAnswer(
            FakeHost::Service, QStringLiteral("/commands.html"),
            FakeAnswer::bytes(fakeCommandPage({QStringLiteral("KEY=Add://50003[]林晓雨 - 纸飞机[]晨光|"),
                                               QStringLiteral("KEY=Down://50007[]陈安 - 月亮湾|")}),
                              "text/html"));
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/h5/foreign.html"),
                         FakeAnswer::bytes("<!DOCTYPE html><html><body><a id=\"foreign\" href=\"" +
                                               foreign.toUtf8() +
                                               "\">foreign</a><p id=\"blank\">blank</p></body></html>",
                                           "text/html"));
        QVERIFY(m_h.makeWindow());
    }

    void cleanupTestCase()
    {
        stopPlaying();
        if (window())
            window()->freeMem();
        m_h.window.reset();
    }

    void init()
    {
        stopPlaying();
        g_sMemberId.clear();
        m_fake.clearRequests();
    }

    // A command link and what it did: the entries handed to the play queue (last item first, so
    // the page's order is the queue's) and whether they play, the songs queued for download, the
    // songs waiting for a favourite list, and the favourite-singer request.
    void commandLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QStringList>("queued"); // handed to the play queue; empty: no call
        QTest::addColumn<bool>("play");
        QTest::addColumn<QStringList>("downloads");
        QTest::addColumn<QStringList>("pending"); // "id/singer/title"
        QTest::addColumn<QString>("singerQuery"); // "singerid|userid|username"; empty: none sent

        const QStringList none;
        QTest::newRow("play one") << QStringLiteral("KEY=JCplayer://50001[]林晓雨 - 晨光[]晨光|") << false
                                  << QStringList{QStringLiteral("50001[]林晓雨 - 晨光[]晨光[]")} << true
                                  << none << none << QString();
        QTest::newRow("play several")
            << QStringLiteral("KEY=AllPlay://") +
                   encoded(QStringLiteral("50002[]林晓雨 - 小雨[]晨光|50004[]周明远 - 远方的路[]远方的路|"))
            << false
            << QStringList{QStringLiteral("50004[]周明远 - 远方的路[]远方的路[]"),
                           QStringLiteral("50002[]林晓雨 - 小雨[]晨光[]")}
            << true << none << none << QString();
        QTest::newRow("add one") << QStringLiteral("KEY=Add://50003[]林晓雨 - 纸飞机[]晨光|") << false
                                 << QStringList{QStringLiteral("50003[]林晓雨 - 纸飞机[]晨光[]")} << false
                                 << none << none << QString();
        QTest::newRow("add several, encoded, unsafe album, backslash kept")
            << QStringLiteral("KEY=AllAdd://") +
                   encoded(QStringLiteral("50005[]周明远 - 火车站[]Live: 1/2|50006[]陈安 - 安静时光[]a\\b|"))
            << false
            << QStringList{QStringLiteral("50006[]陈安 - 安静时光[]a\\b[]"),
                           QStringLiteral("50005[]周明远 - 火车站[]Live_ 1_2[]")}
            << false << none << none << QString();
        QTest::newRow("add, separators only")
            << QStringLiteral("KEY=AllAdd://||") << false << none << false << none << none << QString();
        QTest::newRow("add without colon")
            << QStringLiteral("KEY=Add") << false << none << false << none << none << QString();
        QTest::newRow("download one")
            << QStringLiteral("KEY=Down://50007[]陈安 - 月亮湾|") << false << none << false
            << QStringList{QStringLiteral("陈安 - 月亮湾")} << none << QString();
        QTest::newRow("download several, encoded")
            << QStringLiteral("KEY=AllDown://") +
                   encoded(QStringLiteral("50008[]白云乐队-云上|50009[]白云乐队 - 向日葵|"))
            << false << none << false
            << QStringList{QStringLiteral("白云乐队 - 云上"), QStringLiteral("白云乐队 - 向日葵")} << none
            << QString();
        QTest::newRow("download without colon")
            << QStringLiteral("KEY=AllDown") << false << none << false << none << none << QString();
        QTest::newRow("favourite one, unsafe title")
            << QStringLiteral("KEY=Love://50010[]高山 - 山谷/回声?|") << true << none << false << none
            << QStringList{QStringLiteral("50010/高山/山谷_回声_")} << QString();
        QTest::newRow("favourite several")
            << QStringLiteral("KEY=AllLove://") +
                   encoded(QStringLiteral("50011[]高山 - 老街|50012[]陈安-萤火虫|"))
            << true << none << false << none
            << QStringList{QStringLiteral("50011/高山/老街"), QStringLiteral("50012/陈安/萤火虫")}
            << QString();
        QTest::newRow("favourite singer, values encoded")
            << QStringLiteral("KEY=LoveSinger://") + encoded(QStringLiteral("601&userid=1-林晓雨")) << true
            << none << false << none << none << QStringLiteral("601&userid=1|42|demo");
    }

    void commandLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, member);
        QFETCH(QStringList, queued);
        QFETCH(bool, play);
        QFETCH(QStringList, downloads);
        QFETCH(QStringList, pending);
        QFETCH(QString, singerQuery);

        settle();
        g_sMemberId = member ? kMember : QString();
        g_sUserAccount = QStringLiteral("demo");
        const QString loveBefore = QStringLiteral("<before>");
        LoveStr = loveBefore;
        g_pGedanSelect->m_listSongs.clear();
        const QStringList downloadsBefore = downloadRows();
        QSignalSpy added(m_h.child<WgtPlaylistAll>("maing_wPlayList"), &WgtPlaylistAll::songsAdded);

        window()->dealWithWebLink(QUrl(service() + QStringLiteral("/link/") + link));

        if (queued.isEmpty()) {
            QCOMPARE(added.size(), 0);
        } else {
            QCOMPARE(added.size(), 1);
            QCOMPARE(added.at(0).at(0).toStringList(), queued);
            QCOMPARE(added.at(0).at(1).toBool(), play);
        }
        QStringList newDownloads = downloadRows();
        for (const QString &row : downloadsBefore)
            newDownloads.removeOne(row);
        newDownloads.sort();
        downloads.sort();
        QCOMPARE(newDownloads, downloads);

        QStringList waiting;
        for (const _tag_favsonginfo_ &song : std::as_const(g_pGedanSelect->m_listSongs))
            waiting << song.mid + QLatin1Char('/') + song.gsname + QLatin1Char('/') + song.mname;
        QCOMPARE(waiting, pending);
        // The favourite command keeps its items, sanitised as handed on, for a list made later.
        if (!pending.isEmpty())
            QVERIFY(LoveStr != loveBefore && !LoveStr.contains(QLatin1Char('/')));
        else
            QCOMPARE(LoveStr, loveBefore);

        if (singerQuery.isEmpty()) {
            QTest::qWait(100); // a short look for a request that should never go out
            QVERIFY(singerRequests().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(singerRequests().size(), 1, kHangMs);
            const QUrlQuery query = singerRequests().first().query();
            QCOMPARE(QStringList({query.queryItemValue(QStringLiteral("singerid"), QUrl::FullyDecoded),
                                  query.queryItemValue(QStringLiteral("userid"), QUrl::FullyDecoded),
                                  query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded)})
                         .join(QLatin1Char('|')),
                     singerQuery);
            QCOMPARE(query.allQueryItemValues(QStringLiteral("userid")).size(), 1);
        }
        closeChoosers();
        stopPlaying();
    }

    // No command starts while another runs, however long that one takes: clicks delivered from
    // inside the first command's own event processing, once both guards' times are over, are
    // dropped, a second delivery of its own click among them. The guard's time starts over when
    // the command returns: a command right after it is dropped, one after the guard is taken.
    void secondCommandInsideTheGuard()
    {
        settle();
        g_sMemberId = kMember;
        g_pGedanSelect->m_listSongs.clear();
        WgtPlaylistAll *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        QSignalSpy added(queue, &WgtPlaylistAll::songsAdded);
        const QUrl first(service() + QStringLiteral("/link/KEY=Add://50001[]林晓雨 - 晨光[]|"));
        const QUrl love(service() + QStringLiteral("/link/KEY=Love://50002[]林晓雨 - 小雨|"));
        bool inside = false;
        // The first command's row is in; the command lets events run before it returns.
        auto during = connect(queue->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (inside)
                return;
            inside = true;
            QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().urlClickForbidden() && !m_h.access().busy(), kHangMs);
            window()->dealWithWebLink(first);
            window()->dealWithWebLink(love);
        });
        window()->dealWithWebLink(first);
        disconnect(during);
        QVERIFY(inside);
        QCOMPARE(added.size(), 1);
        QVERIFY(g_pGedanSelect->m_listSongs.isEmpty());

        window()->dealWithWebLink(love);
        QVERIFY(g_pGedanSelect->m_listSongs.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().urlClickForbidden(), kHangMs);
        window()->dealWithWebLink(love);
        QCOMPARE(g_pGedanSelect->m_listSongs.size(), 1);
        closeChoosers();
    }

    // One service song by its own play link (streamed: its row takes the service's stream path),
    // then by "全部播放" (from the cached copy: its row keeps the id as its path, as nothing is
    // asked), and in order the first row again: one song, one row in each history list.
    void historyHasOneRowPerServiceSong()
    {
        const QString id = QStringLiteral("10000");
        const QString tone = m_h.dir.filePath(QStringLiteral("10000.mp3"));
        QVERIFY(makeToneMp3(tone, 0.4));
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), readAll(tone), "audio/mpeg");
        WgtPlaylistAll *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        WgtPlaylistRecent *recent = m_h.child<WgtPlaylistRecent>("mainm_wPlaylistRecent");
        WgtPlaylistChart *chart = m_h.child<WgtPlaylistChart>("mainm_wPlaylistChart");
        auto rowsOf = [&id](const WgtPlaylistBase *page) {
            QList<const _tag_playlistsonginfo_ *> rows;
            for (int r = 0; r < page->rowCount(); ++r) {
                const _tag_playlistsonginfo_ *info = g_songInfo(page->model()->item(r));
                if (info && info->id == id)
                    rows << info;
            }
            return rows;
        };
        QVERIFY(rowsOf(recent).isEmpty() && rowsOf(chart).isEmpty());
        settle();
        stopPlaying();
        queue->listView()->selectAll();
        queue->delSong();
        const auto restoreMode = qScopeGuard([mode = g_nPlayMode] { g_nPlayMode = mode; });
        g_nPlayMode = 1; // in order: after the last row the queue stops
        QSignalSpy ends(window(), &MainWindow::songPlayStoppedSignal);
        QStringList titles; // the title line as each play starts
        auto titleWatch = connect(window(), &MainWindow::playStarted, this,
                                  [&] { titles << m_h.child<QLabel>("TitleLabel")->text(); });
        const auto stopTitleWatch = qScopeGuard([&] { disconnect(titleWatch); });

        const QString item = id + QStringLiteral("[]王菲 - 红豆[]唱游|");
        window()->dealWithWebLink(QUrl(service() + QStringLiteral("/link/KEY=JCplayer://") + item));
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(g_nPlayingListId, int(PlayingListId::kNone), kHangMs);
        QCOMPARE(g_songInfo(queue->model()->item(0))->filePath, QStringLiteral("/mp3/10000.mp3"));
        QTRY_COMPARE_WITH_TIMEOUT(g_pSongPlayHandler->workerCount(), 0, kHangMs);
        // The copy the stream leaves when it arrived whole; the play from the cache needs one.
        const QString cached = g_cachedSongPath(g_folderSeam()->getCacheDir(), QStringLiteral("王菲 - 红豆"));
        QVERIFY(QFile::exists(cached) || QFile::copy(tone, cached));

        settle();
        m_fake.clearRequests();
        window()->dealWithWebLink(QUrl(service() + QStringLiteral("/link/KEY=AllPlay://") + encoded(item)));
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 3, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(g_nPlayingListId, int(PlayingListId::kNone), kHangMs);
        for (const QVariantList &end : std::as_const(ends))
            QCOMPARE(end.at(0).toInt(), 0);
        QVERIFY(m_fake.requests(FakeHost::Files).isEmpty());
        QCOMPARE(queueIds(), (QStringList{id, id}));
        QCOMPARE(g_songInfo(queue->model()->item(0))->bytesize, QStringLiteral("idvalid"));

        QCOMPARE(rowsOf(recent).size(), 1);
        QCOMPARE(rowsOf(chart).size(), 1);
        // Three plays, each counted once, when it ended: the play from the cache with the id as
        // its path counts no play more as it starts.
        QCOMPARE(rowsOf(chart).first()->count, 3);
        // Streamed or from its cached copy, the title line names the song in one order.
        QCOMPARE(titles, QStringList(3, QStringLiteral("红豆 - 王菲")));
    }

    // A song the player cannot play is named as it is left: with the service down, a song not
    // in the cache has no information to be had, and the play command's own toast ("已添加到播放
    // 列表,并开始播放") must not be the last word.
    void anUnplayableSongIsNamed()
    {
        settle();
        stopPlaying();
        WgtPlaylistAll *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        queue->listView()->selectAll();
        queue->delSong();
        const auto restoreMode = qScopeGuard([mode = g_nPlayMode] { g_nPlayMode = mode; });
        g_nPlayMode = 1; // in order: the one row fails and the queue stops
        m_fake.setFault(FakeHost::Site, QStringLiteral("/html/pxml/*"), FakeFault::errorStatus(503));
        const auto serviceBack = qScopeGuard([this] { m_fake.clearFaults(); });
        const auto toast = [] {
            return g_pInfoHint->toolTip().isEmpty() ? g_pInfoHint->hintText() : g_pInfoHint->toolTip();
        };

        window()->dealWithWebLink(
            QUrl(service() + QStringLiteral("/link/KEY=JCplayer://59001[]测试歌手 - 不能播放的歌[]|")));
        QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("无法播放 测试歌手 - 不能播放的歌"), kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(g_nPlayingListId, int(PlayingListId::kNone), kHangMs);
        QCOMPARE(g_hStream.load(), 0u);
    }

    // Real clicks on the service's topics page: "全部播放" puts the songs at the top of the
    // queue in the page's order and plays the first; "添加" of one song adds it without playing.
    void playLinksOnAPage()
    {
        settle();
        showWebTab(4);
        MyWebView *topics = m_h.access().webViews().at(4);
        QVERIFY(waitForPage(topics, QStringLiteral("/zhuanti.html"), QStringLiteral("a.main")));
        QSignalSpy added(m_h.child<WgtPlaylistAll>("maing_wPlayList"), &WgtPlaylistAll::songsAdded);
        QVERIFY(clickOnce(topics, QStringLiteral("a.main"), QStringLiteral("h1")));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, kHangMs);
        QCOMPARE(queueIds().mid(0, 3),
                 QStringList({QStringLiteral("50001"), QStringLiteral("50009"), QStringLiteral("50003")}));
        QTRY_VERIFY_WITH_TIMEOUT(g_hStream.load() != 0, kHangMs);
        QCOMPARE(g_nPlayingListId, int(PlayingListId::kPlayQueue));
        QCOMPARE(g_pSongPlayHandler->m_curSong.id, 50001u);
        // The page stays on its document.
        QVERIFY(topics->url().path().endsWith(QStringLiteral("/zhuanti.html")));

        settle();
        QVERIFY(clickOnce(topics, QStringLiteral("a[title=\"添加到播放列表\"]"), QStringLiteral("h1"), 1));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 2, kHangMs);
        QCOMPARE(added.at(1).at(1).toBool(), false);
        QCOMPARE(queueIds().value(0), QStringLiteral("50009"));
        QCOMPARE(g_pSongPlayHandler->m_curSong.id, 50001u);
        stopPlaying();
    }

    // A play link on a radio channel's page: the radio queue gets the channel's songs from the
    // clicked one on, replacing what it held; the channel is marked and its class asked for more.
    void radioPageReplacesTheRadioQueue()
    {
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().radioChannels().size() >= 2, kHangMs);
        QTest::mouseClick(m_h.child<QToolButton>("left_tbRadio"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_h.child<QStackedWidget>("webradiom_swWebViewRadio")->isVisible(), kHangMs);
        MyWebView *first = m_h.access().radioChannels().at(0).webView;
        QVERIFY(waitForPage(first, QStringLiteral("/fmclass/1.html"), QStringLiteral("table.songs")));
        const int queueRows = m_h.child<WgtPlaylistAll>("maing_wPlayList")->model()->rowCount();

        // The second song of channel 1 (50001 50003 50005 50008 50009).
        playFromChannelPage(first, 1);
        QTRY_COMPARE_WITH_TIMEOUT(g_pRadioPlayHandler->count(), 5, kHangMs);
        QCOMPARE(g_pRadioPlayHandler->entry(0)->id, 50003u);
        QCOMPARE(g_pRadioPlayHandler->entry(4)->id, 50001u);
        QCOMPARE(g_pRadioPlayHandler->curFmId(), QStringLiteral("1"));
        QVERIFY(m_h.access().radioChannels().at(0).bStartedByLink);
        QTRY_VERIFY_WITH_TIMEOUT(g_hStream.load() != 0, kHangMs);
        QCOMPARE(g_nPlayingListId, int(PlayingListId::kRadio));
        QCOMPARE(m_h.child<WgtPlaylistAll>("maing_wPlayList")->model()->rowCount(), queueRows);

        // Channel 2 (50002 50006 50007 50011): four songs instead of five, not nine.
        settle();
        m_h.access().radioChannels().at(1).button->click();
        MyWebView *second = m_h.access().radioChannels().at(1).webView;
        QVERIFY(waitForPage(second, QStringLiteral("/fmclass/2.html"), QStringLiteral("table.songs")));
        playFromChannelPage(second, 0);
        QTRY_COMPARE_WITH_TIMEOUT(g_pRadioPlayHandler->count(), 4, kHangMs);
        QCOMPARE(g_pRadioPlayHandler->entry(0)->id, 50002u);
        QCOMPARE(g_pRadioPlayHandler->curFmId(), QStringLiteral("2"));
        QVERIFY(m_h.access().radioChannels().at(1).bStartedByLink);
        QVERIFY(!m_h.access().radioChannels().at(0).bStartedByLink);
        stopPlaying();
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
    }

    // Links to other pages open in the drawer: a chart page in a new drawer page, a second chart
    // in that same first page, any other page on top; a link that is no web address nowhere.
    void pageLinksOpenInTheDrawer()
    {
        settle();
        showWebTab(0);
        MyWebView *home = m_h.access().webViews().at(0);
        home->load(service() + QStringLiteral("/h5/links.html"));
        QVERIFY(waitForPage(home, QStringLiteral("/h5/links.html"), QStringLiteral("#chart7")));
        QVERIFY(g_pWebDrawer->isHidden());

        QVERIFY(clickOnce(home, QStringLiteral("#chart7"), QStringLiteral("#blank")));
        QTRY_COMPARE_WITH_TIMEOUT(g_pWebDrawer->pages().size(), 1, kHangMs);
        QVERIFY(g_pWebDrawer->isVisible());
        MyWebView *chart = g_pWebDrawer->pages().first();
        QVERIFY(waitForPage(chart, QStringLiteral("/bang/7.html"), QStringLiteral("#here")));

        // Another page on top, then a chart again: back into the first page.
        settle();
        QVERIFY(clickOnce(home, QStringLiteral("#other"), QStringLiteral("#blank")));
        QTRY_COMPARE_WITH_TIMEOUT(g_pWebDrawer->pages().size(), 2, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(g_pWebDrawer->isReady(), kHangMs);
        settle();
        QVERIFY(clickOnce(home, QStringLiteral("#chart8"), QStringLiteral("#blank")));
        QVERIFY(waitForPage(chart, QStringLiteral("/bang/8.html"), QStringLiteral("#here")));
        QCOMPARE(g_pWebDrawer->pages().size(), 2);
        QCOMPARE(g_pWebDrawer->pages().first(), chart);

        // The drawer's pages route their links here too.
        QSignalSpy added(m_h.child<WgtPlaylistAll>("maing_wPlayList"), &WgtPlaylistAll::songsAdded);
        settle();
        emit chart->webView()->linkClicked(
            QUrl(service() + QStringLiteral("/link/KEY=Add://50012[]陈安 - 萤火虫|")), true);
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, kHangMs);

        // Neither a file nor a foreign scheme opens anything.
        for (const QString &refused :
             {QStringLiteral("file:///etc/passwd"), QStringLiteral("tencent://message/?uin=1&site=") +
                                                        service() + QStringLiteral("/bang/1.html")}) {
            settle();
            window()->dealWithWebLink(QUrl(refused));
            window()->navigate2TheUrl(refused);
            QCOMPARE(g_pWebDrawer->pages().size(), 2);
        }
        closeDrawer();
    }

    // A page of another host gives the player no command, however it came to be shown: by the
    // service's redirect in a tab, by a link into the drawer, as a radio channel's page. Its add
    // and download links leave the play queue, the radio queue, the downloads and the service
    // alone.
    void foreignPagesGiveNoCommands_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("redirect in a tab") << QStringLiteral("redirect");
        QTest::newRow("link into the drawer") << QStringLiteral("drawer");
        QTest::newRow("radio channel") << QStringLiteral("radio");
    }

    void foreignPagesGiveNoCommands()
    {
        QFETCH(QString, way);
        settle();
        MyWebView *view = nullptr;
        if (way == QLatin1String("radio")) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().radioChannels().isEmpty(), kHangMs);
            QTest::mouseClick(m_h.child<QToolButton>("left_tbRadio"), Qt::LeftButton);
            view = m_h.access().radioChannels().at(0).webView;
            view->load(m_foreign.baseUrl(FakeHost::Service) + QStringLiteral("/commands.html"));
        } else {
            showWebTab(0);
            MyWebView *home = m_h.access().webViews().at(0);
            if (way == QLatin1String("redirect")) {
                m_fake.setFault(
                    FakeHost::Service, QStringLiteral("/away/commands.html"),
                    FakeFault::redirect(m_foreign.baseUrl(FakeHost::Service).toUtf8() + "/commands.html"));
                view = home;
                view->load(service() + QStringLiteral("/away/commands.html"));
            } else {
                home->load(service() + QStringLiteral("/h5/foreign.html"));
                QVERIFY(waitForPage(home, QStringLiteral("/h5/foreign.html"), QStringLiteral("#foreign")));
                QVERIFY(clickOnce(home, QStringLiteral("#foreign"), QStringLiteral("#blank")));
                QTRY_COMPARE_WITH_TIMEOUT(g_pWebDrawer->pages().size(), 1, kHangMs);
                view = g_pWebDrawer->pages().first();
            }
        }
        const auto back = qScopeGuard([&] {
            m_fake.clearFaults();
            if (way == QLatin1String("drawer"))
                closeDrawer();
            QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        });
        QVERIFY(waitForPage(view, QStringLiteral("/commands.html"), QStringLiteral("#here")));
        QCOMPARE(view->url().port(), int(m_foreign.port(FakeHost::Service)));

        QAbstractItemModel *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList")->model();
        const int queueRows = queue->rowCount();
        const int radioSongs = g_pRadioPlayHandler->count();
        const QStringList downloadsBefore = downloadRows();
        QSignalSpy added(m_h.child<WgtPlaylistAll>("maing_wPlayList"), &WgtPlaylistAll::songsAdded);
        m_fake.clearRequests();
        for (int i = 0; i < 2; ++i) {
            settle();
            QVERIFY(runJs(view->webView()->page(), QStringLiteral("fire(%1)").arg(i)).toBool());
            QTRY_COMPARE_WITH_TIMEOUT(view->webView()->page()->title(), QStringLiteral("fired %1").arg(i),
                                      kHangMs);
            // Time for a command that should not come to run; none may.
            QTest::qWait(300);
        }
        QCOMPARE(added.size(), 0);
        QCOMPARE(queue->rowCount(), queueRows);
        QCOMPARE(g_pRadioPlayHandler->count(), radioSongs);
        QCOMPARE(downloadRows(), downloadsBefore);
        for (const FakeRequest &request : m_fake.requests(FakeHost::Site))
            QVERIFY2(!request.path().startsWith(QLatin1String("/html/pxml/")), request.target.constData());
    }

    // The navigation bar's tags come from the type-24 answer; a tag opens its page in the drawer.
    void navigationTags()
    {
        WgtNavigateBar *bar = m_h.child<WgtNavigateBar>("WgtNavigateBar");
        QTRY_COMPARE_WITH_TIMEOUT(bar->tagCount(), 6, kHangMs);
        QStringList names;
        for (QToolButton *button : bar->buttons())
            names << button->text();
        QCOMPARE(names,
                 QStringList({QStringLiteral("首页"), QStringLiteral("排行榜"), QStringLiteral("歌手"),
                              QStringLiteral("分类"), QStringLiteral("专题"), QStringLiteral("电台")}));
        QVERIFY(bar->isVisible());

        bar->buttons().at(1)->click();
        QTRY_COMPARE_WITH_TIMEOUT(g_pWebDrawer->pages().size(), 1, kHangMs);
        QVERIFY(g_pWebDrawer->isVisible());
        QCOMPARE(g_pWebDrawer->pages().first()->m_sUrl, service() + QStringLiteral("/bang.html"));
        closeDrawer();
    }

    // Enter in the search field: the search page in the drawer, the keyword one encoded value,
    // the field and its button off until the page has loaded.
    void searchWithEnter()
    {
        const QString keyword = QStringLiteral("A&B=1 #林 晓+雨?");
        QLineEdit *edit = m_h.child<QLineEdit>("RightSearchEdt");
        edit->setText(keyword);
        edit->setFocus();
        m_fake.clearRequests();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_h.access().lastSearch(), keyword);
        QVERIFY(!m_h.child<QToolButton>("RightSearchBtn")->isEnabled() && !edit->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(g_pWebDrawer->pages().size(), 1, kHangMs);
        QVERIFY(g_pWebDrawer->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(
            !m_fake.requestsTo(FakeHost::Service, QStringLiteral("/search.aspx")).isEmpty(), kLoadTimeoutMs);
        const FakeRequest request =
            m_fake.requestsTo(FakeHost::Service, QStringLiteral("/search.aspx")).first();
        QCOMPARE(request.query().queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(request.query().queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded), keyword);
        QTRY_VERIFY_WITH_TIMEOUT(m_h.child<QToolButton>("RightSearchBtn")->isEnabled() && edit->isEnabled(),
                                 kLoadTimeoutMs);

        // An empty field sends nothing.
        closeDrawer();
        edit->clear();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::qWait(200); // a short look for a page that should never open
        QVERIFY(g_pWebDrawer->pages().isEmpty());
        QVERIFY(m_h.child<QToolButton>("RightSearchBtn")->isEnabled());
    }

    // A search-suggestion answer through the client: the texts of the one asked for last in a
    // pop-up under the search field, which runs the search of the suggestion chosen; an answer
    // without suggestions takes the pop-up away, one that is not read leaves it.
    void searchSuggestions()
    {
        QLineEdit *edit = m_h.child<QLineEdit>("RightSearchEdt");
        int sent = 0;
        const auto answer = [&](const QByteArray &body, quintptr userValue) {
            const QString path = QStringLiteral("/sug/%1").arg(++sent);
            m_fake.setAnswer(FakeHost::Service, path, FakeAnswer::text(body, 200, "text/javascript"));
            g_phttpHandler->startHttpRequest(QUrl(service() + path), HTTPREQUEST_TYPE_SEARCHCOMPLETE,
                                             userValue);
            QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo(FakeHost::Service, path).isEmpty(), kLoadTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(g_phttpHandler->requestsInFlight(), 0, kLoadTimeoutMs);
        };
        const auto shown = [this]() -> QStringList {
            QCompleter *completer = m_h.access().searchCompleter();
            if (!completer)
                return {QStringLiteral("<none>")};
            auto *model = qobject_cast<QStringListModel *>(completer->model());
            return model ? model->stringList() : QStringList({QStringLiteral("<not a list>")});
        };
        m_h.access().searchCompleteId() = 7;

        answer("window.sug({q:\"lin\",p:false,s:[\"lin xiao\",\"\xe6\x9e\x97\",\"\",\"a,b\"]});", 7);
        QCOMPARE(shown(), QStringList({QStringLiteral("lin xiao"), QStringLiteral("林"), QString(),
                                       QStringLiteral("a,b")}));
        const QPointer<QCompleter> completer = m_h.access().searchCompleter();
        QCOMPARE(edit->completer(), completer.data());
        QCOMPARE(completer->completionMode(), QCompleter::UnfilteredPopupCompletion);
        QTRY_VERIFY_WITH_TIMEOUT(completer->popup()->isVisible(), kLoadTimeoutMs);

        // Another request's answer, or one with nothing to read, changes nothing.
        answer("sug({s:[\"other\"]});", 8);
        answer("sug({q:\"x\"});", 7);
        QCOMPARE(m_h.access().searchCompleter(), completer.data());
        QCOMPARE(shown().first(), QStringLiteral("lin xiao"));

        // A chosen suggestion is searched for.
        m_fake.clearRequests();
        completer->popup()->hide();
        emit completer->activated(QStringLiteral("lin xiao"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_fake.requestsTo(FakeHost::Service, QStringLiteral("/search.aspx")).isEmpty(), kLoadTimeoutMs);
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, QStringLiteral("/search.aspx"))
                     .first()
                     .query()
                     .queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded),
                 QStringLiteral("lin xiao"));
        QTRY_VERIFY_WITH_TIMEOUT(edit->isEnabled(), kLoadTimeoutMs);
        closeDrawer();

        // One suggestion replaces the pop-up; none takes it away.
        answer("sug({s:[\"one\"]});", 7);
        QCOMPARE(shown(), QStringList({QStringLiteral("one")}));
        QVERIFY(!completer);
        answer("sug({q:\"x\",s:[]});", 7);
        QCOMPARE(shown(), QStringList({QStringLiteral("<none>")}));
        QVERIFY(!edit->completer());
        m_h.access().searchCompleteId() = 0;
    }

    // The two requests the client repeats on its timers go to their own addresses.
    void repeatedRequests()
    {
        m_fake.clearRequests();
        window()->updatePreURL();
        window()->retryRequestNetList();
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fake.requestsTo(FakeHost::Site, QStringLiteral("/sgbox/urlindex.asp")).size(), 1, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fake.requestsTo(FakeHost::Service, QStringLiteral("/user/phb_2.xml")).size(), 1, kHangMs);
    }

    // Each tab of the local, favourites and play-list sections shows exactly its own count text.
    void oneCountTextPerTab_data()
    {
        QTest::addColumn<int>("section"); // 0 local, 1 favourites, 2 play lists
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("shown"); // index into the section's count texts below

        for (int tab : {0, 1, 2, 3})
            QTest::addRow("local %d", tab) << 0 << tab << tab;
        QTest::newRow("local, unknown tab: all songs") << 0 << 7 << 3;
        for (int tab : {0, 1, 2})
            QTest::addRow("favourites %d", tab) << 1 << tab << tab;
        QTest::newRow("favourites, unknown tab: all songs") << 1 << 5 << 2;
        for (int tab : {0, 1, 2})
            QTest::addRow("play lists %d", tab) << 2 << tab << tab;
        QTest::newRow("play lists, unknown tab: most played") << 2 << 9 << 2;
    }

    void oneCountTextPerTab()
    {
        QFETCH(int, section);
        QFETCH(int, tab);
        QFETCH(int, shown);
        MainWindow *w = window();
        const QList<QList<QWidget *>> texts = {
            {m_h.access().localDirCount(), m_h.child<QLabel>("topm_labelLocalAlbumCount"),
             m_h.child<QLabel>("topm_labelLocalSingerCount"), m_h.access().localAllSongCount()},
            {m_h.child<QLabel>("topm_labelFavListCount"), m_h.child<QLabel>("topm_labelFavSingerCount"),
             m_h.access().favAllSongCount()},
            {m_h.child<QLineEdit>("topm_pLabelPlaylistAll"),
             m_h.child<QLineEdit>("topm_pLabelPlaylistRecent"),
             m_h.child<QLineEdit>("topm_pLabelPlaylistChart")},
        };
        // Another tab first, so the texts have something to change from.
        const int other = shown == 0 ? 1 : 0;
        const std::function<void(int)> show[] = {[w](int n) { w->showTheLocalWgt(n); },
                                                 [w](int n) { w->showTheFavWgt(n); },
                                                 [w](int n) { w->showThePlaylistWgt(n); }};
        show[section](other);
        show[section](tab);
        const QList<QWidget *> &labels = texts.at(section);
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(labels.at(i)->isHidden(), i != shown);
    }

    // The album button of the local section checks its tab and shows its count.
    void albumButton()
    {
        window()->programShowTheAlbumWgt();
        QVERIFY(m_h.access().localTabs()->button(1)->isChecked());
        QCOMPARE(m_h.child<QStackedWidget>("mainm_swLocal")->currentIndex(), 1);
        QVERIFY(!m_h.child<QLabel>("topm_labelLocalAlbumCount")->isHidden());
    }

    // The tray's way back: a minimised main window is restored; in mini mode the mini player
    // comes back instead.
    void activateMainWnd()
    {
        MainWindow *w = window();
        w->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(w->isMinimized(), kHangMs);
        w->activateMainWnd();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isMinimized(), kHangMs);
        QVERIFY(w->isVisible());
    }

    // A service page's download command of more songs than any list of ours holds, through the
    // bridge: the songs up to the bound become rows, one insert per turn's share (a song named
    // twice, by id or by file, once), those past it are left out, and only as many ask for their
    // address as downloads may run at once while the answers take their time. Last: its rows
    // stay.
    void aDownloadCommandOfTooManySongs()
    {
        settle();
        // The page sends its command when the test says, for the user's click that backs it.
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/h5/bulkdown.html"),
                         FakeAnswer::bytes(fakebulk::downloadCommandPage(MainWindow::kMaxCommandSongs + 500),
                                           "text/html"));
        m_fake.setFault(FakeHost::Site, QStringLiteral("/html/pxml/*"), FakeFault::stall());
        const auto serviceBack = qScopeGuard([this] {
            g_pDownloadWgt->stopAllForQuit();
            m_fake.clearFaults();
        });
        const int rowsBefore = g_pDownloadWgt->getRecordCount();
        QSignalSpy inserted(g_pDownloadWgt->model(), &QAbstractItemModel::rowsInserted);

        MyWebView *view = m_h.access().webViews().at(4); // the topics tab's page
        view->load(service() + QStringLiteral("/h5/bulkdown.html"));
        QTRY_VERIFY_WITH_TIMEOUT(
            view->url().path().endsWith(QStringLiteral("/h5/bulkdown.html")) &&
                runJs(view->webView()->page(),
                      QStringLiteral("!!window.sampleQObject && typeof send === 'function'"))
                    .toBool(),
            kHangMs);
        view->webView()->kvrPage()->noteUserClick();
        runJs(view->webView()->page(), QStringLiteral("send(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(view->webView()->title(), QStringLiteral("sent"), kHangMs);

        // The list's own bound comes first: the rows of earlier functions leave less room.
        QVERIFY(rowsBefore < MainWindow::kDownSongsPerTurn);
        const int expected = std::min(MainWindow::kMaxCommandSongs - 2, downloadWgt::kMaxRows - rowsBefore);
        QTRY_COMPARE_WITH_TIMEOUT(g_pDownloadWgt->getRecordCount() - rowsBefore, expected, kHangMs);
        QCOMPARE(inserted.size(), MainWindow::kMaxCommandSongs / MainWindow::kDownSongsPerTurn);
        int insertedRows = 0;
        for (const QList<QVariant> &insert : std::as_const(inserted)) {
            const int rows = insert.at(2).toInt() - insert.at(1).toInt() + 1;
            QVERIFY(rows <= MainWindow::kDownSongsPerTurn);
            insertedRows += rows;
        }
        QCOMPARE(insertedRows, expected);
        _tag_downloadsonginfo_ last;
        QVERIFY(g_pDownloadWgt->getOneRecord(g_pDownloadWgt->getRecordCount() - 1, last));
        // The second and third songs repeat the first: the last row is song expected + 2.
        QCOMPARE(last.sId, QString::number(fakebulk::kFirstSongId - 1 + expected + 2));

        // Only the command's songs count: the song information of anything else (a song that
        // plays, the radio) is asked for under the same path.
        const auto asked = [this] {
            int n = 0;
            for (const FakeRequest &request : m_fake.requests(FakeHost::Site)) {
                const QString path = request.path();
                if (!path.startsWith(QLatin1String("/html/pxml/")))
                    continue;
                const int id = QFileInfo(path).completeBaseName().toInt();
                n += id >= fakebulk::kFirstSongId &&
                     id < fakebulk::kFirstSongId + MainWindow::kMaxCommandSongs + 500;
            }
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(asked(), g_nMaxDownloads, kHangMs);
        QTest::qWait(300); // a short look for requests that should wait their turn
        QCOMPARE(asked(), g_nMaxDownloads);
        QCOMPARE(g_pDownloadWgt->curDowningCount(), g_nMaxDownloads);
    }
};

QTEST_MAIN(tst_WebLinks)
#include "tst_weblinks.moc"
