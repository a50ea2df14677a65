/*
 * Keeps the radio queue as owned spis entries and m_nCurIndex into it. setSongData parses a
 * channel's entries; with bReplace it resets the index and failure count and plays entry 0.
 * followingIndex sends one more-songs request when playback reaches the last entry, and
 * m_bMoreSongsAsked blocks a second until dealwithMoreRadioSongResponse clears it. That answer
 * goes to setSongData without bReplace. The next/previous getters copy an entry into the caller's
 * spis with cloneSongInfo and move the index, and the two changePLCurPlaying methods write the
 * song-info answer back into the current entry.
 */
#include "services/playback/RadioPlayHandler.h"

#include "services/core/DailyLog.h"
#include "services/core/LocalSongInfo.h"
#include "services/core/LogCategories.h"
#include "services/core/SongFileInfo.h"
#include "services/core/SongId.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/playback/songplayHandler.h"
#include "services/seams/PlayListSeam.h"

#include <QDebug>

RadioPlayHandler *g_pRadioPlayHandler = nullptr;

RadioPlayHandler::RadioPlayHandler(QObject *owner)
    : QObject(owner)
{
    // Only the first instance becomes the global; later ones leave it pointing at the first.
    if (!g_pRadioPlayHandler)
        g_pRadioPlayHandler = this;
}

RadioPlayHandler::~RadioPlayHandler()
{
    // Only the instance that is the global clears it.
    if (g_pRadioPlayHandler == this)
        g_pRadioPlayHandler = nullptr;
}

const spis *RadioPlayHandler::entry(int index) const
{
    // Negative and too-large indexes both give null.
    if (index < 0 || index >= count())
        return nullptr;
    return m_queue[size_t(index)].get();
}

void RadioPlayHandler::setSongData(QStringList &items, bool bReplace)
{
    const GuardSignature signature =
        "void __thiscall RadioPlayHandler::setSongData(class QStringList &,bool)";
    g_guarded(signature, [&] {
        // Every call clears the queue, a refill too, but only bReplace resets m_nCurIndex, so
        // after a refill the index may lie beyond a shorter queue.
        m_queue.clear();
        const QString separator = QStringLiteral("[]");
        for (const QString &item : std::as_const(items)) {
            const int at = item.indexOf(separator);
            if (at < 0) {
                qCDebug(lcPlayback).noquote() << signature << "entry without a song skipped:" << item;
                continue;
            }
            // Splits on every "[]": part 0 is the id text, part 1 the display, and any further
            // parts are ignored. For "123[]Artist - Song" the id text is "123", the artist
            // "Artist" and the title "Song". For "A-B-C" the split is at the first dash: artist
            // "A", title "B-C". With no dash the artist stays empty.
            const QStringList parts = item.split(separator);
            const QString idText = parts.at(0);
            const QString display = parts.value(1);
            auto song = std::make_unique<spis>();
            const int dash = display.indexOf(QLatin1Char('-'));
            if (dash >= 0) {
                song->artist = display.left(dash).trimmed();
                song->title = display.mid(dash + 1).trimmed();
            } else {
                song->title = display.trimmed();
            }
            song->nType = 2;
            // filePath holds the id text, not a path, until changePLCurPlayingNetSong stores the
            // stream path the song-info answer gives.
            song->filePath = idText;
            song->id = g_songIdValue(idText);
            song->bytesize = QStringLiteral("idvalid");
            m_queue.push_back(std::move(song));
        }
        if (bReplace) {
            // Setting -1 first keeps playTheRadioSong(0) from returning early when the old index
            // was 0.
            m_nCurIndex = -1;
            m_nWrongCount = 0;
            playTheRadioSong(0);
        }
    });
}

void RadioPlayHandler::dealwithMoreRadioSongResponse(const QString &answer)
{
    const GuardSignature signature =
        "void __thiscall RadioPlayHandler::dealwithMoreRadioSongResponse(const class QString &)";
    g_guarded(signature, [&] {
        // The flag is cleared before any check, so an empty or malformed answer still lets the
        // next lap ask again.
        m_bMoreSongsAsked = false;
        qCDebug(lcPlayback).noquote() << signature << answer.left(200);
        if (answer.isEmpty())
            return;
        // The search for ':' starts at position 6, and the text begins three characters after it.
        // With the colon at 10, the entries start at 13. Without a colon nothing changes.
        const int colon = answer.indexOf(QLatin1Char(':'), 6);
        if (colon < 0)
            return;
        QString text = answer.mid(colon + 3);
        // Characters that file names cannot hold become '_' throughout the text, ids and names
        // alike.
        for (const QChar ch : {QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('?'),
                               QLatin1Char('"'), QLatin1Char('<'), QLatin1Char('>')})
            text.replace(ch, QLatin1Char('_'));
        // Entries are separated by '|', and empty ones are dropped before setSongData sees them.
        QStringList parts = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        // An answer without a single song is treated like a failed refill: the queue goes round
        // again instead of being emptied.
        bool anySong = false;
        for (const QString &part : std::as_const(parts))
            anySong = anySong || part.contains(QLatin1String("[]"));
        if (!anySong) {
            qCDebug(lcPlayback).noquote() << signature << "no song in the answer; the queue stays";
            return;
        }
        qCDebug(lcPlayback).noquote() << "radio play update start";
        // Without bReplace the song that plays goes on, and m_nCurIndex keeps its value in the new
        // queue.
        setSongData(parts, false);
    });
}

void RadioPlayHandler::playTheRadioSong(int index)
{
    g_guarded("void __thiscall RadioPlayHandler::playTheRadioSong(int)", [&] {
        // Asking for the index already current does nothing, not even the switch of playing list.
        if (index == m_nCurIndex)
            return;
        // Before the radio takes over, the list that played drops its marker. The play queue
        // closes its open editor; recent and most played clear their playing row.
        switch (g_nPlayingListId) {
        case PlayingListId::kPlayQueue:
            g_playListSeam()->closeCurDisplayingEditor();
            break;
        case PlayingListId::kRecentlyPlayed:
        case PlayingListId::kMostPlayed:
            g_playListSeam()->clearCurPlayingRow(g_nPlayingListId);
            break;
        default:
            break;
        }
        // The playing list becomes the radio even when the index then proves out of range.
        g_nPlayingListId = PlayingListId::kRadio;
        if (index < 0 || index >= count())
            return;
        const spis &song = *m_queue[size_t(index)];
        m_nCurIndex = index;
        songplayHandler *player = g_pSongPlayHandler;
        if (!player)
            return;
        // Only these fields go into the player's current song. The path, size and picture go to
        // beforePlayTheSong as arguments.
        player->m_curSong.artist = song.artist;
        player->m_curSong.duration = song.duration;
        player->m_curSong.id = song.id;
        player->m_curSong.title = song.title;
        player->m_curSong.albumName = song.albumName;
        player->m_curSong.nType = song.nType;
        // A copy: the call may refill (and so replace) the queue before it returns.
        const spis copy = song;
        player->beforePlayTheSong(copy.nType, copy.filePath, copy.duration,
                                  g_songDisplayName(copy.artist, copy.title), copy.bytesize, copy.albumpic,
                                  copy.id);
    });
}

int RadioPlayHandler::followingIndex(const char *debugText)
{
    int next = m_nCurIndex + 1;
    // The request goes out when the next index is the last. With 5 entries and index 3, next is 4
    // and the request is sent. Next is still returned as 4 in that case.
    if (next == count() - 1 && !m_bMoreSongsAsked) {
        const QString url = ServiceUrl(g_endpoints().moreRadioSongs).value(m_sCurFmId).toString();
        qCDebug(lcPlayback).noquote() << QString::fromUtf8(debugText) << url;
        // The flag is set only when a client exists, so without one a later lap tries again.
        if (g_phttpHandler) {
            m_bMoreSongsAsked = true;
            g_phttpHandler->startHttpRequest(QUrl(url), HTTPREQUEST_TYPE_RADIO, 0);
        }
    }
    // Past the end the index wraps to 0, so the queue plays round until a refill replaces it.
    if (next >= count())
        next = 0;
    return next;
}

void RadioPlayHandler::getNextSong(spis &s)
{
    const GuardSignature signature =
        "void __thiscall RadioPlayHandler::getNextSong(struct _tag_songplayinfo &)";
    g_guarded(signature, [&] {
        if (m_queue.empty()) {
            // An empty filePath tells the caller there is no next song.
            s.filePath.clear();
            return;
        }
        // With 4 entries, four failures in a row (none reset by songStarted) stop the radio here.
        if (m_nWrongCount >= count()) {
            qCDebug(lcPlayback).noquote() << signature << "every song of the queue failed; the radio stops";
            s.filePath.clear();
            return;
        }
        // The first request after a replace gets entry 0, without a refill check.
        if (m_nCurIndex == -1) {
            cloneSongInfo(m_queue[0].get(), s);
            m_nCurIndex = 0;
            return;
        }
        const int next = followingIndex("------------电台地址再次请求1 sUrl:");
        cloneSongInfo(m_queue[size_t(next)].get(), s);
        m_nCurIndex = next;
    });
}

bool RadioPlayHandler::getRealNextSong(spis &s)
{
    return g_guarded("bool __thiscall RadioPlayHandler::getRealNextSong(struct _tag_songplayinfo &)", false,
                     [&] {
                         // There is no next song before one was chosen, so false is returned.
                         if (m_queue.empty() || m_nCurIndex == -1)
                             return false;
                         const int next = followingIndex("------------电台地址再次请求0 sUrl:");
                         cloneSongInfo(m_queue[size_t(next)].get(), s);
                         m_nCurIndex = next;
                         return true;
                     });
}

bool RadioPlayHandler::getRealPrevSong(spis &s)
{
    return g_guarded("bool __thiscall RadioPlayHandler::getRealPrevSong(struct _tag_songplayinfo &)", false,
                     [&] {
                         // A refill may leave the index beyond a shorter queue: nothing lies before it then.
                         const int previous = m_nCurIndex - 1;
                         // At index 0 the result is false. At index 7 after a refill to 5 entries,
                         // previous is 6 (6 >= 5), so the result is also false.
                         if (m_queue.empty() || m_nCurIndex <= 0 || previous >= count())
                             return false;
                         cloneSongInfo(m_queue[size_t(previous)].get(), s);
                         m_nCurIndex = previous;
                         return true;
                     });
}

void RadioPlayHandler::dealWithWrong(int nReason)
{
    // songStarted resets this count to zero, so only failures in a row add up.
    ++m_nWrongCount;
    qCDebug(lcPlayback).noquote() << Q_FUNC_INFO << nReason << m_nWrongCount;
}

void RadioPlayHandler::cloneSongInfo(const spis *source, spis &target)
{
    // A null source leaves the target as it was.
    if (!source)
        return;
    target.nType = source->nType;
    target.filePath = source->filePath;
    target.duration = source->duration;
    target.title = source->title;
    target.bytesize = source->bytesize;
    target.artist = source->artist;
    target.albumpic = source->albumpic;
    target.albumName = source->albumName;
    target.id = source->id;
}

QString RadioPlayHandler::changePLCurPlayingNetSong(const QString &id, const QString &path,
                                                    const QString &duration, const QString &size,
                                                    const QString &picture)
{
    spis *current =
        (m_nCurIndex >= 0 && m_nCurIndex < count()) ? m_queue[size_t(m_nCurIndex)].get() : nullptr;
    if (!current)
        return QString();
    // The entry changes only when its id is nonzero and equals the answer's id. The entry's id is
    // returned in any case, and answerPlayback logs any mismatch.
    if (current->id != 0 && g_songIdValue(id) == current->id) {
        current->filePath = path;
        current->duration = duration;
        current->bytesize = size;
        current->albumpic = picture;
    }
    return QString::number(current->id);
}

void RadioPlayHandler::changePLCurPlayingNetSongDur(QString &sDur, const QString &path)
{
    g_guarded("void __thiscall RadioPlayHandler::changePLCurPlayingNetSongDur(class QString &,const class "
              "QString &)",
              [&] {
                  // The duration is measured from the file at path and goes both to the caller and
                  // to the current entry, when there is one.
                  sDur = g_formatSongDuration(g_getSongDuration(path));
                  if (m_nCurIndex >= 0 && m_nCurIndex < count())
                      m_queue[size_t(m_nCurIndex)]->duration = sDur;
              });
}

void RadioPlayHandler::registerRoutes(httpRequestHandler *client)
{
    // With a null client no route is set.
    if (!client)
        return;
    // A failure arrives here too, with an empty text.
    client->setRoute(HTTPREQUEST_TYPE_RADIO, this,
                     [this](const HttpAnswer &answer) { dealwithMoreRadioSongResponse(answer.text); });
}
