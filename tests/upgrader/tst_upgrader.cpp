// The upgrader program, run as a process against the fake web service, in both of its
// branches: checking (and downloading a newer version) and installing a waiting package.
// The install branch ends the player by its executable name; the tests give the upgrader a
// player name of their own (KVR_UPGRADER_PLAYER_NAME) and start a copy of `sleep` under it, so
// no player that another suite or the user runs is ever ended.

#include "FakeWebService.h"
#include "HangBound.h"
#include "KvrTestMain.h"
#include "KvrTry.h"
#include "NonRegularFiles.h"
#include "kvrutil/BuiltInKey.h"
#include "kvrutil/SimpleCrypt.h"
#include "platform/UpdateShared.h"
#include "services/core/NearBoundSettings.h"

#include <QDate>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <unistd.h>

using namespace kvrupdate;

namespace {

const QString kCheckPath = QStringLiteral("/update/check.xml");
const QString kFilePath = QStringLiteral("/pkg/vyo.bin");
// With this run's process id: two runs of the suite side by side must not end each other's.
const QString kPlayerName = QStringLiteral("KvrUpgraderTestPlayer%1").arg(QCoreApplication::applicationPid());

// The service's answer; an element whose text is null is left out.
QByteArray updateAnswer(const QString &valid, const QString &selfupdate, const QString &fileurl,
                        const QString &filesize, const QString &softver)
{
    // The XML declaration and the opening tag; each present element is appended after it in the
    // list's order.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<update>";
    // softlog always carries the same non-null text, so every answer built here has that element
    // whatever the caller passes.
    const QList<QPair<QString, QString>> elements = {
        {QStringLiteral("valid"), valid},     {QStringLiteral("selfupdate"), selfupdate},
        {QStringLiteral("fileurl"), fileurl}, {QStringLiteral("filesize"), filesize},
        {QStringLiteral("softver"), softver}, {QStringLiteral("softlog"), QStringLiteral("修正")}};
    // Only a null QString drops an element. For example, updateAnswer(QString(), "1", …) yields no
    // <valid> at all, while an empty but non-null string would yield <valid></valid>.
    for (const auto &[name, text] : elements) {
        if (!text.isNull())
            xml += "<" + name.toUtf8() + ">" + text.toUtf8() + "</" + name.toUtf8() + ">";
    }
    // The closing tag and a trailing newline end the document; answerFaults relies on
    // lastIndexOf("</update>") finding this tag.
    return xml + "</update>\n";
}

// An offer that allows the update and points at the package served in init(). The default size of
// 1000 matches m_data, so only a caller passing another size makes the download disagree with the
// announcement.
QByteArray newerAnswer(const QString &softver, const QString &filesize = QStringLiteral("1000"))
{
    return updateAnswer(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("${files}/pkg/vyo.bin"),
                        filesize, softver);
}

} // namespace

// Drives the built upgrader binary against two fake services. It checks exit codes, the files the
// upgrader leaves, its settings and its log. Each test row starts from the fresh installation
// folder that init() prepares.
class TestUpgrader : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: it makes sure the binary exists, starts both fakes and builds the package bytes.
    void initTestCase();
    // Runs before every test function and every data row, so no answer, fault, request, package or
    // setting carries over between them.
    void init();
    void cleanup();

    // Tests of the check branch, which runs when no package is waiting.
    void downloadsNewerVersion_data();
    void downloadsNewerVersion();
    void keepsNewestVersion_data();
    void keepsNewestVersion();
    void keepsSettingsFilesWithinTheirBound_data();
    void keepsSettingsFilesWithinTheirBound();
    void answerFaults_data();
    void answerFaults();
    void failedDownloadLeavesNothing_data();
    void failedDownloadLeavesNothing();
    void fetchesOnlyFromTheServicesHosts_data();
    void fetchesOnlyFromTheServicesHosts();
    void needsServerUrl_data();
    void needsServerUrl();
    void needsInstallFolder();
    void waitsForUpdateLock();

    // Tests of the install branch. writePackage puts an updpkg in the private folder, and that
    // alone makes a run take this branch.
    void installsWaitingPackage();
    void leavesOtherUsersPlayer();
    void removesPackageOfWrongSize();
    void reportsInstallerThatCannotStart();
    void filesThatAreNoRegularFiles_data();
    void filesThatAreNoRegularFiles();

private:
    // Returns the exit code of the run. It returns -1000 if the run outlived kHangMs and had to be
    // killed, and -2000 if the run ended abnormally, for example by a signal.
    int runUpgrader();
    QString installConfigPath() const { return m_install->filePath(QStringLiteral("config.ini")); }
    QVariant installValue(const QString &key) const;
    void setInstallValue(const QString &key, const QVariant &value);
    // Joins a file name onto privateFolder(). That folder is not temporary, so init() clears the
    // names the upgrader writes there.
    QString folderFile(const QString &name) const { return privateFolder() + QLatin1Char('/') + name; }
    // Returns nullptr if the copy or the start fails. Otherwise it returns a process owned by the
    // test object.
    QProcess *startSleeper(const QString &name);
    // The last run's log lines of the install branch, in order.
    QStringList installLog() const;
    // Writes the package and records its byte count, so the install branch's size check passes
    // unless a test changes the size.
    void writePackage(const QByteArray &data);

    FakeWebService m_fake;
    FakeWebService m_other; // a host the installation does not name
    // Held by pointer so init() can make a new folder per row and cleanup() can delete it.
    std::unique_ptr<QTemporaryDir> m_install;
    // Shared by every test, so sleeper copies made under one name are reused later.
    QTemporaryDir m_programs;
    // The package body, exactly 1000 bytes, which matches newerAnswer's default filesize.
    QByteArray m_data;
    QStringList m_log; // the last run's error channel, by line
};

void TestUpgrader::initTestCase()
{
    // KVR_OUTPUT_DIR is the build's output folder; every run starts the upgrader from there.
    QVERIFY(QFile::exists(QStringLiteral(KVR_OUTPUT_DIR "/upgrader")));
    QVERIFY(m_fake.start(false));
    QVERIFY(m_other.start(false));
    QVERIFY(m_programs.isValid());
    // A fixed byte pattern, (i*13+5) mod 256. For example, i=0 gives 5, i=1 gives 18 and i=20
    // gives 265&0xFF = 9. A truncated or reordered download therefore never compares equal.
    for (int i = 0; i < 1000; ++i)
        m_data.append(char((i * 13 + 5) & 0xFF));
}

void TestUpgrader::init()
{
    // The clears matter because several tests assert requestCount() == 0 or that a path was never
    // requested.
    m_fake.clearAnswers();
    m_fake.clearFaults();
    m_fake.clearRequests();
    // The package is served again for every row. Tests that need a missing file put a 404 fault
    // over it instead.
    m_fake.serveFile(FakeHost::Files, kFilePath, m_data);
    m_other.clearAnswers();
    m_other.clearFaults();
    m_other.clearRequests();

    m_install = std::make_unique<QTemporaryDir>();
    QVERIFY(m_install->isValid());
    // The service's hosts as an installation names them, the package's host among them.
    QVERIFY(m_fake.writeHostsIni(installConfigPath(),
                                 {{QStringLiteral("hosts/songfile"), m_fake.baseUrl(FakeHost::Files)}}));
    // The upgrader finds the installation folder through this registry entry. sync() writes it out
    // before any child process starts.
    QSettings registry(QStringLiteral("kvr"), QStringLiteral("vyoplayer"));
    registry.setValue(QStringLiteral("Default"), m_install->path());
    registry.sync();

    // serverurl must be enciphered with the built-in key. needsServerUrl shows that a plain URL,
    // "none" or an empty value stops the run with 254.
    SimpleCrypt crypt(kvrutil::kBuiltInKey);
    setInstallValue(QStringLiteral("serverurl"),
                    crypt.encryptToString(m_fake.baseUrl(FakeHost::Service) + kCheckPath));
    // A baseline installed version. Offers such as 1.0.1 count as newer; 1.0 and 1.0.0 do not.
    setInstallValue(QStringLiteral("softver"), QStringLiteral("1.0"));

    // A leftover updpkg would switch the next run into the install branch. A leftover private
    // config.ini would hide whether a run wrote one.
    for (const QString &name :
         {QStringLiteral("updpkg"), QStringLiteral("vyoInstaller.exe"), QStringLiteral("config.ini")})
        QFile::remove(folderFile(name));
}

void TestUpgrader::cleanup()
{
    // Deletes the row's installation folder, along with anything an installer script left in it.
    m_install.reset();
}

int TestUpgrader::runUpgrader()
{
    QProcess upgrader;
    // Its log lines go to its error channel too: kept for the test, and passed on.
    upgrader.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // Starts from this process's environment, so the child sees the same home and data folders as
    // the test's path helpers.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KVR_UPGRADER_PLAYER_NAME"), kPlayerName);
    // The install branch's pauses around ending the player (1.2 s as designed) shrink to a few
    // milliseconds; what they separate still happens in the same order.
    environment.insert(QStringLiteral("KVR_TIME_SCALE"), QStringLiteral("0.02"));
    upgrader.setProcessEnvironment(environment);
    upgrader.start(QStringLiteral(KVR_OUTPUT_DIR "/upgrader"), QStringList());
    // The fake service answers from its own thread, so this thread may block.
    const bool finished = upgrader.waitForFinished(kHangMs);
    // All of the error output is read at once after the wait, including after a timeout, so a hung
    // run still shows what it logged.
    const QByteArray errors = upgrader.readAllStandardError();
    std::fputs(errors.constData(), stderr);
    // Splitting on '\n' leaves a trailing empty entry. installLog() filters that entry out along
    // with every other line it does not know.
    m_log = QString::fromUtf8(errors).split(QLatin1Char('\n'));
    if (!finished) {
        // Killed and reaped, so no stray upgrader keeps running into the next test.
        upgrader.kill();
        upgrader.waitForFinished();
        return -1000;
    }
    // A normal exit yields its code (0, 2, 252, 255 and so on, as the rows expect). A crash yields
    // -2000, which no row expects.
    return upgrader.exitStatus() == QProcess::NormalExit ? upgrader.exitCode() : -2000;
}

QVariant TestUpgrader::installValue(const QString &key) const
{
    // A new QSettings for every read, so it sees what the child process wrote to the file.
    return QSettings(installConfigPath(), QSettings::IniFormat).value(key);
}

void TestUpgrader::setInstallValue(const QString &key, const QVariant &value)
{
    // The object goes out of scope at return, which writes the value to disk before the next
    // runUpgrader.
    QSettings config(installConfigPath(), QSettings::IniFormat);
    config.setValue(key, value);
}

QStringList TestUpgrader::installLog() const
{
    // Lines that must match exactly. "installing version " is matched only as a prefix, because it
    // carries the version. With softver1 unset, the line is just the prefix, as
    // reportsInstallerThatCannotStart expects.
    static const QStringList lines{"patch exist",
                                   "change b",
                                   "cur app Terminate error",
                                   "uncompress",
                                   "start new failed, quitting",
                                   "change ver successed, quitting",
                                   "change ver failed"};
    QStringList log;
    for (const QString &line : m_log) {
        // All other log lines are dropped, so a comparison checks only these steps and their
        // order.
        if (lines.contains(line) || line.startsWith(u"installing version "))
            log << line;
    }
    return log;
}

QProcess *TestUpgrader::startSleeper(const QString &name)
{
    // The copy runs under the given name, and the install branch ends the player by exactly that
    // name.
    const QString program = m_programs.filePath(name);
    if (!QFile::exists(program)) {
        if (!QFile::copy(QStringLiteral("/bin/sleep"), program))
            return nullptr;
        // Owner read and execute only; the copy is never written again.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    }
    auto *process = new QProcess(this);
    // Sixty seconds outlasts any run, so a sleeper that has stopped was ended by the upgrader.
    process->start(program, {QStringLiteral("60")});
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

void TestUpgrader::writePackage(const QByteArray &data)
{
    // As a void helper, a failed QVERIFY returns from here only, and the size is not recorded.
    QFile package(folderFile(QStringLiteral("updpkg")));
    QVERIFY(package.open(QIODevice::WriteOnly));
    package.write(data);
    package.close();
    // Stored as the int count of bytes. removesPackageOfWrongSize writes a different number on
    // purpose.
    setInstallValue(QStringLiteral("size"), data.size());
}

void TestUpgrader::downloadsNewerVersion_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("offered");
    QTest::newRow("1.0 -> 1.0.1") << QStringLiteral("1.0") << QStringLiteral("1.0.1");
    QTest::newRow("1.2.9 -> 1.2.10") << QStringLiteral("1.2.9") << QStringLiteral("1.2.10");
    QTest::newRow("1.2.9 -> 1.3") << QStringLiteral("1.2.9") << QStringLiteral("1.3");
    // A null string for softver. Under it, 1.0.1 is downloaded, but keepsNewestVersion shows that
    // 1.0 is not.
    QTest::newRow("none installed -> 1.0.1") << QString() << QStringLiteral("1.0.1");
}

void TestUpgrader::downloadsNewerVersion()
{
    QFETCH(QString, installed);
    QFETCH(QString, offered);
    setInstallValue(QStringLiteral("softver"), installed);
    m_fake.setAnswer(FakeHost::Service, kCheckPath, FakeAnswer::xml(newerAnswer(offered)));

    // 0 is the exit code of a run that downloaded the package.
    QCOMPARE(runUpgrader(), 0);

    QFile package(folderFile(QStringLiteral("updpkg")));
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), m_data);
    // 0x0077 covers Qt's group and other permission flags, so the private folder must grant
    // nothing to anyone but its owner.
    QCOMPARE(QFileInfo(privateFolder()).permissions() & 0x0077, QFile::Permissions());
    const QList<FakeRequest> fetches = m_fake.requestsTo(FakeHost::Files, kFilePath);
    QCOMPARE(fetches.size(), 1);
    // Exactly one fetch with no Range header, meaning a full download from the first byte.
    QCOMPARE(fetches.at(0).header("Range"), QByteArray());

    // The offered version goes into softver1. The install branch later logs it as "installing
    // version …".
    QCOMPARE(installValue(QStringLiteral("softver1")).toString(), offered);
    QCOMPARE(installValue(QStringLiteral("selfupdate")).toString(), QStringLiteral("1"));
    QCOMPARE(installValue(QStringLiteral("size")).toString(), QStringLiteral("1000"));
    // The installation records the date compactly, while the private config.ini below uses dashes;
    // both come from the same run.
    QCOMPARE(installValue(QStringLiteral("upd")).toString(), QDate::currentDate().toString(u"yyyyMMdd"));
    const QSettings temp(folderFile(QStringLiteral("config.ini")), QSettings::IniFormat);
    QCOMPARE(temp.value(QStringLiteral("upd")).toString(), QDate::currentDate().toString(u"yyyy-MM-dd"));
}

void TestUpgrader::keepsNewestVersion_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("offered");
    QTest::newRow("same") << QStringLiteral("1.2.9") << QStringLiteral("1.2.9");
    QTest::newRow("older") << QStringLiteral("1.2.10") << QStringLiteral("1.2.9");
    // Glued together, 1.2.0 (120) would look newer than 1.10 (110).
    QTest::newRow("downgrade with more digits") << QStringLiteral("1.10") << QStringLiteral("1.2.0");
    // 1.0.0 compares equal to 1.0, so it is not newer.
    QTest::newRow("trailing zero") << QStringLiteral("1.0") << QStringLiteral("1.0.0");
    QTest::newRow("none installed, 1.0 offered") << QString() << QStringLiteral("1.0");
    QTest::newRow("offered not a number") << QStringLiteral("1.0") << QStringLiteral("abc");
}

void TestUpgrader::keepsNewestVersion()
{
    QFETCH(QString, installed);
    QFETCH(QString, offered);
    setInstallValue(QStringLiteral("softver"), installed);
    // A value no run writes, so reading "0" afterwards proves that the run rewrote selfupdate.
    setInstallValue(QStringLiteral("selfupdate"), QStringLiteral("keep"));
    m_fake.setAnswer(FakeHost::Service, kCheckPath, FakeAnswer::xml(newerAnswer(offered)));

    // 2 is the exit code of a check that found nothing to download.
    QCOMPARE(runUpgrader(), 2);

    QVERIFY(!QFile::exists(folderFile(QStringLiteral("updpkg"))));
    QVERIFY(m_fake.requestsTo(FakeHost::Files, kFilePath).isEmpty());
    // The check was asked exactly once, and the package was never fetched.
    QCOMPARE(m_fake.requestsTo(FakeHost::Service, kCheckPath).size(), 1);
    QCOMPARE(installValue(QStringLiteral("selfupdate")).toString(), QStringLiteral("0"));
    QVERIFY(!installValue(QStringLiteral("softver1")).isValid());
    QVERIFY(!installValue(QStringLiteral("upd")).isValid());
    const QSettings temp(folderFile(QStringLiteral("config.ini")), QSettings::IniFormat);
    // The date of a check that found nothing newer goes only into the private file; the
    // installation keeps no upd.
    QCOMPARE(temp.value(QStringLiteral("upd")).toString(), QDate::currentDate().toString(u"yyyy-MM-dd"));
}

// Every settings write of a run, at a file that holds all but a few bytes of what its readers
// read: the check's own values, the record of the downloaded package (the service's self-update
// text, of any length) and the date of a check that found nothing newer. What does not fit is
// not written, and the file still reads.
void TestUpgrader::keepsSettingsFilesWithinTheirBound_data()
{
    QTest::addColumn<bool>("privateFile"); // else the installation's
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("selfupdate");
    // Five bytes of room cannot hold the new values, but the file must still parse after the run.
    QTest::newRow("the check's values, a full file") << false << 5 << "9.0"
                                                     << "1";
    QTest::newRow("the package's record, a long text")
        << false << 500 << "9.0" << QString(5000, QLatin1Char('s'));
    // The offer equals the installed 1.0, so only the private file's date write is attempted.
    QTest::newRow("nothing newer, a full private file") << true << 5 << "1.0"
                                                        << "1";
}

void TestUpgrader::keepsSettingsFilesWithinTheirBound()
{
    QFETCH(bool, privateFile);
    QFETCH(int, room);
    QFETCH(QString, offered);
    QFETCH(QString, selfupdate);
    const QString path = privateFile ? folderFile(QStringLiteral("config.ini")) : installConfigPath();
    // The private file starts from just the header. The installation's file keeps what init()
    // wrote and is padded after it.
    QByteArray written = "[General]\n";
    if (!privateFile) {
        QFile config(path);
        QVERIFY(config.open(QIODevice::ReadOnly));
        written = config.readAll();
    }
    QVERIFY(written.startsWith("[General]\n"));
    // sizeof counts the terminating NUL, so sizeof("[General]\n") - 1 is 10, the header's length;
    // mid(10) passes only the body to fill.
    QVERIFY(nearbound::fill(path, room, written.mid(sizeof("[General]\n") - 1)));
    m_fake.setAnswer(
        FakeHost::Service, kCheckPath,
        FakeAnswer::xml(updateAnswer(QStringLiteral("1"), selfupdate, QStringLiteral("${files}/pkg/vyo.bin"),
                                     QStringLiteral("1000"), offered)));

    // The private-file row offers nothing newer, so it exits 2. The others download and exit 0,
    // even when a write did not fit.
    QCOMPARE(runUpgrader(), privateFile ? 2 : 0);

    // An empty result means the file still reads as valid settings.
    QCOMPARE(nearbound::whatBroke(path), QString());
    // With 500 bytes of room, softver1 and selfupdate still land. selfupdate reads "0" even though
    // the service sent 5000 characters.
    if (!privateFile && room > 100) {
        QCOMPARE(installValue(QStringLiteral("softver1")).toString(), offered);
        QCOMPARE(installValue(QStringLiteral("selfupdate")).toString(), QStringLiteral("0"));
    }
}

void TestUpgrader::answerFaults_data()
{
    const QString one = QStringLiteral("1");
    const QString url = QStringLiteral("${files}/pkg/vyo.bin");
    const QString size = QStringLiteral("1000");
    const QString ver = QStringLiteral("9.0");
    QTest::addColumn<QByteArray>("answer"); // empty: the fault below
    QTest::addColumn<int>("fault");         // 0 none, 1 status 500, 2 garbage, 3 endless
    // The expected exit code of the run.
    QTest::addColumn<int>("status");
    // Expected selfupdate and size afterwards; "keep" means the run never touched that value.
    QTest::addColumn<QString>("selfupdate");
    QTest::addColumn<QString>("size");
    // valid=0 ends the run with 1, after writing selfupdate as 0.
    QTest::newRow("updates not allowed") << updateAnswer(QStringLiteral("0"), one, url, size, ver) << 0 << 1
                                         << QStringLiteral("0") << QStringLiteral("keep");
    // Each missing required element ends the run with 252, with selfupdate reset to 0 and size
    // left alone.
    QTest::newRow("no valid") << updateAnswer(QString(), one, url, size, ver) << 0 << 252
                              << QStringLiteral("0") << QStringLiteral("keep");
    QTest::newRow("no selfupdate") << updateAnswer(one, QString(), url, size, ver) << 0 << 252
                                   << QStringLiteral("0") << QStringLiteral("keep");
    QTest::newRow("no fileurl") << updateAnswer(one, one, QString(), size, ver) << 0 << 252
                                << QStringLiteral("0") << QStringLiteral("keep");
    QTest::newRow("no filesize") << updateAnswer(one, one, url, QString(), ver) << 0 << 252
                                 << QStringLiteral("0") << QStringLiteral("keep");
    // The size is written as soon as it is read, before the version is looked for.
    QTest::newRow("no softver") << updateAnswer(one, one, url, size, QString()) << 0 << 252
                                << QStringLiteral("0") << QStringLiteral("1000");
    // Unparsable text ends the run with 253 before anything is written.
    QTest::newRow("not XML") << QByteArray("<html><body>busy") << 0 << 253 << QStringLiteral("keep")
                             << QStringLiteral("keep");
    // Transport-level failures all end the run with 255 and write nothing.
    QTest::newRow("service error") << QByteArray() << 1 << 255 << QStringLiteral("keep")
                                   << QStringLiteral("keep");
    QTest::newRow("no HTTP at all") << QByteArray() << 2 << 255 << QStringLiteral("keep")
                                    << QStringLiteral("keep");
    // A valid offer past the bound on the answer's size is a failed request, not an offer.
    QByteArray oversized = newerAnswer(ver);
    // A comment of 1100 KiB goes just before the closing tag, so the XML stays well formed but
    // exceeds 1 MiB.
    oversized.insert(oversized.lastIndexOf("</update>"), "<!--" + QByteArray(1100 * 1024, 'x') + "-->");
    QTest::newRow("over 1 MiB") << oversized << 0 << 255 << QStringLiteral("keep") << QStringLiteral("keep");
    // Bytes keep flowing, so only the bound ends the run.
    QTest::newRow("endless") << QByteArray() << 3 << 255 << QStringLiteral("keep") << QStringLiteral("keep");
}

void TestUpgrader::answerFaults()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, fault);
    QFETCH(int, status);
    QFETCH(QString, selfupdate);
    QFETCH(QString, size);
    // Sentinels, so the expected values show exactly which writes happened.
    setInstallValue(QStringLiteral("selfupdate"), QStringLiteral("keep"));
    setInstallValue(QStringLiteral("size"), QStringLiteral("keep"));
    m_fake.setAnswer(FakeHost::Service, kCheckPath, FakeAnswer::xml(answer));
    if (fault == 1)
        m_fake.setFault(FakeHost::Service, kCheckPath, FakeFault::errorStatus(500));
    else if (fault == 2)
        m_fake.setFault(FakeHost::Service, kCheckPath, FakeFault::garbage());
    else if (fault == 3)
        m_fake.setFault(FakeHost::Service, kCheckPath, FakeFault::endless("<update>"));

    // Every row expects no download and no softver1, whatever its exit code.
    QCOMPARE(runUpgrader(), status);

    QCOMPARE(installValue(QStringLiteral("selfupdate")).toString(), selfupdate);
    QCOMPARE(installValue(QStringLiteral("size")).toString(), size);
    QVERIFY(!QFile::exists(folderFile(QStringLiteral("updpkg"))));
    QVERIFY(m_fake.requestsTo(FakeHost::Files, kFilePath).isEmpty());
    QVERIFY(!installValue(QStringLiteral("softver1")).isValid());
}

void TestUpgrader::failedDownloadLeavesNothing_data()
{
    QTest::addColumn<QString>("filesize");
    QTest::addColumn<bool>("missing");
    // The announcement says 1200 bytes but 1000 arrive, so the file falls short.
    QTest::newRow("smaller than announced") << QStringLiteral("1200") << false;
    // 800 announced against 1000 served.
    QTest::newRow("larger than announced") << QStringLiteral("800") << false;
    // The announced size is right, but the file host answers 404.
    QTest::newRow("file not found") << QStringLiteral("1000") << true;
}

void TestUpgrader::failedDownloadLeavesNothing()
{
    QFETCH(QString, filesize);
    QFETCH(bool, missing);
    m_fake.setAnswer(FakeHost::Service, kCheckPath,
                     FakeAnswer::xml(newerAnswer(QStringLiteral("2.0"), filesize)));
    if (missing)
        m_fake.setFault(FakeHost::Files, kFilePath, FakeFault::errorStatus(404));

    QCOMPARE(runUpgrader(), 255);

    QVERIFY(!QFile::exists(folderFile(QStringLiteral("updpkg"))));
    QVERIFY(!installValue(QStringLiteral("softver1")).isValid());
    QVERIFY(!installValue(QStringLiteral("upd")).isValid());
    // Even after a failed download, selfupdate reads 0 and size holds the announced value. No
    // private config.ini appears, unlike after a successful check.
    QCOMPARE(installValue(QStringLiteral("selfupdate")).toString(), QStringLiteral("0"));
    QCOMPARE(installValue(QStringLiteral("size")).toString(), filesize);
    QVERIFY(!QFile::exists(folderFile(QStringLiteral("config.ini"))));
}

// The package is run on the next start: the check and the package come only from the service's
// hosts as the installation names them, and every redirect on the way is held to the same rule.
// Everything the other host could be asked for waits there, so a hop that should not be taken
// would succeed.
void TestUpgrader::fetchesOnlyFromTheServicesHosts_data()
{
    QTest::addColumn<QString>("checkRedirect"); // where the check is redirected; empty: answered
    QTest::addColumn<QString>("fileUrl");
    QTest::addColumn<int>("status");
    // An absolute URL on the unnamed host, written out rather than through a placeholder.
    const QString other = m_other.baseUrl(FakeHost::Files);
    QTest::newRow("package on the service host") << QString() << "${files}/pkg/vyo.bin" << 0;
    QTest::newRow("package redirected on the service's hosts") << QString() << "${files}/pkg/hop.bin" << 0;
    // The check hops to the Site host, which the run accepts as one of the service's hosts, so it
    // succeeds.
    QTest::newRow("check redirected on the service's hosts") << "${site}/update/check.xml"
                                                             << "${files}/pkg/vyo.bin" << 0;
    QTest::newRow("package on another host") << QString() << other + "/pkg/vyo.bin" << 255;
    QTest::newRow("package redirected to another host") << QString() << "${files}/pkg/away.bin" << 255;
    QTest::newRow("check redirected to another host")
        << m_other.baseUrl(FakeHost::Service) + kCheckPath << "${files}/pkg/vyo.bin" << 255;
}

void TestUpgrader::fetchesOnlyFromTheServicesHosts()
{
    QFETCH(QString, checkRedirect);
    QFETCH(QString, fileUrl);
    QFETCH(int, status);
    const QByteArray offer = updateAnswer(QStringLiteral("1"), QStringLiteral("1"), fileUrl,
                                          QStringLiteral("1000"), QStringLiteral("9.0"));
    // The same offer waits at every place a check could end, so only the host rule can make a row
    // fail.
    m_fake.setAnswer(FakeHost::Service, kCheckPath, FakeAnswer::xml(offer));
    m_fake.setAnswer(FakeHost::Site, kCheckPath, FakeAnswer::xml(offer));
    m_other.setAnswer(FakeHost::Service, kCheckPath, FakeAnswer::xml(offer));
    if (!checkRedirect.isEmpty())
        m_fake.setFault(FakeHost::Service, kCheckPath, FakeFault::redirect(checkRedirect.toUtf8()));
    // A 307 hop that stays on the files host.
    m_fake.setFault(FakeHost::Files, QStringLiteral("/pkg/hop.bin"),
                    FakeFault::redirect("/pkg/vyo.bin", 307));
    // A hop from the named files host to the other host.
    m_fake.setFault(FakeHost::Files, QStringLiteral("/pkg/away.bin"),
                    FakeFault::redirect((m_other.baseUrl(FakeHost::Files) + kFilePath).toUtf8()));
    // The other host can serve the package too, so fetching from it would produce a complete file.
    m_other.serveFile(FakeHost::Files, kFilePath, m_data);

    QCOMPARE(runUpgrader(), status);

    if (status == 0) {
        QFile package(folderFile(QStringLiteral("updpkg")));
        QVERIFY(package.open(QIODevice::ReadOnly));
        QCOMPARE(package.readAll(), m_data);
        QCOMPARE(installValue(QStringLiteral("softver1")).toString(), QStringLiteral("9.0"));
    } else {
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("updpkg"))));
        QVERIFY(!installValue(QStringLiteral("softver1")).isValid());
    }
    // The other host was never contacted in any row, so in the 255 rows the upgrader refused
    // before sending anything.
    QCOMPARE(m_other.requestCount(), 0);
}

void TestUpgrader::needsServerUrl_data()
{
    QTest::addColumn<QVariant>("stored");
    SimpleCrypt crypt(kvrutil::kBuiltInKey);
    QTest::newRow("missing") << QVariant();
    QTest::newRow("none, enciphered") << QVariant(crypt.encryptToString(QStringLiteral("none")));
    QTest::newRow("empty, enciphered") << QVariant(crypt.encryptToString(QString()));
    // Plain text where cipher text is expected.
    QTest::newRow("not cipher text") << QVariant(QStringLiteral("http://example.invalid/"));
}

void TestUpgrader::needsServerUrl()
{
    QFETCH(QVariant, stored);
    {
        QSettings config(installConfigPath(), QSettings::IniFormat);
        // Removed first, so the "missing" row really has no value.
        config.remove(QStringLiteral("serverurl"));
        if (stored.isValid())
            config.setValue(QStringLiteral("serverurl"), stored);
    }
    QCOMPARE(runUpgrader(), 254);
    // None of these rows sends any request.
    QCOMPARE(m_fake.requestCount(), 0);
}

void TestUpgrader::needsInstallFolder()
{
    QSettings registry(QStringLiteral("kvr"), QStringLiteral("vyoplayer"));
    // With an empty Default entry, the upgrader finds no installation folder.
    registry.setValue(QStringLiteral("Default"), QString());
    registry.sync();
    // The installation's config before the run. It must read the same afterwards.
    const QByteArray before = [this] {
        QFile config(installConfigPath());
        return config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray();
    }();

    // Removed first, so it can be checked that the run does not create the folder.
    QVERIFY(QDir(privateFolderPath()).removeRecursively());

    // 248 is the exit code of a run with no installation folder.
    QCOMPARE(runUpgrader(), 248);

    // It ends before it makes its private folder.
    QVERIFY(!QFileInfo::exists(privateFolderPath()));
    QCOMPARE(m_fake.requestCount(), 0);
    QFile config(installConfigPath());
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll(), before);
    QVERIFY(!QFile::exists(folderFile(QStringLiteral("config.ini"))));
}

void TestUpgrader::waitsForUpdateLock()
{
    // The player's update dialog holds the update lock while it downloads.
    QLockFile lock(lockFilePath(QString::fromUtf16(kUpdateMutexName)));
    // Taken without waiting. The lock belongs to this test process while the upgrader runs.
    QVERIFY(lock.tryLock(0));
    m_fake.setAnswer(FakeHost::Service, kCheckPath, FakeAnswer::xml(newerAnswer(QStringLiteral("2.0"))));
    // With the lock held elsewhere, the run ends with 100 and asks the service nothing.
    QCOMPARE(runUpgrader(), 100);
    QCOMPARE(m_fake.requestCount(), 0);
    QVERIFY(!QFile::exists(folderFile(QStringLiteral("updpkg"))));
    // Released, so later tests can take the lock.
    lock.unlock();
}

void TestUpgrader::installsWaitingPackage()
{
    // One sleeper carries the player name exactly. The other has that name plus a suffix, which
    // shows the match is by the whole name and not a prefix.
    QProcess *player = startSleeper(kPlayerName);
    QProcess *other = startSleeper(kPlayerName + QStringLiteral("Helper"));
    QVERIFY(player && other);

    // The installer records its arguments and working folder once it runs.
    const QByteArray installer = "#!/bin/sh\n"
                                 "printf '%s\\n%s\\n' \"$#\" \"$(pwd -P)\" > installer-ran.tmp\n"
                                 "mv installer-ran.tmp installer-ran\n";
    writePackage(installer);
    // The version that the install branch's log line must carry.
    setInstallValue(QStringLiteral("softver1"), QStringLiteral("2.0"));

    QCOMPARE(runUpgrader(), 0);

    QVERIFY(player->waitForFinished(kHangMs));
    // A crash exit means a signal ended the player's sleeper.
    QCOMPARE(player->exitStatus(), QProcess::CrashExit); // ended by a signal
    QCOMPARE(other->state(), QProcess::Running);
    const QString marker = m_install->filePath(QStringLiteral("installer-ran"));
    // The installer may still be running after the upgrader exits, so this polls.
    KVR_TRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), kHangMs);
    QFile ran(marker);
    QVERIFY(ran.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = ran.readAll().split('\n');
    QCOMPARE(lines.value(0), QByteArray("0"));
    // pwd -P resolves links, so it is compared with the canonical form of the installation folder.
    QCOMPARE(QString::fromLocal8Bit(lines.value(1)), QFileInfo(m_install->path()).canonicalFilePath());
    QVERIFY(!QFile::exists(folderFile(QStringLiteral("updpkg"))));
    // After the run, the package name is gone and the installer file is present in the private
    // folder.
    QVERIFY(QFile::exists(folderFile(QStringLiteral("vyoInstaller.exe"))));
    // The install branch does not check for updates.
    QCOMPARE(m_fake.requestCount(), 0);
    // A successful install logs no "cur app Terminate error".
    QCOMPARE(installLog(), (QStringList{"patch exist", "installing version 2.0", "change b", "uncompress",
                                        "change ver successed, quitting"}));

    other->kill();
    other->waitForFinished();
}

void TestUpgrader::leavesOtherUsersPlayer()
{
    // Starting a process under another user needs root and setpriv, so the test is skipped
    // otherwise.
    if (::getuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to run a process as another user");
    // The other user must be able to run the copy, so it lives outside this test's private
    // folders.
    QTemporaryDir shared(QStringLiteral("/tmp/kvr-upgrader-XXXXXX"));
    QVERIFY(shared.isValid());
    // Others may list and enter the folder, which lets the other user run the copy inside it.
    QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther);
    const QString program = shared.filePath(kPlayerName);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QProcess foreign;
    // Runs the copy under another user and group with no supplementary groups, under the player's
    // own name.
    foreign.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), program, QStringLiteral("60")});
    QVERIFY(foreign.waitForStarted());
    // Polls until the process has replaced setpriv with the copy, so its executable name is the
    // player's, or until it stops. The next line then fails in the stopped case.
    KVR_TRY_VERIFY(QFileInfo(QStringLiteral("/proc/%1/exe").arg(foreign.processId())).symLinkTarget() ==
                       program ||
                   foreign.state() != QProcess::Running);
    QCOMPARE(foreign.state(), QProcess::Running);

    // A package whose only effect is a marker in the working folder.
    writePackage("#!/bin/sh\ntouch installer-ran\n");
    QCOMPARE(runUpgrader(), 0);

    KVR_TRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_install->filePath(QStringLiteral("installer-ran"))), kHangMs);
    // A process of another user with the player's name is not ended.
    QCOMPARE(foreign.state(), QProcess::Running);
    foreign.kill();
    foreign.waitForFinished();
}

void TestUpgrader::removesPackageOfWrongSize()
{
    QFile package(folderFile(QStringLiteral("updpkg")));
    QVERIFY(package.open(QIODevice::WriteOnly));
    package.write(QByteArray(10, 'x'));
    package.close();
    // Ten bytes on disk against a recorded 20.
    setInstallValue(QStringLiteral("size"), 20);

    // 11 is the exit code for a package whose size disagrees. The package is removed and no
    // installer is left.
    QCOMPARE(runUpgrader(), 11);
    QVERIFY(!QFile::exists(folderFile(QStringLiteral("updpkg"))));
    QVERIFY(!QFile::exists(folderFile(QStringLiteral("vyoInstaller.exe"))));

    // The next run is not stuck on it: it checks again.
    m_fake.setAnswer(FakeHost::Service, kCheckPath, FakeAnswer::xml(newerAnswer(QStringLiteral("1.0"))));
    // The offer equals the installed 1.0, so 2 shows that the check branch ran, not the install
    // branch.
    QCOMPARE(runUpgrader(), 2);
}

void TestUpgrader::reportsInstallerThatCannotStart()
{
    writePackage(QByteArray(64, '\x01')); // bytes no system can execute

    // An installer that cannot start ends the run with 255.
    QCOMPARE(runUpgrader(), 255);
    // softver1 is unset, so the version line is just the prefix.
    QCOMPARE(installLog(), (QStringList{"patch exist", "installing version ", "change b", "uncompress",
                                        "start new failed, quitting", "change ver failed"}));
}

// A FIFO in the place of one of the upgrader's files held it in its open for good; what leads to
// no regular file is neither read nor replaced, and the run goes on with the rest.
void TestUpgrader::filesThatAreNoRegularFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    // Each kind is paired with each of the three files, giving six rows.
    for (const char *kind : {"a FIFO", "a link to a device"}) {
        // Without its settings the installation names no service to ask.
        QTest::addRow("installation's settings, %s", kind) << "install" << kind << 254;
        // The log and the private settings can be non-regular, and the download still succeeds.
        QTest::addRow("upgrader's log, %s", kind) << "log" << kind << 0;
        QTest::addRow("private folder's settings, %s", kind) << "private" << kind << 0;
    }
}

void TestUpgrader::filesThatAreNoRegularFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(int, status);
    m_fake.setAnswer(FakeHost::Service, kCheckPath, FakeAnswer::xml(newerAnswer(QStringLiteral("2.0"))));
    // The folder where the upgrader keeps upgrader.log.
    const QString logFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vyo");
    const QString path = file == "install" ? installConfigPath()
                         : file == "log"   ? logFolder + QStringLiteral("/upgrader.log")
                                           : folderFile(QStringLiteral("config.ini"));
    // The parent may not exist yet, for example the log folder on a first run.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Any regular file there is removed so the special file can take its place.
    QFile::remove(path);
    // An empty string means success. "no root" means a device node needs root. Any other text is
    // the reason creation failed.
    const QString made = nonregular::make(kind, path);
    if (made == "no root")
        QSKIP("a device node needs root");
    QVERIFY2(made.isEmpty(), qPrintable(made));
    // Runs even when a check below returns early, so the special file and anything it links to
    // never outlive the row.
    const auto removed = qScopeGuard([&] {
        nonregular::release(kind, path);
        QFile::remove(path);
        QFile::remove(nonregular::linkedFile(path));
    });

    QCOMPARE(runUpgrader(), status);
    // The special file was neither opened for good nor replaced by a regular file.
    QVERIFY(nonregular::intact(kind, path));
    if (status == 0) {
        QFile package(folderFile(QStringLiteral("updpkg")));
        QVERIFY(package.open(QIODevice::ReadOnly));
        QCOMPARE(package.readAll(), m_data);
        QCOMPARE(installValue(QStringLiteral("softver1")).toString(), QStringLiteral("2.0"));
    }
}

// The test's entry point, without a GUI.
KVR_TEST_GUILESS_MAIN(TestUpgrader)
#include "tst_upgrader.moc"
