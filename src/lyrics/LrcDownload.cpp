#include "lyrics/LrcDownload.h"

#include "kvrutil/AtomicSave.h"
#include "lyrics/LyricsLog.h"
#include "services/core/DailyLog.h"
#include "services/core/EncipheredFile.h"
#include "services/net/HttpAnswer.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

namespace {

// The text of the root's child element name when its first child is a CDATA section.
QString cdataOf(const QDomElement &root, const QString &name)
{
    const QDomNode first = root.firstChildElement(name).firstChild();
    return first.isCDATASection() ? first.toCDATASection().data() : QString();
}

} // namespace

LrcDownload::LrcDownload(QObject *parent)
    : QObject(parent)
{
}

void LrcDownload::setClient(httpRequestHandler *client)
{
    m_pClient = client;
}

httpRequestHandler *LrcDownload::client() const
{
    return m_pClient ? m_pClient : g_phttpHandler;
}

void LrcDownload::splitSongName(const QString &name, QString *singer, QString *title)
{
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        singer->clear();
        *title = name.trimmed();
        return;
    }
    *singer = name.left(dash).trimmed();
    *title = name.mid(dash + 1).trimmed();
}

QUrl LrcDownload::requestUrl(const QString &keyword)
{
    // One query value: "&", "=", "#" or "+" in a name never become query syntax.
    return ServiceUrl(g_endpoints().lyricSearch).value(keyword).toUrl();
}

LrcLoadResult LrcDownload::loadForSong(const QString &sSongPath)
{
    LrcLoadResult result;
    if (sSongPath.isEmpty())
        return result;
    g_guarded(Q_FUNC_INFO, [&]() {
        m_sFileName = lrcfiles::songNameFromPath(sSongPath);
        qCDebug(lcLyrics).noquote() << QStringLiteral("------------------歌词文件解密后的 sFileName:") +
                                           m_sFileName;
        m_sSinger.clear();
        m_sSongName.clear();
        for (;;) {
            const QString path = lrcfiles::findLyricFile(m_sLrcDir, m_sFileName);
            if (path.isEmpty())
                break;
            result = lrcfiles::loadLyricFile(path);
            // A file that deciphers to nothing would keep the lyric away for good: it goes aside
            // once and the lyric counts as missing (a ".lrc" beside a broken ".qrc" is read).
            if (result.status != LrcLoadResult::Undecipherable || m_setMovedAside.contains(path))
                return;
            m_setMovedAside.insert(path);
            const QString aside = g_moveFileAside(path);
            qCDebug(lcLyrics).noquote() << "lyric file cannot be deciphered, moved aside:" << path << aside;
            if (aside.isEmpty())
                return;
        }
        result = LrcLoadResult();
        result.status = LrcLoadResult::Missing;
        splitSongName(m_sFileName, &m_sSinger, &m_sSongName);
        if (m_setAsked.contains(m_sFileName)) {
            qCDebug(lcLyrics).noquote() << "lyric missing, already asked for in this run:" << m_sFileName;
            return;
        }
        if (request())
            result.status = LrcLoadResult::Requested;
    });
    return result;
}

bool LrcDownload::request()
{
    const QUrl url = requestUrl(m_sSinger + m_sSongName);
    qCDebug(lcLyrics).noquote() << QStringLiteral("歌词文件不存在, 开始请求歌词 url:") + url.toString();
    httpRequestHandler *http = client();
    if (!http) {
        qCDebug(lcLyrics).noquote() << "no web-service client, lyric not requested";
        return false;
    }
    // setRoute replaces the route, so registering again is harmless and follows a new client.
    http->setRoute(HTTPREQUEST_TYPE_LRCREQ, this,
                   [this](const HttpAnswer &a) { dealwithLRCSearch(a.text, a.uUserData); });
    m_uPendingRequest = ++m_uLastRequest;
    m_sPendingKeyword = m_sSinger + m_sSongName;
    m_setAsked.insert(m_sFileName);
    http->startHttpRequest(url, HTTPREQUEST_TYPE_LRCREQ, m_uPendingRequest);
    return true;
}

bool LrcDownload::storeLyric(const QString &path, const QString &text)
{
    const QByteArray cipher = lrcfiles::encipherLyric(text);
    if (cipher.isEmpty()) {
        qCDebug(lcLyrics).noquote() << "lyric not stored, empty or larger than" << kMaxLyricBytes
                                    << "bytes:" << path;
        return false;
    }
    QString error;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!g_saveFileAtomically(path, cipher, &error)) {
        qCDebug(lcLyrics).noquote() << tr("不能写入文件 %1:\n%2.").arg(path, error);
        return false;
    }
    return true;
}

void LrcDownload::dealwithLRCSearch(const QString &answer, quintptr uUserData)
{
    g_guarded(Q_FUNC_INFO, [&]() {
        qCDebug(lcLyrics).noquote() << "HTTPREQUEST_TYPE_LRCREQ response : " + answer;
        // Only the answer to the current song's request counts; songs change faster than
        // answers come.
        if (uUserData == 0 || uUserData != m_uPendingRequest ||
            m_sPendingKeyword != m_sSinger + m_sSongName) {
            qCDebug(lcLyrics).noquote() << "lyric answer for a song no longer shown, dropped";
            return;
        }
        m_uPendingRequest = 0;

        QDomDocument kvr;
        if (!kvr.setContent(answer)) {
            qCDebug(lcLyrics).noquote() << "Xml format not valid";
            return;
        }
        const QDomElement root = kvr.documentElement();
        QString lyric = cdataOf(root, QStringLiteral("tqrcword"));
        bool wordTimed = true;
        if (lyric.isEmpty()) {
            lyric = cdataOf(root, QStringLiteral("tlrcword"));
            wordTimed = false;
        }
        if (lyric.isEmpty())
            return;

        const QString name = m_sSinger + QLatin1String(" - ") + m_sSongName;
        const QString path = lrcfiles::lyricPath(m_sLrcDir, name, wordTimed);
        if (path.isEmpty()) {
            qCDebug(lcLyrics).noquote() << "no lyric folder, lyric not stored";
            return;
        }
        // Never over a lyric already there (the song-information answer may have stored it
        // meanwhile); it is shown instead.
        if (!QFileInfo::exists(path) && !storeLyric(path, lyric))
            return;
        emit lyricStored(path);
    });
}
