#pragma once

#include "playlists/PlaylistSongInfo.h"
#include "services/core/EncipheredFile.h"

#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The list file of the play queue ("defaultList"), the recently played list ("ChangTing") and the
// most played list ("TingGuo"), in the per-user data folder.
//
// A file is one line: the base64 cipher text of g_crypt (no line break after it). Deciphered, it
// is a UTF-8 XML document, indented by four spaces:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <kvr version="1.0">
//       <list>
//           <song Duartion="03:07" filePath="..." type="3" title="..." bytesize="0" artist="..."
//                 id="" albumpic="" sAlbumName="..."/>      (one line per song, top row first)
//       </list>
//   </kvr>
//
// with the attributes in exactly that order, and "count" after them in the most played file
// only. The three files differ only in what PlayListVariant describes.
//
// Saving never loses a list: the file is replaced in one rename (g_saveFileAtomically), so a
// crash or a failed write leaves the previous file whole; and a file that existed but could not
// be used (unreadable, too large, not deciphering, refused by the screen of XML, not a list
// document, broken off, holding more than its writer could write again) is renamed aside
// (g_moveFileAside: "<name>.broken-<time>") before the first save would replace it.
//
// No widgets: the pages show the message boxes. Threads: GUI thread only (g_crypt is shared), but
// for read() and the pure halves.

struct PlayListVariant
{
    QLatin1String fileName;  // in the data folder, no extension
    QLatin1String container; // the element holding the songs
    bool bWithCount;         // "count" is written and read (else read as 0)
    bool bTrimTitle;         // titles are trimmed on reading and a blank one drops its song
    int nMaxSongs;           // "song" elements taken at most, blank-titled ones included
};

inline constexpr PlayListVariant kPlayQueueList{QLatin1String("defaultList"), QLatin1String("list"), false,
                                                true, 10000};
// The two history lists read up to 10001 songs, one more than any save writes.
inline constexpr PlayListVariant kRecentList{QLatin1String("ChangTing"), QLatin1String("list_Recent"), false,
                                             false, 10001};
inline constexpr PlayListVariant kChartList{QLatin1String("TingGuo"), QLatin1String("list_Count"), true,
                                            false, 10001};

// What the list document gave, once the file was read and deciphered.
enum class PlayListLoad
{
    Loaded,    // a list document (possibly without songs)
    NotRead,   // no document: the file is missing or could not be used (see the file state)
    NotAList,  // no root "kvr" with version "1.0"
    BrokenOff, // the XML breaks off or goes wrong; the songs before that point are loaded
    TooLarge,  // the songs after the first ones would not fit in a list file again (kMaxDocumentSize
               // bytes, the screen's node bound): the first ones are loaded, the rest is not
};

struct PlayListLoadResult
{
    // How the file was read (g_readEncipheredFile); an empty file does not decipher. The
    // document was read only when it is Ok.
    EncipheredFileState file = EncipheredFileState::Missing;
    PlayListLoad outcome = PlayListLoad::NotRead;
    std::vector<std::unique_ptr<_tag_playlistsonginfo_>> rows;
    QString errorText; // Unreadable: the file's error
};

class PlayListFile
{
public:
    // The largest file that is read. A 10000-row queue is about 280 bytes of XML a row, 2.8 MB,
    // some 0.3 MB in the file once compressed; the limit leaves room for 10001 rows of 2 KiB each
    // that do not compress at all, in base64 (27 MB). Anything larger is not a list of ours and
    // is kept aside, never dropped.
    static constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;
    // The longest document read or written: 1.6 KB a row, where a real one takes some 280 bytes
    // (every value holds at most kvrxml::kMaxOwnFileValue characters besides). The rows that would
    // take a document past it are not written, and a file that deciphers to more is not a list of
    // ours: it is refused as it is deciphered, before the rest of it is made, and kept aside.
    static constexpr qint64 kMaxDocumentSize = 16 * 1024 * 1024;
    // Rows written at most (rows without record count).
    static constexpr int kMaxSavedRows = 10000;

    // The file of the variant in dataDir ("/" separators).
    PlayListFile(const QString &dataDir, const PlayListVariant &variant);

    const QString &path() const { return m_sPath; }
    const PlayListVariant &variant() const { return m_variant; }

    // Reads the file. Anything but a document loaded whole or no file at all marks the file to
    // be kept aside before the first save.
    PlayListLoadResult load();
    // load() in two halves: the file read with a cipher of the thread's own (any thread), then
    // what the read tells the next save (the thread of the object).
    static PlayListLoadResult read(const QString &path, const PlayListVariant &variant, SimpleCrypt &crypt);
    void adopt(const PlayListLoadResult &result);

    // Writes the rows (null entries are rows without record: they write nothing but count
    // towards kMaxSavedRows). Rows are only read, never freed. False when the file could not be
    // written; errorText then holds the reason and the previous file is as it was (or, when it
    // was unusable and the rename aside succeeded, at keptAsidePath()).
    bool save(const QList<const _tag_playlistsonginfo_ *> &rows, QString *errorText = nullptr);

    // Whether the next save first renames the file aside, and where the last one put it.
    bool mustKeepAside() const { return m_bKeepAside; }
    const QString &keptAsidePath() const { return m_sKeptAside; }

    // The pure halves of load and save, for the deciphered document in memory (parseDocument
    // gives the file state Ok). The document holds the leading rows (of the first kMaxSavedRows)
    // that fit in a file its reader takes whole: kMaxDocumentSize bytes and the nodes
    // kvrxml::kOwnListFile admits, an escaped character counted as one.
    static PlayListLoadResult parseDocument(const QByteArray &xml, const PlayListVariant &variant);
    static QByteArray document(const QList<const _tag_playlistsonginfo_ *> &rows,
                               const PlayListVariant &variant);

    // The texts of the pages' message boxes.
    static QString readErrorText(const QString &path, const QString &error);
    static QString writeErrorText(const QString &path, const QString &error);

private:
    // Builds the document in xml (when given) and tells how many of the visited rows it holds.
    static qsizetype writeRows(const QList<const _tag_playlistsonginfo_ *> &rows,
                               const PlayListVariant &variant, QByteArray *xml);

    QString m_sPath;
    PlayListVariant m_variant;
    bool m_bKeepAside = false;
    QString m_sKeptAside;
};
