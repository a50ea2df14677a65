#pragma once

#include <QHash>
#include <QObject>
#include <QRect>
#include <QStringList>

class QTimer;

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
    QTimer *m_pSettle;
    QHash<QString, QRect> m_reported;
};
