#include "services/core/FavSongInfo.h"

#include <QSet>
#include <QStringList>

QList<_tag_favsonginfo_ *> g_listFavSongs;

_tag_favsonginfo_ g_songRecordEdit;

SongItems g_cutSongItems(const QString &items)
{
    SongItems cut;
    QStringList ids;
    QSet<QString> seen;
    const QStringList pieces = items.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &item : pieces) {
        const QStringList fields = item.split(QStringLiteral("[]"));
        _tag_favsonginfo_ song;
        song.mid = fields.value(0);
        const QString name = fields.value(1);
        const qsizetype dash = name.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            song.mname = name.trimmed();
        } else {
            song.gsname = name.left(dash).trimmed();
            song.mname = name.mid(dash + 1).trimmed();
        }
        // Whole ids, not text: 12 is not already there because 312 is.
        if (!seen.contains(song.mid)) {
            seen.insert(song.mid);
            ids << song.mid;
        }
        cut.songs << song;
    }
    cut.idText = ids.join(QLatin1Char(','));
    return cut;
}
