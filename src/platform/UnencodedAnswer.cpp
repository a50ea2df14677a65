/*
 * Helpers over Qt request and reply headers: one asks for an unpacked body, two read what the
 * answer says about its encoding and length.
 */
#include "platform/UnencodedAnswer.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace kvrnet {

void askUnencoded(QNetworkRequest &request)
{
    request.setRawHeader("Accept-Encoding", "identity");
}

bool isEncoded(const QNetworkReply *reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    // Case and surrounding spaces are ignored, so " Identity " counts as unencoded, and so does a
    // missing header.
    return !encoding.isEmpty() && encoding != "identity";
}

qint64 contentLength(const QNetworkReply *reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 bytes = length.isValid() ? length.toLongLong(&ok) : -1;
    // A value Qt cannot read as a number, or a negative one, is reported as no length.
    return ok && bytes >= 0 ? bytes : -1;
}

} // namespace kvrnet
