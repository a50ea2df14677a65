#include "playlists/PlayListFile.h"

#include "services/core/XmlAttribute.h"

#include "kvrutil/AtomicSave.h"
#include "platform/ListDocumentReader.h"
#include "platform/XmlAnswer.h"
#include "platform/XmlBudget.h"
#include "playlists/PlaylistsLog.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString kRoot = QStringLiteral("kvr");
const QString kVersion = QStringLiteral("version");
const QString kSong = QStringLiteral("song");

// Attribute names, in the order the writer puts them.
const QString kDuartion = QStringLiteral("Duartion");
const QString kFilePath = QStringLiteral("filePath");
const QString kType = QStringLiteral("type");
const QString kTitle = QStringLiteral("title");
const QString kBytesize = QStringLiteral("bytesize");
const QString kArtist = QStringLiteral("artist");
const QString kId = QStringLiteral("id");
const QString kAlbumpic = QStringLiteral("albumpic");
const QString kAlbumName = QStringLiteral("sAlbumName");
const QString kCount = QStringLiteral("count");

// A decimal attribute; 0 when it is not a number.
qint32 toInt32(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Fills a record from one "song" element's attributes (a missing one leaves its field empty).
// One pass over the attributes, told apart by their first letter, as a list of 10000 songs has
// 90000 of them.
void readSong(const QXmlStreamAttributes &attributes, const PlayListVariant &variant,
              _tag_playlistsonginfo_ *info)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        switch (name.isEmpty() ? 0 : name.front().unicode()) {
        case 'D':
            if (name == kDuartion)
                info->Duartion = value.toString();
            break;
        case 'f':
            if (name == kFilePath)
                info->filePath = value.toString();
            break;
        case 't':
            if (name == kType)
                info->type = toInt32(value);
            else if (name == kTitle)
                info->title = (variant.bTrimTitle ? value.trimmed() : value).toString();
            break;
        case 'b':
            if (name == kBytesize)
                info->bytesize = value.toString();
            break;
        case 'a':
            if (name == kArtist)
                info->artist = value.toString();
            else if (name == kAlbumpic)
                info->albumpic = value.toString();
            break;
        case 'i':
            if (name == kId)
                info->id = value.toString();
            break;
        case 's':
            if (name == kAlbumName)
                info->sAlbumName = value.toString();
            break;
        case 'c':
            if (name == kCount && variant.bWithCount)
                info->count = toInt32(value);
            break;
        default:
            break;
        }
    }
}

// One "song" element as the writer puts it, on a line of its own.
void appendSong(QString &xml, const _tag_playlistsonginfo_ &info, const PlayListVariant &variant)
{
    xml += QLatin1String("        <song");
    g_appendXmlAttribute(xml, kDuartion, info.Duartion);
    g_appendXmlAttribute(xml, kFilePath, info.filePath);
    g_appendXmlAttribute(xml, kType, QString::number(info.type));
    g_appendXmlAttribute(xml, kTitle, info.title);
    g_appendXmlAttribute(xml, kBytesize, info.bytesize);
    g_appendXmlAttribute(xml, kArtist, info.artist);
    g_appendXmlAttribute(xml, kId, info.id);
    g_appendXmlAttribute(xml, kAlbumpic, info.albumpic);
    g_appendXmlAttribute(xml, kAlbumName, info.sAlbumName);
    if (variant.bWithCount)
        g_appendXmlAttribute(xml, kCount, QString::number(info.count));
    xml += QLatin1String("/>\n");
}

QString unusableText(const PlayListLoadResult &result)
{
    if (result.file != EncipheredFileState::Ok)
        return g_unusableFileText(result.file, result.errorText, QStringLiteral("list"));
    switch (result.outcome) {
    case PlayListLoad::NotAList:
        return QStringLiteral("is not a kvr 1.0 list document");
    case PlayListLoad::BrokenOff:
        return QStringLiteral("breaks off after %1 songs").arg(result.rows.size());
    case PlayListLoad::TooLarge:
        return QStringLiteral("holds more than a list file can hold; the first %1 songs are read")
            .arg(result.rows.size());
    case PlayListLoad::Loaded:
    case PlayListLoad::NotRead:
        break;
    }
    return QString();
}

} // namespace

PlayListFile::PlayListFile(const QString &dataDir, const PlayListVariant &variant)
    : m_sPath(dataDir + QLatin1Char('/') + variant.fileName)
    , m_variant(variant)
{
}

PlayListLoadResult PlayListFile::load()
{
    PlayListLoadResult result = read(m_sPath, m_variant, g_crypt);
    adopt(result);
    return result;
}

PlayListLoadResult PlayListFile::read(const QString &path, const PlayListVariant &variant, SimpleCrypt &crypt)
{
    PlayListLoadResult result;
    const EncipheredFileContent content = g_readEncipheredFile(path, kMaxFileSize, kMaxDocumentSize, crypt);
    if (content.state == EncipheredFileState::Missing)
        return result;
    if (content.state == EncipheredFileState::Ok) {
        result = parseDocument(content.plain, variant);
    } else {
        // The saver never writes an empty list file: it is kept aside like any other that does
        // not decipher.
        result.file =
            content.state == EncipheredFileState::Empty ? EncipheredFileState::Undecipherable : content.state;
        result.errorText = content.errorText;
    }
    return result;
}

void PlayListFile::adopt(const PlayListLoadResult &result)
{
    m_bKeepAside = result.file != EncipheredFileState::Missing && result.outcome != PlayListLoad::Loaded;
    if (m_bKeepAside)
        qCWarning(lcPlaylists).noquote() << "list file" << m_sPath << unusableText(result)
                                         << "- it is kept aside before the list is saved";
}

PlayListLoadResult PlayListFile::parseDocument(const QByteArray &xml, const PlayListVariant &variant)
{
    PlayListLoadResult result;
    result.file = EncipheredFileState::Ok;
    // A file in the data folder is screened as any document from outside, with the bounds of the
    // player's own files: a document type's entities, an element of a hundred thousand attributes
    // would hold the start for seconds. Refused, it is a file
    // that cannot be read, and kept aside. A value past the bound, which the saver cuts, is cut here
    // too: one over-long title costs its end, not the list.
    QBuffer buffer;
    QXmlStreamReader reader;
    qsizetype cut = 0;
    if (!kvrxml::openListDocument(xml, buffer, reader, &result.errorText, &cut)) {
        result.file = EncipheredFileState::Unreadable;
        return result;
    }
    if (cut > 0)
        qCWarning(lcPlaylists).noquote()
            << cut << "over-long values cut to" << kvrxml::kMaxOwnFileValue << "characters";
    // Names are taken as written: a namespace look-up costs a search of every declaration in
    // scope for each name.
    reader.setNamespaceProcessing(false);
    if (!reader.readNextStartElement()) {
        result.outcome = PlayListLoad::NotAList;
        return result;
    }
    if (reader.name() != kRoot || reader.attributes().value(kVersion) != QLatin1String("1.0")) {
        result.outcome = PlayListLoad::NotAList;
        return result;
    }

    const QString container = variant.container;
    int taken = 0;
    while (taken < variant.nMaxSongs && reader.readNextStartElement()) {
        if (reader.name() != container) {
            reader.skipCurrentElement();
            continue;
        }
        while (taken < variant.nMaxSongs && reader.readNextStartElement()) {
            if (reader.name() == kSong) {
                ++taken;
                auto info = std::make_unique<_tag_playlistsonginfo_>();
                readSong(reader.attributes(), variant, info.get());
                if (!variant.bTrimTitle || !info->title.isEmpty())
                    result.rows.push_back(std::move(info));
            }
            reader.skipCurrentElement();
        }
    }
    // Songs past the limit are not read, so whatever follows them cannot break the list.
    result.outcome =
        reader.hasError() && taken < variant.nMaxSongs ? PlayListLoad::BrokenOff : PlayListLoad::Loaded;
    // What is read can be saved again. A file laid out by another hand can be smaller than the
    // writer's text of the same rows (no indentation, fewer escaped characters, attributes left
    // out): the rows the writer could not put back are not taken, and the file is kept aside.
    QList<const _tag_playlistsonginfo_ *> read;
    read.reserve(qsizetype(result.rows.size()));
    for (const auto &row : result.rows)
        read.append(row.get());
    // (Rows past kMaxSavedRows are another rule: the history lists read one more than they write.)
    const qsizetype writable = writeRows(read, variant, nullptr);
    if (writable < std::min<qsizetype>(read.size(), kMaxSavedRows)) {
        result.rows.resize(size_t(writable));
        if (result.outcome == PlayListLoad::Loaded)
            result.outcome = PlayListLoad::TooLarge;
    }
    return result;
}

QByteArray PlayListFile::document(const QList<const _tag_playlistsonginfo_ *> &rows,
                                  const PlayListVariant &variant)
{
    QByteArray xml;
    const qsizetype visited = std::min<qsizetype>(rows.size(), kMaxSavedRows);
    const qsizetype written = writeRows(rows, variant, &xml);
    if (written < visited)
        qCWarning(lcPlaylists).noquote()
            << "the list's rows from" << written + 1 << "on are not written: a list file holds at most"
            << kMaxDocumentSize << "bytes and" << kvrxml::kOwnListFile.maxNodes << "nodes";
    return xml;
}

qsizetype PlayListFile::writeRows(const QList<const _tag_playlistsonginfo_ *> &rows,
                                  const PlayListVariant &variant, QByteArray *xml)
{
    // The layout of QXmlStreamWriter with automatic formatting, put together directly: the
    // stream writer encodes and writes every piece on its own, which made a 10000-row save
    // several times slower than building each row's text and encoding it once.
    const qsizetype visited = std::min<qsizetype>(rows.size(), kMaxSavedRows);
    const QString head =
        QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvr version=\"1.0\">\n    <") +
        variant.container;
    const QString tail = QLatin1String("    </") + variant.container + QLatin1String(">\n</kvr>\n");
    const QString open = head + QLatin1String(">\n");
    // Rows are written while the file stays one that its reader takes whole, as rows past
    // kMaxSavedRows are not written: rather the leading rows of a list whose titles are full of
    // escaped characters than a file refused whole at the next start.
    XmlBudget budget(kvrxml::kOwnListFile, kMaxDocumentSize, open + tail);
    if (xml) {
        *xml = open.toUtf8();
        xml->reserve(300 * visited);
    }
    QString song;
    qsizetype songs = 0;
    qsizetype row = 0;
    for (; row < visited; ++row) {
        const _tag_playlistsonginfo_ *info = rows.at(row);
        if (!info)
            continue;
        song.resize(0);
        appendSong(song, *info, variant);
        if (!budget.take(song, xml))
            break;
        ++songs;
    }
    if (xml)
        *xml = songs == 0 ? (head + QLatin1String("/>\n</kvr>\n")).toUtf8() : *xml + tail.toUtf8();
    return row;
}

bool PlayListFile::save(const QList<const _tag_playlistsonginfo_ *> &rows, QString *errorText)
{
    const QByteArray xml = document(rows, m_variant);
    const QByteArray cipher = g_crypt.encryptToByteArray(xml);
    if (cipher.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("the list could not be enciphered");
        return false;
    }
    if (m_bKeepAside && QFileInfo::exists(m_sPath)) {
        const QString aside = g_moveFileAside(m_sPath);
        if (aside.isEmpty()) {
            // Replacing it now would lose what it holds; the next run tries again.
            qCWarning(lcPlaylists).noquote() << "cannot keep" << m_sPath << "aside: the list is not saved";
            if (errorText)
                *errorText = QStringLiteral("the unusable file could not be kept aside");
            return false;
        }
        m_sKeptAside = aside;
        qCWarning(lcPlaylists).noquote() << "unusable list file" << m_sPath << "kept as" << aside;
    }
    m_bKeepAside = false;
    return g_saveFileAtomically(m_sPath, cipher.toBase64(), errorText);
}

QString PlayListFile::readErrorText(const QString &path, const QString &error)
{
    return QStringLiteral("不能读取文件 %1:\n%2.").arg(path, error);
}

QString PlayListFile::writeErrorText(const QString &path, const QString &error)
{
    return g_writeErrorText(path, error);
}
