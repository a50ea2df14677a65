#pragma once

#include "services/core/FavGroupInfo.h"

#include <QList>
#include <QString>

#include <atomic>

// The two answers of the song-list endpoint that fill the favourite lists page, and a singer's
// songs, which fill the favourite singers page, read without any state of the pages.
//
// The list of lists:
//   <any><defaultlist><any><id>ID</id><title><![CDATA[name]]></title><pic><![CDATA[url]]></pic></any>...
// One list's songs:
//   <any><diyid>ID</diyid><defaultlist><any><mid>..</mid><mname>..</mname>...</any>...
// Element names inside "defaultlist" are not read; a text is the first child node of its element
// (plain text or CDATA), except the list's title and cover, which count only as CDATA.
//
// A text is taken for an answer only when it is a document whose element holds a "defaultlist"
// element: a maintenance or error page answered with status 200 is often well-formed, and read as
// an answer without lists it would replace the user's lists with nothing.
namespace FavListAnswers {

struct Lists
{
    bool valid = false; // the text is this answer (see above)
    QList<_tag_favlistinfo_> lists;
};
Lists parseLists(const QString &xml);

struct Songs
{
    bool valid = false;
    bool hasDiyId = false; // a "diyid" element with a text
    QString diyId;
    QList<_tag_favsonginfo_> songs; // songs without an id are left out
};
// With stop set meanwhile, the reading ends at the next song and the songs are incomplete.
Songs parseSongs(const QString &xml, const std::atomic<bool> *stop = nullptr);

// A singer's songs:
//   <any><Song><ID>..</ID><ZhuanJiId>..</ZhuanJiId><MusicName>..</MusicName><zhuanjiName>..</zhuanjiName>
//   <mp3_time>245.9</mp3_time><singerid>..</singerid><singername>..</singername></Song>...
// The songs are the first "Song" element of the document's element and every sibling after it,
// whatever its name, up to a node that is not an element; a text counts only as plain text (the
// first child node of its element), and names are taken as they come. Any document is such an
// answer (valid), one without songs included.
struct SingerSongs
{
    bool valid = false;
    QList<_tag_favsonginfo_> songs; // mid, zjid, mname, zjname, mp3time, gsid and gsname
};
SingerSongs parseSingerSongs(const QString &xml);

// "/", ":", "*", "?", '"', "<" and ">" become "_" (they cannot be in the file names made from the
// texts later); a backslash or "|" stays.
QString cleanText(const QString &text);
// Bytes as mebibytes with one decimal and "M" (5242880 gives "5.0M"; not a number gives "0.0M").
QString sizeText(const QString &bytes);
// Seconds as "mm:ss", truncated, the minutes at least two digits (245 and 245.9 give "04:05",
// 6000 gives "100:00"; not a number, or no sensible length, gives "00:00").
QString durationText(const QString &seconds);

} // namespace FavListAnswers
