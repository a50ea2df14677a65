// Settings access (MyIni), the day's log, the download settings and the enciphered files.
#include "DeepXml.h"
#include "EncipheredFileStates.h"
#include "HangBound.h"
#include "NonRegularFiles.h"
#include "services/core/NearBoundSettings.h"

#include "kvrutil/SimpleCrypt.h"
#include "platform/RegularFile.h"
#include "platform/XmlAnswer.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/ProgramHelpers.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestSettingsLog : public QObject
{
    Q_OBJECT

private:
    // Today's log file, with every entry written so far in it.
    QString todaysLog() const
    {
        diskqueue::drain();
        return g_sLogDir + "/" + QDate::currentDate().toString("yyyyMMdd") + ".log";
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        g_sLogDir = m_dir.path() + "/logs";
        QVERIFY(QDir().mkpath(g_sLogDir));
    }

    void myIniRoundTrips_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "AutoPlay"
                               << "1";
        QTest::newRow("grouped key") << "bk/bkimage"
                                     << ":/skin/1.png";
        QTest::newRow("chinese") << "nameformat"
                                 << "歌手 - 歌名";
        QTest::newRow("ini syntax in the value") << "odd"
                                                 << "a=b;c,[d]\"e\"";
        QTest::newRow("empty value") << "empty"
                                     << "";
    }
    void myIniRoundTrips()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = m_dir.filePath("configu.ini");
        MyIni writer(nullptr, path);
        writer.setValue(key, value);
        // A second object on the same file sees the value: nothing stays cached or open.
        MyIni reader(nullptr, path);
        QCOMPARE(reader.value(key), value);
    }

    void myIniMissingKeyOrFileIsEmpty()
    {
        MyIni missingFile(nullptr, m_dir.filePath("nothing/here.ini"));
        QCOMPARE(missingFile.value("AutoPlay"), QString());
        MyIni ini(nullptr, m_dir.filePath("configu.ini"));
        ini.setValue("a", "1");
        QCOMPARE(ini.value("b"), QString());
        QVERIFY(ini.value("b").isEmpty());
    }

    void logEntriesGoToTodaysFile()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString key = g_logKey("PlayError");
        QVERIFY(key.startsWith("PlayError"));
        const qint64 stamp = key.mid(9).toLongLong();
        QVERIFY(stamp >= before && stamp <= QDateTime::currentMSecsSinceEpoch());

        SetTodayLog(key, "1001");
        SetTodayLog("Version", "1.0.0", true);
        QSettings log(todaysLog(), QSettings::IniFormat);
        QCOMPARE(log.value(key).toString(), QStringLiteral("1001"));
        const QString versioned = log.value("Version").toString();
        QVERIFY2(QRegularExpression("^1\\.0\\.0--------\\d\\d:\\d\\d:\\d\\d$").match(versioned).hasMatch(),
                 qPrintable(versioned));
        // The same key again replaces the value.
        SetTodayLog(key, "1002");
        QSettings again(todaysLog(), QSettings::IniFormat);
        QCOMPARE(again.value(key).toString(), QStringLiteral("1002"));
    }

    // A day-log entry is appended to the file, yet in the very bytes QSettings writes, so every
    // reader of the log reads it as before.
    void appendedEntriesAreWhatQSettingsWrites_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "WebError1700000000000"
                               << "ConnectionRefusedError http://h/a.png";
        QTest::newRow("spaces at the ends") << "k"
                                            << " padded ";
        QTest::newRow("ini syntax") << "k"
                                    << "a=b;c,[d]\"e\" #x";
        QTest::newRow("backslashes") << "k"
                                     << "C:\\dir\\x41";
        QTest::newRow("controls, a hex digit after one") << "k"
                                                         << QString("a\x01"
                                                                    "f\tb\nc\r") +
                                                                QChar(0) + "1";
        QTest::newRow("chinese and an emoji") << "k" << QString::fromUtf8("歌手 - 歌名 😀");
        QTest::newRow("leading @") << "k"
                                   << "@ByteArray(x)";
        QTest::newRow("empty") << "k"
                               << "";
        QTest::newRow("odd key") << "K y%.-_é中"
                                 << "v";
    }
    void appendedEntriesAreWhatQSettingsWrites()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString written = m_dir.filePath("written.ini");
        const QString appended = m_dir.filePath("appended.ini");
        QFile::remove(written);
        QFile::remove(appended);
        QSettings(written, QSettings::IniFormat).setValue(key, value);
        QVERIFY(MyIni(nullptr, appended).appendValue(key, value));
        const auto bytes = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unread>");
        };
        QCOMPARE(bytes(appended), bytes(written));
        // Written again: the last value is the one read.
        QVERIFY(MyIni(nullptr, appended).appendValue(key, "again"));
        QCOMPARE(MyIni(nullptr, appended).value(key), QStringLiteral("again"));
    }

    // An entry costs its own length, not the file's: what the file held stays as it was (a
    // rewrite would have sorted it), and a last line cut short is ended first.
    void entriesAreAppended()
    {
        const QString path = g_sLogDir + "/" + QDate::currentDate().toString("yyyyMMdd") + ".log";
        const QByteArray before = "[General]\nZeta=1\nAlpha=" + QByteArray(100000, 'x');
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        SetTodayLog("Mid", "3");
        QFile file(todaysLog());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before + "\nMid=3\n");
        QSettings log(path, QSettings::IniFormat);
        QCOMPARE(log.value("Zeta").toString(), QStringLiteral("1"));
        QCOMPARE(log.value("Mid").toString(), QStringLiteral("3"));
    }

    // A day's log stops growing where its readers stop reading: the day's upload still finds its
    // mark among the entries, reads the file and marks it sent. Grown past that bound, the file
    // read as no settings at all, and the day was never uploaded.
    void aFullDayLogIsStillUploaded()
    {
        // A folder of its own: the other tests write today's log too.
        g_sLogDir = m_dir.path() + "/full";
        QVERIFY(QDir().mkpath(g_sLogDir));
        SetTodayLog("SubmitYN", "0");
        const QString entry(10000, QLatin1Char('x'));
        for (int i = 0; i < 150; ++i) {
            SetTodayLog(g_logKey("Full"), entry);
            if (i % 50 == 49)
                diskqueue::drain();
        }
        diskqueue::drain();
        MyIni log(nullptr, todaysLog());
        QCOMPARE(log.value("SubmitYN"), QStringLiteral("0"));
        const qint64 size = QFileInfo(todaysLog()).size();
        QVERIFY2(size <= kMaxSettingsFileBytes && size > kMaxSettingsFileBytes - 2 * entry.size(),
                 qPrintable(QString::number(size)));
        QByteArray text;
        QVERIFY(g_readRegularFile(todaysLog(), &text));
        QCOMPARE(text.size(), size);
        log.setValue("SubmitYN", "1");
        QCOMPARE(log.value("SubmitYN"), QStringLiteral("1"));
    }

    // Every writer of a settings file keeps it within its readers' bound: a value that would take
    // the file past it (a service's or a page's text) is not written, and the file still reads with
    // every key it held. A value replacing one of its own size fits; values set one after another
    // on one object count together.
    void settingsWritersKeepTheReadersBound()
    {
        const QString path = m_dir.filePath(QStringLiteral("user.ini"));
        const QString half(int(kMaxSettingsFileBytes / 2 - 100), QLatin1Char('x'));
        MyIni ini(nullptr, path);
        ini.setValue("Kept", "1");
        ini.setValue("First", half);
        QCOMPARE(ini.value("First"), half);
        // The second half would fit alone, not beside the first.
        ini.setValue("Second", half + half.left(200));
        QCOMPARE(ini.value("Second"), QString());
        ini.setValue("First", QString(half.size(), QLatin1Char('y')));
        QCOMPARE(ini.value("First"), QString(half.size(), QLatin1Char('y')));
        {
            QSettings settings(g_settingsFilePath(path), QSettings::IniFormat);
            QVERIFY(MyIni::setValueWithin(settings, "Third", half.left(half.size() - 300)));
            QVERIFY(!MyIni::setValueWithin(settings, "Fourth", half.left(1000)));
            QVERIFY(MyIni::setValueWithin(settings, "Fifth", QStringLiteral("短")));
        }
        QVERIFY(!g_isSettingsFileTooLarge(path));
        QCOMPARE(ini.value("Kept"), QStringLiteral("1"));
        QCOMPARE(ini.value("Third").size(), half.size() - 300);
        QCOMPARE(ini.value("Fourth"), QString());
        QCOMPARE(ini.value("Fifth"), QStringLiteral("短"));
    }

    // A value takes exactly the room QSettings gives it: with that room left it is written and the
    // file ends at the bound, with a byte less it is refused and the file stays as it was. A key
    // in a group of its own brings its section's head (the skin's "bk/bkimage" was counted a byte
    // short, and the file passed the bound); a value read as a list is replaced by its whole text.
    void aValueTakesExactlyItsRoom_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("more"); // lines the file holds after the volume
        QTest::newRow("new key") << QStringLiteral("aln") << QVariant("5byg5LiJ") << QByteArray();
        QTest::newRow("longer value")
            << QStringLiteral("mode") << QVariant("12345") << QByteArray("mode=2\n");
        QTest::newRow("shorter value") << QStringLiteral("mode") << QVariant("") << QByteArray("mode=2\n");
        QTest::newRow("number") << QStringLiteral("lrcfonts") << QVariant(32) << QByteArray();
        QTest::newRow("key of a new group")
            << QStringLiteral("bk/bkimage") << QVariant("/opt/vyo/skin/bg_12.jpg") << QByteArray();
        QTest::newRow("key of a group there")
            << QStringLiteral("bk/bkimage") << QVariant("/opt/vyo/skin/bg_12.jpg")
            << QByteArray("\n[bk]\nother=1\n");
        QTest::newRow("group below a group") << QStringLiteral("a/b/c") << QVariant("v") << QByteArray();
        QTest::newRow("group named General") << QStringLiteral("General/x") << QVariant("v") << QByteArray();
        QTest::newRow("escaped key and value") << QString::fromUtf8("键 1")
                                               << QVariant(QString::fromUtf8("@a;b \"c\"\\\n\x01"
                                                                             "2 短"))
                                               << QByteArray();
        QTest::newRow("list read back")
            << QStringLiteral("lst") << QVariant("c") << QByteArray("lst=a, b, c d\n");
        QTest::newRow("list set") << QStringLiteral("lst") << QVariant(QStringList{"x", " y", ""})
                                  << QByteArray();
    }

    void aValueTakesExactlyItsRoom()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, more);
        const QString path = m_dir.filePath(QStringLiteral("room.ini"));
        // The room the value takes, as QSettings writes it into the same lines.
        QVERIFY(nearbound::fill(path, 1000, more));
        {
            QSettings plain(path, QSettings::IniFormat);
            plain.setValue(key, value);
        }
        const qint64 room = QFileInfo(path).size() - (kMaxSettingsFileBytes - 1000);
        QVERIFY2(room > -100 && room < 100, qPrintable(QString::number(room)));

        QVERIFY(nearbound::fill(path, qMax<qint64>(room, 0), more));
        {
            QSettings ini(g_settingsFilePath(path), QSettings::IniFormat);
            QVERIFY(MyIni::setValueWithin(ini, key, value));
        }
        QCOMPARE(QFileInfo(path).size(), kMaxSettingsFileBytes + qMin<qint64>(room, 0));
        QCOMPARE(nearbound::whatBroke(path), QString());
        const QVariant read = QSettings(path, QSettings::IniFormat).value(key);
        QCOMPARE(read.toString(), value.toString());
        QCOMPARE(read.toStringList(), value.toStringList());

        if (room <= 0)
            return;
        QVERIFY(nearbound::fill(path, room - 1, more));
        {
            QSettings ini(g_settingsFilePath(path), QSettings::IniFormat);
            QVERIFY(!MyIni::setValueWithin(ini, key, value));
        }
        QCOMPARE(QFileInfo(path).size(), kMaxSettingsFileBytes - room + 1);
        QCOMPARE(nearbound::whatBroke(path), QString());
    }

    // Values set one after another on one object count together, without the file written
    // between them: the second of two that fit alone is refused, and a third that fits beside
    // the first is written.
    void valuesOfOneObjectCountTogether()
    {
        const QString path = m_dir.filePath(QStringLiteral("together.ini"));
        QVERIFY(nearbound::fill(path, 100));
        const auto fileText = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray filled = fileText();
        const QString value(40, QLatin1Char('v'));
        {
            QSettings ini(g_settingsFilePath(path), QSettings::IniFormat);
            QVERIFY(MyIni::setValueWithin(ini, "first", value));
            QVERIFY(!MyIni::setValueWithin(ini, "second", value + value));
            QVERIFY(MyIni::setValueWithin(ini, "third", value));
            // Replacing its own value of the same length costs nothing.
            QVERIFY(MyIni::setValueWithin(ini, "first", QString(40, QLatin1Char('w'))));
            QVERIFY(!MyIni::setValueWithin(ini, "fourth", QString()));
            // A whole file written for each value would cost a settings file of a megabyte each
            // time: nothing is written until the object syncs, once, with all of them.
            QVERIFY2(fileText() == filled, "the file was written before the object synced");
        }
        QCOMPARE(nearbound::whatBroke(path), QString());
        const QSettings ini(path, QSettings::IniFormat);
        QCOMPARE(ini.value("first").toString(), QString(40, QLatin1Char('w')));
        QCOMPARE(ini.value("second"), QVariant());
        QCOMPARE(ini.value("third").toString(), value);
    }

    // Entries waiting for the disk are bounded: a flood of them while the disk queue is held
    // leaves the queue, and so the quit's wait for it, no longer than the bound.
    void waitingEntriesAreBounded()
    {
        QSemaphore hold;
        diskqueue::post(kNoDayLogEntry, [&hold] { hold.acquire(); });
        constexpr int kPosted = kMaxQueuedEntries + 500;
        for (int i = 0; i < kPosted; ++i)
            SetTodayLog(QStringLiteral("Flood%1").arg(i), QStringLiteral("x"));
        hold.release();
        QSettings log(todaysLog(), QSettings::IniFormat);
        const QStringList keys = log.allKeys().filter(QRegularExpression("^Flood\\d+$"));
        QCOMPARE(keys.size(), kMaxQueuedEntries);
        // The first ones, in order; once written, entries are taken again.
        QVERIFY(keys.contains("Flood0") && !keys.contains(QStringLiteral("Flood%1").arg(kMaxQueuedEntries)));
        SetTodayLog("AfterFlood", "1");
        QCOMPARE(QSettings(todaysLog(), QSettings::IniFormat).value("AfterFlood").toString(),
                 QStringLiteral("1"));
    }

    void exceptionEntriesCarryTheSignature()
    {
        g_writeExceptionLog("void __thiscall MainWindow::updateTime(void)", "---note");
        QSettings log(todaysLog(), QSettings::IniFormat);
        const QStringList keys = log.allKeys().filter(QRegularExpression("^YiChang\\d+$"));
        QCOMPARE(keys.size(), 1);
        QCOMPARE(log.value(keys.first()).toString(),
                 QStringLiteral("void __thiscall MainWindow::updateTime(void)---note"));
    }

    void guardLogsWhatItCatches()
    {
        // What each form of the catch-all guard gives and writes: run gives the guard's result
        // (0 for a body without one); entry is the day's-log value, null for none.
        struct Case
        {
            const char *name;
            std::function<int()> run;
            int result;
            QString entry;
        };
        constexpr GuardSignature sig = "void __thiscall Page::slot(void)";
        bool entryBeforeOnFailure = false;
        const auto entries = [this] {
            QSettings log(todaysLog(), QSettings::IniFormat);
            QStringList values;
            for (const QString &key : log.allKeys().filter(QRegularExpression("^YiChang\\d+$")))
                values << log.value(key).toString();
            return values;
        };
        const std::vector<Case> cases = {
            {"a body that ends well",
             [&] {
                 g_guarded(sig, [] {});
                 return 0;
             },
             0, QString()},
            {"a std::exception",
             [&] {
                 g_guarded(sig, [] { throw std::runtime_error("disk full"); });
                 return 0;
             },
             0, sig.text()},
            {"any other exception",
             [&] {
                 g_guarded(sig, [] { throw 42; });
                 return 0;
             },
             0, sig.text()},
            {"a value that comes through", [&] { return g_guarded(sig, -1, [] { return 3; }); }, 3,
             QString()},
            {"the fallback of a failed value",
             [&] { return g_guarded(sig, -1, []() -> int { throw std::runtime_error("x"); }); }, -1,
             sig.text()},
            {"a fixed note",
             [&] {
                 g_guarded(sig, g_guardNote("---1"), [] { throw 42; });
                 return 0;
             },
             0, QString(sig.text()) + "---1"},
            {"the exception's text as the note",
             [&] {
                 g_guarded(sig, g_exceptionNote, [] { throw std::runtime_error("disk full"); });
                 return 0;
             },
             0, QString(sig.text()) + "disk full"},
            {"no text from an exception that is not a std::exception",
             [&] {
                 g_guarded(sig, g_exceptionNote, [] { throw 42; });
                 return 0;
             },
             0, sig.text()},
            {"a note and a fallback from one callable",
             [&] {
                 const auto onFailure = [](QString &note) {
                     note = "--move";
                     return 5;
                 };
                 return g_guarded(sig, onFailure, []() -> int { throw 42; });
             },
             5, QString(sig.text()) + "--move"},
            {"an action after the entry",
             [&] {
                 const auto onFailure = [&] {
                     entryBeforeOnFailure = entries().size() == 1;
                     return 9;
                 };
                 return g_guarded(sig, onFailure, []() -> int { throw 42; });
             },
             9, sig.text()},
            {"a failure reported another way",
             [&] {
                 const auto onFailure = [] { return 4; };
                 return g_guarded(kNoDayLogEntry, onFailure, []() -> int { throw 42; });
             },
             4, QString()},
        };
        for (const Case &c : cases) {
            QFile::remove(todaysLog());
            const int result = c.run();
            const QStringList written = entries();
            QVERIFY2(result == c.result &&
                         written == (c.entry.isNull() ? QStringList() : QStringList{c.entry}),
                     qPrintable(QStringLiteral("%1: gave %2, wrote [%3]")
                                    .arg(c.name)
                                    .arg(result)
                                    .arg(written.join(" | "))));
        }
        QVERIFY(entryBeforeOnFailure);
    }

    // Every catch-all writes its function's signature in one form; a guard written with another
    // does not build (the check is the same function, run as the program is built).
    void guardSignatureForm_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("accepted");
        const auto row = [](const char *text, bool accepted) { QTest::newRow(text) << text << accepted; };
        row("void __thiscall MainWindow::updateTime(void)", true);
        row("bool __thiscall MyWebView::eventFilter(class QObject *,class QEvent *)", true);
        row("void __cdecl g_getSongTag(class QString,class QString &,class QString &,class QString &)", true);
        row("int __cdecl main(int,char *[])", true);
        row("__thiscall songplayHandler::~songplayHandler(void)", true);
        row("void __thiscall Delegate4ListView2::paint(class QPainter *,const class QStyleOptionViewItem &,"
            "const class QModelIndex &) const",
            true);
        row("void __thiscall WgtFavLists::dealwithFavListResponse(class QString,unsigned int)", true);
        row("void __thiscall LrcDownload::loadForSong(const class QString &,"
            "class std::function<void __cdecl(struct LrcLoadResult const &)>)",
            true);
        row("class QString __thiscall SongInfoAnswer::keepLyric(const struct SongInfoDocument &,"
            "const class QString &)",
            true);
        // What the compiler's own function names look like.
        row("void MainWindow::updateTime()", false);
        row("bool MyWebView::eventFilter(QObject*, QEvent*)", false);
        row("static void songplayHandler::SyncProc(quint32, quint32, quint32, void*)", false);
        row("SongInfoAnswer::dealwithIDResponse(const QString&, quintptr, const QString&, "
            "QObject*)::<lambda()>",
            false);
        // Near misses.
        row("void MainWindow::updateTime(void)", false);
        row("void __thiscall MainWindow::updateTime()", false);
        row("void __thiscall MainWindow::playWebLink(QString,bool)", false);
        row("void __thiscall MainWindow::playWebLink(class QString, bool)", false);
        row("void __thiscall MainWindow::setText(const class QString&)", false);
        row("LocalSongImporter: reading a song", false);
    }
    void guardSignatureForm()
    {
        QFETCH(QString, signature);
        QFETCH(bool, accepted);
        QCOMPARE(guardsignature::isSignature(signature.toStdString()), accepted);
    }

    void withoutALogFolderNothingIsWritten()
    {
        g_sLogDir.clear();
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        SetTodayLog("YiChang1", "x");
        QDir::setCurrent(cwd);
        const QString name = QDate::currentDate().toString("yyyyMMdd") + ".log";
        QVERIFY(!QFile::exists(m_dir.filePath(name)));
        QVERIFY(!QFile::exists("/" + name));
    }

    void threadsShareTheLogLock()
    {
        // Entries from several threads at once must all land: without the lock the INI file's
        // read-modify-write cycles lose each other's entries.
        constexpr int threads = 6;
        constexpr int entries = 25;
        std::vector<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers.push_back(QThread::create([t]() {
                for (int i = 0; i < entries; ++i)
                    SetTodayLog(QStringLiteral("T%1_%2").arg(t).arg(i), QString::number(i));
            }));
            workers.back()->start();
        }
        for (QThread *worker : workers) {
            QVERIFY(worker->wait(kHangMs));
            delete worker;
        }
        QSettings log(todaysLog(), QSettings::IniFormat);
        QCOMPARE(log.allKeys().filter(QRegularExpression("^T\\d_\\d+$")).size(), threads * entries);
    }

    void listsLogFiles()
    {
        QTemporaryDir folder;
        for (const char *name : {"20150301.log", "20150302.log", "notes.txt", "x.log.bak", ".hidden.log"}) {
            QFile file(folder.path() + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList names = g_getLogFiles(folder.path(), false);
        names.sort();
        QCOMPARE(names, QStringList({"20150301.log", "20150302.log"}));
        QStringList paths = g_getLogFiles(folder.path(), true);
        paths.sort();
        QCOMPARE(paths.first(), folder.path() + "/20150301.log");
        QVERIFY(g_getLogFiles(m_dir.filePath("missing"), true).isEmpty());
    }

    void rawLogWithoutAFileFails()
    {
        QVERIFY(!g_hLogFile);
        QVERIFY(!g_writelog("quit"));
    }

    void downloadSettings_data()
    {
        QTest::addColumn<QString>("nameFormat"); // "-" = missing
        QTest::addColumn<QString>("downCount");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("maxDownloads");
        QTest::newRow("nothing stored") << "-"
                                        << "-" << 0 << 3;
        QTest::newRow("first choices") << "0"
                                       << "0" << 0 << 1;
        QTest::newRow("title first, five") << "1"
                                           << "4" << 1 << 5;
        QTest::newRow("title only") << "2"
                                    << "2" << 2 << 3;
        QTest::newRow("negative count still downloads") << "-"
                                                        << "-5" << 0 << 1;
    }
    void downloadSettings()
    {
        QFETCH(QString, nameFormat);
        QFETCH(QString, downCount);
        QFETCH(int, format);
        QFETCH(int, maxDownloads);
        QTemporaryDir data;
        g_sDataDir = data.path();
        {
            QSettings ini(data.filePath("configu.ini"), QSettings::IniFormat);
            if (nameFormat != "-")
                ini.setValue("nameformat", nameFormat);
            if (downCount != "-")
                ini.setValue("downCount", downCount);
        }
        g_nDownNameFormat = -7;
        g_nMaxDownloads = -7;
        g_loadDownloadSettings();
        QCOMPARE(g_nDownNameFormat, format);
        QCOMPARE(g_nMaxDownloads, maxDownloads);
        g_sDataDir.clear();
    }

    void encipheredFileSaves()
    {
        const QString path = m_dir.filePath("asso");
        QString text;
        QVERIFY(g_saveEncipheredFile(path, QStringLiteral("<kvrroot>第一版</kvrroot>")));
        QVERIFY(g_saveEncipheredFile(path, QStringLiteral("<kvrroot/>")));
        QCOMPARE(g_loadEncipheredFile(path, &text), EncipheredFileState::Ok);
        QCOMPARE(text, QStringLiteral("<kvrroot/>"));

        // A folder in the file's place: the save says why and the folder stays.
        const QString folder = m_dir.filePath("taken");
        QVERIFY(QDir().mkpath(folder + "/inside"));
        QString error;
        QVERIFY(!g_saveEncipheredFile(folder, QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(folder + "/inside").isDir());
    }

    // The one reader of the enciphered files, with a small bound: what the lists, the picture
    // associations and the singer file all get from it.
    void encipheredFileReads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<EncipheredFileState>("state");
        const qint64 bound = kReadBound;
        const QByteArray cipher = g_crypt.encryptToByteArray(kPlain).toBase64();
        QVERIFY(cipher.size() < bound - 4);
        SimpleCrypt otherKey(0x0123456789ABCDEFULL);
        const QByteArray padded = cipher + QByteArray(bound - cipher.size(), '\n');

        QTest::newRow("no file") << "none" << QByteArray() << EncipheredFileState::Missing;
        QTest::newRow("empty file") << "file" << QByteArray() << EncipheredFileState::Empty;
        QTest::newRow("a folder") << "folder" << QByteArray() << EncipheredFileState::Unreadable;
        // Opened, a FIFO waited for a writer for good; a device or a socket is no file either.
        QTest::newRow("a FIFO") << "fifo" << QByteArray() << EncipheredFileState::Unreadable;
        QTest::newRow("a socket") << "socket" << QByteArray() << EncipheredFileState::Unreadable;
        QTest::newRow("a device") << "device" << QByteArray() << EncipheredFileState::Unreadable;
        QTest::newRow("cipher text") << "file" << cipher << EncipheredFileState::Ok;
        QTest::newRow("line breaks around it") << "file"
                                               << "\r\n" + cipher + "\n\n"
                                               << EncipheredFileState::Ok;
        QTest::newRow("at the bound") << "file" << padded << EncipheredFileState::Ok;
        QTest::newRow("one byte over the bound") << "file" << padded + '\n' << EncipheredFileState::TooLarge;
        QTest::newRow("far over the bound, sparse")
            << "sparse" << QByteArray() << EncipheredFileState::TooLarge;
        QTest::newRow("plain text") << "file" << QByteArray("<kvr version=\"1.0\"/>\n")
                                    << EncipheredFileState::Undecipherable;
        QTest::newRow("base64 of no cipher text")
            << "file" << QByteArray("not cipher text").toBase64() << EncipheredFileState::Undecipherable;
        QTest::newRow("cut short") << "file" << cipher.left(cipher.size() / 2)
                                   << EncipheredFileState::Undecipherable;
        QTest::newRow("another key") << "file" << otherKey.encryptToByteArray(kPlain).toBase64()
                                     << EncipheredFileState::Undecipherable;
    }
    void encipheredFileReads()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(EncipheredFileState, state);
        QTemporaryDir dir;
        const QString path = dir.filePath("doc");
        const QByteArray native = QFile::encodeName(path);
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path + "/inside"));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == "socket") {
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            qstrcpy(address.sun_path, native.constData());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            ::close(fd);
            QCOMPARE(bound, 0);
        } else if (kind == "device") {
            // Endless: read, it would fill the memory of an unbounded reader.
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind != "none") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
            // Only a size: the bounded reader does not read it.
            if (kind == "sparse")
                QVERIFY(file.resize(qint64(1) << 20));
        }

        const EncipheredFileContent read = g_readEncipheredFile(path, kReadBound, kReadBound);
        QCOMPARE(read.state, state);
        QCOMPARE(read.plain, state == EncipheredFileState::Ok ? kPlain : QByteArray());
        QCOMPARE(read.errorText.isEmpty(), state != EncipheredFileState::Unreadable);
        QCOMPARE(g_unusableFileText(read.state, read.errorText, "list").isEmpty(),
                 state == EncipheredFileState::Ok || state == EncipheredFileState::Missing ||
                     state == EncipheredFileState::Empty);

        // With the picture indexes' bounds, as the picture and singer files are read: far above
        // this one, and an empty file is as good as none.
        QString text;
        const EncipheredFileState unbounded = g_loadEncipheredFile(path, &text);
        if (state == EncipheredFileState::TooLarge)
            QCOMPARE(unbounded,
                     kind == "sparse" ? EncipheredFileState::Undecipherable : EncipheredFileState::Ok);
        else if (state == EncipheredFileState::Empty)
            QCOMPARE(unbounded, EncipheredFileState::Missing);
        else
            QCOMPARE(unbounded, state);
        QCOMPARE(text, unbounded == EncipheredFileState::Ok ? QString::fromUtf8(kPlain) : QString());
    }

    // A picture index is bounded by what a real one holds, not by its file's size alone: each of
    // these files is a few kilobytes, and each is moved aside as a damaged one is, the new index
    // taking its place. Read whole, the first made the start wait for half a gigabyte of text.
    void hostilePictureIndexesAreMovedAside_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray head = "<?xml version=\"1.0\"?>\n<kvrroot><fileass_root>";
        const QByteArray tail = "</fileass_root></kvrroot>\n";
        QTest::newRow("a text of 60 million characters") << head + QByteArray(60000000, 'x') + tail;
        QTest::newRow("a text past the index's size") << head + QByteArray(kMaxPictureIndexText, ' ') + tail;
        QTest::newRow("namespace declarations")
            << head + "<fileass" + namespaceDeclarations(kvrxml::kMaxXmlNamespaceDeclarations + 1).toUtf8() +
                   "/>" + tail;
    }
    void hostilePictureIndexesAreMovedAside()
    {
        QFETCH(QByteArray, text);
        const QString path = m_dir.filePath("asso");
        const QByteArray cipher = g_crypt.encryptToByteArray(text).toBase64();
        QVERIFY(cipher.size() < 1024 * 1024);
        QVERIFY(QFile::remove(path) || !QFile::exists(path));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(cipher), cipher.size());
        }
        QDomDocument doc;
        QVERIFY(g_openEncipheredXml(path, "kvrroot", "fileass_root", &doc));
        QVERIFY(!doc.documentElement().firstChildElement("fileass_root").isNull());
        QCOMPARE(doc.documentElement().firstChildElement("fileass_root").childNodes().size(), 0);
        const QStringList aside = QDir(m_dir.path()).entryList({"asso.broken-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(m_dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), cipher);
        QVERIFY(kept.remove());
    }

    // A value past the bound its writers cut at, as an older writer left it: cut there, and the
    // index kept whole beside it.
    void aPictureIndexValuePastTheBoundIsCut()
    {
        const QString path = m_dir.filePath("asso");
        const QString name =
            QString(kvrxml::kMaxOwnFileValue - 2, QLatin1Char('a')) + QStringLiteral("&amp;b");
        QVERIFY(g_saveEncipheredFile(
            path, "<?xml version=\"1.0\"?>\n<kvrroot><fileass_root><fileass filename=\"" + name +
                      "\" file=\"1\"/><fileass filename=\"s\" file=\"2\"/>" + "</fileass_root></kvrroot>\n"));
        QDomDocument doc;
        QVERIFY(g_openEncipheredXml(path, "kvrroot", "fileass_root", &doc));
        const QDomNodeList entries = doc.documentElement().firstChildElement("fileass_root").childNodes();
        QCOMPARE(entries.size(), 2);
        // Cut before the reference the bound would split.
        QCOMPARE(entries.at(0).toElement().attribute("filename"), name.left(kvrxml::kMaxOwnFileValue - 2));
        QCOMPARE(entries.at(1).toElement().attribute("file"), QStringLiteral("2"));
        QVERIFY(QDir(m_dir.path()).entryList({"asso.broken-*"}, QDir::Files).isEmpty());
    }

    // Compressed without integrity data, claiming 0xF0000012 plain bytes: a file too large to be
    // an index, moved aside and replaced by a new document, not a 4 GiB allocation.
    void encipheredFileClaimingGigabytes()
    {
        const QByteArray damaged("AwFtAz9llOjtvtE=");
        const QString path = m_dir.filePath("s");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(damaged), damaged.size());
        }
        QString text;
        QCOMPARE(g_loadEncipheredFile(path, &text), EncipheredFileState::TooLarge);
        QVERIFY(text.isEmpty());

        QDomDocument doc;
        QVERIFY(g_openEncipheredXml(path, "kvrroot", "singerRoot", &doc));
        QVERIFY(!doc.documentElement().firstChildElement("singerRoot").isNull());
        const QStringList aside = QDir(m_dir.path()).entryList({"s.broken-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(m_dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        QCOMPARE(g_loadEncipheredFile(path, &text), EncipheredFileState::Ok);
    }

    // Every data file of the player is read only when it is a regular file and replaced by a save
    // only then: a FIFO held the disk queue in its open for good (and with it the day log's lock
    // and the quit), and a save through a link replaced the device node behind it with a text
    // file. A link to a regular file is read and written through.
    void nonRegularDataFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        for (const char *file : {"today's log", "settings file", "picture associations"}) {
            for (const char *kind : nonregular::kKinds)
                QTest::addRow("%s, %s", file, kind) << QString::fromLatin1(file) << QString::fromLatin1(kind);
        }
    }
    void nonRegularDataFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        g_sLogDir = dir.path();
        const QString path = file == "today's log"
                                 ? dir.filePath(QDate::currentDate().toString("yyyyMMdd") + ".log")
                                 : dir.filePath(file == "settings file" ? "configu.ini" : "asso");
        const QString made = nonregular::make(kind, path);
        if (made == "no root")
            QSKIP("a device node needs root");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const auto unblock = qScopeGuard([&] { nonregular::release(kind, path); });
        const bool through = kind == "a link to a regular file";
        const QString target = nonregular::linkedFile(path);

        if (file == "today's log") {
            SetTodayLog("Version", "2.0");
            // The queue goes on to the next job.
            std::atomic<bool> next{false};
            diskqueue::post(kNoDayLogEntry, [&next] { next = true; });
            QTRY_VERIFY_WITH_TIMEOUT(next, kHangMs);
            if (through)
                QCOMPARE(QSettings(target, QSettings::IniFormat).value("Version").toString(),
                         QStringLiteral("2.0"));
        } else if (file == "settings file") {
            if (!through)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a regular file"));
            // Read as no settings: the written value is nowhere.
            MyIni(nullptr, path).setValue("AutoPlay", "1");
            QCOMPARE(MyIni(nullptr, path).value("AutoPlay"), through ? QStringLiteral("1") : QString());
        } else {
            QString error;
            QCOMPARE(g_saveEncipheredFile(path, "<kvrroot><albumRoot/></kvrroot>", &error), through);
            QCOMPARE(error.isEmpty(), through);
            // A file that cannot be read gives a document that must not be saved.
            QDomDocument doc;
            QCOMPARE(g_openEncipheredXml(path, "kvrroot", "albumRoot", &doc), through);
        }
        QVERIFY(nonregular::intact(kind, path));
    }

    // The quit's wait for the disk queue ends even when a write never does.
    void quitWaitForTheDiskQueueIsBounded()
    {
        QSemaphore hold;
        std::atomic<bool> ran{false};
        diskqueue::post(kNoDayLogEntry, [&] {
            hold.acquire();
            ran = true;
        });
        QVERIFY(!diskqueue::drainForQuit(std::chrono::milliseconds(20)));
        QVERIFY(!ran);
        hold.release();
        QVERIFY(diskqueue::drainForQuit(std::chrono::milliseconds(kHangMs)));
        QVERIFY(ran);
    }

private:
    static constexpr qint64 kReadBound = 256;
    inline static const QByteArray kPlain = QByteArrayLiteral("<kvr version=\"1.0\">第一版</kvr>\n");
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSettingsLog)
#include "tst_settingslog.moc"
