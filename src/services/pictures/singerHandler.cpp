/*
 * Keeps singer pictures: one thumbnail per singer id, stored as a file and listed in the
 * enciphered index "s", and the large pictures shown behind the lyrics, kept in memory only. The
 * constructor starts reading "s"; until its answer fills m_hashId2Singer and m_hashName2Id and
 * opens m_gate, the gate holds the operations that use them. requestSingerPic asks for the
 * thumbnail and for the list of large pictures. saveSingerPic writes the thumbnail on the disk
 * queue, and recordSingerPic lists it. dealWithBigSingerImages turns the list answer into one
 * request per picture, and dealWithBigSingerImageData keeps the bytes of each for
 * loadTheBigSingerImage.
 */
#include "services/pictures/singerHandler.h"

#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/core/XmlAttribute.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/PictureFiles.h"
#include "services/pictures/PictureIndex.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <optional>

singerHandler *g_pSingerHandler = nullptr;

namespace {

const QString kSingerRoot = QStringLiteral("singerRoot");
const QString kSinger = QStringLiteral("singer");

// The large pictures kept of one singer. They only take turns behind the lyrics, a singer has a
// few dozen at most, and each one listed is a request and its bytes stay in memory for the run:
// a damaged or hostile list answer must not send thousands of requests or fill the memory.
constexpr qsizetype kMaxBigPictures = 1000;

void send(const QString &url, int nType, uint nSingerId)
{
    // Does nothing while no HTTP handler exists.
    if (g_phttpHandler)
        g_phttpHandler->startHttpRequest(QUrl(url), nType, nSingerId);
}

} // namespace

singerHandler::singerHandler()
{
    g_guarded("__thiscall singerHandler::singerHandler(void)", [&] { establishSingerData(); });
}

singerHandler::~singerHandler()
{
    // Every record in the id table is owned by it.
    qDeleteAll(m_hashId2Singer);
    if (g_pSingerHandler == this)
        g_pSingerHandler = nullptr;
}

QString singerHandler::singerFilePath()
{
    return g_sDataDir + QStringLiteral("/s");
}

QString singerHandler::thumbnailUrl(uint nSingerId)
{
    // Thumbnails sit in folders of 10000 ids, numbered by rounding up. Example: id 123456 gives
    // ceil(12.3456) = 13, so the path ends in 13/123456.jpg; id 10000 gives folder 1, and id 10001
    // gives folder 2.
    const qint64 folder = qint64(std::ceil(double(nSingerId) / 10000.0));
    return g_endpoints().singerThumbBase + QString::number(folder) + QLatin1Char('/') +
           QString::number(nSingerId) + QStringLiteral(".jpg");
}

QString singerHandler::nameKey(const QString &sSingerName)
{
    // One per thread: the index is read on the disk queue's.
    static thread_local const QRegularExpression parenthesised(QStringLiteral("\\((.*)\\)$"));
    // As "s" keeps the name, so that a name cut there is found by the same key in every run.
    QString key = g_ownFileValue(sSingerName);
    // Removes a trailing parenthesised part, matched greedily from the first "(" when the name
    // ends with ")". Example: "Singer (Live)" gives "Singer " with its space kept, and "A (b) c
    // (d)" gives "A ".
    return key.remove(parenthesised);
}

// A singer read from "s": id, name and thumbnail file.
struct singerHandler::StoredSinger
{
    uint id = 0;
    // Kept as text because m_hashName2Id maps name keys to the id as text.
    QString idText;
    QString name;
    QString nameKey;
    QString file;
};

struct singerHandler::Tables
{
    QList<StoredSinger> singers; // in the file's order: a later entry of an id wins
    PictureIndexCost cost;
};

void singerHandler::establishSingerData()
{
    const GuardSignature signature = "void __thiscall singerHandler::establishSingerData(void)";
    g_readPictureIndex<Tables>(
        signature, &m_diskAnswers, singerFilePath(), kSingerRoot,
        [signature](const QDomDocument &doc) {
            Tables tables;
            g_guarded(signature, [&] {
                tables.cost = g_pictureIndexCost(doc);
                const QDomElement singers = doc.documentElement().firstChildElement(kSingerRoot);
                for (QDomElement e = singers.firstChildElement(kSinger); !e.isNull();
                     e = e.nextSiblingElement(kSinger)) {
                    const QString file = e.attribute(QStringLiteral("file"));
                    // An entry whose file is not a plain file name is skipped.
                    if (!g_isPlainFileName(file))
                        continue;
                    const QString idText = e.attribute(QStringLiteral("id"));
                    const QString name = e.attribute(QStringLiteral("name"));
                    // A missing or non-numeric id becomes 0 through toUInt.
                    tables.singers.append(StoredSinger{idText.toUInt(), idText, name, nameKey(name), file});
                }
            });
            return tables;
        },
        [this](const ReadPictureIndex<Tables> &read) {
            {
                QMutexLocker locker(&m_mutex);
                m_index = read.index;
                m_spent = read.tables.cost;
                for (const StoredSinger &singer : read.tables.singers) {
                    auto *record = new _tag_singerpicinfo_;
                    record->name = singer.name;
                    record->file = singer.file;
                    // A later entry for the same id frees the earlier record and replaces it; the
                    // earlier entry's name key stays in m_hashName2Id.
                    delete m_hashId2Singer.value(singer.id);
                    m_hashId2Singer.insert(singer.id, record);
                    m_hashName2Id.insert(singer.nameKey, singer.idText);
                }
            }
            // Opened outside the lock, because the held calls take the non-recursive m_mutex as
            // they replay.
            m_gate.open();
        });
}

void singerHandler::sendBigImagesRequest(uint nSingerId)
{
    send(g_endpoints().singerBigImages + QString::number(nSingerId), HTTPREQUEST_TYPE_SINGERBIGIMAGES,
         nSingerId);
}

void singerHandler::requestSingerPic(uint nSingerId, const QString &sSingerName)
{
    if (m_gate.holds([this, nSingerId, sSingerName] { requestSingerPic(nSingerId, sSingerName); }))
        return;
    g_guarded("void __thiscall singerHandler::requestSingerPic(unsigned int,const class QString &)", [&] {
        QMutexLocker locker(&m_mutex);
        _tag_singerpicinfo_ *record = m_hashId2Singer.value(nSingerId);
        // An unknown singer gets a record at once, so a second call made before the answers arrive
        // only re-asks for the list; the thumbnail and the large-picture list are both requested.
        if (!record) {
            record = new _tag_singerpicinfo_;
            record->name = sSingerName;
            m_hashId2Singer.insert(nSingerId, record);
            send(thumbnailUrl(nSingerId), HTTPREQUEST_TYPE_SINGERPIC, nSingerId);
            sendBigImagesRequest(nSingerId);
        } else if (record->bigUrls.isEmpty()) {
            sendBigImagesRequest(nSingerId);
        }
    });
}

void singerHandler::requestSingerPicUnlessStored(uint nSingerId, const QString &sSingerName)
{
    if (m_gate.holds(
            [this, nSingerId, sSingerName] { requestSingerPicUnlessStored(nSingerId, sSingerName); }))
        return;
    // getSingerFilefromId takes m_mutex and releases it before requestSingerPic takes it. An empty
    // file name, including a singer known this run but not stored, goes on to requestSingerPic.
    if (getSingerFilefromId(QString::number(nSingerId)).isEmpty())
        requestSingerPic(nSingerId, sSingerName);
}

void singerHandler::requestSingerBigImagesFromName(const QString &sSingerName)
{
    if (m_gate.holds([this, sSingerName] { requestSingerBigImagesFromName(sSingerName); }))
        return;
    g_guarded("void __thiscall singerHandler::requestSingerBigImagesFromName(const class QString &)", [&] {
        QMutexLocker locker(&m_mutex);
        // Looked up by the kept name without nameKey's parenthesis removal; the stored id text is
        // converted back to a number.
        const auto found = m_hashName2Id.constFind(g_ownFileValue(sSingerName));
        if (found == m_hashName2Id.constEnd())
            return;
        const uint id = found.value().toUInt();
        const _tag_singerpicinfo_ *record = m_hashId2Singer.value(id);
        if (record && record->bigUrls.isEmpty())
            sendBigImagesRequest(id);
    });
}

void singerHandler::saveSingerPic(uint nSingerId, QByteArray *pData)
{
    if (m_gate.holds(
            [this, nSingerId, data = pData ? std::optional<QByteArray>(*pData) : std::nullopt]() mutable {
                saveSingerPic(nSingerId, data ? &*data : nullptr);
            }))
        return;
    const GuardSignature signature =
        "void __thiscall singerHandler::saveSingerPic(unsigned int,class QByteArray *)";
    g_guarded(signature, [&] {
        QMutexLocker locker(&m_mutex);
        _tag_singerpicinfo_ *record = m_hashId2Singer.value(nSingerId);
        // A thumbnail for a singer no longer in the table, for example one dropped by an error, is
        // ignored.
        if (!record)
            return;
        if (!pData || g_decodePicture(*pData).isNull()) {
            qCDebug(lcPictures).noquote() << signature << "singer thumbnail is not a picture:" << nSingerId;
            // Bytes that are not a picture count as a failed request: the record goes, so a later
            // requestSingerPic asks again.
            dealRequestErrPrivate(nSingerId);
            return;
        }
        // Estimated with the longest file name because the real one exists only after the write;
        // recordSingerPic checks again with the real name.
        if (!m_index.storing ||
            !g_pictureIndexTakes(m_spent,
                                 g_pictureIndexCost(entry(nSingerId, *record, kLongestPictureFileName)))) {
            // Known for the run, so it is not asked for again; nothing reaches the disk.
            qCDebug(lcPictures).noquote()
                << signature << "the singer file cannot be kept or is full; not stored:" << nSingerId;
            return;
        }
        // The folder and the bytes are copied into the disk job, and the answer is dropped
        // together with m_diskAnswers.
        diskqueue::post<StoredPictureFile>(
            signature, &m_diskAnswers,
            [folder = g_sDataDir, bytes = *pData] { return g_storePictureFile(folder, bytes); },
            [this, nSingerId, signature](const StoredPictureFile &stored) {
                g_guarded(signature, [&] { recordSingerPic(nSingerId, stored, signature); });
            });
    });
}

void singerHandler::recordSingerPic(uint nSingerId, const StoredPictureFile &stored, GuardSignature signature)
{
    QMutexLocker locker(&m_mutex);
    const QString &name = stored.name;
    _tag_singerpicinfo_ *record = m_hashId2Singer.value(nSingerId);
    if (name.isEmpty()) {
        qCDebug(lcPictures).noquote() << signature << g_writeErrorText(g_sDataDir, stored.error);
        // A failed write drops the record as a failed request does, so the thumbnail can be asked
        // for again.
        if (record)
            dealRequestErrPrivate(nSingerId);
        return;
    }
    // With no record there is no entry to measure; the null element's cost only feeds the check
    // below, which the missing record already decides.
    const QDomElement e = record ? entry(nSingerId, *record, name) : QDomElement();
    const PictureIndexCost cost = g_pictureIndexCost(e);
    // The singer went, or the thumbnail arrived twice while the first copy was being written, or
    // the index filled up meanwhile (the singer is known for the run all the same).
    if (!record || !record->file.isEmpty() || !g_pictureIndexTakes(m_spent, cost)) {
        diskqueue::post(signature, [path = g_sDataDir + QLatin1Char('/') + name] { QFile::remove(path); });
        return;
    }
    // Setting record->file marks the thumbnail as stored, and a second copy is tested against it.
    record->file = name;
    g_indexElement(m_index.doc, kSingerRoot).appendChild(e);
    m_spent += cost;
    // The name is indexed under nameKey, the same form the reader builds, and the whole document
    // is then saved.
    m_hashName2Id.insert(nameKey(record->name), QString::number(nSingerId));
    // A failed save (logged there) keeps the document in memory: the next save writes it all.
    g_queueEncipheredXmlSave(singerFilePath(), m_index.doc);
}

QDomElement singerHandler::entry(uint nSingerId, const _tag_singerpicinfo_ &record, const QString &sFile)
{
    QDomElement e = m_index.doc.createElement(kSinger);
    // The name is written in the file's own form and the id as decimal text, which is what
    // establishSingerData reads back.
    e.setAttribute(QStringLiteral("name"), g_ownFileValue(record.name));
    e.setAttribute(QStringLiteral("id"), QString::number(nSingerId));
    e.setAttribute(QStringLiteral("file"), sFile);
    return e;
}

void singerHandler::dealRequestErr(uint nSingerId)
{
    // Held like the other operations, so an error does not act before the tables it edits are
    // filled.
    if (m_gate.holds([this, nSingerId] { dealRequestErr(nSingerId); }))
        return;
    QMutexLocker locker(&m_mutex);
    dealRequestErrPrivate(nSingerId);
}

void singerHandler::dealRequestErrPrivate(uint nSingerId)
{
    // Deleting the null pointer that take returns for an absent id does nothing.
    delete m_hashId2Singer.take(nSingerId);
}

void singerHandler::dealWithBigSingerImages(const QString &sAnswer, uint nSingerId)
{
    if (m_gate.holds([this, sAnswer, nSingerId] { dealWithBigSingerImages(sAnswer, nSingerId); }))
        return;
    const GuardSignature signature =
        "void __thiscall singerHandler::dealWithBigSingerImages(const class QString &,unsigned int)";
    g_guarded(signature, [&] {
        QMutexLocker locker(&m_mutex);
        _tag_singerpicinfo_ *record = m_hashId2Singer.value(nSingerId);
        if (!record)
            return;
        // Example: "a.jpg||b.jpg|" gives "a.jpg" and "b.jpg", and each is appended to the image
        // base to form its URL.
        const QStringList parts = sAnswer.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        // A second list request may be answered before the first one's pictures arrived: a
        // picture already listed is not asked for twice. A set, because a long answer checked
        // against the list would take seconds on the GUI thread.
        QSet<QString> listed(record->bigUrls.cbegin(), record->bigUrls.cend());
        for (const QString &part : parts) {
            // The cap counts pictures that are already listed, so repeated list answers cannot
            // grow the list past kMaxBigPictures.
            if (record->bigUrls.size() >= kMaxBigPictures) {
                qCDebug(lcPictures).noquote() << signature << "singer" << nSingerId << "has more than"
                                              << kMaxBigPictures << "large pictures; the rest are left out";
                break;
            }
            const QString url = g_endpoints().imageBase + part;
            if (listed.contains(url))
                continue;
            listed.insert(url);
            record->bigUrls.append(url);
            // bigUrls and bigData stay parallel: a null slot marks a picture that was asked for
            // but has not arrived.
            record->bigData.append(nullptr);
            send(url, HTTPREQUEST_TYPE_SINGERBIGIMAGEDATA, nSingerId);
        }
    });
}

void singerHandler::dealWithBigSingerImageData(uint nSingerId, const QString &sUrl, QByteArray *pData)
{
    if (m_gate.holds([this, nSingerId, sUrl,
                      data = pData ? std::optional<QByteArray>(*pData) : std::nullopt]() mutable {
            dealWithBigSingerImageData(nSingerId, sUrl, data ? &*data : nullptr);
        }))
        return;
    const GuardSignature signature = "void __thiscall singerHandler::dealWithBigSingerImageData(unsigned "
                                     "int,const class QString &,class QByteArray *)";
    g_guarded(signature, [&] {
        QMutexLocker locker(&m_mutex);
        _tag_singerpicinfo_ *record = m_hashId2Singer.value(nSingerId);
        if (!record)
            return;
        const qsizetype index = record->bigUrls.indexOf(sUrl);
        // Only a listed URL whose slot is still empty is filled; a duplicate or unlisted answer is
        // logged and ignored.
        if (index < 0 || record->bigData.at(index)) {
            qCDebug(lcPictures).noquote() << signature << "big singer data returned unsended.";
            return;
        }
        if (!pData || g_decodePicture(*pData).isNull()) {
            qCDebug(lcPictures).noquote() << signature << "singerbigimage return null: " + sUrl;
            // A failed picture leaves the rotation: both lists lose the same index, which keeps
            // them parallel.
            record->bigUrls.removeAt(index);
            record->bigData.removeAt(index);
            return;
        }
        record->bigData[index] = new QByteArray(*pData);
    });
}

QString singerHandler::getSingerFilefromId(const QString &sSingerId)
{
    QMutexLocker locker(&m_mutex);
    // A non-numeric id text becomes 0, which finds a record only when one is stored under 0.
    const _tag_singerpicinfo_ *record = m_hashId2Singer.value(sSingerId.toUInt());
    return record ? record->file : QString();
}

QString singerHandler::getSingerIdfromName(const QString &sSingerName)
{
    QMutexLocker locker(&m_mutex);
    // Keyed by the kept name without the parenthesis removal that nameKey applies.
    return m_hashName2Id.value(g_ownFileValue(sSingerName));
}

bool singerHandler::loadTheBigSingerImage(uint nSingerId, int n, QPixmap &picture)
{
    return g_guarded("bool __thiscall singerHandler::loadTheBigSingerImage(unsigned int,int,class QPixmap &)",
                     false, [&] {
                         QMutexLocker locker(&m_mutex);
                         const _tag_singerpicinfo_ *record = m_hashId2Singer.value(nSingerId);
                         // A negative n is refused because % keeps the sign of n, and the index
                         // would be negative.
                         if (!record || record->bigUrls.isEmpty() || n < 0)
                             return false;
                         // Example: three listed pictures and n = 7 give slot 1. value() gives
                         // null for a slot whose bytes have not arrived, and the call then reports
                         // false.
                         const QByteArray *data = record->bigData.value(n % record->bigUrls.size());
                         if (!data)
                             return false;
                         const QImage image = g_decodePicture(*data);
                         if (image.isNull())
                             return false;
                         // picture is written only on success; when the call reports false it
                         // keeps what it held.
                         picture = QPixmap::fromImage(image);
                         return true;
                     });
}
