#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Paints one row of the online song-list chooser: the list's name, green with white text under
// the mouse, grey text otherwise, and on the first row (the user's default list) a heart. The
// selection is not drawn: a click acts at once and closes the chooser.
//
// The parent given to the constructor is the list view, which owns the delegate. GUI thread only.
class DelegateGeDanSelect : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DelegateGeDanSelect(QObject *parent);
    ~DelegateGeDanSelect() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPixmap m_pixLoveHover;
    QPixmap m_pixLove;
};
