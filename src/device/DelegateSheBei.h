#pragma once

#include <QBrush>
#include <QFont>
#include <QPixmap>
#include <QStyledItemDelegate>

// The role of a device list row that holds its record's address (the page's, not the row's).
inline constexpr int kDeviceRecordRole = Qt::UserRole + 1;

class QListView;
class QToolButton;
class SheBeiForm;

// Paints a song row of the transfer page: check mark, title, singer, size and transfer state at
// fixed columns. It also decides whether the list may start a drag (several rows selected, or
// the row the user pressed last). GUI thread only.
class DelegateSheBei : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DelegateSheBei(QListView *view, QToolButton *recentButton, SheBeiForm *page);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QListView *m_pView;
    QToolButton *m_pRecentButton;
    SheBeiForm *m_pPage;
    QFont m_font;
    QBrush m_brushSelected;
    QBrush m_brushHoverLine;
    QBrush m_brushEven;
    QBrush m_brushOdd;
    QPixmap m_pixChecked;
    QPixmap m_pixUnchecked;
};
