#include "services/pictures/PictureIndex.h"

#include "services/core/DailyLog.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/pictures/PictureFiles.h"
#include "services/seams/MainWindowSeam.h"

#include <QDebug>

std::function<PictureIndexDocument()> g_pictureIndexRead(GuardSignature signature, const QString &path,
                                                         const QString &childName)
{
    return [signature, path, childName, crypt = SimpleCrypt(g_crypt)]() mutable {
        PictureIndexDocument read;
        g_guarded(signature, [&] {
            read.storing = g_openEncipheredXml(path, kPictureIndexRoot, childName, &read.doc, crypt);
        });
        return read;
    };
}

bool PictureIndexGate::holds(std::function<void()> action)
{
    if (m_open)
        return false;
    if (m_waiting.size() >= kMaxWaiting) {
        qCDebug(lcPictures).noquote()
            << "a picture index is still being read; an old wish for a picture is dropped";
        m_waiting.removeFirst();
    }
    m_waiting.append(std::move(action));
    return true;
}

void PictureIndexGate::open()
{
    m_open = true;
    // What runs may bring more; none of it waits now.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()> &action : waiting)
        action();
    g_mainWindowSeam()->pictureIndexesRead();
}
