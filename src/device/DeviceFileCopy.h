#pragma once

#include "platform/VolumeList.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

// One song file copied onto a device, the way the transfer page needs it: the copy is written
// beside its final name under a temporary name and renamed only when every byte is on the drive,
// so a stop, a full or pulled drive or a crash never leaves a half file under the song's name.
// The stop flag is looked at between blocks, so a stop takes effect within one block.
//
// The device is not trusted: a stick may hold links, FIFOs or devices under any name. So the
// song's folder is reached one name at a time from the volume's mount point and must stay inside
// the volume; the source and the temporary file are opened without blocking and used only when
// they are regular files; the temporary file is always created new (never through a link, never
// over something that is not a regular file), and only the file this copy created is renamed or
// removed. Every open returns at once, so nothing a stick holds can keep a copy, its stop or the
// program's end waiting.
//
// Blocks go through copy_file_range where the kernel offers it between the two file systems,
// else through read and write with a 1 MiB buffer.
//
// Any thread; each call works on its own files and buffer. The write limit is process-wide, and
// so is the record of the temporary names in use, so two copies to one name never share one.
namespace DeviceFileCopy {

enum class Result
{
    Copied,        // the file is at its destination, whole
    AlreadyThere,  // a regular file had the destination's name; nothing was written
    MissingSource, // the source is not a readable regular file
    Failed,        // the folder, the destination's name, reading, writing, syncing or renaming
                   // failed; nothing is left behind
    Stopped,       // the stop flag was seen; nothing is left behind
};

// Copies from to "to", whose folder must lie at or below volume (the mount point) and is made
// where missing. stop may be null. error receives the reason for Failed. With expected, the copy
// fails before it makes or writes anything when the volume's root is no longer that file system
// (the stick was pulled and its mount point is a folder of the disk beneath).
Result copy(const QString &from, const QString &volume, const QString &to, const std::atomic_bool *stop,
            QString *error = nullptr, const VolumeIdentity *expected = nullptr);

// Makes folder (at or below volume) as copy would reach it: false, with the reason, when it
// cannot be made, leads off the volume or the volume is not the expected one.
bool makeFolder(const QString &volume, const QString &folder, QString *error = nullptr,
                const VolumeIdentity *expected = nullptr);

// The temporary name a copy to "to" is written under when no other copy to the same name runs:
// short and fixed in length, so it fits wherever the song's own name fits.
QString partialPath(const QString &to);

// Test seam: a drive that is full once this many bytes have been written by copies from now on
// (negative: no limit). Writes past it fail as a full drive does.
void setWriteLimit(qint64 bytes);
// Test seam: copies go block by block through the buffer and pause this long after each block
// (0: no pause), so a test can act while a copy is surely half done.
void setBlockPause(int ms);

} // namespace DeviceFileCopy
