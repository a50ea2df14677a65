// The favourite synchronisation: the sync timer, the two requests that fetch the user's song
// lists and the hand-over of their answers to the favourite lists page.

#include "app/AppLog.h"
#include "app/MainWindow.h"
#include "library/FavEdits.h"
#include "library/WgtFavAllSong.h"
#include "library/WgtFavLists.h"
#include "library/WgtFavSinger.h"
#include "library/WgtGedanSelect.h"
#include "online/AccountSettings.h"
#include "playlists/WgtPlaylistAll.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"
#include "shell/CusEvent.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

void MainWindow::setupFavourites()
{
    m_pTimerSyncFav->setInterval(kSyncFavIntervalMs);
    connect(m_pTimerSyncFav, &QTimer::timeout, this, &MainWindow::syncFavList);
    if (m_pFavLists) {
        connect(m_pFavLists, &WgtFavLists::favSongsReady, this, &MainWindow::refreshFavAllSong);
        if (m_pFavAllSong)
            connect(m_pFavLists, &WgtFavLists::favSongsLeaving, m_pFavAllSong, &WgtFavAllSong::clearAll);
        m_pFavLists->updateLoginState();
    }
    setupFavouriteEdits();
    if (m_pFavSinger)
        m_pFavSinger->setFavLists(m_pFavLists);
    if (m_pFavAllSong)
        m_pFavAllSong->setFavLists(m_pFavLists);
    if (!g_phttpHandler)
        return;
    // A failed request of a sync that has already ended (an earlier failure of it, or a newer
    // sync) is no news: the client then does not tell the user again.
    const auto stillWanted = [this](const HttpAnswer &a) {
        return m_pFavLists && m_pFavLists->isCurrentAnswer(a.nType, a.uUserData);
    };
    const auto failed = [this](const HttpAnswer &) {
        if (m_pFavLists)
            m_pFavLists->syncFailed();
    };
    g_phttpHandler->setRoute(
        HTTPREQUEST_TYPE_FAVLIST, this,
        [this](const HttpAnswer &a) { dealwithFavListResponse(a.text, a.uUserData); }, failed, stillWanted);
    g_phttpHandler->setRoute(
        HTTPREQUEST_TYPE_FAVLIST_DETAIL, this,
        [this](const HttpAnswer &a) { dealwithFavListDetailResponse(a.data, a.uUserData); }, failed,
        stillWanted);
}

void MainWindow::syncFavList()
{
    g_guarded("void __thiscall MainWindow::syncFavList(void)", [&] {
        if (g_sMemberId.isEmpty())
            return;
        if (g_pBtnSyncFav)
            g_pBtnSyncFav->setEnabled(false);
        // The pages keep what they show until good answers replace it: a sync that fails must
        // not take the user's lists (nor the hearts that the all-songs page answers for).
        if (m_pFavLists)
            m_pFavLists->beginSync();
        requestFavLists();
        // The singers' answer carries the same sync generation as the lists'.
        if (m_pFavSinger)
            m_pFavSinger->requestFavSingers(m_pFavLists ? m_pFavLists->syncTag() : 0);
    });
}

void MainWindow::requestFavLists()
{
    if (!g_phttpHandler || g_sMemberId.isEmpty())
        return;
    const QUrl url = ServiceUrl(g_endpoints().favLists).value(g_sMemberId).toUrl();
    g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_FAVLIST, m_pFavLists ? m_pFavLists->syncTag() : 0);
}

void MainWindow::cleanFavAfterLogout()
{
    g_guarded("void __thiscall MainWindow::cleanFavAfterLogout(void)", [&] {
        // The lists page frees the song records; the all-songs page only points at them and is
        // emptied right after, before anything repaints.
        if (m_pFavLists)
            m_pFavLists->cleanAfterLogout();
        if (m_pFavAllSong)
            m_pFavAllSong->clearAll();
        if (m_pFavSinger)
            m_pFavSinger->cleanAfterLogout();
    });
}

void MainWindow::enableSyncFavButton()
{
    if (g_pBtnSyncFav)
        g_pBtnSyncFav->setEnabled(true);
}

void MainWindow::syncFavAct()
{
    if (m_pSearchEdit)
        QCoreApplication::postEvent(m_pSearchEdit, new CusEvent(CusEvent::SyncFavAct));
}

void MainWindow::postFavSyncEvent()
{
    if (m_pSearchEdit)
        QCoreApplication::postEvent(m_pSearchEdit, new CusEvent(CusEvent::PostFavSync));
}

void MainWindow::dealwithFavListResponse(const QString &s, quintptr uUserData)
{
    g_guarded("void __thiscall MainWindow::dealwithFavListResponse(class QString,unsigned int)", [&] {
        if (g_sMemberId.isEmpty() || !m_pFavLists)
            return;
        m_pFavLists->dealwithFavListResponse(s, uUserData);
    });
}

void MainWindow::dealwithFavListDetailResponse(const QByteArray &body, quintptr uUserData)
{
    g_guarded("void __thiscall MainWindow::dealwithFavListDetailResponse(class QString,unsigned int)", [&] {
        if (g_sMemberId.isEmpty() || !m_pFavLists)
            return;
        m_pFavLists->dealwithFavListDetailResponse(body, uUserData);
    });
}

void MainWindow::refreshFavAllSong()
{
    if (m_pFavAllSong)
        m_pFavAllSong->addSongstoAllsong();
}

// ---- Favourite edits ----

void MainWindow::setupFavouriteEdits()
{
    // One day for every check value: the login's clock, which tests fix.
    FavEdits::today() = [] { return g_accountToday()(); };
    WgtPlaylistAll::favouriteLists() = [this] {
        QList<WgtPlaylistAll::FavouriteList> lists;
        if (m_pFavLists) {
            for (const _tag_favgroupinfo_ *group : m_pFavLists->groups())
                lists.append({group->sName, group->sId});
        }
        return lists;
    };
    WgtGedanSelect::newListOpener() = [this] {
        if (m_pFavLists)
            m_pFavLists->newList();
    };
    if (m_pFavLists)
        connect(m_pFavLists, &WgtFavLists::favSongsRemoved, this, &MainWindow::refreshFavSinger);
}

void MainWindow::refreshFavSinger()
{
    g_guarded("void __thiscall MainWindow::refreshFavSinger(void)", [&] {
        // The lists page keeps the removed records alive until its next clean-up, so a page that
        // has not dropped their rows yet still points at valid records.
        if (m_pFavAllSong)
            m_pFavAllSong->removeDeletedSongs();
        if (m_pFavLists)
            m_pFavLists->deleteSongsfromList();
    });
}
