#include "AtomicSave.h"

#include "platform/RegularFile.h"

#include <QSaveFile>

bool g_saveFileAtomically(const QString &path, const QByteArray &bytes, QString *errorText)
{
    // QSaveFile renames over whatever the name leads to, its links followed: a FIFO, or a device
    // node behind a link, would be replaced by a file of ours.
    if (g_dataFileKind(path) == DataFileKind::Other) {
        if (errorText)
            *errorText = QStringLiteral("not a regular file");
        return false;
    }
    QSaveFile file(path);
    const auto fail = [&file, errorText] {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    if (file.write(bytes) != bytes.size())
        return fail();
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}
