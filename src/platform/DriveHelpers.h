#pragma once

#include <QString>

// The two drive helpers of the device handling, on Linux terms: a drive is a mount point.

// The drive letter of the lowest of bits 0 to 25 of a unit mask ("A" for bit 0); with none of
// them set, the character after "Z".
char g_firstDriveFromMask(unsigned long unitMask);

// Whether the volume mounted at `drive` (a mount point, trailing "/" or "\" allowed) sits on a
// USB bus. false for a path that is no mount point of the table or whose device is unknown.
bool g_isUsbDrive(const QString &drive);
