#pragma once

// Answers the player's message boxes (kvrMessageBox) of a test as they open: each box is recorded
// as "<text>|<type>" and then handed to the test's handler, or, when there is none, rejected,
// except boxes without buttons of type 3 and above, which their owners close (a busy box). Polls,
// so it also reaches boxes opened inside other modal loops; a box that is closed again within a
// poll may go unseen.

#include "shell/kvrMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class MessageBoxWatcher : public QObject
{
public:
    QStringList boxes;
    // Takes a box that just opened; return false to leave it open for a later look.
    std::function<bool(kvrMessageBox *)> handler;

    MessageBoxWatcher()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxWatcher::look);
        m_timer.start();
    }

    // The boxes that ask or tell the user something: all but those their owners close.
    QStringList answered() const
    {
        QStringList result;
        for (const QString &box : boxes) {
            if (box.section(u'|', -1).toInt() < 3)
                result << box;
        }
        return result;
    }

    static QString textOf(const kvrMessageBox *box)
    {
        const auto *label = box->findChild<QLabel *>(QStringLiteral("kvrMessageBox_label"));
        return label ? label->text() : QString();
    }

private:
    void look()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<kvrMessageBox *>(widget);
            if (!box || !box->isVisible() || m_seen.contains(box))
                continue;
            const QString record = textOf(box) + u'|' + QString::number(box->type());
            if (handler && !handler(box))
                continue;
            m_seen << box;
            boxes << record;
            if (!handler && box->type() < 3)
                box->reject();
        }
    }

    QTimer m_timer;
    QList<QPointer<kvrMessageBox>> m_seen;
};
