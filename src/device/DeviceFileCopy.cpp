#include "device/DeviceFileCopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace {

constexpr qint64 kBlock = 1024 * 1024;
// copy_file_range moves data inside the kernel; larger steps cost nothing and the stop flag is
// still looked at several times a second on a slow stick.
constexpr qint64 kKernelStep = 8 * kBlock;
// Temporary names one destination name may have at once: more copies of one song running at the
// same time than this do not happen.
constexpr int kPartialSlots = 16;

std::atomic<qint64> g_writeLimit{-1};
std::atomic<int> g_blockPauseMs{0};

bool stopped(const std::atomic_bool *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// Takes up to want bytes from the write limit; 0 once the "drive" is full.
qint64 allowance(qint64 want)
{
    qint64 left = g_writeLimit.load();
    while (left >= 0) {
        const qint64 take = qMin(left, want);
        if (g_writeLimit.compare_exchange_weak(left, left - take))
            return take;
    }
    return want;
}

struct Fd
{
    int fd = -1;
    Fd() = default;
    explicit Fd(int opened)
        : fd(opened)
    {
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Starts writing out what was just copied, so the drive works while the next block is read and
// the sync before the rename has little left to wait for.
void startWriteback(int fd, qint64 justWritten)
{
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end > 0)
        ::sync_file_range(fd, end - justWritten, justWritten, SYNC_FILE_RANGE_WRITE);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file opened without blocking is a regular file from here on: the flag only kept a FIFO's or
// a device's open from waiting, and reads and writes of the data must wait as usual.
bool isRegularFile(int fd, struct stat *info)
{
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode))
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Where an open file really is, as the kernel says: wherever the links on the way led.
QByteArray realPathOf(int fd)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    QByteArray path(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link, path.data(), size_t(path.size()));
    if (length <= 0 || length >= path.size())
        return {};
    path.truncate(length);
    return path;
}

bool isInside(const QByteArray &path, const QByteArray &root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    if (root == "/")
        return path.startsWith('/');
    return path == root || (path.startsWith(root) && path.at(root.size()) == '/');
}

// Whether the open root is the file system that was chosen. Looked at on the descriptor the copy
// goes on to use, so a stick pulled before this look is never written through its mount point.
bool isExpectedRoot(int rootFd, const QString &root, const VolumeIdentity &expected)
{
    struct stat info = {};
    return expected.valid && ::fstat(rootFd, &info) == 0 && quint64(info.st_dev) == expected.device &&
           quint64(info.st_ino) == expected.inode && g_isMountPoint(root) == expected.listed;
}

// Opens folder, making what is missing, one name at a time from the volume's mount point; each
// folder reached must still lie inside the volume's real path, so a link on the stick that leads
// off it is refused before anything is made or written where it leads. -1 with the reason.
int openFolder(const QString &volume, const QString &folder, QString *why, const VolumeIdentity *expected)
{
    const QString root = QDir::cleanPath(volume);
    const QString path = QDir::cleanPath(folder);
    const QString rootSlash = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (root.isEmpty() || (path != root && !path.startsWith(rootSlash))) {
        *why = QStringLiteral("the folder is not on the volume");
        return -1;
    }
    Fd current(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    const QByteArray rootReal = current.fd >= 0 ? realPathOf(current.fd) : QByteArray();
    if (rootReal.isEmpty()) {
        *why = systemError(errno);
        return -1;
    }
    if (expected && !isExpectedRoot(current.fd, root, *expected)) {
        *why = QStringLiteral("the volume is no longer mounted");
        return -1;
    }
    for (const QString &name : path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = QFile::encodeName(name);
        if (::mkdirat(current.fd, bytes.constData(), 0777) != 0 && errno != EEXIST) {
            *why = systemError(errno);
            return -1;
        }
        Fd next(::openat(current.fd, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
        if (next.fd < 0) {
            *why = systemError(errno);
            return -1;
        }
        if (!isInside(realPathOf(next.fd), rootReal)) {
            *why = QStringLiteral("the folder leads off the volume");
            return -1;
        }
        std::swap(current.fd, next.fd);
    }
    return current.release();
}

// Short and of one length whatever the song's name: ".<16 hex digits>[-<slot>].part".
QByteArray partialName(const QString &name, int slot)
{
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(name), QCryptographicHash::Sha1).toHex().left(16);
    return '.' + hash + (slot > 0 ? '-' + QByteArray::number(slot) : QByteArray()) + ".part";
}

// The temporary names the copies of this process are writing, by the folder's real path: a
// second copy to the same name takes another one rather than the first one's file.
QMutex g_partialsLock;
QSet<QByteArray> g_partialsInUse;

class PartialClaim
{
public:
    PartialClaim(const QByteArray &folder, const QString &name)
    {
        const QMutexLocker locker(&g_partialsLock);
        for (int slot = 0; slot < kPartialSlots; ++slot) {
            const QByteArray candidate = partialName(name, slot);
            if (!g_partialsInUse.contains(folder + '/' + candidate)) {
                m_name = candidate;
                m_key = folder + '/' + candidate;
                g_partialsInUse.insert(m_key);
                return;
            }
        }
    }
    ~PartialClaim()
    {
        const QMutexLocker locker(&g_partialsLock);
        g_partialsInUse.remove(m_key);
    }
    PartialClaim(const PartialClaim &) = delete;
    PartialClaim &operator=(const PartialClaim &) = delete;

    const QByteArray &name() const { return m_name; }

private:
    QByteArray m_name;
    QByteArray m_key;
};

// Without replacing a destination that appeared meanwhile (two songs with the same file name
// copied by two threads): the second one finds it there. Names are in the folder dir.
int renameNoReplace(int dir, const QByteArray &from, const QByteArray &to)
{
#ifdef SYS_renameat2
    const long done = ::syscall(SYS_renameat2, dir, from.constData(), dir, to.constData(), 1u);
    if (done == 0 || (errno != EINVAL && errno != ENOSYS))
        return int(done);
#endif
    // File systems without the flag: link and unlink keep the same guarantee where links exist.
    if (::linkat(dir, from.constData(), dir, to.constData(), 0) == 0) {
        ::unlinkat(dir, from.constData(), 0);
        return 0;
    }
    if (errno == EEXIST)
        return -1;
    // vfat and exfat have no hard links: a plain rename after a last look is the best there is.
    struct stat there = {};
    if (::fstatat(dir, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(dir, from.constData(), dir, to.constData());
}

} // namespace

namespace DeviceFileCopy {

void setWriteLimit(qint64 bytes)
{
    g_writeLimit.store(bytes < 0 ? -1 : bytes);
}

void setBlockPause(int ms)
{
    g_blockPauseMs.store(qMax(0, ms));
}

QString partialPath(const QString &to)
{
    const QFileInfo info(to);
    return info.path() + QLatin1Char('/') + QFile::decodeName(partialName(info.fileName(), 0));
}

bool makeFolder(const QString &volume, const QString &folder, QString *error, const VolumeIdentity *expected)
{
    QString why;
    const Fd dir(openFolder(volume, folder, &why, expected));
    if (dir.fd < 0 && error)
        *error = why;
    return dir.fd >= 0;
}

Result copy(const QString &from, const QString &volume, const QString &to, const std::atomic_bool *stop,
            QString *error, const VolumeIdentity *expected)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return Result::Failed;
    };
    if (stopped(stop))
        return Result::Stopped;

    const QFileInfo target(to);
    const QByteArray name = QFile::encodeName(target.fileName());
    if (name.isEmpty())
        return fail(QStringLiteral("no file name"));

    Fd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat sourceStat = {};
    if (in.fd < 0 || !isRegularFile(in.fd, &sourceStat))
        return Result::MissingSource;

    QString why;
    const Fd dir(openFolder(volume, target.path(), &why, expected));
    if (dir.fd < 0)
        return fail(why);
    struct stat there = {};
    if (::fstatat(dir.fd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a regular file is a song that is there; a link, a FIFO or a folder is nothing
        // the user could play, and is left as it is.
        if (S_ISREG(there.st_mode))
            return Result::AlreadyThere;
        return fail(QStringLiteral("something other than a file has the song's name"));
    }
    if (errno != ENOENT)
        return fail(systemError(errno));
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    const PartialClaim claim(realPathOf(dir.fd), target.fileName());
    const QByteArray &partial = claim.name();
    if (partial.isEmpty())
        return fail(QStringLiteral("too many copies to one name"));
    // A regular file under the temporary name is what a copy cut short (a crash, a pulled stick)
    // left; anything else there is not ours to remove.
    if (::fstatat(dir.fd, partial.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(there.st_mode))
            return fail(QStringLiteral("something other than a file has the temporary name"));
        if (::unlinkat(dir.fd, partial.constData(), 0) != 0 && errno != ENOENT)
            return fail(systemError(errno));
    }

    Fd out(::openat(dir.fd, partial.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    if (out.fd < 0)
        return fail(systemError(errno));
    struct stat created = {};
    const bool regular = isRegularFile(out.fd, &created);
    // The temporary name is still the file this copy made: whatever replaced it meanwhile is
    // neither renamed nor removed.
    const auto isOurs = [&dir, &partial, &created] {
        struct stat now = {};
        return ::fstatat(dir.fd, partial.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               now.st_dev == created.st_dev && now.st_ino == created.st_ino;
    };
    // From here on every way out that is not a success removes the partial file.
    auto remover = qScopeGuard([&dir, &partial, &isOurs] {
        if (isOurs())
            ::unlinkat(dir.fd, partial.constData(), 0);
    });
    if (!regular)
        return fail(QStringLiteral("the temporary file is not a regular file"));

    const int pauseMs = g_blockPauseMs.load();
    bool kernelCopy = g_writeLimit.load() < 0 && pauseMs == 0;
    std::unique_ptr<char[]> buffer;
    for (;;) {
        if (stopped(stop))
            return Result::Stopped;
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, size_t(kKernelStep), 0);
            if (n > 0) {
                startWriteback(out.fd, n);
                continue;
            }
            if (n == 0)
                break;
            // Not offered between these two file systems: the same bytes by hand, from where the
            // kernel stopped (it moves both offsets only by what it copied).
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                errno == EBADF || errno == EPERM) {
                kernelCopy = false;
                continue;
            }
            return fail(systemError(errno));
        }
        if (!buffer)
            buffer.reset(new char[kBlock]);
        const ssize_t got = ::read(in.fd, buffer.get(), size_t(kBlock));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemError(errno));
        }
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const qint64 may = allowance(got - written);
            if (may == 0)
                return fail(systemError(ENOSPC));
            const ssize_t n = ::write(out.fd, buffer.get() + written, size_t(may));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail(systemError(errno));
            }
            written += n;
        }
        startWriteback(out.fd, got);
        if (pauseMs > 0)
            ::usleep(useconds_t(pauseMs) * 1000);
    }

    // The bytes must be on the drive before the name says the song is there: a stick pulled
    // right after the rename must not keep a full-length name over missing data.
    if (::fdatasync(out.fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(systemError(errno));
    const int closed = ::close(out.release());
    if (closed != 0)
        return fail(systemError(errno));
    if (stopped(stop))
        return Result::Stopped;
    if (!isOurs())
        return fail(QStringLiteral("the temporary file was replaced"));
    if (renameNoReplace(dir.fd, partial, name) != 0) {
        const int renameError = errno;
        if (renameError == EEXIST && ::fstatat(dir.fd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(there.st_mode))
            return Result::AlreadyThere;
        return fail(systemError(renameError));
    }
    remover.dismiss();
    return Result::Copied;
}

} // namespace DeviceFileCopy
