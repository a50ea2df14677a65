/*
 * Shows every library song in one LocalSongList, with a count label and a play-all button. The
 * rows are kept in title order so that new songs can be placed by binary search instead of
 * re-sorting the whole list. m_bTitleOrder records whether that order holds: sortByQStringChild
 * sets it from the key, and addSongstoAllsong falls back to a full sort and reset when it is false
 * or the list is empty. Removal takes two steps: delErrSong only flags songs, and removeSongRow
 * later drops the flagged rows and refreshes the count.
 */
#include "library/WgtLocalAllSong.h"

#include "library/LocalGroupIndex.h"
#include "library/LocalSongList.h"
#include "library/LocaleOrder.h"
#include "services/core/DailyLog.h"
#include "services/core/LocalSongInfo.h"
#include "services/seams/MainWindowSeam.h"

#include <QAction>
#include <QCollator>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

WgtLocalAllSong::WgtLocalAllSong(QWidget *parent)
    : QFrame(parent)
{
    m_pSongs = new LocalSongList(LocalSongList::Columns::Wide,
                                 QStringLiteral("WgtLocalAllSongm_lwLocalAllSong"), this);
    connect(m_pSongs->insertMenuEntry(tr("删除错误歌曲")), &QAction::triggered, this,
            &WgtLocalAllSong::delErrSong);
    auto *name = new QLabel(tr("全部歌曲"), this);
    m_pCountLabel = new QLabel(this);
    m_pPlayAll = LocalSongList::playAllButton(this);
    connect(m_pPlayAll, &QToolButton::clicked, m_pSongs, qOverload<>(&LocalSongList::playListSong));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(LocalSongList::titleRow(this, name, m_pCountLabel, m_pPlayAll));
    layout->addWidget(m_pSongs);
}

// Copies the row pointers in row order, whatever recordAt returns for each row; the song records
// themselves are shared, not copied.
QList<_tag_localsonginfo_ *> WgtLocalAllSong::listedSongs() const
{
    QList<_tag_localsonginfo_ *> songs;
    const int rows = m_pSongs->rowCount();
    songs.reserve(rows);
    for (int row = 0; row < rows; ++row)
        songs.append(m_pSongs->recordAt(row));
    return songs;
}

void WgtLocalAllSong::showCount()
{
    m_pCountLabel->setText(QStringLiteral("%1首").arg(m_pSongs->rowCount()));
}

void WgtLocalAllSong::addSongstoAllsong(const QList<_tag_localsonginfo_ *> &songs)
{
    g_guarded("void __thiscall WgtLocalAllSong::addSongstoAllsong(void)", [&] {
        if (songs.isEmpty())
            return;
        // Full rebuild: when the rows are in artist order or there are none, the listed and new
        // songs are sorted together by title (key 4) and the list is reset. This also restores
        // title order.
        if (!m_bTitleOrder || m_pSongs->rowCount() == 0) {
            QList<_tag_localsonginfo_ *> all = listedSongs();
            all.append(songs);
            LocalGroupIndex::sortSongList(all, 4);
            m_pSongs->resetSongs(all);
            m_bTitleOrder = true;
            showCount();
            return;
        }
        // A library of thousands takes its new songs in many small batches: each batch costs its
        // own sort and a search per song, never a sort or a model of the whole list.
        QList<_tag_localsonginfo_ *> sorted = songs;
        // Sorting the batch first lets each search below start where the previous song landed.
        LocalGroupIndex::sortSongList(sorted, 4);
        const int rows = m_pSongs->rowCount();
        QList<int> places;
        places.reserve(sorted.size());
        // from only grows, because songs sorted by title land at places that never decrease. For
        // example, with 10 rows and the first song placed at 4, the next search covers only rows 4
        // to 10.
        int from = 0;
        for (const _tag_localsonginfo_ *song : std::as_const(sorted)) {
            int low = from;
            int high = rows;
            // Upper-bound search: a song goes after every listed song whose title is not greater,
            // so listed songs with an equal title stay ahead of it. A null record compares as an
            // empty title.
            while (low < high) {
                const int middle = low + (high - low) / 2;
                const _tag_localsonginfo_ *listed = m_pSongs->recordAt(middle);
                const QString &title = listed ? listed->title : QString();
                if (QCollator::defaultCompare(song->title, title) < 0)
                    high = middle;
                else
                    low = middle + 1;
            }
            places.append(low);
            from = low;
        }
        // From the bottom, so the places found above still hold; songs going to one place go in
        // together.
        qsizetype last = sorted.size() - 1;
        // Groups songs bound for the same place. With places [2, 2, 5], the first pass inserts the
        // third song at 5, then the second pass inserts the first two at 2 as one block, still in
        // sorted order.
        while (last >= 0) {
            qsizetype first = last;
            while (first > 0 && places.at(first - 1) == places.at(last))
                --first;
            m_pSongs->insertSongs(places.at(last), sorted.mid(first, last - first + 1));
            last = first - 1;
        }
        showCount();
    });
}

void WgtLocalAllSong::removeSongRow()
{
    m_pSongs->removeFlaggedRows();
    showCount();
}

void WgtLocalAllSong::sortByQStringChild(int nKey)
{
    g_guarded("void __thiscall WgtLocalAllSong::sortByQStringChild(int)", [&] {
        if (nKey != 4 && nKey != 7)
            return;
        QList<_tag_localsonginfo_ *> songs = listedSongs();
        LocalGroupIndex::sortSongList(songs, nKey);
        m_pSongs->resetSongs(songs);
        // After an artist sort the flag is false, so the next add goes through the full rebuild
        // instead of binary search.
        m_bTitleOrder = nKey == 4;
    });
}

void WgtLocalAllSong::markRowRecord(QHash<QString, _tag_localsonginfo_ *> &table) const
{
    const int rows = m_pSongs->rowCount();
    for (int row = 0; row < rows; ++row) {
        // Null records are skipped. QHash::insert replaces an earlier entry for the same path, so
        // the lower row wins.
        if (_tag_localsonginfo_ *song = m_pSongs->recordAt(row))
            table.insert(song->filepathname, song);
    }
}

void WgtLocalAllSong::delErrSong()
{
    g_guarded("void __thiscall WgtLocalAllSong::delErrSong(void)", [&] {
        const int rows = m_pSongs->rowCount();
        for (int row = 0; row < rows; ++row) {
            _tag_localsonginfo_ *song = m_pSongs->recordAt(row);
            // Only flags the song; its row stays until removeSongRow runs. A path that is missing
            // or names a folder both fail isFile.
            if (song && !QFileInfo(song->filepathname).isFile())
                song->bDeleted = true;
        }
        // Called once after every row is checked, even when no song was flagged.
        g_mainWindowSeam()->updateLocalWgtsCounts();
    });
}
