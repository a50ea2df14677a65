#pragma once

#include "services/core/FavSongInfo.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

// The edits of the user's online song lists: their requests, the records that wait for the
// answers, and the reading of the answers. Nothing here touches a page, so the rules can be
// checked without a window.
//
// Every edit goes out as one GET whose query ends with "&c=" (the member's check value of the
// day) and "&r=" (the favourite revision). Values are percent-encoded (ServiceUrl): a list named
// "a&d=5" must not add a parameter.
//
// The pending record of an edit travels as the request's user value. Only a value made by
// FavEdits::carry is ever read back: take() looks it up among the records in flight, so a stray
// value (a record of some other type, one answered twice) is logged and dropped instead of being
// read as something it is not. GUI thread only; the lookup table has its own lock all the same.
namespace FavEdits {

enum Kind
{
    AddSong = 0,    // request type 11
    DelSong = 1,    // 9
    CreateList = 2, // 10
    DelList = 3,    // 8
    RenameList = 4, // 12
    AddSongs = 5,   // 29
    MoveSongs = 6,  // 31
};

struct Pending
{
    virtual ~Pending() = default;
    const int kind;

protected:
    explicit Pending(int k)
        : kind(k)
    {
    }
};

// Kinds 0 and 1: one song added to, or deleted from, listId.
struct SongEdit : Pending
{
    explicit SongEdit(int k)
        : Pending(k)
    {
    }
    _tag_favsonginfo_ song;
    QString listId;
};

// Kind 5: songs (id, name and singer) added to targetId.
struct SongsEdit : Pending
{
    SongsEdit()
        : Pending(AddSongs)
    {
    }
    QList<_tag_favsonginfo_> songs;
    QString targetId;
};

// The record of a several-song add: each id once, in first-seen order. The request names each id
// once, so a confirmed answer must give the list one copy of a song chosen in two rows.
std::unique_ptr<SongsEdit> songsEdit(const QString &targetId, const QList<_tag_favsonginfo_> &songs);

// Kind 6.
struct MoveEdit : Pending
{
    MoveEdit()
        : Pending(MoveSongs)
    {
    }
    QList<_tag_favsonginfo_> songs;
    QString sourceId;
    QString targetId;
};

// Kinds 2, 3 and 4: the new name (empty for a deletion) and the list's id (empty for a creation
// until the answer gives it).
//
// A creation that songs wait for carries them (the ids joined by "," and the waiting text, see
// waitingText), so they go to the list this very request made and to no other: a refused
// creation drops them, and a creation asked for meanwhile never takes them.
struct ListEdit : Pending
{
    explicit ListEdit(int k)
        : Pending(k)
    {
    }
    QString name;
    QString listId;
    QString waitingIds;
    QString waitingText;
};

// The user value for a record in flight; the record belongs to the table until take().
quintptr carry(std::unique_ptr<Pending> record);
// The record of a user value, out of the table; null for a value that is not in flight.
std::unique_ptr<Pending> take(quintptr value);
// Records still in flight (for tests).
int inFlight();

// The day of the check value; tests fix it.
std::function<QDate()> &today();

struct Request
{
    QUrl url;
    int type = 0; // HttpRequestType
};

// The requests, for g_sMemberId and g_sFavRevision now. A list counts as the default list when
// its id contains the member id.
Request createList(const QString &name);
Request deleteList(const QString &listId);
Request renameList(const QString &listId, const QString &name);
Request addSong(const QString &listId, const QString &songId);
// songIds: one id per chosen song. One song gives the one-song request (type 11), several songs
// one type-29 request naming each id once: one song chosen in two rows is two songs of one id.
// ownForm: the own-list form whatever the id looks like (a list just created is never the
// default list).
Request addSongs(const QString &listId, const QStringList &songIds, bool ownForm = false);
// In the one-song form "&s=" for the default list, "&d=" and "&q=" for an own list.
Request deleteSong(const QString &listId, const QString &songId, bool defaultForm);
Request moveSongs(const QString &sourceId, const QString &targetId, const QStringList &songIds);
bool isDefaultList(const QString &listId);

// What an answer (or a failure) asks the page to do.
struct Decision
{
    enum Action
    {
        Release, // free the record; nothing changes locally
        Apply,   // hand the record to the kind's apply step
    };
    Action action = Release;
    QString toast;       // empty: none
    bool resync = false; // fetch the whole favourite set again
    bool storeRevision = false;
    QString revision;
    QString newListId;       // kind 2 accepted or stale: the id the service gave the list
    QStringList dropSongIds; // kind 6 partial: one pending song per id leaves the record
    // Kind 2 accepted, or stale with an id: songs waiting for the new list go to it (a stale
    // answer's list exists on the service all the same; the re-sync comes after).
    bool continueNewList = false;
    bool endNewList = false; // every kind-2 outcome: the songs are no longer waited for
};

// An answer text of edit kind `kind`; pendingSongIds are the record's song ids (kinds 5 and 6).
// Missing fields count as empty.
Decision decide(int kind, const QString &answer, const QStringList &pendingSongIds = {});
// A request that failed at the network level.
Decision decideFailure(int kind);

// The pending text of songs waiting for a new list: id "[]" singer " - " name "|" per song. A
// "|" or "[" inside a field is written as "%7C" or "%5B" (and a "%" that would read as such a
// code as "%25"), so every song keeps its own id; other fields stand as they are.
QString waitingText(const QList<_tag_favsonginfo_> &songs);
// The waiting songs back from that text (singer and name as they stand beside the dash), the
// codes read back.
QList<_tag_favsonginfo_> waitingSongs(const QString &text);
// The same songs as the list chooser holds them: singer before the first dash, name after it,
// both trimmed (no dash: all of it is the name).
QList<_tag_favsonginfo_> chooserSongs(const QString &text);

} // namespace FavEdits
