#include "services/core/FavSongInfo.h"

#include "services/core/SongId.h"

#include <QSet>
#include <QStringList>
#include <QStringTokenizer>

QList<_tag_favsonginfo_ *> g_listFavSongs;

_tag_favsonginfo_ g_songRecordEdit;

SongItems g_cutSongItems(const QString &items)
{
    SongItems cut;
    QStringList ids;
    QSet<QString> seen;
    // Read in place: a command may name thousands of songs, and a list per item costs more
    // than the song.
    const QStringView mark(u"[]");
    for (const QStringView item : QStringTokenizer(items, u'|', Qt::SkipEmptyParts)) {
        // The id before the first "[]", the name up to the next one.
        const qsizetype idEnd = item.indexOf(mark);
        _tag_favsonginfo_ song;
        song.mid = (idEnd < 0 ? item : item.left(idEnd)).toString();
        QStringView name = idEnd < 0 ? QStringView() : item.sliced(idEnd + mark.size());
        const qsizetype nameEnd = name.indexOf(mark);
        if (nameEnd >= 0)
            name = name.left(nameEnd);
        const qsizetype dash = name.indexOf(u'-');
        if (dash < 0) {
            song.mname = name.trimmed().toString();
        } else {
            song.gsname = name.left(dash).trimmed().toString();
            song.mname = name.sliced(dash + 1).trimmed().toString();
        }
        // Whole ids, not text: 12 is not already there because 312 is, and 007 is 7.
        const QString key = g_songIdKey(song.mid);
        if (!seen.contains(key)) {
            seen.insert(key);
            ids << song.mid;
        }
        cut.songs << song;
    }
    cut.idText = ids.join(QLatin1Char(','));
    return cut;
}
