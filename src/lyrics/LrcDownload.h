#pragma once

#include "lyrics/LrcData.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtGlobal>

class httpRequestHandler;

// Finds a song's lyric in the lyric folder and asks the service for a missing one (request type
// 23, the keyword artist + title as one encoded query value). The answer's lyric is stored
// enciphered, atomically, under the name the song-information answer uses for the same song, so
// whichever of the two fetched it, the next lookup finds it; lyricStored then tells the display
// to load it.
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
// Threads: GUI thread only (the client's answers arrive there; g_crypt is not thread-safe).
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

    // desktopLrc::loadLrcFile's part without display: the song name from the path, then its
    // lyric file (".qrc" before ".lrc") read and parsed. A missing lyric is requested (status
    // Requested) unless this song was asked for before in this run (status Missing). An empty
    // path gives Missing and changes nothing.
    LrcLoadResult loadForSong(const QString &sSongPath);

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
    // Enciphers text and writes it to path atomically (creating the folder); false, with the
    // reason logged, when it is too large or cannot be written.
    static bool storeLyric(const QString &path, const QString &text);

signals:
    // A lyric was stored for the current song at path: load it and start the display.
    void lyricStored(const QString &path);

private:
    httpRequestHandler *client() const;
    // Sends the request for the current song; false when there is no client.
    bool request();

    httpRequestHandler *m_pClient = nullptr;
    QString m_sLrcDir;
    QString m_sFileName;
    QString m_sSinger;
    QString m_sSongName;
    quintptr m_uPendingRequest = 0; // 0: none
    QString m_sPendingKeyword;      // what it asked for
    quintptr m_uLastRequest = 1;    // numbers start at 2, past the values 0 and 1
    QSet<QString> m_setAsked;       // song names asked for in this run
    QSet<QString> m_setMovedAside;  // lyric files moved aside in this run
};
