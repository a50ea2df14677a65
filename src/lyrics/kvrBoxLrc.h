#pragma once

#include "lyrics/LrcData.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QRect>
#include <QString>

// The lyric lines of the lyric box, drawn over the page's background (kvrLrcBoxWgt): the current
// line in the middle, up to five lines on each side fading with their distance, and a word-timed
// line filled word by word.
//
// The box keeps no timer and works out no timing: the desktop lyrics' tick tells it the state
// (setLrcState, from desktopLrc::boxTick), the loaders give it its own copy of the lyric
// (setLrcData, from desktopLrc::boxLyricChanged), and status texts come through setLrcText. A
// tick may name a line or word the box's copy does not hold (a tick racing a new load): such a
// line is drawn as nothing and such a word as no fill, never read.
//
// GUI thread only.
class kvrBoxLrc : public QFrame
{
    Q_OBJECT
public:
    enum Mode
    {
        kModeNone = -1,      // nothing loaded
        kModeText = 0,       // a plain text
        kModeLine = 1,       // line lyric
        kModeWordIdle = 2,   // word-timed, no word of the line started
        kModeWordPlaying = 3 // word-timed, a word playing
    };

    // Highlight of the current line and the white tones of its neighbours at distance 1 to 5.
    static const QColor kHighlight;
    static QColor neighbourColor(int nDistance);
    static constexpr int kLinesEachSide = 5;

    explicit kvrBoxLrc(QWidget *parent = nullptr);

    // Recomputes the rectangles of the lines for the box's size.
    void lineRect();
    // Repaints the whole box, or only the current line's rectangle.
    void repaintLrc(bool bAll);

    // Spacing and fonts (pixel sizes) of the lines; the page sets them on every resize.
    void setMetrics(int nSpacing, int nCurrentPx, int nOtherPx);
    // Mirrors the page's full-screen state, so the next double click asks for the other one.
    void setFullScreen(bool bFull) { m_bFullScreen = bFull; }

    bool isFullScreen() const { return m_bFullScreen; }
    int mode() const { return m_nMode; }
    int currentLine() const { return m_nCurLine; }
    int lineSpacing() const { return m_nSpacing; }
    const QFont &currentFont() const { return m_fontCurrent; }
    const QFont &otherFont() const { return m_fontOther; }
    const QRect &currentLineRect() const { return m_rcCurLine; }
    const QRect &playedRect() const { return m_rcPlayed; }
    const LrcData &lrcData() const { return m_lrc; }

public slots:
    void setLrcText(const QString &sText);
    // The lyric whose lines are shown; an empty record clears them.
    void setLrcData(const LrcData &lrc);
    // One tick of the desktop lyrics: position in hundredths, current line, current word (index
    // into the record's words), the sung text of the line before that word, the mode, and
    // whether the whole box or only the current line needs repainting.
    void setLrcState(int nPos, int nLine, int nWord, const QString &sPlayed, int nMode, bool bWhole);

signals:
    void doubleClicked(bool bFull);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool hasLine(int nLine) const { return nLine >= 0 && nLine < m_lrc.lineCount(); }
    void drawNeighbours(QPainter &painter);
    void fillPlayed(QPainter &painter, const QString &sLine);

    bool m_bFullScreen = false;
    QFont m_fontCurrent;
    QFont m_fontOther;
    int m_nSpacing = 44;
    QRect m_rcCurLine;
    QRect m_rcPlayed;
    int m_nLinesEachSide = kLinesEachSide;
    int m_nBoxWidth = 0;
    int m_nLeft = 0;

    QString m_sText;
    int m_nCurLine = -1;
    int m_nCurWord = -1;
    int m_nPos = 0;
    QString m_sPlayed;
    LrcData m_lrc;
    int m_nMode = kModeNone;
};

extern kvrBoxLrc *g_pBoxLrc;
