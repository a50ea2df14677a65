// Start-up: the separate top-level windows and the restored settings, the work after the first
// show, the first loads of the web pages, the radio channels, and the folder defaults.

#include "app/MainWindow.h"

#include "app/AppLog.h"
#include "app/WindowKeys.h"
#include "app/kvrTrayWgt.h"
#include "app/miniWgt.h"
#include "library/WgtGedanSelect.h"
#include "library/WgtLocalLists.h"
#include "lyrics/desktopLrc.h"
#include "lyrics/kvrBoxLrc.h"
#include "lyrics/kvrLrcBoxWgt.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/SampleQObject.h"
#include "online/WebAdDlg.h"
#include "online/WgtInstantSearch.h"
#include "online/WgtNavigateBar.h"
#include "online/kvrDrawerWeb.h"
#include "platform/RegularFile.h"
#include "platform/VolumeList.h"
#include "playlists/WgtPlaylistAll.h"
#include "services/core/ActionText.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/ProgramHelpers.h"
#include "services/folders/CDManager.h"
#include "services/folders/FolderDefaults.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/albumPicHandler.h"
#include "services/playback/songplayHandler.h"
#include "settings/BasicPage.h"
#include "settings/kvrEqWidget.h"
#include "shell/PlayModeWgt.h"
#include "shell/ShellGlobals.h"
#include "shell/SliderClick.h"
#include "shell/kvrLabelInfoHint.h"

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include <unistd.h>

extern kvrLabelInfoHint *g_pInfoHint;

QRect MainWindow::availableDesktop()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 980, 716);
}

QRect MainWindow::clearAbove(const QRect &place, const QRect &cover, const QRect &available)
{
    if (cover.isEmpty() || !place.intersects(cover))
        return place;
    const int top = cover.top() - place.height();
    if (top < available.top())
        return place;
    return place.translated(0, top - place.top());
}

QRect MainWindow::playPanelOnScreen() const
{
    if (!isVisible() || isMinimized() || !m_pPlayPanel || !m_pPlayPanel->isVisible())
        return {};
    // From the window's geometry, not from the X server: just after a move, a window manager may
    // not have placed the window yet.
    return {geometry().topLeft() + m_pPlayPanel->mapTo(this, QPoint(0, 0)), m_pPlayPanel->size()};
}

QRect MainWindow::startGeometry(const QRect &available)
{
    const int w = qMin(available.width(), 980);
    const int h = qMin(available.height(), 716);
    // The available area's own offset is not added: a top task bar still leaves the window
    // centred in the available height, as it always was.
    return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

void MainWindow::createWgtNotChild()
{
    g_guarded("void __thiscall MainWindow::createWgtNotChild(void)", g_exceptionNote, [&] {
        m_pMiniTbLrc = new QToolButton;
        m_pMiniTbLrc->setObjectName(QStringLiteral("miniTBLrc"));
        m_pMiniTbLrc->setToolTip(tr("打开或关闭桌面歌词"));
        m_pMiniTbLrc->setCheckable(true);
        connect(m_pMiniTbLrc, &QToolButton::toggled, this, &MainWindow::toggleLRC);

        g_pDesktopLrc = new desktopLrc;
        g_pDesktopLrc->installEventFilter(this);
        connect(CD_MANAGER, &CDManager::lrcDirChanged, g_pDesktopLrc, &desktopLrc::changeLrcDir);
        connect(this, &MainWindow::playStarted, g_pDesktopLrc, &desktopLrc::StartLrcDisplay);
        connect(this, &MainWindow::playPaused, g_pDesktopLrc, &desktopLrc::pauseLrcDisplay);
        connect(this, &MainWindow::playStopped, g_pDesktopLrc, &desktopLrc::stopLrcDisplay);
        connect(this, &MainWindow::playSeeked, g_pDesktopLrc, &desktopLrc::followSeek);
        connect(this, &MainWindow::showDesktopLrc, g_pDesktopLrc, &desktopLrc::showmyself);
        g_pDesktopLrc->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        g_pDesktopLrc->setAttribute(Qt::WA_TranslucentBackground);
        setupLyrics();
        emit showDesktopLrc();

        // A child window of the main window, so the skin's rule for "#miniWgt" reaches it; it wires
        // its play controls to this window itself.
        g_pMiniWgt = new miniWgt(this, m_pMiniTbLrc, m_pBtnToggleMiniC);
        g_pMiniWgt->hide();
        // Both album pictures show the default one until a song brings its own; the cache made
        // it small when it was created.
        if (g_pAlbumPicHandler)
            g_pAlbumPicHandler->loadAlbumPic(AlbumPicSource::kDefault, QString(), nullptr);
        connect(g_pDesktopLrc, &desktopLrc::lrcLineChanged, g_pMiniWgt, &miniWgt::changeLrcLine);

        const QString userIni = g_userIniPath();
        const QString showGeCi = MyIni(nullptr, userIni).value(WindowKeys::kDesktopLyrics);
        qCDebug(lcApp) << "--------ShowGeCi:" << showGeCi;
        if (showGeCi == QLatin1String("0")) {
            m_pActLrc->setChecked(false);
            g_pDesktopLrc->hide();
        } else {
            m_pActLrc->setChecked(true);
            g_pDesktopLrc->show();
        }

        m_pTrayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/new/prefix1/vyo.ico")), this);
        m_pTrayIcon->setToolTip(tr("澜韵音乐"));
        connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &MainWindow::iconActivated);
        m_pTrayIcon->setVisible(true);

        setupCornerDialog();
        setupUpdateDialog();

        const QSettings config(g_settingsFilePath(g_installIniPath()), QSettings::IniFormat);
        const QString home = config.value(WindowInstallKeys::kHomePage, g_endpoints().homePage).toString();
        // The page loads once the event loop runs, after the window is on the screen: the first
        // look at the player never waits for the network.
        MyWebView *homeView = m_webViews.first();
        homeView->m_sUrl = home;
        QTimer::singleShot(0, homeView, [homeView] { homeView->load(homeView->m_sUrl); });

        // The album buttons of the service's pages run their links through the same commands.
        SampleQObject::setLinkHandler(
            [this](const QUrl &url, bool bUserClick) { dealWithPageLink(url, bUserClick); });
        for (MyWebView *view : std::as_const(m_webViews))
            routeLinksOf(view);
        connect(m_pWebStack, &QStackedWidget::currentChanged, this, &MainWindow::loadWebFirstTime);
        connect(m_pRadioStack, &QStackedWidget::currentChanged, this, &MainWindow::loadWebFirstTime);

        g_phttpHandler->startHttpRequest(QUrl(g_endpoints().onlineCount), HTTPREQUEST_TYPE_ONLINECOUNT, 0);

        const MyIni user(nullptr, userIni);
        bool volumeOk = false;
        const int volume = user.value(WindowKeys::kVolume).toInt(&volumeOk);
        m_nSavedVolume = volumeOk ? qBound(0, volume, 10000) : 10000;
        m_pVolumeSlider->setValue(m_nSavedVolume);
        if (g_pTrayWgt && g_pTrayWgt->m_slider) {
            QSlider *traySlider = g_pTrayWgt->m_slider;
            traySlider->setValue(m_nSavedVolume);
            // The panel's slider sets the volume; the two sliders follow each other.
            connect(traySlider, &QSlider::valueChanged, m_pVolumeSlider, &QSlider::setValue);
            connect(m_pVolumeSlider, &QSlider::valueChanged, traySlider, &QSlider::setValue);
        }
        if (m_nSavedVolume == 0) {
            setVolume(0);
            m_bMuted = true;
        }

        // A missing "eq" is off, as a first start must be.
        const QString eq = user.value(WindowKeys::kEqualizer);
        g_bEqOn = !eq.isEmpty() && eq != QLatin1String("0");
        g_bFadeInOut = user.value(BasicKeys::kFadeInOut) == QLatin1String("1");
        bool modeOk = false;
        const int mode = user.value(WindowKeys::kPlayMode).toInt(&modeOk);
        g_nPlayMode = modeOk ? mode : 3;
        showOnePlayModeBtn(g_nPlayMode);
        if (g_nPlayMode != 0 && g_nPlayMode != 2 && g_nPlayMode != 3) {
            // In order without wrap has no button of its own: none shows.
            for (QToolButton *button : {m_pBtnModeSC, m_pBtnModeAC, m_pBtnModeR})
                button->hide();
        }
        setPlayModeActionCheckState(g_nPlayMode);
        m_pPlayModeWgt->setCheckedMode(g_nPlayMode);

        m_pEqWidget = new kvrEqWidget(this);
        m_pEqWidget->setObjectName(QStringLiteral("eqwidget"));

        m_pInstantSearch = new WgtInstantSearch;
        connect(g_phttpHandler, &httpRequestHandler::signalCommon1, m_pInstantSearch,
                &WgtInstantSearch::searchNetResponse);
        connect(m_pSearchEdit, &QLineEdit::editingFinished, m_pInstantSearch,
                &WgtInstantSearch::searchEditFinished);

        connect(this, &MainWindow::songPlayStoppedSignal, this, &MainWindow::addsongtoRecentlists);
        connect(this, &MainWindow::songPlayStoppedSignal, g_pSongPlayHandler,
                &songplayHandler::StartPlayNextSong);

        const auto registry = g_openNativeSettings(QStringLiteral("kvr"), QStringLiteral("vyoplayer"));
        m_bLrcVisible = registry->value(WindowRegistryKeys::kLrcVisible, true).toBool();
        if (m_bLrcVisible)
            m_pBtnLrc->setChecked(true);
        if (!g_pMiniWgt->restoreGeometry(registry->value(WindowRegistryKeys::kMiniGeometry).toByteArray()))
            g_pMiniWgt->setGeometry(20, 20, 300, 30);

        // Read on a thread of its own: the library at its bound takes a third of a second to read.
        m_pLocalLists->loadLocalListFileAside();

        g_pGedanSelect = new WgtGedanSelect(this);
        g_pInfoHint = new kvrLabelInfoHint(this);
    });
}

void MainWindow::runOnceAfterShow()
{
    // The drawer and the drive watcher are made below: until then the window is still being built.
    const BuildScope building(this);
    g_guarded("void __thiscall MainWindow::runOnceAfterShow(void)", g_exceptionNote, [&] {
        // Placed before anything can show a box: the boxes centre on the window.
        const QRect place = startGeometry(availableDesktop());
        move(place.topLeft());
        resize(place.size());

        if (!m_sStartFile.isEmpty()) {
            // From the event loop, once the window is built: adding the song waits for its file
            // in a nested loop, and that loop must not run inside the build, nor the build's
            // boxes inside it.
            QTimer::singleShot(0, this, [this] {
                if (!m_bQuitting)
                    m_pPlaylistAll->addSongstoList({m_sStartFile}, true, false, 0);
            });
        }
        MyWebView *home = m_webViews.value(0);
        MyWebView *topic = m_webViews.value(4);
        topic->setGeometry(home->geometry());
        dealwithAutoThing();

        m_pCentralWidgetMain->resize(m_pCentralWidget->size());
        m_pLrcPage->resize(m_pCentralWidget->size());
        m_pLrcPage->hide();

        m_pPlayPanel->resize(978, 68);
        m_pBoxLrc->lineRect();
        m_pPlayPanelHolder->resize(m_pPlayPanel->size());
        m_pPlayPanel->move(m_pPlayPanelHolder->mapTo(this, QPoint(0, 0)));
        m_pPlayPanel->setStyleSheet(QStringLiteral(
            "#playpanel{max-height:68px; min-height:68px;background-image:url(:/qss/debug/images/"
            "btnimage/tp/playerBg.png);background-repeat: repeat-x;}"));
        m_pPlayPanel->raise();
        placeFirstDesktopLyrics();

        m_pMainMenu->installEventFilter(this);
        m_pSearchEdit->installEventFilter(this);
        if (g_pMiniWgt && g_pMiniWgt->m_pMenu)
            g_pMiniWgt->m_pMenu->installEventFilter(this);

        m_pNavigateBar->requestXml();
        m_webViews.value(1)->load(QStringLiteral("about:Tabs"));

        g_pWebDrawer = new kvrDrawerWeb(m_pCentralWidgetMain);
        g_pWebDrawer->move(home->mapTo(m_pCentralWidgetMain, QPoint(0, 0)));
        g_pWebDrawer->resize(home->size());
        g_pWebDrawer->hide();
        connect(m_pTopBarStack, &QStackedWidget::currentChanged, g_pWebDrawer, &kvrDrawerWeb::closeMyself);

        // Drives come and go while the player runs.
        m_pVolumeWatcher = new VolumeWatcher(this);
        connect(m_pVolumeWatcher, &VolumeWatcher::volumesChanged, this, [this] {
            // Only a USB volume arriving or leaving is a device change; other mounts (network
            // shares, loop devices) do not move the user to another page.
            const QStringList roots = usbVolumeRoots();
            if (roots != m_slUsbRoots)
                usbChaRuBaChu(roots.size() > m_slUsbRoots.size() ? 1 : 0);
        });
    });
}

bool MainWindow::event(QEvent *event)
{
    // After the first paint has reached the screen, not inside it.
    if (event->type() == QEvent::Paint && !m_bWebSideQueued) {
        m_bWebSideQueued = true;
        QTimer::singleShot(0, this, &MainWindow::startWebSide);
    }
    return QWidget::event(event);
}

void MainWindow::startWebSide()
{
    if (m_bWebSideStarted)
        return;
    m_bWebSideStarted = true;
    qCInfo(lcApp) << "web side starting";
    // Each page loads what it was asked for meanwhile (the home page, the charts' placeholder,
    // the first radio channel), in the order the pages were made.
    MyWebView::releaseEngines();
    if (!m_bAdDialogMade)
        makeAdDialog();
}

void MainWindow::loadWebFirstTime(int index)
{
    const QObject *source = sender();
    if (source == m_pWebStack) {
        MyWebView *view = m_webViews.value(index);
        if (!view)
            return;
        if (index <= 3) {
            // Returning to one of these tabs after browsing inside it goes back to its start page.
            if (view->url().toString() != view->m_sUrl)
                view->load(view->m_sUrl);
        } else if (index == 4 && !view->url().isValid()) {
            view->load(view->m_sUrl);
        }
    } else if (source == m_pRadioStack) {
        qCDebug(lcApp) << "radio page" << index;
        // The stack holds the pages of the channels opened so far, in the order they were opened.
        auto *view = qobject_cast<MyWebView *>(m_pRadioStack->widget(index));
        if (view && !view->url().isValid())
            view->load(view->m_sUrl);
    }
}

void MainWindow::dealwithNavigateInited()
{
    if (MyWebView *topic = m_webViews.value(4))
        topic->resize(topic->width(), 540);
    if (g_pWebDrawer && !m_webViews.isEmpty())
        g_pWebDrawer->resize(m_webViews.first()->size());
}

void MainWindow::setRadioChannels(const QList<FmChannelInfo> &channels)
{
    // Removing the old pages must not load anything: the stack would report each removal as a
    // change of page while the channel list still names the removed pages.
    {
        const QSignalBlocker blockStack(m_pRadioStack);
        for (FmChannelEntry &entry : m_fmChannels) {
            if (entry.button) {
                m_pFmGroup->removeButton(entry.button);
                delete entry.button;
            }
            if (entry.webView) {
                m_pRadioStack->removeWidget(entry.webView);
                delete entry.webView;
            }
        }
        m_fmChannels.clear();
    }
    delete m_pRadioBar->layout();
    auto *row = new QHBoxLayout(m_pRadioBar);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(200);

    int refused = 0;
    for (const FmChannelInfo &channel : channels) {
        // A channel's page is a page of the service, as every page that gets the bridge: an
        // address of another host or of a local file is never loaded.
        if (!MyWebView::isServicePage(QUrl(channel.url)) || m_fmChannels.size() == kMaxRadioChannels) {
            ++refused;
            continue;
        }
        FmChannelEntry entry;
        entry.name = channel.name;
        entry.url = channel.url;
        auto *button = new QToolButton(m_pRadioBar);
        button->setObjectName(QStringLiteral("top_tbRadioChannel"));
        button->setText(g_actionText(entry.name));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        m_pFmGroup->addButton(button, int(m_fmChannels.size()));
        row->addWidget(button);
        entry.button = button;
        m_fmChannels << entry;
    }
    row->addStretch();
    if (!m_fmChannels.isEmpty()) {
        m_fmChannels.first().button->setChecked(true);
        // The first page added becomes the current one, which loads it; the others are made
        // when their button is first clicked.
        radioChannelView(0);
    }
    qCInfo(lcApp) << "radio channels:" << m_fmChannels.size() << "left out:" << refused;
}

MyWebView *MainWindow::radioChannelView(int index)
{
    FmChannelEntry &entry = m_fmChannels[index];
    if (!entry.webView) {
        auto *view = new MyWebView(nullptr, false);
        view->m_sUrl = entry.url;
        routeLinksOf(view);
        entry.webView = view;
        m_pRadioStack->addWidget(view);
    }
    return entry.webView;
}

void MainWindow::onFmButtonGroupClicked(int i)
{
    if (i >= 0 && i < m_fmChannels.size())
        m_pRadioStack->setCurrentWidget(radioChannelView(i));
}

void MainWindow::setDirPath()
{
    g_guarded("void __thiscall MainWindow::setDirPath(void)", g_exceptionNote, [&] {
        // The Linux counterparts of the drives to choose from: the user's home, then the data
        // volumes mounted for the user (removable media and the usual mount folders). System
        // mount points such as "/" are never a place for songs, even for root.
        QList<FolderVolume> volumes;
        const QString home = QDir::homePath();
        const QStorageInfo homeVolume(home);
        const QFileInfo homeInfo(home);
        volumes.append({home, homeVolume.isValid() ? homeVolume.bytesAvailable() : -1, homeInfo.isWritable(),
                        homeInfo.ownerId() == ::getuid()});
        static const QStringList dataRoots = {QStringLiteral("/media/"), QStringLiteral("/mnt/"),
                                              QStringLiteral("/run/media/")};
        for (const MountedVolume &mounted : g_mountedVolumes()) {
            const bool dataVolume =
                mounted.usb || std::any_of(dataRoots.begin(), dataRoots.end(), [&](const QString &root) {
                    return mounted.rootPath.startsWith(root);
                });
            if (dataVolume)
                volumes.append({mounted.rootPath, mounted.bytesFree, mounted.writable, mounted.userOwned});
        }
        QString fallback = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        if (fallback.isEmpty() || !QFileInfo(fallback).isDir())
            fallback = home;
        g_setDirPathDefaults(g_userIniPath(), volumes, fallback);
    });
}

void MainWindow::loadLrcOffset()
{
    MyIni user(nullptr, g_userIniPath());
    if (!user.value(LrcStyleKeys::kOffsetCopy).isEmpty())
        return;
    // The desktop lyrics start just above the bottom of the desktop.
    m_bFirstLrcOffset = true;
    const QString offset = QString::number(availableDesktop().height() - 60);
    user.setValue(LrcStyleKeys::kOffset, offset);
    user.setValue(LrcStyleKeys::kOffsetCopy, offset);
}
