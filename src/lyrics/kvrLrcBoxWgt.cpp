#include "lyrics/kvrLrcBoxWgt.h"

#include "lyrics/LyricsLog.h"
#include "lyrics/kvrBoxLrc.h"
#include "services/core/DiskQueue.h"
#include "services/pictures/singerHandler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// Read on the thread pool with each scale instead of being kept: unscaled it is as large as a
// window, and many sessions never open the lyric page. Read in the constructor, it was a fifth of
// the work before the first paint.
const QString kDefaultPicture = QStringLiteral(":/qss/debug/images/btnimage/else/okBg.jpg");
// What the scaled background was made from when it is the default picture (a pixmap's cache key
// is never negative).
constexpr qint64 kDefaultPictureKey = -1;

} // namespace

kvrLrcBoxWgt::kvrLrcBoxWgt(QWidget *parent)
    : QFrame(parent)
{
}

kvrLrcBoxWgt::LineMetrics kvrLrcBoxWgt::fullScreenMetrics(int nDesktopHeight)
{
    // The lines grow with the screen so that about the same number of them fill it.
    static constexpr struct
    {
        int height;
        LineMetrics metrics;
    } table[] = {
        {720, {23, 17, 43}},  {768, {24, 18, 47}},  {800, {25, 19, 52}},
        {864, {26, 20, 57}},  {900, {32, 26, 62}},  {1050, {34, 28, 66}},
        {1080, {35, 29, 70}}, {1152, {37, 30, 72}}, {1200, {38, 31, 74}},
    };
    if (nDesktopHeight > 1200)
        return {40, 33, 76};
    for (const auto &row : table) {
        if (row.height == nDesktopHeight)
            return row.metrics;
    }
    return {18, 16, 44};
}

kvrBoxLrc *kvrLrcBoxWgt::box() const
{
    return findChild<kvrBoxLrc *>();
}

void kvrLrcBoxWgt::changeBK(uint uSingerId, int n)
{
    QPixmap picture;
    if (uSingerId != 0 && g_pSingerHandler &&
        g_pSingerHandler->loadTheBigSingerImage(uSingerId, n, picture)) {
        m_pixSinger = picture;
        m_bDefaultBk = false;
    } else {
        // The last singer's picture must not stay behind another singer's song.
        m_pixSinger = QPixmap();
        m_bDefaultBk = true;
    }
    rescaleBackground();
    update();
}

void kvrLrcBoxWgt::rescaleBackground()
{
    const quint64 ticket = ++m_nScaleTicket;
    m_bScaling = false;
    if ((!m_bDefaultBk && m_pixSinger.isNull()) || m_sizeScale.isEmpty()) {
        m_pixBk = QPixmap();
        m_nScaledFrom = 0;
        return;
    }
    // Scaled for the screen's pixels, so a 2x screen shows the picture sharp.
    const qreal dpr = devicePixelRatioF();
    const QSize target = m_sizeScale * dpr;
    const qint64 from = m_bDefaultBk ? kDefaultPictureKey : m_pixSinger.cacheKey();
    if (!m_pixBk.isNull() && from == m_nScaledFrom && target == m_scaledTo &&
        m_pixBk.devicePixelRatio() == dpr)
        return;
    // Another singer's picture must not stay behind meanwhile.
    if (from != m_nScaledFrom)
        m_pixBk = QPixmap();
    // A hidden page is scaled when it shows (showEvent), at the size it has then.
    if (!isVisible())
        return;
    m_bScaling = true;
    diskqueue::postParallel<QImage>(
        "void __thiscall kvrLrcBoxWgt::rescaleBackground(void)", this,
        [image = m_bDefaultBk ? QImage() : m_pixSinger.toImage(), target] {
            const QImage source = image.isNull() ? QImage(kDefaultPicture) : image;
            if (source.isNull())
                return QImage();
            return source.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        },
        [this, ticket, from, target, dpr](const QImage &scaled) {
            if (ticket != m_nScaleTicket)
                return;
            m_bScaling = false;
            if (scaled.isNull()) {
                qCWarning(lcLyrics) << "the lyric box's default picture is missing:" << kDefaultPicture;
                return;
            }
            m_pixBk = QPixmap::fromImage(scaled);
            m_pixBk.setDevicePixelRatio(dpr);
            m_nScaledFrom = from;
            m_scaledTo = target;
            update();
        });
}

void kvrLrcBoxWgt::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    rescaleBackground();
}

void kvrLrcBoxWgt::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_sizeScale = QSize(width() - 2, height() - 2);
    qCDebug(lcLyrics) << "lyric box scaled to" << m_sizeScale;

    const QScreen *desktop = screen();
    const int desktopHeight = desktop ? desktop->geometry().height() : -1;
    LineMetrics metrics = kNormalMetrics;
    if (height() != desktopHeight)
        qCDebug(lcLyrics) << "--普通大小---";
    else
        metrics = fullScreenMetrics(desktopHeight);
    if (kvrBoxLrc *lrc = box()) {
        lrc->setMetrics(metrics.spacing, metrics.currentPx, metrics.otherPx);
        lrc->setFullScreen(m_bFullScreen);
        lrc->lineRect();
    }
    rescaleBackground();
    update();
}

void kvrLrcBoxWgt::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_sizeScale.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area(QPoint(1, 1), m_sizeScale);
    if (!m_pixBk.isNull()) {
        const qreal dpr = m_pixBk.devicePixelRatio();
        painter.drawPixmap(area, m_pixBk, QRect(QPoint(0, 0), m_sizeScale * dpr));
    }
    painter.fillRect(area, m_clrOverlay);
}

void kvrLrcBoxWgt::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    // The main window keeps its own top-left where the cursor's movement puts it, so it does not
    // jump by the page's offset inside it when the drag starts.
    m_bDragging = true;
    m_ptPressGlobal = event->globalPosition().toPoint();
    m_ptWindowAtPress = window()->pos();
    event->accept();
}

void kvrLrcBoxWgt::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton) || m_bFullScreen) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    window()->move(m_ptWindowAtPress + event->globalPosition().toPoint() - m_ptPressGlobal);
    event->accept();
}

void kvrLrcBoxWgt::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    QFrame::mouseReleaseEvent(event);
}
