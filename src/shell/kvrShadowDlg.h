#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>

class QPainter;

// Base of the player's frameless dialogs: a white card inset by 16 pixels with a soft grey
// shadow painted into the margin. The window is translucent, so everything outside the card
// and its shadow stays clear. Dialogs built on it lay their content out with 16-pixel margins.
//
// Without a compositor (kvrHasCompositor) a translucent margin would show black, so the window is
// made opaque, the 16-pixel margins are taken out of its layout before it is first shown, and the
// card fills the whole window: the content keeps its size and the window is 32 pixels smaller.
class kvrShadowDlg : public QDialog
{
    Q_OBJECT

public:
    explicit kvrShadowDlg(QWidget *parent = nullptr);
    ~kvrShadowDlg() override;

    // The card and its sixteen shadow rings, for the dialogs that derive from QDialog directly;
    // on a window that is not translucent, the card alone over the whole window.
    static void paintShadow(QWidget *widget);

    // For the dialogs that derive from QDialog directly, in their constructor in place of setting
    // Qt::WA_TranslucentBackground: translucent with a compositor; otherwise opaque, and when the
    // window is polished (first shown) its layout's margins lose the shadow's 16 pixels, as does
    // a size given with resize() or a fixed size.
    static void prepareShadowWindow(QWidget *window);

    // Placement when shown: centres `dialog` on the window of `reference` (its own rectangle, then
    // offset by the window's position on the screen; a widget inside a window stands for that
    // window). Without a reference it centres on the primary screen, which stands in for the
    // desktop. Where the program's own always-on-top windows (another than the reference's) would
    // cover a part of it, it moves up clear of them, else down, as far as the screen has room
    // (kvrClearOfWindowsOnTop).
    static void centreOn(QWidget *dialog, const QWidget *reference);
    // The parent when there is one, else the desktop.
    static void centreOnParentOrDesktop(QWidget *dialog);
    // Sizes a dialog about to show for the first time as showing would, and centres it on its
    // parent or the desktop, before its window exists. Call it from setVisible(true): a window
    // moved or resized in its show event is configured just before it maps, and a window manager
    // that frames it meanwhile (openbox) has the program take the new frame's place, (0,0), for
    // the window's own; its pop-ups and combo lists then open that far from their widgets, and a
    // later change of size moves the window to that place. Dialogs built on this class are placed
    // so by its setVisible.
    static void placeBeforeShowing(QWidget *dialog);

    // A dialog with a place of its own (a prompt in a corner of the desktop) shows with its top
    // left corner there, in screen coordinates, instead of centred.
    void setPlace(const QPoint &topLeft) { m_place = topLeft; }

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QPoint> m_place;
};
