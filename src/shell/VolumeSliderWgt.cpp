/*
 * A frameless popup that hosts the volume slider it is given, shown above the volume button.
 * Unlike the play-mode popup it does not close on focus loss. It closes only through
 * hideVolumeSliderWgt, which also skips the next show when the mouse is over a mute button.
 */
#include "shell/VolumeSliderWgt.h"

#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/SliderClick.h"
#include "shell/kvrPopup.h"
#include "shell/volButton.h"

#include <QVBoxLayout>

namespace {
// Above the volume button of the play panel, relative to the main window's corner.
const QPoint kVolumePlace(817, 565);
// The dark panel; the rest of the window stays clear.
const QRect kVolumePanel(0, 0, 30, 101);
} // namespace

VolumeSliderWgt::VolumeSliderWgt(QWidget *parent, SliderClick *slider)
    : QFrame(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    kvrPreparePopupPanel(this, kVolumePanel);

    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 5, 0, 5);
    setLayout(layout);
    setSlider(slider);
}

VolumeSliderWgt::~VolumeSliderWgt() = default;

void VolumeSliderWgt::setSlider(SliderClick *slider)
{
    // Passing the current slider does nothing; passing nullptr just leaves the popup empty.
    if (slider == m_pSlider)
        return;
    if (m_pSlider) {
        layout()->removeWidget(m_pSlider);
        // Unparented so the old slider is no longer deleted along with this frame.
        m_pSlider->setParent(nullptr);
    }
    m_pSlider = slider;
    if (m_pSlider)
        layout()->addWidget(m_pSlider);
}

void VolumeSliderWgt::showVolumeSliderWgt()
{
    const QPoint corner = parentWidget() ? parentWidget()->pos() : QPoint();
    move(corner + kVolumePlace);
    if (m_bJustClosed) {
        m_bJustClosed = false;
        return;
    }
    kvrShowPopup(this, m_pSlider);
}

void VolumeSliderWgt::hideVolumeSliderWgt()
{
    if (g_pUIRelated &&
        (kvrIsMouseOver(g_pUIRelated->m_pBtnUnmute) || kvrIsMouseOver(g_pUIRelated->m_pBtnMute)))
        m_bJustClosed = true;
    hide();
}

void VolumeSliderWgt::paintEvent(QPaintEvent *)
{
    kvrPaintPopupPanel(this, kVolumePanel);
}

void VolumeSliderWgt::focusOutEvent(QFocusEvent *) {}
