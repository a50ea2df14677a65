#pragma once

// The one rule of every same-host decision of the player and the upgrader: the update check and
// package (UpdateShared.h), the service's origins that the pages' bridge and link commands belong
// to, the login page's callback and the song-file host of the song downloads. Qt Core only.

#include <QString>
#include <QStringList>

class QUrl;

namespace kvrhost {

// Whether `url` lies on the host that the base address names ("http://down.example:8080"): it is
// http or https, carries no user name or password (text before "@" that only looks like a host)
// and names the base's scheme, host and port. Hosts compare without case and without a final dot
// ("Down.Example." is "down.example"); an address or a base without a port stands for its
// scheme's default port, 80 for http and 443 for https, and for no other. Another scheme or
// another port is another server, even on the same host: "https://h" takes neither "http://h"
// nor "https://h:80".
bool isOnHost(const QUrl &url, const QUrl &base);
// The same against each of `bases` (texts of base addresses); false for none.
bool isOnOneOf(const QUrl &url, const QStringList &bases);

// A way that is on https stays on it: false when `from` is https and `to` is not. Each hop of a
// download after the one that offered or redirected it, so nothing taken over https is ever
// fetched again in the clear.
bool keepsHttps(const QUrl &from, const QUrl &to);

// A base's origin as a document's location.origin spells it: "scheme://host", an IPv6 address in
// its brackets ("http://[::1]:8080"), with ":port" only for a port that is not the scheme's
// default; empty for a base that is not http or https with a host.
QString originText(const QUrl &base);

// The port an address reaches: the one it names, else its scheme's default (80 for http, 443 for
// https); -1 for another scheme that names none. "http://h" and "http://h:80" are one server.
int effectivePort(const QUrl &url);

} // namespace kvrhost
