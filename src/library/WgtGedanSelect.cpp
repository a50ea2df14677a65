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
    if (g_pGedanSelect == this)
        g_pGedanSelect = nullptr;
}

bool WgtGedanSelect::addSongsToList(int row, const QString &idText)
{
    if (row < 0 || row >= m_slGedanIds.size() || m_listSongs.isEmpty() || idText.isEmpty())
        return false;
    const QString listId = m_slGedanIds.at(row);
    const QStringList ids = idText.split(QLatin1Char(','));
    const FavEdits::Request request = FavEdits::addSongs(listId, ids);
    std::unique_ptr<FavEdits::Pending> record;
    // The answer of a several-song add reads every waiting song from its record; a one-song
    // record would be read past its end.
    if (ids.size() > 1) {
        // The request names each id once, so the list gains each song once.
        auto songs = std::make_unique<FavEdits::SongsEdit>();
        QStringList seen;
        for (const _tag_favsonginfo_ &song : std::as_const(m_listSongs)) {
            if (!seen.contains(song.mid)) {
                seen << song.mid;
                songs->songs << song;
            }
        }
        songs->targetId = listId;
        record = std::move(songs);
    } else {
        auto song = std::make_unique<FavEdits::SongEdit>(FavEdits::AddSong);
        song->song = m_listSongs.first();
        song->listId = listId;
        record = std::move(song);
    }
    qCDebug(lcLibrary) << "---s:" << request.url.toString();
    if (!g_phttpHandler)
        return false;
    g_phttpHandler->startHttpRequest(request.url, request.type, FavEdits::carry(std::move(record)));
    return true;
}

void WgtGedanSelect::addSongsToNewList(const QString &idText, const QString &items)
{
    bChuangJianGeDan = true;
    SGeQuIdStr = idText;
    LoveStr = items;
    qCDebug(lcLibrary) << "------------------::SGeQuIdStr :" << idText;
    if (newListOpener())
        newListOpener()();
}

std::function<void()> &WgtGedanSelect::newListOpener()
{
    static std::function<void()> opener;
    return opener;
}
