#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QSize>

class kvrBoxLrc;

// The lyric page: the singer's large picture (or the default picture) darkened behind the lyric
// box (kvrBoxLrc, laid out inside it by the main window). The page sets the box's fonts and line
// spacing for its size: a page as tall as the desktop is the full-screen box, whose lines grow
// with the desktop's height.
//
// GUI thread only.
class kvrLrcBoxWgt : public QFrame
{
    Q_OBJECT
public:
    explicit kvrLrcBoxWgt(QWidget *parent = nullptr);

    // Fonts (pixel sizes) and spacing of the lyric box's lines.
    struct LineMetrics
    {
        int currentPx;
        int otherPx;
        int spacing;
        bool operator==(const LineMetrics &o) const
        {
            return currentPx == o.currentPx && otherPx == o.otherPx && spacing == o.spacing;
        }
    };
    static constexpr LineMetrics kNormalMetrics{22, 16, 44};
    // The full-screen box's metrics for a desktop height.
    static LineMetrics fullScreenMetrics(int nDesktopHeight);

    // Written by the main window before it resizes the page for full screen or back.
    bool m_bFullScreen = false;

    bool isDefaultBackground() const { return m_bDefaultBk; }
    const QPixmap &background() const { return m_pixBk; }
    // Whether a new background is still being scaled (off the GUI thread).
    bool isScalingBackground() const { return m_bScaling; }

public slots:
    // The background becomes the singer's large picture n (the default picture without one).
    void changeBK(uint uSingerId, int n);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    kvrBoxLrc *box() const;
    void rescaleBackground();

    QPixmap m_pixSinger;
    QPixmap m_pixBk;
    // What m_pixBk was scaled from and to. A smooth scale of a picture of the window's size is
    // too long for the GUI thread: it runs on the thread pool, and only the latest one asked for
    // (m_nScaleTicket) is shown; a song start asks for the same background again, which is kept.
    qint64 m_nScaledFrom = 0;
    QSize m_scaledTo;
    quint64 m_nScaleTicket = 0;
    bool m_bScaling = false;
    bool m_bDefaultBk = true;
    QSize m_sizeScale;
    QColor m_clrOverlay{0, 0, 0, 76};
    bool m_bDragging = false;
    QPoint m_ptPressGlobal;
    QPoint m_ptWindowAtPress;
};
