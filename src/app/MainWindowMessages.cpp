// What reaches the window from outside: a second start's text and the restore of a minimised
// window. Drives that arrive or leave are in MainWindowDevice.cpp.

#include "app/MainWindow.h"

#include "app/AppLog.h"
#include "app/miniWgt.h"
#include "playlists/WgtPlaylistAll.h"
#include "services/core/DailyLog.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindowStateChangeEvent>

void MainWindow::dealWithSecondStart(const QString &text)
{
    activateMainWnd();
    if (text != QLatin1String("kvr"))
        m_pPlaylistAll->addSongstoList({text}, true, false, 0);
}

void MainWindow::activateMainWnd()
{
    QWidget *window = (m_bMiniMode && g_pMiniWgt) ? static_cast<QWidget *>(g_pMiniWgt) : this;
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    if (!window->isActiveWindow())
        QApplication::setActiveWindow(window);
    window->activateWindow();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // Coming back from minimised: the panels are refreshed once the window is up again.
        if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
            m_pTimerUpdatesth->start(1000);
    }
    QWidget::changeEvent(event);
}

void MainWindow::updatesth()
{
    update();
    if (m_pPlayPanel)
        m_pPlayPanel->raise();
}
