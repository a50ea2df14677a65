#pragma once

#include <QtGlobal>

class QNetworkReply;
class QNetworkRequest;

// For downloads that keep an answer's body byte for byte (a song, the update package) and take
// it as whole only at a length it announced. Qt asks for gzip on its own, unpacks the answer and
// then drops its Content-Length (which counts the packed bytes), so a packed answer cut short
// ends as cleanly as a whole one; and a chunked answer closed before its last chunk may end
// without an error as well. Such a download asks for the bytes as they are stored, refuses an
// answer that comes packed all the same (its bytes are not the file's), and counts what it wrote
// against a length it was told, never against the clean end alone.
namespace kvrnet {

// "Accept-Encoding: identity": nothing packed, so Qt unpacks nothing and keeps the length.
void askUnencoded(QNetworkRequest &request);

// The answer names a Content-Encoding other than identity.
bool isEncoded(const QNetworkReply *reply);

// The answer's Content-Length; -1 when it has none (chunked, or ended by closing).
qint64 contentLength(const QNetworkReply *reply);

} // namespace kvrnet
