/*
 * Writes, reads and opens files whose text is enciphered with SimpleCrypt. A save enciphers the
 * text and writes it atomically. A read checks that the file exists, is regular and is within a
 * size bound, then decodes it from Base64 and deciphers it within a plain-text bound, and reports
 * one EncipheredFileState. Opening an XML file turns that state into a document. A missing file
 * gets a new document that is saved at once. An unreadable file is left alone. A file that is too
 * large, does not decipher or does not parse is moved aside and replaced. Each function has an
 * overload that uses g_crypt; the queued save copies it instead.
 */
#include "services/core/EncipheredFile.h"

#include <QDomDocument>
#include <QtDebug>

#include "kvrutil/AtomicSave.h"
#include "platform/RegularFile.h"
#include "platform/XmlAnswer.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

bool g_saveEncipheredFile(const QString &path, const QString &plainText, QString *errorText)
{
    return g_saveEncipheredFile(path, plainText, errorText, g_crypt);
}

bool g_saveEncipheredFile(const QString &path, const QString &plainText, QString *errorText,
                          SimpleCrypt &crypt)
{
    const QString cipherText = crypt.encryptToString(plainText);
    // An empty cipher text means enciphering failed; nothing is written, so the file on disk stays
    // as it was.
    if (cipherText.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("encipher failed");
        return false;
    }
    // The cipher text is stored as Latin-1 bytes, which the reader below decodes with fromBase64.
    return g_saveFileAtomically(path, cipherText.toLatin1(), errorText);
}

EncipheredFileContent g_readEncipheredFile(const QString &path, qint64 maxFileSize, qint64 maxPlainSize)
{
    return g_readEncipheredFile(path, maxFileSize, maxPlainSize, g_crypt);
}

EncipheredFileContent g_readEncipheredFile(const QString &path, qint64 maxFileSize, qint64 maxPlainSize,
                                           SimpleCrypt &crypt)
{
    EncipheredFileContent result;
    // A file that does not exist gives the content as default-constructed, with no error text.
    if (!QFileInfo::exists(path))
        return result;
    QFile file;
    if (!g_openRegularFile(file, path, QIODevice::ReadOnly, &result.errorText)) {
        result.state = EncipheredFileState::Unreadable;
        return result;
    }
    const qint64 size = file.size();
    // Kept apart from a deciphering failure so that g_loadEncipheredFile can treat a zero-byte
    // file as missing.
    if (size == 0) {
        result.state = EncipheredFileState::Empty;
        return result;
    }
    if (size > maxFileSize) {
        result.state = EncipheredFileState::TooLarge;
        return result;
    }
    // Bounded even when the file grew since the size check; one byte more tells that it did.
    const QByteArray content = file.read(std::min(size, maxFileSize) + 1);
    if (file.error() != QFileDevice::NoError) {
        result.state = EncipheredFileState::Unreadable;
        result.errorText = file.errorString();
        return result;
    }
    if (content.size() > maxFileSize) {
        result.state = EncipheredFileState::TooLarge;
        return result;
    }
    // Base64 skips a line break or other stray bytes around the cipher text.
    result.plain =
        crypt.decryptToByteArray(QByteArray::fromBase64(content),
                                 qsizetype(std::min<qint64>(maxPlainSize, SimpleCrypt::kMaxPlainSize)));
    // An empty result counts as a failure even with no error. ErrorTooLarge maps to TooLarge and
    // every other error to Undecipherable. The plain text is cleared, so no partial text reaches
    // the caller.
    if (result.plain.isEmpty() || crypt.lastError() != SimpleCrypt::ErrorNoError) {
        result.state = crypt.lastError() == SimpleCrypt::ErrorTooLarge ? EncipheredFileState::TooLarge
                                                                       : EncipheredFileState::Undecipherable;
        result.plain.clear();
        return result;
    }
    result.state = EncipheredFileState::Ok;
    return result;
}

QString g_unusableFileText(EncipheredFileState state, const QString &errorText, const QString &what)
{
    // Returns the phrase that follows a file name for the three unusable states, and an empty
    // string otherwise. For example, TooLarge with what "picture index" gives "is too large to be
    // a picture index".
    switch (state) {
    case EncipheredFileState::TooLarge:
        return QStringLiteral("is too large to be a ") + what;
    case EncipheredFileState::Unreadable:
        return QStringLiteral("cannot be read: ") + errorText;
    case EncipheredFileState::Undecipherable:
        return QStringLiteral("does not decipher");
    case EncipheredFileState::Ok:
    case EncipheredFileState::Missing:
    case EncipheredFileState::Empty:
        break;
    }
    return QString();
}

EncipheredFileState g_loadEncipheredFile(const QString &path, QString *plainText, QString *errorText)
{
    return g_loadEncipheredFile(path, plainText, errorText, g_crypt);
}

EncipheredFileState g_loadEncipheredFile(const QString &path, QString *plainText, QString *errorText,
                                         SimpleCrypt &crypt)
{
    // Every file loaded this way is held to the picture index's size bounds.
    const EncipheredFileContent content =
        g_readEncipheredFile(path, kMaxPictureIndexFile, kMaxPictureIndexText, crypt);
    *plainText = QString::fromUtf8(content.plain);
    if (errorText && content.state == EncipheredFileState::Unreadable)
        *errorText = content.errorText;
    if (errorText && content.state == EncipheredFileState::Undecipherable)
        *errorText = QStringLiteral("cannot be deciphered");
    // A zero-byte file is reported as Missing, so g_openEncipheredXml recreates it instead of
    // moving it aside.
    return content.state == EncipheredFileState::Empty ? EncipheredFileState::Missing : content.state;
}

QString g_moveFileAside(const QString &path)
{
    // The name is the path with ".broken-" and the time to the millisecond added. If that name is
    // taken, ".1" to ".999" are tried in turn.
    const QString stem = path + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    QString target = stem;
    for (int n = 1; QFile::exists(target) && n < 1000; ++n)
        target = stem + QLatin1Char('.') + QString::number(n);
    // An empty result means the file could not be moved and stays at path.
    if (QFile::exists(target) || !QFile::rename(path, target))
        return QString();
    return target;
}

namespace {

// Gives an xml processing instruction, the root element and one empty child element.
QDomDocument newXmlDocument(const QString &rootName, const QString &childName)
{
    QDomDocument doc;
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    QDomElement root = doc.createElement(rootName);
    doc.appendChild(root);
    root.appendChild(doc.createElement(childName));
    return doc;
}

} // namespace

QString g_writeErrorText(const QString &path, const QString &error)
{
    return QStringLiteral("不能写入文件 %1:\n%2.").arg(path, error);
}

namespace {

bool saveXmlText(const QString &path, const QString &text, SimpleCrypt &crypt)
{
    QString error;
    if (g_saveEncipheredFile(path, text, &error, crypt))
        return true;
    qCDebug(lcCore).noquote() << g_writeErrorText(path, error);
    return false;
}

} // namespace

bool g_saveEncipheredXml(const QString &path, const QDomDocument &doc)
{
    // The text is indented by four spaces.
    return saveXmlText(path, doc.toString(4), g_crypt);
}

void g_queueEncipheredXmlSave(const QString &path, const QDomDocument &doc)
{
    // The text and a copy of g_crypt are taken now, so the job on the queue's thread touches
    // neither the document nor g_crypt. The literal is the signature under which a failure of the
    // job is logged.
    diskqueue::post("void __cdecl g_queueEncipheredXmlSave(const class QString &,const class QDomDocument &)",
                    [path, text = doc.toString(4), crypt = SimpleCrypt(g_crypt)]() mutable {
                        saveXmlText(path, text, crypt);
                    });
}

bool g_openEncipheredXml(const QString &path, const QString &rootName, const QString &childName,
                         QDomDocument *doc)
{
    return g_openEncipheredXml(path, rootName, childName, doc, g_crypt);
}

bool g_openEncipheredXml(const QString &path, const QString &rootName, const QString &childName,
                         QDomDocument *doc, SimpleCrypt &crypt)
{
    QString text;
    QString error;
    switch (g_loadEncipheredFile(path, &text, &error, crypt)) {
    case EncipheredFileState::Missing:
    case EncipheredFileState::Empty:
        *doc = newXmlDocument(rootName, childName);
        // A failure is logged there; the document stays storable and the next save tries again.
        (void)saveXmlText(path, doc->toString(4), crypt);
        return true;
    // The unreadable file is kept and not overwritten; the caller gets an empty document and
    // false.
    case EncipheredFileState::Unreadable:
        qCDebug(lcCore).noquote() << "cannot read" << path << error;
        *doc = newXmlDocument(rootName, childName);
        return false;
    case EncipheredFileState::Ok: {
        QDomDocument parsed;
        qsizetype cut = 0;
        // Parsing is bounded in node count and value length; cut receives the number of values
        // that were shortened.
        if (kvrxml::readOwnXmlDocument(
                std::move(text),
                kvrxml::ScreenBounds{kvrxml::kMaxXmlNodesPictureIndex, kvrxml::kMaxOwnFileValue}, &parsed,
                nullptr, nullptr, &cut) &&
            !parsed.documentElement().isNull()) {
            if (cut > 0)
                qCDebug(lcCore).noquote() << path << cut << "over-long values cut";
            *doc = parsed;
            return true;
        }
        qCDebug(lcCore).noquote() << "Xml format not valid:" << path;
        // A parse failure, or a document without a root element, falls through to the move-aside
        // below.
        break;
    }
    case EncipheredFileState::TooLarge:
    case EncipheredFileState::Undecipherable:
        break;
    }
    // Moved aside before the new document is saved, so the fresh save does not destroy the old
    // content.
    const QString aside = g_moveFileAside(path);
    *doc = newXmlDocument(rootName, childName);
    qCDebug(lcCore).noquote() << "undecipherable file" << path
                              << (aside.isEmpty() ? QStringLiteral("cannot be moved aside") : aside);
    // When the move fails, nothing is saved over the old file, and false is returned.
    if (aside.isEmpty())
        return false;
    (void)saveXmlText(path, doc->toString(4), crypt); // as for a missing file
    return true;
}
