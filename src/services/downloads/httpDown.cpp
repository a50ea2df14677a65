#include "services/downloads/httpDown.h"

#include "platform/ContentRange.h"
#include "platform/HostRule.h"
#include "platform/RegularFile.h"
#include "platform/SongHead.h"
#include "platform/TimeScale.h"
#include "platform/UnencodedAnswer.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/core/MinuteCount.h"
#include "services/core/SafeFileName.h"
#include "services/core/SettingsKeys.h"
#include "services/core/SongCachePaths.h"
#include "services/net/ObjectTickets.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/SongRedirect.h"
#include "services/net/httpRequestHandler.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/MainWindowSeam.h"

#include <QAuthenticator>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QStandardItem>

#include <algorithm>
#include <utility>

namespace {

// The song-file host asks for these; no other host ever sees them.
const QString kSongFileUser = QStringLiteral("vyoplayer-download1");         // 19 characters
const QString kSongFilePassword = QStringLiteral("kvr-songfile-access-042"); // 23 characters

const QString kSongListMark = QStringLiteral("歌单");
const QString kStatusRequesting = QStringLiteral("请求中...");
const QString kStatusStopped = QStringLiteral("0 KB/S");
const QString kStatusNetworkError = QStringLiteral("网络错误");
const QString kStatusSaveFailed = QStringLiteral("保存失败");
const QString kDone = QStringLiteral("下载完成");

constexpr int kBarWidth = 175;

QString &songFileHostOverride()
{
    static QString host;
    return host;
}

QString normalisedBase(QString base)
{
    base = base.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// The one buffer that every download on a thread reads through (see httpReadyRead): small
// enough to stay in the processor's cache, large enough that writes stay few.
QByteArray &transferBuffer()
{
    thread_local QByteArray buffer(256 * 1024, Qt::Uninitialized);
    return buffer;
}

// A media type that is a page or a message, never a song: an error page answered with 200.
// Plain text is not among them: some hosts label every file so, and the body's first bytes tell.
bool isPageType(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return (type.startsWith("text/") && type != "text/plain") || type.endsWith("html") ||
           type.endsWith("+xml") || type == "application/xml" || type == "application/json";
}

// The writer of each partial file, by its key (writerKey; see httpDown.h). Never destroyed: a
// download may end after static objects are gone.
QHash<QString, QPointer<httpDown>> &writers()
{
    static auto *table = new QHash<QString, QPointer<httpDown>>;
    return *table;
}

// A file by its folder's canonical path and its name (the file itself may not exist yet): a
// folder reached through a symbolic link, or spelt another way, is one folder, and so one writer.
// A folder that does not exist holds no file; its cleaned path stands for it.
QString writerKey(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}

// The partial file a song is written under: x.mp3 as x.vyd, any other name with ".vyd" added.
QString partialPathOf(const QString &folder, const QString &safeName, const QString &extension)
{
    return folder + (safeName.endsWith(extension) && extension.size() == 4
                         ? safeName.left(safeName.size() - 3) + QStringLiteral("vyd")
                         : safeName + QStringLiteral(".vyd"));
}

// A download's partial and final files are named from the service's data, in a folder the user
// keeps files of his own in: each is opened, read, emptied and renamed only as a regular file,
// never through a symbolic link (see RegularFile.h). Their writers: the transfer (startTransfer,
// appends; judgeHead and startOver, cut back through the open file), the ends of an answer
// (emptyPartial), the copy from the streamed-song cache (copyToPartial) and the finish
// (g_renameRegularFile, which replaces nothing).
bool openSongFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error = nullptr)
{
    return g_openRegularFile(file, path, mode, error, DataFileLinks::Refuse);
}

// The partial file emptied: its bytes are of no use for a resume.
void emptyPartial(const QString &path)
{
    QFile file;
    if (!openSongFile(file, path, QIODevice::WriteOnly | QIODevice::Append) || !file.resize(0))
        qCDebug(lcDownloads).noquote() << "cannot empty" << path << file.errorString();
}

// The one check of a song file, the whole of it (songhead::judgeFile). A file of the song's size
// where it is known (songBytes; 0 unknown), as a download finishes one.
bool isSongFile(QFile &file, qint64 songBytes = 0)
{
    return file.size() > 0 && (songBytes <= 0 || file.size() == songBytes) &&
           songhead::judgeFile(file) == songhead::Verdict::Song;
}
bool isSongFile(const QString &path, qint64 songBytes = 0)
{
    QFile file;
    return openSongFile(file, path, QIODevice::ReadOnly) && isSongFile(file, songBytes);
}

// The streamed-song cache's copy of a song, when it passes as a song, into the partial file (which
// the caller has claimed): finished from there as a transfer is, it is never half a song under
// its final name.
bool copyToPartial(const QString &cachePath, const QString &partialPath)
{
    // The cache is the player's own folder: its files are read as any data file is.
    QFile cache;
    if (!g_openRegularFile(cache, cachePath, QIODevice::ReadOnly) || !isSongFile(cache) || !cache.seek(0))
        return false;
    QFile partial;
    if (!openSongFile(partial, partialPath, QIODevice::WriteOnly | QIODevice::Append) || !partial.resize(0))
        return false;
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    qint64 got = 0;
    while ((got = cache.read(buffer.data(), buffer.size())) > 0) {
        if (partial.write(buffer.constData(), got) != got)
            break;
    }
    if (got == 0 && partial.flush() && partial.size() == cache.size())
        return true;
    partial.resize(0);
    return false;
}

// The row's "size" text: megabytes with two decimals.
QString sizeText(qint64 bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" M");
}

// What is already on disk for a download: its song whole at the final path, copied there from
// the streamed-song cache, or nothing to go on with.
enum class OnDisk
{
    Nothing,
    Whole,
    Copied
};

} // namespace

httpDown::httpDown(QObject *parent)
    : QObject(parent)
{
    connect(&m_nam, &QNetworkAccessManager::authenticationRequired, this,
            &httpDown::slotAuthenticationRequired);
    // The song-file host may ask already when it is looked at first.
    connect(&m_namPre, &QNetworkAccessManager::authenticationRequired, this,
            &httpDown::slotAuthenticationRequired);
    // A second as designed; tests run the stall watch on a shorter one (kvrTimeScale).
    m_timer.setInterval(kvrScaledMs(1000));
    connect(&m_timer, &QTimer::timeout, this, &httpDown::onTick);
}

httpDown::~httpDown()
{
    // Nothing may reach a half-destroyed object: the replies go quietly.
    for (QNetworkReply *reply : {m_pReply.data(), m_pPreReply.data()}) {
        if (reply) {
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }
    closeFile();
    releaseFile();
}

QString httpDown::songFileHost()
{
    if (!songFileHostOverride().isEmpty())
        return songFileHostOverride();
    const QString overrideIni = qEnvironmentVariable("KVR_HOSTS_INI");
    const QString ini =
        overrideIni.isEmpty() ? g_sAppDir + QLatin1Char('/') + InstallKeys::kFileName : overrideIni;
    const QString host = normalisedBase(QSettings(g_settingsFilePath(ini), QSettings::IniFormat)
                                            .value(InstallKeys::kHostSongFile)
                                            .toString());
    return host.isEmpty() ? QStringLiteral("http://down.vyoplayer.example") : host;
}

void httpDown::setSongFileHost(const QString &base)
{
    songFileHostOverride() = normalisedBase(base);
}

bool httpDown::isSongFileHost(const QUrl &url)
{
    return kvrhost::isOnHost(url, QUrl(songFileHost()));
}

void httpDown::setStatus(const QString &text)
{
    if (m_pRecord)
        m_pRecord->status = text;
}

void httpDown::setProgressText(const QString &text)
{
    if (m_pRecord)
        m_pRecord->progressText = text;
    if (m_pItem && m_pItem->whatsThis() == kSongListMark)
        emit songListStateText(m_pItem, text);
}

void httpDown::closeFile()
{
    if (!m_pFile)
        return;
    if (m_pFile->isOpen()) {
        m_pFile->flush();
        m_pFile->close();
    }
    m_pFile.reset();
}

void httpDown::requestSongInfo(const QString &songId)
{
    g_guarded("void __thiscall httpDown::requestSongInfo(const class QString &)", [&] {
        m_bWaiting = true;
        setStatus(kStatusRequesting);
        if (!g_phttpHandler) {
            dealwithNetReponseErr();
            return;
        }
        g_phttpHandler->startHttpRequest(QUrl(g_getSongInfoUrl(songId)), HTTPREQUEST_TYPE_ID,
                                         ObjectTickets::issue(this));
    });
}

void httpDown::downloadFile(const QString &sUrl, const QString &sLocalDir, const QString &sFileName,
                            int redirectsTaken)
{
    const GuardSignature signature = "void __thiscall httpDown::downloadFile(const class QString &,const "
                                     "class QString &,const class QString &)";
    g_guarded(signature, [&] {
        if (m_pReply || m_pPreReply) {
            qCDebug(lcDownloads).noquote() << signature << "already transferring:" << m_sFinalPath;
            return;
        }
        m_bBusy = true;
        m_nRedirectsTaken = redirectsTaken;

        // The name as the service and the tags gave it, then made safe for the folder.
        const int dot = sFileName.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? sFileName.left(dot) : sFileName;
        const QString extension = dot > 0 ? sFileName.mid(dot) : QString();
        QString folder = sLocalDir;
        if (folder.endsWith(QLatin1Char('\\')))
            folder.chop(1);
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QString safeName = g_safeFileName(stem, extension);
        m_sFinalPath = folder + safeName;
        m_sTempPath = partialPathOf(folder, safeName, extension);
        if (!claimFile(sUrl, sLocalDir, sFileName))
            return;

        // The song already whole at the final path (another download finished it, the other page
        // asked first) is done: fetched again, it could only fail its rename. A song already
        // streamed whole: its cache copy is named like the streamed-song cache, from the song's
        // name without its extension (not up to its first ".", which would take "Mr. Big - x" for
        // "Mr" and copy another song). Files read, or megabytes copied that wait for the disk to
        // confirm them: on the disk queue, answered like a request (a stop meanwhile retires the
        // object).
        const QString finalPath = m_sFinalPath;
        const QString partialPath = m_sTempPath;
        // Anything there, a link too: only a regular file is taken for the song, and nothing is
        // renamed over what is there.
        const bool there = g_dataFileKind(finalPath, DataFileLinks::Refuse) != DataFileKind::Missing;
        const QString cachePath = g_cachedSongPath(g_folderSeam()->getCacheDir(), stem);
        const bool cached = !cachePath.isEmpty() && QFile::exists(cachePath);
        if (there || cached) {
            m_bWaiting = true;
            const qint64 songBytes = m_nSongBytes;
            diskqueue::post<OnDisk>(
                signature, this,
                [there, cached, cachePath, finalPath, partialPath, songBytes] {
                    if (there)
                        return isSongFile(finalPath, songBytes) ? OnDisk::Whole : OnDisk::Nothing;
                    // The cached copy is judged as a download is, or the page would pass as done.
                    if (!cached || !copyToPartial(cachePath, partialPath))
                        return OnDisk::Nothing;
                    if (g_renameRegularFile(partialPath, finalPath))
                        return OnDisk::Copied;
                    emptyPartial(partialPath);
                    return OnDisk::Nothing;
                },
                [this, signature, sUrl, folder](const OnDisk &onDisk) {
                    g_guarded(signature, [&] {
                        if (retireIfStopped())
                            return;
                        m_bWaiting = false;
                        if (onDisk != OnDisk::Nothing)
                            finishWhole();
                        else
                            startTransfer(sUrl, folder);
                    });
                });
            return;
        }
        startTransfer(sUrl, folder);
    });
}

void httpDown::discardPartial(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString partial =
        partialPathOf(info.path() + QLatin1Char('/'), name, dot > 0 ? name.mid(dot) : QString());
    const QPointer<httpDown> writer = writers().value(writerKey(partial));
    if (!writer)
        QFile::remove(partial);
}

bool httpDown::claimFile(const QString &sUrl, const QString &sLocalDir, const QString &sFileName)
{
    const QString key = writerKey(m_sTempPath);
    if (m_sClaim != key)
        releaseFile();
    QPointer<httpDown> &writer = writers()[key];
    if (!writer || writer == this) {
        writer = this;
        m_sClaim = key;
        return true;
    }
    qCDebug(lcDownloads).noquote() << "joins the download of" << m_sTempPath;
    m_bJoined = true;
    m_sJoinUrl = sUrl;
    m_sJoinDir = sLocalDir;
    m_sJoinName = sFileName;
    if (!writer->m_joined.contains(this))
        writer->m_joined.append(this);
    return false;
}

void httpDown::releaseFile(const QString &wholeFile)
{
    if (m_sClaim.isEmpty())
        return;
    const auto it = writers().constFind(m_sClaim);
    if (it != writers().cend() && it.value() == this)
        writers().erase(it);
    // The key is the partial file's path. Left empty (opened for a transfer that never sent a
    // byte, or emptied for a start anew), it holds nothing to resume: it would only stay behind.
    const QFileInfo partial(m_sClaim);
    if (partial.isFile() && !partial.isSymLink() && partial.size() == 0)
        QFile::remove(m_sClaim);
    m_sClaim.clear();
    // From the event loop: this may run inside a reply's signal or this object's destructor.
    for (const QPointer<httpDown> &joined : std::exchange(m_joined, {})) {
        if (joined)
            QMetaObject::invokeMethod(
                joined.data(), [down = joined.data(), wholeFile] { down->writerEnded(wholeFile); },
                Qt::QueuedConnection);
    }
}

void httpDown::writerEnded(const QString &wholeFile)
{
    g_guarded("void __thiscall httpDown::writerEnded(const class QString &)", [&] {
        // Stopped meanwhile: stopDownload ended it.
        if (!std::exchange(m_bJoined, false) || !m_bBusy)
            return;
        if (!wholeFile.isEmpty() && writerKey(wholeFile) == writerKey(m_sFinalPath) &&
            QFileInfo(m_sFinalPath).isFile()) {
            finishWhole();
            return;
        }
        downloadFile(m_sJoinUrl, m_sJoinDir, m_sJoinName, m_nRedirectsTaken);
    });
}

void httpDown::showProgress(int bar, const QString &status, const QString &text)
{
    if (m_pRecord)
        m_pRecord->progress = bar;
    setStatus(status);
    setProgressText(text);
    for (const QPointer<httpDown> &joined : std::as_const(m_joined)) {
        if (joined && joined->m_bJoined)
            joined->showProgress(bar, status, text);
    }
}

void httpDown::finishWhole()
{
    releaseFile(m_sFinalPath);
    m_bBusy = false;
    if (m_pRecord) {
        m_pRecord->fin = true;
        m_pRecord->progress = 100;
        // No answer told the size: the file tells it, as it does after a restart.
        m_pRecord->downloaded = QFileInfo(m_sFinalPath).size();
        m_pRecord->size = sizeText(m_pRecord->downloaded);
    }
    setProgressText(kDone);
    emit downSuccessed(m_pItem);
    if (!m_bForGood)
        emit downFinished(m_pItem);
    retire();
}

void httpDown::startTransfer(const QString &sUrl, const QString &folder)
{
    m_url = QUrl(sUrl);
    // The command's one box is for this start of the row: a later one is the user's own.
    const std::shared_ptr<bool> commandBox =
        m_pRecord ? std::exchange(m_pRecord->pFailureBoxLeft, nullptr) : nullptr;
    closeFile();
    m_pFile = std::make_unique<QFile>(m_sTempPath);
    // Without a folder the file would land wherever the program happens to run.
    QString error = QStringLiteral("no download folder");
    if (folder.isEmpty() ||
        !openSongFile(*m_pFile, m_sTempPath, QIODevice::WriteOnly | QIODevice::Append, &error)) {
        closeFile();
        releaseFile();
        // The row still ends, or the list would wait for it forever.
        m_bBusy = false;
        setStatus(kStatusSaveFailed);
        if (m_pRecord && (m_pRecord->bNoFailureBox || (commandBox && !std::exchange(*commandBox, false)))) {
            // A page asks as often as it likes, and a command's rows fail alike: a few lines a
            // minute tell of it.
            constexpr int kMaxUnboxedFailuresLogged = 8;
            static MinuteCount logged(kMaxUnboxedFailuresLogged);
            if (logged.admit())
                qCInfo(lcDownloads).noquote()
                    << "a download cannot save its file, no box:" << m_sTempPath << error;
        } else {
            g_mainWindowSeam()->execMessageBox(
                QString(), QStringLiteral("不能保存文件 %1: %2.").arg(m_sTempPath, error), 1);
        }
        if (!m_bForGood)
            emit downFinished(m_pItem);
        retire();
        return;
    }

    if (g_bMainUrlOk) {
        realDownStart();
        return;
    }
    m_bWaiting = true;
    setStatus(kStatusRequesting);
    if (!g_phttpHandler) {
        dealwithNetReponseErr();
        return;
    }
    g_phttpHandler->startHttpRequest(QUrl(g_endpoints().urlIndex), HTTPREQUEST_TYPE_MAINURL,
                                     ObjectTickets::issue(this));
}

QUrl httpDown::resolvedAddress() const
{
    // The song information gives a path on the stream host; the URL index gives that host.
    if (m_url.isRelative() && !g_sMainUrl.isEmpty())
        return QUrl(g_sMainUrl.trimmed() + m_url.toString());
    return m_url;
}

void httpDown::realDownStart()
{
    const GuardSignature signature = "void __thiscall httpDown::realDownStart(void)";
    g_guarded(signature, [&] {
        m_bAborted = false;
        m_bRefused = false;
        m_bSaveFailed = false;
        const QUrl address = resolvedAddress();
        const QString scheme = address.scheme().toLower();
        if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            // A "file:" or other address from the service must not copy local files.
            qCDebug(lcDownloads).noquote() << signature << "not a web address:" << address.toString();
            failTransfer(0, false);
            return;
        }
        m_nRedirects = m_nRedirectsTaken;
        askSongFileHost(address);
    });
}

void httpDown::askSongFileHost(const QUrl &address)
{
    g_guarded("void __thiscall httpDown::askSongFileHost(const class QUrl &)", [&] {
        if (!isSongFileHost(address)) {
            startRequest(address);
            return;
        }
        QNetworkRequest request(address);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_nTransferTimeoutMs > 0)
            request.setTransferTimeout(m_nTransferTimeoutMs);
        QNetworkReply *reply = m_namPre.get(request);
        m_pPreReply = reply;
        // Only the status matters: the body (the whole song, on 200) is not fetched twice. The
        // reply is ended from the event loop, not inside its own signal.
        reply->setReadBufferSize(64 * 1024);
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply]() {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() || reply->property("kvrStatus").isValid())
                return;
            reply->setProperty("kvrStatus", status);
            reply->setProperty("kvrLocation", reply->rawHeader("Location"));
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        connect(reply, &QNetworkReply::finished, this, &httpDown::onReplyFinished);
    });
}

void httpDown::onReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    g_guarded("void __thiscall httpDown::onReplyFinished(void)", [&] {
        if (reply == m_pPreReply)
            m_pPreReply = nullptr;
        reply->close();
        reply->deleteLater();
        if (m_bAborted) {
            finishStopped(nullptr);
            return;
        }
        QVariant status = reply->property("kvrStatus");
        if (!status.isValid())
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.toInt();
        QByteArray location = reply->property("kvrLocation").toByteArray();
        if (location.isEmpty())
            location = reply->rawHeader("Location");
        // The one rule of a song's redirects and their number, the stream's too.
        QUrl target;
        switch (kvrnet::songRedirect(reply->url(), code, location, songFileHost(), &target)) {
        case kvrnet::SongHop::Follow:
            if (++m_nRedirects <= kvrnet::kMaxSongRedirects) {
                m_url = target;
                askSongFileHost(m_url);
                return;
            }
            [[fallthrough]];
        case kvrnet::SongHop::Refuse:
            qCDebug(lcDownloads).noquote()
                << "a song's redirect refused:" << code << target.toDisplayString().left(200);
            failTransfer(code, false);
            return;
        case kvrnet::SongHop::None:
            break;
        }
        if (code == 200)
            startRequest(reply->url());
        else
            failTransfer(code, false);
    });
}

void httpDown::startRequest(const QUrl &url)
{
    g_guarded("void __thiscall httpDown::startRequest(const class QUrl &)", [&] {
        if (!m_pFile || !m_pFile->isOpen()) {
            failTransfer(0, true);
            return;
        }
        // The partial file itself says where to go on: a record that lost count must not make
        // the rest of the song land after bytes it does not know of.
        m_nBase = m_pFile->size();
        if (m_pRecord)
            m_pRecord->downloaded = m_nBase;
        // Asked from the first byte though the partial file holds some (httpFinished): it is
        // emptied once the answer shows a song, as for a server that ignores Range.
        m_bStartOver = std::exchange(m_bFromStart, false) && m_nBase != 0;
        if (m_bStartOver)
            m_nBase = 0;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // No transfer time-out on the request: the tick watches for a stall (failIfStalled).
        if (m_nBase != 0)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(m_nBase) + '-');
        kvrnet::askUnencoded(request);
        m_bAnswerChecked = false;
        m_bHeadStarted = false;
        m_bHeadChecked = false;
        m_head = songhead::Head();
        m_held.clear();
        m_nHeld = 0;
        m_bAskWhole = false;
        m_bRefused = false;
        m_nTotal = 0;
        m_pReply = m_nam.get(request);
        connect(m_pReply, &QNetworkReply::finished, this, &httpDown::httpFinished);
        connect(m_pReply, &QNetworkReply::readyRead, this, &httpDown::httpReadyRead);
        connect(m_pReply, &QNetworkReply::downloadProgress, this, &httpDown::updateDataReadProgress);
        m_nRead = 0;
        m_nLastRead = 0;
        m_nSeen = 0;
        m_nSeenAtTick = 0;
        m_quiet.start();
        m_timer.start();
    });
}

bool httpDown::checkAnswer()
{
    if (m_bAnswerChecked)
        return !m_bRefused;
    const QVariant statusValue = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return false; // no headers yet
    m_bAnswerChecked = true;
    const int status = statusValue.toInt();
    const qint64 length = kvrnet::contentLength(m_pReply);
    if ((status == 200 || status == 206) && kvrnet::isEncoded(m_pReply)) {
        refuse(QStringLiteral("a packed answer, although the song was asked for as it is"));
        return false;
    }
    if ((status == 200 || status == 206) && isPageType(m_pReply->rawHeader("Content-Type"))) {
        refuse(QStringLiteral("a page, not a song: ") +
               QString::fromLatin1(m_pReply->rawHeader("Content-Type")));
        return false;
    }
    if (status == 206) {
        // Without a partial file no range was asked for: a part of the song would pass for all of it.
        if (m_nBase == 0) {
            refuse(QStringLiteral("a range that was not asked for"));
            return false;
        }
        const ContentRange range = ContentRange::parse(m_pReply->rawHeader("Content-Range"));
        if (!range.valid || range.first != m_nBase) {
            refuse(QStringLiteral("the range does not start at the end of the partial file"));
            return false;
        }
        // The song's size from the range itself: a range that stops short of it must not make
        // the partial file look complete. Without it, the length after the partial file.
        if (range.total >= 0)
            return setTotal(range.total);
        if (length > 0)
            return setTotalAfterBase(length);
        return m_nSongBytes > 0 ? setTotal(m_nSongBytes) : true;
    }
    if (status == 200) {
        // Judged before a partial file is emptied for it.
        if (length > 0 && !isSongSize(length))
            return false;
        if (m_nBase != 0) {
            // The server sent the whole song: appended, it would follow the bytes already there.
            // The partial file is emptied once the body's first bytes show no page (httpReadyRead).
            qCDebug(lcDownloads).noquote() << Q_FUNC_INFO << "whole file instead of the range; starting over";
            m_bStartOver = true;
            m_nBase = 0;
        }
        if (length > 0)
            return setTotal(length);
        // Chunked or closed by the server: Qt may end such an answer cleanly although it was
        // cut, so only the song's size from the song information can tell its end; without it
        // the song stays unfinished.
        return m_nSongBytes > 0 ? setTotal(m_nSongBytes) : true;
    }
    // An error page, a redirect or anything else: none of it belongs in the song.
    m_bRefused = true;
    return false;
}

void httpDown::refuse(const QString &why)
{
    qCDebug(lcDownloads).noquote() << Q_FUNC_INFO << why;
    m_bRefused = true;
    // Ended from the event loop, not inside the reply's own signal; nothing more is written.
    if (m_pReply)
        QMetaObject::invokeMethod(m_pReply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

void httpDown::httpReadyRead()
{
    g_guarded("void __thiscall httpDown::httpReadyRead(void)", [&] {
        if (!m_pFile || !m_pReply || m_bAborted)
            return;
        if (!checkAnswer()) {
            // Dropped; a refusal may have ended the reply already.
            if (m_pReply && m_bAnswerChecked)
                m_nSeen += m_pReply->readAll().size();
            return;
        }
        if (!m_pReply || !m_pFile)
            return;
        // Everything that arrived is held against the song's size before any of it is written;
        // each piece again, as a compressed answer tells its size only as it is read.
        if (m_nTotal > 0 && m_pReply->bytesAvailable() > m_nTotal - m_nBase - m_nRead - m_nHeld) {
            refuse(QStringLiteral("more data than the song's size"));
            return;
        }
        if (!m_bHeadStarted && !startHead())
            return;
        // Through one small buffer rather than readAll: when the event loop falls behind, the
        // reply holds megabytes, and readAll would join them in a fresh allocation (page faults,
        // a cold copy) only to hand them to write.
        QByteArray &buffer = transferBuffer();
        qint64 got = 0;
        while ((got = m_pReply->read(buffer.data(), buffer.size())) > 0) {
            m_nSeen += got;
            if (m_nTotal > 0 && got > m_nTotal - m_nBase - m_nRead - m_nHeld) {
                refuse(QStringLiteral("more data than the song's size"));
                return;
            }
            const QByteArrayView piece(buffer.constData(), got);
            if (!m_bHeadChecked) {
                // Every piece's first bytes, the song's first or a resumed piece's: a page labelled
                // as audio, or sent in place of a range, is no song.
                m_head.feed(piece);
                const songhead::Verdict head = judgeHead(false);
                if (m_bRefused)
                    return;
                if (head == songhead::Verdict::NeedMore && m_bStartOver) {
                    if (m_nHeld + got <= kMaxHeldBytes) {
                        m_held.append(piece.toByteArray());
                        m_nHeld += got;
                        continue;
                    }
                    // Tags longer than is held (a cover of tens of megabytes): the partial file,
                    // which this server does not resume anyway, gives way, and the answer goes on
                    // as a first piece does, taken back if a page shows behind its tags.
                    if (!startOver())
                        return;
                }
            }
            if (!writeBody(piece))
                return;
        }
        // The end of the answer tells what its first bytes alone could not, where it is the song's
        // end: an answer cut short (Qt ends some without an error) is no whole body, and what it
        // brought of the tags stays for the resume.
        const bool songEnds = m_nTotal <= 0 || m_nBase + m_nRead + m_nHeld >= m_nTotal;
        if (!m_bHeadChecked && m_pReply && m_pReply->isFinished() && songEnds)
            judgeHead(true);
    });
}

bool httpDown::startHead()
{
    m_bHeadStarted = true;
    // A piece that stands alone past the partial file starts inside the song, where there is no
    // start of a song to find.
    m_head = songhead::Head(m_nBase > 0 ? songhead::From::InsideBody : songhead::From::BodyStart);
    if (m_nBase > 0) {
        // A resumed piece is the rest of the body that the partial file begins, judged from the
        // song's first byte: a piece that starts inside the song's tags is a tag's bytes, whatever
        // they read as (a comment or lyrics may hold markup), and what follows the tags is judged
        // as in a first piece. Only where the partial file already tells a song does the piece
        // stand alone.
        songhead::Head whole;
        // The body's size, where known, bounds its tags: a tag must leave room for the audio.
        if (m_nTotal > 0)
            whole.setBodySize(m_nTotal);
        QFile partial;
        if (openSongFile(partial, m_sTempPath, QIODevice::ReadOnly) &&
            songhead::feedFile(whole, partial, m_nBase)) {
            switch (whole.verdict(false)) {
            case songhead::Verdict::NeedMore:
                m_head = whole;
                return true;
            case songhead::Verdict::Page:
                // No song starts so: nothing could make the partial file one.
                if (!m_pFile->resize(0))
                    qCDebug(lcDownloads).noquote()
                        << Q_FUNC_INFO << "cannot empty the partial file:" << m_pFile->errorString();
                m_bAskWhole = true;
                refuse(QStringLiteral("the partial file holds no song's start"));
                m_nSeen += m_pReply->readAll().size();
                return false;
            case songhead::Verdict::Song:
                break;
            }
        } else {
            qCDebug(lcDownloads).noquote() << Q_FUNC_INFO << "cannot read the partial file:" << m_sTempPath;
        }
    }
    if (m_nTotal > 0)
        m_head.setBodySize(m_nTotal - m_nBase);
    return true;
}

songhead::Verdict httpDown::judgeHead(bool whole)
{
    const songhead::Verdict head = m_head.verdict(whole);
    if (head == songhead::Verdict::NeedMore)
        return head;
    m_bHeadChecked = true;
    if (head == songhead::Verdict::Page) {
        m_held.clear();
        m_nHeld = 0;
        // What was written before the verdict goes: the partial file ends where it did.
        if (m_nRead > 0 && !m_pFile->resize(m_nBase))
            qCDebug(lcDownloads).noquote()
                << Q_FUNC_INFO << "cannot cut the partial file back:" << m_pFile->errorString();
        m_nRead = 0;
        // A resumed piece refused here would be refused the same way on every start.
        m_bAskWhole = m_nBase > 0;
        refuse(QStringLiteral("a page, not a song, although labelled ") +
               QString::fromLatin1(m_pReply->rawHeader("Content-Type")));
        m_nSeen += m_pReply->readAll().size();
        return head;
    }
    startOver();
    return head;
}

bool httpDown::startOver()
{
    if (m_bStartOver) {
        if (!m_pFile->resize(0)) {
            refuse(QStringLiteral("cannot empty the partial file: ") + m_pFile->errorString());
            return false;
        }
        m_bStartOver = false;
        if (m_pRecord)
            m_pRecord->downloaded = 0;
    }
    const QList<QByteArray> held = std::exchange(m_held, {});
    m_nHeld = 0;
    for (const QByteArray &bytes : held) {
        if (!writeBody(bytes))
            return false;
    }
    return true;
}

bool httpDown::writeBody(QByteArrayView bytes)
{
    if (m_pFile->write(bytes.data(), bytes.size()) != bytes.size()) {
        m_bSaveFailed = true;
        refuse(QStringLiteral("cannot write the partial file: ") + m_pFile->errorString());
        return false;
    }
    m_nRead += bytes.size();
    return true;
}

bool httpDown::isSongSize(qint64 total)
{
    if (m_nSongBytes > 0 && total != m_nSongBytes) {
        refuse(QStringLiteral("%1 bytes, but the song has %2").arg(total).arg(m_nSongBytes));
        return false;
    }
    return true;
}

bool httpDown::setTotal(qint64 total)
{
    if (!isSongSize(total))
        return false;
    if (total < m_nBase) {
        refuse(QStringLiteral("a song smaller than its partial file"));
        return false;
    }
    m_nTotal = total;
    if (m_pRecord)
        m_pRecord->size = sizeText(m_nTotal);
    return true;
}

bool httpDown::setTotalAfterBase(qint64 length)
{
    qint64 total = 0;
    if (qAddOverflow(m_nBase, length, &total)) {
        refuse(QStringLiteral("a length past any file size"));
        return false;
    }
    return setTotal(total);
}

void httpDown::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    // The network layer reports progress only now and then, and at the end of an answer of
    // unknown length it gives what arrived as the total, which would make any fragment look
    // whole. So the total comes from the answer's headers only, and the count of bytes from what
    // reached the file (httpReadyRead); the progress merely has the answer judged early.
    Q_UNUSED(bytesRead);
    Q_UNUSED(totalBytes);
    if (m_bBusy && m_pReply)
        checkAnswer();
}

void httpDown::onTick()
{
    if (failIfStalled())
        return;
    updateProgress();
}

bool httpDown::failIfStalled()
{
    if (!m_pReply || m_nTransferTimeoutMs <= 0)
        return false;
    // The headers count as a sign of life as well as the body's bytes.
    const qint64 seen = m_nSeen + (m_bAnswerChecked ? 1 : 0);
    if (seen != m_nSeenAtTick) {
        m_nSeenAtTick = seen;
        m_quiet.start();
        return false;
    }
    if (m_quiet.elapsed() < m_nTransferTimeoutMs)
        return false;
    qCDebug(lcDownloads).noquote() << Q_FUNC_INFO << "nothing received for" << m_quiet.elapsed() << "ms";
    // As a cut connection: httpFinished sees the reply's error and fails the row.
    m_pReply->abort();
    return true;
}

void httpDown::updateProgress()
{
    g_guarded("void __thiscall httpDown::updateProgress(void)", [&] {
        if (!m_bBusy || m_nTotal == 0)
            return;
        const qint64 perSecond = (m_nRead - m_nLastRead) * 1000 / m_timer.interval();
        m_nLastRead = m_nRead;
        const qint64 done = m_nBase + m_nRead;
        // The percent counts the bytes from before a resume too, so it agrees with the bar.
        const int percent = int(qRound64(double(done) * 100.0 / double(m_nTotal)));
        showProgress(int(done * kBarWidth / m_nTotal), QStringLiteral("%1 KB/S").arg(perSecond / 1024),
                     QStringLiteral("已下载") + QString::number(percent) + QLatin1Char('%'));
    });
}

void httpDown::finishStopped(QNetworkReply *reply)
{
    if (m_pFile) {
        closeFile();
        const qint64 size = QFileInfo(m_sTempPath).size();
        if (m_pRecord) {
            m_pRecord->downloaded = size;
            if (m_nTotal != 0)
                m_pRecord->progress = int(size * kBarWidth / m_nTotal);
        }
    }
    releaseFile();
    setStatus(kStatusStopped);
    if (reply)
        reply->deleteLater();
    m_bBusy = false;
    m_timer.stop();
    if (!m_bForGood)
        emit downFinished(m_pItem);
    retire();
}

void httpDown::failTransfer(int status, bool saveFailure)
{
    if (m_pFile)
        closeFile();
    setStatus(saveFailure ? kStatusSaveFailed : kStatusNetworkError);
    SetTodayLog(g_logKey(LogKeys::kDownloadError), QStringLiteral("http_status:") + QString::number(status) +
                                                       QStringLiteral(",url:") +
                                                       resolvedAddress().toString());
    if (m_pRecord)
        m_pRecord->downloaded = QFileInfo(m_sTempPath).size();
    endRow();
}

void httpDown::endRow(const QString &wholeFile)
{
    releaseFile(wholeFile);
    m_bBusy = false;
    m_bWaiting = false;
    m_timer.stop();
    if (!m_bForGood)
        emit downFinished(m_pItem);
    retire();
}

void httpDown::httpFinished()
{
    QNetworkReply *reply = m_pReply;
    if (!reply || sender() != reply)
        return;
    const GuardSignature signature = "void __thiscall httpDown::httpFinished(void)";
    g_guarded(signature, [&] {
        m_pReply = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qCDebug(lcDownloads).noquote() << signature << status << reply->rawHeader("Location");
        if (m_bAborted) {
            finishStopped(reply);
            return;
        }
        // Data that arrived together with the end, or first bytes still waiting for a verdict.
        const bool judging = !m_bHeadChecked && (m_nRead > 0 || m_nHeld > 0);
        if (reply->error() == QNetworkReply::NoError && (reply->bytesAvailable() > 0 || judging)) {
            m_pReply = reply;
            httpReadyRead();
            m_pReply = nullptr;
        }
        if (m_pFile)
            m_pFile->flush();
        qCDebug(lcDownloads).noquote() << "输出header信息:";
        for (const auto &header : reply->rawHeaderPairs())
            qCDebug(lcDownloads).noquote() << header.first << ":" << header.second;

        // A resume refused for what its bytes are is not asked again as it was: the same range would
        // be refused on every start, and the row never end but by deleting the partial file. The
        // song is asked for once from its first byte instead (startRequest), and the partial file
        // gives way only to an answer that shows a song.
        if (std::exchange(m_bAskWhole, false) && m_bRefused && !m_bSaveFailed && m_pFile) {
            qCDebug(lcDownloads).noquote() << signature << "asks for the whole song:" << m_sTempPath;
            reply->deleteLater();
            m_bFromStart = true;
            startRequest(reply->url());
            return;
        }
        const qint64 onDisk = m_pFile ? m_pFile->size() : 0;
        closeFile();
        const QUrl redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // Only a known total makes a song: an answer that ends early and never told how long the
        // song is would otherwise pass a fragment for the whole file.
        const bool complete = !m_bStartOver && m_nTotal > 0 && onDisk == m_nTotal;
        const bool failed = reply->error() != QNetworkReply::NoError;
        reply->deleteLater();
        if (status == 416) {
            // The server does not know where the partial file ends: the next start begins anew.
            emptyPartial(m_sTempPath);
        }
        if (failed || m_bRefused || !redirect.isEmpty() || (status != 200 && status != 206) || !complete) {
            if (!redirect.isEmpty())
                m_url = reply->url().resolved(redirect);
            failTransfer(status, m_bSaveFailed);
            return;
        }

        // A file is finished only when it passes as a whole, the pieces of earlier runs with it.
        if (!isSongFile(m_sTempPath)) {
            qCDebug(lcDownloads).noquote() << signature << "a page, not a song:" << m_sTempPath;
            emptyPartial(m_sTempPath);
            failTransfer(status, false);
            return;
        }
        // An existing file of that name is not ours to replace: the list removes its own first.
        QString why;
        if (!g_renameRegularFile(m_sTempPath, m_sFinalPath, &why)) {
            qCDebug(lcDownloads).noquote()
                << signature << "cannot rename" << m_sTempPath << "to" << m_sFinalPath << why;
            failTransfer(status, true);
            return;
        }
        m_bBusy = false;
        if (m_pRecord) {
            m_pRecord->fin = true;
            m_pRecord->progress = 100;
            m_pRecord->downloaded = onDisk;
        }
        setProgressText(kDone);
        emit downSuccessed(m_pItem);
        endRow(m_sFinalPath);
    });
}

void httpDown::stopDownload(bool bForGood)
{
    g_guarded("void __thiscall httpDown::stopDownload(bool)", [&] {
        if (bForGood)
            m_bForGood = true;
        m_bAborted = true;
        m_bBusy = false;
        m_timer.stop();
        if (std::exchange(m_bJoined, false)) {
            finishStopped(nullptr); // it wrote nothing: it ends now
        } else if (m_pReply) {
            m_pReply->abort(); // httpFinished runs now
        } else if (m_pPreReply) {
            m_pPreReply->abort(); // onReplyFinished runs now
        } else if (m_pFile && !m_bWaiting) {
            closeFile();
            releaseFile();
        }
    });
}

void httpDown::retire()
{
    // Its managers, their threads and its buffers go with it: a list of finished songs costs
    // nothing but the rows' records. The record holds it no longer, so a start again makes a new
    // one instead of taking this one on its way out.
    if (m_pRecord && m_pRecord->pDown == this)
        m_pRecord->pDown = nullptr;
    deleteLater();
}

bool httpDown::retireIfStopped()
{
    if (m_bBusy)
        return false;
    // Stopped while its request was out: the answer has nobody left to serve.
    if (m_pRecord)
        m_pRecord->downloading = false;
    deleteLater();
    return true;
}

void httpDown::dealwithMainResponse()
{
    g_guarded("void __thiscall httpDown::dealwithMainResponse(void)", [&] {
        if (retireIfStopped())
            return;
        m_bWaiting = false;
        realDownStart();
    });
}

void httpDown::dealwithNetReponseErr()
{
    g_guarded("void __thiscall httpDown::dealwithNetReponseErr(void)", [&] {
        closeFile();
        releaseFile();
        if (!m_bForGood)
            emit downFinished(m_pItem);
        if (retireIfStopped())
            return;
        m_bBusy = false;
        m_bWaiting = false;
        setStatus(kStatusNetworkError);
        retire();
    });
}

void httpDown::dealwithIDResponse(const QString &sUrl, qint64 songBytes)
{
    g_guarded("void __thiscall httpDown::dealwithIDResponse(const class QString &)", [&] {
        if (retireIfStopped())
            return;
        m_bWaiting = false;
        m_nSongBytes = qMax<qint64>(0, songBytes);
        QString folder;
        QString name;
        if (m_pRecord && !m_pRecord->filepathname.isEmpty()) {
            // The row's own target, so the file lands where the list looks for it.
            const QFileInfo target(m_pRecord->filepathname);
            folder = target.path();
            name = target.fileName();
        } else {
            folder = g_folderSeam()->getDownDir();
            name = (m_pRecord ? m_pRecord->title + QStringLiteral(" - ") + m_pRecord->artist : QString()) +
                   QStringLiteral(".mp3");
        }
        if (m_pRecord)
            m_pRecord->url = sUrl;
        downloadFile(sUrl, folder, name);
    });
}

void httpDown::slotAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (!reply || !isSongFileHost(reply->url())) {
        qCDebug(lcDownloads).noquote()
            << Q_FUNC_INFO << "no credentials for" << (reply ? reply->url().host() : QString());
        return;
    }
    authenticator->setUser(kSongFileUser);
    authenticator->setPassword(kSongFilePassword);
}
