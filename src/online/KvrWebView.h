#pragma once

#include "online/OnlineLog.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

class QColorDialog;
class QWebEngineProfile;

// The origins of the service's hosts as a document's location.origin spells them.
QStringList serviceDocumentOrigins();

// The base of every page the player makes (each view's, and the stand-in of a window a page asks
// for): nothing a page asks of the engine reaches the user or the player. The engine's own boxes
// would stand modal over the player, and each asks the user for what no page of the service needs:
// an alert is logged (a few a minute) and dropped, a confirmation is refused, a prompt answers
// nothing, a file chooser chooses nothing; permissions (camera, microphone, place, notifications,
// screen), full screen, storage quota, protocol handlers, file system access, client
// certificates and passwords (a server's or a proxy's) are refused; the clipboard and raising the
// window are out of a script's reach, and an address of a scheme the engine does not load goes
// nowhere (the engine would hand it to the desktop). The only confirmation granted is the
// engine's own on leaving a page (before-unload): the player's load goes ahead, whatever the page
// wants.
// Downloads are cancelled by the profile (g_setupWebEngineProfile).
//
// A page's console costs the player a few lines a minute, whatever it writes. Every message
// crosses to the window's thread, and a page that writes faster than that thread takes them
// fills the player's memory with the engine's queue, which nothing on the player's side can
// drain: so each document (the top one and every frame's) has a budget of kMaxLoggedPerMinute
// messages a minute, kept in the document by a script of the page's own, and what is over it
// never leaves the page: console calls, uncaught errors and unhandled rejections alike. A
// worker's or a worklet's console is out of the script's reach: a document of the service's
// origins makes neither. What reaches the page is logged as the engine logs it, the start of each
// message, a few a minute.
//
// The same holds for everything else a page's script drives into the player: whatever the player
// does with it, the engine has already carried it to the window's thread, so it is bounded in the
// page, before it leaves. Every route from a page's script to the player, and its bound:
//   javaScriptConsoleMessage   the console budget above, in every document and every frame
//                              however reached; workers and worklets refused
//   javaScriptAlert, -Confirm, -Prompt
//                              each holds the page until answered; paced in the page to
//                              kMaxLoggedPerMinute a minute, and logged as many
//   chooseFiles, fullScreenRequested, fileSystemAccessRequested, createWindow
//                              only for a user's activation, by the engine's own rule;
//                              window.open without one paced as the dialogs (and the click rule,
//                              KvrWebPage)
//   acceptNavigationRequest, loadStarted, loadProgress, loadFinished, loadingChanged,
//   urlChanged, downloadRequested (the profile's)
//                              navigations (location, links, reloads): the engine's own limit
//                              (200 in 10 s a frame; progress at most ten a second; one address
//                              change waiting at a time); history entries paced to
//                              kMaxChangesPerSecond; frames put in paced to kMaxFramesPerSecond
//   titleChanged               the top document's title, however changed (document.title, the
//                              <title>'s text or the element itself), paced to
//                              kMaxChangesPerSecond, the last one set kept
//   iconUrlChanged, iconChanged
//                              the <link>s of the top document paced as the title; the engine
//                              never fetches or keeps an icon (AutoLoadIconsForPage off), as the
//                              player shows none
//   selectionChanged           the selection and the focus paced to kMaxChangesPerSecond
//   featurePermissionRequested, registerProtocolHandlerRequested, quotaRequested
//                              paced as the dialogs; refused and logged
//   authenticationRequired, proxyAuthenticationRequired, selectClientCertificate
//                              one for each answer of a server that asks: the network's pace
//   renderProcessTerminated, printRequested
//                              one a renderer's end; printing paced as the dialogs
//   the bridge (MyWebView's web channel)
//                              each call bounded as a whole before the player reads it, and
//                              answered before the next is sent (SampleQObject)
// No view of the player's connects to any other signal of a page (QWebEngineView passes on the
// title, address, icon, load, selection, render process and print signals above). The window's
// name and cookies, which cost the window's thread though no signal tells of them, are paced too;
// what a page fetches costs the player's process (the engine's network runs there) at the pace
// the network brings it.
//
// A page runs only while it is on show. Out of sight (its view hidden: another section or tab, the
// lyrics, a drawer page over it, a hidden dialog, the window hidden to the tray; or a window
// a page opened, which nothing shows) it is muted and frozen: its scripts, timers, message loops,
// media and sound clocks stop where they are, its document and state are kept, and the engine
// thaws it as it shows. A page out of sight still loads what the player asks of it (the engine
// thaws a frozen page for the player's load; the corner dialog shows only a page that has loaded),
// running meanwhile, for kHiddenLoadMs at most: it is frozen as its load ends, and a load still
// running then is stopped, with what has arrived kept, as the user's stop would. The player's own
// scripts (runJavaScript) run in a frozen page.
class GuardedWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit GuardedWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // The dialogs logged within a minute, at most; and the console messages of each document
    // handed to the player, and of the page logged, within a minute.
    static constexpr int kMaxLoggedPerMinute = 8;
    // The changes a page's script makes to its title, icons, selection, focus, history and name,
    // each, within a second; the frames it puts in; the cookies it sets.
    static constexpr int kMaxChangesPerSecond = 4;
    static constexpr int kMaxFramesPerSecond = 8;
    static constexpr int kMaxCookiesPerSecond = 20;
    // The name of the script that keeps a document's console within its budget.
    static const QString kConsoleBudgetScriptName;
    // How long a page out of sight may go on loading, running meanwhile: the player's own requests
    // get as long. Tests shorten it.
    static constexpr int kHiddenLoadMs = 30000;
    void setHiddenLoadMs(int ms) { m_nHiddenLoadMs = ms; }

    // A line of the online log for what the page asked and did not get, a few a minute.
    void logRefused(const QString &what, const QUrl &origin, const QString &text = QString());
    // The user's click went to a chooser the page opened with it, refused or not: a click backs
    // one thing at most, so it backs nothing the page asks next.
    virtual void userClickSpent() {}

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void watchSight();
    void followSight();
    void hiddenLoadTimeUp();

    MinuteCount m_logged{kMaxLoggedPerMinute};
    MinuteCount m_consoleLogged{kMaxLoggedPerMinute};
    QTimer m_hiddenLoad; // runs only while a page out of sight loads
    int m_nHiddenLoadMs = kHiddenLoadMs;
};

// The page of every web view of the player. It follows no link itself: a link clicked in the
// main frame is refused and handed to the owner through linkClicked, so the owner decides
// (web-link commands, the drawer, the browser). Links that ask for a new window are handed over
// the same way, but only for a user's click on the view (a mouse button or Enter or Space, while
// the view is on show), at most one for each click, within kClickLifespanMs of it, and only when
// the frame that asked had that click itself, as the engine's own rule for windows has it: a new
// window is another page, and no page opens one by itself. Every other navigation (loads,
// reloads, history, form posts, redirects) goes ahead. A page that browses (setFollowsLinks: the
// login page) follows its links instead and opens no window at all.
//
// The engine does not say which frame of a document asked for a navigation of the top window or
// for a new window, so no page holds a frame of another host while a document of the service's
// origins is (or may be) on show: only frames of those origins and the ones a document writes
// itself (about:, data:, its own blob:) load there. A foreign document keeps its frames.
//
// A page of the service's own (MyWebView's, setServiceLinksOnly) hands over only the links of a
// document from the service's origins, the rule the bridge keeps: a link is a command to the
// player, and a foreign document (reached by a redirect, a link, a channel address) gives none.
// Its links are refused and go nowhere.
//
// A page whose owner opens the user's browser with what it hands over (setLinksNeedAClick: the
// corner dialog's) hands a link over by the same rule as a window: only for a user's click.
//
// Every link handed over says whether such a click went with it (a window's always does): a page's
// word changes nothing the user sees or keeps without one, and the owner runs no link handed over
// without it that would. A call of the page's script to the player (the bridge)
// asks the same of the page as it comes (takeClick).
//
// A document of the owner's own making (setOwnDocumentLink: the error page in place of a page
// that failed) follows its one link, to the address the owner named, itself: the page loads that
// address in place of the document. Its other links go nowhere.
//
// WebEngine reports a refused navigation as a failed load of the refused address, so the page
// remembers the addresses it handed over or refused until their load reports end (wasHandedOver,
// forgetHandedOver): an owner must not take that report for a failure of the page it shows.
class KvrWebPage : public GuardedWebPage
{
    Q_OBJECT
public:
    explicit KvrWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    bool wasHandedOver(const QUrl &url) const;
    void forgetHandedOver(const QUrl &url);

    void setServiceLinksOnly(bool on) { m_bServiceLinksOnly = on; }
    void setFollowsLinks(bool on) { m_bFollowsLinks = on; }
    void setLinksNeedAClick(bool on);
    // A user's click on the view (KvrWebView tells), and the view gone from the screen.
    void noteUserClick();
    void forgetUserClick();
    void userClickSpent() override { forgetUserClick(); }
    // How long a click lets the page hand one thing over: the engine's own lifespan of a click.
    static constexpr int kClickLifespanMs = 5000;
    // Whether a user's click on the view, within kClickLifespanMs, backs what the page asks now;
    // takes the click, so that one click backs one thing at most.
    bool takeClick();
    // Whether the document on show may hand links over now.
    bool documentHandsOver() const;
    // While the page shows content the owner set (setContent) with `document` as its base, a
    // click on a link to `link` loads that address in this page; empty addresses end it.
    void setOwnDocumentLink(const QUrl &document, const QUrl &link);
    // From now on tells of the images, scripts, style sheets, media or frames of its documents that
    // fail to load (subresourceFailed), a few dozen a document at most. The engine tells a page
    // nothing of them: a script in a world of its own hears the engine's error events (not the
    // ones a document raises itself) and writes the address to the console after a secret of
    // this page's, which no document can read, so no document makes one up. Why a part failed is
    // not told, and the player never asks the address itself: a page names whatever it likes.
    void watchSubresources();

signals:
    // Queued, so the owner may load another page from its handler. bUserClick: a user's click on
    // the view backed the link.
    void linkClicked(const QUrl &url, bool bUserClick);
    // A main-frame navigation that goes ahead, before its document exists: the moment to decide
    // what the coming document may reach.
    void mainFrameNavigationAccepted(const QUrl &url);
    void subresourceFailed(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void handOver(const QUrl &url, bool bEmit, bool bUserClick);
    bool isOwnDocumentLink(const QUrl &url) const;
    bool frameMayLoad(const QUrl &url) const;

    bool m_bServiceLinksOnly = false;
    bool m_bFollowsLinks = false;
    bool m_bLinksNeedAClick = false;
    QElapsedTimer m_clickTime; // the last click not yet used, invalid without one
    QUrl m_ownDocument;
    QUrl m_ownLink;
    QString m_sWatchToken;                            // empty: not watched
    QList<QUrl> m_handedOver;                         // oldest first, bounded
    QList<QPointer<QWebEnginePage>> m_pendingWindows; // oldest first, bounded
};

// The web view of every embedded page: a KvrWebPage on the shared profile
// (g_webEngineProfile), its linkClicked passed on, and no context menu. It tells its page of the
// user's clicks on it. The engine's colour chooser (an <input type=color>) is refused as the file
// chooser is: the engine makes it a dialog of the view with no hook of the page's before it, so it
// is kept off the screen and closed as it is about to show.
class KvrWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit KvrWebView(QWidget *parent = nullptr);
    ~KvrWebView() override;

    KvrWebPage *kvrPage() const { return m_pPage; }

    // Keeps `filter` on the widget that really receives the view's input, which the engine makes
    // when the page first renders; `watched` names the one it is on.
    static void watchInput(QWebEngineView *view, QPointer<QWidget> &watched, QObject *filter);

signals:
    void linkClicked(const QUrl &url, bool bUserClick);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchInputWidget();
    void refuseColourChooser(QColorDialog *chooser);

    KvrWebPage *m_pPage = nullptr;
    QPointer<QWidget> m_pInputWidget;
};
