/*
 * Adds the player's outcome handling to the ranged package download. StartFiledownload resets the
 * state, limits the hosts and starts the parts, each built by newPart. dlFinished records the
 * update or removes the package, then releases the parts. getDownloadedBytes turns the state
 * m_nState into the number the dialog polls.
 */
#include "services/downloads/dlManager.h"

#include "platform/UpdateShared.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/downloads/download.h"
#include "services/downloads/httpDown.h"
#include "services/net/ServiceEndpoints.h"

#include <QDebug>

namespace {

// The service's own hosts and its song-file host, each at its own port.
QStringList packageHosts()
{
    const ServiceHosts &hosts = g_endpoints().hosts;
    // The song-file host is read from the settings or the override on each call.
    return {hosts.service, hosts.site, hosts.account, hosts.image, httpDown::songFileHost()};
}

} // namespace

dlManager::dlManager(QObject *parent)
    : RangedDownload(parent)
{
}

PartDownload *dlManager::newPart(int nPart)
{
    return new download(this, nPart);
}

void dlManager::StartFiledownload(const QString &url, int nParts)
{
    g_guarded("void __thiscall dlManager::StartFiledownload(const class QString &,int)", [&] {
        // Reset before the start, so a poll during this run never reports a previous run's
        // outcome.
        m_nState = -1;
        setAllowedHosts(packageHosts());
        // m_nTotalSize must already be set by the caller.
        startParts(QUrl(url), nParts, m_nTotalSize);
    });
}

void dlManager::dlFinished(bool ok)
{
    g_guarded("void __thiscall dlManager::dlFinished(bool)", [&] {
        if (ok) {
            // On the disk queue, after the update check's own values of the same file (UpdateCheck).
            diskqueue::post(kNoDayLogEntry, [dir = g_sAppDir, version = m_sServerVer, self = m_sSelfUp] {
                kvrupdate::recordDownloadedUpdate(dir, version, self);
            });
            qCDebug(lcDownloads).noquote() << "quitting after download  successfully";
            m_nState = 1;
        } else {
            if (removePackage())
                qCDebug(lcDownloads).noquote() << "downloaded file removed";
            qCDebug(lcDownloads).noquote() << "quitting after download failed";
            m_nState = 0;
        }
        // The state is set first, so a poll after release still gets the outcome.
        releaseParts();
    });
}

int dlManager::getDownloadedBytes()
{
    // Success reports the announced size rather than the parts' count.
    if (m_nState == 1)
        return m_nTotalSize;
    if (m_nState == 0)
        return -1;
    // While running, the bytes the parts have written so far.
    return int(partBytes());
}

void dlManager::cancelDownload()
{
    cancelParts();
}
