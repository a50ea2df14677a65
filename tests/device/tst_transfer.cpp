// The transfer page and its copy threads: an import of library songs and of favourite-list songs
// that exist only online (downloaded from the fake service first) ends with every row imported
// and every file byte-identical on the drive; a missing source and a full drive end as failed
// rows and still close the import; download-list rows end whatever becomes of their download
// (its file deleted since it finished, the row removed, the download stopped); cancelling and
// losing the drive stop a copy within a block and leave no file behind; the copy thread's own
// cases (existing destination, empty and missing files, equal names, a stop between files).
// Pictures of the page mid-copy at 1x and 2x.

#include "FavListsFixture.h"
#include "FrameSong.h"
#include "HangBound.h"
#include "KvrTestMain.h"
#include "KvrTry.h"
#include "LibraryPages.h"
#include "MountTable.h"
#include "WindowScreenshots.h"

#include "device/CopyThread.h"
#include "device/DeviceFileCopy.h"
#include "device/EachUsbForm.h"
#include "device/SheBeiForm.h"
#include "device/SheBeiItemModel.h"
#include "device/UsbSelectForm.h"
#include "library/LocalGroupIndex.h"
#include "library/WgtLocalDir.h"
#include "platform/DiskSpaceText.h"
#include "platform/VolumeList.h"
#include "playlists/downloadWgt.h"
#include "playlists/kvrListView.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/downloads/DownloadFileName.h"
#include "services/downloads/DownloadSongInfo.h"
#include "services/downloads/httpDown.h"
#include "services/folders/CDManager.h"
#include "services/net/HttpObject.h"
#include "services/playback/PlaybackRoutes.h"
#include "shell/kvrOwnLoop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr int kImportMs = kHangMs;

// A song's bytes, different for every seed.
QByteArray noise(int size, quint32 seed)
{
    return frameSong(size, seed);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names in a folder, hidden ones included, so a leftover partial file shows.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A small volume only this process sees: a private mount namespace, so nothing is left mounted
// whatever happens to the test. False where the system does not allow it (not root).
bool mountSmallVolume(const QString &folder, const QString &size)
{
    static bool privateNamespace = false;
    if (!privateNamespace) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        privateNamespace = true;
    }
    const QByteArray options = "size=" + size.toLatin1();
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

// A copy's partial file held open from outside: the copy's removal of the name leaves the bytes
// readable here, so the size it had when the copy gave up can be read afterwards. A stop between
// blocks shows as at most one block written after it was asked for, however slow the machine.
class HeldFile
{
public:
    explicit HeldFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~HeldFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const
    {
        struct stat info = {};
        return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? qint64(info.st_size) : -1;
    }
    // No name left: the copy removed it.
    bool unlinked() const
    {
        struct stat info = {};
        return m_fd >= 0 && ::fstat(m_fd, &info) == 0 && info.st_nlink == 0;
    }

private:
    int m_fd;
};

constexpr qint64 kCopyBlock = 1024 * 1024;

// What becomes of a download-list row checked for an import.
enum class Fate
{
    FileGone,                // finished earlier, its file deleted since
    RemovedBeforeStart,      // removed from the download list after it was checked
    StoppedInList,           // still downloading in the list, then stopped there
    RemovedWhileDownloading, // removed from the list while the page downloads it again
};

// What a stick holds that is not the plain folder of songs it looks like.
enum class Hostile
{
    LinkedPartial, // a link to a file of the user's where the copy writes its partial file
    LinkedFolder,  // the songs' folder is a link to a folder off the stick
    FifoPartial,   // a FIFO where the copy writes its partial file
    FifoSource,    // a library song whose file is a FIFO
    FifoTarget,    // a FIFO under a song's name on the stick
};

// How the import ends.
enum class Ending
{
    Closes, // by itself
    Cancel, // "取消导入" at once
    Quit,   // the page is destroyed at once, as the quit's end destroys the window
};

bool isFifo(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

Q_DECLARE_METATYPE(Fate)
Q_DECLARE_METATYPE(Hostile)
Q_DECLARE_METATYPE(Ending)

class TestTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FavListsFixture> m_fav;
    std::unique_ptr<LibraryPages> m_pages;
    std::unique_ptr<CDManager> m_folders;
    QString m_sDrive;
    QString m_sLibrary;
    // The library's songs, by path, with their bytes.
    QMap<QString, QByteArray> m_songs;
    // The online songs: id, title, singer, bytes.
    struct OnlineSong
    {
        QString id;
        QString title;
        QString singer;
        QByteArray bytes;
    };
    QList<OnlineSong> m_online;

    QString folderOfDrive() const { return m_sDrive + QStringLiteral("/澜韵音乐"); }

    std::unique_ptr<SheBeiForm> newPage(const QString &targetFolder)
    {
        auto page = std::make_unique<SheBeiForm>();
        page->resize(980, 560);
        auto *combo = page->findChild<QComboBox *>(QStringLiteral("comboBox"));
        combo->addItem(QStringLiteral("U盘（测试/澜韵音乐）"), targetFolder);
        return page;
    }

    int m_nDownloads = 0;

    // Queues one song in the download list, its file served by the fake service (held back
    // until released when `stalled`). The list's record, and the file's path on the file host.
    QPair<_tag_downloadsonginfo_ *, QString> queueDownload(const QByteArray &bytes, bool stalled = false)
    {
        const int n = ++m_nDownloads;
        const QString path = QStringLiteral("/mp3/dl-%1.mp3").arg(n);
        m_fav->fake.serveFile(FakeHost::Files, path, bytes, "audio/mpeg");
        if (stalled)
            m_fav->fake.setFault(FakeHost::Files, path, FakeFault::stall());
        const int rows = g_pDownloadWgt->getRecordCount();
        g_pDownloadWgt->downTheSong(m_fav->fake.baseUrl(FakeHost::Files) + path,
                                    QStringLiteral("下载歌曲%1").arg(n), QStringLiteral("下载歌手"),
                                    QStringLiteral("专辑"), QStringLiteral("0.20 M"), QStringLiteral("03:00"),
                                    QString::number(8000 + n));
        _tag_downloadsonginfo_ *record =
            g_pDownloadWgt->getRecordCount() == rows + 1 ? g_pDownloadWgt->recordOf(rows) : nullptr;
        return {record, path};
    }

    // Removes one row from the download list as its menu does, once the download page's action
    // lock allows it.
    static bool removeFromDownloads(const _tag_downloadsonginfo_ *record)
    {
        if (!QTest::qWaitFor([] { return !g_pDownloadWgt->isBusy(); }, 5000))
            return false;
        for (int row = 0; row < g_pDownloadWgt->getRecordCount(); ++row) {
            if (g_pDownloadWgt->recordOf(row) == record) {
                g_pDownloadWgt->listView()->selectionModel()->select(g_pDownloadWgt->model()->index(row, 0),
                                                                     QItemSelectionModel::ClearAndSelect);
                const int rows = g_pDownloadWgt->getRecordCount();
                g_pDownloadWgt->delSongfromLocalList();
                return g_pDownloadWgt->getRecordCount() == rows - 1;
            }
        }
        return false;
    }

    // The member's song lists replaced, and the favourites page built again from them.
    bool setMemberLists(const QList<FakeFavourites::List> &lists)
    {
        m_fav->favourites.setLists(QStringLiteral("42"), lists);
        m_fav->logIn(QStringLiteral("42"));
        return m_fav->waitForBuild();
    }

    static int middleRowOf(SheBeiForm &page, const void *record)
    {
        for (int row = 0; row < page.rightModel()->rowCount(); ++row) {
            if (page.rightModel()->item(row)->data(Qt::UserRole + 1).toULongLong() == quintptr(record))
                return row;
        }
        return -1;
    }

    // The titles of the songs the middle rows show, sorted.
    static QStringList middleTitles(SheBeiForm &page)
    {
        QStringList titles;
        for (int row = 0; row < page.rightModel()->rowCount(); ++row) {
            const QStandardItem *item = page.rightModel()->item(row);
            const quintptr address = quintptr(item->data(Qt::UserRole + 1).toULongLong());
            if (item->whatsThis() == QStringLiteral("下载"))
                titles << reinterpret_cast<const _tag_downloadsonginfo_ *>(address)->title;
            else if (item->whatsThis() == QStringLiteral("目录"))
                titles << reinterpret_cast<const _tag_localsonginfo_ *>(address)->title;
            else
                titles << reinterpret_cast<const _tag_favsonginfo_ *>(address)->mname;
        }
        titles.sort();
        return titles;
    }

    int leftRowOf(SheBeiForm &page, const QString &tag, const QString &name = QString()) const
    {
        for (int row = 0; row < page.leftModel()->rowCount(); ++row) {
            const QStandardItem *item = page.leftModel()->item(row);
            if (item->whatsThis() == tag && (name.isEmpty() || item->text() == name))
                return row;
        }
        return -1;
    }

    void showSource(SheBeiForm &page, const QString &tag, const QString &name = QString())
    {
        const int row = leftRowOf(page, tag, name);
        QVERIFY2(row >= 0, qPrintable(tag + name));
        page.on_listView_clicked(page.leftModel()->index(row, 0));
    }

    static bool importClosed(SheBeiForm &page)
    {
        return !page.isCopying() &&
               page.findChild<QToolButton *>(QStringLiteral("SheBeiForm_toolButton"))->isChecked();
    }

    // Adds library songs in a folder of their own; returns the folder.
    QString addLibraryFolder(const QString &name, const QList<QPair<QString, QByteArray>> &songs)
    {
        const QString folder = m_dir.filePath(QStringLiteral("library/") + name);
        QDir().mkpath(folder);
        QList<_tag_localsonginfo_ *> batch;
        for (const auto &[title, bytes] : songs) {
            const QString path = folder + QLatin1Char('/') + title + QStringLiteral(".mp3");
            writeFile(path, bytes);
            m_songs.insert(path, bytes);
            batch << g_newSong(path, title, QStringLiteral("歌手"), QStringLiteral("专辑"));
        }
        m_pages->handOver(batch);
        return folder;
    }

    // A partition on a USB disk of the fake sysfs tree; its device node.
    QString usbPartition(const QString &disk) const
    {
        const QString sys = m_dir.filePath(QStringLiteral("sys"));
        const QString device = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/"
                                              "target6:0:0/6:0:0:0/block/") +
                               disk + QLatin1Char('/') + disk + QLatin1Char('1');
        QDir().mkpath(sys + QLatin1Char('/') + device);
        QDir().mkpath(sys + QStringLiteral("/class/block"));
        QFile::link(QStringLiteral("../../") + device, sys + QStringLiteral("/class/block/") + disk + u'1');
        return QStringLiteral("/dev/") + disk + QLatin1Char('1');
    }

    // Points the volume list at a mount table of these (device, mount point) lines, replaced
    // atomically as the kernel's table never shows half a line.
    bool writeMounts(const QString &table, const QList<QPair<QString, QString>> &mounts) const
    {
        QByteArray lines;
        for (const auto &[device, root] : mounts)
            lines += QFile::encodeName(device) + ' ' + QFile::encodeName(root) + " vfat rw 0 0\n";
        qputenv("KVR_MOUNTS_FILE", QFile::encodeName(table));
        qputenv("KVR_SYSFS_ROOT", QFile::encodeName(m_dir.filePath(QStringLiteral("sys"))));
        return g_replaceMountTable(table, lines);
    }

    // The chooser and the pages it opens, as the device section holds them, fed from the table.
    struct DeviceStack
    {
        std::unique_ptr<QStackedWidget> stack = std::make_unique<QStackedWidget>();
        UsbSelectForm *chooser = new UsbSelectForm;
        DeviceStack()
        {
            chooser->setDriveSource([] {
                QList<UsbDrive> drives;
                for (const MountedVolume &volume : g_mountedVolumes()) {
                    if (volume.usb)
                        drives.append(
                            {volume.rootPath, g_diskSpaceText(volume.bytesTotal, volume.bytesFree)});
                }
                return drives;
            });
            stack->addWidget(chooser);
            chooser->shuaXinUsbSheBei();
        }
        SheBeiForm *open(int tile)
        {
            chooser->usbListFrom().at(tile)->on_toolButton_clicked();
            return qobject_cast<SheBeiForm *>(stack->widget(1));
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        WindowScreenshots::dressApplication();
        g_sLogDir = m_dir.path();
        g_sAppDir = m_dir.path();
        g_sDataDir = m_dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(g_sDataDir));
        m_sDrive = m_dir.filePath(QStringLiteral("drive"));
        QVERIFY(QDir().mkpath(m_sDrive));

        m_fav = std::make_unique<FavListsFixture>();
        QVERIFY(m_fav->start());
        m_folders = std::make_unique<CDManager>();
        CD_MANAGER = m_folders.get();
        m_folders->m_sDownDir = m_dir.filePath(QStringLiteral("down"));
        QVERIFY(QDir().mkpath(m_folders->m_sDownDir));

        // Song files come straight from the file host, without the song-file host's pre-request.
        httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));
        g_bMainUrlOk = true;
        g_presenceState().m_slPlayableStates = {QStringLiteral("1"), QStringLiteral("2"),
                                                QStringLiteral("3")};
        g_installPlaybackRoutes(m_fav->client.get());

        // A favourite list of three songs that exist only online.
        FakeFavourites::List list;
        list.id = QStringLiteral("u42");
        list.title = QStringLiteral("我喜欢的歌曲");
        for (int i = 0; i < 3; ++i) {
            OnlineSong song{QString::number(7001 + i), QStringLiteral("在线歌曲%1").arg(i),
                            QStringLiteral("网络歌手"), noise(200000 + i * 4099, 900 + i)};
            m_online << song;
            const QString file = QStringLiteral("/mp3/transfer-%1.mp3").arg(song.id);
            m_fav->fake.serveFile(FakeHost::Files, file, song.bytes, "audio/mpeg");
            const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><song><wma><![CDATA[${files}" +
                                   file.toUtf8() +
                                   "]]></wma><playstate>2</playstate><mp3time>200</mp3time>"
                                   "<geshou><![CDATA[网络歌手]]></geshou><zjname><![CDATA[专辑]]>"
                                   "</zjname></song>";
            m_fav->fake.setAnswer(FakeHost::Site, QStringLiteral("/html/pxml/1/%1.xml").arg(song.id),
                                  FakeAnswer::xml(xml));
            FakeFavourites::Song entry;
            entry.mid = song.id;
            entry.mname = song.title;
            entry.gsname = song.singer;
            entry.seconds = 200;
            entry.bytes = song.bytes.size();
            list.songs << entry;
        }
        m_fav->favourites.setLists(QStringLiteral("42"), {list});
        m_fav->logIn(QStringLiteral("42"));
        QVERIFY(m_fav->waitForBuild());
        QCOMPARE(m_fav->page->groups().size(), 1);

        // From here on the library pages' seam: songs are handed over through it.
        m_pages = std::make_unique<LibraryPages>();

        // Ten library songs in one folder.
        QList<QPair<QString, QByteArray>> songs;
        for (int i = 0; i < 10; ++i)
            songs << qMakePair(QStringLiteral("本地歌曲%1").arg(i), noise(150000 + i * 7919, 100 + i));
        m_sLibrary = addLibraryFolder(QStringLiteral("十首"), songs);
    }

    void cleanupTestCase()
    {
        DeviceFileCopy::setWriteLimit(-1);
        DeviceFileCopy::setBlockPause(0);
        m_folders.reset();
        m_pages.reset();
        m_fav.reset();
    }

    void init()
    {
        DeviceFileCopy::setWriteLimit(-1);
        DeviceFileCopy::setBlockPause(0);
        SheBeiForm::messageBox() = [](SheBeiForm *, QWidget *, const QString &, const QString &, int) {
            return 1;
        };
    }

    // The sources and the row handling before any copy.
    void sourcesChecksAndDrops()
    {
        auto page = newPage(folderOfDrive());
        // "全部" first with every source's songs counted, then the downloads, the folder and the list.
        QCOMPARE(page->leftModel()->item(0)->whatsThis(), QStringLiteral("全部"));
        QCOMPARE(page->leftModel()->item(0)->data(Qt::UserRole + 1).toInt(), 10 + 3);
        QCOMPARE(page->leftModel()->item(1)->whatsThis(), QStringLiteral("下载"));
        QVERIFY(leftRowOf(*page, QStringLiteral("目录")) > 1);
        QVERIFY(leftRowOf(*page, QStringLiteral("歌单")) > leftRowOf(*page, QStringLiteral("目录")));

        showSource(*page, QStringLiteral("目录"));
        QCOMPARE(page->rightModel()->rowCount(), 10);
        // The same source again keeps its rows (and their checks).
        page->on_listView_2_clicked(page->rightModel()->index(2, 0));
        showSource(*page, QStringLiteral("目录"));
        QVERIFY(page->rightModel()->item(2)->data(Qt::CheckStateRole).toBool());
        QCOMPARE(page->importButtonText(), QStringLiteral("一键导入（1）"));
        page->on_listView_2_clicked(page->rightModel()->index(2, 0));
        QCOMPARE(page->importButtonText(), QStringLiteral("一键导入"));

        // Nothing checked: the start remembers the folder and nothing else happens.
        page->on_toolButton_2_clicked();
        QCOMPARE(page->targetDir(), folderOfDrive());
        QVERIFY(!page->isCopying());
        QVERIFY(!page->downloadTimer()->isActive());

        // "全选" follows the rows: ticked while every row is checked, and not for another
        // source's rows, which come unchecked.
        auto *all = page->findChild<QCheckBox *>(QStringLiteral("checkBox"));
        QVERIFY(all);
        all->click();
        QCOMPARE(page->importButtonText(), QStringLiteral("一键导入（10）"));
        page->on_listView_2_clicked(page->rightModel()->index(2, 0));
        QVERIFY(!all->isChecked());
        page->on_listView_2_clicked(page->rightModel()->index(2, 0));
        QVERIFY(all->isChecked());
        showSource(*page, QStringLiteral("歌单"));
        QVERIFY(page->rightModel()->rowCount() > 0);
        QVERIFY(!all->isChecked());
        all->click();
        showSource(*page, QStringLiteral("目录"));
        QVERIFY(!all->isChecked());
        QVERIFY(!page->rightModel()->item(2)->data(Qt::CheckStateRole).toBool());

        // A drop that is not a row drag starts nothing, even with rows checked.
        page->on_checkBox_clicked(true);
        QCOMPARE(page->importButtonText(), QStringLiteral("一键导入（10）"));
        QMimeData other;
        other.setText(QStringLiteral("something else"));
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page->devicePanel(), &drop);
        QVERIFY(!page->isCopying());

        // Logged out, the favourite lists are no source.
        const QString member = g_sMemberId;
        g_sMemberId.clear();
        auto loggedOut = newPage(folderOfDrive());
        g_sMemberId = member;
        QCOMPARE(leftRowOf(*loggedOut, QStringLiteral("歌单")), -1);
        QCOMPARE(loggedOut->leftModel()->item(0)->data(Qt::UserRole + 1).toInt(), 10);
    }

    // Ten library songs and three online-only list songs: each row ends imported and each file
    // arrives whole. The pictures show the page while the online songs are still coming.
    void importsLibraryAndOnlineSongs()
    {
        const QString target = folderOfDrive() + QStringLiteral("/全部");
        auto page = newPage(target);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get(), kHangMs));
        showSource(*page, QStringLiteral("全部"));
        QCOMPARE(page->rightModel()->rowCount(), 13);
        page->on_checkBox_clicked(true);

        // The online songs wait until the picture is taken.
        m_fav->fake.setFault(FakeHost::Files, QStringLiteral("/mp3/transfer-*"), FakeFault::stall());
        page->on_toolButton_2_clicked();
        QVERIFY(page->isCopying());
        KVR_TRY_COMPARE_WITH_TIMEOUT(page->doneCount(), 10, kImportMs);
        // The picture after the page's next refresh of the waiting downloads.
        QSignalSpy refreshed(page->downloadTimer(), &QTimer::timeout);
        QVERIFY(refreshed.wait(kHangMs));
        const QString copying = page->findChild<QLabel *>(QStringLiteral("label_6"))->text();
        QCOMPARE(copying, QStringLiteral("正在导入第10/13首歌曲："));
        QVERIFY(page->stateText(12).startsWith(QStringLiteral("已下载")));
        page->grab().save(WindowScreenshots::outputDir() + QStringLiteral("/transfer-copying.png"));

        m_fav->fake.clearFaults();
        m_fav->fake.releaseStalls();
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
        QCOMPARE(page->doneCount(), 13);
        QCOMPARE(page->failedCount(), 0);
        // The recently imported view lists all thirteen.
        QCOMPARE(page->rightModel()->rowCount(), 13);
        for (int row = 0; row < 13; ++row)
            QCOMPARE(page->stateText(row), QStringLiteral("导入成功"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
                 QStringLiteral("导歌完成，已导入13首\n歌曲"));
        page->grab().save(WindowScreenshots::outputDir() + QStringLiteral("/transfer-done.png"));

        for (auto it = m_songs.cbegin(); it != m_songs.cend(); ++it) {
            if (it.key().startsWith(m_sLibrary))
                QCOMPARE(readFile(target + QLatin1Char('/') + QFileInfo(it.key()).fileName()), it.value());
        }
        for (const OnlineSong &song : std::as_const(m_online))
            QCOMPARE(readFile(target + QLatin1Char('/') + song.singer + QStringLiteral(" - ") + song.title +
                              QStringLiteral(".mp3")),
                     song.bytes);
        QCOMPARE(namesIn(target).size(), 13);
    }

    // A song that two favourite lists hold and that is not on disk yet, imported while the
    // download list may be fetching the same file: every request for the file goes through its
    // one download, so the download folder and the drive each get the song once, byte for byte;
    // every row of it ends imported, and the import counts files, not rows.
    void aSongInTwoRowsIsOneFile_data()
    {
        QTest::addColumn<bool>("allSongs");       // "全部" and "全选", else the second list's row alone
        QTest::addColumn<bool>("inDownloadList"); // the download list is half way through the file
        QTest::newRow("two lists, all songs") << true << false;
        QTest::newRow("download list and a list at once") << false << true;
        QTest::newRow("download list and two lists, all songs") << true << true;
    }
    void aSongInTwoRowsIsOneFile()
    {
        QFETCH(bool, allSongs);
        QFETCH(bool, inDownloadList);
        static int songs = 0;
        const QString id = QString::number(7300 + ++songs);
        const QString title = QStringLiteral("小雨%1").arg(songs);
        const QString singer = QStringLiteral("林晓雨");
        const QByteArray bytes = noise(300000, 3000 + songs);
        const QString path = QStringLiteral("/mp3/twice-%1.mp3").arg(id);
        m_fav->fake.serveFile(FakeHost::Files, path, bytes, "audio/mpeg");
        m_fav->fake.setAnswer(
            FakeHost::Site, QStringLiteral("/html/pxml/1/%1.xml").arg(id),
            FakeAnswer::xml("<?xml version=\"1.0\" encoding=\"utf-8\"?><song><wma><![CDATA[${files}" +
                            path.toUtf8() + "]]></wma><playstate>2</playstate><mp3time>28</mp3time></song>"));

        // The member's list gains the song, and a second list holds it too.
        const QList<FakeFavourites::List> before = m_fav->favourites.lists(QStringLiteral("42"));
        QVERIFY(!before.isEmpty());
        FakeFavourites::Song entry;
        entry.mid = id;
        entry.mname = title;
        entry.gsname = singer;
        entry.seconds = 28;
        entry.bytes = bytes.size();
        QList<FakeFavourites::List> lists = before;
        lists.first().songs << entry;
        FakeFavourites::List journey;
        journey.id = QStringLiteral("u43");
        journey.title = QStringLiteral("旅途");
        journey.songs << entry;
        lists << journey;
        const auto restore = qScopeGuard([&] {
            m_fav->fake.clearFaults();
            m_fav->fake.releaseStalls();
            QVERIFY(setMemberLists(before));
        });
        QVERIFY(setMemberLists(lists));
        QList<const _tag_favsonginfo_ *> favRows;
        for (const _tag_favgroupinfo_ *group : m_fav->page->groups()) {
            for (const _tag_favsonginfo_ *song : group->songs) {
                if (song->mid == id)
                    favRows << song;
            }
        }
        QCOMPARE(favRows.size(), 2);

        const QString downloaded = g_downloadedFilePath(m_folders->m_sDownDir, title, singer);
        const QString name = QFileInfo(downloaded).fileName();
        QVERIFY(!QFileInfo::exists(downloaded));
        _tag_downloadsonginfo_ *listed = nullptr;
        if (inDownloadList) {
            // The list's transfer holds after a third of the song, so the import asks while the
            // file is being written.
            m_fav->fake.setFault(FakeHost::Files, path, FakeFault::stallAfter(100000));
            const int rows = g_pDownloadWgt->getRecordCount();
            g_pDownloadWgt->downTheSong(m_fav->fake.baseUrl(FakeHost::Files) + path, title, singer,
                                        QStringLiteral("专辑"), QStringLiteral("0.29 M"),
                                        QStringLiteral("00:28"), id);
            QCOMPARE(g_pDownloadWgt->getRecordCount(), rows + 1);
            listed = g_pDownloadWgt->recordOf(rows);
            QCOMPARE(listed->filepathname, downloaded);
            const QString partial = QFileInfo(downloaded).path() + QLatin1Char('/') +
                                    QFileInfo(downloaded).completeBaseName() + QStringLiteral(".vyd");
            KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, kImportMs);
        }

        const QString target = folderOfDrive() + QStringLiteral("/两行%1").arg(songs);
        auto page = newPage(target);
        QList<const void *> songRows(favRows.cbegin(), favRows.cend());
        if (allSongs) {
            showSource(*page, QStringLiteral("全部"));
            page->on_checkBox_clicked(true);
            if (listed)
                songRows << listed;
        } else {
            showSource(*page, QStringLiteral("歌单"), journey.title);
            songRows = {favRows.last()};
            const int row = middleRowOf(*page, favRows.last());
            QVERIFY(row >= 0);
            page->on_listView_2_clicked(page->rightModel()->index(row, 0));
        }
        for (const void *record : std::as_const(songRows))
            QVERIFY(middleRowOf(*page, record) >= 0);
        page->on_toolButton_2_clicked();
        if (inDownloadList) {
            // Released once every row of the song has asked for the file: a page download has its
            // address (what it does with it happens at once), or none was started.
            const auto asked = [&page] {
                for (const httpDown *down : page->findChildren<httpDown *>()) {
                    if (!down->m_pRecord || down->m_pRecord->url.isEmpty())
                        return false;
                }
                return true;
            };
            KVR_TRY_VERIFY_WITH_TIMEOUT(asked(), kImportMs);
            m_fav->fake.clearFaults();
            m_fav->fake.releaseStalls();
        }
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);

        // The sizes first: a song written twice into one file shows there plainly.
        QCOMPARE(QFileInfo(downloaded).size(), qint64(bytes.size()));
        QCOMPARE(QFileInfo(target + QLatin1Char('/') + name).size(), qint64(bytes.size()));
        QCOMPARE(readFile(downloaded), bytes);
        QCOMPARE(readFile(target + QLatin1Char('/') + name), bytes);
        const QStringList downFolder = namesIn(m_folders->m_sDownDir);
        QCOMPARE(downFolder.filter(QFileInfo(downloaded).completeBaseName()), QStringList{name});
        QCOMPARE(page->failedCount(), 0);
        QCOMPARE(page->doneCount(), page->totalCount());
        QCOMPARE(namesIn(target).size(), page->totalCount());
        if (!allSongs)
            QCOMPARE(page->totalCount(), 1);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
                 QStringLiteral("导歌完成，已导入%1首\n歌曲").arg(page->totalCount()));
        // Back on the source: every row of the song says it is on the drive.
        page->on_closeBtn_clicked();
        if (allSongs)
            showSource(*page, QStringLiteral("全部"));
        else
            showSource(*page, QStringLiteral("歌单"), journey.title);
        for (const void *record : std::as_const(songRows))
            QCOMPARE(page->stateText(middleRowOf(*page, record)), QStringLiteral("导入成功"));
        if (listed) {
            KVR_TRY_VERIFY_WITH_TIMEOUT(listed->fin, kImportMs);
            QCOMPARE(listed->downloaded, qint64(bytes.size()));
        }
    }

    // A finished download is a song of the library too (its folder's group): "全部" counts and
    // lists its file once, and the import copies and reports it once.
    void aDownloadedSongCountsOnce()
    {
        const QByteArray bytes = noise(40000, 77);
        _tag_downloadsonginfo_ *download = queueDownload(bytes).first;
        QVERIFY(download);
        KVR_TRY_VERIFY_WITH_TIMEOUT(download->fin && download->pLocalSong, kImportMs);
        const QString file = download->filepathname;
        QCOMPARE(download->pLocalSong->filepathname, file);

        // The files the middle rows stand for; list songs have theirs only once downloaded.
        const auto rowFiles = [](SheBeiForm &page) {
            QStringList files;
            for (int row = 0; row < page.rightModel()->rowCount(); ++row) {
                const QStandardItem *item = page.rightModel()->item(row);
                const quintptr address = quintptr(item->data(Qt::UserRole + 1).toULongLong());
                if (item->whatsThis() == QStringLiteral("下载"))
                    files << reinterpret_cast<const _tag_downloadsonginfo_ *>(address)->filepathname;
                else if (item->whatsThis() == QStringLiteral("目录"))
                    files << reinterpret_cast<const _tag_localsonginfo_ *>(address)->filepathname;
            }
            return files;
        };

        const QString target = folderOfDrive() + QStringLiteral("/一次");
        auto page = newPage(target);
        showSource(*page, QStringLiteral("全部"));
        QStringList files = rowFiles(*page);
        QCOMPARE(files.count(file), 1);
        QCOMPARE(QSet<QString>(files.cbegin(), files.cend()).size(), files.size());
        const int rows = page->rightModel()->rowCount();
        QCOMPARE(page->leftModel()->item(0)->data(Qt::UserRole + 1).toInt(), rows);
        // Its own sources still list it: the downloads and its folder.
        showSource(*page, QStringLiteral("下载"));
        QCOMPARE(rowFiles(*page).count(file), 1);
        showSource(*page, QStringLiteral("全部"));

        page->on_checkBox_clicked(true);
        page->on_toolButton_2_clicked();
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
        QCOMPARE(page->failedCount(), 0);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
                 QStringLiteral("导歌完成，已导入%1首\n歌曲").arg(rows));
        QCOMPARE(namesIn(target).size(), rows);
        QCOMPARE(readFile(target + QLatin1Char('/') + QFileInfo(file).fileName()), bytes);
        // The recently imported view lists the file once.
        files = rowFiles(*page);
        QCOMPARE(files.count(file), 1);
        QCOMPARE(QSet<QString>(files.cbegin(), files.cend()).size(), files.size());
    }

    // "导入成功" is the drive's word: a song whose file has left the drive (deleted there, or
    // another drive chosen) is shown as imported no more, nor listed or counted among the recently
    // imported; and the sources' counts follow the lists while the page lives.
    void importedMarksFollowTheDrive()
    {
        const QString folder =
            addLibraryFolder(QStringLiteral("标记"), {{QStringLiteral("留下"), noise(30000, 21)},
                                                      {QStringLiteral("删掉"), noise(30000, 22)}});
        const QString target = folderOfDrive() + QStringLiteral("/标记");
        QVERIFY(QDir().mkpath(folderOfDrive()));
        auto page = newPage(target);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get(), kHangMs));
        const auto stateOfSong = [&page](const QString &title) {
            for (int row = 0; row < page->rightModel()->rowCount(); ++row) {
                const auto *song = reinterpret_cast<const _tag_localsonginfo_ *>(
                    quintptr(page->rightModel()->item(row)->data(Qt::UserRole + 1).toULongLong()));
                if (song->title == title)
                    return page->stateText(row);
            }
            return QStringLiteral("<no row>");
        };
        showSource(*page, QStringLiteral("目录"), folder);
        QCOMPARE(page->rightModel()->rowCount(), 2);
        page->on_checkBox_clicked(true);
        page->on_toolButton_2_clicked();
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
        QCOMPARE(page->failedCount(), 0);
        page->on_closeBtn_clicked();
        showSource(*page, QStringLiteral("目录"), folder);
        QCOMPARE(stateOfSong(QStringLiteral("删掉")), QStringLiteral("导入成功"));

        // Meanwhile the song leaves the drive, and the download list gains a song.
        QVERIFY(QFile::remove(target + QStringLiteral("/删掉.mp3")));
        const int downloads = page->leftModel()->item(1)->data(Qt::UserRole + 1).toInt();
        const int all = page->leftModel()->item(0)->data(Qt::UserRole + 1).toInt();
        _tag_downloadsonginfo_ added;
        added.sId = QStringLiteral("8990");
        added.title = QStringLiteral("新下载");
        added.artist = QStringLiteral("歌手");
        added.filepathname = m_folders->m_sDownDir + QStringLiteral("/歌手 - 新下载.mp3");
        g_pDownloadWgt->addLocalSongRecord(added);
        const auto removeAdded = qScopeGuard([] {
            for (int row = 0; row < g_pDownloadWgt->getRecordCount(); ++row) {
                if (g_pDownloadWgt->recordOf(row)->sId == QStringLiteral("8990"))
                    QVERIFY(removeFromDownloads(g_pDownloadWgt->recordOf(row)));
            }
        });

        // The page seen again tells both.
        page->hide();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get(), kHangMs));
        QCOMPARE(page->leftModel()->item(1)->data(Qt::UserRole + 1).toInt(), downloads + 1);
        QCOMPARE(page->leftModel()->item(0)->data(Qt::UserRole + 1).toInt(), all + 1);
        QCOMPARE(stateOfSong(QStringLiteral("删掉")), QString());
        QCOMPARE(stateOfSong(QStringLiteral("留下")), QStringLiteral("导入成功"));
        // The recently imported songs are those on the drive.
        page->findChild<QToolButton *>(QStringLiteral("SheBeiForm_toolButton"))->click();
        QCOMPARE(page->rightModel()->rowCount(), 1);
        QCOMPARE(stateOfSong(QStringLiteral("留下")), QStringLiteral("导入成功"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
                 QStringLiteral("导歌完成，已导入1首\n歌曲"));
        page->on_closeBtn_clicked();

        // Another drive holds neither.
        auto *combo = page->findChild<QComboBox *>(QStringLiteral("comboBox"));
        combo->addItem(QStringLiteral("U盘（另一个/澜韵音乐）"), m_dir.filePath(QStringLiteral("other")));
        combo->setCurrentIndex(combo->count() - 1);
        showSource(*page, QStringLiteral("目录"), folder);
        QCOMPARE(stateOfSong(QStringLiteral("留下")), QString());
    }

    // The device section makes its pages anew and aims them at other sticks; through all of it a
    // page tells "导入成功" for every song whose file the chosen stick holds, and for no other:
    // the same stick scanned again, a second stick plugged and pulled, the drive list switched to
    // the other stick (which holds one song, put there by hand) and back, a file deleted there.
    void importedMarksFollowTheSticksFiles()
    {
        const QString library =
            addLibraryFolder(QStringLiteral("印记"), {{QStringLiteral("印记一"), noise(20000, 51)},
                                                      {QStringLiteral("印记二"), noise(20000, 52)},
                                                      {QStringLiteral("印记三"), noise(20000, 53)}});
        _tag_downloadsonginfo_ *download = queueDownload(noise(30000, 54)).first;
        QVERIFY(download);
        KVR_TRY_VERIFY_WITH_TIMEOUT(download->fin && !g_pDownloadWgt->isBusy(), kImportMs);
        const QString title = download->title;

        const QString first = m_dir.filePath(QStringLiteral("markA"));
        const QString second = m_dir.filePath(QStringLiteral("markB"));
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second + QStringLiteral("/澜韵音乐")));
        QVERIFY(QFile::copy(library + QStringLiteral("/印记一.mp3"),
                            second + QStringLiteral("/澜韵音乐/印记一.mp3")));
        const QString table = m_dir.filePath(QStringLiteral("mounts-marks"));
        const QString firstDevice = usbPartition(QStringLiteral("sdj"));
        const QString secondDevice = usbPartition(QStringLiteral("sdk"));
        QVERIFY(writeMounts(table, {{firstDevice, first}}));
        const auto environment = qScopeGuard([] {
            qunsetenv("KVR_MOUNTS_FILE");
            qunsetenv("KVR_SYSFS_ROOT");
        });

        DeviceStack devices;
        devices.stack->resize(980, 560);
        devices.stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(devices.stack.get(), kHangMs));
        const auto page = [&devices] { return qobject_cast<SheBeiForm *>(devices.stack->widget(1)); };
        // A click on the first stick's tile, as the user opens a page.
        const auto openFirst = [&devices, &first, &page] {
            const QPointer<QWidget> before = devices.stack->widget(1);
            for (EachUsbForm *tile : devices.chooser->usbListFrom()) {
                if (tile->rootPath() == first)
                    QTest::mouseClick(tile->button(), Qt::LeftButton);
            }
            return page() && page() != before.data();
        };
        // A drive change as the window takes it: the page goes (no copy runs) and the chooser,
        // shown again, follows the table.
        const auto scan = [&](const QList<QPair<QString, QString>> &mounts) {
            const bool written = writeMounts(table, mounts);
            while (devices.stack->count() > 1) {
                QWidget *gone = devices.stack->widget(1);
                devices.stack->removeWidget(gone);
                kvrRetireWidget(gone);
            }
            devices.chooser->shuaXinUsbSheBei();
            return written;
        };
        // What the page tells, as the user reads it: the download's row, then the header and the
        // songs of "最近导入" (whose button needs rows shown first).
        const auto told = [&](SheBeiForm &shown) {
            showSource(shown, QStringLiteral("下载"));
            const int row = middleRowOf(shown, download);
            QString text =
                (row < 0 ? QStringLiteral("<no row>") : shown.stateText(row)) + QStringLiteral(" | ");
            QTest::mouseClick(shown.findChild<QToolButton *>(QStringLiteral("SheBeiForm_toolButton")),
                              Qt::LeftButton);
            text += shown.findChild<QLabel *>(QStringLiteral("label_14"))->text().section(u'\n', 0, 0) +
                    QLatin1Char(' ') + middleTitles(shown).join(u',');
            QTest::mouseClick(shown.findChild<QToolButton *>(QStringLiteral("closeBtn")), Qt::LeftButton);
            return text;
        };
        // "导歌完成" only on the page whose import ran, while its stick is chosen.
        const QString all =
            QStringLiteral("导入成功 | 已导入4首 ") + title + QStringLiteral(",印记一,印记三,印记二");
        const QString allImported = QStringLiteral("导入成功 | 导歌完成，已导入4首 ") + title +
                                    QStringLiteral(",印记一,印记三,印记二");

        // The three songs and the download go onto the first stick.
        QVERIFY(openFirst());
        QCOMPARE(told(*page()), QStringLiteral("下载完成 | 已导入0首 "));
        showSource(*page(), QStringLiteral("目录"), library);
        page()->on_checkBox_clicked(true);
        QTest::mouseClick(page()->findChild<QToolButton *>(QStringLiteral("toolButton_2")), Qt::LeftButton);
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page()), kImportMs);
        page()->on_closeBtn_clicked();
        showSource(*page(), QStringLiteral("下载"));
        page()->on_listView_2_clicked(page()->rightModel()->index(middleRowOf(*page(), download), 0));
        QTest::mouseClick(page()->findChild<QToolButton *>(QStringLiteral("toolButton_2")), Qt::LeftButton);
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page()), kImportMs);
        QCOMPARE(page()->failedCount(), 0);
        page()->on_closeBtn_clicked();
        QCOMPARE(told(*page()), allImported);

        // The same stick scanned again, and its tile clicked.
        QVERIFY(scan({{firstDevice, first}}));
        QVERIFY(openFirst());
        QCOMPARE(told(*page()), all);

        // A second stick plugged.
        QVERIFY(scan({{firstDevice, first}, {secondDevice, second}}));
        QVERIFY(openFirst());
        QCOMPARE(told(*page()), all);

        // The other stick chosen holds only what was put there; the first one chosen again, all.
        auto *combo = page()->findChild<QComboBox *>(QStringLiteral("comboBox"));
        QCOMPARE(combo->count(), 2);
        combo->setCurrentIndex(combo->findData(second + QStringLiteral("/澜韵音乐")));
        QCOMPARE(told(*page()), QStringLiteral("下载完成 | 已导入1首 印记一"));
        combo->setCurrentIndex(combo->findData(first + QStringLiteral("/澜韵音乐")));
        QCOMPARE(told(*page()), all);

        // The second stick pulled.
        QVERIFY(scan({{firstDevice, first}}));
        QVERIFY(openFirst());
        QCOMPARE(told(*page()), all);

        // A song deleted on the stick while the section is away: seen again, the page no longer
        // counts it, and its row shows what it showed before its import.
        devices.stack->hide();
        QVERIFY(QFile::remove(first + QStringLiteral("/澜韵音乐/印记二.mp3")));
        devices.stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(devices.stack.get(), kHangMs));
        QCOMPARE(told(*page()),
                 QStringLiteral("导入成功 | 已导入3首 ") + title + QStringLiteral(",印记一,印记三"));
        showSource(*page(), QStringLiteral("目录"), library);
        QStringList states;
        for (int row = 0; row < page()->rightModel()->rowCount(); ++row)
            states << page()->stateText(row);
        states.sort();
        QCOMPARE(states, (QStringList{QString(), QStringLiteral("导入成功"), QStringLiteral("导入成功")}));
    }

    // "最近导入" left open lists what the chosen stick holds, and counts it, while the drive list
    // switches to a stick that holds none of the songs and back, and when the page is seen again
    // after a song was deleted on the stick.
    void theRecentViewFollowsTheChosenStick()
    {
        const QString library =
            addLibraryFolder(QStringLiteral("近来"), {{QStringLiteral("近来一"), noise(20000, 61)},
                                                      {QStringLiteral("近来二"), noise(20000, 62)},
                                                      {QStringLiteral("近来三"), noise(20000, 63)}});
        // The first stick holds two of the songs, put there by hand; the second none.
        const QString first = m_dir.filePath(QStringLiteral("recentA"));
        const QString second = m_dir.filePath(QStringLiteral("recentB"));
        QVERIFY(QDir().mkpath(first + QStringLiteral("/澜韵音乐")) &&
                QDir().mkpath(second + QStringLiteral("/澜韵音乐")));
        for (const QString &name : {QStringLiteral("近来一.mp3"), QStringLiteral("近来二.mp3")})
            QVERIFY(
                QFile::copy(library + QLatin1Char('/') + name, first + QStringLiteral("/澜韵音乐/") + name));
        const QString table = m_dir.filePath(QStringLiteral("mounts-recent"));
        QVERIFY(writeMounts(table, {{usbPartition(QStringLiteral("sdr")), first},
                                    {usbPartition(QStringLiteral("sds")), second}}));
        const auto environment = qScopeGuard([] {
            qunsetenv("KVR_MOUNTS_FILE");
            qunsetenv("KVR_SYSFS_ROOT");
        });

        DeviceStack devices;
        devices.stack->resize(980, 560);
        devices.stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(devices.stack.get(), kHangMs));
        for (EachUsbForm *tile : devices.chooser->usbListFrom()) {
            if (tile->rootPath() == first)
                QTest::mouseClick(tile->button(), Qt::LeftButton);
        }
        auto *page = qobject_cast<SheBeiForm *>(devices.stack->widget(1));
        QVERIFY(page);
        auto *combo = page->findChild<QComboBox *>(QStringLiteral("comboBox"));
        auto *recentButton = page->findChild<QToolButton *>(QStringLiteral("SheBeiForm_toolButton"));
        // What the open view tells: its header's count, then its songs with their states.
        const auto told = [page] {
            QStringList songs;
            for (int row = 0; row < page->rightModel()->rowCount(); ++row) {
                const QStandardItem *item = page->rightModel()->item(row);
                QString name = item->whatsThis();
                if (name == QStringLiteral("目录"))
                    name = reinterpret_cast<const _tag_localsonginfo_ *>(
                               quintptr(item->data(Qt::UserRole + 1).toULongLong()))
                               ->title;
                songs << name + QLatin1Char(' ') + page->stateText(row);
            }
            songs.sort();
            return page->findChild<QLabel *>(QStringLiteral("label_14"))->text().section(u'\n', 0, 0) +
                   QStringLiteral(" | ") + songs.join(u',');
        };
        // No import ran on the page: the songs are counted, no import is said to have finished.
        const QString both = QStringLiteral("已导入2首 | 近来一 导入成功,近来二 导入成功");

        showSource(*page, QStringLiteral("目录"), library);
        QTest::mouseClick(recentButton, Qt::LeftButton);
        QVERIFY(recentButton->isChecked());
        QCOMPARE(told(), both);

        const int onFirst = combo->findData(first + QStringLiteral("/澜韵音乐"));
        const int onSecond = combo->findData(second + QStringLiteral("/澜韵音乐"));
        QVERIFY(onFirst >= 0 && onSecond >= 0);
        combo->setCurrentIndex(onSecond);
        QCOMPARE(told(), QStringLiteral("已导入0首 | "));
        combo->setCurrentIndex(onFirst);
        QCOMPARE(told(), both);

        devices.stack->hide();
        QVERIFY(QFile::remove(first + QStringLiteral("/澜韵音乐/近来二.mp3")));
        devices.stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(devices.stack.get(), kHangMs));
        QCOMPARE(told(), QStringLiteral("已导入1首 | 近来一 导入成功"));
        QVERIFY(recentButton->isChecked());
    }

    // "最近导入" lists and counts each file the stick holds once, however many sources hold a song
    // of its name: a list song in two song lists and among the finished downloads (and so in the
    // library's download folder), two library folders with a song of one name. A finished download,
    // as the download list takes it back at a start, says "下载完成" while the stick lacks its file.
    void theRecentViewCountsEachFileOnce()
    {
        const QString sameName = QStringLiteral("同名歌");
        const QString own = QStringLiteral("甲独有");
        addLibraryFolder(QStringLiteral("同名甲"), {{sameName, noise(20000, 81)}, {own, noise(20000, 82)}});
        addLibraryFolder(QStringLiteral("同名乙"), {{sameName, noise(20000, 83)}});

        const OnlineSong &listSong = m_online.first();
        const QList<FakeFavourites::List> before = m_fav->favourites.lists(QStringLiteral("42"));
        QVERIFY(!before.isEmpty() && !before.first().songs.isEmpty());
        QCOMPARE(before.first().songs.first().mid, listSong.id);
        QList<FakeFavourites::List> lists = before;
        FakeFavourites::List again;
        again.id = QStringLiteral("u44");
        again.title = QStringLiteral("又一单");
        again.songs << before.first().songs.first();
        lists << again;
        const auto restoreLists = qScopeGuard([&] { QVERIFY(setMemberLists(before)); });
        QVERIFY(setMemberLists(lists));

        // Two finished downloads taken back as at a start: the list song, and one the stick lacks.
        const QList<QPair<QString, QString>> downloads{{listSong.title, listSong.singer},
                                                       {QStringLiteral("未上盘"), QStringLiteral("歌手")}};
        QList<QString> ids;
        for (const auto &[title, singer] : downloads) {
            _tag_downloadsonginfo_ saved;
            saved.fin = true;
            saved.sId = QString::number(8950 + ids.size());
            saved.title = title;
            saved.artist = singer;
            saved.filepathname = g_downloadedFilePath(m_folders->m_sDownDir, title, singer);
            if (!QFileInfo::exists(saved.filepathname))
                QVERIFY(writeFile(saved.filepathname, noise(20000, 84 + ids.size())));
            saved.downloaded = QFileInfo(saved.filepathname).size();
            g_pDownloadWgt->addLocalSongRecord(saved);
            ids << saved.sId;
        }
        const auto removeDownloads = qScopeGuard([&ids] {
            for (int row = g_pDownloadWgt->getRecordCount() - 1; row >= 0; --row) {
                if (ids.contains(g_pDownloadWgt->recordOf(row)->sId))
                    QVERIFY(removeFromDownloads(g_pDownloadWgt->recordOf(row)));
            }
        });

        // The stick holds two files: the list song's, and one song of the two folders' name.
        const QString target = m_dir.filePath(QStringLiteral("onceStick/澜韵音乐"));
        QVERIFY(QDir().mkpath(target));
        const QString listFile =
            QFileInfo(g_downloadedFilePath(m_folders->m_sDownDir, listSong.title, listSong.singer))
                .fileName();
        QVERIFY(writeFile(target + QLatin1Char('/') + listFile, listSong.bytes));
        QVERIFY(writeFile(target + QLatin1Char('/') + sameName + QStringLiteral(".mp3"), noise(20000, 81)));

        auto page = newPage(target);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get(), kHangMs));
        showSource(*page, QStringLiteral("下载"));
        QStringList states;
        for (int row = 0; row < page->rightModel()->rowCount(); ++row) {
            const auto *record = reinterpret_cast<const _tag_downloadsonginfo_ *>(
                quintptr(page->rightModel()->item(row)->data(Qt::UserRole + 1).toULongLong()));
            if (ids.contains(record->sId))
                states << record->title + QLatin1Char(' ') + page->stateText(row);
        }
        QCOMPARE(states, (QStringList{listSong.title + QStringLiteral(" 导入成功"),
                                      QStringLiteral("未上盘 下载完成")}));

        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("SheBeiForm_toolButton")),
                          Qt::LeftButton);
        QCOMPARE(middleTitles(*page), (QStringList{sameName, listSong.title}));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
                 QStringLiteral("已导入2首\n歌曲"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_16"))->text(),
                 QStringLiteral("已导入2首歌曲  "));
    }

    // A missing source and a song larger than the drive's room end as failed rows; the import
    // still closes and counts them, and the drive keeps no partial file.
    void failedRowsEndTheImport()
    {
        const QString folder =
            addLibraryFolder(QStringLiteral("失败"), {{QStringLiteral("已删除"), noise(1000, 1)},
                                                      {QStringLiteral("太大"), noise(3 * 1024 * 1024, 2)},
                                                      {QStringLiteral("正常"), noise(50000, 3)}});
        QVERIFY(QFile::remove(folder + QStringLiteral("/已删除.mp3")));

        const QString volume = m_dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(volume));
        const bool mounted = mountSmallVolume(volume, QStringLiteral("1m"));
        if (!mounted)
            DeviceFileCopy::setWriteLimit(1024 * 1024); // the same full drive, simulated
        qInfo() << "full drive:" << (mounted ? "a 1 MiB tmpfs" : "simulated");
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(QFile::encodeName(volume).constData(), MNT_DETACH);
        });
        const QString target = volume + QStringLiteral("/澜韵音乐");

        auto page = newPage(target);
        showSource(*page, QStringLiteral("目录"), folder);
        QCOMPARE(page->rightModel()->rowCount(), 3);
        auto *all = page->findChild<QCheckBox *>(QStringLiteral("checkBox"));
        all->click();
        page->on_toolButton_2_clicked();
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
        QCOMPARE(page->doneCount(), 3);
        QCOMPARE(page->failedCount(), 2);
        // The summary tells this import, though the view lists the songs of earlier ones too.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
                 QStringLiteral("导歌完成，已导入1首\n歌曲，2首失败"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_16"))->text(),
                 QStringLiteral("导歌完成，已导入1首歌曲，2首失败  "));
        // Back on the folder: the rows tell which ended how, and come unchecked, "全选" with them.
        page->on_closeBtn_clicked();
        showSource(*page, QStringLiteral("目录"), folder);
        QVERIFY(!all->isChecked());
        for (int row = 0; row < 3; ++row)
            QVERIFY(!page->rightModel()->item(row)->data(Qt::CheckStateRole).toBool());
        QStringList states;
        for (int row = 0; row < 3; ++row)
            states << page->stateText(row);
        states.sort();
        QCOMPARE(states, (QStringList{QStringLiteral("导入失败"), QStringLiteral("导入失败"),
                                      QStringLiteral("导入成功")}));
        QCOMPARE(namesIn(target), QStringList{QStringLiteral("正常.mp3")});
        QCOMPARE(readFile(target + QStringLiteral("/正常.mp3")),
                 m_songs.value(folder + QStringLiteral("/正常.mp3")));
    }

    // A download-list row checked beside one whose file is on disk: whatever becomes of its
    // download, the import closes with every counted row marked, and the summary counts this
    // import only.
    void downloadRowsEndTheImport_data()
    {
        QTest::addColumn<Fate>("fate");
        QTest::addColumn<QString>("state"); // the row's state at the end; empty: not in the import
        QTest::newRow("finished, file deleted since") << Fate::FileGone << QStringLiteral("导入成功");
        QTest::newRow("removed before the start") << Fate::RemovedBeforeStart << QString();
        QTest::newRow("stopped in the download list") << Fate::StoppedInList << QStringLiteral("导入失败");
        QTest::newRow("removed while downloading")
            << Fate::RemovedWhileDownloading << QStringLiteral("导入失败");
    }
    void downloadRowsEndTheImport()
    {
        QFETCH(Fate, fate);
        QFETCH(QString, state);
        QVERIFY(g_pDownloadWgt);
        const auto released = qScopeGuard([&] {
            m_fav->fake.clearFaults();
            m_fav->fake.releaseStalls();
        });

        const QByteArray companionBytes = noise(30000, 40 + m_nDownloads);
        _tag_downloadsonginfo_ *companion = queueDownload(companionBytes).first;
        QVERIFY(companion);
        const QByteArray bytes = noise(60000, 50 + m_nDownloads);
        const auto [subject, path] = queueDownload(bytes, fate == Fate::StoppedInList);
        QVERIFY(subject);
        KVR_TRY_VERIFY_WITH_TIMEOUT(companion->fin, kImportMs);
        if (fate != Fate::StoppedInList)
            KVR_TRY_VERIFY_WITH_TIMEOUT(subject->fin, kImportMs);
        const QString fileName = QFileInfo(subject->filepathname).fileName();
        if (fate == Fate::FileGone || fate == Fate::RemovedWhileDownloading)
            QVERIFY(QFile::remove(subject->filepathname));
        if (fate == Fate::RemovedWhileDownloading)
            m_fav->fake.setFault(FakeHost::Files, path, FakeFault::stall());

        const QString target = folderOfDrive() + QStringLiteral("/下载%1").arg(m_nDownloads);
        auto page = newPage(target);
        showSource(*page, QStringLiteral("下载"));
        for (const void *record :
             {static_cast<const void *>(companion), static_cast<const void *>(subject)}) {
            const int row = middleRowOf(*page, record);
            QVERIFY(row >= 0);
            page->on_listView_2_clicked(page->rightModel()->index(row, 0));
        }
        if (fate == Fate::RemovedBeforeStart)
            QVERIFY(removeFromDownloads(subject));

        const int requestsBefore = m_fav->fake.requestsTo(FakeHost::Files, path).size();
        page->on_toolButton_2_clicked();
        QCOMPARE(page->totalCount(), state.isEmpty() ? 1 : 2);
        if (fate == Fate::StoppedInList) {
            KVR_TRY_VERIFY(!g_pDownloadWgt->isBusy()); // the download page's action lock
            g_pDownloadWgt->allStopDown();
        } else if (fate == Fate::RemovedWhileDownloading) {
            KVR_TRY_VERIFY(m_fav->fake.requestsTo(FakeHost::Files, path).size() > requestsBefore);
            QVERIFY(removeFromDownloads(subject));
        }

        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
        const int failed = state == QStringLiteral("导入失败") ? 1 : 0;
        QCOMPARE(page->doneCount(), page->totalCount());
        QCOMPARE(page->failedCount(), failed);
        QCOMPARE(companion->progressText, QStringLiteral("导入成功"));
        QString summary = QStringLiteral("导歌完成，已导入%1首\n歌曲").arg(page->totalCount() - failed);
        if (failed)
            summary += QStringLiteral("，1首失败");
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_14"))->text(), summary);

        QStringList onDrive{QFileInfo(companion->filepathname).fileName()};
        QCOMPARE(readFile(target + QLatin1Char('/') + onDrive.first()), companionBytes);
        if (fate == Fate::FileGone) {
            // Fetched again, back in the download folder and on the drive.
            QCOMPARE(subject->progressText, state);
            QVERIFY(subject->fin);
            QCOMPARE(readFile(subject->filepathname), bytes);
            QCOMPARE(readFile(target + QLatin1Char('/') + fileName), bytes);
            onDrive << fileName;
        } else if (fate == Fate::StoppedInList) {
            QCOMPARE(subject->progressText, state);
        }
        onDrive.sort();
        QCOMPARE(namesIn(target), onDrive);
    }

    // Cancelling, and the device section telling the page its drive is gone, stop the copy
    // within a block: the song being copied is neither on the drive nor marked imported.
    void stopsPromptlyWithoutHalfFiles_data()
    {
        QTest::addColumn<bool>("unplug");
        QTest::newRow("cancel") << false;
        QTest::newRow("drive removed") << true;
    }
    void stopsPromptlyWithoutHalfFiles()
    {
        QFETCH(bool, unplug);
        const QString name = unplug ? QStringLiteral("拔出") : QStringLiteral("取消");
        const QString folder = addLibraryFolder(name, {{QStringLiteral("大文件"), noise(40 * 1024 * 1024, 7)},
                                                       {QStringLiteral("下一首"), noise(1000, 8)}});
        const QString target = folderOfDrive() + QLatin1Char('/') + name;
        // 100 ms per 1 MiB block: the first file takes four seconds, so the stop surely comes
        // while it is half done even when this thread is kept waiting.
        DeviceFileCopy::setBlockPause(100);

        auto page = newPage(target);
        QSignalSpy stopped(page.get(), &SheBeiForm::copyingStopped);
        showSource(*page, QStringLiteral("目录"), folder);
        page->on_checkBox_clicked(true);
        page->on_toolButton_2_clicked();
        const QString partial = DeviceFileCopy::partialPath(target + QStringLiteral("/大文件.mp3"));
        KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, kHangMs);
        const HeldFile held(partial);
        QVERIFY2(held.isOpen(), "the first file was copied whole before the stop");

        if (unplug)
            page->driveRemoved();
        else
            page->on_toolButton_3_clicked();
        const qint64 sizeAtStop = held.size();
        KVR_TRY_VERIFY_WITH_TIMEOUT(!page->isCopying(), kHangMs);
        // Within a block: at most the block under way when the stop came was still written.
        QVERIFY(held.unlinked());
        QVERIFY2(held.size() - sizeAtStop <= kCopyBlock,
                 qPrintable(
                     QStringLiteral("%1 bytes at the stop, %2 at the end").arg(sizeAtStop).arg(held.size())));
        QVERIFY(held.size() < 40 * kCopyBlock);
        // The page says so once the thread's end has reached the GUI thread, and only once.
        KVR_TRY_COMPARE(stopped.count(), 1);
        // A second report would follow at once through the queue; a short look for none.
        QTest::qWait(100);
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(namesIn(target), QStringList());
        QCOMPARE(page->doneCount(), 0);
        for (int row = 0; row < 2; ++row)
            QCOMPARE(page->stateText(row), QStringLiteral("等待中"));
        // The page is back to choosing songs.
        QVERIFY(page->findChild<QToolButton *>(QStringLiteral("toolButton_2"))->isVisibleTo(page.get()));
        QVERIFY(!page->downloadTimer()->isActive());
    }

    // A song a web page added to a list keeps the page's names until the next sync. Downloaded
    // for an import, it lands in the download folder under the download list's name for it,
    // whatever "/" or ".." the names hold, and reaches the drive under that name.
    void aRawNamedListSongStaysInTheDownloadFolder()
    {
        const QString id = QStringLiteral("7100");
        const QString title = QStringLiteral("a/b");
        const QString singer = QStringLiteral("../逃出");
        const QByteArray bytes = noise(120000, 77);
        const QString file = QStringLiteral("/mp3/transfer-%1.mp3").arg(id);
        m_fav->fake.serveFile(FakeHost::Files, file, bytes, "audio/mpeg");
        m_fav->fake.setAnswer(
            FakeHost::Site, QStringLiteral("/html/pxml/1/%1.xml").arg(id),
            FakeAnswer::xml("<?xml version=\"1.0\" encoding=\"utf-8\"?><song><wma><![CDATA[${files}" +
                            file.toUtf8() +
                            "]]></wma><playstate>2</playstate><mp3time>200</mp3time></song>"));

        // Saved to the list as a page's favourite link saves the playing song.
        _tag_favgroupinfo_ *list = m_fav->page->groups().first();
        const qsizetype before = list->songs.size();
        g_songRecordEdit = _tag_favsonginfo_();
        g_songRecordEdit.mid = id;
        g_songRecordEdit.mname = title;
        g_songRecordEdit.gsname = singer;
        g_pFavListMenu->actions().at(0)->trigger();
        KVR_TRY_COMPARE_WITH_TIMEOUT(list->songs.size(), before + 1, kImportMs);
        const _tag_favsonginfo_ *song = nullptr;
        for (const _tag_favsonginfo_ *candidate : std::as_const(list->songs))
            song = candidate->mid == id ? candidate : song;
        QVERIFY(song);
        QCOMPARE(song->gsname, singer);

        const QString target = folderOfDrive() + QStringLiteral("/网页");
        auto page = newPage(target);
        showSource(*page, QStringLiteral("歌单"));
        const int row = middleRowOf(*page, song);
        QVERIFY(row >= 0);
        page->on_listView_2_clicked(page->rightModel()->index(row, 0));
        page->on_toolButton_2_clicked();
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
        QCOMPARE(page->failedCount(), 0);
        QCOMPARE(page->doneCount(), 1);

        const QString name = g_downloadFileName(title, singer);
        QCOMPARE(readFile(m_folders->m_sDownDir + QLatin1Char('/') + name), bytes);
        QCOMPARE(namesIn(target), QStringList{name});
        QCOMPARE(readFile(target + QLatin1Char('/') + name), bytes);
        // Nothing where the raw names point, beside the download folder.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("逃出 - a"))));
    }

    // A stick that holds links and FIFOs where the copy writes, reached as the user reaches it: a
    // USB volume of the mount table, its tile in the chooser, the page the tile opens. Nothing
    // off the stick is written, no song whose file is not a regular file counts as imported, and
    // the import ends whether it closes by itself, is cancelled or the page is destroyed.
    void aHostileStickKeepsTheCopyOnIt_data()
    {
        QTest::addColumn<Hostile>("hostile");
        QTest::addColumn<Ending>("ending");
        QTest::newRow("link as partial file") << Hostile::LinkedPartial << Ending::Closes;
        QTest::newRow("linked song folder") << Hostile::LinkedFolder << Ending::Closes;
        QTest::newRow("FIFO as partial file") << Hostile::FifoPartial << Ending::Closes;
        QTest::newRow("FIFO as partial file, cancelled") << Hostile::FifoPartial << Ending::Cancel;
        QTest::newRow("FIFO as partial file, quit") << Hostile::FifoPartial << Ending::Quit;
        QTest::newRow("FIFO as source") << Hostile::FifoSource << Ending::Closes;
        QTest::newRow("FIFO as source, quit") << Hostile::FifoSource << Ending::Quit;
        QTest::newRow("FIFO as target") << Hostile::FifoTarget << Ending::Closes;
    }
    void aHostileStickKeepsTheCopyOnIt()
    {
        QFETCH(Hostile, hostile);
        QFETCH(Ending, ending);
        static int n = 0;
        const QString tag = QString::number(++n);
        const QByteArray hostileBytes = noise(300000, 600 + n);
        const QByteArray plainBytes = noise(200000, 700 + n);
        // The plain song is copied first, so a cancel or a quit after it meets the hostile one.
        const QString library =
            addLibraryFolder(QStringLiteral("恶意") + tag, {{QStringLiteral("1正常"), plainBytes},
                                                            {QStringLiteral("2恶意"), hostileBytes}});

        // The user's own file and folder, off the stick.
        const QString outside = m_dir.filePath(QStringLiteral("outside") + tag);
        QVERIFY(QDir().mkpath(outside));
        const QString userFile = outside + QStringLiteral("/user.txt");
        const QByteArray userBytes("the user's own file");
        QVERIFY(writeFile(userFile, userBytes));

        // The stick: a mount point of the mount table, on a USB disk of the sysfs tree.
        const QString stick = m_dir.filePath(QStringLiteral("stick") + tag);
        QVERIFY(QDir().mkpath(stick));
        QVERIFY(writeMounts(m_dir.filePath(QStringLiteral("mounts") + tag),
                            {{usbPartition(QStringLiteral("sdz")), stick}}));
        const auto environment = qScopeGuard([] {
            qunsetenv("KVR_MOUNTS_FILE");
            qunsetenv("KVR_SYSFS_ROOT");
        });

        const QString target = stick + QStringLiteral("/澜韵音乐");
        const QString hostileTarget = target + QStringLiteral("/2恶意.mp3");
        const QByteArray partial = QFile::encodeName(DeviceFileCopy::partialPath(hostileTarget));
        if (hostile != Hostile::LinkedFolder)
            QVERIFY(QDir().mkpath(target));
        switch (hostile) {
        case Hostile::LinkedPartial:
            QVERIFY(::symlink(QFile::encodeName(userFile).constData(), partial.constData()) == 0);
            break;
        case Hostile::LinkedFolder:
            QVERIFY(QFile::link(outside, target));
            break;
        case Hostile::FifoPartial:
            QVERIFY(::mkfifo(partial.constData(), 0644) == 0);
            break;
        case Hostile::FifoSource: {
            const QByteArray source = QFile::encodeName(library + QStringLiteral("/2恶意.mp3"));
            QVERIFY(::unlink(source.constData()) == 0 && ::mkfifo(source.constData(), 0644) == 0);
            break;
        }
        case Hostile::FifoTarget:
            QVERIFY(::mkfifo(QFile::encodeName(hostileTarget).constData(), 0644) == 0);
            break;
        }

        DeviceStack device;
        QCOMPARE(device.chooser->usbListFrom().size(), 1);
        QPointer<SheBeiForm> page = device.open(0);
        QVERIFY(page);
        QStringList boxes;
        SheBeiForm::messageBox() = [&boxes](SheBeiForm *, QWidget *, const QString &, const QString &text,
                                            int) {
            boxes << text;
            return 1;
        };

        showSource(*page, QStringLiteral("目录"), library);
        QCOMPARE(page->rightModel()->rowCount(), 2);
        page->on_checkBox_clicked(true);
        page->on_toolButton_2_clicked();
        if (hostile == Hostile::LinkedFolder) {
            // Refused before anything is copied, as a folder that cannot be made.
            QVERIFY(!page->isCopying());
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.first().startsWith(QStringLiteral("无法创建")), qPrintable(boxes.first()));
        } else if (ending == Ending::Closes) {
            KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
            QCOMPARE(page->doneCount(), 2);
            QCOMPARE(page->failedCount(), 1);
            QCOMPARE(readFile(target + QStringLiteral("/1正常.mp3")), plainBytes);
            QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
                     QStringLiteral("导歌完成，已导入1首\n歌曲，1首失败"));
        } else if (ending == Ending::Cancel) {
            KVR_TRY_VERIFY_WITH_TIMEOUT(page->doneCount() >= 1, kImportMs);
            page->on_toolButton_3_clicked();
            KVR_TRY_VERIFY_WITH_TIMEOUT(!page->isCopying(), kHangMs);
        } else {
            KVR_TRY_VERIFY_WITH_TIMEOUT(page->doneCount() >= 1, kImportMs);
            // Returns only once the copies have ended.
            device.stack.reset();
            QVERIFY(!page);
        }

        QCOMPARE(readFile(userFile), userBytes);
        QCOMPARE(namesIn(outside), QStringList{QStringLiteral("user.txt")});
        QVERIFY(QDir(outside).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        // No song on the stick but a whole one: the hostile song is not there under its name.
        QFileInfo hostileSong(hostileTarget);
        if (hostile == Hostile::FifoTarget)
            QVERIFY(isFifo(hostileTarget));
        else if (hostile != Hostile::LinkedFolder)
            QVERIFY2(!hostileSong.exists() && !hostileSong.isSymLink(), qPrintable(hostileTarget));
        if (hostile == Hostile::FifoPartial)
            QVERIFY(isFifo(QFile::decodeName(partial)));
        if (hostile == Hostile::LinkedPartial)
            QVERIFY(QFileInfo(QFile::decodeName(partial)).isSymLink());
    }

    // A stick pulled while its page is open: its mount point is then a folder of the disk beneath
    // (where the system allows a real mount here; else only the table shows it gone). Neither an
    // import chosen before the device section noticed, nor the next file of an import under way,
    // is written there, and no song of it counts as imported.
    void aPulledStickIsNeverWrittenThrough_data()
    {
        QTest::addColumn<bool>("duringImport");
        QTest::newRow("pulled before the import") << false;
        QTest::newRow("pulled while the import copies") << true;
    }
    void aPulledStickIsNeverWrittenThrough()
    {
        QFETCH(bool, duringImport);
        static int n = 0;
        const QString tag = QStringLiteral("pulled") + QString::number(++n);
        const QString library = addLibraryFolder(tag, {{QStringLiteral("1大"), noise(8 * 1024 * 1024, 31)},
                                                       {QStringLiteral("2小"), noise(1000, 32)}});
        const QString stick = m_dir.filePath(tag);
        QVERIFY(QDir().mkpath(stick));
        const bool mounted = mountSmallVolume(stick, QStringLiteral("64m"));
        qInfo() << "the stick:" << (mounted ? "a tmpfs" : "a folder");
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(QFile::encodeName(stick).constData(), MNT_DETACH);
        });
        const QString table = m_dir.filePath(QStringLiteral("mounts-") + tag);
        const QString device = usbPartition(QStringLiteral("sdp"));
        QVERIFY(writeMounts(table, {{device, stick}}));
        const auto environment = qScopeGuard([] {
            qunsetenv("KVR_MOUNTS_FILE");
            qunsetenv("KVR_SYSFS_ROOT");
        });
        const auto pull = [&] {
            if (mounted)
                QVERIFY(::umount2(QFile::encodeName(stick).constData(), MNT_DETACH) == 0);
            QVERIFY(writeMounts(table, {}));
        };
        QStringList boxes;
        SheBeiForm::messageBox() = [&boxes](SheBeiForm *, QWidget *, const QString &, const QString &text,
                                            int) {
            boxes << text;
            return 1;
        };

        DeviceStack devices;
        QPointer<SheBeiForm> page = devices.open(0);
        QVERIFY(page);
        showSource(*page, QStringLiteral("目录"), library);
        page->on_checkBox_clicked(true);
        const QString target = stick + QStringLiteral("/澜韵音乐");
        if (duringImport) {
            // 20 ms per block: the first song is half copied when the stick goes.
            DeviceFileCopy::setBlockPause(20);
            page->on_toolButton_2_clicked();
            const QString partial = DeviceFileCopy::partialPath(target + QStringLiteral("/1大.mp3"));
            KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, kHangMs);
            pull();
            DeviceFileCopy::setBlockPause(0);
            KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
            QVERIFY(boxes.isEmpty());
        } else {
            pull();
            page->on_toolButton_2_clicked();
            QVERIFY(!page->isCopying());
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.first().startsWith(QStringLiteral("找不到设备")), qPrintable(boxes.first()));
        }
        // The second song never reached the folder left behind, nor counted as imported.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/2小.mp3")));
        if (mounted)
            QVERIFY2(namesIn(target).isEmpty(), qPrintable(namesIn(target).join(u',')));
        if (duringImport) {
            QCOMPARE(page->doneCount(), 2);
            QVERIFY(page->failedCount() >= 1);
        }
    }

    // A page kept open by a copy to one stick while another is pulled offers the pulled one no
    // longer once the device section has scanned again, and keeps its import going.
    void theDriveListFollowsTheMountTable()
    {
        const QString library =
            addLibraryFolder(QStringLiteral("跟随"), {{QStringLiteral("大"), noise(4 * 1024 * 1024, 41)}});
        const QString first = m_dir.filePath(QStringLiteral("first"));
        const QString second = m_dir.filePath(QStringLiteral("second"));
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
        const QString table = m_dir.filePath(QStringLiteral("mounts-follow"));
        const QString firstDevice = usbPartition(QStringLiteral("sdm"));
        const QString secondDevice = usbPartition(QStringLiteral("sdn"));
        QVERIFY(writeMounts(table, {{firstDevice, first}, {secondDevice, second}}));
        const auto environment = qScopeGuard([] {
            qunsetenv("KVR_MOUNTS_FILE");
            qunsetenv("KVR_SYSFS_ROOT");
        });

        DeviceStack devices;
        QPointer<SheBeiForm> page = devices.open(1);
        QVERIFY(page);
        auto *combo = page->findChild<QComboBox *>(QStringLiteral("comboBox"));
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentData().toString(), second + QStringLiteral("/澜韵音乐"));
        showSource(*page, QStringLiteral("目录"), library);
        page->on_checkBox_clicked(true);
        DeviceFileCopy::setBlockPause(20);
        page->on_toolButton_2_clicked();
        QVERIFY(page->isCopying());

        QVERIFY(writeMounts(table, {{secondDevice, second}}));
        devices.chooser->shuaXinUsbSheBei();
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), QStringLiteral("U盘（second/澜韵音乐）"));
        QCOMPARE(combo->currentData().toString(), second + QStringLiteral("/澜韵音乐"));
        QVERIFY(page->isCopying());
        DeviceFileCopy::setBlockPause(0);
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
        QCOMPARE(page->failedCount(), 0);
        QCOMPARE(readFile(second + QStringLiteral("/澜韵音乐/大.mp3")),
                 m_songs.value(library + QStringLiteral("/大.mp3")));

        // With no stick left the list is empty and tells no free space.
        QVERIFY(writeMounts(table, {}));
        devices.chooser->shuaXinUsbSheBei();
        QCOMPARE(combo->count(), 0);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("label_4"))->text(), QString());
    }

    // A song whose file name takes the 255 bytes a name may have still reaches the drive.
    void aLongestNameIsCopied()
    {
        const QString title = QString(251, QLatin1Char('n'));
        const QString folder = addLibraryFolder(QStringLiteral("长名"), {{title, noise(40000, 11)}});
        const QString target = folderOfDrive() + QStringLiteral("/长名");
        auto page = newPage(target);
        showSource(*page, QStringLiteral("目录"), folder);
        page->on_checkBox_clicked(true);
        page->on_toolButton_2_clicked();
        KVR_TRY_VERIFY_WITH_TIMEOUT(importClosed(*page), kImportMs);
        QCOMPARE(page->failedCount(), 0);
        const QString name = title + QStringLiteral(".mp3");
        QCOMPARE(QFile::encodeName(name).size(), 255);
        QCOMPARE(namesIn(target), QStringList{name});
        QCOMPARE(readFile(target + QLatin1Char('/') + name), m_songs.value(folder + QLatin1Char('/') + name));
    }

    // The copy thread on its own: the reports of a list of entries, by case.
    void copyThreadReportsEveryEntry()
    {
        QTemporaryDir source;
        QTemporaryDir drive;
        const QString present = source.filePath(QStringLiteral("present.mp3"));
        const QString empty = source.filePath(QStringLiteral("empty.mp3"));
        const QString same = source.filePath(QStringLiteral("a/same.mp3"));
        const QString same2 = source.filePath(QStringLiteral("b/same.mp3"));
        QDir().mkpath(source.filePath(QStringLiteral("a")));
        QDir().mkpath(source.filePath(QStringLiteral("b")));
        QVERIFY(writeFile(present, "present"));
        QVERIFY(writeFile(empty, QByteArray()));
        QVERIFY(writeFile(same, "first"));
        QVERIFY(writeFile(same2, "second"));
        QVERIFY(writeFile(drive.filePath(QStringLiteral("already.mp3")), "kept"));
        QVERIFY(writeFile(source.filePath(QStringLiteral("already.mp3")), "not copied"));
        int record = 0;
        const QList<QStringList> entries = {
            g_makeTransferEntry(present, "t0", "s0", "1.0M", 0, "目录", &record),
            // "0.0M" says nothing: a missing file fails, an empty one is copied.
            g_makeTransferEntry(source.filePath(QStringLiteral("gone.mp3")), "t1", "s1", "0.0M", 1, "目录",
                                nullptr),
            g_makeTransferEntry(empty, "t2", "s2", "0.0M", 2, "下载", nullptr),
            g_makeTransferEntry(source.filePath(QStringLiteral("already.mp3")), "t3", "s3", "1.0M", 3, "歌单",
                                nullptr),
            g_makeTransferEntry(same, "t4", "s4", "1.0M", 4, "目录", nullptr),
            g_makeTransferEntry(same2, "t5", "s5", "1.0M", 5, "目录", nullptr),
            QStringList{QStringLiteral("short entry")},
        };
        CopyThread thread(nullptr, entries, drive.path(), drive.path());
        QSignalSpy reports(&thread, &CopyThread::copyFinishSignal);
        thread.start();
        QVERIFY(thread.wait(kHangMs));
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 6);
        const QList<bool> ok = {true, false, true, true, true, true};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(reports.at(i).at(0).toInt(), i);
            QCOMPARE(reports.at(i).at(1).toInt(), i);
            QCOMPARE(reports.at(i).at(2).toString(), QStringLiteral("t%1 - s%1").arg(i));
            QCOMPARE(reports.at(i).at(5).toBool(), ok.at(i));
        }
        // The address comes back pointer-wide.
        QCOMPARE(reports.at(0).at(4).value<quintptr>(), reinterpret_cast<quintptr>(&record));
        QCOMPARE(reports.at(0).at(3).toString(), QStringLiteral("目录"));
        QCOMPARE(readFile(drive.filePath(QStringLiteral("present.mp3"))), QByteArray("present"));
        QVERIFY(QFileInfo(drive.filePath(QStringLiteral("empty.mp3"))).isFile());
        QCOMPARE(readFile(drive.filePath(QStringLiteral("already.mp3"))), QByteArray("kept"));
        QCOMPARE(readFile(drive.filePath(QStringLiteral("same.mp3"))), QByteArray("first"));
        QCOMPARE(namesIn(drive.path()).size(), 4);
    }

    // A stop while the second of five files is copied: that file is left out whole, no third
    // file is reported, nothing partial stays.
    void copyThreadStopsBetweenBlocks()
    {
        QTemporaryDir source;
        QTemporaryDir drive;
        QList<QStringList> entries;
        for (int i = 0; i < 5; ++i) {
            const QString path = source.filePath(QStringLiteral("%1.mp3").arg(i));
            QVERIFY(writeFile(path, noise(i == 1 ? 20 * int(kCopyBlock) : 1000, quint32(i))));
            entries << g_makeTransferEntry(path, "t", "s", "1.0M", i, "目录", nullptr);
        }
        // Two seconds for the second file: the stop comes while it is half done.
        DeviceFileCopy::setBlockPause(100);
        CopyThread thread(nullptr, entries, drive.path(), drive.path());
        QSignalSpy reports(&thread, &CopyThread::copyFinishSignal);
        thread.start();
        const QString partial = DeviceFileCopy::partialPath(drive.filePath(QStringLiteral("1.mp3")));
        KVR_TRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, kHangMs);
        const HeldFile held(partial);
        QVERIFY2(held.isOpen(), "the second file was copied whole before the stop");
        thread.requestStop();
        const qint64 sizeAtStop = held.size();
        QVERIFY(thread.wait(kHangMs));
        // Between blocks: at most the block under way when the stop came was still written.
        QVERIFY(held.unlinked());
        QVERIFY2(held.size() - sizeAtStop <= kCopyBlock,
                 qPrintable(
                     QStringLiteral("%1 bytes at the stop, %2 at the end").arg(sizeAtStop).arg(held.size())));
        QVERIFY(held.size() < 20 * kCopyBlock);
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(namesIn(drive.path()), QStringList{QStringLiteral("0.mp3")});
    }
};

KVR_TEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
