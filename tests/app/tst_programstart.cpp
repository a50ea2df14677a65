// The built player started as a user starts it, under Xvfb with an empty HOME and the fake web
// service: its data folder, the seed settings file, one player per user and the second start,
// the start-up failures and their exit codes, and the quit by SIGTERM with the offline report.

#include "DeepXml.h"
#include "FakeWebService.h"
#include "HangBound.h"
#include "NonRegularFiles.h"
#include "platform/XmlAnswer.h"
#include "playlists/PlayListFile.h"
#include "services/core/Globals.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kBinDir = QStringLiteral(KVR_OUTPUT_DIR);

// One player process with a private HOME; its standard error is collected.
class Player
{
public:
    Player(const QString &home, const QString &installDir = kBinDir)
        : m_home(home)
        , m_installDir(installDir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("KVR_AUTO_ANSWER"), QStringLiteral("accept"));
        // The walks read the player's lines about what it does, which it writes only when asked.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kvr.*.debug=true;kvr.*.info=true"));
        // Chromium's helpers leak by design; the player's own leaks are the in-process suites'.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral(
                       "detect_leaks=0:abort_on_error=0:strict_string_checks=0:new_delete_type_mismatch=0"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~Player()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kHangMs);
        }
    }

    QProcessEnvironment environment() const { return m_process.processEnvironment(); }
    void setEnv(const QString &name, const QString &value)
    {
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert(name, value);
        m_process.setProcessEnvironment(env);
    }
    void unsetEnv(const QString &name)
    {
        QProcessEnvironment env = m_process.processEnvironment();
        env.remove(name);
        m_process.setProcessEnvironment(env);
    }
    void start(const QStringList &args = {})
    {
        m_process.start(m_installDir + QStringLiteral("/VyoPlayer"), args);
    }
    bool waitForOutput(const QByteArray &text, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output().contains(text)) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return output().contains(text);
            m_process.waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
        return true;
    }
    bool waitForExit(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
            m_process.waitForFinished(50);
            QCoreApplication::processEvents(); // the fake service's log lives on this thread
        }
        return m_process.state() == QProcess::NotRunning;
    }
    QByteArray output()
    {
        m_err += m_process.readAllStandardError();
        m_err += m_process.readAllStandardOutput();
        return m_err;
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    void terminate() { ::kill(pid_t(m_process.processId()), SIGTERM); }
    QString dataDir() const { return m_home + QStringLiteral("/.local/share/VyoPlayer"); }

private:
    QString m_home;
    QString m_installDir;
    QProcess m_process;
    QByteArray m_err;
};

} // namespace

class tst_ProgramStart : public QObject
{
    Q_OBJECT

private:
    FakeWebService m_fake;
    QTemporaryDir m_dir;
    QString m_hostsIni;
    int m_homes = 0;

    QString newHome()
    {
        const QString home = m_dir.filePath(QStringLiteral("home%1").arg(++m_homes));
        QDir().mkpath(home);
        return home;
    }

    std::unique_ptr<Player> player(const QString &home, const QString &installDir = kBinDir)
    {
        auto p = std::make_unique<Player>(home, installDir);
        p->setEnv(QStringLiteral("KVR_HOSTS_INI"), m_hostsIni);
        return p;
    }

    // A copy of the installation, hard-linked, where one file can be changed.
    QString installationCopy(const QString &name)
    {
        const QString dir = QStringLiteral(KVR_BINARY_DIR) + QStringLiteral("/tests/install-") + name;
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (const QFileInfo &entry : QDir(kBinDir).entryInfoList(QDir::Files)) {
            const QString target = dir + QLatin1Char('/') + entry.fileName();
            // Hard links: the program finds its folder through /proc/self/exe, which resolves a
            // symbolic link back to the real installation.
            if (::link(QFile::encodeName(entry.absoluteFilePath()).constData(),
                       QFile::encodeName(target).constData()) != 0)
                return {};
        }
        return dir;
    }

    // The player starts, its window shows and takes the service's answers, and SIGTERM ends it
    // through its quit, which saves the lists and settings.
    void runToASavedQuit(Player &p)
    {
        p.start();
        QVERIFY2(p.waitForOutput("started: window shown after", 60000), p.output().constData());
        QVERIFY2(p.waitForOutput("radio channels:", 30000), p.output().constData());
        p.terminate();
        QVERIFY2(p.waitForExit(kHangMs), p.output().constData());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(p.output().contains("quit: reports sent, lists and settings saved"), p.output().constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_fake.start());
        m_hostsIni = m_dir.filePath(QStringLiteral("hosts.ini"));
        QVERIFY(m_fake.writeHostsIni(m_hostsIni));
    }

    void firstStartSecondStartAndQuit()
    {
        const QString home = newHome();
        auto first = player(home);
        first->start();
        QVERIFY2(first->waitForOutput("started: window shown after", 60000), first->output().constData());
        // The data folder and the seed settings were made on the way.
        QVERIFY(QFile::exists(first->dataDir() + QStringLiteral("/configu.ini")));
        // The web engine starts only after the window's first paint.
        QVERIFY2(first->waitForOutput("web profile cache:", 60000), first->output().constData());
        QVERIFY2(first->output().indexOf("started: window shown after") <
                     first->output().indexOf("web profile cache:"),
                 first->output().constData());

        // A second start with a file hands it over and ends with 1 within two seconds.
        auto second = player(home);
        QElapsedTimer clock;
        clock.start();
        second->start({QStringLiteral("/音乐/歌.mp3")});
        QVERIFY(second->waitForExit(kHangMs));
        QCOMPARE(second->exitCode(), 1);
        qInfo() << "second start took" << clock.elapsed() << "ms";

        // Without an argument it only brings the first to the front.
        auto third = player(home);
        third->start();
        QVERIFY(third->waitForExit(kHangMs));
        QCOMPARE(third->exitCode(), 1);

        // SIGTERM takes the menu's quit path: settings saved, offline report sent, exit 0.
        m_fake.clearRequests();
        first->terminate();
        QVERIFY(first->waitForExit(kHangMs));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(first->output().contains("quit: reports sent, lists and settings saved, audio freed"));
        bool offline = false;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service))
            offline = offline || (request.method == "POST" && request.body.contains("type=online&live=0"));
        QVERIFY(offline);
        const QSettings settings(first->dataDir() + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("vol")).toString(), QStringLiteral("10000"));
        QCOMPARE(settings.value(QStringLiteral("playMode")).toString(), QStringLiteral("3"));
        // The handed-over file went into the queue, which was saved at quit; the third start
        // added nothing.
        PlayListLoadResult queue = PlayListFile(first->dataDir(), kPlayQueueList).load();
        QCOMPARE(queue.rows.size(), size_t(1));
        QCOMPARE(queue.rows.front()->filePath, QStringLiteral("/音乐/歌.mp3"));
    }

    // A start from a terminal prints the warnings and errors only: neither the player's own
    // lines about what it does nor the libraries' chatter. A user's logging rule still brings
    // the player's lines back, and the day's log keeps what it always had.
    void terminalShowsWarningsOnly_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("quiet");
        QTest::newRow("no rule") << QString() << true;
        QTest::newRow("a user's rule") << QStringLiteral("kvr.app.info=true") << false;
    }
    void terminalShowsWarningsOnly()
    {
        QFETCH(QString, rules);
        QFETCH(bool, quiet);
        const QString home = newHome();
        auto p = player(home);
        if (rules.isEmpty())
            p->unsetEnv(QStringLiteral("QT_LOGGING_RULES"));
        else
            p->setEnv(QStringLiteral("QT_LOGGING_RULES"), rules);
        // Something worth a warning: the settings file is a FIFO, which is kept aside.
        QVERIFY(QDir().mkpath(p->dataDir()));
        QCOMPARE(::mkfifo(QFile::encodeName(p->dataDir() + QStringLiteral("/configu.ini")).constData(), 0600),
                 0);
        m_fake.clearRequests();
        p->start();
        QVERIFY2(p->waitForOutput("is not a regular file", 60000), p->output().constData());
        // The home page was asked for: the web side is up.
        QVERIFY(QTest::qWaitFor(
            [&] {
                p->output();
                return !m_fake.requestsTo(FakeHost::Service, QStringLiteral("/index.html")).isEmpty();
            },
            kHangMs));
        p->terminate();
        QVERIFY2(p->waitForExit(kHangMs), p->output().constData());
        QCOMPARE(p->exitCode(), 0);
        const QByteArray output = p->output();
        for (const char *line : {"started: window shown after", "web side starting", "quit: window hidden"})
            QVERIFY2(output.contains(line) != quiet, output.constData());
        // Neither are the web engine's account of its set-up nor Qt's notices of the drawing
        // without GL that the player chose, unless asked for by name.
        for (const char *line : {"qt.webenginecontext", "Cannot create platform OpenGL context",
                                 "No suitable graphics backend found"})
            QVERIFY2(!output.contains(line), output.constData());
        // The day's log keeps its own record, the close among it.
        const QDir logs(p->dataDir() + QStringLiteral("/logs"));
        const QStringList days = logs.entryList({QStringLiteral("*.log")}, QDir::Files);
        QCOMPARE(days.size(), 1);
        const QStringList keys = QSettings(logs.filePath(days.first()), QSettings::IniFormat).allKeys();
        QVERIFY2(std::any_of(keys.cbegin(), keys.cend(),
                             [](const QString &key) { return key.startsWith(QLatin1String("CloseTime")); }),
                 qPrintable(keys.join(QLatin1Char(' '))));
    }

    void quitIsBoundedWhenTheServiceNeverAnswers()
    {
        const QString home = newHome();
        auto p = player(home);
        p->start();
        QVERIFY2(p->waitForOutput("started: window shown after", 60000), p->output().constData());
        m_fake.setFault(FakeHost::Service, QStringLiteral("/app/UserClientHandle.ashx"), FakeFault::stall());
        QElapsedTimer clock;
        clock.start();
        p->terminate();
        QVERIFY(p->waitForExit(kHangMs));
        QCOMPARE(p->exitCode(), 0);
        qInfo() << "quit with a silent service took" << clock.elapsed() << "ms";
        // The quit's own wait for the report (five seconds) ended it, not the report's 30 s
        // transfer limit: well under that however busy the machine.
        QVERIFY(clock.elapsed() < 25000);
        m_fake.clearFaults();
    }

    // "-min" starts out of the way but never out of reach: without a tray to bring it back from
    // (Xvfb has none) the window is minimised, not hidden.
    void minStartWithoutATrayMinimises()
    {
        const QString home = newHome();
        auto p = player(home);
        p->setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"), QStringLiteral("mainwnd"));
        p->start({QStringLiteral("-min")});
        QVERIFY2(p->waitForOutput("started: minimised, no tray to hide in", 60000), p->output().constData());
        QVERIFY(!p->output().contains("started: hidden"));
        // A window only ever hidden is never reported; a minimised one is still on the screen.
        QVERIFY2(p->waitForOutput("place: mainwnd ", 60000), p->output().constData());
        QVERIFY2(!p->output().contains("place: mainwnd hidden"), p->output().constData());
        p->terminate();
        QVERIFY(p->waitForExit(kHangMs));
        QCOMPARE(p->exitCode(), 0);
    }

    void everyCloseOfADayIsLogged()
    {
        const QString home = newHome();
        for (int run = 0; run < 2; ++run) {
            auto p = player(home);
            p->start();
            QVERIFY2(p->waitForOutput("started: window shown after", 60000), p->output().constData());
            p->terminate();
            QVERIFY2(p->waitForExit(kHangMs), p->output().constData());
            QCOMPARE(p->exitCode(), 0);
        }
        // Each close is an entry of its own: the event word and the time in milliseconds, with no
        // time of day in the value (a day's log may run past midnight into the next day's file).
        QStringList closes;
        const QDir logs(home + QStringLiteral("/.local/share/VyoPlayer/logs"));
        for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            const QSettings log(logs.filePath(name), QSettings::IniFormat);
            for (const QString &key : log.allKeys()) {
                if (!key.startsWith(QLatin1String("CloseTime")))
                    continue;
                QVERIFY2(QRegularExpression(QStringLiteral("^CloseTime\\d{13}$")).match(key).hasMatch(),
                         qPrintable(key));
                QVERIFY2(!log.value(key).toString().contains(QLatin1String("--------")),
                         qPrintable(log.value(key).toString()));
                closes << key;
            }
        }
        QCOMPARE(closes.size(), 2);
    }

    void existingUserSettingsAreLeftAlone()
    {
        const QString home = newHome();
        const QString data = home + QStringLiteral("/.local/share/VyoPlayer");
        QVERIFY(QDir().mkpath(data));
        const QByteArray mine = "[General]\r\nQuitHint=1\r\nmine=\"\xe6\x88\x91\xe7\x9a\x84\"\r\n";
        QFile file(data + QStringLiteral("/configu.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mine);
        file.close();
        auto p = player(home);
        p->start({QStringLiteral("-min")});
        QVERIFY2(p->waitForOutput("kvr.app: drive scan", 60000), p->output().constData());
        // Not replaced by the seed: the user's own values are all there. The player adds its
        // first-start values (folders, lyric place) beside them.
        p->terminate();
        QVERIFY(p->waitForExit(kHangMs));
        const QSettings settings(data + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("QuitHint")).toString(), QStringLiteral("1"));
        QCOMPARE(settings.value(QStringLiteral("mine")).toString(), QStringLiteral("我的"));
        // The folders went under the user's home, not the root of the system volume.
        QVERIFY2(settings.value(QStringLiteral("cachedir"))
                     .toString()
                     .startsWith(home + QStringLiteral("/lanyun_music")),
                 qPrintable(settings.value(QStringLiteral("cachedir")).toString()));
    }

    // A file the player reads while its window is built cannot be read (a folder, or a FIFO,
    // which blocked the start for good when it was opened): the player starts, says so, and quits
    // cleanly. The service answers meanwhile; a box run while the window was half built handed
    // those answers to widgets not made yet. A FIFO in the place of a file the player rewrites is
    // kept aside for it.
    void unreadableFileWhileTheWindowIsBuilt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<bool>("says");
        QTest::addColumn<bool>("keptAside");
        const struct
        {
            const char *row;
            const char *name;
            bool says;
            bool rewritten;
        } files[] = {
            {"play queue", "defaultList", true, true},
            {"recently played", "ChangTing", true, true},
            {"most played", "TingGuo", true, true},
            {"library", "loclist1", false, true},
            {"user settings", "configu.ini", false, true},
            {"album picture associations", "asso", false, false},
            {"singer pictures", "s", false, false},
        };
        for (const auto &file : files) {
            QTest::addRow("%s, a folder", file.row) << file.name << false << file.says << false;
            QTest::addRow("%s, a FIFO", file.row) << file.name << true << file.says << file.rewritten;
        }
    }
    void unreadableFileWhileTheWindowIsBuilt()
    {
        QFETCH(QString, name);
        QFETCH(bool, fifo);
        QFETCH(bool, says);
        QFETCH(bool, keptAside);
        const QString home = newHome();
        auto p = player(home);
        const QString path = p->dataDir() + QLatin1Char('/') + name;
        if (fifo) {
            QVERIFY(QDir().mkpath(p->dataDir()));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        m_fake.clearRequests();
        p->start();
        QVERIFY2(p->waitForOutput("started: window shown after", 60000), p->output().constData());
        QVERIFY(m_fake.waitForRequests(1));
        if (says) {
            QVERIFY2(p->waitForOutput("不能读取文件", 30000), p->output().constData());
            QVERIFY(p->output().contains("KVR_DIALOG:"));
        }
        // The radio channels' answer reached the built window.
        QVERIFY2(p->waitForOutput("radio channels:", 30000), p->output().constData());
        p->terminate();
        QVERIFY2(p->waitForExit(kHangMs), p->output().constData());
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        if (keptAside) {
            // The FIFO is kept under another name and a file of the player's took its place.
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
            const QFileInfoList aside =
                QDir(p->dataDir())
                    .entryInfoList({name + QStringLiteral(".broken-*")}, QDir::AllEntries | QDir::System);
            QCOMPARE(aside.size(), 1);
            QVERIFY(!aside.first().isFile() && !aside.first().isDir());
        }
    }

    // The player's own files are screened as any document from outside: one of a song with more
    // attributes than any song has, or of a document type's entities, is refused as a file that
    // cannot be read. The window comes without waiting on it, the file is kept aside at the save,
    // and SIGTERM ends the player through its quit.
    void hostileOwnFileIsKeptAside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        const QString manyAttributes = QStringLiteral("<song%1/>").arg(::manyAttributes(20000));
        const QString entities =
            QStringLiteral("<song title=\"%1\"/>").arg(QStringLiteral("&b;").repeated(2000));
        QTest::newRow("play queue, a song of 20,000 attributes")
            << "defaultList"
            << declaration + QStringLiteral("<kvr version=\"1.0\"><list>%1</list></kvr>").arg(manyAttributes);
        QTest::newRow("play queue, an entity referenced 2,000 times")
            << "defaultList"
            << declaration + entityDoctype(QStringLiteral("kvr")) +
                   QStringLiteral("<kvr version=\"1.0\"><list>%1</list></kvr>").arg(entities);
        QTest::newRow("library, a song of 20,000 attributes")
            << "loclist1"
            << declaration +
                   QStringLiteral("<kvr version=\"1.0\"><import><file%1/></import><downrecord/></kvr>")
                       .arg(::manyAttributes(20000));
        // Bounded by what a real file holds, not by the file's size (each of these is a few
        // kilobytes): its deciphered text and namespace declarations. (A value past its bound is
        // cut, not refused: the readers' own suites show it.)
        QTest::newRow("play queue, a title of 20,000,000 characters")
            << "defaultList"
            << declaration + QStringLiteral("<kvr version=\"1.0\"><list><song title=\"%1\"/></list></kvr>")
                                 .arg(QString(20000000, QLatin1Char('t')));
        QTest::newRow("recently played, namespace declarations")
            << "ChangTing"
            << declaration + QStringLiteral("<kvr version=\"1.0\"><list_Recent><song%1/></list_Recent></kvr>")
                                 .arg(namespaceDeclarations(kvrxml::kMaxXmlNamespaceDeclarations + 1));
        QTest::newRow("album pictures, a text of 60,000,000 characters")
            << "asso"
            << QStringLiteral("<?xml version=\"1.0\"?><kvrroot><fileassroot>%1</fileassroot></kvrroot>")
                   .arg(QString(60000000, QLatin1Char('x')));
    }
    void hostileOwnFileIsKeptAside()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        const QString home = newHome();
        auto p = player(home);
        QVERIFY(QDir().mkpath(p->dataDir()));
        const QString path = p->dataDir() + QLatin1Char('/') + name;
        const QByteArray hostile = g_crypt.encryptToString(text).toLatin1();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(hostile), hostile.size());
        }
        runToASavedQuit(*p);
        if (QTest::currentTestFailed())
            return;
        const QFileInfoList aside = QDir(p->dataDir()).entryInfoList({name + QStringLiteral(".broken-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(aside.first().absoluteFilePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), hostile);
    }

    // Neither the window's own settings read as it is built nor the day's log may wait for a FIFO
    // in their file's place, and no save replaces a device node behind a link: the window comes,
    // answers, and SIGTERM ends the player, each node left as it was.
    void nonRegularFileBesideTheWindow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        for (const char *file : {"window settings", "today's log"}) {
            for (const char *kind : {"a FIFO", "a link to a device"})
                QTest::addRow("%s, %s", file, kind) << QString::fromLatin1(file) << QString::fromLatin1(kind);
        }
    }
    void nonRegularFileBesideTheWindow()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        const QString home = newHome();
        auto p = player(home);
        const QString path = file == QLatin1String("window settings")
                                 ? home + QStringLiteral("/.config/kvr/vyoplayer.conf")
                                 : p->dataDir() + QStringLiteral("/logs/") +
                                       QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                       QStringLiteral(".log");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QString made = nonregular::make(kind, path);
        if (made == QLatin1String("no root"))
            QSKIP("a device node needs root");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const auto unblock = qScopeGuard([&] { nonregular::release(kind, path); });
        // The rest of the user's data is saved.
        runToASavedQuit(*p);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(nonregular::intact(kind, path));
        QVERIFY2(p->output().contains("is not a regular file"), p->output().constData());
    }

    // A list's save replaces nothing but a regular file, and writes through a link to one.
    void listSaveReplacesOnlyARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : nonregular::kKinds)
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void listSaveReplacesOnlyARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        PlayListFile list(dir.path(), kPlayQueueList);
        const QString made = nonregular::make(kind, list.path());
        if (made == QLatin1String("no root"))
            QSKIP("a device node needs root");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const bool through = kind == QLatin1String("a link to a regular file");
        _tag_playlistsonginfo_ song;
        song.title = QStringLiteral("歌");
        song.filePath = QStringLiteral("/音乐/歌.mp3");
        QString error;
        QCOMPARE(list.save({&song}, &error), through);
        QCOMPARE(error.isEmpty(), through);
        QVERIFY(nonregular::intact(kind, list.path()));
        if (through) {
            const PlayListLoadResult saved = PlayListFile(dir.path(), kPlayQueueList).load();
            QCOMPARE(saved.rows.size(), size_t(1));
        }
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("dialog");
        QTest::newRow("style sheet missing") << "nocss" << 2 << QByteArray("程序完整性出现问题");
        QTest::newRow("style sheet not ours") << "badcss" << 2 << QByteArray("程序完整性出现问题");
        QTest::newRow("audio layer of another version")
            << "version" << 4 << QByteArray("KVR_DIALOG: error | 动态库版本不对");
        QTest::newRow("no audio device") << "nodevice" << 3 << QByteArray("不能初始化音频设备，程序将退出");
    }
    void startFailures()
    {
        QFETCH(QString, what);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, dialog);
        QString install = kBinDir;
        if (what == QLatin1String("nocss") || what == QLatin1String("badcss")) {
            install = installationCopy(what);
            QVERIFY(!install.isEmpty());
            QFile::remove(install + QStringLiteral("/ss.css"));
            if (what == QLatin1String("badcss")) {
                QFile css(install + QStringLiteral("/ss.css"));
                QVERIFY(css.open(QIODevice::WriteOnly));
                css.write("QWidget { color: red; }");
            }
        }
        auto p = player(newHome(), install);
        if (what == QLatin1String("version"))
            p->setEnv(QStringLiteral("KVR_AUDIO_REPORT_VERSION"), QStringLiteral("0x02030000"));
        if (what == QLatin1String("nodevice")) {
            // The real device path, with an ALSA that knows no device at all.
            p->unsetEnv(QStringLiteral("KVR_AUDIO_NOSOUND"));
            p->setEnv(QStringLiteral("ALSA_CONFIG_PATH"), m_dir.filePath(QStringLiteral("no-alsa.conf")));
            QFile conf(m_dir.filePath(QStringLiteral("no-alsa.conf")));
            QVERIFY(conf.open(QIODevice::WriteOnly));
        }
        p->start();
        QVERIFY(p->waitForExit(kHangMs));
        QVERIFY2(p->output().contains(dialog), p->output().constData());
        QCOMPARE(p->exitCode(), exitCode);
        QVERIFY(!p->output().contains("started: window shown"));
    }
};

QTEST_MAIN(tst_ProgramStart)
#include "tst_programstart.moc"
