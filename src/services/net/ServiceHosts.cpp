/*
 * Reads the web service's host bases from an INI file, falling back host by host to built-in
 * defaults, and answers questions about those hosts. Each configured value is trimmed and stripped
 * of trailing slashes before use, and a value left empty keeps the fallback. forInstallation picks
 * the file, and an environment variable can replace the installation's own file.
 */
#include "services/net/ServiceHosts.h"

#include "platform/HostRule.h"
#include "platform/RegularFile.h"
#include "services/core/SettingsKeys.h"

#include <QSettings>
#include <QUrl>

namespace {

QString normalised(QString base)
{
    base = base.trimmed();
    // Loops so that any number of trailing slashes go, not just one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString hostValue(QSettings &ini, QLatin1StringView key, const QString &fallback)
{
    const QString value = normalised(ini.value(key).toString());
    // A key that is missing, empty, blank or only slashes ends up empty here and keeps the
    // fallback.
    return value.isEmpty() ? fallback : value;
}

} // namespace

ServiceHosts ServiceHosts::builtIn()
{
    // Reserved example names: nobody else's host is contacted until an installation names the
    // real ones.
    ServiceHosts hosts;
    hosts.service = QStringLiteral("http://www.vyoplayer.example");
    hosts.site = QStringLiteral("http://music.vyoplayer.example");
    hosts.account = QStringLiteral("http://my.vyoplayer.example");
    hosts.image = QStringLiteral("http://img.vyoplayer.example");
    return hosts;
}

ServiceHosts ServiceHosts::fromIni(const QString &iniPath, const ServiceHosts &fallback)
{
    QSettings ini(g_settingsFilePath(iniPath), QSettings::IniFormat);
    ServiceHosts hosts;
    hosts.service = hostValue(ini, InstallKeys::kHostService, fallback.service);
    hosts.site = hostValue(ini, InstallKeys::kHostSite, fallback.site);
    hosts.account = hostValue(ini, InstallKeys::kHostAccount, fallback.account);
    hosts.image = hostValue(ini, InstallKeys::kHostImage, fallback.image);
    hosts.qzone = hostValue(ini, InstallKeys::kHostQzone, fallback.qzone);
    hosts.weibo = hostValue(ini, InstallKeys::kHostWeibo, fallback.weibo);
    hosts.renren = hostValue(ini, InstallKeys::kHostRenren, fallback.renren);
    return hosts;
}

ServiceHosts ServiceHosts::forInstallation(const QString &appDir)
{
    const QString overrideIni = qEnvironmentVariable("KVR_HOSTS_INI");
    // An override file is read with the built-in fallback, and the installation's own
    // configuration is then not consulted at all.
    if (!overrideIni.isEmpty())
        return fromIni(overrideIni);
    return fromIni(appDir + QLatin1Char('/') + InstallKeys::kFileName);
}

QString ServiceHosts::serviceHostName() const
{
    return QUrl(service).host();
}

bool ServiceHosts::isServiceOrigin(const QUrl &url) const
{
    // Only the four service hosts count; the share-page hosts are never origins.
    return kvrhost::isOnOneOf(url, {service, site, account, image});
}
