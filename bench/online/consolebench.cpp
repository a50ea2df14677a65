// What a service page that floods the player by one route costs it, beside a quiet service page
// that writes a warning every 10 s. The flood page drives its route as fast as it can, in bursts
// of a task each through a message channel, in one of these ways:
//   error      console.error, 1,000 a task (the default)
//   log        console.log, which the player never prints
//   throw      an uncaught error a task
//   reject     1,000 unhandled promise rejections a task
//   frame      console.error from a frame of the page
//   grab       console.error of a fresh frame, taken before anything else runs in it
//   index      console.error of a fresh frame reached as window[i]
//   worker     console.error from a dedicated worker of the page
//   worklet    console.error from an audio worklet, without pause (its context is never started)
//   paint      console.error from a paint worklet, 500,000 lines a module, a module a second
//   post       postMessage to an origin that is not the frame's (the engine writes the error)
//   title      document.title, 500 a task
//   titletext  the text of the page's <title>, 500 a task
//   icon       the address of the page's icon, 500 a task
//   history    history.replaceState, 500 a task
//   hash       location.hash, 500 a task
//   selection  the selection, 500 a task
//   frames     a frame made and taken away, 50 a task
//   bridge     a call of the bridge object, 500 a task
//   alert      alert(), 50 a task
//   open       window.open() without a click, 50 a task
//   permission Notification.requestPermission(), 500 a task
//   protocol   navigator.registerProtocolHandler(), 500 a task
//   print      window.print(), one a task
//   cookie     document.cookie, 500 a task
//   name       window.name, 500 a task
//   focus      the focus moved between two fields, 500 a task
//   consolebench [seconds, default 180] [way, default error] [unguarded] [hidden]
// "unguarded" takes the pages' console budget script out before they load, for the figures
// without it (the page's own count of what it logs stays; a service page makes no worker either
// way). "hidden" floods from a page that is not on show. Prints the player's resident memory (the
// renderers are processes of their own) every 10 s and at the end beside its start, its peak, the
// longest single event of the GUI thread, the bytes and lines that reached stderr, the flood's and
// the quiet page's apart, and how often the flood page's signals came. Run under an X server
// (xvfb-run).

#include "BenchMemory.h"
#include "BenchTimedApplication.h"
#include "BenchWebService.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScriptCollection>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The flood, started once the page has loaded; `line` holds 200 characters.
QByteArray floodScript(const QByteArray &way)
{
    // Tasks through a message channel: timers would be clamped to 4 ms.
    const QByteArray loop = "var channel = new MessageChannel();\n"
                            "function next() { channel.port2.postMessage(0); }\n"
                            "channel.port1.onmessage = function () { next(); burst(); };\n";
    const QByteArray line = "var line = 'flood '.repeat(34).slice(0, 200);\n";
    if (way == "log" || way == "error")
        return line + loop + "function burst() { for (var i = 0; i < 1000; ++i) console." + way +
               "(line); }\nnext();\n";
    if (way == "throw")
        return line + loop + "function burst() { throw new Error(line); }\nnext();\n";
    if (way == "reject")
        return line + loop +
               "function burst() { for (var i = 0; i < 1000; ++i) Promise.reject(line); }\nnext();\n";
    if (way == "frame")
        return "var frame = document.createElement('iframe');\n"
               "frame.srcdoc = '<script>' + " +
               QByteArray("\"var line = 'flood '.repeat(34).slice(0, 200);\" + ") +
               "\"var channel = new MessageChannel(); channel.port1.onmessage = function () {\" + "
               "\"channel.port2.postMessage(0); for (var i = 0; i < 1000; ++i) console.error(line); };\" + "
               "\"channel.port2.postMessage(0);\" + '</' + 'script>';\n"
               "document.body.appendChild(frame);\n";
    if (way == "grab")
        return line + loop +
               "var frame = document.createElement('iframe');\n"
               "document.body.appendChild(frame);\n"
               "var grabbed = frame.contentWindow.console;\n"
               "function burst() { for (var i = 0; i < 1000; ++i) grabbed.error(line); }\nnext();\n";
    if (way == "worker")
        return "var source = \"var line = 'flood '.repeat(34).slice(0, 200);\" +\n"
               "    \"for (;;) console.error(line);\";\n"
               "new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));\n";
    if (way == "post")
        return line + loop +
               "function burst() { for (var i = 0; i < 1000; ++i) window.postMessage(line, "
               "'http://127.0.0.2:9'); }\nnext();\n";
    if (way == "index")
        return line + loop +
               "var frame = document.createElement('iframe');\n"
               "document.body.appendChild(frame);\n"
               "var grabbed = window[window.length - 1].console;\n"
               "function burst() { for (var i = 0; i < 1000; ++i) grabbed.error(line); }\nnext();\n";
    // A worklet's scope has no timers: it writes without pause from the module's first run.
    const QByteArray module = "function module(source) {\n"
                              "    return URL.createObjectURL(new Blob([\"var line = 'flood '.repeat(34)"
                              ".slice(0, 200);\" + source], {type: 'text/javascript'}));\n}\n";
    if (way == "worklet")
        return module + "new AudioContext().audioWorklet.addModule(module('for (;;) console.error(line);'))"
                        ".catch(function (e) { console.warn('quiet worklet ' + e.name); });\n";
    if (way == "paint")
        return module +
               "function add() {\n"
               "    CSS.paintWorklet.addModule(module('for (var i = 0; i < 500000; ++i) "
               "console.error(line);')).catch(function (e) { console.warn('quiet paint ' + e.name); });\n"
               "}\nadd();\nsetInterval(add, 1000);\n";
    const auto burst = [&loop](const QByteArray &setUp, const QByteArray &body, int count = 500) {
        return "var n = 0;\n" + setUp + loop + "function burst() { for (var i = 0; i < " +
               QByteArray::number(count) + "; ++i) { ++n; " + body + " } }\nnext();\n";
    };
    if (way == "title")
        return burst({}, "document.title = 'flood ' + n;");
    if (way == "titletext")
        return burst("var text = document.querySelector('title').firstChild;\n", "text.data = 'flood ' + n;");
    if (way == "icon")
        return burst("var icon = document.querySelector('link[rel=icon]');\n",
                     "icon.href = 'data:image/svg+xml,<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" "
                     "height=\"16\"><text y=\"12\">' + n + '</text></svg>';");
    if (way == "history")
        return burst({}, "history.replaceState(null, '', '?flood=' + n);");
    if (way == "hash")
        return burst({}, "location.hash = 'flood' + n;");
    if (way == "selection")
        return burst("var words = document.querySelectorAll('p');\n",
                     "getSelection().selectAllChildren(words[n % words.length]);");
    if (way == "frames")
        return burst({},
                     "var f = document.createElement('iframe'); f.srcdoc = '<p>' + n + '</p>'; "
                     "document.body.appendChild(f); f.remove();",
                     50);
    if (way == "alert")
        return burst({}, "alert('flood ' + n);", 50);
    if (way == "open")
        return burst({}, "window.open('/flood.html?' + n);", 50);
    if (way == "permission")
        return burst({}, "Notification.requestPermission();");
    if (way == "protocol")
        return burst({}, "navigator.registerProtocolHandler('web+flood', '/flood.html?%s&' + n, 'flood');");
    if (way == "print")
        return burst({}, "window.print();", 1);
    if (way == "cookie")
        return burst({}, "document.cookie = 'flood=' + n;");
    if (way == "name")
        return burst({}, "window.name = 'flood ' + n;");
    if (way == "focus")
        return burst("var fields = [document.createElement('input'), document.createElement('input')];\n"
                     "fields.forEach(function (f) { document.body.appendChild(f); });\n",
                     "fields[n % 2].focus();");
    if (way == "bridge")
        return burst({}, "document.dispatchEvent(new CustomEvent('kvrbridge-call', {detail: JSON.stringify("
                         "{id: n, method: 'slotThatReturns', args: [{stringValue: 'flood ' + n}]})}));");
    return {};
}

QByteArray page(const QByteArray &script)
{
    return "<!DOCTYPE html><html><head><title>page</title><link rel=\"icon\" href=\"data:,\"></head>"
           "<body><p>console</p><p>flood</p><script>\n" +
           script + "</script></body></html>";
}

void unguard(MyWebView &view)
{
    QWebEngineScriptCollection &scripts = view.webView()->page()->scripts();
    for (const QWebEngineScript &script : scripts.find(GuardedWebPage::kConsoleBudgetScriptName))
        scripts.remove(script);
}

long rssKiB()
{
    return benchmemory::statusKiB("VmRSS");
}

// The player's processor time, user and system, in seconds.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// How often each signal a page's script can drive came from the flood page.
class SignalCounts
{
public:
    explicit SignalCounts(QWebEnginePage *page)
    {
        count(page, &QWebEnginePage::titleChanged, "title");
        count(page, &QWebEnginePage::urlChanged, "url");
        count(page, &QWebEnginePage::iconUrlChanged, "iconUrl");
        count(page, &QWebEnginePage::iconChanged, "icon");
        count(page, &QWebEnginePage::selectionChanged, "selection");
        count(page, &QWebEnginePage::loadProgress, "loadProgress");
        count(page, &QWebEnginePage::loadingChanged, "loading");
        count(page, &QWebEnginePage::linkHovered, "linkHovered");
        count(page, &QWebEnginePage::contentsSizeChanged, "contentsSize");
        count(page, &QWebEnginePage::scrollPositionChanged, "scrollPosition");
        count(page, &QWebEnginePage::recentlyAudibleChanged, "recentlyAudible");
        count(page, &QWebEnginePage::renderProcessTerminated, "renderProcessTerminated");
        count(page, &QWebEnginePage::featurePermissionRequested, "permission");
        count(page, &QWebEnginePage::registerProtocolHandlerRequested, "protocolHandler");
        count(page, &QWebEnginePage::printRequested, "print");
        count(page, &QWebEnginePage::geometryChangeRequested, "geometry");
        count(page, &QWebEnginePage::windowCloseRequested, "windowClose");
    }
    QByteArray text() const
    {
        QByteArray line;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            line += ' ' + it.key() + '=' + QByteArray::number(it.value());
        return line.isEmpty() ? QByteArray(" none") : line;
    }

private:
    template <typename Signal> void count(QWebEnginePage *page, Signal signal, const QByteArray &name)
    {
        QObject::connect(page, signal, page, [this, name] { ++m_counts[name]; });
    }
    QMap<QByteArray, qint64> m_counts;
};

} // namespace

int main(int argc, char **argv)
{
    benchtiming::TimedApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 180;
    const QByteArray way = argc > 2 ? QByteArray(argv[2]) : QByteArray("error");
    bool bUnguarded = false;
    bool bHidden = false;
    for (int i = 3; i < argc; ++i) {
        bUnguarded = bUnguarded || QByteArray(argv[i]) == "unguarded";
        bHidden = bHidden || QByteArray(argv[i]) == "hidden";
    }
    const QByteArray flood = floodScript(way);
    if (flood.isEmpty()) {
        std::fprintf(stderr, "no such way: %s\n", way.constData());
        return 2;
    }
    QTemporaryDir dir;
    FakeWebService fake;
    if (!benchweb::setUp(dir, fake))
        return 1;
    // What the player writes to stderr from here on goes to a file, counted at the end.
    const QString errPath = dir.filePath(QStringLiteral("stderr.txt"));
    const int errFd = ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    ::close(errFd);

    fake.setAnswer(FakeHost::Service, "/flood.html",
                   FakeAnswer::text(page("addEventListener('load', function () {\n" + flood + "});\n"), 200,
                                    "text/html"));
    fake.setAnswer(
        FakeHost::Service, "/quiet.html",
        FakeAnswer::text(page("var n = 0;\n"
                              "setInterval(function () { console.warn('quiet ' + ++n); }, 10000);\n"),
                         200, "text/html"));

    MyWebView quiet;
    MyWebView flooding;
    for (MyWebView *view : {&quiet, &flooding}) {
        view->resize(400, 300);
        if (view != &flooding || !bHidden)
            view->show();
        if (bUnguarded)
            unguard(*view);
    }
    const SignalCounts signalCounts(flooding.webView()->page());
    quiet.load(fake.baseUrl(FakeHost::Service) + "/quiet.html");

    long startKiB = 0;
    double startCpu = 0;
    QElapsedTimer clock;
    QTimer sample;
    sample.setInterval(10000);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        std::printf("%4lld s  resident memory MiB %.1f\n", clock.elapsed() / 1000, rssKiB() / 1024.0);
        std::fflush(stdout);
    });
    // The flood starts once the quiet page has loaded and the player has settled.
    QTimer::singleShot(5000, [&] {
        benchmemory::resetPeak();
        startKiB = rssKiB();
        startCpu = cpuSeconds();
        app.longest = {};
        clock.start();
        sample.start();
        flooding.load(fake.baseUrl(FakeHost::Service) + "/flood.html");
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();

    const long endKiB = rssKiB();
    const double cpu = cpuSeconds() - startCpu;
    const long peakKiB = benchmemory::statusKiB("VmHWM");
    std::fflush(stderr);
    ::dup2(savedErr, STDERR_FILENO);
    QFile err(errPath);
    err.open(QIODevice::ReadOnly);
    qint64 bytes = 0, lines = 0, floodLines = 0, quietLines = 0;
    while (!err.atEnd()) {
        const QByteArray text = err.readLine();
        bytes += text.size();
        ++lines;
        floodLines += text.contains("flood") ? 1 : 0;
        quietLines += text.contains("quiet") ? 1 : 0;
    }
    std::printf("way %s%s%s, %d s\nresident memory MiB: start %.1f, end %.1f (%+.1f), peak %.1f\n"
                "longest event ms %.1f: %s\nplayer's processor time s %.1f\n"
                "stderr: %lld bytes, %lld lines, %lld of the flood, %lld of the quiet page\nsignals:%s\n",
                way.constData(), bUnguarded ? " (unguarded)" : "", bHidden ? " (hidden)" : "", seconds,
                startKiB / 1024.0, endKiB / 1024.0, (endKiB - startKiB) / 1024.0, peakKiB / 1024.0,
                app.longest.ms, qPrintable(app.longest.what), cpu, (long long)bytes, (long long)lines,
                (long long)floodLines, (long long)quietLines, signalCounts.text().constData());
    // Out before the engine's teardown, which may take its time.
    std::fflush(stdout);
    return 0;
}
