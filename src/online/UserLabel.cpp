/*
 * Paints the pixmap stretched over the whole label and, while hovered, lays a 30% black veil over
 * it. Entering sets the hover only when there is no toggle or it is unchecked. Leaving always
 * clears it, and both repaint at once.
 */
#include "online/UserLabel.h"

#include "online/OnlineLog.h"

#include <QAbstractButton>
#include <QPainter>

UserLabel::UserLabel(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void UserLabel::enterEvent(QEnterEvent *event)
{
    qCDebug(lcOnline) << "in";
    // With the toggle checked, the hover state stays as it was, which is false after any leave.
    if (!m_pToggle || !m_pToggle->isChecked()) {
        m_bHover = true;
        repaint();
    }
    QLabel::enterEvent(event);
}

void UserLabel::leaveEvent(QEvent *event)
{
    m_bHover = false;
    repaint();
    QLabel::leaveEvent(event);
}

void UserLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPixmap picture = pixmap();
    if (!picture.isNull())
        painter.drawPixmap(rect(), picture);
    if (m_bHover) {
        painter.setOpacity(0.3);
        painter.fillRect(rect(), Qt::black);
    }
}
