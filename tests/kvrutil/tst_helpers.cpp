// File-type association in a temporary HOME, and the small exported helpers.

#include "kvrutil/kvrutil.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Resolved through QStandardPaths on every call, so it follows the config folder of the temporary
// HOME that initTestCase checks, and the tests may delete and rewrite the file freely.
QString mimeAppsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mimeapps.list");
}

// An open failure, whether from a missing file or a folder in its place, yields an empty string,
// so callers read "no file" as "no entries".
QString readMimeApps()
{
    QFile f(mimeAppsPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Scans line by line, tracking whether the last group header was exactly "[Default Applications]",
// and returns the text after "mime=" in the first matching line of such a group. For example,
// "[Default Applications]\naudio/x=a.desktop" with mime "audio/x" gives "a.desktop". An empty
// result means the type has no default there.
QString defaultFor(const QString &mime)
{
    bool inDefaults = false;
    const QStringList lines = readMimeApps().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // A header switches the flag for every line after it, so entries under other groups, such
        // as [Removed Associations], are never returned.
        if (line.startsWith(QLatin1Char('[')))
            inDefaults = line == QLatin1String("[Default Applications]");
        else if (inDefaults && line.startsWith(mime + QLatin1Char('=')))
            return line.mid(mime.size() + 1);
    }
    return QString();
}

// Matches the extension alone, so no file needs to exist. The expected type names come from the
// local MIME database rather than being written into the tests.
QString mimeOf(const char *ext)
{
    return QMimeDatabase()
        .mimeTypeForFile(QStringLiteral("a.") + QLatin1String(ext), QMimeDatabase::MatchExtension)
        .name();
}

} // namespace

// Qt Test runs each private slot as one test function in the order declared, and a slot ending in
// _data supplies the rows for the slot of the same name without that suffix.
class TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileAssociationSetTwiceAndRestored();
    void fileAssociationRestoreWithoutPrevious();
    void fileAssociationRestoresAnEarlierBackup();
    void fileAssociationUnwritable();
    void fileAssociationEditsOnlyItsEntries_data();
    void fileAssociationEditsOnlyItsEntries();
    void fileAssociationExecQuoting_data();
    void fileAssociationExecQuoting();
    void atomicSave();
    void errorPage();
    void roundedRect();
    void randInts_data();
    void randInts();
    void removeAppSource();
    void diskFreeSpace();
};

void TestHelpers::initTestCase()
{
    // kvrtestenv gives every test its own HOME; make sure this one is not the user's.
    QVERIFY(QDir::homePath().contains(QLatin1String("kvrtest")));
}

// The list starts with an mp3 default and unrelated entries. After two switch-ons and one
// switch-off, only mp3 regains a default, because the other three types had none to give back.
void TestHelpers::fileAssociationSetTwiceAndRestored()
{
    QFile::remove(mimeAppsPath());
    // The config folder may not exist yet in a fresh HOME, and the write below needs it.
    QDir().mkpath(QFileInfo(mimeAppsPath()).absolutePath());
    {
        QFile f(mimeAppsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // This seed holds an mp3 default that must be backed up, plus an unrelated default and a
        // [Removed Associations] entry that must both survive every step untouched.
        f.write("[Default Applications]\n" + mimeOf("mp3").toUtf8() +
                "=oldplayer.desktop\n"
                "text/plain=editor.desktop\n\n[Removed Associations]\nimage/png=viewer.desktop\n");
    }
    // The blank and the non-ASCII letters in this path force the Exec line to quote it.
    const QString exe = QStringLiteral("/opt/澜韵 player/VyoPlayer");
    g_setFileAssoc(true, exe);
    g_setFileAssoc(true, exe); // twice: the backup must still name the old player

    const char *const exts[] = {"mp3", "wav", "wma", "ogg"};
    for (const char *ext : exts)
        QCOMPARE(defaultFor(mimeOf(ext)), QStringLiteral("kvr-vyoplayer.desktop"));
    QVERIFY(readMimeApps().contains(QLatin1String("text/plain=editor.desktop")));
    QVERIFY(readMimeApps().contains(QLatin1String("image/png=viewer.desktop")));

    // The entry file goes into the user's applications folder under the fixed name that the
    // defaults in mimeapps.list point to.
    QFile desktop(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
                  QStringLiteral("/kvr-vyoplayer.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(desktop.readAll());
    // Double quotes keep the blank from splitting the path into two arguments, and %f passes the
    // opened file.
    QVERIFY2(entry.contains(QStringLiteral("Exec=\"/opt/澜韵 player/VyoPlayer\" %f")), qPrintable(entry));
    QVERIFY(entry.contains(mimeOf("ogg")));

    // Switching off has to restore from the backup taken on the first switch-on, which is why the
    // second call must not overwrite it.
    g_setFileAssoc(false, exe);
    QCOMPARE(defaultFor(mimeOf("mp3")), QStringLiteral("oldplayer.desktop"));
    for (const char *ext : {"wav", "wma", "ogg"})
        QCOMPARE(defaultFor(mimeOf(ext)), QString()); // nothing was there before
    QVERIFY(readMimeApps().contains(QLatin1String("text/plain=editor.desktop")));
}

// With no earlier default, switching off drops only the entries that still name the player. A
// default the user changed in between stays.
void TestHelpers::fileAssociationRestoreWithoutPrevious()
{
    QFile::remove(mimeAppsPath());
    g_setFileAssoc(true, QStringLiteral("/usr/bin/VyoPlayer"));
    // The user picks another player afterwards: switching ours off must leave that choice.
    QString text = readMimeApps();
    // The user's later choice is simulated by editing the file directly, replacing the wav line
    // the switch-on wrote.
    text.replace(mimeOf("wav") + QStringLiteral("=kvr-vyoplayer.desktop"),
                 mimeOf("wav") + QStringLiteral("=other.desktop"));
    QFile f(mimeAppsPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();

    g_setFileAssoc(false, QStringLiteral("/usr/bin/VyoPlayer"));
    // mp3 had no default before and still named the player, so its entry is removed instead of
    // restored.
    QCOMPARE(defaultFor(mimeOf("mp3")), QString());
    QCOMPARE(defaultFor(mimeOf("wav")), QStringLiteral("other.desktop"));
}

// A previous default an earlier version kept as text is still given back.
void TestHelpers::fileAssociationRestoresAnEarlierBackup()
{
    QFile::remove(mimeAppsPath());
    g_setFileAssoc(true, QStringLiteral("/usr/bin/VyoPlayer"));
    {
        // The backup is stored straight into the ini file the library reads, under
        // "kvrbak/<type>". The inner scope destroys the QSettings object, which writes the value
        // to disk before the switch-off reads it.
        QSettings backup(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/kvr/fileassoc.ini"),
                         QSettings::IniFormat);
        backup.setValue(QStringLiteral("kvrbak/") + mimeOf("mp3"), QStringLiteral("旧 player.desktop"));
    }
    g_setFileAssoc(false, QStringLiteral("/usr/bin/VyoPlayer"));
    // The restored value keeps its blank and its non-ASCII letters exactly.
    QCOMPARE(defaultFor(mimeOf("mp3")), QStringLiteral("旧 player.desktop"));
}

void TestHelpers::fileAssociationUnwritable()
{
    // A folder where mimeapps.list belongs: the save fails, says so, and leaves the folder.
    QFile::remove(mimeAppsPath());
    // A folder at the list's own path makes opening it for writing fail.
    QVERIFY(QDir().mkpath(mimeAppsPath()));
    // The warning must appear and match this prefix. An ignored message that never arrives fails
    // the test.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^cannot write .*/mimeapps\\.list ")));
    g_setFileAssoc(false, QStringLiteral("/usr/bin/VyoPlayer"));
    QVERIFY(QFileInfo(mimeAppsPath()).isDir());
    // rmdir removes only an empty folder, so success here also shows nothing was written inside
    // it.
    QVERIFY(QDir().rmdir(mimeAppsPath()));
}

namespace {

// A mimeapps.list text with "${mp3}", "${wav}", "${wma}", "${ogg}" for the four types' names,
// "${ours}" for the player's entry and "${added}" for its four lines in [Added Associations].
QByteArray mimeAppsText(QByteArray text)
{
    // The order of replacements matters. ${added} and ${defaults} expand to text that still holds
    // ${ogg}, ${ours} and the like, so they are expanded before those names. [Added Associations]
    // lines end in ";" as lists, while default lines do not.
    text.replace("${added}", "${ogg}=${ours};\n${wma}=${ours};\n${wav}=${ours};\n${mp3}=${ours};\n");
    // Only three types appear here, because each row spells out its own mp3 line where the player
    // puts it.
    text.replace("${defaults}", "${ogg}=${ours}\n${wma}=${ours}\n${wav}=${ours}\n");
    for (const char *ext : {"mp3", "wav", "wma", "ogg"})
        text.replace("${" + QByteArray(ext) + "}", mimeOf(ext).toUtf8());
    // ${ours} is replaced last, since both expansions above introduce it.
    return text.replace("${ours}", "kvr-vyoplayer.desktop");
}

// The bytes are kept undecoded, so content that is not UTF-8 reaches the comparisons unchanged.
QByteArray readMimeAppsBytes()
{
    QFile f(mimeAppsPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Before, after switching the association on, and after switching it off again. Every line that
// is not the entry of one of our types stays byte for byte; "${defaults}" stands for the three
// types the rows leave out, inserted under the first [Default Applications].
void TestHelpers::fileAssociationEditsOnlyItsEntries_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("on");
    QTest::addColumn<QByteArray>("off");
    // The three new defaults go right under the header, and the mp3 line is rewritten in place.
    // [Added Associations] is appended after a blank line. Switching off restores mp3 and removes
    // the three new defaults, but the added lines stay.
    QTest::newRow("one group")
        << QByteArray("[Default Applications]\n${mp3}=old.desktop\ntext/plain=ed.desktop\n")
        << QByteArray("[Default Applications]\n${defaults}${mp3}=${ours}\ntext/plain=ed.desktop\n\n"
                      "[Added Associations]\n${added}")
        << QByteArray("[Default Applications]\n${mp3}=old.desktop\ntext/plain=ed.desktop\n\n"
                      "[Added Associations]\n${added}");
    // The desktop merges groups of one name, and the last entry of a type wins: every entry of
    // the type changes, and the one the desktop saw comes back.
    QTest::newRow("two default groups")
        << QByteArray("[Default Applications]\n${mp3}=old.desktop\n[Added Associations]\n"
                      "text/plain=ed.desktop;\n[Default Applications]\n${mp3}=older.desktop\n")
        << QByteArray("[Default Applications]\n${defaults}${mp3}=${ours}\n[Added Associations]\n${added}"
                      "text/plain=ed.desktop;\n[Default Applications]\n${mp3}=${ours}\n")
        << QByteArray("[Default Applications]\n${mp3}=older.desktop\n[Added Associations]\n${added}"
                      "text/plain=ed.desktop;\n[Default Applications]\n${mp3}=older.desktop\n");
    // A line without "=" is no entry, whatever it starts with.
    QTest::newRow("a bare type line")
        << QByteArray("[Default Applications]\n${mp3}\ntext/plain=ed.desktop\n")
        << QByteArray("[Default Applications]\n${defaults}${mp3}=${ours}\n${mp3}\ntext/plain=ed.desktop\n\n"
                      "[Added Associations]\n${added}")
        << QByteArray("[Default Applications]\n${mp3}\ntext/plain=ed.desktop\n\n"
                      "[Added Associations]\n${added}");
    // Other programs' bytes, UTF-8 or not, comments and blank lines at the end.
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("# caf\xe9\n[Default Applications]\nx-other/type=caf\xe9.desktop\n${mp3}=old.desktop\n"
                      "[Other]\nname=\xff\xfe\n\n")
        << QByteArray("# caf\xe9\n[Default Applications]\n${defaults}x-other/type=caf\xe9.desktop\n"
                      "${mp3}=${ours}\n[Other]\nname=\xff\xfe\n\n[Added Associations]\n${added}")
        << QByteArray("# caf\xe9\n[Default Applications]\nx-other/type=caf\xe9.desktop\n"
                      "${mp3}=old.desktop\n[Other]\nname=\xff\xfe\n\n[Added Associations]\n${added}");
    // The previous default itself is another program's bytes: it comes back as it was.
    QTest::newRow("a previous default that is not UTF-8")
        << QByteArray("[Default Applications]\n${mp3}=w\xff\xfe.desktop\n")
        << QByteArray("[Default Applications]\n${defaults}${mp3}=${ours}\n\n[Added Associations]\n${added}")
        << QByteArray("[Default Applications]\n${mp3}=w\xff\xfe.desktop\n\n[Added Associations]\n${added}");
}

void TestHelpers::fileAssociationEditsOnlyItsEntries()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, on);
    QFETCH(QByteArray, off);
    // Both the list and the backup ini are removed, so no backup recorded by an earlier row or
    // test function changes what switching off restores.
    QFile::remove(mimeAppsPath());
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/kvr/fileassoc.ini"));
    QDir().mkpath(QFileInfo(mimeAppsPath()).absolutePath());
    {
        QFile f(mimeAppsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mimeAppsText(before));
    }
    g_setFileAssoc(true, QStringLiteral("/usr/bin/VyoPlayer"));
    // The same file is checked twice: after switching on, then after switching off, each byte for
    // byte against the expanded expectation.
    QCOMPARE(readMimeAppsBytes(), mimeAppsText(on));
    g_setFileAssoc(false, QStringLiteral("/usr/bin/VyoPlayer"));
    QCOMPARE(readMimeAppsBytes(), mimeAppsText(off));
}

// The program's path in the entry's Exec line, as the desktop-entry format quotes it: "%" would
// start a field code ("%20" ran "0"), a backslash is an escape at two levels.
void TestHelpers::fileAssociationExecQuoting_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("blank") << QStringLiteral("/opt/澜韵 player/VyoPlayer")
                           << QStringLiteral("\"/opt/澜韵 player/VyoPlayer\" %f");
    // A bare "%" would begin a field code in the Exec value, so it is doubled.
    QTest::newRow("percent") << QStringLiteral("/opt/pct%20dir/VyoPlayer")
                             << QStringLiteral("\"/opt/pct%%20dir/VyoPlayer\" %f");
    // Inside the quotes, the quote and the dollar sign each get an escaping backslash, and the
    // backslash gets one too. Every backslash is then doubled again at the string level, so the
    // quote and dollar end up with two before them and the backslash becomes four.
    QTest::newRow("quote, dollar, backslash")
        << QStringLiteral("/opt/a\"b$c\\d/VyoPlayer")
        << QStringLiteral("\"/opt/a\\\\\"b\\\\$c\\\\\\\\d/VyoPlayer\" %f");
    // As they stand, line ends would split the entry.
    QTest::newRow("line ends") << QStringLiteral("/opt/a\nb\r\nc/VyoPlayer")
                               << QStringLiteral("\"/opt/a\\nb\\r\\nc/VyoPlayer\" %f");
}

void TestHelpers::fileAssociationExecQuoting()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    g_setFileAssoc(true, program);
    QFile desktop(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
                  QStringLiteral("/kvr-vyoplayer.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'));
    // The whole line must match, not just contain the expected text. On failure the entry is
    // printed.
    QVERIFY2(lines.contains(QStringLiteral("Exec=") + exec), qPrintable(lines.join(QLatin1Char('\n'))));
    // Every line must be blank, a group header or a key=value pair. A raw line end copied from the
    // path would leave a fragment that is none of these.
    for (const QString &line : lines)
        QVERIFY(line.isEmpty() || line.startsWith(QLatin1Char('[')) || line.contains(QLatin1Char('=')));
    // The association is switched off again so the next row starts without the player's defaults.
    g_setFileAssoc(false, program);
}

void TestHelpers::atomicSave()
{
    QTemporaryDir dir;
    // The non-ASCII name checks that the target path is handled beyond ASCII.
    const QString path = dir.filePath(QStringLiteral("列表.xml"));
    // An unreadable file returns a marker, so a missing file can never pass as empty contents.
    const auto contents = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    };

    QString error;
    QVERIFY(g_saveFileAtomically(path, QByteArray("a longer first version\n"), &error));
    QCOMPARE(contents(), QByteArray("a longer first version\n"));
    // The longer text is saved first, so any bytes left over from the old file would show up after
    // the shorter one.
    QVERIFY(g_saveFileAtomically(path, QByteArray("short"), &error));
    QCOMPARE(contents(), QByteArray("short")); // replaced, nothing of the longer one left
    // The error pointer is optional, and an empty save still produces an empty file.
    QVERIFY(g_saveFileAtomically(path, QByteArray()));
    QCOMPARE(contents(), QByteArray());

    // Failures say why and touch nothing.
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/file"));
    QVERIFY(!g_saveFileAtomically(missingFolder, QByteArray("x"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(missingFolder));
    const QString folder = dir.filePath(QStringLiteral("a folder"));
    // A non-empty folder sits at the target path. The save must fail and leave the folder's
    // contents where they are.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
    error.clear();
    QVERIFY(!g_saveFileAtomically(folder, QByteArray("x"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/inside")));

    // No temporary file is left beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("列表.xml")});
}

void TestHelpers::errorPage()
{
    QByteArray buffer(600, 'x');
    // The call returns the page length, 493, and writes a terminating zero at that index, so the
    // 600-byte buffer has room to spare.
    QCOMPARE(getErrHtml(buffer.data(), int(buffer.size())), 493);
    QCOMPARE(buffer.at(493), '\0');
    // Constructing from constData stops at that zero, so the trailing 'x' bytes are not included.
    const QByteArray page(buffer.constData());
    QVERIFY(!page.contains('\n'));
    // There is exactly one %1 placeholder, where the message goes.
    QCOMPARE(page.count("%1"), 1);
    QVERIFY(page.contains("*{ margin:0; padding:0;}body{ background:#f2f2f2;"));
    QVERIFY(page.contains("<div class=\"error\">%1</div>"));

    // 493 bytes leave no room for the zero after the page, so nothing but an empty string is
    // written and the call returns 0.
    QByteArray small(493, 'x');
    QCOMPARE(getErrHtml(small.data(), int(small.size())), 0);
    QCOMPARE(small.at(0), '\0');

    // The QString overload puts the message in place of %1 with HTML escaping. The "%2" in the
    // message comes through unchanged, which shows the substitution is not repeated.
    const QString filled = getErrHtml(QStringLiteral("<script>alert(1)</script> 网络错误 & %2"));
    QVERIFY(!filled.contains(QLatin1String("<script>")));
    QVERIFY(filled.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; 网络错误 &amp; %2")));
}

void TestHelpers::roundedRect()
{
    const QRect rect(10, 20, 100, 60);
    // A radius of 0 gives the plain rectangle.
    QCOMPARE(g_getRoundedRect(rect, 0), QRegion(rect));

    // With radius 8, the corner pixels fall outside the region, but the bounding rectangle is
    // unchanged and points 8 pixels along each edge from a corner are inside.
    const QRegion rounded = g_getRoundedRect(rect, 8);
    QCOMPARE(rounded.boundingRect(), rect);
    QVERIFY(!rounded.contains(rect.topLeft()));
    QVERIFY(!rounded.contains(rect.bottomRight()));
    // QRect::right() is left + width - 1, so this is the top-right corner pixel, (109, 20).
    QVERIFY(!rounded.contains(QPoint(rect.right(), rect.top())));
    QVERIFY(rounded.contains(rect.center()));
    QVERIFY(rounded.contains(QPoint(rect.left() + 8, rect.top())));
    QVERIFY(rounded.contains(QPoint(rect.left(), rect.top() + 8)));
}

void TestHelpers::randInts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("expected");
    // expected is count clamped to the range 0 to range. For example, 20 from a range of 5 gives
    // 5, -3 gives 0, and a range of 0 gives 0.
    QTest::newRow("sparse") << 10 << 100000 << 10;
    QTest::newRow("dense") << 90 << 100 << 90;
    QTest::newRow("whole range") << 7 << 7 << 7;
    QTest::newRow("more than the range holds") << 20 << 5 << 5;
    QTest::newRow("zero count") << 0 << 10 << 0;
    QTest::newRow("negative count") << -3 << 10 << 0;
    QTest::newRow("empty range") << 3 << 0 << 0;
}

void TestHelpers::randInts()
{
    QFETCH(int, count);
    QFETCH(int, range);
    QFETCH(int, expected);
    const QList<int> values = g_getRandInts(count, range);
    QCOMPARE(values.size(), expected);
    // Putting the values in a set keeps the same size only if none repeats.
    QCOMPARE(QSet<int>(values.begin(), values.end()).size(), expected);
    for (int v : values)
        QVERIFY(v >= 0 && v < range);
}

void TestHelpers::removeAppSource()
{
    QTemporaryDir root;
    const QString parent = root.filePath(QStringLiteral("keep/me"));
    const QString target = parent + QStringLiteral("/target");
    // A nested tree inside the target shows that the removal is recursive.
    QVERIFY(QDir().mkpath(target + QStringLiteral("/sub/deeper")));
    QFile f(target + QStringLiteral("/sub/file.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QFile g(parent + QStringLiteral("/sibling.txt"));
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.close();

    // The target goes with everything below it, while its sibling file and parent stay.
    QVERIFY(g_removeAppSource(QFileInfo(target)));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo::exists(parent + QStringLiteral("/sibling.txt")));

    // An emptied parent stays too: only the target goes.
    QVERIFY(g_removeAppSource(QFileInfo(parent + QStringLiteral("/sibling.txt"))));
    QVERIFY(QFileInfo(parent).isDir());
    // A path that does not exist also counts as success.
    QVERIFY(g_removeAppSource(QFileInfo(root.filePath(QStringLiteral("missing")))));
}

void TestHelpers::diskFreeSpace()
{
    const QString home = QDir::homePath();
    // The function takes a zero-terminated UTF-16 path as unsigned short, which is exactly what
    // QString::utf16() provides.
    const int mb = g_getDiskFreeSpaceInMB(reinterpret_cast<const unsigned short *>(home.utf16()));
    QVERIFY(mb > 0);
    const QString missing = QStringLiteral("/no/such/folder/here");
    // Both a missing folder and a null pointer give 0.
    QCOMPARE(g_getDiskFreeSpaceInMB(reinterpret_cast<const unsigned short *>(missing.utf16())), 0);
    QCOMPARE(g_getDiskFreeSpaceInMB(nullptr), 0);
}

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
