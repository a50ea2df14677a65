// The equalizer window: its presets and switch, the filters it puts on a starting stream, and what
// they do to the sound, measured on what the silent device consumed (run faster than real time).
//
// Built twice. With KVR_EQ_MAINWINDOW it is the suite of the equalizer inside the real main
// window instead: the switch and "eq" across restarts, and the songs the window starts.

#include "../audio/AudioTestSupport.h"
#include "HangBound.h"
#include "WindowScreenshots.h"
#include "audio/kvraudio.h"
#include "audio/kvraudio_testing.h"
#include "services/playback/PlaybackGlobals.h"
#include "settings/kvrEqWidget.h"
#ifdef KVR_EQ_MAINWINDOW
#include "MainWindowHarness.h"
#include "PlaybackTestSupport.h"
#include "services/core/MyIni.h"
#include "shell/SliderClick.h"

#include <QProcess>
#endif
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrTitleBar.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <complex>

using namespace AudioTestSupport;

namespace {

const int kCentres[8] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
const float kWidths[8] = {30, 18, 18, 18, 18, 18, 18, 18};

const QStringList kPresetNames = {
    QStringLiteral("默认"),   QStringLiteral("摇滚"),     QStringLiteral("说唱"),   QStringLiteral("金属"),
    QStringLiteral("舞曲"),   QStringLiteral("乡村音乐"), QStringLiteral("爵士乐"), QStringLiteral("民乐"),
    QStringLiteral("古典乐"), QStringLiteral("歌剧"),     QStringLiteral("语音")};

// What a peaking band of `gainDb` at `centre` (width in semitones, between the points of half the
// gain) does to a tone at `hz`, in dB: the magnitude of the audio cookbook's peaking biquad at 44100 Hz.
double bandDb(double hz, double centre, double semitones, double gainDb)
{
    if (gainDb == 0)
        return 0;
    const double fs = 44100;
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * M_PI * centre / fs;
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * semitones / 12 * w0 / std::sin(w0));
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / fs);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = (1 + alpha * a) - 2 * std::cos(w0) * z1 + (1 - alpha * a) * z2;
    const std::complex<double> den = (1 + alpha / a) - 2 * std::cos(w0) * z1 + (1 - alpha / a) * z2;
    return 20 * std::log10(std::abs(num / den));
}

double expectedDb(double hz, const QList<int> &gains)
{
    double db = 0;
    for (int i = 0; i < 8; ++i)
        db += bandDb(hz, kCentres[i], kWidths[i], gains[i]);
    return db;
}

[[maybe_unused]] QList<QSlider *> sliders(kvrEqWidget &eq)
{
    QList<QSlider *> list;
    for (int i = 0; i < 8; ++i)
        list << eq.findChild<QSlider *>(QStringLiteral("eqslider%1").arg(i));
    return list;
}

QAction *preset(kvrEqWidget &eq, const QString &name)
{
    QMenu *menu = eq.findChild<QToolButton *>(QStringLiteral("eqwtPre"))->menu();
    for (QAction *action : menu->actions()) {
        if (action->text() == name)
            return action;
    }
    return nullptr;
}

QList<int> gainsOf(const QString &name)
{
    static const QMap<QString, QList<int>> table = {{QStringLiteral("默认"), {0, 0, 0, 0, 0, 0, 0, 0}},
                                                    {QStringLiteral("摇滚"), {2, 3, -1, -1, 0, 0, 4, 4}},
                                                    {QStringLiteral("说唱"), {2, 2, -1, -1, 0, 0, 4, 6}},
                                                    {QStringLiteral("金属"), {0, 0, 0, 0, 3, 0, 3, 1}},
                                                    {QStringLiteral("舞曲"), {5, 1, -1, -1, 0, 0, 4, 4}},
                                                    {QStringLiteral("乡村音乐"), {0, 2, 2, 0, 0, 0, 3, 3}},
                                                    {QStringLiteral("爵士乐"), {0, 3, 3, 3, 0, 2, 4, 4}},
                                                    {QStringLiteral("民乐"), {1, 0, 2, 0, 0, 0, 2, 0}},
                                                    {QStringLiteral("古典乐"), {6, 3, 0, 0, 0, 0, 2, 2}},
                                                    {QStringLiteral("歌剧"), {0, 3, 4, 2, 5, 2, 0, 0}},
                                                    {QStringLiteral("语音"), {2, 1, 0, 0, 0, 0, -2, -5}}};
    return table.value(name);
}

double toDb(double ratio)
{
    return 20 * std::log10(ratio);
}

// How much of the playing song (g_hStream) has been heard, in ms of its sound: the device's own
// clock, which a slow machine does not hurry.
double heardMs()
{
    return positionSeconds(g_hStream.load()) * 1000;
}

// Lets the playing song be heard for `audioMs` more of its sound.
bool hearFor(int audioMs)
{
    const double until = heardMs() + audioMs;
    return QTest::qWaitFor([until] { return heardMs() >= until; }, 30000);
}

// The level of the next `ms` of the song as the device takes it; -1 (with a warning) when it
// cannot be had. A recording with a gap, where the song's decoding fell behind the device on a
// busy machine, measures nothing of the bands and is made again.
double levelOfNext(int ms)
{
    const size_t frames = size_t(44100) * size_t(ms) / 1000;
    for (int attempt = 0; attempt < 20; ++attempt) {
        kvraudio::testing::startCapture(frames);
        // What was mixed before the recording began still waits in the device (two periods, at
        // most 372 ms of sound at the fastest pace), so the song is heard that much longer.
        const bool heard = hearFor(ms + 400);
        const std::vector<float> sound = kvraudio::testing::stopCapture();
        if (!heard || sound.size() < frames * 2) {
            qWarning("%zu of %zu frames recorded", sound.size() / 2, frames);
            return -1;
        }
        if (!hasSilentGap(sound))
            return rms(sound);
        qInfo("the device ran short of the song while recording; recording again");
    }
    qWarning("every recording had a gap");
    return -1;
}

} // namespace

#ifdef KVR_EQ_MAINWINDOW

// One main window per process (the program is one start per process too): the second start runs
// this suite again as a child process on the first one's data folder, named by KVR_EQ_DATA_DIR.
class TestEqualizer : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    TestPlayQueue m_queue;
    std::unique_ptr<ScopedSeam<PlayListSeam>> m_installedQueue;

    static bool isSecondStart() { return qEnvironmentVariableIsSet("KVR_EQ_DATA_DIR"); }
    kvrEqWidget *eq() const { return m_h.window->findChild<kvrEqWidget *>(QStringLiteral("eqwidget")); }
    QString userValue(const QString &key) const
    {
        return MyIni(nullptr, g_sDataDir + QStringLiteral("/configu.ini")).value(key);
    }
    // Quits as the menu does, which saves the settings.
    void quit()
    {
        m_installedQueue.reset();
        m_h.window->quitting();
        m_h.window->freeMem();
        m_h.window.reset();
    }
    // Plays queue row `row` and returns the level of its tone once it has settled.
    double playAndMeasure(int row)
    {
        const quint32 before = g_hStream.load();
        m_queue.playTheListSong(row);
        if (!QTest::qWaitFor([&] { return g_hStream.load() != 0 && g_hStream.load() != before; }, 10000))
            return -1;
        if (!hearFor(600))
            return -1;
        return levelOfNext(300);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        if (isSecondStart())
            g_sDataDir = qEnvironmentVariable("KVR_EQ_DATA_DIR");
        const QString songs = m_h.dir.filePath(QStringLiteral("songs"));
        QVERIFY(QDir().mkpath(songs));
        for (int i = 0; i < 2; ++i) {
            const QString path = songs + QStringLiteral("/%1.mp3").arg(i);
            QVERIFY(makeToneMp3(path, 30, 1000));
            m_queue.addRow(localRow(path, QStringLiteral("第%1首").arg(i + 1), QStringLiteral("00:30")));
        }
        QVERIFY(m_h.makeWindow());
        m_installedQueue = std::make_unique<ScopedSeam<PlayListSeam>>(&m_queue);
        // Saved at quit and restored, so both starts play at the same level.
        if (!isSecondStart())
            m_h.access().volumeSlider()->setValue(6000);
    }

    void cleanupTestCase()
    {
        if (m_h.window)
            m_h.window->freeMem();
        m_h.window.reset();
        m_installedQueue.reset();
    }

    void firstStartThenRestart()
    {
        if (isSecondStart())
            QSKIP("the first start's half");
        // A first start has no "eq": off, and the bands wait greyed out.
        QVERIFY(userValue(QStringLiteral("eq")).isEmpty());
        QVERIFY(!g_bEqOn);
        QVERIFY(eq());
        QCOMPARE(eq()->parentWidget(), m_h.window.get());
        QVERIFY(!eq()->m_pChkEnable->isChecked());
        QVERIFY(!eq()->m_sliders.first()->isEnabled());
        QVERIFY(!eq()->m_pTbPreset->isEnabled());

        // The menu shows and hides the window; its close button unchecks the menu.
        m_h.access().eqAction()->setChecked(true);
        QVERIFY(eq()->isVisible());
        eq()->m_pTitleBar->m_pBtnClose->click();
        QVERIFY(!m_h.access().eqAction()->isChecked());
        QVERIFY(eq()->isHidden());

        const double plain = playAndMeasure(0);
        QVERIFY2(plain > 0.01, qPrintable(QString::number(plain)));
        // Switched on while a song plays: that song stays as it is; the next one takes the preset.
        eq()->m_pChkEnable->setChecked(true);
        QVERIFY(g_bEqOn);
        preset(*eq(), QStringLiteral("爵士乐"))->trigger();
        QVERIFY(hearFor(300));
        QVERIFY2(qAbs(toDb(levelOfNext(300) / plain)) < 0.1, "the playing song took the bands");
        const QList<int> jazz = gainsOf(QStringLiteral("爵士乐"));
        const double db = toDb(playAndMeasure(1) / plain);
        QVERIFY2(qAbs(db - expectedDb(1000, jazz)) < 0.5,
                 qPrintable(QStringLiteral("%1 dB, expected %2").arg(db).arg(expectedDb(1000, jazz))));
        BASS_DX8_PARAMEQ p{};
        QVERIFY(BASS_FXGetParameters(eq()->m_hFx[7], &p));
        QCOMPARE(p.fCenter, 16000.0f);
        QCOMPARE(p.fGain, 4.0f);
        // The level of a song without bands, for the second start to compare with.
        MyIni(nullptr, g_sDataDir + QStringLiteral("/eqtest.ini"))
            .setValue(QStringLiteral("plain"), QString::number(plain));

        quit();
        QCOMPARE(userValue(QStringLiteral("eq")), QStringLiteral("1"));

        // The second start, on these settings, switches off again before it quits.
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KVR_EQ_DATA_DIR"), g_sDataDir);
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("secondStart")});
        QVERIFY(second.waitForFinished(kHangMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(userValue(QStringLiteral("eq")), QStringLiteral("0"));
    }

    void secondStart()
    {
        if (!isSecondStart())
            QSKIP("run by firstStartThenRestart");
        // The switch is saved; the gains are not: on, and flat.
        QVERIFY(g_bEqOn);
        QVERIFY(eq()->m_pChkEnable->isChecked());
        QVERIFY(eq()->m_sliders.first()->isEnabled());
        QVERIFY(preset(*eq(), QStringLiteral("默认"))->isChecked());
        QCOMPARE(eq()->m_gains, QList<int>(8, 0));
        const double plain = MyIni(nullptr, g_sDataDir + QStringLiteral("/eqtest.ini"))
                                 .value(QStringLiteral("plain"))
                                 .toDouble();
        QVERIFY(plain > 0);
        const double flat = toDb(playAndMeasure(0) / plain);
        QVERIFY2(qAbs(flat) < 0.1, qPrintable(QString::number(flat)));
        // A band set now reaches the playing song, which started with the switch on.
        eq()->m_sliders[3]->setValue(6);
        emit eq()->m_sliders[3]->sliderReleased();
        QVERIFY(hearFor(300));
        const double db = toDb(levelOfNext(300) / plain);
        const double expected = bandDb(1000, 1000, 18, 6);
        QVERIFY2(qAbs(db - expected) < 0.5, qPrintable(QString::number(db)));

        eq()->m_pChkEnable->setChecked(false);
        quit();
        QCOMPARE(userValue(QStringLiteral("eq")), QStringLiteral("0"));
    }
};

#else

class TestEqualizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void switchAtConstruction_data();
    void switchAtConstruction();
    void presetsSetTheBands_data();
    void presetsSetTheBands();
    void releasedBandAtItsCentre_data();
    void releasedBandAtItsCentre();
    void presetShapesTheSound_data();
    void presetShapesTheSound();
    void nextStreamInheritsTheGains();
    void closeButtonUnchecksTheAction();
    void screenshot();

private:
    // Opens a tone, starts it the way the playback controller does (the new handle in g_hStream,
    // the main window's attach with the switch on, then play) and lets it run a little.
    HSTREAM startTone(kvrEqWidget &eq, int hz);
    HFX fx(kvrEqWidget &eq, int band) const { return eq.m_hFx[band]; }
    QTemporaryDir m_dir;
    QList<HSTREAM> m_streams;
};

void TestEqualizer::initTestCase()
{
    QVERIFY2(WindowScreenshots::dressApplication(), "ss.css is missing or does not decipher");
    QVERIFY(m_dir.isValid());
    QList<Fixture> tones;
    for (int hz : kCentres)
        tones.append({m_dir.filePath(QStringLiteral("tone%1.wav").arg(hz)),
                      QStringLiteral("aevalsrc=0.25*sin(2*PI*%1*t)|0.25*sin(2*PI*%1*t):s=44100:d=8").arg(hz),
                      {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")}});
    QVERIFY(makeFixtures(tones));
    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
    setSpeed(5);
}

void TestEqualizer::cleanupTestCase()
{
    BASS_Free();
}

void TestEqualizer::cleanup()
{
    for (HSTREAM stream : std::as_const(m_streams))
        BASS_StreamFree(stream);
    m_streams.clear();
    g_hStream = 0;
    g_bEqOn = false;
}

HSTREAM TestEqualizer::startTone(kvrEqWidget &eq, int hz)
{
    const HSTREAM stream = BASS_StreamCreateFile(
        FALSE, m_dir.filePath(QStringLiteral("tone%1.wav").arg(hz)).toLocal8Bit().constData(), 0, 0, 0);
    if (!stream)
        return 0;
    m_streams << stream;
    g_hStream = stream;
    if (g_bEqOn)
        eq.attachEqEffects();
    BASS_ChannelPlay(stream, FALSE);
    return hearFor(200) ? stream : 0;
}

void TestEqualizer::switchAtConstruction_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void TestEqualizer::switchAtConstruction()
{
    QFETCH(bool, on);
    g_bEqOn = on;
    kvrEqWidget eq;
    QCOMPARE(eq.objectName(), QStringLiteral("eqwidget"));
    auto *enable = eq.findChild<QCheckBox *>(QStringLiteral("eqenable"));
    auto *pre = eq.findChild<QToolButton *>(QStringLiteral("eqwtPre"));
    auto *def = eq.findChild<QToolButton *>(QStringLiteral("eqwtDef"));
    QVERIFY(enable && pre && def);
    QCOMPARE(enable->text(), QStringLiteral("启用"));
    QCOMPARE(enable->isChecked(), on);
    QCOMPARE(pre->isEnabled(), on);
    QCOMPARE(def->isEnabled(), on);
    for (QSlider *slider : sliders(eq)) {
        QVERIFY(slider);
        QCOMPARE(slider->isEnabled(), on);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(slider->minimum(), -15);
        QCOMPARE(slider->maximum(), 15);
    }
    QStringList names;
    for (QAction *action : pre->menu()->actions())
        names << action->text();
    QCOMPARE(names, kPresetNames);
    QVERIFY(preset(eq, QStringLiteral("默认"))->isChecked());

    // The switch sets the flag both ways, and the controls follow it.
    enable->setChecked(!on);
    QCOMPARE(g_bEqOn, !on);
    QCOMPARE(sliders(eq).first()->isEnabled(), !on);
    QCOMPARE(def->isEnabled(), !on);
}

void TestEqualizer::presetsSetTheBands_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : kPresetNames)
        QTest::newRow(qPrintable(name)) << name;
}

void TestEqualizer::presetsSetTheBands()
{
    QFETCH(QString, name);
    g_bEqOn = true;
    kvrEqWidget eq;
    QVERIFY(startTone(eq, 1000));
    QAction *action = preset(eq, name);
    action->trigger();
    QVERIFY(action->isChecked());

    const QList<int> gains = gainsOf(name);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(sliders(eq)[i]->value(), gains[i]);
        BASS_DX8_PARAMEQ p{};
        QVERIFY(BASS_FXGetParameters(fx(eq, i), &p));
        QCOMPARE(p.fCenter, float(kCentres[i]));
        QCOMPARE(p.fBandwidth, kWidths[i]);
        QCOMPARE(p.fGain, float(gains[i]));
    }

    // Choosing it again writes nothing: a band changed behind the window's back stays as it is.
    BASS_DX8_PARAMEQ p{};
    QVERIFY(BASS_FXGetParameters(fx(eq, 0), &p));
    p.fGain = 9;
    QVERIFY(BASS_FXSetParameters(fx(eq, 0), &p));
    action->trigger();
    QVERIFY(BASS_FXGetParameters(fx(eq, 0), &p));
    QCOMPARE(p.fGain, 9.0f);

    // The reset button and "默认" end in the same place.
    eq.findChild<QToolButton *>(QStringLiteral("eqwtDef"))->click();
    QVERIFY(preset(eq, QStringLiteral("默认"))->isChecked());
    for (int i = 1; i < 8; ++i) {
        QCOMPARE(sliders(eq)[i]->value(), 0);
        QVERIFY(BASS_FXGetParameters(fx(eq, i), &p));
        QCOMPARE(p.fGain, 0.0f);
    }
}

void TestEqualizer::releasedBandAtItsCentre_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("gain");
    const int gains[8] = {12, -9, 6, 15, -15, 9, -6, 10};
    for (int band = 0; band < 8; ++band)
        QTest::addRow("%d Hz %+d dB", kCentres[band], gains[band]) << band << gains[band];
}

void TestEqualizer::releasedBandAtItsCentre()
{
    QFETCH(int, band);
    QFETCH(int, gain);
    g_bEqOn = true;
    kvrEqWidget eq;
    QVERIFY(startTone(eq, kCentres[band]));
    const double flat = levelOfNext(300);
    QVERIFY(flat > 0.1);

    // Moved without a release (keyboard, a click in the groove): nothing reaches the sound yet.
    QSlider *slider = sliders(eq)[band];
    slider->setValue(gain);
    QVERIFY(hearFor(100));
    QVERIFY2(qAbs(toDb(levelOfNext(200) / flat)) < 0.1, "a moved handle applied its band");

    emit slider->sliderReleased();
    QVERIFY(hearFor(150));
    const double db = toDb(levelOfNext(300) / flat);
    QVERIFY2(qAbs(db - gain) < 0.5, qPrintable(QString::number(db)));
}

void TestEqualizer::presetShapesTheSound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("hz");
    QTest::newRow("语音 16000") << QStringLiteral("语音") << 16000;
    QTest::newRow("古典乐 125") << QStringLiteral("古典乐") << 125;
    QTest::newRow("歌剧 2000") << QStringLiteral("歌剧") << 2000;
    QTest::newRow("说唱 16000") << QStringLiteral("说唱") << 16000;
    QTest::newRow("爵士乐 1000") << QStringLiteral("爵士乐") << 1000;
}

void TestEqualizer::presetShapesTheSound()
{
    QFETCH(QString, name);
    QFETCH(int, hz);
    g_bEqOn = true;
    kvrEqWidget eq;
    QVERIFY(startTone(eq, hz));
    const double flat = levelOfNext(300);
    preset(eq, name)->trigger();
    QVERIFY(hearFor(150));
    const double db = toDb(levelOfNext(300) / flat);
    // The neighbouring bands overlap, so the tone takes its own band's gain and part of theirs.
    const double expected = expectedDb(hz, gainsOf(name));
    QVERIFY2(qAbs(db - expected) < 0.5,
             qPrintable(QStringLiteral("%1 dB, expected %2 dB").arg(db).arg(expected)));
}

void TestEqualizer::nextStreamInheritsTheGains()
{
    g_bEqOn = true;
    kvrEqWidget eq;
    // Chosen with nothing playing: kept for the next stream.
    preset(eq, QStringLiteral("摇滚"))->trigger();
    const QList<int> rock = gainsOf(QStringLiteral("摇滚"));

    QVERIFY(startTone(eq, 8000));
    HFX first[8];
    for (int i = 0; i < 8; ++i)
        first[i] = fx(eq, i);
    BASS_DX8_PARAMEQ p{};
    QVERIFY(BASS_FXGetParameters(first[6], &p));
    QCOMPARE(p.fGain, float(rock[6]));

    // The song ends; the next one gets fresh bands with the same gains, and sounds like it.
    BASS_StreamFree(m_streams.takeFirst());
    QVERIFY(startTone(eq, 8000));
    for (int i = 0; i < 8; ++i) {
        QVERIFY(fx(eq, i) != first[i]);
        QVERIFY(BASS_FXGetParameters(fx(eq, i), &p));
        QCOMPARE(p.fGain, float(rock[i]));
    }
    const double shaped = levelOfNext(300);
    const double db = toDb(shaped / (0.25 / std::sqrt(2.0)));
    QVERIFY2(qAbs(db - expectedDb(8000, rock)) < 0.5, qPrintable(QString::number(db)));

    // Switched off: the playing stream keeps its bands; the next one plays flat.
    eq.findChild<QCheckBox *>(QStringLiteral("eqenable"))->setChecked(false);
    QVERIFY(!g_bEqOn);
    QVERIFY(BASS_FXGetParameters(fx(eq, 6), &p));
    QCOMPARE(p.fGain, float(rock[6]));
    BASS_StreamFree(m_streams.takeFirst());
    QVERIFY(startTone(eq, 8000));
    const double flat = toDb(levelOfNext(300) / (0.25 / std::sqrt(2.0)));
    QVERIFY2(qAbs(flat) < 0.1, qPrintable(QString::number(flat)));
}

void TestEqualizer::closeButtonUnchecksTheAction()
{
    GlobalMainWgtUIRelated ui;
    QAction show(QStringLiteral("显示均衡器"));
    show.setCheckable(true);
    kvrEqWidget eq;
    QObject::connect(&show, &QAction::toggled, &eq, &QWidget::setVisible);
    GlobalMainWgtUIRelated *saved = g_pUIRelated;
    g_pUIRelated = &ui;
    ui.m_pActEq = &show;
    show.setChecked(true);
    QVERIFY(eq.isVisible());
    g_bEqOn = true;
    eq.findChild<QCheckBox *>(QStringLiteral("eqenable"))->setChecked(true);
    preset(eq, QStringLiteral("金属"))->trigger();

    eq.findChild<kvrTitleBar *>()->m_pBtnClose->click();
    g_pUIRelated = saved;
    QVERIFY(!show.isChecked());
    QVERIFY(!eq.isVisible());
    QCOMPARE(sliders(eq)[4]->value(), 3);
    QCOMPARE(eq.m_gains, gainsOf(QStringLiteral("金属")));
}

void TestEqualizer::screenshot()
{
    g_bEqOn = true;
    kvrEqWidget eq;
    preset(eq, QStringLiteral("爵士乐"))->trigger();
    QVERIFY(WindowScreenshots::settle(&eq));
    const QString clipped = WindowScreenshots::clippedText(&eq);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
    QCOMPARE(eq.findChild<kvrTitleBar *>()->m_pLabelTitle->text(), QStringLiteral("音乐均衡器"));
    QVERIFY(
        WindowScreenshots::save(WindowScreenshots::onBackdrop(eq.grab(), 24), QStringLiteral("equalizer")));

    // Switched off, every control but the switch greys out.
    eq.findChild<QCheckBox *>(QStringLiteral("eqenable"))->setChecked(false);
    QApplication::processEvents();
    QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(eq.grab(), 24),
                                    QStringLiteral("equalizer-off")));
}

#endif

QTEST_MAIN(TestEqualizer)
#include "tst_equalizer.moc"
