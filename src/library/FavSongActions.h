#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QObject;
struct _tag_favgroupinfo_;
struct _tag_favsonginfo_;

// What the favourite pages do alike with the songs chosen on them (the favourite lists page
// plays and browses through these too; it downloads and adds in its own ways). GUI thread only.
namespace FavSongActions {

// The play queue's network-song text: id "[]" singer "-" title "[]" album.
QString playText(const _tag_favsonginfo_ &song);
// Hands the texts to the play queue, which plays its row nRow.
void play(const QStringList &texts, int nRow);
// Past the download guard: every song not marked deleted goes to MainWindow::downloadSong, then
// the badges and the hint show, also when none went.
void download(const QList<_tag_favsonginfo_ *> &songs);
// Opens the file browser on the song's downloaded copy, or says there is none.
void browseDownloaded(const _tag_favsonginfo_ &song);

// The "添加到" submenu: one entry per favourite list in the lists page's row order, each holding
// its list's id, and "添加到新歌单" last; nothing at all while there are no lists. The entries are
// rebuilt before every pop-up, children of owner; the caller connects them. `groups` are the lists
// page's (WgtFavLists::groups).
void rebuildAddTo(QMenu *submenu, QList<QAction *> &entries, const QList<_tag_favgroupinfo_ *> &groups,
                  QObject *owner);
// The hover icons: the first entry's heart and the last entry's pen turn dark while hovered.
void hoverAddTo(const QList<QAction *> &entries, const QObject *hovered);
// Adds the songs to the list the entry names (a new one for the last entry). An entry whose list
// is gone since the menu was built does nothing: the songs never land in a list it does not name.
// `listNames` and `listIds` are the lists page's now (WgtFavLists::getGedanNameandId).
void addToList(const QList<_tag_favsonginfo_ *> &songs, const QList<QAction *> &entries, const QAction *entry,
               const QStringList &listNames, const QStringList &listIds);

} // namespace FavSongActions
