/*
 * Moves a proposed screen rectangle out from under the program's visible, unminimized
 * always-on-top windows, in turn. For each one it overlaps, it tries the same size just above that
 * window's frame, then just below, keeping a try only if the screen's available area holds it
 * whole.
 */
#include "shell/kvrWindowsOnTop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect kvrClearOfWindowsOnTop(const QWidget *window, QRect place, const QWidget *home)
{
    const QScreen *screen = QGuiApplication::screenAt(place.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return place;
    const QRect available = screen->availableGeometry();
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *top : windows) {
        if (top == window || top == home || !top->isVisible() || top->isMinimized() ||
            !top->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        const Qt::WindowType type = top->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip)
            continue;
        const QRect cover = top->frameGeometry();
        if (!place.intersects(cover))
            continue;
        QRect above = place;
        // QRect's bottom is its last row, so with a cover whose top is 300, a 200-high place spans
        // 100..299.
        above.moveBottom(cover.top() - 1);
        QRect below = place;
        below.moveTop(cover.bottom() + 1);
        if (available.contains(above))
            place = above;
        else if (available.contains(below))
            place = below;
    }
    return place;
}
