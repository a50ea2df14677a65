// URL streams against the fake service's HTTP server: what the download callback gets, complete and
// truncated downloads, freeing mid-download, failures, ranges, and hostile servers (silence, a
// drip, a stall, a short body on an open connection, an endless body, an oversized header), each
// bounded; and a slow but steady server, which is waited for however long the song's tag takes.

#include "AudioTestSupport.h"
#include "FakeHttpServer.h"
#include "FakeServiceState.h"
#include "audio/kvraudio.h"
#include "audio/kvraudio_testing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>

using namespace AudioTestSupport;

namespace {

struct Download
{
    std::mutex mutex; // Qt's locks are invisible to ThreadSanitizer
    QByteArray data;
    QByteArray headers;
    int headerCalls = 0;
    int dataBeforeHeaders = 0;
    int finals = 0;
    DWORD finalLength = 99;
    qint64 finalAtMs = -1;
    QElapsedTimer clock;

    int finalCount()
    {
        std::lock_guard locker(mutex);
        return finals;
    }
    qsizetype received()
    {
        std::lock_guard locker(mutex);
        return data.size();
    }
};

void downloadProc(const void *buffer, DWORD length, void *user)
{
    auto *d = static_cast<Download *>(user);
    std::lock_guard locker(d->mutex);
    if (!buffer) {
        ++d->finals;
        d->finalLength = length;
        d->finalAtMs = d->clock.isValid() ? d->clock.elapsed() : -1;
    } else if (length == 0) {
        ++d->headerCalls;
        // Zero-terminated lines, the last one empty.
        const char *p = static_cast<const char *>(buffer);
        while (*p) {
            const QByteArray line(p);
            d->headers += line + '\n';
            p += line.size() + 1;
        }
    } else {
        if (d->headerCalls == 0)
            ++d->dataBeforeHeaders;
        d->data.append(static_cast<const char *>(buffer), int(length));
    }
}

struct EndFlag
{
    std::atomic<int> calls{0};
    QElapsedTimer clock;
    std::atomic<qint64> atMs{-1};
    // Where the stream was heard when END came: the sound's own clock.
    std::atomic<double> atSeconds{-1};
};

void endProc(HSYNC, DWORD channel, DWORD, void *user)
{
    auto *end = static_cast<EndFlag *>(user);
    end->atMs = end->clock.elapsed();
    end->atSeconds = positionSeconds(channel);
    ++end->calls;
}

// The fake service's server on a thread of its own, since opening a URL stream blocks the test's
// thread. Its Qt objects live and die on that thread; the test meets it through std::mutex and
// std::condition_variable, which ThreadSanitizer can see. Routes go into `state` before begin().
class ServerThread : public QThread
{
public:
    FakeServiceState state;

    ~ServerThread() override { end(); }

    // The files host's base URL ("http://127.0.0.1:port"), or empty when it cannot listen.
    QByteArray begin()
    {
        start();
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_started; });
        return m_port ? "http://127.0.0.1:" + QByteArray::number(m_port) : QByteArray();
    }
    void end()
    {
        if (!isRunning())
            return;
        quit();
        wait();
    }
    void setRaw(const QString &path, const FakeHttpConnection::RawBehaviour &raw)
    {
        std::lock_guard lock(m_lock);
        if (m_server)
            m_server->setRawBehaviour(FakeHost::Files, path, raw);
    }

protected:
    void run() override
    {
        FakeHttpServer server(&state);
        const bool listening = server.listenAll();
        {
            std::lock_guard lock(m_lock);
            m_started = true;
            m_server = listening ? &server : nullptr;
            m_port = listening ? server.ports().value(FakeHost::Files) : 0;
            m_servicePort = listening ? server.ports().value(FakeHost::Service) : 0;
        }
        m_changed.notify_all();
        if (listening)
            exec();
        std::lock_guard lock(m_lock);
        m_server = nullptr;
        server.closeAll();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_started = false;
    FakeHttpServer *m_server = nullptr;
    quint16 m_port = 0;
    quint16 m_servicePort = 0;

public:
    // Another host of the same server (the service's port), once begin() has returned.
    QByteArray otherBase()
    {
        std::lock_guard lock(m_lock);
        return "http://127.0.0.1:" + QByteArray::number(m_servicePort);
    }
};

FakeHttpConnection::RawBehaviour silence()
{
    FakeHttpConnection::RawBehaviour raw;
    raw.silent = true;
    return raw;
}

FakeHttpConnection::RawBehaviour drip(int bytes, int ms)
{
    FakeHttpConnection::RawBehaviour raw;
    raw.dripBytes = bytes;
    raw.dripMs = ms;
    return raw;
}

FakeHttpConnection::RawBehaviour shortBody(qint64 bytes, bool holdOpen)
{
    FakeHttpConnection::RawBehaviour raw;
    raw.bodyBytes = bytes;
    raw.holdOpen = holdOpen;
    return raw;
}

// Where the song's leading ID3v2 tag ends (its header, its syncsafe size, a footer).
qint64 tagEnd(const QByteArray &song)
{
    if (!song.startsWith("ID3") || song.size() < 10)
        return 0;
    const auto at = [&](int i) { return qint64(quint8(song.at(i))); };
    return 10 + (at(6) << 21 | at(7) << 14 | at(8) << 7 | at(9)) + ((at(5) & 0x10) ? 10 : 0);
}

// What the redirect rule was asked (the address that answered, the status and the Location as
// sent), and its answer to every question: when it allows, the Location resolved against the
// address that answered.
struct RedirectAsks
{
    std::mutex mutex;
    QList<std::tuple<QByteArray, int, QByteArray>> asked;
    bool allow = false;
};
RedirectAsks s_asks;

BOOL askRedirect(const char *from, int status, const char *location, char *to, DWORD size)
{
    std::lock_guard lock(s_asks.mutex);
    s_asks.asked.append({QByteArray(from), status, QByteArray(location)});
    const QByteArray target = QUrl::fromEncoded(from).resolved(QUrl::fromEncoded(location)).toEncoded();
    if (!s_asks.allow || qsizetype(size) <= target.size())
        return FALSE;
    std::memcpy(to, target.constData(), size_t(target.size()) + 1);
    return TRUE;
}

// Wall time no shorter than the device takes for `audioSeconds` of sound at the tests' speed (less
// 30 ms for the clock's grain). A busy machine only makes it longer; where the sound ends is
// measured on its own clock.
bool notSooner(qint64 ms, double audioSeconds)
{
    return ms > wallMs(audioSeconds) - 30;
}

// Bounds a time-out that fires after a few hundred milliseconds: only a wait for some other, longer
// limit (the 5 s connect time-out, the 20 s open deadline, a default read time-out) gets past it.
constexpr qint64 kTimeoutBoundMs = 4000;

// The songs play this many times faster than real time on the silent device.
constexpr double kSpeed = 20;

} // namespace

class TestAudioUrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void completeDownload_data();
    void completeDownload();
    void downloadGoesOnWhilePaused();
    void cutConnectionEndsWhereDataEnds();
    void shortBodyOnOpenConnectionEnds();
    void silentServerFailsTheOpen_data();
    void silentServerFailsTheOpen();
    void steadyServerOpensPastALargeTag();
    void drippingServerHitsTheOpenDeadline_data();
    void drippingServerHitsTheOpenDeadline();
    void endlessBodyStopsAtTheBound();
    void oversizedHeaderFailsTheOpen_data();
    void oversizedHeaderFailsTheOpen();
    void freeMidDownloadMakesOneFinalCall();
    void failuresNeverReachTheCallback_data();
    void failuresNeverReachTheCallback();
    void rangeStart();
    void freeWhileOpening_data();
    void freeWhileOpening();
    void redirectsFollowTheCallersTest_data();
    void redirectsFollowTheCallersTest();

private:
    QByteArray url(const char *path) const { return m_base + path; }
    void serve(const QString &path, const QByteArray &data, bool ranges = false);
    void expectFailedOpen(const QByteArray &target, int error, qint64 minMs, qint64 maxMs);
    QTemporaryDir m_dir;
    QByteArray m_song;      // 2 s mp3
    QByteArray m_longSong;  // 10 s mp3
    QByteArray m_plainSong; // 2 s mp3 without tags, so copies of it in a row are one longer mp3
    QByteArray m_coverSong; // 2 s mp3 behind a tag of 1 MB, a cover
    double m_halfSeconds = 0;
    double m_songSeconds = -1; // ffprobe's duration of song.mp3, asked once
    QByteArray m_base;
    DWORD m_defaultReadTimeout = 0;
    ServerThread m_server;
};

void TestAudioUrl::serve(const QString &path, const QByteArray &data, bool ranges)
{
    if (ranges)
        m_server.state.addFile(FakeHost::Files, "*", path, data, "audio/mpeg");
    else
        m_server.state.addAnswer(FakeHost::Files, "*", path, FakeAnswer::bytes(data, "audio/mpeg"));
}

void TestAudioUrl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString song = m_dir.filePath(QStringLiteral("song.mp3"));
    const QString longSong = m_dir.filePath(QStringLiteral("long.mp3"));
    const QString plainSong = m_dir.filePath(QStringLiteral("plain.mp3"));
    const QString coverSong = m_dir.filePath(QStringLiteral("cover.mp3"));
    QVERIFY(makeFixtures(
        {{song,
          QStringLiteral("sine=frequency=440:duration=2"),
          {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}},
         {longSong,
          QStringLiteral("sine=frequency=440:duration=10"),
          {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
           QStringLiteral("128k")}},
         {plainSong,
          QStringLiteral("sine=frequency=440:duration=2"),
          {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-write_xing"),
           QStringLiteral("0"), QStringLiteral("-id3v2_version"), QStringLiteral("0")}},
         // An uncompressed 600 x 600 picture: a tag of 1 MB.
         {coverSong, QStringLiteral("sine=frequency=440:duration=2"),
          attachedCoverOptions(600) + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                                  QStringLiteral("-b:a"), QStringLiteral("128k"),
                                                  QStringLiteral("-id3v2_version"), QStringLiteral("3")}}}));
    QFile a(song), b(longSong), c(plainSong), d(coverSong);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly) &&
            d.open(QIODevice::ReadOnly));
    m_song = a.readAll();
    m_longSong = b.readAll();
    m_plainSong = c.readAll();
    m_coverSong = d.readAll();
    QVERIFY(tagEnd(m_coverSong) > 1000 * 1000);

    const QString halfFile = m_dir.filePath(QStringLiteral("half.mp3"));
    {
        QFile file(halfFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_song.left(m_song.size() / 2));
    }
    m_halfSeconds = double(ffmpegDecode(halfFile).size()) / (44100.0 * 4);
    QVERIFY(m_halfSeconds > 0.5);

    // Every route serves the song; the raw behaviours below decide how.
    for (const char *path :
         {"/song.mp3", "/cut.mp3", "/short.mp3", "/silent.mp3", "/drip.mp3", "/trickle.mp3", "/header.mp3"})
        serve(QString::fromLatin1(path), m_song);
    // Song paths with a blank and Chinese text, and with a "#", as the service's paths are.
    serve(QStringLiteral("/\u6b4c song.mp3"), m_song);
    serve(QStringLiteral("/C# minor.mp3"), m_song);
    serve(QStringLiteral("/steady.mp3"), m_longSong);
    serve(QStringLiteral("/endless.mp3"), m_plainSong);
    serve(QStringLiteral("/ranged.mp3"), m_song, true);
    serve(QStringLiteral("/covered.mp3"), m_coverSong);
    serve(QStringLiteral("/stalled.mp3"), m_coverSong);
    m_server.state.addAnswer(FakeHost::Files, "*", QStringLiteral("/error.mp3"),
                             FakeAnswer::text("error", 500));
    m_server.state.addAnswer(
        FakeHost::Files, "*", QStringLiteral("/text.mp3"),
        FakeAnswer::text(QByteArray("<html><body>This page is not a song.</body></html>\n").repeated(50), 200,
                         "audio/mpeg"));
    m_base = m_server.begin();
    QVERIFY(!m_base.isEmpty());
    // Redirects: within the host (a relative address), to another host, and one to itself.
    m_server.state.addFault(FakeHost::Files, QStringLiteral("/hop.mp3"), FakeFault::redirect("/song.mp3"));
    m_server.state.addFault(FakeHost::Files, QStringLiteral("/away.mp3"),
                            FakeFault::redirect(m_server.otherBase() + "/song.mp3", 301));
    m_server.state.addAnswer(FakeHost::Service, "*", QStringLiteral("/song.mp3"),
                             FakeAnswer::bytes(m_song, "audio/mpeg"));
    m_server.state.addFault(FakeHost::Files, QStringLiteral("/loop.mp3"),
                            FakeFault::redirect("/loop.mp3", 307));
    m_server.setRaw(QStringLiteral("/cut.mp3"), shortBody(m_song.size() / 2, false));
    m_server.setRaw(QStringLiteral("/short.mp3"), shortBody(m_song.size() / 2, true));
    m_server.setRaw(QStringLiteral("/silent.mp3"), silence());
    m_server.setRaw(QStringLiteral("/trickle.mp3"), drip(1024, 20)); // 50 KB/s
    m_server.setRaw(QStringLiteral("/steady.mp3"), drip(16 * 1024, 30));
    m_server.setRaw(QStringLiteral("/covered.mp3"),
                    drip(8 * 1024, 50)); // 160 KiB/s: the tag takes some seconds
    // The start of the cover's tag at 320 KiB/s, then nothing on a connection that stays open.
    FakeHttpConnection::RawBehaviour stalled = drip(16 * 1024, 50);
    stalled.bodyBytes = 64 * 1024;
    stalled.holdOpen = true;
    m_server.setRaw(QStringLiteral("/stalled.mp3"), stalled);
    FakeHttpConnection::RawBehaviour endless;
    endless.endless = true;
    m_server.setRaw(QStringLiteral("/endless.mp3"), endless);

    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
    setSpeed(kSpeed);
    QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 5000));
    // A server that goes quiet is given up on by default, not waited for for ever.
    m_defaultReadTimeout = BASS_GetConfig(BASS_CONFIG_NET_READTIMEOUT);
    QVERIFY2(m_defaultReadTimeout > 0 && m_defaultReadTimeout <= 30000,
             qPrintable(QString::number(m_defaultReadTimeout)));
}

void TestAudioUrl::cleanupTestCase()
{
    BASS_Free();
    m_server.end();
}

void TestAudioUrl::cleanup()
{
    KVR_SetRedirectProc(nullptr);
    BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, m_defaultReadTimeout);
    kvraudio::testing::setNetOpenDeadline(0);
    kvraudio::testing::setNetSpoolLimit(0);
}

void TestAudioUrl::completeDownload_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<DWORD>("flags");
    QTest::newRow("status lines") << QByteArray("/song.mp3") << DWORD(BASS_STREAM_STATUS);
    QTest::newRow("no status") << QByteArray("/song.mp3") << DWORD(0);
    QTest::newRow("encoded path") << QByteArray("/\xe6\xad\x8c song.mp3") << DWORD(BASS_STREAM_STATUS);
    QTest::newRow("hash in name") << QByteArray("/C# minor.mp3") << DWORD(0);
}

void TestAudioUrl::completeDownload()
{
    QFETCH(QByteArray, path);
    QFETCH(DWORD, flags);
    Download download;
    download.clock.start();
    const HSTREAM stream =
        BASS_StreamCreateURL(url(path.constData()).constData(), 0, flags, &downloadProc, &download);
    QVERIFY2(stream, qPrintable(QString::number(BASS_ErrorGetCode())));
    // The whole body arrives without anyone playing the stream.
    QVERIFY(waitUntil([&] { return download.finalCount() > 0; }, kHangMs));
    {
        std::lock_guard locker(download.mutex);
        QCOMPARE(download.finals, 1);
        QCOMPARE(download.finalLength, DWORD(KVR_DOWNLOAD_COMPLETE));
        QVERIFY(download.data == m_song);
        if (flags & BASS_STREAM_STATUS) {
            QCOMPARE(download.headerCalls, 1);
            QCOMPARE(download.dataBeforeHeaders, 0);
            QVERIFY2(download.headers.startsWith("HTTP/1.1 200 OK\n"), download.headers.constData());
            QVERIFY(download.headers.contains("Content-Length: " + QByteArray::number(m_song.size()) + "\n"));
        } else {
            QCOMPARE(download.headerCalls, 0);
        }
    }
    QCOMPARE(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_DOWNLOAD), QWORD(m_song.size()));
    QCOMPARE(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_START), QWORD(0));
    if (m_songSeconds < 0)
        m_songSeconds = ffprobeDuration(m_dir.filePath(QStringLiteral("song.mp3")));
    const double expected = m_songSeconds;
    QVERIFY2(qAbs(lengthSeconds(stream) - expected) < 0.001,
             qPrintable(QString::number(lengthSeconds(stream))));

    EndFlag end;
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &endProc, &end));
    end.clock.start();
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    // All of it heard when END came, and no sooner than the device plays it.
    QCOMPARE(end.atSeconds.load(), lengthSeconds(stream));
    QVERIFY2(notSooner(end.atMs, expected), qPrintable(QString::number(end.atMs)));
    QVERIFY(BASS_StreamFree(stream));
    QCOMPARE(download.finalCount(), 1);
}

void TestAudioUrl::downloadGoesOnWhilePaused()
{
    Download download;
    download.clock.start();
    const HSTREAM stream =
        BASS_StreamCreateURL(url("/steady.mp3").constData(), 0, 0, &downloadProc, &download);
    QVERIFY(stream);
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitUntil([&] { return positionSeconds(stream) > 0; }, kHangMs));
    QVERIFY(BASS_ChannelPause(stream));
    const double paused = settledPosition(stream);
    // 10 s of sound at about half a megabyte a second: all of it arrives while the stream stands.
    QVERIFY(waitUntil([&] { return download.finalCount() > 0; }, kHangMs));
    QCOMPARE(download.finalLength, DWORD(KVR_DOWNLOAD_COMPLETE));
    QVERIFY(download.data == m_longSong);
    QCOMPARE(positionSeconds(stream), paused);
    QVERIFY(paused < 9.0);
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioUrl::cutConnectionEndsWhereDataEnds()
{
    const QByteArray half = m_song.left(m_song.size() / 2);
    Download download;
    const HSTREAM stream = BASS_StreamCreateURL(url("/cut.mp3").constData(), 0, 0, &downloadProc, &download);
    QVERIFY(stream);
    QVERIFY(waitUntil([&] { return download.finalCount() > 0; }, kHangMs));
    QCOMPARE(download.finalLength, DWORD(KVR_DOWNLOAD_TRUNCATED));
    QVERIFY(download.data == half);
    QCOMPARE(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_DOWNLOAD), QWORD(half.size()));

    EndFlag end;
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &endProc, &end));
    end.clock.start();
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    // Where the data ends, all of it heard when END came, and no sooner than the device plays it.
    QVERIFY2(qAbs(end.atSeconds - m_halfSeconds) < 0.05, qPrintable(QString::number(end.atSeconds)));
    QVERIFY2(notSooner(end.atMs, m_halfSeconds),
             qPrintable(QStringLiteral("%1 ms for %2 s of sound").arg(end.atMs).arg(m_halfSeconds)));
    QVERIFY2(qAbs(positionSeconds(stream) - m_halfSeconds) < 0.05,
             qPrintable(QString::number(positionSeconds(stream))));
    QVERIFY(BASS_StreamFree(stream));
    QCOMPARE(download.finalCount(), 1);
}

void TestAudioUrl::shortBodyOnOpenConnectionEnds()
{
    // Half the announced body, then nothing on a connection that stays open. The stream plays from
    // the start; once the read time-out gives up on the server, it ends where the data ends.
    QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, 300));
    Download download;
    EndFlag end;
    // One clock for both: the end is heard after the download gave up, however long the open took.
    download.clock.start();
    end.clock = download.clock;
    const HSTREAM stream =
        BASS_StreamCreateURL(url("/short.mp3").constData(), 0, 0, &downloadProc, &download);
    QVERIFY(stream);
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &endProc, &end));
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    {
        std::lock_guard locker(download.mutex);
        QCOMPARE(download.finals, 1);
        QCOMPARE(download.finalLength, DWORD(KVR_DOWNLOAD_TRUNCATED));
        QVERIFY2(download.finalAtMs >= 280 && download.finalAtMs < kTimeoutBoundMs,
                 qPrintable(QString::number(download.finalAtMs)));
        QVERIFY(download.data == m_song.left(m_song.size() / 2));
    }
    QVERIFY2(end.atMs >= download.finalAtMs && end.atMs < kTimeoutBoundMs,
             qPrintable(
                 QStringLiteral("%1 ms, the download ended at %2 ms").arg(end.atMs).arg(download.finalAtMs)));
    QVERIFY2(qAbs(end.atSeconds - m_halfSeconds) < 0.05, qPrintable(QString::number(end.atSeconds)));
    QVERIFY2(qAbs(positionSeconds(stream) - m_halfSeconds) < 0.05,
             qPrintable(QString::number(positionSeconds(stream))));
    QThread::msleep(50); // a second END, were there one, has time to come
    QCOMPARE(end.calls.load(), 1);
    QVERIFY(BASS_StreamFree(stream));
    QCOMPARE(download.finalCount(), 1);
}

void TestAudioUrl::expectFailedOpen(const QByteArray &target, int error, qint64 minMs, qint64 maxMs)
{
    Download download;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(BASS_StreamCreateURL(target.constData(), 0, BASS_STREAM_STATUS, &downloadProc, &download),
             HSTREAM(0));
    const qint64 ms = timer.elapsed();
    QCOMPARE(BASS_ErrorGetCode(), error);
    QVERIFY2(ms >= minMs && ms < maxMs, qPrintable(QString::number(ms)));
    QThread::msleep(50); // a late callback has time to come
    std::lock_guard locker(download.mutex);
    QCOMPARE(download.finals + download.headerCalls + download.data.size(), 0);
}

void TestAudioUrl::silentServerFailsTheOpen_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("readTimeoutMs");
    QTest::addColumn<int>("openDeadlineMs");
    // The server takes the request and never answers.
    QTest::newRow("no answer, read time-out") << QByteArray("/silent.mp3") << 300 << 0;
    // Without a read time-out the open deadline still ends the wait.
    QTest::newRow("no answer, no read time-out") << QByteArray("/silent.mp3") << 0 << 300;
    // It answers and sends the start of a large tag, then stops: the bytes that came buy no time
    // once they stop.
    QTest::newRow("stall in the tag, read time-out") << QByteArray("/stalled.mp3") << 300 << 0;
    QTest::newRow("stall in the tag, no read time-out") << QByteArray("/stalled.mp3") << 0 << 300;
}

void TestAudioUrl::silentServerFailsTheOpen()
{
    QFETCH(QByteArray, path);
    QFETCH(int, readTimeoutMs);
    QFETCH(int, openDeadlineMs);
    QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, DWORD(readTimeoutMs)));
    kvraudio::testing::setNetOpenDeadline(openDeadlineMs);
    expectFailedOpen(url(path.constData()), BASS_ERROR_TIMEOUT, 280, kTimeoutBoundMs);
}

void TestAudioUrl::steadyServerOpensPastALargeTag()
{
    // The decoder finds the first frame only past the tag, which the server takes many open
    // deadlines to send; its bytes keep coming far above the floor rate, so the stream opens,
    // plays, and the callback gets the song whole.
    // Long enough that a loaded machine holding the server up for a moment does not miss the floor.
    constexpr int kDeadlineMs = 2500;
    kvraudio::testing::setNetOpenDeadline(kDeadlineMs);
    Download download;
    QElapsedTimer timer;
    timer.start();
    const HSTREAM stream = BASS_StreamCreateURL(url("/covered.mp3").constData(), 0, BASS_STREAM_STATUS,
                                                &downloadProc, &download);
    QVERIFY2(stream, qPrintable(QString::number(BASS_ErrorGetCode())));
    // What makes this a test of the rule: the open waited for the whole tag, far past the deadline.
    QVERIFY(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_DOWNLOAD) > QWORD(tagEnd(m_coverSong)));
    QVERIFY2(timer.elapsed() > kDeadlineMs, qPrintable(QString::number(timer.elapsed())));

    const double seconds = ffprobeDuration(m_dir.filePath(QStringLiteral("cover.mp3")));
    QVERIFY2(qAbs(lengthSeconds(stream) - seconds) < 0.001,
             qPrintable(QString::number(lengthSeconds(stream))));
    EndFlag end;
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &endProc, &end));
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    QCOMPARE(end.atSeconds.load(), lengthSeconds(stream));
    QVERIFY(waitUntil([&] { return download.finalCount() > 0; }, kHangMs));
    {
        std::lock_guard locker(download.mutex);
        QCOMPARE(download.finalLength, DWORD(KVR_DOWNLOAD_COMPLETE));
        QVERIFY(download.data == m_coverSong);
    }
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioUrl::drippingServerHitsTheOpenDeadline_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("everyMs");
    // The header itself a byte at a time; then a header at once and a body too slow to start on.
    QTest::newRow("byte by byte") << 1 << 5;
    QTest::newRow("slow body") << 100 << 100;
}

void TestAudioUrl::drippingServerHitsTheOpenDeadline()
{
    // Data keeps coming, so the read time-out never fires; the open deadline does.
    QFETCH(int, bytes);
    QFETCH(int, everyMs);
    m_server.setRaw(QStringLiteral("/drip.mp3"), drip(bytes, everyMs));
    QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, 5000));
    kvraudio::testing::setNetOpenDeadline(400);
    expectFailedOpen(url("/drip.mp3"), BASS_ERROR_TIMEOUT, 380, kTimeoutBoundMs);
}

void TestAudioUrl::endlessBodyStopsAtTheBound()
{
    // No length announced and no end: the spool stops at the bound, the download ends there as
    // truncated, and the stream plays what it got and ends.
    const qint64 limit = 5 * m_plainSong.size() / 2;
    kvraudio::testing::setNetSpoolLimit(limit);
    Download download;
    download.clock.start();
    const HSTREAM stream = BASS_StreamCreateURL(url("/endless.mp3").constData(), 0, BASS_STREAM_STATUS,
                                                &downloadProc, &download);
    QVERIFY2(stream, qPrintable(QString::number(BASS_ErrorGetCode())));
    EndFlag end;
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &endProc, &end));
    end.clock.start();
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitUntil([&] { return download.finalCount() > 0; }, kHangMs));
    {
        std::lock_guard locker(download.mutex);
        QCOMPARE(download.finalLength, DWORD(KVR_DOWNLOAD_TRUNCATED));
        QVERIFY(!download.headers.contains("Content-Length"));
        QCOMPARE(download.data.size(), limit);
        QVERIFY(download.data.startsWith(m_plainSong + m_plainSong));
    }
    QCOMPARE(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_DOWNLOAD), QWORD(limit));
    // Five seconds of sound, all heard when END came, and no sooner than the device plays them.
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    QVERIFY2(qAbs(end.atSeconds - 5.0) < 0.2, qPrintable(QString::number(end.atSeconds)));
    QVERIFY2(notSooner(end.atMs, 4.9), qPrintable(QString::number(end.atMs)));
    QVERIFY2(qAbs(positionSeconds(stream) - 5.0) < 0.2, qPrintable(QString::number(positionSeconds(stream))));
    QThread::msleep(100); // a second END, were there one, has time to come
    QCOMPARE(end.calls.load(), 1);
    QCOMPARE(download.finalCount(), 1);
    QCOMPARE(download.received(), limit);
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioUrl::oversizedHeaderFailsTheOpen_data()
{
    QTest::addColumn<int>("lineBytes");
    QTest::newRow("longer than curl takes") << 200 * 1024;
    QTest::newRow("longer than the layer takes") << 80 * 1024;
}

void TestAudioUrl::oversizedHeaderFailsTheOpen()
{
    QFETCH(int, lineBytes);
    FakeHttpConnection::RawBehaviour raw;
    raw.headerLineBytes = lineBytes;
    m_server.setRaw(QStringLiteral("/header.mp3"), raw);
    expectFailedOpen(url("/header.mp3"), BASS_ERROR_FILEOPEN, 0, kTimeoutBoundMs);
}

void TestAudioUrl::freeMidDownloadMakesOneFinalCall()
{
    // A trickle of 50 KB/s: the song takes well over half a second to arrive, and is freed once the
    // stream plays and more than what its open read has come.
    Download download;
    const HSTREAM stream = BASS_StreamCreateURL(url("/trickle.mp3").constData(), 0, BASS_STREAM_STATUS,
                                                &downloadProc, &download);
    QVERIFY(stream);
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    const auto opened = qsizetype(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_DOWNLOAD));
    QVERIFY(waitUntil([&] { return download.received() > opened; }, kHangMs));
    QVERIFY(BASS_StreamFree(stream));
    QByteArray received;
    {
        std::lock_guard locker(download.mutex);
        QCOMPARE(download.finals, 1); // made before the free returned
        QCOMPARE(download.finalLength, DWORD(KVR_DOWNLOAD_TRUNCATED));
        QCOMPARE(download.headerCalls, 1);
        received = download.data;
    }
    QVERIFY(received.size() > 0 && received.size() < m_song.size());
    QVERIFY(m_song.startsWith(received));
    // Nothing comes later: the free has joined the download (a late call has time to come).
    QThread::msleep(100);
    std::lock_guard locker(download.mutex);
    QCOMPARE(download.finals, 1);
    QCOMPARE(download.data.size(), received.size());
}

void TestAudioUrl::failuresNeverReachTheCallback_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QList<int>>("errors");
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "/song.mp3";
    closed.close();
    QTest::newRow("404") << url("/missing.mp3") << QList<int>{BASS_ERROR_FILEOPEN};
    QTest::newRow("500") << url("/error.mp3") << QList<int>{BASS_ERROR_FILEOPEN};
    QTest::newRow("refused") << refused << QList<int>{BASS_ERROR_FILEOPEN};
    QTest::newRow("not a song") << url("/text.mp3") << QList<int>{BASS_ERROR_FILEFORM, BASS_ERROR_CODEC};
    QTest::newRow("not http") << QByteArray("file:///etc/passwd") << QList<int>{BASS_ERROR_FILEOPEN};
}

void TestAudioUrl::failuresNeverReachTheCallback()
{
    QFETCH(QByteArray, target);
    QFETCH(QList<int>, errors);
    Download download;
    QCOMPARE(BASS_StreamCreateURL(target.constData(), 0, BASS_STREAM_STATUS, &downloadProc, &download),
             HSTREAM(0));
    QVERIFY2(errors.contains(BASS_ErrorGetCode()), qPrintable(QString::number(BASS_ErrorGetCode())));
    QThread::msleep(50); // a late callback has time to come
    std::lock_guard locker(download.mutex);
    QCOMPARE(download.finals + download.headerCalls + download.data.size(), 0);
}

void TestAudioUrl::rangeStart()
{
    // A server that honours the range: the stream starts 4096 bytes into the file.
    Download ranged;
    HSTREAM stream = BASS_StreamCreateURL(url("/ranged.mp3").constData(), 4096, 0, &downloadProc, &ranged);
    QVERIFY(stream);
    QVERIFY(waitUntil([&] { return ranged.finalCount() > 0; }, kHangMs));
    QCOMPARE(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_START), QWORD(4096));
    QCOMPARE(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_DOWNLOAD), QWORD(m_song.size() - 4096));
    QVERIFY(ranged.data == m_song.mid(4096));
    bool asked = false;
    for (const FakeRequest &request : m_server.state.log())
        asked = asked ||
                (request.path() == QLatin1String("/ranged.mp3") && request.header("Range") == "bytes=4096-");
    QVERIFY(asked);
    QVERIFY(BASS_StreamFree(stream));

    // One that ignores it sends the whole file, and the stream starts at 0.
    Download whole;
    stream = BASS_StreamCreateURL(url("/song.mp3").constData(), 4096, 0, &downloadProc, &whole);
    QVERIFY(stream);
    QVERIFY(waitUntil([&] { return whole.finalCount() > 0; }, kHangMs));
    QCOMPARE(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_START), QWORD(0));
    QVERIFY(whole.data == m_song);
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioUrl::freeWhileOpening_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("no answer") << QByteArray("/silent.mp3");
    QTest::newRow("dripping body") << QByteArray("/drip.mp3");
}

void TestAudioUrl::freeWhileOpening()
{
    // A stream still opening when the layer is freed (the player quitting): the open gives up,
    // nothing is called back, and BASS_Free returns promptly, long before any time-out.
    QFETCH(QByteArray, path);
    m_server.setRaw(QStringLiteral("/drip.mp3"), drip(200, 100));
    QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, 20000));
    Download download;
    const auto asked = [&] {
        int count = 0;
        for (const FakeRequest &request : m_server.state.log())
            count += request.path() == QLatin1String(path) ? 1 : 0;
        return count;
    };
    const int askedBefore = asked();
    std::atomic<HSTREAM> result{1};
    std::atomic<int> error{-1};
    std::thread opener([&] {
        result = BASS_StreamCreateURL(url(path.constData()).constData(), 0, 0, &downloadProc, &download);
        error = BASS_ErrorGetCode();
    });
    // Opening: the server has the request.
    QVERIFY(waitUntil([&] { return asked() > askedBefore; }, kHangMs));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(BASS_Free());
    opener.join();
    QVERIFY2(timer.elapsed() < kTimeoutBoundMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(result.load(), HSTREAM(0));
    QVERIFY(error != BASS_OK);
    QCOMPARE(download.finalCount(), 0);
    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
}

QTEST_GUILESS_MAIN(TestAudioUrl)
// The layer has no rule of its own for redirects: each is put to the program's test before its
// address is asked for anything, at most five are followed, and without a test none is.
void TestAudioUrl::redirectsFollowTheCallersTest_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("test"); // 0: none, 1: says no, 2: says yes
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("asked");
    QTest::newRow("within the host, allowed") << QByteArray("/hop.mp3") << 2 << true << 1;
    QTest::newRow("to another host, allowed") << QByteArray("/away.mp3") << 2 << true << 1;
    QTest::newRow("within the host, refused") << QByteArray("/hop.mp3") << 1 << false << 1;
    QTest::newRow("to another host, refused") << QByteArray("/away.mp3") << 1 << false << 1;
    QTest::newRow("no test") << QByteArray("/away.mp3") << 0 << false << 0;
    QTest::newRow("one redirect after another") << QByteArray("/loop.mp3") << 2 << false << 5;
}

void TestAudioUrl::redirectsFollowTheCallersTest()
{
    QFETCH(QByteArray, path);
    QFETCH(int, test);
    QFETCH(bool, opens);
    QFETCH(int, asked);
    {
        std::lock_guard lock(s_asks.mutex);
        s_asks.asked.clear();
        s_asks.allow = test == 2;
    }
    KVR_SetRedirectProc(test == 0 ? nullptr : &askRedirect);
    m_server.state.clearLog();

    Download download;
    const HSTREAM stream = BASS_StreamCreateURL(url(path.constData()).constData(), 0, BASS_STREAM_STATUS,
                                                &downloadProc, &download);
    QCOMPARE(stream != 0, opens);
    const bool loop = path == "/loop.mp3";
    const QByteArray target = path == "/away.mp3" ? m_server.otherBase() + "/song.mp3"
                              : loop              ? url("/loop.mp3")
                                                  : url("/song.mp3");
    QList<QByteArray> targets;
    for (const FakeRequest &request : m_server.state.log())
        targets << (request.host == FakeHost::Files ? m_base : m_server.otherBase()) + request.target;
    if (opens) {
        QVERIFY(waitUntil([&] { return download.finalCount() > 0; }, kHangMs));
        std::lock_guard locker(download.mutex);
        QCOMPARE(download.finalLength, DWORD(KVR_DOWNLOAD_COMPLETE));
        QVERIFY(download.data == m_song);
        // The callback hears of the answer that holds the song, not of the redirect.
        QVERIFY2(download.headers.startsWith("HTTP/1.1 200 OK\n"), download.headers.constData());
        QCOMPARE(targets, (QList<QByteArray>{url(path.constData()), target}));
        QVERIFY(BASS_StreamFree(stream));
    } else {
        QCOMPARE(BASS_ErrorGetCode(), int(BASS_ERROR_FILEOPEN));
        // Nothing is asked of an address the test did not let through.
        QCOMPARE(targets, QList<QByteArray>(loop ? asked + 1 : 1, url(path.constData())));
        QCOMPARE(download.finalCount(), 0);
    }
    std::lock_guard lock(s_asks.mutex);
    QCOMPARE(s_asks.asked.size(), asked);
    // Asked with the answer's own status and its Location as sent, a relative one too.
    const QByteArray location = path == "/away.mp3" ? target : path == "/hop.mp3" ? "/song.mp3" : path;
    const int status = path == "/away.mp3" ? 301 : loop ? 307 : 302;
    if (asked > 0)
        QCOMPARE(s_asks.asked.first(), std::make_tuple(url(path.constData()), status, location));
}

#include "tst_audiourl.moc"
