/*
 * Keeps an invisible X input-only window over a rectangle of a Qt top-level widget and reports,
 * through a queued signal, when the pointer crosses into it. cover converts the widget rectangle
 * to server pixels and creates the window on first use, installing this object as a native event
 * filter. It then moves the window, stacks it above the widget's top-level frame and maps it;
 * uncover unmaps it. The filter reacts only while the band is mapped, and only to enter events on
 * that window. Without xcb support every method does nothing and create reports false.
 */
#include "lyrics/PointerBand.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#endif

namespace {

#if QT_CONFIG(xcb)
xcb_connection_t *xConnection()
{
    // Null when there is no GUI application or the platform is not X11; callers then send nothing.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
#endif

// A rectangle of the widget's own coordinates in the server's pixels. Qt keeps a screen's
// origin in the server's pixels and scales what lies inside it.
QRect toNative(const QWidget *widget, const QRect &rect)
{
    const QWindow *handle = widget->window()->windowHandle();
    const qreal ratio = handle ? handle->devicePixelRatio() : 1.0;
    const QScreen *screen = handle ? handle->screen() : QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    // Only the offset from the screen's origin is scaled. Example: origin (1920,0), ratio 2,
    // global point (2020,50) gives (100,50)*2+(1920,0) = (2120,100).
    const QPointF topLeft = QPointF(widget->mapToGlobal(rect.topLeft()) - origin) * ratio + QPointF(origin);
    // Floor on the left and top, ceil on the right and bottom: with a ratio such as 1.5 the native
    // rectangle rounds outward, never inward.
    const int left = int(std::floor(topLeft.x()));
    const int top = int(std::floor(topLeft.y()));
    return QRect(left, top, int(std::ceil(topLeft.x() + rect.width() * ratio)) - left,
                 int(std::ceil(topLeft.y() + rect.height() * ratio)) - top);
}

} // namespace

PointerBand::PointerBand(QWidget *window)
    : QObject(window)
    , m_pWidget(window)
{
}

PointerBand::~PointerBand()
{
#if QT_CONFIG(xcb)
    if (m_window) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (xcb_connection_t *connection = xConnection()) {
            xcb_destroy_window(connection, m_window);
            xcb_flush(connection);
        }
    }
#endif
}

bool PointerBand::create()
{
#if QT_CONFIG(xcb)
    // The id and the filter from the first call stay in use; the destructor removes the filter
    // only when an id exists.
    if (m_window)
        return true;
    xcb_connection_t *connection = xConnection();
    if (!connection)
        return false;
    // Root of the first screen in the connection setup.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    m_window = xcb_generate_id(connection);
    // Override-redirect: no window manager frames, places or restacks it; the values go in the
    // order of their mask bits.
    const uint32_t values[] = {1, XCB_EVENT_MASK_ENTER_WINDOW};
    // A 1x1 placeholder at the origin: cover configures the real geometry before it maps the
    // window.
    xcb_create_window(connection, 0, m_window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
#else
    return false;
#endif
}

quint32 PointerBand::topLevelFrame() const
{
#if QT_CONFIG(xcb)
    xcb_connection_t *connection = xConnection();
    // Called only from cover after create succeeded, so the connection exists here.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_window_t window = xcb_window_t(m_pWidget->winId());
    // A window manager puts a frame or two between a window and the root.
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t parent = tree->parent;
        // query_tree replies are allocated by libxcb and released with free.
        std::free(tree);
        if (parent == root || parent == XCB_NONE)
            return window;
        window = parent;
    }
#endif
    return 0;
}

void PointerBand::cover(const QRect &band)
{
#if QT_CONFIG(xcb)
    // A widget with no native window yet cannot be mapped to server pixels, so the band is
    // withdrawn instead.
    if (band.isEmpty() || !m_pWidget->testAttribute(Qt::WA_WState_Created)) {
        uncover();
        return;
    }
    const QRect native = toNative(m_pWidget, band);
    // Repeated covers with an unchanged place send no requests at all.
    if (m_bMapped && native == m_native)
        return;
    if (!create())
        return;
    xcb_connection_t *connection = xConnection();
    m_native = native;
    const uint32_t place[] = {uint32_t(native.x()), uint32_t(native.y()), uint32_t(native.width()),
                              uint32_t(native.height())};
    xcb_configure_window(connection, m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         place);
    // Right above the window: what the user raises over the window stays over the band too.
    if (const xcb_window_t frame = topLevelFrame()) {
        const uint32_t stacking[] = {frame, XCB_STACK_MODE_ABOVE};
        const xcb_void_cookie_t cookie = xcb_configure_window_checked(
            connection, m_window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stacking);
        // The frame may have gone between the two requests: the band then lies on top.
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            std::free(error);
            const uint32_t top[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, top);
        }
    }
    // Mapping under a resting pointer also produces an enter event, which the filter reports.
    if (!m_bMapped)
        xcb_map_window(connection, m_window);
    m_bMapped = true;
    xcb_flush(connection);
#else
    Q_UNUSED(band);
#endif
}

void PointerBand::uncover()
{
#if QT_CONFIG(xcb)
    if (!m_bMapped)
        return;
    m_bMapped = false;
    if (xcb_connection_t *connection = xConnection()) {
        xcb_unmap_window(connection, m_window);
        xcb_flush(connection);
    }
#endif
}

bool PointerBand::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
#if QT_CONFIG(xcb)
    // Qt's xcb platform names its native events this way.
    if (!m_bMapped || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks events sent by SendEvent; masking it lets synthetic enters match too.
    if ((event->response_type & 0x7f) != XCB_ENTER_NOTIFY)
        return false;
    const auto *enter = reinterpret_cast<const xcb_enter_notify_event_t *>(event);
    if (enter->event != m_window)
        return false;
    // Told after the server's event was handled: the owner changes windows in answer.
    QMetaObject::invokeMethod(this, &PointerBand::entered, Qt::QueuedConnection);
    // Consumed: Qt has no widget for this window and need not see the event.
    return true;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}
