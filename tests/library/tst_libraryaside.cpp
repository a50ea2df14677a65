// The library file read at start on a thread of its own (WgtLocalLists::loadLocalListFileAside):
// its songs and download rows reach the pages once it is read, through the event loop in the
// library's turns, and whatever needs the file before that (a save at a quit, a load) waits for
// the read and takes it first, so that nothing of the file is lost or taken twice.

#include "HangBound.h"
#include "KvrTestMain.h"
#include "KvrTry.h"
#include "LibraryPages.h"

#include "library/LocalListFile.h"
#include "library/LocalSongList.h"
#include "playlists/downloadWgt.h"
#include "services/core/Globals.h"
#include "services/folders/CDManager.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestLibraryAside : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<CDManager> m_folders;
    QList<_tag_localsonginfo_> m_songs;
    QList<_tag_downloadsonginfo_> m_downloads;

    QString fileName() const { return g_sDataDir + QStringLiteral("/loclist1"); }

    static QStringList paths(const LocalListLoadResult &result)
    {
        QStringList list;
        for (const auto &song : result.songs)
            list << song->filepathname;
        return list;
    }

    QStringList savedPaths() const
    {
        QStringList list;
        for (const _tag_localsonginfo_ &song : m_songs)
            list << song.filepathname;
        return list;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        g_sDataDir = m_dir.filePath(QStringLiteral("data"));
        g_sLogDir = m_dir.path();
        QVERIFY(QDir().mkpath(g_sDataDir));
        m_folders = std::make_unique<CDManager>();
        m_folders->m_sCacheDir = m_dir.filePath(QStringLiteral("cache"));
        m_folders->m_sDownDir = m_dir.filePath(QStringLiteral("down"));
        CD_MANAGER = m_folders.get();
        // More songs than the library hands the pages in one turn, and a finished download of
        // one of them.
        for (int i = 0; i < 1200; ++i) {
            _tag_localsonginfo_ song;
            song.filepathname = QStringLiteral("/m/%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
            song.title = QStringLiteral("song %1").arg(i);
            song.artist = QStringLiteral("singer %1").arg(i % 7);
            song.album = QStringLiteral("album %1").arg(i % 30);
            m_songs << song;
        }
        _tag_downloadsonginfo_ row;
        row.fin = true;
        row.progress = 100;
        row.filepathname = m_songs.at(3).filepathname;
        row.title = m_songs.at(3).title;
        row.url = QStringLiteral("http://down.example/3.mp3");
        m_downloads << row;
        row.fin = false;
        row.progress = 40;
        row.filepathname = QStringLiteral("/down/half.mp3");
        m_downloads << row;
    }
    void cleanupTestCase()
    {
        CD_MANAGER = nullptr;
        m_folders.reset();
    }
    void init()
    {
        QList<const _tag_localsonginfo_ *> songs;
        for (const _tag_localsonginfo_ &song : std::as_const(m_songs))
            songs << &song;
        QList<const _tag_downloadsonginfo_ *> downloads;
        for (const _tag_downloadsonginfo_ &row : std::as_const(m_downloads))
            downloads << &row;
        QVERIFY(LocalListFile(g_sDataDir).save(songs, downloads, QString()));
    }
    void cleanup()
    {
        QDir data(g_sDataDir);
        for (const QString &name : data.entryList(QDir::Files))
            QVERIFY(data.remove(name));
    }

    // The call returns before the pages hold anything of the file; the event loop brings them
    // every song and download row, the finished row linked to the library's record of its song.
    void theSongsComeOnceTheFileIsRead()
    {
        LibraryPages pages;
        pages.albums->loadLocalListFileAside();
        QCOMPARE(pages.allSongs->songList()->rowCount(), 0);
        QCOMPARE(pages.albums->downloadRowCount(), 0);
        KVR_TRY_COMPARE(pages.allSongs->songList()->rowCount(), int(m_songs.size()));
        QCOMPARE(pages.library->ownedCount(), int(m_songs.size()));
        downloadWgt *downloads = pages.albums->downloadPage();
        QCOMPARE(downloads->getRecordCount(), 2);
        QVERIFY(downloads->recordOf(0)->pLocalSong);
        QCOMPARE(downloads->recordOf(0)->pLocalSong->filepathname, m_songs.at(3).filepathname);
        QVERIFY(!downloads->recordOf(1)->fin);
    }

    // What needs the file before the event loop brought it waits for the read and takes it: a
    // save (a quit at once) writes the file's songs again, not an empty library, and a load
    // takes them once. Pages gone before the read ended wait for it too.
    void whatNeedsTheFileWaitsForTheRead_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("a save") << QStringLiteral("save");
        QTest::newRow("a load") << QStringLiteral("load");
        QTest::newRow("the pages go") << QStringLiteral("gone");
    }
    void whatNeedsTheFileWaitsForTheRead()
    {
        QFETCH(QString, then);
        {
            LibraryPages pages;
            pages.albums->loadLocalListFileAside();
            if (then == QLatin1String("save")) {
                QVERIFY(pages.albums->saveLocalList());
            } else if (then == QLatin1String("load")) {
                pages.albums->loadLocalListFile();
                QCOMPARE(pages.library->ownedCount(), int(m_songs.size()));
                // The read's own call, still posted, takes nothing more.
                QCoreApplication::processEvents();
                QCOMPARE(pages.library->ownedCount(), int(m_songs.size()));
                QVERIFY(pages.albums->saveLocalList());
            }
        }
        QCoreApplication::processEvents();
        LocalListFile file(g_sDataDir);
        const LocalListLoadResult again = file.load(QString());
        QCOMPARE(again.outcome, LocalListLoad::Loaded);
        QCOMPARE(paths(again), savedPaths());
        QCOMPARE(again.downloads.size(), size_t(2));
        QCOMPARE(QDir(g_sDataDir).entryList(QDir::Files), QStringList{QStringLiteral("loclist1")});
    }
};

KVR_TEST_MAIN(TestLibraryAside)
#include "tst_libraryaside.moc"
