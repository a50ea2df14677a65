#include "lyrics/DesktopLrcLabel.h"

#include "lyrics/LyricsLog.h"
#include "lyrics/desktopLrc.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// The shortest time between two strips: with the 20 ms tick, every other tick.
constexpr qint64 kFrameMs = 35;

} // namespace

DesktopLrcLabel::DesktopLrcLabel(desktopLrc *parent)
    : QLabel(parent)
    , m_pLrc(parent)
{
    setObjectName(QStringLiteral("DesktopLrcLabel1"));
    // The label draws everything itself; nothing under it needs painting first.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DesktopLrcLabel::prepareLine(double x, double y, const QFont &font, const QString &sText)
{
    m_backPath = QPainterPath();
    m_backPath.addText(x, y, font, sText);
    m_pForePath = std::make_unique<QPainterPath>();
    m_pForePath->addText(x + 1, y + 1, font, sText);
    m_pmpLineOld = QPixmap();
    m_pmpLinePlayed = QPixmap();
    m_bStripPending = false;
    update();
}

void DesktopLrcLabel::setPen(const QPen &pen)
{
    m_pen = pen;
    styleChanged();
}

void DesktopLrcLabel::styleChanged()
{
    m_pmpLineOld = QPixmap();
    m_pmpLinePlayed = QPixmap();
    m_bStripPending = false;
    update();
}

void DesktopLrcLabel::playedEdgeMoved(double oldX, double newX)
{
    if (oldX != newX) {
        const double left = qMin(oldX, newX);
        const double right = qMax(oldX, newX);
        m_dStripLeft = m_bStripPending ? qMin(m_dStripLeft, left) : left;
        m_dStripRight = m_bStripPending ? qMax(m_dStripRight, right) : right;
        m_bStripPending = true;
    }
    if (m_bStripPending && (!m_lastStrip.isValid() || m_lastStrip.elapsed() >= kFrameMs))
        flushPlayedEdge();
}

void DesktopLrcLabel::flushPlayedEdge()
{
    if (!m_bStripPending)
        return;
    m_bStripPending = false;
    m_lastStrip.start();
    // One pixel of margin on each side: the edge may sit between pixels at a fractional ratio.
    const int left = int(std::floor(m_dStripLeft)) - 1;
    const int right = int(std::ceil(m_dStripRight)) + 1;
    // Painted and shown at once, inside the tick that moved the edge: a deferred update would wake
    // the event loop once more for every frame (its update request and its timer).
    repaint(QRect(left, 0, right - left, height()));
}

void DesktopLrcLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    styleChanged();
}

void DesktopLrcLabel::compose()
{
    const QPixmap *shadow = m_pLrc->shadowPixmap();
    const QPixmap *old = m_pLrc->oldPixmap();
    const QPixmap *played = m_pLrc->playedPixmap();
    const qreal ratio = devicePixelRatioF();
    const QSize size = this->size() * ratio;
    const auto draw = [&](QPixmap &target, const QPixmap *fill) {
        target = QPixmap(size);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(m_pen);
        painter.setClipPath(m_backPath);
        painter.drawPixmap(0, 0, *shadow);
        painter.setClipPath(*m_pForePath);
        if (fill)
            painter.drawPixmap(0, 0, *fill);
    };
    draw(m_pmpLineOld, old);
    draw(m_pmpLinePlayed, played);
}

void DesktopLrcLabel::paintEvent(QPaintEvent *event)
{
    if (m_pLrc->isPaintingSuspended() || m_backPath.isEmpty())
        return;
    if (!m_pLrc->shadowPixmap() || m_pLrc->shadowPixmap()->isNull()) {
        qCDebug(lcLyrics) << "-----------m_pmpShadow背景为空了！！！！！！！！！！！--";
        return;
    }
    if (!m_pForePath) {
        qCDebug(lcLyrics) << "-----------m_pForePath为空了！！！！！！！！！！！--";
        return;
    }
    if (!m_pLrc->oldPixmap() || m_pLrc->oldPixmap()->isNull()) {
        qCDebug(lcLyrics) << "-----------m_pmpOld前景色为空了！！！！！！！！！！！--";
        return;
    }
    if (m_pmpLineOld.isNull() || m_pmpLineOld.devicePixelRatio() != devicePixelRatioF())
        compose();

    QPainter painter(this);
    const QRect dirty = event->rect();
    const qreal ratio = m_pmpLineOld.devicePixelRatio();
    const auto copy = [&](const QPixmap &from, const QRect &area) {
        const QRectF source(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio);
        painter.drawPixmap(QRectF(area), from, source);
    };
    const QRectF playedRect = m_pLrc->playedRect();
    // The played part ends on a whole device pixel, and each side is copied only up to it: the
    // sung and unsung looks meet at one column and never blend their antialiased edges.
    const int edge =
        playedRect.right() > 0 && m_pLrc->playedPixmap() ? int(std::round(playedRect.right() * ratio)) : 0;
    const double edgeX = edge / ratio;
    const QRect whole(0, 0, width(), height());
    const auto part = [&](const QPixmap &from, const QRectF &side) {
        const QRect area = dirty.intersected(side.toAlignedRect()).intersected(whole);
        if (area.isEmpty())
            return;
        painter.save();
        painter.setClipRect(side);
        copy(from, area);
        painter.restore();
    };
    part(m_pmpLinePlayed, QRectF(0, 0, edgeX, height()));
    part(m_pmpLineOld, QRectF(edgeX, 0, width() - edgeX, height()));
}
