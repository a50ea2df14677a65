// The play queue and the two history pages as the user and the playback engine use them: adding
// rows, the next-song choice by play mode and failure count, playing through a queue of good,
// missing and corrupt files on the silent device, the removal operations with the playing row
// inside and outside the selection, and recording the songs that played to their end.

#include "HangBound.h"
#include "KvrTestMain.h"

#include "PlaybackTestSupport.h"
#include "TestWindowActions.h"

#include "playlists/Delegate4ListView.h"
#include "playlists/PlaylistPagesSeam.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/WgtPlaylistChart.h"
#include "playlists/WgtPlaylistRecent.h"
#include "playlists/kvrListView.h"
#include "services/seams/FixedFolderSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/ListEmptyForm.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrOwnLoop.h"

#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The main window's boxes answer as the test says.
class AnsweringSeam : public PlaybackSeam
{
public:
    // Returned by every box shown during a test. clearingAsksFirst sets 0 to refuse and 1 to
    // agree, and 0 is the default.
    int answer = 0;
    // Logs the box through RecordingSeam, as "box:title|text|buttonType" in calls (see
    // clearingAsksFirst), then gives the test's answer.
    int execMessageBox(const QString &title, const QString &text, int buttonType) override
    {
        RecordingSeam::execMessageBox(title, text, buttonType);
        return answer;
    }
};

// A network record whose path is its id. Its byte size is "idvalid", the value the queue's own
// network adders give (see networkNamesSplitAtTheFirstDash). The caller passes it to an item.
_tag_playlistsonginfo_ *netInfo(const QString &id, const QString &artist, const QString &title)
{
    auto *info = new _tag_playlistsonginfo_;
    info->type = SongType::kNetwork;
    info->id = id;
    info->filePath = id;
    info->artist = artist;
    info->title = title;
    info->bytesize = QStringLiteral("idvalid");
    return info;
}

// A download folder of its own, installed while it lives.
struct DownloadFolder
{
    // Declared before installed, so the seam object exists before it is installed and outlives the
    // installation when the struct goes.
    FixedFolderSeam folders;
    ScopedSeam<FolderSeam> installed{&folders};

    // The folder path is set after the seam is installed. The seam holds a pointer to this object,
    // so it sees the path.
    explicit DownloadFolder(const QString &path) { folders.m_sDownDir = path; }
    // Puts a song file into the folder under the given name.
    bool add(const QString &fileName) const
    {
        QFile file(folders.m_sDownDir + QLatin1Char('/') + fileName);
        return QDir().mkpath(folders.m_sDownDir) && file.open(QIODevice::WriteOnly) && file.write("mp3") == 3;
    }
};

QStringList titles(const WgtPlaylistBase &page)
{
    QStringList list;
    for (int row = 0; row < page.rowCount(); ++row) {
        const _tag_playlistsonginfo_ *info = g_songInfo(page.model()->item(row));
        list << (info ? info->title : QStringLiteral("<none>"));
    }
    return list;
}

// Clears first, so exactly the given rows end up selected.
void select(WgtPlaylistBase &page, const QList<int> &rows)
{
    page.listView()->clearSelection();
    for (int row : rows)
        page.listView()->selectionModel()->select(page.model()->index(row, 0), QItemSelectionModel::Select);
}

} // namespace

// init builds fresh globals, a data folder of its own, the seams and the three pages, in that
// order. cleanup takes them down in reverse, so each page goes while the seams it may call are
// still installed.
class TestQueuePages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_good;
    QString m_good2;
    QString m_corrupt;
    // Emplaced in init and reset last in cleanup, so its lifetime spans each test's pages and
    // seams.
    std::optional<GlobalsGuard> m_globals;
    std::unique_ptr<AnsweringSeam> m_seam;
    std::optional<ScopedSeam<MainWindowSeam>> m_installedSeam;
    PlaylistPagesSeam m_pages;
    std::optional<ScopedSeam<PlayListSeam>> m_installedPages;
    std::unique_ptr<WgtPlaylistAll> m_queue;
    std::unique_ptr<WgtPlaylistRecent> m_recent;
    std::unique_ptr<WgtPlaylistChart> m_chart;
    // Raised by every init. The data, rig and folder paths are numbered with it (data1, data2 and
    // so on), so no test reads a file an earlier one wrote.
    int m_round = 0;

    // Fills the queue with network rows "s0".."s<n-1>" (no files needed), top to bottom.
    void fillNet(int n)
    {
        // Ids run from 100, so s<i> has the id and path 100+i. With the last argument true each
        // row goes below the others and row i is s<i>. theMarkFollowsItsSongWhenRowsComeAbove
        // shows that false puts a row on top.
        for (int i = 0; i < n; ++i)
            m_queue->addNetSongintoModel(QString::number(100 + i), QStringLiteral("歌手 - s%1").arg(i),
                                         QString(), QStringLiteral("idvalid"), QString(), true);
    }

private slots:
    // Two real 0.3 s tone files plus a file that starts with "ID3" but holds only 1000 bytes of
    // text (25 bytes repeated 40 times), which the engine cannot decode.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_good = m_dir.filePath(QStringLiteral("好歌 - 一.mp3"));
        m_good2 = m_dir.filePath(QStringLiteral("好歌 - 二.mp3"));
        QVERIFY(makeToneMp3s({{m_good, 0.3}, {m_good2, 0.3, 660}}));
        m_corrupt = m_dir.filePath(QStringLiteral("corrupt.mp3"));
        QFile corrupt(m_corrupt);
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray("ID3 but not an mp3 at all").repeated(40));
        corrupt.close();
        QVERIFY(openPlaybackAudio(m_good));
    }

    // Releases BASS after every test has run.
    void cleanupTestCase() { BASS_Free(); }

    // The pages are built last, after g_sDataDir points at a new empty folder, so each starts
    // without rows. Play mode 2 is the loop mode of the data rows below.
    void init()
    {
        m_globals.emplace();
        g_sDataDir = m_dir.filePath(QStringLiteral("data%1").arg(++m_round));
        QVERIFY(QDir().mkpath(g_sDataDir));
        g_nPlayingListId = PlayingListId::kNone;
        g_nPlayMode = 2;
        m_seam = std::make_unique<AnsweringSeam>();
        m_installedSeam.emplace(m_seam.get());
        m_installedPages.emplace(&m_pages);
        m_queue = std::make_unique<WgtPlaylistAll>();
        m_recent = std::make_unique<WgtPlaylistRecent>();
        m_chart = std::make_unique<WgtPlaylistChart>();
    }

    // Pages first, in reverse of their building, then the seams, then the globals guard.
    void cleanup()
    {
        m_chart.reset();
        m_recent.reset();
        m_queue.reset();
        m_installedPages.reset();
        m_installedSeam.reset();
        m_seam.reset();
        m_globals.reset();
    }

    // ---- Adding ----

    void addedRowsComeToTheTopInReverse_data()
    {
        // The entries come in reversed: C lands on row 0 and A on row 2. nRow picks the row that
        // plays, so 0 plays C and 2 plays A. Row 7 is past the four rows, so nothing plays and the
        // playing list stays kNone.
        QTest::addColumn<int>("nRow");
        QTest::addColumn<QString>("played");
        QTest::newRow("row 0 plays the last entry") << 0 << QStringLiteral("C");
        QTest::newRow("row 2 plays the first entry") << 2 << QStringLiteral("A");
        QTest::newRow("a row past the end plays nothing") << 7 << QString();
    }
    void addedRowsComeToTheTopInReverse()
    {
        QFETCH(int, nRow);
        QFETCH(QString, played);
        // X is there before the batch and ends below it.
        m_queue->addNetSongintoModel(QStringLiteral("9"), QStringLiteral("X"), QString(),
                                     QStringLiteral("idvalid"), QString(), true);
        // Entries read "id[]name[]album". The first flag asks to play row nRow, and the second
        // marks the entries as network songs, as the "online" row of everyAdderKeepsTheNewestRows
        // also uses them.
        m_queue->addSongstoList(
            {QStringLiteral("1[]A[]专辑"), QStringLiteral("2[]B[]"), QStringLiteral("3[]C")}, true, true,
            nRow);
        QCOMPARE(titles(*m_queue), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A"),
                                                QStringLiteral("X")}));
        // A short entry reads its missing album as empty.
        QCOMPARE(g_songInfo(m_queue->model()->item(0))->sAlbumName, QString());
        QCOMPARE(g_songInfo(m_queue->model()->item(2))->sAlbumName, QStringLiteral("专辑"));
        // The count label shows the whole queue, four rows including X.
        QCOMPARE(m_queue->countLabel()->text(), QStringLiteral("4首"));
        const QStandardItem *playing = m_queue->getCurPlayingItem();
        QCOMPARE(playing ? g_songInfo(playing)->title : QString(), played);
        QCOMPARE(g_nPlayingListId, played.isEmpty() ? PlayingListId::kNone : PlayingListId::kPlayQueue);
    }

    void networkNamesSplitAtTheFirstDash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::newRow("singer - title")
            << QStringLiteral("歌手 - 歌名") << QStringLiteral("歌手") << QStringLiteral("歌名");
        // Without a dash the whole name, trimmed, becomes the title and the artist stays empty.
        // With two dashes only the first one splits.
        QTest::newRow("no dash") << QStringLiteral(" 只有歌名 ") << QString() << QStringLiteral("只有歌名");
        QTest::newRow("two dashes") << QStringLiteral("A-B-C") << QStringLiteral("A")
                                    << QStringLiteral("B-C");
    }
    void networkNamesSplitAtTheFirstDash()
    {
        QFETCH(QString, name);
        // "5[]name[]" gives the id 5 and an empty album. The add does not play.
        m_queue->addSongstoList({QStringLiteral("5[]") + name + QStringLiteral("[]")}, false, true, 0);
        const _tag_playlistsonginfo_ *info = g_songInfo(m_queue->model()->item(0));
        QTEST(info->artist, "artist");
        QTEST(info->title, "title");
        QCOMPARE(info->type, SongType::kNetwork);
        QCOMPARE(info->bytesize, QStringLiteral("idvalid"));
        QCOMPARE(info->id, QStringLiteral("5"));
    }

    // Local rows take artist and title from the file name split at " - ". The 0.3 s tone reads
    // "00:00".
    void localRowsReadTheFile()
    {
        const QString missing = m_dir.filePath(QStringLiteral("不存在.mp3"));
        // The list is reversed as it is added, so the missing file is row 0 and the good one row
        // 1.
        m_queue->addSongstoList({m_good, missing}, false, false, 0);
        const _tag_playlistsonginfo_ *gone = g_songInfo(m_queue->model()->item(0));
        const _tag_playlistsonginfo_ *good = g_songInfo(m_queue->model()->item(1));
        QCOMPARE(good->artist, QStringLiteral("好歌"));
        QCOMPARE(good->title, QStringLiteral("一"));
        QCOMPARE(good->Duartion, QStringLiteral("00:00"));
        QCOMPARE(good->type, SongType::kLocal);
        QCOMPARE(good->bytesize, QStringLiteral("0"));
        // A file that cannot be opened still gets its row.
        QCOMPARE(gone->filePath, missing);
        QCOMPARE(gone->Duartion, QStringLiteral("00:00"));
        // Whole seconds become mm:ss: 125 is 2 min 5 s, "02:05". Minutes are not capped, so 6000 s
        // gives "100:00" and no hours field.
        QCOMPARE(WgtPlaylistBase::durationText(125), QStringLiteral("02:05"));
        QCOMPARE(WgtPlaylistBase::durationText(6000), QStringLiteral("100:00"));
    }

    // An empty list with the play flag set leaves the label alone and calls nothing on the main
    // window.
    void addingNothingChangesNothing()
    {
        m_queue->countLabel()->setText(QStringLiteral("旧"));
        m_queue->addSongstoList({}, true, false, 0);
        QCOMPARE(m_queue->countLabel()->text(), QStringLiteral("旧"));
        QCOMPARE(m_seam->calls.size(), 0);
    }

    // The row goes on top (last argument false), so the mark moves from 4 to 5 and stays on s4.
    void theMarkFollowsItsSongWhenRowsComeAbove()
    {
        fillNet(6);
        m_queue->setCurPlayingRow(4, true);
        m_queue->addNetSongintoModel(QStringLiteral("7"), QStringLiteral("新"), QString(),
                                     QStringLiteral("idvalid"), QString(), false);
        QCOMPARE(m_queue->curPlayingRow(), 5);
        QCOMPARE(g_songInfo(m_queue->getCurPlayingItem())->title, QStringLiteral("s4"));
    }

    // Every way of adding songs keeps the queue at its bound: the new rows come in at the top and
    // the oldest rows at the bottom make room for them, all but the playing row, so an add always
    // adds and a play command plays its song however full the queue is.
    void everyAdderKeepsTheNewestRows_data()
    {
        QTest::addColumn<QString>("adder");
        QTest::addColumn<bool>("plays");
        QTest::newRow("online songs (search, favourites)") << QStringLiteral("online") << true;
        QTest::newRow("song files (library, downloads, a second start)") << QStringLiteral("files") << true;
        QTest::newRow("a page's add command") << QStringLiteral("add command") << false;
        QTest::newRow("a page's play command") << QStringLiteral("play command") << true;
        QTest::newRow("a folder import") << QStringLiteral("folder") << false;
        QTest::newRow("a drop of files") << QStringLiteral("drop") << false;
    }
    // The queue starts full with its oldest row playing. Each adder puts two songs in, and the
    // checks below find the room that was made.
    void everyAdderKeepsTheNewestRows()
    {
        QFETCH(QString, adder);
        QFETCH(bool, plays);
        constexpr int max = WgtPlaylistAll::kMaxRows;
        fillNet(max);
        // The oldest row plays.
        g_nPlayingListId = PlayingListId::kPlayQueue;
        m_queue->setCurPlayingRow(max - 1, true);
        const QString oldest = QStringLiteral("s%1").arg(max - 1);

        // Expected titles of rows 0 and 1 after the add.
        QStringList added; // top first
        if (adder == QStringLiteral("online")) {
            // Reversed on the way in, as with any addSongstoList, so 新二 ends on top.
            m_queue->addSongstoList({QStringLiteral("1[]歌手 - 新一[]"), QStringLiteral("2[]歌手 - 新二[]")},
                                    true, true, 0);
            added = {QStringLiteral("新二"), QStringLiteral("新一")};
        } else if (adder == QStringLiteral("files")) {
            m_queue->addSongstoList({m_good, m_good2}, true, false, 0);
            added = {QStringLiteral("二"), QStringLiteral("一")};
        } else if (adder.endsWith(QStringLiteral("command"))) {
            // Commands keep their given order: 新一 lands on top, unlike the reversing
            // addSongstoList.
            m_queue->addCommandSongs({QStringLiteral("1[]歌手 - 新一"), QStringLiteral("2[]歌手 - 新二")},
                                     plays, 0);
            added = {QStringLiteral("新一"), QStringLiteral("新二")};
        } else if (adder == QStringLiteral("folder")) {
            // A folder per round, so copies made by earlier rounds do not join the import.
            const QString folder = m_dir.filePath(QStringLiteral("folder%1").arg(m_round));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::copy(m_good, folder + QStringLiteral("/好歌 - 一.mp3")));
            QVERIFY(QFile::copy(m_good2, folder + QStringLiteral("/好歌 - 二.mp3")));
            m_queue->addDirSongFrom(folder);
            added = {QStringLiteral("二"), QStringLiteral("一")};
        } else {
            // The drag enter goes first, then the drop, both sent straight to the page with the
            // two files as URLs.
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(m_good), QUrl::fromLocalFile(m_good2)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_queue.get(), &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_queue.get(), &drop);
            added = {QStringLiteral("二"), QStringLiteral("一")};
        }
        // Folder imports and drops may finish from the event loop, so this waits for the top two
        // rows, bounded by kHangMs.
        QTRY_COMPARE_WITH_TIMEOUT(titles(*m_queue).mid(0, 2), added, kHangMs);

        const QStringList rows = titles(*m_queue);
        QCOMPARE(rows.size(), max);
        QCOMPARE(m_queue->countLabel()->text(), QStringLiteral("%1首").arg(max));
        // The two oldest rows but the playing one made room.
        QCOMPARE(rows.at(2), QStringLiteral("s0"));
        QCOMPARE(rows.at(max - 2), QStringLiteral("s%1").arg(max - 4));
        QCOMPARE(rows.last(), oldest);
        const QStandardItem *playing = m_queue->getCurPlayingItem();
        QVERIFY(playing);
        // A playing adder moves the mark to its first added row, row 0. The others leave it on the
        // oldest row, max-1.
        QCOMPARE(g_songInfo(playing)->title, plays ? added.first() : oldest);
        QCOMPARE(m_queue->curPlayingRow(), plays ? 0 : max - 1);
    }

    // ---- The next-song choice ----

    void automaticChoice_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("playing");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("expected"); // -1: stop
        // The modes, as the row names tell them: 0 repeats one, 1 goes in order, 2 loops, 3 is
        // random.
        QTest::newRow("empty queue stops") << 0 << 2 << -1 << 0 << -1;
        // With no mark every mode starts at row 0.
        for (int mode : {0, 1, 2, 3})
            QTest::newRow(qPrintable(QStringLiteral("no mark, mode %1: row 0").arg(mode)))
                << 3 << mode << -1 << 0 << 0;
        QTest::newRow("in order at the last row stops") << 3 << 1 << 2 << 0 << -1;
        QTest::newRow("in order goes on") << 3 << 1 << 0 << 0 << 1;
        QTest::newRow("loop wraps") << 3 << 2 << 2 << 0 << 0;
        QTest::newRow("repeat one repeats") << 3 << 0 << 1 << 0 << 1;
        // Repeat one stops at the first failure. Loop and random stop once the failures reach the
        // row count: 3 failures on 3 rows stop, 2 go on.
        QTest::newRow("repeat one stops after a failure") << 3 << 0 << 1 << 1 << -1;
        QTest::newRow("loop stops once the failures reach the rows") << 3 << 2 << 1 << 3 << -1;
        QTest::newRow("loop goes on below that") << 3 << 2 << 1 << 2 << 2;
        QTest::newRow("random of one row") << 1 << 3 << 0 << 0 << 0;
        QTest::newRow("random stops once the failures reach the rows") << 2 << 3 << 0 << 2 << -1;
    }
    void automaticChoice()
    {
        QFETCH(int, rows);
        QFETCH(int, mode);
        QFETCH(int, playing);
        QFETCH(int, failures);
        QFETCH(int, expected);
        fillNet(rows);
        g_nPlayMode = mode;
        m_queue->setCurPlayingRow(playing, true);
        // Each call adds one failure to the queue's count (playingTheSameRowTwiceDoesNothing reads
        // 1 after one call).
        for (int i = 0; i < failures; ++i)
            m_pages.dealWithWrong(PlayingListId::kPlayQueue, 1);
        // The path starts non-empty, so a stop shows as the chooser emptying it rather than a
        // struct left untouched.
        spis s;
        s.filePath = QStringLiteral("before");
        m_pages.getNextSongandSelIt(PlayingListId::kPlayQueue, s);
        if (expected < 0) {
            QVERIFY(s.filePath.isEmpty());
        } else {
            QCOMPARE(s.filePath, QString::number(100 + expected));
            QCOMPARE(s.title, QStringLiteral("s%1").arg(expected));
            // The id is the row's numeric id, 100+expected, as fillNet gave it.
            QCOMPARE(s.id, quint32(100 + expected));
            QCOMPARE(m_queue->curPlayingRow(), expected);
        }
    }

    void usersNextAndPrevious_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("playing");
        QTest::addColumn<int>("next");     // -1: false
        QTest::addColumn<int>("previous"); // -1: false
        QTest::newRow("no mark") << 3 << 2 << -1 << -1 << -1;
        // Unlike the automatic choice, the user's next in order wraps from the last row to row 0.
        // Under repeat one the user still steps: from row 0 next is 1 and previous wraps to 2.
        QTest::newRow("in order wraps for the user") << 3 << 1 << 2 << 0 << 1;
        QTest::newRow("first row back to the last") << 3 << 0 << 0 << 1 << 2;
        QTest::newRow("random of one row") << 1 << 3 << 0 << 0 << 0;
        QTest::newRow("empty list, random") << 0 << 3 << -1 << -1 << -1;
    }
    void usersNextAndPrevious()
    {
        QFETCH(int, rows);
        QFETCH(int, mode);
        QFETCH(int, playing);
        QFETCH(int, next);
        QFETCH(int, previous);
        fillNet(rows);
        g_nPlayMode = mode;
        for (const bool forward : {true, false}) {
            // The mark is cleared and set again for each direction, so the forward step does not
            // move the start of the backward one.
            m_queue->clearCurPlayingRow();
            m_queue->setCurPlayingRow(playing, true);
            const int expected = forward ? next : previous;
            spis s;
            const bool taken = forward ? m_pages.getRealNextSongandSelIt(PlayingListId::kPlayQueue, s)
                                       : m_pages.getRealPrevSongandSelIt(PlayingListId::kPlayQueue, s);
            // A false return takes nothing, and then the mark is not checked.
            QCOMPARE(taken, expected >= 0);
            if (taken)
                QCOMPARE(m_queue->curPlayingRow(), expected);
        }
    }

    // Playing the already playing row again is ignored: the one failure counted and the selection
    // of row 2 both stay.
    void playingTheSameRowTwiceDoesNothing()
    {
        fillNet(3);
        m_queue->playTheListSong(m_queue->model()->index(1, 0), true);
        QCOMPARE(m_queue->curPlayingRow(), 1);
        m_pages.dealWithWrong(PlayingListId::kPlayQueue, 1);
        m_queue->listView()->selectionModel()->select(m_queue->model()->index(2, 0),
                                                      QItemSelectionModel::Select);
        m_queue->playTheListSong(m_queue->model()->index(1, 0), true);
        // Nothing restarted: the failure count and the selection stay.
        QCOMPARE(m_queue->wrongCount(), 1);
        QVERIFY(m_queue->listView()->selectionModel()->hasSelection());
    }

    // ---- Playing through files on the silent device ----

    void playsThroughGoodMissingAndCorruptFiles_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("files"); // g good, G good2, m missing, c corrupt
        QTest::addColumn<int>("minStarts");     // songs started before it stops (or the test ends)
        QTest::addColumn<bool>("stops");
        // Good songs playing in between do not reset the failures: the second round ends it.
        QTest::newRow("loop wraps, then its failures stop it")
            << 2 << QStringList{"g", "m", "c", "G"} << 3 << true;
        QTest::newRow("loop runs past the end") << 2 << QStringList{"g", "G"} << 4 << false;
        QTest::newRow("in order stops after the last") << 1 << QStringList{"g", "m", "G"} << 2 << true;
        QTest::newRow("failing files only: loop stops") << 2 << QStringList{"m", "c", "m"} << 0 << true;
        QTest::newRow("failing files only: random stops") << 3 << QStringList{"c", "m"} << 0 << true;
        QTest::newRow("repeat one repeats the good song") << 0 << QStringList{"g", "G"} << 3 << false;
        QTest::newRow("repeat one stops on a failure") << 0 << QStringList{"m", "G"} << 0 << true;
    }
    void playsThroughGoodMissingAndCorruptFiles()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, files);
        QFETCH(int, minStarts);
        QFETCH(bool, stops);
        // A playback rig per round, in a folder of its own.
        PlaybackRig rig;
        QVERIFY(rig.setUp(m_dir.filePath(QStringLiteral("rig%1").arg(m_round))));
        // The real pages answer the engine, not the rig's stand-in.
        ScopedSeam<PlayListSeam> pages(&m_pages);
        QStringList paths;
        for (const QString &file : files) {
            paths << (file == QLatin1String("g")   ? m_good
                      : file == QLatin1String("G") ? m_good2
                      : file == QLatin1String("c") ? m_corrupt
                                                   : m_dir.filePath(QStringLiteral("gone.mp3")));
        }
        // Reversed: the queue shows the files in the table's order.
        std::reverse(paths.begin(), paths.end());
        m_queue->addSongstoList(paths, false, false, 0);
        g_nPlayMode = mode;
        // Playback starts from row 0.
        m_queue->playTheListSong(m_queue->model()->index(0, 0), true);
        // Bounds only a hang reaches: the songs' time on the device, and half a minute at least.
        if (stops) {
            // The bound is twice the songs' total time on the device, or kHangMs if that is
            // longer. A stop leaves the playing list kNone and has reset the player at least once.
            QTRY_VERIFY_WITH_TIMEOUT(g_nPlayingListId == PlayingListId::kNone,
                                     std::max(playMs(0.3 * files.size() * 2), kHangMs));
            QVERIFY(rig.seam.resets >= 1);
        }
        // At least minStarts songs must have started, bounded the same way with one song added.
        QTRY_VERIFY_WITH_TIMEOUT(rig.seam.playStarted >= minStarts,
                                 std::max(playMs(0.3 * (minStarts + 1) * 2), kHangMs));
        if (!stops)
            QCOMPARE(g_nPlayingListId, PlayingListId::kPlayQueue);
        // Repeat one never leaves row 0.
        if (mode == 0 && !stops)
            QCOMPARE(m_queue->curPlayingRow(), 0);
        // Stops the engine before the rig goes at the end of the test.
        rig.player->stopPlay();
    }

    // ---- Editing ----

    void deletingKeepsTheMarkOnItsSong()
    {
        // Eight rows with row 4 playing. Deleting 0, 2 and 3, all above it, and 6 below leaves s1,
        // s4, s5, s7, and the mark moves from 4 to 1, still on s4.
        fillNet(8);
        m_queue->playTheListSong(m_queue->model()->index(4, 0), true);
        select(*m_queue, {0, 2, 3, 6});
        m_queue->delSong();
        QCOMPARE(m_queue->curPlayingRow(), 1);
        QCOMPARE(g_songInfo(m_queue->getCurPlayingItem())->title, QStringLiteral("s4"));
        QCOMPARE(g_nPlayingListId, PlayingListId::kPlayQueue);
        QCOMPARE(titles(*m_queue), (QStringList{"s1", "s4", "s5", "s7"}));
        QCOMPARE(m_queue->countLabel()->text(), QStringLiteral("4首"));
    }

    void deletingThePlayingRowStopsPlayback()
    {
        // The playing row is among those deleted, so the mark goes, the playing list becomes kNone
        // and the main window's playing info is reset.
        fillNet(5);
        m_queue->playTheListSong(m_queue->model()->index(2, 0), true);
        select(*m_queue, {1, 2, 4});
        m_queue->delSong();
        QCOMPARE(titles(*m_queue), (QStringList{"s0", "s3"}));
        QCOMPARE(m_queue->curPlayingRow(), -1);
        QCOMPARE(g_nPlayingListId, PlayingListId::kNone);
        QVERIFY(m_seam->calls.contains(QStringLiteral("resetPlayingInfo")));
    }

    // The recent list holds r0, r1, r2 with r0 and r2 selected. A zero timer records s5 during
    // delSong's loop and puts it on top, shifting the rows. The selected rows still go and the new
    // row stays: s5, r1.
    void rowsComingInDuringADeleteKeepItRight()
    {
        // A song's end records it while the removal loop lets events run.
        fillNet(6);
        m_recent->model()->appendRow(
            g_newSongItem(netInfo(QStringLiteral("1"), QString(), QStringLiteral("r0"))));
        m_recent->model()->appendRow(
            g_newSongItem(netInfo(QStringLiteral("2"), QString(), QStringLiteral("r1"))));
        m_recent->model()->appendRow(
            g_newSongItem(netInfo(QStringLiteral("3"), QString(), QStringLiteral("r2"))));
        select(*m_recent, {0, 2});
        QStandardItem *played = m_queue->model()->item(5);
        QTimer::singleShot(0, m_recent.get(), [&] { m_recent->addPlayedSong(played); });
        m_recent->delSong();
        QCOMPARE(titles(*m_recent), (QStringList{"s5", "r1"}));
    }

    // A web link's add arrives while the queue adds a list it will play the first song of.
    void anotherAddWaitsForTheRunningOne()
    {
        // The second add runs from the event loop inside the first one.
        QTimer::singleShot(0, this,
                           [this] { m_queue->addSongstoList({QStringLiteral("9[]X")}, false, true, 0); });
        // nRow 2 of the reversed batch C, B, A is A, the song the first add meant to play.
        m_queue->addSongstoList({QStringLiteral("1[]A"), QStringLiteral("2[]B"), QStringLiteral("3[]C")},
                                true, true, 2);
        // Each batch stays together, the later one on top, and the first played the song it meant.
        QCOMPARE(titles(*m_queue), (QStringList{"X", "C", "B", "A"}));
        QCOMPARE(g_songInfo(m_queue->getCurPlayingItem())->title, QStringLiteral("A"));
        QCOMPARE(m_queue->countLabel()->text(), QStringLiteral("4首"));
    }

    // A drawer page's album command adds its songs to the queue from the page's own call, and the
    // drawer is closed while the add lets events run between songs (a tab click): the page stays
    // until its call has returned, and every song goes in.
    void aPageRetiredInsideItsOwnAddWaitsForIt()
    {
        // The order list records three events: the retirement, the end of the page's call with the
        // row count, and the page's destruction.
        QPointer<QWidget> drawerPage = new QWidget;
        QStringList items;
        for (int i = 0; i < 300; ++i)
            items << QStringLiteral("%1[]歌手 - 歌%1").arg(5000 + i);
        QStringList order;
        connect(drawerPage, &QObject::destroyed, this, [&] { order << QStringLiteral("page gone"); });
        // From an event, as the page's bridge call comes.
        QTimer::singleShot(0, drawerPage, [&] {
            QTimer::singleShot(0, m_queue.get(), [&] {
                kvrRetireWidget(drawerPage);
                order << QStringLiteral("retired");
            });
            m_queue->addCommandSongs(items, false, 0);
            // Records whether the QPointer still held the page when the add returned.
            order << QStringLiteral("call returned, %1 rows, the page %2")
                         .arg(m_queue->rowCount())
                         .arg(drawerPage ? QStringLiteral("kept") : QStringLiteral("gone"));
        });
        // Waits for the page's destruction, which must come only after its call returned.
        QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("page gone")), kHangMs);
        QCOMPARE(order, (QStringList{QStringLiteral("retired"),
                                     QStringLiteral("call returned, 300 rows, the page kept"),
                                     QStringLiteral("page gone")}));
    }

    // The page goes away with its window while a removal lets events run between rows.
    void pageGoneDuringARemoval()
    {
        // A zero timer destroys the queue while its removal loop lets events run. The QPointer
        // shows the page is gone once delSong comes back.
        fillNet(5);
        select(*m_queue, {0, 2, 4});
        const QPointer<WgtPlaylistAll> queue(m_queue.get());
        QTimer::singleShot(0, this, [this] { m_queue.reset(); });
        queue->delSong();
        QVERIFY(queue.isNull());
    }

    void clearingAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("left");
        // Answer 0 keeps the rows and 1 empties the queue. An empty queue still asks.
        QTest::newRow("no keeps every row") << 0 << 3 << 3;
        QTest::newRow("yes empties") << 1 << 3 << 0;
        QTest::newRow("yes on an empty queue") << 1 << 0 << 0;
    }
    void clearingAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, rows);
        fillNet(rows);
        // With rows present, row 0 plays, so emptying must also end the playing list.
        if (rows)
            m_queue->playTheListSong(m_queue->model()->index(0, 0), true);
        m_seam->answer = answer;
        // Shown so the placeholder's isVisible reflects its own state and not a hidden parent.
        m_queue->show();
        m_queue->onQIngKong();
        // The question box has no buttonType flag set: its logged form ends in 0.
        QVERIFY(m_seam->calls.contains(QStringLiteral("box:提醒|您确实要清空播放列表吗？|0")));
        QTEST(m_queue->rowCount(), "left");
        const bool empty = m_queue->rowCount() == 0;
        QCOMPARE(m_queue->findChild<ListEmptyForm *>()->isVisible(), empty);
        // The queue stays the playing list only if it kept rows.
        QCOMPARE(g_nPlayingListId, rows && !empty ? PlayingListId::kPlayQueue : PlayingListId::kNone);
    }

    void duplicatesGoTheFirstStays()
    {
        const QString a = m_dir.filePath(QStringLiteral("a.mp3"));
        const QString upperA = m_dir.filePath(QStringLiteral("A.mp3"));
        auto local = [](const QString &path, const QString &title) {
            auto *info = new _tag_playlistsonginfo_;
            info->type = SongType::kLocal;
            info->filePath = path;
            info->title = title;
            return info;
        };
        // Rows 0 to 7: n1 (id 7), l1 (a.mp3), n2 (id 7 again), L (A.mp3), l2 (a.mp3 again), n3 (id
        // 8), a local file with path "7", and "007". Network rows match by id with leading zeros
        // dropped. Local rows match by exact path, so a.mp3 and A.mp3 both stay, and a local path
        // never matches a network id.
        for (_tag_playlistsonginfo_ *info :
             {netInfo("7", "", "n1"), local(a, "l1"), netInfo("7", "", "n2 other title"), local(upperA, "L"),
              local(a, "l2"), netInfo("8", "", "n3"), local(QStringLiteral("7"), "local named like an id"),
              netInfo("007", "", "n1 as an older build kept it")})
            m_queue->model()->appendRow(g_newSongItem(info));
        // Row 4, l2, a later copy of l1, is playing when the copies go.
        m_queue->playTheListSong(m_queue->model()->index(4, 0), true);
        m_queue->delRedundantSong();
        QCOMPARE(titles(*m_queue), (QStringList{"n1", "l1", "L", "n3", "local named like an id"}));
        // The playing row was a later copy: it stopped.
        QCOMPARE(g_nPlayingListId, PlayingListId::kNone);
    }

    void browsingShowsTheFileOrSaysItIsMissing()
    {
        QStringList opened;
        // The opener is swapped for one that records paths and is put back at the end.
        auto previous = WgtPlaylistBase::fileManagerOpener();
        WgtPlaylistBase::fileManagerOpener() = [&opened](const QString &path) { opened << path; };
        // After the reversal row 0 is the missing file and row 1 the good one. fillNet adds s0
        // below as row 2, a network song with no download.
        m_queue->addSongstoList({m_good, m_dir.filePath(QStringLiteral("gone.mp3"))}, false, false, 0);
        fillNet(1);
        select(*m_queue, {1});
        m_queue->openSongDir();
        QCOMPARE(opened, QStringList{m_good});
        // The missing file and the network song with no download each give the same hint and open
        // nothing: two hints, one path opened.
        for (int row : {0, 2}) {
            select(*m_queue, {row});
            m_queue->openSongDir();
        }
        QCOMPARE(m_seam->calls.count(QStringLiteral("hint:该歌曲还没有下载")), 2);
        QCOMPARE(opened.size(), 1);
        WgtPlaylistBase::fileManagerOpener() = previous;
    }

    // A downloaded network song is found under the name the download list saved it as: the name
    // format chosen in the settings, made safe for the folder.
    void browsingFindsTheDownloadUnderItsSavedName_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        // Formats 0, 1 and 2 are "artist - title", "title - artist" and title alone. A slash in
        // the title is saved as an underscore.
        QTest::newRow("singer first") << 0 << QStringLiteral("歌名") << QStringLiteral("歌手 - 歌名.mp3");
        QTest::newRow("title first") << 1 << QStringLiteral("歌名") << QStringLiteral("歌名 - 歌手.mp3");
        QTest::newRow("title only") << 2 << QStringLiteral("歌名") << QStringLiteral("歌名.mp3");
        QTest::newRow("a slash in the title")
            << 0 << QStringLiteral("AC/DC") << QStringLiteral("歌手 - AC_DC.mp3");
    }
    void browsingFindsTheDownloadUnderItsSavedName()
    {
        QFETCH(int, format);
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        // Puts the global name format back when the test returns, also when a check returns early.
        const auto keepFormat = qScopeGuard([previous = g_nDownNameFormat] { g_nDownNameFormat = previous; });
        g_nDownNameFormat = format;
        // The download folder sits inside this round's data folder and is the installed folder
        // seam while folder lives.
        const DownloadFolder folder(g_sDataDir + QStringLiteral("/down"));
        QVERIFY(folder.add(fileName));
        QStringList opened;
        auto previous = WgtPlaylistBase::fileManagerOpener();
        WgtPlaylistBase::fileManagerOpener() = [&opened](const QString &path) { opened << path; };
        m_queue->model()->appendRow(
            g_newSongItem(netInfo(QStringLiteral("7"), QStringLiteral("歌手"), title)));
        select(*m_queue, {0});
        m_queue->openSongDir();
        WgtPlaylistBase::fileManagerOpener() = previous;
        // Opens the file under the saved name, not the song's id path, and gives no missing hint.
        QCOMPARE(opened, QStringList{folder.folders.m_sDownDir + QLatin1Char('/') + fileName});
        QVERIFY(!m_seam->calls.contains(QStringLiteral("hint:该歌曲还没有下载")));
    }

    // The most played list's download button leaves out a song already downloaded (under the
    // name format in force); "下载所选歌曲" hands every selected network song to the main window,
    // which tells the user about the downloaded ones.
    void chartDownloadsSkipOnlyOnTheRowButton_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("fileName");
        // 有了 has a file in the download folder under the chosen format, and 没有 does not.
        QTest::newRow("singer first") << 0 << QStringLiteral("歌手 - 有了.mp3");
        QTest::newRow("title first") << 1 << QStringLiteral("有了 - 歌手.mp3");
    }
    void chartDownloadsSkipOnlyOnTheRowButton()
    {
        QFETCH(int, format);
        QFETCH(QString, fileName);
        const auto keepFormat = qScopeGuard([previous = g_nDownNameFormat] { g_nDownNameFormat = previous; });
        g_nDownNameFormat = format;
        const DownloadFolder folder(g_sDataDir + QStringLiteral("/down"));
        QVERIFY(folder.add(fileName));
        TestWindowActions window;
        GlobalMainWgtUIRelated relations;
        relations.setMainWindowActions(&window);
        // Restores the global UI relations, which this test points at its own, when the test
        // returns.
        const auto restore = qScopeGuard([previous = g_pUIRelated] { g_pUIRelated = previous; });
        g_pUIRelated = &relations;
        m_chart->model()->appendRow(
            g_newSongItem(netInfo(QStringLiteral("1"), QStringLiteral("歌手"), QStringLiteral("有了"))));
        m_chart->model()->appendRow(
            g_newSongItem(netInfo(QStringLiteral("2"), QStringLiteral("歌手"), QStringLiteral("没有"))));

        // The menu-style download passes both selected songs on, the downloaded one too.
        select(*m_chart, {0, 1});
        m_chart->downtheSelectedSongs();
        QCOMPARE(window.downloadedTitles, (QStringList{QStringLiteral("有了"), QStringLiteral("没有")}));

        window.downloadedTitles.clear();
        // Shown and exposed, so visual rectangles and the cursor position are real screen values.
        m_chart->resize(700, 200);
        m_chart->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_chart.get(), kHangMs));
        for (int row : {0, 1}) {
            const QModelIndex index = m_chart->model()->index(row, 0);
            const QRect rect = m_chart->listView()->visualRect(index);
            const QPoint onButton = rect.topLeft() + QPoint(327, 14);
            // listItemClicked gets only the index. The wait makes the list see the cursor at the
            // button point before the click.
            QCursor::setPos(m_chart->listView()->mapToGlobal(onButton));
            QTRY_COMPARE_WITH_TIMEOUT(m_chart->listView()->mapFromGlobal(QCursor::pos()), onButton, kHangMs);
            m_chart->listItemClicked(index);
        }
        // Only the song without a copy went through the row button. The "download started" hint
        // came three times across the two steps.
        QCOMPARE(window.downloadedTitles, QStringList{QStringLiteral("没有")});
        QCOMPARE(m_seam->calls.count(QStringLiteral("hint:已开始下载,详见:本地歌曲 下载的歌曲")), 3);
    }

    void theRowMenuFollowsTheSelection()
    {
        fillNet(2);
        // Without a selection only the duplicate cleanup is enabled.
        m_queue->prepareContextMenu();
        const QList<QAction *> actions = m_queue->contextMenu()->actions();
        auto action = [&actions](const QString &text) {
            for (QAction *a : actions)
                if (a->text() == text)
                    return a;
            return static_cast<QAction *>(nullptr);
        };
        QVERIFY(!action(QStringLiteral("删除"))->isEnabled());
        QVERIFY(!action(QStringLiteral("浏览本地文件"))->isEnabled());
        QVERIFY(!action(QStringLiteral("下载到手机"))->isEnabled());
        QVERIFY(action(QStringLiteral("清理重复歌曲"))->isEnabled());
        // Without favourite lists the submenu offers the new list only, and stays enabled.
        QCOMPARE(m_queue->geDanActions().size(), 1);
        QCOMPARE(m_queue->geDanActions().first()->text(), QStringLiteral("添加到新歌单"));
        select(*m_queue, {1});
        m_queue->prepareContextMenu();
        QVERIFY(action(QStringLiteral("删除"))->isEnabled());
        QCOMPARE(m_queue->geDanActions().size(), 1);
    }

    void countMirrorDropsTheWords()
    {
        // The main window's "共N首歌曲" becomes "N首".
        m_queue->onGeQuSHu(QStringLiteral("共12首歌曲"));
        QCOMPARE(m_queue->countLabel()->text(), QStringLiteral("12首"));
    }

    // ---- Recently and most played ----

    void recordingPlayedSongs()
    {
        // The reversed add puts good2 on row 0 and good on row 1. Plays go good, good2, good.
        m_queue->addSongstoList({m_good, m_good2}, false, false, 0);
        QStandardItem *good2 = m_queue->model()->item(0);
        QStandardItem *good = m_queue->model()->item(1);
        g_nPlayingListId = PlayingListId::kPlayQueue;
        for (QStandardItem *item : {good, good2, good}) {
            m_recent->addPlayedSong(item);
            m_chart->addPlayCount(item);
        }
        // The recent list moves a played song to the top: 一 over 二. The chart puts a new song on
        // top and leaves a known song's row in place while its count rises: 二 has 1 play, 一 has 2.
        QCOMPARE(titles(*m_recent), (QStringList{"一", "二"}));
        QCOMPARE(titles(*m_chart), (QStringList{"二", "一"}));
        QCOMPARE(g_songInfo(m_chart->model()->item(1))->count, 2);
        QCOMPARE(g_songInfo(m_chart->model()->item(0))->count, 1);
        // The history keeps copies of its own.
        QVERIFY(g_songInfo(m_recent->model()->item(0)) != g_songInfo(good));

        // The chart keys by path alone, the recent list by path and size.
        g_songInfo(good)->bytesize = QStringLiteral("12345");
        m_recent->addPlayedSong(good);
        m_chart->addPlayCount(good);
        QCOMPARE(m_recent->rowCount(), 3);
        QCOMPARE(m_chart->rowCount(), 2);
        QCOMPARE(g_songInfo(m_chart->model()->item(1))->count, 3);

        // Nothing is recorded while a history page plays.
        for (int list : {PlayingListId::kRecentlyPlayed, PlayingListId::kMostPlayed}) {
            g_nPlayingListId = list;
            m_recent->addPlayedSong(good2);
            m_chart->addPlayCount(good2);
        }
        QCOMPARE(m_recent->rowCount(), 3);
        QCOMPARE(g_songInfo(m_chart->model()->item(0))->count, 1);
    }

    // A network song ends with its id as its path when it played from the cached copy (its
    // information was never asked for), with the service's stream path otherwise: one song all
    // the same. A local file whose path reads like that id is another song.
    void networkSongIsItsId()
    {
        // Rows 0 and 1 are the same network song: id "100" with its id as path, and id "0100" with
        // a stream path. Row 2 is a local file whose path is "100".
        g_nPlayingListId = PlayingListId::kPlayQueue;
        // Its id as an older build kept it: still the same song.
        _tag_playlistsonginfo_ *resolved = netInfo(QStringLiteral("0100"), QString(), QStringLiteral("网"));
        resolved->filePath = QStringLiteral("/mp3/100.mp3");
        resolved->bytesize = QStringLiteral("4000");
        auto *local = new _tag_playlistsonginfo_;
        local->type = SongType::kLocal;
        local->filePath = QStringLiteral("100");
        local->bytesize = QStringLiteral("0");
        local->title = QStringLiteral("本地");
        for (_tag_playlistsonginfo_ *info :
             {netInfo(QStringLiteral("100"), QString(), QStringLiteral("网")), resolved, local})
            m_queue->model()->appendRow(g_newSongItem(info));
        // Plays 0, 1, 2, 0. The recent list keeps 网 once, with the last play's copy on top, and
        // the local file separately. The chart counts 网 three times and 本地 once, with 本地 added
        // last and so on top.
        for (int row : {0, 1, 2, 0}) {
            m_recent->addPlayedSong(m_queue->model()->item(row));
            m_chart->addPlayCount(m_queue->model()->item(row));
        }
        QCOMPARE(titles(*m_recent), (QStringList{"网", "本地"}));
        // The latest play's copy, as it ended.
        QCOMPARE(g_songInfo(m_recent->model()->item(0))->bytesize, QStringLiteral("idvalid"));
        QCOMPARE(titles(*m_chart), (QStringList{"本地", "网"}));
        QCOMPARE(g_songInfo(m_chart->model()->item(0))->count, 1);
        QCOMPARE(g_songInfo(m_chart->model()->item(1))->count, 3);
    }

    // The song information of the playing network row names its id in the plain form: a row kept
    // as "007" takes it all the same.
    void theAnswerFillsTheRowOfItsSong()
    {
        for (const char *id : {"007", "8"})
            m_queue->model()->appendRow(g_newSongItem(netInfo(QString::fromLatin1(id), QString(), "t")));
        m_queue->setCurPlayingRow(0, true);
        // The answer names id "7" and fills the playing row kept as "007". The call returns that
        // row's own id.
        QCOMPARE(m_queue->changePLCurPlayingNetSong(QStringLiteral("7"), QStringLiteral("/mp3/7.mp3"),
                                                    QStringLiteral("03:00"), QStringLiteral("4000"),
                                                    QStringLiteral("/pic/7.jpg")),
                 QStringLiteral("007"));
        const _tag_playlistsonginfo_ *row = g_songInfo(m_queue->model()->item(0));
        QCOMPARE(row->filePath, QStringLiteral("/mp3/7.mp3"));
        QCOMPARE(row->Duartion, QStringLiteral("03:00"));
        QCOMPARE(row->bytesize, QStringLiteral("4000"));
        // Another song's answer changes nothing.
        m_queue->changePLCurPlayingNetSong(QStringLiteral("77"), QStringLiteral("/mp3/77.mp3"),
                                           QStringLiteral("01:00"), QStringLiteral("1"), QString());
        QCOMPARE(row->filePath, QStringLiteral("/mp3/7.mp3"));
    }

    void historyKeepsFiveHundredRows()
    {
        g_nPlayingListId = PlayingListId::kPlayQueue;
        QList<QStandardItem *> items;
        for (int i = 0; i < 501; ++i)
            m_queue->model()->appendRow(
                g_newSongItem(netInfo(QString::number(i), QString(), QStringLiteral("t%1").arg(i))));
        // 501 plays against a bound of 500. Both pages drop t0, the oldest, even though the chart
        // counted it six times, and keep t500 on top down to t1 on row 499.
        for (int i = 0; i < 501; ++i) {
            m_recent->addPlayedSong(m_queue->model()->item(i));
            m_chart->addPlayCount(m_queue->model()->item(i));
            if (i == 0) // the oldest chart row is the most played: it goes all the same
                for (int k = 0; k < 5; ++k)
                    m_chart->addPlayCount(m_queue->model()->item(0));
        }
        for (WgtPlaylistBase *page : {static_cast<WgtPlaylistBase *>(m_recent.get()),
                                      static_cast<WgtPlaylistBase *>(m_chart.get())}) {
            QCOMPARE(page->rowCount(), WgtPlaylistHistory::kMaxRows);
            QCOMPARE(g_songInfo(page->model()->item(0))->title, QStringLiteral("t500"));
            QCOMPARE(g_songInfo(page->model()->item(499))->title, QStringLiteral("t1"));
        }
    }

    void chartCountsPlaysStartedOnIt()
    {
        // Row 0 of the chart is s1 and row 1 is s0, one play each.
        g_nPlayingListId = PlayingListId::kPlayQueue;
        fillNet(2);
        m_chart->addPlayCount(m_queue->model()->item(0));
        m_chart->addPlayCount(m_queue->model()->item(1));
        m_queue->playTheListSong(m_queue->model()->index(0, 0), true);
        // A double-click moves playing to the chart, clears the queue's mark and counts one play.
        // A second double-click on the same playing row adds nothing.
        m_chart->tvDoubleClick(m_chart->model()->index(1, 0));
        // The chart took over: the queue's mark is gone.
        QCOMPARE(m_queue->curPlayingRow(), -1);
        QCOMPARE(g_nPlayingListId, PlayingListId::kMostPlayed);
        QCOMPARE(g_songInfo(m_chart->model()->item(1))->count, 2);
        m_chart->tvDoubleClick(m_chart->model()->index(1, 0));
        QCOMPARE(g_songInfo(m_chart->model()->item(1))->count, 2);
        // The engine's stepping does not count.
        spis s;
        // The engine's step to row 0 moves the mark without counting.
        QVERIFY(m_pages.getRealNextSongandSelIt(PlayingListId::kMostPlayed, s));
        QCOMPARE(m_chart->curPlayingRow(), 0);
        QCOMPARE(g_songInfo(m_chart->model()->item(0))->count, 1);
    }

    // The context menu's clear asks no question, empties the recent list and ends its playback.
    void contextClearAsksNothingAndStops()
    {
        g_nPlayingListId = PlayingListId::kPlayQueue;
        fillNet(2);
        m_recent->addPlayedSong(m_queue->model()->item(0));
        m_recent->addPlayedSong(m_queue->model()->item(1));
        m_recent->playTheListSong(m_recent->model()->index(0, 0), true);
        m_recent->clearTheList();
        QCOMPARE(m_recent->rowCount(), 0);
        QCOMPARE(g_nPlayingListId, PlayingListId::kNone);
        QVERIFY(!m_seam->calls.join('\n').contains(QStringLiteral("box:")));
    }

    // Recorded in row order, so the recent list reads s0, 一, then the gone-later row at the
    // bottom. After the file is removed, delErrSong drops only that local row, and the network row
    // stays although it has no file.
    void errorSongsGoNetworkRowsStay()
    {
        g_nPlayingListId = PlayingListId::kPlayQueue;
        const QString gone = m_dir.filePath(QStringLiteral("gone-later.mp3"));
        QVERIFY(QFile::copy(m_good, gone));
        m_queue->addSongstoList({m_good, gone}, false, false, 0);
        fillNet(1);
        for (int row = 0; row < 3; ++row)
            m_recent->addPlayedSong(m_queue->model()->item(row));
        QVERIFY(QFile::remove(gone));
        m_recent->delErrSong();
        QCOMPARE(titles(*m_recent), (QStringList{"s0", "一"}));
    }
};

// KVR_TEST_MAIN builds the test's main function for this class.
KVR_TEST_MAIN(TestQueuePages)
#include "tst_playqueue.moc"
