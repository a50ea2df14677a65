#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the transfer page hands to the copy thread for one song already on disk: seven strings,
// in the order of the indexes below. The thread echoes the row, "title - singer", the tag and the
// record's address back when the song is done; the address is pointer-wide and is only ever
// compared with records the page can still find, never followed on the copy thread.
using TransferEntry = QStringList;

namespace TransferEntryField {
inline constexpr int kPath = 0;
inline constexpr int kTitle = 1;
inline constexpr int kSinger = 2;
inline constexpr int kSize = 3;
inline constexpr int kRow = 4;
inline constexpr int kTag = 5;
inline constexpr int kAddress = 6;
inline constexpr int kCount = 7;
} // namespace TransferEntryField

inline TransferEntry g_makeTransferEntry(const QString &path, const QString &title, const QString &singer,
                                         const QString &size, int row, const QString &tag, const void *record)
{
    return {path,
            title,
            singer,
            size,
            QString::number(row),
            tag,
            QString::number(quint64(reinterpret_cast<quintptr>(record)))};
}
