#include "online/KvrWebView.h"

#include "online/OnlineLog.h"
#include "online/WebViewControls.h"
#include "platform/HostRule.h"
#include "services/net/ServiceEndpoints.h"

#include <QAuthenticator>
#include <QColorDialog>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QUuid>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// A handed-over address whose failure report never comes (the page closed, the engine
// coalesced it) must not pile up.
constexpr int kMaxHandedOver = 32;
// Windows asked for that have not navigated yet (a window.open without an address never does).
constexpr int kMaxPendingWindows = 8;

QString logged(const QUrl &url)
{
    return onlineLogPrefix(url.toDisplayString());
}

// The engine spells an address its own way (characters escaped, the default port and an empty
// path dropped): one address, however spelt, gives one text. Loose (escaped and plain characters
// compare equal), which does for telling the one link the owner allowed from others. Ports
// compare as the host rule reaches them.
QString comparable(const QUrl &url)
{
    QUrl normal = url.adjusted(QUrl::NormalizePathSegments);
    if (normal.path().isEmpty())
        normal.setPath(QStringLiteral("/"));
    return QStringList{normal.scheme(),
                       normal.host(),
                       QString::number(kvrhost::effectivePort(normal)),
                       normal.path(QUrl::FullyDecoded),
                       normal.query(QUrl::FullyDecoded),
                       normal.fragment(QUrl::FullyDecoded)}
        .join(QChar(0));
}

// Stands for the window a link asked for: it takes the first navigation the engine starts in
// it, hands it to the page that opened it (when the page could hand it over as it was asked
// for), and goes away. Nothing is ever shown in it.
class HandOverPage : public GuardedWebPage
{
public:
    HandOverPage(QWebEngineProfile *profile, KvrWebPage *opener, bool bHandsOver)
        : GuardedWebPage(profile, opener)
        , m_opener(opener)
        , m_bHandsOver(bHandsOver)
    {
        // The engine makes the window as visible as its opener, and nothing ever shows it: once
        // the engine has handed it over, it is out of sight and runs nothing, whatever its opener
        // put in it. Its navigation still comes here.
        QMetaObject::invokeMethod(
            this, [this] { setVisible(false); }, Qt::QueuedConnection);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && !m_bUsed) {
            m_bUsed = true;
            if (!m_bHandsOver)
                qCInfo(lcOnline).noquote() << "window refused:" << logged(url);
            // Queued on the opener, not on this page: a nested event loop may delete this page
            // first (QTest::qWait flushes deferred deletes), and the call would go with it.
            if (KvrWebPage *opener = m_opener; opener && m_bHandsOver) {
                QMetaObject::invokeMethod(
                    opener, [opener, url] { emit opener->linkClicked(url, true); }, Qt::QueuedConnection);
            }
            deleteLater();
        }
        return false;
    }

private:
    QPointer<KvrWebPage> m_opener;
    bool m_bHandsOver;
    bool m_bUsed = false;
};

// The engine follows a link to the page's own address with another fragment inside the
// document and never asks acceptNavigationRequest, yet the service's pages write commands that
// way (a radio channel's play links). Such a click, unless its fragment names an element of the
// page (a real anchor, left to scroll), goes out as a window request, which is handed over like
// any other link.
QWebEngineScript fragmentLinkScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kvrFragmentLinks"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral(R"JS(
document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0)
        return;
    var link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    if (!link || (link.target && link.target !== '_self'))
        return;
    var href = link.href, hash = href.indexOf('#');
    if (hash < 0 || href.slice(0, hash) !== location.href.split('#')[0])
        return;
    var name = href.slice(hash + 1);
    try { name = decodeURIComponent(name); } catch (e) {}
    if (name === '' || document.getElementById(name) || document.getElementsByName(name).length)
        return;
    event.preventDefault();
    window.open(href);
}, true);
)JS"));
    return script;
}

// The world no document's script reaches; the bridge and the link script have their own.
constexpr quint32 kWatchWorld = QWebEngineScript::UserWorld + 1;
const QString kWatchScriptName = QStringLiteral("kvrSubresourceWatch");
// More than any log takes of one page (WebFailureLog).
constexpr int kMaxToldPerDocument = 32;

QWebEngineScript subresourceWatchScript(const QString &token)
{
    QWebEngineScript script;
    script.setName(kWatchScriptName);
    // Before the document's own elements begin to load.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(kWatchWorld);
    script.setRunsOnSubFrames(true);
    // A failed load raises an error event on its element that does not bubble: heard on its way
    // down. The address the element asked for: an image's current source, a script's source, a
    // style sheet's address. Only the engine's own events: a document's script can raise one on
    // any element with any address. A document tells a bounded number of them.
    script.setSourceCode(QStringLiteral(R"JS(
(function () {
    var token = '%1 ', told = 0;
    window.addEventListener('error', function (event) {
        var element = event.target;
        if (!event.isTrusted || !element || element === window || told >= %2)
            return;
        ++told;
        var address = element.currentSrc || element.src || element.href;
        if (typeof address === 'string' && address)
            console.log(token + address);
    }, true);
})();
)JS")
                             .arg(token)
                             .arg(kMaxToldPerDocument));
    return script;
}

// Keeps a document's console within its budget: runs in the document's own world before any of
// its scripts, wraps every console method so that a call over the budget does nothing, and fixes
// them in place, so the document can neither put the engine's back nor reach them otherwise (a
// console's context() hands out methods of its own: it gives the wrapped console instead). An
// uncaught error or an unhandled rejection is written by the engine unless its event is
// cancelled: over the budget, the first listener cancels it. A frame's first, empty document
// runs no script of the page's, yet its creator reaches its console: every frame a document
// reaches (its window through the element, or the frame's synchronous load on insertion) is kept
// the same way, on the same budget. The budget counts in whole minutes from the first message;
// what the script calls is the engine's own, taken before any document's script runs.
//
// A worker writes to its page's console from a thread of its own, where no script of the page's
// runs: a document of the service's origins makes none, as no page of the service needs one; nor
// does a document of no origin (a data: frame, which a service page may hold). A frame the page
// writes itself (srcdoc, blank) has its creator's origin.
QWebEngineScript consoleBudgetScript(const QStringList &serviceOrigins)
{
    QWebEngineScript script;
    script.setName(GuardedWebPage::kConsoleBudgetScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(
        QStringLiteral(R"JS(
(function () {
    var budget = %1, service = %2, since = 0, spent = 0, indexOf = Array.prototype.indexOf;
    var now = Date.now, apply = Reflect.apply, define = Object.defineProperty;
    var describe = Object.getOwnPropertyDescriptor, names = Object.getOwnPropertyNames;
    var kept = new WeakSet(), has = WeakSet.prototype.has, add = WeakSet.prototype.add;
    var listen = EventTarget.prototype.addEventListener, cancel = Event.prototype.preventDefault;
    var targetOf = describe(Event.prototype, 'target').get;
    var frameWindows = [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement].map(function (type) {
        return describe(type.prototype, 'contentWindow').get;
    });
    function admit() {
        var time = now();
        if (time - since >= 60000 || time < since) {
            since = time;
            spent = 0;
        }
        if (spent >= budget)
            return false;
        ++spent;
        return true;
    }
    function windowOf(element) {
        for (var i = 0; i < frameWindows.length; ++i) {
            try {
                return apply(frameWindows[i], element, []);
            } catch (e) {
            }
        }
        return null;
    }
    // Fixes a property for good, unless it is fixed already (a frame's own script got there first).
    function fix(target, name, property) {
        var found = describe(target, name);
        if (found && !found.configurable)
            return;
        property.configurable = false;
        define(target, name, property);
    }
    function keepMethods(target) {
        var keys = names(target);
        for (var i = 0; i < keys.length; ++i) {
            var found = describe(target, keys[i]);
            if (!found || typeof found.value !== 'function' || !found.configurable)
                continue;
            var value = keys[i] === 'context' ? function () { return target; } : (function (method) {
                return function () {
                    if (admit())
                        return apply(method, target, arguments);
                };
            })(found.value);
            fix(target, keys[i], {value: value, writable: false, enumerable: true});
        }
    }
    // Loops, not the arrays' methods: a document's script may have replaced those by the time a
    // frame of it is kept.
    function keepFrames(global) {
        var types = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement'];
        var getters = ['contentWindow', 'contentDocument'];
        for (var i = 0; i < types.length * getters.length; ++i) {
            var prototype = global[types[i >> 1]].prototype, name = getters[i & 1];
            var found = describe(prototype, name);
            if (found && found.get && found.configurable)
                fix(prototype, name, {get: keepingGetter(found.get), enumerable: found.enumerable});
        }
    }
    function keepingGetter(get) {
        return function () {
            keep(windowOf(this));
            return apply(get, this, []);
        };
    }
    function keep(global) {
        var target;
        try {
            target = global && global.console;
        } catch (e) {
            return; // another origin's: it keeps its own
        }
        if (!target || apply(has, kept, [target]))
            return;
        apply(add, kept, [target]);
        keepMethods(target);
        keepFrames(global);
        apply(listen, global, ['error', function (event) {
            if (event.isTrusted && apply(targetOf, event, []) === global && !admit())
                apply(cancel, event, []);
        }, true]);
        apply(listen, global, ['unhandledrejection', function (event) {
            if (event.isTrusted && !admit())
                apply(cancel, event, []);
        }, true]);
        apply(listen, global, ['load', function (event) {
            keep(windowOf(apply(targetOf, event, [])));
        }, true]);
        var origin = global.origin;
        if (origin === 'null' || apply(indexOf, service, [origin]) >= 0)
            refuseWorkers(global);
    }
    function refuseWorkers(global) {
        var refuse = function () { throw new global.DOMException('workers are refused', 'SecurityError'); };
        fix(global, 'Worker', {value: refuse, writable: false, enumerable: false});
        fix(global, 'SharedWorker', {value: refuse, writable: false, enumerable: false});
    }
    keep(self);
})();
)JS")
            .arg(GuardedWebPage::kMaxLoggedPerMinute)
            .arg(QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(serviceOrigins)).toJson(QJsonDocument::Compact))));
    return script;
}

} // namespace

QStringList serviceDocumentOrigins()
{
    const ServiceHosts &hosts = g_endpoints().hosts;
    QStringList origins;
    for (const QString &base : {hosts.service, hosts.site, hosts.account, hosts.image}) {
        const QString origin = kvrhost::originText(QUrl(base));
        if (!origin.isEmpty())
            origins << origin;
    }
    return origins;
}

const QString GuardedWebPage::kConsoleBudgetScriptName = QStringLiteral("kvrConsoleBudget");

GuardedWebPage::GuardedWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    scripts().insert(consoleBudgetScript(serviceDocumentOrigins()));
    QWebEngineSettings *options = settings();
    options->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    options->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    options->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    // The engine hands an address of a scheme it does not know (a link, a form, a window) to the
    // desktop's opener: no page's address reaches the desktop.
    options->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    watchSight();
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                logRefused(QStringLiteral("permission %1").arg(int(feature)), origin);
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
        if (!request.toggleOn())
            return request.accept();
        logRefused(QStringLiteral("full screen"), request.origin());
        request.reject();
    });
    connect(this, &QWebEnginePage::quotaRequested, this, [this](QWebEngineQuotaRequest request) {
        logRefused(QStringLiteral("storage quota"), request.origin());
        request.reject();
    });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [this](QWebEngineRegisterProtocolHandlerRequest request) {
                logRefused(QStringLiteral("protocol handler"), request.origin(), request.scheme());
                request.reject();
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [this](QWebEngineFileSystemAccessRequest request) {
                logRefused(QStringLiteral("file system access"), request.origin());
                request.reject();
            });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [this](QWebEngineClientCertificateSelection selection) {
                logRefused(QStringLiteral("client certificate"), selection.host());
                selection.selectNone();
            });
    // An empty authenticator cancels the request: the engine then shows the server's answer.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *authenticator) {
                logRefused(QStringLiteral("password"), url);
                *authenticator = QAuthenticator();
            });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *authenticator, const QString &) {
                logRefused(QStringLiteral("proxy password"), url);
                *authenticator = QAuthenticator();
            });
}

void GuardedWebPage::watchSight()
{
    m_hiddenLoad.setSingleShot(true);
    connect(&m_hiddenLoad, &QTimer::timeout, this, &GuardedWebPage::hiddenLoadTimeUp);
    connect(this, &QWebEnginePage::visibleChanged, this, &GuardedWebPage::followSight);
    connect(this, &QWebEnginePage::loadingChanged, this, &GuardedWebPage::followSight);
}

void GuardedWebPage::followSight()
{
    // The engine tells the page's visibility from its view's, and thaws the page as it shows.
    const bool bOnShow = isVisible();
    setAudioMuted(!bOnShow);
    if (!bOnShow && isLoading()) {
        if (!m_hiddenLoad.isActive())
            m_hiddenLoad.start(m_nHiddenLoadMs);
        return;
    }
    m_hiddenLoad.stop();
    // A discarded page (the engine discards the page of a view closed as a window) stays so.
    if (!bOnShow && lifecycleState() == LifecycleState::Active)
        setLifecycleState(LifecycleState::Frozen);
}

void GuardedWebPage::hiddenLoadTimeUp()
{
    if (isVisible())
        return;
    qCInfo(lcOnline).noquote() << "a load out of sight stopped:" << logged(url());
    // Stopped before it is frozen: a frozen page would hold its load, which the player waits for.
    triggerAction(Stop);
    if (lifecycleState() == LifecycleState::Active)
        setLifecycleState(LifecycleState::Frozen);
}

void GuardedWebPage::logRefused(const QString &what, const QUrl &origin, const QString &text)
{
    if (!m_logged.admit())
        return;
    qCInfo(lcOnline).noquote() << "a page's" << what << "refused:" << logged(origin) << onlineLogPrefix(text);
}

void GuardedWebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    logRefused(QStringLiteral("alert"), securityOrigin, msg);
}

bool GuardedWebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    // The engine asks this with its own words when a page wants to stay (before-unload): the
    // player's own load goes ahead. A page that writes the same words gets its own "yes", which
    // makes the player do nothing.
    if (msg == QCoreApplication::translate(
                   "QWebEnginePage",
                   "Are you sure you want to leave this page? Changes that you made may not be saved."))
        return true;
    logRefused(QStringLiteral("confirmation"), securityOrigin, msg);
    return false;
}

bool GuardedWebPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &,
                                      QString *)
{
    logRefused(QStringLiteral("prompt"), securityOrigin, msg);
    return false;
}

QStringList GuardedWebPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    userClickSpent();
    logRefused(QStringLiteral("file chooser"), url());
    return {};
}

void GuardedWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                              int lineNumber, const QString &sourceID)
{
    // The documents' budgets leave what the engine writes itself, and a page of many frames has
    // one for each.
    if (!m_consoleLogged.admit())
        return;
    QWebEnginePage::javaScriptConsoleMessage(level, onlineLogPrefix(message), lineNumber, sourceID);
}

KvrWebPage::KvrWebPage(QWebEngineProfile *profile, QObject *parent)
    : GuardedWebPage(profile, parent)
{
    scripts().insert(fragmentLinkScript());
    // The engine's own rule for windows, beside ours (takeClick): only for a click on the frame
    // that asks, one a click.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

bool KvrWebPage::wasHandedOver(const QUrl &url) const
{
    return m_handedOver.contains(url);
}

void KvrWebPage::forgetHandedOver(const QUrl &url)
{
    m_handedOver.removeOne(url);
}

bool KvrWebPage::documentHandsOver() const
{
    if (!m_bServiceLinksOnly)
        return true;
    // The document on show is not named in one place. The address names the new one as soon as
    // the player starts a load, while the old document still runs until the new one arrives; the
    // history's current entry is the document last arrived, except during a move back or
    // forward, when it names the entry on its way and the address still names the document on
    // show. Where both are the service's, so is the document.
    const ServiceHosts &hosts = g_endpoints().hosts;
    const QWebEngineHistoryItem current = history()->currentItem();
    return hosts.isServiceOrigin(url()) && current.isValid() && hosts.isServiceOrigin(current.url());
}

void KvrWebPage::watchSubresources()
{
    if (!m_sWatchToken.isEmpty())
        return;
    m_sWatchToken = QUuid::createUuid().toString(QUuid::Id128);
    scripts().insert(subresourceWatchScript(m_sWatchToken));
}

void KvrWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                          int lineNumber, const QString &sourceID)
{
    const QString prefix = m_sWatchToken + QLatin1Char(' ');
    // The engine names a script of the page's own collection "userscript:" and its name.
    if (!m_sWatchToken.isEmpty() && message.startsWith(prefix) &&
        sourceID == QLatin1String("userscript:") + kWatchScriptName) {
        emit subresourceFailed(QUrl(message.mid(prefix.size())));
        return;
    }
    GuardedWebPage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

void KvrWebPage::setOwnDocumentLink(const QUrl &document, const QUrl &link)
{
    m_ownDocument = document;
    m_ownLink = link;
}

bool KvrWebPage::isOwnDocumentLink(const QUrl &url) const
{
    if (m_ownLink.isEmpty() || comparable(url) != comparable(m_ownLink))
        return false;
    // Both names of the document on show, as for the service's documents: a load started or a
    // move in the history may be on its way to another one. The history names content that the
    // owner set by its data address, which no web page can put in the top window.
    const QWebEngineHistoryItem current = history()->currentItem();
    return this->url() == m_ownDocument && current.isValid() &&
           current.url().scheme() == QLatin1String("data");
}

bool KvrWebPage::frameMayLoad(const QUrl &url) const
{
    const ServiceHosts &hosts = g_endpoints().hosts;
    // Either name of the document on show may be the service's (see documentHandsOver), and
    // either way the frame would end up in a document that gives commands.
    const QWebEngineHistoryItem current = history()->currentItem();
    if (!hosts.isServiceOrigin(this->url()) && !(current.isValid() && hosts.isServiceOrigin(current.url())))
        return true;
    if (hosts.isServiceOrigin(url))
        return true;
    const QString scheme = url.scheme();
    // Documents written by the frame that holds them (srcdoc, blank, data, script addresses).
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
        scheme == QLatin1String("javascript"))
        return true;
    // A blob: address names the origin that made it.
    if (scheme == QLatin1String("blob"))
        return hosts.isServiceOrigin(QUrl(url.path()));
    return false;
}

void KvrWebPage::setLinksNeedAClick(bool on)
{
    m_bLinksNeedAClick = on;
    m_clickTime.invalidate();
}

void KvrWebPage::noteUserClick()
{
    m_clickTime.start();
}

void KvrWebPage::forgetUserClick()
{
    m_clickTime.invalidate();
}

bool KvrWebPage::takeClick()
{
    const bool bClicked = m_clickTime.isValid() && m_clickTime.elapsed() <= kClickLifespanMs;
    m_clickTime.invalidate();
    return bClicked;
}

void KvrWebPage::handOver(const QUrl &url, bool bEmit, bool bUserClick)
{
    m_handedOver.append(url);
    while (m_handedOver.size() > kMaxHandedOver)
        m_handedOver.removeFirst();
    if (!bEmit)
        return;
    // Queued: the engine is in the middle of its navigation checks here, and the owner's
    // handler may well start another load.
    QMetaObject::invokeMethod(
        this, [this, url, bUserClick] { emit linkClicked(url, bUserClick); }, Qt::QueuedConnection);
}

bool KvrWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame) {
        if (frameMayLoad(url))
            return true;
        qCInfo(lcOnline).noquote() << "frame of another host refused in a page of the service:"
                                   << logged(url);
        return false;
    }
    if (type == NavigationTypeLinkClicked && !m_bFollowsLinks) {
        // The owner's own document (the error page) stands in for the page at its link: the link
        // loads that page here, in place of the document, as a reload would. Handed over, it would
        // be opened wherever the owner opens links.
        if (isOwnDocumentLink(url)) {
            qCDebug(lcOnline).noquote() << "own document's link followed in place:" << logged(url);
            emit mainFrameNavigationAccepted(url);
            return true;
        }
        const bool bFromService = documentHandsOver();
        // The click goes with the link it led to, whether the link needs one or not.
        const bool bClicked = takeClick();
        const bool bHandsOver = bFromService && (bClicked || !m_bLinksNeedAClick);
        if (bHandsOver)
            qCDebug(lcOnline).noquote() << "link handed over:" << logged(url);
        else if (bFromService)
            qCInfo(lcOnline).noquote() << "link without a user's click refused:" << logged(url);
        else
            qCInfo(lcOnline).noquote() << "link of a page outside the service refused:" << logged(url);
        handOver(url, bHandsOver, bClicked);
        return false;
    }
    emit mainFrameNavigationAccepted(url);
    return true;
}

QWebEnginePage *KvrWebPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    if (m_bFollowsLinks)
        return nullptr;
    // No deadline for the first navigation: on a busy machine the engine takes seconds to start
    // the window's renderer, and a page gone by then loses the link. The pages that never
    // navigate go with this page, or make room for newer ones.
    m_pendingWindows.removeAll(nullptr);
    while (m_pendingWindows.size() >= kMaxPendingWindows) {
        if (QWebEnginePage *oldest = m_pendingWindows.takeFirst())
            oldest->deleteLater();
    }
    // Decided now, while the document that asked is the one on show: the window's navigation
    // may come seconds later, when another document may be. A window is another page, which no
    // page opens without the user's click.
    auto *window = new HandOverPage(profile(), this, documentHandsOver() && takeClick());
    m_pendingWindows.append(window);
    return window;
}

KvrWebView::KvrWebView(QWidget *parent)
    : QWebEngineView(parent)
{
    m_pPage = new KvrWebPage(g_webEngineProfile(), this);
    setPage(m_pPage);
    // No handler is connected, so no menu appears (no "reload", "back", "view source").
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pPage, &KvrWebPage::linkClicked, this, &KvrWebView::linkClicked);
}

KvrWebView::~KvrWebView()
{
    if (m_pInputWidget)
        m_pInputWidget->removeEventFilter(this);
}

void KvrWebView::watchInput(QWebEngineView *view, QPointer<QWidget> &watched, QObject *filter)
{
    QWidget *input = view->focusProxy();
    if (input && input != watched) {
        if (watched)
            watched->removeEventFilter(filter);
        watched = input;
        input->installEventFilter(filter);
    }
}

void KvrWebView::watchInputWidget()
{
    watchInput(this, m_pInputWidget, this);
}

void KvrWebView::refuseColourChooser(QColorDialog *chooser)
{
    // As it shows, before the windowing system is asked to: no modal window, then off the screen;
    // then closed, which tells the engine. In that order: a window kept off the screen while it
    // shows is shown again at once, and a modal one joins the modal windows each time, which its
    // one hiding does not undo; the player's windows would take no input from then on.
    chooser->setWindowModality(Qt::NonModal);
    chooser->setAttribute(Qt::WA_DontShowOnScreen);
    QMetaObject::invokeMethod(chooser, &QDialog::reject, Qt::QueuedConnection);
    m_pPage->userClickSpent();
    m_pPage->logRefused(QStringLiteral("colour chooser"), m_pPage->url());
}

bool KvrWebView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        // The engine's colour chooser is polished whole, whenever it is, before it shows.
        if (event->type() == QEvent::ChildPolished) {
            if (auto *chooser = qobject_cast<QColorDialog *>(static_cast<QChildEvent *>(event)->child()))
                chooser->installEventFilter(this);
        }
        // The engine makes the widget that takes the input when the page first renders.
        QMetaObject::invokeMethod(this, &KvrWebView::watchInputWidget, Qt::QueuedConnection);
        break;
    case QEvent::Hide:
        m_pPage->forgetUserClick();
        break;
    default:
        break;
    }
    return QWebEngineView::event(event);
}

bool KvrWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *chooser = qobject_cast<QColorDialog *>(watched); chooser && chooser->parent() == this)
            refuseColourChooser(chooser);
    }
    if (watched == m_pInputWidget && isVisible()) {
        bool bClick = event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            bClick = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        }
        if (bClick)
            m_pPage->noteUserClick();
    }
    return QWebEngineView::eventFilter(watched, event);
}
