// A service that asks too much of the player, through the real main window and its web engine:
// song commands whose ids name no song or whose fields run to megabytes, sent by a page over the
// bridge; download commands for a download list already full; a download of songs already on
// disk; and a start-up report answered with far more than a live id.

#include "HangBound.h"
#include "MainWindowHarness.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/downloadWgt.h"
#include "playlists/kvrListView.h"
#include "services/core/Globals.h"
#include "services/downloads/DownloadSongInfo.h"
#include "services/net/HttpObject.h"
#include "services/seams/FolderSeam.h"
#include "shell/kvrLabelInfoHint.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QWebEnginePage>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

extern kvrLabelInfoHint *g_pInfoHint;

namespace {

// Set once the answer to the start-up report has been taken or refused.
std::atomic<bool> g_liveIdAnswerDone{false};
QtMessageHandler g_previousHandler = nullptr;

void watchLiveIdAnswer(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QStringLiteral("获取到的LiveId")) ||
        message.contains(QStringLiteral("获取Live Id失败")))
        g_liveIdAnswerDone = true;
    if (g_previousHandler)
        g_previousHandler(type, context, message.left(400));
}

// A page of the service whose send(link) hands the link to the bridge's album call, as the
// service's album buttons do; the title then tells the length of the text the call gave back.
const QByteArray kBridgePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>waiting</title><script>"
    "function send(link) {"
    "  sampleQObject.zhuanJiReturnValue({stringValue: link},"
    "    function (r) { document.title = 'sent ' + r.stringValue.length; });"
    "}</script></head><body>commands</body></html>";

QVariant runJs(QWebEnginePage *page, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    (void)QTest::qWaitFor([&result] { return result->has_value(); }, kHangMs);
    return result->value_or(QVariant(QStringLiteral("<no answer>")));
}

} // namespace

class tst_PageCommands : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    MyWebView *m_page = nullptr;

    MainWindow *window() const { return m_h.window.get(); }
    WgtPlaylistAll *queue() const { return m_h.child<WgtPlaylistAll>("maing_wPlayList"); }

    // The toast's whole text (a long one is shortened on the strip, and whole in its tool tip).
    QString hint() const
    {
        if (!g_pInfoHint)
            return QString();
        return g_pInfoHint->toolTip().isEmpty() ? g_pInfoHint->hintText() : g_pInfoHint->toolTip();
    }

    // The window's guards and the download page's action lock are over: the next command is taken.
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().urlClickForbidden() && !m_h.access().busy() &&
                                     !(g_pDownloadWgt && g_pDownloadWgt->isBusy()),
                                 kHangMs);
    }

    // The page sends "<service>/link/KEY=<command>" built by the script expression `items`, for
    // the user's click on it, and the call returns; the length of the text it gave back.
    int send(const QString &command, const QString &items)
    {
        settle();
        QWebEnginePage *page = m_page->webView()->page();
        m_page->webView()->kvrPage()->noteUserClick();
        runJs(page, QStringLiteral("document.title = 'waiting';"
                                   "send(location.origin + '/link/KEY=%1://' + %2);")
                        .arg(command, items));
        const auto sent = [page] { return page->title().startsWith(QLatin1String("sent ")); };
        if (!QTest::qWaitFor(sent, kHangMs))
            return -1;
        return page->title().mid(5).toInt();
    }

    QStringList queueIds() const
    {
        QStringList ids;
        for (int row = 0; row < queue()->model()->rowCount(); ++row)
            ids << g_songInfo(queue()->model()->item(row))->id;
        return ids;
    }

    QStringList downloadIds() const
    {
        QStringList ids;
        for (int row = 0; row < g_pDownloadWgt->getRecordCount(); ++row)
            ids << g_pDownloadWgt->recordOf(row)->sId;
        return ids;
    }

    void clearQueue()
    {
        queue()->listView()->selectAll();
        queue()->delSong();
        QTRY_COMPARE_WITH_TIMEOUT(queue()->model()->rowCount(), 0, kHangMs);
    }

private slots:
    void initTestCase()
    {
        qputenv("KVR_TIME_SCALE", "0.05");
        QVERIFY(m_h.prepare());
        // A megabyte where the live id should be.
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/app/UserClientHandle.ashx"),
                         FakeAnswer::text(QByteArray(1024 * 1024, '7')), "POST");
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/h5/commands.html"),
                         FakeAnswer::bytes(kBridgePage, "text/html"));
        // No song's address is given: the rows stay as the commands made them.
        m_fake.setFault(FakeHost::Site, QStringLiteral("/html/pxml/*"), FakeFault::stall());
        g_previousHandler = qInstallMessageHandler(watchLiveIdAnswer);
        QVERIFY(m_h.makeWindow());
        m_page = m_h.access().webViews().at(4);
        m_page->load(m_fake.baseUrl(FakeHost::Service) + QStringLiteral("/h5/commands.html"));
        QTRY_VERIFY_WITH_TIMEOUT(
            runJs(m_page->webView()->page(), QStringLiteral("!!window.sampleQObject")).toBool(), kHangMs);
    }

    void cleanupTestCase()
    {
        if (g_pDownloadWgt)
            g_pDownloadWgt->stopAllForQuit();
        m_fake.clearFaults();
        if (window())
            window()->freeMem();
        m_h.window.reset();
        qInstallMessageHandler(g_previousHandler);
    }

    // Every report carries the live id: an answer longer than an id is not taken, and the reports
    // go on with none, as before any answer.
    void aLiveIdAnswerOfAMegabyteIsNotTaken()
    {
        QTRY_VERIFY_WITH_TIMEOUT(g_liveIdAnswerDone.load(), kHangMs);
        QCOMPARE(g_presenceState().m_sLiveId, QString());
        m_fake.clearRequests();
        window()->onTimerLive();
        const auto heartbeat = [this]() -> std::optional<QByteArray> {
            for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
                if (request.method == "POST" && request.body.contains("live=2"))
                    return request.body;
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(heartbeat().has_value(), kHangMs);
        QVERIFY2(heartbeat()->endsWith("&id="), heartbeat()->left(200).constData());
    }

    // Ids that are no song ids become no row of the play queue or of the download page; the
    // command's song ids do, in the command's order.
    void itemsWithoutASongIdMakeNoRow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("add") << QStringLiteral("AllAdd");
        QTest::newRow("download") << QStringLiteral("AllDown");
    }

    void itemsWithoutASongIdMakeNoRow()
    {
        QFETCH(QString, command);
        clearQueue();
        const QStringList downloadsBefore = downloadIds();
        const QString items =
            QStringLiteral("'99999999999999999999999[]甲 - 超出|-5[]甲 - 负数|0[]甲 - 零|"
                           "[]甲 - 空|x12[]甲 - 字母|4294967296[]甲 - 过大|4294967295[]甲 - 最大|"
                           "70001[]甲 - 有效|'");
        QVERIFY(send(command, items) > 0);
        const QStringList kept{QStringLiteral("4294967295"), QStringLiteral("70001")};
        if (command == QLatin1String("AllAdd")) {
            QTRY_COMPARE_WITH_TIMEOUT(queueIds(), kept, kHangMs);
            QCOMPARE(downloadIds(), downloadsBefore);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(downloadIds(), downloadsBefore + kept, kHangMs);
            QCOMPARE(queue()->model()->rowCount(), 0);
        }
    }

    // A field of a song item is cut to what a name can be.
    void longFieldsAreCut()
    {
        clearQueue();
        const QString longName =
            QStringLiteral("'70101[]歌手 - ' + '名'.repeat(100000) + '[]' + '专'.repeat(100000) + '|'");
        QVERIFY(send(QStringLiteral("Add"), longName) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(queue()->model()->rowCount(), 1, kHangMs);
        const _tag_playlistsonginfo_ *row = g_songInfo(queue()->model()->item(0));
        QCOMPARE(row->id, QStringLiteral("70101"));
        QCOMPARE(row->artist, QStringLiteral("歌手"));
        QCOMPARE(row->title, QString(255 - 5, QChar(u'名')));
        QCOMPARE(row->sAlbumName, QString(255, QChar(u'专')));

        const int downloadsBefore = g_pDownloadWgt->getRecordCount();
        QVERIFY(send(QStringLiteral("Down"), QStringLiteral("'70102[]' + '歌'.repeat(100000) + ' - 名|'")) >
                0);
        QTRY_COMPARE_WITH_TIMEOUT(g_pDownloadWgt->getRecordCount(), downloadsBefore + 1, kHangMs);
        const _tag_downloadDelegate_ *download = g_pDownloadWgt->recordOf(downloadsBefore);
        QCOMPARE(download->sId, QStringLiteral("70102"));
        QCOMPARE(download->title, QString(255, QChar(u'歌')));
    }

    // An id is read by its value and goes on in its plain form: zeros before it change no song, a
    // song named twice is one, and its information is asked for at the song's one address. A
    // name cut to its bound keeps whole characters.
    void idsAreReadByTheirValue()
    {
        clearQueue();
        QVERIFY(send(QStringLiteral("AllAdd"),
                     QStringLiteral("'0'.repeat(300) + '7[]甲 - 七|' + '0'.repeat(250) + '12345678[]甲 - 八|"
                                    "70105[]甲 - ' + '\\u{1D11E}'.repeat(200) + '|'")) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(
            queueIds(),
            (QStringList{QStringLiteral("7"), QStringLiteral("12345678"), QStringLiteral("70105")}), kHangMs);
        QString clefs;
        for (int i = 0; i < 125; ++i)
            clefs += QStringLiteral("\U0001D11E");
        QCOMPARE(g_songInfo(queue()->model()->item(2))->title, clefs);

        const QStringList downloadsBefore = downloadIds();
        m_fake.clearRequests();
        QVERIFY(send(QStringLiteral("AllDown"),
                     QStringLiteral("'0050006[]甲 - 六|007[]甲 - 七|7[]甲 - 七|'")) > 0);
        const QStringList downloadsAfter = downloadsBefore + QStringList{"50006", "7"};
        QTRY_COMPARE_WITH_TIMEOUT(downloadIds(), downloadsAfter, kHangMs);
        const auto asked = [this](const QString &path) {
            const QList<FakeRequest> requests = m_fake.requests(FakeHost::Site);
            return std::any_of(requests.begin(), requests.end(),
                               [&](const FakeRequest &request) { return request.path() == path; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("/html/pxml/6/50006.xml")), kHangMs);
        QVERIFY(!asked(QStringLiteral("/html/pxml/6/0050006.xml")));
    }

    // A call longer than any link is refused before the player reads any of it: no answer and no
    // row. The next command is taken as usual.
    void aCallLongerThanAnyLinkIsRefused()
    {
        clearQueue();
        settle();
        runJs(m_page->webView()->page(),
              QStringLiteral("send(location.origin + '/link/KEY=Add://70103[]歌手 - ' + "
                             "'x'.repeat(10 * 1024 * 1024) + '|'); true"));
        QVERIFY(send(QStringLiteral("Add"), QStringLiteral("'70104[]歌手 - 后来|'")) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(queueIds(), QStringList{QStringLiteral("70104")}, kHangMs);
    }

    // "Started" is said only when a download starts: a command whose songs are all on disk says
    // they were downloaded, one with a new song among them that it started.
    void songsOnDiskStartNothing()
    {
        const QString folder = g_folderSeam()->getDownDir();
        QVERIFY(QDir().mkpath(folder));
        QFile done(folder + QStringLiteral("/丙 - 已下载.mp3"));
        QVERIFY(done.open(QIODevice::WriteOnly));
        done.close();
        const int rows = g_pDownloadWgt->getRecordCount();

        window()->showHint(QStringLiteral("-"));
        QVERIFY(send(QStringLiteral("Down"), QStringLiteral("'70201[]丙 - 已下载|'")) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("已下载完成"), kHangMs);
        QCOMPARE(g_pDownloadWgt->getRecordCount(), rows);

        window()->showHint(QStringLiteral("-"));
        QVERIFY(send(QStringLiteral("AllDown"), QStringLiteral("'70201[]丙 - 已下载|70202[]丙 - 新歌|'")) >
                0);
        QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("已开始下载,详见:本地歌曲 下载的歌曲"), kHangMs);
        QCOMPARE(g_pDownloadWgt->getRecordCount(), rows + 1);
    }

    // A play or add command past the bound of one command makes rows of the songs within it, in
    // the command's order, and the user is told how many it left out, over the queue's own toast.
    // The queue keeps its newest rows up to the same bound: the command's songs always go in, the
    // oldest rows make room for them, and a play command plays its first song.
    void aPlayOrAddCommandIsBounded_data()
    {
        constexpr int max = MainWindow::kMaxCommandSongs;
        static_assert(max == WgtPlaylistAll::kMaxRows);
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("queued"); // rows in the queue before
        QTest::addColumn<int>("asked");
        QTest::newRow("add") << QStringLiteral("AllAdd") << 0 << max + 2;
        QTest::newRow("play") << QStringLiteral("AllPlay") << 0 << max + 2;
        QTest::newRow("add, room for three") << QStringLiteral("AllAdd") << max - 3 << 5;
        QTest::newRow("add to a full queue") << QStringLiteral("AllAdd") << max << 3;
        QTest::newRow("play to a full queue") << QStringLiteral("AllPlay") << max << 3;
        QTest::newRow("play past the bound to a full queue") << QStringLiteral("AllPlay") << max << max + 500;
    }
    void aPlayOrAddCommandIsBounded()
    {
        constexpr int max = MainWindow::kMaxCommandSongs;
        QFETCH(QString, command);
        QFETCH(int, queued);
        QFETCH(int, asked);
        clearQueue();
        QStringList before;
        for (int row = 0; row < queued; ++row) {
            queue()->addNetSongintoModel(QString::number(90001 + row), QStringLiteral("辛 - 旧"), QString(),
                                         QStringLiteral("idvalid"), QString(), true);
            before << QString::number(90001 + row);
        }
        window()->showHint(QStringLiteral("-"));
        QVERIFY(send(command, QStringLiteral("Array.from({length: %1}, (_, i) => (80001 + i) + '[]庚 - ' + i)"
                                             ".join('|') + '|'")
                                  .arg(asked)) > 0);
        const int added = std::min(asked, max);
        QStringList expected;
        for (int i = 0; i < added; ++i)
            expected << QString::number(80001 + i);
        expected = (expected + before).mid(0, max);
        QTRY_COMPARE_WITH_TIMEOUT(queueIds(), expected, kHangMs);
        if (asked > max)
            QTRY_COMPARE_WITH_TIMEOUT(
                hint(), QStringLiteral("播放列表最多10000首，%1 首未添加").arg(asked - max), kHangMs);
        if (command == QStringLiteral("AllPlay")) {
            const QStandardItem *playing = queue()->getCurPlayingItem();
            QVERIFY(playing);
            QCOMPARE(g_songInfo(playing)->id, QStringLiteral("80001"));
        }
    }

    // The download list holds as many rows as the play queue keeps: a command past them is cut,
    // and the user told how many songs got no row. A stored list longer than that (from before
    // the bound) keeps every row and takes no new song. Last: it leaves the list full.
    void theDownloadListIsBounded()
    {
        const auto storedRow = [](int i) {
            _tag_downloadsonginfo_ row;
            row.sId = QString::number(800000 + i);
            row.title = QStringLiteral("存%1").arg(i);
            row.artist = QStringLiteral("丁");
            row.filepathname = g_folderSeam()->getDownDir() + QStringLiteral("/丁 - 存%1.mp3").arg(i);
            return row;
        };
        int stored = 0;
        while (g_pDownloadWgt->getRecordCount() < downloadWgt::kMaxRows - 3)
            g_pDownloadWgt->addLocalSongRecord(storedRow(stored++));

        window()->showHint(QStringLiteral("-"));
        QVERIFY(send(QStringLiteral("AllDown"),
                     QStringLiteral(
                         "'70301[]戊 - 一|70302[]戊 - 二|70303[]戊 - 三|70304[]戊 - 四|70305[]戊 - 五|'")) >
                0);
        QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("下载列表最多10000首，2 首未下载"), kHangMs);
        QCOMPARE(g_pDownloadWgt->getRecordCount(), downloadWgt::kMaxRows);
        QCOMPARE(downloadIds().mid(downloadWgt::kMaxRows - 3),
                 (QStringList{QStringLiteral("70301"), QStringLiteral("70302"), QStringLiteral("70303")}));

        // Rows of a stored list past the bound stay, all of them.
        for (int i = 0; i < 5; ++i)
            g_pDownloadWgt->addLocalSongRecord(storedRow(stored++));
        window()->showHint(QStringLiteral("-"));
        QVERIFY(send(QStringLiteral("Down"), QStringLiteral("'70306[]戊 - 六|'")) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("下载列表最多10000首，1 首未下载"), kHangMs);
        QCOMPARE(g_pDownloadWgt->getRecordCount(), downloadWgt::kMaxRows + 5);
        _tag_downloadsonginfo_ last;
        QVERIFY(g_pDownloadWgt->getOneRecord(downloadWgt::kMaxRows + 4, last));
        QCOMPARE(last.sId, storedRow(stored - 1).sId);
        // A song whose row is at work needs no place: neither refused nor said to start.
        window()->showHint(QStringLiteral("-"));
        QVERIFY(send(QStringLiteral("Down"), QStringLiteral("'70301[]戊 - 一|'")) > 0);
        QCOMPARE(hint(), QStringLiteral("-"));
        QCOMPARE(g_pDownloadWgt->getRecordCount(), downloadWgt::kMaxRows + 5);
    }
};

QTEST_MAIN(tst_PageCommands)
#include "tst_pagecommands.moc"
