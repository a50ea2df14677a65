// The links of the service's pages and where they lead: the commands they carry (play, add,
// download, favourite) and the pages they open (a tab of the online frame or the web drawer);
// the web search and the navigation bar's tags, which open their pages in the drawer too.

#include "app/AppLog.h"
#include "app/MainWindow.h"
#include "app/WebLinkCommand.h"
#include "library/WgtFavSinger.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/OnlineLog.h"
#include "online/WgtInstantSearch.h"
#include "online/kvrDrawerWeb.h"
#include "playlists/WgtPlaylistAll.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/RadioPlayHandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCompleter>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

namespace {

// The online frame's place in the content and top-bar stacks, and its tabs.
constexpr int kOnlineSection = 1;
constexpr int kSingersTab = 2;
constexpr int kTopicsTab = 4;

// A page's words that do nothing or are refused, logged a few a minute: a page sends as many as
// it likes, for as long as it likes.
void logWordNotRun(const char *why, const QString &text)
{
    static MinuteCount logged(GuardedWebPage::kMaxLoggedPerMinute);
    if (!logged.admit())
        return;
    qCInfo(lcApp).noquote() << why << onlineLogPrefix(text);
}

} // namespace

void MainWindow::dealWithWebLink(const QUrl &url)
{
    g_guarded("void __thiscall MainWindow::dealWithWebLink(const class QUrl &)",
              [&] { runLinkCommand(url, false, false); });
}

void MainWindow::dealWithPageLink(const QUrl &url, bool bUserClick)
{
    g_guarded("void __thiscall MainWindow::dealWithPageLink(const class QUrl &,bool)",
              [&] { runLinkCommand(url, true, bUserClick); });
}

void MainWindow::runLinkCommand(const QUrl &url, bool bFromPage, bool bUserClick)
{
    // One click may reach the slot more than once, and quick clicks pile up requests.
    // A command may let events run (adding songs does, once per song), and for longer than
    // the guard's time: a click taken then would run inside it. None is taken until it
    // returns, and the guard's time starts over from there to space the next one.
    if (m_bUrlClickForbidden || m_bLinkCommandRunning)
        return;
    const QString text = WebLinkCommand::linkText(url);
    const WebLinkCommand command = WebLinkCommand::parse(text);
    const bool bLoggedIn = !g_sMemberId.isEmpty();
    const WebLinkCommand::Route route = command.kind == WebLinkCommand::Page
                                            ? WebLinkCommand::route(text, g_endpoints().hosts.site)
                                            : WebLinkCommand::Refused;
    // What does nothing, or is not let run, takes no guard: a page that sends such words all the
    // time would otherwise keep it up, and the user's own clicks on any page would fall into it.
    const WebLinkCommand::Effect effect = command.effect(route, bLoggedIn);
    if (!WebLinkCommand::needsClick(effect)) {
        logWordNotRun(command.kind == WebLinkCommand::Page ? "link not opened, not a web address:"
                                                           : "a command without its items dropped:",
                      text);
        return;
    }
    // A page may send its word when it likes, from a page not on show, again and again: the
    // user's click on the page is the user's own word, and one click backs one command.
    if (bFromPage && !bUserClick) {
        logWordNotRun("a page's word without a user's click not run:", text);
        return;
    }
    bool bBoxes = true;
    if (const WebLinkCommand::Boxes boxes = command.boxes(bLoggedIn);
        bFromPage && boxes != WebLinkCommand::NoBox && QApplication::activeModalWidget()) {
        // Over a box already up (the page's click came before it) nothing is put.
        bBoxes = false;
        if (boxes == WebLinkCommand::OpensABox) {
            logWordNotRun("a page's command that opens a box dropped (a box is up):", text);
            return;
        }
        logWordNotRun("a page's command goes ahead, its answer shows no box (a box is up):", text);
    }
    m_bLinkCommandRunning = true;
    forbidUrlClick();
    const auto done = qScopeGuard([this] {
        m_bLinkCommandRunning = false;
        forbidUrlClick();
    });
    switch (command.kind) {
    case WebLinkCommand::Play:
        if (command.radioChannel)
            markRadioChannel(url, command);
        playWebLink(command.items, true);
        break;
    case WebLinkCommand::Add:
        playWebLink(command.items, false);
        break;
    case WebLinkCommand::Down:
        downWebSongs(command.items);
        break;
    case WebLinkCommand::LoveSinger:
        if (!bLoggedIn) {
            displayLoginWgt();
            return;
        }
        if (m_pFavSinger)
            m_pFavSinger->addFavSinger(command.singerId, command.singerName, bBoxes);
        break;
    case WebLinkCommand::Love:
        LoveStr = command.items;
        loveWebSongs(command.items);
        break;
    case WebLinkCommand::Page:
        routePageLink(url, text, route);
        break;
    }
}

void MainWindow::markRadioChannel(const QUrl &url, const WebLinkCommand &command)
{
    const QString page = WebLinkCommand::channelPageAddress(url);
    for (FmChannelEntry &channel : m_fmChannels) {
        if (channel.url == page) {
            channel.bStartedByLink = true;
            if (command.fmTypeFound && g_pRadioPlayHandler)
                g_pRadioPlayHandler->setCurFmId(command.fmType);
        } else if (channel.bStartedByLink) {
            // The channel that played before goes back to its start page.
            if (channel.webView)
                channel.webView->webView()->reload();
            channel.bStartedByLink = false;
        }
    }
}

void MainWindow::playWebLink(const QString &sItems, bool bPlay)
{
    g_guarded("void __thiscall MainWindow::playWebLink(class QString,bool)", [&] {
        if (m_bBusy)
            return;
        DisableSth(true);
        QStringList items = sItems.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (m_pRadioStack->isVisible()) {
            qCDebug(lcApp) << "radio play add start";
            if (g_pRadioPlayHandler)
                g_pRadioPlayHandler->setSongData(items, true);
            return;
        }
        // As a download command: the songs past the bound are left out, and the queue tells the
        // user how many once the others are in.
        qsizetype leftOut = 0;
        if (items.size() > kMaxCommandSongs) {
            leftOut = items.size() - kMaxCommandSongs;
            items.resize(kMaxCommandSongs);
            qCInfo(lcApp) << "a play or add command of more than" << kMaxCommandSongs << "songs:" << leftOut
                          << "are left out";
        }
        if (!items.isEmpty() && !bPlay)
            showHint(tr("已添加到播放列表"));
        m_pPlaylistAll->addCommandSongs(items, bPlay, leftOut);
    });
}

// ---- Pages ----

void MainWindow::routePageLink(const QUrl &url, const QString &text, WebLinkCommand::Route route)
{
    switch (route) {
    case WebLinkCommand::Refused:
        // Taken for nothing before it came here.
        break;
    case WebLinkCommand::SingersTab:
        showOnlineTab(kSingersTab);
        break;
    case WebLinkCommand::SingersTabLoad:
        showOnlineTab(kSingersTab);
        if (MyWebView *singers = m_webViews.value(kSingersTab))
            singers->webView()->setUrl(url);
        break;
    case WebLinkCommand::TopicsTab:
        showOnlineTab(kTopicsTab);
        break;
    case WebLinkCommand::SingerPageTab: {
        QString current = g_pWebDrawer ? g_pWebDrawer->getCurUrl() : QString();
        const bool inDrawer = !current.isEmpty();
        if (!inDrawer) {
            if (auto *page = qobject_cast<MyWebView *>(m_pWebStack->currentWidget()))
                current = page->url().toString();
        }
        // The tabs of one singer's page replace each other in the page that shows the singer;
        // from a page shown outside the drawer they open a drawer page of their own.
        if (inDrawer && WebLinkCommand::isSingerPage(current)) {
            if (current != text)
                g_pWebDrawer->setUrlonCurWebView(text);
        } else {
            openDrawerPage(text);
        }
        break;
    }
    case WebLinkCommand::FirstDrawerPage: {
        MyWebView *first = nullptr;
        if (g_pWebDrawer && !g_pWebDrawer->getCurUrl().trimmed().isEmpty())
            first = g_pWebDrawer->pages().value(0);
        if (!first) {
            openDrawerPage(text);
            break;
        }
        routeLinksOf(first);
        if (first->url().toString() != text)
            first->webView()->setUrl(url);
        showDrawer();
        break;
    }
    case WebLinkCommand::NewDrawerPage:
        openDrawerPage(text);
        break;
    }
}

void MainWindow::showOnlineTab(int tab)
{
    // The drawer lies over the online frame: the tab would be shown beneath it.
    if (g_pWebDrawer)
        g_pWebDrawer->closeMyself();
    m_pContentStack->setCurrentIndex(kOnlineSection);
    m_pTopBarStack->setCurrentIndex(kOnlineSection);
    m_pTbWeb->setChecked(true);
    m_pWebStack->setCurrentIndex(tab);
    if (QAbstractButton *button = m_pWebTabs->button(tab))
        button->setChecked(true);
}

void MainWindow::routeLinksOf(MyWebView *page)
{
    connect(page, &MyWebView::linkClicked, this, &MainWindow::dealWithPageLink, Qt::UniqueConnection);
}

MyWebView *MainWindow::openDrawerPage(const QString &address)
{
    if (!g_pWebDrawer)
        return nullptr;
    MyWebView *page = g_pWebDrawer->newDrawerWebpage(address);
    if (page)
        routeLinksOf(page);
    showDrawer();
    return page;
}

void MainWindow::showDrawer()
{
    if (g_pWebDrawer && g_pWebDrawer->isHidden()) {
        g_pWebDrawer->show();
        g_pWebDrawer->raise();
    }
}

void MainWindow::navigate2TheUrl(const QString &sUrl)
{
    g_guarded("void __thiscall MainWindow::navigate2TheUrl(class QString)", [&] {
        if (!WebLinkCommand::isWebAddress(sUrl)) {
            qCInfo(lcApp) << "address not opened, not a web address:" << sUrl.left(200);
            return;
        }
        openDrawerPage(sUrl);
    });
}

// ---- The web search ----

void MainWindow::searchThroughNet()
{
    g_guarded("void __thiscall MainWindow::searchThroughNet(void)", [&] {
        if (m_pInstantSearch && m_pInstantSearch->isVisible())
            m_pInstantSearch->hide();
        m_sLastSearch = m_pSearchEdit->text();
        searchStrThroughNet(m_sLastSearch);
    });
}

void MainWindow::searchStrThroughNet(const QString &sContent)
{
    g_guarded("void __thiscall MainWindow::searchStrThroughNet(class QString)", [&] {
        if (sContent.isEmpty())
            return;
        // The keyword is one query value: "&", "=", "#" or "+" typed by the user must reach the
        // search as text, not split or cut the address.
        const QString address = ServiceUrl(g_endpoints().webSearchPage).value(sContent).toString();
        // Until the page has loaded (the page enables them again), a second search would stack
        // a second page.
        m_pSearchBtn->setEnabled(false);
        m_pSearchEdit->setEnabled(false);
        if (!openDrawerPage(address)) {
            // No page will load to give them back.
            m_pSearchBtn->setEnabled(true);
            m_pSearchEdit->setEnabled(true);
        }
    });
}

// ---- Search suggestions ----

void MainWindow::setupSearchSuggestions()
{
    if (!g_phttpHandler)
        return;
    // Only the answer to the suggestions asked for last is shown.
    g_phttpHandler->setRoute(
        HTTPREQUEST_TYPE_SEARCHCOMPLETE, this,
        [this](const HttpAnswer &a) { searchCompleteThroughNet(a.text); }, {},
        [this](const HttpAnswer &a) { return a.uUserData == m_nSearchCompleteId; });
}

void MainWindow::searchCompleteThroughNet(const QString &s)
{
    g_guarded("void __thiscall MainWindow::searchCompleteThroughNet(class QString)", [&] {
        // A script call: ...s:["first","second"]}); with no quotation mark inside a suggestion.
        const qsizetype start = s.indexOf(QStringLiteral("s:["));
        if (start < 0)
            return;
        QStringList suggestions = s.mid(start + 4).split(QStringLiteral("\",\""));
        if (suggestions.last() == QLatin1String("});"))
            suggestions.clear();
        else
            suggestions.last().chop(5); // the closing quotation mark and "]});"
        delete m_pCompleter;
        if (suggestions.isEmpty())
            return;
        m_pCompleter = new QCompleter(suggestions, m_pSearchEdit);
        m_pCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        m_pSearchEdit->setCompleter(m_pCompleter);
        connect(m_pCompleter, qOverload<const QString &>(&QCompleter::activated), this,
                &MainWindow::searchStrThroughNet);
        m_pCompleter->complete();
    });
}

// ---- Requests the client repeats ----

void MainWindow::updatePreURL()
{
    qCDebug(lcApp) << "start request main";
    if (g_phttpHandler)
        g_phttpHandler->startHttpRequest(QUrl(g_endpoints().urlIndex), HTTPREQUEST_TYPE_MAINURL, 1);
}

void MainWindow::retryRequestNetList()
{
    if (g_phttpHandler)
        g_phttpHandler->startHttpRequest(QUrl(g_endpoints().netList), HTTPREQUEST_TYPE_NETLIST, 0);
}
