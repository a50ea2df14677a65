/*
 * Converts song lengths between whole seconds and "mm:ss" text in both directions, with any input
 * that is no valid length giving zero.
 */
#include "services/core/LocalSongInfo.h"

#include <cmath>
#include <limits>

QList<_tag_localsonginfo_ *> g_listLocalSongs;

QString g_formatSongDuration(double seconds)
{
    // NaN, infinities and negatives become 0 and print as "00:00"; 3725.9 truncates to 3725,
    // giving 62 minutes and 5 seconds, "62:05".
    const qint64 whole = (std::isfinite(seconds) && seconds > 0) ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

int g_songDurationSeconds(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return 0;
    bool minutesRead = false;
    bool secondsRead = false;
    const qint64 minutes = text.left(colon).toLongLong(&minutesRead);
    const qint64 seconds = text.mid(colon + 1).toLongLong(&secondsRead);
    if (!minutesRead || !secondsRead || minutes < 0 || seconds < 0)
        return 0;
    // A length no int holds is no song's.
    constexpr qint64 kMost = std::numeric_limits<int>::max();
    // Checked before multiplying so nothing overflows: the first test keeps minutes*60 within int,
    // the second keeps the added seconds within it.
    if (minutes > kMost / 60 || minutes * 60 > kMost - seconds)
        return 0;
    return int(minutes * 60 + seconds);
}
