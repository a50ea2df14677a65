#include "library/FavSongActions.h"

#include "library/FavEdits.h"
#include "library/FavSongPane.h"
#include "library/LibraryLog.h"
#include "library/WgtGedanSelect.h"
#include "playlists/WgtPlaylistAll.h"
#include "services/core/ActionText.h"
#include "services/core/FavGroupInfo.h"
#include "services/core/FavSongInfo.h"
#include "services/core/SongId.h"
#include "services/folders/CDManager.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/kvrMainWindowActions.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

#include <utility>

using FavPages::windowActions;

namespace FavSongActions {

QString playText(const _tag_favsonginfo_ &song)
{
    return song.mid + QStringLiteral("[]") + song.gsname + QStringLiteral("-") + song.mname +
           QStringLiteral("[]") + song.zjname;
}

void play(const QStringList &texts, int nRow)
{
    auto *queue = qobject_cast<WgtPlaylistAll *>(WgtPlaylistBase::forListId(1));
    if (!queue) {
        qCWarning(lcLibrary) << "no play queue to play" << texts.size() << "songs";
        return;
    }
    // The queue runs an event loop while it adds: everything it needs is in the texts, so an
    // answer that rebuilds the lists meanwhile takes nothing from under it.
    queue->addSongstoList(texts, true, true, nRow);
}

void download(const QList<_tag_favsonginfo_ *> &songs)
{
    kvrMainWindowActions *window = windowActions();
    if (window && window->isDownloadBusy())
        return;
    // Copies first: the download page may run events while it queues.
    QList<_tag_favsonginfo_> wanted;
    for (const _tag_favsonginfo_ *song : songs) {
        if (!song->bDeleted)
            wanted << *song;
    }
    for (const _tag_favsonginfo_ &song : std::as_const(wanted)) {
        if (window)
            window->downloadSong(QString(), song.mname, song.gsname, song.zjname, QString(), song.mp3time,
                                 song.mid);
    }
    if (window)
        window->showDownloadBadges();
    g_mainWindowSeam()->showHint(QObject::tr("已开始下载,详见:本地歌曲 下载的歌曲"));
}

void browseDownloaded(const _tag_favsonginfo_ &song)
{
    const QString file = CD_MANAGER ? CD_MANAGER->findDownloadedSong(song.mname, song.gsname) : QString();
    if (file.isEmpty())
        g_mainWindowSeam()->showHint(QObject::tr("这首歌曲还没缓存到本地哦"));
    else
        WgtPlaylistBase::fileManagerOpener()(file);
}

void rebuildAddTo(QMenu *submenu, QList<QAction *> &entries, const QList<_tag_favgroupinfo_ *> &groups,
                  QObject *owner)
{
    submenu->clear();
    // Later, not now: an entry's trigger may still be running (the new-list name dialog runs an
    // event loop).
    for (QAction *old : std::exchange(entries, {}))
        old->deleteLater();
    if (groups.isEmpty())
        return;
    for (const _tag_favgroupinfo_ *group : groups) {
        auto *entry = new QAction(g_actionText(group->sName), owner);
        entry->setData(group->sId);
        if (entries.isEmpty())
            entry->setIcon(QIcon(QStringLiteral(":/rs/love1.png")));
        entries << entry;
    }
    entries << new QAction(QIcon(QStringLiteral(":/rs/edit1.png")), QObject::tr("添加到新歌单"), owner);
    submenu->addActions(entries);
}

void hoverAddTo(const QList<QAction *> &entries, const QObject *hovered)
{
    if (entries.size() < 2)
        return;
    QAction *first = entries.first();
    QAction *last = entries.last();
    first->setIcon(
        QIcon(hovered == first ? QStringLiteral(":/rs/love0.png") : QStringLiteral(":/rs/love1.png")));
    last->setIcon(
        QIcon(hovered == last ? QStringLiteral(":/rs/edit0.png") : QStringLiteral(":/rs/edit1.png")));
}

void addToList(const QList<_tag_favsonginfo_ *> &songs, const QList<QAction *> &entries, const QAction *entry,
               const QStringList &listNames, const QStringList &listIds)
{
    const qsizetype at = entries.indexOf(const_cast<QAction *>(entry));
    if (at < 0)
        return;
    // A song chosen in two rows (it is in two lists) counts twice, as every chosen row does; the
    // request and its pending record name it once. The songs go on as records: a name may hold
    // any separator a text of them would use.
    QList<_tag_favsonginfo_> waiting;
    QStringList songIds;
    QStringList ids;
    for (const _tag_favsonginfo_ *song : songs) {
        if (song->mid.trimmed().isEmpty())
            continue;
        songIds << song->mid;
        if (!g_hasSongId(ids, song->mid))
            ids << song->mid;
        _tag_favsonginfo_ chosen;
        chosen.mid = song->mid;
        chosen.gsname = song->gsname.trimmed();
        chosen.mname = song->mname.trimmed();
        waiting << chosen;
    }
    if (waiting.isEmpty()) {
        g_mainWindowSeam()->showHint(QObject::tr("选择的都是本地歌曲，无法收藏哦"));
        return;
    }
    if (!g_pGedanSelect)
        return;
    g_pGedanSelect->m_listSongs = waiting;
    g_pGedanSelect->m_slGedanNames = listNames;
    g_pGedanSelect->m_slGedanIds = listIds;
    if (at == entries.size() - 1) {
        g_pGedanSelect->addSongsToNewList(ids.join(QLatin1Char(',')), FavEdits::waitingText(waiting));
        return;
    }
    // The entry's list by id: the lists may have changed since the menu was built.
    const qsizetype row = g_pGedanSelect->m_slGedanIds.indexOf(entry->data().toString());
    if (row < 0) {
        qCDebug(lcLibrary) << "add-to entry of a list that is gone:" << entry->text();
        return;
    }
    g_pGedanSelect->addSongsToList(int(row), songIds);
}

} // namespace FavSongActions
