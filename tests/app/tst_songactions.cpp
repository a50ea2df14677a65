// What the user does with a song from anywhere in the player, through the real main window against
// the fake service's favourite lists: the play panel's love, download and share buttons, the
// favourite and download commands of the service's pages, and the play queue's favourite icon
// and "添加到" menu. The edits are checked at both ends: the request line the service got, its
// lists after it, and the pages after the answer.

#include "FakeFavSingers.h"
#include "FakeFavourites.h"
#include "HangBound.h"
#include "MainWindowHarness.h"
#include "MessageBoxWatcher.h"
#include "PlaybackTestSupport.h"
#include "app/miniWgt.h"
#include "device/GeDanSelectForm.h"
#include "library/WgtFavAllSong.h"
#include "library/WgtFavLists.h"
#include "library/WgtFavSinger.h"
#include "library/WgtGedanSelect.h"
#include "library/kvrInputWidget.h"
#include "online/AccountSettings.h"
#include "online/WgtShare.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/downloadWgt.h"
#include "playlists/kvrListView.h"
#include "services/core/FavSongInfo.h"
#include "services/core/Globals.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/playback/songplayHandler.h"
#include "services/seams/FolderSeam.h"
#include "shell/kvrLabelInfoHint.h"
#include "shell/kvrMessageBox.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

extern kvrLabelInfoHint *g_pInfoHint;

namespace {

const QString kMember = QStringLiteral("42");
const QDate kDay(2026, 12, 11);

FakeFavourites::Song fakeSong(int id, const QString &title, const QString &singer)
{
    return FakeFavourites::Song{QString::number(id), title,     singer, QString(),
                                QString(),           QString(), 30,     480000};
}

// The check value of a member's edits on a day, worked out here from its rule rather than taken
// from the code under test.
QString checkValue(const QString &member, const QDate &day)
{
    const QByteArray text = "morva" + member.toUtf8() + day.toString(QStringLiteral("yyyyMMdd")).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().left(6));
}

} // namespace

class tst_SongActions : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    FakeFavourites m_favourites;
    FakeFavSingers m_singers;
    TestPlayQueue m_queue;
    std::unique_ptr<ScopedSeam<PlayListSeam>> m_installedQueue;
    MessageBoxWatcher m_boxes;
    QList<QPoint> m_menusShown;
    QList<QUrl> m_opened;

    MainWindow *window() const { return m_h.window.get(); }
    WgtFavLists *lists() const { return m_h.child<WgtFavLists>("mainm_wFavLists"); }

    QList<FakeFavourites::List> serverLists() const
    {
        return {
            {kMember,
             QStringLiteral("我喜欢的歌曲"),
             QString(),
             {fakeSong(50001, QStringLiteral("晨光"), QStringLiteral("林晓雨"))}},
            {QStringLiteral("3001"),
             QStringLiteral("旅途"),
             QString(),
             {fakeSong(50004, QStringLiteral("远方的路"), QStringLiteral("周明远"))}},
            {QStringLiteral("3002"), QStringLiteral("安静的夜"), QString(), {}},
        };
    }

    QStringList serverIds(const QString &listId) const
    {
        QStringList ids;
        for (const FakeFavourites::List &list : m_favourites.lists(kMember)) {
            if (list.id == listId) {
                for (const FakeFavourites::Song &song : list.songs)
                    ids << song.mid;
            }
        }
        return ids;
    }

    QStringList pageIds(const QString &listId) const
    {
        QStringList ids;
        for (const _tag_favgroupinfo_ *group : lists()->groups()) {
            if (group->sId == listId) {
                for (const _tag_favsonginfo_ *song : group->songs)
                    ids << song->mid;
            }
        }
        return ids;
    }

    QList<FakeRequest> edits() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
            static const QStringList kinds{
                QStringLiteral("addsong"),     QStringLiteral("addsongs"),     QStringLiteral("delsong"),
                QStringLiteral("diy-addsong"), QStringLiteral("diy-addsongs"), QStringLiteral("diy-delsong"),
                QStringLiteral("diy-add"),     QStringLiteral("diy-del"),      QStringLiteral("diy-update")};
            if (request.path().endsWith(QStringLiteral("/do/apiHandler.ashx")) &&
                kinds.contains(request.query().queryItemValue(QStringLiteral("t"))))
                found << request;
        }
        return found;
    }

    void logIn()
    {
        g_sMemberId = kMember;
        g_sFavRevision = QStringLiteral("7");
        g_sUserAccount = QStringLiteral("demo");
        lists()->updateLoginState();
        window()->syncFavList();
        QVERIFY(QTest::qWaitFor([] { return g_pBtnSyncFav && g_pBtnSyncFav->isEnabled(); }, kHangMs));
        QTRY_COMPARE_WITH_TIMEOUT(lists()->groups().size(), 3, kHangMs);
    }

    // A song plays; the panel reads it as the network song `id` with these names.
    void playAsNetworkSong(quint32 id, const QString &title, const QString &artist)
    {
        if (!g_hStream.load()) {
            m_queue.playTheListSong(0);
            QTRY_VERIFY_WITH_TIMEOUT(g_hStream.load() != 0, kHangMs);
            QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
        }
        spis &song = g_pSongPlayHandler->m_curSong;
        song.nType = 2;
        song.id = id;
        song.title = title;
        song.artist = artist;
        song.albumName = QStringLiteral("专辑");
        song.duration = QStringLiteral("00:30");
    }

    void playAsLocalSong()
    {
        playAsNetworkSong(0, QStringLiteral("本地"), QString());
        g_pSongPlayHandler->m_curSong.nType = 3;
    }

    void stopPlaying()
    {
        if (g_pSongPlayHandler && g_hStream.load())
            g_pSongPlayHandler->stopPlay();
        QTRY_COMPARE_WITH_TIMEOUT(g_hStream.load(), 0u, kHangMs);
    }

    QString hint() const
    {
        return g_pInfoHint ? g_pInfoHint->toolTip() + g_pInfoHint->hintText() : QString();
    }

    // Closes the next modal window as soon as it is up and tells its object name.
    QString closeNextModal(const std::function<void()> &opener)
    {
        QString name;
        QTimer::singleShot(0, this, [&name] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), kHangMs);
            QWidget *modal = QApplication::activeModalWidget();
            name = modal->objectName();
            modal->close();
        });
        opener();
        return name;
    }

    int downloadRows() const { return g_pDownloadWgt ? g_pDownloadWgt->getRecordCount() : -1; }

    // The download page's action lock is over: the next download command is taken.
    void waitDownloadLock()
    {
        QTRY_VERIFY_WITH_TIMEOUT(g_pDownloadWgt && !g_pDownloadWgt->isBusy(), kHangMs);
    }

    // The link guard is over: the next page link is taken.
    void waitLinkGuard() { QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().urlClickForbidden(), kHangMs); }

private slots:
    void initTestCase()
    {
        qputenv("KVR_TIME_SCALE", "0.05");
        QVERIFY(m_h.prepare());
        g_accountToday() = [] { return kDay; };
        m_favourites.setLists(kMember, serverLists());
        m_favourites.install(&m_fake);
        m_singers.setCatalogue({{QStringLiteral("601"), QStringLiteral("林晓雨"), {}}});
        m_singers.install(&m_fake);
        const QString songs = m_h.dir.filePath(QStringLiteral("songs"));
        QVERIFY(QDir().mkpath(songs));
        const QString path = songs + QStringLiteral("/tone.mp3");
        QVERIFY(makeToneMp3(path, 60, 440));
        m_queue.addRow(localRow(path, QStringLiteral("音"), QStringLiteral("01:00")));
        QVERIFY(m_h.makeWindow());
        m_installedQueue = std::make_unique<ScopedSeam<PlayListSeam>>(&m_queue);
        WgtFavLists::menuRunner() = [this](QMenu *, const QPoint &at) { m_menusShown << at; };
        WgtShare::urlOpener() = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
    }

    void cleanupTestCase()
    {
        stopPlaying();
        m_installedQueue.reset();
        if (window())
            window()->freeMem();
        m_h.window.reset();
    }

    void init()
    {
        m_fake.clearFaults();
        m_favourites.setLists(kMember, serverLists());
        g_sMemberId.clear();
        window()->cleanFavAfterLogout();
        lists()->updateLoginState();
        m_fake.clearRequests();
        m_boxes.boxes.clear();
        m_menusShown.clear();
        m_opened.clear();
        // The guards an earlier test left: the download lock, the link guard, the busy guard.
        waitDownloadLock();
        waitLinkGuard();
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
    }

    // The love button while logged out, with nothing playing, with a local song, and adding and
    // removing a network song: the request lines, the service's default list, and the buttons.
    void loveButton()
    {
        QToolButton *love = m_h.child<QToolButton>("playmainm_btnLove");
        stopPlaying();
        const QString login = closeNextModal([love] { love->click(); });
        QCOMPARE(login, QStringLiteral("loginwgt"));
        QVERIFY(!love->isChecked());
        QVERIFY(edits().isEmpty());

        logIn();
        love->click();
        QVERIFY(!love->isChecked());
        QCOMPARE(hint(), QStringLiteral("亲, 这个按钮用于收藏\"当前正在播放的歌曲\"到默认歌单"));

        playAsLocalSong();
        love->click();
        QVERIFY(!love->isChecked());
        QCOMPARE(hint(), QStringLiteral("本地歌曲目前不能保存到默认歌单哈"));
        QVERIFY(edits().isEmpty());

        playAsNetworkSong(50009, QStringLiteral("新歌 & #1"), QStringLiteral("某人"));
        const QString revision = g_sFavRevision;
        love->click();
        QVERIFY(love->isChecked());
        QVERIFY(g_pMiniWgt->m_pbtnLove->isChecked());
        QCOMPARE(hint(), QStringLiteral("已收藏"));
        QTRY_COMPARE_WITH_TIMEOUT(serverIds(kMember),
                                  QStringList({QStringLiteral("50009"), QStringLiteral("50001")}), kHangMs);
        const FakeRequest add = edits().last();
        QCOMPARE(add.query().queryItemValue(QStringLiteral("t")), QStringLiteral("addsong"));
        QCOMPARE(add.query().queryItemValue(QStringLiteral("n")), kMember);
        QCOMPARE(add.query().queryItemValue(QStringLiteral("s")), QStringLiteral("50009"));
        QCOMPARE(add.query().queryItemValue(QStringLiteral("c")), checkValue(kMember, kDay));
        QCOMPARE(add.query().queryItemValue(QStringLiteral("r"), QUrl::FullyDecoded), revision);
        // The answer puts the song into the page's default list and so into the all-songs page.
        QTRY_VERIFY_WITH_TIMEOUT(pageIds(kMember).contains(QStringLiteral("50009")), kHangMs);
        // A local song starts after the loved one: neither heart stays filled.
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
        m_queue.playTheListSong(0);
        QVERIFY(!love->isChecked());
        QVERIFY(!g_pMiniWgt->m_pbtnLove->isChecked());
        playAsNetworkSong(50009, QStringLiteral("新歌 & #1"), QStringLiteral("某人"));
        love->setChecked(false);
        window()->setLoveBtnState(50009);
        QVERIFY(love->isChecked());

        love->click();
        QVERIFY(!love->isChecked());
        QVERIFY(!g_pMiniWgt->m_pbtnLove->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(serverIds(kMember), QStringList({QStringLiteral("50001")}), kHangMs);
        const FakeRequest del = edits().last();
        QCOMPARE(del.query().queryItemValue(QStringLiteral("t")), QStringLiteral("delsong"));
        QCOMPARE(del.query().queryItemValue(QStringLiteral("s")), QStringLiteral("50009"));
        QTRY_VERIFY_WITH_TIMEOUT(!pageIds(kMember).contains(QStringLiteral("50009")), kHangMs);
        window()->setLoveBtnState(50009);
        QVERIFY(!love->isChecked());
        QVERIFY(!g_pMiniWgt->m_pbtnLove->isChecked());
    }

    // The download button, the pages' download command and the hold-off between them: every
    // song reaches the download page once, a song already downloaded never again.
    void downloads()
    {
        stopPlaying();
        window()->downThePlayingSong();
        QTRY_VERIFY_WITH_TIMEOUT(m_boxes.boxes.join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("亲, 这个按钮用于下载\"当前正在播放的歌曲\"")),
                                 kHangMs);

        const int before = downloadRows();
        playAsNetworkSong(50011, QStringLiteral("下载一"), QStringLiteral("甲"));
        m_h.child<QToolButton>("playmainm_btnDown")->click();
        m_h.child<QToolButton>("playmainm_btnDown")->click(); // within the hold-off: nothing
        QCOMPARE(downloadRows(), before + 1);
        QCOMPARE(hint(), QStringLiteral("已开始下载,详见:本地歌曲 下载的歌曲"));

        // A song whose file is in the download folder.
        const QString folder = g_folderSeam()->getDownDir();
        QVERIFY(QDir().mkpath(folder));
        QFile done(folder + QStringLiteral("/乙 - 下载二.mp3"));
        QVERIFY(done.open(QIODevice::WriteOnly));
        done.close();
        waitDownloadLock();
        playAsNetworkSong(50012, QStringLiteral("下载二"), QStringLiteral("乙"));
        m_h.child<QToolButton>("playmainm_btnDown")->click();
        QCOMPARE(hint(), QStringLiteral("下载二 下载完毕"));
        QCOMPARE(downloadRows(), before + 1);

        // A page's command: the downloaded song passed over, the new ones queued, a title without
        // a singer kept whole.
        waitDownloadLock();
        waitLinkGuard();
        window()->dealWithWebLink(QUrl(QStringLiteral("http://site.example/ZiDingYiSHouCang/KEY=AllDown://"
                                                      "50012[]乙 - 下载二|50013[]丙 - 下载三|50014[]无名|")));
        QCOMPARE(downloadRows(), before + 3);
        QCOMPARE(hint(), QStringLiteral("已开始下载,详见:本地歌曲 下载的歌曲"));
        // Right after it (the link guard and the hold-off): dropped.
        window()->dealWithWebLink(
            QUrl(QStringLiteral("http://site.example/ZiDingYiSHouCang/KEY=Down://50015[]丁 - 下载五|")));
        QCOMPARE(downloadRows(), before + 3);

        // Saved under the name format the user chose ("title - singer"): found all the same.
        const int format = g_nDownNameFormat;
        const auto restore = qScopeGuard([format] { g_nDownNameFormat = format; });
        g_nDownNameFormat = 1;
        QFile titleFirst(folder + QStringLiteral("/下载六 - 戊.mp3"));
        QVERIFY(titleFirst.open(QIODevice::WriteOnly));
        titleFirst.close();
        waitDownloadLock();
        waitLinkGuard();
        playAsNetworkSong(50016, QStringLiteral("下载六"), QStringLiteral("戊"));
        m_h.child<QToolButton>("playmainm_btnDown")->click();
        QCOMPARE(hint(), QStringLiteral("下载六 下载完毕"));
        QCOMPARE(downloadRows(), before + 3);
    }

    // A page's favourite command opens the chooser on the member's lists; a click on a list adds
    // the command's songs there, at both ends.
    void webFavouriteCommandOffersTheLists()
    {
        stopPlaying();
        // Logged out: the login dialog, and the items kept for a list made later.
        const QString login = closeNextModal([this] {
            window()->dealWithWebLink(
                QUrl(QStringLiteral("http://site.example/ZiDingYiSHouCang/KEY=Love://50020[]甲 - 一|")));
        });
        QCOMPARE(login, QStringLiteral("loginwgt"));
        QCOMPARE(LoveStr, QStringLiteral("50020[]甲 - 一|"));

        logIn();
        waitLinkGuard();
        window()->dealWithWebLink(QUrl(QStringLiteral("http://site.example/ZiDingYiSHouCang/KEY=AllLove://"
                                                      "50020[]甲 - 一|50021[]乙 - 二|50020[]甲 - 一|")));
        GeDanSelectForm *chooser = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chooser = qApp->findChild<GeDanSelectForm *>()) ||
                                     [&] {
                                         for (QWidget *top : QApplication::topLevelWidgets()) {
                                             if ((chooser = qobject_cast<GeDanSelectForm *>(top)))
                                                 return true;
                                         }
                                         return false;
                                     }(),
                                 kHangMs);
        QCOMPARE(g_pGedanSelect->m_listSongs.size(), 3);
        QCOMPARE(g_pGedanSelect->m_slGedanNames,
                 QStringList(
                     {QStringLiteral("我喜欢的歌曲"), QStringLiteral("旅途"), QStringLiteral("安静的夜")}));
        QListView *view = chooser->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(view);
        QCOMPARE(view->model()->rowCount(), 3);
        QPointer<GeDanSelectForm> alive(chooser);
        emit view->clicked(view->model()->index(1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!alive, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            serverIds(QStringLiteral("3001")),
            QStringList({QStringLiteral("50004"), QStringLiteral("50020"), QStringLiteral("50021")}),
            kHangMs);
        const FakeRequest add = edits().last();
        QCOMPARE(add.query().queryItemValue(QStringLiteral("t")), QStringLiteral("diy-addsongs"));
        QCOMPARE(add.query().queryItemValue(QStringLiteral("d")), QStringLiteral("3001"));
        QCOMPARE(add.query().queryItemValue(QStringLiteral("q")), QStringLiteral("50020,50021"));
        QTRY_VERIFY_WITH_TIMEOUT(pageIds(QStringLiteral("3001")).contains(QStringLiteral("50021")), kHangMs);
    }

    // A page's favourite-singer command: the login first, then the singer at the service and on
    // the singers page. A link that names no singer (no ":" after the command) asks for the login
    // all the same, and once logged in does nothing.
    void webFavouriteSinger()
    {
        const QUrl link(QStringLiteral("http://site.example/ZiDingYiSHouCang/KEY=LoveSinger://601-林晓雨"));
        const QUrl bare(QStringLiteral("http://site.example/ZiDingYiSHouCang/KEY=LoveSinger"));
        const auto modalsOf = [this](const QUrl &url) {
            QStringList shown;
            QTimer closer;
            connect(&closer, &QTimer::timeout, this, [&shown] {
                if (QWidget *modal = QApplication::activeModalWidget()) {
                    shown << modal->objectName();
                    modal->close();
                }
            });
            closer.start(10);
            waitLinkGuard();
            window()->dealWithWebLink(url);
            return shown;
        };
        QCOMPARE(modalsOf(bare), QStringList({QStringLiteral("loginwgt")}));
        waitLinkGuard();
        const QString login = closeNextModal([&] { window()->dealWithWebLink(link); });
        QCOMPARE(login, QStringLiteral("loginwgt"));
        QVERIFY(m_singers.favourites(kMember).isEmpty());

        logIn();
        QCOMPARE(modalsOf(bare), QStringList());
        QCOMPARE(WgtFavSinger::addSingerRequestsInFlight(), 0);
        waitLinkGuard();
        window()->dealWithWebLink(link);
        QTRY_COMPARE_WITH_TIMEOUT(m_singers.favourites(kMember), QStringList({QStringLiteral("601")}),
                                  kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(hint(), QStringLiteral("收藏成功"), kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_h.child<WgtFavSinger>("mainm_wFavSinger")->singerCount(), 1, kHangMs);
        m_singers.setFavourites(kMember, {});
    }

    // The play queue's favourite icon opens the favourite-list menu for its row; the "添加到"
    // menu adds the selected rows to a list, or to a new list once the service has made it.
    void queueFavourites()
    {
        logIn();
        WgtPlaylistAll *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        queue->addSongstoList({QStringLiteral("50031[]己-三十一[]"), QStringLiteral("50030[]戊-三十[]专辑")},
                              false, true, 0);
        QTRY_COMPARE_WITH_TIMEOUT(queue->listView()->model()->rowCount(), 2, kHangMs);
        window()->showThePlaylistWgt(0);
        QApplication::processEvents();

        // The favourite icon of row 0.
        QModelIndex first;
        for (int r = 0; r < queue->model()->rowCount(); ++r) {
            const _tag_playlistsonginfo_ *info = g_songInfo(queue->model()->index(r, 0));
            if (info && info->id == QStringLiteral("50030"))
                first = queue->model()->index(r, 0);
        }
        QVERIFY(first.isValid());
        const QRect row = queue->listView()->visualRect(first);
        QCursor::setPos(queue->listView()->viewport()->mapToGlobal(row.topLeft() + QPoint(350, 14)));
        QTRY_VERIFY_WITH_TIMEOUT(
            queue->listView()->viewport()->mapFromGlobal(QCursor::pos()).x() > row.left() + 340, kHangMs);
        emit queue->listView()->clicked(first);
        QCOMPARE(m_menusShown.size(), 1);
        QCOMPARE(g_songRecordEdit.mid, QStringLiteral("50030"));
        QCOMPARE(g_songRecordEdit.mname, QStringLiteral("三十"));
        QCOMPARE(g_songRecordEdit.gsname, QStringLiteral("戊"));
        // The menu's second list.
        QList<QAction *> entries = g_pFavListMenu->actions();
        QVERIFY(entries.size() >= 2);
        entries.at(1)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(serverIds(QStringLiteral("3001")).contains(QStringLiteral("50030")),
                                 kHangMs);

        // Both rows to the default list: one request for both.
        queue->listView()->selectAll();
        queue->prepareContextMenu();
        const QList<QAction *> addTo = queue->geDanActions();
        QCOMPARE(addTo.size(), 4);
        m_fake.clearRequests();
        addTo.at(0)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(serverIds(kMember).contains(QStringLiteral("50031")), kHangMs);
        QCOMPARE(edits().size(), 1);
        QCOMPARE(edits().last().query().queryItemValue(QStringLiteral("t")), QStringLiteral("addsongs"));
        QCOMPARE(edits().last().query().queryItemValue(QStringLiteral("s")), QStringLiteral("50030,50031"));

        // Two rows of one song are two songs: the several-song add, naming the song once, and the
        // list holds it once.
        queue->addSongstoList({QStringLiteral("50030[]戊-三十[]专辑")}, false, true, 0);
        QTRY_COMPARE_WITH_TIMEOUT(queue->model()->rowCount(), 3, kHangMs);
        QItemSelectionModel *selection = queue->listView()->selectionModel();
        selection->clearSelection();
        for (int r = 0; r < queue->model()->rowCount(); ++r) {
            if (g_songInfo(queue->model()->index(r, 0))->id == QStringLiteral("50030"))
                selection->select(queue->model()->index(r, 0), QItemSelectionModel::Select);
        }
        QCOMPARE(selection->selectedIndexes().size(), 2);
        queue->prepareContextMenu();
        m_fake.clearRequests();
        queue->geDanActions().at(2)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(pageIds(QStringLiteral("3002")), QStringList({QStringLiteral("50030")}),
                                  kHangMs);
        QCOMPARE(edits().size(), 1);
        QCOMPARE(edits().last().query().queryItemValue(QStringLiteral("t")), QStringLiteral("diy-addsongs"));
        QCOMPARE(edits().last().query().queryItemValue(QStringLiteral("q")), QStringLiteral("50030"));
        QCOMPARE(serverIds(QStringLiteral("3002")), QStringList({QStringLiteral("50030")}));

        // To a new list, all three rows: the name dialog, the list, then the songs in it.
        queue->listView()->selectAll();
        WgtFavLists::dialogRunner() = [](QDialog *dialog) {
            auto *input = qobject_cast<kvrInputWidget *>(dialog);
            if (!input)
                return int(QDialog::Rejected);
            input->lineEdit()->setText(QStringLiteral("新 & 列表"));
            QMetaObject::invokeMethod(input, "saveContent");
            return input->result();
        };
        queue->prepareContextMenu();
        queue->geDanActions().last()->trigger();
        WgtFavLists::dialogRunner() = [](QDialog *dialog) { return dialog->exec(); };
        QString newId;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const FakeFavourites::List &list : m_favourites.lists(kMember)) {
                    if (list.title == QStringLiteral("新 & 列表"))
                        newId = list.id;
                }
                return !newId.isEmpty() && serverIds(newId).size() == 2;
            }(),
            kHangMs);
        QCOMPARE(serverIds(newId), QStringList({QStringLiteral("50030"), QStringLiteral("50031")}));
        // The song of two rows went to the new list once, there and on the page.
        QTRY_COMPARE_WITH_TIMEOUT(pageIds(newId).size(), 2, kHangMs);
        QVERIFY(!bChuangJianGeDan);
    }

    // The queue's "添加到" entries name their lists by id: a sync that drops 旅途 while the menu is
    // open moves 安静的夜 up a place; 旅途's entry then adds nowhere, 安静的夜's still to 安静的夜.
    void queueAddToEntriesOutliveASync()
    {
        logIn();
        WgtPlaylistAll *queue = m_h.child<WgtPlaylistAll>("maing_wPlayList");
        queue->addSongstoList({QStringLiteral("50032[]己-三十二[]")}, false, true, 0);
        QTRY_VERIFY_WITH_TIMEOUT(queue->model()->rowCount() > 0, kHangMs);
        queue->listView()->selectionModel()->clear();
        for (int r = 0; r < queue->model()->rowCount(); ++r) {
            if (g_songInfo(queue->model()->index(r, 0))->id == QStringLiteral("50032"))
                queue->listView()->selectionModel()->select(queue->model()->index(r, 0),
                                                            QItemSelectionModel::Select);
        }
        queue->prepareContextMenu();
        const QList<QAction *> entries = queue->geDanActions();
        QStringList texts;
        for (const QAction *entry : entries)
            texts << entry->text();
        QCOMPARE(texts, QStringList({"我喜欢的歌曲", "旅途", "安静的夜", "添加到新歌单"}));

        QList<FakeFavourites::List> without = serverLists();
        without.removeAt(1);
        m_favourites.setLists(kMember, without);
        window()->syncFavList();
        QTRY_COMPARE_WITH_TIMEOUT(lists()->groups().size(), 2, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(g_pBtnSyncFav && g_pBtnSyncFav->isEnabled(), kHangMs);
        m_fake.clearRequests();

        entries.at(1)->trigger();
        // A request would leave at once; a short look for none.
        QTest::qWait(100);
        QCOMPARE(edits().size(), 0);
        entries.at(2)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(serverIds(QStringLiteral("3002")), QStringList({QStringLiteral("50032")}),
                                  kHangMs);
        QCOMPARE(edits().size(), 1);
    }

    // Share: refused without a network song; the chosen service's page with the user's text, all
    // values encoded, through the desktop's URL handler.
    void share()
    {
        stopPlaying();
        window()->shareThePlayingSong();
        QTRY_VERIFY_WITH_TIMEOUT(m_boxes.boxes.join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("亲, 这个按钮用于分享\"当前正在播放的歌曲\"")),
                                 kHangMs);
        playAsLocalSong();
        window()->shareThePlayingSong();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_boxes.boxes.join(QLatin1Char('\n')).contains(QStringLiteral("本地歌曲目前不能分享哈")),
            kHangMs);

        playAsNetworkSong(50040, QStringLiteral("A&B #1"), QStringLiteral("歌手"));
        QTimer::singleShot(0, this, [this] {
            QTRY_VERIFY_WITH_TIMEOUT(window()->shareDialog() && window()->shareDialog()->isVisible(),
                                     kHangMs);
            WgtShare *dialog = window()->shareDialog();
            auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("WgtShare_pLText"));
            QVERIFY(text->toPlainText().contains(QStringLiteral("《A&B #1》")));
            text->setPlainText(QStringLiteral("听 & 分享 #好歌 100%"));
            dialog->findChild<QAbstractButton *>(QStringLiteral("WgtShare_ptbShare"))->click();
        });
        window()->shareThePlayingSong();
        QCOMPARE(m_opened.size(), 1);
        const QUrl opened = m_opened.first();
        QCOMPARE(opened.path(), QStringLiteral("/cgi-bin/qzshare/cgi_qzshare_onekey"));
        const QUrlQuery query(opened);
        QCOMPARE(query.queryItemValue(QStringLiteral("desc"), QUrl::FullyDecoded),
                 QStringLiteral("听 & 分享 #好歌 100%"));
        QVERIFY(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded)
                    .endsWith(QStringLiteral("/play/50040.htm")));
        QVERIFY(!opened.toEncoded().contains("& "));
        stopPlaying();
    }
};

QTEST_MAIN(tst_SongActions)
#include "tst_songactions.moc"
