/*
 * Paints the desktop lyrics' control-bar buttons from pixmaps rather than the style.
 * DesktopLrcControlBtn keeps a hover flag, set by the enter and leave events. Its paint picks the
 * icon's opacity from that flag and from the checked state. LockBtn draws its lock icon over its
 * background at a fixed dimmed opacity.
 */
#include "lyrics/DesktopLrcControlBtn.h"

#include "shell/kvrPixmap.h"

#include <QPainter>

namespace {

// The control bar's icons are drawn into this square of the 26 x 26 button.
constexpr QRect kIconRect(1, 1, 24, 24);
// The icon's opacity when the cursor is away, and on a checked button or the lock.
constexpr double kDimmed = 0.7;

} // namespace

DesktopLrcControlBtn::DesktopLrcControlBtn(const QString &sIconPath, QWidget *parent)
    : QPushButton(parent)
    , m_pmpIcon(kvrPixmap(sIconPath))
    , m_pmpActiveBg(kvrPixmap(QStringLiteral(":/rs/desktop_lrc_control/geciActiveBg.png")))
{
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
}

void DesktopLrcControlBtn::enterEvent(QEnterEvent *event)
{
    m_bHover = true;
    // Repaints so the changed hover flag shows at once.
    update();
    QPushButton::enterEvent(event);
}

void DesktopLrcControlBtn::leaveEvent(QEvent *event)
{
    m_bHover = false;
    update();
    QPushButton::leaveEvent(event);
}

void DesktopLrcControlBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // When checked, the icon stays dimmed even under the cursor.
    if (isCheckable() && isChecked()) {
        painter.drawPixmap(0, 0, m_pmpActiveBg);
        painter.setOpacity(kDimmed);
    } else {
        painter.setOpacity(m_bHover ? 1.0 : kDimmed);
    }
    painter.drawPixmap(kIconRect, m_pmpIcon);
}

LockBtn::LockBtn(QWidget *parent)
    : QPushButton(parent)
    , m_pmpBg(kvrPixmap(QStringLiteral(":/rs/desktop_lrc_control/geciLockedBg.png")))
    , m_pmpIcon(kvrPixmap(QStringLiteral(":/rs/desktop_lrc_control/geciLock.png")))
{
    // Sized in device-independent pixels, so a high-density background does not enlarge the
    // button.
    setFixedSize(m_pmpBg.deviceIndependentSize().toSize());
    setCursor(Qt::PointingHandCursor);
}

void LockBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(0, 0, m_pmpBg);
    painter.setOpacity(kDimmed);
    painter.drawPixmap(7, 5, m_pmpIcon);
}
