#pragma once

// The favourite lists page on its own against the fake web service and the lists it keeps for a
// member, wired as the main window wires it: the web client hands the list answers and the edit
// answers to the page, a re-sync (the seam's syncFavList) asks for the lists again, and a purge after
// confirmed removals runs the page's refresh. The hints and boxes the page shows are recorded by the seam,
// the songs it hands to the all-songs page by the fixture, and the list-name dialog answers as a test tells
// it.
//
//     FavListsFixture f;
//     QVERIFY(f.start());
//     f.favourites.setLists("42", {...});
//     f.logIn("42");
//     QVERIFY(f.waitForBuild());
//
// One fixture per suite (the fake service is slow to start); init() of a suite resets the lists
// with setLists and logs in again.

#include "FakeFavourites.h"
#include "FakeServiceHosts.h"
#include "LibraryPages.h"

#include "library/WgtFavLists.h"
#include "library/WgtGedanSelect.h"
#include "library/kvrInputWidget.h"
#include "playlists/RowRecord.h"
#include "playlists/kvrListView.h"
#include "services/client/ServiceClient.h"
#include "services/core/FavSongInfo.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class FavListsSeam : public RecordingSeam
{
public:
    std::function<void()> onSync;
    std::function<void()> onClean;

    void syncFavList() override
    {
        RecordingSeam::syncFavList();
        if (onSync)
            onSync();
    }
    void cleanFavAfterLogout() override
    {
        RecordingSeam::cleanFavAfterLogout();
        if (onClean)
            onClean();
    }
    void enableSyncFavButton() override
    {
        RecordingSeam::enableSyncFavButton();
        if (g_pBtnSyncFav)
            g_pBtnSyncFav->setEnabled(true);
    }

    QStringList hints() const
    {
        QStringList texts;
        for (const QString &call : calls) {
            if (call.startsWith(QLatin1String("hint:")))
                texts << call.mid(5);
        }
        return texts;
    }
    int syncs() const { return int(calls.count(QStringLiteral("syncFavList"))); }
};

struct FavListsFixture
{
    FakeWebService fake;
    FakeFavourites favourites;
    std::unique_ptr<httpRequestHandler> client;
    std::unique_ptr<GlobalMainWgtUIRelated> relations;
    TestWindowActions actions;
    FavListsSeam seam;
    std::unique_ptr<WgtGedanSelect> chooser;
    std::unique_ptr<WgtFavLists> page;
    // The ids of every hand-over to the all-songs page, in order.
    QList<QStringList> handedOver;
    // Purges after confirmed removals.
    int purges = 0;
    // What the list-name dialog saw the last time it ran: its title, text and existing names.
    QString dialogTitle;
    QString dialogText;
    QStringList dialogNames;

    bool start()
    {
        if (!fake.start())
            return false;
        useFakeService(fake);
        favourites.install(&fake);
        client = std::make_unique<ServiceClient>();
        g_phttpHandler = client.get();
        relations = std::make_unique<GlobalMainWgtUIRelated>();
        relations->setMainWindowActions(&actions);
        g_pUIRelated = relations.get();
        g_setMainWindowSeam(&seam);
        chooser = std::make_unique<WgtGedanSelect>();
        g_pGedanSelect = chooser.get();
        page = std::make_unique<WgtFavLists>();
        if (!realMenuRunner)
            realMenuRunner = WgtFavLists::menuRunner();
        quietMenus();

        WgtFavLists *lists = page.get();
        const auto stillWanted = [lists](const HttpAnswer &a) {
            return lists->isCurrentAnswer(a.nType, a.uUserData);
        };
        const auto failed = [lists](const HttpAnswer &) { lists->syncFailed(); };
        client->setRoute(
            HTTPREQUEST_TYPE_FAVLIST, lists,
            [lists](const HttpAnswer &a) {
                if (!g_sMemberId.isEmpty())
                    lists->dealwithFavListResponse(a.text, a.uUserData);
            },
            failed, stillWanted);
        client->setRoute(
            HTTPREQUEST_TYPE_FAVLIST_DETAIL, lists,
            [lists](const HttpAnswer &a) {
                if (!g_sMemberId.isEmpty())
                    lists->dealwithFavListDetailResponse(a.data, a.uUserData);
            },
            failed, stillWanted);
        QObject::connect(client.get(), &httpRequestHandler::favResponseSuccessed, lists,
                         &WgtFavLists::dealwithFavOp);
        QObject::connect(client.get(), &httpRequestHandler::favResponseFailed, lists,
                         &WgtFavLists::dealwithFavOpErr);
        QObject::connect(lists, &WgtFavLists::favSongsReady, lists, [this] {
            QStringList ids;
            for (const _tag_favsonginfo_ *song : std::as_const(g_listFavSongs))
                ids << song->mid;
            handedOver << ids;
        });
        QObject::connect(lists, &WgtFavLists::favSongsRemoved, lists, [this] {
            ++purges;
            page->deleteSongsfromList();
        });
        seam.onSync = [this] { sync(); };
        seam.onClean = [this] { page->cleanAfterLogout(); };
        page->resize(900, 500);
        return true;
    }

    ~FavListsFixture()
    {
        g_setMainWindowSeam(nullptr);
        page.reset();
        if (g_pGedanSelect == chooser.get())
            g_pGedanSelect = nullptr;
        chooser.reset();
        if (g_pUIRelated == relations.get())
            g_pUIRelated = nullptr;
        if (g_phttpHandler == client.get())
            g_phttpHandler = nullptr;
        client.reset();
        WgtFavLists::dialogRunner() = [](QDialog *dialog) { return dialog->exec(); };
        if (realMenuRunner)
            WgtFavLists::menuRunner() = realMenuRunner;
    }

    // The page's menus open and close at once, so that nothing blocks; or they run their own
    // loops as they do for a user.
    void quietMenus()
    {
        WgtFavLists::menuRunner() = [](QMenu *, const QPoint &) {};
    }
    void realMenus() { WgtFavLists::menuRunner() = realMenuRunner; }
    std::function<void(QMenu *, const QPoint &)> realMenuRunner;

    // What the main window's sync does: the button off, a new sync begun (the lists shown stay
    // until its build), the lists asked for.
    void sync()
    {
        if (g_sMemberId.isEmpty())
            return;
        if (g_pBtnSyncFav)
            g_pBtnSyncFav->setEnabled(false);
        page->beginSync();
        client->startHttpRequest(ServiceUrl(g_endpoints().favLists).value(g_sMemberId).toUrl(),
                                 HTTPREQUEST_TYPE_FAVLIST, page->syncTag());
    }

    void logIn(const QString &member)
    {
        g_sMemberId = member;
        page->updateLoginState();
        sync();
    }

    void logOut()
    {
        g_sMemberId.clear();
        g_sFavRevision.clear();
        page->updateLoginState();
        page->cleanAfterLogout();
    }

    bool waitForBuild(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([] { return g_pBtnSyncFav && g_pBtnSyncFav->isEnabled(); }, timeoutMs);
    }

    // The list-name dialog takes this name and confirms it (an empty optional: it is cancelled).
    void answerNameDialog(const std::optional<QString> &name)
    {
        WgtFavLists::dialogRunner() = [this, name](QDialog *dialog) {
            auto *input = qobject_cast<kvrInputWidget *>(dialog);
            if (!input)
                return int(QDialog::Rejected);
            dialogTitle = input->titleLabel()->text();
            dialogText = input->lineEdit()->text();
            dialogNames = input->m_slExistingNames;
            if (!name)
                return int(QDialog::Rejected);
            input->lineEdit()->setText(*name);
            QMetaObject::invokeMethod(input, "saveContent");
            return input->result();
        };
    }

    // The lists as the page holds them, "name:id,id" per list in row order (songs marked deleted
    // left out), and the same of the service.
    QStringList pageLists() const
    {
        QStringList out;
        for (const _tag_favgroupinfo_ *group : page->groups()) {
            QStringList ids;
            for (const _tag_favsonginfo_ *song : group->songs) {
                if (!song->bDeleted)
                    ids << song->mid;
            }
            out << group->sName + QLatin1Char(':') + ids.join(QLatin1Char(','));
        }
        return out;
    }
    QStringList serviceLists(const QString &member) const
    {
        // The default list first, as the page shows it.
        QStringList out;
        for (const FakeFavourites::List &list : favourites.lists(member)) {
            QStringList ids;
            for (const FakeFavourites::Song &song : list.songs)
                ids << song.mid;
            const QString text = list.title + QLatin1Char(':') + ids.join(QLatin1Char(','));
            if (list.id.contains(member))
                out.prepend(text);
            else
                out << text;
        }
        return out;
    }
    // The song ids of the shown list's rows, top to bottom.
    QStringList shownSongs() const
    {
        QStringList ids;
        for (int row = 0; row < page->songsModel()->rowCount(); ++row) {
            if (const auto *song = g_rowRecord<_tag_favsonginfo_>(page->songsModel()->index(row, 0)))
                ids << song->mid;
        }
        return ids;
    }

    // Shows the list of a row as a click on it does.
    void showList(int row)
    {
        const QModelIndex index = page->listsModel()->index(row, 0);
        page->listsView()->setCurrentIndex(index);
        page->showTheGedan(index);
    }
    // Selects song rows of the shown list, in this order.
    void selectSongs(const QList<int> &rows)
    {
        QItemSelectionModel *selection = page->songView()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(page->songsModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // An entry of a menu by its text.
    static QAction *entry(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
};
