#include "lyrics/WindowInputRegion.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cmath>
#include <vector>
#endif

#if QT_CONFIG(xcb)
namespace {

// The SHAPE extension's ShapeRectangles request, sent as the protocol lays it out: libxcb itself
// is all the program links, not the extension's own binding.
xcb_extension_t g_shapeExtension = {"SHAPE", 0};
constexpr quint8 kShapeRectangles = 1;
constexpr quint8 kShapeSet = 0;
constexpr quint8 kShapeInput = 2;
constexpr quint8 kUnsorted = 0;

struct ShapeRectanglesRequest
{
    quint8 majorOpcode;
    quint8 minorOpcode;
    quint16 length;
    quint8 operation;
    quint8 destinationKind;
    quint8 ordering;
    quint8 pad;
    quint32 window;
    qint16 xOffset;
    qint16 yOffset;
};
static_assert(sizeof(ShapeRectanglesRequest) == 16);

} // namespace
#endif

bool g_setWindowInputRegion(QWidget *window, const QRegion &region)
{
#if QT_CONFIG(xcb)
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window)
        return false;
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(connection, &g_shapeExtension);
    if (!shape || !shape->present)
        return false;
    const auto native = xcb_window_t(window->winId());
    // The native window counts device pixels: a scaled screen makes each widget pixel several.
    const qreal ratio = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &rect : region) {
        const int left = int(std::floor(rect.left() * ratio));
        const int top = int(std::floor(rect.top() * ratio));
        const int right = int(std::ceil((rect.right() + 1) * ratio));
        const int bottom = int(std::ceil((rect.bottom() + 1) * ratio));
        rectangles.push_back({qint16(left), qint16(top), quint16(right - left), quint16(bottom - top)});
    }
    ShapeRectanglesRequest request = {};
    request.operation = kShapeSet;
    request.destinationKind = kShapeInput;
    request.ordering = kUnsorted;
    request.window = native;
    // Two parts before the request are libxcb's own, as its generated bindings leave them.
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    parts[3].iov_base = rectangles.data();
    parts[3].iov_len = rectangles.size() * sizeof(xcb_rectangle_t);
    const xcb_protocol_request_t protocol = {2, &g_shapeExtension, kShapeRectangles, 1};
    xcb_send_request(connection, 0, parts + 2, &protocol);
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(region);
    return false;
#endif
}
