// CPU of the desktop lyrics while they sing a karaoke line, against the same time with the lyrics
// hidden, in one process and one run (the two alternate in 5 s slices): the difference is what
// drawing the lyrics costs. The 20 ms
// tick runs in both halves, as it does in the player whenever a song plays. Run under an X server
// (xvfb-run) to measure real window updates; without a display the offscreen platform is used.
//   lrcbench [seconds per half, default 30]

#include "BenchDisplay.h"
#include "lyrics/DesktopLrcLabel.h"
#include "lyrics/LrcData.h"
#include "lyrics/desktopLrc.h"
#include "services/core/Globals.h"
#include "services/folders/CDManager.h"
#include "shell/ShellGlobals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

#include <sys/resource.h>

namespace {

constexpr int kWarmUpMs = 2000;

// User and system CPU time of this process (all its threads), in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A word-timed lyric of lines of twelve words, each word 250 ms: a new line every 3 s, the
// played edge moving every tick, for as long as the run lasts.
QString karaokeLyric(int seconds)
{
    const QString words = QStringLiteral("春眠不觉晓处处闻啼鸟夜来");
    QString text;
    int ms = 0;
    for (int line = 0; ms < (seconds + 10) * 1000; ++line) {
        text += QStringLiteral("[%1,3000]").arg(ms);
        for (int i = 0; i < words.size(); ++i, ms += 250)
            text += QStringLiteral("%1(%2,250)").arg(words.at((i + line) % words.size())).arg(ms);
        text += QLatin1Char('\n');
    }
    return text;
}

// Counts the line label's repaints and the area they cover.
class PaintCounter : public QObject
{
public:
    qint64 paints = 0;
    qint64 area = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent *>(event)->rect();
            ++paints;
            area += qint64(r.width()) * r.height();
        }
        return false;
    }
};

struct Half
{
    double cpuMs = 0;
    qint64 paints = 0;
    qint64 area = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    benchdisplay::offscreenWithoutDisplay();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 30;
    QTextStream out(stdout);

    QTemporaryDir data;
    g_sDataDir = data.path();
    kvrInstallChineseFonts();
    CD_MANAGER = new CDManager;
    if (!g_storeLyricFile(lrcfiles::lyricPath(CD_MANAGER->getLrcDir(), QStringLiteral("歌手 - 歌名"), true),
                          karaokeLyric(3 * seconds + 20), g_crypt)) {
        out << "cannot write the lyric file\n";
        return 1;
    }

    desktopLrc lyrics;
    lyrics.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    lyrics.setAttribute(Qt::WA_TranslucentBackground);
    QElapsedTimer song;
    lyrics.setPositionSource([&song] { return double(song.elapsed()); });
    lyrics.loadLrcFile(QStringLiteral("/music/歌手 - 歌名.mp3"));
    if (!lyrics.hasWordTiming()) {
        out << "the lyric did not load\n";
        return 1;
    }
    PaintCounter counter;
    lyrics.lineLabel()->installEventFilter(&counter);
    lyrics.show();
    song.start();
    lyrics.StartLrcDisplay();

    // The two halves alternate in slices of a few seconds, so a change in the machine's load
    // during the run falls on both alike.
    Half shown;
    Half hidden;
    const int sliceMs = qMin(5, seconds) * 1000;
    const int slices = qMax(1, seconds * 1000 / sliceMs);
    int slice = 0;
    double mark = 0;
    qint64 paintMark = 0;
    qint64 areaMark = 0;
    std::function<void()> next;
    next = [&] {
        const bool showing = slice % 2 == 0;
        showing ? lyrics.show() : lyrics.hide();
        // A moment to settle after showing or hiding before the slice is counted.
        QTimer::singleShot(300, &app, [&, showing] {
            mark = processCpuMs();
            paintMark = counter.paints;
            areaMark = counter.area;
            QTimer::singleShot(sliceMs, &app, [&, showing] {
                Half &half = showing ? shown : hidden;
                half.cpuMs += processCpuMs() - mark;
                half.paints += counter.paints - paintMark;
                half.area += counter.area - areaMark;
                if (++slice == 2 * slices)
                    app.quit();
                else
                    next();
            });
        });
    };
    QTimer::singleShot(kWarmUpMs, &app, [&] { next(); });
    app.exec();
    const int ms = slices * sliceMs;

    const auto percent = [ms](double cpu) {
        return QString::number(100.0 * cpu / ms, 'f', 2) + QStringLiteral(" %");
    };
    const double fullArea = double(lyrics.width()) * lyrics.height();
    out << "desktop lyrics, " << seconds << " s each, platform " << QGuiApplication::platformName()
        << ", window " << lyrics.width() << " x " << lyrics.height() << "\n";
    out << "  shown:  CPU " << percent(shown.cpuMs) << " of one core, " << shown.paints << " repaints ("
        << QString::number(shown.paints * 1000.0 / ms, 'f', 1) << " per s), each "
        << QString::number(shown.paints ? 100.0 * double(shown.area) / double(shown.paints) / fullArea : 0,
                           'f', 2)
        << " % of the window on average\n";
    out << "  hidden: CPU " << percent(hidden.cpuMs) << " of one core, " << hidden.paints << " repaints\n";
    out << "  the lyrics add " << percent(shown.cpuMs - hidden.cpuMs) << " of one core\n";
    delete CD_MANAGER;
    CD_MANAGER = nullptr;
    return 0;
}
