#pragma once

// For the benchmarks whose pages need a display: on a machine without one (no X or Wayland
// display named, no platform chosen) they run on the offscreen platform rather than fail to
// start. Call before the QApplication is made.

#include <QByteArray>
#include <QtGlobal>

namespace benchdisplay {

inline void offscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace benchdisplay
