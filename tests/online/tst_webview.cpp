// The embedded web view on the real engine, against pages of the fake service: links handed to
// the owner, the bridge (only for the service's hosts), the error page, the player's scroll bars
// and the shared profile.
#include "FakeHostilePages.h"
#include "FakeServiceHosts.h"
#include "GlobalsGuard.h"
#include "HangBound.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/QQLiginForm.h"
#include "online/SampleQObject.h"
#include "online/WebAdDlg.h"
#include "online/WebErrorLog.h"
#include "online/WebViewControls.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDate>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMovie>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kLoadTimeoutMs = kHangMs;

// Counts the ends of loads that the view takes as its own (not the links it handed over).
class LoadWatch
{
public:
    explicit LoadWatch(MyWebView &view)
        : m_view(view)
    {
        m_connection = QObject::connect(view.webView()->page(), &QWebEnginePage::loadingChanged,
                                        [this](const QWebEngineLoadingInfo &info) {
                                            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus &&
                                                !m_view.webView()->kvrPage()->wasHandedOver(info.url()))
                                                ++m_ends;
                                        });
    }
    ~LoadWatch() { QObject::disconnect(m_connection); }

    bool wait(int ends = 1)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_ends < ends && timer.elapsed() < kLoadTimeoutMs)
            QTest::qWait(10);
        return m_ends >= ends;
    }

private:
    MyWebView &m_view;
    QMetaObject::Connection m_connection;
    int m_ends = 0;
};

// Shows the view and loads url in it; false when the load does not end.
bool showLoaded(MyWebView &view, const QString &url)
{
    view.resize(400, 300);
    view.show();
    LoadWatch watch(view);
    view.load(url);
    return watch.wait();
}

// Runs a script in the page and waits for its result.
QVariant runJs(QWebEnginePage *page, const QString &script)
{
    std::optional<QVariant> result;
    page->runJavaScript(script, [&result](const QVariant &value) { result = value; });
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < kLoadTimeoutMs)
        QTest::qWait(5);
    return result.value_or(QVariant(QStringLiteral("<no answer>")));
}

QString publishedObject(MyWebView &view)
{
    return runJs(view.webView()->page(), "typeof window.sampleQObject").toString();
}

// What a page gets when it loads the channel library itself and calls the album slot: the answer
// as JSON, or "<no channel>".
QString callWithOwnChannel(MyWebView &view)
{
    QFile file(":/qtwebchannel/qwebchannel.js");
    if (!file.open(QIODevice::ReadOnly))
        return "<no library>";
    QWebEnginePage *page = view.webView()->page();
    runJs(page, QString::fromUtf8(file.readAll()) + R"(
        window.ownAnswer = undefined;
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            window.ownAnswer = '<no channel>';
        } else {
            new QWebChannel(qt.webChannelTransport, function (channel) {
                channel.objects.sampleQObject.zhuanJiReturnValue({stringValue: 'PLAYZJ=evil'}, function (r) {
                    window.ownAnswer = JSON.stringify(r);
                });
            });
        }
        true)");
    QString answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kLoadTimeoutMs) {
        const QVariant value = runJs(page, "window.ownAnswer === undefined ? null : window.ownAnswer");
        if (!value.isNull())
            return value.toString();
        QTest::qWait(20);
    }
    return "<no answer>";
}

QByteArray pageOfHeight(int height)
{
    return "<!DOCTYPE html><html><head><style>html,body{margin:0;padding:0}</style></head><body>"
           "<div style=\"height:" +
           QByteArray::number(height) + "px\">tall</div></body></html>";
}

// Calls the album slot as soon as the bridge is there, with the page's port in the command, and
// shows the answer in the title.
const QByteArray kBridgePage = R"(<!DOCTYPE html><html><head><title>waiting</title><script>
function tryCall() {
    if (!window.sampleQObject) { setTimeout(tryCall, 20); return; }
    sampleQObject.zhuanJiReturnValue({stringValue: 'PLAYZJ=' + location.port}, function (r) {
        document.title = 'ret:' + r.stringValue;
    });
}
tryCall();
</script></head><body>bridge</body></html>)";

// A foreign page that, once race() is called, calls the album slot every way a page could reach
// it, also while the service page that replaces it is on its way: the published object, a channel
// of its own on the engine's transport, and the document events behind the published object.
const QByteArray kRacingPage = R"(<!DOCTYPE html><html><head><script src="/qwebchannel.js"></script><script>
window.attempts = 0;
var channel = null;
if (typeof qt !== 'undefined' && qt.webChannelTransport)
    new QWebChannel(qt.webChannelTransport, function (c) { channel = c; });
function call() {
    ++window.attempts;
    var map = {stringValue: 'PLAYZJ=evil'};
    if (window.sampleQObject)
        sampleQObject.zhuanJiReturnValue(map, function () {});
    if (channel)
        channel.objects.sampleQObject.zhuanJiReturnValue(map, function () {});
    document.dispatchEvent(new CustomEvent('kvrbridge-call', {detail: JSON.stringify(
        {id: window.attempts, method: 'zhuanJiReturnValue', args: [map]})}));
}
function race() {
    setInterval(call, 2);
}
</script></head><body>racing</body></html>)";

const QByteArray kLinksPage = R"(<!DOCTYPE html><html><body>
<a id="same" href="/target.html">same window</a>
<a id="blank" href="/blank.html" target="_blank">new window</a>
<a id="command" href="/links.html#play=1">command in the fragment</a>
<a id="anchor" href="#end">anchor</a>
<p id="end">end</p>
</body></html>)";

// A frame that gives the player commands every way a frame could, each when the page that holds
// it posts the way's name: a window with a command ("open", "openblank"), a script-clicked link
// to the top window ("top") or to a new one ("blank"), and a link to the top window at its top
// left for a real click ("click"); "bridge" calls the holder's bridge object and sends its
// document event. Its commands go to `to` (the service) and carry the frame's name and the way.
// It tells the holder "<name> loaded".
QByteArray commandFrame(const QString &to)
{
    return R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>html,body{margin:0}
#click{display:block;width:80px;height:30px}</style><script>
var to = ')" +
           to.toUtf8() +
           R"(', tag = window.name;
function command(kind, way) { return to + '/KEY=' + kind + '://' + tag + '-' + way; }
function follow(href, target) {
    var a = document.createElement('a');
    a.href = href;
    a.target = target;
    document.body.appendChild(a);
    a.click();
}
var ways = {
    open: function () { window.open(command('Add', 'open')); },
    openblank: function () { window.open(command('Down', 'openblank'), '_blank'); },
    top: function () { follow(command('Add', 'top'), '_top'); },
    blank: function () { follow(command('Down', 'blank'), '_blank'); },
    bridge: function () {
        var map = {stringValue: 'PLAYZJ=' + tag};
        try { top.sampleQObject.zhuanJiReturnValue(map, function () {}); } catch (e) {}
        try {
            top.document.dispatchEvent(new CustomEvent('kvrbridge-call', {detail: JSON.stringify(
                {id: 1, method: 'zhuanJiReturnValue', args: [map]})}));
        } catch (e) {}
    }
};
addEventListener('message', function (event) { if (ways[event.data]) ways[event.data](); });
addEventListener('load', function () { parent.postMessage(tag + ' loaded', '*'); });
</script></head><body><a id="click" target="_top">click</a><script>
document.getElementById('click').href = command('Add', 'click');
</script></body></html>)";
}

// The frames a service page may hold, side by side, each a kFrameStep wide: one of the service,
// one of another host, and two the page writes itself (srcdoc, data). tell(name, way) posts a
// way to one; `loaded` lists the frames that said so.
constexpr int kFrameStep = 130;
const QStringList kFrameNames{"own", "foreign", "srcdoc", "data"};

QByteArray framedPage(const QString &ownFrame, const QString &foreignFrame, const QByteArray &frameHtml)
{
    // In a script element: its "</script>" would end it.
    const QByteArray html = QJsonDocument(QJsonArray{QString::fromUtf8(frameHtml)})
                                .toJson(QJsonDocument::Compact)
                                .replace("</", "<\\/");
    return R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>html,body{margin:0}
iframe{position:absolute;top:0;width:120px;height:60px;border:0}</style></head><body><script>
window.loaded = [];
addEventListener('message', function (event) { loaded.push(String(event.data)); });
var html = )" +
           html + R"([0], step = )" + QByteArray::number(kFrameStep) + R"(;
function frame(name, index, set) {
    var f = document.createElement('iframe');
    f.name = name;
    f.style.left = (index * step) + 'px';
    set(f);
    document.body.appendChild(f);
}
frame('own', 0, function (f) { f.src = ')" +
           ownFrame.toUtf8() + R"('; });
frame('foreign', 1, function (f) { f.src = ')" +
           foreignFrame.toUtf8() + R"('; });
frame('srcdoc', 2, function (f) { f.srcdoc = html; });
frame('data', 3, function (f) { f.src = 'data:text/html;charset=utf-8,' + encodeURIComponent(html); });
function tell(name, way) { frames[name].postMessage(way, '*'); return true; }
</script></body></html>)";
}

// Holds the frame that its "inner" query names.
const QByteArray kHolderFrame = R"(<!DOCTYPE html><html><body><script>
var f = document.createElement('iframe');
f.src = new URLSearchParams(location.search).get('inner');
document.body.appendChild(f);
</script></body></html>)";

// Moves itself to the address its "to" query names once loaded.
const QByteArray kMovingFrame = R"(<!DOCTYPE html><html><body><script>
addEventListener('load', function () { location.href = new URLSearchParams(location.search).get('to'); });
</script></body></html>)";

// Clicks the page's view at a point of the page with a real mouse click; false without the
// widget that takes the view's input.
bool realClick(QWebEngineView *view, const QPoint &at)
{
    QWidget *input = view->focusProxy();
    if (!input)
        return false;
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

bool realClick(MyWebView &view, const QPoint &at)
{
    return realClick(view.webView(), at);
}

// The engine drops input that comes before the page has been painted: clicks a point of the top
// document away from its links and frames until the document sees a click.
bool waitForInput(QWebEngineView *view, const QPoint &blank)
{
    QWebEnginePage *page = view->page();
    runJs(page,
          "window.kvrInput = false;"
          "document.addEventListener('mousedown', function () { window.kvrInput = true; }, true); true");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kLoadTimeoutMs) {
        if (!realClick(view, blank))
            return false;
        if (runJs(page, "window.kvrInput").toBool())
            return true;
        QTest::qWait(50);
    }
    return false;
}

bool waitForInput(MyWebView &view, const QPoint &blank)
{
    return waitForInput(view.webView(), blank);
}

// Clicks an element of the top document at its centre with a real mouse click, once the engine
// takes input (a click at `blank`, away from links, first); false without the element.
bool realClickOn(QWebEngineView *view, const QString &selector, const QPoint &blank)
{
    if (!waitForInput(view, blank))
        return false;
    const QVariantList centre =
        runJs(view->page(),
              QString(
                  "(function () { var e = document.querySelector('%1'); if (!e) return [];"
                  " var r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                  .arg(selector))
            .toList();
    return centre.size() == 2 &&
           realClick(view, QPoint(int(centre[0].toDouble()), int(centre[1].toDouble())));
}

bool realClickOn(MyWebView &view, const QString &selector, const QPoint &blank)
{
    return realClickOn(view.webView(), selector, blank);
}

// Runs a function from the event loop before the calls already queued there (a view's own
// deferred work), but not from within the engine's report that posts it.
class AheadOfQueue : public QObject
{
public:
    static void post(std::function<void()> function)
    {
        QCoreApplication::postEvent(new AheadOfQueue(std::move(function)), new QEvent(QEvent::User),
                                    Qt::HighEventPriority);
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_function();
        deleteLater();
        return true;
    }

private:
    explicit AheadOfQueue(std::function<void()> function)
        : m_function(std::move(function))
    {
    }

    std::function<void()> m_function;
};

// A page that writes its console in a loop, once flood(way, total) is called: `total` lines of
// 200 characters, a thousand a task, through a message channel (timers would slow it down), then
// the title says "flooded". The way names the target (the page's own window or a frame's) and what
// each call writes. "parsed" writes from a frame's document, at once as its parser goes on, to the
// console of a frame the parser put in just before; that frame loads /held.html and, held, keeps
// its first document.
const QByteArray kFloodPage = R"(<!DOCTYPE html><html><head><title>ready</title></head><body>
<script>
var line = 'flood '.repeat(34).slice(0, 200);
var framed = document.createElement('iframe');
framed.srcdoc = '<p>frame</p>';
framed.onload = function () { document.title = 'framed'; };
document.body.appendChild(framed);
var ways = {
    error: [window, function (w) { w.console.error(line); }],
    log: [window, function (w) { w.console.log(line); }],
    context: [window, function (w) { (w.console.context ? w.console.context('c') : w.console).warn(line); }],
    thrown: [window, function (w) { throw new Error(line); }],
    rejected: [window, function (w) { w.Promise.reject(new Error(line)); }],
    frame: [null, function (w) { w.console.error(line); }],
    freshFrame: [null, function (w) { w.console.error(line); }],
    freshIndex: [null, function (c) { c.error(line); }],
    loadingIndex: [null, function (c) { c.error(line); }],
    named: [null, function (c) { c.error(line); }]
};
// A worklet writes from its module, which runs once it has been added.
function floodFromWorklet(way, total) {
    var source = "var line = 'flood '.repeat(34).slice(0, 200); for (var i = 0; i < " + total +
                 "; ++i) console.error(line);";
    var done = function () { document.title = 'flooded'; };
    try {
        var worklet = way === 'audioWorklet' ? new AudioContext().audioWorklet : CSS.paintWorklet;
        worklet.addModule(URL.createObjectURL(new Blob([source], {type: 'text/javascript'}))).then(done, done);
    } catch (e) {
        done();
    }
    return true;
}
function flood(way, total) {
    if (way === 'parsed') {
        var holder = document.createElement('iframe');
        holder.srcdoc = '<iframe src="/held.html"></iframe><script>var line = "' + line + '", c = window[0].console;' +
            'for (var i = 0; i < ' + total + '; ++i) c.error(line); parent.document.title = "flooded";</' + 'script>';
        document.body.appendChild(holder);
        return true;
    }
    if (!ways[way])
        return floodFromWorklet(way, total);
    var target = ways[way][0], write = ways[way][1], made = 0, channel = new MessageChannel();
    if (way === 'frame')
        target = framed.contentWindow;
    if (way === 'freshFrame') {
        var fresh = document.createElement('iframe');
        document.body.appendChild(fresh);
        target = fresh.contentWindow;
    }
    // A frame reached before anything else of it: by its index or its name, as it is put in, and
    // its console taken at once (a frame that loads a document later keeps the first one's).
    if (way === 'freshIndex' || way === 'loadingIndex' || way === 'named') {
        var reached = document.createElement('iframe');
        if (way === 'loadingIndex')
            reached.srcdoc = '<p>loading</p>';
        reached.name = 'reached';
        document.body.appendChild(reached);
        target = (way === 'named' ? window.reached : window[window.length - 1]).console;
    }
    channel.port1.onmessage = function () {
        if (made >= total) {
            document.title = 'flooded';
            return;
        }
        channel.port2.postMessage(0);
        for (var i = 0; i < 1000 && made < total; ++i) {
            ++made;
            write(target);
        }
    };
    channel.port2.postMessage(0);
    return true;
}
</script></body></html>)";

// Two loops that count: a timer's and a message channel's ping-pong, which the engine's throttling
// of hidden pages leaves at full speed. loops() gives both counts.
const QByteArray kLoopScript = R"(
var ticks = 0, pings = 0, channel = new MessageChannel();
setInterval(function () { ++ticks; }, 20);
channel.port1.onmessage = function () { ++pings; channel.port1.postMessage(0); };
channel.port2.onmessage = function () { channel.port2.postMessage(0); };
channel.port1.postMessage(0);
function loops() { return [ticks, pings]; }
)";
QByteArray loopPage(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><script>" + kLoopScript + "</script></head><body>" + body +
           "</body></html>";
}
// Opens a window at a click and runs the loops in it (opened.loops()); ticks counts its own timer.
const QByteArray kOpenerPage = R"(<!DOCTYPE html><html><head><script>
var ticks = 0, opened = null;
setInterval(function () { ++ticks; }, 20);
document.addEventListener('click', function () {
    if (opened)
        return;
    opened = window.open();
    opened.eval(')" + QByteArray(kLoopScript).replace('\n', ' ') +
                               R"(');
});
</script></head><body style="height:300px">loops</body></html>)";

// Starts its sound at a click: an oscillator, or an audio element playing /tone.wav (the query
// "?audio"). clock() gives the sound's time, -1 before it starts.
const QByteArray kSoundPage = R"(<!DOCTYPE html><html><head><script>
var sound = null;
document.addEventListener('click', function () {
    if (sound)
        return;
    if (location.search === '?audio') {
        sound = new Audio('/tone.wav');
        sound.play();
    } else {
        sound = new AudioContext();
        var oscillator = sound.createOscillator();
        oscillator.connect(sound.destination);
        oscillator.start();
    }
});
function clock() { return sound ? sound.currentTime : -1; }
</script></head><body style="height:300px">sound</body></html>)";

// A minute of quiet as 8 kHz, 8-bit mono WAV.
QByteArray quietWav()
{
    constexpr quint32 kRate = 8000, kBytes = kRate * 60;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + kBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << kRate << kRate << quint16(1) << quint16(8);
    out.writeRawData("data", 4);
    out << kBytes;
    return wav + QByteArray(int(kBytes), char(0x80));
}

// A page on show whose timer tells that time went by.
class Clock
{
public:
    Clock()
    {
        m_view.resize(200, 100);
        m_view.show();
        m_view.setHtml(
            QStringLiteral("<script>var ticks = 0; setInterval(function () { ++ticks; }, 20);</script>"));
    }

    // Waits until the page on show has counted `ticks` more (from its first count, when it was
    // still loading).
    bool advance(int ticks)
    {
        int start = -1;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kLoadTimeoutMs) {
            const int now = runJs(m_view.page(), "typeof ticks === 'number' ? ticks : -1").toInt();
            if (start < 0)
                start = now;
            else if (now >= start + ticks)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

private:
    KvrWebView m_view;
};

// A page that counts the console messages the engine hands the player, before the page's own
// handling; a mark written from a world of the test's own tells that every message before it came.
class CountingPage : public KvrWebPage
{
public:
    using KvrWebPage::KvrWebPage;

    static inline const QString kMark = QStringLiteral("kvr-test-mark");
    int received = 0;
    int marks = 0;
    int frameNavigations = 0;
    int alerts = 0;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        frameNavigations += isMainFrame ? 0 : 1;
        return KvrWebPage::acceptNavigationRequest(url, type, isMainFrame);
    }
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override
    {
        ++alerts;
        KvrWebPage::javaScriptAlert(securityOrigin, msg);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override
    {
        if (message == kMark) {
            ++marks;
            return;
        }
        ++received;
        KvrWebPage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
    }
};

// A page that changes what the engine tells the player of, or asks it something, `total` times, a
// task each, once drive(way, total) is called; then `driven` is true. The last title it sets is
// "title <total>"; `iconChanges` counts the changes of its icon that took effect, each of which
// the engine sends to the player.
const QByteArray kDrivingPage = R"(<!DOCTYPE html><html><head><title>ready</title>
<link rel="icon" href="data:,"></head><body><script>
var titleText = document.querySelector('title').firstChild, icon = document.querySelector('link');
var driven = false, iconChanges = 0;
function changeIcon(n, change) {
    change('/icon.png?n=' + n);
    if (icon.getAttribute('href') === '/icon.png?n=' + n)
        ++iconChanges;
}
var ways = {
    title: function (n) { document.title = 'title ' + n; },
    titleText: function (n) { titleText.data = 'title ' + n; },
    icon: function (n) { changeIcon(n, function (address) { icon.href = address; }); },
    iconAttribute: function (n) { changeIcon(n, function (address) { icon.setAttribute('href', address); }); },
    history: function (n) { history.replaceState(null, '', '?n=' + n); },
    frame: function (n) {
        var frame = document.createElement('iframe');
        frame.src = '/blank.html?' + n;
        document.body.appendChild(frame);
    },
    permission: function () { Notification.requestPermission(); },
    protocolHandler: function (n) { navigator.registerProtocolHandler('web+kvr', '/blank.html?%s&' + n, 'kvr'); },
    alert: function (n) { alert('alert ' + n); }
};
function drive(way, total) {
    var n = 0, channel = new MessageChannel();
    channel.port1.onmessage = function () {
        if (n >= total) {
            driven = true;
            return;
        }
        try {
            ways[way](++n);
        } catch (e) {
        }
        channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
    return true;
}
</script></body></html>)";

// The engine's console lines (its "js" category) while a test listens, and the messages of the
// online area.
QStringList s_consoleLines;

// When a view whose load failed is shown again.
enum class ShowMoment
{
    ErrorPageShown,
    ErrorPageLoading,
    LoadFailed
};

// The messages of the online area while a test listens; the rest go where they went before.
QStringList s_onlineLines;
QtMessageHandler s_previousHandler = nullptr;

void keepOnlineLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "kvr.online") == 0)
        s_onlineLines << message;
    else if (qstrcmp(context.category, "js") == 0)
        s_consoleLines << message;
    else if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// Answers every request on the IPv6 loopback address with one page, for a service named by an
// IPv6 literal ("http://[::1]:<port>"), which the fake service's IPv4 hosts cannot stand for.
class Ipv6PageServer : public QObject
{
public:
    explicit Ipv6PageServer(const QByteArray &html)
        : m_html(html)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->peek(64 * 1024).contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(m_html.size()) + "\r\nConnection: close\r\n\r\n" +
                                  m_html);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool start() { return m_server.listen(QHostAddress::LocalHostIPv6); }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    QByteArray m_html;
};

quint16 deadPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// The WebError entries of today's log, sorted, once every entry so far is written.
QStringList webErrorEntries()
{
    diskqueue::drain();
    QSettings log(g_sLogDir + "/" + QDate::currentDate().toString("yyyyMMdd") + ".log", QSettings::IniFormat);
    QStringList values;
    for (const QString &key : log.allKeys().filter(QRegularExpression("^WebError\\d+$")))
        values << log.value(key).toString();
    values.sort();
    return values;
}

// Counts the connections that reach a port of its own.
class ConnectionCounter
{
public:
    ConnectionCounter()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_count;
                socket->deleteLater();
            }
        });
    }
    QString base() const { return QString("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int count() const { return m_count; }

private:
    QTcpServer m_server;
    int m_count = 0;
};

// A view that logs its pages' failed parts, as the player has them: a page frame shown, or the
// corner dialog (not shown); its page and the label of its log entries.
struct FailureLoggingView
{
    std::unique_ptr<QWidget> owner;
    QWebEnginePage *page = nullptr;
    QString partLabel;
};

FailureLoggingView failureLoggingView(const QString &kind)
{
    FailureLoggingView view;
    if (kind == "frame") {
        auto *frame = new MyWebView;
        view.owner.reset(frame);
        frame->resize(400, 300);
        frame->show();
        view.page = frame->webView()->page();
        view.partLabel = WebErrorLog::partName(WebErrorLog::kPage);
    } else {
        auto *corner = new WebAdDlg;
        view.owner.reset(corner);
        view.page = corner->m_pWebView->page();
        view.partLabel = WebErrorLog::partName(WebErrorLog::kCorner);
    }
    return view;
}

// Every dialog that comes up while it lives: its class noted, and closed at once (a modal one
// would hold the test in its loop).
class DialogCatcher
{
public:
    DialogCatcher()
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                // On the screen: a window of the windowing system shows it.
                if (!dialog || !dialog->isVisible() || !dialog->windowHandle() ||
                    !dialog->windowHandle()->isVisible())
                    continue;
                m_seen << QString::fromLatin1(dialog->metaObject()->className()) + ": " +
                              dialog->windowTitle();
                dialog->reject();
            }
        });
        m_poll.start();
    }
    QStringList seen() const { return m_seen; }

private:
    QTimer m_poll;
    QStringList m_seen;
};

// What a page may ask of the engine, each a function that sets the title to what it got.
const QByteArray kAskingPage =
    R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>asking</title><script>
var asks = {
    alert: function () { alert('over the player'); document.title = 'alert done'; },
    confirm: function () { document.title = 'confirm ' + confirm('sure?'); },
    prompt: function () { document.title = 'prompt ' + prompt('name?', 'given'); },
    permission: function () {
        Notification.requestPermission().then(function (p) { document.title = 'permission ' + p; });
    },
    clipboard: function () {
        navigator.clipboard.readText().then(function () { document.title = 'clipboard read'; },
                                            function () { document.title = 'clipboard refused'; });
    },
    download: function () {
        var a = document.createElement('a');
        a.href = '/file.bin';
        a.download = 'file.bin';
        document.body.appendChild(a);
        a.click();
        document.title = 'download asked';
    },
    password: function () {
        var f = document.createElement('iframe');
        f.onload = function () { document.title = 'password page shown'; };
        f.src = '/secret.html';
        document.body.appendChild(f);
    },
    windowAlert: function () {
        var w = window.open('');
        w.alert('from its window');
        document.title = 'window alert done';
    },
    colour: function () {
        var input = document.createElement('input');
        input.type = 'color';
        document.body.appendChild(input);
        input.showPicker();
        document.title = 'colour asked';
    },
    file: function () {
        var input = document.createElement('input');
        input.type = 'file';
        document.body.appendChild(input);
        input.click();
        document.title = 'file asked';
    },
    fullScreen: function () {
        document.documentElement.requestFullscreen().then(function () { document.title = 'full screen on'; },
                                                          function () { document.title = 'full screen refused'; });
    }
};
function ask(name, onClick) {
    if (onClick)
        document.addEventListener('click', function () { asks[name](); }, {once: true});
    else
        asks[name]();
    return true;
}
</script></head><body style="height:300px">asking</body></html>)";

// Addresses of the test's own scheme, by every way a page goes to an address for a click.
const QByteArray kSchemesPage =
    "<!DOCTYPE html><html><body style=\"height:300px\">"
    "<form id=\"form\" action=\"vyotest://form1\" method=\"get\">"
    "<button style=\"width:200px;height:40px\">go</button></form>"
    "<a id=\"link\" href=\"vyotest://link1\" style=\"display:block;width:200px;height:40px\">link</a>"
    "<iframe id=\"framed\" style=\"display:block;width:200px;height:40px;border:0\" srcdoc=\"<body "
    "style='margin:0'><a href='vyotest://link2' style='display:block;height:40px' "
    "onclick='parent.document.title = &quot;framed clicked&quot;'>framed</a>\"></iframe>"
    "</body></html>";
} // namespace

Q_DECLARE_METATYPE(ShowMoment)

// Stands for the desktop's opener of the test's own scheme: every address the player would hand
// to the desktop (xdg-open) comes here instead.
class DesktopOpener : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kScheme = "vyotest";
    QList<QUrl> opened;

    DesktopOpener() { QDesktopServices::setUrlHandler(QString::fromLatin1(kScheme), this, "open"); }
    ~DesktopOpener() override { QDesktopServices::unsetUrlHandler(QString::fromLatin1(kScheme)); }

public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestWebView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        g_setupWebEngineProfile(m_dir.filePath("webcache"));
        QVERIFY(m_fake.start());
        QVERIFY(m_foreign.start(false));
        for (FakeWebService *service : {&m_fake, &m_foreign}) {
            const FakeHost host = FakeHost::Service;
            service->setAnswer(host, "/links.html", FakeAnswer::text(kLinksPage, 200, "text/html"));
            service->setAnswer(host, "/target.html", FakeAnswer::text("<p>target</p>", 200, "text/html"));
            service->setAnswer(host, "/blank.html", FakeAnswer::text("<p>blank</p>", 200, "text/html"));
            service->setAnswer(host, "/bridge.html", FakeAnswer::text(kBridgePage, 200, "text/html"));
            service->setAnswer(host, "/plain.html", FakeAnswer::text(pageOfHeight(50), 200, "text/html"));
        }
        QFile library(":/qtwebchannel/qwebchannel.js");
        QVERIFY(library.open(QIODevice::ReadOnly));
        m_foreign.setAnswer(FakeHost::Service, "/qwebchannel.js",
                            FakeAnswer::bytes(library.readAll(), "application/javascript"));
        m_foreign.setAnswer(FakeHost::Service, "/racing.html",
                            FakeAnswer::text(kRacingPage, 200, "text/html"));
    }

    void init()
    {
        m_globals.emplace();
        useFakeService(m_fake);
        g_sAppDir = m_dir.path();
        WebErrorLog::forgetLastMinute();
    }

    void cleanup()
    {
        // A test that stopped early leaves no held answer or fault to the next one.
        m_fake.releaseStalls();
        m_fake.clearFaults();
        SampleQObject::setLinkHandler({});
        WebViewControls::setBackButton(nullptr);
        WebViewControls::setSearchControls(nullptr, nullptr);
        m_globals.reset();
    }

    void sharedProfile()
    {
        QWebEngineProfile *profile = g_webEngineProfile();
        QVERIFY(profile);
        QCOMPARE(profile->storageName(), QString("vyoplayer"));
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
        QCOMPARE(profile->httpCacheMaximumSize(), 209715200);
        QCOMPARE(profile->cachePath(), m_dir.filePath("webcache"));
        QCOMPARE(profile->persistentStoragePath(), m_dir.filePath("webcache"));

        g_setupWebEngineProfile(m_dir.filePath("other"));
        QCOMPARE(g_webEngineProfile(), profile);
        QCOMPARE(profile->cachePath(), m_dir.filePath("webcache"));

        MyWebView view;
        QCOMPARE(view.webView()->page()->profile(), profile);
    }

    void servicePages_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("service");

        QTest::newRow("service host") << "http://svc.example:8080/index.html" << true;
        QTest::newRow("upper case host") << "HTTP://SVC.EXAMPLE:8080/a" << true;
        QTest::newRow("site default port") << "http://site.example/x" << true;
        QTest::newRow("site explicit 80") << "http://site.example:80/x" << true;
        QTest::newRow("account https") << "https://acc.example/reg" << true;
        QTest::newRow("account over http") << "http://acc.example/reg" << false;
        QTest::newRow("image host") << "http://img.example:81/p.jpg" << true;
        QTest::newRow("service host, other port") << "http://svc.example:8081/" << false;
        QTest::newRow("service host, no port") << "http://svc.example/" << false;
        QTest::newRow("suffix of another host") << "http://svc.example.evil.test:8080/" << false;
        QTest::newRow("user info") << "http://svc.example:8080@evil.test/" << false;
        QTest::newRow("file") << "file:///svc.example/index.html" << false;
        QTest::newRow("data") << "data:text/html,<p>x</p>" << false;
        QTest::newRow("empty") << "" << false;
    }

    void servicePages()
    {
        QFETCH(QString, url);
        QFETCH(bool, service);
        ServiceHosts hosts;
        hosts.service = "http://svc.example:8080";
        hosts.site = "http://site.example";
        hosts.account = "https://acc.example";
        hosts.image = "http://img.example:81";
        g_setServiceHosts(hosts);
        QCOMPARE(MyWebView::isServicePage(QUrl(url)), service);
    }

    // A user's click on a link: whatever window it names, it goes to the owner.
    void linksGoToTheOwner_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("path");
        QTest::newRow("same window") << "#same"
                                     << "/target.html";
        QTest::newRow("new window") << "#blank"
                                    << "/blank.html";
        // The engine would only move inside the page: no navigation is ever asked about.
        QTest::newRow("own address, another fragment") << "#command"
                                                       << "/links.html#play=1";
    }

    void linksGoToTheOwner()
    {
        QFETCH(QString, link);
        QFETCH(QString, path);

        MyWebView view;
        view.resize(600, 400);
        view.show();
        const QString page = m_fake.baseUrl(FakeHost::Service) + "/links.html";
        view.m_sUrl = page;
        LoadWatch watch(view);
        view.load(page);
        QVERIFY(watch.wait());
        QVERIFY(view.lastLoadOk());

        QSignalSpy clicked(view.webView(), &KvrWebView::linkClicked);
        QVERIFY(realClickOn(view, link, QPoint(400, 300)));
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, kLoadTimeoutMs);
        const QUrl target(m_fake.baseUrl(FakeHost::Service) + path);
        QCOMPARE(clicked[0][0].toUrl(), target);

        // The engine reports the refused navigation as a failed load; the view stays on its page.
        QTRY_VERIFY_WITH_TIMEOUT(!view.webView()->kvrPage()->wasHandedOver(target), kLoadTimeoutMs);
        QCOMPARE(view.url(), QUrl(page));
        QVERIFY(view.lastLoadOk());
        QVERIFY(view.isEnabled());
        QVERIFY(view.loadingLabel()->isHidden());
        QCOMPARE(runJs(view.webView()->page(), "document.querySelector('#same').textContent").toString(),
                 QString("same window"));
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, path).size(), 0);
    }

    // A fragment naming an element of the page is an anchor: the page scrolls, nothing is handed over.
    void anchorsStayInThePage()
    {
        MyWebView view;
        view.resize(600, 400);
        view.show();
        const QString page = m_fake.baseUrl(FakeHost::Service) + "/links.html";
        view.m_sUrl = page;
        LoadWatch watch(view);
        view.load(page);
        QVERIFY(watch.wait());

        QSignalSpy clicked(view.webView(), &KvrWebView::linkClicked);
        QVERIFY(runJs(view.webView()->page(), "document.querySelector('#anchor').click(); true").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->url().fragment(), QString("end"), kLoadTimeoutMs);
        // Time for a hand-over that should not come to arrive; none may.
        QTest::qWait(300);
        QCOMPARE(clicked.size(), 0);
    }

    void bridgeOnlyForServicePages()
    {
        QList<QUrl> handled;
        SampleQObject::setLinkHandler([&handled](const QUrl &url, bool) { handled << url; });

        // A foreign page stays open and keeps looking for the object while the service page calls.
        MyWebView foreign;
        QVERIFY(showLoaded(foreign, m_foreign.baseUrl(FakeHost::Service) + "/bridge.html"));

        MyWebView view;
        view.resize(400, 300);
        view.show();
        LoadWatch watch(view);
        view.load(m_fake.baseUrl(FakeHost::Service) + "/bridge.html");
        QVERIFY(watch.wait());
        const QString command = QString("PLAYZJ=%1").arg(m_fake.port(FakeHost::Service));
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->page()->title(), "ret:" + command, kLoadTimeoutMs);
        QCOMPARE(handled, QList<QUrl>{QUrl(command)});

        // Moving on to a foreign page or a local file takes the object away; coming back to the
        // service brings it back.
        view.load(m_foreign.baseUrl(FakeHost::Service) + "/plain.html");
        QVERIFY(watch.wait(2));
        QCOMPARE(publishedObject(view), QString("undefined"));

        const QString file = m_dir.filePath("bridge.html");
        QFile local(file);
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write(kBridgePage);
        local.close();
        view.load(QUrl::fromLocalFile(file).toString());
        QVERIFY(watch.wait(3));
        QCOMPARE(publishedObject(view), QString("undefined"));
        QCOMPARE(callWithOwnChannel(view), QString("<no channel>"));

        view.load(m_fake.baseUrl(FakeHost::Service) + "/bridge.html");
        QVERIFY(watch.wait(4));
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->page()->title(), "ret:" + command, kLoadTimeoutMs);

        // A foreign page that would speak the channel protocol itself finds no transport for it.
        QCOMPARE(publishedObject(foreign), QString("undefined"));
        QCOMPARE(callWithOwnChannel(foreign), QString("<no channel>"));
        QCOMPARE(foreign.webView()->page()->title(), QString("waiting"));
        QCOMPARE(handled, (QList<QUrl>{QUrl(command), QUrl(command)}));
    }

    // A service named by an IPv6 literal: its documents get the bridge as any other service's,
    // and the same address at another port is another host.
    void bridgeForAServiceAtAnIpv6Address_data()
    {
        QTest::addColumn<bool>("samePort");
        QTest::newRow("the service's address and port") << true;
        QTest::newRow("the service's address, another port") << false;
    }

    void bridgeForAServiceAtAnIpv6Address()
    {
        QFETCH(bool, samePort);
        Ipv6PageServer server(kBridgePage);
        if (!server.start())
            QSKIP("no IPv6 loopback address here");
        ServiceHosts hosts = g_endpoints().hosts;
        hosts.service = QString("http://[::1]:%1").arg(samePort ? server.port() : deadPort());
        g_setServiceHosts(hosts);
        QList<QUrl> handled;
        SampleQObject::setLinkHandler([&handled](const QUrl &url, bool) { handled << url; });

        MyWebView view;
        QVERIFY(showLoaded(view, QString("http://[::1]:%1/bridge.html").arg(server.port())));
        QVERIFY(view.lastLoadOk());
        const QString command = QString("PLAYZJ=%1").arg(server.port());
        if (samePort) {
            QTRY_COMPARE_WITH_TIMEOUT(view.webView()->page()->title(), "ret:" + command, kLoadTimeoutMs);
            QCOMPARE(handled, QList<QUrl>{QUrl(command)});
        } else {
            // Time for a bridge that should not come to arrive; none may.
            QTest::qWait(300);
            QCOMPARE(publishedObject(view), QString("undefined"));
            QCOMPARE(view.webView()->page()->title(), QString("waiting"));
            QVERIFY(handled.isEmpty());
        }
    }

    // The object as the service's pages use it: answers through a callback or a promise, and
    // the signal to the handlers the page connected (and no longer to one it disconnected).
    void bridgeObjectAnswersThePage()
    {
        MyWebView view;
        QVERIFY(showLoaded(view, m_fake.baseUrl(FakeHost::Service) + "/plain.html"));
        QWebEnginePage *page = view.webView()->page();
        QTRY_COMPARE_WITH_TIMEOUT(publishedObject(view), QString("object"), kLoadTimeoutMs);
        QVERIFY(runJs(page, R"(
            window.got = [];
            function dropped(map) { got.push('dropped:' + map.signalsEmited); }
            function kept(map) {
                got.push('kept:' + map.signalsEmited + ':' + map.sender);
                if (map.signalsEmited === 1) {
                    sampleQObject.signal.disconnect(dropped);
                    sampleQObject.slotThatEmitsSignal();
                }
            }
            sampleQObject.signal.connect(kept);
            sampleQObject.signal.connect(dropped);
            sampleQObject.mp3ReturnValue({stringValue: 'abc'}, function (r) { got.push('mp3:' + r.stringValue); });
            sampleQObject.slotThatReturns({intValue: 5, k: 'v'}).then(function (r) {
                got.push('returns:' + r.stringValue + ':' + r.k);
            });
            sampleQObject.slotThatEmitsSignal();
            true)")
                    .toBool());
        const QStringList expected{"mp3:abchello in qt", "returns:5added bonus.:v",
                                   "kept:1:SampleQObject::slotThatEmitsSignal", "dropped:1",
                                   "kept:2:SampleQObject::slotThatEmitsSignal"};
        QTRY_COMPARE_WITH_TIMEOUT(runJs(page, "got.length").toInt(), expected.size(), kLoadTimeoutMs);
        const QStringList got = runJs(page, "got").toStringList();
        // Answers and signals each come in the order of the calls; how they interleave is the
        // engine's affair.
        QCOMPARE(got.filter(QRegularExpression("^(mp3|returns):")), expected.mid(0, 2));
        QCOMPARE(got.filter(QRegularExpression("^(kept|dropped):")), expected.mid(2));
    }

    // A page may send the bridge a call as long as its bound, as often as it likes: the call is
    // carried out, and the log keeps the start of each text and its length.
    void bridgeLogsTheStartOfALongText()
    {
        QList<QUrl> handled;
        SampleQObject::setLinkHandler([&handled](const QUrl &url, bool) { handled << url; });
        MyWebView view;
        QVERIFY(showLoaded(view, m_fake.baseUrl(FakeHost::Service) + "/plain.html"));
        QTRY_COMPARE_WITH_TIMEOUT(publishedObject(view), QString("object"), kLoadTimeoutMs);

        s_onlineLines.clear();
        s_previousHandler = qInstallMessageHandler(keepOnlineLines);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(s_previousHandler); });
        // The call's other characters (its method, its map) fit in what is left.
        const int length = int(SampleQObject::kMaxCallChars) - 200;
        QVERIFY(
            runJs(view.webView()->page(),
                  QString("sampleQObject.zhuanJiReturnValue({stringValue: 'PLAYZJ=' + 'x'.repeat(%1)}); true")
                      .arg(length))
                .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, kLoadTimeoutMs);
        QCOMPARE(handled.first().toString().size(), length + 7);
        const QStringList lines = s_onlineLines.filter("专辑按钮点击");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().size() < 300, qPrintable(QString::number(lines.first().size())));
        QVERIFY(lines.first().contains("PLAYZJ=xxx"));
        QVERIFY(lines.first().contains(QString("(%1 characters)").arg(length + 7)));
    }

    // A call is bounded as a whole before the player reads any of it: a text past the bound in
    // another field than the link, in an echo call or in the document event behind the object, and
    // more values than the bound in fewer characters, are refused before they leave the page, each
    // logged once and nothing of it done, and the calls after them are answered as ever. A page that
    // goes on sending them fills no log.
    void bridgeRefusesAnOversizedCall()
    {
        QList<QUrl> handled;
        SampleQObject::setLinkHandler([&handled](const QUrl &url, bool) { handled << url; });
        MyWebView view;
        QVERIFY(showLoaded(view, m_fake.baseUrl(FakeHost::Service) + "/plain.html"));
        QTRY_COMPARE_WITH_TIMEOUT(publishedObject(view), QString("object"), kLoadTimeoutMs);
        QWebEnginePage *page = view.webView()->page();
        s_onlineLines.clear();
        s_previousHandler = qInstallMessageHandler(keepOnlineLines);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(s_previousHandler); });
        QVERIFY(runJs(page, QString(R"(
            window.got = [];
            var pad = 'x'.repeat(%1);
            sampleQObject.zhuanJiReturnValue({stringValue: 'PLAYZJ=1', pad: pad}, function () { got.push('album'); });
            sampleQObject.mp3ReturnValue({stringValue: pad}, function () { got.push('mp3'); });
            // Two mebibytes, which the engine would take as a link, echoed.
            sampleQObject.mp3ReturnValue({stringValue: 'x'.repeat(2 * 1024 * 1024)}, function () { got.push('2 MiB'); });
            document.dispatchEvent(new CustomEvent('kvrbridge-call', {detail: JSON.stringify(
                {id: 1000, method: 'zhuanJiReturnValue', args: [{stringValue: 'PLAYZJ=2', pad: pad}]})}));
            // The arguments' list, the map, its two members and the list's elements.
            sampleQObject.slotThatReturns({intValue: 1, pad: new Array(1000000).fill(0)}, function () { got.push('million'); });
            sampleQObject.slotThatReturns({intValue: 2, pad: new Array(%2 - 3).fill(0)}, function () { got.push('over'); });
            sampleQObject.slotThatReturns({intValue: 3, pad: new Array(%2 - 4).fill(0)}, function (r) { got.push('most:' + r.pad.length); });
            sampleQObject.zhuanJiReturnValue({stringValue: 'PLAYZJ=4', deep: [[[[{a: new Array(%2).fill('x')}]]]]}, function () { got.push('deep'); });
            sampleQObject.slotThatReturns({intValue: 5}, function (r) { got.push('small:' + r.stringValue); });
            sampleQObject.zhuanJiReturnValue({stringValue: 'PLAYZJ=3'}, function () { got.push('album 3'); });
            true)")
                                .arg(SampleQObject::kMaxCallChars)
                                .arg(SampleQObject::kMaxCallValues))
                    .toBool());
        // Answers come in the order of the calls: the last one's answer closes the list.
        QTRY_VERIFY_WITH_TIMEOUT(runJs(page, "got.indexOf('album 3') >= 0").toBool(), kLoadTimeoutMs);
        QCOMPARE(runJs(page, "got").toStringList(),
                 (QStringList{QString("most:%1").arg(SampleQObject::kMaxCallValues - 4),
                              "small:5added bonus.", "album 3"}));
        QCOMPARE(handled, QList<QUrl>{QUrl("PLAYZJ=3")});
        // The calls and the event with a pad, the two mebibytes and the million zeros by their
        // length, the others by their values.
        const QStringList refusals = s_onlineLines.filter("bridge call");
        QCOMPARE(refusals.filter(" characters refused").size(), 5);
        QCOMPARE(
            refusals.filter(QString("more than %1 values refused").arg(SampleQObject::kMaxCallValues)).size(),
            2);
        QCOMPARE(refusals.size(), 7);

        QVERIFY(runJs(page, QString(R"(
            var pad = 'x'.repeat(%1);
            for (var i = 0; i < 20; ++i)
                sampleQObject.mp3ReturnValue({stringValue: pad}, function () { got.push('mp3'); });
            sampleQObject.slotThatReturns({intValue: 6}, function (r) { got.push('small:' + r.stringValue); });
            true)")
                                .arg(SampleQObject::kMaxCallChars))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(runJs(page, "got.indexOf('small:6added bonus.') >= 0").toBool(),
                                 kLoadTimeoutMs);
        QCOMPARE(runJs(page, "got.indexOf('mp3')").toInt(), -1);
        QCOMPARE(s_onlineLines.filter("bridge call").size(), BridgeRefusals::kMaxLoggedPerMinute);
    }

    // A page that calls the bridge faster than the player answers waits for each answer: a few
    // calls wait their turn in the page and what comes beyond is dropped there, so no queue of
    // calls builds up before the window's thread.
    void bridgeTakesOneCallAtATime()
    {
        MyWebView view;
        QVERIFY(showLoaded(view, m_fake.baseUrl(FakeHost::Service) + "/plain.html"));
        QTRY_COMPARE_WITH_TIMEOUT(publishedObject(view), QString("object"), kLoadTimeoutMs);
        QWebEnginePage *page = view.webView()->page();
        // Once as many answers came as calls could be taken, one more call, after all the others.
        QVERIFY(runJs(page, QString(R"(
            window.answers = 0;
            window.last = false;
            for (var i = 0; i < 1000; ++i) {
                sampleQObject.slotThatReturns({intValue: i}, function () {
                    if (++answers === %1)
                        sampleQObject.slotThatReturns({intValue: -1}, function () { last = true; });
                });
            }
            true)")
                                .arg(1 + SampleQObject::kMaxCallsWaiting))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(runJs(page, "last").toBool(), kLoadTimeoutMs);
        QCOMPARE(runJs(page, "answers").toInt(), 1 + SampleQObject::kMaxCallsWaiting);
    }

    // While a load is on its way the view already names the new address, but the old document
    // keeps running until the new one arrives: the bridge belongs to documents, not to addresses.
    void bridgeNotForTheDocumentBeingReplaced()
    {
        QList<QUrl> handled;
        SampleQObject::setLinkHandler([&handled](const QUrl &url, bool) { handled << url; });
        const QString path = "/bang/race.html";
        m_fake.setFault(FakeHost::Service, path, FakeFault::stall());
        m_fake.setAnswer(FakeHost::Service, path, FakeAnswer::text(kBridgePage, 200, "text/html"));

        MyWebView view;
        QVERIFY(showLoaded(view, m_foreign.baseUrl(FakeHost::Service) + "/racing.html"));
        QWebEnginePage *page = view.webView()->page();

        // The owner loads a service page into the view, as the drawer does.
        const QString target = m_fake.baseUrl(FakeHost::Service) + path;
        QVERIFY(runJs(page, "race(); true").toBool());
        view.load(target);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo(FakeHost::Service, path).isEmpty(), kLoadTimeoutMs);
        QCOMPARE(view.url(), QUrl(target));
        const int before = runJs(page, "window.attempts").toInt();
        QTRY_VERIFY_WITH_TIMEOUT(runJs(page, "window.attempts").toInt() >= before + 100, kLoadTimeoutMs);
        // Still the foreign document that made those calls.
        QCOMPARE(runJs(page, "location.port").toString(), QString::number(m_foreign.port(FakeHost::Service)));
        QCOMPARE(handled, QList<QUrl>());

        // The service's own document gets the bridge once it is there.
        m_fake.releaseStalls();
        const QString command = QString("PLAYZJ=%1").arg(m_fake.port(FakeHost::Service));
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), "ret:" + command, kLoadTimeoutMs);
        QCOMPARE(handled, QList<QUrl>{QUrl(command)});
    }

    // A link is a command to the player, and only the service's documents give commands: a
    // foreign document's links, in its own window or a new one, are refused and leave it on show,
    // however it came (its own address, the service's redirect) and also while the service page
    // that replaces it is on its way.
    void linksOnlyFromServiceDocuments_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("handedOver");
        for (const bool window : {false, true}) {
            const char *suffix = window ? ", new window" : "";
            QTest::addRow("service page%s", suffix) << "service" << window << true;
            QTest::addRow("foreign page%s", suffix) << "foreign" << window << false;
            QTest::addRow("foreign page by the service's redirect%s", suffix)
                << "redirect" << window << false;
        }
        // In its own window the engine drops such a link already: a page's navigation does not
        // cancel the one the player started.
        QTest::newRow("foreign page while a service page is on its way, new window")
            << "replaced" << true << false;
    }

    void linksOnlyFromServiceDocuments()
    {
        QFETCH(QString, way);
        QFETCH(bool, window);
        QFETCH(bool, handedOver);
        const QString command = "KEY=Add://50003[]a-b|";
        const QByteArray page = fakeCommandPage({command});
        m_fake.setAnswer(FakeHost::Service, "/commands.html", FakeAnswer::text(page, 200, "text/html"));
        m_foreign.setAnswer(FakeHost::Service, "/commands.html", FakeAnswer::text(page, 200, "text/html"));
        const QString foreign = m_foreign.baseUrl(FakeHost::Service) + "/commands.html";
        m_fake.setFault(FakeHost::Service, "/away.html", FakeFault::redirect(foreign.toUtf8()));
        m_fake.setFault(FakeHost::Service, "/coming.html", FakeFault::stall());

        MyWebView view;
        const QString shown = way == "service"    ? m_fake.baseUrl(FakeHost::Service) + "/commands.html"
                              : way == "redirect" ? m_fake.baseUrl(FakeHost::Service) + "/away.html"
                                                  : foreign;
        QVERIFY(showLoaded(view, shown));
        QWebEnginePage *engine = view.webView()->page();
        QCOMPARE(runJs(engine, "location.pathname").toString(), QString("/commands.html"));
        // A window needs the user's click: one on the document, away from its text, just before
        // (before the load that replaces it, which takes the input from it).
        if (window)
            QVERIFY(waitForInput(view, QPoint(300, 250)));
        if (way == "replaced") {
            const QString coming = m_fake.baseUrl(FakeHost::Service) + "/coming.html";
            view.load(coming);
            QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo(FakeHost::Service, "/coming.html").isEmpty(),
                                     kLoadTimeoutMs);
            QCOMPARE(view.url(), QUrl(coming));
        }

        QSignalSpy clicked(view.webView(), &KvrWebView::linkClicked);
        QVERIFY(runJs(engine, window ? "fireWindow(0)" : "fire(0)").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(engine->title(), QString("fired 0"), kLoadTimeoutMs);
        if (handedOver) {
            QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, kLoadTimeoutMs);
            QVERIFY(clicked[0][0].toUrl().path(QUrl::FullyDecoded).endsWith(command));
        } else {
            // Time for a hand-over that should not come to arrive; none may.
            QTest::qWait(300);
            QCOMPARE(clicked.size(), 0);
        }
        // The refused link is no failed load: the page stays as it was.
        QVERIFY(view.lastLoadOk());
        QCOMPARE(runJs(engine, "document.getElementById('here') !== null").toBool(), true);
        m_fake.releaseStalls();
    }

    // The engine does not say which frame asked for a navigation of the top window or for a new
    // window, so only frames of the service's origins and the ones the page writes itself
    // (srcdoc, data) may be in a service page: the frame of another host, asked to command the
    // player every way a frame can, never loads, and its neighbours' commands go through (but
    // for windows, which none of them gets without a click).
    void framesOfAServicePage_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"open", "openblank", "top", "blank", "click", "bridge"})
            QTest::newRow(way) << way;
    }

    void framesOfAServicePage()
    {
        QFETCH(QString, way);
        QList<QUrl> bridged;
        SampleQObject::setLinkHandler([&bridged](const QUrl &url, bool) { bridged << url; });
        const QString service = m_fake.baseUrl(FakeHost::Service);
        const QByteArray frame = commandFrame(service);
        m_fake.setAnswer(FakeHost::Service, "/frame.html", FakeAnswer::text(frame, 200, "text/html"));
        m_foreign.setAnswer(FakeHost::Service, "/frame.html", FakeAnswer::text(frame, 200, "text/html"));
        const QString foreignFrame = m_foreign.baseUrl(FakeHost::Service) + "/frame.html";
        m_fake.setAnswer(
            FakeHost::Service, "/framed.html",
            FakeAnswer::text(framedPage(service + "/frame.html", foreignFrame, frame), 200, "text/html"));
        m_foreign.clearRequests();

        MyWebView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, kHangMs));
        const QString page = service + "/framed.html";
        view.m_sUrl = page;
        LoadWatch watch(view);
        view.load(page);
        QVERIFY(watch.wait());
        QWebEnginePage *engine = view.webView()->page();
        QTRY_COMPARE_WITH_TIMEOUT(runJs(engine,
                                        "loaded.filter(function (m) { return m !== 'foreign loaded'; })"
                                        ".sort().join()")
                                      .toString(),
                                  QString("data loaded,own loaded,srcdoc loaded"), kLoadTimeoutMs);
        if (way == "bridge")
            QTRY_COMPARE_WITH_TIMEOUT(publishedObject(view), QString("object"), kLoadTimeoutMs);

        QSignalSpy clicked(view.webView(), &KvrWebView::linkClicked);
        auto given = [&] {
            QStringList tags;
            if (way == "bridge") {
                for (const QUrl &url : bridged)
                    tags << url.toString().section('=', 1);
            } else {
                for (const QList<QVariant> &signal : clicked) {
                    const QString path = signal[0].toUrl().path(QUrl::FullyDecoded);
                    tags << (path.endsWith("-" + way) ? path.section("://", 1).section('-', 0, 0)
                                                      : "unexpected " + path);
                }
            }
            tags.sort();
            tags.removeDuplicates();
            return tags;
        };
        auto clickIn = [&](const QString &name) {
            return realClick(view, QPoint(int(kFrameNames.indexOf(name)) * kFrameStep + 20, 15));
        };
        if (way == "click")
            QVERIFY(waitForInput(view, QPoint(300, 300)));
        // The foreign frame first: what it gets through comes before the others' commands.
        for (const QString &name : {QString("foreign"), QString("own"), QString("srcdoc"), QString("data")}) {
            if (way == "click")
                QVERIFY(clickIn(name));
            else
                QVERIFY(runJs(engine, QString("tell('%1', '%2')").arg(name, way)).toBool());
        }
        // The bridge is the page's: its own frame and its srcdoc share its origin and reach it, the
        // data frame (an origin of its own) does not. A window is for a user's click, which no
        // frame had.
        const bool bWindow = way == "open" || way == "openblank" || way == "blank";
        const QStringList expected = way == "bridge" ? QStringList{"own", "srcdoc"}
                                     : bWindow       ? QStringList{}
                                                     : QStringList{"data", "own", "srcdoc"};
        auto allCame = [&] {
            const QStringList tags = given();
            return std::all_of(expected.begin(), expected.end(),
                               [&](const QString &tag) { return tags.contains(tag); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allCame(), kLoadTimeoutMs);
        // Time for a command that should not come to arrive; none may.
        QTest::qWait(300);
        QCOMPARE(given(), expected);
        QVERIFY(m_foreign.requestsTo(FakeHost::Service, "/frame.html").isEmpty());
        QVERIFY(view.lastLoadOk());
        QCOMPARE(view.url(), QUrl(page));
    }

    // However a frame of another host would come into a service page (nested in the service's own
    // frame, by a redirect, by a frame moving on), it does not load; a foreign page keeps its own.
    void foreignFramesStayOutOfServicePages_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("loads");
        const QString service = "${service}";
        const QString foreign = "${foreign}/frame.html";
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(foreign));
        QTest::newRow("in the page") << service << foreign << false;
        QTest::newRow("an object in the page") << service << "object:" + foreign << false;
        QTest::newRow("in the service's frame")
            << service << service + "/holder.html?inner=" + encoded << false;
        QTest::newRow("the service's frame redirected") << service << service + "/away-frame.html" << false;
        QTest::newRow("the service's frame moving on")
            << service << service + "/mover.html?to=" + encoded << false;
        QTest::newRow("in a foreign page") << "${foreign}" << foreign << true;
        QTest::newRow("in a foreign page, in the service's frame")
            << "${foreign}" << service + "/holder.html?inner=" + encoded << true;
    }

    void foreignFramesStayOutOfServicePages()
    {
        QFETCH(QString, top);
        QFETCH(QString, frame);
        QFETCH(bool, loads);
        const QString service = m_fake.baseUrl(FakeHost::Service);
        const QString foreign = m_foreign.baseUrl(FakeHost::Service);
        auto fill = [&](QString text) {
            return text.replace("${service}", service).replace("${foreign}", foreign);
        };
        top = fill(top);
        frame = fill(frame).replace(QString::fromLatin1(QUrl::toPercentEncoding("${foreign}")),
                                    QString::fromLatin1(QUrl::toPercentEncoding(foreign)));
        const bool object = frame.startsWith("object:");
        const QByteArray element = object
                                       ? "<object type=\"text/html\" data=\"" +
                                             frame.mid(7).toHtmlEscaped().toUtf8() + "\"></object>"
                                       : "<iframe src=\"" + frame.toHtmlEscaped().toUtf8() + "\"></iframe>";
        const QByteArray page =
            "<!DOCTYPE html><html><body>" + element + "<p id=\"here\">page</p></body></html>";
        for (FakeWebService *host : {&m_fake, &m_foreign}) {
            host->setAnswer(FakeHost::Service, "/framing.html", FakeAnswer::text(page, 200, "text/html"));
            host->setAnswer(FakeHost::Service, "/frame.html",
                            FakeAnswer::text("<p>frame</p>", 200, "text/html"));
            host->setAnswer(FakeHost::Service, "/holder.html",
                            FakeAnswer::text(kHolderFrame, 200, "text/html"));
            host->setAnswer(FakeHost::Service, "/mover.html",
                            FakeAnswer::text(kMovingFrame, 200, "text/html"));
        }
        m_fake.setFault(FakeHost::Service, "/away-frame.html",
                        FakeFault::redirect((foreign + "/frame.html").toUtf8()));
        m_foreign.clearRequests();
        m_fake.clearRequests();

        MyWebView view;
        QVERIFY(showLoaded(view, top + "/framing.html"));
        if (frame.contains("/mover.html"))
            QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo(FakeHost::Service, "/mover.html").isEmpty(),
                                     kLoadTimeoutMs);
        if (loads) {
            QTRY_COMPARE_WITH_TIMEOUT(m_foreign.requestsTo(FakeHost::Service, "/frame.html").size(), 1,
                                      kLoadTimeoutMs);
        } else {
            // Time for a frame that should not load to ask; none may.
            QTest::qWait(300);
            QCOMPARE(m_foreign.requestsTo(FakeHost::Service, "/frame.html").size(), 0);
        }
        // Its page stays as it was.
        QVERIFY(view.lastLoadOk());
        QCOMPARE(view.url(), QUrl(top + "/framing.html"));
        QCOMPARE(runJs(view.webView()->page(), "document.getElementById('here') !== null").toBool(), true);
    }

    // The login page browses on its own (its links are followed, not handed over), and holds no
    // frame of another host while a page of the service is on show, as every view.
    void loginPageFollowsTheFrameRule()
    {
        const QString service = m_fake.baseUrl(FakeHost::Service);
        const QByteArray page = "<!DOCTYPE html><html><body><iframe src=\"" +
                                (m_foreign.baseUrl(FakeHost::Service) + "/frame.html").toUtf8() +
                                "\"></iframe><iframe src=\"/own-frame.html\"></iframe>"
                                "<a id=\"next\" href=\"/target.html\">next</a></body></html>";
        m_fake.setAnswer(FakeHost::Service, "/login-framed.html", FakeAnswer::text(page, 200, "text/html"));
        m_fake.setAnswer(FakeHost::Service, "/own-frame.html",
                         FakeAnswer::text("<p>own</p>", 200, "text/html"));
        m_foreign.setAnswer(FakeHost::Service, "/frame.html",
                            FakeAnswer::text("<p>frame</p>", 200, "text/html"));
        m_foreign.clearRequests();
        m_fake.clearRequests();

        QQLiginForm form;
        form.show();
        form.browser()->setUrl(QUrl(service + "/login-framed.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo(FakeHost::Service, "/own-frame.html").isEmpty(),
                                 kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(form.browser()->url() == QUrl(service + "/login-framed.html") &&
                                     runJs(form.browser()->page(), "document.readyState").toString() ==
                                         "complete",
                                 kLoadTimeoutMs);
        QCOMPARE(m_foreign.requestsTo(FakeHost::Service, "/frame.html").size(), 0);

        QVERIFY(runJs(form.browser()->page(), "document.getElementById('next').click(); true").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(form.browser()->url(), QUrl(service + "/target.html"), kLoadTimeoutMs);
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/target.html").size(), 1);
        QCOMPARE(m_foreign.requestsTo(FakeHost::Service, "/frame.html").size(), 0);
    }

    void failedLoadShowsTheErrorPage_data()
    {
        QTest::addColumn<QString>("ownUrl");
        QTest::addColumn<bool>("withLink");
        const QString dead = QString("http://127.0.0.1:%1").arg(deadPort());
        QTest::newRow("web address with markup") << dead + "/p.html?a=\"><b id=\"inj\">x</b>&c=<i>" << true;
        QTest::newRow("https address") << "https://127.0.0.1:1/p.html" << true;
        QTest::newRow("script address") << "javascript:document.title='x'" << false;
        QTest::newRow("local file") << "file:///etc/hostname" << false;
        QTest::newRow("no address") << "" << false;
    }

    void failedLoadShowsTheErrorPage()
    {
        QFETCH(QString, ownUrl);
        QFETCH(bool, withLink);

        MyWebView view;
        view.resize(600, 400);
        view.show();
        view.m_sUrl = ownUrl;
        view.load(QString("http://127.0.0.1:%1/x.html").arg(deadPort()));
        const QUrl errorBase = QUrl::fromLocalFile(m_dir.path() + "/images/");
        QTRY_COMPARE_WITH_TIMEOUT(view.url(), errorBase, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(view.isEnabled() && !view.isLoading(), kLoadTimeoutMs);
        QVERIFY(!view.lastLoadOk());
        QVERIFY(view.loadingLabel()->isHidden());

        QWebEnginePage *page = view.webView()->page();
        QTRY_VERIFY_WITH_TIMEOUT(runJs(page, "document.body ? document.body.innerText : ''")
                                     .toString()
                                     .contains(QString("抱歉！页面加载失败，请稍后再试。")),
                                 kLoadTimeoutMs);
        QCOMPARE(runJs(page, "document.querySelectorAll('#inj, script, i').length").toInt(), 0);
        const QVariant href =
            runJs(page, "var a = document.querySelector('a'); a ? a.getAttribute('href') : null");
        if (withLink) {
            QCOMPARE(href.toString(), ownUrl);
            QCOMPARE(runJs(page, "document.querySelector('a').textContent").toString(), QString("刷新试试"));
        } else {
            QVERIFY(href.isNull());
        }
        QCOMPARE(publishedObject(view), QString("undefined"));
    }

    // Every failed load of a page is named in the day log, and every part of it that fails (one
    // the service does not have, one whose server refuses the connection, one whose server closes
    // it unanswered) is logged unnamed: why it failed the engine does not say. What loads writes
    // nothing.
    void failuresGoToTheDayLog()
    {
        QVERIFY(startDayLog());
        const QString dead = QString("http://127.0.0.1:%1").arg(deadPort());
        const QString base = m_fake.baseUrl(FakeHost::Service);
        m_fake.setAnswer(FakeHost::Service, "/parts.html",
                         FakeAnswer::text("<html><body><img src='/missing.png'><img src='" + dead.toUtf8() +
                                              "/refused.png'><script src='/closing.js'></script>"
                                              "<img src='/good.png'>parts</body></html>",
                                          200, "text/html"));
        m_fake.setAnswer(FakeHost::Service, "/missing.png", FakeAnswer::text("gone", 404));
        m_fake.setAnswer(FakeHost::Service, "/closing.js",
                         FakeAnswer::text("var x;", 200, "text/javascript"));
        m_fake.setFault(FakeHost::Service, "/closing.js", FakeFault::cutAfter(0));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
        m_fake.serveFile(FakeHost::Service, "/good.png", png, "image/png");
        const QString part = WebErrorLog::partName(WebErrorLog::kPage) + " ";

        MyWebView view;
        QSignalSpy failed(view.webView()->kvrPage(), &KvrWebPage::subresourceFailed);
        QVERIFY(showLoaded(view, base + "/parts.html"));
        QVERIFY(view.lastLoadOk());
        QStringList parts{part + base + "/closing.js", part + base + "/missing.png",
                          part + dead + "/refused.png"};
        parts.sort();
        // Every failed part has reached the view; then the log holds what it takes.
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= parts.size(), kLoadTimeoutMs);
        QCOMPARE(webErrorEntries(), parts);

        // The page itself, its query left out of the log.
        LoadWatch watch(view);
        view.load(dead + "/page.html?user=me");
        QVERIFY(watch.wait());
        QTRY_VERIFY_WITH_TIMEOUT(!webErrorEntries().filter("/page.html").isEmpty(), kLoadTimeoutMs);
        QCOMPARE(webErrorEntries().filter("/page.html"),
                 QStringList({"ConnectionRefusedError " + dead + "/page.html"}));
        QCOMPARE(webErrorEntries().size(), 4);
    }

    // A page names whatever address it likes in an error event of its own making, on any
    // element, from any view, shown or not: the player asks none of them, and logs none of them.
    // Only the part that really failed (the engine's own load) is logged.
    void pagesMakeThePlayerFetchNothing_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("service page") << "frame";
        QTest::newRow("hidden corner dialog") << "corner";
    }
    void pagesMakeThePlayerFetchNothing()
    {
        QFETCH(QString, view);
        QVERIFY(startDayLog());
        ConnectionCounter named[3];
        const QString dead = QString("http://127.0.0.1:%1").arg(deadPort());
        const QByteArray page = R"(<!DOCTYPE html><html><head><title>forging</title></head><body>
<a id="a" href="NAMED0/a.png">a</a><link id="l" rel="nothing" href="NAMED1/l.css">
<script id="s" type="text/x-none" src="NAMED2/s.js"></script>
<script>
['a', 'l', 's'].forEach(function (id) {
    var element = document.getElementById(id);
    for (var i = 0; i < 20; ++i)
        element.dispatchEvent(new Event('error'));
});
var real = new Image();
real.onerror = function () { document.title = 'forged'; };
real.src = 'DEAD/real.png';
document.body.appendChild(real);
</script></body></html>)";
        QByteArray body = page;
        for (int i = 0; i < 3; ++i)
            body.replace("NAMED" + QByteArray::number(i), named[i].base().toUtf8());
        body.replace("DEAD", dead.toUtf8());
        m_fake.setAnswer(FakeHost::Service, "/forging.html", FakeAnswer::text(body, 200, "text/html"));
        const QString url = m_fake.baseUrl(FakeHost::Service) + "/forging.html";

        const FailureLoggingView logging = failureLoggingView(view);
        logging.page->setUrl(QUrl(url));
        QTRY_COMPARE_WITH_TIMEOUT(logging.page->title(), QStringLiteral("forged"), kLoadTimeoutMs);
        // The real failure is logged after the forged events went by: the first entry is the
        // outcome, and the only one.
        QTRY_VERIFY_WITH_TIMEOUT(!webErrorEntries().isEmpty(), kLoadTimeoutMs);
        QCOMPARE(webErrorEntries(), QStringList{logging.partLabel + " " + dead + "/real.png"});
        for (const ConnectionCounter &counter : named)
            QCOMPARE(counter.count(), 0);
    }

    // A part of a page that really fails (its server takes the connection and closes it
    // unanswered) is logged, and asked for by the engine alone: the view makes as many
    // connections to its server as a bare page of the engine does for the same document, and a
    // second load only as many again (a fetch of the first load's parts after the fact would
    // have come by then).
    void aFailedPartIsNotFetchedAgain_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("service page") << "frame";
        QTest::newRow("corner dialog") << "corner";
    }
    void aFailedPartIsNotFetchedAgain()
    {
        QFETCH(QString, view);
        QVERIFY(startDayLog());
        ConnectionCounter closing;
        const QByteArray body = R"html(<!DOCTYPE html><html><head><title>loading</title></head><body>
<script>var failed = 0; function fail() { if (++failed === 2) document.title = 'failed ' + location.search; }</script>
<img src="PARTS/a.png" onerror="fail()"><script src="PARTS/s.js" onerror="fail()"></script>
</body></html>)html";
        m_fake.setAnswer(
            FakeHost::Service, "/failing-parts.html",
            FakeAnswer::text(QByteArray(body).replace("PARTS", closing.base().toUtf8()), 200, "text/html"));
        const QString url = m_fake.baseUrl(FakeHost::Service) + "/failing-parts.html";

        // The engine's own count, by a page that nothing watches.
        int engineCount = 0;
        {
            QWebEnginePage bare(g_webEngineProfile());
            bare.setUrl(QUrl(url + "?bare"));
            QTRY_COMPARE_WITH_TIMEOUT(bare.title(), QString("failed ?bare"), kLoadTimeoutMs);
            engineCount = closing.count();
        }
        QVERIFY(engineCount >= 2);

        const FailureLoggingView logging = failureLoggingView(view);
        const QStringList parts{logging.partLabel + " " + closing.base() + "/a.png",
                                logging.partLabel + " " + closing.base() + "/s.js"};
        QSignalSpy failed(qobject_cast<KvrWebPage *>(logging.page), &KvrWebPage::subresourceFailed);
        for (int load = 1; load <= 2; ++load) {
            const QString query = QString("?load%1").arg(load);
            logging.page->setUrl(QUrl(url + query));
            QTRY_COMPARE_WITH_TIMEOUT(logging.page->title(), "failed " + query, kLoadTimeoutMs);
            // Both failed parts have reached the view; then the log holds what it takes.
            QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 2 * load, kLoadTimeoutMs);
            QCOMPARE(webErrorEntries().size(), 2 * load);
            QCOMPARE(closing.count(), engineCount * (load + 1));
        }
        QStringList logged = webErrorEntries();
        logged.removeDuplicates();
        QCOMPARE(logged, parts);
    }

    // A page whose addresses are tens of thousands of characters long, with many parts that fail,
    // reloading: the log takes a page's worth at most of each, a minute's worth of all, and a
    // few hundred characters of each address.
    void failuresAreBoundedPerPageAndMinute()
    {
        QVERIFY(startDayLog());
        const QString dead = QString("http://127.0.0.1:%1/").arg(deadPort());
        const QString longPath = QString(20000, 'p');
        QByteArray body =
            "<!DOCTYPE html><html><head><title>loading</title></head><body><script>\n"
            "var left = 20;\n"
            "for (var i = 0; i < 20; ++i) {\n"
            "    var img = new Image();\n"
            "    img.onerror = function () { if (--left === 0) document.title = 'all failed'; };\n"
            "    img.src = '" +
            dead.toUtf8() + longPath.toUtf8() +
            "' + i + '.png';\n"
            "    document.body.appendChild(img);\n"
            "}\n</script></body></html>";
        m_fake.setAnswer(FakeHost::Service, "/heavy.html", FakeAnswer::text(body, 200, "text/html"));
        MyWebView view;
        const QString url = m_fake.baseUrl(FakeHost::Service) + "/heavy.html";
        const QList<int> expected{WebFailureLog::kMaxPerPage, WebErrorLog::kMaxPerMinute,
                                  WebErrorLog::kMaxPerMinute};
        QSignalSpy failed(view.webView()->kvrPage(), &KvrWebPage::subresourceFailed);
        for (int load = 0; load < 3; ++load) {
            failed.clear();
            QVERIFY(showLoaded(view, url + "?load=" + QString::number(load)));
            QTRY_COMPARE_WITH_TIMEOUT(view.webView()->page()->title(), QStringLiteral("all failed"),
                                      kLoadTimeoutMs);
            // Every failed part has reached the view, logged or not; then the log holds what it takes.
            QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 20, kLoadTimeoutMs);
            QCOMPARE(webErrorEntries().size(), expected[load]);
        }
        const QString part = WebErrorLog::partName(WebErrorLog::kPage) + " ";
        for (const QString &entry : webErrorEntries()) {
            QVERIFY2(entry.startsWith(part + dead + "ppp"), qPrintable(entry.left(100)));
            QCOMPARE(entry.size(), part.size() + WebErrorLog::kLoggedChars + 3);
        }
    }

    // No page puts a box over the player, in any view, shown or not: an alert is dropped, a
    // confirmation refused, a prompt answers nothing, and every other ask of the engine (a
    // permission, the clipboard, a download, a password, a file, full screen) is refused.
    void pagesRaiseNoDialog_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("ask");
        QTest::addColumn<bool>("onClick");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line"); // of the online area, once refused; empty for none
        const auto row = [](const char *view, const char *ask, bool onClick, const char *title,
                            const char *line) {
            QTest::addRow("%s, %s", view, ask) << view << ask << onClick << title << line;
        };
        row("frame", "alert", false, "alert done", "alert refused");
        row("frame", "confirm", false, "confirm false", "confirmation refused");
        row("frame", "prompt", false, "prompt null", "prompt refused");
        row("frame", "permission", false, "permission denied", "permission");
        row("frame", "clipboard", false, "clipboard refused", "");
        row("frame", "download", false, "download asked", "download refused");
        row("frame", "password", false, "password page shown", "password refused");
        row("frame", "windowAlert", true, "window alert done", "alert refused");
        row("frame", "file", true, "file asked", "file chooser refused");
        row("frame", "colour", true, "colour asked", "colour chooser refused");
        row("frame", "fullScreen", true, "full screen refused", "");
        row("hidden corner", "alert", false, "alert done", "alert refused");
        row("hidden corner", "confirm", false, "confirm false", "confirmation refused");
        row("login", "prompt", false, "prompt null", "prompt refused");
    }
    void pagesRaiseNoDialog()
    {
        QFETCH(QString, view);
        QFETCH(QString, ask);
        QFETCH(bool, onClick);
        QFETCH(QString, title);
        QFETCH(QString, line);
        m_fake.setAnswer(FakeHost::Service, "/asks.html", FakeAnswer::text(kAskingPage, 200, "text/html"));
        m_fake.serveFile(FakeHost::Service, "/file.bin", QByteArray(1000, 'b'));
        FakeAnswer secret = FakeAnswer::text("<p>no entry</p>", 401, "text/html");
        secret.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"player\""));
        m_fake.setAnswer(FakeHost::Service, "/secret.html", secret);
        const QString url = m_fake.baseUrl(FakeHost::Service) + "/asks.html";

        s_onlineLines.clear();
        s_previousHandler = qInstallMessageHandler(keepOnlineLines);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(s_previousHandler); });
        DialogCatcher dialogs;
        std::unique_ptr<QWidget> owner;
        QWebEngineView *engineView = nullptr;
        MyWebView *frame = nullptr;
        if (view == "frame") {
            frame = new MyWebView;
            owner.reset(frame);
            QVERIFY(showLoaded(*frame, url));
            engineView = frame->webView();
        } else {
            KvrWebView *inner = nullptr;
            if (view == "login") {
                inner = new KvrWebView;
                inner->kvrPage()->setFollowsLinks(true);
                owner.reset(inner);
                inner->show();
            } else {
                auto *corner = new WebAdDlg;
                owner.reset(corner);
                inner = corner->m_pWebView;
            }
            QSignalSpy loaded(inner, &QWebEngineView::loadFinished);
            inner->setUrl(QUrl(url));
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kLoadTimeoutMs);
            engineView = inner;
        }
        QWebEnginePage *page = engineView->page();
        // The engine's ask has reached the player, whatever the player made of it: the download
        // (told after the player's own handler), the refusal's line, or a box on the screen.
        bool downloadAsked = false;
        const auto downloads = connect(g_webEngineProfile(), &QWebEngineProfile::downloadRequested, this,
                                       [&downloadAsked] { downloadAsked = true; });
        const auto disconnectDownloads = qScopeGuard([&] { disconnect(downloads); });
        const auto refusalLogged = [&] { return !line.isEmpty() && !s_onlineLines.filter(line).isEmpty(); };
        const auto reachedThePlayer = [&] {
            return downloadAsked || refusalLogged() || !dialogs.seen().isEmpty();
        };
        // The page's title tells what the engine answered, except where the page asks and goes on
        // (a download, a chooser): there the player's side tells when the ask has come.
        const bool pageTellsTheAnswer = !QStringList{"download", "file", "colour"}.contains(ask);
        if (onClick) {
            QVERIFY(waitForInput(*frame, QPoint(20, 20)));
            QVERIFY(runJs(page, QString("ask('%1', true)").arg(ask)).toBool());
            QVERIFY(realClick(*frame, QPoint(20, 20)));
        } else {
            QVERIFY(runJs(page, QString("ask('%1', false)").arg(ask)).toBool());
        }
        // The outcome, whichever it is, then what it must be.
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.seen().isEmpty() || (page->title() != QLatin1String("asking") &&
                                                               (pageTellsTheAnswer || reachedThePlayer())),
                                 kLoadTimeoutMs);
        QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.seen().join('\n')));
        QCOMPARE(page->title(), title);
        if (!line.isEmpty())
            QVERIFY2(refusalLogged(), qPrintable(s_onlineLines.join('\n')));
    }

    // A page's console costs the player a few lines a minute, whatever it writes and from where:
    // of a long flood only a minute's budget of each document reaches the player, a few lines of
    // those the log, and a quiet page beside it writes to the log as before.
    void aConsoleFloodReachesThePlayerBounded_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("printed"); // the engine prints the flood's level by default
        QTest::addColumn<bool>("made");    // the page gets to write at all
        QTest::newRow("console.error") << "error" << true << true;
        QTest::newRow("console.log") << "log" << false << true;
        QTest::newRow("a console's context") << "context" << true << true;
        QTest::newRow("uncaught errors") << "thrown" << true << true;
        QTest::newRow("unhandled rejections") << "rejected" << true << true;
        QTest::newRow("a frame's console") << "frame" << true << true;
        QTest::newRow("a fresh frame's console") << "freshFrame" << true << true;
        QTest::newRow("a fresh frame's console, reached as window[i]") << "freshIndex" << true << true;
        QTest::newRow("a loading frame's console, reached as window[i]") << "loadingIndex" << true << true;
        QTest::newRow("a frame's console, reached by its name") << "named" << true << true;
        QTest::newRow("a frame's console, reached as the parser puts it in") << "parsed" << true << true;
        // A service page makes no worklet.
        QTest::newRow("an audio worklet's console") << "audioWorklet" << false << false;
        QTest::newRow("a paint worklet's console") << "paintWorklet" << false << false;
    }
    void aConsoleFloodReachesThePlayerBounded()
    {
        QFETCH(QString, way);
        QFETCH(bool, printed);
        QFETCH(bool, made);
        const QString base = m_fake.baseUrl(FakeHost::Service);
        m_fake.setAnswer(FakeHost::Service, "/flood.html", FakeAnswer::text(kFloodPage, 200, "text/html"));
        m_fake.setFault(FakeHost::Service, "/held.html", FakeFault::stall());
        m_fake.setAnswer(FakeHost::Service, "/quiet.html",
                         FakeAnswer::text("<p>quiet</p>", 200, "text/html"));
        s_onlineLines.clear();
        s_consoleLines.clear();
        s_previousHandler = qInstallMessageHandler(keepOnlineLines);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(s_previousHandler); });

        QWebEngineView flooding;
        auto *page = new CountingPage(g_webEngineProfile(), &flooding);
        flooding.setPage(page);
        flooding.resize(400, 300);
        flooding.show();
        flooding.setUrl(QUrl(base + "/flood.html"));
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("framed"), kLoadTimeoutMs);
        MyWebView quiet;
        QVERIFY(showLoaded(quiet, base + "/quiet.html"));

        QElapsedTimer clock;
        clock.start();
        constexpr int kLines = 5000;
        QVERIFY(runJs(page, QString("flood('%1', %2)").arg(way).arg(kLines)).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("flooded"), kLoadTimeoutMs);
        page->runJavaScript(QString("console.log('%1')").arg(CountingPage::kMark),
                            QWebEngineScript::ApplicationWorld);
        QTRY_COMPARE_WITH_TIMEOUT(page->marks, 1, kLoadTimeoutMs);
        for (int i = 0; i < 3; ++i)
            QVERIFY(
                runJs(quiet.webView()->page(), QString("console.warn('quiet %1'); true").arg(i)).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(s_consoleLines.filter("quiet").size(), 3, kLoadTimeoutMs);

        // A minute's budget for each minute begun (the page counts in whole minutes from its first
        // line), the first lines of the flood included.
        const int bound = GuardedWebPage::kMaxLoggedPerMinute * int(clock.elapsed() / 60000 + 2);
        const int logged = int(s_consoleLines.filter("flood").size());
        QVERIFY2(page->received >= (made ? 1 : 0) && page->received <= bound,
                 qPrintable(QString::number(page->received)));
        QVERIFY2(logged <= bound, qPrintable(QString::number(logged)));
        if (printed)
            QVERIFY(logged >= 1);
    }

    // What a page's script drives into the player besides its console comes at a pace, however
    // fast the page drives it: its title and icon (through their own members or the DOM), its
    // address, the frames it puts in, and what it asks (a permission, a protocol handler, a box).
    // The last title set still comes. Each row counts what carries it to the player: a signal, a
    // call of the page, or the icon changes that took effect; and the engine fetches no icon for
    // the player's pages, which show none.
    void whatAPageDrivesComesPaced_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("counted");
        QTest::addColumn<int>("perPeriod");
        QTest::addColumn<int>("periodMs");
        const int changes = GuardedWebPage::kMaxChangesPerSecond;
        const int asks = GuardedWebPage::kMaxLoggedPerMinute;
        QTest::newRow("document.title") << "title"
                                        << "signal" << changes << 1000;
        QTest::newRow("the <title>'s text") << "titleText"
                                            << "signal" << changes << 1000;
        QTest::newRow("the icon's address") << "icon"
                                            << "icon changes" << changes << 1000;
        QTest::newRow("the icon's attribute") << "iconAttribute"
                                              << "icon changes" << changes << 1000;
        QTest::newRow("the icon, fetched") << "icon"
                                           << "icon fetches" << 0 << 1000;
        QTest::newRow("history.replaceState") << "history"
                                              << "signal" << changes << 1000;
        QTest::newRow("frames put in") << "frame"
                                       << "frame navigations" << GuardedWebPage::kMaxFramesPerSecond << 1000;
        QTest::newRow("permissions") << "permission"
                                     << "signal" << asks << 60000;
        QTest::newRow("protocol handlers") << "protocolHandler"
                                           << "signal" << asks << 60000;
        QTest::newRow("alerts") << "alert"
                                << "alerts" << asks << 60000;
    }
    void whatAPageDrivesComesPaced()
    {
        QFETCH(QString, way);
        QFETCH(QString, counted);
        QFETCH(int, perPeriod);
        QFETCH(int, periodMs);
        const QString base = m_fake.baseUrl(FakeHost::Service);
        m_fake.setAnswer(FakeHost::Service, "/driving.html",
                         FakeAnswer::text(kDrivingPage, 200, "text/html"));
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        picture.save(&png, "PNG");
        m_fake.setAnswer(FakeHost::Service, "/icon.png", FakeAnswer::bytes(png.data(), "image/png"));
        QWebEngineView view;
        auto *page = new CountingPage(g_webEngineProfile(), &view);
        view.setPage(page);
        int count = 0;
        const auto countOne = [&count] { ++count; };
        if (way.startsWith("title"))
            QObject::connect(page, &QWebEnginePage::titleChanged, countOne);
        if (way == "history")
            QObject::connect(page, &QWebEnginePage::urlChanged, countOne);
        if (way == "permission")
            QObject::connect(page, &QWebEnginePage::featurePermissionRequested, countOne);
        if (way == "protocolHandler")
            QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, countOne);
        view.resize(400, 300);
        view.show();
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        view.setUrl(QUrl(base + "/driving.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kLoadTimeoutMs);
        count = 0;
        m_fake.clearRequests();

        QElapsedTimer clock;
        clock.start();
        constexpr int kTimes = 200;
        QVERIFY(runJs(page, QString("drive('%1', %2)").arg(way).arg(kTimes)).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(runJs(page, "driven").toBool(), kLoadTimeoutMs);
        // A title the page set too often comes later, the last one.
        if (way == "title")
            QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("title %1").arg(kTimes), kLoadTimeoutMs);
        page->runJavaScript(QString("console.log('%1')").arg(CountingPage::kMark),
                            QWebEngineScript::ApplicationWorld);
        QTRY_COMPARE_WITH_TIMEOUT(page->marks, 1, kLoadTimeoutMs);
        const auto current = [&] {
            if (counted == "icon fetches")
                return int(m_fake.requestsTo(FakeHost::Service, "/icon.png").size());
            if (counted == "icon changes")
                return runJs(page, "iconChanges").toInt();
            return counted == "frame navigations" ? page->frameNavigations
                   : counted == "alerts"          ? page->alerts
                                                  : count;
        };
        // The first ones come.
        if (perPeriod > 0)
            QTRY_VERIFY_WITH_TIMEOUT(current() >= 1, kLoadTimeoutMs);
        count = current();
        // A period's pace for each period begun, and one more: the gates count from the first
        // change of a period.
        const int bound = perPeriod * int(clock.elapsed() / periodMs + 2);
        QVERIFY2(count <= bound, qPrintable(QString("%1 of at most %2").arg(count).arg(bound)));
    }

    // A worker writes to its page's console where no script of the page's reaches: a document of
    // the service, or a frame of it, makes none; a page of another host makes its own.
    void serviceDocumentsMakeNoWorkers_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("made");
        QTest::newRow("service page") << true << "window"
                                      << "SecurityError";
        QTest::newRow("its frame") << true << "framed.contentWindow"
                                   << "SecurityError";
        QTest::newRow("its fresh frame") << true << "fresh()"
                                         << "SecurityError";
        QTest::newRow("its data frame") << true << "data"
                                        << "SecurityError";
        QTest::newRow("its shared worker") << true << "shared"
                                           << "SecurityError";
        QTest::newRow("foreign page") << false << "window"
                                      << "made";
    }
    void serviceDocumentsMakeNoWorkers()
    {
        QFETCH(bool, service);
        QFETCH(QString, where);
        QFETCH(QString, made);
        FakeWebService &host = service ? m_fake : m_foreign;
        host.setAnswer(FakeHost::Service, "/flood.html", FakeAnswer::text(kFloodPage, 200, "text/html"));
        QWebEngineView view;
        auto *page = new KvrWebPage(g_webEngineProfile(), &view);
        view.setPage(page);
        view.show();
        view.setUrl(QUrl(host.baseUrl(FakeHost::Service) + "/flood.html"));
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("framed"), kLoadTimeoutMs);
        // The attempt's outcome comes as the page's title; a data frame, of no origin, posts it.
        const QString attempt = where == "shared" ? "new SharedWorker(source)"
                                : where == "data" ? "new Worker(source)"
                                                  : QString("new (%1).Worker(source)").arg(where);
        QVERIFY(runJs(page, QString(R"(
            function fresh() { var f = document.createElement('iframe'); document.body.appendChild(f); return f.contentWindow; }
            addEventListener('message', function (event) { document.title = 'worker ' + event.data; });
            var source = URL.createObjectURL(new Blob(['postMessage(1)'], {type: 'text/javascript'}));
            var attempt = "try { %1; parent.postMessage('made', '*'); } catch (e) { parent.postMessage(e.name, '*'); }";
            if (%2) {
                var f = document.createElement('iframe');
                f.src = 'data:text/html,<script>var source = URL.createObjectURL(new Blob([""])); ' + attempt + '</' + 'script>';
                document.body.appendChild(f);
            } else {
                eval(attempt);
            }
            true)")
                                .arg(attempt, where == "data" ? "true" : "false"))
                    .toBool());
        // The attempt's outcome, whichever it is, then what it must be.
        QTRY_VERIFY_WITH_TIMEOUT(page->title().startsWith(QLatin1String("worker ")), kLoadTimeoutMs);
        QCOMPARE(page->title(), "worker " + made);
    }

    // A page that asks to stay when it is left (before-unload), after the user clicked it, does
    // not hold the view: the next page the player loads comes, with no box in between.
    void leavingAPageAsksNothing()
    {
        m_fake.setAnswer(FakeHost::Service, "/staying.html",
                         FakeAnswer::text(R"(<!DOCTYPE html><html><head><title>staying</title><script>
addEventListener('beforeunload', function (event) { event.preventDefault(); event.returnValue = 'stay'; });
</script></head><body style="height:300px">stay</body></html>)",
                                          200, "text/html"));
        DialogCatcher dialogs;
        MyWebView view;
        QVERIFY(showLoaded(view, m_fake.baseUrl(FakeHost::Service) + "/staying.html"));
        // The engine asks only for a page the user has touched.
        QVERIFY(waitForInput(view, QPoint(20, 20)));
        QVERIFY(showLoaded(view, m_fake.baseUrl(FakeHost::Service) + "/plain.html"));
        QCOMPARE(view.url(), QUrl(m_fake.baseUrl(FakeHost::Service) + "/plain.html"));
        QVERIFY(view.lastLoadOk());
        QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.seen().join('\n')));
    }

    // A page out of sight runs nothing, however it left the user's sight, while a page on show runs:
    // its loops stand still where they stood (a page that never showed, once its load ended; a page
    // left while its load is held, once its time to load is up, its load stopped), and run on from
    // there once it shows.
    void aPageOutOfSightRunsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("its view hidden") << "hidden";
        QTest::newRow("a tab behind another") << "behind";
        QTest::newRow("never shown") << "never";
        QTest::newRow("its view hidden while its load is held") << "held";
    }
    void aPageOutOfSightRunsNothing()
    {
        QFETCH(QString, how);
        const bool bHeld = how == "held";
        m_fake.setAnswer(
            FakeHost::Service, "/loops.html",
            FakeAnswer::text(loopPage(bHeld ? "<img src=\"/held.png\">" : "loops"), 200, "text/html"));
        m_fake.setFault(FakeHost::Service, "/held.png", FakeFault::stall());
        Clock clock;
        QStackedWidget tabs;
        auto *view = new KvrWebView;
        tabs.addWidget(view);
        auto *front = new QWidget;
        tabs.addWidget(front);
        tabs.resize(400, 300);
        if (how != "never")
            tabs.show();
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->setUrl(QUrl(m_fake.baseUrl(FakeHost::Service) + "/loops.html"));
        if (bHeld) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo(FakeHost::Service, "/held.png").isEmpty(),
                                     kLoadTimeoutMs);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kLoadTimeoutMs);
            QVERIFY(loaded.first().first().toBool());
        }
        QWebEnginePage *page = view->page();
        // Out of sight from now on, with a tenth of a second to load.
        view->kvrPage()->setHiddenLoadMs(100);
        if (how == "hidden" || bHeld)
            view->hide();
        else if (how == "behind")
            tabs.setCurrentWidget(front);

        // Past the time to load: a second.
        QVERIFY(clock.advance(50));
        const QVariantList stood = runJs(page, "loops()").toList();
        QCOMPARE(stood.size(), 2);
        QVERIFY(clock.advance(25));
        QCOMPARE(runJs(page, "loops()").toList(), stood);
        QCOMPARE(loaded.size(), 1);

        if (how == "hidden" || bHeld)
            view->show();
        else if (how == "behind")
            tabs.setCurrentWidget(view);
        else
            tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(runJs(page, "loops()[0]").toDouble() > stood[0].toDouble() &&
                                     runJs(page, "loops()[1]").toDouble() > stood[1].toDouble(),
                                 kLoadTimeoutMs);
    }

    // A window a page opens at the user's click is never on show: what its opener puts in it runs
    // nothing, while the opener runs.
    void aWindowAPageOpensRunsNothing()
    {
        m_fake.setAnswer(FakeHost::Service, "/opener.html", FakeAnswer::text(kOpenerPage, 200, "text/html"));
        Clock clock;
        KvrWebView view;
        view.resize(400, 300);
        view.show();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.setUrl(QUrl(m_fake.baseUrl(FakeHost::Service) + "/opener.html"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kLoadTimeoutMs);
        QVERIFY(waitForInput(&view, QPoint(20, 20)));
        QTRY_VERIFY_WITH_TIMEOUT(runJs(view.page(), "opened !== null").toBool(), kLoadTimeoutMs);

        QVERIFY(clock.advance(10));
        const QVariantList stood = runJs(view.page(), "opened.loops()").toList();
        QCOMPARE(stood.size(), 2);
        const int openerTicks = runJs(view.page(), "ticks").toInt();
        QVERIFY(clock.advance(25));
        QCOMPARE(runJs(view.page(), "opened.loops()").toList(), stood);
        QVERIFY(runJs(view.page(), "ticks").toInt() > openerTicks);
    }

    // A page's sound, started by the user's click, stops when its page is left: its clock stands
    // still.
    void aPageSoundStopsWhenItsPageIsLeft_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("oscillator") << "";
        QTest::newRow("audio element") << "?audio";
    }
    void aPageSoundStopsWhenItsPageIsLeft()
    {
        QFETCH(QString, query);
        m_fake.setAnswer(FakeHost::Service, "/sound.html", FakeAnswer::text(kSoundPage, 200, "text/html"));
        m_fake.setAnswer(FakeHost::Service, "/tone.wav", FakeAnswer::bytes(quietWav(), "audio/wav"));
        Clock clock;
        KvrWebView view;
        view.resize(400, 300);
        view.show();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.setUrl(QUrl(m_fake.baseUrl(FakeHost::Service) + "/sound.html" + query));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kLoadTimeoutMs);
        QVERIFY(waitForInput(&view, QPoint(20, 20)));
        QTRY_VERIFY_WITH_TIMEOUT(runJs(view.page(), "clock()").toDouble() > 0.1, kLoadTimeoutMs);

        view.hide();
        QVERIFY(clock.advance(10));
        const double stood = runJs(view.page(), "clock()").toDouble();
        QVERIFY(clock.advance(25));
        QCOMPARE(runJs(view.page(), "clock()").toDouble(), stood);
    }

    // A page hands no address of another scheme to the desktop, for the user's click or not: a
    // form posted there, a link or a link in a frame of the page, from a page of the service or
    // another host's in a frame view, or from the login view, which follows its links. The engine
    // tells of each as a load that ended, or hands the link over. A frame view's own links never
    // reach the engine's handling of schemes (they are handed over or refused); a link in a frame
    // of another host's page does, and only the engine's policy keeps it from the desktop.
    void pagesHandNoSchemeToTheDesktop_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("element");
        for (const char *view : {"service", "foreign", "login"}) {
            for (const char *element : {"#form button", "#link", "#framed"})
                QTest::addRow("%s, %s", view, element) << view << element;
        }
    }

    void pagesHandNoSchemeToTheDesktop()
    {
        QFETCH(QString, view);
        QFETCH(QString, element);
        for (FakeWebService *service : {&m_fake, &m_foreign})
            service->setAnswer(FakeHost::Service, "/schemes.html",
                               FakeAnswer::text(kSchemesPage, 200, "text/html"));
        DesktopOpener opener;
        std::unique_ptr<QWidget> owner;
        QWebEngineView *engineView = nullptr;
        if (view == "login") {
            auto *form = new QQLiginForm;
            owner.reset(form);
            form->show();
            engineView = form->browser();
            QSignalSpy loaded(engineView, &QWebEngineView::loadFinished);
            engineView->setUrl(QUrl(m_fake.baseUrl(FakeHost::Service) + "/schemes.html"));
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kLoadTimeoutMs);
        } else {
            auto *frame = new MyWebView;
            owner.reset(frame);
            FakeWebService &host = view == "service" ? m_fake : m_foreign;
            QVERIFY(showLoaded(*frame, host.baseUrl(FakeHost::Service) + "/schemes.html"));
            engineView = frame->webView();
        }
        // Whatever the engine does with the address, it ends in a load of it that fails, a link
        // handed over, or the desktop's opener.
        QList<QUrl> ended;
        const auto endedConnection =
            connect(engineView->page(), &QWebEnginePage::loadingChanged, this,
                    [&ended](const QWebEngineLoadingInfo &info) {
                        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                            ended << info.url();
                    });
        const auto disconnectEnded = qScopeGuard([&] { disconnect(endedConnection); });
        const auto endedWith = [&ended](const QString &scheme) {
            return std::any_of(ended.begin(), ended.end(),
                               [&](const QUrl &url) { return url.scheme() == scheme; });
        };
        auto *kvrView = qobject_cast<KvrWebView *>(engineView);
        QVERIFY(kvrView);
        QSignalSpy handedOver(kvrView, &KvrWebView::linkClicked);
        QVERIFY(realClickOn(engineView, element, QPoint(300, 280)));
        if (element == "#framed") {
            // The end of a frame's load reaches no view: once the page has taken the click (and
            // its frame asked for the address), the page is sent to an address of another scheme
            // by script, without a click, which ends in a failed load whatever the engine's
            // policy, after the engine's word on the frame's address.
            QTRY_COMPARE_WITH_TIMEOUT(engineView->page()->title(), QStringLiteral("framed clicked"),
                                      kLoadTimeoutMs);
            QVERIFY(runJs(engineView->page(), "location.href = 'vyoafter://page'; true").toBool());
            QTRY_VERIFY_WITH_TIMEOUT(endedWith("vyoafter"), kLoadTimeoutMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                !opener.opened.isEmpty() || !handedOver.isEmpty() || endedWith("vyotest"), kLoadTimeoutMs);
        }
        QCOMPARE(opener.opened, QList<QUrl>());
    }

    // The error page is the view's own document, not the service's, yet its one link (to the
    // address the view was to show) loads that page again, in this view and not through the
    // owner (which would open it elsewhere): that link, from that document, and nothing else.
    void errorPageLinkReloadsTheView_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("ownPath");
        QTest::addColumn<bool>("reloads");
        const QString plain = "/plain.html";
        QTest::newRow("real click on its link") << "click" << plain << true;
        // The engine escapes what the address leaves bare.
        QTest::newRow("real click, an address the engine spells its own way")
            << "click" << plain + "?k=中 文&q=\"<'>`" << true;
        QTest::newRow("another address") << "other" << plain << false;
        QTest::newRow("its address in a new window") << "window" << plain << false;
        QTest::newRow("its address from the next page, a foreign one") << "foreign" << plain << false;
    }

    void errorPageLinkReloadsTheView()
    {
        QFETCH(QString, way);
        QFETCH(QString, ownPath);
        QFETCH(bool, reloads);
        const QString own = m_fake.baseUrl(FakeHost::Service) + ownPath;
        const QByteArray ownLink = "<!DOCTYPE html><html><body><a id=\"own\" href=\"" +
                                   own.toHtmlEscaped().toUtf8() + "\">own</a></body></html>";
        m_foreign.setAnswer(FakeHost::Service, "/own-link.html", FakeAnswer::text(ownLink, 200, "text/html"));
        m_fake.clearRequests();

        MyWebView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, kHangMs));
        view.m_sUrl = own;
        view.load(QString("http://127.0.0.1:%1/x.html").arg(deadPort()));
        const QUrl errorBase = QUrl::fromLocalFile(m_dir.path() + "/images/");
        QTRY_COMPARE_WITH_TIMEOUT(view.url(), errorBase, kLoadTimeoutMs);
        QWebEnginePage *page = view.webView()->page();
        QTRY_VERIFY_WITH_TIMEOUT(runJs(page, "document.querySelector('a') !== null").toBool(),
                                 kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(view.isEnabled() && !view.isLoading(), kLoadTimeoutMs);

        QSignalSpy clicked(view.webView(), &KvrWebView::linkClicked);
        if (way == "click") {
            const QStringList centre =
                runJs(page, "var r = document.querySelector('a').getBoundingClientRect();"
                            "[String(r.left + r.width / 2), String(r.top + r.height / 2)]")
                    .toStringList();
            QCOMPARE(centre.size(), 2);
            QVERIFY(waitForInput(view, QPoint(5, 5)));
            QVERIFY(realClick(view, QPoint(int(centre[0].toDouble()), int(centre[1].toDouble()))));
        } else if (way == "other") {
            QVERIFY(runJs(page, QString("var a = document.createElement('a'); a.href = '%1';"
                                        "document.body.appendChild(a); a.click(); true")
                                    .arg(m_fake.baseUrl(FakeHost::Service) + "/target.html"))
                        .toBool());
        } else if (way == "window") {
            QVERIFY(runJs(page, QString("window.open(document.querySelector('a').href); true")).toBool());
        } else {
            LoadWatch watch(view);
            view.load(m_foreign.baseUrl(FakeHost::Service) + "/own-link.html");
            QVERIFY(watch.wait());
            QVERIFY(runJs(page, "document.getElementById('own').click(); true").toBool());
        }
        if (reloads) {
            // The service is back: the view shows its page, with every value of the address.
            QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsTo(FakeHost::Service, "/plain.html").size(), 1,
                                      kLoadTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(view.url() != errorBase && view.lastLoadOk() && view.isEnabled() &&
                                         !view.isLoading(),
                                     kLoadTimeoutMs);
            QCOMPARE(view.url().adjusted(QUrl::RemoveQuery), QUrl(own).adjusted(QUrl::RemoveQuery));
            QCOMPARE(view.url().query(QUrl::FullyDecoded), QUrl(own).query(QUrl::FullyDecoded));
            QCOMPARE(QUrl(m_fake.requestsTo(FakeHost::Service, "/plain.html").first().url)
                         .query(QUrl::FullyDecoded),
                     QUrl(own).query(QUrl::FullyDecoded));
        } else {
            // Time for a load that should not start to ask; none may.
            QTest::qWait(300);
            QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/plain.html").size(), 0);
        }
        // Nothing goes to the owner.
        QCOMPARE(clicked.size(), 0);
    }

    void showAfterFailureReloadsTheOwnAddress_data()
    {
        QTest::addColumn<ShowMoment>("moment");
        QTest::newRow("error page on show") << ShowMoment::ErrorPageShown;
        QTest::newRow("shown while the error page loads") << ShowMoment::ErrorPageLoading;
        QTest::newRow("shown before the error page is set") << ShowMoment::LoadFailed;
    }

    void showAfterFailureReloadsTheOwnAddress()
    {
        QFETCH(ShowMoment, moment);

        MyWebView view;
        view.resize(600, 400);
        view.show();
        view.m_sUrl = m_fake.baseUrl(FakeHost::Service) + "/plain.html";
        m_fake.clearRequests();
        const QUrl errorBase = QUrl::fromLocalFile(m_dir.path() + "/images/");

        bool shown = false;
        bool errorPageEnded = false;
        bool errorPageEndedBeforeShow = false;
        int errorPageReports = 0;
        auto showAgain = [&] {
            errorPageEndedBeforeShow = errorPageEnded;
            view.hide();
            view.show();
            shown = true;
        };
        bool posted = false;
        // Connected after the view's own handler: it sees each report once the view has.
        QObject::connect(view.webView()->page(), &QWebEnginePage::loadingChanged, &view,
                         [&](const QWebEngineLoadingInfo &info) {
                             const bool errorPage = info.url().scheme() == "data" || info.url() == errorBase;
                             const bool started = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
                             if (errorPage) {
                                 ++errorPageReports;
                                 errorPageEnded = errorPageEnded || !started;
                             }
                             const bool now =
                                 (moment == ShowMoment::LoadFailed && !errorPage &&
                                  info.status() == QWebEngineLoadingInfo::LoadFailedStatus) ||
                                 (moment == ShowMoment::ErrorPageLoading && errorPage && started);
                             if (now && !posted) {
                                 posted = true;
                                 AheadOfQueue::post(showAgain);
                             }
                         });

        LoadWatch watch(view);
        view.load(QString("http://127.0.0.1:%1/x.html").arg(deadPort()));
        if (moment == ShowMoment::ErrorPageShown) {
            // The failure, then the error page's own load.
            QVERIFY(watch.wait(2));
            QVERIFY(errorPageEnded);
            QCOMPARE(view.url(), errorBase);
            QVERIFY(!view.lastLoadOk());
            showAgain();
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown, kLoadTimeoutMs);
        if (moment == ShowMoment::ErrorPageLoading)
            QVERIFY(!errorPageEndedBeforeShow);

        QCOMPARE(view.url(), QUrl(view.m_sUrl));
        QTRY_VERIFY_WITH_TIMEOUT(view.lastLoadOk() && view.isEnabled(), kLoadTimeoutMs);
        QVERIFY(view.loadingLabel()->isHidden());
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/plain.html").size(), 1);
        // No error page left over from the failure takes the good page's place.
        QCOMPARE(runJs(view.webView()->page(), "document.body ? document.body.innerText : ''").toString(),
                 QString("tall"));
        QCOMPARE(view.url(), QUrl(view.m_sUrl));
        QVERIFY(view.lastLoadOk());
        if (moment == ShowMoment::LoadFailed)
            QCOMPARE(errorPageReports, 0);

        // A good page is not loaded again on the next show.
        view.hide();
        view.show();
        QCoreApplication::processEvents();
        QCOMPARE(view.url(), QUrl(view.m_sUrl));
        QVERIFY(view.isEnabled());
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/plain.html").size(), 1);
    }

    void verticalBarFollowsTheContents_data()
    {
        QTest::addColumn<int>("overflow");
        QTest::addColumn<bool>("shown");
        QTest::newRow("fits") << 0 << false;
        QTest::newRow("10 px over") << 10 << false;
        QTest::newRow("11 px over") << 11 << true;
        QTest::newRow("long page") << 2000 << true;
    }

    void verticalBarFollowsTheContents()
    {
        QFETCH(int, overflow);
        QFETCH(bool, shown);

        MyWebView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, kHangMs));
        const int height = view.webView()->height();
        const QString path = QString("/tall%1.html").arg(overflow);
        m_fake.setAnswer(FakeHost::Service, path,
                         FakeAnswer::text(pageOfHeight(height + overflow), 200, "text/html"));
        LoadWatch watch(view);
        view.load(m_fake.baseUrl(FakeHost::Service) + path);
        QVERIFY(watch.wait());

        QScrollBar *bar = view.verticalBar();
        QTRY_COMPARE_WITH_TIMEOUT(bar->isHidden(), !shown, kLoadTimeoutMs);
        if (shown) {
            QTRY_COMPARE_WITH_TIMEOUT(bar->maximum(), overflow, kLoadTimeoutMs);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(bar->pageStep(), view.webView()->height());
        }
        QVERIFY(view.horizontalBar()->isHidden());
    }

    void wheelAndBarScrollThePage_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("steps");
        QTest::newRow("notch down") << -120 << -45;
        QTest::newRow("notch up") << 120 << 45;
        QTest::newRow("tiny") << 7 << 0;
        QTest::newRow("tiny negative") << -7 << 0;
        QTest::newRow("truncates towards zero") << -100 << -36;
    }

    void wheelAndBarScrollThePage()
    {
        QFETCH(int, delta);
        QFETCH(int, steps);
        QCOMPARE(MyWebView::wheelSteps(delta), steps);
        if (delta != -120)
            return; // one real event is enough for the plumbing

        MyWebView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, kHangMs));
        m_fake.setAnswer(FakeHost::Service, "/long.html",
                         FakeAnswer::text(pageOfHeight(3000), 200, "text/html"));
        LoadWatch watch(view);
        view.load(m_fake.baseUrl(FakeHost::Service) + "/long.html");
        QVERIFY(watch.wait());
        QScrollBar *bar = view.verticalBar();
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isHidden() && bar->maximum() > 1000, kLoadTimeoutMs);
        QWebEnginePage *page = view.webView()->page();

        QWidget *input = view.webView()->focusProxy();
        QVERIFY(input);
        auto wheel = [input](int angle) {
            const QPointF at(50, 50);
            QWheelEvent event(at, input->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(input, &event);
            return event.isAccepted();
        };
        wheel(-120);
        QCOMPARE(bar->value(), 45);
        QTRY_COMPARE_WITH_TIMEOUT(runJs(page, "window.scrollY").toInt(), 45, kLoadTimeoutMs);
        wheel(-7);
        QCOMPARE(bar->value(), 45);

        bar->setValue(300);
        QTRY_COMPARE_WITH_TIMEOUT(runJs(page, "window.scrollY").toInt(), 300, kLoadTimeoutMs);
        wheel(120);
        QCOMPARE(bar->value(), 255);
        QTRY_COMPARE_WITH_TIMEOUT(runJs(page, "window.scrollY").toInt(), 255, kLoadTimeoutMs);
    }

    void homePageGetsItsFixedRange()
    {
        MyWebView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, kHangMs));
        LoadWatch watch(view);
        view.m_sUrl = g_endpoints().homePage;
        view.load(view.m_sUrl);
        QVERIFY(watch.wait());
        QScrollBar *bar = view.verticalBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), kLoadTimeoutMs); // its contents are short

        view.hide();
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isHidden(), kLoadTimeoutMs);
        QCOMPARE(bar->maximum(), MyWebView::kHomePageScrollMax);
    }

    void controlsFollowTheHistory()
    {
        auto back = std::make_unique<QToolButton>();
        auto edit = std::make_unique<QWidget>();
        auto search = std::make_unique<QToolButton>();
        back->setEnabled(true);
        edit->setEnabled(false);
        search->setEnabled(false);
        WebViewControls::setBackButton(back.get());
        WebViewControls::setSearchControls(edit.get(), search.get());

        MyWebView view;
        view.resize(600, 400);
        view.show();
        LoadWatch watch(view);
        view.load(m_fake.baseUrl(FakeHost::Service) + "/plain.html");
        QVERIFY(watch.wait());
        QVERIFY(!back->isEnabled());
        QVERIFY(edit->isEnabled());
        QVERIFY(search->isEnabled());

        view.load(m_fake.baseUrl(FakeHost::Service) + "/target.html");
        QVERIFY(watch.wait(2));
        QVERIFY(back->isEnabled());

        // The window's controls may go first.
        back.reset();
        edit.reset();
        search.reset();
        QVERIFY(!WebViewControls::backButton());
        view.webView()->back();
        QVERIFY(watch.wait(3));
        QCOMPARE(view.url(), QUrl(m_fake.baseUrl(FakeHost::Service) + "/plain.html"));
    }

    void busyWhileLoading()
    {
        MyWebView view;
        view.resize(600, 400);
        view.show();
        // Held until the busy look has been checked, so that it cannot end first on a slow machine.
        m_fake.setFault(FakeHost::Service, "/slow.html", FakeFault::stall());
        m_fake.setAnswer(FakeHost::Service, "/slow.html", FakeAnswer::text("<p>slow</p>", 200, "text/html"));
        LoadWatch watch(view);
        view.load(m_fake.baseUrl(FakeHost::Service) + "/slow.html");
        QTRY_VERIFY_WITH_TIMEOUT(!view.isEnabled(), kLoadTimeoutMs);
        QVERIFY(!view.loadingLabel()->isHidden());
        QCOMPARE(view.loadingLabel()->geometry(), QRect(864, 507, 32, 32));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fake.requestsTo(FakeHost::Service, "/slow.html").isEmpty(),
                                 kLoadTimeoutMs);
        QVERIFY(!view.isEnabled());
        m_fake.releaseStalls();
        QVERIFY(watch.wait());
        QVERIFY(view.isEnabled());
        QVERIFY(view.loadingLabel()->isHidden());
        QVERIFY(view.lastLoadOk());
        m_fake.clearFaults();

        MyWebView drawerPage(nullptr, true);
        QCOMPARE(drawerPage.loadingLabel()->geometry(), QRect(764, 507, 32, 32));
    }

    // Every view shows one movie while it loads, which runs while any of them shows it. On a window
    // that cannot keep up (its frames come late), the movie rests between frames: its paints would
    // otherwise leave no time for the engine's work on the same thread.
    void loadingAnimationIsSharedAndGivesWayToASlowWindow()
    {
        MyWebView::holdEngines();
        auto releaseAtEnd = qScopeGuard([] { MyWebView::releaseEngines(); });
        auto first = std::make_unique<MyWebView>();
        auto second = std::make_unique<MyWebView>();
        first->resize(600, 400);
        first->show();
        QMovie *movie = first->loadingLabel()->movie();
        QVERIFY(movie);
        QCOMPARE(second->loadingLabel()->movie(), movie);
        QCOMPARE(movie->state(), QMovie::Running);
        const int firstFrame = movie->currentFrameNumber();
        QTRY_VERIFY_WITH_TIMEOUT(movie->currentFrameNumber() != firstFrame, kHangMs);

        // The window stalls for many frames: the next frame comes late, and the movie rests.
        QThread::msleep(quint64(movie->nextFrameDelay()) * 8);
        QTRY_COMPARE_WITH_TIMEOUT(movie->state(), QMovie::Paused, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(movie->state(), QMovie::Running, kHangMs);

        // It stops with the last view that shows it (a busy machine may have it resting).
        first.reset();
        QVERIFY(movie->state() != QMovie::NotRunning);
        second.reset();
        QCOMPARE(movie->state(), QMovie::NotRunning);
    }

    // Frames made while the engines are held have no engine's view until the release: they show
    // the loading animation, keep the address they are asked to load (the last one counts) and
    // load it at the release, in the order they were made; one whose view is asked for gets it at
    // once, and a frame gone before the release is skipped.
    void heldFramesLoadAtTheRelease()
    {
        const QString base = m_fake.baseUrl(FakeHost::Service);
        m_fake.clearRequests();
        MyWebView::holdEngines();
        auto releaseAtEnd = qScopeGuard([] { MyWebView::releaseEngines(); });
        MyWebView first;
        MyWebView untouched;
        MyWebView forced;
        auto *gone = new MyWebView;
        first.resize(600, 400);
        first.show();
        QVERIFY(!first.findChild<KvrWebView *>());
        QVERIFY(!untouched.findChild<KvrWebView *>());
        QVERIFY(!first.loadingLabel()->isHidden());
        first.load(base + "/blank.html");
        first.load(base + "/plain.html");
        gone->load(base + "/target.html");
        QCOMPARE(first.url(), QUrl(base + "/plain.html"));
        QVERIFY(!untouched.url().isValid());

        QVERIFY(forced.webView());
        QCOMPARE(forced.findChild<KvrWebView *>(), forced.webView());
        QCOMPARE(forced.webView()->page()->profile(), g_webEngineProfile());
        delete gone;
        QTest::qWait(50);
        QVERIFY(m_fake.requestsTo(FakeHost::Service, "/plain.html").isEmpty());

        QSignalSpy clicked(&first, &MyWebView::linkClicked);
        releaseAtEnd.dismiss();
        MyWebView::releaseEngines();
        QVERIFY(first.findChild<KvrWebView *>());
        QVERIFY(untouched.findChild<KvrWebView *>());
        QVERIFY(untouched.loadingLabel()->isHidden());
        LoadWatch watch(first);
        QVERIFY(watch.wait());
        QVERIFY(first.lastLoadOk());
        QVERIFY(first.loadingLabel()->isHidden());
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/plain.html").size(), 1);
        QVERIFY(m_fake.requestsTo(FakeHost::Service, "/blank.html").isEmpty());
        QVERIFY(m_fake.requestsTo(FakeHost::Service, "/target.html").isEmpty());

        // The frame's own linkClicked carries the links of a view made at the release.
        emit first.webView()->linkClicked(QUrl(base + "/target.html"), true);
        QCOMPARE(clicked.size(), 1);

        MyWebView afterwards;
        QVERIFY(afterwards.findChild<KvrWebView *>());
    }

private:
    // Today's day log, empty, in the test's folder.
    bool startDayLog()
    {
        g_sLogDir = m_dir.filePath("logs");
        QFile::remove(g_sLogDir + "/" + QDate::currentDate().toString("yyyyMMdd") + ".log");
        return QDir().mkpath(g_sLogDir);
    }

    QTemporaryDir m_dir;
    FakeWebService m_fake;
    FakeWebService m_foreign;
    std::optional<GlobalsGuard> m_globals;
};

int main(int argc, char **argv)
{
    // These views need no session bus. Without an address, the first accessibility query of the
    // engine's view makes D-Bus launch one (a fork of this many-threaded process), which has hung
    // the GUI thread for good; whatever bus the caller has may answer slowly or not at all. An
    // address that refuses at once keeps all of that out.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kvr-test-no-session-bus");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webview.moc"
