// What a service page that floods its console costs the player, beside a quiet service page that
// writes a warning every 10 s: the flood page writes 200-character lines as fast as it can, in
// one of these ways:
//   error    console.error, 1,000 a task (the default)
//   log      console.log, which the player never prints
//   throw    an uncaught error a task
//   reject   1,000 unhandled promise rejections a task
//   frame    console.error from a frame of the page
//   grab     console.error of a fresh frame, taken before anything else runs in it
//   worker   console.error from a dedicated worker of the page
//   post     postMessage to an origin that is not the frame's (the engine writes the error)
//   consolebench [seconds, default 180] [way, default error] [unguarded]
// "unguarded" takes the pages' console budget script out before they load, for the figures
// without it (the page's own count of what it logs stays; a service page makes no worker either
// way). Prints the player's resident memory (the renderers are processes of their own) every
// 10 s and at the end beside its start, its peak, the longest single event of the GUI thread, and
// the bytes and lines that reached stderr, the flood's and the quiet page's apart. Run under an X
// server (xvfb-run).

#include "BenchMemory.h"
#include "BenchTimedApplication.h"
#include "BenchWebService.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineScriptCollection>

#include <cstdio>
#include <fcntl.h>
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
    return {};
}

QByteArray page(const QByteArray &script)
{
    return "<!DOCTYPE html><html><body><p>console</p><script>\n" + script + "</script></body></html>";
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

} // namespace

int main(int argc, char **argv)
{
    benchtiming::TimedApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 180;
    const QByteArray way = argc > 2 ? QByteArray(argv[2]) : QByteArray("error");
    const bool bUnguarded = argc > 3 && QByteArray(argv[3]) == "unguarded";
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
        view->show();
        if (bUnguarded)
            unguard(*view);
    }
    quiet.load(fake.baseUrl(FakeHost::Service) + "/quiet.html");

    long startKiB = 0;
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
        app.longest = {};
        clock.start();
        sample.start();
        flooding.load(fake.baseUrl(FakeHost::Service) + "/flood.html");
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();

    const long endKiB = rssKiB();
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
    std::printf(
        "way %s%s, %d s\nresident memory MiB: start %.1f, end %.1f (%+.1f), peak %.1f\n"
        "longest event ms %.1f: %s\nstderr: %lld bytes, %lld lines, %lld of the flood, %lld of the quiet "
        "page\n",
        way.constData(), bUnguarded ? " (unguarded)" : "", seconds, startKiB / 1024.0, endKiB / 1024.0,
        (endKiB - startKiB) / 1024.0, peakKiB / 1024.0, app.longest.ms, qPrintable(app.longest.what),
        (long long)bytes, (long long)lines, (long long)floodLines, (long long)quietLines);
    // Out before the engine's teardown, which may take its time.
    std::fflush(stdout);
    return 0;
}
