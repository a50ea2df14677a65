// A service page's word puts nothing over the player without the user's click, through the real
// main window and its web engine: links a page's script follows and album calls over the bridge,
// from a page on show and from one that is not, ask for the login, the chooser of song lists and
// a favourite singer; only a real click on the page puts up a box, one for each click, and never
// over a box already up. Commands that open no box are the other suites' (tst_weblinks,
// tst_pagecommands): they run as before, click or not.

#include "HangBound.h"
#include "MainWindowHarness.h"
#include "MessageBoxWatcher.h"
#include "PageInput.h"
#include "device/GeDanSelectForm.h"
#include "library/WgtFavSinger.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "playlists/downloadWgt.h"
#include "services/core/Globals.h"
#include "services/downloads/DownloadSongInfo.h"
#include "services/downloads/httpDown.h"
#include "services/seams/FolderSeam.h"
#include "shell/kvrMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrlQuery>

using pageinput::clickOnce;
using pageinput::realClick;
using pageinput::runJs;
using pageinput::waitForPage;

namespace {

const QString kLoveSinger = QStringLiteral("KEY=LoveSinger://601-林晓雨");
const QString kLoveSong = QStringLiteral("KEY=Love://50010[]高山 - 山谷|");
// A song the service knows: its download gets as far as writing its file.
const QString kDownSong = QStringLiteral("KEY=Down://10000[]远方 - 歌者|");

// follow(): the page's script follows a link in its own window; send(): the album call over the
// bridge, whose answer counts in the title. #love and #album do the same for a user's click.
const QByteArray kBoxesPage = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>boxes</title>
<style>a, button, p { display: block; width: 300px; height: 60px; margin: 10px; }</style><script>
var sent = 0;
function follow(command) {
    var link = document.createElement('a');
    link.href = '/link/' + command;
    document.body.appendChild(link);
    link.click();
    return true;
}
function send(command) {
    sampleQObject.zhuanJiReturnValue({stringValue: location.origin + '/link/' + command},
        function () { document.title = 'sent ' + (++sent); });
    return true;
}
</script></head><body>
<a id="love" href="/link/KEY=LoveSinger://601-林晓雨">love</a>
<a id="down" href="/link/KEY=Down://10000[]远方 - 歌者|">down</a>
<button id="album" onclick="send('KEY=LoveSinger://601-林晓雨')">album</button>
<p id="blank">blank</p></body></html>)html";

QStringList g_refusals; // the log's lines of page commands refused their boxes
QStringList g_unboxed;  // the log's lines of downloads that failed with no box
QtMessageHandler g_previousHandler = nullptr;

void keepRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QStringLiteral("a page's command")))
        g_refusals << message;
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
        const bool chooser = qobject_cast<GeDanSelectForm *>(widget) != nullptr;
        if (!widget->isWindow() || widget == own || (!widget->isModal() && !chooser))
            return false;
        if (auto *box = qobject_cast<kvrMessageBox *>(widget))
            shown << QStringLiteral("box:") + MessageBoxWatcher::textOf(box);
        else
            shown << (chooser ? QStringLiteral("chooser") : widget->objectName());
        QTimer::singleShot(0, widget, [widget] { widget->close(); });
        return false;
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

    // The page's script gives the command without a click, by a link or over the bridge, and the
    // window has taken it; false when it never arrived.
    bool pageWord(MyWebView *view, const QString &way, const QString &command)
    {
        settle();
        QWebEnginePage *page = view->webView()->page();
        if (way == QLatin1String("bridge")) {
            const int before = runJs(page, QStringLiteral("sent")).toInt();
            runJs(page, QStringLiteral("send('%1')").arg(command));
            return QTest::qWaitFor([&] { return page->title() == QStringLiteral("sent %1").arg(before + 1); },
                                   kHangMs);
        }
        // The window's handler runs before the spy hears of the link: it was connected first.
        QSignalSpy handedOver(view->webView(), &KvrWebView::linkClicked);
        runJs(page, QStringLiteral("follow('%1')").arg(command));
        return QTest::qWaitFor([&] { return handedOver.size() == 1; }, kHangMs) &&
               !handedOver.at(0).at(1).toBool();
    }

    void load(MyWebView *view)
    {
        view->load(m_fake.baseUrl(FakeHost::Service) + QStringLiteral("/h5/boxes.html"));
        QVERIFY(waitForPage(view, QStringLiteral("/h5/boxes.html"), QStringLiteral("#blank")));
        QTRY_VERIFY_WITH_TIMEOUT(
            runJs(view->webView()->page(), QStringLiteral("!!window.sampleQObject")).toBool(), kHangMs);
    }

private slots:
    void initTestCase()
    {
        qputenv("KVR_TIME_SCALE", "0.05");
        QVERIFY(m_h.prepare());
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/h5/boxes.html"),
                         FakeAnswer::bytes(kBoxesPage, "text/html"));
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
    // the refusals are logged within the online log's bound, and none takes the link guard, into
    // which the user's own clicks on the page would fall. First, so that the bound is this
    // function's.
    void aPageLoopPutsUpNoLogin()
    {
        constexpr int kTries = GuardedWebPage::kMaxLoggedPerMinute + 4;
        QElapsedTimer minute;
        minute.start();
        g_refusals.clear();
        // Read as each link is handed over, just after the window has taken it.
        int guarded = 0;
        const QMetaObject::Connection guard =
            connect(m_hidden->webView(), &KvrWebView::linkClicked, this,
                    [&] { guarded += m_h.access().urlClickForbidden() ? 1 : 0; });
        const auto disconnectGuard = qScopeGuard([&] { disconnect(guard); });
        for (int i = 0; i < kTries; ++i) {
            QVERIFY2(pageWord(m_hidden, QStringLiteral("link"), kLoveSinger), qPrintable(QString::number(i)));
            if (i == 0) {
                QCOMPARE(g_refusals.size(), 1);
                QVERIFY2(g_refusals.first().contains(QStringLiteral("(no user's click)")),
                         qPrintable(g_refusals.first()));
            }
        }
        QCOMPARE(m_over.shown, QStringList());
        QCOMPARE(guarded, 0);
        // A minute gone lets more lines in; the bound is a minute's.
        if (minute.elapsed() < 60000)
            QCOMPARE(g_refusals.size(), GuardedWebPage::kMaxLoggedPerMinute);
    }

    // Every command that would put something over the window, by either way a page gives it,
    // from the page on show (clicked long ago, or never) and from the one that is not: nothing
    // comes up. The favourite singer of a member still goes to the service; the answer that the
    // singer is kept already shows no box.
    void aPageWordWithoutAClickPutsNothingUp_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("sent"); // the favourite singer goes to the service

        for (const char *way : {"link", "bridge"}) {
            QTest::addRow("login for a singer, %s", way) << way << false << kLoveSinger << false;
            QTest::addRow("login for a song, %s", way) << way << false << kLoveSong << false;
            QTest::addRow("chooser of song lists, %s", way) << way << true << kLoveSong << false;
            QTest::addRow("singer kept already, %s", way) << way << true << kLoveSinger << true;
        }
    }

    void aPageWordWithoutAClickPutsNothingUp()
    {
        QFETCH(QString, way);
        QFETCH(bool, member);
        QFETCH(QString, command);
        QFETCH(bool, sent);
        if (member)
            g_sMemberId = QStringLiteral("42");
        for (MyWebView *view : {m_shown, m_hidden})
            QVERIFY(pageWord(view, way, command));
        settle();
        QCOMPARE(singerRequests(), sent ? 2 : 0);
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
        QVERIFY(clickOnce(m_shown, element, QStringLiteral("#blank")));
        QTRY_COMPARE_WITH_TIMEOUT(m_over.shown, QStringList{box}, kHangMs);
        QVERIFY(pageWord(m_shown, way, kLoveSinger));
        settle();
        QCOMPARE(m_over.shown, QStringList{box});
    }

    // A click on the page, then a box of the player: the page's word that the click backs comes
    // while the box is up, and puts nothing over it.
    void aPageWordWhileABoxIsUpIsDropped()
    {
        QVERIFY(realClick(m_shown, QStringLiteral("#blank")));
        kvrMessageBox up(m_h.window.get(), QString(), QStringLiteral("up"), 1);
        up.setWindowModality(Qt::ApplicationModal);
        m_over.own = &up;
        up.show();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeModalWidget(), &up, kHangMs);
        QSignalSpy handedOver(m_shown->webView(), &KvrWebView::linkClicked);
        runJs(m_shown->webView()->page(), QStringLiteral("follow('%1')").arg(kLoveSinger));
        QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, kHangMs);
        // The click backed it: only the box stood in its way.
        QVERIFY(handedOver.at(0).at(1).toBool());
        up.close();
        settle();
        QCOMPARE(m_over.shown, QStringList());
    }

    // A page's download command opens no box, but a row that cannot write its file would: a page
    // that sends it again and again (the row started anew each time) gets the row's failure and a
    // line of the log, no box; the user's click on the page gets the box, once.
    void aDownloadThatCannotSaveShowsABoxOnlyForAClick()
    {
        const QString folder = g_folderSeam()->getDownDir();
        const auto restore = qScopeGuard([folder] { g_pDownloadWgt->changeDownDir(folder); });
        // Gone from under the player: the file cannot be opened, whoever the user is.
        g_pDownloadWgt->changeDownDir(folder + QStringLiteral("/gone"));
        const auto row = []() -> _tag_downloadDelegate_ * {
            for (int i = 0; i < g_pDownloadWgt->getRecordCount(); ++i) {
                if (g_pDownloadWgt->recordOf(i)->sId == QLatin1String("10000"))
                    return g_pDownloadWgt->recordOf(i);
            }
            return nullptr;
        };
        const auto failed = [&row] {
            const _tag_downloadDelegate_ *record = row();
            return record && record->status == QStringLiteral("保存失败") &&
                   !(record->pDown && record->pDown->m_bBusy);
        };
        g_unboxed.clear();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(pageWord(m_hidden, QStringLiteral("link"), kDownSong));
            // Each failure ends in a line of the log or in a box.
            QTRY_COMPARE_WITH_TIMEOUT(g_unboxed.size() + m_over.shown.size(), i + 1, kHangMs);
            QCOMPARE(m_over.shown, QStringList());
            QTRY_VERIFY_WITH_TIMEOUT(failed(), kHangMs);
        }
        const int rows = g_pDownloadWgt->getRecordCount();
        QCOMPARE(m_over.shown, QStringList());

        settle();
        QVERIFY(clickOnce(m_shown, QStringLiteral("#down"), QStringLiteral("#blank")));
        QTRY_COMPARE_WITH_TIMEOUT(m_over.shown.size(), 1, kHangMs);
        QVERIFY2(m_over.shown.first().startsWith(QStringLiteral("box:不能保存文件 ")),
                 qPrintable(m_over.shown.first()));
        QTRY_VERIFY_WITH_TIMEOUT(failed(), kHangMs);
        QCOMPARE(g_unboxed.size(), 2);
        QCOMPARE(g_pDownloadWgt->getRecordCount(), rows);
    }
};

QTEST_MAIN(tst_PageBoxes)
#include "tst_pageboxes.moc"
