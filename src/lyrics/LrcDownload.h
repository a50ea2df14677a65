#pragma once

#include "lyrics/LrcData.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>

class httpRequestHandler;
class SimpleCrypt;

// Finds a song's lyric in the lyric folder and asks the service for a missing one (request type
// 23, the keyword artist + title as one encoded query value). The answer's lyric is stored
// enciphered, atomically, under the song's name (fileName()), the name the lookup finds it by and
// the song-information answer stores it under for the same song; lyricStored then tells the
// display to load it. A lyric that earlier versions stored under the name split at its first "-"
// and joined again (" - <title>" for a song named without a singer) is still found.
//
// Requests. The user value is a request number, not an address: nothing is allocated per
// request, so a request that fails (the client only logs type 23 failures) leaks nothing. Only
// the answer to the latest request of the current song is used; an older answer is dropped.
// Each song is asked for at most once per run: a failed request, an empty answer or a file that
// cannot be written does not make every later play ask again.
//
// A stored file that deciphers to nothing (a damaged write of an older version, a foreign or a
// plain file) is moved aside once and counts as missing, so the lyric is fetched again instead
// of being lost for good.
//
// Files. Finding, reading, deciphering and parsing a song's lyric file, and storing a fetched
// lyric, run on the disk queue (diskqueue), in the order they were asked for: a lyric stored
// before a lookup is there for it. A lookup answers on the GUI thread, and only the latest one:
// songs change faster than a busy disk reads.
//
// Threads: the object lives on the GUI thread (the client's answers arrive there); its jobs on
// the disk queue take copies (of g_crypt too, which is not thread-safe) and share only the set
// of files moved aside, which only the queue's thread touches.
class LrcDownload : public QObject
{
    Q_OBJECT
public:
    explicit LrcDownload(QObject *parent = nullptr);

    // The client requests go through; null (the default): g_phttpHandler when a request is
    // sent. The answer's route is registered on the client with the first request.
    void setClient(httpRequestHandler *client);

    // The lyric folder (desktopLrc::changeLrcDir).
    void changeLrcDir(const QString &sDir) { m_sLrcDir = sDir; }
    QString lrcDir() const { return m_sLrcDir; }

    // desktopLrc::loadLrcFile's part without display: the song name from the path at once
    // (fileName()), then its lyric file (".qrc" before ".lrc") read and parsed on the disk queue
    // and done(result) on the GUI thread. A missing lyric is requested (status Requested) unless
    // this song was asked for before in this run (status Missing). A later lookup, or one with an
    // empty path (which changes nothing else), drops this one's answer: done is not called.
    using LoadDone = std::function<void(const LrcLoadResult &)>;
    void loadForSong(const QString &sSongPath, LoadDone done);
    // Whether a lookup has not answered yet.
    bool isLoading() const { return m_bLoading; }

    // The answer of type 23 (the client calls it through the route; tests call it directly).
    void dealwithLRCSearch(const QString &answer, quintptr uUserData);

    // The song name of the last lookup (m_sFileName), and its two halves, filled when its lyric
    // was requested (empty otherwise): what the lyric-search answer of the main window compares.
    QString fileName() const { return m_sFileName; }
    QString singer() const { return m_sSinger; }
    QString songName() const { return m_sSongName; }

    // The request's address for a keyword (the lyric endpoint + the encoded keyword).
    static QUrl requestUrl(const QString &keyword);
    // Splits a song name at its first "-": singer before, title after, both trimmed; without a
    // "-" the singer is empty and the title is the whole name.
    static void splitSongName(const QString &name, QString *singer, QString *title);

signals:
    // A lyric was stored for the current song at path: load it and start the display.
    void lyricStored(const QString &path);

private:
    httpRequestHandler *client() const;
    // Sends the request for the current song; false when there is no client.
    bool request();
    // The GUI thread's part of a lookup's answer: a missing lyric is asked for.
    void finishLoad(LrcLoadResult result, const LoadDone &done);

    httpRequestHandler *m_pClient = nullptr;
    QString m_sLrcDir;
    QString m_sFileName;
    QString m_sSinger;
    QString m_sSongName;
    quintptr m_uPendingRequest = 0; // 0: none
    QString m_sPendingKeyword;      // what it asked for
    QString m_sPendingName;         // the song name it asked for, which the lyric is stored under
    quintptr m_uLastRequest = 1;    // numbers start at 2, past the values 0 and 1
    QSet<QString> m_setAsked;       // song names asked for in this run
    quint64 m_nLoadTicket = 0;      // the latest lookup's
    bool m_bLoading = false;
    // Lyric files moved aside in this run; touched only by jobs on the disk queue.
    std::shared_ptr<QSet<QString>> m_pMovedAside;
};
