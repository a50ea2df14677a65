// The manual update check and the ranged downloader against the fake service: every outcome of
// the check (newer, same, older, not allowed, incomplete, broken, silent), versions compared by
// their numbers, and the installer package in one or two parts, complete only at its size, in
// the private update folder.
#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "KvrTry.h"
#include "RecordingSeam.h"
#include "TlsAnswerServer.h"

#include "platform/UpdateShared.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/NearBoundSettings.h"
#include "services/downloads/UpdateCheck.h"
#include "services/downloads/dlManager.h"
#include "services/downloads/httpDown.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the update dialog. Each call becomes one text entry, so a case can compare
// everything the check showed with a single QStringList; an automatic check that shows nothing
// leaves the list empty.
class UpdateSeam : public UpdateDialogSeam
{
public:
    // One entry per dialog call, in call order. init clears it before each case, and some cases
    // clear it again between steps.
    QStringList calls;

    void execUpdateOffer(const QString &version, const QStringList &log, const QString &fileUrl,
                         const QString &selfUpdate, int size) override
    {
        // Builds "offer:version|log|fileUrl|selfUpdate|size". The log lines are joined with ';',
        // so an empty middle line shows as two semicolons: {"第一行","","第三行"} becomes "第一行;;第三行".
        // The four-string arg fills %1 to %4, and the second arg puts the size into the %5 that is
        // still left.
        calls << QStringLiteral("offer:%1|%2|%3|%4|%5")
                     .arg(version, log.join(';'), fileUrl, selfUpdate)
                     .arg(size);
    }
    // "newest" is the entry the cases expect when the installed version is current.
    void execNoUpdate() override { calls << QStringLiteral("newest"); }
    void execCheckFailed(const QString &downloadPageUrl) override
    {
        // The failure entry carries the page it was given. The cases expect the fake Site host's
        // "/down/pc/" there.
        calls << QStringLiteral("failed:") + downloadPageUrl;
    }
};

// An update answer; a null text leaves its element out.
QByteArray answer(const QString &valid, const QString &softver,
                  const QString &fileUrl = "http://pkg/setup.exe", bool withLog = true)
{
    // Elements go out in a fixed order. selfupdate is always 1 and filesize always 1000, which is
    // what offerLine expects. The tests on valid, fileUrl and softver use isNull, not isEmpty, so
    // an empty but non-null text still writes an empty element.
    QString xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><kvr>";
    if (!valid.isNull())
        xml += "<valid>" + valid + "</valid>";
    xml += "<selfupdate>1</selfupdate>";
    if (!fileUrl.isNull())
        xml += "<fileurl>" + fileUrl + "</fileurl>";
    xml += "<filesize>1000</filesize>";
    if (!softver.isNull())
        xml += "<softver>" + softver + "</softver>";
    if (withLog)
        xml += QStringLiteral("<softlog><l>第一行</l><l></l><l>第三行</l></softlog>");
    xml += "</kvr>";
    // UTF-8, so the Chinese log lines reach the parser intact.
    return xml.toUtf8();
}

// Fills the package with bytes that change from one position to the next, so a part written at the
// wrong offset fails the comparison. For example, i=0 gives 3, i=1 gives 10, and i=37 gives
// (259+3)&0xff = 6. Since 7 is odd, the pattern repeats only every 256 bytes.
QByteArray packageBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty, so it never equals a non-empty
    // package.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The fake service answers the check and serves the packages. m_other is a second fake the
// installation never names. The two seams record what the dialog and the main window would show.
// The install and private config files are removed before each case.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private:
    // Lives under g_sAppDir, which initTestCase points at the temporary directory m_app.
    QString installConfig() const { return g_sAppDir + "/config.ini"; }
    QString privateConfig() const { return kvrupdate::privateFolder() + "/config.ini"; }
    QString offerLine(const QString &version, const QString &log = QStringLiteral("第一行;;第三行")) const
    {
        return QStringLiteral("offer:%1|%2|http://pkg/setup.exe|1|1000").arg(version, log);
    }

    // The installation as the check reads it: the fake service's check address and, unless
    // empty, the installed version; "selfupdate" set to what no check writes.
    void installForCheck(const QString &installed)
    {
        // The QSettings object writes the file when it goes out of scope at the end of this
        // method, before the check reads it.
        QSettings config(installConfig(), QSettings::IniFormat);
        config.setValue("serverurl",
                        g_crypt.encryptToString(m_fake.baseUrl(FakeHost::Service) + "/update/check.xml"));
        if (!installed.isEmpty())
            config.setValue("softver", installed);
        // The cases read "7" back as untouched. A check that parsed an answer leaves "0" here
        // instead.
        config.setValue("selfupdate", "7");
    }

    // Runs a package download to its end; returns the overall result.
    bool download(dlManager &manager, const QString &path, int parts)
    {
        return downloadFrom(manager, m_fake.baseUrl(FakeHost::Files) + path, parts);
    }
    // Connects dlFinished before the recording lambda, and Qt calls direct connections in
    // connection order, so the manager's own handling runs before the result is taken. The lambda
    // captures locals by reference. If the download does not end within 30 s, a warning is printed
    // and false is returned, because result keeps its initial value.
    bool downloadFrom(dlManager &manager, const QString &url, int parts)
    {
        bool result = false;
        bool done = false;
        connect(&manager, &dlManager::FiledownloadFinished, &manager, &dlManager::dlFinished);
        connect(&manager, &dlManager::FiledownloadFinished, this, [&](bool ok) {
            result = ok;
            done = true;
        });
        manager.StartFiledownload(url, parts);
        // qWaitFor keeps the event loop running, which the transfers need to make progress.
        if (!QTest::qWaitFor([&]() { return done; }, 30000))
            qWarning("the download did not end");
        return result;
    }

private slots:
    void initTestCase()
    {
        // m_fake answers the check and serves packages. m_other only exists to show that no
        // request ever reaches it.
        QVERIFY(m_fake.start());
        QVERIFY(m_other.start(false));
        useFakeService(m_fake);
        // The packages wait on the fake's file host, which stands for the song-file host.
        httpDown::setSongFileHost(m_fake.baseUrl(FakeHost::Files));
        // Config files are written to the temporary directory, never to a real installation.
        g_sAppDir = m_app.path();
        // 15 s is the default that theCheckHandsItsOutcomeToTheDialog restores after each of its
        // rows.
        g_setUpdateCheckTimeout(15000);
    }
    void init()
    {
        // Faults, recorded requests and both seams' entries are reset, so counts and entries start
        // at zero for each case.
        m_fake.clearFaults();
        m_fake.clearRequests();
        m_seam.calls.clear();
        m_updates.calls.clear();
        // An earlier case's values, still on the disk queue, must not land in this one's files.
        diskqueue::drain();
        // Removing both config files means each case starts without a server address, an installed
        // version or a recorded date.
        QFile::remove(installConfig());
        QFile::remove(privateConfig());
    }

    // The size column is what the check leaves in "size". The rows expect "1000" whenever valid is
    // 1 and a fileurl is present, even without softver, and nothing when valid is not 1, fileurl
    // is missing, or the answer does not parse.
    void theCheckHandsItsOutcomeToTheDialog_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QByteArray>("answer"); // "404", "stall" and "endless" stand for those faults
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("parsed"); // "selfupdate" reset to "0"
        QTest::addColumn<QString>("size");

        // Every failure row expects this same entry, whatever the cause.
        const QString failed = "failed:" + m_fake.baseUrl(FakeHost::Site) + "/down/pc/";
        QTest::newRow("newer, manual")
            << "2.1.3" << answer("1", "V2.1.4") << false << offerLine("V2.1.4") << true << "1000";
        QTest::newRow("newer, automatic")
            << "2.1.3" << answer("1", "V2.1.4") << true << offerLine("V2.1.4") << true << "1000";
        QTest::newRow("same, manual")
            << "2.1.3" << answer("1", "2.1.3") << false << "newest" << true << "1000";
        QTest::newRow("same, automatic") << "2.1.3" << answer("1", "2.1.3") << true << "" << true << "1000";
        // Compared part by part, 2.0.9 is below 2.1 because 0 < 1 in the second part, even though
        // it has more parts.
        QTest::newRow("older though more digits")
            << "2.1" << answer("1", "2.0.9") << false << "newest" << true << "1000";
        // 10 > 9 as numbers, although "10" sorts before "9" as text.
        QTest::newRow("two-digit component")
            << "2.1.9" << answer("1", "2.1.10") << false << offerLine("2.1.10") << true << "1000";
        // installForCheck writes no softver for an empty version. The offered 1.0.1 is then still
        // newer, and the automatic check shows it.
        QTest::newRow("no installed version counts as 1.0")
            << "" << answer("1", "1.0.1") << true << offerLine("1.0.1") << true << "1000";
        QTest::newRow("not allowed, manual")
            << "2.1.3" << answer("0", "9.9") << false << failed << true << "";
        QTest::newRow("not allowed, automatic") << "2.1.3" << answer("0", "9.9") << true << "" << true << "";
        QTest::newRow("no valid") << "2.1.3" << answer(QString(), "9.9") << false << failed << true << "";
        QTest::newRow("no fileurl") << "2.1.3" << answer("1", "9.9", QString()) << false << failed << true
                                    << "";
        QTest::newRow("no softver") << "2.1.3" << answer("1", QString()) << false << failed << true << "1000";
        QTest::newRow("no change log") << "2.1.3" << answer("1", "2.2", "http://pkg/setup.exe", false)
                                       << false << offerLine("2.2", QString()) << true << "1000";
        QTest::newRow("not XML") << "2.1.3" << QByteArray("<html><body>oops") << false << failed << false
                                 << "";
        QTest::newRow("404") << "2.1.3" << QByteArray("404") << false << failed << false << "";
        QTest::newRow("no answer at all, manual")
            << "2.1.3" << QByteArray("stall") << false << failed << false << "";
        QTest::newRow("no answer at all, automatic")
            << "2.1.3" << QByteArray("stall") << true << "" << false << "";
        // A valid offer past the bound on an answer's size is a failed request, not an offer.
        QByteArray oversized = answer("1", "V2.1.4");
        // The comment goes in before the closing tag, so the answer stays well-formed and only its
        // size (1100 KiB) puts it past the bound. The parsed column is false because it never
        // reaches the parser.
        oversized.insert(oversized.lastIndexOf("</kvr>"), "<!--" + QByteArray(1100 * 1024, 'x') + "-->");
        QTest::newRow("over 1 MiB") << "2.1.3" << oversized << false << failed << false << "";
        // Bytes keep flowing, so only the bound ends it.
        QTest::newRow("endless") << "2.1.3" << QByteArray("endless") << false << failed << false << "";
        // A byte now and then: never silent, so only the deadline on the whole answer ends it.
        QTest::newRow("drip") << "2.1.3" << QByteArray("drip") << false << failed << false << "";
        // An offer from a host the player does not ask is no offer: the redirect's own page is
        // the answer (well-formed, without "valid").
        QTest::newRow("redirect to another host")
            << "2.1.3" << QByteArray("redirect") << false << failed << true << "";
    }
    void theCheckHandsItsOutcomeToTheDialog()
    {
        QFETCH(QString, installed);
        QFETCH(QByteArray, answer);
        QFETCH(bool, automatic);
        QFETCH(QString, outcome);
        QFETCH(bool, parsed);
        QFETCH(QString, size);
        installForCheck(installed);
        // Only the time-out ends a stall or a drip, so those checks get a short one of their own;
        // the others get room for a first connection on a slow, loaded machine.
        g_setUpdateCheckTimeout(answer == "stall" ? 250 : answer == "drip" ? 1500 : 15000);
        // The guard puts the default time-out back even when a QCOMPARE leaves the case early.
        const auto restore = qScopeGuard([]() { g_setUpdateCheckTimeout(15000); });
        // The special texts become faults on the check address. Any other text is served as the
        // XML answer itself. "drip" gets neither here, because its raw behaviour is set below.
        if (answer == "404")
            m_fake.setFault(FakeHost::Service, "/update/check.xml", FakeFault::errorStatus(404));
        else if (answer == "stall")
            m_fake.setFault(FakeHost::Service, "/update/check.xml", FakeFault::stall());
        else if (answer == "endless")
            m_fake.setFault(FakeHost::Service, "/update/check.xml", FakeFault::endless("<kvr>"));
        else if (answer == "redirect")
            m_fake.setFault(FakeHost::Service, "/update/check.xml",
                            FakeFault::redirect("${image}/update/check.xml"));
        else if (answer != "drip")
            m_fake.setAnswer(FakeHost::Service, "/update/check.xml", FakeAnswer::xml(answer));
        m_fake.setAnswer(FakeHost::Image, "/update/check.xml", FakeAnswer::xml(::answer("1", "V2.1.4")));
        // Drip: an endless answer sent one byte every 20 ms. It is applied only to the "drip" row.
        FakeHttpConnection::RawBehaviour drip;
        drip.endless = true;
        drip.dripBytes = 1;
        drip.dripMs = 20;
        if (answer == "drip")
            m_fake.setRawBehaviour(FakeHost::Service, "/update/check.xml", drip);
        const auto noRaw = qScopeGuard([this]() { m_fake.clearRawBehaviours(); });

        // Returns only once the outcome is decided, which is why the entries can be compared
        // straight after it.
        g_checkUpdateManually(automatic);
        QCOMPARE(m_updates.calls, outcome.isEmpty() ? QStringList() : QStringList{outcome});
        // No case in this table puts anything on the main window seam; every outcome goes to the
        // dialog.
        QCOMPARE(m_seam.calls, QStringList());
        // Settings writes pass through the disk queue, so it is drained before the file is read.
        diskqueue::drain();
        QSettings config(installConfig(), QSettings::IniFormat);
        QCOMPARE(config.value("selfupdate").toString(), parsed ? QStringLiteral("0") : QStringLiteral("7"));
        QCOMPARE(config.value("size").toString(), size);
        // Only a manual check that finds the installed version current records the date.
        QCOMPARE(QSettings(privateConfig(), QSettings::IniFormat).value("upd").toString(),
                 outcome == "newest" ? QDate::currentDate().toString("yyyy-MM-dd") : QString());
        // Exactly one request, so no outcome, including 404, stall or redirect, is retried.
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/update/check.xml").size(), 1);
        QCOMPARE(m_fake.requestsTo(FakeHost::Image, "/update/check.xml").size(), 0);
    }

    // A package offered by a check answered over https comes over https too.
    void anOfferOverHttpsStaysOnHttps_data()
    {
        QTest::addColumn<QString>("fileUrl");
        QTest::addColumn<bool>("offered");
        QTest::newRow("package over https") << "https://pkg/setup.exe" << true;
        QTest::newRow("package in the clear") << "http://pkg/setup.exe" << false;
        // The "HTTP" row expects a failure too, so a capitalised scheme is still treated as the
        // clear.
        QTest::newRow("package in the clear, capitals") << "HTTP://pkg/setup.exe" << false;
    }
    void anOfferOverHttpsStaysOnHttps()
    {
        QFETCH(QString, fileUrl);
        QFETCH(bool, offered);
        TlsAnswerServer tls;
        QVERIFY(tls.start());
        // Lets the check accept the TLS server's test certificate.
        TlsAnswerServer::acceptTestCertificates();
        tls.answerWith(answer("1", "V2.1.4", fileUrl), "text/xml");
        installForCheck("2.1.3");
        // Replaces the address installForCheck wrote, so the check goes to the TLS server instead
        // of the fake.
        QSettings(installConfig(), QSettings::IniFormat)
            .setValue("serverurl", g_crypt.encryptToString(tls.baseUrl() + "/update/check.xml"));

        g_checkUpdateManually(false);
        // Confirms the answer really came from the TLS server.
        QCOMPARE(tls.requests().size(), 1);
        const QString outcome = offered ? QStringLiteral("offer:V2.1.4|第一行;;第三行|%1|1|1000").arg(fileUrl)
                                        : "failed:" + m_fake.baseUrl(FakeHost::Site) + "/down/pc/";
        QCOMPARE(m_updates.calls, QStringList{outcome});
    }

    // A check asked for while one waits for its answer (the menu's or the settings page's during
    // the automatic one) starts no second check: one request, one outcome. A manual request
    // during the automatic check has that check show its outcome.
    void oneCheckAtATime_data()
    {
        QTest::addColumn<bool>("firstAutomatic");
        QTest::addColumn<bool>("secondAutomatic");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("manual during automatic, current") << true << false << "2.1.3"
                                                          << "newest";
        QTest::newRow("manual during automatic, newer") << true << false << "V2.1.4" << offerLine("V2.1.4");
        QTest::newRow("automatic during manual") << false << true << "2.1.3"
                                                 << "newest";
        QTest::newRow("manual during manual") << false << false << "2.1.3"
                                              << "newest";
        QTest::newRow("automatic during automatic") << true << true << "2.1.3"
                                                    << "";
    }
    void oneCheckAtATime()
    {
        QFETCH(bool, firstAutomatic);
        QFETCH(bool, secondAutomatic);
        QFETCH(QString, offered);
        QFETCH(QString, outcome);
        installForCheck("2.1.3");
        m_fake.setAnswer(FakeHost::Service, "/update/check.xml", FakeAnswer::xml(answer("1", offered)));
        // The first answer waits until the second request for a check has been made.
        m_fake.setFault(FakeHost::Service, "/update/check.xml", FakeFault::stall().only(1));
        bool asked = false;
        QTimer second;
        // Polls every 5 ms until the first request has reached the fake. It then asks for the
        // second check while the first one waits, and only after that releases the stall.
        connect(&second, &QTimer::timeout, this, [&] {
            // asked makes sure the second check is requested only once, whatever the timer does
            // afterwards.
            if (asked || m_fake.requestsTo(FakeHost::Service, "/update/check.xml").isEmpty())
                return;
            asked = true;
            g_checkUpdateManually(secondAutomatic);
            m_fake.releaseStalls();
        });
        second.start(5);

        // The timer fires while this call waits, so the second request happens during the first
        // check. The rows show that automatic during automatic shows nothing, while any manual
        // request, first or second, gets its outcome shown.
        g_checkUpdateManually(firstAutomatic);
        QVERIFY(asked);
        QCOMPARE(m_updates.calls, outcome.isEmpty() ? QStringList() : QStringList{outcome});
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/update/check.xml").size(), 1);

        // Once it has ended, the next check runs.
        m_updates.calls.clear();
        // The stall is used up, so this manual check gets a served answer and its own request.
        g_checkUpdateManually(false);
        QCOMPARE(m_updates.calls.size(), 1);
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/update/check.xml").size(), 2);
    }

    // The program quits while a manual check waits for its answer: the wait ends with the
    // program's loop, and the check ends there, with no failure box over a quitting program.
    void aQuitDuringTheWaitShowsNothing()
    {
        installForCheck("2.1.3");
        // Stalls with no time-out change, so only the quit can end the wait. The guard releases
        // the stall afterwards.
        m_fake.setFault(FakeHost::Service, "/update/check.xml", FakeFault::stall());
        const auto release = qScopeGuard([this]() { m_fake.releaseStalls(); });
        bool ended = false;
        // Starts the check from inside the loop that exec() runs below.
        QTimer::singleShot(0, this, [&] {
            g_checkUpdateManually(false);
            ended = true;
        });
        QTimer quit;
        // Quits as soon as the request has reached the fake, that is, while the check is waiting.
        connect(&quit, &QTimer::timeout, this, [&] {
            if (!m_fake.requestsTo(FakeHost::Service, "/update/check.xml").isEmpty())
                QCoreApplication::quit();
        });
        quit.start(5);
        QCoreApplication::exec();
        quit.stop();
        // ended shows that the check's call returned once the loop quit, rather than staying
        // blocked.
        QVERIFY(ended);
        QCOMPARE(m_updates.calls, QStringList());
    }

    void withoutAServerAddressTheUserIsTold()
    {
        // A missing address is told as missing, not deciphered as if it were a broken one.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("cyphertext")));
        // init removed the config file, so neither kind of check has an address. Both record the
        // same main-window entry and no dialog entry.
        for (bool automatic : {true, false}) {
            m_seam.calls.clear();
            g_checkUpdateManually(automatic);
            QCOMPARE(m_seam.calls, QStringList{"box:|检测出现问题1|2"});
            QCOMPARE(m_updates.calls, QStringList());
        }
        // A value that does not decrypt must produce the same entry as a missing one, plus exactly
        // the warning ignored below.
        QSettings(installConfig(), QSettings::IniFormat).setValue("serverurl", "not cipher text");
        QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
        m_seam.calls.clear();
        g_checkUpdateManually(false);
        QCOMPARE(m_seam.calls, QStringList{"box:|检测出现问题1|2"});
        // Neither the missing nor the unreadable address leads to any request to the fake.
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void versionsCompareByTheirNumbers_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        // The leading "V" does not block the comparison: 2.1.4 against 2.1.3 is newer.
        QTest::newRow("patch") << "V2.1.4"
                               << "2.1.3" << true;
        QTest::newRow("fewer components, higher minor") << "2.0.9"
                                                        << "2.1" << false;
        QTest::newRow("two digits") << "1.10"
                                    << "1.9" << true;
        // Part by part, 1 = 1 and 2 < 10, so 1.2.0 is not newer than 1.10.
        QTest::newRow("glued digits would say older") << "1.2.0"
                                                      << "1.10" << false;
        // The missing third part of 1.0 counts as 0, so the two are equal and neither is newer.
        QTest::newRow("trailing zero is equal") << "1.0.0"
                                                << "1.0" << false;
        QTest::newRow("same") << "2.1.3"
                              << "2.1.3" << false;
        // "x" counts as 0, which is below 0.1.
        QTest::newRow("not a number is 0") << "x"
                                           << "0.1" << false;
    }
    void versionsCompareByTheirNumbers()
    {
        QFETCH(QString, offered);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(kvrupdate::isNewerVersion(offered, installed), newer);
    }

    void onePartFetchesTheWholePackage()
    {
        const QByteArray package = packageBytes(10000);
        m_fake.serveFile(FakeHost::Files, "/pkg/setup.bin", package);
        dlManager manager;
        // The version and self-update text set here are what the finished download records in the
        // install config (softver1 and selfupdate).
        manager.m_sServerVer = "2.1.4";
        manager.m_sSelfUp = "1";
        manager.m_nTotalSize = package.size();
        QVERIFY(download(manager, "/pkg/setup.bin", 1));
        const QList<FakeRequest> requests = m_fake.requestsTo(FakeHost::Files, "/pkg/setup.bin");
        QCOMPARE(requests.size(), 1);
        // With one part there is no Range header; the whole file is asked for.
        QCOMPARE(requests.first().header("Range"), QByteArray());
        QCOMPARE(readFile(dlManager::packagePath()), package);
        QCOMPARE(manager.getDownloadedBytes(), package.size());

        // The package lives in the per-user private folder.
        QCOMPARE(QFileInfo(dlManager::packagePath()).absolutePath(),
                 QFileInfo(kvrupdate::privateFolder()).absoluteFilePath());
        // The private folder must carry no group or other permission bits.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(kvrupdate::privateFolder()).permissions() & others, QFile::Permissions());
        diskqueue::drain();
        // The private config records the date as yyyy-MM-dd, while the install config below
        // records it as yyyyMMdd.
        QCOMPARE(QSettings(privateConfig(), QSettings::IniFormat).value("upd").toString(),
                 QDate::currentDate().toString("yyyy-MM-dd"));
        QSettings config(installConfig(), QSettings::IniFormat);
        QCOMPARE(config.value("upd").toString(), QDate::currentDate().toString("yyyyMMdd"));
        QCOMPARE(config.value("softver1").toString(), QStringLiteral("2.1.4"));
        QCOMPARE(config.value("selfupdate").toString(), QStringLiteral("1"));
    }

    void twoPartsAskForTheirRanges()
    {
        const QByteArray package = packageBytes(1000);
        m_fake.serveFile(FakeHost::Files, "/pkg/two.bin", package);
        dlManager manager;
        manager.m_nTotalSize = 1000;
        QVERIFY(download(manager, "/pkg/two.bin", 2));
        QSet<QByteArray> ranges;
        for (const FakeRequest &request : m_fake.requestsTo(FakeHost::Files, "/pkg/two.bin"))
            ranges << request.header("Range");
        // A set is used because the two part requests may arrive in either order. The exact header
        // texts are what the test holds the downloader to.
        QCOMPARE(ranges, (QSet<QByteArray>{"Bytes=0-500", "Bytes=499-1000"}));
        QCOMPARE(readFile(dlManager::packagePath()), package);
        QCOMPARE(manager.getDownloadedBytes(), 1000);
    }

    // Each row must end as a failure: the wrong length against the announced 1000, a Range ignored
    // by the server, one failed part, an error page, or a stall.
    void aPackageThatIsNotWholeIsAFailure_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("announced");
        QTest::addColumn<int>("parts");
        // The file has 1000 bytes, but 999 are announced, so the download is longer than
        // announced.
        QTest::newRow("longer than announced") << "/pkg/a.bin" << 999 << 1;
        QTest::newRow("shorter than announced") << "/pkg/a.bin" << 1001 << 1;
        QTest::newRow("server ignores Range") << "/pkg/plain.bin" << 1000 << 2;
        QTest::newRow("one part fails, the other goes on") << "/pkg/once.bin" << 1000 << 2;
        QTest::newRow("error page") << "/pkg/missing.bin" << 1000 << 1;
        QTest::newRow("no answer") << "/pkg/stall.bin" << 1000 << 1;
    }
    void aPackageThatIsNotWholeIsAFailure()
    {
        QFETCH(QString, path);
        QFETCH(int, announced);
        QFETCH(int, parts);
        const QByteArray package = packageBytes(1000);
        m_fake.serveFile(FakeHost::Files, "/pkg/a.bin", package);
        m_fake.serveFile(FakeHost::Files, "/pkg/once.bin", package);
        m_fake.serveFile(FakeHost::Files, "/pkg/stall.bin", package);
        // plain.bin is answered as plain bytes rather than served as a file, so a ranged request
        // still gets all 1000 bytes.
        m_fake.setAnswer(FakeHost::Files, "/pkg/plain.bin",
                         FakeAnswer::bytes(package, "application/octet-stream"));
        // Only the first request fails. With two parts, one part errors while the other completes.
        m_fake.setFault(FakeHost::Files, "/pkg/once.bin", FakeFault::errorStatus(500).only(1));
        m_fake.setFault(FakeHost::Files, "/pkg/missing.bin",
                        FakeFault::errorStatus(404, "<html>missing</html>"));
        m_fake.setFault(FakeHost::Files, "/pkg/stall.bin", FakeFault::stallAfter(300));
        dlManager manager;
        // Only the time-out ends the stalled one.
        manager.setTransferTimeout(path == "/pkg/stall.bin" ? 250 : 15000);
        manager.m_nTotalSize = announced;
        QVERIFY(!download(manager, path, parts));
        // A failed download reports -1 bytes and leaves no package file behind.
        QCOMPARE(manager.getDownloadedBytes(), -1);
        QVERIFY(!QFile::exists(dlManager::packagePath()));
        diskqueue::drain();
        // No version is recorded for a package that did not arrive whole.
        QCOMPARE(QSettings(installConfig(), QSettings::IniFormat).value("softver1").toString(), QString());
    }

    // The package is run once it is here: it comes only from the service's hosts and its
    // song-file host, each at its own port, and every redirect on the way is held to the same
    // rule. The other host serves the same package, so a hop that should not be taken would
    // succeed.
    void aPackageComesOnlyFromTheServicesHosts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("parts");
        QTest::addColumn<bool>("ok");
        const QString files = m_fake.baseUrl(FakeHost::Files);
        const QString other = m_other.baseUrl(FakeHost::Files);
        QTest::newRow("on the song-file host") << files + "/pkg/setup.bin" << 1 << true;
        QTest::newRow("redirected on the song-file host") << files + "/pkg/hop.bin" << 1 << true;
        QTest::newRow("redirected from a service host to the song-file host, in parts")
            << m_fake.baseUrl(FakeHost::Image) + "/pkg/hop.bin" << 2 << true;
        QTest::newRow("on another host") << other + "/pkg/setup.bin" << 1 << false;
        QTest::newRow("redirected to another host") << files + "/pkg/away.bin" << 1 << false;
        QTest::newRow("redirected to another host, in parts") << files + "/pkg/away.bin" << 2 << false;
        QTest::newRow("redirected from a service host to another host")
            << m_fake.baseUrl(FakeHost::Image) + "/pkg/away.bin" << 1 << false;
    }
    void aPackageComesOnlyFromTheServicesHosts()
    {
        QFETCH(QString, address);
        QFETCH(int, parts);
        QFETCH(bool, ok);
        const QByteArray package = packageBytes(20000);
        m_fake.serveFile(FakeHost::Files, "/pkg/setup.bin", package);
        m_other.serveFile(FakeHost::Files, "/pkg/setup.bin", package);
        m_other.clearRequests();
        // Names the fake's own file host, as the redirect target for the Image host's hop.
        const QByteArray here = "${files}/pkg/setup.bin";
        const QByteArray away = (m_other.baseUrl(FakeHost::Files) + "/pkg/setup.bin").toUtf8();
        // A relative redirect that stays on the song-file host.
        m_fake.setFault(FakeHost::Files, "/pkg/hop.bin", FakeFault::redirect("/pkg/setup.bin"));
        // A 307 from the Image host to the song-file host. The two-part row takes this path.
        m_fake.setFault(FakeHost::Image, "/pkg/hop.bin", FakeFault::redirect(here, 307));
        // The away path on both fake hosts redirects to the other host, which serves the same
        // package.
        for (const FakeHost host : {FakeHost::Files, FakeHost::Image})
            m_fake.setFault(host, "/pkg/away.bin", FakeFault::redirect(away));

        dlManager manager;
        manager.m_nTotalSize = package.size();
        // A successful row must record this version as softver1.
        manager.m_sServerVer = "9.0";
        QCOMPARE(downloadFrom(manager, address, parts), ok);

        QCOMPARE(m_other.requestCount(), 0);
        diskqueue::drain();
        if (ok) {
            QCOMPARE(readFile(dlManager::packagePath()), package);
            QCOMPARE(QSettings(installConfig(), QSettings::IniFormat).value("softver1").toString(), "9.0");
        } else {
            QCOMPARE(manager.getDownloadedBytes(), -1);
            QVERIFY(!QFile::exists(dlManager::packagePath()));
            QCOMPARE(QSettings(installConfig(), QSettings::IniFormat).value("softver1").toString(),
                     QString());
        }
    }

    // Both writers of the installation's settings file, at a file that holds all but a few bytes
    // of what its readers read: the check's own values (a new "size") and the record of a
    // downloaded package (the service's self-update text, of any length). What does not fit is
    // not written, and the file still reads.
    void theUpdatesWritesKeepTheSettingsFileWithinItsBound_data()
    {
        // writer picks which writer fills the tight file: the check or the download record.
        QTest::addColumn<QString>("writer");
        // room is how much space nearbound::fill leaves in the file.
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("selfUpdate"); // what the file holds afterwards
        QTest::newRow("the check, a full file") << "check" << 5 << "0";
        QTest::newRow("the download's record, a long text") << "download" << 500 << "7";
    }
    void theUpdatesWritesKeepTheSettingsFileWithinItsBound()
    {
        QFETCH(QString, writer);
        QFETCH(int, room);
        QFETCH(QString, selfUpdate);
        installForCheck("2.1.3");
        QByteArray written;
        {
            QFile config(installConfig());
            QVERIFY(config.open(QIODevice::ReadOnly));
            written = config.readAll();
        }
        // QSettings wrote a [General] section. Only what follows that header is passed on to fill.
        QVERIFY(written.startsWith("[General]\n"));
        // sizeof counts the terminating NUL, so 11 - 1 = 10 bytes is the length of "[General]\n".
        QVERIFY(nearbound::fill(installConfig(), room, written.mid(sizeof("[General]\n") - 1)));

        // With 5 bytes of room, the check's offer is still shown and "selfupdate" becomes "0".
        // With 500 bytes of room, the download record's 5000-character text is left out, so "7"
        // stays, yet softver1 and upd are still written.
        if (writer == "check") {
            m_fake.setAnswer(FakeHost::Service, "/update/check.xml", FakeAnswer::xml(answer("1", "2.1.4")));
            g_checkUpdateManually(false);
            QCOMPARE(m_updates.calls, QStringList{offerLine("2.1.4")});
        } else {
            const QByteArray package = packageBytes(1000);
            m_fake.serveFile(FakeHost::Files, "/pkg/setup.bin", package);
            dlManager manager;
            manager.m_sServerVer = "2.1.4";
            manager.m_sSelfUp = QString(5000, QLatin1Char('s'));
            manager.m_nTotalSize = package.size();
            QVERIFY(download(manager, "/pkg/setup.bin", 1));
        }
        diskqueue::drain();
        // An empty answer from whatBroke means the file still reads within its bound.
        QCOMPARE(nearbound::whatBroke(installConfig()), QString());
        QSettings config(installConfig(), QSettings::IniFormat);
        QCOMPARE(config.value("selfupdate").toString(), selfUpdate);
        if (writer == "download") {
            QCOMPARE(config.value("softver1").toString(), QStringLiteral("2.1.4"));
            QCOMPARE(config.value("upd").toString(), QDate::currentDate().toString("yyyyMMdd"));
        }
    }

    void aCanceledDownloadEndsAsFailed()
    {
        const QByteArray package = packageBytes(50000);
        m_fake.serveFile(FakeHost::Files, "/pkg/slow.bin", package);
        // The transfer stops part way, so the case can cancel after some bytes have arrived but
        // before all of them.
        m_fake.setFault(FakeHost::Files, "/pkg/slow.bin", FakeFault::stallAfter(20000));
        dlManager manager;
        manager.m_nTotalSize = package.size();
        bool result = true;
        int reports = 0;
        connect(&manager, &dlManager::FiledownloadFinished, &manager, &dlManager::dlFinished);
        connect(&manager, &dlManager::FiledownloadFinished, this, [&](bool ok) {
            result = ok;
            ++reports;
        });
        manager.StartFiledownload(m_fake.baseUrl(FakeHost::Files) + "/pkg/slow.bin", 1);
        // Waits until bytes have arrived, then checks the download is still incomplete, so the
        // cancel lands mid-transfer.
        KVR_TRY_VERIFY_WITH_TIMEOUT(manager.getDownloadedBytes() > 0, kHangMs);
        QVERIFY(manager.getDownloadedBytes() < package.size());
        manager.cancelDownload();
        // A cancel yields exactly one finish report, and that report says failed.
        KVR_TRY_COMPARE_WITH_TIMEOUT(reports, 1, kHangMs);
        QVERIFY(!result);
        // Like any failure, the cancel reports -1 bytes and leaves no package file.
        QCOMPARE(manager.getDownloadedBytes(), -1);
        QVERIFY(!QFile::exists(dlManager::packagePath()));
    }

private:
    FakeWebService m_fake;
    FakeWebService m_other; // a host the installation does not name
    // m_seam receives the main-window calls, such as the "box:" entries.
    RecordingSeam m_seam;
    UpdateSeam m_updates;
    // Declared after the two seams they point at, so they are constructed after them and destroyed
    // before them.
    ScopedSeam<MainWindowSeam> m_installedSeam{&m_seam};
    ScopedSeam<UpdateDialogSeam> m_installedUpdates{&m_updates};
    QTemporaryDir m_app;
};

// A core application with no GUI; the seams take the place of the dialog and the main window.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
