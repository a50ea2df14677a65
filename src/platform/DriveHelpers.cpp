#include "platform/DriveHelpers.h"

#include "platform/VolumeList.h"

char g_firstDriveFromMask(unsigned long unitMask)
{
    int index = 0;
    for (; index < 26; ++index) {
        if (unitMask & (1UL << index))
            break;
    }
    return char('A' + index);
}

bool g_isUsbDrive(const QString &drive)
{
    // Only trailing separators go: a backslash inside a Linux mount point is part of its name.
    QString root = drive;
    while (root.size() > 1 && (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\'))))
        root.chop(1);
    if (root.isEmpty())
        return false;
    for (const MountedVolume &volume : g_mountedVolumes()) {
        if (volume.rootPath == root)
            return volume.usb;
    }
    return false;
}
