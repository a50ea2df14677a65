#include "device/DragListView.h"

#include "device/SheBeiForm.h"
#include "device/SheBeiItemModel.h"
#include "shell/kvrOwnLoop.h"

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
    // The drag's loop runs inside the view's mouse handler: a drive scan meanwhile retires the
    // page, which waits for the drag to end.
    kvrRunOwnDrag(this, drag, Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}
