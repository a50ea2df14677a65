#include "settings/labelLRCPreview.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

namespace {

// Where the sample stops being sung: about half of the line at the default size.
constexpr int kSungWidth = 248;

QPixmap gradientPixmap(int width, int height, const QColor &top, const QColor &middle, const QColor &bottom)
{
    QPixmap pixmap(qMax(1, width), qMax(1, height));
    // The first row is left out of the gradient (it starts at y = 1); transparent, not garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 1, 0, height);
    gradient.setColorAt(0, top);
    gradient.setColorAt(0.76, middle);
    gradient.setColorAt(0.8, bottom);
    painter.setBrush(gradient);
    painter.drawRect(QRectF(QPointF(0, 1), QPointF(width - 1, height)));
    return pixmap;
}

} // namespace

labelLRCPreview::labelLRCPreview(QWidget *parent)
    : QLabel(parent)
{
}

labelLRCPreview::~labelLRCPreview() = default;

void labelLRCPreview::changePreviewThgs()
{
    m_bBusy = true;
    if (!m_pFm)
        m_pFm = std::make_unique<QFontMetrics>(m_font);
    const int h = m_pFm->height() + 1;
    const int w = width();
    m_rtfLabel = QRectF(0, 0, w, height());
    m_pmpPlayed = gradientPixmap(w, h, m_clrPlayedTop, m_clrPlayedMiddle, m_clrPlayedBottom);
    m_pmpRemain = gradientPixmap(w, h, m_clrRemainTop, m_clrRemainMiddle, m_clrRemainBottom);
    m_pmpBlack = QPixmap(qMax(1, w), qMax(1, h));
    m_pmpBlack.fill(Qt::transparent);
    {
        QPainter painter(&m_pmpBlack);
        painter.fillRect(QRectF(QPointF(0, 0), QPointF(w - 1, h - 1)), QColor(QStringLiteral("black")));
    }
    m_rtfWhole = QRectF(QPointF(0, 0), m_rtfLabel.bottomRight());

    const QString sample = tr("听歌上澜韵,一天好心情");
    const int ascent = m_pFm->ascent();
    m_pathShadow = QPainterPath();
    m_pathShadow.addText(0, ascent, m_font, sample);
    m_pathFace = QPainterPath();
    m_pathFace.addText(1, ascent + 1, m_font, sample);
    // The largest sizes make the sample wider (or taller) than the label: drawn smaller, as a
    // whole, rather than cut off; the sung part keeps its share of the line.
    const QRectF drawn = m_pathShadow.boundingRect().united(m_pathFace.boundingRect());
    qreal scale = 1;
    if (drawn.right() > w || drawn.bottom() > height())
        scale = qMin(w / qMax(drawn.right(), 1.0), height() / qMax(drawn.bottom(), 1.0));
    if (scale < 1) {
        const QTransform shrink = QTransform::fromScale(scale, scale);
        m_pathShadow = shrink.map(m_pathShadow);
        m_pathFace = shrink.map(m_pathFace);
    }
    m_rtfPlayed = QRectF(QPointF(0, 0), QPointF(kSungWidth * qMin(scale, 1.0), m_rtfLabel.height()));
    m_bBusy = false;
    update();
}

void labelLRCPreview::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (m_bBusy || m_pathFace.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(m_pathShadow);
    painter.drawPixmap(m_rtfWhole, m_pmpBlack, QRectF(m_pmpBlack.rect()));
    painter.setClipPath(m_pathFace);
    painter.drawPixmap(m_rtfWhole, m_pmpRemain, QRectF(m_pmpRemain.rect()));
    if (m_rtfPlayed.right() != 0)
        painter.drawPixmap(m_rtfPlayed, m_pmpPlayed, QRectF(m_pmpPlayed.rect()));
}

void labelLRCPreview::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The pictures are as wide as the label: made again once the layout gives it its size.
    if (!m_pathFace.isEmpty())
        changePreviewThgs();
}
