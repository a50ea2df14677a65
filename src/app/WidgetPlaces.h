#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>

class QTimer;
class QWidget;

// A test seam: with KVR_LOG_WIDGET_PLACES=<name>,<name>,... in the environment, the places of
// the program's widgets of those object names (in any window: the main window, its pop-ups, its
// dialogs) are written to the debug output as "place: <name> <x> <y> <width> <height>" in
// screen coordinates, and "place: <name> hidden" once a reported one is hidden. Lines come a
// moment after such a widget or a window is shown, hidden, moved or resized, and only for what
// changed. A whole-program test clicks the widgets with real input events without knowing the
// style sheet's sizes, and sees the play and pause buttons take turns. Without the variable
// nothing is installed.
//
// Threads: GUI thread only.
class WidgetPlaces : public QObject
{
    Q_OBJECT
public:
    static void installFromEnvironment();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WidgetPlaces(const QStringList &names, QObject *parent);
    void report();

    QStringList m_names;
    QSet<QString> m_nameSet;
    // Every widget of a watched name seen so far, by name: a report looks at these alone rather
    // than at every widget of every window, since a test's own seam must not hold the window it
    // watches (the pages hold thousands of widgets).
    QHash<QString, QList<QPointer<QWidget>>> m_seen;
    QTimer *m_pSettle;
    QHash<QString, QRect> m_reported;
};
