#pragma once

#include <QPoint>

class QEvent;
class QWidget;

// Moves a frameless window by its title strip: the device prompt and the connection guide share
// it. The owner installs itself as event filter on the strip and passes the strip's events here.
// GUI thread only.
class TitleDrag
{
public:
    // Handles a press or a move on `title`, moving `window`; true when the event was consumed.
    bool handle(QWidget *window, QWidget *title, QEvent *event);

private:
    QPoint m_ptPress;        // the pointer's global position at the last left-button press
    QPoint m_ptTitleAtPress; // the strip's global origin at the last press
};
