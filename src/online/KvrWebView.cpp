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
// cancelled: over the budget, the first listener cancels it. The budget counts in whole minutes
// from the first message; what the script calls is the engine's own, taken before any document's
// script runs, and it reads no property a document could have put on a shared prototype.
//
// A worker or a worklet (audio, paint) writes to its page's console from a scope of its own, where
// no script of the page's runs: a document of the service's origins makes none, as no page of the
// service needs one; nor does a document of no origin (a data: frame, which a service page may
// hold). A frame the page writes itself (srcdoc, blank) has its creator's origin.
QString consoleKeepingSource()
{
    return QStringLiteral(R"JS(
(function () {
    var budget = %1, service = %2, paces = %3, since = 0, spent = 0;
    var now = Date.now, apply = Reflect.apply, define = Object.defineProperty, create = Object.create;
    var describe = Object.getOwnPropertyDescriptor, names = Object.getOwnPropertyNames;
    var indexOf = Array.prototype.indexOf, slice = Array.prototype.slice, push = Array.prototype.push;
    var textIndexOf = String.prototype.indexOf, lowerCase = String.prototype.toLowerCase;
    var textSlice = String.prototype.slice, toText = String, later = setTimeout;
    var kept = new WeakSet(), has = WeakSet.prototype.has, add = WeakSet.prototype.add;
    var watched = new WeakMap(), lookUp = WeakMap.prototype.get, remember = WeakMap.prototype.set;
    var listen = EventTarget.prototype.addEventListener, cancel = Event.prototype.preventDefault;
    var Observer = MutationObserver, observe = MutationObserver.prototype.observe;
    var disconnect = MutationObserver.prototype.disconnect;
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
    // A property's own description, read without what a document may have put on Object.prototype.
    function inspect(target, name) {
        var found = describe(target, name);
        if (!found)
            return null;
        var plain = create(null), keys = names(found);
        for (var i = 0; i < keys.length; ++i)
            plain[keys[i]] = found[keys[i]];
        return plain;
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
    function fix(target, name, value) {
        var found = inspect(target, name);
        if (found && !found.configurable)
            return;
        var property = create(null);
        property.value = value;
        property.writable = false;
        property.enumerable = !found || !!found.enumerable;
        property.configurable = false;
        define(target, name, property);
    }
    function keepMethods(target) {
        var keys = names(target);
        for (var i = 0; i < keys.length; ++i) {
            var found = inspect(target, keys[i]);
            if (!found || typeof found.value !== 'function' || !found.configurable)
                continue;
            fix(target, keys[i], keys[i] === 'context' ? function () { return target; } : (function (method) {
                return function () {
                    if (admit())
                        return apply(method, target, arguments);
                };
            })(found.value));
        }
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
        watch(global);
        var origin = global.origin;
        if (origin === 'null' || apply(indexOf, service, [origin]) >= 0)
            refuseWorkers(global);
        keepFrameGetters(global);
        pace(global);
        keepFramesOf(global);
    }
    // The listeners of a window and its document, put back after document.open(), which takes
    // every listener of both away.
    function watch(global) {
        var document = global.document, listeners = apply(lookUp, watched, [document]);
        if (!listeners) {
            listeners = [
                global, 'error', function (event) {
                    if (event.isTrusted && apply(targetOf, event, []) === global && !admit())
                        apply(cancel, event, []);
                },
                global, 'unhandledrejection', function (event) {
                    if (event.isTrusted && !admit())
                        apply(cancel, event, []);
                },
                // A frame element's load reaches its document on the way down, never the window.
                document, 'load', function (event) {
                    keep(windowOf(apply(targetOf, event, [])));
                }
            ];
            // A frame the parser puts in, before the next script runs (the parser lets the
            // observer's turn come before each script of the document); a script's own, after the
            // call that put it in (pace). Once the parser is done only a script puts frames in.
            var observer = new Observer(function () {
                keepFramesOf(global);
            });
            var options = create(null);
            options.childList = options.subtree = true;
            apply(observe, observer, [document, options]);
            apply(push, listeners, [document, 'DOMContentLoaded', function () {
                apply(disconnect, observer, []);
            }]);
            apply(remember, watched, [document, listeners]);
        }
        for (var i = 0; i < listeners.length; i += 3)
            apply(listen, listeners[i], [listeners[i + 1], listeners[i + 2], true]);
    }
    function refuseWorkers(global) {
        var refuse = function () { throw new global.DOMException('workers are refused', 'SecurityError'); };
        fix(global, 'Worker', refuse);
        fix(global, 'SharedWorker', refuse);
        // A worklet of any kind (audio, paint) writes from a scope of its own as well. Refused at
        // once: a promise this script rejects is never told to the page (unhandledrejection),
        // only written to the console, past any budget.
        var refuseModule = function () { throw new global.DOMException('worklets are refused', 'SecurityError'); };
        var keys = names(global);
        for (var i = 0; i < keys.length; ++i) {
            if (apply(textSlice, keys[i], [-7]) !== 'Worklet')
                continue;
            var type = inspect(global, keys[i]), prototype = type && type.value && type.value.prototype;
            if (prototype && inspect(prototype, 'addModule'))
                fix(prototype, 'addModule', refuseModule);
        }
    }
)JS");
}

// A frame's first, empty document runs no script of the page's, yet its creator reaches it at once:
// through the element, as window[i] or window.frames[i], by its name, or by window.open(name).
// Every frame of a kept window is kept the same way, on the same budget, before a script can reach
// it: after the call that put it in (every call that can is wrapped, see pacingSource), as the
// parser puts it in (a mutation observer, whose turn comes before the next script), after
// document.write(), and as a getter or window.open() hands it out.
QString frameKeepingSource()
{
    return QStringLiteral(R"JS(
    // Every frame of a window, however the page would reach it: window[i], window.frames, a name.
    var frameCount = (function () {
        for (var target = self; target; target = Object.getPrototypeOf(target)) {
            var found = describe(target, 'length');
            if (found && found.get)
                return found.get;
        }
        return null;
    })();
    function keepFramesOf(global) {
        var count = 0;
        try {
            count = apply(frameCount, global, []);
        } catch (e) {
            return;
        }
        for (var i = 0; i < count; ++i) {
            var frame = null;
            try {
                frame = global[i];
            } catch (e) {
            }
            keep(frame);
        }
    }
    // Loops, not the arrays' methods: a document's script may have replaced those by the time a
    // frame of it is kept.
    function keepFrameGetters(global) {
        var types = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement'];
        var getters = ['contentWindow', 'contentDocument'];
        for (var i = 0; i < types.length * getters.length; ++i) {
            var prototype = global[types[i >> 1]].prototype, name = getters[i & 1];
            var found = inspect(prototype, name);
            if (found && found.get && found.configurable) {
                var property = create(null);
                property.get = keepingGetter(found.get);
                property.enumerable = found.enumerable;
                property.configurable = false;
                define(prototype, name, property);
            }
        }
    }
    function keepingGetter(get) {
        return function () {
            keep(windowOf(this));
            return apply(get, this, []);
        };
    }
)JS");
}

// Paces what a page's script drives into the player besides its console (see GuardedWebPage): the
// members of the engine's own interfaces that would send it are wrapped in every kept window. The
// top document's title and icons change through the DOM as well as through their own members: a
// call that would add, take away or change a <title>, a <link>, a frame or their text or attributes
// counts on the same pace, judged before it runs from its object and its arguments (what holds
// them, markup that names them), and over the pace it does nothing. A title set too often is set
// later, the last one set, and the page reads it back meanwhile.
QString pacingSource()
{
    return QStringLiteral(R"JS(
    // What a page's script drives into the player besides its console: each kind within its pace
    // (paces[bit]: so many a period), counted for the whole page. A frame's document of the page's
    // own origin counts on the top document's gates.
    var TITLE = 1, ICON = 2, FRAME = 4, SELECTION = 8, FOCUS = 16, HISTORY = 32, NAME = 64, COOKIE = 128;
    var PERMISSION = 256, PROTOCOL = 512, QUOTA = 1024, WINDOW = 2048, PRINT = 4096, DIALOG = 8192;
    var gates = [], gateKey = Symbol.for('kvrPageGates');
    for (var bit = 0; bit < paces.length; ++bit)
        gates[bit] = [0, 0];
    function ownGate(kinds) {
        var time = now();
        for (var bit = 0; bit < paces.length; ++bit) {
            if (!((kinds >> bit) & 1))
                continue;
            var gate = gates[bit], pace = paces[bit];
            if (time - gate[0] >= pace[1] || time < gate[0]) {
                gate[0] = time;
                gate[1] = 0;
            }
            if (gate[1] >= pace[0])
                return false;
        }
        for (bit = 0; bit < paces.length; ++bit) {
            if ((kinds >> bit) & 1)
                ++gates[bit][1];
        }
        return true;
    }
    var gate = ownGate;
    try {
        var shared = top !== self && describe(top, gateKey);
        if (shared && typeof shared.value === 'function')
            gate = shared.value;
    } catch (e) {
    }
    if (self === top)
        fix(self, gateKey, ownGate);
    function admits(kinds) {
        return !kinds || gate(kinds);
    }
    // A window asked for with a user's click goes to the engine whatever the page asked before: the
    // engine takes the click with the first window, and the player hands over one a click.
    var activationOf = describe(Navigator.prototype, 'userActivation').get;
    var activeOf = describe(UserActivation.prototype, 'isActive').get;
    function clicked(global) {
        var activation = call(activationOf, global.navigator);
        return !!activation && !!call(activeOf, activation);
    }

    // What a node is, holds or sits in, among what the player hears of: the top document's title
    // and icons, and frames.
    var nodeType = describe(Node.prototype, 'nodeType').get;
    var parentOf = describe(Node.prototype, 'parentNode').get;
    var firstChildOf = describe(Node.prototype, 'firstChild').get;
    var localNameOf = describe(Element.prototype, 'localName').get;
    var ownerOf = describe(Attr.prototype, 'ownerElement').get;
    var ancestorOf = describe(Range.prototype, 'commonAncestorContainer').get;
    var bodyOf = describe(Document.prototype, 'body').get;
    var rangeAt = Selection.prototype.getRangeAt, rangeCount = describe(Selection.prototype, 'rangeCount').get;
    var finders = [Element.prototype.querySelector, DocumentFragment.prototype.querySelector,
                   Document.prototype.querySelector];
    var heard = 'title,link,iframe,frame,object,embed';
    var tags = ['<title', TITLE, '<link', ICON, '<iframe', FRAME, '<frame', FRAME, '<object', FRAME,
                '<embed', FRAME];
    var linkParts = new WeakSet();
    function call(getter, target) {
        try {
            return apply(getter, target, []);
        } catch (e) {
            return null;
        }
    }
    // A node's type, 0 for what is no node.
    function typeOf(node) {
        return node && typeof node === 'object' ? call(nodeType, node) || 0 : 0;
    }
    function elementKinds(node) {
        if (typeOf(node) !== 1)
            return 0;
        var name = apply(localNameOf, node, []);
        return name === 'title' ? TITLE : name === 'link' ? ICON :
               name === 'iframe' || name === 'frame' || name === 'object' || name === 'embed' ? FRAME : 0;
    }
    function inTitle(node) {
        return typeOf(node) ? elementKinds(apply(parentOf, node, [])) & TITLE : 0;
    }
    function heldKinds(node) {
        var type = typeOf(node), find = finders[type === 1 ? 0 : type === 11 ? 1 : type === 9 ? 2 : 3];
        if (!find || !apply(firstChildOf, node, []))
            return 0;
        return apply(find, node, [heard]) ? TITLE | ICON | FRAME : 0;
    }
    function attributeOwnerKinds(node) {
        return typeOf(node) === 2 ? elementKinds(apply(ownerOf, node, [])) & (ICON | FRAME) : 0;
    }
    function kindsOf(node) {
        return elementKinds(node) | heldKinds(node);
    }
    function markupKinds(text) {
        var lower = apply(lowerCase, text === null ? '' : toText(text), []), kinds = 0;
        for (var i = 0; i < tags.length; i += 2) {
            if (apply(textIndexOf, lower, [tags[i]]) >= 0)
                kinds |= tags[i + 1];
        }
        return kinds;
    }
    function argumentKinds(args, from) {
        var kinds = 0;
        for (var i = from || 0; i < args.length; ++i)
            kinds |= kindsOf(args[i]);
        return kinds;
    }
    function rangeKinds(range) {
        var root = call(ancestorOf, range);
        return (elementKinds(root) & TITLE) | inTitle(root) | heldKinds(root);
    }
    // What a call would change, by its shape: `self` and its arguments.
    var shapes = {
        // self's children change, the arguments go in (or out)
        into: function (self, args) { return (elementKinds(self) & TITLE) | argumentKinds(args); },
        // self's children all go, the arguments go in
        over: function (self, args) {
            return (elementKinds(self) & TITLE) | inTitle(self) | heldKinds(self) | argumentKinds(args) |
                   attributeOwnerKinds(self);
        },
        // self's markup replaces its children
        markup: function (self, args) {
            return (elementKinds(self) & TITLE) | heldKinds(self) | markupKinds(args[0]);
        },
        // self's siblings change, the arguments go in beside it
        beside: function (self, args) { return inTitle(self) | argumentKinds(args); },
        // self goes, the arguments in its place
        out: function (self, args) { return inTitle(self) | kindsOf(self) | argumentKinds(args); },
        outMarkup: function (self, args) { return inTitle(self) | kindsOf(self) | markupKinds(args[0]); },
        adjacent: function (self, args) {
            return (elementKinds(self) & TITLE) | inTitle(self) |
                   (typeof args[1] === 'string' ? markupKinds(args[1]) : kindsOf(args[1]));
        },
        write: function (self, args) {
            var kinds = 0;
            for (var i = 0; i < args.length; ++i)
                kinds |= markupKinds(args[i]);
            return kinds;
        },
        open: function (self, args) { return args.length > 2 ? WINDOW : heldKinds(self); },
        adopt: function (self, args) { return kindsOf(args[0]); },
        body: function (self, args) { return kindsOf(call(bodyOf, self)) | kindsOf(args[0]); },
        attribute: function (self) { return elementKinds(self) & (ICON | FRAME); },
        attr: function (self) { return attributeOwnerKinds(self); },
        linkPart: function (self) { return apply(has, linkParts, [self]) ? ICON : 0; },
        range: function (self, args) { return rangeKinds(self) | argumentKinds(args); },
        deleteSelection: function (self) {
            return SELECTION | (call(rangeCount, self) ? rangeKinds(apply(rangeAt, self, [0])) : 0);
        },
        edit: function () { return TITLE | ICON | FRAME | SELECTION; }
    };
    // [interface (its prototype; a leading '.' the interface itself, '' the window), member (a
    // leading '=' its setter), shape or kinds, what a refused call gives (0 nothing, 1 false,
    // 2 null, 4 an exception; never a refused promise, see refuseWorkers)]
    var members = [
        'Node', 'appendChild', 'into', 0, 'Node', 'insertBefore', 'into', 0,
        'Node', 'replaceChild', 'into', 0, 'Node', 'removeChild', 'into', 0,
        'Node', '=textContent', 'over', 0, 'Node', '=nodeValue', 'over', 0,
        'Element', '=innerHTML', 'markup', 0, 'ShadowRoot', '=innerHTML', 'markup', 0,
        'Element', '=outerHTML', 'outMarkup', 0, 'Element', 'insertAdjacentHTML', 'adjacent', 0,
        'Element', 'insertAdjacentText', 'adjacent', 0, 'Element', 'insertAdjacentElement', 'adjacent', 2,
        'Element', 'append', 'into', 0, 'Element', 'prepend', 'into', 0, 'Element', 'replaceChildren', 'over', 0,
        'Element', 'before', 'beside', 0, 'Element', 'after', 'beside', 0,
        'Element', 'replaceWith', 'out', 0, 'Element', 'remove', 'out', 0,
        'Element', 'setAttribute', 'attribute', 0, 'Element', 'setAttributeNS', 'attribute', 0,
        'Element', 'removeAttribute', 'attribute', 0, 'Element', 'removeAttributeNS', 'attribute', 0,
        'Element', 'toggleAttribute', 'attribute', 1, 'Element', 'setAttributeNode', 'attribute', 2,
        'Element', 'setAttributeNodeNS', 'attribute', 2, 'Element', 'removeAttributeNode', 'attribute', 2,
        'CharacterData', '=data', 'over', 0, 'CharacterData', 'appendData', 'over', 0,
        'CharacterData', 'insertData', 'over', 0, 'CharacterData', 'deleteData', 'over', 0,
        'CharacterData', 'replaceData', 'over', 0, 'CharacterData', 'before', 'beside', 0,
        'CharacterData', 'after', 'beside', 0, 'CharacterData', 'replaceWith', 'out', 0,
        'CharacterData', 'remove', 'out', 0, 'DocumentType', 'before', 'beside', 0,
        'DocumentType', 'after', 'beside', 0, 'DocumentType', 'replaceWith', 'out', 0,
        'DocumentType', 'remove', 'out', 0, 'DocumentFragment', 'append', 'into', 0,
        'DocumentFragment', 'prepend', 'into', 0, 'DocumentFragment', 'replaceChildren', 'over', 0,
        'Document', 'append', 'into', 0, 'Document', 'prepend', 'into', 0,
        'Document', 'replaceChildren', 'over', 0, 'Document', 'adoptNode', 'adopt', 4,
        'Document', 'write', 'write', 0, 'Document', 'writeln', 'write', 0, 'Document', 'open', 'open', 2,
        'Document', 'execCommand', 'edit', 1, 'Document', '=body', 'body', 0,
        'Document', '=cookie', COOKIE, 0,
        'HTMLElement', '=innerText', 'over', 0, 'HTMLElement', '=outerText', 'out', 0,
        'HTMLElement', 'focus', FOCUS, 0, 'HTMLElement', 'blur', FOCUS, 0,
        'SVGElement', 'focus', FOCUS, 0, 'SVGElement', 'blur', FOCUS, 0,
        'Attr', '=value', 'attr', 0, 'NamedNodeMap', 'setNamedItem', 'linkPart', 2,
        'NamedNodeMap', 'setNamedItemNS', 'linkPart', 2, 'NamedNodeMap', 'removeNamedItem', 'linkPart', 4,
        'NamedNodeMap', 'removeNamedItemNS', 'linkPart', 4, 'DOMTokenList', 'add', 'linkPart', 0,
        'DOMTokenList', 'remove', 'linkPart', 0, 'DOMTokenList', 'toggle', 'linkPart', 1,
        'DOMTokenList', 'replace', 'linkPart', 1, 'DOMTokenList', '=value', 'linkPart', 0,
        'HTMLIFrameElement', '=src', FRAME, 0, 'HTMLIFrameElement', '=srcdoc', FRAME, 0,
        'HTMLFrameElement', '=src', FRAME, 0, 'HTMLObjectElement', '=data', FRAME, 0,
        'HTMLEmbedElement', '=src', FRAME, 0,
        'Range', 'deleteContents', 'range', 0, 'Range', 'extractContents', 'range', 4,
        'Range', 'insertNode', 'range', 0, 'Range', 'surroundContents', 'range', 0,
        'Selection', 'deleteFromDocument', 'deleteSelection', 0,
        'Selection', 'addRange', SELECTION, 0, 'Selection', 'removeRange', SELECTION, 0,
        'Selection', 'removeAllRanges', SELECTION, 0, 'Selection', 'empty', SELECTION, 0,
        'Selection', 'collapse', SELECTION, 0, 'Selection', 'setPosition', SELECTION, 0,
        'Selection', 'collapseToStart', SELECTION, 0, 'Selection', 'collapseToEnd', SELECTION, 0,
        'Selection', 'extend', SELECTION, 0, 'Selection', 'setBaseAndExtent', SELECTION, 0,
        'Selection', 'selectAllChildren', SELECTION, 0, 'Selection', 'modify', SELECTION, 0,
        'HTMLInputElement', 'select', SELECTION, 0, 'HTMLInputElement', 'setSelectionRange', SELECTION, 0,
        'HTMLInputElement', 'setRangeText', SELECTION, 0, 'HTMLInputElement', '=selectionStart', SELECTION, 0,
        'HTMLInputElement', '=selectionEnd', SELECTION, 0, 'HTMLInputElement', '=selectionDirection', SELECTION, 0,
        'HTMLTextAreaElement', 'select', SELECTION, 0, 'HTMLTextAreaElement', 'setSelectionRange', SELECTION, 0,
        'HTMLTextAreaElement', 'setRangeText', SELECTION, 0,
        'HTMLTextAreaElement', '=selectionStart', SELECTION, 0,
        'HTMLTextAreaElement', '=selectionEnd', SELECTION, 0,
        'HTMLTextAreaElement', '=selectionDirection', SELECTION, 0,
        'History', 'pushState', HISTORY, 0, 'History', 'replaceState', HISTORY, 0,
        '.Notification', 'requestPermission', PERMISSION, 4,
        'Geolocation', 'getCurrentPosition', PERMISSION, 0, 'Geolocation', 'watchPosition', PERMISSION, 0,
        'MediaDevices', 'getUserMedia', PERMISSION, 4, 'MediaDevices', 'getDisplayMedia', PERMISSION, 4,
        'Navigator', 'getUserMedia', PERMISSION, 0, 'Navigator', 'webkitGetUserMedia', PERMISSION, 0,
        'Element', 'requestPointerLock', PERMISSION, 0,
        'Navigator', 'registerProtocolHandler', PROTOCOL, 4, 'Navigator', 'unregisterProtocolHandler', PROTOCOL, 4,
        'DeprecatedStorageQuota', 'requestQuota', QUOTA, 0, 'StorageManager', 'persist', QUOTA, 4,
        '', 'open', WINDOW, 2, '', 'print', PRINT, 0, '', 'alert', DIALOG, 0, '', 'confirm', DIALOG, 1,
        '', 'prompt', DIALOG, 2, '', '=name', NAME, 0
    ];
    var viewOf = describe(Document.prototype, 'defaultView').get;
    var documentOf = describe(Node.prototype, 'ownerDocument').get;
    // The window of the document a node is in.
    function viewOfNode(node) {
        var type = typeOf(node);
        if (!type)
            return null;
        return call(viewOf, type === 9 ? node : apply(documentOf, node, []));
    }
    // What follows a call: the frames it may have made are kept, and document.open() took the
    // listeners away.
    var afterwards = {
        '': {open: function (self, result) { keep(result); }},
        Document: {
            write: function (self) { keepFramesOf(call(viewOf, self)); },
            writeln: function (self) { keepFramesOf(call(viewOf, self)); },
            open: function (self, result, args) {
                var view = call(viewOf, self);
                if (args.length > 2)
                    keep(result);
                else if (view)
                    watch(view);
                keepFramesOf(view);
            }
        }
    };
    function refusal(global, how) {
        if (how === 1)
            return false;
        if (how === 2)
            return null;
        if (how === 4)
            throw new global.DOMException('refused', 'NotAllowedError');
    }
    // An object's text taken once: what is checked is what the engine gets.
    function asText(value) {
        return value !== null && (typeof value === 'object' || typeof value === 'function') ? toText(value) : value;
    }
    function ownValue(target, name) {
        var found = target && describe(target, name);
        return found ? found.value : undefined;
    }
    function paceMember(global, type, member, shape, how) {
        var setter = apply(textSlice, member, [0, 1]) === '=', name = setter ? apply(textSlice, member, [1]) : member;
        var target = type === '' ? (describe(global, name) ? global : global.Window.prototype) :
                     apply(textSlice, type, [0, 1]) === '.' ? global[apply(textSlice, type, [1])] :
                     global[type] && global[type].prototype;
        var found = target && inspect(target, name);
        if (!found || !(setter ? found.set : typeof found.value === 'function'))
            return;
        var kindsOf = typeof shape === 'number' ? function () { return shape; } : ownValue(shapes, shape);
        var after = ownValue(ownValue(afterwards, type), name);
        var original = setter ? found.set : found.value;
        var paced = function () {
            var args = apply(slice, arguments, []);
            if (shape === 'markup' || shape === 'outMarkup')
                args[0] = asText(args[0]);
            else if (shape === 'adjacent')
                args[1] = typeof args[1] === 'object' && args[1] !== null && call(nodeType, args[1]) ? args[1] : asText(args[1]);
            else if (shape === 'write')
                for (var i = 0; i < args.length; ++i)
                    args[i] = asText(args[i]);
            var kinds = kindsOf(this, args);
            if (!(kinds === WINDOW && clicked(global)) && !admits(kinds))
                return refusal(global, how);
            var result = apply(original, this, args);
            if (after)
                after(this, result, args);
            // A frame this call put in is kept before the page's script goes on.
            if (kinds & FRAME)
                keepFramesOf(viewOfNode(this) || global);
            return result;
        };
        if (setter)
            found.set = paced;
        else
            found.value = paced;
        define(target, name, found);
    }
    // A title the page sets too often is set once its pace allows, the last one set.
    var waitingTitle = null;
    function setTitle(set, target, text) {
        if (waitingTitle) {
            waitingTitle = [set, target, text];
            return;
        }
        if (admits(TITLE))
            return apply(set, target, [text]);
        waitingTitle = [set, target, text];
        apply(later, self, [setWaitingTitle, paces[0][1]]);
    }
    function setWaitingTitle() {
        if (!admits(TITLE))
            return apply(later, self, [setWaitingTitle, paces[0][1]]);
        var waiting = waitingTitle;
        waitingTitle = null;
        apply(waiting[0], waiting[1], [waiting[2]]);
    }
    function paceTitle(target, name) {
        var found = target && inspect(target, name);
        if (!found || !found.set)
            return;
        var get = found.get, set = found.set;
        found.get = function () {
            return waitingTitle && waitingTitle[1] === this ? waitingTitle[2] : apply(get, this, []);
        };
        found.set = function (value) {
            setTitle(set, this, toText(value));
        };
        define(target, name, found);
    }
    // The parts of a link the page may change through another object: its attributes and its token
    // lists.
    function recordLinkParts(target, name) {
        var found = target && inspect(target, name);
        if (!found || !found.get)
            return;
        var get = found.get;
        found.get = function () {
            var part = apply(get, this, []);
            if (elementKinds(this) & ICON)
                apply(add, linkParts, [part]);
            return part;
        };
        define(target, name, found);
    }
    function pace(global) {
        for (var i = 0; i < members.length; i += 4)
            paceMember(global, members[i], members[i + 1], members[i + 2], members[i + 3]);
        var link = global.HTMLLinkElement && global.HTMLLinkElement.prototype;
        var keys = link ? names(link) : [];
        for (i = 0; i < keys.length; ++i) {
            var found = inspect(link, keys[i]);
            if (found && found.set)
                paceMember(global, 'HTMLLinkElement', '=' + keys[i], ICON, 0);
        }
        recordLinkParts(global.Element && global.Element.prototype, 'attributes');
        recordLinkParts(link, 'relList');
        recordLinkParts(link, 'sizes');
        paceTitle(global.Document && global.Document.prototype, 'title');
        paceTitle(global.HTMLTitleElement && global.HTMLTitleElement.prototype, 'text');
    }
)JS");
}

// The pace of each kind pacingSource() counts, in the order of its kinds: so many a period.
struct Pace
{
    int count;
    int periodMs;
};
constexpr Pace kPaces[] = {
    {GuardedWebPage::kMaxChangesPerSecond, 1000}, // the top document's title
    {GuardedWebPage::kMaxChangesPerSecond, 1000}, // its icons
    {GuardedWebPage::kMaxFramesPerSecond, 1000},  // frames put in, moved or sent elsewhere
    {GuardedWebPage::kMaxChangesPerSecond, 1000}, // the selection
    {GuardedWebPage::kMaxChangesPerSecond, 1000}, // the focus
    {GuardedWebPage::kMaxChangesPerSecond, 1000}, // history entries
    {GuardedWebPage::kMaxChangesPerSecond, 1000}, // the window's name
    {GuardedWebPage::kMaxCookiesPerSecond, 1000}, // cookies
    // What the player refuses and logs, a few a minute: permissions, protocol handlers, storage
    // quota, windows, printing, dialogs.
    {GuardedWebPage::kMaxLoggedPerMinute, 60000},
    {GuardedWebPage::kMaxLoggedPerMinute, 60000},
    {GuardedWebPage::kMaxLoggedPerMinute, 60000},
    {GuardedWebPage::kMaxLoggedPerMinute, 60000},
    {GuardedWebPage::kMaxLoggedPerMinute, 60000},
    {GuardedWebPage::kMaxLoggedPerMinute, 60000},
};

QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QWebEngineScript consoleBudgetScript(const QStringList &serviceOrigins)
{
    QJsonArray paces;
    for (const Pace &pace : kPaces)
        paces.append(QJsonArray{pace.count, pace.periodMs});
    QWebEngineScript script;
    script.setName(GuardedWebPage::kConsoleBudgetScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode((consoleKeepingSource() + frameKeepingSource() + pacingSource() +
                          QStringLiteral("    keep(self);\n})();\n"))
                             .arg(GuardedWebPage::kMaxLoggedPerMinute)
                             .arg(jsonText(QJsonArray::fromStringList(serviceOrigins)), jsonText(paces)));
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
    // The player shows no page's icon: the engine fetches, decodes and keeps none, whatever a page
    // names.
    options->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    options->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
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
