// What one call of a service page to the bridge object (window.sampleQObject) costs the window's
// thread: the longest gap between two 2 ms ticks of the GUI thread from the call to the answer of a
// small call made after it (a refused call has no answer of its own), with the single longest
// event, and the time to that answer. Each case runs several times; the medians are printed.
//   bridgebench [runs, default 5]
// Run under an X server (xvfb-run).

#include "BenchTimedApplication.h"
#include "BenchTiming.h"
#include "BenchWebService.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "online/SampleQObject.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTickMs = 2;
constexpr int kRunTimeoutMs = 60000;

struct Case
{
    const char *name;
    QString script; // the call, as the page makes it
};

struct Figures
{
    double longestGapMs = 0;
    double longestEventMs = 0;
    double answerMs = 0;
    bool answered = false;
};

// The longest time between two ticks of the GUI thread while it lives, the time until the first
// tick and since the last one included.
class GapMeter
{
public:
    GapMeter()
    {
        m_ticks.setTimerType(Qt::PreciseTimer);
        m_ticks.setInterval(kTickMs);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { tick(); });
        m_since.start();
        m_ticks.start();
    }
    double longestMs()
    {
        tick();
        return m_longestMs;
    }

private:
    void tick()
    {
        m_longestMs = std::max(m_longestMs, double(m_since.nsecsElapsed()) / 1e6);
        m_since.start();
    }

    QTimer m_ticks;
    QElapsedTimer m_since;
    double m_longestMs = 0;
};

// Runs a script in the page and waits for its result.
QVariant runJs(QWebEnginePage *page, const QString &script)
{
    QEventLoop loop;
    QVariant result;
    page->runJavaScript(script, [&loop, &result](const QVariant &value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(kRunTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

Figures measure(benchtiming::TimedApplication &app, QWebEnginePage *page, const QString &script, int run)
{
    // The text is made in the page before the clock starts: only the call is measured.
    const QString mark = QStringLiteral("answered %1").arg(run);
    runJs(page,
          QStringLiteral("window.bench = function () { %1; sampleQObject.slotThatReturns({intValue: 1}, "
                         "function () { document.title = '%2'; }); }; true")
              .arg(QString(script).replace(QLatin1String("BIG"),
                                           QLatin1String("function () { ++window.bigAnswers; }")),
                   mark));
    QEventLoop loop;
    const QMetaObject::Connection titled =
        QObject::connect(page, &QWebEnginePage::titleChanged, &loop, [&loop, &mark](const QString &title) {
            if (title == mark)
                loop.quit();
        });
    QTimer::singleShot(kRunTimeoutMs, &loop, &QEventLoop::quit);
    app.longest = {};
    QElapsedTimer wall;
    wall.start();
    GapMeter gaps;
    page->runJavaScript(QStringLiteral("bench()"));
    loop.exec();
    QObject::disconnect(titled);
    Figures figures;
    figures.longestGapMs = gaps.longestMs();
    figures.longestEventMs = app.longest.ms;
    figures.answerMs = double(wall.nsecsElapsed()) / 1e6;
    figures.answered = page->title() == mark;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    benchtiming::TimedApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    FakeWebService fake;
    if (!benchweb::setUp(dir, fake))
        return 1;
    fake.setAnswer(FakeHost::Service, "/bench.html",
                   FakeAnswer::text("<!DOCTYPE html><html><body>bench</body></html>", 200, "text/html"));
    int links = 0;
    SampleQObject::setLinkHandler([&links](const QUrl &, bool) { ++links; });

    MyWebView view;
    view.resize(400, 300);
    view.show();
    view.load(fake.baseUrl(FakeHost::Service) + "/bench.html");
    QWebEnginePage *page = view.webView()->page();
    QElapsedTimer ready;
    ready.start();
    bool published = false;
    while (!published && ready.elapsed() < kRunTimeoutMs) {
        QEventLoop loop;
        page->runJavaScript(QStringLiteral("typeof window.sampleQObject"), [&](const QVariant &value) {
            published = value.toString() == QLatin1String("object");
            loop.quit();
        });
        loop.exec();
        if (!published) {
            QEventLoop pause;
            QTimer::singleShot(20, &pause, &QEventLoop::quit);
            pause.exec();
        }
    }
    if (!published) {
        std::fprintf(stderr, "the page got no bridge object\n");
        return 1;
    }

    // A song item as the service's list pages send it: id, "[]", singer " - " title, "|".
    const QString item = QStringLiteral("'1234567[]周杰伦 - 晴天 (Live)[]叶惠美|'");
    const std::vector<Case> cases{
        {"a song list of 500 items (album call)",
         QStringLiteral("sampleQObject.zhuanJiReturnValue({stringValue: 'http://x/y/KEY=AllPlay://' + "
                        "%1.repeat(500)}, BIG)")
             .arg(item)},
        {"one string of 200,000 characters (echo call)",
         QStringLiteral("sampleQObject.mp3ReturnValue({stringValue: 'x'.repeat(200000)}, BIG)")},
        {"one string of 2 MiB (echo call)",
         QStringLiteral("sampleQObject.mp3ReturnValue({stringValue: 'x'.repeat(2097152)}, BIG)")},
        {"one string of 2 MiB (album call)",
         QStringLiteral("sampleQObject.zhuanJiReturnValue({stringValue: 'PLAYZJ=' + 'x'.repeat(2097145)}, "
                        "BIG)")},
        {"990 strings of 2 KB (echo call)",
         QStringLiteral("var pad = {}; for (var i = 0; i < 990; ++i) pad['k' + i] = 'y'.repeat(2048); "
                        "sampleQObject.slotThatReturns({intValue: 2, pad: pad}, BIG)")},
        {"990 zeros (echo call)",
         QStringLiteral("sampleQObject.slotThatReturns({intValue: 3, pad: new Array(990).fill(0)}, "
                        "BIG)")},
    };

    std::printf("bound of a call: %lld characters, %d values; %d runs, medians\n",
                (long long)SampleQObject::kMaxCallChars, SampleQObject::kMaxCallValues, runs);
    std::printf("%-46s %12s %12s %12s\n", "call", "longest gap", "longest ev.", "to answer");
    int run = 0;
    for (const Case &one : cases) {
        std::vector<double> gaps, events, answers;
        bool allAnswered = true;
        runJs(page, QStringLiteral("window.bigAnswers = 0; true"));
        for (int i = 0; i < runs; ++i) {
            const Figures figures = measure(app, page, one.script, ++run);
            allAnswered = allAnswered && figures.answered;
            gaps.push_back(figures.longestGapMs);
            events.push_back(figures.longestEventMs);
            answers.push_back(figures.answerMs);
        }
        const int bigAnswers = runJs(page, QStringLiteral("window.bigAnswers")).toInt();
        std::printf("%-46s %9.1f ms %9.1f ms %9.1f ms  %s\n", one.name, benchtiming::median(gaps),
                    benchtiming::median(events), benchtiming::median(answers),
                    !allAnswered         ? "(no answer at all)"
                    : bigAnswers == runs ? "answered"
                    : bigAnswers == 0    ? "refused"
                                         : "answered in part");
    }
    std::printf("album calls that reached the link handler: %d\n", links);
    std::fflush(stdout);
    return 0;
}
