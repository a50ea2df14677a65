#pragma once

#include "device/TransferEntry.h"

#include "platform/VolumeList.h"
#include <QList>

#include <QString>
#include <QThread>

#include <atomic>

// Copies the songs of one import that are already on disk onto the device, one after the other,
// and reports each of them, copied or failed.
//
// Threads: the object lives on the GUI thread, which makes it, starts it, sets the stop flag and
// receives copyFinishSignal (queued, in emission order). run() works on its own thread and reads
// only its own copy of the entries and the folder, and the atomic stop flag before each entry and
// between blocks of a file: a stop takes effect within one block, and the file being copied is
// left out entirely (no partial file, no report). No file operation of a copy waits on what the
// device holds (see DeviceFileCopy), so a stop ends the thread within a block. The page must not
// delete the object while it runs; the destructor stops and joins it for safety.
class CopyThread : public QThread
{
    Q_OBJECT
public:
    // folder: where the songs go; volume: the mount point the folder must stay on; identity: the
    // file system chosen there. Each file is created only while the volume is still that file
    // system, else its entry fails; an invalid identity is the one found when the thread starts.
    CopyThread(QObject *parent, QList<QStringList> entries, QString folder, QString volume,
               VolumeIdentity identity = {});
    ~CopyThread() override;

    void requestStop() { m_bStop.store(true); }
    bool stopRequested() const { return m_bStop.load(); }
    QString folder() const { return m_sFolder; }

signals:
    // i: the entry's position; index: its middle-list row; sGeQu: "title - singer"; sType: the
    // row tag; structAddr: the record's address as the entry gave it; ok: the song is on the
    // device (copied now, or its file was there already).
    void copyFinishSignal(int i, int index, QString sGeQu, QString sType, quintptr structAddr, bool ok);

public slots:
    void onFinished();

protected:
    void run() override;

private:
    std::atomic_bool m_bStop{false};
    const QList<QStringList> m_entries;
    const QString m_sFolder; // "/" separators, no trailing one
    const QString m_sVolume;
    VolumeIdentity m_identity;
};
