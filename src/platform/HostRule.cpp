/*
 * Decides whether web addresses share one origin of scheme, host and port. webOrigin normalises
 * each side by lowercasing scheme and host, dropping a final dot and filling in the default port.
 * isOnHost, isOnOneOf and originText all go through it, so an address it rejects, such as one with
 * user information, matches nothing.
 */
#include "platform/HostRule.h"

#include <QUrl>

namespace kvrhost {

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

QString comparableHost(const QUrl &url)
{
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

// Scheme, host and port of a web address without user information; false for anything else.
bool webOrigin(const QUrl &url, QString *scheme, QString *host, int *port)
{
    *scheme = url.scheme().toLower();
    if (!url.isValid() || !isWebScheme(*scheme) || !url.userInfo().isEmpty())
        return false;
    *host = comparableHost(url);
    *port = effectivePort(url);
    // A valid web address can still have an empty host; it then has no origin.
    return !host->isEmpty();
}

} // namespace

bool isOnHost(const QUrl &url, const QUrl &base)
{
    QString scheme, host, baseScheme, baseHost;
    int port = 0, basePort = 0;
    // Both sides pass webOrigin, so a base that is no web origin matches nothing, not even an
    // identical address.
    return webOrigin(url, &scheme, &host, &port) && webOrigin(base, &baseScheme, &baseHost, &basePort) &&
           scheme == baseScheme && host == baseHost && port == basePort;
}

bool isOnOneOf(const QUrl &url, const QStringList &bases)
{
    for (const QString &base : bases) {
        // Each entry is trimmed first, so stray spaces in the list do no harm; an unparsable entry
        // just fails isOnHost.
        if (isOnHost(url, QUrl(base.trimmed())))
            return true;
    }
    return false;
}

bool keepsHttps(const QUrl &from, const QUrl &to)
{
    return from.scheme().toLower() != QLatin1String("https") ||
           to.scheme().toLower() == QLatin1String("https");
}

QString originText(const QUrl &base)
{
    QString scheme, host;
    int port = 0;
    if (!webOrigin(base, &scheme, &host, &port))
        return {};
    // QUrl gives an IPv6 address without the brackets that an origin (and an address) needs.
    QString hostText = base.host(QUrl::FullyEncoded);
    if (hostText.contains(QLatin1Char(':')))
        hostText = QLatin1Char('[') + hostText + QLatin1Char(']');
    QString origin = scheme + QLatin1String("://") + hostText;
    if (port != defaultPort(scheme))
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return isWebScheme(scheme) ? url.port(defaultPort(scheme)) : url.port();
}

} // namespace kvrhost
