// What a service page costs the day log and the quit when every part it names fails and it
// reloads every 1.5 s: a page of 40 images whose addresses are 2,000 to 60,000 characters long,
// each on a port that refuses the connection, shown in one page frame for the given seconds.
//   weblogbench [seconds, default 30]
// Prints the day log's size and entries, the longest entry, the player's resident memory at the
// end, and how long the quit's wait for the disk queue then takes (the page frame deleted first,
// as the quit does). Run under an X server (xvfb-run).

#include "BenchMemory.h"
#include "BenchWebService.h"
#include "online/MyWebView.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 30;
    QTemporaryDir dir;
    FakeWebService fake;
    if (!benchweb::setUp(dir, fake))
        return 1;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QByteArray dead = "http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "/";
    closed.close();
    QByteArray page =
        "<!DOCTYPE html><html><body><script>\nvar dead = '" + dead +
        "';\n"
        "for (var i = 0; i < 40; ++i) {\n"
        "    var img = new Image();\n"
        "    img.src = dead + 'p'.repeat(2000 + i * 1500) + '/' + i + '.png?r=' + Math.random();\n"
        "    document.body.appendChild(img);\n"
        "}\n"
        "setTimeout(function () { location.reload(); }, 1500);\n"
        "</script></body></html>";
    fake.setAnswer(FakeHost::Service, "/long.html", FakeAnswer::text(page, 200, "text/html"));

    auto *view = new MyWebView;
    view->resize(400, 300);
    view->show();
    view->load(fake.baseUrl(FakeHost::Service) + "/long.html");
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    const long rssKiB = benchmemory::statusKiB("VmRSS");
    QElapsedTimer quit;
    quit.start();
    delete view;
    diskqueue::drainForQuit();
    const qint64 quitMs = quit.elapsed();

    const QString path = g_sLogDir + "/" + QDate::currentDate().toString("yyyyMMdd") + ".log";
    QSettings log(path, QSettings::IniFormat);
    int entries = 0;
    qsizetype longest = 0;
    for (const QString &key : log.allKeys()) {
        if (!key.startsWith("WebError"))
            continue;
        ++entries;
        longest = std::max(longest, log.value(key).toString().size());
    }
    std::printf("seconds %d\nday log bytes %lld\nweb error entries %d\nlongest entry chars %lld\n"
                "resident memory MiB %.1f\nquit wait ms %lld\n",
                seconds, QFileInfo(path).size(), entries, (long long)longest, rssKiB / 1024.0, quitMs);
    // Out before the engine's teardown, which may take its time.
    std::fflush(stdout);
    return 0;
}
