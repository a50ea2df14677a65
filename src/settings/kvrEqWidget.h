#pragma once

#include "audio/kvraudio.h"

#include <QFrame>
#include <QList>
#include <QMap>

class QAction;
class QActionGroup;
class QCheckBox;
class QSlider;
class QToolButton;
class kvrTitleBar;

// The eight-band equalizer window. The main window creates it hidden at start, after it has read
// the switch; the gains it keeps are put on every stream that starts while the switch is on, as
// eight peaking filters of the audio layer, one per band.
class kvrEqWidget : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kBandCount = 8;

    explicit kvrEqWidget(QWidget *parent = nullptr);
    ~kvrEqWidget() override;

    // Puts the eight bands, with the current gains, on the stream that just started.
    void attachEqEffects();
    // Writes the bands whose gain differs from the current one into the attached filters.
    void applyAllBands(const QList<int> &gains);
    void applyBand(int band, int gain);

public slots:
    void setEqEnabled(int state);
    void setDefaultEq();
    void setPreDefinedEqParam(QAction *action);
    void updateEqParam0();
    void updateEqParam1();
    void updateEqParam2();
    void updateEqParam3();
    void updateEqParam4();
    void updateEqParam5();
    void updateEqParam6();
    void updateEqParam7();
    void uncheckAct();

public:
    // Centred on its parent before its window exists (kvrShadowDlg::placeBeforeShowing).
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<int> sliderValues() const;

    kvrTitleBar *m_pTitleBar = nullptr;
    QList<QSlider *> m_sliders;
    QCheckBox *m_pChkEnable = nullptr;
    QToolButton *m_pTbPreset = nullptr;
    QToolButton *m_pTbDefault = nullptr;
    QActionGroup *m_pPresetGroup = nullptr;
    QMap<QAction *, QList<int>> m_presets;
    QAction *m_pActDefault = nullptr;
    QList<int> m_gains;
    HFX m_hFx[kBandCount] = {};

    friend class TestEqualizer;
};
