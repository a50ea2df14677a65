/*
 * Holds the one song-list picker's state and sends its adds. addSongsToList turns the waiting
 * songs and the id at the chosen row into a FavEdits request, with a pending record carried along
 * with the HTTP request. addSongsToNewList stores its arguments in fields and calls the opener the
 * main window installed. The global pointer is cleared when the instance it names is destroyed.
 */
#include "library/WgtGedanSelect.h"

#include "library/FavEdits.h"
#include "library/LibraryLog.h"
#include "services/core/Globals.h"
#include "services/net/httpRequestHandler.h"

WgtGedanSelect *g_pGedanSelect = nullptr;

WgtGedanSelect::WgtGedanSelect(QWidget *parent)
    : kvrShadowDlg(parent)
{
    setObjectName(QStringLiteral("WgtGedanSelect"));
}

WgtGedanSelect::~WgtGedanSelect()
{
    // Clears the global only while it still names this instance, so another instance registered
    // there later is kept.
    if (g_pGedanSelect == this)
        g_pGedanSelect = nullptr;
}

bool WgtGedanSelect::addSongsToList(int row, const QStringList &songIds)
{
    // Rejects a stale row, for example row 3 when three lists (rows 0 to 2) are offered now. It
    // also rejects an empty wait list or no ids, and in each case sends nothing.
    if (row < 0 || row >= m_slGedanIds.size() || m_listSongs.isEmpty() || songIds.isEmpty())
        return false;
    const QString listId = m_slGedanIds.at(row);
    const FavEdits::Request request = FavEdits::addSongs(listId, songIds);
    std::unique_ptr<FavEdits::Pending> record;
    // The answer of a several-song add reads every waiting song from its record; a one-song
    // record would be read past its end.
    if (songIds.size() > 1) {
        record = FavEdits::songsEdit(listId, m_listSongs);
    } else {
        auto song = std::make_unique<FavEdits::SongEdit>(FavEdits::AddSong);
        song->song = m_listSongs.first();
        song->listId = listId;
        record = std::move(song);
    }
    qCDebug(lcLibrary) << "---s:" << request.url.toString();
    // Without the HTTP handler, the request and record built above are dropped and false tells the
    // caller nothing went out.
    if (!g_phttpHandler)
        return false;
    g_phttpHandler->startHttpRequest(request.url, request.type, FavEdits::carry(std::move(record)));
    return true;
}

void WgtGedanSelect::addSongsToNewList(const QString &idText, const QString &items)
{
    // The fields are set even when no opener is installed; in that case nothing else happens here.
    bChuangJianGeDan = true;
    SGeQuIdStr = idText;
    LoveStr = items;
    qCDebug(lcLibrary) << "------------------::SGeQuIdStr :" << idText;
    if (newListOpener())
        newListOpener()();
}

std::function<void()> &WgtGedanSelect::newListOpener()
{
    // A function-local static: one opener shared by all callers, empty until set, which
    // addSongsToNewList checks before calling it.
    static std::function<void()> opener;
    return opener;
}
