// The first-start folder defaults: which volume the folders go on, and when the keys are written.
#include "services/folders/FolderDefaults.h"

#include "services/core/NearBoundSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Registers the volume list type with Qt's metatype system, so QTest::addColumn and QFETCH can
// carry it as a column of the data-driven tests.
Q_DECLARE_METATYPE(QList<FolderVolume>)

namespace {

// One mebibyte. The rows give free space in multiples of it because the chooser compares volumes
// in whole MiB: for example, 30 * kMiB + kMiB - 1 bytes still counts as 30.
constexpr qint64 kMiB = qint64(1) << 20;

// Leaves writable and user-owned at true by default, so a row spells out only the flag it tests.
// The arguments follow the aggregate's order: root, free bytes, writable, user-owned.
FolderVolume volume(const QString &root, qint64 bytesFree, bool writable = true, bool userOwned = true)
{
    return FolderVolume{root, bytesFree, writable, userOwned};
}

} // namespace

class TestFolderDefaults : public QObject
{
    Q_OBJECT

private:
    // A single temporary directory serves every test of the object. init removes the ini inside
    // it, so one test never sees another's keys.
    QTemporaryDir m_dir;
    // The settings file given to g_setDirPathDefaults; it is absent at the start of each test.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("configu.ini")); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Only the file is removed, so m_dir stays valid. Removing a file that is not there just
        // fails, which is harmless before the first test.
        QFile::remove(iniPath());
    }

    void chooseFolderRoot_data()
    {
        // In the expected column the "<fallback>" marker stands for the fallback that the test
        // body passes, so that path is written in one place.
        QTest::addColumn<QList<FolderVolume>>("volumes");
        QTest::addColumn<QString>("expected");

        // An empty list yields the fallback root.
        QTest::newRow("no volumes") << QList<FolderVolume>{} << QStringLiteral("<fallback>");
        // /b has 30 MiB free, more than the 10 of /a and the 20 of /c.
        QTest::newRow("most free wins")
            << QList<FolderVolume>{volume("/a", 10 * kMiB), volume("/b", 30 * kMiB), volume("/c", 20 * kMiB)}
            << QStringLiteral("/b");
        // /b and /c both have 30 MiB; /b comes first in the list, so a later volume must have
        // strictly more to win.
        QTest::newRow("tie keeps the earlier")
            << QList<FolderVolume>{volume("/a", 5 * kMiB), volume("/b", 30 * kMiB), volume("/c", 30 * kMiB)}
            << QStringLiteral("/b");
        // Counted in whole MiB: a few spare bytes do not break a tie.
        QTest::newRow("tie in whole MiB")
            << QList<FolderVolume>{volume("/a", 30 * kMiB), volume("/b", 30 * kMiB + kMiB - 1)}
            << QStringLiteral("/a");
        // kMiB - 1 bytes rounds down to 0 MiB, the same as 0. No volume qualifies, and the
        // fallback wins even though the list is not empty.
        QTest::newRow("less than one MiB counts as full")
            << QList<FolderVolume>{volume("/a", kMiB - 1), volume("/b", 0)} << QStringLiteral("<fallback>");
        // A free size of -1 means unknown; that volume is passed over even though it comes first.
        QTest::newRow("unknown free space skipped")
            << QList<FolderVolume>{volume("/a", -1), volume("/b", 2 * kMiB)} << QStringLiteral("/b");
        // A volume that is not user-owned loses even with 900 MiB free against 2 MiB.
        QTest::newRow("not user-owned skipped")
            << QList<FolderVolume>{volume("/", 900 * kMiB, true, false), volume("/media/u/disk", 2 * kMiB)}
            << QStringLiteral("/media/u/disk");
        QTest::newRow("not writable skipped")
            << QList<FolderVolume>{volume("/ro", 900 * kMiB, false, true), volume("/rw", 2 * kMiB)}
            << QStringLiteral("/rw");
        // Each flag rules a volume out on its own; once neither volume is left, the fallback is
        // returned.
        QTest::newRow("only foreign or read-only volumes")
            << QList<FolderVolume>{volume("/", 900 * kMiB, true, false),
                                   volume("/ro", 900 * kMiB, false, true)}
            << QStringLiteral("<fallback>");
    }

    void chooseFolderRoot()
    {
        QFETCH(QList<FolderVolume>, volumes);
        QFETCH(QString, expected);
        const QString fallback = QStringLiteral("/home/u/Music");
        if (expected == QLatin1String("<fallback>"))
            expected = fallback;
        // The marker has already been replaced, so a fallback row compares against the real path.
        QCOMPARE(g_chooseFolderRoot(volumes, fallback), expected);
    }

    void firstStartWritesAllThree_data()
    {
        QTest::addColumn<QList<FolderVolume>>("volumes");
        QTest::addColumn<QString>("base");

        // The expected base is the chosen root plus the lanyun_music folder, with a trailing
        // separator.
        QTest::newRow("chosen volume") << QList<FolderVolume>{volume("/media/u/disk", 8 * kMiB)}
                                       << QStringLiteral("/media/u/disk/lanyun_music/");
        // A root that already ends in a separator gets no doubled slash.
        QTest::newRow("trailing separator dropped") << QList<FolderVolume>{volume("/media/u/disk/", 8 * kMiB)}
                                                    << QStringLiteral("/media/u/disk/lanyun_music/");
        QTest::newRow("no volume: fallback root")
            << QList<FolderVolume>{} << QStringLiteral("/home/u/Music/lanyun_music/");
    }

    void firstStartWritesAllThree()
    {
        QFETCH(QList<FolderVolume>, volumes);
        QFETCH(QString, base);

        // The file is empty at first start, so all three keys are written.
        g_setDirPathDefaults(iniPath(), volumes, QStringLiteral("/home/u/Music"));

        QSettings ini(iniPath(), QSettings::IniFormat);
        // The cache key is the base plus "temp" and the lyrics key is the base plus "lrc", neither
        // with a trailing slash; the download key is the base itself.
        QCOMPARE(ini.value(FolderKeys::kCacheDir).toString(), base + QStringLiteral("temp"));
        QCOMPARE(ini.value(FolderKeys::kDownDir).toString(), base);
        QCOMPARE(ini.value(FolderKeys::kLrcDir).toString(), base + QStringLiteral("lrc"));
        // The folder manager makes the folders when it reads them, not this rule.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/home/u/Music/lanyun_music")));
    }

    void firstStartCreatesNoFolder()
    {
        // The one volume is the real temporary directory with 8 MiB free, so the fallback is
        // unused. The existence check then looks at a path that could actually have been made.
        g_setDirPathDefaults(iniPath(), {volume(m_dir.path(), 8 * kMiB)}, QStringLiteral("/nowhere"));
        QSettings ini(iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value(FolderKeys::kCacheDir).toString(),
                 m_dir.path() + QStringLiteral("/lanyun_music/temp"));
        // The key names the folder, but the folder itself is not created on disk.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("lanyun_music"))));
    }

    // A non-empty cache key means a start has already happened. Nothing is written then: not the
    // missing lrc key, and not a value for the empty download key.
    void existingCacheDirTouchesNothing()
    {
        {
            // The inner scope destroys the QSettings, so it syncs to disk before
            // g_setDirPathDefaults reads the file.
            QSettings ini(iniPath(), QSettings::IniFormat);
            ini.setValue(FolderKeys::kCacheDir, QStringLiteral("/old/cache"));
            ini.setValue(FolderKeys::kDownDir, QString());
            // lrcdir missing altogether
        }
        g_setDirPathDefaults(iniPath(), {volume("/media/u/disk", 8 * kMiB)}, QStringLiteral("/home/u"));

        QSettings ini(iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value(FolderKeys::kCacheDir).toString(), QStringLiteral("/old/cache"));
        QCOMPARE(ini.value(FolderKeys::kDownDir).toString(), QString());
        QVERIFY(!ini.contains(FolderKeys::kLrcDir));
    }

    // An empty cache key counts as a first start, and then the download key is overwritten too,
    // even though it already held a value.
    void emptyCacheDirIsFirstStart()
    {
        {
            QSettings ini(iniPath(), QSettings::IniFormat);
            ini.setValue(FolderKeys::kCacheDir, QString());
            ini.setValue(FolderKeys::kDownDir, QStringLiteral("/kept/only/if/cache/set/"));
        }
        // An empty volume list makes the fallback the root.
        g_setDirPathDefaults(iniPath(), {}, QStringLiteral("/home/u"));

        QSettings ini(iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value(FolderKeys::kCacheDir).toString(), QStringLiteral("/home/u/lanyun_music/temp"));
        QCOMPARE(ini.value(FolderKeys::kDownDir).toString(), QStringLiteral("/home/u/lanyun_music/"));
    }

    // A start's defaults keep the file within its readers' bound: with a few bytes left no folder
    // is written (the folder manager takes its own), and the file still reads; with the room, the
    // three folders are written.
    void defaultsAtTheBoundKeepTheFileReadable()
    {
        QVERIFY(nearbound::fill(iniPath(), 20));
        // ignoreMessage both silences the warning and requires it: if the warning is not printed,
        // the test fails.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^cannot write the default folders")));
        g_setDirPathDefaults(iniPath(), {}, QStringLiteral("/home/u"));
        // An empty string from whatBroke means the file still reads.
        QCOMPARE(nearbound::whatBroke(iniPath()), QString());
        // None of the three keys is written, not even part of them.
        QVERIFY(!QSettings(iniPath(), QSettings::IniFormat).contains(FolderKeys::kDownDir));

        // The file is refilled, this time leaving enough room for all three keys.
        QVERIFY(nearbound::fill(iniPath(), 200));
        g_setDirPathDefaults(iniPath(), {}, QStringLiteral("/home/u"));
        QCOMPARE(nearbound::whatBroke(iniPath()), QString());
        QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value(FolderKeys::kLrcDir).toString(),
                 QStringLiteral("/home/u/lanyun_music/lrc"));
    }
};

QTEST_GUILESS_MAIN(TestFolderDefaults)
#include "tst_folderdefaults.moc"
