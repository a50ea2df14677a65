// Memory and stalls of the running player while no picture answer of the service ever ends.
// Beside it, in the same run, the same player against a service that answers everything.
//   hostilebench [seconds to measure, default 60] [rounds, default 2] [folder for the players' output]
// Run under an X server (xvfb-run). It starts the demo service itself (the catalogue of the run
// command) and, for each case, the built player as a user starts it, with a fresh home whose
// queue holds network songs of the demo and whose settings play it at start. Each song that
// starts asks the image host for its album picture, its singer's picture and the singer's large
// pictures for the lyric page, all at once; the home page asks for its own. In the hostile case
// every one of those answers (and the account's pictures) streams bytes without end.
//
// The measurement starts when the first song plays (after a minute when it never does), reads every
// second the player's own resident memory and the proportional set size of its whole process
// tree (its WebEngine helpers too). The stall watchdog reports every stall of the event loop
// above its threshold from the loop's start on. Each case runs `rounds` times, the cases
// taking turns, and the table ends with the medians and hostile - normal. The output folder gets
// each player's output, with its samples at the end.

#include "BenchPlayer.h"
#include "BenchProcess.h"
#include "E2eHarness.h"

#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <csignal>

#include <unistd.h>

using namespace e2e;

namespace {

struct Run
{
    bool hostile = false;
    qint64 toPlayMs = -1; // from the window's first paint to the first song's stream (0 when that
                          // came first); -1: never
    int imageRequests = 0;
    int stalls = 0;
    int longestStallMs = 0;
    QList<qint64> rssKiB;
    QList<qint64> pssKiB;
    QString stallContext; // the lines before the longest stall
    QByteArray samples;   // one line a second: seconds, RSS, tree PSS (KiB) and the tree's processes
    int thresholdMs = -1; // the watchdog's, as it reports it
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2;
}

QList<double> mib(const QList<qint64> &kib)
{
    QList<double> values;
    for (qint64 v : kib)
        values << double(v) / 1024.0;
    return values;
}

double largest(const QList<double> &values)
{
    return values.isEmpty() ? -1 : *std::max_element(values.cbegin(), values.cend());
}

// The queue: network songs, the singers taking turns, so each song that starts brings a singer
// whose pictures are not known yet.
QList<quint32> queuedSongs(const FakeDemoCatalogue &catalogue)
{
    QList<quint32> firstOfSinger;
    QList<quint32> rest;
    QList<quint32> singers;
    for (const FakeDemoCatalogue::Song &song : catalogue.songs()) {
        if (singers.contains(song.singerId)) {
            rest << song.id;
        } else {
            singers << song.singerId;
            firstOfSinger << song.id;
        }
    }
    return firstOfSinger + rest;
}

bool writeHome(const User &user, const FakeDemoCatalogue &catalogue)
{
    if (!QDir().mkpath(user.dataDir()))
        return false;
    {
        // Plays at start, the queue in order and over again.
        QSettings ini(user.dataDir() + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("AutoPlay"), QStringLiteral("1"));
        ini.setValue(QStringLiteral("playMode"), QStringLiteral("2"));
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    QList<QList<QPair<QString, QString>>> rows;
    for (quint32 id : queuedSongs(catalogue)) {
        const FakeDemoCatalogue::Song *song = catalogue.song(id);
        rows.append({{QStringLiteral("Duartion"), QStringLiteral("%1:%2")
                                                      .arg(song->seconds / 60, 2, 10, QLatin1Char('0'))
                                                      .arg(song->seconds % 60, 2, 10, QLatin1Char('0'))},
                     {QStringLiteral("filePath"), QString::number(id)},
                     {QStringLiteral("type"), QStringLiteral("2")},
                     {QStringLiteral("title"), song->title},
                     {QStringLiteral("bytesize"), QStringLiteral("idvalid")},
                     {QStringLiteral("artist"), catalogue.artistOf(*song)},
                     {QStringLiteral("id"), QString::number(id)},
                     {QStringLiteral("albumpic"), QString()},
                     {QStringLiteral("sAlbumName"), QString()}});
    }
    return writeListFile(user.dataDir() + QStringLiteral("/defaultList"), QStringLiteral("list"), rows);
}

const QRegularExpression kShown(QStringLiteral("started: window shown after"));
const QRegularExpression kPlaying(QStringLiteral("created,hStream:[1-9]"));

// The time of the first line of the output (written with timedMessagePattern()) that matches, in
// milliseconds since the epoch; 0 when none does.
qint64 lineTime(const QByteArray &output, const QRegularExpression &pattern)
{
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (pattern.match(text).hasMatch()) {
            const QDateTime when = QDateTime::fromString(text.left(23), Qt::ISODateWithMs);
            return when.isValid() ? when.toMSecsSinceEpoch() : 0;
        }
    }
    return 0;
}

// One run of the player; false when the set-up failed (no window).
bool measure(DemoService &demo, const QString &hostsIni, bool hostile, int seconds, const QString &logFile,
             Run *run)
{
    FakeWebService &service = demo.service();
    service.clearFaults();
    if (hostile) {
        service.setFault(FakeHost::Image, QStringLiteral("/*"), FakeFault::endless());
        service.setFault(FakeHost::Account, QStringLiteral("/userpic/*"), FakeFault::endless());
    }
    service.clearRequests();
    run->hostile = hostile;

    QTemporaryDir home;
    const User user = User::make(home.path());
    if (!home.isValid() || !writeHome(user, demo.catalogue())) {
        qWarning("cannot lay out the player's home in %s", qPrintable(home.path()));
        return false;
    }
    Player player(user, hostsIni);
    if (!startAsAUser(player))
        return false;
    // With the queue played at start, the first stream may open before the first paint.
    if (player.waitForLine(kPlaying, 60000))
        run->toPlayMs =
            qMax<qint64>(0, lineTime(player.output(), kPlaying) - lineTime(player.output(), kShown));

    const qint64 pid = player.pid();
    for (int second = 1; second <= seconds; ++second) {
        drain(player, 1000);
        // A process that has ended (or is ending) has no resident memory left to count.
        const qint64 rss = player.running() ? rssKiB(pid) : 0;
        if (rss <= 0)
            break;
        run->rssKiB << rss;
        run->pssKiB << treePssKiB(pid);
        run->samples += QByteArray::number(second) + ' ' + QByteArray::number(rss) + ' ' +
                        QByteArray::number(run->pssKiB.last()) + ' ' +
                        QByteArray::number(processTree(pid).size()) + '\n';
    }
    run->imageRequests = int(service.requests(FakeHost::Image).size());

    static const QRegularExpression threshold(QStringLiteral("reporting event-loop stalls above (\\d+) ms"));
    if (const QRegularExpressionMatch m = threshold.match(QString::fromUtf8(player.output())); m.hasMatch())
        run->thresholdMs = m.captured(1).toInt();
    // From the event loop's start: the pictures are asked for as the queue starts, before the
    // first paint, and a stall then holds the window back.
    const QByteArray output = player.output();
    const QList<Stall> stalls = stallsOf(output);
    run->stalls = int(stalls.size());
    for (const Stall &stall : stalls)
        run->longestStallMs = qMax(run->longestStallMs, stall.ms);
    if (run->longestStallMs > 0) {
        const QList<QByteArray> lines = output.split('\n');
        const QByteArray longest = "blocked for " + QByteArray::number(run->longestStallMs) + " ms";
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).contains("stall: the event loop was " + longest)) {
                run->stallContext = QString::fromUtf8(lines.mid(qMax<qsizetype>(0, i - 4), 7).join('\n'));
                break;
            }
        }
    }
    if (!player.running())
        qWarning("the player ended by itself after %d s of the measurement (%s case, exit code %d)",
                 int(run->rssKiB.size()), hostile ? "hostile" : "normal", player.exitCode());

    player.signal(SIGTERM);
    if (!player.waitForExit(20000))
        player.killHard();
    if (!logFile.isEmpty()) {
        QFile file(logFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(player.output() + "\n---- seconds, RSS KiB, tree PSS KiB, processes\n" + run->samples);
    }
    return true;
}

// One row of figures: seconds measured (fewer when the player ended by itself), image requests,
// stalls, longest stall, RSS median and max, PSS median and max, time to play.
constexpr int kColumns = 9;
struct Row
{
    double values[kColumns];
};

Row rowOf(const Run &run)
{
    const QList<double> rss = mib(run.rssKiB);
    const QList<double> pss = mib(run.pssKiB);
    return {{double(run.rssKiB.size()), double(run.imageRequests), double(run.stalls),
             double(run.longestStallMs), median(rss), largest(rss), median(pss), largest(pss),
             double(run.toPlayMs)}};
}

void printRow(QTextStream &out, const QString &name, const Row &row, bool signedValues = false)
{
    const auto cell = [signedValues](double value, bool isMb) {
        if (qIsNaN(value))
            return QStringLiteral("-");
        QString text = isMb ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
        if (signedValues && value > 0)
            text.prepend(QLatin1Char('+'));
        if (!signedValues && value < 0)
            text = QStringLiteral("-");
        return text;
    };
    out << qSetFieldWidth(18) << Qt::left << name << Qt::right << qSetFieldWidth(9);
    for (int i = 0; i < kColumns; ++i)
        out << cell(row.values[i], i >= 4 && i <= 7);
    out << qSetFieldWidth(0) << "\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 60;
    const int rounds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 2;
    const QString logs = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (!logs.isEmpty())
        QDir().mkpath(logs);

    QTemporaryDir work;
    const QString hostsIni = work.filePath(QStringLiteral("hosts.ini"));
    DemoService demo;
    if (!work.isValid() || !demo.start(hostsIni) || !demo.nameUpdateAddress(hostsIni)) {
        qWarning("the demo service did not start");
        return 1;
    }

    QList<Run> runs;
    for (int round = 1; round <= rounds; ++round) {
        for (bool hostile : {false, true}) {
            const QString name = QStringLiteral("%1 %2").arg(hostile ? "hostile" : "normal").arg(round);
            QTextStream(stderr) << "measuring: " << name << Qt::endl;
            Run run;
            const QString logFile =
                logs.isEmpty()
                    ? QString()
                    : logs + QStringLiteral("/%1-%2.log").arg(hostile ? "hostile" : "normal").arg(round);
            if (!measure(demo, hostsIni, hostile, seconds, logFile, &run))
                return 1;
            if (!run.stallContext.isEmpty())
                QTextStream(stderr) << "longest stall of " << name << ", after:\n"
                                    << run.stallContext << "\n";
            runs << run;
        }
    }

    QTextStream out(stdout);
    const int thresholdMs = runs.first().thresholdMs;
    out << "The player for " << seconds
        << " s after its first song played, the service answering every picture "
        << "(normal) or none ever ending (hostile); stalls above " << thresholdMs
        << " ms of the event loop from its start on; sizes in MiB\n";
    out << qSetFieldWidth(18) << Qt::left << "case" << Qt::right << qSetFieldWidth(9);
    for (const char *header :
         {"seconds", "img req", "stalls", "longest", "RSS med", "RSS max", "PSS med", "PSS max", "play ms"})
        out << header;
    out << qSetFieldWidth(0) << "\n";
    Row medians[2];
    for (int side = 0; side < 2; ++side) {
        QList<double> columns[kColumns];
        int n = 0;
        for (const Run &run : std::as_const(runs)) {
            if (run.hostile != bool(side))
                continue;
            const Row row = rowOf(run);
            printRow(out, QStringLiteral("%1 %2").arg(side ? "hostile" : "normal").arg(++n), row);
            for (int i = 0; i < kColumns; ++i)
                columns[i] << row.values[i];
        }
        for (int i = 0; i < kColumns; ++i)
            medians[side].values[i] = median(columns[i]);
    }
    printRow(out, QStringLiteral("normal, median"), medians[0]);
    printRow(out, QStringLiteral("hostile, median"), medians[1]);
    Row difference;
    for (int i = 0; i < kColumns; ++i)
        difference.values[i] = medians[1].values[i] < 0 || medians[0].values[i] < 0
                                   ? qQNaN()
                                   : medians[1].values[i] - medians[0].values[i];
    printRow(out, QStringLiteral("hostile - normal"), difference, true);
    return 0;
}
