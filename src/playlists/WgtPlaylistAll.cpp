/*
 * The play queue page's setup, its ways of adding rows and its row menu. The constructor builds
 * the top-bar buttons, the import menu and a placeholder that covers the page while the model has
 * no rows. Adds are queued through runLongOperation into addSongs, which builds each row with
 * addNetSongintoModel or addLocalSongintoModel and passes it to insertQueueRow, where the kMaxRows
 * cap is kept. The right-click menu's "添加到" submenu is rebuilt from favouriteLists() before each
 * showing; its actions carry list ids that onMenuAcClicked hands on, and hover and leave events
 * swap the icons of its first and last entries.
 */
#include "playlists/WgtPlaylistAll.h"

#include "playlists/Delegate4ListView.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/PlaylistsLog.h"
#include "playlists/kvrListView.h"
#include "services/core/ActionText.h"
#include "services/core/DailyLog.h"
#include "services/core/SongConstants.h"
#include "services/core/SongFileInfo.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/ListEmptyForm.h"
#include "shell/kvrMainWindowActions.h"
#include "shell/kvrOwnLoop.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardItemModel>
#include <QToolButton>

#include <algorithm>
#include <memory>

// The destructor clears this only while it still names the page being destroyed, so a page
// published later is not lost.
WgtPlaylistAll *g_pWgtPlaylistAll = nullptr;

bool localeLessThan(const QString &a, const QString &b)
{
    // A negative comparison means a sorts first; equal strings give false, as a sort comparator
    // needs.
    return QString::localeAwareCompare(a, b) < 0;
}

namespace {

QToolButton *topBarButton(QWidget *parent, const char *name)
{
    // The parent owns the button, so it is deleted with the page.
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

WgtPlaylistAll::WgtPlaylistAll(QWidget *parent)
    : WgtPlaylistBase(
          {kPlayQueueList, PlayingListId::kPlayQueue, 5, "WgtPlaylistAll", tr("  全部歌曲"), tr("时长"), 2},
          parent)
{
    setAcceptDrops(true);
    connect(listView(), &QWidget::customContextMenuRequested, this, &WgtPlaylistAll::playListContextMenu);
    createContextMenu();

    auto *playAll = topBarButton(this, "Left1_btnPlayAll");
    connect(playAll, &QToolButton::clicked, this, &WgtPlaylistAll::onPlayAll);
    addTopBarButton(playAll);

    m_pBtnDaoRu = topBarButton(this, "Left1_DaoRu");
    m_pBtnDaoRu->setPopupMode(QToolButton::InstantPopup);
    m_pBtnDaoRu->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button is icon only, so the arrow Qt draws for a button with a menu is hidden.
    m_pBtnDaoRu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:None;}"));
    connect(m_pBtnDaoRu, &QToolButton::clicked, this, &WgtPlaylistAll::onDaoRu);
    m_pMenuDaoRu = new QMenu(this);
    m_pMenuDaoRu->addAction(tr("添加本地歌曲..."), this, &WgtPlaylistAll::onTiaJiaBrnDiGeQu);
    m_pMenuDaoRu->addAction(tr("添加本地歌曲文件夹..."), this, &WgtPlaylistAll::addDirSong);
    m_pMenuDaoRu->addAction(tr("快速扫描歌曲导入"), this, &WgtPlaylistAll::onKuaiSuSaoMiaoDaoRu);
    m_pBtnDaoRu->setMenu(m_pMenuDaoRu);
    addTopBarButton(m_pBtnDaoRu);

    // The slots are base-class member pointers; connect accepts them because the page derives from
    // WgtPlaylistBase.
    const struct
    {
        const char *name;
        void (WgtPlaylistBase::*slot)();
    } buttons[] = {{"Left1_btnXiaZai", &WgtPlaylistBase::onXiaZai},
                   {"Left1_btnShouCang", &WgtPlaylistBase::onSHouCang},
                   {"Left1btnQIngKong", &WgtPlaylistBase::onQIngKong}};
    for (const auto &button : buttons) {
        QToolButton *tool = topBarButton(this, button.name);
        connect(tool, &QToolButton::clicked, this, button.slot);
        addTopBarButton(tool);
    }

    m_pEmptyForm = new ListEmptyForm(this);
    m_pEmptyForm->setGeometry(rect());
    // Rows still pending also keep the placeholder hidden, so it does not flash before they
    // arrive.
    m_pEmptyForm->setVisible(rowCount() == 0 && !rowsPending());
    // Whoever adds rows, the placeholder leaves with the first of them.
    connect(model(), &QAbstractItemModel::rowsInserted, m_pEmptyForm, &QWidget::hide);
}

WgtPlaylistAll::~WgtPlaylistAll()
{
    if (g_pWgtPlaylistAll == this)
        g_pWgtPlaylistAll = nullptr;
}

void WgtPlaylistAll::resizeEvent(QResizeEvent *event)
{
    WgtPlaylistBase::resizeEvent(event);
    // Keeps the placeholder covering the whole page at every size.
    m_pEmptyForm->setGeometry(rect());
}

void WgtPlaylistAll::rowsChanged()
{
    if (rowCount() == 0) {
        m_pEmptyForm->show();
        // Raised so it sits above the list view, which may have been stacked over it.
        m_pEmptyForm->raise();
    } else {
        m_pEmptyForm->hide();
    }
}

// ---- Adding rows ----

void WgtPlaylistAll::addSongstoList(const QStringList &list, bool bPlay, bool bNet, int nRow)
{
    // An empty list queues no operation at all.
    if (list.isEmpty())
        return;
    // The arguments are captured by value because the operation may run after this call returns,
    // once a running one ends.
    runLongOperation([this, list, bPlay, bNet, nRow] {
        g_guarded("void __thiscall WgtPlaylistAll::addSongstoList(class QStringList &,bool,bool,int)",
                  [&] { addSongs(list, bPlay, bNet, nRow); });
    });
}

void WgtPlaylistAll::addCommandSongs(const QStringList &items, bool bPlay, qsizetype leftOut)
{
    // Nothing to add but songs left out still runs the batch, so the user sees the hint.
    if (items.isEmpty() && leftOut == 0)
        return;
    runLongOperation([this, items, bPlay, leftOut] {
        g_guarded("void __thiscall WgtPlaylistAll::addCommandSongs(const class QStringList &,bool,__int64)",
                  [&] { addCommandBatch(items, bPlay, leftOut); });
    });
}

void WgtPlaylistAll::addCommandBatch(const QStringList &items, bool bPlay, qsizetype leftOut)
{
    // If kMaxRows were 3, five items with leftOut 2 give taken 3 and notAdded 2 + 5 - 3 = 4, which
    // the hint reports.
    const qsizetype taken = std::min<qsizetype>(items.size(), kMaxRows);
    const qsizetype notAdded = leftOut + items.size() - taken;
    const QString hint =
        notAdded > 0 ? tr("播放列表最多%1首，%2 首未添加").arg(kMaxRows).arg(notAdded) : QString();
    if (taken == 0) {
        g_mainWindowSeam()->showHint(hint);
        return;
    }
    // Each entry goes in at row 0, so the last one taken goes first and the page's order is the
    // queue's.
    QStringList entries;
    entries.reserve(taken);
    // Items a, b, c become entries c, b, a; each goes in at row 0, so the page ends with a, b, c
    // from the top. The appended "[]" gives every entry an empty third field.
    for (qsizetype i = taken - 1; i >= 0; --i)
        entries << items.at(i) + QStringLiteral("[]");
    // nRow 0 plays the top row, the first item taken.
    addSongs(entries, bPlay, true, 0, hint);
}

void WgtPlaylistAll::addSongs(const QStringList &list, bool bPlay, bool bNet, int nRow,
                              const QString &doneHint)
{
    if (list.isEmpty())
        return;
    // Reading files and letting events run can destroy the page; the guard shows whether it still
    // exists afterwards.
    const QPointer<WgtPlaylistAll> page(this);
    // A child of the page, so it goes with it.
    const QPointer<QProgressDialog> progress = new QProgressDialog(this);
    progress->setWindowTitle(tr("澜韵音乐"));
    progress->setCancelButton(nullptr);
    progress->setLabelText(QString());
    progress->setRange(0, int(list.size()) - 1);
    progress->setWindowModality(Qt::ApplicationModal);
    for (int i = 0; i < list.size() && !quitRequested(); ++i) {
        const QString &entry = list.at(i);
        if (bNet) {
            // A short entry reads its missing fields as empty.
            const QStringList parts = entry.split(QStringLiteral("[]"));
            addNetSongintoModel(parts.value(0), parts.value(1), QString(), QStringLiteral("idvalid"),
                                parts.value(2), false);
        } else {
            SongFileInfo file;
            // The read waits in a nested event loop, so the page is checked right after it.
            const bool read = g_readSongFileAside(entry, &file);
            if (!page)
                return;
            // A quit ended the wait: the add ends as at a quit between two songs.
            if (!read)
                break;
            addLocalSongintoModel(entry, file, false);
        }
        // A false answer ends the add at once, without the signal, the hints or the row count
        // update below.
        const bool goOn = kvrRunOwnEvents(this, [&] {
            progress->setValue(i);
            QCoreApplication::processEvents();
        });
        if (!page || !goOn)
            return;
        // A vanished or cancelled dialog ends the loop but still runs the finishing steps below.
        if (!progress || progress->wasCanceled())
            break;
    }
    // Deleting through a null QPointer deletes nothing.
    delete progress;
    emit songsAdded(list, bPlay);
    // A program on its way out starts no song.
    if (bPlay && !quitRequested()) {
        g_mainWindowSeam()->showHint(tr("已添加到播放列表,并开始播放"));
        // A row that does not exist plays nothing.
        if (nRow >= 0 && nRow < rowCount())
            playTheListSong(model()->index(nRow, 0), false);
    }
    if (!doneHint.isEmpty() && !quitRequested())
        g_mainWindowSeam()->showHint(doneHint);
    updateRowCount();
}

void WgtPlaylistAll::addNetSongintoModel(const QString &sUrl, const QString &sFileName, const QString &sDur,
                                         const QString &sSize, const QString &sAlbumName, bool append)
{
    auto info = std::make_unique<_tag_playlistsonginfo_>();
    info->Duartion = sDur;
    info->filePath = sUrl;
    info->sAlbumName = sAlbumName;
    info->type = SongType::kNetwork;
    info->bytesize = sSize;
    // A network row's id is its URL.
    info->id = sUrl;
    // Only the first dash splits: "Singer - Song - Live" gives artist "Singer" and title "Song -
    // Live"; with no dash the whole trimmed name is the title and the artist stays empty.
    const qsizetype dash = sFileName.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        info->title = sFileName.trimmed();
    } else {
        info->artist = sFileName.left(dash).trimmed();
        info->title = sFileName.mid(dash + 1).trimmed();
    }
    // The unique_ptr holds the struct until it is handed over as a raw pointer here.
    insertQueueRow(info.release(), append);
}

void WgtPlaylistAll::addLocalSongintoModel(const QString &path, const SongFileInfo &file, bool append)
{
    auto info = std::make_unique<_tag_playlistsonginfo_>();
    info->title = file.title;
    info->artist = file.artist;
    info->sAlbumName = file.album;
    info->Duartion = durationText(int(file.seconds));
    info->filePath = path;
    info->type = SongType::kLocal;
    // Local rows keep "0" as their size text.
    info->bytesize = QStringLiteral("0");
    insertQueueRow(info.release(), append);
}

void WgtPlaylistAll::insertQueueRow(_tag_playlistsonginfo_ *info, bool append)
{
    insertSongRow(info, append);
    // The cap is checked after each insertion, so the queue never grows more than one row past it.
    dropRowsPast(kMaxRows);
    m_pEmptyForm->hide();
}

// ---- The row menu ----

void WgtPlaylistAll::createContextMenu()
{
    m_pContextMenu = new QMenu(this);
    QAction *down = new QAction(tr("下载到电脑"), this);
    connect(down, &QAction::triggered, this, &WgtPlaylistBase::downtheSelectedSongs);
    m_pContextMenu->addAction(down);
    m_pActDownPhone = new QAction(tr("下载到手机"), this);
    m_pContextMenu->addAction(m_pActDownPhone);
    m_pMenuTianJiaDao = m_pContextMenu->addMenu(QStringLiteral("添加到"));
    // Filtered so that a Leave of the submenu resets its icons (see eventFilter).
    m_pMenuTianJiaDao->installEventFilter(this);
    // This only logs the text; each action's own triggered connection to onMenuAcClicked does the
    // work.
    connect(m_pMenuTianJiaDao, &QMenu::triggered, this, &WgtPlaylistAll::onMenuGeDanClicked);
    m_pContextMenu->addSeparator();
    m_pActDel = new QAction(tr("删除"), this);
    connect(m_pActDel, &QAction::triggered, this, &WgtPlaylistBase::delSong);
    m_pContextMenu->addAction(m_pActDel);
    QAction *redundant = new QAction(tr("清理重复歌曲"), this);
    connect(redundant, &QAction::triggered, this, &WgtPlaylistBase::delRedundantSong);
    m_pContextMenu->addAction(redundant);
    m_pActBrowse = new QAction(tr("浏览本地文件"), this);
    connect(m_pActBrowse, &QAction::triggered, this, &WgtPlaylistBase::openSongDir);
    m_pContextMenu->addAction(m_pActBrowse);
}

void WgtPlaylistAll::prepareContextMenu()
{
    // Delete and browse act on selected rows, so they need a selection.
    const bool selected = listView()->selectionModel()->hasSelection();
    m_pActDel->setEnabled(selected);
    m_pActBrowse->setEnabled(selected);
    kvrMainWindowActions *window = g_pUIRelated ? g_pUIRelated->mainWindowActions() : nullptr;
    // The phone download is offered only while the main window's actions report a USB drive.
    m_pActDownPhone->setEnabled(window && !window->getUsbDrives().isEmpty());

    // The previous showing's actions are deleted first; Qt removes a deleted action from the menus
    // that hold it.
    qDeleteAll(m_listGeDanActions);
    m_listGeDanActions.clear();
    // The second call runs the installed function to get the current lists.
    const QList<FavouriteList> lists = favouriteLists()();
    for (int i = 0; i < lists.size(); ++i) {
        auto *action = new QAction(g_actionText(lists.at(i).name), this);
        // By id: a sync under the open menu may rebuild the lists, and a place may then be
        // another list's.
        action->setData(lists.at(i).id);
        connect(action, &QAction::triggered, this, &WgtPlaylistAll::onMenuAcClicked);
        // The first list gets the heart icon and the handler that swaps it on hover.
        if (i == 0) {
            action->setIcon(QIcon(QStringLiteral(":/rs/love1.png")));
            connect(action, &QAction::hovered, this, &WgtPlaylistAll::onAcNewHover);
        } else {
            connect(action, &QAction::hovered, this, &WgtPlaylistAll::onAcCommonHover);
        }
        m_listGeDanActions.append(action);
    }
    auto *newList = new QAction(QIcon(QStringLiteral(":/rs/edit1.png")), tr("添加到新歌单"), this);
    connect(newList, &QAction::triggered, this, &WgtPlaylistAll::onMenuAcClicked);
    connect(newList, &QAction::hovered, this, &WgtPlaylistAll::onAcNewHover);
    // The new-list entry always comes last; onMenuAcClicked tells it apart by that place.
    m_listGeDanActions.append(newList);
    m_pMenuTianJiaDao->addActions(m_listGeDanActions);
    m_pMenuTianJiaDao->setEnabled(true);
}

void WgtPlaylistAll::playListContextMenu(const QPoint &)
{
    g_guarded("void __thiscall WgtPlaylistAll::playListContextMenu(const class QPoint &)", [&] {
        if (!m_pContextMenu)
            return;
        prepareContextMenu();
        // kvrRunOwnMenu shows the menu at the cursor, not at the position the signal passed.
        kvrRunOwnMenu(this, m_pContextMenu, QCursor::pos());
    });
}

std::function<QList<WgtPlaylistAll::FavouriteList>()> &WgtPlaylistAll::favouriteLists()
{
    // The favourites page installs its lists when it exists; without it there are none.
    static std::function<QList<FavouriteList>()> lists = [] { return QList<FavouriteList>(); };
    // A single static for every page; installing another function changes the lists all pages see.
    return lists;
}

// A hovered entry gets its "0" picture, otherwise the "1" picture.
void WgtPlaylistAll::setSubmenuIcons(bool firstHovered, bool lastHovered)
{
    if (m_listGeDanActions.isEmpty())
        return;
    // With no favourite list the new-list entry is both first and last; its own picture wins.
    m_listGeDanActions.first()->setIcon(
        QIcon(firstHovered ? QStringLiteral(":/rs/love0.png") : QStringLiteral(":/rs/love1.png")));
    m_listGeDanActions.last()->setIcon(
        QIcon(lastHovered ? QStringLiteral(":/rs/edit0.png") : QStringLiteral(":/rs/edit1.png")));
}

void WgtPlaylistAll::onAcNewHover()
{
    QObject *from = sender();
    if (m_listGeDanActions.isEmpty())
        return;
    const bool last = from == m_listGeDanActions.last();
    // With only the new-list entry present, first and last are the same action; testing last first
    // makes that hover count as the last entry.
    const bool first = !last && from == m_listGeDanActions.first();
    setSubmenuIcons(first, last);
}

void WgtPlaylistAll::onAcCommonHover()
{
    setSubmenuIcons(false, false);
}

bool WgtPlaylistAll::eventFilter(QObject *watched, QEvent *event)
{
    // The list view's events go through untouched, skipping the base filter.
    if (watched == listView())
        return false;
    if (watched == m_pMenuTianJiaDao && event->type() == QEvent::Leave) {
        setSubmenuIcons(false, false);
        // The Leave is consumed after resetting the icons.
        return true;
    }
    return WgtPlaylistBase::eventFilter(watched, event);
}

void WgtPlaylistAll::onMenuGeDanClicked(QAction *action)
{
    qCDebug(lcPlaylists) << action->text();
}

void WgtPlaylistAll::onMenuAcClicked()
{
    g_guarded("void __thiscall WgtPlaylistAll::onMenuAcClicked(void)", [this] {
        const auto *action = qobject_cast<QAction *>(sender());
        // An action that is no longer in the list gives -1, and the click does nothing.
        const qsizetype entry = m_listGeDanActions.indexOf(action);
        if (entry < 0)
            return;
        QList<int> rows;
        for (const QModelIndex &index : listView()->selectionModel()->selectedIndexes())
            rows << index.row();
        const QString items = songItems(rows);
        // An empty result gets the hint that local songs can't be added to a favourite list.
        if (items.isEmpty()) {
            g_mainWindowSeam()->showHint(tr("选择的都是本地歌曲，无法收藏哦"));
            return;
        }
        // The last entry makes a new list; the others name their list by its id.
        const bool newList = entry == m_listGeDanActions.size() - 1;
        if (kvrMainWindowActions *window = g_pUIRelated ? g_pUIRelated->mainWindowActions() : nullptr)
            window->addSongItemsToFavList(items, newList ? QString() : action->data().toString());
    });
}
