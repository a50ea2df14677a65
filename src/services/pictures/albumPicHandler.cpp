/*
 * Keeps the album pictures of played songs, and the association file that links each picture file
 * to its URL, its album and its songs. The constructor starts reading that file. Until the read's
 * answer fills the four tables and opens m_gate, the gate holds each showing or storing call and
 * replays it later. A picture is found by URL (loadAlbumPicfromURL) or by song (loadTheAlbumPic).
 * An unknown URL becomes an HTTP request whose bytes come back through loadAlbumPic with
 * kDownloaded; they are shown, written to a file on the disk queue by saveAlbumPic, and entered
 * into the document and tables by recordAlbumPic. Every table key passes through kept, so the keys
 * match what the file holds.
 */
#include "services/pictures/albumPicHandler.h"

#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/core/XmlAttribute.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/PictureFiles.h"
#include "services/pictures/PictureIndex.h"
#include "services/seams/MainWindowSeam.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QUrl>

#include <optional>

albumPicHandler *g_pAlbumPicHandler = nullptr;

namespace {

// Element names of the association file: fileass entries (song to file) sit under one fileassroot
// element, and albumpic entries sit directly under the document element.
const QString kFileAssRoot = QStringLiteral("fileassroot");
const QString kFileAss = QStringLiteral("fileass");
const QString kAlbumPic = QStringLiteral("albumpic");

// What "asso" keeps of a name, an address or an id, and so the key the tables find it by: the
// same in the run that stores it and in every later one.
QString kept(const QString &value)
{
    return g_ownFileValue(value);
}

// A label's picture at the screen's pixel density: a 50-point label on a screen at twice the
// scale gets 100 pixels of the source, not 50 pixels stretched beside sharp text.
QImage scaledForScreen(const QImage &picture, int side)
{
    // The ratio is clamped to at least 1, and is 1 when there is no application object. Example:
    // side 70 at 1.5 gives qRound(105.0) = 105 pixels with ratio 1.5 set, so the image still lays
    // out as 70 points; at a ratio of 0.75 the clamp keeps 70 pixels.
    const qreal ratio = qGuiApp ? qMax<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    const int pixels = qRound(side * ratio);
    // IgnoreAspectRatio makes every result square, so a non-square source is stretched to the
    // square labels.
    QImage scaled = picture.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

} // namespace

albumPicHandler::albumPicHandler()
{
    const GuardSignature signature = "__thiscall albumPicHandler::albumPicHandler(void)";
    g_guarded(signature, [&] {
        // A missing or unreadable default picture leaves both default images null, and kDefault
        // then passes those null images on.
        const QImage picture(g_sAppDir + QStringLiteral("/images/DefaultArtistrImg.png"));
        if (picture.isNull()) {
            qCDebug(lcPictures).noquote() << signature << "oo load failed";
        } else {
            m_pixDefault50 = scaledForScreen(picture, 50);
            m_pixDefault70 = scaledForScreen(picture, 70);
        }
        // This only starts the read: the tables stay empty and the gate stays closed until its
        // answer arrives.
        establishAlbumPicDict();
        m_nCurSongId = 0;
        m_sCurSongName.clear();
    });
}

albumPicHandler::~albumPicHandler()
{
    // Cleared only while it still points at this object, so another instance that was assigned
    // later stays reachable.
    if (g_pAlbumPicHandler == this)
        g_pAlbumPicHandler = nullptr;
}

QString albumPicHandler::assoPath()
{
    // The read and every save queued by associate use this one path.
    return g_sDataDir + QStringLiteral("/asso");
}

// What the parse step hands back: tables built from the document alone, without touching the
// object, plus the document's cost, so m_spent starts from what the file already uses.
struct albumPicHandler::Tables
{
    QHash<QString, QString> file2Url;
    QHash<QString, QString> url2File;
    QHash<QString, QString> song2File;
    QHash<QString, _tag_albumpicinfo_> album2Info;
    PictureIndexCost cost;
};

void albumPicHandler::establishAlbumPicDict()
{
    const GuardSignature signature = "void __thiscall albumPicHandler::establishAlbumPicDict(void)";
    // The first lambda captures only the signature because it parses off the GUI thread and must
    // not touch members; the second receives its result in m_diskAnswers' context and copies it
    // in.
    g_readPictureIndex<Tables>(
        signature, &m_diskAnswers, assoPath(), kFileAssRoot,
        [signature](const QDomDocument &doc) {
            Tables tables;
            g_guarded(signature, [&] {
                tables.cost = g_pictureIndexCost(doc);
                // Keyed as the run keys them: a value an older writer left longer and the reader
                // cut is found by the same key as one this writer cut.
                const QDomElement root = doc.documentElement();
                const QDomElement assRoot = root.firstChildElement(kFileAssRoot);
                for (QDomElement e = assRoot.firstChildElement(kFileAss); !e.isNull();
                     e = e.nextSiblingElement(kFileAss)) {
                    const QString file = e.attribute(QStringLiteral("file"));
                    // A fileass entry whose file is not a plain file name is dropped, just as
                    // loadAlbumPic refuses such names for stored files.
                    if (g_isPlainFileName(file))
                        tables.song2File.insert(kept(e.attribute(QStringLiteral("filename"))), file);
                }
                // Each albumpic entry fills three tables at once: URL to file, file back to URL,
                // and album name to id, file and singer; a later entry with the same key replaces
                // an earlier one.
                for (QDomElement e = root.firstChildElement(kAlbumPic); !e.isNull();
                     e = e.nextSiblingElement()) {
                    const QString url = kept(e.attribute(QStringLiteral("url")));
                    const QString file = e.attribute(QStringLiteral("file"));
                    if (!g_isPlainFileName(file))
                        continue;
                    tables.url2File.insert(url, file);
                    tables.file2Url.insert(file, url);
                    tables.album2Info.insert(kept(e.attribute(QStringLiteral("name"))),
                                             _tag_albumpicinfo_{e.attribute(QStringLiteral("id")), file,
                                                                e.attribute(QStringLiteral("singer"))});
                }
            });
            return tables;
        },
        [this](const ReadPictureIndex<Tables> &read) {
            {
                // The document, the cost and all four tables are replaced together under the lock,
                // so a replayed call finds them complete.
                QMutexLocker locker(&m_mutex);
                m_index = read.index;
                m_spent = read.tables.cost;
                m_hashFile2Url = read.tables.file2Url;
                m_hashUrl2File = read.tables.url2File;
                m_hashSong2File = read.tables.song2File;
                m_hashAlbum2Info = read.tables.album2Info;
            }
            // Opened after the lock is released: the replayed calls take m_mutex themselves, and
            // it is not recursive.
            m_gate.open();
        });
}

void albumPicHandler::saveAlbumInfo(uint nSongId, const QString &sAlbumName, const QString &sAlbumId,
                                    const QString &sSinger)
{
    Q_UNUSED(nSongId);
    QMutexLocker locker(&m_mutex);
    // Only the album fields are stored; saveAlbumPic later copies them into the owner of a
    // downloaded picture.
    m_sAlbumName = sAlbumName;
    m_sAlbumId = sAlbumId;
    m_sSinger = sSinger;
}

void albumPicHandler::loadAlbumPicfromURL(const QString &sUrl, uint nSongId, const QString &sSongName)
{
    // A held call captures copies of the arguments, because the references passed here need not
    // outlive this call.
    if (m_gate.holds([this, sUrl, nSongId, sSongName] { loadAlbumPicfromURL(sUrl, nSongId, sSongName); }))
        return;
    g_guarded("void __thiscall albumPicHandler::loadAlbumPicfromURL(const class QString &,unsigned int,const "
              "class QString &)",
              [&] {
                  QMutexLocker locker(&m_mutex);
                  // Looked up by the kept form of the URL, which is the form the keys were stored
                  // in.
                  const auto found = m_hashUrl2File.constFind(kept(sUrl));
                  if (found == m_hashUrl2File.constEnd()) {
                      // An unknown URL is requested with the song id and nothing is shown yet; the
                      // answer's bytes come back as loadAlbumPic with kDownloaded.
                      if (g_phttpHandler)
                          g_phttpHandler->startHttpRequest(QUrl(sUrl), HTTPREQUEST_TYPE_ALBUMPIC, nSongId);
                      return;
                  }
                  const QString file = found.value();
                  // A known picture is tied to this song the first time the song is seen, so
                  // loadTheAlbumPic can later find it by song name alone. Both calls run under the
                  // lock taken here and do not lock themselves.
                  if (!m_hashSong2File.contains(kept(sSongName)))
                      saveAlbumPicwithSongAsso(file, nSongId, sSongName);
                  loadAlbumPic(AlbumPicSource::kStoredFile, file, nullptr);
              });
}

void albumPicHandler::showPictures(const QImage &picture)
{
    // Both label sizes come from the one source image, each scaled for the screen's density.
    g_mainWindowSeam()->showAlbumPictures(scaledForScreen(picture, 50), scaledForScreen(picture, 70));
}

void albumPicHandler::loadAlbumPic(int nType, const QString &sText, QByteArray *pData)
{
    if (m_gate.holds(
            [this, nType, sText, data = pData ? std::optional<QByteArray>(*pData) : std::nullopt]() mutable {
                loadAlbumPic(nType, sText, data ? &*data : nullptr);
            }))
        return;
    const GuardSignature signature =
        "void __thiscall albumPicHandler::loadAlbumPic(int,const class QString &,class QByteArray *)";
    g_guarded(signature, [&] {
        QImage picture;
        switch (nType) {
        case AlbumPicSource::kDefault:
            // The defaults were scaled once in the constructor, so they are passed on without any
            // decoding.
            g_mainWindowSeam()->showAlbumPictures(m_pixDefault50, m_pixDefault70);
            return;
        case AlbumPicSource::kStoredFile:
            // A stored name is loaded only when it is a plain file name, and always from the data
            // folder; otherwise picture stays null and the failed-load log below is reached.
            if (g_isPlainFileName(sText))
                picture = g_loadPictureFile(g_sDataDir + QLatin1Char('/') + sText);
            break;
        case AlbumPicSource::kDownloaded:
            // A null pData also leaves picture null and ends in the same log.
            if (pData)
                picture = g_decodePicture(*pData);
            break;
        default:
            qCDebug(lcPictures).noquote() << signature << "nType wrong";
            return;
        }
        if (picture.isNull()) {
            // The labels keep what they show; bytes that are no picture are not kept either.
            qCDebug(lcPictures).noquote() << signature << "oo load failed";
            return;
        }
        showPictures(picture);
        // Only downloaded bytes are stored, after they were shown, and sText is then their URL.
        // saveAlbumPic takes m_mutex, so this path must be called without holding it.
        if (nType == AlbumPicSource::kDownloaded)
            saveAlbumPic(sText, pData);
    });
}

void albumPicHandler::saveAlbumPic(const QString &sUrl, QByteArray *pData)
{
    if (m_gate.holds([this, sUrl, data = pData ? std::optional<QByteArray>(*pData) : std::nullopt]() mutable {
            saveAlbumPic(sUrl, data ? &*data : nullptr);
        }))
        return;
    const GuardSignature signature =
        "void __thiscall albumPicHandler::saveAlbumPic(const class QString &,class QByteArray *)";
    g_guarded(signature, [&] {
        QMutexLocker locker(&m_mutex);
        // A URL already in the table is not written again here; a copy that is still being written
        // is caught later in recordAlbumPic.
        if (!pData || m_hashUrl2File.contains(kept(sUrl)))
            return;
        // Decoded again because saveAlbumPic is public and can be called without loadAlbumPic's
        // check.
        if (g_decodePicture(*pData).isNull()) {
            qCDebug(lcPictures).noquote() << signature << "not a picture, not stored:" << sUrl;
            return;
        }
        // A snapshot of the current album and song, taken now because the write finishes later,
        // when these fields may describe the next song. The cost is estimated with
        // kLongestPictureFileName because the real file name exists only after the write.
        const PictureOwner owner{m_sAlbumName, m_sAlbumId, m_sSinger, m_sCurSongName, m_nCurSongId};
        // A picture and its song: two entries.
        if (!m_index.storing ||
            !g_pictureIndexTakes(m_spent, entriesCost(sUrl, kLongestPictureFileName, owner))) {
            qCDebug(lcPictures).noquote()
                << signature << "the association file cannot be kept or is full; not stored:" << sUrl;
            return;
        }
        // The folder and the bytes are copied into the disk job. The answer goes to recordAlbumPic
        // in m_diskAnswers' context, so it is dropped together with the object.
        diskqueue::post<StoredPictureFile>(
            signature, &m_diskAnswers,
            [folder = g_sDataDir, bytes = *pData] { return g_storePictureFile(folder, bytes); },
            [this, sUrl, owner, signature](const StoredPictureFile &stored) {
                g_guarded(signature, [&] { recordAlbumPic(sUrl, owner, stored, signature); });
            });
    });
}

void albumPicHandler::recordAlbumPic(const QString &sUrl, const PictureOwner &owner,
                                     const StoredPictureFile &stored, GuardSignature signature)
{
    QMutexLocker locker(&m_mutex);
    const QString &name = stored.name;
    // An empty name means the write failed. Nothing is associated, so the URL stays unknown and a
    // later loadAlbumPicfromURL requests it again.
    if (name.isEmpty()) {
        qCDebug(lcPictures).noquote() << signature << g_writeErrorText(g_sDataDir, stored.error);
        return;
    }
    const QString url = kept(sUrl);
    // The same picture arrived twice while the first copy was being written: one file is kept. So
    // is none when the index filled up meanwhile.
    if (m_hashUrl2File.contains(url) || !g_pictureIndexTakes(m_spent, entriesCost(sUrl, name, owner))) {
        // The unused file is removed on the disk queue, like the write, rather than on this
        // thread.
        diskqueue::post(signature, [path = g_sDataDir + QLatin1Char('/') + name] { QFile::remove(path); });
        return;
    }

    // The picture entry goes directly under the document element, where establishAlbumPicDict
    // looks for albumpic entries; it reaches the disk with the save that associate queues.
    const QDomElement pic = pictureEntry(sUrl, name, owner);
    m_index.doc.documentElement().appendChild(pic);
    // m_spent grows by this entry's own cost, so the next check sees what the file will hold.
    m_spent += g_pictureIndexCost(pic);

    // The table keys use the same kept forms that pictureEntry wrote, so this run and the next
    // find the picture by the same keys.
    m_hashUrl2File.insert(url, name);
    m_hashFile2Url.insert(name, url);
    m_hashSong2File.insert(kept(owner.songName), name);
    m_hashAlbum2Info.insert(kept(owner.albumName),
                            _tag_albumpicinfo_{kept(owner.albumId), name, kept(owner.singer)});

    // Adds the song's entry and queues the save of the whole document, with the picture entry
    // appended above included.
    associate(name, owner.songId, owner.songName);
}

QDomElement albumPicHandler::pictureEntry(const QString &sUrl, const QString &sFile,
                                          const PictureOwner &owner)
{
    // Created by m_index.doc but not inserted: entriesCost only measures it, and recordAlbumPic
    // appends it.
    QDomElement pic = m_index.doc.createElement(kAlbumPic);
    pic.setAttribute(QStringLiteral("url"), kept(sUrl));
    pic.setAttribute(QStringLiteral("file"), sFile);
    pic.setAttribute(QStringLiteral("name"), kept(owner.albumName));
    pic.setAttribute(QStringLiteral("id"), kept(owner.albumId));
    pic.setAttribute(QStringLiteral("singer"), kept(owner.singer));
    return pic;
}

QDomElement albumPicHandler::songEntry(const QString &sFile, uint nSongId, const QString &sSongName)
{
    QDomElement ass = m_index.doc.createElement(kFileAss);
    ass.setAttribute(QStringLiteral("filename"), kept(sSongName));
    // The song id is written as decimal text; establishAlbumPicDict reads only the filename and
    // file attributes.
    ass.setAttribute(QStringLiteral("id"), QString::number(nSongId));
    ass.setAttribute(QStringLiteral("file"), sFile);
    return ass;
}

PictureIndexCost albumPicHandler::entriesCost(const QString &sUrl, const QString &sFile,
                                              const PictureOwner &owner)
{
    // The same two entries are measured twice: saveAlbumPic measures them before the write with
    // the longest possible name, and recordAlbumPic measures them after the write with the real
    // one.
    PictureIndexCost cost = g_pictureIndexCost(pictureEntry(sUrl, sFile, owner));
    cost += g_pictureIndexCost(songEntry(sFile, owner.songId, owner.songName));
    return cost;
}

void albumPicHandler::associate(const QString &sFile, uint nSongId, const QString &sSongName)
{
    const QDomElement ass = songEntry(sFile, nSongId, sSongName);
    // On refusal the element is discarded and no save is queued, but the caller's tables already
    // hold the link.
    const PictureIndexCost cost = g_pictureIndexCost(ass);
    // Known for the run all the same (m_hashSong2File).
    if (!g_pictureIndexTakes(m_spent, cost))
        return;
    m_spent += cost;
    // The song entry goes into the fileassroot element, which is where the reader looks for
    // fileass entries.
    g_indexElement(m_index.doc, kFileAssRoot).appendChild(ass);
    // A failed save (logged there) keeps the document in memory: the next save writes it all.
    g_queueEncipheredXmlSave(assoPath(), m_index.doc);
}

void albumPicHandler::saveAlbumPicwithSongAsso(const QString &sFile, uint nSongId, const QString &sSongName)
{
    if (m_gate.holds(
            [this, sFile, nSongId, sSongName] { saveAlbumPicwithSongAsso(sFile, nSongId, sSongName); }))
        return;
    g_guarded("void __thiscall albumPicHandler::saveAlbumPicwithSongAsso(const class QString &,unsigned "
              "int,const class QString &)",
              [&] {
                  // The table is filled even while storing is off, so only the disk write is
                  // skipped.
                  m_hashSong2File.insert(kept(sSongName), sFile);
                  if (m_index.storing)
                      associate(sFile, nSongId, sSongName);
              });
}

void albumPicHandler::loadTheAlbumPic(const QString &sSongName)
{
    if (m_gate.holds([this, sSongName] { loadTheAlbumPic(sSongName); }))
        return;
    g_guarded("void __thiscall albumPicHandler::loadTheAlbumPic(const class QString &)", [&] {
        QMutexLocker locker(&m_mutex);
        // A song with a stored picture shows that file; a song without one shows the default
        // pictures instead of the previous song's picture.
        const auto found = m_hashSong2File.constFind(kept(sSongName));
        if (found != m_hashSong2File.constEnd())
            loadAlbumPic(AlbumPicSource::kStoredFile, found.value(), nullptr);
        else
            loadAlbumPic(AlbumPicSource::kDefault, QString(), nullptr);
    });
}

QString albumPicHandler::getFilefromName(const QString &sAlbumName)
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_hashAlbum2Info.constFind(kept(sAlbumName));
    // An unknown album gives an empty string. The look-ups are not held by the gate, so before the
    // read they find nothing.
    return found == m_hashAlbum2Info.constEnd() ? QString() : found->sFile;
}

QString albumPicHandler::getFilefromSongName(const QString &sSongName)
{
    QMutexLocker locker(&m_mutex);
    return m_hashSong2File.value(kept(sSongName));
}

QString albumPicHandler::getAlbumPicUrlfromFileName(const QString &sSongName, QString &sFile)
{
    // sFile is cleared first, so a miss leaves it empty. On a hit it gets the file, and the return
    // value is that file's URL, or empty when no albumpic entry names the file.
    sFile.clear();
    QMutexLocker locker(&m_mutex);
    const auto found = m_hashSong2File.constFind(kept(sSongName));
    if (found == m_hashSong2File.constEnd())
        return QString();
    sFile = found.value();
    return m_hashFile2Url.value(sFile);
}
