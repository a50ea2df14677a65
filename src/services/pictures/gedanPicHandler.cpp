/*
 * Caches song-list covers in memory by list id. requestPic records an entry with a null byte array
 * and sends the request; savePic appends the answer's bytes once they decode as a picture;
 * getGedanPicfromId hands out the array only after that. A failed or non-picture answer removes
 * the entry, so the next requestPic for that id asks again.
 */
#include "services/pictures/gedanPicHandler.h"

#include "services/core/DailyLog.h"
#include "services/core/LogCategories.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/PictureFiles.h"

#include <QDebug>
#include <QMutexLocker>
#include <QUrl>

gedanPicHandler *g_pGedanPicHandler = nullptr;

gedanPicHandler::gedanPicHandler() = default;

gedanPicHandler::~gedanPicHandler()
{
    // Each entry and its byte array are owned by the table and are freed together.
    for (_tag_gedanpicinfo_ *entry : std::as_const(m_hashId2Pic)) {
        delete entry->data;
        delete entry;
    }
    if (g_pGedanPicHandler == this)
        g_pGedanPicHandler = nullptr;
}

void gedanPicHandler::requestPic(uint nListId, const QString &sTitle, const QString &sPicUrl)
{
    g_guarded("void __thiscall gedanPicHandler::requestPic(unsigned int,const class QString &,const class "
              "QString &)",
              [&] {
                  QMutexLocker locker(&m_mutex);
                  if (m_hashId2Pic.contains(nListId))
                      return;
                  // Inserted before the request, so a repeated call for the same id sends nothing
                  // while the answer is still pending.
                  m_hashId2Pic.insert(nListId, new _tag_gedanpicinfo_{sTitle, new QByteArray});
                  if (g_phttpHandler)
                      g_phttpHandler->startHttpRequest(QUrl(sPicUrl), HTTPREQUEST_TYPE_GEDANPIC, nListId);
              });
}

void gedanPicHandler::savePic(uint nListId, QByteArray *pData)
{
    const GuardSignature signature =
        "void __thiscall gedanPicHandler::savePic(unsigned int,class QByteArray *)";
    g_guarded(signature, [&] {
        QMutexLocker locker(&m_mutex);
        _tag_gedanpicinfo_ *entry = m_hashId2Pic.value(nListId);
        if (!entry || !pData)
            return;
        if (g_decodePicture(*pData).isNull()) {
            qCDebug(lcPictures).noquote() << signature << "song-list cover is not a picture:" << nListId;
            dealRequestErrPrivate(nListId);
            return;
        }
        // Appending to the null array makes it non-null, which is what getGedanPicfromId waits
        // for.
        entry->data->append(*pData);
    });
}

void gedanPicHandler::dealRequestErr(uint nListId)
{
    QMutexLocker locker(&m_mutex);
    dealRequestErrPrivate(nListId);
}

void gedanPicHandler::dealRequestErrPrivate(uint nListId)
{
    _tag_gedanpicinfo_ *entry = m_hashId2Pic.take(nListId);
    if (!entry)
        return;
    delete entry->data;
    delete entry;
}

bool gedanPicHandler::coverKey(const QString &sListId, uint *nListId)
{
    bool numeric = false;
    *nListId = sListId.toUInt(&numeric);
    // Example: "12" gives 12 and true; "012" also parses to 12, but "12" differs from the text, so
    // false; "abc" and "" fail to parse.
    return numeric && QString::number(*nListId) == sListId;
}

QByteArray *gedanPicHandler::getGedanPicfromId(const QString &sListId)
{
    uint nListId = 0;
    if (!coverKey(sListId, &nListId))
        return nullptr;
    QMutexLocker locker(&m_mutex);
    const _tag_gedanpicinfo_ *entry = m_hashId2Pic.value(nListId);
    if (!entry || entry->data->isNull())
        return nullptr;
    return entry->data;
}
