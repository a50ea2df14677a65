#include "shell/kvrFolderPicker.h"

#include <QDir>
#include <QFileInfo>

QString kvrPickerStartFolder(const QString &folder)
{
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder.trimmed()));
    // A relative path would again be taken from the working directory.
    if (folder.trimmed().isEmpty() || QDir::isRelativePath(path))
        return QDir::homePath();
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return QDir::homePath();
        path = parent;
    }
    return path;
}
