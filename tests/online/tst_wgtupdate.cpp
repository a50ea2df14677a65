// The update dialog against the fake service: the offer downloads the package and starts the
// installer only when it is whole, and the player's real quit that follows keeps the record and
// reports nothing; every failed or cancelled download ends with the failure text, the record
// removed and the reason reported; an installer left by an earlier run is used only at the
// announced size; the upgrader's lock disables the start; the newest and failure forms; and
// pictures of the three forms at the player's look. No real installer is ever started: the
// launcher is the test's.

#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "ModalDialogs.h"
#include "WindowScreenshots.h"
#include "kvrutil/SimpleCrypt.h"
#include "online/WgtUpdate.h"
#include "platform/RangedDownload.h"
#include "platform/UpdateShared.h"
#include "services/core/Globals.h"
#include "services/downloads/httpDown.h"
#include "shell/kvrTitleBar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <functional>

namespace {

QByteArray packageBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + 5) & 0xff);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the dialog asked of the program.
struct Recorder
{
    QStringList started;
    int quits = 0;
    QStringList reasons; // the "resion" of each report
    QList<QByteArray> reports;
    bool launchWorks = true;

    WgtUpdate::Hooks hooks()
    {
        WgtUpdate::Hooks h;
        h.startInstaller = [this](const QString &path) {
            started << path;
            return launchWorks;
        };
        // The real quit: in the application's loop it closes every window and ends every loop.
        h.quit = [this] {
            ++quits;
            QCoreApplication::quit();
        };
        h.report = [this](const QByteArray &query) {
            reports << query;
            reasons << QUrlQuery(QString::fromLatin1(query)).queryItemValue(QStringLiteral("resion"));
        };
        h.source = [] { return QStringLiteral("demo&src"); };
        return h;
    }
};

template <class T> T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

QString labelText(QWidget *dialog, const char *name)
{
    auto *label = child<QLabel>(dialog, name);
    return label ? label->text() : QStringLiteral("<none>");
}

void shoot(WgtUpdate *dialog, const QString &name)
{
    QApplication::processEvents();
    QVERIFY2(WindowScreenshots::clippedText(dialog).isEmpty(),
             qPrintable(WindowScreenshots::clippedText(dialog)));
    QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(dialog->grab(), 20), name));
}

} // namespace

class TestWgtUpdate : public QObject
{
    Q_OBJECT

private:
    static constexpr int kSize = 300000;
    FakeWebService m_fake;
    FakeWebService m_other; // a host the installation does not name, serving the same package
    QTemporaryDir m_app;
    QTemporaryDir m_data;
    QByteArray m_package = packageBytes(kSize);

    QString packageUrl() const { return m_fake.baseUrl(FakeHost::Files) + QStringLiteral("/pkg/setup.bin"); }
    QString installerFor(const QString &version) const { return g_sDataDir + "/DlApp/" + version + ".exe"; }

    // Runs the offer of `version` (announcing `size`) through the seam inside the application's
    // own loop, as the player runs it, so that the quit after a started installer is the real one;
    // `inside` acts in the modal loop and must end it, unless the quit does.
    void runOffer(Recorder &recorder, const QString &version, int size,
                  std::function<void(WgtUpdate *)> inside)
    {
        QTimer::singleShot(0, this, [&] {
            {
                QWidget parent;
                WgtUpdateSeam seam(&parent, recorder.hooks());
                onShownModal<WgtUpdate>(inside);
                seam.execUpdateOffer(version,
                                     {QStringLiteral("修复了播放列表"), QStringLiteral("更快的搜索")},
                                     packageUrl(), QStringLiteral("1"), size);
            }
            // The dialog ended without the quit.
            QCoreApplication::exit(0);
        });
        QCOMPARE(QApplication::exec(), 0);
    }

    // The update service's answer: an offer of `version` with `log`, its package at `fileUrl`; the
    // installation names the service as where to ask.
    void serveOffer(const QString &version, const QStringList &log, const QString &fileUrl, int size)
    {
        QString xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><kvr><valid>1</valid><selfupdate>0</selfupdate>"
            "<fileurl>" +
            fileUrl.toHtmlEscaped() + "</fileurl><filesize>" + QString::number(size) +
            "</filesize><softver>" + version.toHtmlEscaped() + "</softver><softlog>";
        for (const QString &line : log)
            xml += "<l>" + line.toHtmlEscaped() + "</l>";
        xml += "</softlog></kvr>";
        m_fake.setAnswer(FakeHost::Service, "/update/check.xml", FakeAnswer::xml(xml.toUtf8()));
        QSettings(g_sAppDir + "/config.ini", QSettings::IniFormat)
            .setValue("serverurl",
                      SimpleCrypt().encryptToString(m_fake.baseUrl(FakeHost::Service) + "/update/check.xml"));
    }

    static bool waitForFailure(WgtUpdate *dialog)
    {
        return QTest::qWaitFor(
            [dialog] { return labelText(dialog, "WgtUpdate_labelUpdateInfo") == "下载失败，请重试"; }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(WindowScreenshots::dressApplication());
        QVERIFY(m_fake.start());
        QVERIFY(m_other.start(false));
        m_other.serveFile(FakeHost::Files, "/pkg/setup.bin", m_package);
        useFakeService(m_fake);
        // The packages wait on the fake's file host, which stands for the song-file host.
        httpDown::setSongFileHost(m_fake.baseUrl(FakeHost::Files));
        g_sAppDir = m_app.path();
        g_sDataDir = m_data.path();
        g_sUpdateIni = m_data.filePath("update.ini");
        QSettings(g_sAppDir + "/config.ini", QSettings::IniFormat).setValue("softver", "2.0.3");
    }
    void init()
    {
        m_fake.clearFaults();
        m_fake.clearRequests();
        m_fake.serveFile(FakeHost::Files, "/pkg/setup.bin", m_package);
        QDir(g_sDataDir + "/DlApp").removeRecursively();
        QFile::remove(RangedDownload::packagePath());
        QFile::remove(g_sUpdateIni);
    }
    void cleanup()
    {
        // Every path must leave the lock free for the upgrader.
        QVERIFY(WgtUpdate::takeUpdateLock());
        WgtUpdate::releaseUpdateLock();
    }

    void theOfferDownloadsAndStartsTheWholeInstaller()
    {
        Recorder recorder;
        QString updateIniState;
        runOffer(recorder, "2.1.0", kSize, [&](WgtUpdate *dialog) {
            QCOMPARE(dialog->size(), QSize(447, 302));
            QCOMPARE(labelText(dialog, "WgtUpdate_labelVersion"), " 最新版本号：V2.1.0");
            QCOMPARE(labelText(dialog, "WgtUpdate_labelCurrent"), "  当前版本号：V2.0.3");
            QCOMPARE(child<QTextBrowser>(dialog, "textBrowser_GengXin_Text")->toPlainText(),
                     "最新版本号：V2.1.0\n修复了播放列表\n更快的搜索\n");
            QVERIFY(child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->isEnabled());
            shoot(dialog, "wgtupdate_offer");
            const QPoint centre = dialog->geometry().center();
            child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->click();
            // The smaller download form stays where the offer was centred.
            QCOMPARE(dialog->size(), QSize(447, 235));
            QCOMPARE(dialog->geometry().center(), centre);
            updateIniState = QSettings(g_sUpdateIni, QSettings::IniFormat).value("state").toString();
            QVERIFY(QTest::qWaitFor([&] { return !recorder.started.isEmpty(); }, kHangMs));
            QCOMPARE(child<QProgressBar>(dialog, "WgtUpdate_m_pProgressBar")->value(), kSize);
            // The quit closed the dialog as it closes every window, and that cancelled nothing.
            QVERIFY(dialog->isHidden());
        });
        QCOMPARE(updateIniState, "0");
        QCOMPARE(recorder.started, QStringList{installerFor("2.1.0")});
        QCOMPARE(readFile(installerFor("2.1.0")), m_package);
        QCOMPARE(recorder.quits, 1);
        QCOMPARE(recorder.reports, QList<QByteArray>());
        // The record stays while the installer runs; the upgrader learns of the package.
        QSettings record(g_sUpdateIni, QSettings::IniFormat);
        QCOMPARE(record.value("fromsouce").toString(), "demo&src");
        QCOMPARE(record.value("oldversion").toString(), "2.0.3");
        QCOMPARE(record.value("newversion").toString(), "2.1.0");
        QCOMPARE(QSettings(g_sAppDir + "/config.ini", QSettings::IniFormat).value("softver1").toString(),
                 "2.1.0");
    }

    // The downloader answers -1 for every kind of failure: the dialog must end each one.
    void aFailedDownloadEndsWithTheFailureText_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("announced");
        QTest::newRow("not found") << "404" << kSize;
        QTest::newRow("cut short") << "cut" << kSize;
        // The package arrives whole, but it is not what the service announced: never run it.
        QTest::newRow("smaller than announced") << "" << kSize + 10;
        QTest::newRow("larger than announced") << "" << kSize - 10;
    }
    void aFailedDownloadEndsWithTheFailureText()
    {
        QFETCH(QString, fault);
        QFETCH(int, announced);
        if (fault == "404")
            m_fake.setFault(FakeHost::Files, "/pkg/setup.bin", FakeFault::errorStatus(404));
        else if (fault == "cut")
            m_fake.setFault(FakeHost::Files, "/pkg/setup.bin", FakeFault::cutAfter(kSize / 3));
        Recorder recorder;
        bool updateIniRemoved = false;
        bool lockFree = false;
        runOffer(recorder, "2.1.0", announced, [&](WgtUpdate *dialog) {
            child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->click();
            QVERIFY(waitForFailure(dialog));
            QVERIFY(!dialog->isDownloading());
            QCOMPARE(child<QToolButton>(dialog, "WgtUpdate_ptbCancelUpdate")->text(), "关闭");
            updateIniRemoved = !QFile::exists(g_sUpdateIni);
            lockFree = WgtUpdate::takeUpdateLock();
            WgtUpdate::releaseUpdateLock();
            if (fault == "cut")
                shoot(dialog, "wgtupdate_failed");
            // "关闭" now closes at once.
            child<QToolButton>(dialog, "WgtUpdate_ptbCancelUpdate")->click();
        });
        QVERIFY(updateIniRemoved);
        QVERIFY(lockFree);
        QCOMPARE(recorder.started, QStringList());
        QCOMPARE(recorder.quits, 0);
        QCOMPARE(recorder.reasons, (QStringList{"DownloadError", "UserCancle"}));
        QCOMPARE(recorder.reports.first(),
                 "fromsouce=demo%26src&oldversion=2.0.3&newversion=2.1.0&state=0&nowversion=2.0.3"
                 "&resion=DownloadError&type=update");
        QVERIFY(!QFile::exists(installerFor("2.1.0")));
        QVERIFY(!QFile::exists(RangedDownload::packagePath()));
    }

    // The package is run once it is here, so it comes only from the service's own hosts, as the
    // offer does: an offer that names any other address, or one a service host redirects to
    // another, is a failed download, and nothing is asked of that address.
    void aPackageOffTheServiceIsNotFetched_data()
    {
        QTest::addColumn<QString>("address");
        const QString port = QString::number(m_fake.port(FakeHost::Files));
        QTest::newRow("another host") << "http://localhost:" + port + "/pkg/setup.bin";
        QTest::newRow("the service's host as a user name")
            << "http://127.0.0.1:" + port + "@localhost:" + port + "/pkg/setup.bin";
        QTest::newRow("not the web") << "ftp://127.0.0.1:" + port + "/pkg/setup.bin";
        QTest::newRow("another port of the service's host")
            << m_other.baseUrl(FakeHost::Files) + "/pkg/setup.bin";
        QTest::newRow("redirected by a service host to another host")
            << m_fake.baseUrl(FakeHost::Image) + "/pkg/away.bin";
    }
    void aPackageOffTheServiceIsNotFetched()
    {
        QFETCH(QString, address);
        serveOffer("2.1.0", {"修复了播放列表"}, address, kSize);
        m_fake.setFault(FakeHost::Image, "/pkg/away.bin",
                        FakeFault::redirect((m_other.baseUrl(FakeHost::Files) + "/pkg/setup.bin").toUtf8()));
        m_other.clearRequests();
        Recorder recorder;
        QWidget parent;
        WgtUpdateSeam seam(&parent, recorder.hooks());
        bool failed = false;
        onShownModal<WgtUpdate>([&](WgtUpdate *dialog) {
            child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->click();
            failed = waitForFailure(dialog);
            dialog->done(0);
        });
        g_checkUpdateManually(false);
        QVERIFY(failed);
        QCOMPARE(recorder.started, QStringList());
        QCOMPARE(recorder.quits, 0);
        QCOMPARE(recorder.reasons, QStringList{"DownloadError"});
        QCOMPARE(m_fake.requests(FakeHost::Files).size(), 0);
        QCOMPARE(m_other.requestCount(), 0);
        QVERIFY(!QFile::exists(installerFor("2.1.0")));
    }

    // An offer's texts are the service's: the dialog shows them as plain text, and no more of
    // them than it has room for (a version of a megabyte held the window for a minute).
    void theOffersTextsAreShownPlainAndCut()
    {
        const QString version = "9.0 <b>big</b> " + QString(50000, QLatin1Char('x'));
        QStringList log{"<i>first</i>"};
        for (int i = 0; i < 2000; ++i)
            log << QString(200, QLatin1Char('n'));
        serveOffer(version, log, packageUrl(), kSize);
        Recorder recorder;
        QWidget parent;
        WgtUpdateSeam seam(&parent, recorder.hooks());
        bool seen = false;
        onShownModal<WgtUpdate>([&](WgtUpdate *dialog) {
            seen = true;
            for (const char *name : {"WgtUpdate_labelVersion", "WgtUpdate_labelCurrent"})
                QCOMPARE(child<QLabel>(dialog, name)->textFormat(), Qt::PlainText);
            const QString shown = labelText(dialog, "WgtUpdate_labelVersion");
            QVERIFY(shown.startsWith(" 最新版本号：V9.0 <b>big</b> xxx"));
            QVERIFY2(shown.size() <= 100, qPrintable(QString::number(shown.size())));
            const QString text = child<QTextBrowser>(dialog, "textBrowser_GengXin_Text")->toPlainText();
            QVERIFY(text.startsWith("最新版本号：V9.0 <b>big</b> xxx"));
            QVERIFY(text.contains("\n<i>first</i>\nnnn"));
            QVERIFY2(text.size() <= 5000, qPrintable(QString::number(text.size())));
            dialog->done(0);
        });
        g_checkUpdateManually(false);
        QVERIFY(seen);
    }

    void cancellingADownloadReportsBothAndCloses_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("title bar") << false;
        QTest::newRow("escape") << true;
    }
    void cancellingADownloadReportsBothAndCloses()
    {
        QFETCH(bool, escape);
        m_fake.setFault(FakeHost::Files, "/pkg/setup.bin", FakeFault::stallAfter(kSize / 2));
        Recorder recorder;
        QElapsedTimer clock;
        runOffer(recorder, "2.1.0", kSize, [&](WgtUpdate *dialog) {
            child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->click();
            auto *bar = child<QProgressBar>(dialog, "WgtUpdate_m_pProgressBar");
            QVERIFY(QTest::qWaitFor([bar] { return bar->value() > 0; }, kHangMs));
            QCOMPARE(dialog->size(), QSize(447, 235));
            QVERIFY(!child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->isVisible());
            if (!escape)
                shoot(dialog, "wgtupdate_downloading");
            clock.start();
            // The title bar's close and Escape go the same way as "取消升级".
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->findChild<kvrTitleBar *>()->m_pBtnClose->click();
        });
        // The close does not wait for the stalled transfer, which would never end by itself; the
        // bound only catches a close that waits for something slow.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        m_fake.releaseStalls();
        QCOMPARE(recorder.reasons, (QStringList{"UserCancle", "DownloadError"}));
        QCOMPARE(recorder.started, QStringList());
        QVERIFY(!QFile::exists(g_sUpdateIni));
    }

    void anEarlierInstallerIsUsedOnlyWhenWhole_data()
    {
        QTest::addColumn<int>("earlierSize");
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("whole") << kSize << false;
        QTest::newRow("truncated") << kSize / 2 << true;
        QTest::newRow("empty") << 0 << true;
    }
    void anEarlierInstallerIsUsedOnlyWhenWhole()
    {
        QFETCH(int, earlierSize);
        QFETCH(bool, downloaded);
        QDir().mkpath(g_sDataDir + "/DlApp");
        {
            QFile earlier(installerFor("2.1.0"));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write(QByteArray(earlierSize, 'e'));
        }
        Recorder recorder;
        runOffer(recorder, "2.1.0", kSize, [&](WgtUpdate *dialog) {
            child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->click();
            QVERIFY(QTest::qWaitFor([&] { return !recorder.started.isEmpty(); }, kHangMs));
        });
        QCOMPARE(recorder.started, QStringList{installerFor("2.1.0")});
        QCOMPARE(recorder.quits, 1);
        QCOMPARE(recorder.reasons, QStringList());
        QVERIFY(QFile::exists(g_sUpdateIni));
        QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/pkg/setup.bin").isEmpty(), !downloaded);
        QCOMPARE(readFile(installerFor("2.1.0")), downloaded ? m_package : QByteArray(kSize, 'e'));
    }

    // An installer that does not start leaves the player running and the user told.
    void anInstallerThatDoesNotStartIsAFailure()
    {
        Recorder recorder;
        recorder.launchWorks = false;
        runOffer(recorder, "2.1.0", kSize, [&](WgtUpdate *dialog) {
            child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->click();
            QVERIFY(waitForFailure(dialog));
            dialog->done(0);
        });
        QCOMPARE(recorder.started.size(), 1);
        QCOMPARE(recorder.quits, 0);
        QCOMPARE(recorder.reasons, QStringList{"DownloadError"});
    }

    void theUpgradersLockDisablesTheStart()
    {
        // The upgrader's lock is the same file, held here by another lock object as by another
        // process.
        QLockFile upgrader(kvrupdate::lockFilePath(QString::fromUtf16(kvrupdate::kUpdateMutexName)));
        QVERIFY(upgrader.tryLock(0));
        {
            WgtUpdate dialog(nullptr, false, "2.1.0", {});
            QVERIFY(!child<QToolButton>(&dialog, "WgtUpdate_ptbUpdate")->isEnabled());
        }
        upgrader.unlock();
        WgtUpdate dialog(nullptr, false, "2.1.0", {});
        QVERIFY(child<QToolButton>(&dialog, "WgtUpdate_ptbUpdate")->isEnabled());
    }

    void theVersionCannotLeaveTheInstallerFolder_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "2.1.0"
                               << "2.1.0.exe";
        // Leading dots would hide the installer: the common file-name rule turns them to "_".
        QTest::newRow("climbs up") << "../../bin/sh"
                                   << "___.._bin_sh.exe";
        QTest::newRow("absolute") << "/etc/x"
                                  << "_etc_x.exe";
        QTest::newRow("backslashes and spaces") << "V2 \\x"
                                                << "V2__x.exe";
    }
    void theVersionCannotLeaveTheInstallerFolder()
    {
        QFETCH(QString, version);
        QFETCH(QString, fileName);
        WgtUpdate dialog(nullptr, false, version, {});
        QCOMPARE(dialog.installerPath(), g_sDataDir + "/DlApp/" + fileName);
    }

    // A version of any length names an installer the file system can make: its start and a hash
    // of the whole, so two long versions that share their start still differ.
    void aLongVersionNamesAnInstallerThatCanBeMade()
    {
        const QString longVersion = "2.1." + QString(600 * 1024, u'9');
        const QString otherVersion = longVersion + "8";
        WgtUpdate dialog(nullptr, false, longVersion, {});
        WgtUpdate other(nullptr, false, otherVersion, {});
        const QString name = QFileInfo(dialog.installerPath()).fileName();
        QVERIFY(name.toUtf8().size() <= 255);
        QVERIFY(name.startsWith("2.1.99"));
        QVERIFY(name.endsWith(".exe"));
        QCOMPARE(QFileInfo(dialog.installerPath()).absolutePath(), g_sDataDir + "/DlApp");
        QVERIFY(dialog.installerPath() != other.installerPath());
        QFile installer(dialog.installerPath());
        QVERIFY2(installer.open(QIODevice::WriteOnly), qPrintable(installer.errorString()));
        installer.close();
        QVERIFY(installer.remove());
    }

    void theNewestAndFailureForms()
    {
        Recorder recorder;
        QWidget parent;
        WgtUpdateSeam seam(&parent, recorder.hooks());
        QFile(g_sUpdateIni).open(QIODevice::WriteOnly);

        // Leaving the newest form by its title bar counts as cancelling.
        onShownModal<WgtUpdate>([&](WgtUpdate *dialog) {
            QCOMPARE(dialog->size(), QSize(442, 271));
            QCOMPARE(labelText(dialog, "WgtUpdate_labelNewest"), "已经是最新版本，无需升级。");
            QCOMPARE(labelText(dialog, "WgtUpdate_label11"), "   当前版本号：Ver2.0.3");
            QVERIFY(!child<QToolButton>(dialog, "WgtUpdate_ptbUpdate")->isVisible());
            shoot(dialog, "wgtupdate_newest");
            dialog->findChild<kvrTitleBar *>()->m_pBtnClose->click();
        });
        seam.execNoUpdate();
        QCOMPARE(recorder.reasons, QStringList{"UserCancle"});
        QVERIFY(!QFile::exists(g_sUpdateIni));
        QPointer<WgtUpdate> first = seam.kept();
        QVERIFY(first);
        QVERIFY(first->isHidden());

        // The next answer replaces the kept dialog; "关闭" closes without a report.
        onShownModal<WgtUpdate>(
            [](WgtUpdate *dialog) { child<QToolButton>(dialog, "WgtUpdate_ptbClose")->click(); });
        seam.execNoUpdate();
        QVERIFY(!first);
        QVERIFY(seam.kept());
        QCOMPARE(recorder.reasons.size(), 1);

        const QString page = m_fake.baseUrl(FakeHost::Site) + "/down/pc/";
        QPointer<WgtUpdate> failure;
        onShownModal<WgtUpdate>([&](WgtUpdate *dialog) {
            failure = dialog;
            QCOMPARE(dialog->findChild<kvrTitleBar *>()->m_pLabelTitle->text(), "升级检测失败");
            QCOMPARE(labelText(dialog, "WgtUpdate_label11_offline"), "检测失败请到官网下载最新版");
            auto *link = child<QToolButton>(dialog, "WgtUpdate_tbDownloadPage");
            QVERIFY(link && link->isVisible());
            QCOMPARE(link->text(), page);
            shoot(dialog, "wgtupdate_checkfailed");
            child<QToolButton>(dialog, "WgtUpdate_ptbClose")->click();
        });
        QPointer<WgtUpdate> kept = seam.kept();
        seam.execCheckFailed(page);
        QVERIFY(!failure);                  // built for the occasion and gone
        QCOMPARE(seam.kept(), kept.data()); // the kept dialog is not replaced by the failure form
    }

    // A second answer while the first's dialog is still up (a check the timer started meanwhile):
    // the first is ended as if cancelled and stays whole under the second, which shows; it goes
    // only once its own loop has returned.
    void aSecondAnswerWhileTheFirstIsUpEndsTheFirst()
    {
        Recorder recorder;
        QWidget parent;
        WgtUpdateSeam seam(&parent, recorder.hooks());
        QStringList order;
        QPointer<WgtUpdate> first;
        onShownModal<WgtUpdate>([&](WgtUpdate *dialog) {
            first = dialog;
            connect(dialog, &QObject::destroyed, [&order] { order << QStringLiteral("first gone"); });
            onShownModal<WgtUpdate>([&](WgtUpdate *second) {
                QVERIFY(second != first);
                QVERIFY(first && first->isHidden());
                order << QStringLiteral("second shown");
                child<QToolButton>(second, "WgtUpdate_ptbClose")->click();
            });
            seam.execNoUpdate();
            order << QStringLiteral("second returned");
        });
        seam.execNoUpdate();
        order << QStringLiteral("first returned");
        QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("first gone")), kHangMs);
        QCOMPARE(order, (QStringList{"second shown", "second returned", "first returned", "first gone"}));
        QVERIFY(seam.kept() && seam.kept() != first);
    }
};

QTEST_MAIN(TestWgtUpdate)
#include "tst_wgtupdate.moc"
