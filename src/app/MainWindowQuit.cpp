// Closing and quitting: the close button's question, a close request from the desktop, the
// quit command (also reached by SIGTERM, SIGINT, SIGHUP and the session's end), and freeMem,
// which saves, reports and frees once the event loop has returned. Dragging the frameless
// window lives here too.

#include "app/MainWindow.h"

#include "app/AppLog.h"
#include "app/WindowKeys.h"
#include "app/miniWgt.h"
#include "audio/kvraudio.h"
#include "kvrutil/ProcessList.h"
#include "library/WgtLocalLists.h"
#include "lyrics/kvrLrcBoxWgt.h"
#include "platform/RegularFile.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/WgtPlaylistChart.h"
#include "playlists/WgtPlaylistRecent.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/NestedLoop.h"
#include "services/core/ProgramHelpers.h"
#include "services/core/SettingsKeys.h"
#include "services/folders/CDManager.h"
#include "services/net/HttpObject.h"
#include "services/net/PostLogObject.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/FreeStreamThread.h"
#include "services/playback/songplayHandler.h"
#include "settings/BasicPage.h"
#include "shell/ShellGlobals.h"
#include "shell/SliderClick.h"
#include "shell/kvrDlgQuitHint.h"
#include "shell/kvrOwnLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>

namespace {

// The longest freeMem waits for the offline report's answer, after the saves.
constexpr int kQuitReportWaitMs = 5000;
// The upgrader's polite end of the player waits for the whole quit, saves and report.
static_assert(kQuitReportWaitMs * 2 < kvrutil::kTermProcessGraceMs);

} // namespace

std::function<bool()> &MainWindow::trayAvailable()
{
    static std::function<bool()> answer;
    return answer;
}

bool MainWindow::canHideToTray() const
{
    const bool tray = trayAvailable() ? trayAvailable()() : QSystemTrayIcon::isSystemTrayAvailable();
    return tray && m_pTrayIcon && m_pTrayIcon->isVisible();
}

bool MainWindow::putAway(QWidget *window) const
{
    if (canHideToTray()) {
        window->hide();
        return true;
    }
    window->showMinimized();
    return false;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    g_guarded("void __thiscall MainWindow::closeEvent(class QCloseEvent *)", [&] {
        // Without a tray the hidden window could never be reached again: closing quits.
        if (!canHideToTray()) {
            event->ignore();
            quitting();
            return;
        }
        hide();
        event->accept();
    });
}

void MainWindow::closeBtnHandler()
{
    MyIni user(nullptr, g_userIniPath());
    const QString quitHint = user.value(BasicKeys::kQuitHint);
    if (quitHint == QLatin1String("1")) {
        quitting();
        return;
    }
    if (quitHint == QLatin1String("0")) {
        close();
        return;
    }
    kvrDlgQuitHint question(this);
    question.setTrayAvailable(canHideToTray());
    if (kvrRunOwnBox(this, &question) != QDialog::Accepted)
        return;
    if (question.m_bQuit) {
        if (question.m_bNoMoreAsk)
            user.setValue(BasicKeys::kQuitHint, QStringLiteral("1"));
        quitting();
    } else {
        if (question.m_bNoMoreAsk)
            user.setValue(BasicKeys::kQuitHint, QStringLiteral("0"));
        close();
    }
}

void MainWindow::quitting()
{
    // SIGTERM during a logout can arrive after the menu's quit: the settings are saved once.
    if (m_bQuitting)
        return;
    m_bQuitting = true;
    // The window goes first: what follows waits for the disk, and the user has already left.
    hide();
    qCInfo(lcApp) << "quit: window hidden";
    g_guarded("void __thiscall MainWindow::quitting(void)", [&] {
        m_pLocalLists->allStopDown();
        saveWindowSettings();
    });
    QCoreApplication::quit();
}

void MainWindow::saveWindowSettings()
{
    const auto registry = g_openNativeSettings(QStringLiteral("kvr"), QStringLiteral("vyoplayer"));
    if (g_pMiniWgt)
        registry->setValue(WindowRegistryKeys::kMiniGeometry, g_pMiniWgt->saveGeometry());
    registry->setValue(WindowRegistryKeys::kLrcVisible, m_pBtnLrc->isChecked());
    registry->sync();
    if (registry->status() != QSettings::NoError)
        qCWarning(lcApp) << "window settings NOT saved";
    MyIni user(nullptr, g_userIniPath());
    user.setValue(WindowKeys::kVolume, QString::number(m_pVolumeSlider->value()));
    user.setValue(WindowKeys::kEqualizer, g_bEqOn ? QStringLiteral("1") : QStringLiteral("0"));
    user.setValue(WindowKeys::kPlayMode, QString::number(g_nPlayMode));
}

void MainWindow::saveLists()
{
    if (m_pPlaylistAll)
        m_pPlaylistAll->savePlayList();
    if (m_pPlaylistChart)
        m_pPlaylistChart->savePlayList();
    if (m_pPlaylistRecent)
        m_pPlaylistRecent->savePlayList();
    if (m_pLocalLists)
        m_pLocalLists->saveLocalList();
}

void MainWindow::stopNewWorkForQuit()
{
    for (QTimer *timer :
         {m_pTimerDuanWang, m_pTimerGuanJi, m_pTimerLive, m_pTimerInfo, m_pTimerUpdateTime, m_pTimerSyncFav,
          m_pTimerVolAsc, m_pTimerVolDesc, m_pTimerUpdatesth, m_pAdShowTimer, m_pAdHideTimer}) {
        if (timer)
            timer->stop();
    }
    if (g_phttpHandler)
        g_phttpHandler->close();
    if (g_pSongPlayHandler)
        g_pSongPlayHandler->stopForQuit();
}

void MainWindow::sendQuitReports()
{
    if (!m_pHttpObject)
        return;
    if (!g_sMemberId.trimmed().isEmpty()) {
        const QByteArray logout =
            "mac=" + QUrl::toPercentEncoding(m_sMac) +
            "&type=loginout&memberId=" + QUrl::toPercentEncoding(g_sMemberId) +
            "&memberName=" + QUrl::toPercentEncoding(QString::fromLatin1(m_sMemberName.toUtf8().toBase64())) +
            "&isQQ=" + QUrl::toPercentEncoding(m_sIsQQ);
        m_pHttpObject->get(m_sKeyUrl, ACTION_NEXT_LOGOUT, HttpObject::newReport(logout), {});
    }
    const QByteArray offline = "mac=" + QUrl::toPercentEncoding(m_sMac) + "&type=online&live=0";
    m_pHttpObject->get(m_sKeyUrl, ACTION_NEXT_LIVE, HttpObject::newReport(offline), {});
    if (m_pPostLogObj && m_pPostLogObj->isQuitDone())
        return;
    // The quit's one nested wait, under the rule of NestedLoop.h. The offline report's answer
    // arrives through the event loop, so events go on here; the wait ends with that answer or at
    // kQuitReportWaitMs by the clock, however many events come meanwhile. Nothing may start new
    // work in it (stopNewWorkForQuit ran first): no request, no song, no refusal's pause and no
    // other nested wait, which would hold this one until it returned.
    if (m_pPostLogObj)
        g_waitForSignal(m_pPostLogObj, &PostLogObject::quitReportAnswered, kQuitReportWaitMs);
    else
        g_waitMs(kQuitReportWaitMs);
}

void MainWindow::freeMem()
{
    if (m_bFreed)
        return;
    m_bFreed = true;

    // The lists, the library and the settings reach the disk before anything waits on the
    // network: a quit cut short while the reports wait (a session's stop time-out, an upgrade
    // ending the player) then loses nothing of the user's.
    g_guarded("void __thiscall MainWindow::freeMem(void)", g_guardNote("--Stop new work"), [&] {
        SetTodayLog(g_logKey(LogKeys::kCloseTime), QString());
        stopNewWorkForQuit();
    });

    g_guarded("void __thiscall MainWindow::freeMem(void)", g_guardNote("--Save temp Lists"),
              [&] { saveLists(); });

    bool settingsSaved = true;
    g_guarded("void __thiscall MainWindow::freeMem(void)", g_guardNote(" Delete CD_MAMAGER"), [&] {
        if (CD_MANAGER) {
            settingsSaved = CD_MANAGER->saveSetting();
            delete CD_MANAGER;
            CD_MANAGER = nullptr;
        }
        // The lyric and picture files still queued, and the day log's entries, are written
        // before the program ends.
        diskqueue::drainForQuit();
    });
    if (settingsSaved)
        qCInfo(lcApp) << "quit: lists and settings saved";
    else
        qCWarning(lcApp) << "quit: lists saved, settings NOT saved";

    g_guarded("void __thiscall MainWindow::freeMem(void)", g_guardNote("--包含g_cdm"),
              [&] { sendQuitReports(); });

    g_guarded("void __thiscall MainWindow::freeMem(void)", g_guardNote("---BASS_Free"), [&] {
        // The streams still queued for freeing go before the layer does.
        if (g_pSongPlayHandler && g_pSongPlayHandler->freeStreamThread())
            g_pSongPlayHandler->freeStreamThread()->stop();
        // Also ends streams still opening: the layer cancels their transfers.
        if (m_bAudioReady)
            BASS_Free();
    });
    if (settingsSaved)
        qCInfo(lcApp) << "quit: reports sent, lists and settings saved, audio freed";
    else
        qCWarning(lcApp) << "quit: reports sent, lists saved, settings NOT saved, audio freed";
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    m_bMousePressed = true;
    m_ptPressGlobal = event->globalPosition().toPoint();
    m_ptWindowAtPress = m_ptPressGlobal - event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    m_bDragged = m_bMousePressed;
    if (m_bMousePressed)
        move(m_ptWindowAtPress + (event->globalPosition().toPoint() - m_ptPressGlobal));
    QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    g_guarded("void __thiscall MainWindow::mouseReleaseEvent(class QMouseEvent *)", [&] {
        m_bMousePressed = false;
        if (m_bCursorSet) {
            setCursor(Qt::ArrowCursor);
            m_bCursorSet = false;
        }
        // A click on the user picture: log in, or see the account.
        if (QRect(0, 0, 70, 70).contains(event->position().toPoint()) && !m_pLrcPage->isVisible()) {
            if (g_sMemberId.isEmpty())
                displayLoginWgt();
            else
                showUserInfo();
        }
    });
    QWidget::mouseReleaseEvent(event);
}
