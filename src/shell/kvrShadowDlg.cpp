#include "shell/kvrShadowDlg.h"

#include "shell/kvrCompositor.h"
#include "shell/kvrWindowsOnTop.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QtMath>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#endif

namespace {
// Width of the transparent margin that holds the shadow; the dialogs' layouts use the same value.
constexpr int kShadow = 16;
// The opacity of the shadow's ring next to the card.
constexpr int kInnermostAlpha = 100;
// What an opaque window keeps of the margin: the card's edge, drawn where the shadow's innermost
// ring would be, outside the content so that no child's background covers it.
constexpr int kEdge = 1;
constexpr int kRemoved = kShadow - kEdge;

// A window shown before and hidden again keeps its native window. The window manager let go of it
// when it was hidden and put it back on the desktop where it chose, while the program still takes
// it to stand where it stood: a move to that same place changes nothing in the program's eyes and
// never reaches the X server, and the window would map where the manager had put it. The place is
// told to the server directly, before the window maps again.
void tellServerWhereItStands(QWidget *window)
{
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const qreal ratio = window->devicePixelRatioF();
    const QPoint native(qRound(window->x() * ratio), qRound(window->y() * ratio));
    const quint32 values[] = {quint32(native.x()), quint32(native.y())};
    xcb_configure_window(connection, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         values);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

int withoutShadow(int length)
{
    return length >= QWIDGETSIZE_MAX ? length : qMax(0, length - 2 * kRemoved);
}

// Takes the shadow margin, all but the edge, out of an opaque window once, when it is polished:
// by then its constructor has set the layout, and its size has not yet been fitted to the layout.
class ShadowMarginRemover : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        auto *window = static_cast<QWidget *>(watched);
        window->removeEventFilter(this);
        if (QLayout *layout = window->layout()) {
            const QMargins m = layout->contentsMargins();
            layout->setContentsMargins(qMax(0, m.left() - kRemoved), qMax(0, m.top() - kRemoved),
                                       qMax(0, m.right() - kRemoved), qMax(0, m.bottom() - kRemoved));
        }
        // A fixed size or a largest size is the dialog's own; a smallest size may be the
        // layout's, which follows the new margins by itself.
        const QSize max = window->maximumSize();
        if (window->minimumSize() == max)
            window->setFixedSize(withoutShadow(max.width()), withoutShadow(max.height()));
        else
            window->setMaximumSize(withoutShadow(max.width()), withoutShadow(max.height()));
        if (window->testAttribute(Qt::WA_Resized))
            window->resize(withoutShadow(window->width()), withoutShadow(window->height()));
        return false;
    }
};
} // namespace

kvrShadowDlg::kvrShadowDlg(QWidget *parent)
    : QDialog(parent)
{
    prepareShadowWindow(this);
}

void kvrShadowDlg::prepareShadowWindow(QWidget *window)
{
    kvrSetTranslucentIfComposited(window);
    if (!window->testAttribute(Qt::WA_TranslucentBackground))
        window->installEventFilter(new ShadowMarginRemover(window));
}

kvrShadowDlg::~kvrShadowDlg() = default;

void kvrShadowDlg::paintShadow(QWidget *widget)
{
    const int w = widget->width();
    const int h = widget->height();

    if (!widget->testAttribute(Qt::WA_TranslucentBackground)) {
        QPainter painter(widget);
        painter.fillRect(QRect(0, 0, w, h), Qt::white);
        // The shadow's innermost ring as an edge, as the tray panel draws it: without it a white
        // dialog ends nowhere over a white page.
        const QColor edge = kvrOpaqueOverWindow(QColor(100, 100, 100, kInnermostAlpha));
        painter.fillRect(QRect(0, 0, w, kEdge), edge);
        painter.fillRect(QRect(0, h - kEdge, w, kEdge), edge);
        painter.fillRect(QRect(0, 0, kEdge, h), edge);
        painter.fillRect(QRect(w - kEdge, 0, kEdge, h), edge);
        return;
    }

    QPainterPath card;
    card.setFillRule(Qt::WindingFill);
    card.addRect(QRectF(kShadow, kShadow, w - 2 * kShadow, h - 2 * kShadow));

    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(card, QBrush(Qt::white));

    QColor colour(100, 100, 100);
    for (int i = 0; i < kShadow; ++i) {
        QPainterPath ring;
        ring.setFillRule(Qt::WindingFill);
        ring.addRect(QRectF(kShadow - i, kShadow - i, w - 2 * kShadow + 2 * i, h - 2 * kShadow + 2 * i));
        // The square root makes the shadow fall off quickly near the card and fade out slowly.
        colour.setAlpha(static_cast<int>(kInnermostAlpha - 25 * qSqrt(i)));
        painter.setPen(colour);
        painter.drawPath(ring);
    }
}

void kvrShadowDlg::centreOn(QWidget *dialog, const QWidget *reference)
{
    QRect area;
    QPoint offset;
    const QWidget *window = nullptr;
    if (reference) {
        // A page or frame inside a window knows its place only within its parent: centring on
        // it would put the dialog near the screen's corner. Its window has a place on the screen.
        window = reference->window();
        area = window->rect();
        offset = window->pos();
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        area = QRect(QPoint(0, 0), screen->geometry().size());
        offset = screen->geometry().topLeft();
    } else {
        return;
    }
    // QRect's right() and bottom() are the last pixel's coordinates: the integer halves match the
    // placement every dialog of the player has always used.
    const QPoint centre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    QRect own = dialog->rect();
    own.moveCenter(centre);
    dialog->move(kvrClearOfWindowsOnTop(dialog, own.translated(offset), window).topLeft());
}

void kvrShadowDlg::centreOnParentOrDesktop(QWidget *dialog)
{
    centreOn(dialog, dialog->parentWidget());
}

void kvrShadowDlg::placeBeforeShowing(QWidget *dialog)
{
    if (dialog->isVisible())
        return;
    const bool shownBefore = dialog->testAttribute(Qt::WA_WState_Created);
    if (!shownBefore) {
        // What showing does once the window exists: the style sheet's sizes, then the layout's.
        dialog->ensurePolished();
        if (!dialog->testAttribute(Qt::WA_Resized)) {
            dialog->adjustSize();
            dialog->setAttribute(Qt::WA_Resized, false);
        }
    }
    centreOnParentOrDesktop(dialog);
    if (shownBefore)
        tellServerWhereItStands(dialog);
}

void kvrShadowDlg::setVisible(bool visible)
{
    // Before the window exists, as placeBeforeShowing says why.
    if (visible && m_place && !isVisible())
        move(*m_place);
    else if (visible)
        placeBeforeShowing(this);
    QDialog::setVisible(visible);
}

void kvrShadowDlg::paintEvent(QPaintEvent *)
{
    paintShadow(this);
}
