#include "device/DeviceFileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr qint64 kBlock = 1024 * 1024;
// copy_file_range moves data inside the kernel; larger steps cost nothing and the stop flag is
// still looked at several times a second on a slow stick.
constexpr qint64 kKernelStep = 8 * kBlock;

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
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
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

// Without replacing a destination that appeared meanwhile (two songs with the same file name
// copied by two threads): the second one finds it there.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
#ifdef SYS_renameat2
    const long done = ::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 1u);
    if (done == 0 || (errno != EINVAL && errno != ENOSYS))
        return int(done);
#endif
    // File systems without the flag: link and unlink keep the same guarantee where links exist.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST)
        return -1;
    // vfat and exfat have no hard links: a plain rename after a last look is the best there is.
    if (::access(to.constData(), F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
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
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

Result copy(const QString &from, const QString &to, const std::atomic_bool *stop, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return Result::Failed;
    };
    if (stopped(stop))
        return Result::Stopped;

    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const QByteArray partial = QFile::encodeName(partialPath(to));

    Fd in;
    in.fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    struct stat sourceStat = {};
    if (in.fd < 0 || ::fstat(in.fd, &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return Result::MissingSource;
    if (::access(target.constData(), F_OK) == 0)
        return Result::AlreadyThere;
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    Fd out;
    out.fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0)
        return fail(systemError(errno));
    // From here on every way out that is not a success removes the partial file.
    struct Remover
    {
        const QByteArray &path;
        bool keep = false;
        ~Remover()
        {
            if (!keep)
                ::unlink(path.constData());
        }
    } remover{partial};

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
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0)
        return fail(systemError(errno));
    if (stopped(stop))
        return Result::Stopped;
    if (renameNoReplace(partial, target) != 0) {
        if (errno == EEXIST)
            return Result::AlreadyThere;
        return fail(systemError(errno));
    }
    remover.keep = true;
    return Result::Copied;
}

} // namespace DeviceFileCopy
