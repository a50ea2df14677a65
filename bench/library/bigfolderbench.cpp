// A folder of 100,000 small song files imported into the library with its four real pages, as
// the folder import and the quick scan of a stick do: the longest pause of the GUI thread (the
// largest gap between two ticks of a 10 ms timer, from the import's start until the pages show
// every song kept, which they take a bounded number a turn of the event loop), and the longest
// from the hand-over to the pages on; the time to the report and to every song shown, the songs
// the library kept, and the memory of the process: its peak (VmHWM) and its resident size (VmRSS)
// before, and after the import once the work is gone. Also the time of the hand-over itself, the
// pause that holds the progress dialog's first show, the GUI thread's own work in these pauses
// (the rest is the time a loaded machine gave to other threads) and the longest single event. The
// library holds no more than its file does, so most of the folder is only counted.
//
// The files are hard links to one short mp3 (an ID3 tag and a few silent frames), so the folder
// costs a few files' space. Needs a display (Xvfb, or QT_QPA_PLATFORM=offscreen, which is taken when
// there is none): the import shows its progress dialog.
// Usage: bigfolderbench [files]   (default 100000). Build it in a release build for meaningful
// figures.

#include "BenchDisplay.h"
#include "BenchMemory.h"
#include "BenchTimedApplication.h"
#include "BenchTiming.h"
#include "library/LocalLibrary.h"
#include "library/LocalSongImporter.h"
#include "library/LocalSongList.h"
#include "library/WgtLocalAllSong.h"
#include "library/WgtLocalDir.h"
#include "library/WgtLocalLists.h"
#include "library/WgtLocalSinger.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/seams/LoggingMainWindowSeam.h"
#include "shell/kvrProgressDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// The library's part of the main window.
class LibrarySeam : public LoggingMainWindowSeam
{
public:
    LocalLibrary *library = nullptr;
    QString report;
    qint64 handOverMs = 0;
    bool handedOver = false;
    void refreshLocalWgts() override
    {
        handedOver = true;
        QElapsedTimer clock;
        clock.start();
        library->handOver();
        handOverMs += clock.elapsed();
    }
    void updateLocalWgtsCounts() override { library->purgeRemoved(); }
    void forwardToLocalAllSong(QHash<QString, _tag_localsonginfo_ *> &table) override
    {
        library->markRowRecord(table);
    }
    int execMessageBox(const QString &, const QString &text, int) override
    {
        report = text;
        return 0;
    }
};

// An ID3v2.3 tag with a title, then silent MPEG-1 layer III frames.
QByteArray smallSong()
{
    const QByteArray title = QByteArray(1, '\0') + "Tone";
    QByteArray frame = "TIT2" + QByteArray(3, '\0') + char(title.size()) + QByteArray(2, '\0') + title;
    QByteArray song = QByteArray("ID3\x03\x00\x00\x00\x00\x00", 9) + char(frame.size()) + frame;
    const QByteArray header("\xFF\xFB\x90\x64", 4); // 128 kbit/s, 44.1 kHz: 417 bytes a frame
    for (int i = 0; i < 8; ++i)
        song += header + QByteArray(413, '\0');
    return song;
}

// Tells when a widget is first shown.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(std::function<void()> shown)
        : m_shown(std::move(shown))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_shown();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_shown;
};

} // namespace

int main(int argc, char **argv)
{
    benchdisplay::offscreenWithoutDisplay();
    benchtiming::TimedApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    g_sDataDir = dir.path();
    g_sLogDir = dir.path();

    const QString folder = dir.filePath(QStringLiteral("stick"));
    QDir().mkpath(folder);
    // A file system allows some 65,000 links to one file: a copy of the song for every 50,000.
    QString source;
    for (int i = 0; i < files; ++i) {
        if (i % 50000 == 0) {
            source = dir.filePath(QStringLiteral("source%1.mp3").arg(i / 50000));
            QFile song(source);
            if (!song.open(QIODevice::WriteOnly) || song.write(smallSong()) < 0)
                qFatal("cannot write %s", qPrintable(source));
        }
        const QByteArray link =
            QFile::encodeName(folder + QStringLiteral("/song%1.mp3").arg(i, 6, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(source).constData(), link.constData()) != 0)
            qFatal("cannot link %s", link.constData());
    }

    const long hwmBefore = benchmemory::statusKiB("VmHWM");
    const long rssBefore = benchmemory::statusKiB("VmRSS");
    qint64 longestGap = 0;
    qint64 longestPagesGap = 0; // from the hand-over on
    qint64 dialogShownAt = -1;
    qint64 dialogShowGap = -1; // the pause that holds the progress dialog's first show
    double longestGapCpu = 0;  // the GUI thread's own work in those pauses
    double dialogShowGapCpu = 0;
    double importMs = 0;
    double shownMs = 0;
    int kept = 0;
    QString report;
    qint64 handOverMs = 0;
    long rssAfter = 0;
    {
        WgtLocalAllSong allSongs;
        WgtLocalSinger singers;
        WgtLocalLists albums;
        WgtLocalDir folders;
        LocalLibrary library(&allSongs, &singers, &albums, &folders);
        LibrarySeam seam;
        seam.library = &library;
        g_setMainWindowSeam(&seam);

        QElapsedTimer tickClock;
        qint64 lastTick = 0;
        double lastCpu = benchtiming::threadCpuMs();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            const qint64 now = tickClock.elapsed();
            const double cpu = benchtiming::threadCpuMs();
            if (dialogShownAt >= 0 && dialogShowGap < 0) {
                dialogShowGap = now - lastTick;
                dialogShowGapCpu = cpu - lastCpu;
            }
            if (now - lastTick > longestGap) {
                longestGap = now - lastTick;
                longestGapCpu = cpu - lastCpu;
            }
            lastCpu = cpu;
            if (seam.handedOver)
                longestPagesGap = std::max(longestPagesGap, now - lastTick);
            lastTick = now;
        });
        LocalSongImporter *importer = albums.importer();
        QEventLoop loop;
        QObject::connect(importer, &LocalSongImporter::imported, &loop, [&](int songs, int) {
            kept = songs;
            loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        app.longest = {};
        tickClock.start();
        ticker.start();
        importer->importFolder(folder);
        ShowWatch watch([&] {
            if (dialogShownAt < 0)
                dialogShownAt = tickClock.elapsed();
        });
        if (importer->progressDialog())
            importer->progressDialog()->installEventFilter(&watch);
        loop.exec();
        importMs = double(clock.nsecsElapsed()) / 1e6;
        while (albums.importList()->rowCount() < kept)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        shownMs = double(clock.nsecsElapsed()) / 1e6;
        // The tick that comes after the last turn tells its pause too.
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
        const qint64 lastGap = tickClock.elapsed() - lastTick;
        if (lastGap > longestGap) {
            longestGap = lastGap;
            longestGapCpu = benchtiming::threadCpuMs() - lastCpu;
        }
        longestPagesGap = std::max(longestPagesGap, lastGap);
        ticker.stop();
        report = seam.report;
        handOverMs = seam.handOverMs;
        rssAfter = benchmemory::statusKiB("VmRSS");
        g_setMainWindowSeam(nullptr);
    }

    std::printf("%d song files in one folder\n", files);
    std::printf("import to its report:      %10.1f ms  (%d songs kept)\n", importMs, kept);
    std::printf("report: %s\n", qPrintable(QString(report).replace(QLatin1Char('\n'), QLatin1String(" / "))));
    std::printf("import to every song shown: %9.1f ms\n", shownMs);
    std::printf(
        "longest GUI-thread pause:  %10lld ms  (aim: at most 100; %.1f ms of it the thread's own work)\n",
        qlonglong(longestGap), longestGapCpu);
    std::printf("  of which from the hand-over to every song shown: %lld ms\n", qlonglong(longestPagesGap));
    if (dialogShowGap >= 0)
        std::printf("  the one that holds the progress dialog's first show: %lld ms (%.1f ms of work)\n",
                    qlonglong(dialogShowGap), dialogShowGapCpu);
    else
        std::printf("  the progress dialog was not shown\n");
    std::printf("longest single event:      %10.1f ms  (%s)\n", app.longest.ms, qPrintable(app.longest.what));
    std::printf("the hand-over itself:      %10lld ms\n", qlonglong(handOverMs));
    std::printf("VmHWM before / after:      %10.1f / %.1f MiB\n", hwmBefore / 1024.0,
                benchmemory::statusKiB("VmHWM") / 1024.0);
    std::printf("VmRSS before / after, with the library's pages: %.1f / %.1f MiB\n", rssBefore / 1024.0,
                rssAfter / 1024.0);
    return 0;
}
