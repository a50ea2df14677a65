/*
 * Walks the transfer entries on a worker thread and copies each entry's file into one folder on
 * the device volume with DeviceFileCopy::copy. It emits copyFinishSignal for each entry with its
 * position, row, title-singer text, tag and record address. The stop flag is read before each
 * entry and inside the copy. A stop ends run at once, with no signal for the entry in progress.
 * Malformed entries are only logged, so the receiver gets nothing for them.
 */
#include "device/CopyThread.h"

#include "device/DeviceFileCopy.h"
#include "device/DeviceLog.h"

#include <QDebug>
#include <QFileInfo>

using namespace TransferEntryField;

CopyThread::CopyThread(QObject *parent, QList<QStringList> entries, QString folder, QString volume,
                       VolumeIdentity identity)
    : QThread(parent)
    , m_entries(std::move(entries))
    , m_sFolder(std::move(folder))
    , m_sVolume(std::move(volume))
    , m_identity(identity)
{
    connect(this, &QThread::finished, this, &CopyThread::onFinished);
}

CopyThread::~CopyThread()
{
    requestStop();
    quit();
    wait();
}

void CopyThread::run()
{
    // The identity is resolved once, so every entry in the batch is compared against the same file
    // system, the one found when run starts.
    if (!m_identity.valid)
        m_identity = g_volumeIdentity(m_sVolume);
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_bStop.load()) {
            qCDebug(lcDevice) << "-------需要停止-------";
            return;
        }
        const QStringList &entry = m_entries.at(i);
        // An entry shorter than kCount would send the at() calls below out of range, so it is
        // skipped and never signalled.
        if (entry.size() < kCount) {
            qCDebug(lcDevice) << "malformed transfer entry" << entry;
            continue;
        }
        const int row = entry.at(kRow).toInt();
        const QString geQu = entry.at(kTitle) + QStringLiteral(" - ") + entry.at(kSinger);
        // The address only travels as a number; it is never dereferenced here.
        const quintptr address = quintptr(entry.at(kAddress).toULongLong());
        qCDebug(lcDevice).noquote() << "-------sSize:" << entry.at(kSize);

        // The size text says nothing about the file: a "0.0M" song is most often one whose file
        // is gone, and that must end as a failed row, never as an imported one.
        const QString from = entry.at(kPath);
        // Only the source's file name is kept. Two sources with the same name therefore land on
        // one destination, and the second one reports AlreadyThere.
        const QString to = m_sFolder + QLatin1Char('/') + QFileInfo(from).fileName();
        QString error;
        const DeviceFileCopy::Result result =
            DeviceFileCopy::copy(from, m_sVolume, to, &m_bStop, &error, &m_identity);
        switch (result) {
        case DeviceFileCopy::Result::Stopped:
            qCDebug(lcDevice) << "-------需要停止-------";
            return;
        case DeviceFileCopy::Result::AlreadyThere:
            qCDebug(lcDevice).noquote() << "----文件已存在：" << to;
            emit copyFinishSignal(i, row, geQu, entry.at(kTag), address, true);
            break;
        case DeviceFileCopy::Result::Copied:
            emit copyFinishSignal(i, row, geQu, entry.at(kTag), address, true);
            break;
        case DeviceFileCopy::Result::MissingSource:
            qCDebug(lcDevice).noquote() << "source missing:" << from;
            emit copyFinishSignal(i, row, geQu, entry.at(kTag), address, false);
            break;
        case DeviceFileCopy::Result::Failed:
            qCDebug(lcDevice).noquote() << "copy failed:" << from << "->" << to << error;
            emit copyFinishSignal(i, row, geQu, entry.at(kTag), address, false);
            break;
        }
    }
}

void CopyThread::onFinished()
{
    qCDebug(lcDevice) << "---------CopyFileThread 完成---------";
}
