// The web drawer on the real engine, against pages of the fake service: pages that slide in and
// stack, the same address reloaded instead of stacked, the close strip's slide-out, closing the
// whole drawer in the middle of an animation, and addresses that are not web addresses.
#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/WebViewControls.h"
#include "online/kvrDrawerWeb.h"
#include "shell/kvrMessageBox.h"
#include "shell/kvrOwnLoop.h"

#include <QApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace {

constexpr int kLoadTimeoutMs = kHangMs;
// Longer than any animation of the drawer: the time a stopped animation would need to act late.
constexpr int kAfterAnimationMs = kvrDrawerWeb::kAnimationMs + 250;

QByteArray pageBody(const char *colour, const char *text)
{
    return QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body "
                      "style=\"margin:0;background:") +
           colour + "\"><p>" + text + "</p></body></html>";
}

} // namespace

class TestDrawer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        g_setupWebEngineProfile(m_dir.filePath("webcache"));
        QVERIFY(m_fake.start());
        m_fake.setAnswer(FakeHost::Service, "/a.html",
                         FakeAnswer::text(pageBody("#EAF6EE", "a"), 200, "text/html"));
        m_fake.setAnswer(FakeHost::Service, "/b.html",
                         FakeAnswer::text(pageBody("#FFF4E0", "b"), 200, "text/html"));
        useFakeService(m_fake);
    }

    void init()
    {
        m_host = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        m_host->setGeometry(60, 60, 800, 500);
        m_drawer = new kvrDrawerWeb(m_host.get());
        m_drawer->setGeometry(0, 0, 800, 500);
        m_drawer->hide();
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get(), kHangMs));
    }

    void cleanup()
    {
        m_loads.clear();
        m_host.reset();
        // The pages go from the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void opensStacksAndReloadsTheSameAddress()
    {
        MyWebView *a = open(url("/a.html"));
        QVERIFY(a);
        // It starts beside its place and slides in to the right of the close strip.
        QVERIFY(a->x() >= 100 + a->width() - 20);
        QTRY_COMPARE_WITH_TIMEOUT(a->geometry(), QRect(100, 0, 700, 500), kLoadTimeoutMs);
        QVERIFY(waitForUrl(a, url("/a.html")));
        QCOMPARE(m_drawer->getCurUrl(), url("/a.html"));

        // The same address again: the top page loads it anew, nothing stacks.
        QSignalSpy reload(static_cast<QWebEngineView *>(a->webView()), &QWebEngineView::loadStarted);
        QCOMPARE(open(url("/a.html")), a);
        QTRY_VERIFY_WITH_TIMEOUT(reload.count() >= 1, kLoadTimeoutMs);
        QCOMPARE(m_drawer->pages().size(), 1);

        // Another address stacks; the first address after it stacks once more.
        MyWebView *b = open(url("/b.html"));
        QVERIFY(b && b != a);
        MyWebView *again = open(url("/a.html"));
        QVERIFY(again && again != a);
        QCOMPARE(m_drawer->pages(), (QList<MyWebView *>{a, b, again}));
        QVERIFY(waitForUrl(again, url("/a.html")));

        // A hidden drawer has no current address, pages or not.
        m_drawer->hide();
        QCOMPARE(m_drawer->getCurUrl(), QString());
        QCOMPARE(m_drawer->pages().size(), 3);
    }

    void closeStripTakesTheTopPageAway()
    {
        MyWebView *a = open(url("/a.html"));
        MyWebView *b = open(url("/b.html"));
        QVERIFY(waitUntilStill());
        QPointer<MyWebView> gone(b);

        QToolButton *strip = m_drawer->closeButton();
        QCOMPARE(strip->objectName(), QStringLiteral("kvrDrawerWebm_tbCloseOnePage"));
        QCOMPARE(strip->geometry(), QRect(0, 0, 100, 500));
        QTest::mouseClick(strip, Qt::LeftButton);
        QVERIFY(!m_drawer->isReady());
        // A second click while the page slides out is ignored: one page goes, not two.
        QTest::mouseClick(strip, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_drawer->isReady(), kLoadTimeoutMs);
        QCOMPARE(m_drawer->pages(), QList<MyWebView *>{a});
        QVERIFY(m_drawer->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), kHangMs);

        // The last page closes the drawer with it.
        QTest::mouseClick(strip, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_drawer->isHidden(), kLoadTimeoutMs);
        QVERIFY(m_drawer->pages().isEmpty());
        QVERIFY(m_drawer->isReady());
    }

    void closingTheDrawerDuringAnAnimation_data()
    {
        QTest::addColumn<bool>("duringSlideOut");
        QTest::newRow("slide-in") << false;
        QTest::newRow("slide-out") << true;
    }

    void closingTheDrawerDuringAnAnimation()
    {
        QFETCH(bool, duringSlideOut);
        open(url("/a.html"));
        if (duringSlideOut) {
            QVERIFY(waitUntilStill());
            QTest::mouseClick(m_drawer->closeButton(), Qt::LeftButton);
            QVERIFY(!m_drawer->isReady());
        }
        // The main window switches section in the middle of the animation.
        m_drawer->closeMyself();
        QVERIFY(m_drawer->isHidden());
        QVERIFY(m_drawer->pages().isEmpty());
        QVERIFY(m_drawer->isReady());
        // Time for the stopped animation to act late, were it still connected; it may not.
        QTest::qWait(kAfterAnimationMs);
        QVERIFY(m_drawer->isHidden());
        QVERIFY(m_drawer->isReady());

        // The drawer works as before: the strip closes the next page.
        MyWebView *b = open(url("/b.html"));
        QVERIFY(b);
        QVERIFY(waitUntilStill());
        QCOMPARE(m_drawer->pages(), QList<MyWebView *>{b});
        QTest::mouseClick(m_drawer->closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_drawer->isHidden() && m_drawer->pages().isEmpty(), kLoadTimeoutMs);
    }

    // A page opened while the top page slides out goes on top; the page that slid out is the
    // one that goes, and its address opens a page of its own.
    void openingDuringASlideOut()
    {
        MyWebView *a = open(url("/a.html"));
        QVERIFY(waitUntilStill());
        QTest::mouseClick(m_drawer->closeButton(), Qt::LeftButton);
        MyWebView *b = open(url("/b.html"));
        MyWebView *a2 = open(url("/a.html"));
        QVERIFY(a2 != a);
        QTRY_VERIFY_WITH_TIMEOUT(m_drawer->isReady(), kLoadTimeoutMs);
        QCOMPARE(m_drawer->pages(), (QList<MyWebView *>{b, a2}));
        QVERIFY(m_drawer->isVisible());
    }

    // Pages open from links of pages: beyond kMaxPages the oldest goes, also the one sliding out,
    // and the strip closes the newest as ever.
    void holdsAFewPagesAtMost()
    {
        QList<QPointer<MyWebView>> opened;
        for (int i = 0; i < kvrDrawerWeb::kMaxPages; ++i)
            opened << open(url("/a.html") + "?" + QString::number(i));
        QVERIFY(waitUntilStill());
        QCOMPARE(m_drawer->pages().size(), kvrDrawerWeb::kMaxPages);
        // The newest slides out; two more open meanwhile.
        QTest::mouseClick(m_drawer->closeButton(), Qt::LeftButton);
        QVERIFY(!m_drawer->isReady());
        opened << open(url("/b.html") + "?1") << open(url("/b.html") + "?2");
        QList<MyWebView *> expected{opened[2], opened[3], opened[4], opened[5]};
        QCOMPARE(m_drawer->pages(), expected);
        QTRY_VERIFY_WITH_TIMEOUT(opened[0].isNull() && opened[1].isNull(), kHangMs);
        // The slide-out took the page that was on top when the strip was clicked.
        QTRY_VERIFY_WITH_TIMEOUT(m_drawer->isReady(), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(opened[3].isNull(), kHangMs);
        expected.removeAt(1);
        QCOMPARE(m_drawer->pages(), expected);

        // Released while it slides out: the strip is not left dead.
        opened << open(url("/b.html") + "?3");
        QVERIFY(waitUntilStill());
        QTest::mouseClick(m_drawer->closeButton(), Qt::LeftButton);
        QVERIFY(!m_drawer->isReady());
        for (int i = 4; i < 4 + kvrDrawerWeb::kMaxPages; ++i)
            opened << open(url("/b.html") + "?" + QString::number(i));
        QCOMPARE(m_drawer->pages().size(), kvrDrawerWeb::kMaxPages);
        QVERIFY(m_drawer->isReady());
        QVERIFY(waitUntilStill());
        QTest::mouseClick(m_drawer->closeButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_drawer->pages().size(), kvrDrawerWeb::kMaxPages - 1, kLoadTimeoutMs);
        QCOMPARE(m_drawer->pages().last(), opened[opened.size() - 2].data());
    }

    // A page's handler waits in a box of the window (a click's command asks for the login) while
    // the drawer takes the page away, by closing or to make room for newer pages: the page waits
    // for the box, the handler returns into a living page, and the page goes after that.
    void aPageTakenAwayUnderABoxWaitsForIt_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("the drawer closes") << true;
        QTest::newRow("newer pages push it out") << false;
    }

    void aPageTakenAwayUnderABoxWaitsForIt()
    {
        QFETCH(bool, close);
        MyWebView *page = open(url("/a.html"));
        QVERIFY(page);
        QVERIFY(waitUntilStill());
        QStringList order;
        connect(page, &QObject::destroyed, this, [&order] { order << QStringLiteral("page gone"); });
        const auto takeAway = [this, close] {
            if (close) {
                m_drawer->closeMyself();
                return;
            }
            for (int i = 0; i < kvrDrawerWeb::kMaxPages; ++i)
                open(url("/b.html") + "?" + QString::number(i));
        };
        // From an event of the page, as its link's handler runs.
        QTimer::singleShot(0, page, [&order, page, takeAway, host = m_host.get()] {
            kvrMessageBox box(host, QString(), QStringLiteral("登录"), 1);
            QTimer::singleShot(0, host, [&box, takeAway] {
                takeAway();
                QTimer::singleShot(0, &box, &QDialog::reject);
            });
            kvrRunOwnBox(host, &box);
            // Freed inside the box, the page would be read here after its end.
            order << QStringLiteral("box returned under ") + page->metaObject()->className();
        });
        QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("page gone")), kHangMs);
        QCOMPARE(order,
                 (QStringList{QStringLiteral("box returned under MyWebView"), QStringLiteral("page gone")}));
    }

    // A drawer page's windows open drawer pages (the main window routes them there): a page that
    // asks for them on its own, every way a page can, opens none; a user's click on it opens one,
    // and no more.
    void pagesOpenPagesOnlyForAClick_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("window.open") << "window.open('/b.html?' + tries)";
        QTest::newRow("a link to a new window")
            << "var a = document.createElement('a'); a.href = '/b.html?' + tries; a.target = '_blank';"
               " document.body.appendChild(a); a.click()";
        QTest::newRow("a command in the fragment")
            << "var a = document.createElement('a'); a.href = location.pathname + '#play=' + tries;"
               " document.body.appendChild(a); a.click()";
    }

    void pagesOpenPagesOnlyForAClick()
    {
        QFETCH(QString, way);
        m_fake.setAnswer(FakeHost::Service, "/pushy.html",
                         FakeAnswer::text(pageBody("#EAF6EE", "pushy") +
                                              "<script>var tries = 0; setInterval(function () { ++tries; " +
                                              way.toUtf8() + "; }, 100);</script>",
                                          200, "text/html"));
        MyWebView *pushy = open(url("/pushy.html"));
        QVERIFY(pushy);
        // As the main window: each link of a drawer page opens a drawer page.
        connect(pushy, &MyWebView::linkClicked, m_drawer,
                [this](const QUrl &link) { open(link.toString()); });
        QVERIFY(waitForUrl(pushy, url("/pushy.html")));
        QVERIFY(waitUntilStill());
        QVERIFY(waitForTries(pushy, 20));
        QCOMPARE(m_drawer->pages(), QList<MyWebView *>{pushy});

        // One click, away from the page's text: one page.
        QVERIFY(clickPage(pushy, QPoint(350, 300)));
        QTRY_COMPARE_WITH_TIMEOUT(m_drawer->pages().size(), 2, kLoadTimeoutMs);
        // That page taken away again, the page runs on in sight, and opens nothing more.
        QVERIFY(waitUntilStill());
        QTest::mouseClick(m_drawer->closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_drawer->isReady(), kLoadTimeoutMs);
        QVERIFY(waitForTries(pushy, 20));
        QCOMPARE(m_drawer->pages(), QList<MyWebView *>{pushy});
    }

    // A page under another is out of sight once the other has slid over it: it runs nothing (its
    // timer and its message loop stand still while the page over it runs) until that page starts
    // to slide out.
    void aPageUnderAnotherRunsNothing()
    {
        m_fake.setAnswer(FakeHost::Service, "/loops.html",
                         FakeAnswer::text(pageBody("#EAF6EE", "loops") + R"(<script>
var tries = 0, pings = 0, channel = new MessageChannel();
setInterval(function () { ++tries; }, 20);
channel.port1.onmessage = function () { ++pings; channel.port1.postMessage(0); };
channel.port2.onmessage = function () { channel.port2.postMessage(0); };
channel.port1.postMessage(0);
</script>)",
                                          200, "text/html"));
        MyWebView *under = open(url("/loops.html?under"));
        QVERIFY(waitForUrl(under, url("/loops.html?under")));
        QVERIFY(waitUntilStill());
        MyWebView *over = open(url("/loops.html?over"));
        // In sight while the other slides over it.
        QVERIFY(under->isVisible());
        QVERIFY(waitForUrl(over, url("/loops.html?over")));
        QVERIFY(waitUntilStill());

        QVERIFY(waitForTries(over, 10));
        const QVariant stood = run(under, QStringLiteral("[tries, pings]"));
        QCOMPARE(stood.toList().size(), 2);
        QVERIFY(waitForTries(over, 25));
        QCOMPARE(run(under, QStringLiteral("[tries, pings]")).toList(), stood.toList());

        QTest::mouseClick(m_drawer->closeButton(), Qt::LeftButton);
        QVERIFY(under->isVisible());
        QVERIFY(waitForTries(under, 10));
        QTRY_VERIFY_WITH_TIMEOUT(
            run(under, QStringLiteral("pings")).toDouble() > stood.toList()[1].toDouble(), kLoadTimeoutMs);
    }

    void refusesAddressesThatAreNotWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("javascript") << "javascript:alert(document.cookie)";
        QTest::newRow("data") << "data:text/html,<p>x</p>";
        QTest::newRow("ftp") << "ftp://127.0.0.1/x";
        QTest::newRow("custom scheme") << "vyoplayer://play";
        QTest::newRow("relative") << "index.html";
        QTest::newRow("no host") << "http:///index.html";
        QTest::newRow("empty") << "";
    }

    void refusesAddressesThatAreNotWebAddresses()
    {
        QFETCH(QString, address);
        QCOMPARE(m_drawer->newDrawerWebpage(address), nullptr);
        QVERIFY(m_drawer->pages().isEmpty());
        QVERIFY(m_drawer->isHidden());

        // Nor does the top page load it.
        MyWebView *a = open(url("/a.html"));
        QVERIFY(waitForUrl(a, url("/a.html")));
        QSignalSpy starts(static_cast<QWebEngineView *>(a->webView()), &QWebEngineView::loadStarted);
        m_drawer->setUrlonCurWebView(address);
        // Time for the engine to report a load that should not have started; none may.
        QTest::qWait(300);
        QCOMPARE(starts.count(), 0);
        QCOMPARE(m_drawer->getCurUrl(), url("/a.html"));
    }

    // The strip dims what lies under it and shows its picture in its middle; the style's own
    // button panel would paint it black from edge to edge.
    void closeStripIsDrawnAsAStrip()
    {
        m_host->setStyleSheet(QStringLiteral("background:#FFFFFF"));
        open(url("/a.html"));
        QVERIFY(waitUntilStill());
        const QImage shot = m_host->grab().toImage();
        const QRgb dimmed = shot.pixel(50, 40);
        QVERIFY2(qGray(dimmed) > 40 && qGray(dimmed) < 120, qPrintable(QString::number(dimmed, 16)));
        const QRgb picture = shot.pixel(8, 250);
        QVERIFY2(qGray(picture) > 200, qPrintable(QString::number(picture, 16)));
    }

    void followsItsSize()
    {
        MyWebView *a = open(url("/a.html"));
        QVERIFY(waitForUrl(a, url("/a.html")));
        QVERIFY(waitUntilStill());
        m_drawer->resize(640, 420);
        QCOMPARE(m_drawer->closeButton()->geometry(), QRect(0, 0, 100, 420));
        QCOMPARE(a->geometry(), QRect(100, 0, 540, 420));
        // The top page loads another address, its own address stays.
        m_drawer->setUrlonCurWebView(url("/b.html"));
        QVERIFY(waitForUrl(a, url("/b.html"), 2));
        QCOMPARE(a->m_sUrl, url("/a.html"));
    }

private:
    QString url(const char *path) const { return m_fake.baseUrl(FakeHost::Service) + QLatin1String(path); }

    // Opens a page as the main window does: the page, then the drawer shown. Its finished loads
    // are counted from here on.
    MyWebView *open(const QString &address)
    {
        MyWebView *page = m_drawer->newDrawerWebpage(address);
        if (page) {
            if (!m_loads.contains(page))
                m_loads[page] = std::make_shared<QSignalSpy>(static_cast<QWebEngineView *>(page->webView()),
                                                             &QWebEngineView::loadFinished);
            m_drawer->show();
        }
        return page;
    }

    // Waits until the page's script has tried `more` more times.
    bool waitForTries(MyWebView *page, int more)
    {
        const auto tries = [page] { return run(page, QStringLiteral("tries")).toInt(); };
        const int start = tries();
        return QTest::qWaitFor([&] { return tries() >= start + more; }, kHangMs);
    }

    // Runs a script in the page and waits for its result.
    static QVariant run(MyWebView *page, const QString &script)
    {
        auto result = std::make_shared<std::optional<QVariant>>();
        page->webView()->page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
        // An answer that never comes is an invalid value, which the caller's comparison shows.
        if (!QTest::qWaitFor([&result] { return result->has_value(); }, kHangMs))
            return QVariant();
        return result->value_or(QVariant());
    }

    // A real click at `at` on the page, once the engine takes input: the engine drops input that
    // comes before the page has been painted, so it clicks until the document has seen one.
    static bool clickPage(MyWebView *page, const QPoint &at)
    {
        run(page, QStringLiteral("window.kvrInput = false; document.addEventListener('mousedown',"
                                 " function () { window.kvrInput = true; }, true); true"));
        return QTest::qWaitFor(
            [&] {
                QWidget *input = page->webView()->focusProxy();
                if (!input)
                    return false;
                QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
                return QTest::qWaitFor([&] { return run(page, QStringLiteral("window.kvrInput")).toBool(); },
                                       100);
            },
            kHangMs);
    }

    // Waits until no page slides in or out: each slide is an animation owned by its page.
    bool waitUntilStill()
    {
        return QTest::qWaitFor(
            [this] {
                for (MyWebView *page : m_drawer->findChildren<MyWebView *>(Qt::FindDirectChildrenOnly)) {
                    for (QPropertyAnimation *slide :
                         page->findChildren<QPropertyAnimation *>(Qt::FindDirectChildrenOnly)) {
                        if (slide->state() != QAbstractAnimation::Stopped)
                            return false;
                    }
                }
                return m_drawer->isReady();
            },
            kLoadTimeoutMs);
    }

    // Waits for the page's loads counted since it opened to reach `loads`, the last at address.
    bool waitForUrl(MyWebView *page, const QString &address, int loads = 1)
    {
        const std::shared_ptr<QSignalSpy> spy = m_loads.value(page);
        return spy && QTest::qWaitFor([&] { return spy->count() >= loads && page->url() == QUrl(address); },
                                      kLoadTimeoutMs);
    }

    QTemporaryDir m_dir;
    FakeWebService m_fake;
    std::unique_ptr<QWidget> m_host;
    QHash<MyWebView *, std::shared_ptr<QSignalSpy>> m_loads;
    kvrDrawerWeb *m_drawer = nullptr;
};

int main(int argc, char **argv)
{
    // As the web view suite: no session bus, so the engine's accessibility query cannot hang.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kvr-test-no-session-bus");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDrawer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_drawer.moc"
