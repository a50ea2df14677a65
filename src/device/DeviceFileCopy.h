#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

// One song file copied onto a device, the way the transfer page needs it: the copy is written
// beside its final name under a temporary name and renamed only when every byte is on the drive,
// so a stop, a full or pulled drive or a crash never leaves a half file under the song's name.
// The stop flag is looked at between blocks, so a stop takes effect within one block.
//
// Blocks go through copy_file_range where the kernel offers it between the two file systems,
// else through read and write with a 1 MiB buffer.
//
// Any thread; each call works on its own files and buffer. The write limit is process-wide.
namespace DeviceFileCopy {

enum class Result
{
    Copied,        // the file is at its destination, whole
    AlreadyThere,  // the destination existed; nothing was written
    MissingSource, // the source is not a readable file
    Failed,        // reading, writing, syncing or renaming failed; nothing is left behind
    Stopped,       // the stop flag was seen; nothing is left behind
};

// stop may be null. error receives the system's reason for Failed.
Result copy(const QString &from, const QString &to, const std::atomic_bool *stop, QString *error = nullptr);

// The temporary name a copy to "to" is written under.
QString partialPath(const QString &to);

// Test seam: a drive that is full once this many bytes have been written by copies from now on
// (negative: no limit). Writes past it fail as a full drive does.
void setWriteLimit(qint64 bytes);
// Test seam: copies go block by block through the buffer and pause this long after each block
// (0: no pause), so a test can act while a copy is surely half done.
void setBlockPause(int ms);

} // namespace DeviceFileCopy
