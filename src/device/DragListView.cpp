#include "device/DragListView.h"

#include "device/SheBeiForm.h"
#include "device/SheBeiItemModel.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>

DragListView::DragListView(QWidget *parent)
    : QListView(parent)
{
}

void DragListView::setPage(SheBeiForm *page)
{
    m_pPage = page;
}

void DragListView::startDrag(Qt::DropActions)
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.size() > 1 && m_pPage) {
        // Dragging several rows picks them all for the import.
        for (const QModelIndex &index : selected) {
            if (QStandardItem *item = m_pPage->rightModel()->item(index.row()))
                item->setData(true, Qt::CheckStateRole);
        }
        m_pPage->showCheckedCount();
    }
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("DragUPanMusic"));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap(QStringLiteral(":/rs/drag_mp3.png")));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}
