#pragma once

#include <QtGlobal>
#include <qnamespace.h>

#include <functional>

class QDialog;
class QDrag;
class QMenu;
class QAction;
class QPoint;
class QWidget;

// A nested event loop (a box that asks the user, a menu, a drag, a file picker, a wait) runs any
// event meanwhile: a drive plugged or pulled, a sync's answer, a second start's message may take a
// widget away there. Deleted inside the loop, the widget would be pulled from under every handler
// that waits beneath it: the handler that opened the loop, whoever owns the loop (a page's
// download waits in a box the main window runs for it), and Qt's own code that called the handler
// (as a view's mouse handler calls its drag). So:
//
//   - every nested loop of the program runs as a counted one: a box through kvrRunOwnBox, a menu
//     through kvrRunOwnMenu, a drag through kvrRunOwnDrag, a file picker through kvrRunOwnPicker,
//     anything else (a plain QEventLoop) inside a kvrOwnLoop guard, each on behalf of the widget
//     whose handler opens it (or of none);
//   - whoever takes a widget away does it with kvrRetireWidget, never delete or deleteLater.
//     While no nested loop runs, the widget is deleted later as usual. While any runs, whoever
//     owns it, the widget waits: the loops of the widget or of a widget inside it are ended (a
//     box rejected, a menu closed, a drag cancelled, as if the user had said no), the others run
//     on, and the widget goes once every loop that ran when it was retired has returned, from the
//     loop beneath them all.
//
// A nested loop nobody counted (a view's own drag, a wait of the engine layer) is seen only by the
// depth of the thread's event loops: a widget retired while one runs also waits until the thread
// is back beneath it, as its dispatcher next waits or wakes there. The program's main loop, run by
// kvrExecMainLoop, is never waited for; any other loop is, also one that runs where no main loop
// runs (as a test's functions do).
//
// Letting events run from a handler (processEvents, or setValue on a shown modal progress dialog,
// which calls it) is a nested loop too: a deletion asked from an event it delivers runs inside it.
// Page code lets events run only through kvrRunOwnEvents.
//
// A retired widget's handler may go on after its loop returns (it sees a rejection); another loop
// it (or a widget inside it) starts while it waits is refused without being shown. GUI thread
// only.

// Counts a nested event loop as owner's own (owner may be null: a loop of no widget) for the
// guard's lifetime. end, when given, ends the loop early; it is called when owner (or a widget
// holding it) is retired while the loop runs. Made just before the loop starts, on its level.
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
    quint64 m_id = 0;
    bool m_bRefused = false;
};

// Runs box modally on behalf of owner; returns what exec returns (rejected when refused).
int kvrRunOwnBox(QWidget *owner, QDialog *box);

// Runs menu at a global position on behalf of owner; returns the chosen entry, or none.
QAction *kvrRunOwnMenu(QWidget *owner, QMenu *menu, const QPoint &at);

// Runs drag on behalf of owner; returns what exec returns (no action when refused or cancelled).
Qt::DropAction kvrRunOwnDrag(QWidget *owner, QDrag *drag, Qt::DropActions supported,
                             Qt::DropAction defaultAction);

// Runs pick (a file picker's static call, or anything else that runs one nested loop nobody can end
// from outside) on behalf of owner; returns what pick returns, or an empty value when refused.
template <typename Pick> auto kvrRunOwnPicker(QWidget *owner, Pick pick) -> decltype(pick())
{
    const kvrOwnLoop loop(owner);
    if (loop.refused())
        return {};
    return pick();
}

// Deletes widget later, and never under a nested loop that ran when it was asked (see above).
void kvrRetireWidget(QWidget *widget);

// Runs run (QCoreApplication::processEvents when empty), which lets pending events run, as a counted
// loop of owner. False when owner has to stop its work: refused unrun (owner is retired and waits),
// or owner was retired or deleted while the events ran. A widget retired meanwhile goes once the
// caller has returned to the loop beneath, not at the caller's next letting of events.
bool kvrRunOwnEvents(QWidget *owner, const std::function<void()> &run = {});

// Runs the program's main loop (QCoreApplication::exec), the one loop no retired widget waits for.
int kvrExecMainLoop();
