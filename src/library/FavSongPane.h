#pragma once

#include <QString>

class Delegate4ListView;
class QStandardItem;
class QHBoxLayout;
class QLabel;
class QLayout;
class QStandardItemModel;
class QToolButton;
class QVBoxLayout;
class QWidget;
class kvrListView;
class kvrMainWindowActions;
struct _tag_favsonginfo_;

// The song side the favourite pages share: a header row (the name, the song count, the play-all
// and download-all buttons) over the song view and its row delegate. The style sheet dresses the
// header by its object names, which every favourite page shares. The pages set the texts and
// connect the buttons and the view to their own slots; the widgets are the page's children.
struct FavSongPane
{
    QLabel *name = nullptr;
    QLabel *count = nullptr;
    QToolButton *play = nullptr;
    QToolButton *down = nullptr;
    QHBoxLayout *header = nullptr;
    kvrListView *view = nullptr;
    Delegate4ListView *delegate = nullptr;

    // The header's widgets first, then the view on model, named viewName, its rows drawn with the
    // delegate's columns starting at 10, x1, x2 and x3 (Delegate4ListView::setRects). The view
    // asks for its menu by customContextMenuRequested.
    static FavSongPane build(QWidget *page, QStandardItemModel *model, const QString &viewName, int x1,
                             int x2, int x3);

    // The header, the column titles and the view, top to bottom and edge to edge, into layout.
    void stackInto(QVBoxLayout *layout, QLayout *columnTitles) const;
};

// What every favourite page needs of the main window and its rows. GUI thread only.
namespace FavPages {

// The main window's actions; nullptr while there is no main window (a page on its own).
kvrMainWindowActions *windowActions();
// A read-only row carrying the record (g_setRowRecord); the record stays the page's.
QStandardItem *recordItem(void *record);
// The part of a song a song edit carries to its answer, which may make a new record of it: id,
// name, singer and singer id, album and duration.
_tag_favsonginfo_ editSong(const _tag_favsonginfo_ &song);

} // namespace FavPages
