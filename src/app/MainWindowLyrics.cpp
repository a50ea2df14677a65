// The lyrics on the main window's side: the desktop lyrics installed as the engine's lyric display
// and wired to the play panel, the mini player and the lyric box, and the lyric-search answer.

#include "app/AppLog.h"
#include "app/MainWindow.h"
#include "lyrics/LrcDownload.h"
#include "lyrics/desktopLrc.h"
#include "lyrics/kvrBoxLrc.h"
#include "platform/XmlAnswer.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/PlaybackConstants.h"
#include "services/seams/LyricDisplaySeam.h"

#include <QDomDocument>
#include <QUrl>

#include <QToolButton>
#include <optional>

QList<LrcCandidate> g_listLrcCandidates;

namespace {

// The text of a child element whose first node is of the given kind; empty otherwise.
QString childText(const QDomElement &parent, const QString &name, bool cdata)
{
    const QDomNode first = parent.firstChildElement(name).firstChild();
    if (cdata ? !first.isCDATASection() : !first.isText() || first.isCDATASection())
        return QString();
    return first.nodeValue();
}

} // namespace

void MainWindow::setupLyrics()
{
    if (!g_pDesktopLrc)
        return;
    g_setLyricDisplaySeam(g_pDesktopLrc);
    connect(g_pDesktopLrc, &desktopLrc::prevRequested, this, &MainWindow::playPrevSong);
    connect(g_pDesktopLrc, &desktopLrc::playPauseRequested, this, &MainWindow::resumeOrPause);
    connect(g_pDesktopLrc, &desktopLrc::nextRequested, this, &MainWindow::playNextSong);
    connect(g_pDesktopLrc, &desktopLrc::lyricBoxRequested, this, [this] {
        activateMainWnd();
        if (m_ppbcLRCBox)
            m_ppbcLRCBox->setChecked(true);
    });
    if (m_pBoxLrc) {
        connect(g_pDesktopLrc, &desktopLrc::boxTick, m_pBoxLrc, &kvrBoxLrc::setLrcState);
        connect(g_pDesktopLrc, &desktopLrc::boxLyricChanged, m_pBoxLrc, &kvrBoxLrc::setLrcData);
        connect(g_pDesktopLrc, &desktopLrc::boxTextChanged, m_pBoxLrc, &kvrBoxLrc::setLrcText);
    }
    if (!g_phttpHandler)
        return;
    // The remembered text goes with the answer and with the failure alike.
    g_phttpHandler->setRoute(
        HTTPREQUEST_TYPE_LRC, this, [this](const HttpAnswer &a) { dealwithLrcResponse(a.text, a.uUserData); },
        [this](const HttpAnswer &a) { m_hashLrcSearches.remove(a.uUserData); });
}

quintptr MainWindow::rememberLyricSearch(const QString &artistTitle)
{
    const quintptr ticket = ++m_uLastLrcSearch;
    m_hashLrcSearches.insert(ticket, artistTitle);
    return ticket;
}

void MainWindow::dealwithLrcResponse(const QString &s, quintptr uUserData)
{
    g_guarded("void __thiscall MainWindow::dealwithLrcResponse(class QString,unsigned int)", [&] {
        // The song the search was for, taken out whatever follows.
        const std::optional<QString> asked = m_hashLrcSearches.contains(uUserData)
                                                 ? std::optional<QString>(m_hashLrcSearches.take(uUserData))
                                                 : std::nullopt;
        const LrcDownload *shown = g_pDesktopLrc ? g_pDesktopLrc->lrcDownload() : nullptr;
        if (!asked || !shown)
            return;
        const QString artist = shown->singer();
        const QString title = shown->songName();
        // The song changed since the search was asked.
        if (artist + title != *asked)
            return;
        g_listLrcCandidates.clear();
        QDomDocument doc;
        if (!kvrxml::readXmlDocument(s, &doc)) {
            qCDebug(lcApp) << "Xml format not valid";
            return;
        }
        const QDomElement root = doc.documentElement();
        for (QDomElement song = root.firstChildElement(); !song.isNull(); song = song.nextSiblingElement()) {
            LrcCandidate candidate;
            candidate.id = childText(song, QStringLiteral("ID"), false);
            candidate.name = childText(song, QStringLiteral("Name"), true);
            candidate.artist = childText(song, QStringLiteral("AT"), true);
            g_listLrcCandidates << candidate;
            if (candidate.artist.compare(artist, Qt::CaseInsensitive) != 0 ||
                candidate.name.compare(title, Qt::CaseInsensitive) != 0)
                continue;
            // Kept under the name the song's lyric is looked up by: the candidate's own spelling
            // (another case, no singer) would never be found again.
            g_sPendingLrcName = shown->fileName();
            g_sPendingLrcId = candidate.id;
            qCDebug(lcApp) << "begin request  lrc etc.g_phttpHandler->startHttpRequest ID";
            if (g_phttpHandler)
                g_phttpHandler->startHttpRequest(QUrl(g_getSongInfoUrl(candidate.id)), HTTPREQUEST_TYPE_ID,
                                                 SongInfoAsker::kLyricLookup);
            return;
        }
        qCDebug(lcApp) << "----------begin display lrc dlg";
    });
}
