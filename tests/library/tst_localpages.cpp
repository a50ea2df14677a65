// The four library pages fed as the main window feeds them: hand-overs of new songs, removals by
// flag, the row actions on real files (a song that cannot be decoded played through the real play
// queue and engine on the silent device), and the library file carried through a quit and a start.

#include "HangBound.h"
#include "KvrTestMain.h"
#include "LibraryPages.h"
#include "PlaybackTestSupport.h"

#include "library/LocalGroupIndex.h"
#include "library/LocalListFile.h"
#include "library/LocalSongImporter.h"
#include "library/LocalSongList.h"
#include "playlists/PlaylistPagesSeam.h"
#include "playlists/RowRecord.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/downloadWgt.h"
#include "playlists/kvrListView.h"
#include "services/core/Globals.h"
#include "services/core/SongFileInfo.h"
#include "services/folders/CDManager.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

QStringList titlesOf(const LocalSongList *list)
{
    QStringList titles;
    for (int row = 0; row < list->rowCount(); ++row)
        titles << list->recordAt(row)->title;
    return titles;
}

QStringList groupTexts(LocalGroupIndex &groups)
{
    QStringList texts;
    for (int row = 0; row < groups.groupCount(); ++row)
        texts << groups.groupAt(row)->sName + QLatin1Char('|') + groups.groupAt(row)->sCountText;
    return texts;
}

void selectRows(LocalSongList *list, const QList<int> &rows)
{
    QItemSelectionModel *selection = list->view()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(list->model()->index(row, 0), QItemSelectionModel::Select);
}

QStringList pathsOf(const QList<_tag_localsonginfo_ *> &songs)
{
    QStringList paths;
    for (const _tag_localsonginfo_ *song : songs)
        paths << song->filepathname;
    return paths;
}

QList<_tag_localsonginfo_ *> recordsOf(const LocalSongList *list)
{
    QList<_tag_localsonginfo_ *> songs;
    for (int row = 0; row < list->rowCount(); ++row)
        songs << list->recordAt(row);
    return songs;
}

// Song paths numbered from first on, spread over a few folders.
QStringList numberedPaths(const QString &root, int first, int count)
{
    QStringList paths;
    for (int n = first; n < first + count; ++n)
        paths << QStringLiteral("/%1/f%2/%3.mp3").arg(root).arg(n % 3).arg(n);
    return paths;
}

// What an import reads from a numbered path, without a file: titles scattered over the alphabet,
// in both letter cases and with repeats, a few singers and albums.
SongFileInfo songByNumber(const QString &path)
{
    const int n = QFileInfo(path).completeBaseName().toInt();
    SongFileInfo info;
    info.seconds = 180;
    const QString title = QStringLiteral("t%1").arg((n * 7919) % 997);
    info.title = n % 3 == 0 ? title.toUpper() : title;
    info.artist = QStringLiteral("s%1").arg(n % 7);
    info.album = QStringLiteral("a%1").arg(n % 5);
    return info;
}

bool writeFile(const QString &path, const QByteArray &bytes = QByteArray("ID3"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The play panel as the engine tells it of each start, noting what the play queue marks as
// playing at that moment and which file the engine opened.
class StartWatch : public PlaybackSeam
{
public:
    StartWatch(const WgtPlaylistBase &queue, const TestLyricDisplay &lyrics)
        : m_queue(queue)
        , m_lyrics(lyrics)
    {
    }
    QStringList starts;

    void dealWithPlayStarted() override
    {
        PlaybackSeam::dealWithPlayStarted();
        const _tag_playlistsonginfo_ *marked = g_songInfo(m_queue.getCurPlayingItem());
        starts << QStringLiteral("row %1 of list %2 marks %3, the engine opened %4, %5 failed")
                      .arg(m_queue.curPlayingRow())
                      .arg(g_nPlayingListId)
                      .arg(marked ? marked->filePath : QString(),
                           m_lyrics.loaded.isEmpty() ? QString() : m_lyrics.loaded.last())
                      .arg(m_queue.wrongCount());
    }

private:
    const WgtPlaylistBase &m_queue;
    const TestLyricDisplay &m_lyrics;
};

} // namespace

class TestLocalPages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<CDManager> m_folders;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // Tests run in the C locale, which orders by character code; a user's desktop has a
        // language, and its collation puts "alpha" before "Beta".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(QString::localeAwareCompare(QStringLiteral("alpha"), QStringLiteral("Beta")) < 0);
        QVERIFY(m_dir.isValid());
        g_sDataDir = path(QStringLiteral("data"));
        g_sLogDir = m_dir.path();
        QVERIFY(QDir().mkpath(g_sDataDir));
        m_folders = std::make_unique<CDManager>();
        m_folders->m_sCacheDir = path(QStringLiteral("cache"));
        m_folders->m_sDownDir = path(QStringLiteral("down"));
        CD_MANAGER = m_folders.get();
    }

    void cleanupTestCase()
    {
        CD_MANAGER = nullptr;
        m_folders.reset();
    }

    void cleanup() { QFile::remove(g_sDataDir + QStringLiteral("/loclist1")); }

    // Each grouping page puts its groups in locale order (not by character code: "alpha" before
    // "Beta"), counts them, and shows the first group's songs sorted by title.
    void groupsComeInLocaleOrder()
    {
        LibraryPages pages;
        auto *noAlbum =
            g_newSong(QStringLiteral("bare.mp3"), QStringLiteral("c"), QStringLiteral("Beta"), QString());
        QCOMPARE(pages.handOver({g_newSong(QStringLiteral("/m/b/3.mp3"), QStringLiteral("z"),
                                           QStringLiteral("gamma"), QStringLiteral("gamma")),
                                 g_newSong(QStringLiteral("/m/A/2.mp3"), QStringLiteral("b"),
                                           QStringLiteral("Beta"), QStringLiteral("alpha")),
                                 g_newSong(QStringLiteral("/m/A/1.mp3"), QStringLiteral("a"),
                                           QStringLiteral("alpha"), QStringLiteral("alpha")),
                                 noAlbum}),
                 4);

        QCOMPARE(groupTexts(pages.singers->groups()),
                 QStringList(
                     {QStringLiteral("alpha|1首"), QStringLiteral("Beta|2首"), QStringLiteral("gamma|1首")}));
        QCOMPARE(groupTexts(pages.albums->albums()),
                 QStringList({QStringLiteral("alpha|2首"), QStringLiteral("gamma|1首"),
                              QStringLiteral("未知专辑|1首")}));
        // The album page names a song without album for every page and the library file.
        QCOMPARE(noAlbum->album, QStringLiteral("未知专辑"));
        QCOMPARE(groupTexts(pages.folders->groups()),
                 QStringList({QStringLiteral("/m/A|2首"), QStringLiteral("/m/b|1首"),
                              QStringLiteral("bare.mp3|1首")}));
        QCOMPARE(pages.folders->groups().model()->item(0)->toolTip(), QStringLiteral("/m/A"));

        // The first group of each is current and shown.
        QCOMPARE(pages.singers->groups().shownGroup(), pages.singers->groups().groupAt(0));
        QCOMPARE(pages.singers->groups().groupAt(0)->sName, QStringLiteral("alpha"));
        QCOMPARE(pages.albums->albums().shownGroup(), pages.albums->albums().groupAt(0));
        QCOMPARE(pages.albums->albums().groupAt(0)->sName, QStringLiteral("alpha"));
        QCOMPARE(titlesOf(pages.albums->songList()), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(pages.albums->countLabel()->text(), QStringLiteral("2首"));
        QCOMPARE(pages.folders->nameLabel()->text(), QStringLiteral("/m/A"));

        // The top bar's counts, and the import list in arrival order.
        QCOMPARE(pages.actions.counts.value(3), 3);
        QCOMPARE(pages.actions.counts.value(4), 3);
        QCOMPARE(pages.actions.counts.value(8), 3);
        QCOMPARE(titlesOf(pages.albums->importList()),
                 QStringList(
                     {QStringLiteral("z"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(pages.albums->importCountLabel()->text(), QStringLiteral("已导入4首歌曲"));
        QVERIFY(pages.albums->importEmptyPanel()->isHidden());
    }

    // A group name wider than its row ends in "…" inside the row, as song rows do, rather than
    // running on to be cut off at the list's edge.
    void longGroupNamesEndInAnEllipsis()
    {
        LibraryPages pages;
        const QString longFolder =
            QStringLiteral("/m/") + QString(60, QChar(u'长')) + QStringLiteral("文件夹");
        QCOMPARE(pages.handOver({g_newSong(longFolder + QStringLiteral("/1.mp3"), QStringLiteral("a"),
                                           QStringLiteral("s"), QStringLiteral("b")),
                                 g_newSong(QStringLiteral("/m/短/2.mp3"), QStringLiteral("b"),
                                           QStringLiteral("s"), QStringLiteral("b"))}),
                 2);
        QListView *view = pages.folders->groupView();
        constexpr int kRowWidth = 220;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            option.rect = QRect(QPoint(0, 0), view->itemDelegate()->sizeHint(option, index));
            option.rect.setWidth(kRowWidth);
            // Twice the row's width: whatever is drawn past the row's edge shows.
            QImage image(2 * kRowWidth, option.rect.height(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                view->itemDelegate()->paint(&painter, option, index);
            }
            int rightmost = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = image.width() - 1; x > rightmost; --x) {
                    if (qAlpha(image.pixel(x, y)) != 0) {
                        rightmost = x;
                        break;
                    }
                }
            }
            const QString name = index.data(Qt::DisplayRole).toString();
            QVERIFY2(rightmost < kRowWidth,
                     qPrintable(QStringLiteral("%1: drawn to x %2").arg(name).arg(rightmost)));
        }
    }

    // The shown group takes new songs at the end at once; a click on it changes nothing; when its
    // last song goes, album and singer groups leave with their list, and a group made anew shows
    // its songs at the first click. A folder stays with "0首".
    void shownGroupFollowsAdditionsAndRemovals()
    {
        LibraryPages pages;
        pages.handOver({g_newSong(QStringLiteral("/m/1.mp3"), QStringLiteral("y"), QStringLiteral("A"),
                                  QStringLiteral("X")),
                        g_newSong(QStringLiteral("/n/2.mp3"), QStringLiteral("x"), QStringLiteral("B"),
                                  QStringLiteral("Y"))});
        LocalGroupIndex &singers = pages.singers->groups();
        QCOMPARE(singers.shownGroup()->sName, QStringLiteral("A"));
        // Another song of the shown singer joins at the end, unsorted until shown again.
        pages.handOver({g_newSong(QStringLiteral("/m/0.mp3"), QStringLiteral("a-first"), QStringLiteral("A"),
                                  QStringLiteral("X"))});
        QCOMPARE(titlesOf(pages.singers->songList()),
                 QStringList({QStringLiteral("y"), QStringLiteral("a-first")}));
        QCOMPARE(pages.singers->countLabel()->text(), QStringLiteral("2首"));
        QCOMPARE(singers.groupAt(0)->sCountText, QStringLiteral("2首"));
        const QAbstractItemModel *before = pages.singers->songList()->view()->model();
        pages.singers->showTheSongList(singers.model()->index(0, 0));
        QCOMPARE(pages.singers->songList()->view()->model(), before);

        // Every song of singer A and album X goes.
        for (int row = 0; row < pages.allSongs->songList()->rowCount(); ++row) {
            _tag_localsonginfo_ *song = pages.allSongs->songList()->recordAt(row);
            song->bDeleted = song->artist == QStringLiteral("A");
        }
        pages.seam->updateLocalWgtsCounts();
        QCOMPARE(groupTexts(singers), QStringList({QStringLiteral("B|1首")}));
        QCOMPARE(pages.actions.counts.value(3), 1);
        QCOMPARE(pages.actions.counts.value(4), 1);
        QCOMPARE(pages.singers->songList()->rowCount(), 0);
        QVERIFY(!singers.shownGroup());
        QCOMPARE(groupTexts(pages.albums->albums()), QStringList({QStringLiteral("Y|1首")}));
        QCOMPARE(pages.albums->songList()->rowCount(), 0);
        QCOMPARE(groupTexts(pages.folders->groups()),
                 QStringList({QStringLiteral("/m|0首"), QStringLiteral("/n|1首")}));
        QCOMPARE(pages.folders->songList()->rowCount(), 0);
        QCOMPARE(pages.allSongs->songList()->rowCount(), 1);
        QCOMPARE(pages.albums->importCountLabel()->text(), QStringLiteral("已导入1首歌曲"));

        // The singer comes back as a new group, shown at the first click.
        pages.handOver({g_newSong(QStringLiteral("/m/3.mp3"), QStringLiteral("w"), QStringLiteral("A"),
                                  QStringLiteral("X"))});
        QCOMPARE(groupTexts(singers), QStringList({QStringLiteral("A|1首"), QStringLiteral("B|1首")}));
        pages.singers->showTheSongList(singers.model()->index(0, 0));
        QCOMPARE(titlesOf(pages.singers->songList()), QStringList({QStringLiteral("w")}));
        pages.albums->showTheSongList(pages.albums->albums().model()->index(0, 0));
        QCOMPARE(titlesOf(pages.albums->songList()), QStringList({QStringLiteral("w")}));
    }

    // Songs without artist text make a singer named "", a group like any other: shown sorted,
    // joined by new songs only while it is shown, and a click shows every song it counts.
    void singerWithoutName()
    {
        LibraryPages pages;
        LocalGroupIndex &singers = pages.singers->groups();
        LocalSongList *shown = pages.singers->songList();
        pages.handOver(
            {g_newSong(QStringLiteral("/u/c.mp3"), QStringLiteral("c"), QString(), QStringLiteral("X")),
             g_newSong(QStringLiteral("/u/a.mp3"), QStringLiteral("a"), QString(), QStringLiteral("X")),
             g_newSong(QStringLiteral("/z/b.mp3"), QStringLiteral("b"), QStringLiteral("Z"),
                       QStringLiteral("Y"))});
        QCOMPARE(groupTexts(singers), QStringList({QStringLiteral("|2首"), QStringLiteral("Z|1首")}));
        QCOMPARE(titlesOf(shown), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(pages.singers->countLabel()->text(), QStringLiteral("2首"));

        // Singer Z is shown, then goes with its song: nothing is shown.
        pages.singers->showTheSongList(singers.model()->index(1, 0));
        QCOMPARE(titlesOf(shown), QStringList({QStringLiteral("b")}));
        for (int row = 0; row < pages.allSongs->songList()->rowCount(); ++row) {
            _tag_localsonginfo_ *song = pages.allSongs->songList()->recordAt(row);
            song->bDeleted = song->artist == QStringLiteral("Z");
        }
        pages.seam->updateLocalWgtsCounts();
        QCOMPARE(groupTexts(singers), QStringList({QStringLiteral("|2首")}));
        QCOMPARE(shown->rowCount(), 0);

        // A song without artist goes to its group, not into the empty list beside it.
        pages.handOver(
            {g_newSong(QStringLiteral("/u/b.mp3"), QStringLiteral("b"), QString(), QStringLiteral("X"))});
        QCOMPARE(groupTexts(singers), QStringList({QStringLiteral("|3首")}));
        QCOMPARE(shown->rowCount(), 0);
        pages.singers->showTheSongList(singers.model()->index(0, 0));
        QCOMPARE(titlesOf(shown),
                 QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(pages.singers->countLabel()->text(), QStringLiteral("3首"));
    }

    // The all-songs list: title order in locale terms with equal titles in arrival order; exact
    // paths are duplicates and nothing else; the path table takes the later of equal paths.
    void allSongsOrderAndDuplicates()
    {
        LibraryPages pages;
        auto *firstSame = g_newSong(QStringLiteral("/s/same.mp3"), QStringLiteral("same"),
                                    QStringLiteral("a"), QStringLiteral("x"));
        auto *secondSame = g_newSong(QStringLiteral("/s/same.mp3"), QStringLiteral("same"),
                                     QStringLiteral("b"), QStringLiteral("x"));
        QCOMPARE(pages.handOver(
                     {g_newSong(QStringLiteral("/s/b.mp3"), QStringLiteral("b"), QString(), QString()),
                      g_newSong(QStringLiteral("/s/A.mp3"), QStringLiteral("A"), QString(), QString()),
                      firstSame, secondSame,
                      g_newSong(QStringLiteral("/s/c.mp3"), QStringLiteral("c"), QString(), QString())}),
                 5);
        const LocalSongList *all = pages.allSongs->songList();
        QCOMPARE(titlesOf(all), QStringList({QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"),
                                             QStringLiteral("same"), QStringLiteral("same")}));
        QCOMPARE(all->recordAt(3), firstSame);
        QCOMPARE(pages.allSongs->countLabel()->text(), QStringLiteral("5首"));
        QVERIFY(!all->view()->selectionModel()->hasSelection());
        QHash<QString, _tag_localsonginfo_ *> table;
        pages.seam->forwardToLocalAllSong(table);
        QCOMPARE(table.size(), 4);
        QCOMPARE(table.value(QStringLiteral("/s/same.mp3")), secondSame);

        // Listed paths are dropped, exactly: another letter case or separator is another song.
        QCOMPARE(pages.handOver(
                     {g_newSong(QStringLiteral("/s/b.mp3"), QStringLiteral("b2"), QString(), QString()),
                      g_newSong(QStringLiteral("/s/B.mp3"), QStringLiteral("b3"), QString(), QString()),
                      g_newSong(QStringLiteral("/s//b.mp3"), QStringLiteral("b4"), QString(), QString())}),
                 2);
        QCOMPARE(all->rowCount(), 7);
        QCOMPARE(pages.library->ownedCount(), 7);
    }

    // A downloaded song taken out of the library goes from the download page too; imported again
    // from the download folder under the name format "title - singer", it comes back with the
    // title and singer it was downloaded as, not the other way round.
    void aDownloadImportedAgainKeepsItsNames()
    {
        const int savedFormat = g_nDownNameFormat;
        const QString savedDownDir = m_folders->m_sDownDir;
        const auto restore = qScopeGuard([&] {
            g_nDownNameFormat = savedFormat;
            m_folders->m_sDownDir = savedDownDir;
        });
        g_nDownNameFormat = 1;
        m_folders->m_sDownDir = m_dir.filePath(QStringLiteral("down"));
        QVERIFY(QDir().mkpath(m_folders->m_sDownDir));
        const QString path = m_folders->m_sDownDir + QStringLiteral("/歌名 - 歌手.mp3");
        LibraryPages pages;
        _tag_downloadsonginfo_ saved;
        saved.fin = true;
        saved.title = QStringLiteral("歌名");
        saved.artist = QStringLiteral("歌手");
        saved.filepathname = path;
        downloadWgt *downloads = pages.albums->downloadPage();
        downloads->addLocalSongRecord(saved);
        LocalSongList *imports = pages.albums->importList();
        QCOMPARE(imports->rowCount(), 1);
        QCOMPARE(imports->recordAt(0)->title + u'|' + imports->recordAt(0)->artist,
                 QStringLiteral("歌名|歌手"));
        imports->recordAt(0)->bDeleted = true;
        pages.seam->updateLocalWgtsCounts();
        QCOMPARE(imports->rowCount(), 0);
        QCOMPARE(downloads->getRecordCount(), 0);

        pages.albums->importer()->importFiles({path});
        QTRY_COMPARE_WITH_TIMEOUT(imports->rowCount(), 1, kHangMs);
        QCOMPARE(imports->recordAt(0)->title + u'|' + imports->recordAt(0)->artist,
                 QStringLiteral("歌名|歌手"));
    }

    // An import of thousands reaches every page whole, a bounded part a turn, with the window's
    // events between the turns; the all-songs list ends in the order one sort of everything gives.
    void largeImportReachesThePagesInTurns()
    {
        LocalSongImporter::songReader() = songByNumber;
        const auto restore = qScopeGuard([] { LocalSongImporter::songReader() = g_readSongFile; });
        LibraryPages pages;
        pages.handOver({g_newSong(QStringLiteral("/old/1.mp3"), QStringLiteral("t500"), QStringLiteral("s1"),
                                  QStringLiteral("a1")),
                        g_newSong(QStringLiteral("/old/2.mp3"), QStringLiteral("T250"), QStringLiteral("s9"),
                                  QStringLiteral("a9"))});
        const int count = 2 * LocalLibrary::kSongsPerTurn + 137;
        const QStringList paths = numberedPaths(QStringLiteral("imp"), 0, count);

        LocalSongList *imports = pages.albums->importList();
        QStringList steps;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (steps.isEmpty() || steps.last() != QLatin1String("tick"))
                steps << QStringLiteral("tick");
        });
        connect(imports->model(), &QAbstractItemModel::rowsInserted, this,
                [&] { steps << QString::number(imports->rowCount()); });
        ticker.start();
        pages.albums->importer()->importFiles(paths);
        QTRY_COMPARE_WITH_TIMEOUT(imports->rowCount(), count + 2, kHangMs);
        ticker.stop();

        QVERIFY(pages.seam->calls.contains(QStringLiteral("box:导入完毕|共导入歌曲 %1 首|1").arg(count)));
        QStringList rows = steps;
        rows.removeAll(QStringLiteral("tick"));
        QVERIFY2(rows.size() >= 3, qPrintable(steps.join(QLatin1Char(' '))));
        for (qsizetype i = 1; i < steps.size(); ++i)
            QVERIFY2(steps.at(i) == QLatin1String("tick") || steps.at(i - 1) == QLatin1String("tick"),
                     qPrintable(steps.join(QLatin1Char(' '))));

        const QList<_tag_localsonginfo_ *> arrived = recordsOf(imports);
        QCOMPARE(pathsOf(arrived),
                 QStringList({QStringLiteral("/old/1.mp3"), QStringLiteral("/old/2.mp3")}) + paths);
        QList<_tag_localsonginfo_ *> sorted = arrived;
        LocalGroupIndex::sortSongList(sorted, 4);
        QCOMPARE(pathsOf(recordsOf(pages.allSongs->songList())), pathsOf(sorted));
        QCOMPARE(pages.allSongs->countLabel()->text(), QStringLiteral("%1首").arg(count + 2));

        QMap<QString, int> bySinger;
        for (const _tag_localsonginfo_ *song : arrived)
            ++bySinger[song->artist];
        QStringList singers;
        for (auto it = bySinger.cbegin(); it != bySinger.cend(); ++it)
            singers << it.key() + QLatin1Char('|') + QStringLiteral("%1首").arg(it.value());
        QCOMPARE(groupTexts(pages.singers->groups()), singers);
        int inFolders = 0;
        for (int row = 0; row < pages.folders->groups().groupCount(); ++row)
            inFolders += pages.folders->groups().groupAt(row)->nCount;
        QCOMPARE(inFolders, count + 2);
        QCOMPARE(pages.albums->albums().groupCount(), 6);
    }

    // Songs on their way to the pages are the library's: a quit saves them in arrival order, a
    // second copy of one is a duplicate, and one removed meanwhile is neither saved nor shown.
    // Pages and library gone with songs on their way leave nothing behind.
    void songsOnTheirWayBelongToTheLibrary()
    {
        const int count = 3 * LocalLibrary::kSongsPerTurn;
        QList<_tag_localsonginfo_ *> songs;
        for (const QString &songPath : numberedPaths(QStringLiteral("way"), 0, count))
            songs << g_newSong(songPath, QFileInfo(songPath).completeBaseName(), QStringLiteral("s"),
                               QStringLiteral("a"));
        {
            LibraryPages pages;
            QCOMPARE(pages.handOver(songs), count);
            QCOMPARE(pages.albums->importList()->rowCount(), LocalLibrary::kSongsPerTurn);

            songs.last()->bDeleted = true;
            pages.seam->updateLocalWgtsCounts();
            QCOMPARE(pages.handOver({g_newSong(songs.at(count - 2)->filepathname, QStringLiteral("again"),
                                               QString(), QString())}),
                     0);
            QHash<QString, _tag_localsonginfo_ *> table;
            pages.seam->forwardToLocalAllSong(table);
            QCOMPARE(table.size(), count - 1);
            QCOMPARE(table.value(songs.at(count - 2)->filepathname), songs.at(count - 2));

            QVERIFY(pages.albums->saveLocalList());
            const LocalListLoadResult saved = LocalListFile(g_sDataDir).load(QString());
            QStringList savedPaths;
            for (const auto &song : saved.songs)
                savedPaths << song->filepathname;
            QCOMPARE(savedPaths, pathsOf(songs.first(count - 1)));

            QTRY_COMPARE_WITH_TIMEOUT(pages.albums->importList()->rowCount(), count - 1, kHangMs);
            QCOMPARE(pages.allSongs->songList()->rowCount(), count - 1);
            QCOMPARE(pages.singers->groups().groupAt(0)->nCount, count - 1);
        }
        LibraryPages early;
        QList<_tag_localsonginfo_ *> more;
        for (const QString &songPath : numberedPaths(QStringLiteral("early"), 0, count))
            more << g_newSong(songPath, QStringLiteral("t"), QString(), QString());
        QCOMPARE(early.handOver(more), count);
    }

    // A second import while the first one's songs are on their way: its duplicates and the
    // library's room count those songs, so it reads no song the library cannot take, and the
    // library ends full, never past its bound.
    void secondImportWhileSongsAreOnTheirWay()
    {
        std::atomic<int> reads{0};
        LocalSongImporter::songReader() = [&reads](const QString &songPath) {
            ++reads;
            return songByNumber(songPath);
        };
        const auto restore = qScopeGuard([] { LocalSongImporter::songReader() = g_readSongFile; });
        LibraryPages pages;
        const int held = LocalListFile::kMaxImportEntries - 1000;
        QList<_tag_localsonginfo_ *> seed;
        for (const QString &songPath : numberedPaths(QStringLiteral("seed"), 0, held))
            seed << g_newSong(songPath, QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("a"));
        pages.handOver(seed);
        LocalSongList *imports = pages.albums->importList();
        QTRY_COMPARE_WITH_TIMEOUT(imports->rowCount(), held, kHangMs);

        const QStringList first = numberedPaths(QStringLiteral("imp"), 0, 700);
        const QStringList second = first.mid(600) + numberedPaths(QStringLiteral("imp"), 700, 700);
        LocalSongImporter *importer = pages.albums->importer();
        pages.seam->duringBox = [&] {
            QVERIFY(imports->rowCount() < held + 700);
            importer->importFiles(second);
        };
        importer->importFiles(first);
        const QString secondBox = QStringLiteral("box:导入完毕|实际导入歌曲 300 首,忽略重复歌曲 100 首\n"
                                                 "歌曲库已满（最多%1首），400 首未导入|1")
                                      .arg(LocalListFile::kMaxImportEntries);
        QTRY_VERIFY_WITH_TIMEOUT(pages.seam->calls.contains(secondBox), kHangMs);
        QVERIFY(pages.seam->calls.contains(QStringLiteral("box:导入完毕|共导入歌曲 700 首|1")));
        QTRY_COMPARE_WITH_TIMEOUT(imports->rowCount(), LocalListFile::kMaxImportEntries, kHangMs);
        const QStringList shown = pathsOf(recordsOf(imports));
        QCOMPARE(shown.mid(held), first + second.mid(100, 300));
        QCOMPARE(pages.allSongs->songList()->rowCount(), LocalListFile::kMaxImportEntries);
        QCOMPARE(reads.load(), 700 + 300);
    }

    // A song lying directly in the play-cache folder never enters the library; one in a folder
    // below it does.
    void cacheSongsNeverEnterTheLibrary()
    {
        LibraryPages pages;
        const QString cache = m_folders->m_sCacheDir;
        QCOMPARE(pages.handOver({g_newSong(cache + QStringLiteral("/cached.mp3"), QStringLiteral("t"),
                                           QStringLiteral("s"), QStringLiteral("a"))}),
                 0);
        QCOMPARE(pages.singers->groups().groupCount(), 0);
        QCOMPARE(pages.albums->importList()->rowCount(), 0);
        QVERIFY(!pages.albums->importEmptyPanel()->isHidden());
        QCOMPARE(pages.handOver({g_newSong(cache + QStringLiteral("/sub/kept.mp3"), QStringLiteral("t"),
                                           QStringLiteral("s"), QStringLiteral("a"))}),
                 1);
        QCOMPARE(pages.folders->groups().names(), QStringList({cache + QStringLiteral("/sub")}));
        QCOMPARE(pages.library->ownedCount(), 1);
    }

    // Play, remove and delete from any page act on the one library: removals reach all four pages
    // and the files on disk only as the entry says.
    void rowActionsActOnTheWholeLibrary()
    {
        LibraryPages pages;
        WgtPlaylistAll queue;
        QSignalSpy added(&queue, &WgtPlaylistAll::songsAdded);
        QStringList files;
        QList<_tag_localsonginfo_ *> songs;
        for (int i = 0; i < 4; ++i) {
            files << path(QStringLiteral("songs/歌%1.mp3").arg(i));
            QVERIFY(writeFile(files.last()));
            songs << g_newSong(files.last(), QStringLiteral("t%1").arg(i), QStringLiteral("歌手"),
                               QStringLiteral("专辑"));
        }
        // A "song" that cannot be deleted: a folder full of things stands at its path.
        const QString stuck = path(QStringLiteral("songs/stuck.mp3"));
        QVERIFY(writeFile(stuck + QStringLiteral("/inside")));
        songs << g_newSong(stuck, QStringLiteral("t9"), QStringLiteral("歌手"), QStringLiteral("专辑"));
        pages.handOver(songs);
        LocalSongList *list = pages.singers->songList();
        QCOMPARE(list->rowCount(), 5);

        // A double click plays that one song; a second command inside the busy time does nothing.
        list->playTheSong(list->model()->index(1, 0));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).toStringList(), QStringList({files.at(1)}));
        QCOMPARE(added.at(0).at(1).toBool(), true);
        list->playListSong();
        QCOMPARE(added.size(), 1);
        pages.actions.busy = false;
        selectRows(list, {2, 0, 3});
        list->playSongfromLocalList();
        QCOMPARE(added.size(), 2);
        QCOMPARE(added.at(1).at(0).toStringList(), QStringList({files.at(2), files.at(0), files.at(3)}));

        // "浏览本地文件" shows the first selected song.
        QString shown;
        const auto opener = WgtPlaylistBase::fileManagerOpener();
        WgtPlaylistBase::fileManagerOpener() = [&shown](const QString &file) { shown = file; };
        list->openLocalDir();
        WgtPlaylistBase::fileManagerOpener() = opener;
        QCOMPARE(shown, files.at(2));

        // "从列表删除": gone from every page, the file stays.
        selectRows(list, {0});
        list->delSongfromLocalList();
        QVERIFY(QFileInfo::exists(files.at(0)));
        QCOMPARE(list->rowCount(), 4);
        QCOMPARE(pages.allSongs->songList()->rowCount(), 4);
        QCOMPARE(pages.albums->songList()->rowCount(), 4);
        QCOMPARE(pages.albums->importList()->rowCount(), 4);
        QCOMPARE(pages.folders->songList()->rowCount(), 4);

        // "从磁盘删除": the file goes with its song; the one that cannot go stays, and says so.
        LocalSongList *all = pages.allSongs->songList();
        QList<int> rows;
        for (int row = 0; row < all->rowCount(); ++row) {
            const QString file = all->recordAt(row)->filepathname;
            if (file == files.at(1) || file == stuck)
                rows << row;
        }
        selectRows(all, rows);
        pages.seam->calls.clear();
        all->delSongPermanent();
        QVERIFY(!QFileInfo::exists(files.at(1)));
        QVERIFY(QFileInfo::exists(stuck));
        QCOMPARE(all->rowCount(), 3);
        QCOMPARE(titlesOf(all),
                 QStringList({QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("t9")}));
        QCOMPARE(pages.seam->calls, QStringList({QStringLiteral("hint:无法删除文件 stuck.mp3")}));

        // "删除错误歌曲": songs whose files went elsewhere, or became a folder, leave; nothing on
        // disk changes.
        QVERIFY(QFile::remove(files.at(3)));
        pages.allSongs->delErrSong();
        QCOMPARE(titlesOf(all), QStringList({QStringLiteral("t2")}));
        QCOMPARE(titlesOf(pages.folders->songList()), QStringList({QStringLiteral("t2")}));
        QVERIFY(QFileInfo::exists(files.at(2)));
        QVERIFY(QFileInfo(stuck).isDir());

        // Nothing selected: the entries do nothing.
        all->view()->selectionModel()->clearSelection();
        const int purges = pages.seam->purges;
        all->delSongfromLocalList();
        all->delSongPermanent();
        QCOMPARE(pages.seam->purges, purges);
    }

    // The import list's view and row menu reach its songs through the import page's own slots: a
    // double click plays the song, the menu opens over the list, and its entries show and remove
    // the selected song.
    void importListAnswersItsViewAndMenu()
    {
        LibraryPages pages;
        WgtPlaylistAll queue;
        QSignalSpy added(&queue, &WgtPlaylistAll::songsAdded);
        QStringList files;
        QList<_tag_localsonginfo_ *> songs;
        for (int i = 0; i < 2; ++i) {
            files << path(QStringLiteral("imported/歌%1.mp3").arg(i));
            QVERIFY(writeFile(files.last()));
            songs << g_newSong(files.last(), QStringLiteral("t%1").arg(i), QStringLiteral("歌手"),
                               QStringLiteral("专辑"));
        }
        pages.handOver(songs);
        LocalSongList *list = pages.albums->importList();
        QCOMPARE(list->rowCount(), 2);
        const auto restore = qScopeGuard(
            [runner = LocalSongList::menuRunner(), opener = WgtPlaylistBase::fileManagerOpener()] {
                LocalSongList::menuRunner() = runner;
                WgtPlaylistBase::fileManagerOpener() = opener;
            });

        emit list->view()->doubleClicked(list->model()->index(1, 0));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).toStringList(), QStringList{files.at(1)});

        QMenu *opened = nullptr;
        LocalSongList::menuRunner() = [&opened](QMenu *menu, const QPoint &) { opened = menu; };
        emit list->view()->customContextMenuRequested(QPoint(5, 500));
        QCOMPARE(opened, list->menu());

        selectRows(list, {0});
        QString shown;
        WgtPlaylistBase::fileManagerOpener() = [&shown](const QString &file) { shown = file; };
        list->menuEntry(LocalSongList::MenuEntry::Browse)->trigger();
        QCOMPARE(shown, files.at(0));
        list->menuEntry(LocalSongList::MenuEntry::RemoveFromList)->trigger();
        QCOMPARE(titlesOf(list), QStringList{QStringLiteral("t1")});
        QCOMPARE(pages.allSongs->songList()->rowCount(), 1);
        QVERIFY(QFileInfo::exists(files.at(0)));
    }

    // A song whose file cannot be decoded, double-clicked on a library page, fails in the play
    // queue: the queue goes on with its next song, and the playing mark, which the row painter
    // reads, is on the row of the song that plays, not on the one that failed.
    void aSongThatCannotPlayHandsTheMarkOn()
    {
        const QString good = path(QStringLiteral("play/歌手 - 能放.mp3"));
        const QString broken = path(QStringLiteral("play/坏.mp3"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("play"))));
        QVERIFY(makeToneMp3(good, 3));
        QVERIFY(writeFile(broken, QByteArray("ID3 and then no frame at all ").repeated(40)));
        QVERIFY(openPlaybackAudio(good));
        const int mode = g_nPlayMode;
        const auto restore = qScopeGuard([mode] {
            g_nPlayMode = mode;
            BASS_Free();
        });

        LibraryPages pages;
        pages.handOver(
            {g_newSong(good, QStringLiteral("能放"), QStringLiteral("歌手"), QStringLiteral("专辑")),
             g_newSong(broken, QStringLiteral("坏"), QStringLiteral("歌手"), QStringLiteral("专辑"))});
        PlaybackRig rig;
        QVERIFY(rig.setUp(path(QStringLiteral("rig"))));
        PlaylistPagesSeam lists;
        ScopedSeam<PlayListSeam> installedLists(&lists);
        WgtPlaylistAll queue;
        queue.addSongstoList({good}, false, false, 0);
        g_nPlayMode = 2;
        // Taken as each song starts: the good song ends soon and the loop comes back to the top.
        StartWatch panel(queue, rig.lyrics);
        ScopedSeam<MainWindowSeam> installedPanel(&panel);

        LocalSongList *list = pages.allSongs->songList();
        int row = 0;
        while (row < list->rowCount() && list->recordAt(row)->filepathname != broken)
            ++row;
        QVERIFY(row < list->rowCount());
        emit list->view()->doubleClicked(list->model()->index(row, 0));
        QCOMPARE(g_songInfo(queue.model()->item(0))->filePath, broken);

        QTRY_VERIFY_WITH_TIMEOUT(!panel.starts.isEmpty(), playMs(3));
        // The engine plays the song the queue marks, and the failure was counted.
        QCOMPARE(panel.starts.first(),
                 QStringLiteral("row 1 of list 1 marks %1, the engine opened %1, 1 failed").arg(good));
        rig.player->stopPlay();
    }

    // The row menu opens over any part of the list, and the all-songs menu has its own entry.
    void menusHoldTheirEntries()
    {
        LibraryPages pages;
        QStringList texts;
        for (const QAction *action : pages.allSongs->songList()->menu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, QStringList({QStringLiteral("播放"), QStringLiteral("-"),
                                     QStringLiteral("从列表删除"), QStringLiteral("从磁盘删除"),
                                     QStringLiteral("-"), QStringLiteral("删除错误歌曲"), QStringLiteral("-"),
                                     QStringLiteral("浏览本地文件")}));
        QMenu *opened = nullptr;
        const auto runner = LocalSongList::menuRunner();
        LocalSongList::menuRunner() = [&opened](QMenu *menu, const QPoint &) { opened = menu; };
        pages.folders->songList()->playContextMenu(QPoint(5, 500));
        LocalSongList::menuRunner() = runner;
        QCOMPARE(opened, pages.folders->songList()->menu());
        QCOMPARE(pages.albums->importMenu()->actions().size(), 3);
        QCOMPARE(pages.albums->importEmptyMenu()->actions().size(), 2);
    }

    // The page buttons switch the stacked pages; an album click brings the song list back.
    void pageButtonsSwitchPages()
    {
        LibraryPages pages;
        pages.handOver({g_newSong(QStringLiteral("/m/1.mp3"), QStringLiteral("t"), QStringLiteral("s"),
                                  QStringLiteral("a"))});
        WgtLocalLists &albums = *pages.albums;
        albums.albumView()->selectionModel()->select(albums.albums().model()->index(0, 0),
                                                     QItemSelectionModel::Select);
        albums.downloadsTabButton()->click();
        QCOMPARE(albums.stack()->currentIndex(), int(WgtLocalLists::DownloadPage));
        QVERIFY(!albums.albumView()->selectionModel()->hasSelection());
        albums.showTheSongList(albums.albums().model()->index(0, 0));
        QCOMPARE(albums.stack()->currentIndex(), int(WgtLocalLists::SongListPage));
        QCOMPARE(albums.pageButtons()->checkedId(), int(WgtLocalLists::SongListPage));
    }

    // A library file made from the format loads into the four pages and the download page, and is
    // written back equivalent: removed songs are left out, a finished download whose file is in
    // the library links to that song, one whose file is not gets a song of its own.
    void libraryFileComesBackThroughThePages()
    {
        const QString imported = path(QStringLiteral("lib/导入 - 歌.mp3"));
        const QString downloadedAlso = path(QStringLiteral("down/歌手 - 也导入.mp3"));
        const QString downloadedOnly = path(QStringLiteral("down/歌手 - 只下载.mp3"));
        _tag_localsonginfo_ one;
        one.filepathname = imported;
        one.title = QStringLiteral("歌");
        one.artist = QStringLiteral("导入");
        one.album = QStringLiteral("专辑甲");
        one.sDur = QStringLiteral("03:05");
        _tag_localsonginfo_ two = one;
        two.filepathname = downloadedAlso;
        two.title = QStringLiteral("也导入");
        two.artist = QStringLiteral("歌手");
        auto download = [](const QString &file, bool fin, qint64 done) {
            _tag_downloadsonginfo_ row;
            row.filepathname = file;
            row.fin = fin;
            row.downloaded = done;
            row.progress = fin ? 175 : 40;
            row.title = QFileInfo(file).completeBaseName().section(QStringLiteral(" - "), 1);
            row.artist = QStringLiteral("歌手");
            row.sId = QStringLiteral("7");
            row.url = QStringLiteral("http://down.example/x.mp3");
            return row;
        };
        const _tag_downloadsonginfo_ rowAlso = download(downloadedAlso, true, 1000);
        const _tag_downloadsonginfo_ rowOnly = download(downloadedOnly, true, 2000);
        const _tag_downloadsonginfo_ rowHalf =
            download(path(QStringLiteral("down/歌手 - 一半.mp3")), false, 500);
        QVERIFY(LocalListFile(g_sDataDir).save({&one, &two}, {&rowAlso, &rowOnly, &rowHalf}, QString()));

        {
            LibraryPages pages;
            pages.albums->loadLocalListFile();
            QCOMPARE(pages.allSongs->songList()->rowCount(), 3);
            QCOMPARE(pages.library->ownedCount(), 3);
            downloadWgt *downloads = pages.albums->downloadPage();
            QCOMPARE(downloads->getRecordCount(), 3);
            const _tag_localsonginfo_ *linked = downloads->recordOf(0)->pLocalSong;
            QVERIFY(linked);
            QCOMPARE(linked->filepathname, downloadedAlso);
            QCOMPARE(linked->title, QStringLiteral("也导入"));
            QVERIFY(downloads->recordOf(1)->pLocalSong);
            QCOMPARE(downloads->recordOf(1)->pLocalSong->filepathname, downloadedOnly);
            QVERIFY(!downloads->recordOf(2)->fin);
            QCOMPARE(groupTexts(pages.singers->groups()),
                     QStringList({QStringLiteral("导入|1首"), QStringLiteral("歌手|2首")}));

            // The imported song leaves the library; the save leaves it out.
            for (int row = 0; row < pages.allSongs->songList()->rowCount(); ++row) {
                _tag_localsonginfo_ *song = pages.allSongs->songList()->recordAt(row);
                song->bDeleted = song->filepathname == imported;
            }
            pages.seam->updateLocalWgtsCounts();
            QVERIFY(pages.albums->saveLocalList());
        }

        LocalListFile file(g_sDataDir);
        const LocalListLoadResult back = file.load(QString());
        QCOMPARE(back.outcome, LocalListLoad::Loaded);
        QStringList paths;
        for (const auto &song : back.songs)
            paths << song->filepathname;
        QCOMPARE(paths, QStringList({downloadedAlso, downloadedOnly}));
        QCOMPARE(back.songs.at(0)->album, QStringLiteral("专辑甲"));
        QCOMPARE(back.downloads.size(), size_t(3));
        QCOMPARE(back.downloads.at(2)->downloaded, qint64(500));
        QCOMPARE(back.downloads.at(2)->progress, 40);
    }
};

KVR_TEST_MAIN(TestLocalPages)
#include "tst_localpages.moc"
