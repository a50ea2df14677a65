/*
 * Serves one HTTP/1.1 request per socket for the fake service. onReadyRead buffers bytes until the
 * header and the announced body have arrived. handle then records the request in the shared
 * FakeServiceState and asks it for a plan. The plan's route becomes a normal response in
 * normalResponse (a 404, a fixed answer, or a file with single byte ranges). That response is sent
 * whole by sendAndClose, reshaped by a fault, or, when the server names a raw behaviour for the
 * path, rebuilt by answerRaw and paced out through writeRaw, which tracks progress in m_rawSent
 * against m_rawHead and m_rawBody.
 */
#include "FakeHttpConnection.h"

#include "FakeHttpServer.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <limits>

#include <zlib.h>

namespace {

// A header still unfinished past this size is refused with 400 instead of being buffered without
// limit.
constexpr int kMaxHeaderBytes = 64 * 1024;
// An endless body is written as the client takes it, with about this much queued.
constexpr qint64 kEndlessQueue = 256 * 1024;

// Statuses not listed here still get a well-formed status line, using the generic phrase.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// "bytes=a-b", "bytes=a-", "bytes=-n" (the unit in any case, as "Bytes=%1-%2" is sent). false
// when there is no usable single range.
bool parseRange(const QByteArray &header, qint64 size, qint64 *first, qint64 *last, bool *satisfiable)
{
    // Static, so the pattern is compiled once. Both numbers are optional, so all three forms share
    // one pattern, and the case-insensitive option lets "Bytes=" match.
    static const QRegularExpression pattern(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d*)\\s*-\\s*(\\d*)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return false;
    const QString a = match.captured(1);
    const QString b = match.captured(2);
    if (a.isEmpty() && b.isEmpty())
        return false;
    // Suffix form, the last n bytes: for size 100, "bytes=-30" gives 70..99. A suffix longer than
    // the file clamps first to 0.
    if (a.isEmpty()) {
        const qint64 suffix = b.toLongLong();
        *first = qMax<qint64>(0, size - suffix);
        *last = size - 1;
    } else {
        *first = a.toLongLong();
        *last = b.isEmpty() ? size - 1 : qMin(b.toLongLong(), size - 1);
    }
    *satisfiable = *first < size && *first <= *last;
    // true with satisfiable false still means a range was asked for, and the caller answers 416;
    // for example "bytes=150-" on 100 bytes gives first 150, which is not below size.
    return true;
}

QByteArray gzipped(const QByteArray &data)
{
    // Zero-initialising leaves zalloc, zfree and opaque null, which makes zlib use its default
    // allocator.
    z_stream stream{};
    // 16 more window bits: a gzip wrapper instead of zlib's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // deflateBound plus slack gives room for the whole output, so a single deflate call with
    // Z_FINISH can complete.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trimmed to what was actually produced; any result other than Z_STREAM_END returns an empty
    // array instead.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// The head without its header lines of that name.
QByteArray withoutHeader(const QByteArray &head, const QByteArray &name)
{
    QList<QByteArray> lines;
    qsizetype at = 0;
    // The loop also runs when at equals the size, so a trailing empty line is kept; each pass
    // consumes one line and its CRLF.
    while (at <= head.size()) {
        qsizetype end = head.indexOf("\r\n", at);
        if (end < 0)
            end = head.size();
        const QByteArray line = head.mid(at, end - at);
        // The first line, the status line, is always kept. Names are compared ignoring case and
        // with the colon attached, so "content-length:" is dropped but "Content-Length-X:" stays.
        if (lines.isEmpty() || !line.toLower().startsWith(name.toLower() + ':'))
            lines << line;
        at = end + 2;
    }
    return lines.join("\r\n");
}

// 1000-byte chunks with hexadecimal sizes: 2500 bytes become chunks of "3e8", "3e8" and "1f4". The
// terminating zero chunk is added only when last is true, so a cut body leaves the answer open.
QByteArray chunkedBody(const QByteArray &payload, bool last)
{
    constexpr qsizetype kChunk = 1000;
    QByteArray out;
    for (qsizetype at = 0; at < payload.size(); at += kChunk) {
        const QByteArray piece = payload.mid(at, kChunk);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    if (last)
        out += "0\r\n\r\n";
    return out;
}

} // namespace

// For HEAD, Content-Length still gives the body's size while the body itself is left out. Extra
// headers follow the fixed ones.
QByteArray fakeHttpResponse(int status, const QByteArray &contentType, const QByteArray &body,
                            const FakeHeaders &headers, bool head)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &header : headers)
        out += header.first + ": " + header.second + "\r\n";
    out += "\r\n";
    if (!head)
        out += body;
    return out;
}

FakeHttpConnection::FakeHttpConnection(QTcpSocket *socket, FakeHost host, FakeServiceState *state,
                                       QObject *parent, const FakeHttpServer *server)
    : QObject(parent)
    , m_socket(socket)
    , m_server(server)
    , m_host(host)
    , m_state(state)
{
    // Re-parented, the socket is deleted together with this connection.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &FakeHttpConnection::onReadyRead);
    // A disconnect from either side deletes the connection later, taking its socket and any timers
    // parented to it along with it.
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void FakeHttpConnection::onReadyRead()
{
    // Bytes that arrive after handling are still drained from the socket, but nothing reads them.
    m_buffer += m_socket->readAll();
    if (m_handled)
        return;
    // A negative value means the header is still being collected. Once the header is parsed the
    // value is at least 0, so later calls only wait for the body.
    if (m_contentLength < 0) {
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxHeaderBytes)
                sendAndClose(fakeHttpResponse(400, "text/plain", "header too long"));
            return;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        // Split on spaces into method, target and version; fewer than three parts gets a 400.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 3) {
            sendAndClose(fakeHttpResponse(400, "text/plain", "bad request line"));
            return;
        }
        m_request.host = m_host;
        m_request.method = requestLine.at(0);
        m_request.target = requestLine.at(1);
        // The absolute URL is the host's base followed by the target exactly as sent.
        m_request.url = m_state->base(m_host) + QString::fromLatin1(m_request.target);
        m_contentLength = 0;
        // Lines are split on '\n' and trimmed, so both CRLF and bare LF work. Lines with no name
        // before a colon are skipped, and a later Content-Length overrides an earlier one.
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            m_request.headers << qMakePair(name, value);
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                m_contentLength = value.toLongLong();
        }
        // Drops the header and its blank line, leaving only body bytes in the buffer.
        m_buffer.remove(0, end + 4);
    }
    // Waits for the whole body; a request without Content-Length is handled as soon as its header
    // ends.
    if (m_buffer.size() < m_contentLength)
        return;
    // Anything past the body, such as a second pipelined request, is ignored: one request per
    // connection.
    m_request.body = m_buffer.left(m_contentLength);
    m_handled = true;
    handle();
}

void FakeHttpConnection::handle()
{
    // Recorded before planning, so the log holds the request even when the answer never comes.
    m_state->record(m_request);
    const FakeServiceState::Plan plan = m_state->plan(m_request);
    const bool head = m_request.method == "HEAD";
    RawBehaviour raw;
    // A raw behaviour for this host and path takes precedence over any fault in the plan, and
    // reshapes the plan's normal answer.
    if (m_server && m_server->rawBehaviour(m_host, m_request.path(), &raw)) {
        answerRaw(normalResponse(plan, head), raw);
        return;
    }
    if (!plan.hasFault) {
        sendAndClose(normalResponse(plan, head));
        return;
    }
    const FakeFault &fault = plan.fault;
    switch (fault.kind) {
    case FakeFault::ErrorStatus:
        sendAndClose(fakeHttpResponse(fault.status, "text/html;charset=utf-8", fault.body, {}, head));
        break;
    case FakeFault::Redirect: {
        // Placeholders in the location are filled from the state's bases before sending.
        const QByteArray location = m_state->expand(fault.location);
        sendAndClose(fakeHttpResponse(fault.status, "text/html;charset=utf-8",
                                      "<html><body>moved to " + location + "</body></html>",
                                      {qMakePair(QByteArray("Location"), location)}, head));
        break;
    }
    case FakeFault::Stall:
        // Never: the connection stays open and silent until the client gives up, the service
        // stops or the test releases it. Otherwise the normal answer follows the pause.
        if (fault.ms >= 0) {
            const QByteArray response = normalResponse(plan, head);
            // The timer's context is this connection, so a client that disconnects first cancels
            // the pending send.
            QTimer::singleShot(fault.ms, this, [this, response]() { sendAndClose(response); });
        } else {
            m_held = normalResponse(plan, head);
            m_holding = true;
        }
        break;
    case FakeFault::CutAfter:
        // Sends only the first fault.bytes bytes of the answer, header included, so the client
        // sees a truncated header or body.
        m_socket->write(normalResponse(plan, head).left(fault.bytes));
        m_socket->flush();
        m_socket->disconnectFromHost();
        break;
    case FakeFault::StallAfter: {
        const QByteArray response = normalResponse(plan, head);
        // Part of the answer goes out now; the rest follows after the pause or on release().
        m_socket->write(response.left(fault.bytes));
        m_socket->flush();
        if (fault.ms >= 0) {
            const QByteArray rest = response.mid(fault.bytes);
            QTimer::singleShot(fault.ms, this, [this, rest]() { sendAndClose(rest); });
        } else {
            m_held = response.mid(fault.bytes);
            m_holding = true;
        }
        break;
    }
    case FakeFault::Endless: {
        // The unit is doubled until it reaches at least 64 KiB: a one-byte "x" becomes exactly
        // 65536 bytes.
        QByteArray unit = fault.body.isEmpty() ? QByteArray("x") : fault.body;
        while (unit.size() < 64 * 1024)
            unit += unit;
        // Without a length the body ends only when the connection does. One piece a millisecond,
        // once the last has left: refilled as soon as it left, the socket is never empty, and
        // Qt's HTTP thread, which reads while bytes are waiting, would never get back to its
        // event loop to carry out the client's abort (deleting that manager then waits 5 s).
        m_socket->write("HTTP/1.1 " + QByteArray::number(fault.status) + ' ' + reason(fault.status) +
                        "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
        m_socket->write(unit);
        auto *pace = new QTimer(this);
        // The timer stops once the socket is no longer connected; it is parented to the connection
        // and dies with it.
        connect(pace, &QTimer::timeout, this, [this, unit, pace]() {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                pace->stop();
            else if (m_socket->bytesToWrite() == 0)
                m_socket->write(unit);
        });
        pace->start(1);
        break;
    }
    case FakeFault::NoLength: {
        QByteArray response = normalResponse(plan, head);
        // Searches with the leading CRLF and cuts up to the next CRLF, which removes the header
        // line and one line break; the body then ends only when the connection closes.
        const int length = response.indexOf("\r\nContent-Length: ");
        if (length >= 0)
            response.remove(length, response.indexOf("\r\n", length + 2) - length);
        sendAndClose(response);
        break;
    }
    case FakeFault::Garbage: {
        static const char garbage[] = "\x00\xff\xfe garbage, not HTTP \x01\x02\x03\r\n\r\n";
        // sizeof minus one drops only the array's terminator and keeps the embedded zero byte,
        // which a length taken with strlen would stop at.
        m_socket->write(garbage, sizeof(garbage) - 1);
        m_socket->flush();
        m_socket->disconnectFromHost();
        break;
    }
    }
}

QByteArray FakeHttpConnection::normalResponse(const FakeServiceState::Plan &plan, bool head) const
{
    switch (plan.kind) {
    case FakeServiceState::Plan::NotFound:
        return fakeHttpResponse(404, "text/html;charset=utf-8",
                                "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
                                "</body></html>",
                                {}, head);
    case FakeServiceState::Plan::Answer:
        return fakeHttpResponse(plan.answer.status, plan.answer.contentType, plan.answer.body,
                                plan.answer.headers, head);
    case FakeServiceState::Plan::File: {
        const qint64 size = plan.fileData.size();
        // File routes always advertise byte ranges.
        const FakeHeaders acceptRanges = {qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes"))};
        qint64 first = 0;
        qint64 last = 0;
        bool satisfiable = false;
        const QByteArray range = m_request.header("Range");
        // With no Range header, or one that does not parse, the whole file is served with 200.
        if (range.isEmpty() || !parseRange(range, size, &first, &last, &satisfiable))
            return fakeHttpResponse(200, plan.contentType, plan.fileData, acceptRanges, head);
        if (!satisfiable)
            return fakeHttpResponse(
                416, "text/plain", QByteArray(),
                {qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size))}, head);
        FakeHeaders headers = acceptRanges;
        headers << qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(first) + '-' +
                                                              QByteArray::number(last) + '/' +
                                                              QByteArray::number(size));
        // For a 100-byte file and "bytes=10-19", sends 10 bytes with "Content-Range: bytes
        // 10-19/100".
        return fakeHttpResponse(206, plan.contentType, plan.fileData.mid(first, last - first + 1), headers,
                                head);
    }
    }
    return QByteArray();
}

void FakeHttpConnection::release()
{
    // Does nothing unless a stall without a time is holding an answer; clearing the flag first
    // makes a second call a no-op. For StallAfter the held bytes are only the remainder.
    if (!m_holding)
        return;
    m_holding = false;
    sendAndClose(m_held);
}

void FakeHttpConnection::sendAndClose(const QByteArray &bytes)
{
    // disconnectFromHost closes only after queued bytes are written, so the whole answer still
    // goes out.
    m_socket->write(bytes);
    m_socket->disconnectFromHost();
}

void FakeHttpConnection::answerRaw(const QByteArray &response, const RawBehaviour &raw)
{
    // The request has been read and recorded, but nothing is written and the socket stays open.
    if (raw.silent)
        return;
    m_raw = raw;
    // Splits the planned response at its blank line; the head loses that line here and gets it
    // back when m_rawHead is built.
    const qsizetype split = response.indexOf("\r\n\r\n");
    QByteArray head = response.left(split);
    m_rawBody = response.mid(split + 4);
    if (raw.endless) {
        // Without a length the body runs until the connection closes, which this one never does.
        static const QRegularExpression length(QStringLiteral("\r\nContent-Length:[^\r]*"),
                                               QRegularExpression::CaseInsensitiveOption);
        head = QString::fromLatin1(head).remove(length).toLatin1();
        // An empty body becomes 4096 zero bytes, because writeRaw takes body offsets modulo the
        // body's size.
        if (m_rawBody.isEmpty())
            m_rawBody = QByteArray(4096, '\0');
        // A short body is repeated in whole copies here, so that each write is one large block.
        const QByteArray unit = m_rawBody;
        // A 1000-byte body, for example, becomes 5000 bytes: five whole copies.
        while (m_rawBody.size() < 4096)
            m_rawBody += unit;
    } else {
        // GzipWhenAsked matches any Accept-Encoding that contains "gzip", ignoring case.
        const bool gzip = raw.gzip == RawBehaviour::GzipAlways ||
                          (raw.gzip == RawBehaviour::GzipWhenAsked &&
                           m_request.header("Accept-Encoding").toLower().contains("gzip"));
        if (gzip) {
            m_rawBody = gzipped(m_rawBody);
            // Content-Length is replaced with the compressed size, so the bodyBytes and chunking
            // steps below act on encoded bytes.
            head = withoutHeader(head, "Content-Length") +
                   "\r\nContent-Length: " + QByteArray::number(m_rawBody.size()) +
                   "\r\nContent-Encoding: gzip";
        }
        if (raw.chunked) {
            // With bodyBytes the payload is cut first and the zero chunk left off: bodyBytes 1500
            // sends chunks of 1000 and 500, and the answer never ends.
            const QByteArray payload = raw.bodyBytes >= 0 ? m_rawBody.left(raw.bodyBytes) : m_rawBody;
            m_rawBody = chunkedBody(payload, raw.bodyBytes < 0);
            head = withoutHeader(head, "Content-Length") + "\r\nTransfer-Encoding: chunked";
        } else if (raw.bodyBytes >= 0) {
            m_rawBody.truncate(raw.bodyBytes);
        }
    }
    // Padding is added after all other header edits, so it counts toward the head that the drip
    // and the cuts measure.
    if (raw.headerLineBytes > 0)
        head += "\r\nX-Padding: " + QByteArray(raw.headerLineBytes, 'a');
    m_rawHead = head + "\r\n\r\n";
    // Runs after the last byte. With holdOpen it only flushes and leaves the connection open;
    // otherwise the socket closes once its queue drains.
    const auto finish = [this]() {
        if (m_raw.holdOpen)
            m_socket->flush();
        else
            m_socket->disconnectFromHost();
    };
    if (!raw.bodyCuts.isEmpty()) {
        // Each call writes up to the next cut, counted from the start of the answer, minus what
        // has already been sent; after the last cut it writes the rest. With a 200-byte head and
        // cuts {10, 50}, the calls send 210 bytes, then 40, then the remainder. A cut already
        // passed writes nothing.
        auto nextPiece = [this, cut = qsizetype(0)]() mutable {
            const qint64 end = cut < m_raw.bodyCuts.size() ? m_rawHead.size() + m_raw.bodyCuts.at(cut++) : -1;
            return end < 0 ? writeRaw() : writeRaw(qMax<qint64>(0, end - m_rawSent));
        };
        // The first piece goes out at once, and the timer sends the others.
        nextPiece();
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, finish, nextPiece]() mutable {
            if (!nextPiece()) {
                timer->stop();
                finish();
            }
        });
        timer->start(raw.dripMs > 0 ? raw.dripMs : 50);
        return;
    }
    // Every dripMs the next dripBytes of head and body go out until everything is written. With
    // endless the total never ends, so the drip never stops.
    if (raw.dripBytes > 0 && raw.dripMs > 0) {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer, finish]() {
            if (!writeRaw(m_raw.dripBytes)) {
                timer->stop();
                finish();
            }
        });
        timer->start(raw.dripMs);
        return;
    }
    if (raw.endless) {
        // Without a drip, an endless answer keeps the socket's queue topped up each time bytes
        // leave, so memory stays bounded while the client reads.
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this]() {
            if (m_socket->bytesToWrite() < kEndlessQueue)
                writeRaw(kEndlessQueue);
        });
        writeRaw(kEndlessQueue);
        return;
    }
    // Sends everything at once, then finishes.
    writeRaw();
    finish();
}

bool FakeHttpConnection::writeRaw(qint64 limit)
{
    const qint64 headSize = m_rawHead.size();
    // An endless answer has no end, so the total is the largest qint64 and writeRaw never returns
    // false for it.
    const qint64 total = m_raw.endless ? std::numeric_limits<qint64>::max() : headSize + m_rawBody.size();
    // With a 100-byte head, a 1000-byte body, 50 bytes already sent and a limit of 200: want is
    // 200, which takes the last 50 head bytes and then 150 body bytes.
    qint64 want = limit < 0 ? total - m_rawSent : qMin(limit, total - m_rawSent);
    QByteArray out;
    while (want > 0) {
        qint64 n;
        if (m_rawSent < headSize) {
            n = qMin(want, headSize - m_rawSent);
            out += m_rawHead.mid(m_rawSent, n);
        } else {
            // Body offsets wrap modulo the body's size, which repeats the body for endless
            // answers; for a finite answer the offset never reaches the size.
            const qint64 at = (m_rawSent - headSize) % m_rawBody.size();
            n = qMin(want, m_rawBody.size() - at);
            out += m_rawBody.mid(at, n);
        }
        m_rawSent += n;
        want -= n;
    }
    if (!out.isEmpty())
        m_socket->write(out);
    return m_rawSent < total;
}
