#include "online/WebViewControls.h"

#include "online/OnlineLog.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QUuid>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWidget>

#include <atomic>
#include <memory>

namespace {

QPointer<QWebEngineProfile> s_profile;
QPointer<QAbstractButton> s_backButton;
QPointer<QWidget> s_searchEdit;
QPointer<QWidget> s_searchButton;

constexpr qint64 kHttpCacheBytes = 209715200; // 200 MiB
// Qt's folder for the HTTP cache inside the cache path; the rest of the profile's folder is what
// the pages and the engine keep of them.
const QString kHttpCacheFolder = QStringLiteral("Cache");

// The engine asks one question for a page's cookies and for its storage. For cookies it names the
// address they go with; for storage (IndexedDB, Cache Storage, a file system, session storage, a
// service worker over the whole origin) the origin alone: an address with the root path and
// nothing after it. So a document at a host's root address goes without cookies too, which none
// of the service's addresses is. The engine asks this for every frame, the empty first document of
// a new frame included, where no script of the player's reaches.
bool namesAnOriginAlone(const QUrl &url)
{
    return url.path() == QLatin1String("/") && !url.hasQuery() && !url.hasFragment();
}

// A service worker over a part of its origin passes the question above; its script is never
// fetched instead. Called on the GUI thread for every request of the profile's pages.
class ServiceWorkerRefusal : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker)
            info.block(true);
    }
};

// The pages' data in the profile's folder: every entry but the HTTP cache's (and alsoKept).
QFileInfoList pagesDataIn(const QString &folder, const QString &alsoKept = QString())
{
    QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeIf([&alsoKept](const QFileInfo &entry) {
        return entry.fileName() == kHttpCacheFolder || entry.absoluteFilePath() == alsoKept;
    });
    return entries;
}

void removeEntry(const QFileInfo &entry)
{
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.absoluteFilePath()).removeRecursively();
    else
        QFile::remove(entry.absoluteFilePath());
}

// The start's removal runs on the disk queue, and the quit leaves its folder to it until it ends.
struct StartRemoval
{
    QString folder;
    std::shared_ptr<std::atomic_bool> done = std::make_shared<std::atomic_bool>(true);
};
StartRemoval s_startRemoval;

// At the start, before the engine opens anything of the folder: what the last run left (a run
// that crashed, or a release that kept the pages' data) is moved into one folder at once, and
// removed on the disk queue, since a page could have left a great many files there.
void removeLastRunsPagesData(const QString &cacheDir)
{
    const QFileInfoList entries = pagesDataIn(cacheDir);
    if (entries.isEmpty())
        return;
    const QString aside =
        QDir(cacheDir).filePath(QStringLiteral("removed-") + QUuid::createUuid().toString(QUuid::Id128));
    if (!QDir().mkdir(aside)) {
        for (const QFileInfo &entry : entries)
            removeEntry(entry);
        return;
    }
    for (const QFileInfo &entry : entries) {
        if (!QFile::rename(entry.absoluteFilePath(), QDir(aside).filePath(entry.fileName())))
            removeEntry(entry);
    }
    s_startRemoval.folder = aside;
    s_startRemoval.done->store(false);
    diskqueue::post(kNoDayLogEntry, [aside, done = s_startRemoval.done] {
        QDir(aside).removeRecursively();
        done->store(true);
    });
    qCInfo(lcOnline) << "web pages' data of the last run removed from" << cacheDir;
}

// At the quit, once the engine has closed its files.
void removeThisRunsPagesData(const QString &cacheDir)
{
    const QString pending = s_startRemoval.done->load() ? QString() : s_startRemoval.folder;
    for (const QFileInfo &entry : pagesDataIn(cacheDir, pending))
        removeEntry(entry);
}

QString s_heldCacheDir;

} // namespace

void g_setupWebEngineProfile(const QString &cacheDir)
{
    if (s_profile) {
        qCDebug(lcOnline) << "web profile already set up in" << s_profile->cachePath();
        return;
    }
    if (!cacheDir.isEmpty()) {
        removeLastRunsPagesData(cacheDir);
        // Added before the engine starts, so it runs after the engine's own routine has shut the
        // engine down (Qt runs them last added first).
        s_heldCacheDir = cacheDir;
        qAddPostRoutine([] { removeThisRunsPagesData(s_heldCacheDir); });
    }
    // Parented to the application so it outlives every page: a profile deleted before its
    // pages makes WebEngine complain and drop their state.
    auto *profile = new QWebEngineProfile(QStringLiteral("vyoplayer"), QCoreApplication::instance());
    if (!cacheDir.isEmpty()) {
        profile->setCachePath(cacheDir);
        profile->setPersistentStoragePath(cacheDir);
    }
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setHttpCacheMaximumSize(int(kHttpCacheBytes));
    // What the pages keep is held to the run and within kPageDataBoundBytes. The service's pages
    // store nothing of their own: the player keeps the account, and a login page's cookies are
    // needed only until it answers. So cookies stay in memory, bounded by the engine's own limits
    // on their number and length; every kind of storage a page's script fills is refused
    // (namesAnOriginAlone, ServiceWorkerRefusal); page icons, which the engine would keep whole
    // with their addresses, are not loaded (the player shows none); and what the run leaves is
    // removed at the quit and the next start. A page's worker is asked nothing: the service's
    // documents make none (GuardedWebPage), and what one of another host's document stores goes
    // at the quit.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->cookieStore()->setCookieFilter([](const QWebEngineCookieStore::FilterRequest &request) {
        return !namesAnOriginAlone(request.origin);
    });
    profile->setUrlRequestInterceptor(new ServiceWorkerRefusal(profile));
    profile->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // The player's downloads are its own (song and installer downloads); a page's would write
    // whatever it sends to the disk without the user's word.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) {
                         qCInfo(lcOnline).noquote() << "a page's download refused:"
                                                    << onlineLogPrefix(download->url().toDisplayString());
                         download->cancel();
                     });
    s_profile = profile;
    qCInfo(lcOnline) << "web profile cache:" << profile->cachePath();
}

QWebEngineProfile *g_webEngineProfile()
{
    if (!s_profile)
        g_setupWebEngineProfile(g_sWebCacheDir);
    return s_profile;
}

void WebViewControls::setBackButton(QAbstractButton *button)
{
    s_backButton = button;
}

void WebViewControls::setSearchControls(QWidget *edit, QWidget *button)
{
    s_searchEdit = edit;
    s_searchButton = button;
}

QAbstractButton *WebViewControls::backButton()
{
    return s_backButton;
}

QWidget *WebViewControls::searchEdit()
{
    return s_searchEdit;
}

QWidget *WebViewControls::searchButton()
{
    return s_searchButton;
}
