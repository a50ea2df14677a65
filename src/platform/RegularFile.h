#pragma once

// The one rule for every data file the programs read or write (lists, library, settings, day logs,
// picture associations, lyric and picture caches, the upgrader's files): only a regular file is
// read, and a save replaces nothing but a regular file. A FIFO in a data file's place blocked its
// opener until a writer came, which froze the window or the disk queue for good; a save renamed
// over whatever the name led to, so a link to a device node had the node itself replaced by a
// text file. A symbolic link to a regular file is read and written through, as any file is,
// except where a file's name comes from outside and its folder is one the user keeps files of his
// own in (a song download's partial and final files, DataFileLinks::Refuse): a link put there
// under a name the service will give had the song written over whatever it led to, and the
// finished song renamed into a link. Those files are opened without following a link and renamed
// only as regular files, over nothing.
//
// Header only: the kvrutil library, which does not link this one, saves through it too.
//
// Threads: any; nothing is shared between calls.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QtDebug>

#include <algorithm>
#include <limits>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum class DataFileKind
{
    Missing, // nothing there (or nothing that can be looked at: its open fails as well)
    Regular,
    Other, // a folder, a FIFO, a device, a socket, or a link to one (with Refuse: any link)
};

// Whether a symbolic link in a data file's place is followed to what it leads to, or is itself
// what is there (and so never a regular file).
enum class DataFileLinks
{
    Follow,
    Refuse,
};

// What path leads to, its symbolic links followed unless refused. Looking does not open it, so it
// never blocks.
inline DataFileKind g_dataFileKind(const QString &path, DataFileLinks links = DataFileLinks::Follow)
{
    struct stat status = {};
    const QByteArray native = QFile::encodeName(path);
    const int looked = links == DataFileLinks::Follow ? ::stat(native.constData(), &status)
                                                      : ::lstat(native.constData(), &status);
    if (path.isEmpty() || looked != 0)
        return DataFileKind::Missing;
    return S_ISREG(status.st_mode) ? DataFileKind::Regular : DataFileKind::Other;
}

// Opens path into file when it is a regular file, for reading (mode ReadOnly), for appending
// (WriteOnly | Append, created when missing) or for writing anew (WriteOnly | Truncate, created
// when missing, emptied only once it is known to be a regular file). Opened without blocking and checked on
// the open file, so nothing put in the file's place meanwhile is used in its stead; with Refuse, a link in
// its place is not opened at all (O_NOFOLLOW). False otherwise; errorText (when given) then says
// why.
[[nodiscard]] inline bool g_openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode,
                                            QString *errorText = nullptr,
                                            DataFileLinks links = DataFileLinks::Follow)
{
    const auto fail = [errorText](const QString &why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    // Not even opened when it is plainly no file: opening a device may do something of its own.
    if (g_dataFileKind(path, links) == DataFileKind::Other)
        return fail(QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()
                        ? qt_error_string(EISDIR)
                        : QStringLiteral("not a regular file"));
    const bool append = mode.testFlag(QIODevice::Append);
    const bool anew = !append && mode.testFlag(QIODevice::Truncate);
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                      (append ? O_WRONLY | O_APPEND | O_CREAT
                       : anew ? O_WRONLY | O_CREAT
                              : O_RDONLY) |
                      (links == DataFileLinks::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        // A FIFO without a reader refuses a writer that will not wait (ENXIO); a link put in the
        // file's place after the look fails O_NOFOLLOW (ELOOP).
        return fail(errno == ENXIO || errno == ELOOP ? QStringLiteral("not a regular file")
                                                     : qt_error_string(errno));
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(status.st_mode) ? qt_error_string(EISDIR) : QStringLiteral("not a regular file"));
    }
    if (anew && ::ftruncate(fd, 0) != 0) {
        const int why = errno;
        ::close(fd);
        return fail(qt_error_string(why));
    }
    // A regular file ignores the flag; taken off so that nothing reads it as a promise.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, anew ? mode & ~QIODevice::Truncate : mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    return true;
}

// Renames the regular file at `from` to `to`, where there must be nothing at all, a link that
// leads nowhere included: neither name's link is followed, and nothing is replaced (renameat2 with
// RENAME_NOREPLACE; a hard link and an unlink on a file system without it). False otherwise;
// errorText (when given) then says why.
[[nodiscard]] inline bool g_renameRegularFile(const QString &from, const QString &to,
                                              QString *errorText = nullptr)
{
    const auto fail = [errorText](const QString &why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat status = {};
    if (from.isEmpty() || to.isEmpty() || ::lstat(source.constData(), &status) != 0)
        return fail(qt_error_string(from.isEmpty() || to.isEmpty() ? ENOENT : errno));
    if (!S_ISREG(status.st_mode))
        return fail(QStringLiteral("not a regular file"));
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return fail(qt_error_string(errno));
    if (::link(source.constData(), target.constData()) != 0)
        return fail(qt_error_string(errno));
    ::unlink(source.constData());
    return true;
}

// A copy of the regular file at `from` (its link followed, as any data file's) to `to`, where there
// must be nothing at all: written through `partial` (opened without following a link) and renamed
// by g_renameRegularFile, so `to` is never half a file and never a link's target. The partial file
// goes when the copy fails. False otherwise; errorText (when given) then says why.
[[nodiscard]] inline bool g_copyRegularFile(const QString &from, const QString &partial, const QString &to,
                                            QString *errorText = nullptr)
{
    QString why;
    QFile source;
    QFile target;
    bool copied = g_openRegularFile(source, from, QIODevice::ReadOnly, &why) &&
                  g_openRegularFile(target, partial, QIODevice::WriteOnly | QIODevice::Truncate, &why,
                                    DataFileLinks::Refuse);
    if (copied) {
        QByteArray buffer(1024 * 1024, Qt::Uninitialized);
        qint64 got = 0;
        while ((got = source.read(buffer.data(), buffer.size())) > 0) {
            if (target.write(buffer.constData(), got) != got)
                break;
        }
        copied = got == 0 && target.flush() && target.size() == source.size();
        if (!copied)
            why = target.error() != QFileDevice::NoError ? target.errorString() : source.errorString();
        target.close();
        if (copied)
            copied = g_renameRegularFile(partial, to, &why);
        // Only what this copy made is removed: a link or anything else in the partial's place
        // was never opened.
        if (!copied && g_dataFileKind(partial, DataFileLinks::Refuse) == DataFileKind::Regular)
            QFile::remove(partial);
    }
    if (!copied && errorText)
        *errorText = why;
    return copied;
}

// The whole of the regular file at path into bytes, when it holds at most maxBytes. False when it
// is missing, not a regular file, larger or unreadable; errorText (when given) then says why.
[[nodiscard]] inline bool g_readRegularFile(const QString &path, QByteArray *bytes,
                                            QString *errorText = nullptr,
                                            qint64 maxBytes = std::numeric_limits<qint64>::max())
{
    bytes->clear();
    QFile file;
    if (!g_openRegularFile(file, path, QIODevice::ReadOnly, errorText))
        return false;
    if (file.size() > maxBytes) {
        if (errorText)
            *errorText = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return false;
    }
    // Bounded even when the file grew since the size check.
    *bytes = file.read(std::min(file.size(), maxBytes));
    if (file.error() != QFileDevice::NoError) {
        if (errorText)
            *errorText = file.errorString();
        bytes->clear();
        return false;
    }
    return true;
}

// The file name to give QSettings for the settings file at path. QSettings opens the file as it is
// made, which a FIFO blocks, and saves by renaming over it: a path that leads to anything but a
// regular file (or nothing yet) is logged and an empty name is given instead, which QSettings
// reads as no settings and never writes (a save then ends in QSettings::AccessError). So is a
// file larger than any settings file of the player (g_isSettingsFileTooLarge): QSettings reads the
// whole file on every access. A writer keeps the file within that bound through
// g_setSettingsValueWithin (SettingsWithin.h).
inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;
[[nodiscard]] inline bool g_isSettingsFileTooLarge(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > kMaxSettingsFileBytes;
}
[[nodiscard]] inline QString g_settingsFilePath(const QString &path)
{
    if (g_dataFileKind(path) == DataFileKind::Other) {
        qWarning().noquote() << path << "is not a regular file: read as no settings and never written";
        return QString();
    }
    if (g_isSettingsFileTooLarge(path)) {
        qWarning().noquote() << path
                             << "is larger than any settings file: read as no settings and never written";
        return QString();
    }
    return path;
}

// QSettings(organization, application) under the same rule, for its file of the user's own.
[[nodiscard]] inline std::unique_ptr<QSettings> g_openNativeSettings(const QString &organization,
                                                                     const QString &application)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QLatin1Char('/') + organization + QLatin1Char('/') + application +
                         QStringLiteral(".conf");
    if (g_settingsFilePath(path).isEmpty())
        return std::make_unique<QSettings>(QString(), QSettings::NativeFormat);
    return std::make_unique<QSettings>(organization, application);
}
