#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QNetworkReply;

// A bound on the small answers that are read whole at their end (the update checks, the presence
// keys and reports). Without one, an endless answer grows memory without limit, and the transfer
// time-out never fires while bytes flow.
namespace kvrnet {

// Generous: these answers are a few hundred bytes.
inline constexpr qint64 kMaxSmallAnswerBytes = 1024 * 1024;

// Ends `reply` as a failed request (abort(): finished() with OperationCanceledError, the same
// path as a network error) as soon as its announced length or its unread body passes maxBytes.
// The caller still reads the body with readAll() at the end; it is never larger than maxBytes.
// Nothing is copied on the way: each piece that arrives costs the check of a count.
// Call it right after the request is sent, on the reply's own thread.
void boundAnswer(QNetworkReply *reply, qint64 maxBytes = kMaxSmallAnswerBytes);

// For a caller that takes the body as it arrives (on readyRead), in pieces of at most pieceBytes:
// the network thread stops reading the socket while a piece waits, so a fast endless answer can
// flood neither the event loop nor the memory. Call it right after the request is sent; the
// announced length is still checked at the headers when boundAnswer is called as well.
void readInPieces(QNetworkReply *reply, qint64 pieceBytes);
// Appends what has arrived to body, or ends `reply` as too large (as boundAnswer does) when body
// would pass maxBytes; false then.
bool takePiece(QNetworkReply *reply, QByteArray &body, qint64 maxBytes);

// Ends `reply` the same way when its whole answer has not arrived within ms. The transfer
// time-out counts only silence: a service that sends a byte now and then would keep the request
// open for ever. ms <= 0: no deadline.
void setDeadline(QNetworkReply *reply, int ms);

// The reason for a log line: "answer larger than N bytes" or "no whole answer within N ms" for a
// reply a bound ended, otherwise its errorString().
QString answerError(const QNetworkReply *reply);

} // namespace kvrnet
