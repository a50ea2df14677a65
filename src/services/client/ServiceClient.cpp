/*
 * Builds the web-service client, creates the song-list cover cache and registers one route for
 * each answer type. Each route reads the answer's numeric user value through idOf and passes the
 * answer's data to the handler that a global pointer names. It makes no call while that pointer is
 * null. Routes take a success callable and usually a failure callable. The album route adds a
 * third callable that is true only for an answer about the current song.
 */
#include "services/client/ServiceClient.h"

#include "services/downloads/httpDown.h"
#include "services/net/RequestTypes.h"
#include "services/pictures/UserpicHandler.h"
#include "services/pictures/albumPicHandler.h"
#include "services/pictures/gedanPicHandler.h"
#include "services/pictures/singerHandler.h"

namespace {

// The numeric user values of the picture requests (song, singer, member and list ids).
uint idOf(const HttpAnswer &a)
{
    return uint(a.uUserData);
}

} // namespace

ServiceClient::ServiceClient(QObject *parent)
    : httpRequestHandler(parent)
    , m_pGedanPicHandler(std::make_unique<gedanPicHandler>())
{
    // The cache is owned through m_pGedanPicHandler; the global pointer is a non-owning view of
    // it, read by the route lambdas each time an answer arrives.
    g_pGedanPicHandler = m_pGedanPicHandler.get();
    registerRoutes();
}

// The cover cache goes before the client's replies are aborted; its pointer is cleared by its own
// destructor, so no answer finds it.
ServiceClient::~ServiceClient() = default;

void ServiceClient::registerRoutes()
{
    setRoute(
        HTTPREQUEST_TYPE_MAINURL, this,
        [](const HttpAnswer &a) {
            // qobject_cast gives null when the waiter is absent or is not an httpDown, so such
            // answers are dropped without a call.
            if (auto *down = qobject_cast<httpDown *>(a.waiter))
                down->dealwithMainResponse();
        },
        [](const HttpAnswer &a) {
            if (auto *down = qobject_cast<httpDown *>(a.waiter))
                down->dealwithNetReponseErr();
        });

    setRoute(
        HTTPREQUEST_TYPE_ALBUMPIC, this,
        [](const HttpAnswer &a) {
            // The handlers take a non-const QByteArray pointer while the answer is const, so each
            // route hands over a local copy of the data.
            QByteArray data = a.data;
            if (g_pAlbumPicHandler)
                g_pAlbumPicHandler->loadAlbumPic(2, a.sPicUrl, &data);
        },
        [](const HttpAnswer &a) {
            // A failure for a song that is no longer current must not wipe the current one's
            // picture.
            if (g_pAlbumPicHandler && idOf(a) == g_pAlbumPicHandler->m_nCurSongId)
                g_pAlbumPicHandler->loadAlbumPic(0, QString(), nullptr);
        },
        [](const HttpAnswer &a) {
            // False also when no album handler exists.
            return g_pAlbumPicHandler && idOf(a) == g_pAlbumPicHandler->m_nCurSongId;
        });

    setRoute(
        HTTPREQUEST_TYPE_SINGERPIC, this,
        [](const HttpAnswer &a) {
            QByteArray data = a.data;
            if (g_pSingerHandler)
                g_pSingerHandler->saveSingerPic(idOf(a), &data);
        },
        [](const HttpAnswer &a) {
            if (g_pSingerHandler)
                g_pSingerHandler->dealRequestErr(idOf(a));
        });

    setRoute(
        HTTPREQUEST_TYPE_USERPIC, this,
        [](const HttpAnswer &a) {
            QByteArray data = a.data;
            if (g_pUserpicHandler)
                g_pUserpicHandler->dealwithUserPicResponse(idOf(a), &data);
        },
        [](const HttpAnswer &a) {
            if (g_pUserpicHandler)
                g_pUserpicHandler->dealRequestErr(idOf(a));
        });

    setRoute(
        HTTPREQUEST_TYPE_GEDANPIC, this,
        [](const HttpAnswer &a) {
            QByteArray data = a.data;
            if (g_pGedanPicHandler)
                g_pGedanPicHandler->savePic(idOf(a), &data);
        },
        [](const HttpAnswer &a) {
            if (g_pGedanPicHandler)
                g_pGedanPicHandler->dealRequestErr(idOf(a));
        });

    // Only a success callable is given: a failed request for the image list reaches no singer
    // handler here.
    setRoute(HTTPREQUEST_TYPE_SINGERBIGIMAGES, this, [](const HttpAnswer &a) {
        if (g_pSingerHandler)
            g_pSingerHandler->dealWithBigSingerImages(a.text, idOf(a));
    });

    setRoute(
        HTTPREQUEST_TYPE_SINGERBIGIMAGEDATA, this,
        [](const HttpAnswer &a) {
            QByteArray data = a.data;
            if (g_pSingerHandler)
                g_pSingerHandler->dealWithBigSingerImageData(idOf(a), a.sPicUrl, &data);
        },
        [](const HttpAnswer &a) {
            // The failure reaches the same method as the success, told apart by a null data
            // pointer.
            if (g_pSingerHandler)
                g_pSingerHandler->dealWithBigSingerImageData(idOf(a), a.sPicUrl, nullptr);
        });
}
