#pragma once

#include "platform/XmlAnswer.h"

#include <QByteArray>
#include <QString>

class QDomDocument;
class SimpleCrypt;

// The one way to keep an enciphered file of the player (the picture associations "asso", the
// singer file "s", and every list file that needs the same): the text is enciphered with g_crypt
// in the cipher-text format and its base64 text is the file's whole content.
//
// Saving goes through g_saveFileAtomically, so a crash, a full disk or a failed write leaves the previous
// file whole instead of a truncated one. A file that cannot be deciphered is not overwritten by
// an empty one: the caller moves it aside (g_moveFileAside) and starts a new one.
//
// Threads: GUI thread only (g_crypt is not thread-safe), except g_saveEncipheredFile and
// g_readEncipheredFile with a crypt of their own (a copy of g_crypt), which any thread may call.

// Writes plainText (as UTF-8, the local 8-bit code) enciphered to path, replacing the file at
// once. False when it could not be written; errorText then says why and the old file is
// untouched.
[[nodiscard]] bool g_saveEncipheredFile(const QString &path, const QString &plainText,
                                        QString *errorText = nullptr);
[[nodiscard]] bool g_saveEncipheredFile(const QString &path, const QString &plainText, QString *errorText,
                                        SimpleCrypt &crypt);

enum class EncipheredFileState
{
    Ok,
    Missing,        // no file
    Empty,          // an empty file: nothing to decipher
    TooLarge,       // larger than the reader's bound, or deciphering to more than its bound: not read
    Unreadable,     // it exists but cannot be opened or read (a folder, no access, an I/O error)
    Undecipherable, // not cipher text of g_crypt's key (damaged, truncated, foreign)
};

struct EncipheredFileContent
{
    EncipheredFileState state = EncipheredFileState::Missing;
    QByteArray plain;  // the deciphered bytes; empty unless Ok
    QString errorText; // the file's own error when Unreadable
};

// The one reader of every enciphered file of the player: reads at most maxFileSize bytes of path
// and deciphers them into at most maxPlainSize bytes. A file larger than maxFileSize is not read
// at all, so a stray huge file costs no memory, and one whose text would be longer than
// maxPlainSize is refused as it is inflated (a few kilobytes of compressed text make
// gigabytes); each reader's bound is what a real file of its kind holds. The base64 text may
// carry line breaks or other stray bytes around it.
[[nodiscard]] EncipheredFileContent g_readEncipheredFile(const QString &path, qint64 maxFileSize,
                                                         qint64 maxPlainSize);
[[nodiscard]] EncipheredFileContent g_readEncipheredFile(const QString &path, qint64 maxFileSize,
                                                         qint64 maxPlainSize, SimpleCrypt &crypt);

// Why a file that exists gave no document, for the log: "is too large to be a <what>", "cannot
// be read: <errorText>" or "does not decipher"; empty for the other states.
QString g_unusableFileText(EncipheredFileState state, const QString &errorText, const QString &what);

// g_readEncipheredFile with the picture indexes' bounds, the deciphered bytes read as UTF-8 into
// plainText (empty unless Ok). An empty file counts as a missing one.
[[nodiscard]] EncipheredFileState g_loadEncipheredFile(const QString &path, QString *plainText,
                                                       QString *errorText = nullptr);
[[nodiscard]] EncipheredFileState g_loadEncipheredFile(const QString &path, QString *plainText,
                                                       QString *errorText, SimpleCrypt &crypt);

// Renames a file that cannot be used to path + ".broken-" + the time "yyyyMMddhhmmsszzz" (with
// a counter when that is taken), so its content is kept for inspection and a new file can take
// its place. The new path, or empty when the rename failed.
[[nodiscard]] QString g_moveFileAside(const QString &path);

// Opens the enciphered XML document at path into doc; a new document is "<?xml version="1.0"?>"
// with the element rootName holding one empty element childName. A missing file starts a new
// document and saves it. A file that cannot be deciphered or is not XML is moved aside and a
// new one started, since a damaged file would make every later store fail while the data it
// indexes kept piling up. A file that cannot be read at all gives a new document that must not
// be saved, so what the file holds survives the run.
// Returns whether the caller may save the document (false: keep it in memory only).
// The documents opened so are the picture indexes, built whole in memory: one of more than
// kvrxml::kMaxXmlNodesPictureIndex nodes or of a text longer than kMaxPictureIndexText is no index
// of ours and is moved aside as a damaged one is; the indexes take no entry past those bounds, so
// none grows there. A value longer than kvrxml::kMaxOwnFileValue is cut there, as the indexes'
// writers cut it (g_ownFileValue), and the rest of the index kept.
// With a crypt of its own (a copy of g_crypt), any thread may call it.
[[nodiscard]] bool g_openEncipheredXml(const QString &path, const QString &rootName, const QString &childName,
                                       QDomDocument *doc);
[[nodiscard]] bool g_openEncipheredXml(const QString &path, const QString &rootName, const QString &childName,
                                       QDomDocument *doc, SimpleCrypt &crypt);

// An entry is written in some 150 to 300 bytes (two names or an address and a file name), so an
// index at the node bound is under 4 MB of text; twice that is no index of ours, and the caches
// take no entry past it (entries of long names fill it first). Its file is that text's base64,
// compressed or not.
inline constexpr qint64 kMaxPictureIndexText = 8 * 1024 * 1024;
inline constexpr qint64 kMaxPictureIndexFile = (kMaxPictureIndexText + 23 + 2) / 3 * 4 + 1024;

// Saves doc (indented by 4) with g_saveEncipheredFile; a failure is logged to the debug output
// with the Chinese write-error text and gives false.
[[nodiscard]] bool g_saveEncipheredXml(const QString &path, const QDomDocument &doc);
// The same on the disk queue (DiskQueue.h): the document's text is taken now and written after
// every job queued before it, so the window does not wait for the disk; a failure is logged there.
void g_queueEncipheredXmlSave(const QString &path, const QDomDocument &doc);

// The debug text for a file or folder that cannot be written.
QString g_writeErrorText(const QString &path, const QString &error);
