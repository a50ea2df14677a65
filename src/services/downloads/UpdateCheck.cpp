#include "services/downloads/UpdateCheck.h"

#include "platform/BoundedAnswer.h"
#include "platform/HostRule.h"
#include "platform/PartDownload.h"
#include "platform/RegularFile.h"
#include "platform/UpdateShared.h"
#include "platform/XmlAnswer.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/core/MyIni.h"
#include "services/core/NestedLoop.h"
#include "services/core/ProgramHelpers.h"
#include "services/net/ServiceEndpoints.h"
#include "services/seams/MainWindowSeam.h"
#include "services/seams/Seam.h"

#include <QDate>
#include <QDebug>
#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSettings>

#include <memory>

using namespace kvrupdate;

namespace {

// The update dialog while none is installed: a debug line for each call.
class LoggingUpdateDialogSeam : public UpdateDialogSeam
{
public:
    void execUpdateOffer(const QString &version, const QStringList &log, const QString &fileUrl,
                         const QString &selfUpdate, int size) override
    {
        qCDebug(lcDownloads).noquote() << Q_FUNC_INFO << version << log << fileUrl << selfUpdate << size;
    }
    void execNoUpdate() override { qCDebug(lcDownloads).noquote() << Q_FUNC_INFO; }
    void execCheckFailed(const QString &downloadPageUrl) override
    {
        qCDebug(lcDownloads).noquote() << Q_FUNC_INFO << downloadPageUrl;
    }
};

// The check running now: it waits in a nested event loop, and a second call taken meanwhile (the
// menu's or the settings page's "检查更新" during the automatic check) would run a whole check
// inside it. One runs at a time; a user's request during the automatic one makes the running
// check show its outcome as a manual check does.
struct RunningCheck
{
    bool running = false;
    bool manual = false;
};

RunningCheck &runningCheck()
{
    static RunningCheck check;
    return check;
}

int &checkTimeoutMs()
{
    static int ms = 30000;
    return ms;
}

// The text of an element's first child node; empty when the element or its child is missing.
QString firstChildText(const QDomElement &root, const QString &name)
{
    return root.firstChildElement(name).firstChild().nodeValue();
}

QString installConfigPath()
{
    return g_sAppDir + QLatin1Char('/') + QString::fromUtf16(kConfigFileName);
}

// The automatic check answers a little after the window's first paint, and a settings write waits
// for the disk to keep it: on a busy disk, a good part of a second of a frozen window. Only the
// upgrader reads these values, and only once a downloaded package waits, whose own values
// (dlManager) come after them on the same queue; the quit drains it.
void saveConfigValue(const QString &file, const char16_t *key, const QVariant &value)
{
    diskqueue::post(kNoDayLogEntry, [file, key = QString::fromUtf16(key), value] {
        QSettings ini(g_settingsFilePath(file), QSettings::IniFormat);
        MyIni::setValueWithin(ini, key, value);
    });
}

// The service's address belongs with its hosts: where a test or the demo names its own service
// (KVR_HOSTS_INI), the update address is read beside those hosts, not from the installation.
QString serverUrlConfigPath()
{
    const QString hostsIni = qEnvironmentVariable("KVR_HOSTS_INI");
    return hostsIni.isEmpty() ? installConfigPath() : hostsIni;
}

} // namespace

UpdateDialogSeam *g_updateDialogSeam()
{
    static LoggingUpdateDialogSeam fallback;
    return Seam<UpdateDialogSeam>::current(fallback);
}

void g_setUpdateDialogSeam(UpdateDialogSeam *seam)
{
    Seam<UpdateDialogSeam>::install(seam);
}

void g_setUpdateCheckTimeout(int ms)
{
    checkTimeoutMs() = ms;
}

void g_checkUpdateManually(bool bAuto)
{
    RunningCheck &check = runningCheck();
    if (check.running) {
        check.manual = check.manual || !bAuto;
        qCDebug(lcDownloads).noquote() << "an update check runs already; manual:" << check.manual;
        return;
    }
    check.running = true;
    check.manual = !bAuto;
    const auto done = qScopeGuard([&check] { check.running = false; });
    g_guarded("void __cdecl g_checkUpdateManually(bool)", [&] {
        const QString key = QString::fromUtf16(kKeyServerUrl);
        QString serverUrl;
        {
            // No address (no hosts file, or none in it) is no address, not a damaged cipher text:
            // only a stored value is deciphered.
            const QString stored = QSettings(g_settingsFilePath(serverUrlConfigPath()), QSettings::IniFormat)
                                       .value(key)
                                       .toString();
            if (!stored.isEmpty() && stored != QLatin1String("none"))
                serverUrl = g_decryptString(stored, 2000000);
        }
        if (serverUrl.isEmpty() || serverUrl == QLatin1String("none")) {
            qCDebug(lcDownloads).noquote() << "server url not exist";
            g_mainWindowSeam()->execMessageBox(QString(), QStringLiteral("检测出现问题1"), 2);
            return;
        }
        const QString installed = installedVersion(installConfigPath());

        // Every way the check can fail ends here: silent when automatic, the failure form when
        // the user asked.
        const auto fail = [&check](const QString &why) {
            qCDebug(lcDownloads).noquote() << why;
            if (check.manual)
                g_updateDialogSeam()->execCheckFailed(g_endpoints().hosts.site + QStringLiteral("/down/pc/"));
        };

        const QUrl url(serverUrl);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            fail(QStringLiteral("req err: not a web address"));
            return;
        }
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        if (checkTimeoutMs() > 0)
            request.setTransferTimeout(checkTimeoutMs());
        // As every other request to the service: a redirect is an answer, never followed to a
        // host the player does not know.
        kvrupdate::noAutomaticRedirects(request);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        kvrnet::boundAnswer(reply.get());
        kvrnet::setDeadline(reply.get(), checkTimeoutMs());
        // The program may quit during the wait: an unfinished answer is then no failure to show.
        if (!reply->isFinished() && !g_waitForSignal(reply.get(), &QNetworkReply::finished)) {
            qCDebug(lcDownloads).noquote() << "the program quit during the update check";
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            fail(QStringLiteral("req err: ") + kvrnet::answerError(reply.get()));
            return;
        }
        const QByteArray body = reply->readAll();
        reply.reset();

        QDomDocument doc;
        if (!kvrxml::readXmlDocument(QString::fromUtf8(body), &doc)) {
            fail(QStringLiteral("server response not valid1"));
            return;
        }
        saveConfigValue(installConfigPath(), kKeySelfUpdate, QStringLiteral("0"));

        const QDomElement root = doc.documentElement();
        const QString valid = firstChildText(root, QStringLiteral("valid"));
        if (valid.isEmpty()) {
            fail(QStringLiteral("server response not valid2"));
            return;
        }
        if (valid == QLatin1String("0")) {
            fail(QStringLiteral("update not allowed"));
            return;
        }
        const QString selfUpdate = firstChildText(root, QStringLiteral("selfupdate"));
        if (selfUpdate.isEmpty()) {
            fail(QStringLiteral("server response not valid3"));
            return;
        }
        const QString fileUrl = firstChildText(root, QStringLiteral("fileurl"));
        if (fileUrl.isEmpty()) {
            fail(QStringLiteral("server response not valid4"));
            return;
        }
        // A check answered over https offers a package that comes the same way.
        if (!kvrhost::keepsHttps(url, QUrl(fileUrl.trimmed()))) {
            fail(QStringLiteral("package refused: offered over https, at ") + fileUrl.left(200));
            return;
        }
        const QString fileSize = firstChildText(root, QStringLiteral("filesize"));
        if (fileSize.isEmpty()) {
            fail(QStringLiteral("server response not valid5"));
            return;
        }
        const int size = fileSize.trimmed().toInt();
        saveConfigValue(installConfigPath(), kKeySize, size);
        const QString newest = firstChildText(root, QStringLiteral("softver"));
        if (newest.isEmpty()) {
            fail(QStringLiteral("server response not valid6"));
            return;
        }
        QStringList log;
        const QDomNodeList lines = root.firstChildElement(QStringLiteral("softlog")).childNodes();
        for (int i = 0; i < lines.size(); ++i)
            log << lines.at(i).firstChild().nodeValue();

        if (kvrupdate::isNewerVersion(newest, installed)) {
            g_updateDialogSeam()->execUpdateOffer(newest, log, fileUrl, selfUpdate, size);
            return;
        }
        if (!check.manual)
            return;
        const QString folder = privateFolder();
        if (folder.isEmpty()) {
            qCDebug(lcDownloads).noquote() << "no private folder for the update date";
        } else {
            saveConfigValue(folder + QLatin1Char('/') + QString::fromUtf16(kConfigFileName), kKeyUpd,
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        }
        g_updateDialogSeam()->execNoUpdate();
        qCDebug(lcDownloads).noquote() << "client version is newest version" + installed;
    });
}
