#pragma once

// The main window's state as the player's suites see it. Widgets with an object name of their own
// are found by that name (MainWindowHarness::child); what has none, and the window's flags, timers
// and dialogs, is reached here by name, so the window's members can change without the suites
// following them one by one. The flags come as references: a test may set one up as well.

#include "app/MainWindow.h"

#include <QCompleter>
#include <QList>
#include <QPointer>

class MainWindowTestAccess
{
public:
    explicit MainWindowTestAccess(MainWindow &window)
        : m_window(window)
    {
    }

    // Playback.
    bool &busy() const { return m_window.m_bBusy; } // a playback command ran less than 800 ms ago
    bool &urlClickForbidden() const { return m_window.m_bUrlClickForbidden; }
    quint64 urlGuardsTaken() const { return m_window.m_nUrlGuardsTaken; } // each time, however short
    bool &paused() const { return m_window.m_bPaused; }
    bool &muted() const { return m_window.m_bMuted; }
    bool &seekAfterFade() const { return m_window.m_bSeekAfterFade; }
    int &savedVolume() const { return m_window.m_nSavedVolume; }
    int &downloadPermille() const { return m_window.m_nDownloadPermille; }
    int &fadeOutStep() const { return m_window.m_nVolDescStep; }
    QTimer *fadeInTimer() const { return m_window.m_pTimerVolAsc; }
    QTimer *fadeOutTimer() const { return m_window.m_pTimerVolDesc; }
    // The slider moves between the volume pop-ups, so it is not looked up by name.
    SliderClick *volumeSlider() const { return m_window.m_pVolumeSlider; }
    QActionGroup *playModeGroup() const { return m_window.m_pPlayModeGroup; }
    QAction *singleModeAction() const { return m_window.m_pActModeSingle; }
    QAction *orderModeAction() const { return m_window.m_pActModeOrder; }
    QAction *randomModeAction() const { return m_window.m_pActModeRandom; }

    // Window management and the quit path.
    bool &miniMode() const { return m_window.m_bMiniMode; }
    bool &quitStarted() const { return m_window.m_bQuitting; }
    ShutdownState &shutdown() const { return m_window.m_shutdown; }
    QTimer *shutdownTimer() const { return m_window.m_pTimerGuanJi; }
    QTimer *startupReportTimer() const { return m_window.m_pTimerInfo; }
    QTimer *restoreRefreshTimer() const { return m_window.m_pTimerUpdatesth; }
    QWidget *playPanelHolder() const { return m_window.m_pPlayPanelHolder; }

    // The main menu's entries without a name of their own.
    QAction *loginAction() const { return m_window.m_pActLogin; }
    QAction *configAction() const { return m_window.m_pActConfig; }
    QAction *shutdownAction() const { return m_window.m_pActDingShi; }
    QAction *eqAction() const { return m_window.m_pActEq; }
    QAction *topMostAction() const { return m_window.m_pActTopMost; }

    // Pages, tabs and badges.
    QStackedWidget *contentStack() const { return m_window.m_pContentStack; }
    QStackedWidget *deviceStack() const { return m_window.m_pSheBeiStack; }
    const QList<MyWebView *> &webViews() const { return m_window.m_webViews; }
    QButtonGroup *leftButtons() const { return m_window.m_pLeftGroup; }
    QButtonGroup *webTabs() const { return m_window.m_pWebTabs; }
    QButtonGroup *localTabs() const { return m_window.m_pLocalTabs; }
    QButtonGroup *radioButtons() const { return m_window.m_pFmGroup; }
    QList<FmChannelEntry> &radioChannels() const { return m_window.m_fmChannels; }
    QLabel *newSongsBadge() const { return m_window.m_pLabelNewSongs; }
    QLabel *newDownloadsDot() const { return m_window.m_pLabelNewDot; }
    QLabel *newDeviceBadge() const { return m_window.m_pLabelNewDevice; }
    // Three count labels share the name "topm_pLabelAllSong".
    QLabel *localDirCount() const { return m_window.m_pLabelLocalDirCount; }
    QLabel *localAllSongCount() const { return m_window.m_pLabelLocalAllSong; }
    QLabel *favAllSongCount() const { return m_window.m_pLabelFavAllSong; }
    // The presence requests' sender, the radio's channel list among them.
    HttpObject *presence() const { return m_window.m_pHttpObject; }

    // Account, favourites and search.
    QString &memberName() const { return m_window.m_sMemberName; }
    QString &isQQ() const { return m_window.m_sIsQQ; }
    QString &lastSearch() const { return m_window.m_sLastSearch; }
    quintptr &searchCompleteId() const { return m_window.m_nSearchCompleteId; }
    QCompleter *searchCompleter() const { return m_window.m_pCompleter; }
    QTimer *syncFavTimer() const { return m_window.m_pTimerSyncFav; }
    loginWgt1 *loginDialog() const { return m_window.m_pLoginWgt; }
    const QPointer<kvrUserInfoDlg> &userInfoCard() const { return m_window.m_pUserInfoDlg; }

    // Dialogs and windows of their own.
    const QPointer<ConfigDialog> &configDialog() const { return m_window.m_pConfigDlg; }
    const QPointer<UsbDialog> &usbDialog() const { return m_window.m_pUsbDlg; }
    UsbSelectForm *usbSelectForm() const { return m_window.m_pUsbSelectForm; }
    VolumeWatcher *volumeWatcher() const { return m_window.m_pVolumeWatcher; }
    WebAdDlg *cornerDialog() const { return m_window.m_pWebAdDlg; }
    QTimer *cornerShowTimer() const { return m_window.m_pAdShowTimer; }
    QTimer *cornerHideTimer() const { return m_window.m_pAdHideTimer; }

private:
    MainWindow &m_window;
};
