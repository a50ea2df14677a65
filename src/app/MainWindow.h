#pragma once

#include "app/WebLinkCommand.h"
#include "playlists/PlaylistPagesSeam.h"
#include "services/seams/LoggingMainWindowSeam.h"
#include "settings/ShutdownState.h"
#include "shell/kvrMainWindowActions.h"

#include <QDateTime>
#include <QHash>
#include <QHostInfo>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QActionGroup;
class QButtonGroup;
class QCompleter;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class SheBeiForm;
class HttpObject;
class ConfigDialog;
class kvrUserInfoDlg;
class loginWgt1;
class MyWebView;
class PostLogObject;
class SliderClick;
class UsbDialog;
class UsbSelectForm;
class UserLabel;
class VolumeSliderWgt;
class VolumeWatcher;
class WebAdDlg;
class WgtFavAllSong;
class WgtFavLists;
class WgtFavSinger;
class WgtShare;
struct SongItems;
struct UsbDrive;

// One song of the last lyric-search answer.
struct LrcCandidate
{
    QString id;
    QString name;
    QString artist;
};
extern QList<LrcCandidate> g_listLrcCandidates;
class WgtInstantSearch;
class InstantSearchBridge;
class LocalLibrary;
class WgtLocalAllSong;
class WgtLocalDir;
class WgtLocalLists;
class WgtLocalSinger;
class WgtNavigateBar;
class WgtPlaylistAll;
class WgtPlaylistChart;
class WgtPlaylistRecent;
class WgtSkinSet;
class kvrBoxLrc;
class kvrEqWidget;
class kvrLrcBoxWgt;
class kvrSlideProg;
class PlayModeWgt;
class volButton;

// One radio channel: its button in the radio row and its page in the radio stack.
struct FmChannelEntry
{
    QString name;
    QString url;
    QPointer<QToolButton> button;
    QPointer<MyWebView> webView;
    bool bStartedByLink = false; // a page's link started this channel: reload it once the radio stops
};

// The player's one top-level window and the owner of the program's long-lived service objects.
// The constructor opens the audio device, creates and publishes the services, starts the
// background timers, sends the first requests and builds the window in a fixed order; main shows
// it and calls runOnceAfterShow once.
//
// The window is the engine's road to the user (MainWindowSeam) and the shell widgets' road to
// the window (kvrMainWindowActions). Operations whose pages are not built yet keep the logging
// behaviour of LoggingMainWindowSeam.
//
// Its methods are split over files by area:
//   MainWindow.cpp               construction; what the engine asks: hints, boxes, pictures, counts
//   MainWindowLayout.cpp         the frame: left navigation, content stacks and their tab bars,
//                                title bars and menus, the play panel
//   MainWindowStartup.cpp        the top-level windows, restored settings, the work after the
//                                first show, the first web loads, radio channels, folder defaults
//   MainWindowReports.cpp        the start-up report, the heartbeat, the network-state notices
//   MainWindowMessages.cpp       a second start, the restore of a minimised window
//   MainWindowCommands.cpp       page switching, count texts, web back and reload, menu entries
//   MainWindowPlayback.cpp       busy guard, play and pause, seek, volume, fades, play modes
//   MainWindowWindows.cpp        mini player, stay on top, lyric box, equalizer window, volume
//                                keys, the search box, the timed shutdown's tick
//   MainWindowQuit.cpp           closing and quitting, saving and freeing, window dragging
//   MainWindowDevice.cpp         USB drives and phones, the device button and transfer pages
//   MainWindowAccount.cpp        login and logout, the user-info card
//   MainWindowFavourites.cpp     the favourite synchronisation and edits
//   MainWindowSongActions.cpp    love, download and share; the pages' favourite commands
//   MainWindowLyrics.cpp         the desktop lyrics' wiring, the lyric-search answer
//   MainWindowWebLinks.cpp       the pages' links, the web search, the web drawer
//   MainWindowInstantSearch.cpp  the instant-search pop-up
//   MainWindowCorner.cpp         the corner web dialog
//   MainWindowSettings.cpp       the settings dialog
//   MainWindowUpdate.cpp         the update dialogs, the manual update
//
// Threads: GUI thread only.
class MainWindow : public QWidget, public LoggingMainWindowSeam, public kvrMainWindowActions
{
    Q_OBJECT
    // The player's test suites reach the window's state through this one class (tests/app), so
    // that the members can change without every suite following.
    friend class MainWindowTestAccess;
    // The instant search's road into the pages (MainWindowInstantSearch.cpp).
    friend class InstantSearchBridge;

public:
    explicit MainWindow(QWidget *parent = nullptr);

    // The songs one play, add or download command of a page takes at most. The longest list a
    // command carries is the play queue's "download all", and the queue keeps that many rows from
    // one run to the next (a page's album or list is far shorter). The songs past it are left out,
    // and the user is told how many, so that no page can hold the window for as long as it likes
    // with one command.
    static constexpr int kMaxCommandSongs = 10000;
    // The songs of a download command that become rows in one event-loop turn: thousands cut from
    // the text, checked against the disk and made rows in one go hold the window for longer than a
    // user notices (most of it the first touch of new memory); this many take a few milliseconds.
    static constexpr int kDownSongsPerTurn = 500;
    // The radio channels shown at most: the row is the window's width (980 pixels) less the
    // user's picture beside it and the 200 pixels of space it starts with, and a button takes 24
    // pixels of margin and padding around its name, so about twenty short names fit. A button
    // past the window's edge could never be clicked.
    static constexpr int kMaxRadioChannels = 20;
    ~MainWindow() override;

    // false when the audio device could not be opened: the user was told, and the program ends.
    bool audioReady() const { return m_bAudioReady; }

    void runOnceAfterShow();
    void setStartFile(const QString &path) { m_sStartFile = path; }

    // Whether the desktop shows tray icons (QSystemTrayIcon's answer). Without a tray, closing the
    // window quits, or the program would run on out of reach. Empty: the platform's answer (Xvfb
    // has no tray); tests that need a tray set one.
    static std::function<bool()> &trayAvailable();
    // Whether a window hidden to the tray could be reached again: the desktop shows tray icons
    // and ours is among them.
    bool canHideToTray() const;
    // Puts one of the player's windows away (the mini player's close and minimise buttons, a
    // start with "-min"): hidden when the tray can bring it back, minimised otherwise, so that the
    // player never runs on with no window and no icon. True when it was hidden.
    bool putAway(QWidget *window) const;
    // The tray icon, made with the window; the tray pop-up opens beside it.
    QSystemTrayIcon *trayIcon() const { return m_pTrayIcon; }
    // The main menu's play modes (single, order, random) and its quit entry: the mini player's
    // menu shows the same actions.
    QList<QAction *> playModeActions() const { return {m_pActModeSingle, m_pActModeOrder, m_pActModeRandom}; }
    QAction *quitAction() const { return m_pActQuit; }

private:
    // The file named on the command line; played by runOnceAfterShow.
    QString m_sStartFile;

    // The installation serial, the machine address and the presence addresses.
    QString m_sSerial;
    QString m_sMac;
    QString m_sKeyUrl;
    QString m_sMemberName;
    QString m_sIsQQ;
    QString m_sVersion;
    QString m_sFrom;
    QStringList m_slPlayStates;
    HttpObject *m_pHttpObject = nullptr;
    PostLogObject *m_pPostLogObj = nullptr;
    bool m_bNetworkOk = true;

    // Playback control (MainWindowPlayback.cpp).
    bool m_bBusy = false;               // a playback command ran less than 800 ms ago
    bool m_bUrlClickForbidden = false;  // a page's link ran less than 600 ms ago
    bool m_bLinkCommandRunning = false; // a page's link command has not returned yet
    quint64 m_nUrlGuardsTaken = 0;      // only the last guard's timer ends the guard
    bool m_bPaused = false;
    bool m_bMuted = false;
    bool m_bSeekAfterFade = false; // a seek waits for the fade-out to end
    int m_nSeekPos = 0;            // per mille of the song
    int m_nSavedVolume = 10000;    // the volume before muting
    int m_nDownloadPermille = 0;   // how much of a streamed song has arrived
    QList<int> m_listVolAsc;
    QList<int> m_listVolDesc;
    int m_nVolAscStep = 0;
    int m_nVolDescStep = 0;

    // Window management.
    bool m_bMiniMode = false;
    bool m_bQuitting = false; // the quit command ran: it saves once, whatever asks again
    // A page's download command on its way to the download page, a turn's items at a time (see
    // downWebSongs), and what its songs came to so far: the user is told once a song starts, and
    // at its end when none did or when songs found no place.
    struct PendingDownCommand
    {
        QStringList turns;
        int leftOut = 0; // items past kMaxCommandSongs
        int started = 0;
        int onDisk = 0;
        int refused = 0;
        // The one box its rows may put up between them when they cannot save their files.
        std::shared_ptr<bool> failureBox;
    };
    QList<PendingDownCommand> m_pendingDownCommands;
    QDateTime m_dtStart;

    // Timers of the window (the first four without parent, as the start-up reports expect).
    QTimer *m_pTimerDuanWang = nullptr;
    QTimer *m_pTimerGuanJi = nullptr;
    QTimer *m_pTimerLive = nullptr;
    QTimer *m_pTimerInfo = nullptr;
    QTimer *m_pTimerUpdateTime = nullptr;
    QTimer *m_pTimerSyncFav = nullptr;
    QTimer *m_pTimerVolAsc = nullptr;
    QTimer *m_pTimerVolDesc = nullptr;
    QTimer *m_pTimerUpdatesth = nullptr;
    ShutdownState m_shutdown; // ticks on m_pTimerGuanJi

    // Frame (MainWindowLayout.cpp).
    QFrame *m_pCentralWidget = nullptr;
    QFrame *m_pCentralWidgetMain = nullptr;
    kvrLrcBoxWgt *m_pLrcPage = nullptr;
    QFrame *m_pFrmTitleLrc = nullptr;
    kvrBoxLrc *m_pBoxLrc = nullptr;
    UserLabel *m_pLabelUserImage = nullptr;
    WgtNavigateBar *m_pNavigateBar = nullptr;
    QFrame *m_pLeftWidget = nullptr;
    QButtonGroup *m_pLeftGroup = nullptr;
    QToolButton *m_pTbPlaylist = nullptr;
    QToolButton *m_pTbWeb = nullptr;
    QToolButton *m_pTbRadio = nullptr;
    QToolButton *m_pTbFav = nullptr;
    QToolButton *m_pTbLocal = nullptr;
    QToolButton *m_pBtnSheBei = nullptr;
    QToolButton *m_pTbSuggest = nullptr;
    QLabel *m_pLabelNewSongs = nullptr;
    QLabel *m_pLabelPlaylistBadge = nullptr;
    QLabel *m_pLabelNewDot = nullptr;
    QLabel *m_pLabelNewDevice = nullptr;

    // Content pages and tab bars.
    QStackedWidget *m_pContentStack = nullptr;
    QStackedWidget *m_pTopBarStack = nullptr;
    QStackedWidget *m_pPlaylistStack = nullptr;
    QStackedWidget *m_pWebStack = nullptr;
    QStackedWidget *m_pFavStack = nullptr;
    QStackedWidget *m_pRadioStack = nullptr;
    QStackedWidget *m_pLocalStack = nullptr;
    QStackedWidget *m_pSheBeiStack = nullptr;
    QList<MyWebView *> m_webViews; // the five pages of the web stack, in tab order
    WgtPlaylistAll *m_pPlaylistAll = nullptr;
    WgtPlaylistRecent *m_pPlaylistRecent = nullptr;
    WgtPlaylistChart *m_pPlaylistChart = nullptr;
    PlaylistPagesSeam m_playListPages; // installed while the pages exist
    WgtFavLists *m_pFavLists = nullptr;
    WgtFavSinger *m_pFavSinger = nullptr;
    WgtFavAllSong *m_pFavAllSong = nullptr;
    WgtLocalDir *m_pLocalDir = nullptr;
    WgtLocalLists *m_pLocalLists = nullptr;
    WgtLocalSinger *m_pLocalSinger = nullptr;
    WgtLocalAllSong *m_pLocalAllSong = nullptr;
    // Owns the library's songs; destroyed after the four pages above (see ~MainWindow).
    std::unique_ptr<LocalLibrary> m_pLocalLibrary;
    UsbSelectForm *m_pUsbSelectForm = nullptr;
    QButtonGroup *m_pWebTabs = nullptr;
    QButtonGroup *m_pFavTabs = nullptr;
    QButtonGroup *m_pLocalTabs = nullptr;
    QButtonGroup *m_pPlaylistTabs = nullptr;
    QButtonGroup *m_pFmGroup = nullptr;
    QWidget *m_pRadioBar = nullptr;
    QLabel *m_pLabelFavSingerCount = nullptr;
    QLabel *m_pLabelFavAllSong = nullptr;
    QLabel *m_pLabelFavListCount = nullptr;
    QLabel *m_pLabelLocalDirCount = nullptr;
    QLabel *m_pLabelLocalAllSong = nullptr;
    QLabel *m_pLabelLocalSingerCount = nullptr;
    QLabel *m_pLabelLocalAlbumCount = nullptr;
    QLineEdit *m_pCountPlaylistAll = nullptr;
    QLineEdit *m_pCountPlaylistRecent = nullptr;
    QLineEdit *m_pCountPlaylistChart = nullptr;
    QToolButton *m_pTbWebBack = nullptr;
    QToolButton *m_pTbWebReload = nullptr;
    QList<FmChannelEntry> m_fmChannels;

    // Title bars, menus and the play panel.
    QHBoxLayout *m_pMainTitleLayout = nullptr; // given to the title bar by the frame builder
    QHBoxLayout *m_pLrcTitleLayout = nullptr;
    QMenu *m_pMainMenu = nullptr;
    QMenu *m_pLrcMenu = nullptr;
    QAction *m_pActLrc = nullptr;
    QAction *m_pActEq = nullptr;
    QAction *m_pActQuit = nullptr;
    QAction *m_pActConfig = nullptr;
    QAction *m_pActMini = nullptr;
    QAction *m_pActTopMost = nullptr;
    QAction *m_pActSkin = nullptr;
    QAction *m_pActLogin = nullptr;
    QAction *m_pActDingShi = nullptr;
    QAction *m_pActAbout = nullptr;
    QAction *m_pActUpdate = nullptr;
    QAction *m_pLastHoveredAction = nullptr; // the menu entry that shows its hover icon
    QActionGroup *m_pPlayModeGroup = nullptr;
    QAction *m_pActModeSingle = nullptr;
    QAction *m_pActModeOrder = nullptr;
    QAction *m_pActModeRandom = nullptr;
    QLineEdit *m_pSearchEdit = nullptr;
    QToolButton *m_pSearchBtn = nullptr;
    QLabel *m_pLabelCurUserCount = nullptr;
    QToolButton *m_pBtnLogin = nullptr;
    QToolButton *m_pBtnToggleMiniC = nullptr;
    QWidget *m_pPlayPanel = nullptr;
    QFrame *m_pPlayPanelHolder = nullptr;
    QLabel *m_pTitleLabel = nullptr;
    QLabel *m_pTimerLabel = nullptr;
    QLabel *m_pAlbumPic = nullptr;
    QToolButton *m_pBtnPlay = nullptr;
    QToolButton *m_pBtnPause = nullptr;
    QToolButton *m_pBtnPrev = nullptr;
    QToolButton *m_pBtnNext = nullptr;
    QAbstractButton *m_pBtnLrc = nullptr;
    QAbstractButton *m_ppbcLRCBox = nullptr;
    QToolButton *m_pBtnModeAC = nullptr;
    QToolButton *m_pBtnModeSC = nullptr;
    QToolButton *m_pBtnModeR = nullptr;
    QToolButton *m_pBtnShare = nullptr;
    QToolButton *m_pBtnDown = nullptr;
    QToolButton *m_pBtnLove = nullptr;
    volButton *m_pBtnUnmute = nullptr;
    volButton *m_pBtnMute = nullptr;
    SliderClick *m_pVolumeSlider = nullptr;
    VolumeSliderWgt *m_pVolumeSliderWgt = nullptr;
    PlayModeWgt *m_pPlayModeWgt = nullptr;
    WgtSkinSet *m_pWgtSkin = nullptr; // "mainm_pwgtSkin"
    kvrSlideProg *m_pSliderProg = nullptr;

    // Separate top-level windows (createWgtNotChild).
    QSystemTrayIcon *m_pTrayIcon = nullptr;
    WebAdDlg *m_pWebAdDlg = nullptr;
    kvrEqWidget *m_pEqWidget = nullptr;
    WgtInstantSearch *m_pInstantSearch = nullptr;
    QToolButton *m_pMiniTbLrc = nullptr;
    int m_nAdShowMinutes = 10;
    int m_nAdSleepMinutes = 360;
    bool m_bLrcVisible = true;
    QPointer<UsbDialog> m_pUsbDlg;
    QStringList m_slUsbRoots; // the USB volumes the last drive scan found
    VolumeWatcher *m_pVolumeWatcher = nullptr;

public:
    // Puts the skin on: the application's style sheet, with the window's background at its end.
    // Called once the window is built (styled while being built, every widget would be styled
    // again each time it moved into its page or panel). The background is not a sheet of the
    // window's own until the user picks another skin: under a window with a sheet, applying the
    // application's sheet restyled each widget once for every ancestor, and that sheet's own
    // application restyled them all again.
    void dressInSkin(const QString &skinStyleSheet);
    // Texts the frame shows (also read by tests).
    QString backgroundStyleSheet() const;
    // The window's place and size on a desktop with the given available area.
    static QRect startGeometry(const QRect &available);
    // The primary screen's area without task bars.
    static QRect availableDesktop();
    // `place` moved up to sit right above `cover` when the two overlap and the available area has
    // room above it; else `place` as it is.
    static QRect clearAbove(const QRect &place, const QRect &cover, const QRect &available);
    // The play panel's place on the screen; empty while the window or the panel is not shown.
    QRect playPanelOnScreen() const;
    void updateCountLabels(int nKind, int nCount) override;

    // MainWindowSeam: what the engine asks of the window.
    void showHint(const QString &text) override;
    int execMessageBox(const QString &title, const QString &text, int buttonType) override;
    void execDialog(const QString &title, const QString &text) override;
    void showNotice(const QString &title, const QString &text) override;
    void showCriticalMessage(const QString &title, const QString &text) override;
    void setOnlineCount(const QString &text, const QString &toolTip) override;
    void clickNextButton() override;
    void showAlbumPictures(const QImage &pic50, const QImage &pic70) override;
    void pictureIndexesRead() override;
    void showUserPicture(const QImage &picture) override;
    void setRadioChannels(const QList<FmChannelInfo> &channels) override;
    void songPlayStopped(int nReason) override;
    void changeNetplayStatus(int nStatus, const QString &s) override;
    void dealWithPlayStarted() override;
    void resetPlayingInfo() override;
    void DisableSth(bool bAutoEnable) override;
    void stopElapsedTimer() override;
    void changeCurPlayingNetSongDur(QString &sDur, const QString &sLocalSong) override;
    void refreshLocalWgts() override;
    void updateLocalWgtsCounts() override;
    void forwardToLocalAllSong(QHash<QString, _tag_localsonginfo_ *> &table) override;
    void hideSliderTimeHint() override;

    // Playback control.
    bool isPaused() const { return m_bPaused; }
    void forbidUrlClick();
    void seekToSliderPos();
    void fadeIn();
    void fadeOut();

    // kvrMainWindowActions.
    void showTheConfig(int page) override;
    void closeLRC() override;

    // Drives (MainWindowDevice.cpp).
    QString getUsbDrives() const override;
    bool takeBusyGuard() override;
    void downloadSong(const QString &filePath, const QString &title, const QString &artist,
                      const QString &album, const QString &size, const QString &duration,
                      const QString &id) override;
    bool isDownloadBusy() override;
    void showDownloadBadges() override;
    // The mount points of the USB volumes, in mount-table order.
    static QStringList usbVolumeRoots();

    // Devices (MainWindowDevice.cpp)
    // The USB volumes with their space texts, in mount-table order: the chooser's drives as well.
    static QList<UsbDrive> scanUsbDrives();
    // Takes the transfer pages out of the device stack, but none whose copy runs to a drive
    // still present; one whose drive is gone is told so and goes when its copy has stopped.
    void clearTransferPages();
    // The folder a transfer page copies to (its drive entry's data); empty when it has none.
    static QString transferTarget(const SheBeiForm *page);
    // "开始导歌" in the corner prompt: the device page comes to the front.
    Q_SLOT void startImportFromPrompt();

    // Account (MainWindowAccount.cpp)
    void displayLoginWgt();
    void dealwithAutoThing();
    // The user picture was clicked while someone is logged in: a new user-info card.
    void showUserInfo();
    // "歌曲%1 歌单%2 歌手%3" with the numbers of favourite songs, lists and singers.
    QString favouritesSummary() const;
    Q_SLOT void dealwithLoginResponse(const QString &s, uint uUserData = 0);
    // Steps of the above.
    void ensureLoginRoute(); // the login answers (request type 3) come to dealwithLoginResponse
    void logout();
    void showLoggedIn(); // the account button and menu entry of a logged-in user
    void writeAccountLog(const QString &eventWord);
    void sendAccountReport(const char *type, int action);
    void requestUserPicture(const QString &url);
    void startFavouritesAfterLogin();

    // Update dialog (MainWindowUpdate.cpp): the update check's dialogs over this window.
    void setupUpdateDialog();

    // Corner web dialog (MainWindowCorner.cpp)
    // Makes the dialog hidden, sizes it from the settings and asks the service for its
    // configuration (request type 15), whose answer goes to updateADConfig.
    void setupCornerDialog();
    // The dialog itself, hidden, placed at the size last asked for, its links to
    // dealWithADWebLink; nothing while one exists.
    void makeAdDialog();
    void updateADConfig(const QString &s);
    Q_SLOT void showRBAdDlg();
    Q_SLOT void hideRBAdDlg();
    Q_SLOT void dealWithADWebLink(const QUrl &url);
    // The INI file of the "BRAd/..." keys: KVR_HOSTS_INI when set, else the installation's.
    static QString adConfigIniPath();
    // A period in minutes as a timer's milliseconds (on the time scale), at least nMinimumMs.
    static int adPeriodMs(int nMinutes, int nMinimumMs = 0);
    void placeAdDialog(int nWidth, int nHeight);
    // The wait before a failed page is loaded and tried again, whatever the sleep period.
    static constexpr int kAdRetryMinimumMs = 60000;

private:
    // Settings dialog (MainWindowSettings.cpp): the dialog opened last, replaced at every opening.
    QPointer<ConfigDialog> m_pConfigDlg;
    // Account
    loginWgt1 *m_pLoginWgt = nullptr;        // made on first use, kept for the window's life
    QPointer<kvrUserInfoDlg> m_pUserInfoDlg; // the user-info card last shown
    // Corner web dialog
    QTimer *m_pAdShowTimer = nullptr;
    QTimer *m_pAdHideTimer = nullptr;
    QString m_sAdPageUrl;
    QSize m_adDialogSize{300, 200};
    // The lyric offset is the first start's default (loadLrcOffset wrote it).
    bool m_bFirstLrcOffset = false;
    // Once made, a dialog that went away is not made again by a later configuration.
    bool m_bAdDialogMade = false;

    // The web side (MainWindowStartup.cpp): the web engine, its views and the corner dialog are
    // made once the window has painted (or after kWebStartFallbackMs when it is not shown, as in a
    // start to the tray), so the window's first look never waits for the engine's start.
    void startWebSide();
    static constexpr int kWebStartFallbackMs = 1000;
    bool m_bWebSideStarted = false;
    bool m_bWebSideQueued = false;

public slots:
    void login() override;
    void dealWithSecondStart(const QString &text);
    void activateMainWnd();
    void usbChaRuBaChu(int nReason);

    void onTimerInfo();
    void onWaiWangIpReplyFinished();
    void onTimerDuanWang();
    void onLookedUp(const QHostInfo &host);
    void onTimerLive();
    void onTimerGuanJi();

    void loadWebFirstTime(int index);
    void dealwithNavigateInited();
    void navigate2TheUrl(const QString &sUrl);
    // The player's own door for link commands (its lists' menus): everything a command does.
    void dealWithWebLink(const QUrl &url) override;
    // A page's link or bridge call: as dealWithWebLink, but a page's word runs only behind the
    // user's click on that page (bUserClick; WebLinkCommand::Effect says which words change
    // anything); a command that opens a box does not run while a box of the player is up, and a
    // command whose answer may show a box goes ahead without showing it then.
    void dealWithPageLink(const QUrl &url, bool bUserClick);
    void updatePreURL() override;
    void retryRequestNetList() override;
    void onFmButtonGroupClicked(int i);

    void showTheWebWgt(int n);
    void showTheFavWgt(int n);
    void showTheLocalWgt(int n);
    void showThePlaylistWgt(int n);
    void programShowTheAlbumWgt();
    void onmSheBeiAnNiuClicked();
    void gotoSuggestUrl();
    void webBack();
    void webReload();
    void setVolume(int nVolume);
    void setMute();
    void EnableSth();
    void allowUrlClick();
    void updateVolAsc();
    void updateVolDesc();
    void updateTime();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

    void toggleLRC(bool bDisplay);
    void toggleLRCBox(bool bDisplay);
    void toggleLrcBoxFullscreen(bool bFull);
    void toggleEq(bool bDisplay);
    void showNormalFromLrc();
    void showMini();
    void minitoMainWnd();
    void setTopMost(bool bTopmost);
    void showConfig();
    void showAbout();
    void manualUpdate();
    void onActDingShiGuanJi();
    void searchThroughNet();
    void searchContentChanged(const QString &text);
    void mainMenuActHovered(QAction *action);
    void mainMenuAbouttoHide();
    // The title bar's minimise buttons: the window goes to the task bar and forgets the pointer.
    void minimiseWindow();
    // Tells the window that the pointer left it (evenWhereItRests false: only when a widget that
    // takes itself to be under the pointer is not): a menu, which holds the pointer while it is
    // open, and a window gone to the task bar are not told by the window system, and the button
    // under the pointer kept its hover look until the pointer came back to it. The next motion
    // over the window tells it again where the pointer is.
    void forgetPointer(bool evenWhereItRests);
    void resumeOrPause();
    void playPrevSong();
    void playNextSong();
    void setPlayMode(QAction *action);
    void setPlayModeActionCheckState(int mode);
    void showOnePlayModeBtn(int mode);
    void shareThePlayingSong();
    void downThePlayingSong();
    void saveThePlayingSongtoDefaultGedan();
    void DealWithSliderPosChange(int pos);
    void DealWithSliderPosChanging(int pos);
    void updatesth();
    void addsongtoRecentlists(int nReason);

    void closeBtnHandler();
    void quitting();
    void freeMem();

    // Favourite lists (MainWindowFavourites.cpp)
public:
    // The full favourite synchronisation: empties the favourites pages and asks for the lists
    // again. Nothing while nobody is logged in. The sync timer runs it every 20 minutes.
    void syncFavList() override;
    void cleanFavAfterLogout() override;
    void enableSyncFavButton() override;
    // Ask for a synchronisation once the current event is over (CusEvent 1000 and 1001 on the
    // search field, which the event filter turns into syncFavList).
    void syncFavAct();
    void postFavSyncEvent();
    // Sends the list-of-lists request of the sync now running; a login sends it this way too.
    void requestFavLists();
    // The answers of request types 6 and 7; dropped while nobody is logged in.
    void dealwithFavListResponse(const QString &s, quintptr uUserData);
    void dealwithFavListDetailResponse(const QByteArray &body, quintptr uUserData);
    // The songs of a build wait in g_listFavSongs: the all-favourite-songs page takes them.
    void refreshFavAllSong();
    static constexpr int kSyncFavIntervalMs = 1200000;

private:
    void setupFavourites();

    // Favourite edits
public:
    // After a confirmed edit marked favourite songs deleted: the pages drop their rows.
    void refreshFavSinger();

private:
    void setupFavouriteEdits();

    // Lyrics (MainWindowLyrics.cpp)
public:
    // The answer of a lyric search (request type 2): the candidate whose singer and title are the
    // desktop lyrics' song has its information asked for, which stores its lyric.
    void dealwithLrcResponse(const QString &s, quintptr uUserData);
    // The user value of a lyric search for the desktop lyrics' singer followed by the title.
    quintptr rememberLyricSearch(const QString &artistTitle);

private:
    void setupLyrics();
    QHash<quintptr, QString> m_hashLrcSearches;
    quintptr m_uLastLrcSearch = 0;

    // Song actions (MainWindowSongActions.cpp)
public:
    // The favourite command of a page: the songs wait in the chooser for the list the user picks.
    void loveWebSongs(const QString &items);
    // The download command of a page: every song not in the download folder yet is queued, the
    // first kDownSongsPerTurn at once, the others on later turns (downNextWebSongs), behind the
    // songs of an earlier command still waiting. Its rows that cannot save their files put up one
    // box between them.
    void downWebSongs(const QString &items);
    void downNextWebSongs();
    void setLoveBtnState(quint32 id) override;
    void showFavListMenu(const QPoint &globalPos) override;
    void addSongItemsToFavList(const QString &items, const QString &listId) override;
    // The mini player's heart: the play panel's love button is clicked, so the two stay one state.
    void clickLoveButton();
    // The share dialog of the last share (for tests).
    WgtShare *shareDialog() const { return m_pShareWgt; }

private:
    static QString downloadTarget(const QString &artist, const QString &title);
    QString defaultListId() const;
    // The chooser's pending songs become these songs, its lists the user's lists.
    void offerFavLists(const SongItems &cut);
    void openGedanChooser(const QString &idText);
    // The chooser's songs to the list of this id (nowhere when it has gone), or to a new list
    // for an empty id.
    void addOfferedSongsToList(const SongItems &cut, const QString &listId, const QString &items);
    WgtShare *m_pShareWgt = nullptr;

    // Web links, the web search and the drawer (MainWindowWebLinks.cpp)
public:
    // The song items of a play or add command: to the play queue, or to the radio queue while
    // the radio is shown.
    void playWebLink(const QString &sItems, bool bPlay);
public slots:
    void searchStrThroughNet(const QString &sContent);
    // The search-suggestion answer (request type 13): its texts in a pop-up under the search
    // field, replacing the last one.
    void searchCompleteThroughNet(const QString &s);

private:
    QString m_sLastSearch; // the text of the last search sent with the button or Enter
    // The user value a suggestion answer must carry to be shown. Nothing asks for suggestions
    // yet: a sender sets it as it asks.
    quintptr m_nSearchCompleteId = 0;
    QPointer<QCompleter> m_pCompleter;
    void setupSearchSuggestions();
    // The body of both doors; bFromPage: a page's word, with or without the user's click.
    void runLinkCommand(const QUrl &url, bool bFromPage, bool bUserClick);
    void markRadioChannel(const QUrl &url, const WebLinkCommand &command);
    // The channel's page, made and put into the radio stack when the channel is first opened.
    MyWebView *radioChannelView(int index);
    void routePageLink(const QUrl &url, const QString &text, WebLinkCommand::Route route);
    void showOnlineTab(int tab);
    void routeLinksOf(MyWebView *page);
    // A new drawer page (or the top one reloaded) whose links come here; the drawer is shown.
    MyWebView *openDrawerPage(const QString &address);
    void showDrawer();

    // Instant search (MainWindowInstantSearch.cpp)
public:
    // The pop-up, wired to the search box and to this window's pages on first use.
    WgtInstantSearch *instantSearch();

private:
    InstantSearchBridge *m_pInstantSearchBridge = nullptr; // a child of the window

signals:
    void playStarted();
    void playPaused();
    void playStopped();
    // The playing song's position was set elsewhere (a seek on the seek bar).
    void playSeeked();
    void showDesktopLrc();
    void downThisSong(const QString &id, const QString &name, const QString &album);
    void songPlayStoppedSignal(int nReason);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setupUILayout();
    void setupLeftNavigation();
    void setupPlayPanel();
    void setupStackPages();
    void setupTitleAndMenu();
    void setupTopBars();
    void createWgtNotChild();
    void setDirPath();
    void loadLrcOffset();
    // The first start's desktop lyrics off the play panel, once the window has its place.
    void placeFirstDesktopLyrics();
    void setupWebEngine();
    // The web page the back and reload buttons act on, or none while their debounce is armed.
    MyWebView *debouncedWebView();
    // Play or pause shown in the panel, the mini player and the tray pop-up.
    void showPlayButtons(bool bPlaying);
    // A volume key: the slider moves by nDelta, clamped, and below 1 it is silence.
    void stepVolume(int nDelta);
    // Stops a fade-out of a pause or a seek and gives the sound its volume back.
    void cancelFadeOut();
    // What the quit path keeps: the window's settings (mini player place, lyric switch, volume,
    // equalizer, play mode) and the lists with the library.
    void saveWindowSettings();
    void saveLists();
    // The first thing freeMem does: nothing may start new work while the quit waits for its
    // reports (the background timers stop, the web-service client closes, the song stops).
    void stopNewWorkForQuit();
    // Sends the logout (when logged in) and offline reports and waits for the offline report's
    // answer, for kQuitReportWaitMs at most.
    void sendQuitReports();
    // The timed shutdown is due: save what the quit path saves, then ask to power off.
    void shutDownNow();
    // The singer picture cache's id for the playing song's artist, 0 when none.
    uint playingSingerId() const;
    QToolButton *makeTab(QButtonGroup *group, const QString &text, const QString &name, int id);
    bool showHoverIcon(QAction *action, bool hover) const;

    // A box shown while the window is being built runs a nested event loop, in which the answers,
    // timers and posted calls of the half-built window would be handled; such boxes wait for the
    // event loop instead.
    class BuildScope;
    void showBox(const std::function<QDialog *()> &makeBox);
    void showPostponedBoxes();
    int m_nBuildDepth = 0;
    QList<std::function<QDialog *()>> m_postponedBoxes;
    bool m_bPostponedBoxOpen = false;

    bool m_bAudioReady = false;
    bool m_bFreed = false;
    bool m_bMousePressed = false;
    bool m_bDragged = false;
    bool m_bCursorSet = false;
    QPoint m_ptPressGlobal;
    QPoint m_ptWindowAtPress;
    QNetworkAccessManager m_namWaiWang;
};

// While one is alive the window is being built, and boxes wait for the event loop.
class MainWindow::BuildScope
{
public:
    explicit BuildScope(MainWindow *window)
        : m_window(window)
    {
        ++m_window->m_nBuildDepth;
    }
    ~BuildScope();
    BuildScope(const BuildScope &) = delete;
    BuildScope &operator=(const BuildScope &) = delete;

private:
    MainWindow *m_window;
};

// The main window, published by its constructor.
extern MainWindow *g_mainWindow;
