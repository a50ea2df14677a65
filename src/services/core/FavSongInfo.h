#pragma once

#include <QList>
#include <QString>

// One song of a favourite song list on the web service. A heap record copied by value: the row
// of its list owns it (the favourite lists and favourite singers pages), and the song views and
// the all-favourite-songs page only point at it. Also the scratch record the list pages fill
// before they show the favourite-list menu (g_songRecordEdit).
struct _tag_favsonginfo_
{
    QString mid;     // song id, decimal text
    QString mname;   // song name
    QString gsname;  // singer
    QString gsid;    // singer id
    QString zjname;  // album name
    QString zjid;    // album id
    QString mp3time; // duration "mm:ss"
    QString time;
    QString mp3size; // size in MiB with one decimal and "M": "3.5M"
    // 1 once a confirmed delete, move or delete-list answer has taken the song out of its list;
    // the record stays in memory (others may still point at it) and readers skip it.
    quint8 bDeleted = 0;
    // Unused by the favourites; the device page shows its transfer state here.
    QString sExtra;
    QString sGedanName; // name of the favourite list the record belongs to
    QString sGedanId;   // id of that list
};

// The hand-over of new favourite songs to the all-favourite-songs page: the favourite lists page
// (after a sync, and after an edit that added songs) fills it, calls MainWindow::refreshFavAllSong
// and empties it. It owns nothing: the records stay owned by the list rows. Empty between two
// hand-overs. GUI thread only.
extern QList<_tag_favsonginfo_ *> g_listFavSongs;

// The song the favourite-list menu (g_pFavListMenu) adds to the list chosen in it: the list pages
// copy a row's song here (id, name, singer, album, duration) before they show the menu. The
// favourite lists page empties its id when it is made. GUI thread only.
extern _tag_favsonginfo_ g_songRecordEdit;

// A one-song favourite edit waiting for its answer: the song and the list it is added to or
// deleted from. Made with new by the sender, carried as the request's user value and freed by
// the answer handling of the favourite lists page.
struct _tag_favopinfo_ : _tag_favsonginfo_
{
    QString sListId;
};

// The songs of a command's items, as web pages and the play lists send them: items separated by
// "|" (empty ones dropped), fields by "[]"; field 1 the song id, field 2 singer "-" title, cut at
// the first "-" and trimmed (without "-" the whole field is the title). One record per item in
// order, duplicates included; idText holds each id once, in order of first occurrence, joined by
// ",". Records carry id, title and singer only.
struct SongItems
{
    QList<_tag_favsonginfo_> songs;
    QString idText;
};
SongItems g_cutSongItems(const QString &items);
