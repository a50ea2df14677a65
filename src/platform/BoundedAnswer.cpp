/*
 * Bounds the network answers that are read whole. The limits are checked on metadataChanged and
 * readyRead (boundAnswer), on each piece taken (takePiece), or by a single-shot timer
 * (setDeadline). A bound that trips records its reason as a dynamic property on the reply and
 * aborts it, so the reply's usual failure path runs; answerError then reads the property to tell a
 * size or time bound from a network error.
 */
#include "platform/BoundedAnswer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kvrnet {

namespace {

constexpr char kTooLargeProperty[] = "kvrAnswerTooLarge";
constexpr char kTooLateProperty[] = "kvrAnswerTooLate";

void endTooLarge(QNetworkReply *reply, qint64 maxBytes)
{
    // The reason is set before abort(), so any handler the abort runs can already see it.
    reply->setProperty(kTooLargeProperty, maxBytes);
    reply->abort();
}

} // namespace

void boundAnswer(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply)
        return;
    // The reply is the context: the connections go with it. Only the unread body counts, as the
    // caller reads nothing before the end.
    const auto check = [reply, maxBytes]() {
        // Once marked too large, later signals do not abort the reply again.
        if (reply->isFinished() || reply->property(kTooLargeProperty).isValid())
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // With a limit of 1048576, a Content-Length of 2000000 ends the reply at its headers,
        // before any body arrives.
        if (reply->bytesAvailable() > maxBytes || (announced.isValid() && announced.toLongLong() > maxBytes))
            endTooLarge(reply, maxBytes);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

void readInPieces(QNetworkReply *reply, qint64 pieceBytes)
{
    if (reply)
        reply->setReadBufferSize(pieceBytes);
}

bool takePiece(QNetworkReply *reply, QByteArray &body, qint64 maxBytes)
{
    if (reply->property(kTooLargeProperty).isValid())
        return false;
    // Checked before readAll, so body never passes maxBytes: 900 KB already read plus 200 KB
    // available is over 1 MB, so the reply is ended.
    if (body.size() + reply->bytesAvailable() > maxBytes) {
        endTooLarge(reply, maxBytes);
        return false;
    }
    body += reply->readAll();
    return true;
}

void setDeadline(QNetworkReply *reply, int ms)
{
    if (!reply || ms <= 0)
        return;
    // The reply is the timer's context: a reply that went first takes its deadline along.
    QTimer::singleShot(ms, reply, [reply, ms]() {
        if (reply->isFinished())
            return;
        reply->setProperty(kTooLateProperty, ms);
        reply->abort();
    });
}

QString answerError(const QNetworkReply *reply)
{
    const QVariant bound = reply->property(kTooLargeProperty);
    // If both bounds are set, the size reason wins.
    if (bound.isValid())
        return QStringLiteral("answer larger than %1 bytes").arg(bound.toLongLong());
    const QVariant deadline = reply->property(kTooLateProperty);
    if (deadline.isValid())
        return QStringLiteral("no whole answer within %1 ms").arg(deadline.toInt());
    return reply->errorString();
}

} // namespace kvrnet
