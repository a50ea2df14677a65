#include "device/CopyOneFileThread.h"

#include "device/DeviceFileCopy.h"
#include "device/DeviceLog.h"

#include <QDebug>

CopyOneFileThread::CopyOneFileThread(QObject *parent, QString from, QString to, QString volume)
    : QThread(parent)
    , m_sFrom(std::move(from))
    , m_sTo(std::move(to))
    , m_sVolume(std::move(volume))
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
    QString error;
    const DeviceFileCopy::Result result = DeviceFileCopy::copy(m_sFrom, m_sVolume, m_sTo, &m_bStop, &error);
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
