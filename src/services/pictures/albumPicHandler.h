#pragma once

#include "services/core/GuardSignature.h"
#include "services/pictures/PictureConstants.h"
#include "services/pictures/PictureFiles.h"
#include "services/pictures/PictureIndex.h"

#include <QByteArray>
#include <QDomDocument>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>

// One stored album picture: album id (as the service gives it), picture file name, singer.
struct _tag_albumpicinfo_
{
    QString sId;
    QString sFile;
    QString sSinger;
};

// The album picture of every network song the player has shown. A picture is downloaded once
// per picture URL (request type 14), stored as a file in the data folder (PictureFiles.h) and
// associated, in the enciphered XML file "asso", with its URL, its album and the songs that use
// it. The playing song's picture goes to the two album-picture labels of the shell through the
// main-window seam (50 x 50 on the play panel, 70 x 70 on the mini window).
//
// The names, addresses and ids go to "asso" as the file keeps them (g_ownFileValue), and the
// tables find them by that same form, so an over-long name is found in the run that stores it as in
// the next.
//
// Only bytes that decode as a picture are stored and associated: an error page served in place
// of a picture is shown as nothing and forgotten. "asso" is kept as a document in memory and
// saved whole (atomically) after each change; a file that cannot be deciphered or parsed is moved
// aside at start and a new one begun, and a file that cannot even be read switches storing off
// for the run, so it is never overwritten.
//
// "asso" is read off the window's thread (PictureIndex.h): until it is in, the operations that
// show, ask for or store a picture wait and then run in the order they came, and the look-ups
// (get...) find nothing.
//
// A picture's file and the association file are written on the disk queue (DiskQueue.h), so the
// window does not wait for the disk; the picture is associated once its file is there, and a
// picture that could not be written is not associated.
//
// Threads: GUI thread only. m_mutex (non-recursive) is taken by every public operation except
// loadAlbumPic and saveAlbumPicwithSongAsso, which run under the lock of loadTheAlbumPic or
// loadAlbumPicfromURL; loadAlbumPic with nType 2 takes it inside saveAlbumPic and is therefore
// called without it (from the answer dispatch); recordAlbumPic, the disk queue's answer, takes it
// too. It is a leaf lock.
class albumPicHandler
{
public:
    albumPicHandler();
    ~albumPicHandler();
    albumPicHandler(const albumPicHandler &) = delete;
    albumPicHandler &operator=(const albumPicHandler &) = delete;

    // Whether "asso" is in (its read began with the cache).
    [[nodiscard]] bool isIndexRead() const { return m_gate.isOpen(); }
    // Records the album of the current song (m_nCurSongId); nSongId is not used.
    void saveAlbumInfo(uint nSongId, const QString &sAlbumName, const QString &sAlbumId,
                       const QString &sSinger);
    void loadAlbumPicfromURL(const QString &sUrl, uint nSongId, const QString &sSongName);
    // nType (AlbumPicSource) 0 the default picture; 1 the stored file sText; 2 the downloaded
    // bytes *pData of the URL sText (stored when they are a picture).
    void loadAlbumPic(int nType, const QString &sText, QByteArray *pData);
    void saveAlbumPic(const QString &sUrl, QByteArray *pData);
    void saveAlbumPicwithSongAsso(const QString &sFile, uint nSongId, const QString &sSongName);
    void loadTheAlbumPic(const QString &sSongName);
    QString getFilefromName(const QString &sAlbumName);
    QString getFilefromSongName(const QString &sSongName);
    QString getAlbumPicUrlfromFileName(const QString &sSongName, QString &sFile);

    // The song whose picture is wanted now; written by the song-information answer.
    uint m_nCurSongId = 0;
    QString m_sCurSongName; // artist " - " title, or the title

    // The association file's path.
    static QString assoPath();

private:
    // The album and song a downloaded picture belongs to, as they were when it arrived.
    struct PictureOwner
    {
        QString albumName;
        QString albumId;
        QString singer;
        QString songName;
        uint songId = 0;
    };

    struct Tables;

    // Reads "asso" into the document and the tables, and opens the gate.
    void establishAlbumPicDict();
    void showPictures(const QImage &picture);
    // Associates the song with the picture file in "asso" and queues its save.
    void associate(const QString &sFile, uint nSongId, const QString &sSongName);
    // The entries of "asso" for a picture and for a song, made but not placed, their values as the
    // file keeps them.
    QDomElement pictureEntry(const QString &sUrl, const QString &sFile, const PictureOwner &owner);
    QDomElement songEntry(const QString &sFile, uint nSongId, const QString &sSongName);
    // What a picture's two entries cost "asso".
    PictureIndexCost entriesCost(const QString &sUrl, const QString &sFile, const PictureOwner &owner);
    // saveAlbumPic's end, once the picture file was written (or not) on the disk queue.
    void recordAlbumPic(const QString &sUrl, const PictureOwner &owner, const StoredPictureFile &stored,
                        GuardSignature signature);

    QHash<QString, QString> m_hashFile2Url;
    QHash<QString, QString> m_hashUrl2File;
    QHash<QString, QString> m_hashSong2File;
    QHash<QString, _tag_albumpicinfo_> m_hashAlbum2Info;
    QString m_sAlbumId;
    QString m_sAlbumName;
    QString m_sSinger;
    QMutex m_mutex;
    QImage m_pixDefault50;
    QImage m_pixDefault70;
    PictureIndexDocument m_index; // .storing false while "asso" can be neither read nor replaced
    PictureIndexCost m_spent;     // of "asso": no entry is added past its reader's bounds
    PictureIndexGate m_gate;
    // The context of the disk queue's answers: they are dropped once the cache is gone.
    QObject m_diskAnswers;
};

extern albumPicHandler *g_pAlbumPicHandler;
