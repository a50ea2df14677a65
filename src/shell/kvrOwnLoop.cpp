#include "shell/kvrOwnLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDialog>
#include <QDrag>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The level of the program's main loop while kvrExecMainLoop runs it, the one loop a widget never
// waits for; 0 while none runs (a test's functions run beneath every loop), so that any loop, also
// one run straight from where no loop runs, is waited for.
int g_mainLoopLevel = 0;

struct RunningLoop
{
    quint64 id = 0;
    // Null for a loop of no widget: waited for, never ended by a retirement.
    QPointer<QWidget> owner;
    std::function<void()> end;
    // The depth of the thread's event loops while it runs.
    int level = 0;
};

struct RetiredWidget
{
    QPointer<QWidget> widget;
    // The counted loops that ran when it was retired and have not returned yet.
    QList<quint64> waitsFor;
    // The lowest level a loop nobody counted ran at when it was retired; 0 for none.
    int belowLevel = 0;
};

struct OwnLoops
{
    // In the order they started; a few at most.
    QList<RunningLoop> running;
    QList<RetiredWidget> retired;
    quint64 lastId = 0;
    // Held only while a retired widget waits for an uncounted loop.
    std::array<QMetaObject::Connection, 2> idleWatch;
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

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Whether a retired widget holds owner (or is it).
bool retiredHolding(const QWidget *owner)
{
    const QList<RetiredWidget> &retired = ownLoops().retired;
    return std::any_of(retired.cbegin(), retired.cend(), [owner](const RetiredWidget &entry) {
        return entry.widget && holds(entry.widget, owner);
    });
}

// Makes entry wait for every loop that runs now, and for nothing else: each counted one, and the
// lowest level above the main loop that runs a loop nobody counted. False when none runs, so it may
// go now. What ends loops of the widget is added to ends, when given.
bool waitForRunningLoops(RetiredWidget &entry, QList<std::function<void()>> *ends = nullptr)
{
    entry.waitsFor.clear();
    entry.belowLevel = 0;
    QList<int> counted;
    for (const RunningLoop &loop : std::as_const(ownLoops().running)) {
        entry.waitsFor << loop.id;
        counted << loop.level;
        if (ends && loop.owner && holds(entry.widget, loop.owner) && loop.end)
            *ends << loop.end;
    }
    for (int level = loopLevel(); level > g_mainLoopLevel; --level) {
        if (!counted.contains(level))
            entry.belowLevel = level;
    }
    return !entry.waitsFor.isEmpty() || entry.belowLevel;
}

void watchIdle();
void releaseRetired();

// Releases the retired widgets from an event of whatever loop runs next. Not from where a loop has
// just returned: a deletion asked there is skipped by every letting of events its caller does next,
// and once skipped it waits for the thread's next wake-up, whenever that comes.
void postRelease()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { releaseRetired(); }, Qt::QueuedConnection);
}

// Deletes the retired widgets that wait for nothing any more. Called from an event once a loop has
// returned: the deletion runs once the handler that ran the loop has returned to the loop beneath.
// Called from an event of a loop that started after the widget's own (another box of the same
// handler, a long operation letting events run once its wait returned), the widget waits for that
// one too: a deletion asked inside a loop runs inside it, under whatever handler waits beneath.
void releaseRetired()
{
    QList<RetiredWidget> &retired = ownLoops().retired;
    const int level = loopLevel();
    for (qsizetype i = retired.size() - 1; i >= 0; --i) {
        RetiredWidget &entry = retired[i];
        if (entry.widget && (!entry.waitsFor.isEmpty() || (entry.belowLevel && level >= entry.belowLevel)))
            continue;
        if (entry.widget && waitForRunningLoops(entry))
            continue;
        const QPointer<QWidget> widget = entry.widget;
        retired.removeAt(i);
        if (widget)
            widget->deleteLater();
    }
    watchIdle();
}

// Whether the thread is back beneath the uncounted loops a retired widget waits for.
void checkBeneath()
{
    bool beneath = false;
    for (RetiredWidget &entry : ownLoops().retired) {
        if (entry.belowLevel && loopLevel() < entry.belowLevel) {
            entry.belowLevel = 0;
            beneath = true;
        }
    }
    // A deletion asked here, outside any event, would wait for this loop to return too; asked from
    // an event of it, it runs in it.
    if (beneath)
        postRelease();
}

// An uncounted loop tells nobody when it returns; the thread's dispatcher, about to wait or just
// woken beneath it, does. Not a timer: the thread wakes for nothing it would not wake for anyway.
void watchIdle()
{
    OwnLoops &table = ownLoops();
    const bool needed = std::any_of(table.retired.cbegin(), table.retired.cend(),
                                    [](const RetiredWidget &entry) { return entry.belowLevel > 0; });
    if (!needed) {
        for (QMetaObject::Connection &connection : table.idleWatch)
            QObject::disconnect(std::exchange(connection, {}));
        return;
    }
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (table.idleWatch[0] || !dispatcher)
        return;
    table.idleWatch[0] =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, &checkBeneath);
    table.idleWatch[1] =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, &checkBeneath);
}

} // namespace

kvrOwnLoop::kvrOwnLoop(QWidget *owner, std::function<void()> end)
{
    OwnLoops &table = ownLoops();
    if (owner) {
        for (const RetiredWidget &entry : std::as_const(table.retired)) {
            if (entry.widget && holds(entry.widget, owner)) {
                m_bRefused = true;
                return;
            }
        }
    }
    m_id = ++table.lastId;
    table.running.append({m_id, owner, std::move(end), loopLevel() + 1});
}

kvrOwnLoop::~kvrOwnLoop()
{
    if (!m_id)
        return;
    OwnLoops &table = ownLoops();
    table.running.removeIf([this](const RunningLoop &loop) { return loop.id == m_id; });
    for (RetiredWidget &entry : table.retired)
        entry.waitsFor.removeOne(m_id);
    if (!table.retired.isEmpty())
        postRelease();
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
    for (const RetiredWidget &entry : std::as_const(table.retired)) {
        if (entry.widget == widget)
            return;
    }
    RetiredWidget entry{widget, {}, 0};
    QList<std::function<void()>> ends;
    if (!waitForRunningLoops(entry, &ends)) {
        widget->deleteLater();
        return;
    }
    table.retired.append(entry);
    watchIdle();
    // Copied: ending a loop may run code that starts or ends others.
    for (const std::function<void()> &end : std::as_const(ends))
        end();
}

bool kvrRunOwnEvents(QWidget *owner, const std::function<void()> &run)
{
    const QPointer<QWidget> alive(owner);
    const kvrOwnLoop loop(owner);
    if (loop.refused())
        return false;
    if (run)
        run();
    else
        QCoreApplication::processEvents();
    // Asked before the guard goes, which lets a widget retired meanwhile go later: deleted by
    // whoever owns it, or retired and waiting for this caller to return.
    return !owner || (alive && !retiredHolding(alive));
}

int kvrExecMainLoop()
{
    const int below = std::exchange(g_mainLoopLevel, loopLevel() + 1);
    const int result = QCoreApplication::exec();
    g_mainLoopLevel = below;
    return result;
}
