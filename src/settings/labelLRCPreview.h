#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

#include <memory>

class QFontMetrics;

// The sample line of the lyric page: "听歌上澜韵,一天好心情" in the chosen font, its first 248
// pixels in the sung gradient and the rest in the still-to-sing one, over a one-pixel dark shadow,
// as the desktop lyrics draw a line. The page sets the font, metrics and colours and calls
// changePreviewThgs; the pictures and outlines are made there (and when the label is resized),
// so painting only clips and draws them.
//
// GUI thread only.
class labelLRCPreview : public QLabel
{
    Q_OBJECT
public:
    explicit labelLRCPreview(QWidget *parent = nullptr);
    ~labelLRCPreview() override;

    void changePreviewThgs();

    // Still to sing: top, middle, bottom; then sung: top, middle, bottom.
    QColor m_clrRemainTop;
    QColor m_clrRemainMiddle;
    QColor m_clrRemainBottom;
    QColor m_clrPlayedTop;
    QColor m_clrPlayedMiddle;
    QColor m_clrPlayedBottom;
    QFont m_font;
    std::unique_ptr<QFontMetrics> m_pFm;

    // What painting uses (for tests).
    const QPainterPath &faceOutline() const { return m_pathFace; }
    const QRectF &playedRect() const { return m_rtfPlayed; }
    bool isReady() const { return !m_bBusy && !m_pathFace.isEmpty(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPainterPath m_pathShadow;
    QPainterPath m_pathFace;
    QPixmap m_pmpPlayed;
    QPixmap m_pmpRemain;
    QPixmap m_pmpBlack;
    QRectF m_rtfLabel;
    QRectF m_rtfPlayed;
    QRectF m_rtfWhole;
    bool m_bBusy = false;
};
