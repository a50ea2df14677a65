// The corner web dialog through the main window, against the fake service, under Xvfb: the
// configuration the window asks for at start, the dialog shown once its page has loaded and gone
// after its period, answers that must change nothing, the size kept on the desktop, the paced
// retry of a page that fails, and links that may leave for the browser. The screenshots function
// also takes the web drawer open over the home page.
#include "HangBound.h"
#include "app/MainWindowHarness.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/WebAdDlg.h"
#include "online/kvrDrawerWeb.h"
#include "platform/SettingsWithin.h"
#include "platform/TimeScale.h"
#include "services/core/NearBoundSettings.h"
#include "services/core/ProgramHelpers.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>

#include <functional>
#include <optional>

namespace {

// One minute of the dialog's periods lasts 120 ms here.
constexpr double kTimeScale = 0.002;
constexpr int kLoadTimeoutMs = kHangMs;

// The configuration answer; a null value leaves its element out.
QString adXml(const QString &next, const QString &width, const QString &height, const QString &page,
              const QString &sleep, const QString &show)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n");
    const QList<QPair<const char *, QString>> fields{{"GetConfigUrl", next}, {"DlgWidth", width},
                                                     {"DlgHeight", height},  {"ADWebUrl", page},
                                                     {"SleepTime", sleep},   {"ShowTime", show}};
    for (const auto &[name, value] : fields) {
        if (!value.isNull())
            xml += QStringLiteral("<%1>%2</%1>\n").arg(QLatin1String(name), value.toHtmlEscaped());
    }
    return xml + QStringLiteral("</kvr>\n");
}

// The notice page's green heading and button are on show.
bool hasGreenInk(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qGreen(p) > 120 && qRed(p) < 90 && qBlue(p) < 120)
                return true;
        }
    }
    return false;
}

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// A corner page that asks to leave for the browser without a click, every way a page can, ten
// times a second once it has loaded: a window with an address, a link to a new window and a link in its own
// window, each to the service's home page (`to`). It holds a frame of another host (`frame`), counts its
// tries (window.tries) and shows a green block.
QByteArray pushyPage(const QString &to, const QString &frame)
{
    return R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%}
iframe{position:absolute;left:0;top:0;width:80px;height:40px;border:0}
#ink{position:absolute;left:100px;top:0;width:100px;height:40px;background:#2AA052}</style></head><body>
<div id="ink"></div><iframe src=")" +
           frame.toUtf8() + R"("></iframe><script>
window.tries = 0;
function follow(target) {
    var a = document.createElement('a');
    a.href = ')" +
           to.toUtf8() +
           R"(?' + target + '=' + window.tries;
    a.target = target;
    document.body.appendChild(a);
    a.click();
}
addEventListener('load', function () {
    setInterval(function () {
        ++window.tries;
        window.open(')" +
           to.toUtf8() + R"(?open=' + window.tries);
        follow('_blank');
        follow('_self');
    }, 100);
});
</script></body></html>)";
}

QVariant runJs(QWebEnginePage *page, const QString &script)
{
    std::optional<QVariant> result;
    page->runJavaScript(script, [&result](const QVariant &value) { result = value; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, kLoadTimeoutMs))
        return QVariant();
    return *result;
}

// Waits until the page has tried `more` times more than it had.
bool waitForTries(QWebEnginePage *page, int more)
{
    const int from = runJs(page, QStringLiteral("window.tries")).toInt();
    return QTest::qWaitFor([&] { return runJs(page, QStringLiteral("window.tries")).toInt() >= from + more; },
                           kLoadTimeoutMs);
}

// A real click of the dialog's page at `at`, again until the page has taken one (the engine drops
// input that comes before the page has been painted); false when none is taken.
bool clickUntilTaken(WebAdDlg *dialog, const QPoint &at, const std::function<bool()> &taken)
{
    return QTest::qWaitFor(
        [&] {
            QWidget *input = dialog->m_pWebView->focusProxy();
            if (!input || !dialog->isVisible())
                return taken();
            QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
            return QTest::qWaitFor(taken, 100);
        },
        kLoadTimeoutMs);
}

const QStringList kCaughtSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                 QStringLiteral("javascript"), QStringLiteral("mailto")};

} // namespace

class tst_Corner : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    std::unique_ptr<MainWindow> &m_window = m_h.window;
    UrlCatcher m_catcher;

    QString hostsIni() const { return m_h.dir.filePath(QStringLiteral("hosts.ini")); }
    QString service(const char *path) const
    {
        return m_fake.baseUrl(FakeHost::Service) + QLatin1String(path);
    }

    QString storedConfigUrl() const
    {
        const QSettings ini(hostsIni(), QSettings::IniFormat);
        return g_decryptString(ini.value(QStringLiteral("BRAd/GetConfigUrl")).toString(), 2000000);
    }
    void storeConfigUrl(const QString &url)
    {
        QSettings ini(hostsIni(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("BRAd/GetConfigUrl"), g_encryptString(url, 2000000));
    }

    QRect playPanel() const
    {
        const QWidget *panel = m_window->findChild<QWidget *>(QStringLiteral("playpanel"));
        return {panel->mapToGlobal(QPoint(0, 0)), panel->size()};
    }

    // The desktop's bottom-right corner; right above the window's play panel where the corner lies
    // over it and the desktop has room there.
    QRect corner(const QSize &size) const
    {
        const QRect desktop = MainWindow::availableDesktop();
        QRect place(desktop.right() + 1 - size.width(), desktop.bottom() + 1 - size.height(), size.width(),
                    size.height());
        const QRect panel = playPanel();
        if (place.intersects(panel) && panel.top() - size.height() >= desktop.top())
            place.moveBottom(panel.top() - 1);
        return place;
    }

    // A new dialog as the window makes it at start: hidden, no page, nothing scheduled.
    WebAdDlg *freshDialog()
    {
        m_window->hideRBAdDlg();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_h.access().cornerShowTimer()->stop();
        m_h.access().cornerHideTimer()->stop();
        m_window->makeAdDialog();
        m_window->placeAdDialog(300, 200);
        return m_h.access().cornerDialog();
    }

    bool waitForLoad(WebAdDlg *dialog)
    {
        return QTest::qWaitFor([dialog] { return dialog->m_bLoadOk && !dialog->isLoading(); },
                               kLoadTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        kvrSetTimeScale(kTimeScale);
        QVERIFY(m_h.prepare());
        // The installation knows where the configuration is; the service answers it with a page
        // shown one minute after it loads, for five minutes.
        storeConfigUrl(service("/ad/config.xml"));
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/ad/config.xml"),
                         FakeAnswer::xml(adXml(service("/ad/config-next.xml"), QStringLiteral("250"),
                                               QStringLiteral("180"), service("/ad/page.html"),
                                               QStringLiteral("1"), QStringLiteral("5"))
                                             .toUtf8()));
        for (const QString &scheme : kCaughtSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
        QVERIFY(m_h.makeWindow());
    }

    void cleanupTestCase()
    {
        for (const QString &scheme : kCaughtSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        if (m_window)
            m_window->freeMem();
        m_window.reset();
        kvrSetTimeScale(1);
    }

    void init() { m_catcher.urls.clear(); }

    void appearsOnceItsPageHasLoadedAndGoesAfterItsPeriod()
    {
        QPointer<WebAdDlg> dialog = m_h.access().cornerDialog();
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog && dialog->isVisible(), kLoadTimeoutMs);
        // Its time on show is the hide timer's, started as it showed: what already ran of it
        // counts, however late this look came.
        QTimer *hide = m_h.access().cornerHideTimer();
        QVERIFY(hide->isActive());
        QCOMPARE(hide->interval(), kvrScaledMs(5 * 60000));
        QElapsedTimer shown;
        shown.start();
        const qint64 shownBefore = hide->interval() - hide->remainingTime();
        QVERIFY(dialog->m_bLoadOk);
        QCOMPARE(dialog->m_pWebView->url(), QUrl(service("/ad/page.html")));
        QCOMPARE(dialog->geometry(), corner(QSize(250, 180)));
        // Always on top, it would take the clicks meant for the panel's buttons.
        QVERIFY(!dialog->geometry().intersects(playPanel()));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(
            dialog->windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        // The next start asks the address the answer named.
        QCOMPARE(storedConfigUrl(), service("/ad/config-next.xml"));

        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().cornerDialog(), kHangMs);
        QVERIFY2(shownBefore + shown.elapsed() >= 5 * 60000 * kTimeScale * 0.9,
                 qPrintable(QString::number(shownBefore + shown.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), kHangMs);
        QVERIFY(!m_h.access().cornerShowTimer()->isActive());
    }

    void answersThatChangeNothing_data()
    {
        QTest::addColumn<QString>("answer");
        const QString next = service("/ad/other.xml");
        const QString page = service("/ad/page.html");
        const QString w = QStringLiteral("400"), h = QStringLiteral("300"), one = QStringLiteral("1");
        QTest::newRow("no ShowTime") << adXml(next, w, h, page, one, QString());
        QTest::newRow("no DlgWidth") << adXml(next, QString(), h, page, one, one);
        QTest::newRow("no GetConfigUrl") << adXml(QString(), w, h, page, one, one);
        QTest::newRow("empty ADWebUrl") << adXml(next, w, h, QStringLiteral(""), one, one);
        QTest::newRow("empty ShowTime") << adXml(next, w, h, page, one, QStringLiteral(""));
        QTest::newRow("file page") << adXml(next, w, h, QStringLiteral("file:///etc/passwd"), one, one);
        QTest::newRow("javascript page")
            << adXml(next, w, h, QStringLiteral("javascript:alert(1)"), one, one);
        QTest::newRow("file configuration")
            << adXml(QStringLiteral("file:///etc/hosts"), w, h, page, one, one);
        QTest::newRow("not XML") << QStringLiteral("<kvr><ShowTime>1</kvr>");
        QTest::newRow("empty") << QString();
    }

    void answersThatChangeNothing()
    {
        QFETCH(QString, answer);
        WebAdDlg *dialog = freshDialog();
        const QRect before = dialog->geometry();
        storeConfigUrl(service("/ad/config.xml"));

        m_window->updateADConfig(answer);
        QCOMPARE(storedConfigUrl(), service("/ad/config.xml"));
        QCOMPARE(dialog->geometry(), before);
        QVERIFY(!m_h.access().cornerShowTimer()->isActive());
        QVERIFY(dialog->m_pWebView->url().isEmpty());
    }

    // The same through the client, with the fake service's answer that has no show time.
    void answerWithoutShowTimeFromTheService()
    {
        WebAdDlg *dialog = freshDialog();
        storeConfigUrl(service("/ad/config.xml"));
        m_fake.clearRequests();
        g_phttpHandler->startHttpRequest(QUrl(service("/ad/config-noshowtime.xml")),
                                         HTTPREQUEST_TYPE_ADCONFIG, 0);
        QVERIFY(m_fake.waitForRequests(1));
        QTRY_COMPARE_WITH_TIMEOUT(g_phttpHandler->requestsInFlight(), 0, kHangMs);
        QCOMPARE(storedConfigUrl(), service("/ad/config.xml"));
        QCOMPARE(dialog->size(), QSize(300, 200));
        QVERIFY(!m_h.access().cornerShowTimer()->isActive());
        QVERIFY(dialog->m_pWebView->url().isEmpty());
    }

    void sizeStaysOnTheDesktop_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QSize>("expected");
        const QRect desktop = MainWindow::availableDesktop();
        QTest::newRow("as asked") << "320"
                                  << "240" << QSize(320, 240);
        QTest::newRow("wider than the desktop") << "100000"
                                                << "240" << QSize(desktop.width(), 240);
        QTest::newRow("zero and negative") << "0"
                                           << "-50" << QSize(1, 1);
        QTest::newRow("not numbers") << "wide"
                                     << "12px" << QSize(1, 1);
    }

    void sizeStaysOnTheDesktop()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QSize, expected);
        WebAdDlg *dialog = freshDialog();
        // A sleep period far beyond what a timer holds must not turn into a short one.
        m_window->updateADConfig(adXml(service("/ad/config.xml"), width, height, service("/ad/page.html"),
                                       QStringLiteral("99999999"), QStringLiteral("1")));
        QCOMPARE(dialog->geometry(), corner(expected));
        QCOMPARE(dialog->minimumSize(), expected);
        QCOMPARE(dialog->maximumSize(), expected);
        QVERIFY(m_h.access().cornerShowTimer()->isActive());
        QVERIFY(m_h.access().cornerShowTimer()->remainingTime() > 60000);
        m_h.access().cornerShowTimer()->stop();
    }

    void periods_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("minimumMs");
        QTest::addColumn<int>("expected");
        QTest::newRow("one minute") << 1 << 0 << 60000;
        QTest::newRow("none") << 0 << 0 << 1;
        QTest::newRow("negative") << -5 << 0 << 1;
        QTest::newRow("beyond a timer") << INT_MAX << 0 << INT_MAX;
        QTest::newRow("retry of a zero period") << 0 << MainWindow::kAdRetryMinimumMs << 60000;
        QTest::newRow("retry of a longer period") << 5 << MainWindow::kAdRetryMinimumMs << 300000;
    }

    void periods()
    {
        QFETCH(int, minutes);
        QFETCH(int, minimumMs);
        QFETCH(int, expected);
        kvrSetTimeScale(1);
        const auto restore = qScopeGuard([] { kvrSetTimeScale(kTimeScale); });
        QCOMPARE(MainWindow::adPeriodMs(minutes, minimumMs), expected);
    }

    // A page that fails is loaded again after the sleep period, but never at once even with a
    // period of 0, and the dialog shows only once a load has succeeded.
    void failingPageIsRetriedAndNeverShown()
    {
        WebAdDlg *dialog = freshDialog();
        const QString page = service("/ad/flaky.html");
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/ad/flaky.html"),
                         FakeAnswer::text("<p>now it loads</p>", 200, "text/html"));
        FakeFault fault = FakeFault::cutAfter(0);
        fault.times = 3;
        m_fake.setFault(FakeHost::Service, QStringLiteral("/ad/flaky.html"), fault);
        const auto restore = qScopeGuard([this] { m_fake.clearFaults(); });

        int shownBeforeLoad = 0;
        QMetaObject::Connection watch = connect(m_h.access().cornerShowTimer(), &QTimer::timeout, this, [&] {
            if (dialog->isVisible() && !dialog->m_bLoadOk)
                ++shownBeforeLoad;
        });
        m_window->updateADConfig(adXml(service("/ad/config.xml"), QStringLiteral("300"),
                                       QStringLiteral("200"), page, QStringLiteral("0"),
                                       QStringLiteral("5")));

        QTRY_VERIFY_WITH_TIMEOUT(
            m_fake.requestsTo(FakeHost::Service, QStringLiteral("/ad/flaky.html")).size() >= 2,
            kLoadTimeoutMs);
        QVERIFY(!dialog->isVisible());
        // The retry waits its minimum, not the zero sleep period.
        QVERIFY(m_h.access().cornerShowTimer()->interval() >= kvrScaledMs(MainWindow::kAdRetryMinimumMs));

        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kLoadTimeoutMs);
        disconnect(watch);
        QVERIFY(dialog->m_bLoadOk);
        QCOMPARE(shownBeforeLoad, 0);
        QVERIFY(m_fake.requestsTo(FakeHost::Service, QStringLiteral("/ad/flaky.html")).size() >= 4);
        m_h.access().cornerHideTimer()->stop();
        dialog->hide();
    }

    void onlyWebLinksLeaveForTheBrowser_data()
    {
        QTest::addColumn<QUrl>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << QUrl("http://example.com/news?id=1&x=2") << true;
        QTest::newRow("https") << QUrl("https://example.com/") << true;
        QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
        QTest::newRow("mailto") << QUrl("mailto:someone@example.com") << false;
        QTest::newRow("no host") << QUrl("http:///x") << false;
    }

    void onlyWebLinksLeaveForTheBrowser()
    {
        QFETCH(QUrl, link);
        QFETCH(bool, opened);
        WebAdDlg *dialog = freshDialog();
        dialog->show();
        m_window->dealWithADWebLink(link);
        QCOMPARE(m_catcher.urls, opened ? QList<QUrl>{link} : QList<QUrl>{});
        // A link that leaves hides the dialog; it stays until its time is up.
        QCOMPARE(dialog->isVisible(), !opened);
        QCOMPARE(m_h.access().cornerDialog(), dialog);
    }

    // A link the user clicks in the page comes to the corner dialog's handler, not to the page
    // commands, and leaves for the browser once; one clicked by the page's own script goes nowhere.
    void clickedLinkOpensInTheBrowser()
    {
        WebAdDlg *dialog = freshDialog();
        dialog->m_pWebView->setUrl(QUrl(service("/ad/page.html")));
        QVERIFY(waitForLoad(dialog));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, kHangMs));
        QTRY_VERIFY_WITH_TIMEOUT(hasGreenInk(dialog->grab().toImage()), kLoadTimeoutMs);
        QWebEnginePage *page = dialog->m_pWebView->page();
        QVERIFY(runJs(page, QStringLiteral("document.getElementById('more').click(); true")).toBool());
        const QVariantList box = runJs(page, QStringLiteral("(function () { var r = document.getElementById("
                                                            "'more').getBoundingClientRect();"
                                                            " return [r.x, r.y, r.width, r.height]; })()"))
                                     .toList();
        QCOMPARE(box.size(), 4);
        const QRect link(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
        QVERIFY(link.isValid());
        QVERIFY(m_catcher.urls.isEmpty());
        QVERIFY(clickUntilTaken(dialog, link.center(), [this] { return !m_catcher.urls.isEmpty(); }));
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(service("/index.html"))});
        QVERIFY(!dialog->isVisible());
        // The handed-over link is not a failed load of the page: the engine's report of the
        // refused navigation leaves the page's state alone.
        QVERIFY(waitForLoad(dialog));
        QCOMPARE(dialog->m_pWebView->url(), QUrl(service("/ad/page.html")));
    }

    // A page of the service's own holds no frame of another host, and opens the browser only for
    // a user's click on the dialog, once for each click: not while the dialog is hidden, not on
    // show, however often and however the page and its frames ask.
    void opensTheBrowserOnlyForAClick()
    {
        const QString frame = m_fake.baseUrl(FakeHost::Files) + QStringLiteral("/ad/frame.html");
        m_fake.setAnswer(FakeHost::Files, QStringLiteral("/ad/frame.html"),
                         FakeAnswer::text("<script>setInterval(function () { window.open('" +
                                              service("/index.html?frame").toUtf8() + "'); }, 100);</script>",
                                          200, "text/html"));
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/ad/pushy.html"),
                         FakeAnswer::text(pushyPage(service("/index.html"), frame), 200, "text/html"));
        m_fake.clearRequests();
        WebAdDlg *dialog = freshDialog();
        QWebEnginePage *page = dialog->m_pWebView->page();
        dialog->m_pWebView->setUrl(QUrl(service("/ad/pushy.html")));
        QVERIFY(waitForLoad(dialog));

        // Hidden, the page is frozen and asks nothing. Run as if on show, as an engine that failed
        // to freeze it would leave it, it asks on and gets nothing.
        page->setVisible(true);
        QVERIFY(waitForTries(page, 3));
        QCOMPARE(m_catcher.urls, QList<QUrl>());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, kHangMs));
        // Painted: the engine takes input from now on.
        QTRY_VERIFY_WITH_TIMEOUT(hasGreenInk(dialog->grab().toImage()), kLoadTimeoutMs);
        QVERIFY(waitForTries(page, 20));
        QCOMPARE(m_catcher.urls, QList<QUrl>());
        QVERIFY(dialog->isVisible());
        QVERIFY(m_fake.requestsTo(FakeHost::Files, QStringLiteral("/ad/frame.html")).isEmpty());

        // One click, in the page away from its frame: one leave, and the dialog goes.
        QWidget *input = dialog->m_pWebView->focusProxy();
        QVERIFY(input);
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
        QTRY_COMPARE_WITH_TIMEOUT(m_catcher.urls.size(), 1, kLoadTimeoutMs);
        QVERIFY(m_catcher.urls.first().toString().startsWith(service("/index.html?")));
        QVERIFY(!dialog->isVisible());
        page->setVisible(true);
        QVERIFY(waitForTries(page, 3));
        QCOMPARE(m_catcher.urls.size(), 1);
        m_window->hideRBAdDlg();
    }

    void closeButtonOnlyHides()
    {
        WebAdDlg *dialog = freshDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, kHangMs));
        auto *close = dialog->findChild<QToolButton *>(QStringLiteral("btncloseRBAD"));
        QVERIFY(close);
        QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
        close->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(m_h.access().cornerDialog(), dialog);
        m_window->hideRBAdDlg();
        QVERIFY(!m_h.access().cornerDialog());
    }

    void answerAfterTheDialogWentOnlyRenewsTheAddress()
    {
        freshDialog();
        m_window->hideRBAdDlg();
        QVERIFY(!m_h.access().cornerDialog());
        storeConfigUrl(service("/ad/config.xml"));
        m_window->updateADConfig(adXml(service("/ad/renewed.xml"), QStringLiteral("300"),
                                       QStringLiteral("200"), service("/ad/page.html"), QStringLiteral("1"),
                                       QStringLiteral("1")));
        QCOMPARE(storedConfigUrl(), service("/ad/renewed.xml"));
        QVERIFY(!m_h.access().cornerDialog());
        QVERIFY(!m_h.access().cornerShowTimer()->isActive());
        // Nor does a late show or hide find anything to do.
        m_window->showRBAdDlg();
        m_window->hideRBAdDlg();
        QVERIFY(!m_h.access().cornerDialog());
    }

    // The next configuration's address is the network's: where the file it is kept in has no room
    // left for it, it is not kept and the file still reads whole; with room it is kept.
    void theNextAddressKeepsTheFileWithinItsBound_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::addColumn<bool>("kept");
        QTest::newRow("file at its bound") << qint64(0) << false;
        QTest::newRow("room for it") << qint64(64 * 1024) << true;
    }
    void theNextAddressKeepsTheFileWithinItsBound()
    {
        QFETCH(qint64, room);
        QFETCH(bool, kept);
        QFile hosts(hostsIni());
        QVERIFY(hosts.open(QIODevice::ReadOnly));
        const QByteArray hostsText = hosts.readAll();
        hosts.close();
        const auto restore = qScopeGuard([&] {
            QVERIFY(hosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(hosts.write(hostsText), hostsText.size());
            hosts.close();
        });
        // Only the address is renewed: no dialog, nothing scheduled.
        freshDialog();
        m_window->hideRBAdDlg();
        const QString before = service("/ad/config.xml");
        QString next = service("/ad/");
        for (int i = 1; next.size() < 2000; ++i)
            next += QString::number(i * 7919, 36);
        QVERIFY(g_encryptString(next, 2000000).size() > g_encryptString(before, 2000000).size());
        QVERIFY(nearbound::fill(hostsIni(), room,
                                "\n[BRAd]\nGetConfigUrl=" + g_iniValueText(g_encryptString(before, 2000000)) +
                                    "\n"));
        QCOMPARE(storedConfigUrl(), before);

        m_window->updateADConfig(adXml(next, QStringLiteral("300"), QStringLiteral("200"),
                                       service("/ad/page.html"), QStringLiteral("1"), QStringLiteral("1")));
        QCOMPARE(nearbound::whatBroke(hostsIni()), QString());
        QCOMPARE(storedConfigUrl(), kept ? next : before);
        QVERIFY(!m_h.access().cornerDialog());
    }

    void screenshots()
    {
        const QString folder = QStringLiteral(KVR_BINARY_DIR) + QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(folder));
        const bool doubled = qgetenv("QT_SCALE_FACTOR") == "2";
        const auto file = [&](const char *name) {
            return folder + QLatin1Char('/') + QLatin1String(name) + (doubled ? "@2x.png" : ".png");
        };

        // The drawer over the home page, as a navigation tag opens it.
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().webViews().first()->lastLoadOk(), kLoadTimeoutMs);
        QVERIFY(g_pWebDrawer);
        MyWebView *page = g_pWebDrawer->newDrawerWebpage(service("/ad/page.html"));
        QVERIFY(page);
        g_pWebDrawer->show();
        g_pWebDrawer->raise();
        // Until the engine has painted the page's heading (the window's picture is taken as it is).
        QTRY_VERIFY_WITH_TIMEOUT(!page->loadingLabel()->isVisible() && hasGreenInk(page->grab().toImage()),
                                 kLoadTimeoutMs);
        // Until its slide-in has run: the animation belongs to the page.
        QTRY_VERIFY_WITH_TIMEOUT(
            page->findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly) == nullptr ||
                page->findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly)->state() ==
                    QAbstractAnimation::Stopped,
            kLoadTimeoutMs);
        QCOMPARE(page->geometry().topLeft(), QPoint(100, 0));
        // Over the home page, exactly.
        MyWebView *home = m_h.access().webViews().first();
        QCOMPARE(g_pWebDrawer->pos(), home->mapTo(m_h.child<QFrame>("mainCentralWidgetMain"), QPoint(0, 0)));
        QCOMPARE(g_pWebDrawer->size(), home->size());
        QVERIFY(m_window->grab().save(file("mainwindow-drawer")));
        // Another section closes it.
        QTest::mouseClick(m_h.child<QToolButton>("left_tbPlaylist"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(g_pWebDrawer->isHidden(), kHangMs);
        QVERIFY(g_pWebDrawer->pages().isEmpty());

        WebAdDlg *dialog = freshDialog();
        dialog->m_pWebView->setUrl(QUrl(service("/ad/page.html")));
        QVERIFY(waitForLoad(dialog));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, kHangMs));
        QTRY_VERIFY_WITH_TIMEOUT(hasGreenInk(dialog->grab().toImage()), kLoadTimeoutMs);
        QVERIFY(dialog->grab().save(file("corner-dialog")));
        m_window->hideRBAdDlg();
    }
};

QTEST_MAIN(tst_Corner)
#include "tst_corner.moc"
