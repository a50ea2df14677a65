/*
 * Builds the equalizer window, with eight vertical sliders, an on switch, a preset menu and a
 * reset button, and keeps one gain per band in m_gains. A released slider, a chosen preset or the
 * reset goes through applyBand, which stores the gain and writes it into that band's filter in
 * m_hFx only when it differs from the stored one. attachEqEffects puts eight fresh filters on the
 * stream in g_hStream with the stored gains, so gains chosen while nothing plays take effect
 * there. The switch writes g_bEqOn and enables or disables the controls.
 */
#include "settings/kvrEqWidget.h"

#include "services/core/DailyLog.h"
#include "services/core/SettingsLog.h"
#include "services/playback/PlaybackGlobals.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrShadowDlg.h"
#include "shell/kvrTitleBar.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Centre in Hz and width in semitones of each band; the lowest band is wider so that it also
// carries the bass below it.
struct Band
{
    float centre;
    float bandwidth;
};
// Indexed by band: entry i feeds slider i, m_gains[i] and m_hFx[i]. The array size is tied to
// kBandCount, so every band needs an entry here.
constexpr Band kBands[kvrEqWidget::kBandCount] = {{125, 30},  {250, 18},  {500, 18},  {1000, 18},
                                                  {2000, 18}, {4000, 18}, {8000, 18}, {16000, 18}};

// These are the slider bounds in dB. DirectX 8's parametric equalizer accepts gains from -15 to 15
// dB, so every slider position is a valid filter gain.
constexpr int kMinGain = -15;
constexpr int kMaxGain = 15;

struct Preset
{
    const char *name;
    // One gain per band, in kBands order, each within kMinGain..kMaxGain.
    int gains[kvrEqWidget::kBandCount];
};
// In menu order; the first is the flat one.
const Preset kPresets[] = {
    {"默认", {0, 0, 0, 0, 0, 0, 0, 0}},   {"摇滚", {2, 3, -1, -1, 0, 0, 4, 4}},
    {"说唱", {2, 2, -1, -1, 0, 0, 4, 6}}, {"金属", {0, 0, 0, 0, 3, 0, 3, 1}},
    {"舞曲", {5, 1, -1, -1, 0, 0, 4, 4}}, {"乡村音乐", {0, 2, 2, 0, 0, 0, 3, 3}},
    {"爵士乐", {0, 3, 3, 3, 0, 2, 4, 4}}, {"民乐", {1, 0, 2, 0, 0, 0, 2, 0}},
    {"古典乐", {6, 3, 0, 0, 0, 0, 2, 2}}, {"歌剧", {0, 3, 4, 2, 5, 2, 0, 0}},
    {"语音", {2, 1, 0, 0, 0, 0, -2, -5}},
};

} // namespace

kvrEqWidget::kvrEqWidget(QWidget *parent)
    : QFrame(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("eqwidget"));
    kvrShadowDlg::prepareShadowWindow(this);
    setWindowTitle(tr("音乐均衡器"));

    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(16, 16, 16, 16);

    m_pTitleBar = new kvrTitleBar;
    m_pTitleBar->m_pLabelTitle->setText(tr("音乐均衡器"));
    // The title bar spans all twelve grid columns. Column 0 is a left margin, columns 1 to 8 hold
    // the sliders, 9 and 11 are gaps, and 10 holds the controls.
    grid->addWidget(m_pTitleBar, 0, 0, 1, 12);
    grid->setRowMinimumHeight(1, 22);

    for (int i = 0; i < kBandCount; ++i) {
        auto *slider = new QSlider(Qt::Vertical);
        slider->setObjectName(QStringLiteral("eqslider%1").arg(i));
        slider->setRange(kMinGain, kMaxGain);
        slider->setValue(0);
        m_sliders << slider;
        // m_gains starts at 0 to match each slider, so a first release at 0 writes nothing.
        m_gains << 0;
        grid->addWidget(slider, 2, i + 1, Qt::AlignHCenter);
    }
    grid->setColumnMinimumWidth(0, 82);
    grid->setColumnMinimumWidth(9, 16);
    grid->setColumnMinimumWidth(11, 21);
    grid->setRowMinimumHeight(3, 33);

    m_pChkEnable = new QCheckBox(tr("启用"));
    m_pChkEnable->setObjectName(QStringLiteral("eqenable"));

    m_pTbPreset = new QToolButton;
    m_pTbPreset->setObjectName(QStringLiteral("eqwtPre"));
    m_pTbPreset->setText(tr("预置"));
    m_pTbPreset->setPopupMode(QToolButton::InstantPopup);
    m_pTbPreset->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_pTbDefault = new QToolButton;
    m_pTbDefault->setObjectName(QStringLiteral("eqwtDef"));
    m_pTbDefault->setText(tr("默认"));

    auto *menu = new QMenu(m_pTbPreset);
    m_pPresetGroup = new QActionGroup(this);
    m_pPresetGroup->setExclusive(true);
    for (const Preset &preset : kPresets) {
        QAction *action = menu->addAction(QString::fromUtf8(preset.name));
        action->setCheckable(true);
        m_pPresetGroup->addAction(action);
        m_presets.insert(action, QList<int>(std::begin(preset.gains), std::end(preset.gains)));
        // The first preset, the flat one, becomes m_pActDefault, which setDefaultEq checks again
        // later.
        if (!m_pActDefault)
            m_pActDefault = action;
    }
    // Checking an action from code does not trigger the group, so no preset is applied here.
    m_pActDefault->setChecked(true);
    m_pTbPreset->setMenu(menu);

    auto *controls = new QVBoxLayout;
    controls->setSpacing(8);
    controls->setContentsMargins(0, 10, 0, 0);
    controls->addWidget(m_pChkEnable);
    controls->addWidget(m_pTbPreset);
    controls->addWidget(m_pTbDefault);
    controls->addStretch();
    grid->addLayout(controls, 2, 10);

    // Only a released handle applies its band: dragging would otherwise rewrite the filter at every
    // step of the drag.
    void (kvrEqWidget::*const updates[kBandCount])() = {
        &kvrEqWidget::updateEqParam0, &kvrEqWidget::updateEqParam1, &kvrEqWidget::updateEqParam2,
        &kvrEqWidget::updateEqParam3, &kvrEqWidget::updateEqParam4, &kvrEqWidget::updateEqParam5,
        &kvrEqWidget::updateEqParam6, &kvrEqWidget::updateEqParam7};
    // Each band gets its own slot because sliderReleased carries no band index or value; the slot
    // reads the value back from its slider.
    for (int i = 0; i < kBandCount; ++i)
        connect(m_sliders[i], &QSlider::sliderReleased, this, updates[i]);
    connect(m_pTitleBar->m_pBtnClose, &QToolButton::clicked, this, &kvrEqWidget::uncheckAct);
    connect(m_pPresetGroup, &QActionGroup::triggered, this, &kvrEqWidget::setPreDefinedEqParam);
    connect(m_pChkEnable, &QCheckBox::stateChanged, this, &kvrEqWidget::setEqEnabled);
    connect(m_pTbDefault, &QToolButton::clicked, this, &kvrEqWidget::setDefaultEq);

    // The switch follows the flag read from the settings; the controls follow the switch even when
    // setting it changed nothing.
    const bool on = g_bEqOn;
    m_pChkEnable->setChecked(on);
    setEqEnabled(on ? Qt::Checked : Qt::Unchecked);
}

kvrEqWidget::~kvrEqWidget()
{
    g_guarded("__thiscall kvrEqWidget::~kvrEqWidget(void)", [this] { m_presets.clear(); });
}

void kvrEqWidget::attachEqEffects()
{
    g_guarded("void __thiscall kvrEqWidget::attachEqEffects(void)", [this] {
        // A zero stream means nothing is playing; the stored gains wait for the next call.
        const DWORD stream = g_hStream.load();
        if (!stream)
            return;
        // One new filter per band is set on the stream, and its handle replaces the one kept from
        // the previous stream.
        for (HFX &fx : m_hFx)
            fx = BASS_ChannelSetFX(stream, BASS_FX_DX8_PARAMEQ, 0);
        for (int i = 0; i < kBandCount; ++i) {
            // The gain comes from m_gains, not from the sliders, so a slider that has been moved
            // but not released is not used.
            BASS_DX8_PARAMEQ p{kBands[i].centre, kBands[i].bandwidth, float(m_gains[i])};
            BASS_FXSetParameters(m_hFx[i], &p);
        }
        qCDebug(lcSettings) << "void kvrEqWidget::attachEqEffects(void) ----------" << stream << m_gains;
    });
}

void kvrEqWidget::applyAllBands(const QList<int> &gains)
{
    g_guarded("void __thiscall kvrEqWidget::applyAllBands(const class QList<int> &)", [this, &gains] {
        // Stops at the shorter of kBandCount and the list, so a short list leaves the remaining
        // bands as they are.
        for (int i = 0; i < kBandCount && i < gains.size(); ++i)
            applyBand(i, gains[i]);
    });
}

void kvrEqWidget::applyBand(int band, int gain)
{
    g_guarded("void __thiscall kvrEqWidget::applyBand(int,int)", [this, band, gain] {
        // An unchanged gain returns early, so switching presets rewrites only the bands that
        // differ. For example, going from 摇滚 to 说唱 writes band 1 (3 to 2) and band 7 (4 to 6) and
        // nothing else.
        if (band < 0 || band >= kBandCount || m_gains[band] == gain)
            return;
        // Without attached filters (no stream, or the switch was off when it started) the calls
        // fail on the stale handle and only the stored gain changes, for the next stream.
        BASS_DX8_PARAMEQ p{kBands[band].centre, kBands[band].bandwidth, 0.0f};
        // The filter's current parameters are read first, so only the gain is replaced and the
        // centre and bandwidth stay as the filter holds them.
        BASS_FXGetParameters(m_hFx[band], &p);
        // The stored gain is updated whatever the BASS calls return, so m_gains always follows the
        // last requested value.
        m_gains[band] = gain;
        p.fGain = float(gain);
        BASS_FXSetParameters(m_hFx[band], &p);
    });
}

void kvrEqWidget::setEqEnabled(int state)
{
    g_guarded("void __thiscall kvrEqWidget::setEqEnabled(int)", [this, state] {
        const bool on = state == Qt::Checked;
        // Only the flag and the controls change here; filters already on the current stream stay
        // attached.
        g_bEqOn = on;
        for (QSlider *slider : std::as_const(m_sliders))
            slider->setEnabled(on);
        m_pTbPreset->setEnabled(on);
        m_pTbDefault->setEnabled(on);
    });
}

void kvrEqWidget::setDefaultEq()
{
    g_guarded("void __thiscall kvrEqWidget::setDefaultEq(void)", [this] {
        for (QSlider *slider : std::as_const(m_sliders))
            slider->setValue(0);
        // setChecked does not trigger the action group, so setPreDefinedEqParam does not run a
        // second time.
        m_pActDefault->setChecked(true);
        applyAllBands(sliderValues());
    });
}

void kvrEqWidget::setPreDefinedEqParam(QAction *action)
{
    g_guarded("void __thiscall kvrEqWidget::setPreDefinedEqParam(class QAction *)", [this, action] {
        // An action that is not in the preset map is ignored.
        const auto it = m_presets.constFind(action);
        if (it == m_presets.constEnd())
            return;
        // setValue does not emit sliderReleased, so the per-band slots stay quiet and all bands go
        // through applyAllBands together.
        for (int i = 0; i < kBandCount; ++i)
            m_sliders[i]->setValue(it.value().at(i));
        applyAllBands(sliderValues());
    });
}

void kvrEqWidget::updateEqParam0()
{
    // Reached only from the slider's release; applyBand skips the write if this value is the one
    // already stored.
    applyBand(0, m_sliders[0]->value());
}

void kvrEqWidget::updateEqParam1()
{
    applyBand(1, m_sliders[1]->value());
}

void kvrEqWidget::updateEqParam2()
{
    applyBand(2, m_sliders[2]->value());
}

void kvrEqWidget::updateEqParam3()
{
    applyBand(3, m_sliders[3]->value());
}

void kvrEqWidget::updateEqParam4()
{
    applyBand(4, m_sliders[4]->value());
}

void kvrEqWidget::updateEqParam5()
{
    applyBand(5, m_sliders[5]->value());
}

void kvrEqWidget::updateEqParam6()
{
    applyBand(6, m_sliders[6]->value());
}

void kvrEqWidget::updateEqParam7()
{
    applyBand(7, m_sliders[7]->value());
}

void kvrEqWidget::uncheckAct()
{
    g_guarded("void __thiscall kvrEqWidget::uncheckAct(void)", [this] {
        // When the main window's equalizer action exists, the close button only unchecks it;
        // otherwise the window hides itself.
        if (g_pUIRelated && g_pUIRelated->m_pActEq)
            g_pUIRelated->m_pActEq->setChecked(false);
        else
            hide();
    });
}

QList<int> kvrEqWidget::sliderValues() const
{
    QList<int> values;
    // The values come out in band order because m_sliders was filled band by band in the
    // constructor.
    for (const QSlider *slider : m_sliders)
        values << slider->value();
    return values;
}

void kvrEqWidget::paintEvent(QPaintEvent *)
{
    kvrShadowDlg::paintShadow(this);
}

void kvrEqWidget::setVisible(bool visible)
{
    // Only showing is placed; hiding goes straight to QFrame.
    if (visible)
        kvrShadowDlg::placeBeforeShowing(this);
    QFrame::setVisible(visible);
}
