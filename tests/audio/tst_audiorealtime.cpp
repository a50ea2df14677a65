// The silent device at its default pace: a song takes as long as it lasts. Every other audio test
// runs the device faster; this one shows that the pace they scale is real time.

#include "AudioTestSupport.h"
#include "audio/kvraudio.h"
#include "audio/kvraudio_testing.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace AudioTestSupport;

namespace {

struct EndRecord
{
    std::atomic<int> calls{0};
    QElapsedTimer clock;
    std::atomic<qint64> atMs{-1};
    // Where the stream was heard when END came, in bytes: the sound's own clock.
    std::atomic<QWORD> position{QWORD(-1)};
};

void endProc(HSYNC, DWORD channel, DWORD, void *user)
{
    auto *record = static_cast<EndRecord *>(user);
    record->atMs = record->clock.elapsed();
    record->position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    ++record->calls;
}

} // namespace

class TestAudioRealtime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void songTakesItsOwnLength();

private:
    QTemporaryDir m_dir;
};

void TestAudioRealtime::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeFixture(m_dir.filePath(QStringLiteral("tone.mp3")),
                        QStringLiteral("sine=frequency=440:duration=1:sample_rate=44100"),
                        {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                         QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")}));
    // Whatever the environment asks for, this test is about the default pace.
    qunsetenv("KVR_AUDIO_SPEED");
    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
}

void TestAudioRealtime::cleanupTestCase()
{
    BASS_Free();
}

void TestAudioRealtime::songTakesItsOwnLength()
{
    HSTREAM stream = BASS_StreamCreateFile(
        FALSE, m_dir.filePath(QStringLiteral("tone.mp3")).toLocal8Bit().constData(), 0, 0, 0);
    QVERIFY(stream);
    EndRecord end;
    QVERIFY(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &endProc, &end));
    end.clock.start();
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    // One second of sound at the pace of real time, watched for half of it: the pace is reached and
    // never passed. A busy machine makes the sound fall behind now and then, never run ahead.
    const Pace pace = measurePace(stream, 500, 1.0);
    QVERIFY2(pace.fastest > 0.8 && pace.ahead < 0.1,
             qPrintable(QStringLiteral("%1 times real time at the quickest, %2 s ahead, %3 looks")
                            .arg(pace.fastest)
                            .arg(pace.ahead)
                            .arg(pace.looks)));
    QVERIFY(waitUntil([&] { return end.calls > 0; }, kHangMs));
    // All of it heard when END came, and no sooner than real time plays it.
    QCOMPARE(end.position.load(), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    const double seconds = double(end.atMs) / 1000.0;
    QVERIFY2(seconds > 0.9, qPrintable(QString::number(seconds)));
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    QThread::msleep(200); // a second END, were there one, has time to come
    QCOMPARE(end.calls.load(), 1);
    QVERIFY(BASS_StreamFree(stream));
}

QTEST_GUILESS_MAIN(TestAudioRealtime)
#include "tst_audiorealtime.moc"
