// The library pages as the user sees them, dressed with the installed style sheet and filled with
// real rows and group tiles: pictures saved into <build>/screenshots (2x/ at twice the scale), no
// text cut off, and the two row buttons answering clicks where they are drawn.

#include "HangBound.h"
#include "KvrTestMain.h"
#include "LibraryPages.h"
#include "PageShots.h"

#include "library/LocalGroupIndex.h"
#include "library/LocalSongList.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/core/Globals.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The size of the library's place in the main window.
const QSize kPageSize(918, 520);

} // namespace

// Test of the library pages as pictures and clicks; m_dir holds the song files that the rows point
// at, and initTestCase hands it to g_startPictureSuite before any test slot runs.
class TestLibraryShots : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Builds ten song records whose files really exist under m_dir, each at "音乐/folder/artist -
    // title.mp3", so the pages grouped by folder, singer or album each get groups of different
    // sizes (the three folders hold 5, 3 and 2 songs).
    QList<_tag_localsonginfo_ *> songs()
    {
        struct Row
        {
            const char *folder, *title, *artist, *album, *duration;
        };
        // The fifth row's texts are far longer than the others', and the eighth has an empty
        // album, so the pictures show both of those cases next to ordinary rows.
        static const Row rows[] = {
            {"华语", "夜空中最亮的星", "林忆", "青春纪念册", "04:12"},
            {"华语", "晴天", "周小伦", "叶惠美", "04:29"},
            {"华语", "七里香", "周小伦", "七里香", "04:59"},
            {"华语", "稻香", "周小伦", "魔杰座", "03:43"},
            {"华语", "一首名字非常非常长以至于在歌曲这一栏里放不下的歌", "一个名字非常非常长的乐队组合",
             "一张专辑名也很长很长很长的专辑", "05:01"},
            {"Western", "Yesterday", "The Beetles", "Help", "02:05"},
            {"Western", "Let It Be", "The Beetles", "Let It Be", "04:03"},
            {"Western", "Clair de lune", "Debussy", "", "05:12"},
            {"下载", "后来", "刘若", "我等你", "05:41"},
            {"下载", "小幸运", "田馥", "我的少女时代", "04:25"},
        };
        QList<_tag_localsonginfo_ *> list;
        for (const Row &row : rows) {
            const QString path =
                m_dir.filePath(QStringLiteral("音乐/%1/%2 - %3.mp3")
                                   .arg(QString::fromUtf8(row.folder), QString::fromUtf8(row.artist),
                                        QString::fromUtf8(row.title)));
            // QFile::open does not create missing folders, so without mkpath the file would not be
            // made.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            // Opening for writing creates the file empty; it is closed when file leaves scope at
            // the end of each loop step.
            file.open(QIODevice::WriteOnly);
            list << g_newSong(path, QString::fromUtf8(row.title), QString::fromUtf8(row.artist),
                              QString::fromUtf8(row.album), QString::fromUtf8(row.duration));
        }
        return list;
    }

    // Every picture is taken at kPageSize, the library's place in the main window, so pictures of
    // different pages share one size.
    void shoot(QWidget *page, const QString &name) { g_shootPage(page, kPageSize, name, 30); }

    // Clicks at a point of a row, in the row's own coordinates, with the cursor really there.
    void clickRowAt(LocalSongList *list, int row, const QPoint &at)
    {
        const QModelIndex index = list->model()->index(row, 0);
        // visualRect is in viewport coordinates, so the offset is added to the row's top-left
        // corner and the sum is mapped to the screen from the viewport.
        const QPoint point = list->view()->visualRect(index).topLeft() + at;
        QCursor::setPos(list->view()->viewport()->mapToGlobal(point));
        // The cursor move is awaited, bounded by kHangMs, until the viewport sees it at the point;
        // only then is listItemClicked called directly instead of through a mouse event.
        QTRY_COMPARE_WITH_TIMEOUT(list->view()->viewport()->mapFromGlobal(QCursor::pos()), point, kHangMs);
        list->listItemClicked(index);
    }

private slots:
    void initTestCase() { g_startPictureSuite(m_dir); }

    void pagesWithRows()
    {
        LibraryPages pages;
        // The empty pages are shot before handOver, so the same page object gives both its empty
        // and its filled pictures.
        shoot(pages.albums.get(), QStringLiteral("library-albums-empty"));
        pages.albums->pageButtons()->button(WgtLocalLists::ImportPage)->click();
        shoot(pages.albums.get(), QStringLiteral("library-import-empty"));
        QVERIFY(pages.albums->importEmptyPanel()->isVisible());

        pages.handOver(songs());
        pages.albums->pageButtons()->button(WgtLocalLists::SongListPage)->click();
        // The second album shown, its second song selected.
        pages.albums->showTheSongList(pages.albums->albums().model()->index(1, 0));
        pages.albums->albumView()->setCurrentIndex(pages.albums->albums().model()->index(1, 0));
        shoot(pages.albums.get(), QStringLiteral("library-albums"));
        pages.albums->pageButtons()->button(WgtLocalLists::ImportPage)->click();
        pages.albums->importList()->view()->setCurrentIndex(pages.albums->importList()->model()->index(1, 0));
        shoot(pages.albums.get(), QStringLiteral("library-import"));
        QVERIFY(!pages.albums->importEmptyPanel()->isVisible());

        // Index 2 shows and selects the third singer group, as the albums step did with the second
        // album.
        pages.singers->showTheSongList(pages.singers->groups().model()->index(2, 0));
        pages.singers->groupView()->setCurrentIndex(pages.singers->groups().model()->index(2, 0));
        shoot(pages.singers.get(), QStringLiteral("library-singers"));
        shoot(pages.folders.get(), QStringLiteral("library-folders"));
        shoot(pages.allSongs.get(), QStringLiteral("library-allsongs"));
    }

    // The play and menu buttons of a row answer where the row draws them, and the gap between
    // them does nothing: on the grouped pages and on the wider all-songs page.
    void rowButtonsAnswerWhereTheyAreDrawn()
    {
        LibraryPages pages;
        WgtPlaylistAll queue;
        pages.handOver(songs());
        QMenu *opened = nullptr;
        const auto runner = LocalSongList::menuRunner();
        // The menu runner is swapped for one that only records the menu, and the saved runner is
        // put back after both cases.
        LocalSongList::menuRunner() = [&opened](QMenu *menu, const QPoint &) { opened = menu; };
        QSignalSpy added(&queue, &WgtPlaylistAll::songsAdded);
        struct Case
        {
            QWidget *page;
            LocalSongList *list;
            int play, gap, more;
        };
        // play, gap and more are x offsets into row 0, used at y 10; on the all-songs page each
        // lies 130 pixels further right (325 - 195), and each gap sits between its play and more
        // (209 between 195 and 215).
        const Case cases[] = {
            {pages.singers.get(), pages.singers->songList(), 195, 209, 215},
            {pages.allSongs.get(), pages.allSongs->songList(), 325, 339, 345},
        };
        for (const Case &c : cases) {
            c.page->resize(kPageSize);
            QVERIFY(WindowScreenshots::settle(c.page));
            // The page is sized again after settling, and pending events run, so the row
            // rectangles clickRowAt reads are those of the 918 by 520 page.
            c.page->resize(kPageSize);
            QApplication::processEvents();
            added.clear();
            opened = nullptr;
            pages.actions.busy = false;
            // Gap first, then more, then play: each click is checked against a cleared spy and a
            // null menu, so a click answering in the wrong place shows up as an added song or an
            // opened menu.
            clickRowAt(c.list, 0, QPoint(c.gap, 10));
            QCOMPARE(added.size(), 0);
            QVERIFY(!opened);
            clickRowAt(c.list, 0, QPoint(c.more, 10));
            QCOMPARE(added.size(), 0);
            QCOMPARE(opened, c.list->menu());
            clickRowAt(c.list, 0, QPoint(c.play, 10));
            QCOMPARE(added.size(), 1);
            // The first argument of the single songsAdded signal must be exactly row 0's path.
            QCOMPARE(added.at(0).at(0).toStringList(), QStringList({c.list->recordAt(0)->filepathname}));
            c.page->hide();
        }
        LocalSongList::menuRunner() = runner;
    }
};

// The full test main, not the guiless one used elsewhere, since these tests show widgets and move
// the cursor.
KVR_TEST_MAIN(TestLibraryShots)
#include "tst_libraryshots.moc"
