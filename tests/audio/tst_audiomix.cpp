// The mixed output, measured on what the silent device consumed (run faster than real time): global
// and channel volume, the parametric equalizer, several streams at once.

#include "AudioTestSupport.h"
#include "audio/kvraudio.h"
#include "audio/kvraudio_testing.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <complex>

using namespace AudioTestSupport;

namespace {

// Amplitude of the component at `hz` in the left channel (a single-bin Fourier transform).
double amplitudeAt(const std::vector<float> &stereo, double hz)
{
    std::complex<double> sum;
    const size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i)
        sum += double(stereo[2 * i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / 44100.0);
    return frames ? 2.0 * std::abs(sum) / double(frames) : 0.0;
}

// A capture of a stream that plays throughout it. At this pace a stream's half second of decoded
// sound lasts 100 ms, and a busy machine may hold its decoder up longer than that: the mix then
// has a gap of exact silence, which says nothing about volumes or filters, and the capture is
// taken again.
std::vector<float> captureSounding(HSTREAM stream, int ms)
{
    std::vector<float> captured;
    for (int attempt = 0; attempt < 3; ++attempt) {
        captured = captureFor(stream, ms);
        if (!hasSilentGap(captured))
            break;
        qWarning("the stream ran dry during the capture; taken again");
    }
    return captured;
}

// How far `a` is heard ahead of `b`, both playing; read between two looks at `a` that are close,
// so that neither moved on in between. Two streams on one device keep the same distance unless
// one of them runs dry.
double distance(HSTREAM a, HSTREAM b)
{
    for (;;) {
        const double before = positionSeconds(a);
        const double other = positionSeconds(b);
        const double after = positionSeconds(a);
        if (after - before < 0.002)
            return (before + after) / 2 - other;
    }
}

// The device runs this many times faster than real time; waits and captures count in sound, on
// the playing stream's own clock.
constexpr double kSpeed = 5;

// The equalizer's band table: centre in Hz, width in semitones.
const float kBands[8][2] = {{125, 30},  {250, 18},  {500, 18},  {1000, 18},
                            {2000, 18}, {4000, 18}, {8000, 18}, {16000, 18}};

} // namespace

class TestAudioMix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void globalVolumeIsLinearAndLive();
    void channelVolume();
    void equalizerBandAtItsCentre();
    void equalizerLeavesOtherOctaves();
    void mixesStreams();
    void effectParameters();

private:
    HSTREAM playTone(const QString &name, float volume = 1.0f);
    QTemporaryDir m_dir;
    QList<HSTREAM> m_streams;
};

void TestAudioMix::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QList<Fixture> tones;
    for (int hz : {440, 1000, 4000})
        tones.append({m_dir.filePath(QStringLiteral("tone%1.wav").arg(hz)),
                      QStringLiteral("aevalsrc=0.5*sin(2*PI*%1*t)|0.5*sin(2*PI*%1*t):s=44100:d=20").arg(hz),
                      {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")}});
    QVERIFY(makeFixtures(tones));
    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
    setSpeed(kSpeed);
}

void TestAudioMix::cleanupTestCase()
{
    BASS_Free();
}

void TestAudioMix::cleanup()
{
    for (HSTREAM stream : std::as_const(m_streams))
        BASS_StreamFree(stream);
    m_streams.clear();
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000);
}

HSTREAM TestAudioMix::playTone(const QString &name, float volume)
{
    HSTREAM stream = BASS_StreamCreateFile(FALSE, m_dir.filePath(name).toLocal8Bit().constData(), 0, 0, 0);
    if (!stream)
        return 0;
    m_streams << stream;
    BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, volume);
    BASS_ChannelPlay(stream, FALSE);
    return stream;
}

void TestAudioMix::globalVolumeIsLinearAndLive()
{
    const HSTREAM stream = playTone(QStringLiteral("tone1000.wav"));
    QVERIFY(stream);
    QVERIFY(playFor(stream, 0.2));
    const double full = rms(captureSounding(stream, 400));
    QVERIFY2(qAbs(full - 0.5 / std::sqrt(2.0)) < 0.005, qPrintable(QString::number(full)));

    // Changed while the stream plays, as the volume slider and the fades do.
    QVERIFY(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 5000));
    QVERIFY(playFor(stream, kDeviceDelaySeconds));
    const double half = rms(captureSounding(stream, 400));
    QVERIFY2(qAbs(half / full - 0.5) < 0.01, qPrintable(QString::number(half / full)));

    QVERIFY(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 0));
    QVERIFY(playFor(stream, kDeviceDelaySeconds));
    QVERIFY(rms(captureFor(stream, 200)) < 1e-6);
}

void TestAudioMix::channelVolume()
{
    const HSTREAM stream = playTone(QStringLiteral("tone1000.wav"), 0.25f);
    QVERIFY(stream);
    QVERIFY(playFor(stream, 0.2));
    const double quarter = rms(captureSounding(stream, 300));
    QVERIFY2(qAbs(quarter / (0.5 / std::sqrt(2.0)) - 0.25) < 0.005, qPrintable(QString::number(quarter)));
    QVERIFY(!BASS_ChannelSetAttribute(m_streams.first(), BASS_ATTRIB_VOL, 1.5f));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

void TestAudioMix::equalizerBandAtItsCentre()
{
    const HSTREAM stream = playTone(QStringLiteral("tone1000.wav"));
    QVERIFY(stream);
    // Attached the way the equalizer window does it: eight bands, then their parameters.
    HFX bands[8];
    for (HFX &fx : bands) {
        fx = BASS_ChannelSetFX(stream, BASS_FX_DX8_PARAMEQ, 0);
        QVERIFY(fx);
    }
    for (int i = 0; i < 8; ++i) {
        BASS_DX8_PARAMEQ p{kBands[i][0], kBands[i][1], 0.0f};
        QVERIFY(BASS_FXSetParameters(bands[i], &p));
    }
    QVERIFY(playFor(stream, 0.2));
    const double flat = rms(captureSounding(stream, 300));

    BASS_DX8_PARAMEQ p;
    QVERIFY(BASS_FXGetParameters(bands[3], &p));
    QCOMPARE(p.fCenter, 1000.0f);
    QCOMPARE(p.fBandwidth, 18.0f);
    p.fGain = 12.0f;
    QVERIFY(BASS_FXSetParameters(bands[3], &p));
    QVERIFY(playFor(stream, kDeviceDelaySeconds));
    const double boosted = rms(captureSounding(stream, 300));
    QVERIFY2(qAbs(boosted / flat - std::pow(10.0, 12.0 / 20.0)) < 0.15,
             qPrintable(QString::number(boosted / flat)));

    p.fGain = -12.0f;
    QVERIFY(BASS_FXSetParameters(bands[3], &p));
    QVERIFY(playFor(stream, kDeviceDelaySeconds));
    const double cut = rms(captureSounding(stream, 300));
    QVERIFY2(qAbs(cut / flat - std::pow(10.0, -12.0 / 20.0)) < 0.02, qPrintable(QString::number(cut / flat)));

    p.fGain = 0.0f;
    QVERIFY(BASS_FXSetParameters(bands[3], &p));
    QVERIFY(playFor(stream, kDeviceDelaySeconds));
    QVERIFY(qAbs(rms(captureSounding(stream, 300)) / flat - 1.0) < 0.01);
}

void TestAudioMix::equalizerLeavesOtherOctaves()
{
    // A one-octave band at 1 kHz, +12 dB: a tone two octaves up keeps its level within 10 %.
    const HSTREAM stream = playTone(QStringLiteral("tone4000.wav"));
    QVERIFY(stream);
    QVERIFY(playFor(stream, 0.2));
    const double flat = rms(captureSounding(stream, 300));
    const HFX fx = BASS_ChannelSetFX(stream, BASS_FX_DX8_PARAMEQ, 0);
    BASS_DX8_PARAMEQ p{1000.0f, 12.0f, 12.0f};
    QVERIFY(BASS_FXSetParameters(fx, &p));
    QVERIFY(playFor(stream, kDeviceDelaySeconds));
    const double withBand = rms(captureSounding(stream, 300));
    QVERIFY2(qAbs(withBand / flat - 1.0) < 0.10, qPrintable(QString::number(withBand / flat)));
}

void TestAudioMix::mixesStreams()
{
    const HSTREAM first = playTone(QStringLiteral("tone440.wav"), 0.5f);
    const HSTREAM second = playTone(QStringLiteral("tone1000.wav"), 0.5f);
    QVERIFY(first && second);
    QVERIFY(playFor(first, 0.2));
    QVERIFY(playFor(second, 0.2));
    // Taken again when one of them ran dry during the capture, which only a busy machine does.
    std::vector<float> mixed;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double before = distance(first, second);
        mixed = captureSounding(second, 500);
        const double moved = distance(first, second) - before;
        if (qAbs(moved) < 0.005)
            break;
        qWarning() << "one of the streams ran dry for" << moved << "s of the capture; taken again";
    }
    QVERIFY2(qAbs(amplitudeAt(mixed, 440) - 0.25) < 0.01,
             qPrintable(QString::number(amplitudeAt(mixed, 440))));
    QVERIFY2(qAbs(amplitudeAt(mixed, 1000) - 0.25) < 0.01,
             qPrintable(QString::number(amplitudeAt(mixed, 1000))));
    QVERIFY(amplitudeAt(mixed, 700) < 0.01);
}

void TestAudioMix::effectParameters()
{
    HSTREAM stream = BASS_StreamCreateFile(
        FALSE, m_dir.filePath(QStringLiteral("tone440.wav")).toLocal8Bit().constData(), 0, 0, 0);
    QVERIFY(stream);
    m_streams << stream;
    QCOMPARE(BASS_ChannelSetFX(stream, 99, 0), HFX(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
    const HFX fx = BASS_ChannelSetFX(stream, BASS_FX_DX8_PARAMEQ, 0);
    QVERIFY(fx);
    struct Case
    {
        BASS_DX8_PARAMEQ p;
        bool valid;
    };
    const Case cases[] = {{{16000, 18, 15}, true}, {{125, 30, -15}, true}, {{1000, 0.5f, 0}, false},
                          {{1000, 37, 0}, false},  {{0, 12, 0}, false},    {{1000, 12, 15.5f}, false},
                          {{NAN, 12, 0}, false}};
    for (const Case &c : cases) {
        QCOMPARE(bool(BASS_FXSetParameters(fx, &c.p)), c.valid);
        if (!c.valid)
            QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    BASS_DX8_PARAMEQ back;
    QVERIFY(BASS_FXGetParameters(fx, &back));
    QCOMPARE(back.fCenter, 125.0f);
    QCOMPARE(back.fGain, -15.0f);

    HSTREAM decoding =
        BASS_StreamCreateFile(FALSE, m_dir.filePath(QStringLiteral("tone440.wav")).toLocal8Bit().constData(),
                              0, 0, BASS_STREAM_DECODE);
    QVERIFY(decoding);
    m_streams << decoding;
    QCOMPARE(BASS_ChannelSetFX(decoding, BASS_FX_DX8_PARAMEQ, 0), HFX(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
}

QTEST_GUILESS_MAIN(TestAudioMix)
#include "tst_audiomix.moc"
