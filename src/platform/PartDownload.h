#pragma once

#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QFile;
class QNetworkReply;
class QNetworkRequest;

namespace kvrhttp {

// The statuses that are redirects, whatever the method: 301, 302, 303, 307 and 308. The one list
// of the update download's parts and of a song's file (kvrnet::songRedirect), so that neither
// takes as an answer what the other follows.
inline constexpr bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace kvrhttp

namespace kvrupdate {

// What an answer to an update request asks of the caller: nothing more (not a redirect), a next
// hop, or a refusal. Qt never follows a redirect of these requests itself (they are sent with
// the manual policy): each hop is taken by hand, so each passes the host rule
// (kvrupdate::isOnUpdateHost) against `hosts` before it is asked, and after kMaxRedirects hops
// the chain ends. A Location is resolved against the address that answered; one that is missing
// or does not parse is a refusal, as is any address the rule does not take (another host, port or
// scheme, a user name, a scheme that is not the web's) and a hop from https to anything else.
enum class Hop
{
    None,
    Follow,
    Refuse
};
Hop nextHop(const QNetworkReply *reply, const QStringList &hosts, int hopsTaken, QUrl *next, QString *why);

// Every request of an update download is made with this: Qt's own redirect following is off.
void noAutomaticRedirects(QNetworkRequest &request);

} // namespace kvrupdate

// One part of a ranged download (RangedDownload): fetches bytes start..end, both included
// ("Range: Bytes=start-end"), or the whole file without a Range header when end is -1, and writes
// them at their own offset of the file shared with the other parts. Reports once through
// downloadFinished. The player's and the upgrader's `download` are this class with their own log.
//
// What a part takes: the whole file only as a 200; a range only as a 206 whose Content-Range
// starts at its start (a server that ignores Range would otherwise write the whole file at this
// part's offset); never a packed answer (UnencodedAnswer.h). An answer with no body is checked at
// its end all the same. No part writes more than maxBytes. A part ends well only with all the
// bytes it was told of: a 206 its range, a 200 its Content-Length or, without one, maxBytes; a
// clean end alone says nothing (a cut chunked answer can end without an error). A transfer that
// receives nothing for the time-out fails. A refusal ends the reply from the event loop, never
// inside the reply's own signal, and nothing more is written.
//
// Only from the hosts setAllowedHosts names (none: nothing is fetched): the first address and
// every redirect are checked by the host rule, and a redirect is followed by hand, with the same
// Range, at most kMaxRedirects times (kvrupdate::nextHop). A redirect's own body is never written.
//
// Threads: the transfer runs on the thread that made the object (the GUI thread); m_mutex guards
// m_nWritten only, because a progress query reads every part's count. The file writes need no
// lock: the parts take turns on that one thread. Leaf lock.
class PartDownload : public QObject
{
    Q_OBJECT
public:
    PartDownload(QObject *parent, int nPart);
    ~PartDownload() override;

    // Nothing without a file. maxBytes (-1: no bound) caps what this part may write.
    void startDownload(const QUrl &url, QFile *file, qint64 start, qint64 end, qint64 maxBytes = -1);
    void cancel();
    qint64 written();
    qint64 start() const { return m_nStart; }
    void setTransferTimeout(int ms) { m_nTransferTimeoutMs = ms; }
    // Base addresses of the hosts this part may fetch from (kvrupdate::isOnUpdateHost).
    void setAllowedHosts(const QStringList &bases) { m_listHosts = bases; }

signals:
    void downloadFinished(bool ok);

public slots:
    void HttpReadyRead();
    void FinishedSlot();

protected:
    // One line of the program's own log.
    virtual void note(const QString &line);

private:
    // Also takes the length the answer tells (m_nExpected).
    bool acceptsAnswer();
    void refuse(const QString &why);
    void sendRequest(const QUrl &url);
    // A redirect answer is taken here: followed (a new request) or refused. Anything but None:
    // the reply's body is not the part.
    kvrupdate::Hop takeRedirect();
    void finish(bool ok);

    qint64 m_nWritten = 0;
    QMutex m_mutex;
    QNetworkAccessManager m_nam;
    QPointer<QNetworkReply> m_pReply;
    QFile *m_pFile = nullptr; // the manager's, not owned
    bool m_bCanceled = false;
    int m_nPart;
    qint64 m_nStart = 0;
    qint64 m_nEnd = -1;
    qint64 m_nMaxBytes = -1;
    qint64 m_nExpected = -1; // the bytes the answer tells of; -1 while not known
    bool m_bAnswerChecked = false;
    bool m_bRefused = false;
    bool m_bReported = false;
    int m_nTransferTimeoutMs = 60000;
    QStringList m_listHosts;
    int m_nHops = 0;
};
