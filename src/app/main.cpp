// The player's entry point: one player per user, a second start hands its file to the first;
// the data folder, the translation, the fonts and the style sheet; the audio layer's version;
// then the main window and the event loop.

#include "app/AppLog.h"
#include "app/MainWindow.h"
#include "app/ModalAutoAnswer.h"
#include "app/ProgramStartup.h"
#include "app/StallWatchdog.h"
#include "app/WidgetPlaces.h"
#include "audio/kvraudio.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrOwnLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSessionManager>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <iterator>

namespace {

// Exit codes. A failure is never reported as success: the wrong audio layer and a missing audio
// device end with codes of their own.
constexpr int kExitSecondStart = 1;
constexpr int kExitStyleSheet = 2;
constexpr int kExitNoAudioDevice = 3;
constexpr int kExitWrongAudioVersion = 4;

// Prints once when the window first paints, which is when a user sees it; the benchmark reads
// this line. Once that paint is done, the audio layer's decoders are loaded on a worker: loaded by
// the first song instead, they would hold the window for the length of a hundred libraries'
// loading, and loaded before the first paint they would delay it.
class FirstPaintReporter : public QObject
{
public:
    explicit FirstPaintReporter(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            qCInfo(lcApp).noquote() << "started: window shown after" << m_clock.elapsed() << "ms";
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp,
                               [] { QThreadPool::globalInstance()->start([] { KVR_LoadDecoders(); }); });
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

Q_LOGGING_CATEGORY(lcGraphics, "kvr.graphics")

QtMessageHandler g_passOn = nullptr;

// Qt's notices that the web pages draw without GL, which the player chose itself
// (g_chooseWebRendering): they tell a user nothing to act on. They become lines of "kvr.graphics",
// written when a rule asks for them; every other message goes on as it came.
void quietGraphicsNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QLatin1String notices[] = {
        QLatin1String("QXcbIntegration: Cannot create platform OpenGL context"),
        QLatin1String("No suitable graphics backend found"),
    };
    const bool notice = type == QtWarningMsg && qstrcmp(context.category, "default") == 0 &&
                        std::any_of(std::begin(notices), std::end(notices),
                                    [&message](QLatin1String text) { return message.startsWith(text); });
    if (!notice) {
        g_passOn(type, context, message);
        return;
    }
    if (!lcGraphics().isInfoEnabled())
        return;
    const QMessageLogContext own(context.file, context.line, context.function, lcGraphics().categoryName());
    g_passOn(QtInfoMsg, own, message.trimmed());
}

int runSecondStart(const QString &text)
{
    switch (SingleInstance::sendToFirst(kInstanceMutex, text)) {
    case SingleInstance::SendResult::Delivered:
        break;
    case SingleInstance::SendResult::NoWindow: {
        QMessageBox box(QMessageBox::Information, QString(), g_secondStartText());
        box.addButton(QStringLiteral("ok"), QMessageBox::AcceptRole);
        kvrRunOwnBox(nullptr, &box);
    } break;
    case SingleInstance::SendResult::Refused:
        qCWarning(lcApp) << "the running player did not take the second start's text";
        break;
    }
    return kExitSecondStart;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    g_chooseWebRendering();
    // A terminal shows warnings and errors only. The lines that tell what the player and its
    // libraries do (the player's progress, the web engine's account of its set-up) are written
    // when a rule asks for them (QT_LOGGING_RULES, which wins over these); the day log keeps its
    // own record either way. The debug lines cost besides: one per hit made a keystroke of the
    // instant search over a long queue ten times as slow.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    // Before the application: the web engine's library asks for its GL context as it is loaded.
    g_passOn = qInstallMessageHandler(quietGraphicsNotices);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VyoPlayer"));
    ModalAutoAnswer::installFromEnvironment();

    // A kill, a hang-up or the end of the session quit the way the menu does, so nothing is lost;
    // from before the first file is read, so that no moment of the start ends the player outside
    // that path. The quit path ends the main event loop, so it runs only there: a request that
    // comes before (heard in a box's loop, or taken after the window is built) ends the loop it
    // came in, a box that waits for an answer no one will give, and is kept for the main loop's
    // start. Until the window is built nothing of the user's is held, and the start just ends.
    QuitSignals quitSignals;
    MainWindow *built = nullptr;
    bool mainLoopRunning = false;
    bool quitAsked = false;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [&] {
        if (built && mainLoopRunning) {
            built->quitting();
            return;
        }
        quitAsked = true;
        QCoreApplication::exit(0);
    });
    // Run first thing in the main loop (queued just before it starts).
    const auto startMainLoop = [&](MainWindow &window) {
        QTimer::singleShot(0, &window, [&mainLoopRunning, &quitAsked, target = &window] {
            mainLoopRunning = true;
            if (quitAsked)
                target->quitting();
        });
        return kvrExecMainLoop();
    };

    g_sDataDir = g_prepareDataDir();
    g_sUpdateIni = g_sDataDir + QStringLiteral("/update.ini");

    const QStringList args = QCoreApplication::arguments();
    const QString firstArgument = args.value(1);

    SingleInstance instance(kInstanceMutex);
    if (!instance.acquire())
        return runSecondStart(firstArgument.isEmpty() ? QStringLiteral("kvr") : firstArgument);

    g_seedUserConfig(QCoreApplication::applicationDirPath(), g_sDataDir);

    QTranslator translator;
    if (translator.load(QStringLiteral(":/new/prefix1/qt_zh_CN")))
        QCoreApplication::installTranslator(&translator);

    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));

    kvrInstallChineseFonts();
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);

    // A failure while styling is logged and start-up goes on unstyled.
    const auto onFailure = [](QString &note) {
        g_exceptionNote(note);
        return true;
    };
    StyleSheetLoad style;
    const bool styleSheetFound = g_guarded("int __cdecl main(int,char *[])", onFailure, [&] {
        style = g_loadStyleSheet(QCoreApplication::applicationDirPath() + QStringLiteral("/ss.css"));
        if (!style.ok) {
            QMessageBox::critical(nullptr, QString(), g_integrityMessage(), QMessageBox::Ok);
            return false;
        }
        g_sStyleVars = style.styleVars;
        return true;
    });
    if (!styleSheetFound)
        return kExitStyleSheet;

    if ((BASS_GetVersion() >> 16) != 0x0204) {
        QMessageBox::critical(nullptr, QStringLiteral("error"), QObject::tr("动态库版本不对，程序将退出"),
                              QMessageBox::Ok);
        return kExitWrongAudioVersion;
    }

    // The window reads the lists and the library: a quit asked for by now ends the start before.
    quitSignals.takePending();
    if (quitAsked) {
        qCInfo(lcApp) << "quit: asked for before the window was built";
        return 0;
    }
    MainWindow window;
    if (!window.audioReady())
        return kExitNoAudioDevice;
    built = &window;
    // A request that came while the window was built (no event loop ran to hear it) is heard now:
    // the window is never shown.
    quitSignals.takePending();
    if (quitAsked) {
        qCInfo(lcApp) << "quit: asked for before the window was shown";
        return startMainLoop(window);
    }
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setObjectName(QStringLiteral("mainwnd"));
    // The skin goes on once every widget of the window is in its place (dressInSkin says why).
    g_guarded("int __cdecl main(int,char *[])", onFailure, [&] {
        window.dressInSkin(style.styleSheet);
        return true;
    });
    WidgetPlaces::installFromEnvironment();

    // The channel opens only now: a second start before this sees "no window" and says so.
    QObject::connect(&instance, &SingleInstance::messageReceived, &window, &MainWindow::dealWithSecondStart);
    instance.listen();

    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.quitting(); });

    bool startHidden = false;
    if (!firstArgument.isEmpty()) {
        if (firstArgument == QLatin1String("-min"))
            startHidden = true;
        else
            window.setStartFile(firstArgument);
    }

    FirstPaintReporter paintReporter(sinceStart);
    window.installEventFilter(&paintReporter);
    window.show();
    window.runOnceAfterShow();
    if (startHidden) {
        if (window.putAway(&window))
            qCInfo(lcApp) << "started: hidden, the tray icon only";
        else
            qCInfo(lcApp) << "started: minimised, no tray to hide in";
    }

    StallWatchdog::installFromEnvironment();
    return startMainLoop(window);
}
