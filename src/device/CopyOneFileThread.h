#pragma once

#include "platform/VolumeList.h"

#include <QString>
#include <QThread>

#include <atomic>

// Copies one song that the transfer page had downloaded first onto the device, and reports
// whether it arrived.
//
// Threads: the object lives on the GUI thread, which makes, starts and stops it and receives
// copied (queued). run() works on its own thread on its two paths and the atomic stop flag. The
// destructor stops and joins it.
class CopyOneFileThread : public QThread
{
    Q_OBJECT
public:
    // to must lie on volume (the mount point); identity as for CopyThread.
    CopyOneFileThread(QObject *parent, QString from, QString to, QString volume,
                      VolumeIdentity identity = {});
    ~CopyOneFileThread() override;

    void requestStop() { m_bStop.store(true); }
    QString fromPath() const { return m_sFrom; }
    QString toPath() const { return m_sTo; }

signals:
    // ok: the file is on the device; not emitted when stopped.
    void copied(bool ok);

public slots:
    void onFinished();

protected:
    void run() override;

private:
    std::atomic_bool m_bStop{false};
    const QString m_sFrom;
    const QString m_sTo;
    const QString m_sVolume;
    VolumeIdentity m_identity;
};
