#include "services/playback/kvrNetPlayWork.h"

#include "services/core/DailyLog.h"
#include "services/core/LogCategories.h"
#include "services/downloads/httpDown.h"
#include "services/net/SongRedirect.h"
#include "services/playback/songplayHandler.h"

#include "audio/kvraudio.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QThread>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

std::atomic<quint64> s_nextWorkerId{1};

// Hands a configured worker from the GUI thread to its pool thread. The pool passes the worker
// through Qt's own locks, which thread checkers cannot see; this lock (constant-initialised, so
// older than every thread) makes the hand-over visible to them.
std::mutex s_handOver;

// Where a song's stream may be redirected, at every hop: the one rule of a song's redirects, its
// download's too (kvrnet::songRedirect: the statuses, the address read and resolved, where it may
// lead), and as many hops as it allows, which the audio layer counts. The layer asks on its
// download thread; the song-file host is read on the GUI thread as each stream is set up (the
// configuration is the GUI thread's).
static_assert(KVR_MAX_REDIRECTS == kvrnet::kMaxSongRedirects);
std::mutex s_redirectMutex;
QString s_redirectHost; // guarded by s_redirectMutex

BOOL songRedirect(const char *from, int status, const char *location, char *to, DWORD size)
{
    QString host;
    {
        std::lock_guard lock(s_redirectMutex);
        host = s_redirectHost;
    }
    QUrl target;
    const kvrnet::SongHop hop = kvrnet::songRedirect(QUrl::fromEncoded(QByteArray(from)), status,
                                                     QByteArray(location), host, &target);
    const QByteArray address = target.toEncoded();
    if (hop == kvrnet::SongHop::Follow && qsizetype(size) > address.size()) {
        std::memcpy(to, address.constData(), size_t(address.size()) + 1);
        return TRUE;
    }
    qCInfo(lcPlayback).noquote() << "a song's redirect refused:" << status
                                 << target.toDisplayString().left(200);
    return FALSE;
}

QString nowText()
{
    return kvrNetPlayWork::timeText();
}

QString threadText()
{
    return QString::number(quintptr(QThread::currentThreadId()));
}

// The Content-Length of the answer's header lines (zero-terminated, an empty one last); -1 when
// it announced none.
qint64 contentLength(const char *lines)
{
    for (const char *line = lines; *line; line += std::strlen(line) + 1) {
        const QByteArrayView text(line);
        const qsizetype colon = text.indexOf(':');
        if (colon < 0 || text.first(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 length = text.sliced(colon + 1).trimmed().toLongLong(&ok);
        return ok && length >= 0 ? length : -1;
    }
    return -1;
}

} // namespace

kvrNetPlayWork::kvrNetPlayWork(songplayHandler *handler, const QString &songName)
    : m_pHandler(handler)
    , m_nId(s_nextWorkerId.fetch_add(1))
    , m_sSongName(songName)
{
    setAutoDelete(false);
}

kvrNetPlayWork::~kvrNetPlayWork()
{
    std::lock_guard locker(m_mutexFile);
    m_pFile.reset();
}

void kvrNetPlayWork::setJob(QFile *file, const QString &url, const QString &partialPath,
                            const QString &cachedPath, qint64 songSize)
{
    std::lock_guard handOver(s_handOver);
    std::lock_guard locker(m_mutexFile);
    m_pFile.reset(file);
    m_sUrl = url;
    m_sPartialPath = partialPath;
    m_sCachedPath = cachedPath;
    m_llLimit = songSize > 0 ? songSize : kMaxUnsizedPartialBytes;
    {
        std::lock_guard lock(s_redirectMutex);
        s_redirectHost = httpDown::songFileHost();
    }
    KVR_SetRedirectProc(&songRedirect);
}

QString kvrNetPlayWork::timeText()
{
    // From the epoch, without the time zone: the local-time conversion shares libc state that the
    // audio layer's threads must not touch concurrently as far as thread checkers can tell.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() % 86400000;
    return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

bool kvrNetPlayWork::deletable() const
{
    if (!runDone())
        return false;
    // A stream that opened gets exactly one final download call, also when it is freed.
    return !m_bOpened.load(std::memory_order_acquire) || downloadEnded();
}

void kvrNetPlayWork::detachFile()
{
    std::lock_guard locker(m_mutexFile);
    m_bDetached = true;
}

void kvrNetPlayWork::run()
{
    {
        std::lock_guard handOver(s_handOver);
    }
    g_guarded("void __thiscall kvrNetPlayWork::run(void)", [&] {
        qCDebug(lcPlayback).noquote() << "enter thread:" << threadText() << nowText();
        QByteArray url;
        {
            std::lock_guard locker(m_mutexFile);
            url = m_sUrl.toLocal8Bit();
        }
        const HSTREAM h = BASS_StreamCreateURL(url.constData(), 0, BASS_STREAM_STATUS,
                                               &kvrNetPlayWork::NetPlayDownloadProc, this);
        qCDebug(lcPlayback).noquote() << QStringLiteral("thread:%1").arg(threadText()) +
                                             QStringLiteral("created,hStream:") + QString::number(h) +
                                             QLatin1Char(' ') + nowText();
        if (h == 0) {
            const int code = BASS_ErrorGetCode();
            // A worker that is no longer current stays silent: its song was left already.
            if (m_pHandler->isCurrentWork(this))
                emit netPlayFailed(code);
            // No download will come: the file is closed now, and the ended download tells the
            // controller, which otherwise keeps a left worker until the next stop.
            finishDownload(false);
        } else {
            m_bOpened.store(true, std::memory_order_release);
            // Recorded before the success is reported, so a stop in between still frees it.
            m_pHandler->setHandle(h, this);
            emit netPlaySucceed(h, this);
        }
    });
    qCDebug(lcPlayback).noquote() << "quit thread:" << threadText() << nowText();
    m_bRunDone.store(true, std::memory_order_release);
}

void kvrNetPlayWork::writeBlock(const void *buffer, quint32 length)
{
    std::lock_guard locker(m_mutexFile);
    if (m_bDetached)
        return;
    if (!m_pFile || !m_pFile->isOpen()) {
        m_bWriteFailed = true;
        return;
    }
    // A server that never ends its body would otherwise fill the cache folder until the layer
    // gives up on it, hundreds of MiB later.
    const qint64 wanted = std::min(qint64(length), std::max<qint64>(0, m_llLimit - m_llWritten));
    if (wanted < qint64(length) && !m_bOverLimit) {
        m_bOverLimit = true;
        qCDebug(lcPlayback).noquote() << "DownloadProc the body of" << m_nId << "runs past" << m_llLimit
                                      << "bytes; the rest is not cached";
    }
    if (wanted == 0)
        return;
    const qint64 written = m_pFile->write(static_cast<const char *>(buffer), wanted);
    // Straight to the file: bytes left in QFile's buffer would reach it at the close, after a detach,
    // inside the file a new stream of the same song has truncated and writes.
    if (written != wanted || !m_pFile->flush())
        m_bWriteFailed = true;
    if (written > 0)
        m_llWritten += written;
}

void kvrNetPlayWork::takeHeaderLines(const char *lines)
{
    // The layer never hands over more than the server announced, so that length is the bound,
    // also when the service's size of the song is out of date.
    const qint64 length = contentLength(lines);
    if (length < 0)
        return;
    std::lock_guard locker(m_mutexFile);
    m_llLimit = length;
}

void kvrNetPlayWork::finishDownload(bool allArrived)
{
    bool complete = false;
    g_guarded("void __thiscall kvrNetPlayWork::finishDownload(bool)", [&] {
        std::lock_guard locker(m_mutexFile);
        if (m_pFile && m_pFile->isOpen()) {
            if (!m_pFile->flush())
                m_bWriteFailed = true;
            m_pFile->close();
        }
        // Only a file that holds every byte of the song may ever become its cached copy.
        complete = allArrived && !m_bWriteFailed && !m_bOverLimit && !m_bDetached && m_llWritten > 0;
        m_bComplete.store(complete, std::memory_order_release);
    });
    g_guarded("void __thiscall kvrNetPlayWork::finishDownload(bool)", [&] {
        qCDebug(lcPlayback).noquote() << "DownloadProc download stopped" << m_nId
                                      << (allArrived ? "complete" : "truncated") << nowText();
        songplayHandler::EngineEvent event;
        event.serial = m_nId;
        event.complete = complete;
        m_pHandler->postEngineEvent(event);
    });
    // Last: once this is seen, the controller may delete the worker.
    m_bDownloadEnded.store(true, std::memory_order_release);
}

void kvrNetPlayWork::NetPlayDownloadProc(const void *buffer, quint32 length, void *user)
{
    auto *work = static_cast<kvrNetPlayWork *>(user);
    if (!work)
        return;
    if (!buffer) {
        work->finishDownload(length == KVR_DOWNLOAD_COMPLETE);
        return;
    }
    g_guarded("void __cdecl kvrNetPlayWork::NetPlayDownloadProc(const void *,unsigned int,void *)", [&] {
        // length 0: the response's header lines, which the cache does not keep.
        if (length > 0)
            work->writeBlock(buffer, length);
        else
            work->takeHeaderLines(static_cast<const char *>(buffer));
    });
}
