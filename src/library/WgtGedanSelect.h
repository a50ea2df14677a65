#pragma once

#include "services/core/FavSongInfo.h"
#include "shell/kvrShadowDlg.h"

#include <QList>
#include <QStringList>

#include <functional>

// The songs waiting to be added to one of the user's song lists, and the lists offered for them.
// Every add-to-list action fills it the same way: empty the three lists, append copies of the
// songs, then WgtFavLists::getGedanNameandId(names, ids), which gives the lists in the row order
// of the favourite lists page. Whoever offers the choice reads the songs and the id at the
// position of the list the user picked. The last action's content stays until the next one.
//
// A dialog that is never shown: only its lists are used. One instance (g_pGedanSelect), made by
// the main window. GUI thread only.
class WgtGedanSelect : public kvrShadowDlg
{
    Q_OBJECT
public:
    explicit WgtGedanSelect(QWidget *parent = nullptr);
    ~WgtGedanSelect() override;

    // Sends the add of the waiting songs to the list offered at row. songIds: one id per chosen
    // song (one song chosen in two rows stands twice); one id gives a one-song add, several one
    // add of all, which names each id once. A row past the lists offered now does nothing, so an
    // entry of an older menu never lands in another list. The favourite lists page takes the
    // answer. False when nothing was sent.
    bool addSongsToList(int row, const QStringList &songIds);
    // Creates a new list first (the favourite lists page asks for its name) and adds the waiting
    // songs to it once the service has made it. items: the songs as command items.
    void addSongsToNewList(const QString &idText, const QString &items);
    // Opens the favourite lists page's new-list dialog; the main window sets it.
    static std::function<void()> &newListOpener();

    QList<_tag_favsonginfo_> m_listSongs; // owned copies
    QStringList m_slGedanIds;             // same length and order as the names while a choice is offered
    QStringList m_slGedanNames;
};

extern WgtGedanSelect *g_pGedanSelect;
