/*
 * Draws each row of the song-list chooser by hand at a fixed 32-pixel height. A hovered row gets a
 * green fill and white text; other rows get grey text. Only row 0 gets a heart, and the display
 * text is elided to fit.
 */
#include "device/DelegateGeDanSelect.h"

#include "shell/kvrPixmap.h"

#include <QPainter>

namespace {

constexpr int kRowHeight = 32;
constexpr int kHeartLeft = 11;
constexpr int kHeartTop = 9;
constexpr int kTextLeft = 43;
constexpr int kTextTop = 7;
const QColor kHoverFill(QStringLiteral("#55911b"));
const QColor kText(98, 98, 98);

} // namespace

// love0 is the hovered heart and love1 the normal one; paint picks between them from the MouseOver
// state.
DelegateGeDanSelect::DelegateGeDanSelect(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_pixLoveHover(kvrPixmap(QStringLiteral(":/rs/love0.png")))
    , m_pixLove(kvrPixmap(QStringLiteral(":/rs/love1.png")))
{
}

DelegateGeDanSelect::~DelegateGeDanSelect() = default;

QSize DelegateGeDanSelect::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void DelegateGeDanSelect::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // The save and restore calls around the body leave the shared painter's pen and font unchanged
    // for the next row.
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(option.font);
    const QRect &row = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (hovered) {
        painter->fillRect(row, kHoverFill);
        painter->setPen(Qt::white);
    } else {
        painter->setPen(kText);
    }
    if (index.row() == 0)
        painter->drawPixmap(row.left() + kHeartLeft, row.top() + kHeartTop,
                            hovered ? m_pixLoveHover : m_pixLove);
    // The names are the user's own: a long one ends in "..." instead of running off the box.
    const QRect textRect = row.adjusted(kTextLeft, kTextTop, -4, 0);
    // The text box starts 43 px in, past the heart column, and ends 4 px short of the right edge.
    // A 200-px row leaves 153 px for the elided name.
    const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}
