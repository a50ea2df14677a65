#pragma once

#include "services/core/EncipheredFile.h"
#include "services/core/LocalSongInfo.h"
#include "services/downloads/DownloadSongInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class SimpleCrypt;

// The local library file "loclist1" in the per-user data folder: the imported songs of the
// library and the rows of the download page, kept from one run to the next.
//
// The file is one line: the base64 cipher text of g_crypt (no line break after it). Deciphered,
// it is a UTF-8 XML document without indentation, one line break after the root's end tag:
//
//   <?xml version="1.0" encoding="UTF-8"?><kvr version="1.0"><import>
//   <file filepathname="..." title="..." artist="..." album="..." sDur="..."/>...</import>
//   <downrecord><file fin="1" downloaded="..." progress="..." album="..." artist="..." sDur="..."
//   filepathname="..." sId="..." size="..." title="..." url="..."/>...</downrecord></kvr>
//
// (shown wrapped here; the file has no line break before the last one). The attributes come in
// exactly that order; an empty section is written "<import/>" or "<downrecord/>".
//
// Songs in the play-cache folder never enter the file: they are neither written nor loaded (the
// cache folder is passed in, empty when there is none). Download rows are not tested.
//
// The loader hands back new records and touches no page or list; the caller hands them to the
// pages. The saver only reads the records it is given and frees none of them.
//
// Saving never loses the library: the file is replaced in one rename (g_saveFileAtomically), so a
// crash or a failed write leaves the previous file whole; and a file that was not read whole
// (unreadable, too large, not deciphering, not a library document, broken off, too many songs,
// more than its writer could write again, or never loaded by this object) is renamed aside
// (g_moveFileAside: "<name>.broken-<time>") before the first save would replace it.
//
// No widgets. Threads: GUI thread only (g_crypt is shared), but for read() and the pure halves.

// What the library document gave, once the file was read and deciphered.
enum class LocalListLoad
{
    Loaded,       // a library document (possibly empty); read whole
    NotRead,      // no document: the file is missing or could not be used (see the file state)
    NotAList,     // no root "kvr" with version "1.0"
    BrokenOff,    // the XML breaks off or goes wrong; the records before that point are loaded
    TooManySongs, // more than kMaxImportEntries import entries: the first ones are loaded and
                  // the rest of the document, download rows included, is not read
    TooLarge,     // the records after the first ones would not fit in a library file again
                  // (kMaxDocumentSize bytes, the screen's node bound): the first ones, in the
                  // writer's order (songs, then download rows), are loaded, the rest is not
};

struct LocalListLoadResult
{
    // How the file was read (g_readEncipheredFile); an empty file counts as a missing one. The
    // document was read only when it is Ok.
    EncipheredFileState file = EncipheredFileState::Missing;
    LocalListLoad outcome = LocalListLoad::NotRead;
    // The library songs, in file order (removed flag false, the two extra texts empty).
    std::vector<std::unique_ptr<_tag_localsonginfo_>> songs;
    // The download rows, in file order: the eleven stored fields, stopped when not finished,
    // neither downloading nor queued, no status, no library record and no downloader.
    std::vector<std::unique_ptr<_tag_downloadsonginfo_>> downloads;
    // Unreadable: the file's error; NotAList: what the XML reader found, when it found something.
    QString errorText;
};

class LocalListFile
{
public:
    // The largest file that is read. A library of 20000 songs is some 300 bytes of XML a song
    // (6 MB), with downloads at some 600 bytes a row, and compresses to a fraction of that. The
    // largest document (kMaxDocumentSize) takes 42.7 MiB in base64 without any compression; the
    // limit is above that, so no file the saver writes is ever refused here. Anything larger is
    // not a library of ours and is kept aside.
    static constexpr qint64 kMaxFileSize = 48 * 1024 * 1024;
    // The largest document saved and read: five times what a real library of the most songs holds
    // (every value holds at most kvrxml::kMaxOwnFileValue characters besides). The records that
    // would take a document past it are not written; a file that deciphers to more is refused as
    // it is deciphered, before the rest of it is made, and kept aside.
    static constexpr qint64 kMaxDocumentSize = 32 * 1024 * 1024;
    // Import entries written and read at most; cache-folder songs count.
    static constexpr int kMaxImportEntries = 20000;

    // The file "loclist1" in dataDir ("/" separators).
    explicit LocalListFile(const QString &dataDir);

    const QString &path() const { return m_sPath; }

    // Reads the file; songs lying in cacheDir are left out. Anything but a document loaded whole
    // or no file at all (and a load that throws) marks the file to be kept aside before the first
    // save.
    LocalListLoadResult load(const QString &cacheDir);
    // load's two halves: the reading, on any thread, of the file at path with a cipher of the
    // thread's own (g_crypt is the window thread's), and what the result makes of this object.
    static LocalListLoadResult read(const QString &path, const QString &cacheDir, SimpleCrypt &crypt);
    void adopt(const LocalListLoadResult &result);

    // Writes the library: the import rows top to bottom (null ones and removed ones write nothing;
    // the first kMaxImportEntries others are visited, and those lying in cacheDir are not
    // written), then every download row (null ones write nothing). Records are only read. False
    // when the file could not be written; errorText then holds the reason and the previous file is
    // as it was (or, when it had to be kept aside and the rename succeeded, at keptAsidePath()).
    bool save(const QList<const _tag_localsonginfo_ *> &importRows,
              const QList<const _tag_downloadsonginfo_ *> &downloadRows, const QString &cacheDir,
              QString *errorText = nullptr);

    // Whether the next save first renames the file aside, and where the last one put it. True
    // until a load has read the file whole or found none.
    bool mustKeepAside() const { return m_bKeepAside; }
    const QString &keptAsidePath() const { return m_sKeptAside; }

    // Whether a song file lies directly in the play-cache folder (a subfolder does not count); an
    // empty cacheDir holds nothing.
    static bool isInCacheFolder(const QString &path, const QString &cacheDir);

    // The pure halves of load and save, for the deciphered document in memory (parseDocument
    // gives the file state Ok). The document holds the records, songs first, up to the first one
    // that would take it past what its reader takes whole: kMaxDocumentSize bytes and the nodes
    // kvrxml::kOwnListFile admits, an escaped character counted as one.
    static LocalListLoadResult parseDocument(const QByteArray &xml, const QString &cacheDir);
    static QByteArray document(const QList<const _tag_localsonginfo_ *> &importRows,
                               const QList<const _tag_downloadsonginfo_ *> &downloadRows,
                               const QString &cacheDir);

private:
    // How many of the songs and of the download rows a document holds.
    struct Fit
    {
        qsizetype songs = 0;
        qsizetype downloads = 0;
    };
    // Builds the document of records that are all written (no null, removed or cached one) in xml,
    // when given; a download row is written only after every song.
    static Fit writeRecords(const QList<const _tag_localsonginfo_ *> &songs,
                            const QList<const _tag_downloadsonginfo_ *> &downloads, QByteArray *xml);

    QString m_sPath;
    // A file this object has not read whole is not in what a save writes.
    bool m_bKeepAside = true;
    QString m_sKeptAside;
};
