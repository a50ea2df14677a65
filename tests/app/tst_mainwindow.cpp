// The main window built in-process against the fake web service, under Xvfb: its frame, the
// page switching, the background rule, the window's place, the count badge, the radio channels,
// the start-up reports and the log upload, a second start's text, drives that come and go, and
// the offline report at quit. Saves screenshots into <build>/screenshots.

#include "FakeBulkAnswers.h"
#include "FakeServiceHosts.h"
#include "FrameSong.h"
#include "HangBound.h"
#include "MainWindowHarness.h"
#include "MessageBoxWatcher.h"
#include "MountTable.h"
#include "NonRegularFiles.h"
#include "PlaybackTestSupport.h"
#include "WindowManager.h"
#include "app/miniWgt.h"
#include "device/EachUsbForm.h"
#include "device/SheBeiForm.h"
#include "device/SheBeiItemModel.h"
#include "device/UsbDialog.h"
#include "device/UsbSelectForm.h"
#include "library/WgtGedanSelect.h"
#include "library/WgtLocalLists.h"
#include "online/MyWebView.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/WgtPlaylistChart.h"
#include "playlists/WgtPlaylistRecent.h"
#include "playlists/downloadWgt.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/core/MyIni.h"
#include "services/net/HttpObject.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/songplayHandler.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/ShellGlobals.h"
#include "shell/SliderClick.h"
#include "shell/kvrLabelInfoHint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <memory>

extern kvrLabelInfoHint *g_pInfoHint;

class tst_MainWindow : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    QTemporaryDir &m_dir = m_h.dir;
    std::unique_ptr<MainWindow> &m_window = m_h.window;
    QString m_mounts;
    QString m_stick;
    QString m_secondStick;
    QString m_yesterdayLog;
    WindowManager m_manager;

    // The stick on /dev/sdz1 and, with withSecond, another one on /dev/sdy1.
    void writeMounts(bool withStick, bool withSecond = false)
    {
        QByteArray lines("proc /proc proc rw 0 0\n");
        if (withStick)
            lines += "/dev/sdz1 " + m_stick.toUtf8() + " vfat rw 0 0\n";
        if (withSecond)
            lines += "/dev/sdy1 " + m_secondStick.toUtf8() + " vfat rw 0 0\n";
        QVERIFY(g_replaceMountTable(m_mounts, lines));
    }

    // Pulls the stick, and waits for the device section to go with it.
    void pullStick()
    {
        writeMounts(false);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isVisible(), kHangMs);
    }

    // Plugs the stick in and opens its transfer page from its tile in the device section.
    void openTransferPage(QPointer<SheBeiForm> &page)
    {
        writeMounts(true);
        auto *deviceButton = m_h.child<QToolButton>("LeftBtnWoDeSheBei");
        QTRY_VERIFY_WITH_TIMEOUT(deviceButton->isVisible(), kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().usbDialog(), kHangMs);
        m_h.access().usbDialog()->close();
        QTest::mouseClick(deviceButton, Qt::LeftButton);
        UsbSelectForm *chooser = m_h.access().usbSelectForm();
        QTRY_COMPARE_WITH_TIMEOUT(chooser->usbListFrom().size(), 1, kHangMs);
        QTest::mouseClick(
            chooser->usbListFrom().at(0)->findChild<QToolButton *>(QStringLiteral("toolButton")),
            Qt::LeftButton);
        QStackedWidget *stack = m_h.access().deviceStack();
        QCOMPARE(stack->count(), 2);
        page = qobject_cast<SheBeiForm *>(stack->currentWidget());
        QVERIFY(page);
    }

    QList<FakeRequest> requestsTo(const QString &path) const
    {
        return m_fake.requestsTo(FakeHost::Service, path);
    }

    QList<FakeRequest> postsWith(const QByteArray &part) const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
            if (request.method == "POST" && request.body.contains(part))
                found << request;
        }
        return found;
    }

    // The request targets (path and query) the service saw for path.
    QStringList targetsOf(const QString &path) const
    {
        QStringList targets;
        for (const FakeRequest &request : requestsTo(path))
            targets << QString::fromUtf8(request.target);
        return targets;
    }

    static QStringList entryTexts(const QMenu *menu)
    {
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
    static QAction *entryOf(const QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    // The pointer comes to rest on the entry. A menu takes no motion for a hover until the pointer
    // has moved away from where the menu opened (and ignores the first motions), so the pointer
    // keeps moving a pixel to and fro over the entry until the menu has taken it. The motions go
    // to the menu's own window: a widget's mouseMove warps the X server's pointer, whose events
    // come whenever the loaded server sends them, and a late one from elsewhere clears the entry.
    // With `closed`, a menu that closes before the entry is hovered is told there rather than failed.
    static void hover(QMenu *menu, const QString &text, bool *closed = nullptr)
    {
        QAction *action = entryOf(menu, text);
        QVERIFY2(action, qPrintable(text));
        QVERIFY(menu->windowHandle());
        int step = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (!menu->isVisible())
                             return true;
                         QTest::mouseMove(menu->windowHandle(),
                                          menu->actionGeometry(action).center() + QPoint(step++ % 2, 0));
                         return menu->activeAction() == action;
                     },
                     kHangMs),
                 qPrintable(text));
        if (closed) {
            *closed = !menu->isVisible();
            return;
        }
        QVERIFY2(menu->isVisible(),
                 qPrintable(QStringLiteral("the menu closed before %1 was hovered").arg(text)));
    }
    // Puts the X server's pointer where none of the program's windows is, and waits until every
    // window has seen it go: no real pointer event can then reach an open menu.
    static void parkPointer()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto covered = [](const QPoint &at) {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(), [&at](const QWidget *window) {
                return window->isVisible() && window->frameGeometry().contains(at);
            });
        };
        const QList<QPoint> corners{screen.bottomRight(), screen.bottomLeft(), screen.topRight(),
                                    screen.topLeft()};
        const auto free = std::find_if_not(corners.begin(), corners.end(), covered);
        QVERIFY2(free != corners.end(), "no screen corner is free of the program's windows");
        const QPoint spot = *free;
        QCursor::setPos(spot);
        QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), spot, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                const QWidgetList windows = QApplication::topLevelWidgets();
                return std::none_of(windows.begin(), windows.end(), [](const QWidget *window) {
                    return window->isVisible() && window->underMouse();
                });
            }(),
            kHangMs);
    }

    // The entries of the main menu that have a hover icon, with their normal and hover icons.
    struct HoverIcons
    {
        QAction *action;
        QString normal;
        QString hover;
    };
    QList<HoverIcons> hoverIconEntries() const
    {
        const QString mu = QStringLiteral(":/qss/debug/images/btnimage/mu/");
        return {{m_h.access().loginAction(), mu + "icon_people1.png", mu + "icon_people2.png"},
                {m_h.access().configAction(), mu + "icon_set1.png", mu + "icon_set2.png"},
                {m_h.access().shutdownAction(), QStringLiteral(":/rs/dingSHi_1.png"),
                 QStringLiteral(":/rs/dingSHi_2.png")},
                {m_window->quitAction(), mu + "icon_quit1.png", mu + "icon_quit2.png"}};
    }
    static QImage iconImage(const QIcon &icon) { return icon.pixmap(QSize(24, 24)).toImage(); }
    // "text: normal", "text: hover" or "text: other" for each of those entries.
    QStringList hoverIconStates() const
    {
        QStringList states;
        for (const HoverIcons &entry : hoverIconEntries()) {
            const QImage shown = iconImage(entry.action->icon());
            const QString state = shown == iconImage(QIcon(entry.normal))  ? QStringLiteral("normal")
                                  : shown == iconImage(QIcon(entry.hover)) ? QStringLiteral("hover")
                                                                           : QStringLiteral("other");
            states << entry.action->text() + QStringLiteral(": ") + state;
        }
        return states;
    }
    QStringList expectedIconStates(const QString &lit) const
    {
        QStringList states;
        for (const HoverIcons &entry : hoverIconEntries()) {
            // The pictures differ, or the states could not be told apart.
            if (iconImage(QIcon(entry.normal)) == iconImage(QIcon(entry.hover)))
                return {QStringLiteral("indistinguishable: ") + entry.normal};
            const QString text = entry.action->text();
            states << text + (text == lit ? QStringLiteral(": hover") : QStringLiteral(": normal"));
        }
        return states;
    }

    // Records the mouse presses its watched buttons receive, as "name (x,y)".
    class PressRecorder : public QObject
    {
    public:
        QStringList seen;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::MouseButtonPress) {
                const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
                seen << QStringLiteral("%1 (%2,%3)").arg(watched->objectName()).arg(at.x()).arg(at.y());
            }
            return false;
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());

        // A USB stick the drive scan can find: a fake mount table and a fake sysfs.
        const QString sys = m_dir.filePath(QStringLiteral("sys"));
        QVERIFY(QDir().mkpath(sys + QStringLiteral("/class/block")));
        for (const QString &name : {QStringLiteral("sdz"), QStringLiteral("sdy")}) {
            const QString disk =
                QStringLiteral("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/"
                               "6:0:0:0/block/") +
                name;
            const QString partition = name + QLatin1Char('1');
            QVERIFY(QDir().mkpath(sys + QLatin1Char('/') + disk + QLatin1Char('/') + partition));
            QVERIFY(QFile::link(QStringLiteral("../../") + disk + QLatin1Char('/') + partition,
                                sys + QStringLiteral("/class/block/") + partition));
        }
        m_stick = m_dir.filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(m_stick));
        m_secondStick = m_dir.filePath(QStringLiteral("stick2"));
        QVERIFY(QDir().mkpath(m_secondStick));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("table"))));
        m_mounts = m_dir.filePath(QStringLiteral("table/mounts"));
        writeMounts(false);
        qputenv("KVR_SYSFS_ROOT", sys.toUtf8());
        qputenv("KVR_MOUNTS_FILE", m_mounts.toUtf8());

        // Yesterday's log waits to be uploaded; an older one was uploaded already.
        m_yesterdayLog = g_sLogDir + QLatin1Char('/') +
                         QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd")) +
                         QStringLiteral(".log");
        MyIni(nullptr, m_yesterdayLog).setValue(QStringLiteral("SubmitYN"), QStringLiteral("0"));
        MyIni(nullptr, m_yesterdayLog).setValue(QStringLiteral("OpenStr1"), QStringLiteral("a=b&c"));
        MyIni(nullptr, g_sLogDir + QStringLiteral("/20200101.log"))
            .setValue(QStringLiteral("SubmitYN"), QStringLiteral("1"));

        // The external-address lookup is sent elsewhere: the report does not follow.
        m_fake.setFault(FakeHost::Service, QStringLiteral("/client/ip.ashx"),
                        FakeFault::redirect("${image}/client/ip.ashx"));
        QVERIFY(m_h.makeWindow());
    }

    void cleanupTestCase()
    {
        if (!m_window)
            return;
        m_fake.clearRequests();
        m_window->freeMem();
        // The offline report went out and was answered before the window let go.
        QCOMPARE(postsWith("type=online&live=0").size(), 1);
        m_window.reset();
        // The windows the main window made go with it; the song-list holder clears its global.
        QVERIFY2(!g_pGedanSelect, "the song-list holder outlived the main window");
    }

    void frameLayout()
    {
        QCOMPARE(m_window->size(), QSize(980, 716));
        for (const char *name : {"mainCentralWidget",
                                 "mainCentralWidgetMain",
                                 "left_widget",
                                 "labelUserImage",
                                 "mainm_swPlaylist",
                                 "mainm_wWeb",
                                 "webm_swWebView",
                                 "mainm_swFav",
                                 "webradiom_swWebViewRadio",
                                 "mainm_swLocal",
                                 "top_wTopBtnsPlaylist",
                                 "topm_wTopBtnsWeb",
                                 "topm_wTopBtnsFav",
                                 "top_wTopBtnsRadio",
                                 "topm_wTopBtnsLocal",
                                 "mSheBeiBeiJingTiao",
                                 "playpanel",
                                 "volumeslider",
                                 "RightSearchEdt",
                                 "WgtNavigateBar"}) {
            // The slider has no parent: the volume pop-up carries it.
            if (qstrcmp(name, "volumeslider") == 0)
                continue;
            QVERIFY2(m_h.child<QWidget>(name), name);
        }
        QVERIFY(m_h.access().volumeSlider());
        QCOMPARE(m_h.access().volumeSlider()->objectName(), QStringLiteral("volumeslider"));
        QVERIFY(!m_h.child<QWidget>("mainCentralWidgetLrc")->isVisible());
        QVERIFY(!m_h.child<QWidget>("LeftBtnWoDeSheBei")->isVisible());
        QCOMPARE(m_h.access().contentStack()->currentIndex(), 1);
        QCOMPARE(m_h.child<QStackedWidget>("top_swTopBars")->currentIndex(), 1);
        // The play panel floats over its place in the grid.
        QCOMPARE(m_h.child<QWidget>("playpanel")->size(), QSize(978, 68));
        QCOMPARE(m_h.child<QWidget>("playpanel")->pos(),
                 m_h.access().playPanelHolder()->mapTo(m_window.get(), QPoint(0, 0)));
    }

    // Before any song has played, both album pictures show the default picture.
    void albumPicturesStartWithTheDefault()
    {
        const QImage picture(g_sAppDir + QStringLiteral("/images/DefaultArtistrImg.png"));
        QVERIFY(!picture.isNull());
        const auto scaled = [&picture](int side) {
            return QPixmap::fromImage(
                       picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                .toImage();
        };
        QCOMPARE(g_pUIRelated->m_pLabelAlbumPic->pixmap().toImage(), scaled(50));
        QCOMPARE(g_pUIRelated->m_pLabelMiniAlbumPic->pixmap().toImage(), scaled(70));
    }

    void songListHolderIsAHiddenWindow()
    {
        // Owned by the main window, yet a window of its own that is never shown: nothing of it
        // appears inside the main window.
        QVERIFY(g_pGedanSelect);
        QCOMPARE(g_pGedanSelect->parentWidget(), m_window.get());
        QVERIFY(g_pGedanSelect->isWindow());
        QVERIFY(!g_pGedanSelect->isVisible());
    }

    void homePageLoadsAfterShow()
    {
        MyWebView *home = m_h.access().webViews().first();
        QTRY_VERIFY_WITH_TIMEOUT(!requestsTo(QStringLiteral("/index.html")).isEmpty(), kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(home->url().toString().endsWith(QLatin1String("/index.html")), kHangMs);
        // The other pages wait for their tab.
        QVERIFY(requestsTo(QStringLiteral("/geshou.html")).isEmpty());
        QVERIFY(requestsTo(QStringLiteral("/zhuanti.html")).isEmpty());
    }

    void leftNavigationSwitchesBothStacks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("index");
        QTest::newRow("play lists") << "left_tbPlaylist" << 0;
        QTest::newRow("radio is third but page 3") << "left_tbRadio" << 3;
        QTest::newRow("favourites is fourth but page 2") << "left_tbFav" << 2;
        QTest::newRow("local") << "left_tbLocal" << 4;
        QTest::newRow("web") << "left_tbWeb" << 1;
    }
    void leftNavigationSwitchesBothStacks()
    {
        QFETCH(QString, button);
        QFETCH(int, index);
        auto *tool = m_window->findChild<QToolButton *>(button);
        QVERIFY(tool);
        QTest::mouseClick(tool, Qt::LeftButton);
        QCOMPARE(m_h.access().contentStack()->currentIndex(), index);
        QCOMPARE(m_h.child<QStackedWidget>("top_swTopBars")->currentIndex(), index);
        QVERIFY(tool->isChecked());
    }

    void localButtonShowsAlbumsAndHidesBadge()
    {
        m_h.access().newSongsBadge()->show();
        QTest::mouseClick(m_h.child<QToolButton>("left_tbLocal"), Qt::LeftButton);
        QVERIFY(!m_h.access().newSongsBadge()->isVisible());
        QCOMPARE(m_h.child<QStackedWidget>("mainm_swLocal")->currentIndex(), 1);
        QVERIFY(m_h.child<QLabel>("topm_labelLocalAlbumCount")->isVisible());
        QVERIFY(!m_h.access().localDirCount()->isVisible());
        // The new-downloads dot goes when the downloads are opened.
        m_window->showDownloadBadges();
        QVERIFY(m_h.access().newDownloadsDot()->isVisible());
        QTest::mouseClick(m_h.child<WgtLocalLists>("mainm_wLocalLists")->downloadsTabButton(),
                          Qt::LeftButton);
        QVERIFY(!m_h.access().newDownloadsDot()->isVisible());
        QCOMPARE(m_h.child<WgtLocalLists>("mainm_wLocalLists")->stack()->currentIndex(),
                 int(WgtLocalLists::DownloadPage));
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
    }

    void webTabReturnsToItsStartPage()
    {
        QTest::mouseClick(m_h.access().webTabs()->button(2), Qt::LeftButton);
        MyWebView *singers = m_h.access().webViews().at(2);
        QTRY_VERIFY_WITH_TIMEOUT(singers->url().toString().endsWith(QLatin1String("/geshou.html")), kHangMs);
        QTest::mouseClick(m_h.access().webTabs()->button(4), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/zhuanti.html")).size(), 1, kHangMs);
        // The topic page loads only the first time it is shown.
        QTest::mouseClick(m_h.access().webTabs()->button(0), Qt::LeftButton);
        QTest::mouseClick(m_h.access().webTabs()->button(4), Qt::LeftButton);
        QTest::qWait(300); // a short look for a second load that should never start
        QCOMPARE(requestsTo(QStringLiteral("/zhuanti.html")).size(), 1);
        QTest::mouseClick(m_h.access().webTabs()->button(0), Qt::LeftButton);
    }

    void webTabGoesHomeOnASecondClick_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("goesHome");
        QTest::newRow("首页") << 0 << "/index.html" << true;
        QTest::newRow("排行榜") << 1 << "/bang.html" << true;
        QTest::newRow("歌手") << 2 << "/geshou.html" << true;
        QTest::newRow("曲风") << 3 << "/fenlei.html" << true;
        QTest::newRow("专题 stays where it is") << 4 << "/zhuanti.html" << false;
    }
    void webTabGoesHomeOnASecondClick()
    {
        QFETCH(int, tab);
        QFETCH(QString, home);
        QFETCH(bool, goesHome);
        QAbstractButton *button = m_h.access().webTabs()->button(tab);
        MyWebView *view = m_h.access().webViews().at(tab);
        const QUrl homeUrl(m_fake.baseUrl(FakeHost::Service) + home);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), homeUrl, kHangMs);

        // A link inside the page took it elsewhere.
        const QUrl elsewhere(homeUrl.toString() + QStringLiteral("?from=link"));
        view->load(elsewhere.toString());
        QTRY_VERIFY_WITH_TIMEOUT(!targetsOf(home).filter(QStringLiteral("from=link")).isEmpty(), kHangMs);
        // The service has the request before the view has the page: on a loaded machine that takes a
        // while longer.
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), elsewhere, kHangMs);
        const int homeLoads = targetsOf(home).count(home);

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_h.child<QStackedWidget>("webm_swWebView")->currentIndex(), tab);
        if (goesHome) {
            QCOMPARE(view->url(), homeUrl);
            QTRY_COMPARE_WITH_TIMEOUT(targetsOf(home).count(home), homeLoads + 1, kHangMs);
        } else {
            QCOMPARE(view->url(), elsewhere);
        }
        QTest::mouseClick(m_h.access().webTabs()->button(0), Qt::LeftButton);
    }

    void mainMenuEntriesAndHoverIcons_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries"); // "-" a separator
        QTest::addColumn<QStringList>("hovers");
        QTest::addColumn<QString>("lit"); // the entry that shows its hover icon after the hovers

        const QStringList main{"登录",     "-",        "添加歌曲",     "循环模式",   "-",   "换肤",
                               "迷你模式", "总在最前", "显示桌面歌词", "显示均衡器", "-",   "设置中心",
                               "-",        "定时关机", "关于...",      "在线升级",   "退出"};
        const QStringList add{"添加本地歌曲...", "添加本地歌曲文件夹..."};
        const QStringList mini{"总在最前", "播放模式", "退出"};
        QTest::newRow("main: quit") << "main" << main << QStringList{"退出"} << "退出";
        QTest::newRow("main: settings, then the timer")
            << "main" << main << QStringList{"设置中心", "定时关机"} << "定时关机";
        QTest::newRow("main: the account, then an entry without a hover icon")
            << "main" << main << QStringList{"登录", "换肤"} << "";
        QTest::newRow("main: the add-songs submenu")
            << "添加歌曲" << add << QStringList{"添加本地歌曲..."} << "";
        QTest::newRow("mini: quit") << "mini" << mini << QStringList{"退出"} << "退出";
        QTest::newRow("mini: quit, then stay on top")
            << "mini" << mini << QStringList{"退出", "总在最前"} << "";
    }
    void mainMenuEntriesAndHoverIcons()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, hovers);
        QFETCH(QString, lit);

        // A web page whose load lands takes the focus, and a popup menu that loses it closes: the
        // loads the tab tests started end before a menu opens.
        const QList<QWebEngineView *> views = m_window->findChildren<QWebEngineView *>();
        for (QWebEngineView *view : views)
            QTRY_VERIFY_WITH_TIMEOUT(!view->page()->isLoading(), kHangMs);
        QMenu *top = menu == QLatin1String("mini") ? g_pMiniWgt->m_pMenu : m_h.child<QMenu>("mainMenu");
        parkPointer();
        if (QTest::currentTestFailed())
            return;
        top->popup(m_window->mapToGlobal(QPoint(600, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(top, kHangMs));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), top, kHangMs);
        QMenu *shown = top;
        if (menu == QStringLiteral("添加歌曲")) {
            shown = entryOf(top, menu)->menu();
            QVERIFY(shown);
            hover(top, menu);
            QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible(), kHangMs);
            QVERIFY(shown->isEnabled());
            // The play queue's own actions, so the menu and the page's button do the same thing.
            QCOMPARE(shown->actions(),
                     m_h.child<WgtPlaylistAll>("maing_wPlayList")->importMenu()->actions().mid(0, 2));
        }
        QCOMPARE(entryTexts(shown), entries);

        for (const QString &entry : std::as_const(hovers))
            hover(shown, entry);
        QCOMPARE(hoverIconStates(), expectedIconStates(lit));
        top->hide();
        QCOMPARE(hoverIconStates(), expectedIconStates(QString()));
    }

    // The equalizer window is reached through the main menu, opened with its button as a user
    // opens it; the same entry puts it away again.
    void equalizerFromTheMainMenu()
    {
        const QList<QWebEngineView *> views = m_window->findChildren<QWebEngineView *>();
        for (QWebEngineView *view : views)
            QTRY_VERIFY_WITH_TIMEOUT(!view->page()->isLoading(), kHangMs);
        QMenu *menu = m_h.child<QMenu>("mainMenu");
        auto *equalizer = m_h.child<QWidget>("eqwidget");
        auto *btnMain =
            m_h.child<QWidget>("mainTitleBar")->findChild<QToolButton *>(QStringLiteral("btnMain"));
        QVERIFY(!equalizer->isVisible());
        for (const bool shown : {true, false}) {
            // A popup closes at the X server's activation of another window: on a loaded server a
            // window of an earlier test can be activated late, while the menu is open. A menu
            // closed before its entry is hovered is opened again, twice at most.
            bool closed = true;
            for (int attempt = 0; closed && attempt < 3; ++attempt) {
                parkPointer();
                if (QTest::currentTestFailed())
                    return;
                closed = false;
                // The button runs the menu in a loop of its own: the entry is picked from inside it.
                QTimer::singleShot(0, menu, [menu, &closed] {
                    if (!QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; },
                                         kHangMs))
                        return;
                    QAction *entry = entryOf(menu, QStringLiteral("显示均衡器"));
                    if (!entry) {
                        menu->hide();
                        return;
                    }
                    hover(menu, entry->text(), &closed);
                    if (closed) {
                        qInfo("the menu closed before its entry was hovered: opened again");
                        return;
                    }
                    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                                      menu->actionGeometry(entry).center());
                });
                QTest::mouseClick(btnMain, Qt::LeftButton);
            }
            QVERIFY2(!closed, "the menu closed three times before its entry was hovered");
            QTRY_COMPARE_WITH_TIMEOUT(equalizer->isVisible(), shown, kHangMs);
            QVERIFY(!menu->isVisible());
            QCOMPARE(m_h.access().eqAction()->isChecked(), shown);
        }
    }

    void restoreRefreshPressesTheDownButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("web") << "left_tbWeb"
                             << "shown" << true;
        QTest::newRow("local") << "left_tbLocal"
                               << "shown" << true;
        QTest::newRow("radio") << "left_tbRadio"
                               << "shown" << true;
        QTest::newRow("play lists") << "left_tbPlaylist"
                                    << "shown" << true;
        QTest::newRow("favourites") << "left_tbFav"
                                    << "shown" << true;
        QTest::newRow("lyric page over the pages") << "left_tbWeb"
                                                   << "lyrics" << false;
        QTest::newRow("mini mode") << "left_tbFav"
                                   << "mini" << false;
        QTest::newRow("minimised, then restored") << "left_tbLocal"
                                                  << "minimised" << false;
    }
    void restoreRefreshPressesTheDownButton()
    {
        QFETCH(QString, button);
        QFETCH(QString, state);
        QFETCH(bool, pressed);
        auto *down = m_window->findChild<QToolButton *>(button);
        QVERIFY(down);
        QTest::mouseClick(down, Qt::LeftButton);
        QVERIFY(down->isChecked());
        PressRecorder presses;
        for (QAbstractButton *left : m_h.access().leftButtons()->buttons())
            left->installEventFilter(&presses);
        const QStringList pressOnDown{button + QStringLiteral(" (5,5)")};

        if (state == QLatin1String("lyrics"))
            m_window->toggleLRCBox(true);
        else if (state == QLatin1String("mini"))
            m_window->showMini();
        else if (state == QLatin1String("minimised"))
            m_window->showMinimized();
        m_h.access().restoreRefreshTimer()->start(60000);
        m_window->updatesth();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(presses.seen, pressed ? pressOnDown : QStringList());
        QVERIFY(!m_h.access().restoreRefreshTimer()->isActive());

        if (state == QLatin1String("lyrics")) {
            m_window->toggleLRCBox(false);
        } else if (state == QLatin1String("mini")) {
            m_window->minitoMainWnd();
        } else if (state == QLatin1String("minimised")) {
            // Back from the task bar, the restore timer refreshes the page once.
            m_window->showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kHangMs));
            QTRY_COMPARE_WITH_TIMEOUT(presses.seen, pressOnDown, kHangMs);
            QVERIFY(!m_h.access().restoreRefreshTimer()->isActive());
        }
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kHangMs));
        down->setDown(false);
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
    }

    void backgroundRule_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("expected");
        const QString skin = QStringLiteral(KVR_OUTPUT_DIR) + QStringLiteral("/images/bkimg/bg_mist.png");
        // The path is quoted: a folder with blanks or brackets would end an unquoted url().
        const QString rule = QStringLiteral(
            "#mainCentralWidget,#miniWgt{background-image:url(\"%1\");background-repeat:no-repeat;}");
        const QString fallback = rule.arg(QStringLiteral(":/qss/debug/images/btnimage/else/mainbk-text.png"));
        QTest::newRow("nothing stored") << QString() << QString() << fallback;
        QTest::newRow("existing picture") << skin << QString() << rule.arg(skin);
        QTest::newRow("moved picture found among the skins")
            << "/gone/bg_mist.png" << QString() << rule.arg(skin);
        QTest::newRow("moved picture unknown") << "/gone/nothing.png" << QString() << fallback;
        QTest::newRow("plain colour")
            << ""
            << "#336699"
            << "#mainCentralWidget,#miniWgt{background-image:url();background-color:#336699;}";
        QTest::newRow("empty picture, no colour") << ""
                                                  << "" << fallback;
    }
    void backgroundRule()
    {
        QFETCH(QString, image);
        QFETCH(QString, colour);
        QFETCH(QString, expected);
        {
            QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
            ini.remove(QStringLiteral("bk"));
            if (!image.isNull())
                ini.setValue(QStringLiteral("bk/bkimage"), image);
            if (!colour.isNull())
                ini.setValue(QStringLiteral("bk/bkclr"), colour);
        }
        QCOMPARE(m_window->backgroundStyleSheet(), expected);
    }

    void startGeometry_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("1366x728") << QRect(0, 0, 1366, 728) << QRect(193, 6, 980, 716);
        QTest::newRow("small desktop") << QRect(0, 0, 800, 560) << QRect(0, 0, 800, 560);
        QTest::newRow("task bar on top: the offset is not added")
            << QRect(0, 40, 1366, 728) << QRect(193, 6, 980, 716);
    }
    void startGeometry()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(MainWindow::startGeometry(available), expected);
    }

    void playlistBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("9") << 9 << "9" << 12;
        QTest::newRow("10") << 10 << "10" << 16;
        QTest::newRow("99") << 99 << "99" << 16;
        QTest::newRow("100") << 100 << "99+" << 20;
    }
    void playlistBadge()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(int, width);
        m_window->updateCountLabels(5, count);
        QCOMPARE(m_h.child<QLabel>("mainm_labelPlaylistBadge")->text(), text);
        QVERIFY(m_h.child<QLabel>("mainm_labelPlaylistBadge")
                    ->styleSheet()
                    .contains(QStringLiteral("min-width:%1px").arg(width)));
        QCOMPARE(m_h.child<QLineEdit>("topm_pLabelPlaylistAll")->text(),
                 QStringLiteral("共%1首歌曲").arg(count));
        // An unknown kind changes nothing.
        m_window->updateCountLabels(9, 1);
        QCOMPARE(m_h.child<QLabel>("mainm_labelPlaylistBadge")->text(), text);
    }

    // The counters beside the local and favourites tabs grow, shrink, empty and hide; the tabs
    // stay where they are, so the same spot always selects the same tab.
    void tabsStayInPlace_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QList<int>>("kinds");
        QTest::newRow("local") << "left_tbLocal"
                               << "topm_wTopBtnsLocal" << QList<int>{8, 4, 3};
        QTest::newRow("favourites") << "left_tbFav"
                                    << "topm_wTopBtnsFav" << QList<int>{2, 1};
    }
    void tabsStayInPlace()
    {
        QFETCH(QString, section);
        QFETCH(QString, bar);
        QFETCH(QList<int>, kinds);
        QTest::mouseClick(m_window->findChild<QToolButton *>(section), Qt::LeftButton);
        auto *tabBar = m_h.child<QWidget>(bar.toLatin1().constData());
        QVERIFY(tabBar && tabBar->isVisible());
        const QList<QToolButton *> tabs = tabBar->findChildren<QToolButton *>();
        QVERIFY(tabs.size() >= 3);
        const auto places = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QList<QRect> rects;
            for (QToolButton *tab : tabs)
                rects << QRect(tab->mapTo(tabBar, QPoint(0, 0)), tab->size());
            return rects;
        };
        const QList<QRect> start = places();
        QHash<QLabel *, QString> texts;
        for (QLabel *label : tabBar->findChildren<QLabel *>())
            texts.insert(label, label->text());
        const auto same = [&](const QString &when) {
            const QList<QRect> now = places();
            QVERIFY2(now == start, qPrintable(when));
        };
        for (QToolButton *tab : tabs) {
            QTest::mouseClick(tab, Qt::LeftButton);
            same(QStringLiteral("tab %1 chosen").arg(tab->text()));
            for (const int count : {0, 1, 10000}) {
                for (const int kind : kinds)
                    m_window->updateCountLabels(kind, count);
                // The section's last counter is written by its page.
                for (QLabel *label : tabBar->findChildren<QLabel *>())
                    if (label->objectName() == QLatin1String("topm_pLabelAllSong"))
                        label->setText(QStringLiteral("共%1首歌曲").arg(count));
                same(QStringLiteral("tab %1, %2 counted").arg(tab->text()).arg(count));
            }
            for (QLabel *label : tabBar->findChildren<QLabel *>())
                label->setText(QString());
            same(QStringLiteral("tab %1, counters empty").arg(tab->text()));
        }
        const QList<QLabel *> counters = tabBar->findChildren<QLabel *>();
        for (QLabel *label : counters)
            label->hide();
        same(QStringLiteral("counters hidden"));
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            it.key()->setText(it.value());
        QTest::mouseClick(tabs.first(), Qt::LeftButton);
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
    }

    void radioChannels()
    {
        // Three channels in the fixture: one button each, and the first one's page, loaded.
        QTRY_COMPARE_WITH_TIMEOUT(m_h.access().radioChannels().size(), 3, kHangMs);
        QCOMPARE(m_h.child<QStackedWidget>("webradiom_swWebViewRadio")->count(), 1);
        QCOMPARE(m_h.access().radioButtons()->buttons().size(), 3);
        QCOMPARE(m_h.access().radioChannels().first().button->text(), QStringLiteral("流行"));
        QVERIFY(m_h.access().radioChannels().first().button->isChecked());

        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/fm/1.html")).size(), 1, kHangMs);
        QVERIFY(requestsTo(QStringLiteral("/fm/2.html")).isEmpty());
        // A channel's page loads when its button is first clicked, and not again.
        QTest::mouseClick(m_h.child<QToolButton>("left_tbRadio"), Qt::LeftButton);
        // The row starts with 200 pixels of space, the buttons side by side after it.
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().radioChannels().first().button->isVisible(), kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_h.access().radioChannels().first().button->x(), 200, kHangMs);
        QCOMPARE(m_h.access().radioChannels().at(1).button->x(),
                 200 + m_h.access().radioChannels().first().button->width());
        QTest::mouseClick(m_h.access().radioChannels().at(1).button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/fm/2.html")).size(), 1, kHangMs);
        QTest::mouseClick(m_h.access().radioChannels().at(0).button, Qt::LeftButton);
        QTest::mouseClick(m_h.access().radioChannels().at(1).button, Qt::LeftButton);
        QTest::qWait(300); // a short look for a second load that should never start
        QCOMPARE(requestsTo(QStringLiteral("/fm/2.html")).size(), 1);
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);

        // A second channel list replaces the row.
        m_window->setRadioChannels(
            {{QStringLiteral("古典"), m_fake.baseUrl(FakeHost::Service) + QStringLiteral("/fm/9.html")}});
        QCOMPARE(m_h.access().radioChannels().size(), 1);
        QCOMPARE(m_h.child<QStackedWidget>("webradiom_swWebViewRadio")->count(), 1);
        QCOMPARE(m_h.access().radioButtons()->buttons().size(), 1);
    }

    // The service's channel list, longer than any row can show and with addresses that are no
    // pages of the service: only the service's pages become channels, as many as the row shows,
    // in the list's order, and a channel's page is made when the channel is first opened.
    void aHostileChannelList()
    {
        const QString service = m_fake.baseUrl(FakeHost::Service);
        const QByteArray list = fakebulk::channelList(
            service, 10000,
            {{QStringLiteral("本机"), QStringLiteral("file:///etc/hostname")},
             {QStringLiteral("外站"), m_fake.baseUrl(FakeHost::Files) + QStringLiteral("/fm/1.html")},
             {QStringLiteral("脚本"), QStringLiteral("javascript:alert(1)")},
             {QStringLiteral("别的端口"), QStringLiteral("http://127.0.0.1:1/fm/1.html")}});
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apihandler.ashx?t=GetFMClass"),
                         FakeAnswer::xml(list));
        m_h.access().presence()->get(g_endpoints().fmClasses, ACTION_GET_FM_INFO_LIST, 0, {});

        QList<FmChannelEntry> &shown = m_h.access().radioChannels();
        QTRY_COMPARE_WITH_TIMEOUT(shown.value(0).name, QStringLiteral("1"), kHangMs);
        QCOMPARE(shown.size(), MainWindow::kMaxRadioChannels);
        QCOMPARE(m_h.access().radioButtons()->buttons().size(), MainWindow::kMaxRadioChannels);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i).url, service + QStringLiteral("/fm/many/%1.html").arg(i + 1));
        auto *stack = m_h.child<QStackedWidget>("webradiom_swWebViewRadio");
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->currentWidget(), shown.first().webView.data());
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(!shown.at(i).webView);
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/fm/many/1.html")).size(), 1, kHangMs);

        QTest::mouseClick(m_h.child<QToolButton>("left_tbRadio"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown.at(4).button->isVisible(), kHangMs);
        QTest::mouseClick(shown.at(4).button, Qt::LeftButton);
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->currentWidget(), shown.at(4).webView.data());
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/fm/many/5.html")).size(), 1, kHangMs);
        // Back to the first channel: its page is the one made at first, not loaded again.
        QTest::mouseClick(shown.at(0).button, Qt::LeftButton);
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->currentWidget(), shown.at(0).webView.data());
        QVERIFY(m_fake.requestsTo(FakeHost::Files, QStringLiteral("/fm/1.html")).isEmpty());
        QCOMPARE(requestsTo(QStringLiteral("/fm/many/1.html")).size(), 1);
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
    }

    void startupReportsAndLogUpload()
    {
        QVERIFY(!requestsTo(QStringLiteral("/do/apiHandler.ashx")).isEmpty()); // the play-state query
        QTRY_VERIFY_WITH_TIMEOUT(!requestsTo(QStringLiteral("/client/ip.ashx")).isEmpty(), kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(postsWith("&live=1").size(), 1, kHangMs);
        // The start's report follows the lookup's answer, which was a redirect not followed.
        QCOMPARE(m_fake.requestsTo(FakeHost::Image, QStringLiteral("/client/ip.ashx")).size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(postsWith("type=log").size(), 1, kHangMs);
        const FakeRequest upload = postsWith("type=log").first();
        const QString name = QFileInfo(m_yesterdayLog).fileName();
        QVERIFY(upload.body.contains("fileName=" + name.toUtf8()));
        // The log's own "=" and "&" are percent-encoded, so the form keeps its shape.
        QVERIFY(upload.body.contains("a%3Db%26c"));
        QTRY_COMPARE_WITH_TIMEOUT(MyIni(nullptr, m_yesterdayLog).value(QStringLiteral("SubmitYN")),
                                  QStringLiteral("1"), kHangMs);
        // Today's start was recorded in the day log.
        const QString today = g_sLogDir + QLatin1Char('/') +
                              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                              QStringLiteral(".log");
        const QSettings todayLog(today, QSettings::IniFormat);
        bool openStr = false;
        for (const QString &key : todayLog.allKeys())
            openStr = openStr || key.startsWith(QLatin1String("OpenStr"));
        QVERIFY(openStr);
    }

    // The title bar's online count is the service's answer: a number shows as "<n>人", in plain
    // text; markup and a megabyte of text are no count and leave the label as it was.
    void onlineCountIsANumber_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown"); // empty: the count shown before stays
        QTest::newRow("count") << QByteArray("123456") << QStringLiteral("123456人");
        QTest::newRow("count and line end") << QByteArray("98765\r\n") << QStringLiteral("98765人");
        QTest::newRow("markup") << QByteArray("<img src=\"file:///etc/passwd\">") << QString();
        QTest::newRow("number in markup") << QByteArray("<b>12</b>") << QString();
        QTest::newRow("1 MB of digits") << QByteArray(1024 * 1024, '7') << QString();
    }
    void onlineCountIsANumber()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        auto *label = m_h.window->findChild<QLabel *>(QStringLiteral("g_labelCurUserCount"));
        QVERIFY(label);
        const QString shownBefore = label->text();
        const QString path = QStringLiteral("/do/apihandler.ashx?t=OnlineCount");
        m_fake.setAnswer(FakeHost::Service, path, FakeAnswer::bytes(answer, "text/plain;charset=utf-8"));
        // The client logs the answer once it has handed it to the window.
        static std::atomic<int> handled{0};
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (message.contains(QLatin1String("onlinecount response")))
                    ++handled;
                if (previous)
                    previous(type, context, message);
            });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        const int before = handled;
        g_phttpHandler->startHttpRequest(QUrl(g_endpoints().onlineCount), HTTPREQUEST_TYPE_ONLINECOUNT, 0);
        QTRY_VERIFY_WITH_TIMEOUT(handled > before, kHangMs);
        QCOMPARE(label->text(), shown.isEmpty() ? shownBefore : shown);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void secondStartTextReachesTheQueue()
    {
        WgtPlaylistAll *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        QSignalSpy added(queue, &WgtPlaylistAll::songsAdded);
        m_window->dealWithSecondStart(QStringLiteral("kvr"));
        QCOMPARE(added.size(), 0);
        const QString song = QStringLiteral("/音乐/第二次.mp3");
        m_window->dealWithSecondStart(song);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().at(0).toStringList(), QStringList{song});
        QVERIFY(added.first().at(1).toBool());
        // It plays from the top of the queue.
        QCOMPARE(g_songInfo(queue->model()->item(0))->filePath, song);
        QCOMPARE(g_pSongPlayHandler->m_curSong.title, QStringLiteral("第二次"));
    }

    // A song handed over by a second start that cannot be read is told as any song that fails to
    // play is; in "repeat one" nothing else plays after it, so the toast is its own.
    void aHandedOverSongThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a missing file") << QString();
        QTest::newRow("a FIFO") << QStringLiteral("a FIFO");
        QTest::newRow("a folder") << QStringLiteral("a folder");
    }
    void aHandedOverSongThatCannotBeRead()
    {
        QFETCH(QString, kind);
        const QString song =
            m_dir.filePath(QStringLiteral("交出 - 读不了%1.mp3").arg(QTest::currentDataTag()));
        if (!kind.isEmpty())
            QCOMPARE(nonregular::make(kind, song), QString());
        const int mode = g_nPlayMode;
        g_nPlayMode = 0;
        const auto restore = qScopeGuard([mode] { g_nPlayMode = mode; });
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
        WgtPlaylistAll *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        QSignalSpy added(queue, &WgtPlaylistAll::songsAdded);
        m_window->dealWithSecondStart(song);
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, kHangMs);
        QCOMPARE(g_songInfo(queue->model()->item(0))->filePath, song);
        const QString told = QStringLiteral("无法播放 交出 - 读不了%1").arg(QTest::currentDataTag());
        QTRY_COMPARE_WITH_TIMEOUT(g_pInfoHint->hintText(), told, kHangMs);
        QCOMPARE(g_hStream, 0u);
    }

    void aSongThatEndsIsRecorded()
    {
        // Quick and silent: the device plays ten times faster than real time.
        const QString song = m_dir.filePath(QStringLiteral("歌手 - 听完.mp3"));
        QVERIFY(makeToneMp3(song, 0.4));
        WgtPlaylistAll *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        WgtPlaylistRecent *recent = m_h.child<WgtPlaylistRecent>("mainm_wPlaylistRecent");
        WgtPlaylistChart *chart = m_h.child<WgtPlaylistChart>("mainm_wPlaylistChart");
        const int mode = g_nPlayMode;
        g_nPlayMode = 1; // in order: after the last row the queue stops
        queue->addSongstoList({song}, true, false, 0);
        QCOMPARE(m_h.child<QLabel>("mainm_labelPlaylistBadge")->text(), QString::number(queue->rowCount()));
        QTRY_COMPARE_WITH_TIMEOUT(recent->rowCount(), 1, kHangMs);
        QCOMPARE(g_songInfo(recent->model()->item(0))->filePath, song);
        QCOMPARE(chart->rowCount(), 1);
        QCOMPARE(g_songInfo(chart->model()->item(0))->count, 1);
        QCOMPARE(m_h.child<QLineEdit>("topm_pLabelPlaylistRecent")->text(), QStringLiteral("共1首歌曲"));
        QCOMPARE(recent->countLabel()->text(), QStringLiteral("1首"));
        g_nPlayMode = mode;
    }

    void drivesComeAndGo()
    {
        writeMounts(true);
        // The volume watcher notices the new table by itself.
        QTRY_VERIFY_WITH_TIMEOUT(m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isVisible(), kHangMs);
        QVERIFY(m_h.access().newDeviceBadge()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().usbDialog(), kHangMs);
        QVERIFY(m_h.access().usbDialog()->textLabel()->text().contains(QStringLiteral("U盘")));
        QCOMPARE(m_window->getUsbDrives(), m_stick);

        QTest::mouseClick(m_h.child<QToolButton>("LeftBtnWoDeSheBei"), Qt::LeftButton);
        QCOMPARE(m_h.access().contentStack()->currentIndex(), 5);

        writeMounts(false);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isVisible(), kHangMs);
        QVERIFY(!m_h.access().newDeviceBadge()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().usbDialog(), kHangMs);
        // With the device gone the web pages come back, in both stacks.
        QCOMPARE(m_h.access().contentStack()->currentIndex(), 1);
        QCOMPARE(m_h.child<QStackedWidget>("top_swTopBars")->currentIndex(), 1);
        QVERIFY(m_h.child<QToolButton>("left_tbWeb")->isChecked());
        QCOMPARE(m_window->getUsbDrives(), QString());

        // A user in another section stays there when the device section goes, as with the scan
        // after the window's first show.
        writeMounts(true);
        QTRY_VERIFY_WITH_TIMEOUT(m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isVisible(), kHangMs);
        QTest::mouseClick(m_h.child<QToolButton>("left_tbFav"), Qt::LeftButton);
        QCOMPARE(m_h.access().contentStack()->currentIndex(), 2);
        writeMounts(false);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isVisible(), kHangMs);
        QCOMPARE(m_h.access().contentStack()->currentIndex(), 2);
        QCOMPARE(m_h.child<QStackedWidget>("top_swTopBars")->currentIndex(), 2);
        QVERIFY(m_h.child<QToolButton>("left_tbFav")->isChecked());
    }

    // The transfer page asks in a box of its own, whose loop runs while the drive scan answers a
    // change of the mount table: the scan takes the page away, but never from under the box. The
    // box closes, its handler returns, and only then does the page go.
    void aDriveChangeUnderTheTransferPagesBox_data()
    {
        QTest::addColumn<bool>("stickStays");
        QTest::addColumn<bool>("secondStick");
        QTest::addColumn<int>("tilesAfter");
        QTest::newRow("the stick pulled") << false << false << 0;
        QTest::newRow("another stick plugged in") << true << true << 2;
    }
    void aDriveChangeUnderTheTransferPagesBox()
    {
        QFETCH(bool, stickStays);
        QFETCH(bool, secondStick);
        QFETCH(int, tilesAfter);
        // The songs' folder cannot be made: a file has its name.
        const QString blocker = m_stick + QStringLiteral("/澜韵音乐");
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto cleanup = qScopeGuard([&] {
            QFile::remove(blocker);
            pullStick();
        });
        QPointer<SheBeiForm> page;
        openTransferPage(page);
        if (QTest::currentTestFailed())
            return;
        auto *deviceButton = m_h.child<QToolButton>("LeftBtnWoDeSheBei");
        UsbSelectForm *chooser = m_h.access().usbSelectForm();
        QStackedWidget *stack = m_h.access().deviceStack();

        // The box is left open; the mount table changes while its loop runs.
        MessageBoxWatcher watcher;
        bool bounded = false;
        watcher.handler = [&](kvrMessageBox *box) {
            writeMounts(stickStays, secondStick);
            // Should the box never close, the test ends rather than hangs.
            QTimer::singleShot(kHangMs, box, [&bounded, box] {
                bounded = true;
                box->reject();
            });
            return true;
        };
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("toolButton_2")), Qt::LeftButton);
        QCOMPARE(watcher.boxes,
                 QStringList{QStringLiteral("无法创建: %1\n请检查您的U盘是否可写？|0").arg(blocker)});
        // The box was closed for the page, not by the time bound.
        QVERIFY(!bounded);
        QTRY_VERIFY_WITH_TIMEOUT(!page, kHangMs);
        QCOMPARE(stack->count(), 1);
        QCOMPARE(chooser->usbListFrom().size(), tilesAfter);
        QCOMPARE(deviceButton->isVisible(), tilesAfter > 0);
    }

    // A drag out of the transfer page's song list runs its loop inside the list's own mouse
    // handler. A drive change during the drag takes the page away: the drag ends, the handler
    // returns, and only then does the page go.
    void aDriveChangeUnderADragFromTheTransferPage()
    {
        // A library song for the page to list.
        const QString folder = m_dir.filePath(QStringLiteral("拖动"));
        QVERIFY(QDir().mkpath(folder));
        auto *song = new _tag_localsonginfo_;
        song->filepathname = folder + QStringLiteral("/歌手 - 拖动.mp3");
        song->title = QStringLiteral("拖动");
        song->artist = QStringLiteral("歌手");
        song->sDur = QStringLiteral("00:01");
        {
            QFile file(song->filepathname);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        g_listLocalSongs = {song};
        m_window->refreshLocalWgts();
        g_listLocalSongs.clear();

        const auto cleanup = qScopeGuard([&] { pullStick(); });
        QPointer<SheBeiForm> page;
        openTransferPage(page);
        if (QTest::currentTestFailed())
            return;
        QStackedWidget *stack = m_h.access().deviceStack();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kHangMs));

        // The song's folder as the source; its row picked, which lets it be dragged.
        auto *sources = page->findChild<QListView *>(QStringLiteral("listView"));
        int source = -1;
        for (int row = 0; row < page->leftModel()->rowCount() && source < 0; ++row) {
            if (page->leftModel()->item(row)->text().contains(QStringLiteral("拖动")))
                source = row;
        }
        QVERIFY(source >= 0);
        QTest::mouseClick(sources->viewport(), Qt::LeftButton, {},
                          sources->visualRect(page->leftModel()->index(source, 0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(page->rightModel()->rowCount(), 1, kHangMs);
        auto *songs = page->findChild<QListView *>(QStringLiteral("listView_2"));
        const QPoint at = songs->visualRect(page->rightModel()->index(0, 0)).center();
        QTest::mouseClick(songs->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(songs->dragEnabled(), kHangMs);

        // The stick is pulled once the drag runs; should the drag never end, the test ends it.
        bool bounded = false;
        bool dragging = false;
        bool goneInTheDrag = false;
        connect(page, &QObject::destroyed, this, [&] { goneInTheDrag = dragging; });
        QTimer::singleShot(0, m_window.get(), [&] {
            dragging = songs->findChild<QDrag *>() != nullptr;
            writeMounts(false);
        });
        QTimer::singleShot(kHangMs, m_window.get(), [&] {
            bounded = true;
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        });
        QTest::mousePress(songs->viewport(), Qt::LeftButton, {}, at);
        // The first move takes the row into the drag state, the second, far enough, starts it.
        QTest::mouseMove(songs->viewport(), at + QPoint(2, 0));
        QTest::mouseMove(songs->viewport(), at + QPoint(QApplication::startDragDistance() + 20, 10));
        // Back from the drag's loop, which the scan ended: the handler has returned.
        const bool dragRan = std::exchange(dragging, false);
        QVERIFY(dragRan);
        QVERIFY(!goneInTheDrag);
        QVERIFY(!bounded);
        QTRY_VERIFY_WITH_TIMEOUT(!page, kHangMs);
        QCOMPARE(stack->count(), 1);
        QVERIFY(!m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isVisible());
        QTest::mouseRelease(m_window.get(), Qt::LeftButton);
    }

    void screenshots()
    {
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().webViews().first()->lastLoadOk(), kHangMs);
        // For the picture only: the web engine paints the loaded page a moment later.
        QTest::qWait(500);
        const QString folder = QStringLiteral(KVR_BINARY_DIR) + QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(folder));
        const bool doubled = qgetenv("QT_SCALE_FACTOR") == "2";
        const QString file =
            folder + (doubled ? QStringLiteral("/mainwindow@2x.png") : QStringLiteral("/mainwindow.png"));
        QVERIFY(m_window->grab().save(file));

        // The main menu under its button with the add-songs submenu open, over the window.
        QMenu *menu = m_h.child<QMenu>("mainMenu");
        // The lyric page's title bar has a "btnMain" of its own.
        auto *btnMain =
            m_h.child<QWidget>("mainTitleBar")->findChild<QToolButton *>(QStringLiteral("btnMain"));
        menu->popup(btnMain->mapToGlobal(QPoint(0, btnMain->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu, kHangMs));
        QMenu *add = entryOf(menu, QStringLiteral("添加歌曲"))->menu();
        hover(menu, QStringLiteral("添加歌曲"));
        QTRY_VERIFY_WITH_TIMEOUT(add->isVisible(), kHangMs);
        QVERIFY(QTest::qWaitForWindowExposed(add, kHangMs));
        hover(add, QStringLiteral("添加本地歌曲..."));
        const QRect area = m_window->frameGeometry() | menu->geometry() | add->geometry();
        const QPixmap windowShot = m_window->grab();
        QImage picture((QSizeF(area.size()) * windowShot.devicePixelRatio()).toSize(),
                       QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(windowShot.devicePixelRatio());
        picture.fill(Qt::darkGray);
        {
            QPainter painter(&picture);
            painter.drawPixmap(m_window->geometry().topLeft() - area.topLeft(), windowShot);
            painter.drawPixmap(menu->geometry().topLeft() - area.topLeft(), menu->grab());
            painter.drawPixmap(add->geometry().topLeft() - area.topLeft(), add->grab());
        }
        menu->hide();
        QVERIFY(picture.save(
            folder + (doubled ? QStringLiteral("/mainmenu@2x.png") : QStringLiteral("/mainmenu.png"))));

        QTest::mouseClick(m_h.child<QToolButton>("left_tbPlaylist"), Qt::LeftButton);
        QApplication::processEvents(); // the queue page's posted layout, before the picture
        QVERIFY(m_window->grab().save(folder + (doubled ? QStringLiteral("/mainwindow-queue@2x.png")
                                                        : QStringLiteral("/mainwindow-queue.png"))));

        // The downloads: one finished, one under way, one waiting.
        const QByteArray bytes = frameSong(400000, 7);
        for (const char *path : {"/mp3/shot0.mp3", "/mp3/shot1.mp3", "/mp3/shot2.mp3"})
            m_fake.serveFile(FakeHost::Files, path, bytes, "audio/mpeg");
        m_fake.setFault(FakeHost::Files, "/mp3/shot1.mp3", FakeFault::stallAfter(150000));
        const int maxDownloads = g_nMaxDownloads;
        g_nMaxDownloads = 2;
        g_bMainUrlOk = true;
        downloadWgt *downloads = m_h.child<WgtLocalLists>("mainm_wLocalLists")->downloadPage();
        const QStringList titles{QStringLiteral("晴天"), QStringLiteral("七里香"), QStringLiteral("稻香")};
        for (int i = 0; i < 3; ++i)
            m_window->downloadSong(m_fake.baseUrl(FakeHost::Files) + QStringLiteral("/mp3/shot%1.mp3").arg(i),
                                   titles.at(i), QStringLiteral("周小伦"), QString(),
                                   QStringLiteral("0.38 M"), QStringLiteral("03:20"),
                                   QString::number(900 + i));
        QTRY_VERIFY_WITH_TIMEOUT(downloads->recordOf(0) && downloads->recordOf(0)->fin &&
                                     downloads->recordOf(1)->progress > 0,
                                 kHangMs);
        QTest::mouseClick(m_h.child<QToolButton>("left_tbLocal"), Qt::LeftButton);
        m_window->showTheLocalWgt(1);
        // The running row shows its speed once its downloader's first tick came.
        QTRY_VERIFY_WITH_TIMEOUT(downloads->recordOf(1)->status.contains(QStringLiteral("KB/S")), kHangMs);
        QVERIFY(m_window->grab().save(folder + (doubled ? QStringLiteral("/mainwindow-downloads@2x.png")
                                                        : QStringLiteral("/mainwindow-downloads.png"))));
        m_fake.clearFaults();
        m_fake.releaseStalls();
        QTRY_VERIFY_WITH_TIMEOUT(downloads->curDowningCount() == 0, kHangMs);
        g_nMaxDownloads = maxDownloads;
        QTest::mouseClick(m_h.child<QToolButton>("left_tbWeb"), Qt::LeftButton);
    }

    // The title bar's menu and minimise buttons take back their resting look once the pointer is
    // elsewhere after the menu closed or the window came back from the task bar. Neither the menu,
    // which holds the pointer while it is open, nor an iconified window gets told by the X server
    // that the pointer left the button. Last: it starts a window manager, which frames the window.
    void titleButtonsLeaveTheirHoverLook_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("main menu") << QStringLiteral("btnMain");
        QTest::newRow("minimise") << QStringLiteral("btnmin");
    }
    void titleButtonsLeaveTheirHoverLook()
    {
        QFETCH(QString, button);
        const QList<QWebEngineView *> views = m_window->findChildren<QWebEngineView *>();
        for (QWebEngineView *view : views)
            QTRY_VERIFY_WITH_TIMEOUT(!view->page()->isLoading(), kHangMs);
        if (!m_manager.running())
            QVERIFY2(m_manager.start(), qPrintable(m_manager.error()));
        QVERIFY(m_manager.activate(m_window.get()));
        auto *target = m_h.child<QWidget>("mainTitleBar")->findChild<QAbstractButton *>(button);
        QVERIFY(target && target->isVisible());
        const QPoint over = target->mapToGlobal(target->rect().center());
        QCursor::setPos(over);
        QTRY_VERIFY_WITH_TIMEOUT(target->underMouse(), kHangMs);
        if (button == QLatin1String("btnMain")) {
            QMenu *menu = m_h.child<QMenu>("mainMenu");
            // The press opens the menu and runs it in a loop of its own. Inside it the pointer goes
            // to the menu and the button is let go there, away from any entry; the menu closes.
            QTimer::singleShot(0, menu, [menu] {
                if (QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, kHangMs)) {
                    QCursor::setPos(menu->mapToGlobal(menu->rect().center()));
                    QTest::mouseRelease(menu->windowHandle(), Qt::LeftButton, {}, QPoint(1, 1));
                }
                menu->hide();
            });
            QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {},
                              target->mapTo(m_window.get(), target->rect().center()));
            QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), kHangMs);
        } else {
            // Through the window, as the X server's click comes.
            QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                              target->mapTo(m_window.get(), target->rect().center()));
            // Iconified by the manager: the window is no longer on the screen.
            QTRY_VERIFY_WITH_TIMEOUT(!m_window->windowHandle()->isExposed(), kHangMs);
            parkPointer();
            if (QTest::currentTestFailed())
                return;
            m_window->showNormal();
            QVERIFY(m_manager.activate(m_window.get()));
            QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kHangMs));
        }
        QVERIFY(!target->rect().contains(target->mapFromGlobal(QCursor::pos())));
        QTRY_VERIFY_WITH_TIMEOUT(!target->underMouse(), kHangMs);
        QStyleOptionButton option;
        option.initFrom(target);
        QVERIFY(!(option.state & QStyle::State_MouseOver));
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
