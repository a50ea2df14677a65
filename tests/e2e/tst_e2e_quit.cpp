// The built player's quit while the service fails it: the quit writes the lists, the library and
// the settings before it waits on the network, starts nothing new while it waits (a refused
// song's pause, the next song's request), and ends by itself; and the upgrader, which ends the
// player before it installs a package, lets that whole quit run.

#include "E2eHarness.h"
#include "HangBound.h"
#include "platform/UpdateShared.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QtTest>

#include <cstdio>

using namespace e2e;

namespace {

// Network songs of the demo catalogue: the queue each test's user has.
const QList<quint32> kSongs{50001, 50002, 50003};

// The presence reports' address on the service: the key query that comes before each report.
const QString kPresencePath = QStringLiteral("/app/UserClientHandle.ashx");

// The executable name the player runs under for the upgrader, which ends a process of the
// current user by that name: no suite nor user runs a player called so. It holds this suite's
// process id, since two runs of the suite side by side (two checkouts tested on one machine)
// would otherwise end each other's player, at any point of its start or its quit.
const QString kUpgradedPlayerName =
    QStringLiteral("KvrQuitTestPlayer%1").arg(QCoreApplication::applicationPid());

// A loopback port where nothing listens: a service that does not answer.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class tst_E2eQuit : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoService m_demo;
    QString m_hostsIni;

    int requestsTo(FakeHost host, const QString &path)
    {
        return int(m_demo.service().requestsTo(host, path).size());
    }
    int songInfoRequests()
    {
        int count = 0;
        for (quint32 id : kSongs)
            count += requestsTo(FakeHost::Site, FakeDemoCatalogue::songInfoPath(id));
        return count;
    }

    // A user whose play queue holds kSongs, with these values in its settings.
    bool prepareUser(const User &user, const QList<QPair<QString, QString>> &settings)
    {
        if (!QDir().mkpath(user.dataDir()))
            return false;
        {
            QSettings ini(user.dataDir() + QStringLiteral("/configu.ini"), QSettings::IniFormat);
            for (const auto &[key, value] : settings)
                ini.setValue(key, value);
            ini.sync();
            if (ini.status() != QSettings::NoError)
                return false;
        }
        QList<QList<QPair<QString, QString>>> rows;
        for (quint32 id : kSongs) {
            const FakeDemoCatalogue::Song *song = m_demo.catalogue().song(id);
            if (!song)
                return false;
            rows.append({{QStringLiteral("Duartion"), QStringLiteral("00:30")},
                         {QStringLiteral("filePath"), QString::number(id)},
                         {QStringLiteral("type"), QStringLiteral("2")},
                         {QStringLiteral("title"), song->title},
                         {QStringLiteral("bytesize"), QStringLiteral("idvalid")},
                         {QStringLiteral("artist"), m_demo.catalogue().artistOf(*song)},
                         {QStringLiteral("id"), QString::number(id)},
                         {QStringLiteral("albumpic"), QString()},
                         {QStringLiteral("sAlbumName"), QString()}});
        }
        return writeListFile(queueFile(user), QStringLiteral("list"), rows);
    }
    static QString queueFile(const User &user) { return user.dataDir() + QStringLiteral("/defaultList"); }
    // The song ids of the saved play queue, in order; empty when it is not a whole document.
    static QStringList savedQueue(const User &user)
    {
        const QByteArray xml = decipher(queueFile(user));
        return isWholeKvrDocument(xml) ? attributeValues(xml, QStringLiteral("song"), QStringLiteral("id"))
                                       : QStringList();
    }
    static QStringList songIds()
    {
        QStringList ids;
        for (quint32 id : kSongs)
            ids << QString::number(id);
        return ids;
    }

    // The built installation in a folder of its own, with the player under another name: its
    // files hard-linked (the player finds its folder through /proc/self/exe, which a symbolic
    // link would lead back to the build), its folders linked.
    QString installationWithPlayerNamed(const QString &name)
    {
        const QString dir = m_dir.filePath(QStringLiteral("installation"));
        if (!QDir().mkpath(dir))
            return QString();
        for (const QFileInfo &entry :
             QDir(binDir()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const bool player = entry.fileName() == QLatin1String("VyoPlayer");
            const QString target = dir + QLatin1Char('/') + (player ? name : entry.fileName());
            const bool made = entry.isDir() ? QFile::link(entry.absoluteFilePath(), target)
                                            : ::link(QFile::encodeName(entry.absoluteFilePath()).constData(),
                                                     QFile::encodeName(target).constData()) == 0;
            if (!made)
                return QString();
        }
        return dir + QLatin1Char('/') + name;
    }

    // Runs the upgrader's install branch to its end; its exit code, or -1 when it did not end.
    int runUpgrader(QStringList *log)
    {
        QProcess upgrader;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KVR_UPGRADER_PLAYER_NAME"), kUpgradedPlayerName);
        // Its notice opens Qt's X connection, whose keyboard set-up (libxkbcommon-x11) trips the
        // sanitizer's strict string checks (see tst_e2e_faults).
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("detect_leaks=0:abort_on_error=0:strict_string_checks=0"));
        upgrader.setProcessEnvironment(environment);
        upgrader.start(binDir() + QStringLiteral("/upgrader"), QStringList());
        // The player's whole quit lies inside this wait; the limit stands for a hang.
        const bool finished = upgrader.waitForFinished(kHangMs);
        const QByteArray errors = upgrader.readAllStandardError();
        std::fputs(errors.constData(), stderr);
        *log = QString::fromUtf8(errors).split(QLatin1Char('\n'));
        if (!finished) {
            upgrader.kill();
            upgrader.waitForFinished();
            return -1;
        }
        return upgrader.exitStatus() == QProcess::NormalExit ? upgrader.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_hostsIni = m_dir.filePath(QStringLiteral("hosts.ini"));
        QVERIFY(m_demo.start(m_hostsIni));
    }
    void init() { m_demo.service().clearFaults(); }

    void quitWithFailingServicesSavesFirstAndStartsNothing()
    {
        const User user = User::make(m_dir.filePath(QStringLiteral("home-failing")));
        // The queue plays by itself at the start, in a loop.
        QVERIFY(prepareUser(user, {{QStringLiteral("AutoPlay"), QStringLiteral("1")},
                                   {QStringLiteral("playMode"), QStringLiteral("2")}}));
        FakeWebService &service = m_demo.service();
        // The playable states fail, so the service refuses every network song; the presence
        // reports are never answered.
        service.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=getqinquan"),
                         FakeFault::errorStatus(500));
        service.setFault(FakeHost::Service, kPresencePath, FakeFault::stall());

        Player player(user, m_hostsIni);
        player.setEnv(QStringLiteral("KVR_AUTO_ANSWER"), QStringLiteral("accept"));
        player.start();
        E2E_VERIFY(player.waitForWindow(), player);
        // The start-up report has gone out (its key query is held): any presence request after
        // the quit's signal is the quit's own. The queue's songs are being refused.
        E2E_VERIFY(waitFor([&] { return requestsTo(FakeHost::Service, kPresencePath) >= 1; }, 120000),
                   player);
        E2E_VERIFY(waitFor([&] { return songInfoRequests() >= 1; }, 120000), player);

        // What the quit must write anew: the queue it read at the start goes.
        QVERIFY(QFile::remove(queueFile(user)));
        const int asked = songInfoRequests();
        const int reports = requestsTo(FakeHost::Service, kPresencePath);
        QElapsedTimer clock;
        clock.start();
        player.signal(SIGTERM);
        // The quit reaches the network (its offline report, which the service holds) with the
        // queue on the disk already.
        E2E_VERIFY(waitFor([&] { return requestsTo(FakeHost::Service, kPresencePath) > reports; }, 120000),
                   player);
        E2E_VERIFY(QFile::exists(queueFile(user)), player);
        // It ends by itself: its wait for the report is bounded by the clock.
        E2E_VERIFY(player.waitForExit(kHangMs), player);
        qInfo("SIGTERM to the end of the player: %lld ms", clock.elapsed());
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        // Nothing new began in the quit: no song was asked for after the signal but one that may
        // have been on its way already.
        QVERIFY2(
            songInfoRequests() - asked <= 1,
            qPrintable(QStringLiteral("%1 songs asked for during the quit").arg(songInfoRequests() - asked)));
        QCOMPARE(savedQueue(user), songIds());
        E2E_VERIFY_NO_OWN_STALLS(player);
    }

    // A quit asked for before the window shows takes the quit path too: here as soon as the start
    // builds the desktop lyrics, while it builds the window. The window is never shown, the player
    // ends by itself with 0, and what the start read is saved: the queue, and the recently played
    // list's file, which it refuses (broken markup: an attribute without its value), kept aside.
    // The signal used to end the player with 143, outside the quit path. The signal may come only
    // once the window is built on a busy machine; a start that showed its window is tried again.
    void quitBeforeTheWindowTakesTheQuitPath()
    {
        constexpr int kTries = 5;
        int tries = 0;
        bool beforeTheWindow = false;
        while (!beforeTheWindow && tries < kTries) {
            const User user = User::make(m_dir.filePath(QStringLiteral("home-early-%1").arg(++tries)));
            QVERIFY(prepareUser(user, {}));
            const QString recent = user.dataDir() + QStringLiteral("/ChangTing");
            QVERIFY(writeListFile(recent, QStringLiteral("list_Recent"),
                                  {{{QStringLiteral("title broken"), QStringLiteral("t")},
                                    {QStringLiteral("id"), QStringLiteral("50001")}}}));

            Player player(user, m_hostsIni);
            player.start();
            E2E_VERIFY(player.waitForText(QStringLiteral("---------nFontHeight"), 120000), player);
            player.signal(SIGTERM);
            E2E_VERIFY(player.waitForExit(kHangMs), player);
            QCOMPARE(player.exitStatus(), QProcess::NormalExit);
            QCOMPARE(player.exitCode(), 0);
            E2E_VERIFY(player.output().contains("quit: lists and settings saved"), player);
            QCOMPARE(savedQueue(user), songIds());
            QCOMPARE(QDir(user.dataDir()).entryList({QStringLiteral("ChangTing.broken-*")}).size(), 1);
            beforeTheWindow = player.output().contains("quit: asked for before the window was shown");
            if (beforeTheWindow)
                E2E_VERIFY(!player.output().contains("started: window shown"), player);
        }
        if (!beforeTheWindow)
            QSKIP("the signal came after the window showed in every try");
        qInfo("the signal came before the window showed in try %d", tries);
    }

    void upgraderLetsTheRealPlayerQuit()
    {
        const User user = User::make(m_dir.filePath(QStringLiteral("home-upgrade")));
        QVERIFY(prepareUser(user, {{QStringLiteral("playMode"), QStringLiteral("2")}}));
        // The service does not answer: every host of the player is a port where nothing listens.
        const quint16 dead = closedPort();
        QVERIFY(dead != 0);
        const QString deadHosts = m_dir.filePath(QStringLiteral("dead-hosts.ini"));
        {
            const QString address = QStringLiteral("http://127.0.0.1:%1").arg(dead);
            QSettings ini(deadHosts, QSettings::IniFormat);
            for (const char *host : {"service", "site", "account", "image"})
                ini.setValue(QStringLiteral("hosts/") + QLatin1String(host), address);
            ini.setValue(QStringLiteral("serverurl"),
                         encipheredText(address + QStringLiteral("/update/check.xml")));
            ini.sync();
            QCOMPARE(ini.status(), QSettings::NoError);
        }
        const QString program = installationWithPlayerNamed(kUpgradedPlayerName);
        QVERIFY(!program.isEmpty());
        Player player(user, deadHosts);
        player.setProgram(program);
        player.setEnv(QStringLiteral("KVR_AUTO_ANSWER"), QStringLiteral("accept"));
        player.start();
        E2E_VERIFY(player.waitForWindow(), player);
        QVERIFY(QFile::remove(queueFile(user)));

        // A package that an earlier run downloaded waits; its installer notes that it ran.
        QTemporaryDir install;
        QVERIFY(install.isValid());
        QSettings(QStringLiteral("kvr"), QStringLiteral("vyoplayer"))
            .setValue(QStringLiteral("Default"), install.path());
        const QString folder = kvrupdate::privateFolder();
        QVERIFY(!folder.isEmpty());
        const QByteArray installer = "#!/bin/sh\ntouch installer-ran\n";
        {
            QFile package(folder + QStringLiteral("/updpkg"));
            QVERIFY(package.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(package.write(installer), qint64(installer.size()));
        }
        {
            QSettings config(install.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
            config.setValue(QStringLiteral("size"), installer.size());
            config.setValue(QStringLiteral("softver1"), QStringLiteral("2.0"));
        }

        QStringList log;
        QCOMPARE(runUpgrader(&log), 0);
        // The player quit by itself, its lists written, within the upgrader's grace: it was not
        // ended hard in the middle of its quit.
        E2E_VERIFY(player.waitForExit(kHangMs), player);
        E2E_VERIFY(player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0, player);
        E2E_VERIFY(player.output().contains("quit: reports sent, lists and settings saved, audio freed"),
                   player);
        QCOMPARE(savedQueue(user), songIds());
        QVERIFY(log.contains(QStringLiteral("uncompress")));
        QVERIFY(
            waitFor([&] { return QFile::exists(install.filePath(QStringLiteral("installer-ran"))); }, 60000));
        E2E_VERIFY_NO_OWN_STALLS(player);
    }
};

QTEST_GUILESS_MAIN(tst_E2eQuit)
#include "tst_e2e_quit.moc"
