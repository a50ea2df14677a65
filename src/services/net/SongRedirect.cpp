#include "services/net/SongRedirect.h"

#include "platform/HostRule.h"

#include <QUrl>

namespace kvrnet {

bool songRedirectAllowed(const QUrl &from, const QUrl &to, const QString &songFileHost)
{
    if (!kvrhost::isOnHost(from, QUrl(songFileHost)))
        return false;
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || to.host().isEmpty() || !to.userInfo().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return kvrhost::keepsHttps(from, to);
}

} // namespace kvrnet
