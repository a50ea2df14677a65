// Page switching, the count texts, the web navigation buttons, the volume, and the commands
// whose windows come later (they say so in the debug output and do nothing else).

#include "app/MainWindow.h"

#include "app/AppLog.h"
#include "app/WindowKeys.h"
#include "app/kvrTrayWgt.h"
#include "app/miniWgt.h"
#include "audio/kvraudio.h"
#include "library/WgtLocalLists.h"
#include "lyrics/desktopLrc.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/WgtAbout.h"
#include "online/kvrDrawerWeb.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/downloadWgt.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/SafeFileName.h"
#include "services/net/ServiceEndpoints.h"
#include "services/playback/songplayHandler.h"
#include "services/seams/FolderSeam.h"
#include "settings/DingShiGuanJiDialog.h"
#include "settings/kvrEqWidget.h"
#include "shell/ShellGlobals.h"
#include "shell/SliderClick.h"
#include "shell/kvrOwnLoop.h"
#include "shell/volButton.h"

#include <QAction>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

void showOnly(const QList<QWidget *> &labels, int index)
{
    for (int i = 0; i < labels.size(); ++i)
        labels.at(i)->setVisible(i == index);
}

} // namespace

// Gives one of the four menu entries with a picture of their own under the pointer (account,
// settings, timed shutdown, quit; the quit entry is in the mini player's menu too) that picture,
// or its normal one. The account entry goes back to the logged-out picture whatever the login
// state. False for any other entry.
bool MainWindow::showHoverIcon(QAction *action, bool hover) const
{
    if (!action)
        return false;
    const QString mu = QStringLiteral(":/qss/debug/images/btnimage/mu/");
    const struct
    {
        QAction *action;
        QString normal;
        QString hover;
    } entries[] = {
        {m_pActQuit, mu + QLatin1String("icon_quit1.png"), mu + QLatin1String("icon_quit2.png")},
        {m_pActConfig, mu + QLatin1String("icon_set1.png"), mu + QLatin1String("icon_set2.png")},
        {m_pActLogin, mu + QLatin1String("icon_people1.png"), mu + QLatin1String("icon_people2.png")},
        {m_pActDingShi, QStringLiteral(":/rs/dingSHi_1.png"), QStringLiteral(":/rs/dingSHi_2.png")},
    };
    for (const auto &entry : entries) {
        if (entry.action == action) {
            action->setIcon(QIcon(hover ? entry.hover : entry.normal));
            return true;
        }
    }
    return false;
}

void MainWindow::updateCountLabels(int nKind, int nCount)
{
    const QString count = QString::number(nCount);
    switch (nKind) {
    case 0:
        if (auto *label = findChild<QLabel *>(QStringLiteral("topm_labelPlaylistSongCount")))
            label->setText(tr("共%1首歌曲").arg(count));
        break;
    case 1:
        m_pLabelFavSingerCount->setText(tr("共%1个歌手").arg(count));
        break;
    case 2:
        m_pLabelFavListCount->setText(tr("共%1个歌单").arg(count));
        break;
    case 3:
        m_pLabelLocalSingerCount->setText(tr("共%1个歌手").arg(count));
        break;
    case 4:
        m_pLabelLocalAlbumCount->setText(tr("共%1个专辑").arg(count));
        break;
    case 5: {
        const int width = nCount <= 9 ? 12 : (nCount <= 99 ? 16 : 20);
        m_pLabelPlaylistBadge->setStyleSheet(g_sBadgeStyleTemplate.arg(width).arg(16));
        m_pLabelPlaylistBadge->setText(nCount > 99 ? QStringLiteral("99+") : count);
        m_pLabelPlaylistBadge->adjustSize();
        m_pCountPlaylistAll->setText(tr("共%1首歌曲").arg(count));
        break;
    }
    case 6:
        m_pCountPlaylistRecent->setText(tr("共%1首歌曲").arg(count));
        break;
    case 7:
        m_pCountPlaylistChart->setText(tr("共%1首歌曲").arg(count));
        break;
    case 8:
        m_pLabelLocalDirCount->setText(tr("共%1个目录").arg(count));
        break;
    default:
        break;
    }
}

void MainWindow::showThePlaylistWgt(int n)
{
    m_pPlaylistStack->setCurrentIndex(n);
    showOnly({m_pCountPlaylistAll, m_pCountPlaylistRecent, m_pCountPlaylistChart}, qBound(0, n, 2));
}

void MainWindow::showTheFavWgt(int n)
{
    m_pFavStack->setCurrentIndex(n);
    showOnly({m_pLabelFavListCount, m_pLabelFavSingerCount, m_pLabelFavAllSong}, qBound(0, n, 2));
}

void MainWindow::showTheLocalWgt(int n)
{
    m_pLocalStack->setCurrentIndex(n);
    showOnly({m_pLabelLocalDirCount, m_pLabelLocalAlbumCount, m_pLabelLocalSingerCount, m_pLabelLocalAllSong},
             qBound(0, n, 3));
}

void MainWindow::programShowTheAlbumWgt()
{
    if (QAbstractButton *album = m_pLocalTabs->button(1))
        album->setChecked(true);
    showTheLocalWgt(1);
}

void MainWindow::showTheWebWgt(int n)
{
    if (g_pWebDrawer)
        g_pWebDrawer->closeMyself();
    m_pWebStack->setCurrentIndex(n);
    // A click on the tab already shown changes no page, so the start-page rule of
    // loadWebFirstTime does not run: the tab itself brings its page home from wherever its
    // links took it. The topic page keeps its place.
    const ServiceEndpoints &endpoints = g_endpoints();
    const QStringList homes{endpoints.homePage, endpoints.chartPage, endpoints.singerPage,
                            endpoints.categoryPage};
    MyWebView *view = m_webViews.value(n);
    if (view && n >= 0 && n < homes.size() && view->url() != QUrl(homes.at(n)))
        view->load(homes.at(n));
}

void MainWindow::gotoSuggestUrl()
{
    QDesktopServices::openUrl(QUrl(g_endpoints().suggestionPage));
}

MyWebView *MainWindow::debouncedWebView()
{
    // Back and reload share the debounce of the pages' links: a click within its time is dropped.
    if (m_bUrlClickForbidden)
        return nullptr;
    forbidUrlClick();
    QWidget *page = m_pTbWeb->isChecked() ? m_pWebStack->currentWidget() : m_pRadioStack->currentWidget();
    return qobject_cast<MyWebView *>(page);
}

void MainWindow::webBack()
{
    if (MyWebView *view = debouncedWebView())
        view->webView()->back();
}

void MainWindow::webReload()
{
    if (MyWebView *view = debouncedWebView())
        view->webView()->reload();
}

void MainWindow::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        if (g_pTrayWgt)
            g_pTrayWgt->show();
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Trigger:
        activateMainWnd();
        break;
    default:
        break;
    }
}

void MainWindow::toggleLRC(bool bDisplay)
{
    if (g_pDesktopLrc)
        g_pDesktopLrc->setVisible(bDisplay);
    // Each switch is set only when it differs, so the three do not toggle each other in a loop.
    if (m_pActLrc && m_pActLrc->isChecked() != bDisplay)
        m_pActLrc->setChecked(bDisplay);
    if (m_pBtnLrc && m_pBtnLrc->isChecked() != bDisplay)
        m_pBtnLrc->setChecked(bDisplay);
    if (m_pMiniTbLrc && m_pMiniTbLrc->isChecked() != bDisplay)
        m_pMiniTbLrc->setChecked(bDisplay);
    if (g_pTrayWgt) {
        QToolButton *trayLrc = g_pTrayWgt->m_tbSwitchDeskLrc;
        trayLrc->setText(bDisplay ? tr("关闭桌面歌词") : tr("显示桌面歌词"));
        if (trayLrc->isChecked() != bDisplay)
            trayLrc->setChecked(bDisplay);
    }
    // Written only when it changes: the start shows or hides the lyrics through here several times,
    // and each write waits for the disk.
    const QString shown = bDisplay ? QStringLiteral("1") : QStringLiteral("0");
    MyIni user(nullptr, g_userIniPath());
    if (user.value(WindowKeys::kDesktopLyrics) != shown)
        user.setValue(WindowKeys::kDesktopLyrics, shown);
}

void MainWindow::closeLRC()
{
    toggleLRC(false);
}

bool MainWindow::isDownloadBusy()
{
    if (!g_pDownloadWgt)
        return true;
    if (g_pDownloadWgt->isBusy())
        return true;
    g_pDownloadWgt->rechargeDownloadOperationsLater();
    return false;
}

void MainWindow::showDownloadBadges()
{
    m_pLabelNewSongs->show();
    if (m_pLabelNewDot)
        m_pLabelNewDot->show();
}

// ---- Commands whose windows and behaviour come with their own pages ----

void MainWindow::showAbout()
{
    WgtAbout about(this);
    kvrRunOwnBox(this, &about);
}
void MainWindow::onActDingShiGuanJi()
{
    m_pActDingShi->setIcon(QIcon(QStringLiteral(":/rs/dingSHi_1.png")));
    m_shutdown.tickTimer = m_pTimerGuanJi;
    m_shutdown.downloadRowCount = [this] { return m_pLocalLists ? m_pLocalLists->downloadRowCount() : 0; };
    DingShiGuanJiDialog dialog(this, &m_shutdown);
    kvrRunOwnBox(this, &dialog);
}
void MainWindow::showNormalFromLrc()
{
    if (m_ppbcLRCBox)
        m_ppbcLRCBox->setChecked(false);
}

void MainWindow::mainMenuActHovered(QAction *action)
{
    showHoverIcon(m_pLastHoveredAction, false);
    m_pLastHoveredAction = showHoverIcon(action, true) ? action : nullptr;
}

void MainWindow::mainMenuAbouttoHide()
{
    showHoverIcon(m_pLastHoveredAction, false);
}
