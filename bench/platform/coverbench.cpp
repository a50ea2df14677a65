// The window thread's longest stall while a song downloads whose ID3 tag holds a 12 MB cover
// picture, beside the same song with a tag that holds no picture, both in one run. Each song is
// fetched by the player's own downloader (httpDown, with its check of the song's first bytes and of
// the finished file) from the fake web service, which serves on a thread of its own and sends the
// song as a network would, a piece every few milliseconds (8 MB/s by default), so the downloader
// meets the cover in many reads. A window is shown, and a timer on its thread ticks every 2 ms:
// the figure is the longest gap between two ticks during the download, with the single longest
// event the thread delivered (and to what) beside it. Every file is checked byte for byte.
// Needs a display (Xvfb, or QT_QPA_PLATFORM=offscreen, which is taken when there is none). Files
// are written under TMPDIR. Build it in a release build for meaningful figures.
// Usage: coverbench [runs, default 7] [cover MB, default 12] [MB/s, default 8]   (each figure is
// the median of the runs; the worst run is printed too)

#include "BenchDisplay.h"
#include "BenchTimedApplication.h"
#include "BenchTiming.h"
#include "FakeWebService.h"
#include "services/core/Globals.h"
#include "services/downloads/DownloadSongInfo.h"
#include "services/downloads/httpDown.h"
#include "services/seams/FixedFolderSeam.h"
#include "services/seams/Seam.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kTickMs = 2;
constexpr int kRunTimeoutMs = 300000;
constexpr qsizetype kAudioBytes = 4 * 1024 * 1024;

using benchtiming::median;

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "coverbench: %s\n", qPrintable(why));
    std::exit(1);
}

// Pseudo-random bytes, a different stream for every seed: nothing a cache or a packer could
// shorten.
QByteArray noise(quint64 seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = 0x9e3779b97f4a7c15ULL * (seed + 1);
    for (qsizetype at = 0; at < size; ++at) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[at] = char(state >> 24);
    }
    return bytes;
}

// MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz (417 bytes each).
QByteArray audio(qsizetype size)
{
    QByteArray bytes = noise(7, size);
    static const char header[4] = {char(0xff), char(0xfb), char(0x90), char(0x44)};
    for (qsizetype at = 0; at < size; at += 417)
        for (qsizetype i = 0; i < 4 && at + i < size; ++i)
            bytes[at + i] = header[i];
    return bytes;
}

QByteArray frame(const QByteArray &id, const QByteArray &body)
{
    QByteArray bytes = id;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((body.size() >> shift) & 0xff);
    return bytes + QByteArray(2, '\0') + body;
}

// An ID3v2.3 tag with a title and, when coverBytes > 0, a front cover picture of that size.
QByteArray tag(qsizetype coverBytes)
{
    QByteArray frames = frame("TIT2", QByteArray("\x00", 1) + "Cover");
    if (coverBytes > 0) {
        QByteArray picture = QByteArray("\xFF\xD8\xFF\xE0", 4) + noise(11, coverBytes - 4);
        frames += frame("APIC", QByteArray("\x00image/jpeg\x00\x03\x00", 14) + picture);
    }
    QByteArray header("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        header += char((frames.size() >> shift) & 0x7f);
    return header + frames;
}

struct Figures
{
    double longestGapMs = 0;
    double longestEventMs = 0;
    QString longestEvent;
    double wallMs = 0;
};

// One download of `song` from `url` into an empty folder, the window's thread watched meanwhile.
Figures download(benchtiming::TimedApplication &app, const QString &url, const QByteArray &song)
{
    // No cache folder: the song is fetched, never copied from the streamed-song cache.
    QTemporaryDir downloads;
    FixedFolderSeam folders;
    folders.m_sDownDir = downloads.path();
    ScopedSeam<FolderSeam> installed(&folders);

    _tag_downloadsonginfo_ record;
    record.title = QStringLiteral("Cover");
    record.artist = QStringLiteral("Singer");
    QStandardItem item;
    // It deletes itself once its run has ended.
    QPointer<httpDown> down = new httpDown;
    down->m_pItem = &item;
    down->m_pRecord = &record;
    down->m_bBusy = true;
    record.downloading = true;

    QEventLoop loop;
    QObject::connect(down, &httpDown::downFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kRunTimeoutMs, &loop, &QEventLoop::quit);
    Figures figures;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(kTickMs);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        figures.longestGapMs = std::max(figures.longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    });
    app.longest = {};
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    ticks.start();
    down->dealwithIDResponse(url, song.size());
    loop.exec();
    ticks.stop();
    figures.longestGapMs = std::max(figures.longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
    figures.wallMs = double(wall.nsecsElapsed()) / 1e6;
    figures.longestEventMs = app.longest.ms;
    figures.longestEvent = app.longest.what;

    if (!record.fin)
        fail(QStringLiteral("%1 did not finish (%2)").arg(url, record.status));
    const QString path = down ? down->finalPath() : QString();
    if (benchtiming::readWholeFile(path) != song)
        fail(QStringLiteral("%1 (%2 bytes) is not the song served (%3 bytes)")
                 .arg(path)
                 .arg(QFileInfo(path).size())
                 .arg(song.size()));
    delete down.data();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    benchdisplay::offscreenWithoutDisplay();
    benchtiming::TimedApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 7);
    const int coverMb = std::max(1, argc > 2 ? QByteArray(argv[2]).toInt() : 12);
    const int rateMb = std::max(1, argc > 3 ? QByteArray(argv[3]).toInt() : 8);

    QTemporaryDir work;
    g_sLogDir = work.filePath(QStringLiteral("logs"));
    g_sAppDir = work.path();
    QDir().mkpath(g_sLogDir);
    g_bMainUrlOk = true; // absolute addresses: no URL index first
    // Not the service's host: no pre-request and no credentials, as for any other song address.
    httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));

    const QByteArray sound = audio(kAudioBytes);
    const QByteArray covered = tag(qsizetype(coverMb) * 1024 * 1024) + sound;
    const QByteArray plain = tag(0) + sound;
    FakeWebService service;
    if (!service.start(false))
        fail(QStringLiteral("the fake service did not start"));
    // A piece every 4 ms at the rate asked for, as a network hands a song over.
    FakeHttpConnection::RawBehaviour paced;
    paced.dripMs = 4;
    paced.dripBytes = std::max(1, rateMb * 1024 * 1024 / 250);
    for (const auto &[path, bytes] : {std::pair{QStringLiteral("/mp3/covered.mp3"), &covered},
                                      std::pair{QStringLiteral("/mp3/plain.mp3"), &plain}}) {
        service.serveFile(FakeHost::Files, path, *bytes, "audio/mpeg");
        service.setRawBehaviour(FakeHost::Files, path, paced);
    }
    const QString base = service.baseUrl(FakeHost::Files);

    QLabel window(QStringLiteral("下载中"));
    window.resize(400, 200);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const QString coveredUrl = base + QStringLiteral("/mp3/covered.mp3");
    const QString plainUrl = base + QStringLiteral("/mp3/plain.mp3");
    // Once each unmeasured: the first connection, the network library's set-up.
    download(app, coveredUrl, covered);
    download(app, plainUrl, plain);
    std::vector<Figures> coveredRuns, plainRuns;
    for (int run = 0; run < runs; ++run) {
        // Alternating which goes first, so neither always runs on a warmer machine.
        Figures a, b;
        if (run % 2 == 0) {
            a = download(app, coveredUrl, covered);
            b = download(app, plainUrl, plain);
        } else {
            b = download(app, plainUrl, plain);
            a = download(app, coveredUrl, covered);
        }
        coveredRuns.push_back(a);
        plainRuns.push_back(b);
        std::printf("run %2d: %2d MB cover %6.1f ms longest gap (%6.1f ms event, %5.0f ms wall), "
                    "no cover %6.1f ms (%6.1f ms event, %5.0f ms wall)\n",
                    run + 1, coverMb, a.longestGapMs, a.longestEventMs, a.wallMs, b.longestGapMs,
                    b.longestEventMs, b.wallMs);
    }
    service.stop();

    std::printf("The window thread's longest gap between %d ms ticks while one song downloads at %d MB/s "
                "(%d runs):\n",
                kTickMs, rateMb, runs);
    const struct
    {
        const char *name;
        const std::vector<Figures> &all;
        qsizetype bytes;
    } rows[] = {{"with a cover", coveredRuns, covered.size()}, {"without    ", plainRuns, plain.size()}};
    for (const auto &row : rows) {
        std::vector<double> gaps, events;
        QString worstEvent;
        double worstEventMs = 0;
        for (const Figures &figures : row.all) {
            gaps.push_back(figures.longestGapMs);
            events.push_back(figures.longestEventMs);
            if (figures.longestEventMs > worstEventMs) {
                worstEventMs = figures.longestEventMs;
                worstEvent = figures.longestEvent;
            }
        }
        std::printf("  %s (%5.1f MB): median %6.1f ms, worst %6.1f ms; longest event median %6.1f ms, "
                    "worst %6.1f ms (%s)\n",
                    row.name, double(row.bytes) / 1048576.0, median(gaps),
                    *std::max_element(gaps.begin(), gaps.end()), median(events), worstEventMs,
                    qPrintable(worstEvent));
    }
    std::printf("aim: the longest gap below 50 ms with the cover\n");
    return 0;
}
