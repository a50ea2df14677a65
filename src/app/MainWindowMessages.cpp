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
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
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
    // Once per restore: a window that is away again, in mini mode or showing the lyric page is
    // not refreshed now, and the next restore starts the timer again.
    m_pTimerUpdatesth->stop();
    if (!m_pCentralWidgetMain->isVisible() || isMinimized() || m_bMiniMode)
        return;
    for (QToolButton *button : {m_pTbWeb, m_pTbLocal, m_pTbRadio, m_pTbPlaylist, m_pTbFav}) {
        if (!button->isChecked())
            continue;
        // The refresh is the start of a press on the section's button; a whole click would run
        // the section's click handler again (the local section would jump back to its albums).
        const QPointF at(5, 5);
        QCoreApplication::postEvent(button,
                                    new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        return;
    }
}
