#include "library/LocalListFile.h"

#include "services/core/XmlAttribute.h"

#include "kvrutil/AtomicSave.h"
#include "library/LibraryLog.h"
#include "platform/ListDocumentReader.h"
#include "platform/XmlAnswer.h"
#include "platform/XmlBudget.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString kFileName = QStringLiteral("loclist1");
const QString kRoot = QStringLiteral("kvr");
const QString kVersion = QStringLiteral("version");
const QString kImport = QStringLiteral("import");
const QString kDownrecord = QStringLiteral("downrecord");
const QString kFile = QStringLiteral("file");

// Attribute names. An import entry has the first five in this order; a download row has "fin",
// "downloaded", "progress", then album, artist, sDur, filepathname, and "sId", "size", title,
// "url".
const QString kFilepathname = QStringLiteral("filepathname");
const QString kTitle = QStringLiteral("title");
const QString kArtist = QStringLiteral("artist");
const QString kAlbum = QStringLiteral("album");
const QString kSDur = QStringLiteral("sDur");
const QString kFin = QStringLiteral("fin");
const QString kDownloaded = QStringLiteral("downloaded");
const QString kProgress = QStringLiteral("progress");
const QString kSId = QStringLiteral("sId");
const QString kSize = QStringLiteral("size");
const QString kUrl = QStringLiteral("url");

const QString kNotALibrary = QStringLiteral("The file is not an kvr version 1.0 file.");

// Decimal attributes; 0 when missing or not a number.
qint32 toInt32(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

qint64 toInt64(QStringView text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// An import entry's record from its attributes (a missing one leaves its field empty).
std::unique_ptr<_tag_localsonginfo_> readSong(const QXmlStreamAttributes &attributes)
{
    auto info = std::make_unique<_tag_localsonginfo_>();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        if (name == kFilepathname)
            info->filepathname = attribute.value().toString();
        else if (name == kTitle)
            info->title = attribute.value().toString();
        else if (name == kArtist)
            info->artist = attribute.value().toString();
        else if (name == kAlbum)
            info->album = attribute.value().toString();
        else if (name == kSDur)
            info->sDur = attribute.value().toString();
    }
    return info;
}

// A download row's record from its attributes, in the state of a row that nothing works on yet:
// an unfinished download waits for the user to start it again.
std::unique_ptr<_tag_downloadsonginfo_> readDownload(const QXmlStreamAttributes &attributes)
{
    auto info = std::make_unique<_tag_downloadsonginfo_>();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        if (name == kFin)
            info->fin = value == QLatin1String("1");
        else if (name == kDownloaded)
            info->downloaded = toInt64(value);
        else if (name == kProgress)
            info->progress = toInt32(value);
        else if (name == kAlbum)
            info->album = value.toString();
        else if (name == kArtist)
            info->artist = value.toString();
        else if (name == kSDur)
            info->sDur = value.toString();
        else if (name == kFilepathname)
            info->filepathname = value.toString();
        else if (name == kSId)
            info->sId = value.toString();
        else if (name == kSize)
            info->size = value.toString();
        else if (name == kTitle)
            info->title = value.toString();
        else if (name == kUrl)
            info->url = value.toString();
    }
    info->stopped = !info->fin;
    info->downloading = false;
    info->queued = false;
    return info;
}

// One import entry's "file" element, its five fields in the file's fixed attribute order.
void appendSong(QString &xml, const _tag_localsonginfo_ &info)
{
    xml += QLatin1String("<file");
    g_appendXmlAttribute(xml, kFilepathname, info.filepathname);
    g_appendXmlAttribute(xml, kTitle, info.title);
    g_appendXmlAttribute(xml, kArtist, info.artist);
    g_appendXmlAttribute(xml, kAlbum, info.album);
    g_appendXmlAttribute(xml, kSDur, info.sDur);
    xml += QLatin1String("/>");
}

// The "downrecord" section: one row per "file" element, in document order; other elements are
// skipped with their content. The reader stands on the section's start element and is left at
// its end.
void readDownRecords(QXmlStreamReader &reader,
                     std::vector<std::unique_ptr<_tag_downloadsonginfo_>> &downloads)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == kFile)
            downloads.push_back(readDownload(reader.attributes()));
        reader.skipCurrentElement();
    }
}

// One download row's "file" element, its eleven stored fields in the file's fixed attribute order.
void appendDownload(QString &xml, const _tag_downloadsonginfo_ &info)
{
    xml += QLatin1String("<file");
    g_appendXmlAttribute(xml, kFin, info.fin ? QStringLiteral("1") : QStringLiteral("0"));
    g_appendXmlAttribute(xml, kDownloaded, QString::number(info.downloaded));
    g_appendXmlAttribute(xml, kProgress, QString::number(info.progress));
    g_appendXmlAttribute(xml, kAlbum, info.album);
    g_appendXmlAttribute(xml, kArtist, info.artist);
    g_appendXmlAttribute(xml, kSDur, info.sDur);
    g_appendXmlAttribute(xml, kFilepathname, info.filepathname);
    g_appendXmlAttribute(xml, kSId, info.sId);
    g_appendXmlAttribute(xml, kSize, info.size);
    g_appendXmlAttribute(xml, kTitle, info.title);
    g_appendXmlAttribute(xml, kUrl, info.url);
    xml += QLatin1String("/>");
}

// The records' elements that fit the budget, in order, appended to section (when given); how many.
template <typename Record, typename Append>
qsizetype takeRecords(XmlBudget &budget, const QList<const Record *> &records, Append append,
                      QByteArray *section)
{
    QString element;
    qsizetype taken = 0;
    for (const Record *info : records) {
        element.resize(0);
        append(element, *info);
        if (!budget.take(element, section))
            break;
        ++taken;
    }
    return taken;
}

// The "downrecord" section's elements: one "file" element per download row, in order, as many as
// fit the budget, appended to section (when given); how many.
qsizetype writeDownRecords(XmlBudget &budget, const QList<const _tag_downloadsonginfo_ *> &downloads,
                           QByteArray *section)
{
    return takeRecords(budget, downloads, appendDownload, section);
}

// "<name>" + the elements + "</name>", or "<name/>" when there are none, as the stream writer
// closes an element that got no content.
void appendSection(QByteArray &xml, const QString &name, const QByteArray &elements)
{
    xml += '<';
    xml += name.toLatin1();
    if (elements.isEmpty()) {
        xml += "/>";
        return;
    }
    xml += '>';
    xml += elements;
    xml += "</";
    xml += name.toLatin1();
    xml += '>';
}

QString unusableText(const LocalListLoadResult &result)
{
    if (result.file != EncipheredFileState::Ok)
        return g_unusableFileText(result.file, result.errorText, QStringLiteral("library"));
    switch (result.outcome) {
    case LocalListLoad::NotAList:
        return QStringLiteral("is not a library document: ") + result.errorText;
    case LocalListLoad::BrokenOff:
        return QStringLiteral("breaks off after %1 songs and %2 download rows")
            .arg(result.songs.size())
            .arg(result.downloads.size());
    case LocalListLoad::TooManySongs:
        return QStringLiteral("has more than %1 songs; the rest and the download rows are not read")
            .arg(LocalListFile::kMaxImportEntries);
    case LocalListLoad::TooLarge:
        return QStringLiteral("holds more than a library file can hold; the first %1 songs and %2 download "
                              "rows are read")
            .arg(result.songs.size())
            .arg(result.downloads.size());
    case LocalListLoad::Loaded:
    case LocalListLoad::NotRead:
        break;
    }
    return QString();
}

// The cipher adds at most 23 bytes (version, flags, lead byte, a SHA-1) to a payload that is
// compressed only when that makes it smaller; base64 makes 4 bytes of every 3. So every document
// the saver lets through fits in a file the loader reads.
static_assert(LocalListFile::kMaxFileSize >= (LocalListFile::kMaxDocumentSize + 23 + 2) / 3 * 4);

} // namespace

// Library paths always use "/" (the imports, the downloads and the folder manager all make them
// so), and the folder manager gives its folder without a trailing "/": the song's folder is its
// path up to the last "/", compared exactly. Without a folder manager nothing is in the cache.
bool LocalListFile::isInCacheFolder(const QString &path, const QString &cacheDir)
{
    if (cacheDir.isEmpty())
        return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && QStringView(path).left(slash) == cacheDir;
}

LocalListFile::LocalListFile(const QString &dataDir)
    : m_sPath(dataDir + QLatin1Char('/') + kFileName)
{
}

LocalListLoadResult LocalListFile::load(const QString &cacheDir)
{
    LocalListLoadResult result = read(m_sPath, cacheDir, g_crypt);
    adopt(result);
    return result;
}

LocalListLoadResult LocalListFile::read(const QString &path, const QString &cacheDir, SimpleCrypt &crypt)
{
    LocalListLoadResult result;
    const EncipheredFileContent content = g_readEncipheredFile(path, kMaxFileSize, kMaxDocumentSize, crypt);
    // An empty file holds nothing that a save could lose.
    if (content.state == EncipheredFileState::Missing || content.state == EncipheredFileState::Empty)
        return result;
    if (content.state == EncipheredFileState::Ok) {
        result = parseDocument(content.plain, cacheDir);
    } else {
        result.file = content.state;
        result.errorText = content.errorText;
    }
    return result;
}

void LocalListFile::adopt(const LocalListLoadResult &result)
{
    m_bKeepAside = result.file != EncipheredFileState::Missing && result.outcome != LocalListLoad::Loaded;
    if (m_bKeepAside)
        qCWarning(lcLibrary).noquote() << "library file" << m_sPath << unusableText(result)
                                       << "- it is kept aside before the library is saved";
}

LocalListLoadResult LocalListFile::parseDocument(const QByteArray &xml, const QString &cacheDir)
{
    LocalListLoadResult result;
    result.file = EncipheredFileState::Ok;
    // Screened as any document from outside, with the bounds of the player's own files, and
    // refused as a file that cannot be read (kept aside): a document type's entities or an element
    // of a hundred thousand attributes would hold the start for seconds. A value past the bound,
    // which the saver cuts, is cut here too: one over-long title costs its end, not the library.
    QBuffer buffer;
    QXmlStreamReader reader;
    qsizetype cut = 0;
    if (!kvrxml::openListDocument(xml, buffer, reader, &result.errorText, &cut)) {
        result.file = EncipheredFileState::Unreadable;
        return result;
    }
    if (cut > 0)
        qCWarning(lcLibrary).noquote()
            << cut << "over-long values cut to" << kvrxml::kMaxOwnFileValue << "characters";
    // Names are taken as written: a namespace look-up costs a search of every declaration in
    // scope for each name.
    reader.setNamespaceProcessing(false);
    if (!reader.readNextStartElement()) {
        result.outcome = LocalListLoad::NotAList;
        return result;
    }
    if (reader.name() != kRoot || reader.attributes().value(kVersion) != QLatin1String("1.0")) {
        result.outcome = LocalListLoad::NotAList;
        result.errorText = kNotALibrary;
        return result;
    }

    // The entry after the last one taken ends the reading of the whole document, download rows
    // included, wherever it stands: a library this large was never written by the saver.
    int taken = 0;
    bool tooMany = false;
    while (!tooMany && reader.readNextStartElement()) {
        if (reader.name() == kImport) {
            while (reader.readNextStartElement()) {
                if (reader.name() == kFile) {
                    if (taken == kMaxImportEntries) {
                        tooMany = true;
                        break;
                    }
                    ++taken;
                    auto song = readSong(reader.attributes());
                    if (isInCacheFolder(song->filepathname, cacheDir))
                        qCDebug(lcLibrary).noquote()
                            << "cached song left out of the library:" << song->filepathname;
                    else
                        result.songs.push_back(std::move(song));
                }
                reader.skipCurrentElement();
            }
        } else if (reader.name() == kDownrecord) {
            readDownRecords(reader, result.downloads);
        } else {
            reader.skipCurrentElement();
        }
    }
    if (tooMany)
        result.outcome = LocalListLoad::TooManySongs;
    else if (reader.hasError())
        result.outcome = LocalListLoad::BrokenOff;
    else
        result.outcome = LocalListLoad::Loaded;
    // What is read can be saved again. A file laid out by another hand can be smaller than the
    // writer's text of the same records (fewer escaped characters, attributes left out, the
    // sections more than once): the records the writer could not put back are not taken, and the
    // file is kept aside.
    QList<const _tag_localsonginfo_ *> songs;
    songs.reserve(qsizetype(result.songs.size()));
    for (const auto &song : result.songs)
        songs.append(song.get());
    QList<const _tag_downloadsonginfo_ *> downloads;
    downloads.reserve(qsizetype(result.downloads.size()));
    for (const auto &row : result.downloads)
        downloads.append(row.get());
    const Fit fit = writeRecords(songs, downloads, nullptr);
    if (fit.songs < songs.size() || fit.downloads < downloads.size()) {
        result.songs.resize(size_t(fit.songs));
        result.downloads.resize(size_t(fit.downloads));
        if (result.outcome == LocalListLoad::Loaded)
            result.outcome = LocalListLoad::TooLarge;
    }
    return result;
}

QByteArray LocalListFile::document(const QList<const _tag_localsonginfo_ *> &importRows,
                                   const QList<const _tag_downloadsonginfo_ *> &downloadRows,
                                   const QString &cacheDir)
{
    QList<const _tag_localsonginfo_ *> songs;
    int counted = 0;
    for (const _tag_localsonginfo_ *info : importRows) {
        // A song that left the library during the run is gone for good and takes no place.
        if (!info || info->bDeleted)
            continue;
        if (counted == kMaxImportEntries) {
            qCWarning(lcLibrary).noquote() << "the library holds more than" << kMaxImportEntries
                                           << "songs; the later ones are not saved";
            break;
        }
        ++counted;
        if (isInCacheFolder(info->filepathname, cacheDir))
            qCDebug(lcLibrary).noquote() << "cached song not saved in the library:" << info->filepathname;
        else
            songs.append(info);
    }
    QList<const _tag_downloadsonginfo_ *> downloads;
    std::copy_if(downloadRows.cbegin(), downloadRows.cend(), std::back_inserter(downloads),
                 [](const _tag_downloadsonginfo_ *info) { return info != nullptr; });
    QByteArray xml;
    const Fit fit = writeRecords(songs, downloads, &xml);
    if (fit.songs < songs.size() || fit.downloads < downloads.size())
        qCWarning(lcLibrary).noquote()
            << "only" << fit.songs << "of" << songs.size() << "songs and" << fit.downloads << "of"
            << downloads.size() << "download rows are saved: a library file holds at most" << kMaxDocumentSize
            << "bytes and" << kvrxml::kOwnListFile.maxNodes << "nodes";
    return xml;
}

LocalListFile::Fit LocalListFile::writeRecords(const QList<const _tag_localsonginfo_ *> &songs,
                                               const QList<const _tag_downloadsonginfo_ *> &downloads,
                                               QByteArray *xml)
{
    // The layout of QXmlStreamWriter without automatic formatting, put together directly: the
    // stream writer encodes and writes every piece on its own, which is several times slower.
    // Records are written in the document's order while the file stays one that its reader
    // takes whole: rather the first songs of a library whose names are full of escaped
    // characters than a file refused whole at the next start.
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kvr version=\"1.0\">");
    const QString tail = QStringLiteral("</kvr>\n");
    XmlBudget budget(kvrxml::kOwnListFile, kMaxDocumentSize,
                     head + QStringLiteral("<import></import><downrecord></downrecord>") + tail);
    QByteArray imported;
    QByteArray downloaded;
    if (xml) {
        imported.reserve(300 * songs.size());
        downloaded.reserve(600 * downloads.size());
    }
    Fit fit;
    fit.songs = takeRecords(budget, songs, appendSong, xml ? &imported : nullptr);
    if (fit.songs == songs.size())
        fit.downloads = writeDownRecords(budget, downloads, xml ? &downloaded : nullptr);
    if (xml) {
        *xml = head.toUtf8();
        xml->reserve(xml->size() + imported.size() + downloaded.size() + 64);
        appendSection(*xml, kImport, imported);
        appendSection(*xml, kDownrecord, downloaded);
        *xml += tail.toUtf8();
    }
    return fit;
}

bool LocalListFile::save(const QList<const _tag_localsonginfo_ *> &importRows,
                         const QList<const _tag_downloadsonginfo_ *> &downloadRows, const QString &cacheDir,
                         QString *errorText)
{
    const QByteArray xml = document(importRows, downloadRows, cacheDir);
    const QByteArray cipher = g_crypt.encryptToByteArray(xml).toBase64();
    if (cipher.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("the library could not be enciphered");
        return false;
    }
    // Written, a larger file would be one that no later run can read: the previous file is the
    // better one to keep (the static_assert above says it never comes to that).
    if (cipher.size() > kMaxFileSize) {
        qCWarning(lcLibrary).noquote() << "the library is too large to be saved in" << m_sPath;
        if (errorText)
            *errorText = QStringLiteral("the library is too large to be saved");
        return false;
    }
    if (m_bKeepAside && QFileInfo::exists(m_sPath)) {
        const QString aside = g_moveFileAside(m_sPath);
        if (aside.isEmpty()) {
            // Replacing it now would lose what it holds; the next run tries again.
            qCWarning(lcLibrary).noquote() << "cannot keep" << m_sPath << "aside: the library is not saved";
            if (errorText)
                *errorText = QStringLiteral("the unread library file could not be kept aside");
            return false;
        }
        m_sKeptAside = aside;
        qCWarning(lcLibrary).noquote() << "unread library file" << m_sPath << "kept as" << aside;
    }
    m_bKeepAside = false;
    return g_saveFileAtomically(m_sPath, cipher, errorText);
}
