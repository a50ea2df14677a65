#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class MyWebView;
class QPropertyAnimation;
class QToolButton;

// The dimmed panel over the page area where navigation tags, web searches and page links open
// their pages. Pages stack from the left edge of a close strip to the right edge, each new one
// sliding in over the last; the strip closes the top page with a slide-out, and the main window
// closes the whole drawer whenever another section is shown.
//
// Only web addresses (http, https) open: the addresses come from service data (tags, searches,
// page links), and a drawer page is a full page of the player's own with the bridge for the
// service's documents.
//
// Pages are children of the drawer. A page that leaves is hidden at once and deleted from the
// event loop: the close may come from the page's own link (a page switch from one of its links),
// or from the end of an animation that the page owns.
//
// A page that has slid in lies over the whole of those under it: they are hidden (and so run
// nothing, GuardedWebPage) until it starts to slide out.
//
// The drawer holds kMaxPages pages at most: a page costs a renderer's worth of memory, and pages
// open from links of pages. A new page beyond that releases the oldest one.
class kvrDrawerWeb : public QFrame
{
    Q_OBJECT
public:
    explicit kvrDrawerWeb(QWidget *parent = nullptr);

    // Opens sUrl on top: a reload of the top page when it shows that address already, else a new
    // page that slides in. The caller connects the page's links and shows the drawer. No page
    // (nullptr) for an address that is not http or https.
    MyWebView *newDrawerWebpage(const QString &sUrl);
    // The top page's current address; empty while the drawer is hidden or holds no page.
    QString getCurUrl() const;
    // The top page loads sUrl (its m_sUrl stays); nothing without a page or for an address that
    // is not http or https.
    void setUrlonCurWebView(const QString &sUrl);

    // The open pages, oldest first, and whether no slide-out runs (for the window and tests).
    QList<MyWebView *> pages() const;
    bool isReady() const { return m_bReady; }
    QToolButton *closeButton() const { return m_pBtnClose; }

    static constexpr int kAnimationMs = 300;
    static constexpr int kMaxPages = 4;

public slots:
    void closeOneWebPage();
    void realCloseOneWebpage();
    void closeMyself();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static bool isWebAddress(const QString &sUrl);
    void removePage(MyWebView *page);
    void hideCoveredPages();
    void dropDeleted();

    int m_nCloseWidth = 100;
    QList<QPointer<MyWebView>> m_vecPages;
    QToolButton *m_pBtnClose = nullptr;
    bool m_bReady = true;
    // The page the running slide-out takes away; its animation is a child of the page.
    QPointer<MyWebView> m_pClosing;
};

// The drawer of the main window, created once the window is shown.
extern kvrDrawerWeb *g_pWebDrawer;
