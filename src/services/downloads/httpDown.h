#pragma once

#include "platform/SongHead.h"
#include "services/downloads/DownloadSongInfo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class QAuthenticator;
class QNetworkReply;
class QStandardItem;

// Downloads one song file for one row of a download list (or of the transfer page). The file is
// written beside its final name with the extension "vyd" (x.mp3 is written as x.vyd), appended
// to across runs, resumed with "Range: bytes=<size of the partial file>-", and renamed to its
// final name once complete. A song already whole at its final name (a file that passes as a song,
// of the song's size where the song information tells it) is done without a transfer; a song
// already complete in the streamed-song cache is copied instead. A partial file left empty when
// its download ends is removed: it holds nothing to resume.
// The row's record gets the size, speed, progress and texts once a second.
//
// How a creator starts a row: make it with the page as parent, set m_pItem and m_pRecord, connect
// downSuccessed and downFinished, set m_bBusy and the record's "downloading" flag; then call
// downloadFile when the record has its address, otherwise requestSongInfo (the answer arrives
// through dealwithIDResponse or dealwithNetReponseErr). A row removed while this object still
// waits for an answer must set m_pRecord and m_pItem to null first.
//
// One object, one run: once its run has ended (done, failed or stopped) and its last signal is
// out, it lets go of the record (the record's pDown no longer names it) and deletes itself later
// (deleteLater), with its network managers and their threads. A row that starts again gets a new
// one. A creator keeps it through a QPointer or through the record, never a plain pointer past the
// return to the event loop; one stopped for good (no downFinished) is the creator's to delete, or,
// while it still waits for an answer, deletes itself when the answer comes.
//
// What the transfer accepts, so that a partial file only ever holds the song's own bytes:
//  - a resume answered 206 only when its Content-Range starts where the partial file ends; a
//    206 to a request that asked for no range is refused (part of a song would pass for all);
//  - a page is no song: an answer labelled text, HTML, XML or JSON, or one whose first bytes (past
//    its tags, in any Unicode form) are an HTML (or XML) tag whatever its label, or whose tags
//    leave no room for audio in its announced size or are followed by none, is refused; the
//    first piece and every resumed piece alike (songhead::Head), and the file is finished only
//    when it passes as a whole (songhead::judgeFile; a file that does not is emptied), as is a
//    copy from the streamed-song cache. A resumed piece is judged as the rest of the partial
//    file's body, from its first byte: one that starts inside the song's tags is a tag's bytes,
//    whatever they read as (lyrics may hold markup). A resume refused as a page would be refused
//    the same way on every start: the song is asked for once more from its first byte, in the same
//    run, and the partial file gives way only to an answer that shows a song (one whose own start
//    is no song's is emptied at once). The check steps over the piece's tags by their sizes;
//    what arrives meanwhile (a cover picture may take megabytes) is written as it comes, never
//    gathered: a page found behind the tags has the partial file cut back to where the piece
//    began, and an answer cut before the verdict leaves the tags' bytes for the resume (the whole
//    file is judged before it is finished). Only a whole answer to a resume holds them until the
//    verdict, as the partial file is emptied for a song alone, up to kMaxHeldBytes: tags longer
//    than that empty the partial file (the server does not resume it) and go on as a first piece.
//    A page whose start arrives at once is refused before any of it is written;
//  - a resume answered 200 (the server ignored Range): the partial file starts over from byte 0,
//    emptied only once the answer's first bytes show no page;
//  - an error status, a redirect or any other answer: nothing of its body is written, the row
//    fails ("网络错误") and the partial file stays for a later resume (a 416 empties it, since the
//    server does not know its end);
//  - a body shorter than announced, a cut or a transfer that stalls past the time-out: failure;
//  - the song is asked for as it is stored ("Accept-Encoding: identity"), and an answer packed
//    all the same is refused: Qt unpacks a gzip answer it asked for itself and drops its length,
//    and ends a cut chunked answer without an error, so a clean end never tells a whole song;
//  - the song is complete only when the file reaches a known total: the song's own size from the
//    Content-Range, or the partial size plus the answer's length, or, when the answer tells
//    neither, the song's size from the song information (dealwithIDResponse). Where the song
//    information tells the size, an answer whose total differs is refused. Without any
//    ("bytes 1000-1009/*" without a length, or a 200 without one) the partial file stays and the
//    row fails; a total that does not fit 64 bits is refused, and nothing past a known total is
//    written;
//  - a failed rename, or a temporary file that cannot be opened, fails the row ("保存失败") and
//    still ends it (downFinished), so the list goes on.
// File names from the service pass through g_safeFileName, so they never leave the folder.
// Credentials are answered only for the configured song-file host.
//
// One writer per file: whichever page asks (the download list, the transfer page, a page's
// command), a download claims its partial file in one process-wide table, by its folder's
// canonical path (a folder reached through a link is the same folder), before it copies or
// writes anything, and holds it until its transfer ends. A second download of the same file
// joins the one that holds it: it writes nothing, shows the writer's progress, and when the
// writer ends it finishes with the writer's whole file, or, when the writer failed or stopped,
// starts over as the writer itself (resuming from the partial file, which is then its alone).
//
// Threads: GUI thread only; replies, the timer and the client's answers arrive through the
// event loop.
class httpDown : public QObject
{
    Q_OBJECT
public:
    explicit httpDown(QObject *parent = nullptr);
    ~httpDown() override;

    // Set by the creator.
    QStandardItem *m_pItem = nullptr;
    _tag_downloadsonginfo_ *m_pRecord = nullptr;
    bool m_bBusy = false;    // the active mark: from the start until the transfer ends or stops
    bool m_bWaiting = false; // a URL-index or song-information request for this object is out

    // redirectsTaken: redirects already followed to reach sUrl (by the download page's probe), which
    // count against the song's bound on them.
    void downloadFile(const QString &sUrl, const QString &sLocalDir, const QString &sFileName,
                      int redirectsTaken = 0);
    void startRequest(const QUrl &url);
    void realDownStart();
    // The song-file host is asked first, for the status only: a redirect it answers is followed
    // by the song rule, and a hop at a time; any other address is fetched at once.
    void askSongFileHost(const QUrl &address);
    void stopDownload(bool bForGood);
    void dealwithMainResponse();
    void dealwithNetReponseErr();
    // The song file's address and, when the song information tells it (0 otherwise), the song's
    // size in bytes: the end of an answer that tells no length of its own.
    void dealwithIDResponse(const QString &sUrl, qint64 songBytes = 0);
    // Sends the song-information request of songId with this object's ticket as user value and
    // shows "请求中..." in the row.
    void requestSongInfo(const QString &songId);

    // The song-file host ("http://host[:port]"): the one host that gets the pre-request and the
    // built-in credentials. From the installation's "config.ini" ([hosts] songfile, or the file
    // named by KVR_HOSTS_INI) unless set here.
    static QString songFileHost();
    static void setSongFileHost(const QString &base);
    // An address on that host by the one same-host rule (kvrhost::isOnHost).
    static bool isSongFileHost(const QUrl &url);

    // Test seam and tuning: a transfer that receives nothing for this long fails (0: never). The
    // once-a-second tick tells, so the failure comes up to a second after the time-out.
    void setTransferTimeout(int ms) { m_nTransferTimeoutMs = ms; }
    QString temporaryPath() const { return m_sTempPath; }
    QString finalPath() const { return m_sFinalPath; }

    // For a download that must start from the song's first byte: removes the partial file of
    // finalPath unless a download writes it now (its bytes are the song's all the same).
    static void discardPartial(const QString &finalPath);

signals:
    void downSuccessed(QStandardItem *psi);
    void downFinished(QStandardItem *psi);
    // The progress text and "下载完成" for a row of the transfer page (its item's what's-this is
    // "歌单"); the page writes it into the favourite song that the item carries.
    void songListStateText(QStandardItem *psi, const QString &text);

private slots:
    void onReplyFinished();
    void onTick();
    void updateProgress();
    void httpFinished();
    void httpReadyRead();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);
    void slotAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);

private:
    QUrl resolvedAddress() const;
    bool checkAnswer();
    // false (and the answer refused) for a total the partial file cannot grow into, or one that
    // is not the song's size from the song information.
    bool setTotal(qint64 total);
    bool isSongSize(qint64 total);
    // The verdict on the answer's first bytes as far as m_head has them, acted on: a page is
    // refused and what of it was written taken back; for a song, a whole answer to a resume
    // empties the partial file and the bytes held for it are written.
    songhead::Verdict judgeHead(bool whole);
    // Starts the check of the answer's first bytes (m_head), from the partial file's own start
    // for a resumed piece; false when the answer is refused already.
    bool startHead();
    // Empties the partial file for a whole answer to a resume and writes what was held for it;
    // false (the answer refused) when that fails.
    bool startOver();
    bool writeBody(QByteArrayView bytes);
    bool retireIfStopped();
    // The end of a run: see the class comment.
    void retire();
    // The song's whole file is at the final path (copied from the streamed-song cache, or written
    // by the download this one joined): the row is done.
    void finishWhole();
    // Takes the partial file for this download, or joins the download that writes it (false);
    // the arguments are those of downloadFile, kept for a start once the writer has ended.
    bool claimFile(const QString &sUrl, const QString &sLocalDir, const QString &sFileName);
    // Gives the partial file up and tells the downloads that joined this one: wholeFile is the
    // final path when the file was finished there, else empty.
    void releaseFile(const QString &wholeFile = QString());
    void writerEnded(const QString &wholeFile);
    // The writer's progress, shown by the downloads that joined it.
    void showProgress(int bar, const QString &status, const QString &text);
    // The transfer of sUrl into folder (which ends with "/", or is empty: no folder).
    void startTransfer(const QString &sUrl, const QString &folder);
    // true when the transfer has received nothing for the time-out, and is ended.
    bool failIfStalled();
    bool setTotalAfterBase(qint64 length);
    void refuse(const QString &why);
    void finishStopped(QNetworkReply *reply);
    void failTransfer(int status, bool saveFailure);
    void endRow(const QString &wholeFile = QString());
    void closeFile();
    void setProgressText(const QString &text);
    void setStatus(const QString &text);

    QUrl m_url;                     // the address; a relative one is resolved against the stream address
    QNetworkAccessManager m_nam;    // the transfer
    QNetworkAccessManager m_namPre; // the pre-request to the song-file host
    QPointer<QNetworkReply> m_pReply;
    QPointer<QNetworkReply> m_pPreReply;
    int m_nRedirects = 0;      // followed since the first address
    int m_nRedirectsTaken = 0; // followed before sUrl (see downloadFile)
    std::unique_ptr<QFile> m_pFile;
    QString m_sTempPath;
    QString m_sFinalPath;
    QString m_sClaim; // the partial file's key in the writers' table while this download holds it
    QList<QPointer<httpDown>> m_joined; // the downloads that joined this one
    // Waiting for the writer of the file, with downloadFile's arguments for a start after it.
    bool m_bJoined = false;
    QString m_sJoinUrl;
    QString m_sJoinDir;
    QString m_sJoinName;
    bool m_bAborted = false;
    bool m_bForGood = false;
    bool m_bAnswerChecked = false;
    bool m_bHeadStarted = false; // m_head was set up for this answer (startHead)
    bool m_bHeadChecked = false; // the body's first bytes were judged (a page is no song)
    songhead::Head m_head;       // the check of this answer's first bytes, fed as they arrive
    // What arrived of a whole answer to a resume before the check's verdict; m_nHeld bytes, at
    // most kMaxHeldBytes.
    static constexpr qint64 kMaxHeldBytes = 8 * 1024 * 1024;
    QList<QByteArray> m_held;
    qint64 m_nHeld = 0;
    bool m_bStartOver = false; // a whole answer to a resume: the partial file is still to be emptied
    bool m_bAskWhole = false;  // this refused resume is followed by a request for the whole song
    bool m_bFromStart = false; // the next request asks for the whole song, whatever is on disk
    bool m_bRefused = false;
    bool m_bSaveFailed = false;
    qint64 m_nBase = 0;      // bytes on disk before this answer (where its body goes)
    qint64 m_nTotal = 0;     // the whole song (see above); 0 while unknown
    qint64 m_nSongBytes = 0; // the song's size as the song information tells it; 0 unknown
    qint64 m_nRead = 0;      // bytes of this answer written to the file (before the verdict, provisionally)
    qint64 m_nLastRead = 0;
    // Stall watch, looked at on each tick instead of Qt's transfer time-out, which restarts a
    // timer through the event queue for every chunk received. m_nSeen counts this answer's bytes,
    // kept or dropped.
    qint64 m_nSeen = 0;
    qint64 m_nSeenAtTick = 0;
    QElapsedTimer m_quiet; // since the tick that last saw the answer move
    QTimer m_timer;        // once a second while a transfer is out: progress and stall watch
    int m_nTransferTimeoutMs = 30000;
};
