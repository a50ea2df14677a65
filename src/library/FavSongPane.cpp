/*
 * Builds the header row and song view that the favourite pages share, and gives those pages three
 * helpers for the main window and their rows. build makes every widget a child of the page and
 * returns the pane by value; the pane holds only pointers, so any copy points at the same widgets.
 * stackInto uses the header and view that build made, so it comes after build. The FavPages
 * helpers keep no state of their own.
 */
#include "library/FavSongPane.h"

#include "playlists/Delegate4ListView.h"
#include "playlists/RowRecord.h"
#include "playlists/kvrListView.h"
#include "services/core/FavSongInfo.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/kvrMainWindowActions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

FavSongPane FavSongPane::build(QWidget *page, QStandardItemModel *model, const QString &viewName, int x1,
                               int x2, int x3)
{
    FavSongPane pane;
    pane.name = new QLabel(page);
    pane.name->setObjectName(QStringLiteral("allm_plabelName"));
    // A list's or a singer's name as the service gave it.
    pane.name->setTextFormat(Qt::PlainText);
    pane.count = new QLabel(page);
    pane.count->setObjectName(QStringLiteral("allm_plabelSongCount"));
    pane.play = new QToolButton(page);
    pane.play->setObjectName(QStringLiteral("all_ptbPlay"));
    pane.play->setCursor(Qt::PointingHandCursor);
    pane.down = new QToolButton(page);
    pane.down->setObjectName(QStringLiteral("all_ptbDown"));
    pane.down->setCursor(Qt::PointingHandCursor);

    // The header layout is made without a parent; it gets one only when stackInto adds it to the
    // page's layout.
    pane.header = new QHBoxLayout;
    pane.header->setContentsMargins(0, 0, 0, 0);
    pane.header->setSpacing(0);
    // The name sits 10 px from the left with 3 px before the count. The stretch pushes both
    // buttons to the right edge, with 10 px around them.
    pane.header->addSpacing(10);
    pane.header->addWidget(pane.name);
    pane.header->addSpacing(3);
    pane.header->addWidget(pane.count);
    pane.header->addStretch();
    pane.header->addWidget(pane.play);
    pane.header->addSpacing(10);
    pane.header->addWidget(pane.down);
    pane.header->addSpacing(10);

    pane.view = new kvrListView(page);
    pane.view->setObjectName(viewName);
    pane.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pane.view->setUniformItemSizes(true);
    pane.view->setModel(model);
    pane.delegate = new Delegate4ListView(pane.view, 0);
    pane.delegate->m_nListKind = 1;
    // The first column always starts at 10, the same inset the header gives the name.
    pane.delegate->setRects(10, x1, x2, x3);
    pane.view->setItemDelegate(pane.delegate);
    // With CustomContextMenu the view shows no menu of its own and emits
    // customContextMenuRequested for the page to answer.
    pane.view->setContextMenuPolicy(Qt::CustomContextMenu);
    return pane;
}

void FavSongPane::stackInto(QVBoxLayout *layout, QLayout *columnTitles) const
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(columnTitles);
    layout->addWidget(view);
}

namespace FavPages {

kvrMainWindowActions *windowActions()
{
    // This is null when there is no g_pUIRelated, or when it has no actions to give.
    return g_pUIRelated ? g_pUIRelated->mainWindowActions() : nullptr;
}

QStandardItem *recordItem(void *record)
{
    auto *item = new QStandardItem;
    item->setEditable(false);
    // The item only points at the record. Deleting the row leaves the record alone.
    g_setRowRecord(item, record);
    return item;
}

_tag_favsonginfo_ editSong(const _tag_favsonginfo_ &song)
{
    // Only these six fields are copied. Every other field keeps the value a default-constructed
    // _tag_favsonginfo_ has.
    _tag_favsonginfo_ edited;
    edited.mid = song.mid;
    edited.mname = song.mname;
    edited.gsname = song.gsname;
    edited.gsid = song.gsid;
    edited.zjname = song.zjname;
    edited.mp3time = song.mp3time;
    return edited;
}

} // namespace FavPages
