/*
 * Deletes song files one by one and gathers the names of the files that stay, so that one hint
 * after the loop reports them all.
 */
#include "playlists/SongFileDeletion.h"

#include "playlists/PlaylistsLog.h"
#include "services/seams/MainWindowSeam.h"

#include <QFile>
#include <QFileInfo>

bool SongFileDeletion::remove(const QString &path)
{
    QFile file(path);
    // A file that is already gone counts as deleted.
    if (file.remove() || !QFileInfo::exists(path))
        return true;
    qCWarning(lcPlaylists).noquote() << "cannot delete" << path << ":" << file.errorString();
    m_kept << QFileInfo(path).fileName();
    return false;
}

void SongFileDeletion::reportKept() const
{
    if (m_kept.isEmpty())
        return;
    g_mainWindowSeam()->showHint(m_kept.size() == 1 ? tr("无法删除文件 %1").arg(m_kept.first())
                                                    : tr("有 %1 个文件无法删除").arg(m_kept.size()));
}
