/*
 * Decides whether an answer on a song file's way is a redirect, and whether its target may be
 * followed.
 */
#include "services/net/SongRedirect.h"

#include "platform/HostRule.h"
#include "platform/PartDownload.h"

#include <QByteArray>
#include <QUrl>

namespace kvrnet {

bool songRedirectAllowed(const QUrl &from, const QUrl &to, const QString &songFileHost)
{
    // Checked first: a redirect from any other host is refused whatever its target.
    if (!kvrhost::isOnHost(from, QUrl(songFileHost)))
        return false;
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || to.host().isEmpty() || !to.userInfo().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return kvrhost::keepsHttps(from, to);
}

SongHop songRedirect(const QUrl &from, int status, const QByteArray &location, const QString &songFileHost,
                     QUrl *to)
{
    if (!kvrhttp::isRedirectStatus(status))
        return SongHop::None;
    // Read as curl and browsers read it: a space or a byte past ASCII is taken, not refused.
    const QByteArray value = location.trimmed();
    const QUrl named = QUrl(QString::fromUtf8(value), QUrl::TolerantMode);
    if (value.isEmpty() || !named.isValid())
        return SongHop::Refuse;
    *to = from.resolved(named);
    return songRedirectAllowed(from, *to, songFileHost) ? SongHop::Follow : SongHop::Refuse;
}

} // namespace kvrnet
