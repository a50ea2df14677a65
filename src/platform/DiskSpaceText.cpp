/*
 * Turns a volume's total and free bytes into two size texts, read through QStorageInfo for a path
 * or taken as given.
 */
#include "platform/DiskSpaceText.h"

#include <QStorageInfo>

namespace {

QString sizeText(qint64 bytes)
{
    const double gib = double(bytes) / double(1LL << 30);
    // 536870912 bytes give gib 0.5, so "512.0M"; 1073741824 bytes give "1.0G".
    if (gib < 1.0)
        return QString::asprintf("%.1fM", double(bytes) / double(1 << 20));
    return QString::asprintf("%.1fG", gib);
}

} // namespace

QStringList g_diskSpaceText(qint64 bytesTotal, qint64 bytesFree)
{
    if (bytesTotal < 0 || bytesFree < 0)
        return {};
    return {sizeText(bytesTotal), sizeText(bytesFree)};
}

QStringList g_getDiskSpaceText(const QString &drive)
{
    const QStorageInfo storage(drive);
    if (!storage.isValid() || !storage.isReady())
        return {};
    return g_diskSpaceText(storage.bytesTotal(), storage.bytesAvailable());
}
