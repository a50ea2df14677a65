#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

#include <functional>

// Runs `body` on the modal dialog of type T once it is on the screen. A failed check inside
// leaves the dialog's modal loop running: it is ended then, or the suite would hang.
template <class T> void onShownModal(std::function<void(T *)> body)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, body] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        body(dialog);
        if (QTest::currentTestFailed())
            dialog->done(0);
    });
    poll->start();
}
