/*
 * Shows the logged-in member's picture: an answer or request error for a member id counts only
 * when that id matches g_sMemberId. A picture that decodes is scaled and shown through the main
 * window seam, and anything else shows the default avatar. Each picture shown also replaces the
 * heap pixmap in g_pUserPixmap.
 */
#include "services/pictures/UserpicHandler.h"

#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/pictures/PictureFiles.h"
#include "services/seams/MainWindowSeam.h"

QPixmap *g_pUserPixmap = nullptr;
UserpicHandler *g_pUserpicHandler = nullptr;

UserpicHandler::UserpicHandler(QObject *parent)
    : QObject(parent)
    , m_pixDefaultAvatar(QStringLiteral(":/qss/debug/images/btnimage/else/defaultAvatar.png"))
{
}

UserpicHandler::~UserpicHandler()
{
    // Clears the global only when it still points at this instance.
    if (g_pUserpicHandler == this)
        g_pUserpicHandler = nullptr;
}

bool UserpicHandler::isLoggedInMember(uint nMemberId)
{
    // Nobody logged in: no answer is for the current member, not even one for member 0.
    return !g_sMemberId.isEmpty() && g_sMemberId.toUInt() == nMemberId;
}

void UserpicHandler::showPicture(const QImage &picture)
{
    g_mainWindowSeam()->showUserPicture(picture);
    // The previous pixmap is freed before the new one is stored, so only one is held.
    delete g_pUserPixmap;
    g_pUserPixmap = new QPixmap(QPixmap::fromImage(picture));
}

void UserpicHandler::loadDefaultUserPic()
{
    g_guarded("void __thiscall UserpicHandler::loadDefaultUserPic(void)",
              [&] { showPicture(m_pixDefaultAvatar); });
}

void UserpicHandler::dealwithUserPicResponse(uint nMemberId, QByteArray *pData)
{
    g_guarded("void __thiscall UserpicHandler::dealwithUserPicResponse(unsigned int,class QByteArray *)",
              [&] {
                  // Answers for a member who is no longer logged in are dropped without showing
                  // the default.
                  if (!isLoggedInMember(nMemberId))
                      return;
                  // A null pData counts as a failed decode and shows the default avatar.
                  const QImage picture = pData ? g_decodePicture(*pData) : QImage();
                  if (picture.isNull()) {
                      loadDefaultUserPic();
                      return;
                  }
                  // Aspect is ignored: a 200x100 picture is stretched to 70x70.
                  showPicture(picture.scaled(70, 70, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
              });
}

void UserpicHandler::dealRequestErr(uint nMemberId)
{
    if (isLoggedInMember(nMemberId))
        loadDefaultUserPic();
}
