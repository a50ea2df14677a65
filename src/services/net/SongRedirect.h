#pragma once

// The one redirect rule of a song's file, for its download (httpDown) and its stream
// (kvrNetPlayWork) alike, so that a song that downloads also plays and the other way round.
// Qt Core only; any thread.

#include <QString>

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

} // namespace kvrnet
