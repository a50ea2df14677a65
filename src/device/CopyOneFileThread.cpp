/*
 * Runs one DeviceFileCopy::copy of a downloaded song onto a device volume on a worker thread, and
 * reports the result through copied. The GUI thread may set the stop flag with requestStop, and
 * the destructor sets it too and then joins the thread.
 */
#include "device/CopyOneFileThread.h"

#include "device/DeviceFileCopy.h"
#include "device/DeviceLog.h"

#include <QDebug>

CopyOneFileThread::CopyOneFileThread(QObject *parent, QString from, QString to, QString volume,
                                     VolumeIdentity identity)
    : QThread(parent)
    , m_sFrom(std::move(from))
    , m_sTo(std::move(to))
    , m_sVolume(std::move(volume))
    , m_identity(identity)
{
    connect(this, &QThread::finished, this, &CopyOneFileThread::onFinished);
}

CopyOneFileThread::~CopyOneFileThread()
{
    requestStop();
    quit();
    wait();
}

void CopyOneFileThread::run()
{
    qCDebug(lcDevice).noquote() << "--start copy fromPath:" << m_sFrom << "----toPath:" << m_sTo;
    // An identity left invalid by the caller is read from the volume now, so the copy is checked
    // against what was mounted when run started.
    if (!m_identity.valid)
        m_identity = g_volumeIdentity(m_sVolume);
    QString error;
    const DeviceFileCopy::Result result =
        DeviceFileCopy::copy(m_sFrom, m_sVolume, m_sTo, &m_bStop, &error, &m_identity);
    if (result == DeviceFileCopy::Result::Stopped)
        return;
    const bool ok =
        result == DeviceFileCopy::Result::Copied || result == DeviceFileCopy::Result::AlreadyThere;
    qCDebug(lcDevice).noquote() << (ok ? "ok" : "fail") << error;
    emit copied(ok);
}

void CopyOneFileThread::onFinished()
{
    quit();
    qCDebug(lcDevice) << "---------CopyOneFileThread finished---------";
}
