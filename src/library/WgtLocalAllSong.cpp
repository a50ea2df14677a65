#include "library/WgtLocalAllSong.h"

#include "library/LocalGroupIndex.h"
#include "library/LocalSongList.h"
#include "library/LocaleOrder.h"
#include "services/core/DailyLog.h"
#include "services/core/LocalSongInfo.h"
#include "services/seams/MainWindowSeam.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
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

void WgtLocalAllSong::delRedundantSong()
{
    g_guarded("void __thiscall WgtLocalAllSong::delRedundantSong(void)", [&] {
        const int rows = m_pSongs->rowCount();
        if (rows == 0)
            return;
        QSet<QString> listed;
        listed.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            if (const _tag_localsonginfo_ *song = m_pSongs->recordAt(row))
                listed.insert(song->filepathname);
        }
        for (qsizetype i = g_listLocalSongs.size() - 1; i >= 0; --i) {
            _tag_localsonginfo_ *song = g_listLocalSongs.at(i);
            if (listed.contains(song->filepathname)) {
                g_listLocalSongs.removeAt(i);
                delete song;
            }
        }
    });
}

void WgtLocalAllSong::addSongstoAllsong()
{
    g_guarded("void __thiscall WgtLocalAllSong::addSongstoAllsong(void)", [&] {
        // The listed songs and the new ones, sorted and shown in one go.
        QList<_tag_localsonginfo_ *> songs = listedSongs();
        songs.append(g_listLocalSongs);
        LocalGroupIndex::sortSongList(songs, 4);
        m_pSongs->resetSongs(songs);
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
    });
}

void WgtLocalAllSong::markRowRecord(QHash<QString, _tag_localsonginfo_ *> &table) const
{
    const int rows = m_pSongs->rowCount();
    for (int row = 0; row < rows; ++row) {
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
            if (song && !QFileInfo(song->filepathname).isFile())
                song->bDeleted = true;
        }
        g_mainWindowSeam()->updateLocalWgtsCounts();
    });
}
