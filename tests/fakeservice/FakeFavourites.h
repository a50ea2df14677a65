#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <memory>

class FakeWebService;

// The favourite song lists the fake service keeps for its members, and the two answers of the
// song-list endpoint on the account host that read them:
//
//   /api/<service host>/gdlist.asp?t=diy-all&n=<member>            the member's lists
//   /api/<service host>/gdlist.asp?t=diy-gdmusic&n=<member>&d=<id>  one list's songs; d=0 is the
//                                                                   member's default list
//
// The default list is the first list whose id contains the member id, as the player decides it.
// Own list ids are chosen by the test or the demo; keep them free of the member id, or they count
// as default lists too.
//
//     FakeFavourites favourites;
//     favourites.setLists("20001", {{"20001", "我喜欢的歌曲", "", {song}}, {"3001", "旅行", "${image}/c.png",
//     {}}}); favourites.install(&fake);
//
// Each answer is made from the lists as they are when the request arrives, so a test may change
// them between two syncs. A member without lists of its own gets a copy of the template lists on
// its first request (the demo's way to give whoever logs in something to see); without a template
// it has no lists.
//
// Threads: the answers are made on the server's thread; the setters and lists are for any
// thread. One standard lock guards the lists; it is a leaf lock.
class FakeFavourites
{
public:
    struct Song
    {
        QString mid;
        QString mname;
        QString gsname;
        QString gsid;
        QString zjname;
        QString zjid;
        int seconds = 0;
        qint64 bytes = 0;
    };
    struct List
    {
        QString id;
        QString title;
        QString pic; // may hold "${image}" and the other placeholders of the fake service
        QList<Song> songs;
    };

    FakeFavourites();
    ~FakeFavourites();

    void setLists(const QString &memberId, const QList<List> &lists);
    QList<List> lists(const QString &memberId) const;
    // The service's catalogue, as far as the lists need it: a song added to a list by its id alone
    // (the add requests carry nothing else) and held in none of the member's lists yet takes its
    // title, singer, album, duration and size from here, as the service's own catalogue gives them;
    // a song it does not know is kept by its id only.
    void setKnownSongs(const QList<Song> &songs);
    // Lists for members without lists of their own. The template's default list is its first; in
    // the copy it takes the member id as its id, and own lists that would contain the member id
    // are renumbered.
    void setTemplate(const QList<List> &lists);

    // The edit endpoints of the service host, "/do/apiHandler.ashx?t=" followed by diy-add,
    // diy-del, diy-update, addsong, diy-addsong, addsongs, diy-addsongs, delsong, diy-delsong and
    // the three moves. Each changes the member's lists as the service does and answers
    // "code;message;stale;revision": code 1 (or the new list's id for diy-add), or "-1" with a
    // message for a refusal (unknown list, duplicate name, a song already in the list, a bad
    // check value); the several-song adds and the moves answer with the ids they did not take,
    // separated by blanks, when some were left. Every accepted edit raises the revision. A song
    // added alone goes on top of its list, songs added together or moved go to its end, which is
    // where the player puts them when it applies the edit itself.
    //
    // The check value "&c=" is checked only once a day is set. setStale(true) makes the answers
    // say the caller's copy was out of date (the edit is still made); refuseNext refuses the next
    // edit with its message and changes nothing.
    void setCheckDay(const QDate &day);
    void setStale(bool stale);
    void refuseNext(const QString &message);
    int revision() const;
    // One edit answer as the endpoint makes it (t and the other parameters, decoded).
    QByteArray editAnswer(const QString &type, const QUrlQuery &query) const;

    // Adds the two answers to the running service. The answers keep this object's lists alive, so
    // the object itself may go before the service.
    void install(FakeWebService *service) const;

    // The answers as the service sends them (the list id is "0" for the default list).
    QByteArray listsAnswer(const QString &memberId) const;
    QByteArray songsAnswer(const QString &memberId, const QString &listId) const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};
