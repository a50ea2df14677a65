#pragma once

// The one redirect rule of a song's file, for its download (httpDown, and the download page's
// probe) and its stream (kvrNetPlayWork, through the audio layer's redirect test) alike, so that a
// song that plays also downloads and the other way round: which answers are redirects, how their
// address is read, where they may lead and how many are followed.
// Qt Core only; any thread.

#include <QString>

class QByteArray;
class QUrl;

namespace kvrnet {

// Redirects a song's file may take from its first address, counted from the first.
inline constexpr int kMaxSongRedirects = 5;

// Whether a redirect that the address `from` answered, to the address `to` (absolute), is
// followed: only the song-file host (its base address, "http://host[:port]") redirects a song,
// as its storage may lie on another host; the way goes on over http or https only, with no
// user name or password in it, and a way on https stays on it. The number of hops is the
// caller's to bound, by kMaxSongRedirects.
bool songRedirectAllowed(const QUrl &from, const QUrl &to, const QString &songFileHost);

// What an answer is, as a hop on a song's way.
enum class SongHop
{
    None,   // no redirect: the answer is judged as what it is
    Follow, // the address it names is asked next
    Refuse, // a redirect that is not followed: the song fails
};

// The answer of `status` with the Location header `location` (its value as sent), that the address
// `from` gave: a redirect is 301, 302, 303, 307 or 308, whatever the method, as the status says
// nothing a GET of a song could use; its address, relative or absolute, is resolved against `from`
// and put in `to`, and it is followed when songRedirectAllowed lets it. One without an address
// that can be read is refused.
SongHop songRedirect(const QUrl &from, int status, const QByteArray &location, const QString &songFileHost,
                     QUrl *to);

} // namespace kvrnet
