/*
 * Lays the label's text out with QTextLayout, allowing a break inside a word when no word boundary
 * fits. The same layout serves painting and every size hint, so the sizes match what is drawn.
 * Each caller makes its own throwaway QTextLayout and passes the width that is left after
 * textMargins.
 */
#include "shell/WrapAnywhereLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {
// A wrapped label with no width given takes about this many characters to a line, as QLabel does.
constexpr int kPreferredChars = 80;
} // namespace

WrapAnywhereLabel::WrapAnywhereLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QMargins WrapAnywhereLabel::textMargins() const
{
    const int m = margin();
    return contentsMargins() + QMargins(m, m, m, m);
}

QSizeF WrapAnywhereLabel::layOut(QTextLayout *layout, qreal width) const
{
    // QTextLayout breaks lines only at a line separator, not at "\n".
    QString text = this->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setText(text);
    layout->setFont(font());
    layout->setTextOption(option);
    layout->beginLayout();
    qreal height = 0;
    qreal widest = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // A negative width, from a label narrower than its margins, is clamped to 0, which gives
        // the narrowest possible layout.
        line.setLineWidth(qMax<qreal>(0, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
        // naturalTextWidth is the text's own width, not the line width set above, so the result is
        // the widest line actually used.
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    return QSizeF(widest, height);
}

int WrapAnywhereLabel::heightForWidth(int width) const
{
    const QMargins m = textMargins();
    QTextLayout layout;
    // For example, width 200 with 4 px margins on each side lays the text out in 192 px and adds 8
    // to the rounded-up height.
    return qCeil(layOut(&layout, width - m.left() - m.right()).height()) + m.top() + m.bottom();
}

QSize WrapAnywhereLabel::sizeHint() const
{
    const QMargins m = textMargins();
    QTextLayout layout;
    const qreal natural = layOut(&layout, QWIDGETSIZE_MAX).width();
    // For example, 1000 px of unbroken text, an average character of 7 px and no maximum width
    // give min(1000, 560, …) = 560.
    const int width = std::min({qCeil(natural), fontMetrics().averageCharWidth() * kPreferredChars,
                                maximumWidth() - m.left() - m.right()});
    // qMax guards against a maximum width smaller than the margins; the height is then asked for
    // at the width chosen.
    const int outer = qMax(0, width) + m.left() + m.right();
    return QSize(outer, heightForWidth(outer));
}

QSize WrapAnywhereLabel::minimumSizeHint() const
{
    // Any character may start a line, so the narrowest label holds the widest character; the
    // least height is that of unwrapped text, as for QLabel.
    const QMargins m = textMargins();
    QTextLayout narrow;
    QTextLayout wide;
    return QSize(qCeil(layOut(&narrow, 0).width()) + m.left() + m.right(),
                 qCeil(layOut(&wide, QWIDGETSIZE_MAX).height()) + m.top() + m.bottom());
}

void WrapAnywhereLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    QTextLayout layout;
    const QSizeF size = layOut(&layout, room.width());
    qreal top = room.top();
    // Vertical alignment is applied by hand because the text option carries only the horizontal
    // part; with neither flag the text starts at the top.
    if (alignment() & Qt::AlignVCenter)
        top += (room.height() - size.height()) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += room.height() - size.height();
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(room.left(), top));
}
