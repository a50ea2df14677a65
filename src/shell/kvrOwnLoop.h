#pragma once

#include <qnamespace.h>

#include <functional>

class QDialog;
class QDrag;
class QMenu;
class QAction;
class QPoint;
class QWidget;

// A widget that runs a nested event loop inside one of its own handlers (a box that asks the
// user, a menu, a drag, a file picker) waits in that loop. Any event of the loop may come from
// outside (a drive plugged or pulled, a sync's answer, a second start's message) and take the
// widget away: deleted there, it would be pulled from under the handler that waits in the loop
// (and from under Qt's own code that called the handler, as a view's mouse handler calls its drag),
// and with it the box when the widget is the box's parent. So:
//
//   - the widget runs each such loop as its own: a box through kvrRunOwnBox, a menu through
//     kvrRunOwnMenu, a drag through kvrRunOwnDrag, anything else inside a kvrOwnLoop guard;
//   - whoever takes a widget away does it with kvrRetireWidget, never delete or deleteLater:
//     while no loop of the widget or of a widget inside it runs, the widget is deleted later as
//     usual; while one does, those loops are ended (a box rejected, a menu closed, a drag
//     cancelled, as if the user had said no) and the widget goes once the last of them has
//     returned into its handler, from the loop the handler runs in.
//
// A retired widget's handler may go on after its loop returns (it sees a rejection); another loop
// it (or a widget inside it) starts while one is still open is refused without being shown. GUI
// thread only.

// Counts a nested event loop as owner's own for the guard's lifetime. end, when given, ends the
// loop early; it is called when owner (or a widget holding it) is retired while the loop runs.
class kvrOwnLoop
{
public:
    explicit kvrOwnLoop(QWidget *owner, std::function<void()> end = {});
    ~kvrOwnLoop();
    kvrOwnLoop(const kvrOwnLoop &) = delete;
    kvrOwnLoop &operator=(const kvrOwnLoop &) = delete;

    // The owner is retired and waits for another of its loops: this one must not run.
    bool refused() const { return m_bRefused; }

private:
    bool m_bRefused = false;
};

// Runs box modally on behalf of owner; returns what exec returns (rejected when refused).
int kvrRunOwnBox(QWidget *owner, QDialog *box);

// Runs menu at a global position on behalf of owner; returns the chosen entry, or none.
QAction *kvrRunOwnMenu(QWidget *owner, QMenu *menu, const QPoint &at);

// Runs drag on behalf of owner; returns what exec returns (no action when refused or cancelled).
Qt::DropAction kvrRunOwnDrag(QWidget *owner, QDrag *drag, Qt::DropActions supported,
                             Qt::DropAction defaultAction);

// Deletes widget later, and never under a loop of its own or of a widget inside it (see above).
void kvrRetireWidget(QWidget *widget);
