#include "lyrics/kvrBoxLrc.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

kvrBoxLrc *g_pBoxLrc = nullptr;

const QColor kvrBoxLrc::kHighlight(0xfb, 0xba, 0x4b);

QColor kvrBoxLrc::neighbourColor(int nDistance)
{
    static const int alpha[kLinesEachSide] = {204, 179, 153, 76, 25};
    return QColor(255, 255, 255, alpha[qBound(1, nDistance, kLinesEachSide) - 1]);
}

kvrBoxLrc::kvrBoxLrc(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("kvrBoxLrc"));
    setMetrics(44, 22, 16);
}

void kvrBoxLrc::setMetrics(int nSpacing, int nCurrentPx, int nOtherPx)
{
    m_nSpacing = nSpacing;
    m_fontCurrent = QApplication::font();
    m_fontCurrent.setPixelSize(nCurrentPx);
    m_fontOther = QApplication::font();
    m_fontOther.setPixelSize(nOtherPx);
}

void kvrBoxLrc::lineRect()
{
    const int middle = (height() - m_nSpacing) / 2;
    m_rcCurLine = QRect(QPoint(0, middle - 56), QPoint(width() - 1, middle - 13));
    m_rcPlayed = m_rcCurLine;
    m_nLinesEachSide = kLinesEachSide;
    m_nBoxWidth = width();
}

void kvrBoxLrc::repaintLrc(bool bAll)
{
    if (bAll)
        update();
    else
        update(m_rcCurLine);
}

void kvrBoxLrc::setLrcText(const QString &sText)
{
    m_sText = sText;
    m_nMode = kModeText;
    repaintLrc(true);
}

void kvrBoxLrc::setLrcData(const LrcData &lrc)
{
    m_lrc = lrc;
    // The old lyric's line and word numbers mean nothing in the new one; the next tick says
    // where the new one stands.
    m_nCurLine = -1;
    m_nCurWord = -1;
    m_sPlayed.clear();
    if (m_nMode != kModeText)
        m_nMode = kModeNone;
    repaintLrc(true);
}

void kvrBoxLrc::setLrcState(int nPos, int nLine, int nWord, const QString &sPlayed, int nMode, bool bWhole)
{
    if (nMode < kModeLine || nMode > kModeWordPlaying)
        return;
    m_nPos = nPos;
    m_nCurLine = nLine;
    m_nCurWord = nWord;
    m_sPlayed = sPlayed;
    // Leaving a plain text puts lines where it stood: the whole box changes.
    const bool whole = bWhole || m_nMode < kModeLine;
    m_nMode = nMode;
    repaintLrc(whole);
}

void kvrBoxLrc::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The main window lays the box out after its own resizes; a resize by the layout alone (the
    // page shown, a title bar changing) must not leave the lines where the old size had them.
    lineRect();
}

void kvrBoxLrc::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(event);
        return;
    }
    m_bFullScreen = !m_bFullScreen;
    emit doubleClicked(m_bFullScreen);
}

void kvrBoxLrc::paintEvent(QPaintEvent *event)
{
    if (m_nMode == kModeNone || m_rcCurLine.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    constexpr int align = Qt::AlignHCenter | Qt::AlignVCenter;

    if (m_nMode == kModeText) {
        painter.setFont(m_fontCurrent);
        painter.setPen(Qt::white);
        painter.drawText(m_rcCurLine, align, m_sText);
        return;
    }
    if (!hasLine(m_nCurLine))
        return;
    const QString line = m_lrc.lineText(m_nCurLine);

    if (m_nMode == kModeLine) {
        drawNeighbours(painter);
        painter.setFont(m_fontCurrent);
        painter.setPen(kHighlight);
        painter.drawText(m_rcCurLine, align, line);
        return;
    }

    // A tick that only moves the fill asks for the current line alone; the neighbours outside
    // it stay as they were.
    if (!m_rcCurLine.contains(event->rect()))
        drawNeighbours(painter);
    painter.setFont(m_fontCurrent);
    painter.setPen(Qt::white);
    painter.drawText(m_rcCurLine, align, line);
    if (m_nMode == kModeWordPlaying)
        fillPlayed(painter, line);
}

void kvrBoxLrc::drawNeighbours(QPainter &painter)
{
    painter.setFont(m_fontOther);
    constexpr int align = Qt::AlignHCenter | Qt::AlignVCenter;
    for (int k = 1; k <= m_nLinesEachSide; ++k) {
        painter.setPen(neighbourColor(k));
        if (hasLine(m_nCurLine - k))
            painter.drawText(m_rcCurLine.translated(0, -k * m_nSpacing), align,
                             m_lrc.lineText(m_nCurLine - k));
        if (hasLine(m_nCurLine + k))
            painter.drawText(m_rcCurLine.translated(0, k * m_nSpacing), align,
                             m_lrc.lineText(m_nCurLine + k));
    }
}

void kvrBoxLrc::fillPlayed(QPainter &painter, const QString &sLine)
{
    if (m_nCurWord < 0 || m_nCurWord >= m_lrc.words.size())
        return;
    const LrcWord &word = m_lrc.words.at(m_nCurWord);
    const QFontMetrics fm(m_fontCurrent);
    const int wordWidth = fm.horizontalAdvance(word.text);
    const int elapsed = m_nPos - word.start;
    const int duration = word.length == 0 ? 1 : word.length;
    // 64 bits: a wide word times a long word passes the range of int.
    const int partial =
        elapsed <= duration ? int(qint64(wordWidth) * qMax(0, elapsed) / duration) : wordWidth;
    const int played = fm.horizontalAdvance(m_sPlayed) + partial;
    const int lineWidth = fm.horizontalAdvance(sLine);
    m_nLeft = (m_nBoxWidth - lineWidth) / 2;
    m_rcPlayed = QRect(m_nLeft, m_rcCurLine.top(), qMin(played, lineWidth), m_rcCurLine.height());
    if (m_rcPlayed.width() <= 0)
        return;
    painter.save();
    painter.setClipRect(m_rcPlayed);
    painter.setPen(kHighlight);
    // Laid out exactly as the white line under it, so the two never stand half a pixel apart.
    painter.drawText(m_rcCurLine, Qt::AlignHCenter | Qt::AlignVCenter, sLine);
    painter.restore();
}
