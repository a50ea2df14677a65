// A service page's word changes nothing without the user's click, through the real main window and
// its web engine: links a page's script follows and album calls over the bridge, from a page on
// show and from one that is not, that would play, add, download or keep songs, switch the section
// or open a drawer page, or ask for the login, the chooser of song lists and a favourite singer,
// are logged and dropped, and take no link guard, so that a page's loop swallows none of the
// user's clicks; only a real click on the page runs its word, one for each click, with one box at
// most (a download of many songs that cannot be saved included), and never over a box already up.
// What the commands do once run is the other suites' (tst_weblinks, tst_pagecommands).

#include "HangBound.h"
#include "MainWindowHarness.h"
#include "MessageBoxWatcher.h"
#include "PageInput.h"
#include "device/GeDanSelectForm.h"
#include "library/WgtFavSinger.h"
#include "library/WgtGedanSelect.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/kvrDrawerWeb.h"
#include "platform/TimeScale.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/downloadWgt.h"
#include "services/core/Globals.h"
#include "services/downloads/DownloadSongInfo.h"
#include "services/downloads/httpDown.h"
#include "services/seams/FolderSeam.h"
#include "shell/kvrLabelInfoHint.h"
#include "shell/kvrMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrlQuery>

extern kvrLabelInfoHint *g_pInfoHint;

using pageinput::clickOnce;
using pageinput::realClick;
using pageinput::runJs;
using pageinput::waitForPage;

namespace {

const QString kLoveSinger = QStringLiteral("KEY=LoveSinger://601-林晓雨");
const QString kLoveSong = QStringLiteral("KEY=Love://50010[]高山 - 山谷|");
// A song the service knows: its download gets as far as writing its file.
const QString kDownSong = QStringLiteral("KEY=Down://10000[]远方 - 歌者|");
const QString kPlaySong = QStringLiteral("KEY=JCplayer://10000[]远方 - 歌者|");
const QString kAddSong = QStringLiteral("KEY=Add://10000[]远方 - 歌者|");
// The songs of the page's download of many (#downMany), all known to the service.
const QStringList kManySongIds{"10000", "10002", "10003", "10004", "10005"};

// follow(address): the page's script follows a link in its own window; send(address): the album
// call over the bridge, whose answer counts in the title; command(text): the service's link of a
// command. #love, #down, #add, #downMany and #album do the same for a user's click. Plain literals:
// the meta-object compiler reads a "//" inside a raw one as a comment.
const QByteArray kBoxesPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>boxes</title>\n"
    "<style>a, button, p, input { display: block; width: 300px; height: 40px; margin: 6px; "
    "}</style><script>\n"
    "var sent = 0;\n"
    "function command(text) { return location.origin + '/link/' + text; }\n"
    "function follow(address) {\n"
    "    var link = document.createElement('a');\n"
    "    link.href = address;\n"
    "    document.body.appendChild(link);\n"
    "    link.click();\n"
    "    link.remove();\n"
    "    return true;\n"
    "}\n"
    "function send(address) {\n"
    "    sampleQObject.zhuanJiReturnValue({stringValue: address},\n"
    "        function () { document.title = 'sent ' + (++sent); });\n"
    "    return true;\n"
    "}\n"
    "</script></head><body>\n"
    "<a id=\"love\" href=\"/link/KEY=LoveSinger://601-林晓雨\">love</a>\n"
    "<a id=\"down\" href=\"/link/KEY=Down://10000[]远方 - 歌者|\">down</a>\n"
    "<a id=\"add\" href=\"/link/KEY=Add://10000[]远方 - 歌者|\">add</a>\n"
    "<a id=\"downMany\" href=\"/link/KEY=AllDown://10000[]远方 - 歌者|10002[]远方 - 二|10003[]远方 - "
    "三|10004[]远方 - 四|10005[]远方 - 五|\">down many</a>\n"
    "<button id=\"album\" onclick=\"send(command('KEY=LoveSinger://601-林晓雨'))\">album</button>\n"
    "<input id=\"colour\" type=\"color\"><input id=\"file\" type=\"file\">\n"
    "<p id=\"blank\">blank</p></body></html>";

QStringList g_refusals;    // the log's lines of page commands refused their boxes
QStringList g_unboxed;     // the log's lines of downloads that failed with no box
QStringList g_asksRefused; // the log's lines of choosers refused
QtMessageHandler g_previousHandler = nullptr;

void keepRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QStringLiteral("a page's word")) ||
        message.contains(QStringLiteral("a page's command")) ||
        message.contains(QStringLiteral("dropped:")) || message.contains(QStringLiteral("link not opened")))
        g_refusals << message;
    if (message.contains(QStringLiteral("chooser refused:")))
        g_asksRefused << message;
    if (message.contains(QStringLiteral("cannot save its file, no box")))
        g_unboxed << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Every dialog and window the player puts up modally, and every chooser of song lists, as it is
// shown (not by polling: a box that fades by itself is seen all the same), closed again from the
// event loop; the test's own box is left up. Modal dialogs by their object names, boxes by their
// texts.
class ShownOverThePlayer : public QObject
{
public:
    QStringList shown;
    QPointer<QWidget> own;

    ShownOverThePlayer() { qApp->installEventFilter(this); }
    ~ShownOverThePlayer() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // The engine's colour chooser is refused by its view as it shows, after this filter has
        // seen the show: looked at once that is over, it is over the player only if still on show.
        if (qobject_cast<QColorDialog *>(widget)) {
            QTimer::singleShot(0, widget, [this, widget] {
                if (widget->isVisible() && !widget->testAttribute(Qt::WA_DontShowOnScreen))
                    note(widget, false);
            });
            return false;
        }
        const bool chooser = qobject_cast<GeDanSelectForm *>(widget) != nullptr;
        if (!widget->isWindow() || widget == own || (!widget->isModal() && !chooser))
            return false;
        note(widget, chooser);
        return false;
    }

private:
    void note(QWidget *widget, bool chooser)
    {
        if (auto *box = qobject_cast<kvrMessageBox *>(widget))
            shown << QStringLiteral("box:") + MessageBoxWatcher::textOf(box);
        else
            shown << (chooser ? QStringLiteral("chooser") : widget->objectName());
        QTimer::singleShot(0, widget, [widget] { widget->close(); });
    }
};

} // namespace

class tst_PageBoxes : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    ShownOverThePlayer m_over;
    MyWebView *m_shown = nullptr;  // the topics tab's view, on show
    MyWebView *m_hidden = nullptr; // the categories tab's view, never shown

    QString service() const { return m_fake.baseUrl(FakeHost::Service); }
    QString commandLink(const QString &command) const
    {
        return service() + QStringLiteral("/link/") + command;
    }

    // The window's link guard and the answers of favourite-singer requests are over.
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().urlClickForbidden() && !m_h.access().busy() &&
                                     WgtFavSinger::addSingerRequestsInFlight() == 0,
                                 kHangMs);
    }

    int singerRequests() const
    {
        int n = 0;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service))
            n += request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("AddColl");
        return n;
    }

    // The page's script gives its word (an address) without a click, by a link or over the bridge,
    // and the window has taken it; false when it never arrived. *guarded: whether the window took
    // its link guard for it.
    bool pageWord(MyWebView *view, const QString &way, const QString &address, bool *guarded = nullptr)
    {
        settle();
        const quint64 guardsBefore = m_h.access().urlGuardsTaken();
        const auto tellGuarded = qScopeGuard([&] {
            if (guarded)
                *guarded = m_h.access().urlGuardsTaken() != guardsBefore;
        });
        QWebEnginePage *page = view->webView()->page();
        if (way == QLatin1String("bridge")) {
            const int before = runJs(page, QStringLiteral("sent")).toInt();
            runJs(page, QStringLiteral("send('%1')").arg(address));
            // The count, not the title it sets: a title set while the page is out of sight waits
            // for the page to show (it runs nothing then).
            return QTest::qWaitFor([&] { return runJs(page, QStringLiteral("sent")).toInt() == before + 1; },
                                   kHangMs);
        }
        // The window's handler runs before the spy hears of the link: it was connected first.
        QSignalSpy handedOver(view->webView(), &KvrWebView::linkClicked);
        runJs(page, QStringLiteral("follow('%1')").arg(address));
        const bool arrived = QTest::qWaitFor([&] { return handedOver.size() == 1; }, kHangMs);
        return arrived && !handedOver.at(0).at(1).toBool();
    }

    void load(MyWebView *view)
    {
        view->load(service() + QStringLiteral("/h5/boxes.html"));
        QVERIFY(waitForPage(view, QStringLiteral("/h5/boxes.html"), QStringLiteral("#blank")));
        QTRY_VERIFY_WITH_TIMEOUT(
            runJs(view->webView()->page(), QStringLiteral("!!window.sampleQObject")).toBool(), kHangMs);
    }

    // What a word could change: the section and tab on show, the drawer, the play queue, the
    // download rows, the favourite songs waiting for their list, the toast.
    QStringList windowState() const
    {
        const MainWindowTestAccess access = m_h.access();
        QStringList state;
        state
            << QStringLiteral("section %1").arg(access.contentStack()->currentIndex())
            << QStringLiteral("tab %1").arg(m_h.child<QStackedWidget>("webm_swWebView")->currentIndex())
            << QStringLiteral("drawer %1 %2").arg(g_pWebDrawer->isVisible()).arg(g_pWebDrawer->pages().size())
            << QStringLiteral("queue %1")
                   .arg(m_h.child<WgtPlaylistAll>("maing_wPlayList")->model()->rowCount())
            << QStringLiteral("downloads %1").arg(g_pDownloadWgt->getRecordCount())
            << QStringLiteral("waiting %1").arg(g_pGedanSelect ? g_pGedanSelect->m_listSongs.size() : 0)
            << QStringLiteral("toast %1").arg(g_pInfoHint ? g_pInfoHint->hintText() : QString());
        return state;
    }

    // The download folder gone from under the player: no file can be opened, whoever the user is.
    auto breakDownloadFolder()
    {
        const QString folder = g_folderSeam()->getDownDir();
        g_pDownloadWgt->changeDownDir(folder + QStringLiteral("/gone"));
        return qScopeGuard([folder] { g_pDownloadWgt->changeDownDir(folder); });
    }

    bool saveFailed(const QString &id) const
    {
        for (int i = 0; i < g_pDownloadWgt->getRecordCount(); ++i) {
            const _tag_downloadDelegate_ *record = g_pDownloadWgt->recordOf(i);
            if (record->sId == id)
                return record->status == QStringLiteral("保存失败") &&
                       !(record->pDown && record->pDown->m_bBusy);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        qputenv("KVR_TIME_SCALE", "0.05");
        QVERIFY(m_h.prepare());
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/h5/boxes.html"),
                         FakeAnswer::bytes(kBoxesPage, "text/html"));
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/h5/other.html"),
                         FakeAnswer::bytes("<p>other</p>", "text/html"));
        for (const QString &id : kManySongIds.mid(1)) {
            m_fake.setAnswer(
                FakeHost::Site, QStringLiteral("/html/pxml/2/%1.xml").arg(id),
                FakeAnswer::bytes(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><song>"
                                                 "<wma><![CDATA[/mp3/%1.mp3]]></wma><playstate>2"
                                                 "</playstate><mp3time>245</mp3time><mp3size>3932160"
                                                 "</mp3size></song>")
                                      .arg(id)
                                      .toUtf8(),
                                  "text/xml;charset=utf-8"));
        }
        // The member follows the singer already: the answer that asks for a box.
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=AddColl"),
                         FakeAnswer::text("-1"));
        QVERIFY(m_h.makeWindow());
        g_previousHandler = qInstallMessageHandler(keepRefusals);

        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        m_h.access().webTabs()->button(4)->click();
        m_shown = m_h.access().webViews().at(4);
        m_hidden = m_h.access().webViews().at(3);
        QTRY_VERIFY_WITH_TIMEOUT(m_shown->isVisible(), kHangMs);
        // After the tab's own first load, which showing it starts.
        QTRY_VERIFY_WITH_TIMEOUT(!m_shown->url().isEmpty() && !m_shown->isLoading(), kHangMs);
        load(m_shown);
        load(m_hidden);
        QVERIFY(!m_hidden->isVisible());
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
        if (m_h.window)
            m_h.window->freeMem();
        m_h.window.reset();
    }

    void init()
    {
        settle();
        g_sMemberId.clear();
        g_sUserAccount = QStringLiteral("demo");
        m_over.shown.clear();
        m_fake.clearRequests();
    }

    // The loop of a page not on show that asks for the login again and again: no login comes up,
    // the refusals are logged within the log's bound, and none takes the link guard, into which
    // the user's own clicks on the page would fall. First, so that the bound is this function's.
    void aPageLoopPutsUpNoLogin()
    {
        constexpr int kTries = GuardedWebPage::kMaxLoggedPerMinute + 4;
        QElapsedTimer minute;
        minute.start();
        g_refusals.clear();
        int guarded = 0;
        for (int i = 0; i < kTries; ++i) {
            bool bGuarded = false;
            QVERIFY2(pageWord(m_hidden, QStringLiteral("link"), commandLink(kLoveSinger), &bGuarded),
                     qPrintable(QString::number(i)));
            guarded += bGuarded ? 1 : 0;
            if (i == 0) {
                QCOMPARE(g_refusals.size(), 1);
                QVERIFY2(g_refusals.first().contains(QStringLiteral("without a user's click")),
                         qPrintable(g_refusals.first()));
            }
        }
        QCOMPARE(m_over.shown, QStringList());
        QCOMPARE(guarded, 0);
        // A minute gone lets more lines in; the bound is a minute's.
        if (minute.elapsed() < 60000)
            QCOMPARE(g_refusals.size(), GuardedWebPage::kMaxLoggedPerMinute);
    }

    // Every word a page gives, by either way, from the page on show (clicked long ago, or never)
    // and from the one that is not: the window stays as it is (section, tab, drawer), nothing is
    // played, added, downloaded, kept or asked of the service, no toast or box comes up, and the
    // link guard stays down.
    void aPageWordWithoutAClickChangesNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("address"); // "<service>" and "<site>" stand for their bases

        const QString link = QStringLiteral("<service>/link/");
        for (const char *way : {"link", "bridge"}) {
            QTest::addRow("play, %s", way) << way << false << link + kPlaySong;
            QTest::addRow("add, %s", way) << way << false << link + kAddSong;
            QTest::addRow("download, %s", way) << way << false << link + kDownSong;
            QTest::addRow("radio channel, %s", way)
                << way << false
                << QStringLiteral("<service>/fmclass/1.html#fmid=1#KEY=JCplayer://10000[]远方 - 歌者|");
            QTest::addRow("login for a singer, %s", way) << way << false << link + kLoveSinger;
            QTest::addRow("login for a song, %s", way) << way << false << link + kLoveSong;
            QTest::addRow("chooser of song lists, %s", way) << way << true << link + kLoveSong;
            QTest::addRow("singer kept already, %s", way) << way << true << link + kLoveSinger;
            QTest::addRow("singers tab, %s", way)
                << way << false << QStringLiteral("<site>/Singer/geshou.html");
            QTest::addRow("topics tab, %s", way)
                << way << false << QStringLiteral("<site>/zhuanti/zhuanti/1.html");
            QTest::addRow("chart in the drawer, %s", way)
                << way << false << QStringLiteral("<service>/bang/7.html");
            QTest::addRow("singer's page in the drawer, %s", way)
                << way << false << QStringLiteral("<service>/Singer_info/601.html");
            QTest::addRow("new drawer page, %s", way)
                << way << false << QStringLiteral("<service>/h5/other.html");
        }
    }

    void aPageWordWithoutAClickChangesNothing()
    {
        QFETCH(QString, way);
        QFETCH(bool, member);
        QFETCH(QString, address);
        address.replace(QStringLiteral("<service>"), service())
            .replace(QStringLiteral("<site>"), m_fake.baseUrl(FakeHost::Site));
        if (member)
            g_sMemberId = QStringLiteral("42");
        // The user is in the local section; the topics tab is the online frame's.
        QTest::mouseClick(m_h.child<QToolButton>("left_tbLocal"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_shown->isVisible(), kHangMs);
        m_h.window->showHint(QStringLiteral("-"));
        const QStringList before = windowState();
        for (MyWebView *view : {m_shown, m_hidden}) {
            bool guarded = false;
            QVERIFY(pageWord(view, way, address, &guarded));
            QVERIFY(!guarded);
        }
        settle();
        QCOMPARE(windowState(), before);
        QCOMPARE(singerRequests(), 0);
        QCOMPARE(m_over.shown, QStringList());

        // The same from the page on show.
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_shown->isVisible(), kHangMs);
        const QStringList shown = windowState();
        QVERIFY(pageWord(m_shown, way, address));
        settle();
        QCOMPARE(windowState(), shown);
        QCOMPARE(m_over.shown, QStringList());
    }

    // A page's loop of words that do nothing (a command word without its items, an address that
    // is no web address) or that need a click it does not have, as fast as it likes, takes no
    // guard: every real click on another page's 添加 adds its song.
    void aPageLoopSwallowsNoClick_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("member");
        QTest::newRow("play without items") << "link" << QStringLiteral("<service>/x/KEY=JCplayer") << false;
        QTest::newRow("favourite without items") << "link" << QStringLiteral("<service>/x/KEY=Love") << false;
        // A link to it goes nowhere: the engine loads no such scheme.
        QTest::newRow("no web address") << "bridge" << QStringLiteral("Add://abc") << false;
        QTest::newRow("singer kept, logged in")
            << "link" << QStringLiteral("<service>/link/") + kLoveSinger << true;
    }

    void aPageLoopSwallowsNoClick()
    {
        constexpr int kClicks = 5;
        QFETCH(QString, way);
        QFETCH(QString, address);
        QFETCH(bool, member);
        address.replace(QStringLiteral("<service>"), service());
        if (member)
            g_sMemberId = QStringLiteral("42");
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_shown->isVisible(), kHangMs);
        // Faster than the guard's time, at its full length: a guard taken for each word would
        // never be down.
        kvrSetTimeScale(1.0);
        const auto scaleBack = qScopeGuard([] { kvrSetTimeScale(0.05); });
        QWebEnginePage *hidden = m_hidden->webView()->page();
        // Out of sight, the page is frozen and its loop would not run: run as if on show, as an
        // engine that failed to freeze it would leave it, its loop runs beside the user's clicks.
        hidden->setVisible(true);
        QSignalSpy handedOver(m_hidden->webView(), &KvrWebView::linkClicked);
        QSignalSpy added(m_h.child<WgtPlaylistAll>("maing_wPlayList"), &WgtPlaylistAll::songsAdded);
        // Every guard the window takes, for a link or a bridge call alike (a call hands over no
        // link), until the user's first click, whose own guard would count.
        const quint64 guardsBefore = m_h.access().urlGuardsTaken();
        const int sentBefore = runJs(hidden, QStringLiteral("sent")).toInt();
        runJs(hidden,
              QStringLiteral("window.loop = setInterval(function () { %1('%2'); }, 100); true")
                  .arg(way == QLatin1String("link") ? QStringLiteral("follow") : QStringLiteral("send"),
                       address));
        const auto stop =
            qScopeGuard([hidden] { runJs(hidden, QStringLiteral("clearInterval(window.loop); true")); });
        QTRY_VERIFY_WITH_TIMEOUT(
            handedOver.size() + runJs(hidden, QStringLiteral("sent")).toInt() - sentBefore >= 3, kHangMs);

        QCOMPARE(m_h.access().urlGuardsTaken(), guardsBefore);
        for (int i = 0; i < kClicks; ++i) {
            // The last click's own guard over.
            QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().urlClickForbidden() && !m_h.access().busy(), kHangMs);
            QVERIFY(clickOnce(m_shown, QStringLiteral("#add"), QStringLiteral("#blank")));
            QTRY_COMPARE_WITH_TIMEOUT(added.size(), i + 1, kHangMs);
        }
        QCOMPARE(singerRequests(), 0);
        QCOMPARE(m_over.shown, QStringList());
    }

    // A real click on the page puts up its box, once: the script's next word, inside the click's
    // lifespan, puts up nothing.
    void aUserClickPutsUpOneBox_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("way"); // of the script's word after the click
        QTest::addColumn<QString>("box");

        QTest::newRow("login, link") << "#love" << false << "link"
                                     << "loginwgt";
        QTest::newRow("login, album call") << "#album" << false << "bridge"
                                           << "loginwgt";
        QTest::newRow("singer kept already, link") << "#love" << true << "link"
                                                   << "box:该歌手已收藏";
    }

    void aUserClickPutsUpOneBox()
    {
        QFETCH(QString, element);
        QFETCH(bool, member);
        QFETCH(QString, way);
        QFETCH(QString, box);
        if (member)
            g_sMemberId = QStringLiteral("42");
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_shown->isVisible(), kHangMs);
        QVERIFY(clickOnce(m_shown, element, QStringLiteral("#blank")));
        QTRY_COMPARE_WITH_TIMEOUT(m_over.shown, QStringList{box}, kHangMs);
        QVERIFY(pageWord(m_shown, way, commandLink(kLoveSinger)));
        settle();
        QCOMPARE(m_over.shown, QStringList{box});
    }

    // A click the page spends on a chooser, refused, backs nothing the page asks for next: its
    // login link a moment later puts up no box.
    void aClickSpentOnARefusedAskBacksNoBox_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("line");
        QTest::newRow("colour chooser") << "#colour"
                                        << "colour chooser refused:";
        QTest::newRow("file chooser") << "#file"
                                      << "file chooser refused:";
    }

    void aClickSpentOnARefusedAskBacksNoBox()
    {
        QFETCH(QString, element);
        QFETCH(QString, line);
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_shown->isVisible(), kHangMs);
        settle();
        g_asksRefused.clear();
        QVERIFY(realClick(m_shown, element));
        QTRY_VERIFY_WITH_TIMEOUT(!g_asksRefused.filter(line).isEmpty(), kHangMs);
        QVERIFY(pageWord(m_shown, QStringLiteral("link"), commandLink(kLoveSinger)));
        settle();
        QCOMPARE(m_over.shown, QStringList());
        // Nothing of the refused chooser holds the window: the user's next click, through the
        // window as the windowing system brings it, goes where it is aimed.
        auto *queue = m_h.child<QToolButton>("left_tbPlaylist");
        QTest::mouseClick(queue->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          queue->mapTo(queue->window(), queue->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_shown->isVisible(), kHangMs);
    }

    // A click on the page, then a box of the player: the page's word that the click backs comes
    // while the box is up, and puts nothing over it.
    void aPageWordWhileABoxIsUpIsDropped()
    {
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_shown->isVisible(), kHangMs);
        QVERIFY(realClick(m_shown, QStringLiteral("#blank")));
        kvrMessageBox up(m_h.window.get(), QString(), QStringLiteral("up"), 1);
        up.setWindowModality(Qt::ApplicationModal);
        m_over.own = &up;
        up.show();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeModalWidget(), &up, kHangMs);
        QSignalSpy handedOver(m_shown->webView(), &KvrWebView::linkClicked);
        runJs(m_shown->webView()->page(), QStringLiteral("follow(command('%1'))").arg(kLoveSinger));
        QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, kHangMs);
        // The click backed it: only the box stood in its way.
        QVERIFY(handedOver.at(0).at(1).toBool());
        up.close();
        settle();
        QCOMPARE(m_over.shown, QStringList());
    }

    // A download of many songs that cannot write their files puts up one box, behind the user's
    // click on the page; its other rows fail without one. A second click starts the failed rows
    // again, each trying its file at once (its address known by now): one box again.
    void aDownloadOfManyThatCannotSaveShowsOneBox()
    {
        const auto restore = breakDownloadFolder();
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_shown->isVisible(), kHangMs);
        for (const char *click : {"first click", "second click"}) {
            settle();
            QTRY_VERIFY_WITH_TIMEOUT(!g_pDownloadWgt->isBusy(), kHangMs);
            g_unboxed.clear();
            m_over.shown.clear();
            QVERIFY(clickOnce(m_shown, QStringLiteral("#downMany"), QStringLiteral("#blank")));
            // Each failure ends in a box or a line of the log.
            QTRY_COMPARE_WITH_TIMEOUT(g_unboxed.size() + m_over.shown.size(), kManySongIds.size(), kHangMs);
            for (const QString &id : kManySongIds)
                QVERIFY2(saveFailed(id), qPrintable(id));
            QVERIFY2(m_over.shown.size() == 1,
                     qPrintable(QLatin1String(click) + QStringLiteral(": ") + m_over.shown.join(u',')));
            QVERIFY2(m_over.shown.first().startsWith(QStringLiteral("box:不能保存文件 ")),
                     qPrintable(m_over.shown.first()));
        }
    }
};

QTEST_MAIN(tst_PageBoxes)
#include "tst_pageboxes.moc"
