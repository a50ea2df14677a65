// The update page of the settings dialog: the installed version it shows, the install mode it
// reads and writes ("AnZhuang", written only on a click), and its "检测新版本" against the fake
// service through the real update dialogs: a newer version downloaded and started through the
// test's launcher, the newest version, and a failed check. Pictures of the page at the player's
// look.

#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "ModalDialogs.h"
#include "WindowScreenshots.h"
#include "kvrutil/SimpleCrypt.h"
#include "online/WgtUpdate.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/downloads/httpDown.h"
#include "settings/UpdatePage.h"
#include "shell/kvrTitleBar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

QString userIni()
{
    return g_sDataDir + QStringLiteral("/configu.ini");
}

QString installIni()
{
    return g_sAppDir + QStringLiteral("/config.ini");
}

QRadioButton *radio(UpdatePage &page, const QString &text)
{
    for (QRadioButton *button : page.findChildren<QRadioButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QByteArray packageBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) & 0xff);
    return bytes;
}

} // namespace

class TestUpdatePage : public QObject
{
    Q_OBJECT

private:
    FakeWebService m_fake;
    QTemporaryDir m_app;
    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        QVERIFY(WindowScreenshots::dressApplication());
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        // The packages wait on the fake's file host, which stands for the song-file host.
        httpDown::setSongFileHost(m_fake.baseUrl(FakeHost::Files));
        g_sAppDir = m_app.path();
        g_sDataDir = m_data.path();
        g_sUpdateIni = m_data.filePath("update.ini");
        // Shorter than the 30 s a user waits, for a run that fails; a passing check never nears it.
        g_setUpdateCheckTimeout(20000);
    }
    void init()
    {
        QFile::remove(userIni());
        QFile::remove(installIni());
        m_fake.clearFaults();
        m_fake.clearRequests();
    }

    void theVersionLabelShowsTheInstalledVersion_data()
    {
        QTest::addColumn<QString>("softver");
        QTest::addColumn<QString>("shown");
        QTest::newRow("set") << "2.4.1"
                             << "当前版本号:V2.4.1";
        QTest::newRow("no key") << QString() << "当前版本号:V1.0";
    }
    void theVersionLabelShowsTheInstalledVersion()
    {
        QFETCH(QString, softver);
        QFETCH(QString, shown);
        if (!softver.isNull())
            QSettings(installIni(), QSettings::IniFormat).setValue("softver", softver);
        UpdatePage page;
        QCOMPARE(page.findChild<QLabel *>("WgtAbout_pLabel129")->text(), shown);
    }

    // "0" installs by itself, "1" tells; anything else reads as the automatic install.
    void theInstallModeIsReadAndWrittenOnlyOnAClick_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("notifySelected");
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("other") << "2" << false;
    }
    void theInstallModeIsReadAndWrittenOnlyOnAClick()
    {
        QFETCH(QString, stored);
        QFETCH(bool, notifySelected);
        if (!stored.isNull())
            MyIni(nullptr, userIni()).setValue("AnZhuang", stored);
        UpdatePage page;
        QRadioButton *automatic = radio(page, "自动安装最新版");
        QRadioButton *notify = radio(page, "有新版本提示我");
        QVERIFY(automatic && notify);
        QCOMPARE(notify->isChecked(), notifySelected);
        QCOMPARE(automatic->isChecked(), !notifySelected);
        // Opening the page writes nothing.
        QCOMPARE(MyIni(nullptr, userIni()).value("AnZhuang"), stored.isNull() ? QString() : stored);

        notify->click();
        QCOMPARE(MyIni(nullptr, userIni()).value("AnZhuang"), "1");
        automatic->click();
        QCOMPARE(MyIni(nullptr, userIni()).value("AnZhuang"), "0");
        // A new page reads back what the last click wrote.
        notify->click();
        UpdatePage reopened;
        QVERIFY(radio(reopened, "有新版本提示我")->isChecked());
    }

    // "检测新版本" against the service, through the real dialogs; the launcher is the test's.
    void theCheckButtonShowsEachOutcome_data()
    {
        QTest::addColumn<QString>("offered"); // empty: the service fails
        QTest::addColumn<QString>("form");
        QTest::newRow("newer") << "2.5.0"
                               << "offer";
        QTest::newRow("same") << "2.4.1"
                              << "newest";
        QTest::newRow("older") << "2.3.9"
                               << "newest";
        QTest::newRow("failure") << QString() << "failed";
    }
    void theCheckButtonShowsEachOutcome()
    {
        QFETCH(QString, offered);
        QFETCH(QString, form);
        const int size = 250000;
        const QByteArray package = packageBytes(size);
        {
            QSettings config(installIni(), QSettings::IniFormat);
            config.setValue("softver", "2.4.1");
            config.setValue("serverurl", SimpleCrypt().encryptToString(m_fake.baseUrl(FakeHost::Service) +
                                                                       "/update/check.xml"));
        }
        if (offered.isEmpty()) {
            m_fake.setFault(FakeHost::Service, "/update/check.xml", FakeFault::errorStatus(500));
        } else {
            const QString xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><kvr><valid>1</valid>"
                                "<selfupdate>0</selfupdate><fileurl>" +
                                m_fake.baseUrl(FakeHost::Files) + "/pkg/full.bin</fileurl><filesize>" +
                                QString::number(size) + "</filesize><softver>" + offered +
                                "</softver><softlog><l>新的均衡器</l></softlog></kvr>";
            m_fake.setAnswer(FakeHost::Service, "/update/check.xml", FakeAnswer::xml(xml.toUtf8()));
            m_fake.serveFile(FakeHost::Files, "/pkg/full.bin", package);
        }

        QStringList started;
        int quits = 0;
        WgtUpdate::Hooks hooks;
        hooks.startInstaller = [&started](const QString &path) {
            started << path;
            return true;
        };
        hooks.quit = [&quits] { ++quits; };
        hooks.report = [](const QByteArray &) {};
        QWidget window;
        WgtUpdateSeam seam(&window, hooks);

        QString seen;
        onShownModal<WgtUpdate>([&](WgtUpdate *dialog) {
            const QString title = dialog->findChild<kvrTitleBar *>()->m_pLabelTitle->text();
            auto *start = dialog->findChild<QToolButton *>("WgtUpdate_ptbUpdate");
            if (title == "升级检测失败") {
                seen = "failed";
            } else if (start->isVisible()) {
                seen = "offer";
                start->click();
                QVERIFY(QTest::qWaitFor([&] { return !started.isEmpty(); }, kHangMs));
            } else {
                seen = "newest";
            }
            dialog->done(0);
        });
        UpdatePage page;
        page.findChild<QPushButton *>("UpdatePage_ppb")->click();

        QCOMPARE(seen, form);
        QCOMPARE(m_fake.requestsTo(FakeHost::Service, "/update/check.xml").size(), 1);
        if (form == "offer") {
            const QString installer = g_sDataDir + "/DlApp/" + offered + ".exe";
            QCOMPARE(started, QStringList{installer});
            QCOMPARE(quits, 1);
            QFile file(installer);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), package);
            QVERIFY(m_fake.requestsTo(FakeHost::Files, "/pkg/full.bin").size() >= 1);
        } else {
            QCOMPARE(started, QStringList());
            QCOMPARE(m_fake.requestsTo(FakeHost::Files, "/pkg/full.bin").size(), 0);
        }
        // The page asks nothing of the mode: the check leaves "AnZhuang" alone.
        QCOMPARE(MyIni(nullptr, userIni()).value("AnZhuang"), QString());
    }

    void picture()
    {
        QSettings(installIni(), QSettings::IniFormat).setValue("softver", "2.4.1");
        MyIni(nullptr, userIni()).setValue("AnZhuang", "1");
        // The page as the settings dialog stacks it, whose frame its style rules name.
        QStackedWidget frame;
        frame.setObjectName("configdlgRightWgt");
        auto *page = new UpdatePage;
        frame.addWidget(page);
        frame.resize(520, 430);
        QVERIFY(WindowScreenshots::settle(&frame));
        frame.resize(520, 430);
        QApplication::processEvents();
        QVERIFY2(WindowScreenshots::clippedText(&frame).isEmpty(),
                 qPrintable(WindowScreenshots::clippedText(&frame)));
        QVERIFY(WindowScreenshots::save(frame.grab().toImage(), "updatepage"));
    }
};

QTEST_MAIN(TestUpdatePage)
#include "tst_updatepage.moc"
