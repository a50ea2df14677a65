#pragma once

// For the benchmarks that look for pauses of the GUI thread: which single event, delivered at the
// top of its event loop, took longest, and to what. Make it in place of the QApplication. An event
// whose handler runs a nested event loop (a modal progress dialog's setValue does) counts the
// events of that loop too: read it beside the pauses.

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

namespace benchtiming {

// Times every event the GUI thread delivers at the top of its loop, to tell which one a pause is.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Longest
    {
        double ms = 0;
        QString what;
    };
    Longest longest;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const QEvent::Type type = event->type();
        const char *className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const bool done = QApplication::notify(receiver, event);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        --m_depth;
        if (ms > longest.ms) {
            longest.ms = ms;
            longest.what =
                QStringLiteral("%1 \"%2\", event %3").arg(QLatin1String(className), name).arg(int(type));
            if (type == QEvent::MetaCall)
                longest.what += QStringLiteral(" (a queued call)");
        }
        return done;
    }

private:
    int m_depth = 0;
};

} // namespace benchtiming
