#pragma once

class QDialog;
class QWidget;

// A widget that asks the user in a box of its own runs the box's event loop inside one of its own
// handlers. Any event of that loop may come from outside (a drive plugged or pulled, a sync's
// answer) and take the widget away: deleted there, it would be pulled from under the handler that
// waits in the loop, and with it the box when the widget is the box's parent. So:
//
//   - the widget runs each such box through kvrRunOwnBox, which counts it as the widget's own;
//   - whoever takes such a widget away does it with kvrRetireWidget, never delete or deleteLater:
//     without an own box open the widget is deleted later as usual; with one, the boxes are
//     closed (rejected, as if the user had said no) and the widget goes once the last of them
//     has returned into its handler, from the loop the handler runs in.
//
// A retired widget's handler may go on after its box returns (it sees a rejection); another box
// it opens while one is still open is rejected without being shown. GUI thread only.

// Runs box modally on behalf of owner; returns what exec returns.
int kvrRunOwnBox(QWidget *owner, QDialog *box);

// Whether owner waits in a box of its own now.
bool kvrHasOwnBox(const QWidget *owner);

// Deletes widget later, and never under a box of its own that is open (see above).
void kvrRetireWidget(QWidget *widget);
