#include "device/TitleDrag.h"

#include <QMouseEvent>
#include <QWidget>

bool TitleDrag::handle(QWidget *window, QWidget *title, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (mouse->button() == Qt::LeftButton)
            m_ptPress = global;
        m_ptTitleAtPress = global - mouse->position().toPoint();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            // The strip sits 16 pixels in from the window's left edge while the shadow is drawn
            // and at the edge without it: its own offset keeps the grip under the pointer.
            window->move(m_ptTitleAtPress - title->pos() + mouse->globalPosition().toPoint() - m_ptPress);
        }
        return true;
    }
    return false;
}
