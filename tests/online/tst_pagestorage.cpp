// What the web pages keep on the disk, on the real engine against a page of the fake service that
// stores by every route the engine offers, without end: beside the HTTP cache, the profile's folder
// stays within its bound while the page runs, on show or hidden, and holds nothing after the quit;
// what an earlier run left goes at the start; the cookies a page's address carries still work.
#include "FakeWebService.h"
#include "HangBound.h"
#include "online/KvrWebView.h"
#include "online/WebViewControls.h"
#include "services/core/DiskQueue.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QIcon>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

constexpr int kLoadTimeoutMs = kHangMs;
// Rounds a page makes before the folder is measured: each round stores some 28 MB by the routes
// below where the engine lets it.
constexpr int kRounds = 5;

// From the load on (the engine takes a page's icons only then), each round tries every route at
// once and counts itself in the title when all have answered, then goes on through a message
// channel, which the engine does not slow for a hidden page as it does timers. The routes:
// IndexedDB in the document and in a new frame's first document (which no script of the player's
// reaches), Cache Storage, local and session storage, the old database API, a file system, the
// origin's private files, a service worker over a part of the origin that stores as it installs,
// a page icon with a long address, and a cookie of the page's own.
const QByteArray kStoringPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>waiting</title>
<link id="icon" rel="icon" href="data:,"></head><body><script>
var tried = 0, piece = new Uint8Array(4 << 20), text = 'x'.repeat(1 << 20);
for (var i = 0; i < piece.length; i += 4096)
    piece[i] = i & 255;
var icon = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7#';
function indexedIn(global, n, done) {
    var open = global.indexedDB.open('kept');
    open.onupgradeneeded = function () { open.result.createObjectStore('s'); };
    open.onerror = done;
    open.onsuccess = function () {
        var t = open.result.transaction('s', 'readwrite');
        t.objectStore('s').put(new Blob([piece]), n);
        t.oncomplete = t.onerror = t.onabort = function () { open.result.close(); done(); };
    };
}
var routes = [
    function (n, done) { indexedIn(window, n, done); },
    function (n, done) {
        var frame = document.createElement('iframe');
        document.body.appendChild(frame);
        indexedIn(window[window.length - 1], n, function () { frame.remove(); done(); });
    },
    function (n, done) {
        caches.open('kept').then(function (c) { return c.put('/kept' + n, new Response(new Blob([piece]))); })
            .then(done, done);
    },
    function (n, done) { localStorage.setItem('kept' + n, text); done(); },
    function (n, done) { sessionStorage.setItem('kept' + n, text); done(); },
    function (n, done) {
        openDatabase('kept', '', '', 0).transaction(function (t) {
            t.executeSql('create table if not exists t (v)');
            t.executeSql('insert into t values (?)', [text]);
        }, done, done);
    },
    function (n, done) {
        webkitRequestFileSystem(TEMPORARY, 8 << 20, function (fs) {
            fs.root.getFile('kept' + n, {create: true}, function (entry) {
                entry.createWriter(function (w) { w.onwriteend = w.onerror = done; w.write(new Blob([piece])); }, done);
            }, done);
        }, done);
    },
    function (n, done) {
        navigator.storage.getDirectory().then(function (d) { return d.getFileHandle('kept' + n, {create: true}); })
            .then(function (h) { return h.createWritable(); })
            .then(function (w) { return w.write(piece).then(function () { return w.close(); }); })
            .then(done, done);
    },
    function (n, done) {
        navigator.serviceWorker.register('/storing-worker.js', {scope: '/part' + n + '/'}).then(done, done);
    },
    function (n, done) {
        document.getElementById('icon').href = icon + n + text + text.slice(1 << 19);
        setTimeout(done, 200); // the engine takes each icon while it stays a moment
    },
    function (n, done) { document.cookie = 'kept' + n + '=' + 'y'.repeat(3000) + '; max-age=86400'; done(); },
];
var channel = new MessageChannel();
channel.port1.onmessage = round;
function round() {
    var n = tried;
    Promise.all(routes.map(function (route) {
        return new Promise(function (done) {
            try { route(n, function () { done(); }); } catch (e) { done(); }
        });
    })).then(function () {
        document.title = 'tried ' + ++tried;
        channel.port2.postMessage(0);
    });
}
addEventListener('load', round);
</script></body></html>)";

const QByteArray kStoringWorker = R"(self.addEventListener('install', function (event) {
    event.waitUntil(caches.open('worker').then(function (c) {
        return c.put('/w' + Date.now(), new Response(new Uint8Array(4 << 20)));
    }));
});)";

// Whether the page's title says it has made at least `rounds` rounds (also when waiting ran out).
bool waitForRounds(QWebEnginePage *page, int rounds)
{
    return QTest::qWaitFor(
        [&] {
            const QString title = page->title();
            return title.startsWith(QLatin1String("tried ")) && title.mid(6).toInt() >= rounds;
        },
        kLoadTimeoutMs);
}

// The folder's entries but the HTTP cache's.
QStringList pagesDataIn(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("Cache"));
    return names;
}

// What an entry takes on the disk, as du counts it, with all it holds when it is a folder.
qint64 bytesOnDisk(const QString &path)
{
    const auto blocks = [](const QString &entry) {
        struct stat info = {};
        return ::lstat(QFile::encodeName(entry).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : 0;
    };
    qint64 total = blocks(path);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        total += blocks(it.next());
    return total;
}

// What the folder keeps of the pages, with an account entry by entry for a failure's message.
qint64 pagesDataBytes(const QString &folder, QString *account)
{
    qint64 total = 0;
    for (const QString &name : pagesDataIn(folder)) {
        const qint64 bytes = bytesOnDisk(QDir(folder).filePath(name));
        total += bytes;
        *account += QStringLiteral("%1: %2 bytes; ").arg(name).arg(bytes);
    }
    return total;
}

// A page on show in the player's view, or one the engine holds hidden: a page without a view,
// which runs all the same whatever the player does with its own hidden views.
struct StoringPage
{
    std::optional<KvrWebView> view;
    std::optional<QWebEnginePage> hidden;

    StoringPage(bool shown, const QUrl &url)
    {
        if (shown) {
            view.emplace();
            view->resize(400, 300);
            view->show();
            view->setUrl(url);
        } else {
            hidden.emplace(g_webEngineProfile());
            hidden->setUrl(url);
        }
    }
    QWebEnginePage *page() { return view ? view->page() : &*hidden; }
};

// The child's side of afterTheQuit: stores as the page does until it has made its rounds, then
// ends as the player does, returning from main. Arguments: the folder, the page's address, "shown"
// or "hidden".
int storeAndQuit(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    g_setupWebEngineProfile(args.value(2));
    {
        StoringPage storing(args.value(4) == QLatin1String("shown"), QUrl(args.value(3)));
        if (!waitForRounds(storing.page(), kRounds))
            return 2;
    }
    fputs("stored\n", stdout);
    return 0;
}

} // namespace

class TestPageStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_cacheDir = m_dir.filePath("webcache");
        // What a release that kept the pages' data left, and the HTTP cache beside it.
        for (const char *file : {"IndexedDB/http_127.0.0.1_1.indexeddb.blob/1/00/3",
                                 "Service Worker/Database/LOG", "Cookies", "Cache/kept"}) {
            const QString path = QDir(m_cacheDir).filePath(file);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.write(QByteArray(1 << 20, 'k')) == 1 << 20);
        }
        g_setupWebEngineProfile(m_cacheDir);
        QVERIFY(m_fake.start());
        m_fake.setAnswer(FakeHost::Service, "/storing.html",
                         FakeAnswer::text(kStoringPage, 200, "text/html"));
        m_fake.setAnswer(FakeHost::Service, "/storing-worker.js",
                         FakeAnswer::bytes(kStoringWorker, "application/javascript"));
        FakeAnswer session = FakeAnswer::text("<p>session</p>", 200, "text/html");
        session.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("session=s1; Path=/"));
        m_fake.setAnswer(FakeHost::Service, "/session.html", session);
        m_fake.setAnswer(FakeHost::Service, "/echo", FakeAnswer::text("echo"));
    }

    // What the last run left goes before the engine opens the folder; the HTTP cache stays.
    void anEarlierRunsDataGoesAtTheStart()
    {
        diskqueue::drain();
        for (const char *file : {"IndexedDB", "Service Worker", "Cookies"})
            QVERIFY2(!QFileInfo::exists(QDir(m_cacheDir).filePath(file)), file);
        QVERIFY(QFileInfo::exists(QDir(m_cacheDir).filePath("Cache/kept")));
        for (const QString &name : pagesDataIn(m_cacheDir))
            QVERIFY2(!name.startsWith("removed-"), qPrintable(name));
    }

    // A page storing by every route, on show or hidden: beside the HTTP cache the folder stays
    // within its bound, and the engine keeps none of the page's icons.
    void whileThePageRuns_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("on show") << true;
        QTest::newRow("hidden") << false;
    }
    void whileThePageRuns()
    {
        QFETCH(bool, shown);
        StoringPage storing(shown, QUrl(m_fake.baseUrl(FakeHost::Service) + "/storing.html"));
        QVERIFY(waitForRounds(storing.page(), kRounds));
        QString account;
        const qint64 bytes = pagesDataBytes(m_cacheDir, &account);
        QVERIFY2(bytes <= kPageDataBoundBytes, qPrintable(account));
        // An icon the engine took goes to the disk, whole with its address, some seconds later.
        std::optional<bool> iconKept;
        g_webEngineProfile()->requestIconForPageURL(
            storing.page()->url(), 16,
            [&iconKept](const QIcon &icon, const QUrl &, const QUrl &) { iconKept = !icon.isNull(); });
        QTRY_VERIFY_WITH_TIMEOUT(iconKept.has_value(), kLoadTimeoutMs);
        QVERIFY(!*iconKept);
    }

    // The cookie a service's answer sets goes with its next request, and one its page writes is read
    // back: the engine's question for them is the one that refuses storage.
    void cookiesOfThePagesAddressesWork()
    {
        KvrWebView view;
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        view.resize(400, 300);
        view.show();
        view.setUrl(QUrl(m_fake.baseUrl(FakeHost::Service) + "/session.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kLoadTimeoutMs);
        QVERIFY(loaded.first().first().toBool());
        std::optional<QVariant> written;
        view.page()->runJavaScript("document.cookie = 'own=o1'; fetch('/echo'); document.cookie",
                                   [&written](const QVariant &value) { written = value; });
        QTRY_VERIFY_WITH_TIMEOUT(written.has_value(), kLoadTimeoutMs);
        QVERIFY2(written->toString().contains("own=o1"), qPrintable(written->toString()));
        const auto echo = [this] {
            const QList<FakeRequest> requests = m_fake.requests();
            const auto found = std::find_if(requests.begin(), requests.end(),
                                            [](const FakeRequest &r) { return r.path() == "/echo"; });
            return found == requests.end() ? std::optional<FakeRequest>() : *found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(echo().has_value(), kLoadTimeoutMs);
        QVERIFY2(echo()->header("Cookie").contains("session=s1"), echo()->header("Cookie").constData());
    }

    // A player whose page stored by every route, on show or hidden, leaves nothing of the pages
    // behind its quit.
    void afterTheQuit_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("on show") << "shown";
        QTest::newRow("hidden") << "hidden";
    }
    void afterTheQuit()
    {
        QFETCH(QString, where);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--store-and-quit", dir.path(), m_fake.baseUrl(FakeHost::Service) + "/storing.html", where});
        // The fake service answers on its own thread meanwhile.
        QVERIFY(child.waitForFinished(kLoadTimeoutMs));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(child.readAllStandardOutput().contains("stored\n"));
        QCOMPARE(pagesDataIn(dir.path()), QStringList());
    }

private:
    QTemporaryDir m_dir;
    QString m_cacheDir;
    FakeWebService m_fake;
};

int main(int argc, char **argv)
{
    // No session bus for these views either (tst_webview says why).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kvr-test-no-session-bus");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (argc > 4 && qstrcmp(argv[1], "--store-and-quit") == 0)
        return storeAndQuit(argc, argv);
    QApplication app(argc, argv);
    TestPageStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagestorage.moc"
