#include "online/kvrDrawerWeb.h"

#include "online/MyWebView.h"
#include "online/OnlineLog.h"
#include "shell/kvrOwnLoop.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

kvrDrawerWeb *g_pWebDrawer = nullptr;

kvrDrawerWeb::kvrDrawerWeb(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("kvrDrawerWeb"));
    setStyleSheet(QStringLiteral("#kvrDrawerWeb{background-color:rgba(0,0,0,70%);}"));

    m_pBtnClose = new QToolButton(this);
    m_pBtnClose->setObjectName(QStringLiteral("kvrDrawerWebm_tbCloseOnePage"));
    // Without "border:none" the style draws its own button panel, which the transparent
    // background turns black, and leaves the picture out.
    m_pBtnClose->setStyleSheet(QStringLiteral("background-color:transparent;border:none;image:url(:/qss/"
                                              "debug/images/btnimage/else/drawerBtn.png)"));
    m_pBtnClose->setGeometry(0, 0, m_nCloseWidth, height());
    connect(m_pBtnClose, &QToolButton::clicked, this, &kvrDrawerWeb::closeOneWebPage);
}

bool kvrDrawerWeb::isWebAddress(const QString &sUrl)
{
    const QUrl url(sUrl);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void kvrDrawerWeb::dropDeleted()
{
    m_vecPages.removeIf([](const QPointer<MyWebView> &page) { return page.isNull(); });
}

QList<MyWebView *> kvrDrawerWeb::pages() const
{
    QList<MyWebView *> list;
    for (const QPointer<MyWebView> &page : m_vecPages) {
        if (page)
            list << page.data();
    }
    return list;
}

MyWebView *kvrDrawerWeb::newDrawerWebpage(const QString &sUrl)
{
    if (!isWebAddress(sUrl)) {
        qCWarning(lcOnline) << "the drawer opens web addresses only, not" << sUrl.left(200);
        return nullptr;
    }
    dropDeleted();

    // The page on its way out is not the top page any more: the address opens anew.
    MyWebView *top = m_vecPages.isEmpty() ? nullptr : m_vecPages.last().data();
    if (top && top != m_pClosing && top->m_sUrl == sUrl) {
        top->load(sUrl);
        return top;
    }

    auto *page = new MyWebView(this, true);
    page->m_sUrl = sUrl;
    const QRect end(m_nCloseWidth, 0, qMax(0, width() - m_nCloseWidth), height());
    page->setGeometry(end);
    page->load(sUrl);

    // The animation belongs to the page: it goes with it, whenever the page goes.
    auto *slideIn = new QPropertyAnimation(page, "geometry", page);
    slideIn->setDuration(kAnimationMs);
    slideIn->setEasingCurve(QEasingCurve::OutCurve);
    slideIn->setStartValue(end.translated(end.width(), 0));
    slideIn->setEndValue(end);
    page->setGeometry(end.translated(end.width(), 0));
    page->show();
    connect(slideIn, &QPropertyAnimation::finished, this, &kvrDrawerWeb::hideCoveredPages);
    slideIn->start(QAbstractAnimation::DeleteWhenStopped);

    m_vecPages.append(page);
    while (m_vecPages.size() > kMaxPages) {
        MyWebView *oldest = m_vecPages.first();
        if (oldest == m_pClosing) {
            // Its slide-out ends here without a word: the strip must not stay dead.
            m_pClosing = nullptr;
            m_bReady = true;
        }
        removePage(oldest);
    }
    return page;
}

QString kvrDrawerWeb::getCurUrl() const
{
    if (isHidden())
        return {};
    for (auto it = m_vecPages.crbegin(); it != m_vecPages.crend(); ++it) {
        if (*it)
            return (*it)->url().toString();
    }
    return {};
}

void kvrDrawerWeb::setUrlonCurWebView(const QString &sUrl)
{
    dropDeleted();
    if (m_vecPages.isEmpty())
        return;
    if (!isWebAddress(sUrl)) {
        qCWarning(lcOnline) << "the drawer opens web addresses only, not" << sUrl.left(200);
        return;
    }
    m_vecPages.last()->load(sUrl);
}

void kvrDrawerWeb::closeOneWebPage()
{
    dropDeleted();
    if (m_vecPages.isEmpty() || !m_bReady)
        return;
    m_bReady = false;
    MyWebView *page = m_vecPages.last();
    m_pClosing = page;
    const QRect start = page->geometry();
    auto *slideOut = new QPropertyAnimation(page, "geometry", page);
    slideOut->setDuration(kAnimationMs);
    slideOut->setStartValue(start);
    slideOut->setEndValue(start.translated(start.width(), 0));
    connect(slideOut, &QPropertyAnimation::finished, this, &kvrDrawerWeb::realCloseOneWebpage);
    slideOut->start(QAbstractAnimation::DeleteWhenStopped);
    // The page under it shows as it goes.
    hideCoveredPages();
}

void kvrDrawerWeb::realCloseOneWebpage()
{
    dropDeleted();
    // The page that slid out, even when another opened on top of it meanwhile.
    MyWebView *page = m_pClosing;
    if (!page || !m_vecPages.contains(page))
        page = m_vecPages.isEmpty() ? nullptr : m_vecPages.last().data();
    m_pClosing = nullptr;
    if (page)
        removePage(page);
    if (m_vecPages.isEmpty())
        hide();
    else
        hideCoveredPages();
    m_bReady = true;
}

void kvrDrawerWeb::closeMyself()
{
    dropDeleted();
    if (isHidden() && m_vecPages.isEmpty())
        return;
    while (!m_vecPages.isEmpty())
        removePage(m_vecPages.last());
    m_pClosing = nullptr;
    // A slide-out cut short here would otherwise leave the close strip dead for good.
    m_bReady = true;
    hide();
}

void kvrDrawerWeb::removePage(MyWebView *page)
{
    m_vecPages.removeAll(page);
    // Its animations end here, without their finished(): a slide-out must not close another page.
    for (QPropertyAnimation *animation :
         page->findChildren<QPropertyAnimation *>(Qt::FindDirectChildrenOnly)) {
        animation->disconnect(this);
        animation->stop();
    }
    page->hide();
    kvrRetireWidget(page);
}

void kvrDrawerWeb::hideCoveredPages()
{
    dropDeleted();
    // From the top down: a page sliding (in or out) leaves the one under it in sight.
    bool bCovered = false;
    for (auto it = m_vecPages.crbegin(); it != m_vecPages.crend(); ++it) {
        MyWebView *page = it->data();
        if (page == m_pClosing)
            continue;
        page->setVisible(!bCovered);
        const QList<QPropertyAnimation *> slides =
            page->findChildren<QPropertyAnimation *>(Qt::FindDirectChildrenOnly);
        bCovered =
            bCovered || std::none_of(slides.cbegin(), slides.cend(), [](const QPropertyAnimation *slide) {
                return slide->state() == QAbstractAnimation::Running;
            });
    }
}

void kvrDrawerWeb::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_pBtnClose->setGeometry(0, 0, m_nCloseWidth, height());
    for (const QPointer<MyWebView> &page : std::as_const(m_vecPages)) {
        if (page && page != m_pClosing)
            page->resize(qMax(0, width() - m_nCloseWidth), height());
    }
}
