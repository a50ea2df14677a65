#pragma once

#include "library/FavListReader.h"
#include "library/FavSongPane.h"
#include "services/core/FavGroupInfo.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QRect>

#include <optional>

class Delegate4ListView2;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QStandardItemModel;
class WgtFavLists;
class kvrListView;

// A singer a web page asked to add to the favourites (request type 30): the pending record of
// that request, made by addFavSinger and freed when its answer or failure comes.
struct _tag_favlistopinfo_
{
    QString sName;
    QString sId;
    bool bBoxes = true; // a refusal of the service is shown in a box
};

// The singers the user follows on the web service: on the left the singers (sorted by name), on
// the right the chosen singer's songs. The page fetches the list at every sync (a good answer
// replaces the singers shown; a failed request, or an answer that is not the singers, leaves the
// page empty until the next sync, and touches neither the song lists nor their sync: the two
// answers of a sync stand apart) and each singer's songs the first time the singer is chosen,
// and keeps them until the next clean-up.
//
// Answers may overlap: the list of singers carries the sync generation it was asked for, and an
// answer of an older one is dropped; a singer already listed is never listed twice. A singer's
// songs are asked for at most once at a time, under a token that names the singer by its id
// text (ids need not be numbers); the answer is decoded and read on a worker (FavListReader) and
// taken only while that singer is shown, and it replaces the singer's songs, never adds to them.
// The singers' songs count in the budget of nodes of the sync running when they come, with its
// lists' (WgtFavLists::syncBudget): songs that find too few nodes left are not shown, and fail
// that sync as a whole while its lists are still on their way.
//
// Ownership: the page owns the singer records and their song records; cleanAfterLogout frees
// them. The pending records of add-singer requests are held apart until their answers come.
// GUI thread only.
class WgtFavSinger : public QFrame
{
    Q_OBJECT
public:
    explicit WgtFavSinger(QWidget *parent = nullptr);
    ~WgtFavSinger() override;

    // The favourite lists page, whose lists the "添加到" entries offer.
    void setFavLists(WgtFavLists *lists) { m_pFavLists = lists; }

    // Asks for the singer list of the sync with this generation (WgtFavLists::syncTag); only the
    // latest generation's answer is taken.
    void requestFavSingers(quintptr uSyncTag = 0);
    void cleanAfterLogout();
    int singerCount() const;

    // Asks the service to add a singer to the member's favourites (request type 30, the web
    // pages' follow-this-singer command); the answer appends the singer here. False, and nothing
    // sent, while nobody is logged in. Without bBoxes (a page's word that no click of the user
    // backs) a refusal is shown in no box: the singer already kept, or not kept.
    bool addFavSinger(const QString &sSingerId, const QString &sSingerName, bool bBoxes = true);
    // Add-singer requests whose answers have not come yet.
    static int addSingerRequestsInFlight();

    // One singer of the list answer, in answer order; singers without id or name are left out.
    struct SingerEntry
    {
        QString sId;
        QString sName;
    };
    // ok is false when the text is not a document.
    static QList<SingerEntry> parseSingers(const QString &xml, bool *ok = nullptr);

    QString currentSingerId() const { return m_sCurSingerId; }
    QList<_tag_favgroupinfo_ *> singers() const;
    QListView *singerView() const { return m_lvLists; }
    kvrListView *songView() const { return m_pane.view; }
    QStandardItemModel *singerModel() const { return m_pModelLists; }
    QStandardItemModel *songModel() const { return m_pModelSongs; }
    QLabel *nameLabel() const { return m_pane.name; }
    QLabel *songCountLabel() const { return m_pane.count; }
    QMenu *singerMenu() const { return m_pMenuLists; }
    QMenu *songMenu() const { return m_pMenuSongs; }
    QMenu *addToMenu() const { return m_pMenuAddTo; }
    QList<QAction *> addToActions() const { return m_listAcAddTo; }
    QRect playButtonRect() const { return m_rcPlayBtn; }
    // Singer songs requests sent and not answered and read yet.
    int pendingSongRequests() const { return int(m_hashPendingSongs.size()); }

public slots:
    // body: a singer's songs as they came (the client leaves s empty for them).
    void slotFavSinger(const QString &s, int nType, quintptr uUserData, const QByteArray &body = {});

private slots:
    void listItemClicked(const QModelIndex &index);
    void playContextMenu(const QPoint &pos);
    void showTheSongList(const QModelIndex &index);
    void onAcNewHover();
    void onAcCommonHover();
    void onMenuAcClicked();
    void playTheSong(const QModelIndex &index);
    void playList();
    void playList(const QModelIndex &index);
    void playListSongs();
    void downTheSongs();
    void downList();
    void onAcLiuLanBenDiWenJian();
    void onLeftListViewMenu(const QPoint &pos);
    void onAcQuXiaoShouCang();
    void onAcTongBuSuoYouGeShou();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createContextMenu();
    void requestTheFavSinger(const QString &sSingerId);
    void loadFavSingers(const QString &answer, quintptr uUserData);
    void loadTheFavSinger(const QByteArray &body, quintptr uUserData);
    void takeSingerSongs(FavListReader::Read &read, quintptr uUserData);
    // The shown singer whose songs request the token stands for; null when the songs are not
    // wanted any more (then the request is forgotten). finished: the request is over either way.
    _tag_favgroupinfo_ *shownSingerOf(quintptr token, bool finished);
    void addFavSingerAnswered(const QString &answer, quintptr uUserData);
    void showSongs(const _tag_favgroupinfo_ *singer);
    _tag_favgroupinfo_ *singerById(const QString &sId) const;
    _tag_favgroupinfo_ *selectedSinger() const;
    // The singer a singer action acts on: while the singers' menu is open, the one it was opened
    // for (nullptr once it has gone), else outside. A sync under the open menu rebuilds the rows
    // and makes the first singer current, so the menu's singer is kept by its id.
    _tag_favgroupinfo_ *singerInHand(_tag_favgroupinfo_ *outside) const;
    QList<_tag_favsonginfo_ *> selectedSongs() const;
    void fetchPicture(_tag_favgroupinfo_ *singer);

    WgtFavLists *m_pFavLists = nullptr;
    QStandardItemModel *m_pModelLists = nullptr;
    QStandardItemModel *m_pModelSongs = nullptr;
    QString m_sCurSingerId;
    // While the singers' menu is open: the id of the singer it was opened for ("" for none).
    std::optional<QString> m_menuSingerId;
    quintptr m_uSyncTag = 0;
    // Request token -> singer id of the songs requests on their way.
    QHash<quintptr, QString> m_hashPendingSongs;
    quintptr m_uLastToken = 0;
    // Reads a singer's songs into records and frees the records let go of.
    FavListReader m_reader;

    QListView *m_lvLists = nullptr;
    Delegate4ListView2 *m_pListsDelegate = nullptr;
    FavSongPane m_pane; // the song side: header row, view and row delegate
    QMenu *m_pMenuLists = nullptr;
    QMenu *m_pMenuSongs = nullptr;
    QMenu *m_pMenuAddTo = nullptr;
    QList<QAction *> m_listAcAddTo;
    QRect m_rcPlayBtn{QPoint(190, 7), QPoint(205, 22)};
};
