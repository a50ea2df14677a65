// The longest stall of the player's window thread when the service asks too much at once: a
// service page that sends one download command naming 10,000 songs through the bridge, and a radio
// channel list of 10,000 channels; beside them a start against the plain demo, for reference.
//   bulkbench [songs, default 10000] [channels, default 10000] [rounds, default 1] [folder for the output]
// Run under an X server (xvfb-run) with a window manager, as a user's desktop has one: the songs'
// command is sent by a click of the real pointer (xdotool). Each case starts the demo service (the
// run command's catalogue) with its hostile answer in place and the built player as a user starts
// it, with a fresh home and the stall watchdog at 100 ms. The songs' page is the home page, which
// sends its command when it is clicked, as the player runs a page's command only behind the user's
// own click; the channel list answers the start's own request, held back until then. Stalls count
// from two seconds after the home page's load (the start's own, the web engine's, are left out)
// until five seconds after the command reached the service's song-information host (or the
// channels' row was logged); then the player gets SIGTERM. The table gives those stalls, the
// longest, and how long the player took to end after the signal. The watchdog reports from
// kReportMs on, so that the longest shows how far a case stays below the stall it must not reach.

#include "BenchPlayer.h"
#include "E2eHarness.h"
#include "FakeBulkAnswers.h"

#include <QGuiApplication>
#include <QTextStream>

#include <csignal>

using namespace e2e;

namespace {

constexpr int kReportMs = 40;

enum class Case
{
    Plain,
    Songs,
    Channels
};

struct Run
{
    Case kind = Case::Plain;
    bool triggered = false; // the hostile answer was seen taken
    int stalls = 0;         // above kStallWatchMs
    int longestStallMs = 0; // from kReportMs on
    qint64 exitMs = -1;     // from SIGTERM to the end; -1: killed
    QString stallContext;
};

const char *nameOf(Case kind)
{
    switch (kind) {
    case Case::Songs:
        return "download command";
    case Case::Channels:
        return "radio channels";
    case Case::Plain:
        break;
    }
    return "plain demo";
}

bool measure(Case kind, int songs, int channels, const QString &logFile, Run *run)
{
    QTemporaryDir work;
    const QString hostsIni = work.filePath(QStringLiteral("hosts.ini"));
    DemoService demo;
    if (!work.isValid() || !demo.start(hostsIni)) {
        qWarning("the demo service did not start");
        return false;
    }
    FakeWebService &service = demo.service();
    const QString serviceBase = service.baseUrl(FakeHost::Service);
    // Both come once the start is over, so that its own stalls (the web engine's) are not counted:
    // the page is clicked seconds after its load, the channel list is held until then.
    if (kind == Case::Songs)
        service.setAnswer(FakeHost::Service, QStringLiteral("/index.html"),
                          FakeAnswer::bytes(fakebulk::downloadCommandPage(songs), "text/html"));
    if (kind == Case::Channels) {
        service.setAnswer(FakeHost::Service, QStringLiteral("/do/apihandler.ashx?t=GetFMClass"),
                          FakeAnswer::xml(fakebulk::channelList(serviceBase, channels)));
        service.setFault(FakeHost::Service, QStringLiteral("/do/apihandler.ashx?t=GetFMClass"),
                         FakeFault::stall());
    }
    run->kind = kind;

    QTemporaryDir home;
    const User user = User::make(home.path());
    Player player(user, hostsIni);
    // Without the debug lines, as a user runs it: the channel list alone writes one per channel. The
    // lines this waits for (the window shown, a page loaded, the channels' row, a widget's place)
    // are info lines, which a user's player writes only when asked.
    player.setEnv(QStringLiteral("QT_LOGGING_RULES"),
                  QStringLiteral("kvr.*.debug=false;kvr.app.info=true;kvr.online.info=true"));
    // Only the case that clicks watches a widget's place: the seam is work of its own.
    const QString homeView = QStringLiteral("webm_wWebViewHome");
    if (!startAsAUser(player, kReportMs, kind == Case::Songs ? QStringList{homeView} : QStringList{}))
        return false;
    // The player's output is read all along: a full pipe would hold its window thread.
    const auto seen = [&player](const std::function<bool()> &condition) {
        player.output();
        return condition();
    };
    static const QRegularExpression homeLoaded(QStringLiteral("加载完成 +http[^ ]*/index.html"));
    if (!waitFor(
            [&] {
                return seen([&] { return homeLoaded.match(QString::fromUtf8(player.output())).hasMatch(); });
            },
            120000)) {
        qWarning("the home page never loaded:\n%s", player.output().right(3000).constData());
        return false;
    }
    drain(player, 2000);
    // Stalls reported from here on count.
    const qsizetype from = player.output().size();
    service.releaseStalls();
    const QString firstSong = QStringLiteral("/%1.xml").arg(fakebulk::kFirstSongId);
    static const QRegularExpression channelRow(QStringLiteral("radio channels:[^\\n]*"));
    QString channelLine;
    switch (kind) {
    case Case::Songs:
        if (!player.click(homeView)) {
            qWarning("the home view could not be clicked: no place of it, or xdotool failed");
            break;
        }
        run->triggered =
            waitFor([&] { return seen([&] { return demo.asked(FakeHost::Site, firstSong); }); }, 120000);
        if (run->triggered)
            QTextStream(stderr) << "the command ran: the service was asked for " << firstSong << Qt::endl;
        break;
    case Case::Channels:
        run->triggered = waitFor(
            [&] {
                return seen([&] {
                    channelLine = channelRow.match(QString::fromUtf8(player.output().mid(from))).captured();
                    return !channelLine.isEmpty();
                });
            },
            120000);
        if (run->triggered)
            QTextStream(stderr) << "the channels came: " << channelLine << Qt::endl;
        break;
    case Case::Plain:
        run->triggered = true;
        break;
    }
    // The watchdog reports a stall once it is over: time for the last one to end and be written.
    waitFor([&] { return seen([&] { return !player.running(); }); }, 5000);

    const QByteArray output = player.output();
    const QList<Stall> stalls = stallsOf(output);
    for (const Stall &stall : stalls) {
        if (stall.at < from)
            continue;
        if (stall.ms > kStallWatchMs)
            ++run->stalls;
        if (stall.ms > run->longestStallMs) {
            run->longestStallMs = stall.ms;
            run->stallContext = linesBefore(output, stall.at, 6);
        }
    }

    QElapsedTimer clock;
    clock.start();
    player.signal(SIGTERM);
    if (player.waitForExit(60000))
        run->exitMs = clock.elapsed();
    else
        player.killHard();
    if (!logFile.isEmpty()) {
        QFile file(logFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(player.output());
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int songs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10000;
    const int channels = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 10000;
    const int rounds = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 1;
    const QString logs = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (!logs.isEmpty())
        QDir().mkpath(logs);

    QList<Run> runs;
    for (int round = 1; round <= rounds; ++round) {
        for (Case kind : {Case::Plain, Case::Songs, Case::Channels}) {
            QTextStream(stderr) << "measuring: " << nameOf(kind) << " " << round << Qt::endl;
            Run run;
            QString name = QString::fromLatin1(nameOf(kind));
            name.replace(QLatin1Char(' '), QLatin1Char('-'));
            const QString logFile =
                logs.isEmpty() ? QString() : logs + QStringLiteral("/%1-%2.log").arg(name).arg(round);
            if (!measure(kind, songs, channels, logFile, &run))
                return 1;
            if (!run.stallContext.isEmpty())
                QTextStream(stderr) << "longest stall of " << nameOf(kind) << ", after:\n"
                                    << run.stallContext << "\n";
            runs << run;
        }
    }

    QTextStream out(stdout);
    out << "The player after its start until 5 s after the service's hostile answer was taken: " << songs
        << " songs in one download command, " << channels
        << " radio channels; stalls of the window thread above " << kStallWatchMs
        << " ms, and the longest one of more than " << kReportMs << " ms\n";
    out << qSetFieldWidth(20) << Qt::left << "case" << Qt::right << qSetFieldWidth(12) << "taken"
        << "stalls"
        << "longest ms"
        << "SIGTERM ms" << qSetFieldWidth(0) << "\n";
    for (const Run &run : std::as_const(runs)) {
        out << qSetFieldWidth(20) << Qt::left << nameOf(run.kind) << Qt::right << qSetFieldWidth(12)
            << (run.triggered ? "yes" : "no") << run.stalls << run.longestStallMs
            << (run.exitMs < 0 ? QStringLiteral("killed") : QString::number(run.exitMs)) << qSetFieldWidth(0)
            << "\n";
    }
    return 0;
}
