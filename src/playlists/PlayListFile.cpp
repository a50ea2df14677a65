#include "playlists/PlayListFile.h"

#include "services/core/XmlAttribute.h"

#include "kvrutil/AtomicSave.h"
#include "platform/XmlAnswer.h"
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

QString unusableText(const PlayListLoadResult &result)
{
    if (result.file != EncipheredFileState::Ok)
        return g_unusableFileText(result.file, result.errorText, QStringLiteral("list"));
    switch (result.outcome) {
    case PlayListLoad::NotAList:
        return QStringLiteral("is not a kvr 1.0 list document");
    case PlayListLoad::BrokenOff:
        return QStringLiteral("breaks off after %1 songs").arg(result.rows.size());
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
    PlayListLoadResult result;
    const EncipheredFileContent content = g_readEncipheredFile(m_sPath, kMaxFileSize, kMaxDocumentSize);
    if (content.state == EncipheredFileState::Missing) {
        m_bKeepAside = false;
        return result;
    }
    if (content.state == EncipheredFileState::Ok) {
        result = parseDocument(content.plain, m_variant);
    } else {
        // The saver never writes an empty list file: it is kept aside like any other that does
        // not decipher.
        result.file =
            content.state == EncipheredFileState::Empty ? EncipheredFileState::Undecipherable : content.state;
        result.errorText = content.errorText;
    }
    m_bKeepAside = result.outcome != PlayListLoad::Loaded;
    if (m_bKeepAside)
        qCWarning(lcPlaylists).noquote() << "list file" << m_sPath << unusableText(result)
                                         << "- it is kept aside before the list is saved";
    return result;
}

PlayListLoadResult PlayListFile::parseDocument(const QByteArray &xml, const PlayListVariant &variant)
{
    PlayListLoadResult result;
    result.file = EncipheredFileState::Ok;
    // The lists are written in UTF-8 only. Read from bytes, the stream reader would follow
    // whatever encoding a damaged file's declaration names and turn the paths into other text.
    QString text = QString::fromUtf8(xml);
    // A file in the data folder is screened as any document from outside, with the bounds of the
    // player's own files: a document type's entities or an element of a hundred thousand
    // attributes would hold the start for seconds. Refused, it is a file that cannot be read, and
    // kept aside. A value past the bound, which the saver cuts, is cut here too: one over-long
    // title costs its end, not the list.
    qsizetype cut = 0;
    if (!kvrxml::screenOwnFileText(&text, kvrxml::kOwnListFile, &result.errorText, nullptr, &cut)) {
        result.file = EncipheredFileState::Unreadable;
        return result;
    }
    if (cut > 0)
        qCWarning(lcPlaylists).noquote()
            << cut << "over-long values cut to" << kvrxml::kMaxOwnFileValue << "characters";
    QXmlStreamReader reader(text);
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
    return result;
}

QByteArray PlayListFile::document(const QList<const _tag_playlistsonginfo_ *> &rows,
                                  const PlayListVariant &variant)
{
    // The layout of QXmlStreamWriter with automatic formatting, put together directly: the
    // stream writer encodes and writes every piece on its own, which made a 10000-row save
    // several times slower than building the text and encoding it once.
    const qsizetype visited = std::min<qsizetype>(rows.size(), kMaxSavedRows);
    QString xml;
    xml.reserve(160 + 300 * visited);
    xml += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvr version=\"1.0\">\n    <");
    xml += variant.container;
    const qsizetype songs = std::count_if(rows.cbegin(), rows.cbegin() + visited,
                                          [](const _tag_playlistsonginfo_ *info) { return info != nullptr; });
    if (songs == 0) {
        xml += QLatin1String("/>\n</kvr>\n");
        return xml.toUtf8();
    }
    xml += QLatin1String(">\n");
    for (qsizetype row = 0; row < visited; ++row) {
        const _tag_playlistsonginfo_ *info = rows.at(row);
        if (!info)
            continue;
        xml += QLatin1String("        <song");
        g_appendXmlAttribute(xml, kDuartion, info->Duartion);
        g_appendXmlAttribute(xml, kFilePath, info->filePath);
        g_appendXmlAttribute(xml, kType, QString::number(info->type));
        g_appendXmlAttribute(xml, kTitle, info->title);
        g_appendXmlAttribute(xml, kBytesize, info->bytesize);
        g_appendXmlAttribute(xml, kArtist, info->artist);
        g_appendXmlAttribute(xml, kId, info->id);
        g_appendXmlAttribute(xml, kAlbumpic, info->albumpic);
        g_appendXmlAttribute(xml, kAlbumName, info->sAlbumName);
        if (variant.bWithCount)
            g_appendXmlAttribute(xml, kCount, QString::number(info->count));
        xml += QLatin1String("/>\n");
    }
    xml += QLatin1String("    </");
    xml += variant.container;
    xml += QLatin1String(">\n</kvr>\n");
    return xml.toUtf8();
}

bool PlayListFile::save(const QList<const _tag_playlistsonginfo_ *> &rows, QString *errorText)
{
    const QByteArray xml = document(rows, m_variant);
    // Written, it would be a file that no later run reads: the previous one is the better to keep.
    if (xml.size() > kMaxDocumentSize) {
        qCWarning(lcPlaylists).noquote() << "the list is too large to be saved in" << m_sPath;
        if (errorText)
            *errorText = QStringLiteral("the list is too large to be saved");
        return false;
    }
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
