/*
 * Builds a grouping page: a fixed-width group list on the left, and on the right a title row over
 * a LocalSongList. The view, song list and labels are handed to a LocalGroupIndex, which does the
 * grouping. A click on a group reaches the index through showTheSongList. addSongs and
 * purgeRemoved forward to the index and then report the group count to the main window. Each entry
 * point runs its work inside g_guarded under its own label.
 */
#include "library/LocalGroupPage.h"

#include "library/LocalSongList.h"
#include "playlists/Delegate4ListView2.h"
#include "services/core/DailyLog.h"
#include "services/core/LocalSongInfo.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrMainWindowActions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

LocalGroupPage::LocalGroupPage(LocalGroupIndex::Kind kind, int countKind, const QString &songViewName,
                               QWidget *parent)
    : QFrame(parent)
    , m_nCountKind(countKind)
{
    m_pGroupView = new QListView(this);
    m_pGroupView->setObjectName(QStringLiteral("WgtLocalSingerm_lvLists"));
    m_pGroupView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pGroupView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pGroupView->setMouseTracking(true);
    m_pGroupView->setUniformItemSizes(true);
    m_pGroupView->setFixedWidth(222);
    m_pGroupDelegate = new Delegate4ListView2(m_pGroupView);
    // An album page sets neither mode.
    m_pGroupDelegate->m_bSingerMode = kind == LocalGroupIndex::Kind::Singer;
    m_pGroupDelegate->m_bFolderMode = kind == LocalGroupIndex::Kind::Folder;
    m_pGroupView->setItemDelegate(m_pGroupDelegate);

    m_pSongs = new LocalSongList(LocalSongList::Columns::Grouped, songViewName, this);
    m_pNameLabel = new QLabel(this);
    // A singer's, album's or folder's name from the songs' tags and paths.
    m_pNameLabel->setTextFormat(Qt::PlainText);
    m_pCountLabel = new QLabel(this);
    m_pPlayAll = LocalSongList::playAllButton(this);
    // The index is made last because it takes the view, song list and labels built above.
    m_pGroups = std::make_unique<LocalGroupIndex>(kind, m_pGroupView, m_pSongs, m_pNameLabel, m_pCountLabel);

    // A click shows the clicked group's songs; the index ignores a click on the group already
    // shown.
    connect(m_pGroupView, &QAbstractItemView::clicked, this, &LocalGroupPage::showTheSongList);
    // The first click of a double click has shown the group already.
    connect(m_pGroupView, &QAbstractItemView::doubleClicked, m_pSongs,
            qOverload<>(&LocalSongList::playListSong));
    // Play-all and a double click both call the same playListSong on the song list.
    connect(m_pPlayAll, &QToolButton::clicked, m_pSongs, qOverload<>(&LocalSongList::playListSong));

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addLayout(LocalSongList::titleRow(this, m_pNameLabel, m_pCountLabel, m_pPlayAll));
    right->addWidget(m_pSongs);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pGroupView);
    layout->addLayout(right);
}

// Members are destroyed before the QFrame base deletes its child widgets, so the index and its
// records go while the view and labels they point at still exist.
LocalGroupPage::~LocalGroupPage() = default;

void LocalGroupPage::showTheSongList(const QModelIndex &index)
{
    g_guarded("void __thiscall LocalGroupPage::showTheSongList(const class QModelIndex &)",
              [&] { m_pGroups->showGroup(index); });
}

void LocalGroupPage::addSongs(const QList<_tag_localsonginfo_ *> &songs)
{
    g_guarded("void __thiscall LocalGroupPage::addSongs(void)", [&] {
        m_pGroups->addSongs(songs);
        showGroupCount();
    });
}

void LocalGroupPage::showGroupCount()
{
    // With no main window the count is simply not shown.
    if (kvrMainWindowActions *window = g_pUIRelated ? g_pUIRelated->mainWindowActions() : nullptr)
        window->updateCountLabels(m_nCountKind, m_pGroups->groupCount());
}

void LocalGroupPage::purgeRemoved()
{
    // Removal runs in the same guarded way as arrival.
    g_guarded("void __thiscall LocalGroupPage::purgeRemoved(void)", [&] {
        m_pGroups->purgeRemoved();
        // The top bar follows removals too, not only arrivals.
        showGroupCount();
    });
}
