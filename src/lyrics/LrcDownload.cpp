#include "lyrics/LrcDownload.h"

#include "lyrics/LyricsLog.h"
#include "platform/XmlAnswer.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"
#include "services/core/LyricFile.h"
#include "services/net/HttpAnswer.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"

#include <QDomDocument>
#include <QStringList>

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
    , m_pMovedAside(std::make_shared<QSet<QString>>())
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

namespace {

// The names a song's lyric file may have: the song's name, which a fetched lyric is stored under,
// then the name earlier versions stored it under, the name split at its first "-" and joined
// again with " - " (" - <title>" for a song named without a singer).
QStringList lyricNames(const QString &songName)
{
    QString singer;
    QString title;
    LrcDownload::splitSongName(songName, &singer, &title);
    const QString earlier = singer + QLatin1String(" - ") + title;
    return earlier == songName ? QStringList{songName} : QStringList{songName, earlier};
}

// On the disk queue: the song's lyric file found, read, deciphered and parsed. A file that
// deciphers to nothing would keep the lyric away for good: it goes aside once and the lyric
// counts as missing (a ".lrc" beside a broken ".qrc" is read).
LrcLoadResult findAndLoad(const QString &lrcDir, const QString &songName, SimpleCrypt &crypt,
                          QSet<QString> &movedAside)
{
    for (const QString &name : lyricNames(songName)) {
        for (;;) {
            const QString path = lrcfiles::findLyricFile(lrcDir, name);
            if (path.isEmpty())
                break;
            const LrcLoadResult result = lrcfiles::loadLyricFile(path, crypt);
            if (result.status != LrcLoadResult::Undecipherable || movedAside.contains(path))
                return result;
            movedAside.insert(path);
            const QString aside = g_moveFileAside(path);
            qCDebug(lcLyrics).noquote() << "lyric file cannot be deciphered, moved aside:" << path << aside;
            if (aside.isEmpty())
                return result;
        }
    }
    return LrcLoadResult();
}

} // namespace

void LrcDownload::loadForSong(const QString &sSongPath, LoadDone done)
{
    const quint64 ticket = ++m_nLoadTicket;
    m_bLoading = false;
    if (sSongPath.isEmpty())
        return;
    const GuardSignature signature = "void __thiscall LrcDownload::loadForSong(const class QString &,class "
                                     "std::function<void __cdecl(struct LrcLoadResult const &)>)";
    g_guarded(signature, [&]() {
        m_sFileName = lrcfiles::songNameFromPath(sSongPath);
        qCDebug(lcLyrics).noquote() << QStringLiteral("------------------歌词文件解密后的 sFileName:") +
                                           m_sFileName;
        m_sSinger.clear();
        m_sSongName.clear();
        m_bLoading = true;
        diskqueue::post<LrcLoadResult>(
            signature, this,
            [dir = m_sLrcDir, name = m_sFileName, crypt = SimpleCrypt(g_crypt),
             movedAside = m_pMovedAside]() mutable { return findAndLoad(dir, name, crypt, *movedAside); },
            [this, ticket, signature, done = std::move(done)](const LrcLoadResult &result) {
                if (ticket != m_nLoadTicket) {
                    qCDebug(lcLyrics).noquote() << "lyric of a song no longer shown, dropped:" << result.path;
                    return;
                }
                m_bLoading = false;
                g_guarded(signature, [&] { finishLoad(result, done); });
            });
    });
}

void LrcDownload::finishLoad(LrcLoadResult result, const LoadDone &done)
{
    if (result.status == LrcLoadResult::Missing) {
        splitSongName(m_sFileName, &m_sSinger, &m_sSongName);
        if (m_setAsked.contains(m_sFileName))
            qCDebug(lcLyrics).noquote() << "lyric missing, already asked for in this run:" << m_sFileName;
        else if (request())
            result.status = LrcLoadResult::Requested;
    }
    done(result);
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
    m_sPendingName = m_sFileName;
    m_setAsked.insert(m_sFileName);
    http->startHttpRequest(url, HTTPREQUEST_TYPE_LRCREQ, m_uPendingRequest);
    return true;
}

void LrcDownload::dealwithLRCSearch(const QString &answer, quintptr uUserData)
{
    const GuardSignature signature =
        "void __thiscall LrcDownload::dealwithLRCSearch(const class QString &,unsigned int)";
    g_guarded(signature, [&]() {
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
        if (!kvrxml::readXmlDocument(answer, &kvr)) {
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

        // Under the name the song's lyric is looked up by: joined again from singer and title, a
        // name without a singer or with a "-" inside its singer would never be found.
        const QString path = lrcfiles::lyricPath(m_sLrcDir, m_sPendingName, wordTimed);
        if (path.isEmpty()) {
            qCDebug(lcLyrics).noquote() << "no lyric folder, lyric not stored";
            return;
        }
        // Never over a lyric already there (the song-information answer may have stored it
        // meanwhile); it is shown instead. Shown only while the song is still the one it was
        // asked for: no lookup began since.
        const quint64 ticket = m_nLoadTicket;
        diskqueue::post<bool>(
            signature, this,
            [path, lyric, crypt = SimpleCrypt(g_crypt)]() mutable {
                return g_storeLyricFile(path, lyric, crypt);
            },
            [this, path, ticket](const bool &stored) {
                if (!stored)
                    return;
                if (ticket != m_nLoadTicket) {
                    qCDebug(lcLyrics).noquote() << "lyric stored for a song no longer shown:" << path;
                    return;
                }
                emit lyricStored(path);
            });
    });
}
