#include "shell/kvrOwnLoop.h"

#include <QDialog>
#include <QDrag>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

struct RunningLoop
{
    const kvrOwnLoop *guard = nullptr;
    QPointer<QWidget> owner;
    std::function<void()> end;
};

struct OwnLoops
{
    // In the order they started; a few at most.
    QList<RunningLoop> running;
    // Retired widgets that wait for loops inside them to return.
    QList<QPointer<QWidget>> retired;
};

OwnLoops &ownLoops()
{
    static OwnLoops table;
    return table;
}

// Whether widget is owner or holds it, across windows too: a box whose parent is a page is the
// page's as much as a view inside it is.
bool holds(const QWidget *widget, const QWidget *owner)
{
    for (const QWidget *w = owner; w; w = w->parentWidget()) {
        if (w == widget)
            return true;
    }
    return false;
}

bool runsInside(const QWidget *widget)
{
    for (const RunningLoop &loop : std::as_const(ownLoops().running)) {
        if (loop.owner && holds(widget, loop.owner))
            return true;
    }
    return false;
}

// Deletes the retired widgets no loop runs inside any more. Posted from the level of the loop that
// has just returned: the handler that ran it returns before the deletion, also when it opens
// another loop meanwhile.
void releaseRetired()
{
    QList<QPointer<QWidget>> &retired = ownLoops().retired;
    for (qsizetype i = retired.size() - 1; i >= 0; --i) {
        const QPointer<QWidget> widget = retired.at(i);
        if (widget && runsInside(widget))
            continue;
        retired.removeAt(i);
        if (widget)
            widget->deleteLater();
    }
}

} // namespace

kvrOwnLoop::kvrOwnLoop(QWidget *owner, std::function<void()> end)
{
    if (!owner)
        return;
    for (const QPointer<QWidget> &widget : std::as_const(ownLoops().retired)) {
        if (widget && holds(widget, owner)) {
            m_bRefused = true;
            return;
        }
    }
    ownLoops().running.append({this, owner, std::move(end)});
}

kvrOwnLoop::~kvrOwnLoop()
{
    QList<RunningLoop> &running = ownLoops().running;
    for (qsizetype i = 0; i < running.size(); ++i) {
        if (running.at(i).guard == this) {
            running.removeAt(i);
            releaseRetired();
            return;
        }
    }
}

int kvrRunOwnBox(QWidget *owner, QDialog *box)
{
    const QPointer<QDialog> alive(box);
    const kvrOwnLoop loop(owner, [alive] {
        if (alive)
            alive->reject();
    });
    if (loop.refused())
        return QDialog::Rejected;
    return box->exec();
}

QAction *kvrRunOwnMenu(QWidget *owner, QMenu *menu, const QPoint &at)
{
    const QPointer<QMenu> alive(menu);
    const kvrOwnLoop loop(owner, [alive] {
        if (alive)
            alive->close();
    });
    if (loop.refused())
        return nullptr;
    return menu->exec(at);
}

Qt::DropAction kvrRunOwnDrag(QWidget *owner, QDrag *drag, Qt::DropActions supported,
                             Qt::DropAction defaultAction)
{
    // One drag runs at a time, so cancelling the current one ends this one.
    const kvrOwnLoop loop(owner, [] { QDrag::cancel(); });
    if (loop.refused()) {
        drag->deleteLater();
        return Qt::IgnoreAction;
    }
    return drag->exec(supported, defaultAction);
}

void kvrRetireWidget(QWidget *widget)
{
    if (!widget)
        return;
    OwnLoops &table = ownLoops();
    if (table.retired.contains(widget))
        return;
    QList<std::function<void()>> ends;
    bool waits = false;
    for (const RunningLoop &loop : std::as_const(table.running)) {
        if (!loop.owner || !holds(widget, loop.owner))
            continue;
        waits = true;
        if (loop.end)
            ends << loop.end;
    }
    if (!waits) {
        widget->deleteLater();
        return;
    }
    table.retired.append(widget);
    // Copied: ending a loop may run code that starts or ends others.
    for (const std::function<void()> &end : std::as_const(ends))
        end();
}
