#pragma once

#include <QRegion>

class QWidget;

// Where a top-level window takes the pointer, apart from how it looks: the X input shape of its
// native window, in the widget's own coordinates. Pointer events outside the region go to what
// lies beneath, though the window is drawn there; inside it they reach the window only where
// it is drawn too (a window's shape, QWidget::setMask, bounds its input as well).
//
// Creates the native window when it has none. False, with nothing changed, off X11 or on a
// server without the SHAPE extension. GUI thread only.
bool g_setWindowInputRegion(QWidget *window, const QRegion &region);
