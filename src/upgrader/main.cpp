// The self-update program. Each run either installs a package that an earlier run downloaded
// completely, or asks the update service for a newer version and downloads it for the next run.

#include "kvrutil/BuiltInKey.h"
#include "kvrutil/SimpleCrypt.h"
#include "platform/BoundedAnswer.h"
#include "platform/HostRule.h"
#include "platform/PartDownload.h"
#include "platform/RangedDownload.h"
#include "platform/RegularFile.h"
#include "platform/SettingsWithin.h"
#include "platform/UpdateShared.h"
#include "platform/XmlAnswer.h"
#include "services/core/SettingsKeys.h"
#include "upgrader/MainWindow.h"
#include "upgrader/Upgrader.h"
#include "upgrader/UpgraderLog.h"
#include "upgrader/dlManager.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <optional>

using namespace kvrupdate;

namespace {

constexpr int kTransferTimeoutMs = 60000;

QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}

QString configPath(const QString &folder)
{
    return folder + QLatin1Char('/') + key(kConfigFileName);
}

// Where the check and the package may come from: the check's own host and the service's hosts as
// the installation's "config.ini" names them ([hosts], as the player reads them).
QStringList updateHosts(const QSettings &config, const QUrl &checkUrl)
{
    QStringList hosts{checkUrl.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                        QUrl::RemoveUserInfo)};
    for (const QLatin1StringView key :
         {InstallKeys::kHostService, InstallKeys::kHostSite, InstallKeys::kHostAccount,
          InstallKeys::kHostImage, InstallKeys::kHostSongFile}) {
        const QString base = config.value(key).toString().trimmed();
        if (!base.isEmpty())
            hosts << base;
    }
    return hosts;
}

// The check's answer, each redirect taken by hand under the host rule; null after a failure,
// which is logged.
std::unique_ptr<QNetworkReply> fetchCheck(QNetworkAccessManager &nam, QUrl url, const QStringList &hosts)
{
    for (int hops = 0;; ++hops) {
        QNetworkRequest request(url);
        request.setTransferTimeout(kTransferTimeoutMs);
        noAutomaticRedirects(request);
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        kvrnet::boundAnswer(reply.get());
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->error() != QNetworkReply::NoError) {
            upgraderlog::write(kvrnet::answerError(reply.get()));
            return nullptr;
        }
        QString why;
        switch (nextHop(reply.get(), hosts, hops, &url, &why)) {
        case Hop::None:
            return reply;
        case Hop::Refuse:
            upgraderlog::write(QStringLiteral("check refused: ") + why);
            return nullptr;
        case Hop::Follow:
            upgraderlog::write(QStringLiteral("check redirected"));
            break;
        }
    }
}

int installWaitingPackage(QLockFile &lock, const QString &installDir, const QString &folder)
{
    upgraderlog::write(QStringLiteral("patch exist"));
    const QString packagePath = folder + QLatin1Char('/') + key(kPackageFileName);
    quint64 size = 0;
    QString packageVersion;
    {
        QSettings config(g_settingsFilePath(configPath(installDir)), QSettings::IniFormat);
        size = config.value(key(kKeySize), 0).toULongLong();
        packageVersion = config.value(key(kKeySoftVer1)).toString();
    }
    lock.unlock();

    if (quint64(QFileInfo(packagePath).size()) != size) {
        upgraderlog::write(QStringLiteral("down size wrong"));
        // Left in place it would end every later run here; removed, the next run fetches it anew.
        QFile::remove(packagePath);
        return ExitWrongPackageSize;
    }

    const QString installerPath = folder + QLatin1Char('/') + key(kInstallerFileName);
    if (QFile::exists(installerPath))
        QFile::remove(installerPath);
    if (!QFile::rename(packagePath, installerPath) ||
        !QFile::setPermissions(installerPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        // Without an installer to start, the player is left running.
        upgraderlog::write(QStringLiteral("cannot make the installer from the package"));
        return ExitFailed;
    }
    upgraderlog::write(QStringLiteral("installing version ") + packageVersion);

    // The notice needs the widget application main() makes when a package waits; one that
    // appeared after that look is installed without it.
    std::optional<MainWindow> window;
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        window.emplace();
        window->setWindowTitle(MainWindow::tr("更新提示"));
        window->setFixedSize(300, 60);
        // Closing the notice does not stop the install: changeFiles runs the event loop, which
        // would otherwise end with the last window.
        QApplication::setQuitOnLastWindowClosed(false);
        window->show();
    }
    upgraderlog::write(QStringLiteral("change b"));

    const int result = changeFiles(installerPath, playerExecutableName(), installDir);
    if (window)
        window->close();
    if (result >= 0) {
        upgraderlog::write(QStringLiteral("change ver successed, quitting"));
        return ExitInstallerStarted;
    }
    upgraderlog::write(QStringLiteral("change ver failed"));
    return ExitFailed;
}

int checkForUpdate(const QString &installDir)
{
    QSettings config(g_settingsFilePath(configPath(installDir)), QSettings::IniFormat);
    SimpleCrypt crypt(kvrutil::kBuiltInKey);
    const QString serverUrl =
        crypt.decryptToString(config.value(key(kKeyServerUrl), QStringLiteral("none")).toString());
    if (serverUrl.isEmpty() || serverUrl == u"none") {
        upgraderlog::write(QStringLiteral("server url not exist"));
        return ExitNoServerUrl;
    }
    const QString installed = installedVersion(configPath(installDir));

    upgraderlog::write(QStringLiteral("check new ver..."));
    const QUrl url(serverUrl);
    const QStringList hosts = updateHosts(config, url);
    if (!isOnUpdateHost(url, hosts)) {
        upgraderlog::write(QStringLiteral("server url is not a web address"));
        return ExitFailed;
    }
    QNetworkAccessManager nam;
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply = fetchCheck(nam, url, hosts);
    if (!reply)
        return ExitFailed;

    QDomDocument doc(QStringLiteral("kvr"));
    if (!kvrxml::readXmlDocument(QString::fromUtf8(reply->readAll()), &doc)) {
        upgraderlog::write(QStringLiteral("server response not valid1"));
        return ExitAnswerNotXml;
    }
    // The last hop of the check offers the package.
    const QUrl offeredBy = reply->url();
    reply.reset();
    g_setSettingsValueWithin(config, key(kKeySelfUpdate), QStringLiteral("0"));
    config.sync();

    const QDomElement root = doc.documentElement();
    // Every element the answer must have, with the log line for its absence.
    const auto element = [&root](const char16_t *name, QString *text, int number) {
        const QDomElement e = root.firstChildElement(QString::fromUtf16(name));
        if (e.isNull()) {
            upgraderlog::write(QStringLiteral("server response not valid%1").arg(number));
            return false;
        }
        *text = e.text();
        return true;
    };
    QString valid, selfUpdate, fileUrl, fileSize, serverVersion;
    if (!element(u"valid", &valid, 2))
        return ExitAnswerIncomplete;
    if (valid == u"0") {
        upgraderlog::write(QStringLiteral("update not allowed"));
        return ExitUpdateNotAllowed;
    }
    if (!element(u"selfupdate", &selfUpdate, 3) || !element(u"fileurl", &fileUrl, 4) ||
        !element(u"filesize", &fileSize, 5))
        return ExitAnswerIncomplete;
    const qint64 size = fileSize.trimmed().toLongLong();
    g_setSettingsValueWithin(config, key(kKeySize), size);
    config.sync();
    if (!element(u"softver", &serverVersion, 6))
        return ExitAnswerIncomplete;

    if (!isNewerVersion(serverVersion, installed)) {
        const QString folder = privateFolder();
        if (!folder.isEmpty()) {
            QSettings temp(g_settingsFilePath(configPath(folder)), QSettings::IniFormat);
            g_setSettingsValueWithin(temp, key(kKeyUpd),
                                     QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        }
        upgraderlog::write(installed + QStringLiteral(" client version is newest version"));
        return ExitNewestVersion;
    }

    const QUrl packageUrl(fileUrl.trimmed());
    if (!kvrhost::keepsHttps(offeredBy, packageUrl)) {
        upgraderlog::write(QStringLiteral("package refused: offered over https, at ") +
                           packageUrl.toDisplayString().left(200));
        return ExitFailed;
    }
    dlManager manager;
    manager.m_sServerVer = serverVersion;
    manager.m_sSelfUp = selfUpdate;
    manager.m_nTotalSize = size;
    manager.m_sInstallDir = installDir;
    manager.setAllowedHosts(hosts);
    QObject::connect(&manager, &dlManager::FiledownloadFinished, &manager, &dlManager::dlFinished);
    manager.StartFiledownload(packageUrl, 1);
    return QCoreApplication::exec();
}

bool packageWaits()
{
    // Only a look: the private folder is made, and checked, once the run knows there is an
    // installation to update.
    const QString folder = privateFolderPath();
    return !folder.isEmpty() && QFile::exists(folder + QLatin1Char('/') + key(kPackageFileName));
}

int run()
{
    // Held by a checking run until it ends, so a second upgrader or the player's update
    // dialog never writes the package at the same time. No stale time: a download may take
    // long; a lock left by a process that died is still taken over.
    QLockFile lock(lockFilePath(QString::fromUtf16(kUpdateMutexName)));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return ExitMutexFailed;

    QString installDir = g_openNativeSettings(key(kRegistryOrganization), key(kRegistryApplication))
                             ->value(key(kRegistryInstallFolder))
                             .toString();
    installDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString logFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vyo");
    if (QDir().mkpath(logFolder))
        upgraderlog::setLogFolder(logFolder);
    upgraderlog::write(installDir);
    if (installDir.isEmpty())
        return ExitNoInstallFolder;

    upgraderlog::write(QStringLiteral("\n\n") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    const QString folder = privateFolder();
    upgraderlog::write(folder);
    if (folder.isEmpty()) {
        upgraderlog::write(QStringLiteral("no private folder for the update"));
        return ExitFailed;
    }

    if (QFile::exists(folder + QLatin1Char('/') + key(kPackageFileName)))
        return installWaitingPackage(lock, installDir, folder);
    return checkForUpdate(installDir);
}

} // namespace

int main(int argc, char *argv[])
{
    // Started by a service, the upgrader may have no display; its only window is a notice,
    // so it then does its work without one instead of failing to start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only an install shows a window. A check or a download shows nothing, and the widget
    // application's platform plugin and fonts would be most of such a run's start.
    std::unique_ptr<QCoreApplication> app;
    if (packageWaits())
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    return exitStatus(run());
}
