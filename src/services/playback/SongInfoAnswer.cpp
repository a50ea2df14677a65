/*
 * Takes the answers to song-info requests (HTTPREQUEST_TYPE_ID), which come from three kinds of
 * askers told apart by uUserData: playback, a lyric lookup, or a download whose httpDown is the
 * waiter. dealwithIDResponse drops stale answers and parses the XML with SongInfoDocument. A parse
 * failure or missing stream path goes to dealwithIDResponseError, and a play state outside the
 * playable list goes to refusePlayState. Otherwise the album name is filled in and the info goes
 * to answerPlayback, answerLyricLookup or the download. keepLyric writes lyrics on the disk queue,
 * and registerRoutes ties all of this to the client.
 */
#include "services/playback/SongInfoAnswer.h"

#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/core/LyricFile.h"
#include "services/core/ProgramHelpers.h"
#include "services/core/SongCachePaths.h"
#include "services/core/SongId.h"
#include "services/downloads/httpDown.h"
#include "services/net/HttpObject.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/albumPicHandler.h"
#include "services/pictures/singerHandler.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/playback/RadioPlayHandler.h"
#include "services/playback/SongInfoDocument.h"
#include "services/playback/songplayHandler.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/LyricDisplaySeam.h"
#include "services/seams/MainWindowSeam.h"
#include "services/seams/PlayListSeam.h"

#include <QDebug>

namespace {

QString songNameOf(const spis &song)
{
    return g_songDisplayName(song.artist, song.title);
}

} // namespace

SongInfoAnswer::SongInfoAnswer(QObject *parent)
    : QObject(parent)
{
}

QString SongInfoAnswer::durationText(const QString &seconds)
{
    return SongInfoDocument::durationText(seconds);
}

void SongInfoAnswer::dealwithIDResponse(const QString &xml, quintptr uUserData, const QString &sId,
                                        QObject *waiter)
{
    const GuardSignature signature = "void __thiscall SongInfoAnswer::dealwithIDResponse(const class QString "
                                     "&,unsigned int,const class QString &,class QObject *)";
    g_guarded(signature, [&] {
        qCDebug(lcPlayback).noquote()
            << "--------HTTP请求成功:-----uUserData:" << uUserData << "----sId:" << sId;
        songplayHandler *player = g_pSongPlayHandler;
        // The id is parsed once for the staleness checks that follow.
        const quint32 songId = g_songIdValue(sId);
        // A late answer for a song that is no longer wanted changes nothing.
        if (uUserData == SongInfoAsker::kPlayback && (!player || !player->isAwaitingSongInfo(songId))) {
            qCDebug(lcPlayback).noquote()
                << signature << "answer for a song that is no longer current:" << sId;
            return;
        }
        if (uUserData == SongInfoAsker::kLyricLookup && !g_sameSongId(sId, g_sPendingLrcId)) {
            qCDebug(lcPlayback).noquote() << signature << "answer for a lyric no longer wanted:" << sId;
            return;
        }

        const SongInfoDocument info = SongInfoDocument::parse(xml);
        if (info.status == SongInfoDocument::Status::NotXml) {
            qCDebug(lcPlayback).noquote()
                << "----------------HTTPREQUEST_TYPE_ID response parse XML failed: " + xml +
                       "-------------------errMsg:" + info.error;
            dealwithIDResponseError(uUserData, waiter);
            return;
        }
        if (info.status == SongInfoDocument::Status::NoStreamPath) {
            qCDebug(lcPlayback).noquote() << "HTTPREQUEST_TYPE_ID response parse failed: " + xml;
            dealwithIDResponseError(uUserData, waiter);
            return;
        }
        qCDebug(lcPlayback).noquote()
            << QStringLiteral("--------------------歌曲playstate：") << info.playState;
        // Any play state missing from the presence state's playable list is refused, whoever
        // asked.
        if (!g_presenceState().m_slPlayableStates.contains(info.playState)) {
            refusePlayState(uUserData, songId, waiter);
            return;
        }

        // The album name is filled in before the branch, so for every kind of asker.
        fillInAlbumName(sId, info.albumName);
        if (uUserData == SongInfoAsker::kPlayback) {
            qCDebug(lcPlayback).noquote() << "HTTPREQUEST_TYPE_ID response for netplay: " + xml;
            answerPlayback(info, sId);
        } else if (uUserData == SongInfoAsker::kLyricLookup) {
            answerLyricLookup(info, xml);
        } else {
            qCDebug(lcPlayback).noquote() << "HTTPREQUEST_TYPE_ID response for download: " + xml;
            // When the waiter is not an httpDown, nothing happens. A size that is not a number
            // reaches the download as 0.
            if (auto *down = qobject_cast<httpDown *>(waiter))
                down->dealwithIDResponse(info.streamPath, info.size.trimmed().toLongLong());
        }
    });
}

void SongInfoAnswer::refusePlayState(quintptr uUserData, quint32 songId, QObject *waiter)
{
    // For a lyric lookup the refusal is only logged; no hint is shown.
    if (uUserData == SongInfoAsker::kLyricLookup) {
        // A lyric lookup for the song that plays: the refusal concerns nothing playing.
        qCDebug(lcPlayback).noquote()
            << Q_FUNC_INFO << "lyric lookup of a song that may not be played:" << songId;
        return;
    }
    g_mainWindowSeam()->showHint(QStringLiteral("由于版权原因，暂无法播放，请谅解"));
    if (uUserData == SongInfoAsker::kPlayback) {
        // The skip comes only after this wait. A false return ends the handling at once.
        if (!g_waitMs(m_nRefusalWaitMs))
            return; // the program quits
        // Only the refused song is skipped: not one the user started during the wait (nor after
        // the quit began: it closes the client and stops the song, and nothing is awaited then).
        songplayHandler *now = g_pSongPlayHandler;
        // The check repeats after the wait, because the awaited song may have changed meanwhile.
        if (!now || !now->isAwaitingSongInfo(songId))
            return;
        // When refusalEndsTheRound returns true, no next-button click is made.
        if (!now->refusalEndsTheRound())
            g_mainWindowSeam()->clickNextButton();
    } else {
        // A download of it ends as failed; whatever plays goes on.
        dealwithIDResponseError(uUserData, waiter);
    }
}

void SongInfoAnswer::fillInAlbumName(const QString &sId, const QString &albumName)
{
    PlayListSeam *lists = g_playListSeam();
    g_guarded("void __thiscall SongInfoAnswer::fillInAlbumName(const class QString &,const class QString &)",
              g_guardNote("---get ZhuanJiName"), [&] {
                  const int rows = lists->playQueueRowCount();
                  qCDebug(lcPlayback).noquote() << QStringLiteral("---------在线请求的专辑名称:") +
                                                       albumName + "----sId:" + sId +
                                                       "---iCount:" + QString::number(rows);
                  // Only the first 10 rows are searched, and only the first matching row is
                  // touched. A name already there is kept unless it is the unknown-album text or
                  // blank.
                  for (int row = 0; row < qMin(rows, 10); ++row) {
                      if (!g_sameSongId(lists->playQueueRowId(row), sId))
                          continue;
                      const QString current = lists->playQueueRowAlbum(row);
                      if (current == QStringLiteral("未知专辑") || current.trimmed().isEmpty())
                          lists->setPlayQueueRowAlbum(row, albumName);
                      break;
                  }
              });
}

QString SongInfoAnswer::keepLyric(const SongInfoDocument &info, const QString &songName)
{
    // A word-timed lyric is stored as .qrc, any other as .lrc.
    const QString extension = info.lyricWordTimed ? QStringLiteral(".qrc") : QStringLiteral(".lrc");
    const QString lrcDir = g_folderSeam()->getLrcDir();
    const QString lyricPath = g_lyricFilePath(lrcDir, songName, extension);
    // The path is returned even when nothing is written, so callers check the lyric themselves.
    // The task captures its own copies of the path, lyric and crypt, so it does not depend on info
    // after this returns.
    if (!info.lyric.isEmpty() && !lyricPath.isEmpty()) {
        // A lyric that cannot be stored costs the lyric only, never the song.
        diskqueue::post("class QString __thiscall SongInfoAnswer::keepLyric(const struct SongInfoDocument "
                        "&,const class QString &)",
                        [lyricPath, lyric = info.lyric, crypt = SimpleCrypt(g_crypt)]() mutable {
                            (void)g_storeLyricFile(lyricPath, lyric, crypt);
                        });
    }
    return lyricPath;
}

void SongInfoAnswer::answerPlayback(const SongInfoDocument &info, const QString &sId)
{
    songplayHandler *player = g_pSongPlayHandler;
    const quint32 songId = g_songIdValue(sId);
    // player is not checked for null here; dealwithIDResponse returns early for playback answers
    // when there is no player.
    keepLyric(info, songNameOf(player->m_curSong));
    player->m_curSong.albumName = info.albumName;
    QString returnedId;
    // The answer's stream path, duration, size and picture go into the current entry of whichever
    // list plays.
    switch (g_nPlayingListId) {
    case PlayingListId::kPlayQueue:
    case PlayingListId::kRecentlyPlayed:
    case PlayingListId::kMostPlayed:
        returnedId = g_playListSeam()->changePLCurPlayingNetSong(g_nPlayingListId, sId, info.streamPath,
                                                                 info.duration, info.size, info.albumPicture);
        break;
    case PlayingListId::kRadio:
        if (g_pRadioPlayHandler)
            returnedId = g_pRadioPlayHandler->changePLCurPlayingNetSong(sId, info.streamPath, info.duration,
                                                                        info.size, info.albumPicture);
        break;
    default:
        break;
    }
    qCDebug(lcPlayback).noquote() << "net song has got";
    // A mismatch is only logged; playback still starts with this answer's stream path.
    if (!g_sameSongId(returnedId, sId))
        qCDebug(lcPlayback).noquote()
            << "netsong info got not equal, ReturnedId:" + sId + " curId:" + returnedId;
    const QString songName = songNameOf(player->m_curSong);
    if (g_pAlbumPicHandler) {
        g_pAlbumPicHandler->m_nCurSongId = songId;
        g_pAlbumPicHandler->m_sCurSongName = songName;
        g_pAlbumPicHandler->saveAlbumInfo(songId, info.albumName, info.albumId, info.singer);
        // With no picture address, the default album picture is loaded.
        if (!info.albumPicture.isEmpty())
            g_pAlbumPicHandler->loadAlbumPicfromURL(info.albumPicture, songId, songName);
        else
            g_pAlbumPicHandler->loadAlbumPic(AlbumPicSource::kDefault, QString(), nullptr);
    }
    // The parsed id is stored before playTheSong starts the stream.
    player->m_curSong.id = songId;
    player->playTheSong(player->m_curSong.nType, info.streamPath, info.duration, songName, info.size, false);
    qCDebug(lcPlayback).noquote() << Q_FUNC_INFO << "singer:" << info.singerId << info.singer;
    if (g_pSingerHandler)
        g_pSingerHandler->requestSingerPic(info.singerId.toUInt(), info.singer);
}

void SongInfoAnswer::answerLyricLookup(const SongInfoDocument &info, const QString &xml)
{
    const QString lyricPath = keepLyric(info, g_sPendingLrcName);
    // An empty lyric leaves the display as it is; keepLyric was called only for the path.
    if (info.lyric.isEmpty())
        return;
    qCDebug(lcPlayback).noquote() << "HTTPREQUEST_TYPE_ID response for LRC request: " + xml
                                  << g_sPendingLrcName;
    g_lyricDisplaySeam()->loadLrcFile(lyricPath);
    g_lyricDisplaySeam()->StartLrcDisplay();
}

void SongInfoAnswer::dealwithIDResponseError(quintptr uUserData, QObject *waiter)
{
    g_guarded("void __thiscall SongInfoAnswer::dealwithIDResponseError(unsigned int,class QObject *)", [&] {
        if (uUserData == SongInfoAsker::kPlayback) {
            // For playback the failure moves on to the next song; 555 is passed unexplained to
            // StartPlayNextSong.
            if (g_pSongPlayHandler)
                g_pSongPlayHandler->StartPlayNextSong(555);
        } else if (uUserData == SongInfoAsker::kLyricLookup) {
            qCDebug(lcPlayback).noquote() << "lrc's id response error";
        } else if (auto *down = qobject_cast<httpDown *>(waiter)) {
            down->dealwithNetReponseErr();
        }
    });
}

void SongInfoAnswer::registerRoutes(httpRequestHandler *client)
{
    if (!client)
        return;
    // Three callbacks are registered: one for the answer, one for a failure, and a filter.
    client->setRoute(
        HTTPREQUEST_TYPE_ID, this,
        [this](const HttpAnswer &a) { dealwithIDResponse(a.text, a.uUserData, a.sId, a.waiter); },
        [this](const HttpAnswer &a) { dealwithIDResponseError(a.uUserData, a.waiter); },
        // Consulted for failures of the playback engine's requests: only the awaited song's
        // failure moves playback on.
        [](const HttpAnswer &a) {
            // Failures of lyric lookups and downloads always pass the filter; a playback failure
            // passes only for the song still awaited.
            return a.uUserData != SongInfoAsker::kPlayback ||
                   (g_pSongPlayHandler && g_pSongPlayHandler->isAwaitingSongInfo(g_songIdValue(a.sId)));
        });
}
