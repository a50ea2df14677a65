// The library's song import over real folders of small real audio files: the walk order, what each
// record holds (tags in UTF-8 and GBK, names that decide the artist, unreadable files), the cache
// folder left out, the quick scan, the progress dialog's two states and its "停止", one import at a
// time, the report when the library drops duplicates, the page closed mid-import, the file and
// folder dialogs, and a GUI thread that never reads a file nor waits for one through a large import.

#include "HangBound.h"
#include "ImportFixtures.h"
#include "KvrTestMain.h"
#include "KvrTry.h"

#include "PlaybackTestSupport.h"

#include "library/LocalListFile.h"
#include "library/LocalSongImporter.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/core/SongFileInfo.h"
#include "services/folders/CDManager.h"
#include "shell/kvrProgressDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kImportMs = kHangMs;

// The library as its pages are: it keeps every song handed over whose path it does not hold yet,
// and frees and removes the others.
class LibrarySeam : public RecordingSeam
{
public:
    QList<_tag_localsonginfo_ *> kept;
    QSet<QString> keptSet;
    int handOvers = 0;

    void refreshLocalWgts() override
    {
        ++handOvers;
        QList<_tag_localsonginfo_ *> taken;
        for (_tag_localsonginfo_ *song : std::as_const(g_listLocalSongs)) {
            if (keptSet.contains(song->filepathname)) {
                delete song;
            } else {
                keptSet.insert(song->filepathname);
                kept << song;
                taken << song;
            }
        }
        g_listLocalSongs = taken;
    }

    // Every song the library shows, by path, as the library page gives them.
    void forwardToLocalAllSong(QHash<QString, _tag_localsonginfo_ *> &table) override
    {
        for (_tag_localsonginfo_ *song : std::as_const(kept)) {
            if (!song->bDeleted)
                table.insert(song->filepathname, song);
        }
    }

    // Runs inside the report's box, as its own event loop would.
    std::function<void()> duringBox;
    int execMessageBox(const QString &title, const QString &text, int buttonType) override
    {
        const int answer = RecordingSeam::execMessageBox(title, text, buttonType);
        if (duringBox)
            duringBox();
        return answer;
    }

    QStringList keptPaths() const
    {
        QStringList paths;
        for (const _tag_localsonginfo_ *song : kept)
            paths << song->filepathname;
        return paths;
    }

    // The songs the library still shows: a removed song's record stays, flagged.
    int purges = 0;
    void updateLocalWgtsCounts() override
    {
        ++purges;
        for (const _tag_localsonginfo_ *song : std::as_const(kept)) {
            if (song->bDeleted)
                keptSet.remove(song->filepathname);
        }
    }
    QStringList shownPaths() const
    {
        QStringList paths;
        for (const _tag_localsonginfo_ *song : kept) {
            if (!song->bDeleted)
                paths << song->filepathname;
        }
        return paths;
    }

    void reset()
    {
        qDeleteAll(kept);
        kept.clear();
        keptSet.clear();
        calls.clear();
        handOvers = 0;
        purges = 0;
        duringBox = nullptr;
    }

    ~LibrarySeam() override { qDeleteAll(kept); }
};

// Holds back the reads of the files it is told about until it is opened.
class ReadGate
{
public:
    explicit ReadGate(QString marker)
        : m_marker(std::move(marker))
    {
    }

    SongFileInfo read(const QString &path)
    {
        if (path.contains(m_marker)) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_opened.wait(lock, [this] { return m_open; });
        }
        return g_readSongFile(path);
    }

    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    const QString m_marker;
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
};

using importfixtures::ScanPlaces;
using importfixtures::under;

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QByteArray syncSafe(quint32 v)
{
    const char bytes[4] = {char((v >> 21) & 0x7f), char((v >> 14) & 0x7f), char((v >> 7) & 0x7f),
                           char(v & 0x7f)};
    return QByteArray(bytes, 4);
}

// An ID3v2.3 text frame marked Latin-1, as the old Chinese tag writers stored GBK text.
QByteArray latin1Frame(const char *id, const QByteArray &text)
{
    const QByteArray payload = QByteArray(1, '\0') + text;
    const quint32 size = quint32(payload.size());
    const char sizeBytes[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return QByteArray(id, 4) + QByteArray(sizeBytes, 4) + QByteArray(2, '\0') + payload;
}

} // namespace

class TestLocalImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    LibrarySeam m_seam;
    std::unique_ptr<CDManager> m_manager;
    QString m_fixtures;
    QString m_tree; // each test's own folder tree

    QString fixture(const QString &name) const { return m_fixtures + QLatin1Char('/') + name; }
    QString tree(const QString &relative) const { return m_tree + QLatin1Char('/') + relative; }

    // Makes the entries under the tree, as importfixtures::makeTree does.
    bool makeTree(const QStringList &entries) const
    {
        return importfixtures::makeTree(m_tree, m_fixtures, entries);
    }

    // Runs one import to its end; false when it did not end in time or did not end once.
    bool runImport(LocalSongImporter &importer, const std::function<void()> &start, int *kept = nullptr,
                   int *dropped = nullptr)
    {
        QSignalSpy spy(&importer, &LocalSongImporter::imported);
        start();
        if (!QTest::qWaitFor([&] { return !spy.isEmpty(); }, kImportMs) || spy.size() != 1 ||
            importer.isRunning())
            return false;
        if (kept)
            *kept = spy.first().at(0).toInt();
        if (dropped)
            *dropped = spy.first().at(1).toInt();
        return true;
    }

    // What the library holds for path, as the record the test expects from the player's own reading.
    static QString expectedRecord(const QString &path)
    {
        const SongFileInfo info = g_readSongFile(path);
        return QStringList{path, info.title, info.artist, info.album, g_formatSongDuration(info.seconds)}
            .join(QLatin1Char('|'));
    }
    static QString recordText(const _tag_localsonginfo_ *song)
    {
        return QStringList{song->filepathname, song->title, song->artist, song->album, song->sDur}.join(
            QLatin1Char('|'));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("the ffmpeg command makes the songs");
        m_fixtures = m_dir.filePath(QStringLiteral("fixtures"));
        QVERIFY(importfixtures::makeFixtures(m_fixtures,
                                             {{fixture("bare.mp3"), 1.5, 440, {"-id3v2_version", "0"}}}));
        // GBK text in frames marked Latin-1, before the bare song.
        QFile bare(fixture("bare.mp3"));
        QVERIFY(bare.open(QIODevice::ReadOnly));
        const QByteArray frames = latin1Frame("TIT2", gbk(QStringLiteral("标题"))) +
                                  latin1Frame("TPE1", gbk(QStringLiteral("歌手丙"))) +
                                  latin1Frame("TALB", gbk(QStringLiteral("专辑丁")));
        QFile tagged(fixture("gbk.mp3"));
        QVERIFY(tagged.open(QIODevice::WriteOnly));
        QVERIFY(tagged.write(QByteArray("ID3\x03\x00\x00", 6) + syncSafe(quint32(frames.size())) + frames +
                             bare.readAll()) > 0);
        tagged.close();

        g_sDataDir = m_dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(g_sDataDir));
        m_manager = std::make_unique<CDManager>();
        CD_MANAGER = m_manager.get();
        g_setMainWindowSeam(&m_seam);
    }

    void cleanupTestCase()
    {
        g_setMainWindowSeam(nullptr);
        m_manager.reset();
        LocalSongImporter::songReader() = g_readSongFile;
    }

    void init()
    {
        m_tree = m_dir.filePath(QStringLiteral("tree"));
        QVERIFY(QDir(m_tree).removeRecursively());
        QVERIFY(QDir().mkpath(m_tree));
        if (m_manager)
            m_manager->m_sCacheDir = tree(QStringLiteral("cache"));
        m_seam.reset();
        LocalSongImporter::songReader() = g_readSongFile;
    }

    void cleanup() { QVERIFY(g_listLocalSongs.isEmpty()); }

    // Each folder's songs by name (folders named like songs and other files left out), then its
    // subfolders, depth first; every song as the player reads it, whatever its tags or state; the
    // cache folder's own songs never.
    void folderImport()
    {
        QVERIFY(makeTree({"b.mp3", "a.ogg", "c.WAV", "d.wma", "notes.txt", ".hidden.mp3",
                          "tagged.mp3=tagged.mp3", "gbk.mp3=gbk.mp3", "locked.mp3",
                          "歌手乙 - 中文歌.mp3=tagged.mp3", "x.mp3/", "x.mp3/in.wma", "cache/cached.mp3",
                          "cache/inner/kept.mp3", "sub1/w.mp3", "sub1/deep/y.mp3", "Sub0/z.mp3"}));
        QVERIFY(QFile::link(QStringLiteral("."), tree(QStringLiteral("loop"))));
        QVERIFY(QFile::setPermissions(tree(QStringLiteral("locked.mp3")), QFileDevice::Permissions()));
        const QStringList order =
            under(m_tree, {"a.ogg", "b.mp3", "c.WAV", "d.wma", "gbk.mp3", "locked.mp3", "tagged.mp3",
                           "歌手乙 - 中文歌.mp3", "cache/inner/kept.mp3", "Sub0/z.mp3", "sub1/w.mp3",
                           "sub1/deep/y.mp3", "x.mp3/in.wma"});

        QWidget page;
        LocalSongImporter importer(&page);
        int kept = -1;
        int dropped = -1;
        QVERIFY(runImport(
            importer, [&] { importer.importFolder(m_tree); }, &kept, &dropped));
        QCOMPARE(m_seam.keptPaths(), order);
        QCOMPARE(kept, int(order.size()));
        QCOMPARE(dropped, 0);
        QCOMPARE(m_seam.handOvers, 1);
        QCOMPARE(m_seam.calls, QStringList{QStringLiteral("box:导入完毕|共导入歌曲 13 首|1")});
        QVERIFY(!importer.progressDialog());

        for (const _tag_localsonginfo_ *song : std::as_const(m_seam.kept)) {
            QCOMPARE(recordText(song), expectedRecord(song->filepathname));
            QVERIFY(!song->bDeleted);
        }
        // What the player's reading gives for the special ones (the title always comes from the name).
        const bool root = geteuid() == 0; // root reads the locked file all the same
        const QList<QStringList> special{
            {"tagged.mp3", "tagged", "歌手甲", "专辑乙", "00:03"},
            {"gbk.mp3", "gbk", "歌手丙", "专辑丁", "00:01"},
            {"歌手乙 - 中文歌.mp3", "中文歌", "歌手乙", "专辑乙", "00:03"},
            {"c.WAV", "c", "未知艺术家", "未知专辑", "00:02"},
            {"x.mp3/in.wma", "in", "未知艺术家", "未知专辑", "00:02"},
            {"locked.mp3", "locked", "未知艺术家", "未知专辑", root ? "00:02" : "00:00"},
        };
        for (const QStringList &row : special) {
            const QString path = tree(row.at(0));
            const QString expected =
                QStringList{path, row.at(1), row.at(2), row.at(3), row.at(4)}.join(QLatin1Char('|'));
            QCOMPARE(recordText(m_seam.kept.at(order.indexOf(path))), expected);
        }
    }

    // The files as given, in their order, with no dialog; one in the cache folder is left out.
    void fileImport()
    {
        QVERIFY(makeTree({"b.mp3", "a.ogg", "cache/cached.mp3", "cache-old/x.mp3"}));
        const QStringList files{tree("b.mp3"), tree("cache/cached.mp3"), fixture("tagged.mp3"), tree("a.ogg"),
                                tree("cache-old/x.mp3")};
        QWidget page;
        LocalSongImporter importer(&page);
        QSignalSpy spy(&importer, &LocalSongImporter::imported);
        importer.importFiles(files);
        QVERIFY(importer.isRunning());
        QVERIFY(!importer.progressDialog());
        KVR_TRY_VERIFY_WITH_TIMEOUT(spy.size() == 1, kImportMs);
        QCOMPARE(m_seam.keptPaths(),
                 QStringList({tree("b.mp3"), fixture("tagged.mp3"), tree("a.ogg"), tree("cache-old/x.mp3")}));
        QCOMPARE(recordText(m_seam.kept.at(1)), expectedRecord(fixture("tagged.mp3")));
        QCOMPARE(m_seam.calls, QStringList{QStringLiteral("box:导入完毕|共导入歌曲 4 首|1")});

        // Nothing chosen is nothing to do.
        importer.importFiles({});
        importer.importFolder(QString());
        QVERIFY(!importer.isRunning());
    }

    // A song the player downloaded takes the title and singer it was downloaded as: those of its
    // download record, or without one, as the naming format put them in its name in the download
    // folder. The same name elsewhere keeps what the library's rule for names gives.
    void downloadedSongsKeepTheirNames_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title"); // the singer is 歌手
        QTest::newRow("title first") << 1 << QStringLiteral("歌名 - 歌手.mp3") << QStringLiteral("歌名");
        QTest::newRow("singer first") << 0 << QStringLiteral("歌手 - 歌名.mp3") << QStringLiteral("歌名");
        QTest::newRow("title first, a dash in the title")
            << 1 << QStringLiteral("歌 - 名 - 歌手.mp3") << QStringLiteral("歌 - 名");
    }
    void downloadedSongsKeepTheirNames()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(QString, title);
        const int savedFormat = g_nDownNameFormat;
        const QString savedDownDir = m_manager->m_sDownDir;
        const auto restore = qScopeGuard([&] {
            g_nDownNameFormat = savedFormat;
            m_manager->m_sDownDir = savedDownDir;
        });
        g_nDownNameFormat = format;
        m_manager->m_sDownDir = tree(QStringLiteral("down"));
        QVERIFY(makeTree({QStringLiteral("down/") + name, QStringLiteral("down/recorded.mp3"),
                          QStringLiteral("other/") + name}));
        const QString named = tree(QStringLiteral("down/") + name);
        const QString recorded = tree(QStringLiteral("down/recorded.mp3"));
        const QString elsewhere = tree(QStringLiteral("other/") + name);
        QWidget page;
        LocalSongImporter importer(&page);
        importer.setDownloadedNames([recorded] {
            return LocalSongImporter::DownloadedNames{
                {recorded, {QStringLiteral("录的歌"), QStringLiteral("录的人")}}};
        });
        QVERIFY(runImport(importer, [&] { importer.importFiles({named, recorded, elsewhere}); }));
        QCOMPARE(m_seam.keptPaths(), QStringList({named, recorded, elsewhere}));
        const auto names = [this](int i) {
            return m_seam.kept.at(i)->title + u'|' + m_seam.kept.at(i)->artist;
        };
        QCOMPARE(names(0), title + QStringLiteral("|歌手"));
        QCOMPARE(names(1), QStringLiteral("录的歌|录的人"));
        QCOMPARE(recordText(m_seam.kept.at(2)), expectedRecord(elsewhere));
    }

    // At each root only the three known folders count, without their subfolders; the music folder
    // counts with all of its subfolders, each before its own.
    void quickScan()
    {
        QVERIFY(makeTree({"a/KuGou/k2.mp3", "a/KuGou/k1.mp3", "a/KuGou/sub/ks.mp3", "a/KwDownload/other.mp3",
                          "a/KwDownload/song/w.ogg", "a/lanyun_music/l.wav", "a/kugou/lower.mp3",
                          "a/elsewhere/e.mp3", "b/", "music/m.mp3", "music/b/b.mp3", "music/a/a.mp3",
                          "music/a/deep/d.wma", "music/.hidden/h.mp3", "music/cache/c.mp3"}));
        m_manager->m_sCacheDir = tree("music/cache");
        const ScanPlaces places(under(m_tree, {"a", "b", "missing"}), tree("music"));
        QWidget page;
        LocalSongImporter importer(&page);
        QVERIFY(runImport(importer, [&] { importer.quickScan(); }));
        QCOMPARE(m_seam.keptPaths(),
                 under(m_tree,
                       {"a/KuGou/k1.mp3", "a/KuGou/k2.mp3", "a/KwDownload/song/w.ogg", "a/lanyun_music/l.wav",
                        "music/m.mp3", "music/a/a.mp3", "music/a/deep/d.wma", "music/b/b.mp3"}));
    }

    // The report counts what the library kept and what it dropped as already held.
    void duplicatesAreReported()
    {
        QVERIFY(makeTree({"a.mp3", "b.mp3", "c.mp3", "empty/"}));
        QWidget page;
        LocalSongImporter importer(&page);
        struct Step
        {
            std::function<void()> start;
            int kept;
            int dropped;
            QString box;
        };
        const QList<Step> steps{
            {[&] {
                 importer.importFiles({tree("a.mp3"), tree("b.mp3")});
             },
             2, 0, "共导入歌曲 2 首"},
            {[&] { importer.importFolder(m_tree); }, 1, 2, "实际导入歌曲 1 首,忽略重复歌曲 2 首"},
            {[&] { importer.importFolder(m_tree); }, 0, 3, "实际导入歌曲 0 首,忽略重复歌曲 3 首"},
            {[&] { importer.importFolder(tree("empty")); }, 0, 0, "共导入歌曲 0 首"},
        };
        for (const Step &step : steps) {
            m_seam.calls.clear();
            int kept = -1;
            int dropped = -1;
            QVERIFY(runImport(importer, step.start, &kept, &dropped));
            QCOMPARE(kept, step.kept);
            QCOMPARE(dropped, step.dropped);
            QCOMPARE(m_seam.calls, QStringList{QStringLiteral("box:导入完毕|%1|1").arg(step.box)});
        }
        QCOMPARE(m_seam.keptPaths(), under(m_tree, {"a.mp3", "b.mp3", "c.mp3"}));
    }

    // A library its file cannot hold more of keeps what fits and says it is full; a song file
    // whose name is not valid UTF-8 (GBK, as old Windows programs wrote names) cannot be taken,
    // and the report counts it.
    void fullLibraryAndUndecodableNames()
    {
        QVERIFY(makeTree({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "sub/e.mp3"}));
        QFile bare(fixture("bare.mp3"));
        QVERIFY(bare.open(QIODevice::ReadOnly));
        const QByteArray bytes = bare.readAll();
        QList<QByteArray> undecodable;
        // Qt cannot name these files, so it cannot remove them with the tree either.
        const auto removed = qScopeGuard([&undecodable] {
            for (const QByteArray &name : std::as_const(undecodable))
                ::unlink(name.constData());
        });
        for (const QString &folder : {m_tree, tree(QStringLiteral("sub"))}) {
            const QByteArray name = QFile::encodeName(folder) + '/' + gbk(QStringLiteral("歌曲")) + ".MP3";
            undecodable << name;
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }

        QWidget page;
        LocalSongImporter importer(&page);
        // Two songs short of full.
        const int held = LocalListFile::kMaxImportEntries - 2;
        importer.setLibrarySize([&] { return held + int(m_seam.shownPaths().size()); });
        int kept = -1;
        int dropped = -1;
        QVERIFY(runImport(
            importer, [&] { importer.importFolder(m_tree); }, &kept, &dropped));
        QCOMPARE(kept, 2);
        QCOMPARE(dropped, 0);
        QCOMPARE(m_seam.calls,
                 QStringList{QStringLiteral("box:导入完毕|共导入歌曲 2 首\n歌曲库已满（最多20000首），"
                                            "3 首未导入\n2 首歌曲的文件名无法识别，未导入|1")});
        // Songs past the room are never handed over, so none has to leave again.
        QCOMPARE(m_seam.purges, 0);
        QCOMPARE(m_seam.shownPaths(), under(m_tree, {"a.mp3", "b.mp3"}));

        // Full: nothing more is kept, duplicates are still told as such.
        m_seam.calls.clear();
        QVERIFY(runImport(
            importer,
            [&] {
                importer.importFiles({tree("a.mp3"), tree("c.mp3")});
            },
            &kept, &dropped));
        QCOMPARE(kept, 0);
        QCOMPARE(dropped, 1);
        QCOMPARE(m_seam.calls, QStringList{QStringLiteral("box:导入完毕|实际导入歌曲 0 首,忽略重复歌曲 1 首\n"
                                                          "歌曲库已满（最多20000首），1 首未导入|1")});
        QCOMPARE(m_seam.shownPaths(), under(m_tree, {"a.mp3", "b.mp3"}));
    }

    // A library with room for a few songs more reads only those: the songs past its room and those
    // it holds already are counted for the report, never read nor handed over.
    void importStopsAtTheLibrarysRoom()
    {
        QStringList entries;
        for (int i = 0; i < 40; ++i)
            entries << QStringLiteral("s%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(makeTree(entries));
        std::atomic<int> reads{0};
        LocalSongImporter::songReader() = [&reads](const QString &path) {
            ++reads;
            return g_readSongFile(path);
        };
        QWidget page;
        LocalSongImporter importer(&page);
        const int held = LocalListFile::kMaxImportEntries - 5;
        importer.setLibrarySize([&] { return held + int(m_seam.shownPaths().size()); });
        QVERIFY(runImport(importer, [&] { importer.importFiles({tree("s00.mp3"), tree("s01.mp3")}); }));
        QCOMPARE(reads.load(), 2);

        // Counted on the way into the library.
        m_seam.calls.clear();
        reads = 0;
        const int handOversBefore = m_seam.handOvers;
        const qsizetype keptBefore = m_seam.kept.size();
        QVERIFY(runImport(importer, [&] { importer.importFolder(m_tree); }));
        const qsizetype offered = m_seam.kept.size() - keptBefore;
        QCOMPARE(m_seam.handOvers, handOversBefore + 1);
        QCOMPARE(reads.load(), 3);
        QCOMPARE(offered, qsizetype(3));
        QCOMPARE(m_seam.shownPaths(), under(m_tree, {"s00.mp3", "s01.mp3", "s02.mp3", "s03.mp3", "s04.mp3"}));
        QCOMPARE(m_seam.calls, QStringList{QStringLiteral("box:导入完毕|实际导入歌曲 3 首,忽略重复歌曲 2 首\n"
                                                          "歌曲库已满（最多20000首），35 首未导入|1")});
        QCOMPARE(m_seam.purges, 0);

        // Full: nothing is read at all.
        m_seam.calls.clear();
        reads = 0;
        QVERIFY(runImport(importer, [&] { importer.importFolder(m_tree); }));
        QCOMPARE(reads.load(), 0);
        QCOMPARE(m_seam.calls, QStringList{QStringLiteral("box:导入完毕|实际导入歌曲 0 首,忽略重复歌曲 5 首\n"
                                                          "歌曲库已满（最多20000首），35 首未导入|1")});
    }

    // The songs of a folder whose own name is not valid UTF-8 cannot be named either: the report
    // counts them, and those of its subfolders, as it counts song files with such names. Hidden and
    // linked folders stay out, as the walk leaves them out.
    void songsOfAnUndecodableFolderAreCounted()
    {
        QVERIFY(makeTree({"a.mp3", ".hidden/h.mp3"}));
        const QByteArray root = QFile::encodeName(m_tree);
        const QByteArray folder = root + '/' + gbk(QStringLiteral("专辑"));
        // Qt cannot name these, so it cannot remove them with the tree either.
        const auto removed = qScopeGuard([&] {
            ::nftw(
                folder.constData(),
                [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
                FTW_DEPTH | FTW_PHYS);
        });
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/inner").constData(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/.hidden").constData(), 0755) == 0);
        QFile bare(fixture("bare.mp3"));
        QVERIFY(bare.open(QIODevice::ReadOnly));
        const QByteArray bytes = bare.readAll();
        for (const QByteArray &name : {folder + "/b.mp3", folder + "/c.WMA", folder + "/inner/d.mp3",
                                       folder + "/notes.txt", folder + "/.hidden/e.mp3"}) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        QVERIFY(::symlink(folder.constData(), (root + "/linked").constData()) == 0);

        QWidget page;
        LocalSongImporter importer(&page);
        QVERIFY(runImport(importer, [&] { importer.importFolder(m_tree); }));
        QCOMPARE(m_seam.calls, QStringList{QStringLiteral("box:导入完毕|共导入歌曲 1 首\n"
                                                          "3 首歌曲的文件名无法识别，未导入|1")});
        QCOMPARE(m_seam.keptPaths(), under(m_tree, {"a.mp3"}));
    }

    // First state while the folders are walked, second with "停止" and the folder being scanned;
    // gone at the end.
    void progressDialogStates()
    {
        // A folder path long enough to be cut.
        const QString deep = QStringLiteral("a folder with a rather long name/and another one below it");
        QVERIFY(makeTree({deep + "/1.mp3", deep + "/2.mp3", deep + "/3.mp3"}));
        ReadGate gate(QStringLiteral("/and another"));
        LocalSongImporter::songReader() = [&gate](const QString &path) { return gate.read(path); };
        QWidget page;
        LocalSongImporter importer(&page);
        QSignalSpy spy(&importer, &LocalSongImporter::imported);
        QElapsedTimer clock;
        clock.start();
        importer.importFolder(m_tree);

        const QPointer<kvrProgressDialog> dialog = importer.progressDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &page);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("澜韵音乐"));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->minimumDuration(), 1000);
        QVERIFY(!dialog->autoClose());
        QCOMPARE(dialog->minimumWidth(), 500);
        QCOMPARE(dialog->maximumWidth(), 500);
        QCOMPARE(dialog->labelText(), QStringLiteral("请稍候..."));
        QCOMPARE(dialog->minimum(), 0);
        QCOMPARE(dialog->maximum(), 100);
        QCOMPARE(dialog->value(), 1);
        QVERIFY(dialog->findChildren<QPushButton *>().isEmpty());

        // Folders: the tree, the long one, the one below it holding the three songs.
        const QString scanning = QStringLiteral("正在扫描文件夹(3/3)") + tree(deep);
        QVERIFY(scanning.size() > 55);
        KVR_TRY_VERIFY(dialog->labelText().startsWith(QStringLiteral("正在扫描文件夹")));
        // Qt shows a progress dialog early when the progress it was given predicts more than the
        // minimum duration; at 1 of 3 songs that takes a first look at the songs after half a
        // second. Seen before then, no later value predicts a second before a second has passed.
        const bool readingSeenEarly = clock.elapsed() < 500;
        QCOMPARE(dialog->labelText(), scanning.left(55) + QStringLiteral("..."));
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("停止"));
        QCOMPARE(dialog->maximum(), 3);
        QVERIFY(dialog->value() >= 1 && dialog->value() <= 3);
        // Shown once the work has taken a second.
        KVR_TRY_VERIFY(dialog->isVisible());
        if (readingSeenEarly)
            QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        else
            qInfo("the songs' reading showed after half a second: the show time is not checked");

        gate.open();
        KVR_TRY_VERIFY_WITH_TIMEOUT(spy.size() == 1, kImportMs);
        QCOMPARE(spy.first().at(0).toInt(), 3);
        QVERIFY(!importer.progressDialog());
        QVERIFY(!dialog || !dialog->isVisible());
        KVR_TRY_VERIFY(dialog.isNull());
    }

    // The report's box stays open until a progress dialog's own show timer can no longer fire, and
    // the dialog of the finished import, never shown, does not come up over the box (it would lock
    // the user out).
    void noProgressDialogOverTheReport()
    {
        QVERIFY(makeTree({"1.mp3", "2.mp3"}));
        QWidget page;
        LocalSongImporter importer(&page);
        QList<QWidget *> shownDuringBox;
        bool timersRanOut = true;
        m_seam.duringBox = [&shownDuringBox, &timersRanOut, &page] {
            for (const QPointer<kvrProgressDialog> dialog : page.findChildren<kvrProgressDialog *>())
                timersRanOut = importfixtures::waitOutShowTimer(dialog) && timersRanOut;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<kvrProgressDialog *>(widget) && widget->isVisible())
                    shownDuringBox << widget;
            }
        };
        QSignalSpy spy(&importer, &LocalSongImporter::imported);
        importer.importFolder(m_tree);
        KVR_TRY_VERIFY_WITH_TIMEOUT(spy.size() == 1, kImportMs);
        KVR_TRY_VERIFY(m_seam.calls.size() == 1);
        QVERIFY(timersRanOut);
        QVERIFY(shownDuringBox.isEmpty());
        QVERIFY(page.findChildren<kvrProgressDialog *>().isEmpty());
    }

    // "停止" ends every read after its file: the songs read so far, a prefix of the walk, are
    // imported and reported.
    void stopKeepsTheSongsReadSoFar()
    {
        QStringList entries{"a/1.mp3", "a/2.mp3", "a/3.mp3", "c/1.mp3", "c/2.mp3"};
        QStringList order = under(m_tree, {"a/1.mp3", "a/2.mp3", "a/3.mp3"});
        for (int i = 10; i < 30; ++i) {
            entries << QStringLiteral("b/%1.mp3").arg(i);
            order << tree(QStringLiteral("b/%1.mp3").arg(i));
        }
        QVERIFY(makeTree(entries));
        ReadGate gate(tree(QStringLiteral("b/")));
        LocalSongImporter::songReader() = [&gate](const QString &path) { return gate.read(path); };
        QWidget page;
        LocalSongImporter importer(&page);
        QSignalSpy spy(&importer, &LocalSongImporter::imported);
        importer.importFolder(m_tree);
        QPointer<kvrProgressDialog> dialog = importer.progressDialog();
        QVERIFY(dialog);
        // Folders: the tree, a, b, c.
        KVR_TRY_VERIFY(dialog->labelText().startsWith(QStringLiteral("正在扫描文件夹(3/4)")));
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        buttons.first()->click();
        gate.open();
        KVR_TRY_VERIFY_WITH_TIMEOUT(spy.size() == 1, kImportMs);

        const QStringList kept = m_seam.keptPaths();
        QVERIFY2(kept.size() > 3 && kept.size() < order.size(), qPrintable(kept.join(QLatin1Char(' '))));
        QCOMPARE(kept, order.mid(0, kept.size()));
        QCOMPARE(spy.first().at(0).toInt(), int(kept.size()));
        QCOMPARE(m_seam.calls,
                 QStringList{QStringLiteral("box:导入完毕|共导入歌曲 %1 首|1").arg(kept.size())});
    }

    // While an import runs every other entry is refused at once (the dialogs do not even open); the
    // running one ends as if nothing had been asked.
    void oneImportAtATime()
    {
        QVERIFY(makeTree({"a.mp3", "b.mp3", "other/c.mp3"}));
        ReadGate gate(tree(QStringLiteral("a.mp3")));
        LocalSongImporter::songReader() = [&gate](const QString &path) { return gate.read(path); };
        QWidget page;
        LocalSongImporter importer(&page);
        QSignalSpy spy(&importer, &LocalSongImporter::imported);
        importer.importFolder(m_tree);
        QVERIFY(importer.isRunning());
        const QPointer<kvrProgressDialog> dialog = importer.progressDialog();

        // Any file dialog that opens is closed again and counted.
        int dialogsOpened = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, &closer, [&dialogsOpened] {
            if (auto *fileDialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                ++dialogsOpened;
                fileDialog->reject();
            }
        });
        closer.start(20);
        importer.importFiles({tree("other/c.mp3")});
        importer.importFolder(tree("other"));
        importer.quickScan();
        importer.chooseFiles();
        importer.chooseFolder();
        QCOMPARE(dialogsOpened, 0);
        QCOMPARE(importer.progressDialog(), dialog.data());

        gate.open();
        KVR_TRY_VERIFY_WITH_TIMEOUT(spy.size() == 1, kImportMs);
        // A refused entry that ran after all would report right after; a short look for it.
        QTest::qWait(150);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(m_seam.handOvers, 1);
        QCOMPARE(m_seam.keptPaths(), under(m_tree, {"a.mp3", "b.mp3", "other/c.mp3"}));
    }

    // Closing the page stops the work after the files being read and hands nothing over. The reads
    // past the first few wait until the page is closed, so the close always comes mid-import.
    void closingThePageStopsTheImport()
    {
        constexpr int kFiles = 200;
        constexpr int kReadFreely = 10;
        QStringList entries;
        for (int i = 0; i < kFiles; ++i)
            entries << QStringLiteral("s%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(makeTree(entries));
        std::atomic<int> reads{0};
        ReadGate closing(QStringLiteral("/"));
        // 20 ms a file: the few reads that may start between the gate opening and the close
        // cannot come near the whole folder.
        LocalSongImporter::songReader() = [&reads, &closing](const QString &path) {
            const bool held = ++reads > kReadFreely;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return held ? closing.read(path) : g_readSongFile(path);
        };
        auto page = std::make_unique<QWidget>();
        auto *importer = new LocalSongImporter(page.get());
        QSignalSpy spy(importer, &LocalSongImporter::imported);
        importer->importFolder(m_tree);
        KVR_TRY_VERIFY_WITH_TIMEOUT(reads.load() > kReadFreely, kImportMs);
        // The held reads go on as the page closes; each reader ends after its file.
        closing.open();
        page.reset();
        const int readAtClose = reads.load();
        // A reader the close did not stop would start its next file at once; a short look for one.
        QTest::qWait(100);
        QCOMPARE(reads.load(), readAtClose);
        QVERIFY2(readAtClose < kFiles, qPrintable(QString::number(readAtClose)));
        QCOMPARE(spy.size(), 0);
        QCOMPARE(m_seam.handOvers, 0);
        QVERIFY(m_seam.calls.isEmpty());
    }

    // The page's two dialogs: their captions, start folders and filter; what they return is imported,
    // a cancelled one does nothing.
    void chooseDialogs_data()
    {
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("accept");
        QTest::newRow("files chosen") << true << true;
        QTest::newRow("file dialog cancelled") << true << false;
        QTest::newRow("folder chosen") << false << true;
        QTest::newRow("folder dialog cancelled") << false << false;
    }

    void chooseDialogs()
    {
        QFETCH(bool, files);
        QFETCH(bool, accept);
        QVERIFY(makeTree({"music/m.mp3", "music/sub/n.mp3", "chosen/c.mp3", "chosen/d/e.wma"}));
        const ScanPlaces places({}, tree("music"));
        QWidget page;
        LocalSongImporter importer(&page);
        QSignalSpy spy(&importer, &LocalSongImporter::imported);

        QString title;
        QString start;
        QStringList filters;
        QTimer answer;
        connect(&answer, &QTimer::timeout, &answer, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            title = dialog->windowTitle();
            start = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            if (!accept) {
                dialog->reject();
            } else if (files) {
                dialog->selectFile(tree("music/m.mp3"));
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->setDirectory(tree("chosen"));
                static_cast<QDialog *>(dialog)->accept();
            }
        });
        answer.start(20);
        if (files)
            importer.chooseFiles();
        else
            importer.chooseFolder();
        QCOMPARE(title, files ? QStringLiteral("请选择音乐文件") : QStringLiteral("请选择文件夹"));
        // Both open at the music folder the last import used, not where the program was started.
        QCOMPARE(start, tree("music"));
        if (files)
            QCOMPARE(filters, QStringList{QStringLiteral("音频文件(*.mp3 *.wav *.wma *.ogg)")});
        if (!accept) {
            QVERIFY(!importer.isRunning());
            // Nothing was started, so nothing reports; a short look for a stray report.
            QTest::qWait(100);
            QCOMPARE(spy.size(), 0);
            QVERIFY(m_seam.calls.isEmpty());
            return;
        }
        KVR_TRY_VERIFY_WITH_TIMEOUT(spy.size() == 1, kImportMs);
        QCOMPARE(m_seam.keptPaths(), files ? QStringList{tree("music/m.mp3")}
                                           : under(m_tree, {"chosen/c.mp3", "chosen/d/e.wma"}));
    }

    // Reading hundreds of files never holds the GUI thread: no file is read on it, and while the
    // last folder's reads are held up it goes on turning its event loop (a 10 ms timer keeps
    // ticking, the import still runs) until they are let go.
    void guiThreadKeepsAnswering()
    {
        constexpr int kFolders = 12;
        constexpr int kPerFolder = 50;
        QStringList entries;
        for (int folder = 0; folder < kFolders; ++folder) {
            for (int i = 0; i < kPerFolder; ++i) {
                entries << QStringLiteral("f%1/s%2.mp3=%3")
                               .arg(folder, 2, 10, QLatin1Char('0'))
                               .arg(i)
                               .arg(i % 2 ? QStringLiteral("tagged.mp3") : QStringLiteral("tone.mp3"));
            }
        }
        QVERIFY(makeTree(entries));
        // The walk takes the folders by name, so the last one's songs are claimed last.
        ReadGate lastFolder(tree(QStringLiteral("f%1/").arg(kFolders - 1)));
        const QThread *gui = QThread::currentThread();
        std::atomic<int> reads{0};
        std::atomic<int> readsOnGui{0};
        LocalSongImporter::songReader() = [&](const QString &path) {
            ++reads;
            // Never held here: a read on the GUI thread would hang it for good.
            if (QThread::currentThread() == gui) {
                ++readsOnGui;
                return g_readSongFile(path);
            }
            return lastFolder.read(path);
        };
        QWidget page;
        LocalSongImporter importer(&page);
        QSignalSpy spy(&importer, &LocalSongImporter::imported);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
        ticker.start(10);
        importer.importFolder(m_tree);

        const int freeReads = (kFolders - 1) * kPerFolder;
        KVR_TRY_VERIFY_WITH_TIMEOUT(reads.load() > freeReads, kImportMs);
        const int ticksAtHold = ticks;
        KVR_TRY_VERIFY_WITH_TIMEOUT(ticks >= ticksAtHold + 20, kHangMs);
        QVERIFY(importer.isRunning());
        QVERIFY(spy.isEmpty());

        lastFolder.open();
        KVR_TRY_VERIFY_WITH_TIMEOUT(spy.size() == 1, kImportMs);
        ticker.stop();
        QCOMPARE(spy.first().at(0).toInt(), kFolders * kPerFolder);
        QCOMPARE(reads.load(), kFolders * kPerFolder);
        QCOMPARE(readsOnGui.load(), 0);
    }
};

KVR_TEST_MAIN(TestLocalImport)
#include "tst_localimport.moc"
