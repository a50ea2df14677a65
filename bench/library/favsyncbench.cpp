// The favourite sync of a member with many large lists, against the fake web service: the GUI
// thread's longest pause while the lists' answers arrive and the pages fill (the aim is at most
// 100 ms), and how many requests the service got for each list (the aim is one).
//   favsyncbench [lists, default 50] [songs per list, default 1200] [syncs, default 2]
//                [many lists, default 5000] [characters added to each title, default 0]
// Each sync of the large lists runs from the sync's start until the all-favourite-songs page holds
// every song; the second and later syncs also replace what the one before built. Then one sync of
// `many lists` lists of one song each, for the requests per list. The favourite lists page and the
// all-favourite-songs page are wired as the main window wires them; the pause is the largest gap
// between two ticks of a 5 ms timer on the GUI thread; the peak is the whole process's, the fake
// service's answers included. The worst sync a member may have is three lists at an answer's byte
// bound within the sync's budget: favsyncbench 3 22000 1 1 160. Needs a display (Xvfb, or
// QT_QPA_PLATFORM=offscreen, which is taken when there is none). Beside the pause, the GUI
// thread's own work in it (the rest is the time a loaded machine gave to other threads) and the
// longest single event the thread delivered, with its receiver. Printed, never asserted; build
// it in a release build for meaningful figures.

#include "BenchDisplay.h"
#include "BenchMemory.h"
#include "BenchTimedApplication.h"
#include "BenchTiming.h"
#include "FakeFavourites.h"
#include "FakeServiceHosts.h"
#include "FakeWebService.h"
#include "library/WgtFavAllSong.h"
#include "library/WgtFavLists.h"
#include "services/client/ServiceClient.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/seams/LoggingMainWindowSeam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString kMember = QStringLiteral("20001");

QList<FakeFavourites::List> makeLists(int lists, int songsPerList, int titlePadding = 0)
{
    const QString padding(titlePadding, QChar(0x58F0));
    QList<FakeFavourites::List> made;
    int next = 1000000;
    for (int l = 0; l < lists; ++l) {
        FakeFavourites::List list;
        list.id = l == 0 ? kMember : QString::number(300000 + l);
        list.title = QStringLiteral("歌单 %1").arg(l);
        for (int s = 0; s < songsPerList; ++s, ++next) {
            list.songs << FakeFavourites::Song{QString::number(next),
                                               QStringLiteral("一首很长的歌名 %1").arg(next) + padding,
                                               QStringLiteral("歌手 %1").arg(next % 997),
                                               QString::number(next % 997),
                                               QStringLiteral("专辑 %1").arg(next % 4999),
                                               QString::number(next % 4999),
                                               200 + next % 100,
                                               qint64(200 + next % 100) * 16000};
        }
        made << list;
    }
    return made;
}

// The main window's part: a sync asks for the lists; a failure's box is counted.
class SyncSeam : public LoggingMainWindowSeam
{
public:
    std::function<void()> onSync;
    int boxes = 0;

    void syncFavList() override { onSync(); }
    int execMessageBox(const QString &, const QString &text, int) override
    {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return 0;
    }
};

struct Result
{
    qint64 longestGapMs = 0;
    double longestGapCpuMs = 0;
    benchtiming::TimedApplication::Longest longestEvent;
    qint64 ms = 0;
    double requestsPerList = 0;
    bool complete = false;
    double peakMiB = 0;
};

} // namespace

int main(int argc, char **argv)
{
    benchdisplay::offscreenWithoutDisplay();
    benchtiming::TimedApplication app(argc, argv);
    // As the player runs: its debug lines are written only when asked for.
    QLoggingCategory::setFilterRules(QStringLiteral("kvr.*.debug=false"));
    const int lists = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 50);
    // 60,000 songs in all: near the most a sync takes (WgtFavLists::kMaxSyncNodes).
    const int songs = std::max(1, argc > 2 ? QByteArray(argv[2]).toInt() : 1200);
    const int syncs = std::max(1, argc > 3 ? QByteArray(argv[3]).toInt() : 2);
    const int manyLists = std::max(1, argc > 4 ? QByteArray(argv[4]).toInt() : 5000);
    // Characters added to every title, to bring a list's answer to its byte bound.
    const int titlePadding = std::max(0, argc > 5 ? QByteArray(argv[5]).toInt() : 0);

    FakeWebService fake;
    if (!fake.start())
        qFatal("the fake service did not start");
    useFakeService(fake);
    FakeFavourites favourites;
    favourites.install(&fake);

    ServiceClient client;
    g_phttpHandler = &client;
    SyncSeam seam;
    g_setMainWindowSeam(&seam);

    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *page = new WgtFavLists(&window);
    auto *allSongs = new WgtFavAllSong(&window);
    layout->addWidget(page);
    layout->addWidget(allSongs);
    window.resize(1600, 700);
    window.show();

    const auto stillWanted = [page](const HttpAnswer &a) {
        return page->isCurrentAnswer(a.nType, a.uUserData);
    };
    const auto failed = [page](const HttpAnswer &) { page->syncFailed(); };
    client.setRoute(
        HTTPREQUEST_TYPE_FAVLIST, page,
        [page](const HttpAnswer &a) { page->dealwithFavListResponse(a.text, a.uUserData); }, failed,
        stillWanted);
    client.setRoute(
        HTTPREQUEST_TYPE_FAVLIST_DETAIL, page,
        [page](const HttpAnswer &a) { page->dealwithFavListDetailResponse(a.data, a.uUserData); }, failed,
        stillWanted);
    QObject::connect(page, &WgtFavLists::favSongsReady, allSongs, &WgtFavAllSong::addSongstoAllsong);
    QObject::connect(page, &WgtFavLists::favSongsLeaving, allSongs, &WgtFavAllSong::clearAll);
    seam.onSync = [page, &client] {
        g_pBtnSyncFav->setEnabled(false);
        page->beginSync();
        client.startHttpRequest(ServiceUrl(g_endpoints().favLists).value(g_sMemberId).toUrl(),
                                HTTPREQUEST_TYPE_FAVLIST, page->syncTag());
    };
    g_sMemberId = kMember;
    page->updateLoginState();

    QElapsedTimer tickClock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    double lastCpu = 0;
    double longestCpu = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = tickClock.elapsed();
        const double cpu = benchtiming::threadCpuMs();
        if (now - lastTick > longest) {
            longest = now - lastTick;
            longestCpu = cpu - lastCpu;
        }
        lastTick = now;
        lastCpu = cpu;
    });

    const auto runSync = [&](int expectedLists, int expectedSongs) {
        fake.clearRequests();
        const int boxesBefore = seam.boxes;
        Result result;
        QElapsedTimer clock;
        clock.start();
        tickClock.start();
        lastTick = 0;
        longest = 0;
        lastCpu = benchtiming::threadCpuMs();
        app.longest = {};
        ticker.start();
        benchmemory::resetPeak();
        g_mainWindowSeam()->syncFavList();
        // Until the build and the all-songs page's last row, or a failure, or ten minutes.
        while (clock.elapsed() < 600000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (seam.boxes != boxesBefore)
                break;
            if (g_pBtnSyncFav->isEnabled() && allSongs->songCount() >= expectedSongs) {
                result.complete = true;
                break;
            }
        }
        ticker.stop();
        result.peakMiB = benchmemory::statusKiB("VmHWM") / 1024.0;
        result.longestGapMs = longest;
        result.longestGapCpuMs = longestCpu;
        result.longestEvent = app.longest;
        result.ms = clock.elapsed();
        int detail = 0;
        for (const FakeRequest &request : fake.requests(FakeHost::Account)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QLatin1String("diy-gdmusic"))
                ++detail;
        }
        result.requestsPerList = double(detail) / double(expectedLists);
        return result;
    };

    std::printf("%-34s %10s %14s %10s %12s %10s\n", "sync", "time ms", "longest gap ms", "(own work)",
                "req./list", "complete");
    const auto print = [](const QString &name, const Result &r) {
        std::printf("%-34s %10lld %14lld %10.1f %12.2f %10s\n", qPrintable(name), r.ms, r.longestGapMs,
                    r.longestGapCpuMs, r.requestsPerList, r.complete ? "yes" : "no");
        std::printf("    longest event: %.1f ms, %s\n", r.longestEvent.ms, qPrintable(r.longestEvent.what));
        std::printf("    peak memory of the process (the fake service's answers included): %.0f MB\n",
                    r.peakMiB);
        std::fflush(stdout);
    };
    favourites.setLists(kMember, makeLists(lists, songs, titlePadding));
    for (int i = 0; i < syncs; ++i)
        print(QStringLiteral("%1 lists x %2 songs, sync %3").arg(lists).arg(songs).arg(i + 1),
              runSync(lists, lists * songs));
    favourites.setLists(kMember, makeLists(manyLists, 1));
    print(QStringLiteral("%1 lists x 1 song").arg(manyLists), runSync(manyLists, manyLists));

    g_sMemberId.clear();
    g_setMainWindowSeam(nullptr);
    delete page;
    delete allSongs;
    g_phttpHandler = nullptr;
    return 0;
}
