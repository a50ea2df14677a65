#pragma once

// Things that are not regular files, put where a data file of the player belongs: the rows of a
// test that such a file is never read (no open that waits) and never replaced by a save, and that
// a link to a regular file is still read and written through. Everything is made in the test's
// own folder; the device node is one of its own, made beside the link.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace nonregular {

// The null device's numbers: a write the rule failed to stop would land nowhere.
inline const dev_t kDevice = makedev(1, 3);
inline const QByteArray kLinkedText("kept\n");

// What make puts in a data file's place.
inline constexpr const char *kKinds[] = {"a FIFO", "a folder", "a link to a device",
                                         "a link to a regular file"};

inline QString linkedFile(const QString &path)
{
    return path + QStringLiteral(".target");
}

// Makes kind at path (its folder must exist). Empty, or why it could not be made; "no root" when
// a device node needs a privilege the test does not have.
inline QString make(const QString &kind, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("a FIFO"))
        return ::mkfifo(native.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo failed");
    if (kind == QLatin1String("a folder"))
        return QDir().mkpath(path + QStringLiteral("/inside")) ? QString() : QStringLiteral("mkpath failed");
    const QString target = linkedFile(path);
    if (kind == QLatin1String("a link to a device")) {
        if (::geteuid() != 0)
            return QStringLiteral("no root");
        if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, kDevice) != 0)
            return QStringLiteral("mknod failed");
    } else {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(kLinkedText) != kLinkedText.size())
            return QStringLiteral("cannot write the link's file");
    }
    return QFile::link(target, path) ? QString() : QStringLiteral("link failed");
}

// Whether path is still what make left there, the linked device node itself included.
inline bool intact(const QString &kind, const QString &path)
{
    struct stat own = {};
    if (::lstat(QFile::encodeName(path).constData(), &own) != 0)
        return false;
    if (kind == QLatin1String("a FIFO"))
        return S_ISFIFO(own.st_mode);
    if (kind == QLatin1String("a folder"))
        return S_ISDIR(own.st_mode) && QFileInfo(path + QStringLiteral("/inside")).isDir();
    struct stat target = {};
    if (!S_ISLNK(own.st_mode) || ::lstat(QFile::encodeName(linkedFile(path)).constData(), &target) != 0)
        return false;
    if (kind == QLatin1String("a link to a device"))
        return S_ISCHR(target.st_mode) && target.st_rdev == kDevice;
    return S_ISREG(target.st_mode);
}

// Lets a reader that a FIFO holds in its open go on (to the end of an empty file), so a test that
// failed leaves no thread waiting for good.
inline void release(const QString &kind, const QString &path)
{
    if (kind != QLatin1String("a FIFO"))
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

} // namespace nonregular
