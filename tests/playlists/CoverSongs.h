#pragma once

// Real songs whose tag holds a large cover picture, made with the ffmpeg command at test time (a
// picture of noise, which JPEG cannot shrink, then a tone with that picture as its front cover),
// and a hold on the program's thread pool, so a test can see what waits for a read on it.

#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cerrno>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

extern char **environ;

namespace coversongs {

// posix_spawn rather than QProcess: the thread sanitizer refuses a fork once the test has threads.
inline bool ffmpeg(const QStringList &args)
{
    QStringList all{QStringLiteral("ffmpeg"),       QStringLiteral("-nostdin"),  QStringLiteral("-y"),
                    QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    all << args;
    std::vector<QByteArray> bytes;
    for (const QString &arg : std::as_const(all))
        bytes.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : bytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An mp3 at path, `seconds` long, tagged (ID3v2.3) with artist and album and a JPEG front cover of
// width x height pixels of noise (1600 x 1200 is about 1.4 MB). The picture is made beside it.
inline bool makeCoveredSong(const QString &path, double seconds, const QString &artist, const QString &album,
                            int width = 1600, int height = 1200)
{
    const QString picture = path + QStringLiteral(".cover.jpg");
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("nullsrc=s=%1x%2,geq=lum='random(1)*255':cb=128:cr=128")
                       .arg(width)
                       .arg(height),
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-q:v"),
                   QStringLiteral("1"), picture}) &&
           ffmpeg({QStringLiteral("-f"),
                   QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                   QStringLiteral("-i"),
                   picture,
                   QStringLiteral("-map"),
                   QStringLiteral("0:a"),
                   QStringLiteral("-map"),
                   QStringLiteral("1:v"),
                   QStringLiteral("-c:v"),
                   QStringLiteral("copy"),
                   QStringLiteral("-disposition:v"),
                   QStringLiteral("attached_pic"),
                   QStringLiteral("-id3v2_version"),
                   QStringLiteral("3"),
                   QStringLiteral("-metadata"),
                   QStringLiteral("artist=") + artist,
                   QStringLiteral("-metadata"),
                   QStringLiteral("album=") + album,
                   QStringLiteral("-ac"),
                   QStringLiteral("2"),
                   QStringLiteral("-b:a"),
                   QStringLiteral("64k"),
                   path});
}

// Holds every thread of the program's shared pool until release() (or the hold's end): whatever
// is posted there meanwhile waits, so a test sees what the GUI thread does without the answer.
class PoolHold
{
public:
    PoolHold()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // Shared with the held jobs, which may still be leaving the gate when the hold has gone.
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([gates = m_gates] {
                gates->started.release();
                gates->open.acquire();
            });
        m_gates->started.acquire(m_threads);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    void release()
    {
        if (std::exchange(m_held, false))
            m_gates->open.release(m_threads);
    }

private:
    struct Gates
    {
        QSemaphore started;
        QSemaphore open;
    };
    const int m_threads;
    bool m_held = true;
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
};

} // namespace coversongs
