// File streams on the silent device, run faster than real time: lengths and decoded PCM against the
// ffmpeg command, ends, pause/resume/seek positions, the end callback's rules, errors and stale
// handles, and the silent device's speed factor itself. (tst_audiorealtime plays in real time.)

#include "AudioTestSupport.h"
#include "audio/kvraudio.h"
#include "audio/kvraudio_testing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <array>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace AudioTestSupport;

namespace {

struct EndRecord
{
    std::atomic<int> calls{0};
    std::atomic<DWORD> channel{0};
    std::atomic<bool> onCallerThread{false};
    std::atomic<bool> afterStop{false}; // set by the test once stop/free returned
    std::atomic<int> lateCalls{0};
    Qt::HANDLE callerThread = nullptr;
    QElapsedTimer clock;
    std::atomic<qint64> atMs{-1};
    // Where the stream was heard when END came, in bytes: the sound's own clock.
    std::atomic<QWORD> position{QWORD(-1)};
};

void CALLBACK_end(HSYNC, DWORD channel, DWORD, void *user)
{
    auto *record = static_cast<EndRecord *>(user);
    if (record->afterStop)
        ++record->lateCalls;
    record->channel = channel;
    record->onCallerThread = QThread::currentThreadId() == record->callerThread;
    if (record->clock.isValid())
        record->atMs = record->clock.elapsed();
    record->position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    ++record->calls;
}

// The songs play this many times faster than real time on the silent device.
constexpr double kSpeed = 10;

} // namespace

class TestAudioFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ffmpegLoadsWithTheFirstSong();
    void versionAndConfig();
    void lengthMatchesFfprobe_data();
    void lengthMatchesFfprobe();
    void decodedPcmMatchesFfmpeg_data();
    void decodedPcmMatchesFfmpeg();
    void decodeOnlySeek();
    void endFiresWhereTheSoundEnds_data();
    void endFiresWhereTheSoundEnds();
    void speedFactor_data();
    void speedFactor();
    void pauseResumeSeek();
    void stopAndFreeSilenceEnd();
    void badFiles_data();
    void badFiles();
    void claimedSizesAreNotTaken();
    void staleHandles();
    void errorCodesArePerThread();
    void freeJoinsEverything();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    // What ffmpeg decodes from a fixture, decoded once for all the tests that compare with it.
    QByteArray referenceDecode(const QString &name)
    {
        if (!m_references.contains(name))
            m_references.insert(name, ffmpegDecode(fixture(name)));
        return m_references.value(name);
    }
    QTemporaryDir m_dir;
    QHash<QString, QByteArray> m_references;
};

void TestAudioFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString tone = QStringLiteral("sine=frequency=440:duration=2:sample_rate=44100");
    // A LAME-tagged stereo mp3 (encoder delay and padding to trim), mono wma and ogg, a 22050 Hz wav.
    QVERIFY(makeFixtures(
        {{fixture(QStringLiteral("tone.mp3")),
          tone,
          {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
           QStringLiteral("-b:a"), QStringLiteral("128k")}},
         {fixture(QStringLiteral("tone.wma")), tone, {QStringLiteral("-c:a"), QStringLiteral("wmav2")}},
         {fixture(QStringLiteral("tone.ogg")), tone, {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}},
         {fixture(QStringLiteral("tone.wav")),
          QStringLiteral("sine=frequency=440:duration=2:sample_rate=22050"),
          {}},
         {fixture(QStringLiteral("mid.mp3")),
          QStringLiteral("sine=frequency=440:duration=9:sample_rate=44100"),
          {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}}}));
    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
    setSpeed(kSpeed);
}

void TestAudioFile::cleanupTestCase()
{
    BASS_Free();
}

// The first test function: nothing before it has opened a song in this process.
void TestAudioFile::ffmpegLoadsWithTheFirstSong()
{
    const auto ffmpegLoaded = [] {
        bool found = false;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                if (info->dlpi_name && std::strstr(info->dlpi_name, "libavformat"))
                    *static_cast<bool *>(data) = true;
                return 0;
            },
            &found);
        return found;
    };
    QVERIFY2(!ffmpegLoaded(), "FFmpeg came with the program instead of with its first song");
    const QByteArray path = fixture(QStringLiteral("tone.mp3")).toLocal8Bit();
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, BASS_STREAM_DECODE);
    QVERIFY(stream);
    QVERIFY(ffmpegLoaded());
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioFile::versionAndConfig()
{
    QCOMPARE(BASS_GetVersion() >> 16, DWORD(0x0204));
    QVERIFY(!BASS_Init(0, 44100, 0, nullptr, nullptr));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

    QVERIFY(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 2500));
    QCOMPARE(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), DWORD(2500));
    QVERIFY(!BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10001));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    QCOMPARE(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), DWORD(2500));
    QVERIFY(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000));
    QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 20000));
    QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0));
    QVERIFY(BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, 10000));
    QCOMPARE(BASS_GetConfig(BASS_CONFIG_NET_READTIMEOUT), DWORD(10000));
    QCOMPARE(BASS_GetConfig(12345), DWORD(-1));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);

    // The player loads the wma plug-in by its old name; FFmpeg reads wma, so that load succeeds.
    QVERIFY(BASS_PluginLoad("basswma.dll", 0) != 0);
    QCOMPARE(BASS_ErrorGetCode(), BASS_OK);
    QCOMPARE(BASS_PluginLoad("bassflac.dll", 0), HPLUGIN(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

void TestAudioFile::lengthMatchesFfprobe_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("mp3") << QStringLiteral("tone.mp3");
    QTest::newRow("wma") << QStringLiteral("tone.wma");
    QTest::newRow("ogg") << QStringLiteral("tone.ogg");
    QTest::newRow("wav") << QStringLiteral("tone.wav");
}

void TestAudioFile::lengthMatchesFfprobe()
{
    QFETCH(QString, name);
    const QString path = fixture(name);
    const double expected = ffprobeDuration(path);
    QVERIFY(expected > 0);
    for (DWORD flags : {DWORD(0), DWORD(BASS_STREAM_DECODE)}) {
        HSTREAM stream = BASS_StreamCreateFile(FALSE, path.toLocal8Bit().constData(), 0, 0, flags);
        QVERIFY2(stream, qPrintable(QString::number(BASS_ErrorGetCode())));
        QVERIFY(BASS_ChannelGetLength(stream, BASS_POS_BYTE) > 0);
        QVERIFY2(qAbs(lengthSeconds(stream) - expected) < 0.001,
                 qPrintable(QStringLiteral("%1 vs ffprobe %2").arg(lengthSeconds(stream)).arg(expected)));
        QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), QWORD(0));
        QVERIFY(BASS_StreamFree(stream));
    }
}

void TestAudioFile::decodedPcmMatchesFfmpeg_data()
{
    lengthMatchesFfprobe_data();
}

void TestAudioFile::decodedPcmMatchesFfmpeg()
{
    QFETCH(QString, name);
    const QString path = fixture(name);
    const QByteArray reference = referenceDecode(name);
    QVERIFY(!reference.isEmpty());

    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.toLocal8Bit().constData(), 0, 0, BASS_STREAM_DECODE);
    QVERIFY(stream);
    EndRecord end;
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &CALLBACK_end, &end));
    QVERIFY(!BASS_ChannelPlay(stream, FALSE));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_DECODE);

    QByteArray decoded;
    char buffer[10000]; // not a multiple of a frame on purpose
    for (;;) {
        const DWORD got = BASS_ChannelGetData(stream, buffer, sizeof buffer);
        if (got == DWORD(-1))
            break;
        decoded.append(buffer, int(got));
    }
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    QCOMPARE(decoded.size(), reference.size());
    const auto *a = reinterpret_cast<const int16_t *>(decoded.constData());
    const auto *b = reinterpret_cast<const int16_t *>(reference.constData());
    int worst = 0;
    for (int i = 0; i < decoded.size() / 2; ++i)
        worst = qMax(worst, qAbs(int(a[i]) - int(b[i])));
    QVERIFY2(worst <= 1, qPrintable(QStringLiteral("largest difference %1").arg(worst)));

    // Decoded to the end: position and length are the exact PCM size; END came once.
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), QWORD(decoded.size()));
    QCOMPARE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(decoded.size()));
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    QCOMPARE(BASS_ChannelGetData(stream, buffer, sizeof buffer), DWORD(-1));
    QThread::msleep(50); // a second END, were there one, has time to come

    QCOMPARE(end.calls.load(), 1);
    QCOMPARE(end.channel.load(), stream);

    // From the start again, the same samples.
    QVERIFY(BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE));
    QByteArray again;
    for (DWORD got; (got = BASS_ChannelGetData(stream, buffer, sizeof buffer)) != DWORD(-1);)
        again.append(buffer, int(got));
    QCOMPARE(again.size(), decoded.size());
    QVERIFY(again == decoded);
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioFile::decodeOnlySeek()
{
    // A lossless file: after a seek the samples are exactly the reference's from that point.
    const QString path = fixture(QStringLiteral("tone.wav"));
    const QByteArray reference = referenceDecode(QStringLiteral("tone.wav"));
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.toLocal8Bit().constData(), 0, 0, BASS_STREAM_DECODE);
    QVERIFY(stream);
    const QWORD target = 22050 * 2 + 2 * 1234; // 1 s and 1234 frames, 16-bit mono
    QVERIFY(BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target);
    char buffer[4000];
    QCOMPARE(BASS_ChannelGetData(stream, buffer, sizeof buffer), DWORD(sizeof buffer));
    QVERIFY(std::memcmp(buffer, reference.constData() + target, sizeof buffer) == 0);
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target + sizeof buffer);
    // Past the end is refused; the end itself is a valid place.
    QVERIFY(!BASS_ChannelSetPosition(stream, QWORD(reference.size()) + 200, BASS_POS_BYTE));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    QVERIFY(BASS_ChannelSetPosition(stream, QWORD(reference.size()), BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetData(stream, buffer, sizeof buffer), DWORD(-1));
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioFile::endFiresWhereTheSoundEnds_data()
{
    lengthMatchesFfprobe_data();
}

void TestAudioFile::endFiresWhereTheSoundEnds()
{
    QFETCH(QString, name);
    const QString path = fixture(name);
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.toLocal8Bit().constData(), 0, 0, 0);
    QVERIFY(stream);
    EndRecord end;
    end.callerThread = QThread::currentThreadId();
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &CALLBACK_end, &end));
    QVERIFY(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, 1.0f));
    end.clock.start();
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    QVERIFY(!end.onCallerThread);
    QCOMPARE(end.channel.load(), stream);
    // The end is where the sound ends, on its own clock: the exact decoded length, every frame of
    // it heard when END came.
    const QWORD decodedBytes = QWORD(referenceDecode(name).size()) / 2 * 2;
    QCOMPARE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), decodedBytes);
    QCOMPARE(end.position.load(), decodedBytes);
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), decodedBytes);
    // And not before the device can have played it: the files hold 1.997 s (wma) to 2.000 s.
    QVERIFY2(end.atMs > wallMs(1.9), qPrintable(QString::number(end.atMs)));
    QThread::msleep(100); // a second END, were there one, has time to come
    QCOMPARE(end.calls.load(), 1);
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioFile::speedFactor_data()
{
    QTest::addColumn<QByteArray>("variable"); // KVR_AUDIO_SPEED; null: unset
    QTest::addColumn<double>("function");     // KVR_SetSilentSpeed after BASS_Init; 0: not called
    QTest::addColumn<int>("device");
    QTest::addColumn<double>("expected");
    // Long enough for the pace to show before the end: 9 s of sound, at most 1.1 s at 8.
    QTest::addColumn<QString>("song");
    // Paces a loaded machine under the thread sanitizer still keeps (it managed about 20).
    const QString mid = QStringLiteral("mid.mp3");
    QTest::newRow("function") << QByteArray() << 4.0 << 0 << 4.0 << mid;
    QTest::newRow("variable, device 0") << QByteArray("8") << 0.0 << 0 << 8.0 << mid;
    // The tests' environment makes the default device the silent one.
    QTest::newRow("variable, default device") << QByteArray("8") << 0.0 << -1 << 8.0 << mid;
    QTest::newRow("function over variable") << QByteArray("8") << 4.0 << 0 << 4.0 << mid;
    QTest::newRow("unset") << QByteArray() << 0.0 << 0 << 1.0 << mid;
    QTest::newRow("not a number") << QByteArray("fast") << 0.0 << 0 << 1.0 << mid;
    QTest::newRow("negative") << QByteArray("-20") << 0.0 << 0 << 1.0 << mid;
}

void TestAudioFile::speedFactor()
{
    QFETCH(QByteArray, variable);
    QFETCH(double, function);
    QFETCH(int, device);
    QFETCH(double, expected);
    QFETCH(QString, song);
    if (variable.isNull())
        qunsetenv("KVR_AUDIO_SPEED");
    else
        qputenv("KVR_AUDIO_SPEED", variable);
    KVR_SetSilentSpeed(0); // what the variable says from here on
    QVERIFY(BASS_Free());
    QVERIFY(BASS_Init(device, 44100, 0, nullptr, nullptr));
    if (function > 0)
        KVR_SetSilentSpeed(function);
    const auto restore = qScopeGuard([] {
        qunsetenv("KVR_AUDIO_SPEED");
        setSpeed(kSpeed);
    });

    // At 4, 9 s of sound end after 2.25 s, once, with the position at the end.
    HSTREAM stream = BASS_StreamCreateFile(FALSE, fixture(song).toLocal8Bit().constData(), 0, 0, 0);
    QVERIFY(stream);
    EndRecord end;
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &CALLBACK_end, &end));
    const double length = lengthSeconds(stream);
    end.clock.start();
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    // The pace is reached and never passed. A busy machine only makes it fall behind at times.
    const Pace pace = measurePace(stream, 300, expected);
    QVERIFY2(pace.fastest > 0.8 * expected && pace.ahead < 0.1,
             qPrintable(QStringLiteral("%1 times real time at the quickest, %2 s ahead, %3 looks")
                            .arg(pace.fastest)
                            .arg(pace.ahead)
                            .arg(pace.looks)));
    if (expected == 1.0) {
        QVERIFY(BASS_StreamFree(stream));
        return;
    }
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    // Every frame heard when END came, and no sooner than the device at that pace plays them.
    QCOMPARE(end.position.load(), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    const double expectedMs = length * 1000.0 / expected;
    QVERIFY2(end.atMs > expectedMs - 30,
             qPrintable(QStringLiteral("%1 ms for %2 s").arg(end.atMs).arg(length)));
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    QThread::msleep(100); // a second END, were there one, has time to come
    QCOMPARE(end.calls.load(), 1);
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioFile::pauseResumeSeek()
{
    HSTREAM stream =
        BASS_StreamCreateFile(FALSE, fixture(QStringLiteral("tone.mp3")).toLocal8Bit().constData(), 0, 0, 0);
    QVERIFY(stream);
    EndRecord end;
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &CALLBACK_end, &end));
    QVERIFY(!BASS_ChannelPause(stream));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);

    // Half a second in, on the sound's own clock.
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitForPosition(stream, 0.5));
    const double before = positionSeconds(stream);
    QVERIFY(BASS_ChannelPause(stream));
    const double atPause = positionSeconds(stream);
    const double paused = settledPosition(stream);
    // What was heard, and at most the device's buffer more (which is heard after the pause).
    QVERIFY2(paused >= before && paused < atPause + 0.45,
             qPrintable(
                 QStringLiteral("%1 s, paused between %2 s and %3 s").arg(paused).arg(before).arg(atPause)));
    QThread::msleep(100); // a paused stream that moved on would show it by now
    QCOMPARE(positionSeconds(stream), paused);

    // It goes on from where it stood: never back, and no further than the device can have played.
    QElapsedTimer sinceResume;
    sinceResume.start();
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    const double resumedAt = positionSeconds(stream);
    QVERIFY2(resumedAt >= paused && resumedAt <= paused + mostSoundSince(sinceResume) + 0.05,
             qPrintable(QStringLiteral("%1 s after pausing at %2 s").arg(resumedAt).arg(paused)));
    QVERIFY(playFor(stream, 0.3));
    const double resumed = positionSeconds(stream);
    QVERIFY2(
        resumed - paused >= 0.3 && resumed - paused <= mostSoundSince(sinceResume) + 0.05,
        qPrintable(
            QStringLiteral("%1 s in %2 s of sound").arg(resumed - paused).arg(mostSoundSince(sinceResume))));

    // A seek is exact at once, while playing; the end follows the new place.
    const QWORD target = 44100 * 4 * 3 / 2; // 1.5 s of 16-bit stereo
    QElapsedTimer timer;
    timer.start();
    QVERIFY(BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target);
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    // All the sound heard when END came: half a second of it, and what the device held from before
    // the seek, which the device cannot play sooner than that. (An mp3 played from a seek may end a
    // few decoder frames short of its length.)
    QCOMPARE(end.position.load(), BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    QVERIFY2(lengthSeconds(stream) - positionSeconds(stream) < 0.05,
             qPrintable(QString::number(positionSeconds(stream))));
    QVERIFY2(timer.elapsed() > wallMs(0.45), qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(end.calls.load(), 1);

    // Played again after its end, it starts over.
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    const double restarted = positionSeconds(stream);
    QVERIFY2(restarted <= mostSoundSince(sinceRestart) + 0.05, qPrintable(QString::number(restarted)));
    QVERIFY(waitForPosition(stream, 0.2));
    QVERIFY(BASS_ChannelStop(stream));
    QVERIFY(BASS_StreamFree(stream));
}

void TestAudioFile::stopAndFreeSilenceEnd()
{
    const QByteArray path = fixture(QStringLiteral("tone.wav")).toLocal8Bit();
    // Stop or free just before and right at the end, many times: a callback never follows the call.
    // A stopped stream stays until the end, so that it, like a freed one, has the whole wait below
    // and all the later rounds to show a late callback.
    std::array<EndRecord, 12> ends;
    QList<HSTREAM> stopped;
    for (int round = 0; round < int(ends.size()); ++round) {
        EndRecord &end = ends.at(size_t(round));
        HSTREAM stream = BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, 0);
        QVERIFY(stream);
        QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &CALLBACK_end, &end));
        const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
        const QWORD from = length - 2 * 22050 / 20; // 50 ms before the end
        QVERIFY(BASS_ChannelSetPosition(stream, from, BASS_POS_BYTE));
        QVERIFY(BASS_ChannelPlay(stream, FALSE));
        // From 30 ms before the end to the end itself, on the sound's own clock.
        QVERIFY(waitForPosition(stream, BASS_ChannelBytes2Seconds(stream, from) + (20 + round * 5) / 1000.0));
        if (round % 2) {
            QVERIFY(BASS_ChannelStop(stream));
            end.afterStop = true;
            stopped << stream;
        } else {
            QVERIFY(BASS_StreamFree(stream));
            end.afterStop = true;
        }
    }
    QThread::msleep(60); // a late callback has time to come
    for (HSTREAM stream : std::as_const(stopped))
        QVERIFY(BASS_StreamFree(stream));
    for (const EndRecord &end : ends) {
        QCOMPARE(end.lateCalls.load(), 0);
        QVERIFY(end.calls <= 1);
    }
}

void TestAudioFile::badFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("errors");
    const QList<int> formatErrors{BASS_ERROR_FILEFORM, BASS_ERROR_CODEC};
    QTest::newRow("missing") << QByteArray() << QStringLiteral("missing.mp3")
                             << QList<int>{BASS_ERROR_FILEOPEN};
    QTest::newRow("folder") << QByteArray() << QStringLiteral("folder.mp3")
                            << QList<int>{BASS_ERROR_FILEOPEN};
    QTest::newRow("fifo") << QByteArray() << QStringLiteral("fifo.mp3") << QList<int>{BASS_ERROR_FILEOPEN};
    QTest::newRow("text named mp3")
        << QByteArray("This is not music, only a few lines of text.\n").repeated(40)
        << QStringLiteral("text.mp3") << formatErrors;
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("empty.mp3") << formatErrors;
    QTest::newRow("id3 header only") << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x10", 10) +
                                            QByteArray(16, '\0')
                                     << QStringLiteral("tagonly.mp3") << formatErrors;
    QTest::newRow("wav header only") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)
                                     << QStringLiteral("short.wav") << formatErrors;
    QByteArray noise(50000, '\0');
    quint32 seed = 12345;
    for (char &c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    QTest::newRow("noise") << noise << QStringLiteral("noise.wma") << formatErrors;
}

void TestAudioFile::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QList<int>, errors);
    const QString path = fixture(name);
    const QByteArray localPath = path.toLocal8Bit();
    std::thread unblock;
    std::atomic<bool> opened{false};
    if (name.startsWith(QLatin1String("folder"))) {
        QVERIFY(QDir().mkpath(path));
    } else if (name.startsWith(QLatin1String("fifo"))) {
        QVERIFY(mkfifo(localPath.constData(), 0600) == 0);
        // Should the open wait for a writer, one comes after 15 s and leaves at once, so a
        // regression fails on the time below instead of hanging the suite.
        unblock = std::thread([&] {
            for (int i = 0; i < 750 && !opened; ++i)
                QThread::msleep(20);
            for (int i = 0; i < 2 && !opened; ++i) {
                const int fd = ::open(localPath.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
                QThread::msleep(20);
            }
        });
    } else if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QElapsedTimer timer;
    timer.start();
    for (DWORD flags : {DWORD(0), DWORD(BASS_STREAM_DECODE)}) {
        QCOMPARE(BASS_StreamCreateFile(FALSE, localPath.constData(), 0, 0, flags), HSTREAM(0));
        QVERIFY2(errors.contains(BASS_ErrorGetCode()), qPrintable(QString::number(BASS_ErrorGetCode())));
    }
    opened = true;
    if (unblock.joinable())
        unblock.join();
    // Refused at once; only an open that waited for the writer above takes this long.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// A tiny WAV whose INFO list claims 4 GB and one of whose entries claims 2 GB: the layer neither
// takes nor zeroes what the headers claim, however it then judges the file.
void TestAudioFile::claimedSizesAreNotTaken()
{
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const QByteArray pcmFormat("\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16);
    const QByteArray wav = "RIFF" + le32(0x386) + "WAVE" + "fmt " + le32(16) + pcmFormat + "LIST" +
                           le32(0xffff003a) + "INFO" + "ICMT" + le32(0x7ef063f0) + QByteArray(200, 'x');
    const QString path = fixture(QStringLiteral("claims.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size());
    file.close();
    const QByteArray localPath = path.toLocal8Bit();

    const auto peakKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return qint64(usage.ru_maxrss);
    };
    const qint64 before = peakKiB();
    double seconds = -1;
    (void)KVR_ReadFileInfo(localPath.constData(), "%TITL", &seconds);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, localPath.constData(), 0, 0, BASS_STREAM_DECODE);
    if (stream)
        BASS_StreamFree(stream);
    QVERIFY2(peakKiB() - before < 256 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 MiB").arg((peakKiB() - before) / 1024)));
}

void TestAudioFile::staleHandles()
{
    HSTREAM stream =
        BASS_StreamCreateFile(FALSE, fixture(QStringLiteral("tone.ogg")).toLocal8Bit().constData(), 0, 0, 0);
    QVERIFY(stream);
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    const HFX fx = BASS_ChannelSetFX(stream, BASS_FX_DX8_PARAMEQ, 0);
    QVERIFY(fx);
    QVERIFY(BASS_StreamFree(stream));

    // Every call on a freed handle, and on handles that never existed, fails with an error code.
    for (DWORD handle : {stream, DWORD(0), DWORD(0xdeadbeef), fx}) {
        char buffer[16];
        BASS_DX8_PARAMEQ eq{1000, 12, 3};
        QVERIFY(!BASS_ChannelPlay(handle, FALSE));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        QVERIFY(!BASS_ChannelPause(handle));
        QVERIFY(!BASS_ChannelStop(handle));
        QVERIFY(!BASS_StreamFree(handle));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        QCOMPARE(BASS_ChannelGetPosition(handle, BASS_POS_BYTE), QWORD(-1));
        QCOMPARE(BASS_ChannelGetLength(handle, BASS_POS_BYTE), QWORD(-1));
        QVERIFY(!BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE));
        QVERIFY(BASS_ChannelBytes2Seconds(handle, 1000) < 0);
        QCOMPARE(BASS_StreamGetFilePosition(handle, BASS_FILEPOS_DOWNLOAD), QWORD(-1));
        QCOMPARE(BASS_ChannelSetSync(handle, BASS_SYNC_END, 0, &CALLBACK_end, nullptr), HSYNC(0));
        QVERIFY(!BASS_ChannelSetAttribute(handle, BASS_ATTRIB_VOL, 0.5f));
        QCOMPARE(BASS_ChannelSetFX(handle, BASS_FX_DX8_PARAMEQ, 0), HFX(0));
        QVERIFY(!BASS_FXSetParameters(handle, &eq));
        QVERIFY(!BASS_FXGetParameters(handle, &eq));
        QCOMPARE(BASS_ChannelGetData(handle, buffer, sizeof buffer), DWORD(-1));
        QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
        QCOMPARE(QByteArray(TAGS_Read(handle, "%TITL|%ARTI|%ALBM")), QByteArray());
    }
}

void TestAudioFile::errorCodesArePerThread()
{
    QCOMPARE(BASS_StreamCreateFile(FALSE, "/nonexistent/file.mp3", 0, 0, 0), HSTREAM(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    int otherBefore = -1;
    int otherAfter = -1;
    std::thread other([&] {
        otherBefore = BASS_ErrorGetCode();
        BASS_ChannelPlay(0xdeadbeef, FALSE);
        otherAfter = BASS_ErrorGetCode();
    });
    other.join();
    QCOMPARE(otherBefore, BASS_OK);
    QCOMPARE(otherAfter, BASS_ERROR_HANDLE);
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    // Success clears the code.
    BASS_GetVersion();
    QCOMPARE(BASS_ErrorGetCode(), BASS_OK);
}

void TestAudioFile::freeJoinsEverything()
{
    // Streams playing and ending around the moment of BASS_Free: no callback after it returns, and
    // every handle is dead afterwards.
    const QByteArray path = fixture(QStringLiteral("tone.wav")).toLocal8Bit();
    EndRecord end;
    QList<HSTREAM> streams;
    for (int i = 0; i < 6; ++i) {
        HSTREAM stream = BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, 0);
        QVERIFY(stream);
        QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &CALLBACK_end, &end));
        const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
        QVERIFY(BASS_ChannelSetPosition(stream, length - QWORD(i) * 2 * 22050 / 50, BASS_POS_BYTE));
        QVERIFY(BASS_ChannelPlay(stream, FALSE));
        streams << stream;
    }
    // Until the four nearest their ends have been heard to them, on the sound's own clock.
    QVERIFY(waitForPosition(streams.at(3), lengthSeconds(streams.at(3))));
    QVERIFY(BASS_Free());
    end.afterStop = true;
    QThread::msleep(100); // a late callback has time to come
    QCOMPARE(end.lateCalls.load(), 0);
    QVERIFY(!BASS_ChannelPlay(streams.first(), FALSE));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    QVERIFY(!BASS_Free());
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    QCOMPARE(BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, 0), HSTREAM(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);

    // The layer starts again after a free.
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr)); // the tests' environment makes -1 silent
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, 0);
    QVERIFY(stream);
    QVERIFY(!streams.contains(stream));
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(waitUntil([&] { return positionSeconds(stream) > 0.02; }, kHangMs));
}

QTEST_GUILESS_MAIN(TestAudioFile)
#include "tst_audiofile.moc"
