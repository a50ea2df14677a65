/*
 * Downloads one byte range of a shared file and reports once whether every expected byte arrived.
 * startDownload checks the first address and sends the request. On each readyRead the answer is
 * checked first, through takeRedirect and nextHop for a redirect or through acceptsAnswer for
 * anything else, and then the chunk is bounded and written at its offset. FinishedSlot writes any
 * last data, checks a bodiless answer, decides between canceled, refused, failed, short and
 * complete, and passes that to finish, which emits downloadFinished. m_bAnswerChecked, m_bRefused
 * and m_bReported carry the state between these calls.
 */
#include "platform/PartDownload.h"

#include "platform/ContentRange.h"
#include "platform/HostRule.h"
#include "platform/UnencodedAnswer.h"
#include "platform/UpdateShared.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kvrupdate {

void noAutomaticRedirects(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

// Checks run in order: status, a parseable Location, hop count, host rule, https rule. *next is
// set before the hop count is checked, so a refusal for too many hops still leaves the target
// there.
Hop nextHop(const QNetworkReply *reply, const QStringList &hosts, int hopsTaken, QUrl *next, QString *why)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!kvrhttp::isRedirectStatus(status))
        return Hop::None;
    const QByteArray location = reply->rawHeader("Location").trimmed();
    const QUrl target = QUrl::fromEncoded(location, QUrl::StrictMode);
    if (location.isEmpty() || !target.isValid()) {
        *why = QStringLiteral("a redirect without a usable address");
        return Hop::Refuse;
    }
    *next = reply->url().resolved(target);
    if (hopsTaken >= kMaxRedirects) {
        *why = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
        return Hop::Refuse;
    }
    if (!isOnUpdateHost(*next, hosts)) {
        *why = QStringLiteral("a redirect off the service's hosts: ") + next->toDisplayString().left(200);
        return Hop::Refuse;
    }
    if (!kvrhost::keepsHttps(reply->url(), *next)) {
        *why = QStringLiteral("a redirect from https to ") + next->toDisplayString().left(200);
        return Hop::Refuse;
    }
    return Hop::Follow;
}

} // namespace kvrupdate

PartDownload::PartDownload(QObject *parent, int nPart)
    : QObject(parent)
    , m_nPart(nPart)
{
    // Also for the manager: no request of this part is ever redirected by Qt.
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

PartDownload::~PartDownload()
{
    // The manager's destruction aborts the reply; its end must not reach this object any more.
    if (m_pReply) {
        // Disconnected before the abort, so the reply's finished signal cannot reach FinishedSlot
        // while this object is being destroyed.
        disconnect(m_pReply, nullptr, this, nullptr);
        m_pReply->abort();
    }
}

void PartDownload::note(const QString &line)
{
    qDebug().noquote() << line;
}

qint64 PartDownload::written()
{
    QMutexLocker locker(&m_mutex);
    return m_nWritten;
}

void PartDownload::startDownload(const QUrl &url, QFile *file, qint64 start, qint64 end, qint64 maxBytes)
{
    if (!file)
        return;
    {
        QMutexLocker locker(&m_mutex);
        // Every per-transfer flag is reset, so one object can run a fresh transfer after an
        // earlier one has reported.
        m_nWritten = 0;
    }
    m_nStart = start;
    m_nEnd = end;
    m_nMaxBytes = maxBytes;
    m_pFile = file;
    m_bAnswerChecked = false;
    m_bRefused = false;
    m_bReported = false;
    m_bCanceled = false;
    m_nExpected = -1;
    m_nHops = 0;
    if (!kvrupdate::isOnUpdateHost(url, m_listHosts)) {
        note(QStringLiteral("Part %1 refused: not on the service's hosts").arg(m_nPart));
        m_bRefused = true;
        // Reported from the event loop, as any end of a transfer.
        QMetaObject::invokeMethod(this, &PartDownload::FinishedSlot, Qt::QueuedConnection);
        return;
    }
    sendRequest(url);
}

void PartDownload::sendRequest(const QUrl &url)
{
    // Reset for each hop as well: the reply to a followed redirect needs its own status and length
    // check.
    m_bAnswerChecked = false;
    m_nExpected = -1;
    QNetworkRequest request(url);
    kvrupdate::noAutomaticRedirects(request);
    kvrnet::askUnencoded(request);
    if (m_nTransferTimeoutMs > 0)
        request.setTransferTimeout(m_nTransferTimeoutMs);
    if (m_nEnd != -1) {
        // Both ends are included: start 0 and end 99 ask for 100 bytes.
        const QString range = QStringLiteral("Bytes=%1-%2").arg(m_nStart).arg(m_nEnd);
        request.setRawHeader("Range", range.toLatin1());
        note(QStringLiteral("Part %1 start download %2").arg(m_nPart).arg(range));
    } else {
        note(QStringLiteral("Part %1 start download").arg(m_nPart));
    }
    m_pReply = m_nam.get(request);
    connect(m_pReply, &QNetworkReply::finished, this, &PartDownload::FinishedSlot);
    connect(m_pReply, &QNetworkReply::readyRead, this, &PartDownload::HttpReadyRead);
}

void PartDownload::cancel()
{
    // The flag is set before the abort, so a FinishedSlot that the abort brings on reports a
    // cancel rather than a socket error.
    m_bCanceled = true;
    if (m_pReply)
        m_pReply->abort();
}

bool PartDownload::acceptsAnswer()
{
    if (kvrnet::isEncoded(m_pReply))
        return false;
    const int status = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_nEnd == -1) {
        const qint64 length = kvrnet::contentLength(m_pReply);
        // Without a Content-Length, maxBytes becomes the expected size. If maxBytes is also -1,
        // m_nExpected stays -1 and FinishedSlot reports the part as short.
        m_nExpected = length >= 0 ? length : m_nMaxBytes;
        return status == 200;
    }
    if (status != 206)
        return false;
    const ContentRange range = ContentRange::parse(m_pReply->rawHeader("Content-Range"));
    // The server may end the range early (at the file's end): its own span is what must come.
    m_nExpected = range.valid ? range.last - range.first + 1 : -1;
    return range.valid && range.first == m_nStart;
}

void PartDownload::refuse(const QString &why)
{
    note(QStringLiteral("Part %1 refused: ").arg(m_nPart) + why);
    m_bRefused = true;
    if (m_pReply)
        QMetaObject::invokeMethod(m_pReply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

kvrupdate::Hop PartDownload::takeRedirect()
{
    QUrl next;
    QString why;
    const kvrupdate::Hop hop = kvrupdate::nextHop(m_pReply, m_listHosts, m_nHops, &next, &why);
    if (hop == kvrupdate::Hop::None)
        return hop;
    // Set for both outcomes: for Refuse it keeps acceptsAnswer off the redirect, and for Follow
    // sendRequest clears it again for the new reply.
    m_bAnswerChecked = true;
    if (hop == kvrupdate::Hop::Refuse) {
        refuse(why);
        return hop;
    }
    ++m_nHops;
    note(QStringLiteral("Part %1 redirected").arg(m_nPart));
    // The old reply goes quietly, from the event loop: this may run inside its own signal.
    QNetworkReply *old = m_pReply;
    disconnect(old, nullptr, this, nullptr);
    QMetaObject::invokeMethod(old, &QNetworkReply::abort, Qt::QueuedConnection);
    old->deleteLater();
    m_pReply = nullptr;
    sendRequest(next);
    return hop;
}

void PartDownload::HttpReadyRead()
{
    // An error page is not part of the file.
    if (!m_pFile || !m_pReply || m_bRefused || m_pReply->error() != QNetworkReply::NoError)
        return;
    // The first chunk decides: a redirect's body is dropped whether the redirect is followed or
    // refused.
    if (!m_bAnswerChecked && takeRedirect() != kvrupdate::Hop::None)
        return;
    if (!m_bAnswerChecked) {
        m_bAnswerChecked = true;
        if (!acceptsAnswer()) {
            refuse(QStringLiteral("the answer is not the requested part"));
            return;
        }
    }
    const QByteArray data = m_pReply->readAll();
    const qint64 done = written();
    // With m_nExpected 100 and 90 bytes written, a 20-byte chunk is refused whole rather than
    // written in part.
    if ((m_nMaxBytes >= 0 && done + data.size() > m_nMaxBytes) ||
        (m_nExpected >= 0 && done + data.size() > m_nExpected)) {
        refuse(QStringLiteral("more data than announced"));
        return;
    }
    // Every write seeks first, because the parts share one QFile and take turns on it; the offset
    // is the part's start plus what it has written.
    if (!m_pFile->seek(m_nStart + done) || m_pFile->write(data) != data.size()) {
        refuse(QStringLiteral("cannot write the package: ") + m_pFile->errorString());
        return;
    }
    QMutexLocker locker(&m_mutex);
    m_nWritten += data.size();
}

void PartDownload::FinishedSlot()
{
    // Once a report is made, any later call returns here, whether it is a queued call or a late
    // finished signal.
    if (m_bReported)
        return;
    if (!m_pReply) {
        // Refused before any request was sent.
        if (m_bRefused)
            finish(false);
        return;
    }
    // A redirect with no body reaches only here; a refused one ends below.
    if (!m_bAnswerChecked && !m_bRefused && m_pReply->error() == QNetworkReply::NoError &&
        takeRedirect() == kvrupdate::Hop::Follow)
        return;
    // Data that arrived together with the end is still to be written.
    if (m_pReply->error() == QNetworkReply::NoError && m_pReply->bytesAvailable() > 0)
        HttpReadyRead();
    if (m_bReported || !m_pReply)
        return;
    // A part that never saw its answer's headers (an empty body) is checked here.
    if (!m_bAnswerChecked && m_pReply->error() == QNetworkReply::NoError && !acceptsAnswer()) {
        m_bAnswerChecked = true;
        note(QStringLiteral("Part %1 refused: an empty answer that is not the requested part").arg(m_nPart));
        m_bRefused = true;
    }

    bool ok = false;
    if (m_bCanceled) {
        note(QStringLiteral("Part %1 canceled").arg(m_nPart));
    } else if (m_bRefused) {
        // Said when it was refused.
    } else if (m_pReply->error() != QNetworkReply::NoError) {
        note(QStringLiteral("Part %1 sock err: %2 ").arg(m_nPart).arg(int(m_pReply->error())) +
             m_pReply->errorString());
    } else if (m_nExpected < 0 || written() != m_nExpected) {
        note(QStringLiteral("Part %1 short: %2 of %3 bytes").arg(m_nPart).arg(written()).arg(m_nExpected));
    } else {
        ok = true;
    }
    finish(ok);
}

void PartDownload::finish(bool ok)
{
    // Flushed so that buffered bytes reach the file before the manager is told.
    if (m_pFile)
        m_pFile->flush();
    if (m_pReply)
        m_pReply->deleteLater();
    m_pReply = nullptr;
    m_pFile = nullptr;
    note(QStringLiteral("Part %1 download finished").arg(m_nPart));
    m_bReported = true;
    emit downloadFinished(ok);
}
