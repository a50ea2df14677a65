#pragma once

#include <QRect>

class QWidget;

// The program's own always-on-top windows (the desktop lyrics, the corner dialog, the mini player)
// stay above every other window of it: on a small screen the desktop lyrics, kept clear of the
// play panel, lie over a tall dialog's buttons and over the toast. A window about to take `place`
// (screen coordinates) moves up clear of such a window, else down, where the screen has room for
// it; where neither fits it stays. `window` itself and `home`, the window it is placed over (on
// top or not, it stays under what is shown over it), are never in the way.
//
// GUI thread only.
QRect kvrClearOfWindowsOnTop(const QWidget *window, QRect place, const QWidget *home);
