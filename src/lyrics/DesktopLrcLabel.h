#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

#include <memory>

class desktopLrc;

// The lyric line of the desktop lyrics. The text outline clips the window's gradient pixmaps: a
// black copy at the line origin, the coloured text one pixel right and down over it, and the sung
// colours from the left up to the played edge (desktopLrc::playedRect).
//
// The two finished looks of the line (all still to sing, all sung) are composed once per layout,
// page or style, so a tick that only moves the played edge repaints the strip it passed over by
// copying from them; clipping pixmaps to a long text outline on every tick would cost a
// noticeable share of a core. What a frame costs is then mostly the trip to the window system,
// so the strip is painted at most every other 20 ms tick (25 frames a second, smooth for a fill
// that moves a few pixels a frame): that halves what the lyrics cost while they sing.
class DesktopLrcLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DesktopLrcLabel(desktopLrc *parent);

    // The text laid at (x, y) (y is the baseline) and its copy one pixel right and down.
    void prepareLine(double x, double y, const QFont &font, const QString &sText);
    void setPen(const QPen &pen);
    // The window's pixmaps changed (font, colours or size): compose the line again.
    void styleChanged();
    // The played edge moved from oldX to newX (the same when a tick left it in place): the strip
    // between is repainted with the next frame.
    void playedEdgeMoved(double oldX, double newX);
    // Paints a strip still waiting for its frame now (the display pauses or stops).
    void flushPlayedEdge();

    const QPainterPath &backPath() const { return m_backPath; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void compose();

    desktopLrc *m_pLrc;
    QPen m_pen;
    QPainterPath m_backPath;
    std::unique_ptr<QPainterPath> m_pForePath;
    // The line in the colours still to sing and in the sung colours, at the screen's pixel ratio;
    // null until the next paint after a change.
    QPixmap m_pmpLineOld;
    QPixmap m_pmpLinePlayed;
    // The strip the edge passed over since the last frame, and when that frame was painted.
    bool m_bStripPending = false;
    double m_dStripLeft = 0;
    double m_dStripRight = 0;
    QElapsedTimer m_lastStrip;
};
