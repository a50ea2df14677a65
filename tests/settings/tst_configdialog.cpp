// The settings dialog and its general, lyric, download and network pages: what each control writes
// and what the next opening (or the next start's folder manager) reads back, the session autostart
// entry and the file associations in the test's own XDG folders, failed writes taking the tick
// back, folder choices waiting for "全部保存" (and "关闭" committing nothing), the lyric preview's
// colours, and pictures of the dialog on each page.
//
// Built twice. With KVR_CONFIG_MAINWINDOW it is the suite of the dialog inside the real main
// window instead: the menu, the download page and the desktop lyrics open it on their pages, each
// opening replaces the last dialog, and saved folders reach the download page, the cache and the
// desktop lyrics without a restart.

#ifdef KVR_CONFIG_MAINWINDOW
#include "HangBound.h"
#include "KvrTry.h"
#include "MainWindowHarness.h"
#include "WindowManager.h"
#include "playlists/downloadWgt.h"

#include <QAction>
#endif
#include "MessageBoxWatcher.h"
#include "WindowScreenshots.h"
#include "lyrics/LrcDownload.h"
#include "lyrics/desktopLrc.h"
#include "online/AccountSettings.h"
#include "online/autoLoginDlg.h"
#include "platform/Autostart.h"
#include "services/core/Globals.h"
#include "services/core/NearBoundSettings.h"
#include "services/folders/CDManager.h"
#include "settings/BasicPage.h"
#include "settings/CacheConfigPage.h"
#include "settings/ConfigDialog.h"
#include "settings/DownConfigPage.h"
#include "settings/LrcConfigPage.h"
#include "settings/UpdatePage.h"
#include "settings/labelLRCPreview.h"
#include "shell/ShellGlobals.h"
#include "shell/SliderClick.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Path of the settings file that the pages and the folder manager read and write. It follows
// g_sDataDir, which initTestCase points into the test's temporary folder, so the file never
// touches a real profile.
[[maybe_unused]] QString userIni()
{
    return g_sDataDir + QStringLiteral("/configu.ini");
}

// Opens a fresh QSettings on each call, so the value read is whatever the file holds at that
// moment, including writes that the code under test made through its own objects.
[[maybe_unused]] QVariant iniValue(const QString &key)
{
    return QSettings(userIni(), QSettings::IniFormat).value(key);
}

// The temporary QSettings writes the key back to the file when it is destroyed at the end of the
// statement. A page or manager built right after this call therefore reads the new value.
[[maybe_unused]] void setIniValue(const QString &key, const QVariant &value)
{
    QSettings(userIni(), QSettings::IniFormat).setValue(key, value);
}

// Under GenericConfigLocation, which in this run is the test's own XDG config folder. init deletes
// this file before each test, so each association test starts from the list it writes itself.
[[maybe_unused]] QString mimeAppsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mimeapps.list");
}

// MatchExtension makes the database judge by the name alone, so no file needs to exist. For "mp3"
// it looks up "a.mp3" and returns the type name the local MIME database gives that extension. The
// association tests build their list from these names rather than hard-coded ones.
[[maybe_unused]] QString mimeOf(const char *ext)
{
    return QMimeDatabase()
        .mimeTypeForFile(QStringLiteral("a.") + QLatin1String(ext), QMimeDatabase::MatchExtension)
        .name();
}

// Creates any missing parent folders first, so a file can be placed where no folder existed yet.
// Truncate replaces any earlier content, so the file holds exactly the given bytes.
[[maybe_unused]] void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Fetches a dialog page by its stack index. It returns null when the widget at that index is not a
// T or the index is out of range.
template <class T> T *pageOf(ConfigDialog &dialog, int index)
{
    return qobject_cast<T *>(dialog.pageStack()->widget(index));
}

// Each folder page has one button with this object name, and clicking it runs the folder picker.
// It returns null for a page without such a button, for example the general page.
QPushButton *changeButton(QWidget *page)
{
    return page->findChild<QPushButton *>(QStringLiteral("pushbtn5word"));
}

[[maybe_unused]] QComboBox *comboAt(LrcConfigPage *page, int index)
{
    // Font, size and scheme, in the row's order.
    const QList<QComboBox *> combos = page->findChildren<QComboBox *>();
    // value() gives null rather than failing for an index past the end. The index therefore has to
    // match the order in which findChildren returns the three combos.
    return combos.value(index);
}

// Answers the next modal dialog of type T that shows with `answer`, from a timer, so a slot that
// runs it modally can be driven from the test.
template <class T> void answerDialog(std::function<void(T *)> answer)
{
    // The timer is heap-allocated and outlives this call, because the modal dialog opens only
    // after the caller goes on to click the control that runs it.
    auto *poll = new QTimer;
    poll->setInterval(10);
    // Every 10 ms it scans the top-level windows for a visible T. The first one found is answered
    // and the poll stops, so exactly one dialog gets the answer.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<T *>(top); dialog && dialog->isVisible()) {
                // deleteLater runs before the answer because answering may close the dialog and
                // leave its modal loop. The timer is then removed once control returns to an event
                // loop, and it cannot fire twice.
                poll->deleteLater();
                answer(dialog);
                return;
            }
        }
    });
    poll->start();
    // This is a safety stop. If no such dialog shows within ten seconds, the poll deletes itself.
    // If the poll was already deleted after answering, the single shot is dropped with its context
    // object.
    QTimer::singleShot(10000, poll, &QObject::deleteLater);
}

} // namespace

#ifdef KVR_CONFIG_MAINWINDOW

// In this build the real main window comes from the harness, and the dialog runs modally. Checks
// on the open dialog therefore run from a timer inside whileOpen, while the checks on the engine
// run after the modal call returns.
class TestConfigDialog : public QObject
{
    Q_OBJECT

private:
    // Owns the prepared environment and the main window that initTestCase builds. The access()
    // accessors reach the window's dialog and menu action.
    MainWindowHarness m_h;
    // Answers for the folder picker, consumed one per call in the order the change buttons are
    // clicked. An empty list makes the picker return an empty string, which the pages treat as a
    // cancelled choice.
    QStringList m_answers;

    // Runs `open` (which runs the dialog modally) and, once the dialog shows, hands it to `inside`
    // and closes it if `inside` did not.
    void whileOpen(const std::function<void()> &open, const std::function<void(ConfigDialog *)> &inside)
    {
        // seen makes the body run once per opening, even though the poll keeps firing until the
        // modal call returns.
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            // The dialog is looked up through the window each time. Each opening may create a new
            // one, so no pointer is kept between polls.
            ConfigDialog *dialog = m_h.access().configDialog();
            if (seen || !dialog || !dialog->isVisible())
                return;
            seen = true;
            inside(dialog);
            // Closing ends the modal loop that open() is blocked in. Without it open() would not
            // return, unless the body closed the dialog itself, for example with "全部保存".
            if (dialog->isVisible())
                dialog->close();
        });
        poll.start();
        // A fallback for a body that stalls: after 20 seconds it closes whatever dialog is open,
        // so open() returns and the missing check fails instead of the run hanging. Its context is
        // the local poll, so it is cancelled when whileOpen returns.
        QTimer::singleShot(20000, &poll, [&] {
            if (m_h.access().configDialog())
                m_h.access().configDialog()->close();
        });
        open();
        QVERIFY2(seen, "the settings dialog did not open");
    }

private slots:
    // The harness must prepare and build the window before the globals exist. The three checks
    // that follow prove the window created the folder manager, the download page and the desktop
    // lyrics that the tests drive.
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        QVERIFY(m_h.makeWindow());
        QVERIFY(CD_MANAGER);
        QVERIFY(g_pDownloadWgt);
        QVERIFY(g_pDesktopLrc);
        // Replaces the native folder dialog with a function that returns queued answers. A modal
        // file dialog would otherwise block the dialog's own modal loop.
        ConfigDialog::folderPicker() = [this](QWidget *, const QString &, const QString &) {
            return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        };
    }

    // freeMem runs before the window is destroyed, and reset destroys the window while the
    // application still exists.
    void cleanupTestCase()
    {
        if (m_h.window)
            m_h.window->freeMem();
        m_h.window.reset();
    }

    // Every entry opens its page, and every opening is a new dialog.
    void entriesOpenTheirPages()
    {
        // Each entry pairs the page it must open on with one way of opening the dialog: the menu
        // action, the desktop lyrics, the download page, and the window's own method. The menu
        // route and the last route expect page 0.
        const QList<std::pair<int, std::function<void()>>> entries = {
            {0, [this] { m_h.access().configAction()->trigger(); }},
            {1, [] { g_pDesktopLrc->openLrcConfig(); }},
            {2, [] { g_pDownloadWgt->showDownDirSet(); }},
            {0, [this] { m_h.window->showConfig(); }}};
        // A QPointer, so it turns null once the dialog it points at is deleted. That is how the
        // end of the test sees a replaced dialog go.
        QPointer<ConfigDialog> previous;
        for (const auto &[page, open] : entries) {
            whileOpen(open, [&, page = page](ConfigDialog *dialog) {
                QCOMPARE(dialog->parentWidget(), static_cast<QWidget *>(m_h.window.get()));
                // Compared with the previous opening's dialog, which proves each opening built a
                // new one rather than showing the old one again.
                QVERIFY(dialog != previous.data());
                QCOMPARE(dialog->pageList()->currentRow(), page);
                QCOMPARE(dialog->pageStack()->currentIndex(), page);
                // Centred on the main window.
                QVERIFY((dialog->geometry().center() - m_h.window->geometry().center()).manhattanLength() <=
                        2);
                // A second request while it is open turns the page of the same dialog.
                m_h.window->showTheConfig(3);
                // The pointer is still this dialog after a second request, so an open dialog is
                // reused and not replaced.
                QCOMPARE(m_h.access().configDialog().data(), dialog);
                QCOMPARE(dialog->pageStack()->currentIndex(), 3);
                previous = dialog;
            });
        }
        // A closed dialog stays until the next opening replaces it.
        QVERIFY(previous);
        // Opening once more with an empty body deletes the last dialog, which the QPointer then
        // reports as null.
        whileOpen([this] { m_h.window->showConfig(); }, [](ConfigDialog *) {});
        QVERIFY(!previous);
    }

    void savedFoldersReachTheEngine()
    {
        // Three new folders under the harness's temporary folder. They are created first so that
        // the folders chosen really exist on disk.
        const QString newCache = m_h.dir.filePath(QStringLiteral("cache2"));
        const QString newDown = m_h.dir.filePath(QStringLiteral("down2"));
        const QString newLrc = m_h.dir.filePath(QStringLiteral("lrc2"));
        for (const QString &folder : {newCache, newDown, newLrc})
            QVERIFY(QDir().mkpath(folder));
        whileOpen([] { g_pDownloadWgt->showDownDirSet(); },
                  [&](ConfigDialog *dialog) {
                      // The answers are in the order of the clicks below: page 2 (downloads) takes
                      // the first, page 3 (network, which holds the cache folder) the second, and
                      // page 1 (lyrics) the third.
                      m_answers = {newDown, newCache, newLrc};
                      for (int page : {2, 3, 1})
                          changeButton(dialog->pageStack()->widget(page))->click();
                      dialog->findChild<QPushButton *>(QStringLiteral("ConfigDialog_pbOK"))->click();
                  });
        // The download folder is kept with a trailing slash, while the cache and lyric folders are
        // kept without one, in the engine and in the file alike.
        QCOMPARE(g_pDownloadWgt->downDir(), newDown + u'/');
        QCOMPARE(CD_MANAGER->getCacheDir(), newCache);
        QCOMPARE(g_pDesktopLrc->lrcDownload()->lrcDir(), newLrc);
        // Read back straight from the file, which shows the save reached disk and not only the
        // objects in memory.
        const QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("cachedir")).toString(), newCache);
        QCOMPARE(ini.value(QStringLiteral("downdir")).toString(), newDown + u'/');
        QCOMPARE(ini.value(QStringLiteral("lrcdir")).toString(), newLrc);
    }

    // Under a window manager that frames the dialog (openbox), the combo lists of the lyric and
    // download pages open at their combos, at every opening: the program's idea of where the
    // dialog stands is where it stands. Opened several times, as the window manager framed it
    // under the program's feet only now and then. Last: the manager stays for the rest of the run.
    void comboListsOpenAtTheirCombosUnderAWindowManager()
    {
        // The window manager is started here and left running after this test. That is why this
        // test comes last among the slots.
        WindowManager manager;
        QVERIFY2(manager.start(), qPrintable(manager.error()));
        // stackIndex is non-negative only once the manager has taken the window into its stack, so
        // the main window must be managed before the rounds begin.
        QTRY_VERIFY_WITH_TIMEOUT(manager.stackIndex(m_h.window->winId()) >= 0, kHangMs);
        // Eight rounds, because the wrong placement showed only on some openings. One opening
        // would not catch it reliably.
        for (int round = 0; round < 8; ++round) {
            whileOpen(
                [this] { m_h.window->showTheConfig(1); },
                [&](ConfigDialog *dialog) {
                    QVERIFY(QTest::qWaitForWindowExposed(dialog, kHangMs));
                    // The dialog is managed before its frame is moved, so the server position is
                    // compared only after this.
                    QTRY_VERIFY_WITH_TIMEOUT(manager.stackIndex(dialog->winId()) >= 0, kHangMs);
                    // Managed before its frame is moved into place: the place settles after.
                    KVR_TRY_COMPARE(WindowManager::serverPosition(dialog), dialog->mapToGlobal(QPoint(0, 0)));
                    QVERIFY(
                        (dialog->geometry().center() - m_h.window->geometry().center()).manhattanLength() <=
                        2);
                    // The lyric and download pages are the ones checked. At least one combo must
                    // be found on each.
                    for (int page : {1, 2}) {
                        dialog->setCurrentPage(page);
                        const QList<QComboBox *> combos =
                            dialog->pageStack()->widget(page)->findChildren<QComboBox *>();
                        QVERIFY(!combos.isEmpty());
                        for (QComboBox *combo : combos) {
                            combo->showPopup();
                            QWidget *list = combo->view()->window();
                            QVERIFY(QTest::qWaitForWindowExposed(list, kHangMs));
                            // The combo's rectangle is computed from the server's position of the
                            // dialog plus the combo's offset inside it, so a wrong idea of the
                            // dialog's place would show as a miss.
                            const QRect comboOnServer(WindowManager::serverPosition(dialog) +
                                                          combo->mapTo(dialog, QPoint(0, 0)),
                                                      combo->size());
                            const QRect listOnServer(WindowManager::serverPosition(list), list->size());
                            // The list counts as at its combo if it overlaps the combo grown by 2
                            // pixels above and below, which also allows a list that opens flush
                            // below or above the combo.
                            QVERIFY2(
                                listOnServer.intersects(comboOnServer.adjusted(0, -2, 0, 2)),
                                qPrintable(QStringLiteral("round %1: a list at %2,%3 for a combo at %4,%5")
                                               .arg(round)
                                               .arg(listOnServer.x())
                                               .arg(listOnServer.y())
                                               .arg(comboOnServer.x())
                                               .arg(comboOnServer.y())));
                            // Each popup is closed before the next opens, so only one list window
                            // exists at a time.
                            combo->hidePopup();
                        }
                    }
                });
        }
    }
};

#else

// In the standalone build each page and the dialog are created on their own, with a folder manager
// and desktop lyrics that the test owns. Folder choices go through a recording picker.
class TestConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void autostartExec_data();
    void autostartExec();
    void autostartEntryRead_data();
    void autostartEntryRead();

    void openingPage_data();
    void openingPage();
    void generalReadBack_data();
    void generalReadBack();
    void generalWritesAndNextOpening();
    void autostartBoxes();
    void autostartWriteFailures();
    void associations();
    void associationWriteFailure();
    void autoLogin();

    void downloadPage();
    void downloadCount_data();
    void downloadCount();
    void networkPage();
    void clicksAtTheBoundKeepTheFileReadable();

    void folderChoice_data();
    void folderChoice();
    void pickerStartFolder_data();
    void pickerStartFolder();
    void commitFolders_data();
    void commitFolders();
    void closeCommitsNothing();

    void lyricOffsetOnOpening();
    void lyricSchemes();
    void lyricStyleSavedAndRestarted();
    void previewColours();
    void previewShowsTheWholeSample();
    void shippedSchemes_data();
    void shippedSchemes();

    void screenshots();

private:
    // Rebuilds the folder manager from the settings file, as a fresh start would.
    void restartManager();

    // Holds the data folder, and with it the settings file, for the whole run.
    QTemporaryDir m_dir;
    // Owns the desktop lyrics that g_pDesktopLrc points at. cleanupTestCase clears the global
    // before this is reset.
    std::unique_ptr<desktopLrc> m_lrc;
    // Picker answers, taken one per call from the front. When the list is empty the picker returns
    // an empty string, which counts as a cancel.
    QStringList m_pickerAnswers;
    // Counts picker calls since init, so a test can prove that one click opened the picker exactly
    // once.
    int m_pickerCalls = 0;
    // Caption and start folder of the most recent picker call, kept for the caption and
    // start-folder checks.
    QString m_pickerCaption;
    QString m_pickerStart;
};

void TestConfigDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // run-test.sh gives every test its own HOME and XDG folders.
    QVERIFY(QDir::homePath().contains(QLatin1String("kvrtest")));
    QVERIFY2(WindowScreenshots::dressApplication(), "ss.css is missing or does not decipher");
    // g_sDataDir is set before the folder manager is created, because the manager reads its
    // settings from the file under this folder.
    g_sDataDir = m_dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(g_sDataDir));
    CD_MANAGER = new CDManager;
    m_lrc = std::make_unique<desktopLrc>();
    g_pDesktopLrc = m_lrc.get();
    // A no-op opener, so no lyric action opens a real file browser during the run.
    desktopLrc::lyricFolderOpener() = [](const QString &) {};
    // Records every call and answers from the queue, which lets the folder tests check the
    // caption, the start folder and the number of calls.
    ConfigDialog::folderPicker() = [this](QWidget *, const QString &caption, const QString &startFolder) {
        ++m_pickerCalls;
        m_pickerCaption = caption;
        m_pickerStart = startFolder;
        return m_pickerAnswers.isEmpty() ? QString() : m_pickerAnswers.takeFirst();
    };
}

void TestConfigDialog::init()
{
    // The three files are removed first, and only then is the manager rebuilt. The manager starts
    // each test from its defaults, with no autostart entry and no associations.
    QFile::remove(userIni());
    QFile::remove(g_autostartFilePath());
    QFile::remove(mimeAppsPath());
    restartManager();
    m_pickerAnswers.clear();
    m_pickerCalls = 0;
    // Reset here because the download page writes these globals. downloadPage and downloadCount
    // then check what the page sets them to.
    g_nMaxDownloads = 3;
    g_nDownNameFormat = 0;
}

void TestConfigDialog::cleanup()
{
    // Whatever a test left open (a failed check inside a modal loop) goes with it.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Only visible dialogs are closed. A check that fails while a modal dialog is open would
        // otherwise leave it on screen for the next test.
        if (qobject_cast<QDialog *>(top) && top->isVisible())
            top->close();
    }
}

void TestConfigDialog::cleanupTestCase()
{
    // The global is cleared before the object it points at is destroyed, so nothing sees a
    // dangling pointer.
    g_pDesktopLrc = nullptr;
    m_lrc.reset();
    delete CD_MANAGER;
    CD_MANAGER = nullptr;
}

// A new folder manager, as the next start builds it from "configu.ini".
void TestConfigDialog::restartManager()
{
    // The old manager is deleted before the new one is created. Its signal connections go with it,
    // which is why the lyric connection is made again.
    delete CD_MANAGER;
    CD_MANAGER = new CDManager;
    // The new manager needs its lyricDirChanged link to the desktop lyrics again. Without it,
    // commitFolders' check of the lyrics' folder would see the old one.
    if (m_lrc)
        QObject::connect(CD_MANAGER, &CDManager::lrcDirChanged, m_lrc.get(), &desktopLrc::changeLrcDir);
}

// ---- The autostart entry ----

void TestConfigDialog::autostartExec_data()
{
    // Paths meant to test the escaping: blanks and non-Latin letters, shell and quote characters,
    // a backslash, a percent sign that could form a field code, and a folder name ending in "
    // -min", which must not be taken for the flag.
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << QStringLiteral("/usr/bin/VyoPlayer");
    QTest::newRow("blanks") << QStringLiteral("/opt/Program Files/澜韵 音乐/VyoPlayer");
    QTest::newRow("quote, backtick, dollar") << QStringLiteral("/opt/a\"b`c$d/VyoPlayer");
    QTest::newRow("backslash") << QStringLiteral("/opt/odd\\name/VyoPlayer");
    QTest::newRow("percent") << QStringLiteral("/opt/100%f/VyoPlayer");
    QTest::newRow("ends in -min") << QStringLiteral("/opt/x -min");
}

// Whatever the path holds, the entry starts that program, and "-min" only when asked.
void TestConfigDialog::autostartExec()
{
    QFETCH(QString, program);
    // Both the plain and the "-min" form are checked for each path, through the parse in memory
    // and through the written file.
    for (const bool minimised : {false, true}) {
        const QString exec = g_autostartExec(program, minimised);
        // No field code ("%f" and the like) can arise from the path: every "%" is doubled.
        QVERIFY2(!QString(exec).remove(QStringLiteral("%%")).contains(u'%'), qPrintable(exec));
        const AutostartState state = g_parseAutostartExec(exec);
        QVERIFY(state.enabled);
        QCOMPARE(state.program, program);
        QCOMPARE(state.minimised, minimised);

        // The write and the read go through the file in the test's own config folder, which shows
        // that the escaping survives the desktop file's own parsing.
        QVERIFY(g_writeAutostart(program, minimised));
        const AutostartState stored = g_readAutostart();
        QCOMPARE(stored.program, program);
        QCOMPARE(stored.minimised, minimised);
    }
    // The entry lives in the autostart folder under XDG_CONFIG_HOME, which the test environment
    // points at its own folder.
    QVERIFY(g_autostartFilePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") +
                                             QStringLiteral("/autostart/")));
}

void TestConfigDialog::autostartEntryRead_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<QString>("program");
    // Each row gives an entry file and what reading it must report. A disabled entry reports no
    // program and no "-min".
    QTest::newRow("unquoted with -min") << QByteArray("[Desktop Entry]\nExec=/usr/bin/VyoPlayer -min\n")
                                        << true << true << QStringLiteral("/usr/bin/VyoPlayer");
    QTest::newRow("quoted blanks, no -min")
        << QByteArray("[Desktop Entry]\nType=Application\nExec=\"/opt/Program Files/VyoPlayer\"\n") << true
        << false << QStringLiteral("/opt/Program Files/VyoPlayer");
    // The entry is present and has a command, yet a Hidden key set to true still makes it read as
    // switched off.
    QTest::newRow("switched off: Hidden")
        << QByteArray("[Desktop Entry]\nExec=/usr/bin/VyoPlayer\nHidden=true\n") << false << false
        << QString();
    QTest::newRow("switched off: GNOME key")
        << QByteArray("[Desktop Entry]\nExec=/usr/bin/VyoPlayer -min\nX-GNOME-Autostart-enabled=false\n")
        << false << false << QString();
    QTest::newRow("no command") << QByteArray("[Desktop Entry]\nName=x\n") << false << false << QString();
    // An Exec key in a group other than "[Desktop Entry]" is ignored, so the entry reads as having
    // no command.
    QTest::newRow("Exec of another group only")
        << QByteArray("[Desktop Action x]\nExec=/bin/other\n[Desktop Entry]\nName=x\n") << false << false
        << QString();
}

void TestConfigDialog::autostartEntryRead()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, enabled);
    QFETCH(bool, minimised);
    QFETCH(QString, program);
    // The entry is written straight to the path the program uses, bypassing g_writeAutostart, so
    // the read is tested against hand-made content.
    writeFile(g_autostartFilePath(), entry);
    const AutostartState state = g_readAutostart();
    QCOMPARE(state.enabled, enabled);
    QCOMPARE(state.minimised, minimised);
    QCOMPARE(state.program, program);
}

// ---- The dialog ----

void TestConfigDialog::openingPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::newRow("general") << 0 << QStringLiteral("常规设置") << QStringLiteral("BasicPage");
    QTest::newRow("lyrics") << 1 << QStringLiteral("歌词设置") << QStringLiteral("LrcConfigPage");
    QTest::newRow("downloads") << 2 << QStringLiteral("下载设置") << QStringLiteral("DownConfigPage");
    QTest::newRow("network") << 3 << QStringLiteral("网络设置") << QStringLiteral("CacheConfigPage");
    QTest::newRow("update") << 4 << QStringLiteral("软件更新") << QStringLiteral("UpdatePage");
}

void TestConfigDialog::openingPage()
{
    QFETCH(int, page);
    QFETCH(QString, name);
    QFETCH(QString, className);
    // A dialog built directly, with no parent. Its object name and title are checked before a page
    // is chosen.
    ConfigDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("configdlg"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("设置"));
    QCOMPARE(dialog.pageList()->count(), 5);
    dialog.setCurrentPage(page);
    QCOMPARE(dialog.pageList()->currentRow(), page);
    QCOMPARE(dialog.pageList()->currentItem()->text(), name);
    QCOMPARE(dialog.pageStack()->currentIndex(), page);
    QCOMPARE(QString::fromLatin1(dialog.pageStack()->currentWidget()->metaObject()->className()), className);
    // Clicking another name turns the page.
    dialog.pageList()->setCurrentRow((page + 1) % 5);
    QCOMPARE(dialog.pageStack()->currentIndex(), (page + 1) % 5);
}

// ---- The general page ----

void TestConfigDialog::generalReadBack_data()
{
    // String values, because the page has to handle whatever text the file holds, not only "0" and
    // "1".
    QTest::addColumn<QString>("quitHint");
    QTest::addColumn<QString>("al");
    QTest::addColumn<QString>("autoPlay");
    QTest::addColumn<QString>("siso");
    QTest::addColumn<int>("closeChoice"); // -1 group hidden, 0 tray, 1 quit
    // With no key at all the close group stays hidden, and neither close button is checked.
    QTest::newRow("empty file") << QString() << QString() << QString() << QString() << -1;
    QTest::newRow("all on, quit") << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("1")
                                  << QStringLiteral("1") << 1;
    QTest::newRow("all off, tray") << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0")
                                   << QStringLiteral("0") << 0;
    // Only the exact text "1" counts as on. A QuitHint that is neither "0" nor "1", like "yes",
    // hides the close group, just as a missing one does.
    QTest::newRow("odd values") << QStringLiteral("yes") << QStringLiteral("true") << QStringLiteral("2")
                                << QStringLiteral("on") << -1;
}

void TestConfigDialog::generalReadBack()
{
    QFETCH(QString, quitHint);
    QFETCH(QString, al);
    QFETCH(QString, autoPlay);
    QFETCH(QString, siso);
    QFETCH(int, closeChoice);
    const QList<std::pair<const char *, QString>> values = {
        {"QuitHint", quitHint}, {"al", al}, {"AutoPlay", autoPlay}, {"siso", siso}};
    for (const auto &[key, value] : values) {
        // Null values are skipped, so the empty-file row really leaves the keys absent instead of
        // writing empty strings.
        if (!value.isNull())
            setIniValue(QLatin1String(key), value);
    }
    // "(none)" stands for a missing file, so the comparison before and after also catches a file
    // that the page would create.
    const auto fileBytes = [] {
        QFile file(userIni());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    const QByteArray before = fileBytes();
    // The global is set to the opposite of what the page should choose, so the check further down
    // proves the page itself set it from "siso".
    g_bFadeInOut = !(siso == QLatin1String("1"));

    BasicPage page;
    page.show();
    QCOMPARE(page.autoLoginBox()->isChecked(), al == QLatin1String("1"));
    QCOMPARE(page.autoPlayBox()->isChecked(), autoPlay == QLatin1String("1"));
    QCOMPARE(page.fadeBox()->isChecked(), siso == QLatin1String("1"));
    QCOMPARE(g_bFadeInOut, siso == QLatin1String("1"));
    // isVisible needs the page to be shown, which is why show() is called before these checks.
    QCOMPARE(page.closeGroup()->isVisible(), closeChoice >= 0);
    QCOMPARE(page.quitButton()->isChecked(), closeChoice == 1);
    QCOMPARE(page.trayButton()->isChecked(), closeChoice == 0);
    // Opening writes nothing.
    QCOMPARE(fileBytes(), before);
    // Each key is compared again after opening, so the page changed no value, including the odd
    // ones.
    for (const auto &[key, value] : values)
        QCOMPARE(iniValue(QLatin1String(key)).toString(), value);
}

// Every control writes its key at once; the next opening shows what was written.
void TestConfigDialog::generalWritesAndNextOpening()
{
    // QuitHint starts at "0", so the close group is visible and the quit button can be clicked.
    setIniValue(QStringLiteral("QuitHint"), QStringLiteral("0"));
    {
        BasicPage page;
        page.show();
        // Each click is checked right after it. This proves the write happens on the click and not
        // when the page is destroyed.
        page.quitButton()->click();
        QCOMPARE(iniValue(QStringLiteral("QuitHint")).toString(), QStringLiteral("1"));
        page.autoPlayBox()->click();
        QCOMPARE(iniValue(QStringLiteral("AutoPlay")).toString(), QStringLiteral("1"));
        page.fadeBox()->click();
        QCOMPARE(iniValue(QStringLiteral("siso")).toString(), QStringLiteral("1"));
        // Ticking the fade box sets g_bFadeInOut at once, as well as the "siso" key.
        QVERIFY(g_bFadeInOut);
    }
    {
        BasicPage page;
        page.show();
        QVERIFY(page.quitButton()->isChecked());
        QVERIFY(page.autoPlayBox()->isChecked());
        QVERIFY(page.fadeBox()->isChecked());
        // The second page reverses all three choices, so both directions of each control are
        // covered.
        page.trayButton()->click();
        page.autoPlayBox()->click();
        page.fadeBox()->click();
        QCOMPARE(iniValue(QStringLiteral("QuitHint")).toString(), QStringLiteral("0"));
        QCOMPARE(iniValue(QStringLiteral("AutoPlay")).toString(), QStringLiteral("0"));
        QCOMPARE(iniValue(QStringLiteral("siso")).toString(), QStringLiteral("0"));
        QVERIFY(!g_bFadeInOut);
    }
    // The last page is never shown, so its ticks come only from reading the file.
    BasicPage page;
    QVERIFY(page.trayButton()->isChecked());
    QVERIFY(!page.autoPlayBox()->isChecked());
    QVERIFY(!page.fadeBox()->isChecked());
    // "全部保存" does not touch the general settings, and the page wrote no other key.
    QCOMPARE(QSettings(userIni(), QSettings::IniFormat).allKeys().size(), 3);
}

void TestConfigDialog::autostartBoxes()
{
    // The page writes the entry for the running executable, so the stored program is compared with
    // this path.
    const QString program = QCoreApplication::applicationFilePath();
    {
        // A stored entry of a path with blanks and "-min": both boxes; without "-min": one.
        QVERIFY(g_writeAutostart(QStringLiteral("/opt/Program Files/VyoPlayer"), true));
        BasicPage withMin;
        QVERIFY(withMin.autoRunBox()->isChecked());
        QVERIFY(withMin.autoRunToTrayBox()->isChecked());
        QVERIFY(g_writeAutostart(QStringLiteral("/opt/Program Files/VyoPlayer"), false));
        BasicPage withoutMin;
        QVERIFY(withoutMin.autoRunBox()->isChecked());
        QVERIFY(!withoutMin.autoRunToTrayBox()->isChecked());
        QVERIFY(g_removeAutostart());
        BasicPage none;
        QVERIFY(!none.autoRunBox()->isChecked());
        QVERIFY(!none.autoRunToTrayBox()->isChecked());
    }

    // The watcher collects any message box that shows. This whole sequence must succeed without
    // showing any.
    MessageBoxWatcher watcher;
    BasicPage page;
    page.show();
    // The tray option with autostart off turns autostart on, hidden.
    page.autoRunToTrayBox()->click();
    QVERIFY(page.autoRunBox()->isChecked());
    AutostartState state = g_readAutostart();
    QVERIFY(state.enabled);
    QCOMPARE(state.program, program);
    QVERIFY(state.minimised);

    // The tray option off while autostart is on: the entry starts the player shown.
    page.autoRunToTrayBox()->click();
    state = g_readAutostart();
    QVERIFY(state.enabled);
    QVERIFY(!state.minimised);
    page.autoRunToTrayBox()->click();
    QVERIFY(g_readAutostart().minimised);

    // Autostart off removes the entry; the tray box keeps its tick, and autostart on again
    // brings "-min" back.
    page.autoRunBox()->click();
    QVERIFY(!QFile::exists(g_autostartFilePath()));
    // The tray tick is kept as a preference, so ticking autostart again would bring "-min" back
    // with it.
    QVERIFY(page.autoRunToTrayBox()->isChecked());
    // With autostart off, the tray option off writes nothing.
    page.autoRunToTrayBox()->click();
    QVERIFY(!QFile::exists(g_autostartFilePath()));
    page.autoRunToTrayBox()->click();
    QVERIFY(page.autoRunBox()->isChecked());
    QVERIFY(g_readAutostart().minimised);

    // A fresh page reads both ticks back from the entry alone, which proves the earlier clicks
    // left the right entry on disk.
    BasicPage next;
    QVERIFY(next.autoRunBox()->isChecked());
    QVERIFY(next.autoRunToTrayBox()->isChecked());
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.boxes.join(u'\n')));
}

// A write that fails shows the box as stored and says so, once.
void TestConfigDialog::autostartWriteFailures()
{
    // A plain file is put where the autostart folder belongs. Every write of the entry then fails,
    // because its folder cannot be created.
    const QString folder = QFileInfo(g_autostartFilePath()).absolutePath();
    QDir(folder).removeRecursively();
    writeFile(folder, "not a folder");
    {
        MessageBoxWatcher watcher;
        BasicPage page;
        page.show();
        // The expected warning is registered before the click. QTest fails on it otherwise, and
        // the warning names the write that failed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot write .*autostart")));
        page.autoRunBox()->click();
        QVERIFY(!page.autoRunBox()->isChecked());
        // The message box may show after the click's slot has returned, so the count is awaited,
        // and it must stop at exactly one.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, kHangMs);
        QVERIFY2(watcher.boxes.first().startsWith(QStringLiteral("开机自动启动设置失败")),
                 qPrintable(watcher.boxes.first()));
        // The recorded box must end in "|1", the second part of what the watcher records for each
        // box.
        QVERIFY(watcher.boxes.first().endsWith(QStringLiteral("|1")));
        // The tray option asks for autostart, which fails the same way: one message, no ticks.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot write .*autostart")));
        page.autoRunToTrayBox()->click();
        QVERIFY(!page.autoRunBox()->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 2, kHangMs);
        // The failing writes did not replace the blocking file with a folder.
        QVERIFY(!QFileInfo(folder).isDir());
    }
    // The blocking file is removed before the second case sets up its own obstacle.
    QFile::remove(folder);

    // An entry that cannot be removed (a folder in its place) keeps autostart ticked.
    QVERIFY(QDir().mkpath(g_autostartFilePath() + QStringLiteral("/inside")));
    {
        MessageBoxWatcher watcher;
        BasicPage page;
        page.show();
        {
            // The tick is set with signals blocked, so the page's handler does not run and try to
            // write the entry.
            const QSignalBlocker blocker(page.autoRunBox());
            page.autoRunBox()->setChecked(true);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot remove .*autostart")));
        page.autoRunBox()->click();
        // The removal failed, so the box stays ticked, matching what is still on disk.
        QVERIFY(page.autoRunBox()->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, kHangMs);
        QVERIFY2(watcher.boxes.first().startsWith(QStringLiteral("取消开机自动启动失败")),
                 qPrintable(watcher.boxes.first()));
    }
    // The blocking folder is removed so that the next test's init can delete the entry path again.
    QDir(g_autostartFilePath()).removeRecursively();
}

void TestConfigDialog::associations()
{
    // Three of the four types open with the player: not associated.
    const QString ours = QStringLiteral("kvr-vyoplayer.desktop");
    // Three of the four types point to the program's desktop file and the fourth to another one.
    // The page must show that as not associated.
    QByteArray list = "[Default Applications]\n";
    for (const char *ext : {"mp3", "wav", "wma"})
        list += mimeOf(ext).toUtf8() + '=' + ours.toUtf8() + '\n';
    list += mimeOf("ogg").toUtf8() + "=other.desktop\n";
    writeFile(mimeAppsPath(), list);
    MessageBoxWatcher watcher;
    {
        BasicPage page;
        page.show();
        QVERIFY(!page.relationBox()->isChecked());
        page.relationBox()->click();
        QVERIFY(page.relationBox()->isChecked());
        // filesAssociated is a static check on the list file, so it proves the click rewrote the
        // file and not only the box.
        QVERIFY(BasicPage::filesAssociated());
    }
    {
        BasicPage page;
        // A page built after the click reads the association back, before it is shown.
        QVERIFY(page.relationBox()->isChecked());
        page.show();
        page.relationBox()->click();
        QVERIFY(!BasicPage::filesAssociated());
        // The player the user had before comes back.
        QFile file(mimeAppsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Unticking puts back the program that the type had before, instead of just removing the
        // player's entry.
        QVERIFY(file.readAll().contains(mimeOf("ogg").toUtf8() + "=other.desktop"));
    }
    BasicPage page;
    QVERIFY(!page.relationBox()->isChecked());
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.boxes.join(u'\n')));
}

void TestConfigDialog::associationWriteFailure()
{
    // A folder at the list's path makes every write of the list fail.
    QVERIFY(QDir().mkpath(mimeAppsPath()));
    MessageBoxWatcher watcher;
    BasicPage page;
    page.show();
    // Two warnings are expected: one for the failed write, and one saying the association did not
    // change.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot write .*mimeapps\\.list")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("association did not change")));
    page.relationBox()->click();
    QVERIFY(!page.relationBox()->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, kHangMs);
    QVERIFY2(watcher.boxes.first().startsWith(QStringLiteral("关联音乐文件失败")),
             qPrintable(watcher.boxes.first()));
    // rmdir is used because QFile::remove in init cannot delete a folder.
    QVERIFY(QDir().rmdir(mimeAppsPath()));
}

void TestConfigDialog::autoLogin()
{
    MessageBoxWatcher watcher;
    BasicPage page;
    page.show();
    // Cancelled: the tick goes and "al" is "0".
    answerDialog<autoLoginDlg>([](autoLoginDlg *dialog) {
        dialog->findChild<QToolButton *>(QStringLiteral("alDlg_tbClose"))->click();
    });
    page.autoLoginBox()->click();
    QVERIFY(!page.autoLoginBox()->isChecked());
    // Cancelling both drops the tick and writes "0", so the file never says on without an account.
    QCOMPARE(iniValue(QStringLiteral("al")).toString(), QStringLiteral("0"));

    // Confirmed: the dialog stores the account, the password enciphered, even one of blanks.
    const QString password = QStringLiteral("   ");
    answerDialog<autoLoginDlg>([password](autoLoginDlg *dialog) {
        dialog->accountEdit()->setText(QStringLiteral("demo"));
        dialog->passwordEdit()->setText(password);
        // Clicking "alDlg_tbGo" confirms the account and the password typed into the two fields.
        dialog->findChild<QToolButton *>(QStringLiteral("alDlg_tbGo"))->click();
    });
    page.autoLoginBox()->click();
    QVERIFY(page.autoLoginBox()->isChecked());
    QCOMPARE(iniValue(QStringLiteral("al")).toString(), QStringLiteral("1"));
    const QString stored = iniValue(QStringLiteral("ald")).toString();
    QVERIFY(!stored.isEmpty());
    // The stored text differs from the typed password, and g_decipherPassword returns it
    // unchanged.
    QVERIFY(stored != password);
    QCOMPARE(g_decipherPassword(stored), password);
    // The account is stored under "aln" in the form g_fromBase64Text reads back, and it comes back
    // as "demo".
    QCOMPARE(g_fromBase64Text(iniValue(QStringLiteral("aln")).toString()), QStringLiteral("demo"));
    // A successful save shows one box, recorded as "设置成功|2".
    QVERIFY(watcher.boxes.contains(QStringLiteral("设置成功|2")));

    BasicPage next;
    QVERIFY(next.autoLoginBox()->isChecked());
    next.show();
    // No answer is queued this time, and the click returns with "al" at "0", so unticking stores
    // the change without running the login dialog.
    next.autoLoginBox()->click();
    QCOMPARE(iniValue(QStringLiteral("al")).toString(), QStringLiteral("0"));
}

// ---- The download and network pages ----

void TestConfigDialog::downloadPage()
{
    // The global is set far from any listed value, so the check below proves that opening the page
    // resets it from the stored count.
    g_nMaxDownloads = 99;
    {
        DownConfigPage page;
        page.show();
        QVERIFY(page.singerTitleButton()->isChecked());
        // With no file the combo shows "3", the page's default, and the global follows as 3.
        QCOMPARE(page.countCombo()->currentText(), QStringLiteral("3"));
        QVERIFY(page.lrcBox()->isChecked());
        QVERIFY(page.albumPicBox()->isChecked());
        QCOMPARE(g_nMaxDownloads, 3);
        // Opening the page with no file writes nothing, so the file is still absent.
        QVERIFY(!QFile::exists(userIni()));

        page.lrcBox()->click();
        QCOMPARE(iniValue(QStringLiteral("downLrc")).toString(), QStringLiteral("1"));
        page.lrcBox()->click();
        QCOMPARE(iniValue(QStringLiteral("downLrc")).toString(), QStringLiteral("0"));
        // The third click ticks the box again. The final check expects it unticked, because the
        // album box is unticked next and the lyric box read back reflects only the last write.
        page.lrcBox()->click();
        page.albumPicBox()->click();
        QCOMPARE(iniValue(QStringLiteral("downAlbumPic")).toString(), QStringLiteral("0"));
        // Index 4 is stored as "4", and the limit becomes index + 1 = 5. The item's text, checked
        // later, is "5".
        page.countCombo()->setCurrentIndex(4);
        QCOMPARE(iniValue(QStringLiteral("downCount")).toString(), QStringLiteral("4"));
        QCOMPARE(g_nMaxDownloads, 5);

        // Each tuple is a button, the "nameformat" text it stores, and the value g_nDownNameFormat
        // must take. The list ends on the title-and-singer button, which the next opening must
        // show.
        const QList<std::tuple<QRadioButton *, QString, int>> formats = {
            {page.titleSingerButton(), QStringLiteral("1"), 1},
            {page.titleOnlyButton(), QStringLiteral("2"), 2},
            {page.singerTitleButton(), QStringLiteral("0"), 0},
            {page.titleSingerButton(), QStringLiteral("1"), 1}};
        for (const auto &[button, stored, global] : formats) {
            button->click();
            QCOMPARE(iniValue(QStringLiteral("nameformat")).toString(), stored);
            QCOMPARE(g_nDownNameFormat, global);
        }
    }
    // The page is gone without any save; the next opening shows what the clicks wrote.
    DownConfigPage page;
    QVERIFY(page.titleSingerButton()->isChecked());
    QCOMPARE(page.countCombo()->currentText(), QStringLiteral("5"));
    // The lyric box reads back unticked, as does the album picture box. The pages store each
    // change at once, so nothing is lost when the page goes.
    QVERIFY(!page.lrcBox()->isChecked());
    QVERIFY(!page.albumPicBox()->isChecked());
}

void TestConfigDialog::downloadCount_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("maxDownloads");
    // The stored text is an index, and the limit is index + 1: "4" selects index 4 and allows 5
    // downloads at once.
    QTest::newRow("0") << QStringLiteral("0") << 0 << 1;
    QTest::newRow("4") << QStringLiteral("4") << 4 << 5;
    // A value that is not a number reads as 0, which allows one download at a time.
    QTest::newRow("not a number: one at a time") << QStringLiteral("many") << 0 << 1;
    // "7" is past the list, so the combo selects nothing (-1). The limit still follows the stored
    // value: 7 + 1 = 8.
    QTest::newRow("outside the list") << QStringLiteral("7") << -1 << 8;
}

void TestConfigDialog::downloadCount()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(int, maxDownloads);
    setIniValue(QStringLiteral("downCount"), stored);
    DownConfigPage page;
    QCOMPARE(page.countCombo()->currentIndex(), index);
    QCOMPARE(g_nMaxDownloads, maxDownloads);
    // Reading an odd or out-of-range value does not rewrite it.
    QCOMPARE(iniValue(QStringLiteral("downCount")).toString(), stored);
}

// A page's click on a nearly full settings file writes nothing that would take the file past its
// readers' bound, so the next start still reads every setting; with the room, the click is
// stored. The download page writes through the pages' helper, the network page through MyIni.
void TestConfigDialog::clicksAtTheBoundKeepTheFileReadable()
{
    DownConfigPage down;
    down.show();
    CacheConfigPage cache;
    cache.show();
    // The file is filled to within 8 of its readers' bound, in fill's own measure, which is too
    // little room for either click's key.
    QVERIFY(nearbound::fill(userIni(), 8));
    down.lrcBox()->click();
    cache.browsingFirstButton()->click();
    // whatBroke returns an empty string while every reader can still parse the whole file.
    QCOMPARE(nearbound::whatBroke(userIni()), QString());
    // Neither key was written. The refused click stored nothing rather than a cut-off value.
    QCOMPARE(iniValue(QStringLiteral("downLrc")), QVariant());
    QCOMPARE(iniValue(QStringLiteral("BaoZheng")), QVariant());

    // A fill with 200 of room lets both writes fit.
    QVERIFY(nearbound::fill(userIni(), 200));
    down.lrcBox()->click();
    cache.playbackFirstButton()->click();
    QCOMPARE(nearbound::whatBroke(userIni()), QString());
    // The second click stores "0" for the lyric box, so after the refused first click the box was
    // still ticked as stored.
    QCOMPARE(iniValue(QStringLiteral("downLrc")).toString(), QStringLiteral("0"));
    QCOMPARE(iniValue(QStringLiteral("BaoZheng")).toString(), QStringLiteral("0"));
}

void TestConfigDialog::networkPage()
{
    {
        CacheConfigPage page;
        page.show();
        // With no file, playback first is the default, and opening writes no file.
        QVERIFY(page.playbackFirstButton()->isChecked());
        QVERIFY(!QFile::exists(userIni()));
        page.browsingFirstButton()->click();
        QCOMPARE(iniValue(QStringLiteral("BaoZheng")).toString(), QStringLiteral("1"));
    }
    {
        CacheConfigPage page;
        page.show();
        QVERIFY(page.browsingFirstButton()->isChecked());
        page.playbackFirstButton()->click();
        QCOMPARE(iniValue(QStringLiteral("BaoZheng")).toString(), QStringLiteral("0"));
    }
    // "2" is neither stored choice, so the page falls back to playback first.
    setIniValue(QStringLiteral("BaoZheng"), QStringLiteral("2"));
    CacheConfigPage page;
    QVERIFY(page.playbackFirstButton()->isChecked());
}

// ---- Folders: picked on a page, committed by "全部保存" ----

void TestConfigDialog::folderChoice_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("answer");
    // The pending value is what both the field and the dialog's stored folder must show. An empty
    // value means the pick changed nothing.
    QTest::addColumn<QString>("pending"); // "" : unchanged
    QTest::newRow("lyrics: a folder") << 1 << QStringLiteral("/srv/lyrics") << QStringLiteral("/srv/lyrics");
    // The lyric and cache folders lose a trailing slash, so "C:/" becomes "C:". The download
    // folder keeps one and gets one added: "/srv/music" becomes "/srv/music/", while "C:/" and "/"
    // stay as they are.
    QTest::newRow("lyrics: drive root") << 1 << QStringLiteral("C:/") << QStringLiteral("C:");
    // A three-character path is kept whole. The trimming removes only a trailing slash and nothing
    // of a short name.
    QTest::newRow("lyrics: three characters") << 1 << QStringLiteral("/mn") << QStringLiteral("/mn");
    QTest::newRow("lyrics: cancelled") << 1 << QString() << QString();
    QTest::newRow("downloads: a folder")
        << 2 << QStringLiteral("/srv/music") << QStringLiteral("/srv/music/");
    QTest::newRow("downloads: drive root") << 2 << QStringLiteral("C:/") << QStringLiteral("C:/");
    QTest::newRow("downloads: three characters") << 2 << QStringLiteral("/mn") << QStringLiteral("/mn/");
    QTest::newRow("downloads: the root") << 2 << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("downloads: cancelled") << 2 << QString() << QString();
    QTest::newRow("cache: a folder") << 3 << QStringLiteral("/srv/cache") << QStringLiteral("/srv/cache");
    QTest::newRow("cache: drive root") << 3 << QStringLiteral("C:/") << QStringLiteral("C:");
    QTest::newRow("cache: three characters") << 3 << QStringLiteral("/mn") << QStringLiteral("/mn");
    QTest::newRow("cache: cancelled") << 3 << QString() << QString();
}

void TestConfigDialog::folderChoice()
{
    QFETCH(int, page);
    QFETCH(QString, answer);
    QFETCH(QString, pending);
    const QString cache = CD_MANAGER->m_sCacheDir;
    const QString down = CD_MANAGER->m_sDownDir;
    const QString lrc = CD_MANAGER->m_sLrcDir;
    ConfigDialog dialog;
    // On construction the dialog's pending folders are copies of the manager's current ones.
    QCOMPARE(dialog.m_sCacheDir, cache);
    QCOMPARE(dialog.m_sDownDir, down);
    QCOMPARE(dialog.m_sLrcDir, lrc);
    QWidget *widget = dialog.pageStack()->widget(page);
    auto *edit = widget->findChild<QLineEdit *>();
    // Typing into the field is not a choice.
    edit->setText(QStringLiteral("/typed"));
    m_pickerAnswers = {answer};
    changeButton(widget)->click();
    // Exactly one picker call per click, with the caption "请选择文件夹".
    QCOMPARE(m_pickerCalls, 1);
    QCOMPARE(m_pickerCaption, QStringLiteral("请选择文件夹"));

    // Indexed by page number. Slot 0 is unused, because the general page has no folder, and the
    // data rows use only pages 1 to 3.
    QString *const pendings[] = {nullptr, &dialog.m_sLrcDir, &dialog.m_sDownDir, &dialog.m_sCacheDir};
    const QString before[] = {QString(), lrc, down, cache};
    if (pending.isEmpty()) {
        QCOMPARE(edit->text(), QStringLiteral("/typed"));
        QCOMPARE(*pendings[page], before[page]);
    } else {
        QCOMPARE(edit->text(), pending);
        QCOMPARE(*pendings[page], pending);
    }
    // Nothing reaches the manager before "全部保存".
    QCOMPARE(CD_MANAGER->m_sCacheDir, cache);
    QCOMPARE(CD_MANAGER->m_sDownDir, down);
    QCOMPARE(CD_MANAGER->m_sLrcDir, lrc);
}

void TestConfigDialog::pickerStartFolder_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("lyrics") << 1;
    QTest::newRow("downloads") << 2;
    QTest::newRow("cache") << 3;
}

// A page's picker opens at the folder the page shows, or as near to it as still exists; never at
// the program's working directory.
void TestConfigDialog::pickerStartFolder()
{
    QFETCH(int, page);
    // A real folder two levels deep under the test's folder, so the walk up from a missing path
    // has somewhere to stop.
    const QString shown = m_dir.filePath(QStringLiteral("picked/music"));
    QVERIFY(QDir().mkpath(shown));
    ConfigDialog dialog;
    QWidget *widget = dialog.pageStack()->widget(page);
    auto *edit = widget->findChild<QLineEdit *>();
    const struct
    {
        QString field;
        QString start;
    } cases[] = {{shown, shown},
                 {shown + u'/', shown},
                 {shown + QStringLiteral("/gone/deeper"), shown},
                 {QString(), QDir::homePath()},
                 {QStringLiteral("relative/folder"), QDir::homePath()}};
    for (const auto &c : cases) {
        edit->setText(c.field);
        // The answers are cleared so each pick is cancelled, and the field keeps the text the next
        // case sets.
        m_pickerAnswers.clear();
        changeButton(widget)->click();
        QCOMPARE(m_pickerStart, c.start);
    }
}

void TestConfigDialog::commitFolders_data()
{
    QTest::addColumn<bool>("cache");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("lrc");
    QTest::newRow("none") << false << false << false;
    QTest::newRow("download only") << false << true << false;
    QTest::newRow("cache only") << true << false << false;
    QTest::newRow("lyrics only") << false << false << true;
    QTest::newRow("all three") << true << true << true;
}

void TestConfigDialog::commitFolders()
{
    QFETCH(bool, cache);
    QFETCH(bool, down);
    QFETCH(bool, lrc);
    const QString newCache = m_dir.filePath(QStringLiteral("newcache"));
    const QString newDown = m_dir.filePath(QStringLiteral("newdown"));
    const QString newLrc = m_dir.filePath(QStringLiteral("newlrc"));
    const QString oldCache = CD_MANAGER->m_sCacheDir;
    const QString oldDown = CD_MANAGER->m_sDownDir;
    const QString oldLrc = CD_MANAGER->m_sLrcDir;
    // The spies are created on the manager before the dialog, so they count only the signals that
    // saving emits.
    QSignalSpy cacheSpy(CD_MANAGER, &CDManager::cacheDirChanged);
    QSignalSpy downSpy(CD_MANAGER, &CDManager::downDirChanged);
    QSignalSpy lrcSpy(CD_MANAGER, &CDManager::lrcDirChanged);

    ConfigDialog dialog;
    dialog.show();
    // Each chosen folder is queued just before its own click, so the answer reaches the intended
    // page.
    if (cache) {
        m_pickerAnswers = {newCache};
        changeButton(dialog.pageStack()->widget(3))->click();
    }
    if (down) {
        m_pickerAnswers = {newDown};
        changeButton(dialog.pageStack()->widget(2))->click();
    }
    if (lrc) {
        m_pickerAnswers = {newLrc};
        changeButton(dialog.pageStack()->widget(1))->click();
    }
    // A scheme chosen on the lyric page is saved with the folders, changed or not.
    setIniValue(QStringLiteral("lrcpre2"),
                QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,"
                               "21,22,23,24"));
    comboAt(dialog.lrcPage(), 2)->setCurrentIndex(1);
    // Size 40 is found by its text, not by an index, and must reach the desktop lyrics on save.
    comboAt(dialog.lrcPage(), 1)
        ->setCurrentIndex(comboAt(dialog.lrcPage(), 1)->findText(QStringLiteral("40")));
    // The button must be visible as well as present, so the page layout shows it to the user.
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("ConfigDialog_pbOK"))->isVisible());
    dialog.findChild<QPushButton *>(QStringLiteral("ConfigDialog_pbOK"))->click();
    // A save closes the dialog.
    QVERIFY(!dialog.isVisible());

    // A signal is emitted only for a folder that was chosen, once per folder, and never for the
    // others.
    QCOMPARE(cacheSpy.size(), cache ? 1 : 0);
    QCOMPARE(downSpy.size(), down ? 1 : 0);
    QCOMPARE(lrcSpy.size(), lrc ? 1 : 0);
    if (cache)
        QCOMPARE(cacheSpy.first().first().toString(), newCache);
    if (down)
        QCOMPARE(downSpy.first().first().toString(), newDown + u'/');
    if (lrc)
        QCOMPARE(lrcSpy.first().first().toString(), newLrc);
    // The engine's folders move at once: what the services and the desktop lyrics use now.
    QCOMPARE(CD_MANAGER->getCacheDir(), cache ? newCache : QDir::fromNativeSeparators(oldCache));
    // The manager reports the download folder with forward slashes and no trailing slash, but
    // never shorter than one character. "/music/" becomes "/music", while "/" stays "/".
    QString oldDownSeam = QDir::fromNativeSeparators(oldDown);
    while (oldDownSeam.size() > 1 && oldDownSeam.endsWith(u'/'))
        oldDownSeam.chop(1);
    QCOMPARE(CD_MANAGER->getDownDir(), down ? newDown : oldDownSeam);
    // The lyric folder reaches the desktop lyrics through the lyricDirChanged connection that
    // restartManager made.
    if (lrc)
        QCOMPARE(m_lrc->lrcDownload()->lrcDir(), newLrc);
    // The scheme is saved in every row, even "none", whose folders did not change.
    QCOMPARE(CD_MANAGER->m_sLrcPlayed, QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12"));
    QCOMPARE(CD_MANAGER->m_sLrcRemain, QStringLiteral("13,14,15,16,17,18,19,20,21,22,23,24"));
    // The desktop lyrics were redrawn with the saved style.
    QCOMPARE(m_lrc->lineFont().pointSize(), 40);

    // The next start reads back what was saved.
    restartManager();
    QCOMPARE(CD_MANAGER->m_sCacheDir, cache ? newCache : oldCache);
    // Stored download folders end in "/", so a chosen one comes back with the slash added.
    QCOMPARE(CD_MANAGER->m_sDownDir, down ? newDown + u'/' : oldDown);
    QCOMPARE(CD_MANAGER->m_sLrcDir, lrc ? newLrc : oldLrc);
    QCOMPARE(CD_MANAGER->m_sLrcPlayed, QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12"));
    ConfigDialog next;
    // The next dialog selects scheme 1 again, matching the stored colours to "lrcpre2".
    QCOMPARE(comboAt(next.lrcPage(), 2)->currentIndex(), 1);
    QCOMPARE(next.pageStack()->widget(2)->findChild<QLineEdit *>()->text(), CD_MANAGER->m_sDownDir);
}

// "关闭" (and the title bar's close button) commit nothing: folders, style and file stay.
void TestConfigDialog::closeCommitsNothing()
{
    // Saving first makes the file match the manager's current state, so any later change to its
    // bytes can be seen.
    CD_MANAGER->saveSetting();
    QFile file(userIni());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    const QString cache = CD_MANAGER->m_sCacheDir;
    const QString down = CD_MANAGER->m_sDownDir;
    const QString lrc = CD_MANAGER->m_sLrcDir;
    const QString played = CD_MANAGER->m_sLrcPlayed;
    const QString font = CD_MANAGER->m_sLrcFont;
    const QFont lineFont = m_lrc->lineFont();
    QSignalSpy downSpy(CD_MANAGER, &CDManager::downDirChanged);

    // The same steps are run with "关闭" and with the title bar's close button.
    for (const char *closer : {"ConfigDialog_pbCancel", "kvrTitleBar_btnclose"}) {
        ConfigDialog dialog;
        dialog.show();
        m_pickerAnswers = {QStringLiteral("/srv/a"), QStringLiteral("/srv/b"), QStringLiteral("/srv/c")};
        for (int page : {1, 2, 3})
            changeButton(dialog.pageStack()->widget(page))->click();
        // Font, size and scheme are all changed, so the style has something to lose. Index 40 in
        // the size list is a valid entry, given that it holds 81.
        comboAt(dialog.lrcPage(), 0)->setCurrentIndex(0);
        comboAt(dialog.lrcPage(), 1)->setCurrentIndex(40);
        comboAt(dialog.lrcPage(), 2)->setCurrentIndex(3);
        auto *button = dialog.findChild<QAbstractButton *>(QLatin1String(closer));
        QVERIFY2(button, closer);
        button->click();
        QVERIFY(!dialog.isVisible());
    }
    // No download folder signal fired, so nothing reached the download page either.
    QCOMPARE(downSpy.size(), 0);
    QCOMPARE(CD_MANAGER->m_sCacheDir, cache);
    QCOMPARE(CD_MANAGER->m_sDownDir, down);
    QCOMPARE(CD_MANAGER->m_sLrcDir, lrc);
    QCOMPARE(CD_MANAGER->m_sLrcPlayed, played);
    QCOMPARE(CD_MANAGER->m_sLrcFont, font);
    QCOMPARE(m_lrc->lineFont(), lineFont);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is byte for byte what it was, so closing wrote nothing to disk.
    QCOMPARE(file.readAll(), stored);
    // The next opening shows the old folders again.
    ConfigDialog again;
    // The next dialog's pending folders come from the manager again, not from the closed dialog's
    // picks.
    QCOMPARE(again.pageStack()->widget(2)->findChild<QLineEdit *>()->text(), down);
    QCOMPARE(again.m_sLrcDir, lrc);
}

// ---- The lyric page ----

void TestConfigDialog::lyricOffsetOnOpening()
{
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    // Too low for the screen: pulled up at once, before anything is saved.
    CD_MANAGER->m_nLrcOffset = available + 500;
    {
        LrcConfigPage page;
        const int maximum = available - (page.preview()->m_pFm->height() + 1);
        QCOMPARE(page.offsetSlider()->maximum(), maximum);
        QCOMPARE(page.offsetSlider()->value(), maximum);
        // The clamp reaches the manager and the desktop lyrics as soon as the page opens, before
        // anything is saved.
        QCOMPARE(CD_MANAGER->m_nLrcOffset, maximum);
        QCOMPARE(m_lrc->lineRect().top(), qreal(maximum));
    }
    // An offset of 0 moves nothing.
    CD_MANAGER->m_nLrcOffset = 0;
    // The lyrics window is moved to y 123 by hand, so an offset of 0 can be shown not to move it.
    m_lrc->moveLrc(0);
    m_lrc->move(m_lrc->x(), 123);
    {
        LrcConfigPage page;
        QCOMPARE(page.offsetSlider()->value(), 0);
        QCOMPARE(m_lrc->y(), 123);
    }
    // The slider acts at once, and "关闭" keeps the position.
    {
        ConfigDialog dialog;
        dialog.show();
        dialog.lrcPage()->offsetSlider()->setValue(140);
        QCOMPARE(CD_MANAGER->m_nLrcOffset, 140);
        QCOMPARE(m_lrc->lineRect().top(), 140.0);
        // The slider changed the offset at once, and "关闭" does not roll that change back.
        dialog.findChild<QPushButton *>(QStringLiteral("ConfigDialog_pbCancel"))->click();
    }
    QCOMPARE(CD_MANAGER->m_nLrcOffset, 140);
}

void TestConfigDialog::lyricSchemes()
{
    // No schemes in the file: no current scheme, and each one gives the built-in colours.
    {
        LrcConfigPage page;
        QComboBox *schemes = comboAt(&page, 2);
        // With no "lrcpre" keys the five names are still listed, but nothing is selected.
        QCOMPARE(schemes->count(), 5);
        QCOMPARE(schemes->currentIndex(), -1);
        for (int i = 0; i < 5; ++i) {
            schemes->setCurrentIndex(i);
            // Every scheme falls back to the built-in colours when its key is missing. The sung
            // bottom colour and the unsung top colour are the ones checked.
            QCOMPARE(page.preview()->m_clrPlayedBottom, QColor(199, 188, 31, 255));
            QCOMPARE(page.preview()->m_clrRemainTop, QColor(174, 212, 235, 255));
        }
        // The fonts and sizes the page offers, and the stored ones selected.
        QCOMPARE(comboAt(&page, 0)->currentText(), QStringLiteral("幼圆"));
        QCOMPARE(comboAt(&page, 1)->currentText(), QStringLiteral("32"));
        // The size list holds 81 entries, and the default 32 is among them.
        QCOMPARE(comboAt(&page, 1)->count(), 81);
    }
    // Two schemes with the same sung colours: the lower number is selected.
    const QString played = QStringLiteral("10,20,30,255,40,50,60,255,70,80,90,255");
    setIniValue(QStringLiteral("lrcpre3"), played + QStringLiteral(",1,1,1,255,2,2,2,255,3,3,3,255"));
    setIniValue(QStringLiteral("lrcpre5"), played + QStringLiteral(",9,9,9,255,8,8,8,255,7,7,7,255"));
    CD_MANAGER->m_sLrcPlayed = played;
    {
        LrcConfigPage page;
        // Index 2 is "lrcpre3". The lower of the two matching keys is selected, not "lrcpre5" at
        // index 4.
        QCOMPARE(comboAt(&page, 2)->currentIndex(), 2);
    }
    // A font and size outside the lists leave their combos empty.
    CD_MANAGER->m_sLrcFont = QStringLiteral("NoSuchFace");
    CD_MANAGER->m_nLrcFontSize = 12;
    {
        LrcConfigPage page;
        // A font or size not in the lists selects nothing, yet the preview still draws at the
        // stored size.
        QCOMPARE(comboAt(&page, 0)->currentIndex(), -1);
        QCOMPARE(comboAt(&page, 1)->currentIndex(), -1);
        QCOMPARE(page.preview()->m_font.pointSize(), 12);
    }
}

void TestConfigDialog::lyricStyleSavedAndRestarted()
{
    setIniValue(QStringLiteral("lrcpre4"),
                QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,"
                               "23,24"));
    {
        ConfigDialog dialog;
        dialog.show();
        LrcConfigPage *page = dialog.lrcPage();
        comboAt(page, 0)->setCurrentIndex(comboAt(page, 0)->findText(QStringLiteral("宋体")));
        comboAt(page, 1)->setCurrentIndex(comboAt(page, 1)->findText(QStringLiteral("40")));
        comboAt(page, 2)->setCurrentIndex(3);
        // The offset is set on the slider, which acts at once, unlike the font, size and scheme
        // combos.
        page->offsetSlider()->setValue(60);
        // Nothing of the style has reached the manager yet.
        QCOMPARE(CD_MANAGER->m_sLrcFont, QStringLiteral("幼圆"));
        dialog.findChild<QPushButton *>(QStringLiteral("ConfigDialog_pbOK"))->click();
    }
    QCOMPARE(iniValue(QStringLiteral("lrcfont")).toString(), QStringLiteral("宋体"));
    QCOMPARE(iniValue(QStringLiteral("lrcfonts")).toInt(), 40);
    QCOMPARE(iniValue(QStringLiteral("lrcoffset")).toInt(), 60);
    QCOMPARE(iniValue(QStringLiteral("lrcplayed")).toString(), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12"));
    QCOMPARE(iniValue(QStringLiteral("lrcremain")).toString(),
             QStringLiteral("13,14,15,16,17,18,19,20,21,22,23,24"));
    // The desktop lyrics took the new font when the dialog saved.
    QCOMPARE(m_lrc->lineFont().family(), QStringLiteral("宋体"));
    QCOMPARE(m_lrc->lineFont().pointSize(), 40);

    restartManager();
    LrcConfigPage page;
    // After a rebuild from the file, the page selects each saved value again.
    QCOMPARE(comboAt(&page, 0)->currentText(), QStringLiteral("宋体"));
    QCOMPARE(comboAt(&page, 1)->currentText(), QStringLiteral("40"));
    QCOMPARE(comboAt(&page, 2)->currentIndex(), 3);
    QCOMPARE(page.offsetSlider()->value(), 60);
}

// The sample line: sung colours on its first 248 pixels, the rest still to sing, never mixed.
void TestConfigDialog::previewColours()
{
    // Pure red for the sung part and pure blue for the rest, so each pixel can be assigned to one
    // part by colour alone.
    CD_MANAGER->m_sLrcPlayed = QStringLiteral("255,0,0,255,255,0,0,255,255,0,0,255");
    CD_MANAGER->m_sLrcRemain = QStringLiteral("0,0,255,255,0,0,255,255,0,0,255,255");
    CD_MANAGER->m_nLrcFontSize = 24;
    LrcConfigPage page;
    page.resize(600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kHangMs));
    labelLRCPreview *preview = page.preview();
    QVERIFY(preview->isReady());
    // The sung part ends at x = 248 in logical pixels.
    QCOMPARE(preview->playedRect().right(), 248.0);
    const QImage image = preview->grab().toImage();
    // The grab is in device pixels. Dividing by the ratio gives logical x, so at ratio 2 pixel 496
    // is x 248.
    const qreal dpr = image.devicePixelRatio();
    int red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 230 && c.green() < 30 && c.blue() < 30) {
                // One pixel of slack on each side of 248 allows for antialiasing where the two
                // parts meet.
                QVERIFY2(x / dpr <= 249, qPrintable(QStringLiteral("sung colour at %1").arg(x / dpr)));
                ++red;
            } else if (c.blue() > 230 && c.red() < 30 && c.green() < 30) {
                QVERIFY2(x / dpr >= 247, qPrintable(QStringLiteral("unsung colour at %1").arg(x / dpr)));
                ++blue;
            }
        }
    }
    // Both parts must cover more than 50 pixels, so an empty preview or a single colour cannot
    // pass.
    QVERIFY2(red > 50 && blue > 50, qPrintable(QStringLiteral("red %1 blue %2").arg(red).arg(blue)));
}

// However large the chosen size, the sample fits the preview whole, in the dialog's own layout;
// a size that fits is drawn at its size.
void TestConfigDialog::previewShowsTheWholeSample()
{
    ConfigDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kHangMs));
    LrcConfigPage *page = dialog.lrcPage();
    labelLRCPreview *preview = page->preview();
    QComboBox *sizes = comboAt(page, 1);
    // Sizes 16 and 32 should fit, while the last listed size is the largest one, which may have to
    // be shrunk.
    for (const QString &size :
         {QStringLiteral("16"), QStringLiteral("32"), sizes->itemText(sizes->count() - 1)}) {
        sizes->setCurrentIndex(sizes->findText(size));
        QCOMPARE(preview->m_font.pointSize(), size.toInt());
        QVERIFY(preview->isReady());
        // The outline is what the label actually draws, so its bounds must lie inside the label's
        // rectangle.
        const QRectF drawn = preview->faceOutline().boundingRect();
        QVERIFY2(QRectF(preview->rect()).contains(drawn),
                 qPrintable(QStringLiteral("size %1: the sample at %2,%3 %4x%5 in a label of %6x%7")
                                .arg(size)
                                .arg(drawn.x())
                                .arg(drawn.y())
                                .arg(drawn.width())
                                .arg(drawn.height())
                                .arg(preview->width())
                                .arg(preview->height())));
        QPainterPath atSize;
        // The same sample text at the chosen font, starting at x 1, gives the width it would have
        // undrawn.
        atSize.addText(1, 0, preview->m_font, QStringLiteral("听歌上澜韵,一天好心情"));
        // If the sample at full size fits within the label less 2 pixels, it is drawn at exactly
        // that width. Otherwise it is shrunk, but it must still fill more than 80% of the label.
        if (atSize.boundingRect().width() < preview->width() - 2)
            QCOMPARE(drawn.width(), atSize.boundingRect().width());
        else
            QVERIFY(drawn.width() > preview->width() * 0.8);
    }
}

void TestConfigDialog::shippedSchemes_data()
{
    // What each name promises of the line before it is sung (its middle colour): a hue range in
    // degrees, or no colour at all.
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("hueFrom");
    QTest::addColumn<int>("hueTo");
    QTest::newRow("deep blue") << 0 << QStringLiteral("深遽蓝") << 195 << 240;
    QTest::newRow("pink") << 1 << QStringLiteral("可爱粉") << 300 << 350;
    QTest::newRow("yellow") << 2 << QStringLiteral("活力黄") << 40 << 60;
    // For grey, -1 means no hue is expected. Instead the colour must be almost unsaturated.
    QTest::newRow("grey") << 3 << QStringLiteral("高雅灰") << -1 << -1;
    QTest::newRow("green") << 4 << QStringLiteral("清新绿") << 90 << 160;
}

// The schemes the installation ships: a new user's page shows the first (the built-in colours),
// and every choice saved reaches the desktop lyrics' line and is the page's choice next time.
void TestConfigDialog::shippedSchemes()
{
    QFETCH(int, item);
    QFETCH(QString, name);
    QFETCH(int, hueFrom);
    QFETCH(int, hueTo);
    QFile::remove(userIni());
    // The settings file that the build puts in its output folder replaces the test's own, so the
    // schemes checked are the ones installed.
    QVERIFY(QFile::copy(QStringLiteral(KVR_OUTPUT_DIR "/configu.ini"), userIni()));
    restartManager();
    const QString builtIn = CD_MANAGER->m_sLrcPlayed + u',' + CD_MANAGER->m_sLrcRemain;
    // The first scheme equals the manager's built-in colours, sung followed by unsung.
    QCOMPARE(iniValue(QStringLiteral("lrcpre1")).toString(), builtIn);
    const QStringList numbers = iniValue(QStringLiteral("lrcpre%1").arg(item + 1)).toString().split(u',');
    // Each scheme has 24 numbers: six colours of red, green, blue and alpha. The first three
    // colours are sung, the last three unsung.
    QCOMPARE(numbers.size(), 24);
    const auto colourAt = [&numbers](int n) {
        // Colour n starts at number n × 4, so colour 4 takes numbers 16 to 19, the middle of the
        // three unsung colours.
        return QColor(numbers.at(n * 4).toInt(), numbers.at(n * 4 + 1).toInt(), numbers.at(n * 4 + 2).toInt(),
                      numbers.at(n * 4 + 3).toInt());
    };
    const QColor unsung = colourAt(4);
    if (hueFrom < 0) {
        // Saturation is on Qt's 0–255 scale, so below 20 is close to grey.
        QVERIFY2(unsung.hsvSaturation() < 20, qPrintable(unsung.name()));
    } else {
        QVERIFY2(unsung.hsvSaturation() > 100 && unsung.hsvHue() >= hueFrom && unsung.hsvHue() <= hueTo,
                 qPrintable(unsung.name()));
    }

    {
        ConfigDialog dialog;
        dialog.show();
        QComboBox *schemes = comboAt(dialog.lrcPage(), 2);
        // A new user's page opens on the first scheme, because the file's played colours match
        // "lrcpre1".
        QCOMPARE(schemes->currentIndex(), 0);
        QCOMPARE(schemes->itemText(item), name);
        // From another scheme, so that every choice is a change.
        schemes->setCurrentIndex(item == 0 ? 1 : 0);
        schemes->setCurrentIndex(item);
        dialog.findChild<QPushButton *>(QStringLiteral("ConfigDialog_pbOK"))->click();
    }
    // The scheme's first 12 numbers become the sung colours and the last 12 the unsung ones.
    QCOMPARE(CD_MANAGER->m_sLrcPlayed, numbers.mid(0, 12).join(u','));
    QCOMPARE(CD_MANAGER->m_sLrcRemain, numbers.mid(12).join(u','));
    // The desktop lyrics' line: its top row in the top colours, sung and still to sing.
    QVERIFY(m_lrc->playedPixmap() && m_lrc->oldPixmap());
    // Pixel (5, 1) is in the top row of each drawn line, so it should show colour 0 for the sung
    // part and colour 3 for the unsung one, within 8 per channel for blending.
    const QColor sungTop = m_lrc->playedPixmap()->toImage().pixelColor(5, 1);
    const QColor unsungTop = m_lrc->oldPixmap()->toImage().pixelColor(5, 1);
    QVERIFY2(qAbs(sungTop.red() - colourAt(0).red()) < 8 && qAbs(sungTop.green() - colourAt(0).green()) < 8 &&
                 qAbs(sungTop.blue() - colourAt(0).blue()) < 8,
             qPrintable(sungTop.name()));
    QVERIFY2(qAbs(unsungTop.red() - colourAt(3).red()) < 8 &&
                 qAbs(unsungTop.green() - colourAt(3).green()) < 8 &&
                 qAbs(unsungTop.blue() - colourAt(3).blue()) < 8,
             qPrintable(unsungTop.name()));
    // The next opening, and the next start, show the scheme in use.
    ConfigDialog next;
    QCOMPARE(comboAt(next.lrcPage(), 2)->currentIndex(), item);
    // Saving explicitly before the rebuild makes the file hold the scheme, so the restarted
    // manager reads it from disk.
    CD_MANAGER->saveSetting();
    restartManager();
    ConfigDialog afterRestart;
    QCOMPARE(comboAt(afterRestart.lrcPage(), 2)->currentIndex(), item);
}

// ---- Pictures ----

void TestConfigDialog::screenshots()
{
    // QuitHint "1" makes the close group visible on the general page, so the picture shows it.
    setIniValue(QStringLiteral("QuitHint"), QStringLiteral("1"));
    const char *const names[] = {"general", "lyrics", "downloads", "network"};
    // Four pages are pictured; the update page, index 4, is not.
    for (int page = 0; page < 4; ++page) {
        ConfigDialog dialog;
        dialog.setCurrentPage(page);
        QVERIFY(WindowScreenshots::settle(&dialog));
        const QString clipped = WindowScreenshots::clippedText(&dialog);
        // clippedText returns the texts that do not fit their widgets, and every page must return
        // none.
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        // The pages fit: nothing visible runs past the stack.
        QStackedWidget *stack = dialog.pageStack();
        // Every visible child must lie inside the stack's rectangle, so no control is cut off at
        // the dialog's edge.
        for (QWidget *w : stack->currentWidget()->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            const QRect inStack(w->mapTo(stack, QPoint(0, 0)), w->size());
            QVERIFY2(stack->rect().contains(inStack),
                     qPrintable(QStringLiteral("%1 on page %2")
                                    .arg(QString::fromLatin1(w->metaObject()->className()))
                                    .arg(page)));
        }
        // The grab is placed on a backdrop with a margin of 24 and saved under a name taken from
        // the page.
        QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(dialog.grab(), 24),
                                        QStringLiteral("settings-") + QLatin1String(names[page])));
        dialog.close();
    }
}

#endif

// Both builds share this entry point. The macro chosen at build time decides which class's slots
// run.
QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
