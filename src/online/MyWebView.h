#pragma once

#include "online/WebErrorLog.h"

#include <QFrame>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

class KvrWebView;
class QLabel;
class QScrollBar;
class QWebChannel;
class QWebEngineLoadingInfo;
class SampleQObject;

// The frame around every embedded page of the service: the home and section pages of the main
// window, the drawer's pages and the radio channel pages. Links go to the owner (its
// linkClicked), the service's pages reach the player through window.sampleQObject, the page
// scrolls through the player's own scroll bars, a loading animation covers it while it loads,
// and a failed load is replaced by the built-in error page with a link that loads m_sUrl again in
// this view. Every load of the page that fails is named in the day log, and every part of it
// (images, scripts, style sheets, media, frames) that fails is logged there unnamed, a page's
// worth at most (WebFailureLog).
//
// Owners set m_sUrl and load it (load(), or webView()->setUrl). Pages share one profile and
// its disk cache (g_webEngineProfile).
//
// The engine's view inside is made at once, or, while the engines are held (holdEngines: the
// main window holds them until it has painted, so its first look never waits for the web
// engine's start), when they are released: until then the frame shows its loading animation,
// load() keeps the address for later and url() gives it. Anything that needs the engine's view
// itself (webView()) makes it at once.
//
// WebEngine specifics that shape this class: the contents height comes back asynchronously from
// the page, so the vertical bar is set a moment after a load ends; the bridge is a web channel
// whose transport lives in a script world of its own, and only a document created from one of
// the service's origins gets window.sampleQObject with the channel behind it (the view's address
// cannot tell: it changes when a load starts, while the old document still runs); the links of
// any other document are refused (KvrWebPage::setServiceLinksOnly), but for the error page's
// own link, and a service document holds no frame of another host; a link handed to the owner
// is reported by the engine as a failed load, which this view ignores.
class MyWebView : public QFrame
{
    Q_OBJECT
public:
    explicit MyWebView(QWidget *parent = nullptr, bool bDrawer = false);
    ~MyWebView() override;

    QString m_sUrl;

    // The engine's view, made now if it was held back.
    KvrWebView *webView();
    // Loads url in the inner view (later, while the engines are held); m_sUrl stays as it is.
    void load(const QString &url);
    QUrl url() const;

    // While held, new frames wait for releaseEngines to make their engine's view. Both are for
    // the GUI thread's start-up; a frame made while the engines run gets its view at once.
    static void holdEngines();
    static void releaseEngines();
    bool lastLoadOk() const { return m_bLoadOk; }
    bool isLoading() const { return m_bLoading; }

    QScrollBar *verticalBar() const { return m_pVScrollBar; }
    QScrollBar *horizontalBar() const { return m_pHScrollBar; }
    QLabel *loadingLabel() const { return m_pLoadingLabel; }
    SampleQObject *jsObject() const { return m_pJsObject; }

    // An address of the service's own hosts (service, site, account, image): the scheme,
    // host and port of one of them (ServiceHosts::isServiceOrigin). Only documents from those
    // get the bridge and hand links over.
    static bool isServicePage(const QUrl &url);
    // The pixels one wheel event scrolls: an eighth of the angle delta, three pixels a degree.
    static int wheelSteps(int delta) { return (delta / 8) * 3; }
    // The maximum that the home page's vertical bar gets on every show, whatever its contents.
    static constexpr int kHomePageScrollMax = 718;

signals:
    // The inner view's linkClicked, also for a view made later.
    void linkClicked(const QUrl &url, bool bUserClick);
    void loadfinished(bool);
    void loadfingshedProgress();

public slots:
    void set4ScrollBar(bool bOk);
    void setWebViewPosH(int nPos);
    void setWebViewPosV(int nPos);
    void loadStart();
    void loadingProgress(int nProgress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachEngine();
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void updateBridge(const QUrl &url);
    void updateBridgeScript();
    void updateVerticalBar(bool bResetValue, bool bHomePageRule);
    void scheduleErrorPage();
    void cancelErrorPage();
    void showErrorPage();
    void watchInputWidget();
    bool wheel(QEvent *event);
    // The loading label and the movie all views share, which runs while any of them shows it.
    void showLoading(bool shown);

    KvrWebView *m_pWebView = nullptr;
    // What load() was asked for while the engine's view was held back.
    QString m_sPendingUrl;
    bool m_bLoading = false;
    bool m_bDrawer = false;
    SampleQObject *m_pJsObject = nullptr;
    QWebChannel *m_pChannel = nullptr;
    QStringList m_bridgeOrigins; // the origins the injected script publishes the object to
    bool m_bLoadOk = true;
    // The built-in error page is loading: its own load must not count as the page's result.
    bool m_bErrorPageLoading = false;
    QUrl m_errorPageBase;
    // Counts the error pages asked for; a load that begins before one is shown cancels it.
    quint64 m_nErrorPageRequest = 0;
    QLabel *m_pLoadingLabel = nullptr;
    bool m_bLoadingShown = false; // the label is on show and counts among the movie's users
    QScrollBar *m_pHScrollBar = nullptr;
    QScrollBar *m_pVScrollBar = nullptr;
    WebFailureLog m_failures{WebErrorLog::kPage};
    // The widget of the view that really receives input (the engine creates it lazily).
    QPointer<QWidget> m_pInputWidget;
};
