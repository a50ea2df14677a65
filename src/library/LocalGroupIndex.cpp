/*
 * Keeps the groups of one grouping page in step across three places: records by name in m_byName,
 * names in row order in m_names (one entry per model row), and the model's rows. addSongs sends
 * each song through groupName into a found or new record. With rows already present, a new
 * record's row is placed by binary search; into an empty model, all new records are appended in
 * one sorted batch. showGroup fills the song list from a record, and purgeRemoved recounts the
 * groups and deletes emptied ones. insertGroupRow picks the model row from m_names, so the three
 * must change together.
 */
#include "library/LocalGroupIndex.h"

#include "library/LocalSongList.h"
#include "library/LocaleOrder.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "services/pictures/albumPicHandler.h"
#include "services/pictures/singerHandler.h"

#include <QLabel>
#include <QListView>
#include <QStandardItemModel>

#include <algorithm>

namespace {

const QString &unknownAlbum()
{
    // A function-local static: one shared string, built on first use.
    static const QString text = QStringLiteral("未知专辑");
    return text;
}

// The picture a new group starts with; the group-row painter looks again while it is empty.
QString pictureOf(LocalGroupIndex::Kind kind, const QString &name)
{
    // An album's picture is looked up by name. A singer's goes name to id to file, and an unknown
    // singer gives none. A folder never has one.
    if (kind == LocalGroupIndex::Kind::Album)
        return g_pAlbumPicHandler ? g_pAlbumPicHandler->getFilefromName(name) : QString();
    if (kind == LocalGroupIndex::Kind::Singer && g_pSingerHandler) {
        const QString id = g_pSingerHandler->getSingerIdfromName(name);
        return id.isEmpty() ? QString() : g_pSingerHandler->getSingerFilefromId(id);
    }
    return QString();
}

int songCount(const LocalGroupRecord &group)
{
    // Counts live songs only, whereas addSongs raises nCount for every song it receives.
    return int(std::count_if(group.listSongs.cbegin(), group.listSongs.cend(),
                             [](const _tag_localsonginfo_ *song) { return !song->bDeleted; }));
}

} // namespace

LocalGroupIndex::LocalGroupIndex(Kind kind, QListView *groupView, LocalSongList *songs, QLabel *nameLabel,
                                 QLabel *countLabel)
    : m_eKind(kind)
    , m_pView(groupView)
    , m_pModel(new QStandardItemModel(groupView))
    , m_pSongs(songs)
    , m_pNameLabel(nameLabel)
    , m_pCountLabel(countLabel)
{
    m_pView->setModel(m_pModel);
}

LocalGroupIndex::~LocalGroupIndex()
{
    // The index owns the records; the model's items only point at them.
    qDeleteAll(m_byName);
}

QString LocalGroupIndex::countText(int count)
{
    return QStringLiteral("%1首").arg(count);
}

LocalGroupRecord *LocalGroupIndex::groupAt(int row) const
{
    return g_rowRecord<LocalGroupRecord>(m_pModel->item(row));
}

QString LocalGroupIndex::groupName(Kind kind, _tag_localsonginfo_ &song)
{
    switch (kind) {
    case Kind::Album:
        // The song is changed here, which is why it is passed as a non-const reference.
        if (song.album.isEmpty())
            song.album = unknownAlbum();
        return song.album;
    case Kind::Singer:
        return song.artist;
    case Kind::Folder: {
        // The folder the file lies in, without a trailing "/"; a bare name is its own folder.
        const qsizetype slash = song.filepathname.lastIndexOf(QLatin1Char('/'));
        // "/music/a/b.mp3" gives "/music/a", "b.mp3" gives "b.mp3", and "/b.mp3" gives "" (the
        // slash is at 0).
        return slash < 0 ? song.filepathname : song.filepathname.left(slash);
    }
    }
    return QString();
}

LocalGroupRecord *LocalGroupIndex::makeGroup(const QString &name)
{
    auto *group = new LocalGroupRecord;
    group->sName = name;
    group->sPicFile = pictureOf(m_eKind, name);
    group->sCountText = countText(0);
    // Only the name table is filled here. The caller adds the row and its m_names entry.
    m_byName.insert(name, group);
    return group;
}

QStandardItem *LocalGroupIndex::itemFor(LocalGroupRecord *group) const
{
    auto *item = new QStandardItem;
    item->setEditable(false);
    g_setRowRecord(item, group);
    if (m_eKind == Kind::Folder)
        item->setToolTip(group->sName);
    return item;
}

void LocalGroupIndex::insertGroupRow(LocalGroupRecord *group)
{
    // This needs m_names sorted by localeLessThan. With names ["A", "C"], a new "B" gets row 1,
    // and the model row is taken from the same position.
    const auto at = std::lower_bound(m_names.cbegin(), m_names.cend(), group->sName, localeLessThan);
    const int row = int(at - m_names.cbegin());
    m_names.insert(row, group->sName);
    m_pModel->insertRow(row, itemFor(group));
}

void LocalGroupIndex::appendGroupRows(QList<LocalGroupRecord *> groups)
{
    // This is only reached when the model was empty at the start of addSongs, so these rows make
    // up the whole list.
    g_stableLocaleSort(groups, [](const LocalGroupRecord *group) { return group->sName; });
    QList<QStandardItem *> items;
    items.reserve(groups.size());
    m_names.reserve(m_names.size() + groups.size());
    for (LocalGroupRecord *group : std::as_const(groups)) {
        m_names.append(group->sName);
        items.append(itemFor(group));
    }
    m_pModel->invisibleRootItem()->appendRows(items);
}

void LocalGroupIndex::addSongs(const QList<_tag_localsonginfo_ *> &batch)
{
    // The first batch (the library file at start) fills an empty list: its groups are sorted once
    // and shown with one model signal instead of a search and a signal per group.
    const bool fillingEmpty = m_pModel->rowCount() == 0;
    QList<LocalGroupRecord *> made;
    QList<_tag_localsonginfo_ *> shownNew;
    for (_tag_localsonginfo_ *song : batch) {
        const QString name = groupName(m_eKind, *song);
        LocalGroupRecord *group = m_byName.value(name);
        if (!group) {
            group = makeGroup(name);
            if (fillingEmpty)
                made.append(group);
            else
                insertGroupRow(group);
        }
        group->listSongs.append(song);
        // Songs already flagged removed count here too: three songs, one of them removed, show
        // "3首" until purgeRemoved recounts to "2首".
        group->sCountText = countText(++group->nCount);
        // The shown group's new songs go at the end of the list unsorted; only showGroup sorts.
        if (group == m_pShown && !song->bDeleted)
            shownNew.append(song);
    }
    if (!made.isEmpty())
        appendGroupRows(made);
    if (!shownNew.isEmpty()) {
        m_pSongs->appendSongs(shownNew);
        showSongCount();
    }
    // After the first batch there is no current row, so the first group is shown without a click.
    if (!m_pView->currentIndex().isValid() && m_pModel->rowCount() > 0) {
        const QModelIndex first = m_pModel->index(0, 0);
        m_pView->setCurrentIndex(first);
        showGroup(first);
    }
    // The count texts changed inside the records without any model signal, so the rows are
    // repainted by hand.
    m_pView->viewport()->update();
}

bool LocalGroupIndex::showGroup(const QModelIndex &index)
{
    LocalGroupRecord *group = g_rowRecord<LocalGroupRecord>(index);
    // Clicking the shown group again keeps its list as it is; an index without a record is
    // ignored.
    if (!group || group == m_pShown)
        return false;
    m_pShown = group;
    // The record's own list is sorted in place (mode 4, title), so the sorted order stays for
    // later showings.
    sortSongList(group->listSongs, 4);
    QList<_tag_localsonginfo_ *> songs;
    songs.reserve(group->listSongs.size());
    for (_tag_localsonginfo_ *song : std::as_const(group->listSongs)) {
        if (!song->bDeleted)
            songs.append(song);
    }
    m_pSongs->resetSongs(songs);
    m_pNameLabel->setText(group->sName);
    showSongCount();
    return true;
}

void LocalGroupIndex::purgeRemoved()
{
    // Flagged rows leave the song list first, so the count label shows only the songs that remain.
    m_pSongs->removeFlaggedRows();
    showSongCount();
    // The loop walks backwards so removing a row does not shift the rows still to visit. The same
    // row number indexes m_names.
    for (int row = m_pModel->rowCount() - 1; row >= 0; --row) {
        LocalGroupRecord *group = groupAt(row);
        if (!group)
            continue;
        group->nCount = songCount(*group);
        group->sCountText = countText(group->nCount);
        if (group->nCount > 0 || m_eKind == Kind::Folder)
            continue;
        // The pointer is cleared before the record is deleted, so m_pShown never names a freed
        // group.
        if (group == m_pShown) {
            m_pShown = nullptr;
            m_pSongs->clear();
            m_pNameLabel->clear();
            showSongCount();
        }
        m_names.removeAt(row);
        m_byName.remove(group->sName);
        m_pModel->removeRow(row);
        delete group;
    }
    m_pView->viewport()->update();
}

void LocalGroupIndex::showSongCount()
{
    // The label counts the song list's rows, not the group's nCount, so songs flagged removed are
    // left out.
    m_pCountLabel->setText(countText(m_pSongs->rowCount()));
}

void LocalGroupIndex::sortSongList(QList<_tag_localsonginfo_ *> &songs, int mode)
{
    // Any mode other than 4 or 7 leaves the order unchanged.
    if (mode == 4)
        g_stableLocaleSort(songs, [](const _tag_localsonginfo_ *song) { return song->title; });
    else if (mode == 7)
        g_stableLocaleSort(songs, [](const _tag_localsonginfo_ *song) { return song->artist; });
}
