#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <memory>

class FakeWebService;

// The favourite singers the fake service keeps for its members, the singers it knows with their
// songs, and the four endpoints of the service host that read and change them:
//
//   /do/apiHandler.ashx?t=FavoriteSinger&loginid=<member>                  the member's singers
//   /do/apiHandler.ashx?t=SingerSong&singerid=<id>                         one singer's songs
//   /do/apiHandler.ashx?t=AddColl&singerid=<id>&userid=<member>&username=  follow a singer
//   /do/apiHandler.ashx?t=DeleteColl&userid=<member>&singerid=<id>         stop following one
//
//     FakeFavSingers singers;
//     singers.setCatalogue({{"601", "林晓雨", {{"50001", "晨光", "701", "晨光", "245.9"}}}});
//     singers.setFavourites("20001", {"601"});
//     singers.install(&fake);
//
// AddColl answers "1" when it added the singer, "-1" when the member follows it already and "0"
// for a singer the service does not know or a request without a member; DeleteColl answers "1"
// when it removed the singer and "0" otherwise. Every answer is made from the state as it is when
// the request arrives, so a test may change it between two requests and read it after them.
// A member without favourites of its own starts with a copy of the template (the demo's way to
// give whoever logs in something to see).
//
// Threads: the answers are made on the server's thread; the setters and readers are for any
// thread. One standard lock guards the state; it is a leaf lock.
class FakeFavSingers
{
public:
    struct Song
    {
        QString id;
        QString title;
        QString albumId;
        QString album;
        QString seconds; // the "mp3_time" text as the service writes it ("245.9")
    };
    struct Singer
    {
        QString id;
        QString name;
        QList<Song> songs;
    };

    FakeFavSingers();
    ~FakeFavSingers();

    // The singers the service knows: what SingerSong answers and whom AddColl accepts.
    void setCatalogue(const QList<Singer> &singers);
    // A member's favourite singers by id, in the service's order (new ones are appended).
    void setFavourites(const QString &memberId, const QStringList &singerIds);
    QStringList favourites(const QString &memberId) const;
    // The favourites of members that have none of their own yet.
    void setTemplate(const QStringList &singerIds);

    // The answers as the service sends them.
    QByteArray favouritesAnswer(const QString &memberId) const;
    QByteArray songsAnswer(const QString &singerId) const;
    QByteArray addAnswer(const QUrlQuery &query) const;
    QByteArray deleteAnswer(const QUrlQuery &query) const;

    // Adds the four answers to the running service. The answers share this object's state, so
    // the object itself may go before the service.
    void install(FakeWebService *service) const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};
