#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>

class QWidget;

// An input-only window of the X server over a band of the screen, stacked right above a
// top-level window: it is never drawn, takes the pointer where it lies and tells when the pointer
// comes in. A window shaped to its glyphs cannot take the pointer between them; this band, laid
// over the glyphs' box, learns of a pointer there from the server's own crossing event, with no
// timer and no round trip while the pointer is elsewhere.
//
// The band takes every click where it lies, so its owner uncovers it as soon as the pointer came
// in (and the window under it took its whole band). Nothing off X11. GUI thread only.
class PointerBand : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // `window` is the top-level window the band lies over.
    explicit PointerBand(QWidget *window);
    ~PointerBand() override;

    // Lays the band over `band`, in the window's own coordinates, above the window (mapped), or
    // takes it away for an empty rectangle.
    void cover(const QRect &band);
    void uncover();
    bool isCovering() const { return m_bMapped; }
    // The band's X window; 0 before it was first laid.
    quint32 nativeId() const { return m_window; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // The pointer came into the band (a move, or the band laid under a resting pointer).
    void entered();

private:
    bool create();
    // The window's ancestor that is a child of the root (its frame, under a window manager).
    quint32 topLevelFrame() const;

    QWidget *m_pWidget;
    quint32 m_window = 0;
    bool m_bMapped = false;
    // Where the band lies now, in the server's pixels.
    QRect m_native;
};
