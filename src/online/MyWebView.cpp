#include "online/MyWebView.h"

#include "kvrutil/kvrutil.h"
#include "online/KvrWebView.h"
#include "online/OnlineLog.h"
#include "online/SampleQObject.h"
#include "online/WebErrorLog.h"
#include "online/WebViewControls.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/net/ServiceEndpoints.h"
#include "shell/kvrPacedMovie.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMetaMethod>
#include <QMovie>
#include <QPointer>
#include <QScrollBar>
#include <QTime>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWheelEvent>

namespace {

const QString kLoadingMovie = QStringLiteral(":/qss/debug/images/btnimage/else/webLoading.gif");

// Every view's loading label shows this one movie, so the frames of several pages loading at
// once come at the same moments and are painted together; it gives way to a window that cannot
// keep up with it (kvrPaceMovie).
struct SharedLoadingMovie
{
    QPointer<QMovie> movie;
    int users = 0;
};

SharedLoadingMovie &sharedLoadingMovie()
{
    static SharedLoadingMovie shared;
    if (!shared.movie) {
        shared.movie = new QMovie(kLoadingMovie, QByteArray(), QCoreApplication::instance());
        // A page that does not load keeps it running: its frames are decoded once, not at every
        // loop.
        shared.movie->setCacheMode(QMovie::CacheAll);
        shared.users = 0;
        if (!shared.movie->isValid())
            qCDebug(lcOnline) << "loading animation not available:" << kLoadingMovie;
        kvrPaceMovie(shared.movie);
    }
    return shared;
}

QString timeText()
{
    return QTime::currentTime().toString(QStringLiteral("ss.zzz"));
}

// The channel's transport exists only in this world, which the pages' own scripts cannot reach,
// so the script that runs there is the one place that decides which documents talk to the
// player. It decides once per document, as the document is created: the view's address says
// nothing about the document on show, since it names a new address as soon as a load starts,
// while the old document keeps running until the new one arrives.
constexpr quint32 kBridgeWorld = QWebEngineScript::UserWorld;

const QString kBridgeScriptName = QStringLiteral("sampleQObject");

QString jsonList(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

// What a page may call and connect to: the bridge object's own public slots and signals, not
// what it inherits from QObject.
struct BridgeInterface
{
    QStringList methods;
    QStringList signalNames;
};

BridgeInterface bridgeInterface()
{
    BridgeInterface names;
    const QMetaObject &meta = SampleQObject::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.access() != QMetaMethod::Public)
            continue;
        QStringList &list = method.methodType() == QMetaMethod::Signal ? names.signalNames : names.methods;
        const QString name = QString::fromLatin1(method.name());
        if (!list.contains(name))
            list << name;
    }
    return names;
}

// The two halves of window.sampleQObject talk through events on the document, each message a
// JSON text: "kvrbridge-call" from the page, "kvrbridge-return", "kvrbridge-signal" and
// "kvrbridge-ready" back. A document outside the service has nobody listening to its calls.
QString bridgeHead(const QStringList &origins, const BridgeInterface &names)
{
    return QStringLiteral("if (") + jsonList(origins) +
           QStringLiteral(".indexOf(location.origin) < 0) return;\n") + QStringLiteral("var methods = ") +
           jsonList(names.methods) + QStringLiteral(", signalNames = ") + jsonList(names.signalNames) +
           QStringLiteral(";\n");
}

// The half in the bridge's world: the channel, used only by a document of the service's origins.
QWebEngineScript channelScript(const QStringList &origins, const BridgeInterface &names)
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString library;
    if (file.open(QIODevice::ReadOnly))
        library = QString::fromUtf8(file.readAll());
    else
        qCWarning(lcOnline) << "qwebchannel.js is missing: pages get no bridge";

    QWebEngineScript script;
    script.setName(kBridgeScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(kBridgeWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("(function () {\n") + bridgeHead(origins, names) +
                         QStringLiteral("var maxCall = %1, maxValues = %2, maxTold = %3, maxWaiting = %4;\n")
                             .arg(SampleQObject::kMaxCallChars)
                             .arg(SampleQObject::kMaxCallValues)
                             .arg(BridgeRefusals::kMaxToldPerDocument)
                             .arg(SampleQObject::kMaxCallsWaiting) +
                         library + QStringLiteral(R"JS(
if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
function tell(type, data) {
    document.dispatchEvent(new CustomEvent('kvrbridge-' + type, {detail: JSON.stringify(data)}));
}
// Every message to the player is bounded as a whole, here, before it leaves the page's process:
// the player never reads a longer one. The page's own text of a call is held to the same bound
// before it is parsed. A refused call is told to the player, a few of a document.
var native = qt.webChannelTransport, refusals = null, told = 0;
function tellRefused(chars, tooManyValues) {
    if (refusals && told < maxTold) {
        ++told;
        refusals.refused(chars, tooManyValues);
    }
}
function refused(text) {
    if (typeof text === 'string' && text.length <= maxCall) return false;
    tellRefused(text && text.length || 0, false);
    return true;
}
// A call costs the player by its values as well (each is parsed, converted and, by the echo
// slots, sent back): one of more values than kMaxCallValues, counted at every depth, containers
// too, is refused here as well. Counted without walking more of it than the bound.
function tooManyValues(args) {
    var left = maxValues, stack = [args];
    while (stack.length) {
        var value = stack.pop();
        if (--left < 0) break;
        if (value === null || typeof value !== 'object') continue;
        var keys = Array.isArray(value) ? null : Object.keys(value);
        var count = keys ? keys.length : value.length;
        if (count > left) { left = -1; break; }
        for (var i = 0; i < count; ++i) stack.push(keys ? value[keys[i]] : value[i]);
    }
    if (left >= 0) return false;
    tellRefused(0, true);
    return true;
}
var dropped = false;
var transport = {send: function (text) { if (refused(text)) dropped = true; else native.send(text); }};
Object.defineProperty(transport, 'onmessage', {
    get: function () { return native.onmessage; },
    set: function (handler) { native.onmessage = handler; }
});
new QWebChannel(transport, function (channel) {
    var object = channel.objects.sampleQObject;
    refusals = channel.objects.bridgeRefusals;
    // One call at a time (SampleQObject::kMaxCallsWaiting); a call the transport refused has no
    // answer to wait for.
    var waiting = [], busy = false;
    function send(detail) {
        var call;
        try { call = JSON.parse(detail); } catch (e) { return; }
        if (!call || methods.indexOf(call.method) < 0 || !Array.isArray(call.args)) return;
        if (tooManyValues(call.args)) return;
        busy = true;
        dropped = false;
        object[call.method].apply(object, call.args.concat(function (result) {
            tell('return', {id: call.id, result: result});
            sendWaiting();
        }));
        busy = !dropped;
    }
    function sendWaiting() {
        busy = false;
        while (!busy && waiting.length) send(waiting.shift());
    }
    document.addEventListener('kvrbridge-call', function (event) {
        if (refused(event.detail)) return;
        if (!busy) send(event.detail);
        else if (waiting.length < maxWaiting) waiting.push(event.detail);
    });
    signalNames.forEach(function (name) {
        object[name].connect(function () {
            tell('signal', {name: name, args: Array.prototype.slice.call(arguments)});
        });
    });
    tell('ready', {});
});
})();)JS"));
    return script;
}

// The half in the page's world: window.sampleQObject, shaped like a channel object (a callback
// as any argument, else a promise), once the other half says the channel is ready. Its origin
// test only keeps the object out of sight of other documents; it guards nothing.
QWebEngineScript pageScript(const QStringList &origins, const BridgeInterface &names)
{
    QWebEngineScript script;
    script.setName(kBridgeScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("(function () {\n") + bridgeHead(origins, names) +
                         QStringLiteral(R"JS(
var callbacks = {}, lastId = 0, connected = {};
function listen(type, handler) {
    document.addEventListener('kvrbridge-' + type, function (event) {
        var data;
        try { data = JSON.parse(event.detail); } catch (e) { return; }
        if (data) handler(data);
    });
}
listen('return', function (data) {
    var callback = callbacks[data.id];
    delete callbacks[data.id];
    if (callback) callback(data.result);
});
listen('signal', function (data) {
    (connected[data.name] || []).forEach(function (handler) { handler.apply(null, data.args || []); });
});
listen('ready', function () {
    var object = {};
    methods.forEach(function (name) {
        object[name] = function () {
            var args = [], callback, result;
            for (var i = 0; i < arguments.length; ++i) {
                if (typeof arguments[i] === 'function') callback = arguments[i];
                else args.push(arguments[i]);
            }
            if (!callback && typeof Promise === 'function')
                result = new Promise(function (resolve) { callback = resolve; });
            var id = ++lastId;
            if (callback) callbacks[id] = callback;
            document.dispatchEvent(new CustomEvent('kvrbridge-call',
                {detail: JSON.stringify({id: id, method: name, args: args})}));
            return result;
        };
    });
    signalNames.forEach(function (name) {
        object[name] = {
            connect: function (handler) {
                if (typeof handler === 'function') (connected[name] = connected[name] || []).push(handler);
            },
            disconnect: function (handler) {
                connected[name] = (connected[name] || []).filter(function (h) { return h !== handler; });
            }
        };
    });
    window.sampleQObject = object;
});
})();)JS"));
    return script;
}

} // namespace

namespace {

bool s_enginesHeld = false;
// The frames made while the engines were held, in the order they were made.
QList<QPointer<MyWebView>> s_waitingFrames;

} // namespace

void MyWebView::holdEngines()
{
    s_enginesHeld = true;
}

void MyWebView::releaseEngines()
{
    s_enginesHeld = false;
    const QList<QPointer<MyWebView>> waiting = std::exchange(s_waitingFrames, {});
    for (const QPointer<MyWebView> &frame : waiting) {
        if (frame)
            frame->attachEngine();
    }
}

MyWebView::MyWebView(QWidget *parent, bool bDrawer)
    : QFrame(parent)
    , m_bDrawer(bDrawer)
{
    m_pJsObject = new SampleQObject(this);
    m_pChannel = new QWebChannel(this);
    m_pChannel->registerObject(QStringLiteral("sampleQObject"), m_pJsObject);
    m_pChannel->registerObject(QStringLiteral("bridgeRefusals"), new BridgeRefusals(m_pChannel));

    m_pHScrollBar = new QScrollBar(Qt::Horizontal, this);
    m_pVScrollBar = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar *bar : {m_pHScrollBar, m_pVScrollBar}) {
        bar->setMinimum(0);
        bar->setSingleStep(100);
    }
    m_pHScrollBar->hide();
    m_pVScrollBar->setMaximum(0);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pVScrollBar, 0, 1);
    layout->addWidget(m_pHScrollBar, 1, 0, 1, 2);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);

    connect(m_pHScrollBar, &QScrollBar::valueChanged, this, &MyWebView::setWebViewPosH);
    connect(m_pVScrollBar, &QScrollBar::valueChanged, this, &MyWebView::setWebViewPosV);

    m_pLoadingLabel = new QLabel(this);
    m_pLoadingLabel->setGeometry(m_bDrawer ? 764 : 864, 507, 32, 32);
    m_pLoadingLabel->setMovie(sharedLoadingMovie().movie);
    m_pLoadingLabel->hide();

    m_bLoading = false;
    m_bLoadOk = true;
    setFocusPolicy(Qt::ClickFocus);

    if (s_enginesHeld) {
        s_waitingFrames << this;
        showLoading(true);
    } else {
        attachEngine();
    }
}

void MyWebView::attachEngine()
{
    if (m_pWebView)
        return;
    m_pWebView = new KvrWebView(this);
    KvrWebPage *page = m_pWebView->kvrPage();
    // The player's own bars replace the engine's.
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // Its links are commands to the player: only the service's documents give them.
    page->setServiceLinksOnly(true);
    // The channel stays attached: WebEngine does not always give the transport back to a page
    // whose channel was taken away and set again (seen after a local file was shown). Which
    // document may use it is decided in its own world (channelScript).
    page->setWebChannel(m_pChannel, kBridgeWorld);
    updateBridgeScript();
    connect(page, &KvrWebPage::mainFrameNavigationAccepted, this, &MyWebView::updateBridge);
    connect(page, &QWebEnginePage::loadingChanged, this, &MyWebView::onLoadingChanged);
    connect(page, &QWebEnginePage::loadProgress, this, &MyWebView::loadingProgress);
    page->watchSubresources();
    connect(page, &KvrWebPage::subresourceFailed, this, [this](const QUrl &url) { m_failures.logPart(url); });
    connect(m_pWebView, &KvrWebView::linkClicked, this, &MyWebView::linkClicked);
    // A bridge call is a command as a link is, backed by the same clicks.
    m_pJsObject->setClickTaker([page = QPointer<KvrWebPage>(page)] { return page && page->takeClick(); });

    static_cast<QGridLayout *>(layout())->addWidget(m_pWebView, 0, 0);
    m_pLoadingLabel->raise();
    m_pWebView->installEventFilter(this);
    watchInputWidget();

    if (m_sPendingUrl.isEmpty()) {
        showLoading(false);
    } else {
        m_pWebView->setUrl(QUrl(std::exchange(m_sPendingUrl, QString())));
    }
}

KvrWebView *MyWebView::webView()
{
    attachEngine();
    return m_pWebView;
}

MyWebView::~MyWebView()
{
    showLoading(false);
    if (!m_pWebView)
        return;
    // The page goes first, while this object is whole: the engine may still answer pending
    // script calls as it closes, and their callbacks look at this view.
    if (m_pInputWidget)
        m_pInputWidget->removeEventFilter(this);
    m_pWebView->removeEventFilter(this);
    delete m_pWebView;
    m_pWebView = nullptr;
}

void MyWebView::load(const QString &url)
{
    cancelErrorPage();
    if (m_pWebView)
        m_pWebView->setUrl(QUrl(url));
    else
        m_sPendingUrl = url;
}

QUrl MyWebView::url() const
{
    return m_pWebView ? m_pWebView->url() : QUrl(m_sPendingUrl);
}

bool MyWebView::isServicePage(const QUrl &url)
{
    return g_endpoints().hosts.isServiceOrigin(url);
}

void MyWebView::updateBridgeScript()
{
    if (!m_pWebView)
        return;
    const QStringList origins = serviceDocumentOrigins();
    if (origins == m_bridgeOrigins && !m_bridgeOrigins.isEmpty())
        return;
    m_bridgeOrigins = origins;
    QWebEngineScriptCollection &scripts = m_pWebView->page()->scripts();
    for (const QWebEngineScript &old : scripts.find(kBridgeScriptName))
        scripts.remove(old);
    const BridgeInterface names = bridgeInterface();
    scripts.insert(channelScript(origins, names));
    scripts.insert(pageScript(origins, names));
}

void MyWebView::updateBridge(const QUrl &url)
{
    // The hosts may have been configured after this view was made.
    updateBridgeScript();
    if (!isServicePage(url) && url.scheme() != QLatin1String("data"))
        qCInfo(lcOnline) << "no bridge for a page outside the service:" << url.toDisplayString();
}

void MyWebView::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    KvrWebPage *page = m_pWebView->kvrPage();
    // A link handed to the owner: the page stays where it is.
    if (page->wasHandedOver(info.url())) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            page->forgetHandedOver(info.url());
        return;
    }
    // The built-in error page starts as data and ends at its base address. Any other load
    // replaced it before it finished (the engine then reports nothing more of it).
    if (m_bErrorPageLoading && info.url().scheme() != QLatin1String("data") && info.url() != m_errorPageBase)
        m_bErrorPageLoading = false;
    g_guarded("void __thiscall MyWebView::onLoadingChanged(const class QWebEngineLoadingInfo &)", [&] {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            if (!m_bErrorPageLoading)
                loadStart();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            if (m_bErrorPageLoading) {
                m_bErrorPageLoading = false;
                updateVerticalBar(true, false);
            } else {
                set4ScrollBar(true);
            }
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (!m_bErrorPageLoading)
                m_failures.logLoad(info);
            if (m_bErrorPageLoading) {
                // Not even the built-in page loads: leave it at that rather than loop.
                m_bErrorPageLoading = false;
                qCWarning(lcOnline) << "the error page failed to load";
            } else {
                set4ScrollBar(false);
            }
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // Stopped (by stop() or the engine), not failed: what arrived stays on show.
            if (!m_bErrorPageLoading)
                m_failures.logLoad(info);
            if (m_bErrorPageLoading)
                m_bErrorPageLoading = false;
            else
                set4ScrollBar(true);
            break;
        }
    });
}

void MyWebView::loadStart()
{
    qCDebug(lcOnline) << "web load start" << m_pWebView->url().toDisplayString() << timeText();
    showLoading(true);
    setEnabled(false);
    m_pWebView->setCursor(Qt::BusyCursor);
    // This load takes the place of the failed one, and of the error page if it was on show.
    cancelErrorPage();
    m_failures.begin();
    m_pWebView->kvrPage()->setOwnDocumentLink({}, {});
}

void MyWebView::showLoading(bool shown)
{
    if (shown) {
        m_pLoadingLabel->raise();
        m_pLoadingLabel->show();
    } else {
        m_pLoadingLabel->hide();
    }
    if (shown == m_bLoadingShown)
        return;
    m_bLoadingShown = shown;
    SharedLoadingMovie &shared = sharedLoadingMovie();
    shared.users += shown ? 1 : -1;
    if (shown && shared.users == 1)
        shared.movie->start();
    else if (!shown && shared.users == 0)
        shared.movie->stop();
}

void MyWebView::loadingProgress(int nProgress)
{
    qCDebug(lcOnline) << "web load progress" << nProgress;
    m_bLoading = nProgress <= 99;
}

void MyWebView::set4ScrollBar(bool bOk)
{
    m_bLoadOk = bOk;
    setEnabled(true);
    showLoading(false);

    if (QAbstractButton *back = WebViewControls::backButton())
        back->setEnabled(m_pWebView->history()->canGoBack());
    if (QWidget *edit = WebViewControls::searchEdit())
        edit->setEnabled(true);
    if (QWidget *button = WebViewControls::searchButton())
        button->setEnabled(true);

    m_pWebView->setCursor(Qt::ArrowCursor);
    updateVerticalBar(true, false);
    qCInfo(lcOnline).noquote() << " web 加载完成 " << m_pWebView->url().toDisplayString() << timeText();

    if (!bOk)
        scheduleErrorPage();
    m_bLoading = false;
}

void MyWebView::scheduleErrorPage()
{
    // Not from within the engine's report of the failure: content set while the engine is still
    // closing the failed load is loaded without a word (neither its start nor its end is
    // reported), and the view would lose track of which load is the error page's.
    const QUrl failed = m_pWebView->url();
    const quint64 request = ++m_nErrorPageRequest;
    QMetaObject::invokeMethod(
        this,
        [this, failed, request] {
            // Another load began meanwhile (a show, the owner): it goes ahead.
            if (request != m_nErrorPageRequest || m_bLoadOk || m_pWebView->url() != failed)
                return;
            showErrorPage();
        },
        Qt::QueuedConnection);
}

void MyWebView::cancelErrorPage()
{
    ++m_nErrorPageRequest;
}

void MyWebView::showErrorPage()
{
    QString message = QStringLiteral("<p>抱歉！页面加载失败，请稍后再试。</p>");
    // The address may come from service data (tags, searches), and the error page is a local
    // file document: only a web address, escaped, becomes the refresh link.
    const QUrl target(m_sUrl);
    const bool bLink = target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https");
    if (bLink) {
        message +=
            QStringLiteral("<p><a href=\"") + m_sUrl.toHtmlEscaped() + QStringLiteral("\">刷新试试</a></p>");
    }
    // The template with its placeholder kept, then the markup put in unescaped.
    const QString html = getErrHtml(QStringLiteral("%1")).arg(message);
    m_bErrorPageLoading = true;
    m_errorPageBase = QUrl::fromLocalFile(g_sAppDir + QStringLiteral("/images/"));
    // Not a document of the service, yet its link loads, here, the page this view was to show.
    m_pWebView->kvrPage()->setOwnDocumentLink(m_errorPageBase, bLink ? target : QUrl());
    m_pWebView->setContent(html.toUtf8(), QStringLiteral("text/html;charset=UTF-8"), m_errorPageBase);
}

void MyWebView::updateVerticalBar(bool bResetValue, bool bHomePageRule)
{
    if (!m_pWebView)
        return;
    QPointer<MyWebView> self(this);
    m_pWebView->page()->runJavaScript(
        QStringLiteral("document.documentElement ? document.documentElement.scrollHeight : 0"),
        [self, bResetValue, bHomePageRule](const QVariant &result) {
            if (!self || !self->m_pWebView)
                return;
            QScrollBar *bar = self->m_pVScrollBar;
            const int viewHeight = self->m_pWebView->height();
            const int overflow = result.toInt() - viewHeight;
            if (bHomePageRule) {
                bar->setMaximum(kHomePageScrollMax);
                bar->show();
            } else if (overflow > 10) {
                bar->setMaximum(overflow);
                if (bResetValue)
                    bar->setValue(bar->minimum());
                bar->show();
            } else {
                bar->hide();
            }
            bar->setPageStep(viewHeight);
        });
}

void MyWebView::setWebViewPosH(int nPos)
{
    if (!m_pWebView)
        return;
    m_pWebView->page()->runJavaScript(QStringLiteral("window.scrollTo(%1, window.scrollY)").arg(nPos));
}

void MyWebView::setWebViewPosV(int nPos)
{
    qCDebug(lcOnline) << "set v " << nPos;
    if (!m_pWebView)
        return;
    m_pWebView->page()->runJavaScript(QStringLiteral("window.scrollTo(window.scrollX, %1)").arg(nPos));
}

void MyWebView::watchInputWidget()
{
    KvrWebView::watchInput(m_pWebView, m_pInputWidget, this);
}

bool MyWebView::wheel(QEvent *event)
{
    const QPoint angle = static_cast<QWheelEvent *>(event)->angleDelta();
    const bool horizontal = qAbs(angle.x()) > qAbs(angle.y());
    const int steps = wheelSteps(horizontal ? angle.x() : angle.y());
    if (steps == 0)
        return true;
    if (horizontal) {
        m_pWebView->page()->runJavaScript(QStringLiteral("window.scrollBy(%1, 0)").arg(-steps));
        m_pHScrollBar->setValue(m_pHScrollBar->value() - steps);
    } else {
        m_pWebView->page()->runJavaScript(QStringLiteral("window.scrollBy(0, %1)").arg(-steps));
        m_pVScrollBar->setValue(m_pVScrollBar->value() - steps);
    }
    return true;
}

bool MyWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_pWebView || (watched != m_pWebView && watched != m_pInputWidget))
        return QFrame::eventFilter(watched, event);
    const auto onFailure = [&] { return QFrame::eventFilter(watched, event); };
    return g_guarded(
        "bool __thiscall MyWebView::eventFilter(class QObject *,class QEvent *)", onFailure, [&] {
            switch (event->type()) {
            case QEvent::ChildAdded:
            case QEvent::ChildPolished:
                // The engine creates the widget that takes the input when the page first renders.
                QMetaObject::invokeMethod(this, &MyWebView::watchInputWidget, Qt::QueuedConnection);
                break;
            case QEvent::Wheel:
                return wheel(event);
            case QEvent::Show:
                if (watched != m_pWebView)
                    break;
                watchInputWidget();
                updateVerticalBar(false, m_pWebView->url().toString() == g_endpoints().homePage);
                if (!m_sUrl.isEmpty() &&
                    (!m_bLoadOk || m_pWebView->url().toString().startsWith(QLatin1Char('f')))) {
                    cancelErrorPage();
                    m_pWebView->setUrl(QUrl(m_sUrl));
                }
                break;
            default:
                break;
            }
            return QFrame::eventFilter(watched, event);
        });
}
