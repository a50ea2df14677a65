/*
 * Holds the rules both update programs share: where the update lock and the private package folder
 * lie, how versions compare, which hosts an update may come from, and what is written once a
 * package has arrived. lockFilePath and privateFolderPath only compute paths, while privateFolder
 * creates the folder and checks its owner and mode on the entry itself.
 */
#include "platform/UpdateShared.h"
#include "platform/HostRule.h"
#include "platform/RegularFile.h"
#include "platform/SettingsWithin.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrupdate {

QString lockFilePath(const QString &mutexName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A runtime location that is unset or does not exist falls back to the temporary folder.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    // Percent-encoding is one to one, so two different mutex names never share a lock file,
    // and "/" becomes "%2F".
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(mutexName));
    return folder + QStringLiteral("/kvr-") + name + QStringLiteral(".lock");
}

QString privateFolderPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/kvr-update");
}

QString privateFolder()
{
    const QString folder = privateFolderPath();
    // mkpath makes only the parent; the folder itself is left to mkdir so that it is created with
    // mode 0700.
    if (folder.isEmpty() || !QDir().mkpath(QFileInfo(folder).path()))
        return QString();
    const QByteArray native = QFile::encodeName(folder);
    // An entry that already exists is accepted here and judged by the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // lstat, not stat: a symbolic link planted in our place must not redirect the package.
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return QString();
    // The 07777 mask keeps the setuid, setgid and sticky bits, so any of them being set also leads
    // to the chmod back to exactly 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return QString();
    return folder;
}

namespace {

// Letters are dropped first, so "v2.1" and "2.1" are the same version.
QList<qulonglong> versionComponents(QString version)
{
    static const QRegularExpression letters(QStringLiteral("[a-zA-Z]"));
    version.remove(letters);
    QList<qulonglong> parts;
    const QStringList texts = version.trimmed().split(QLatin1Char('.'));
    for (const QString &text : texts) {
        bool ok = false;
        const qulonglong n = text.trimmed().toULongLong(&ok);
        // A part that is not a number, such as the empty one after a trailing dot, counts as 0.
        parts.append(ok ? n : 0);
    }
    return parts;
}

} // namespace

QString installedVersion(const QString &configIni)
{
    const QSettings config(g_settingsFilePath(configIni), QSettings::IniFormat);
    const QString version = config.value(QString::fromUtf16(kKeySoftVer)).toString();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

bool isNewerVersion(const QString &offered, const QString &installed)
{
    const QList<qulonglong> a = versionComponents(offered);
    const QList<qulonglong> b = versionComponents(installed);
    // Example: 1.2.10 against 1.2.9 is equal up to the third part, where 10 > 9 decides; 1.0
    // against 1.0.0 fills the missing part with 0 and ends equal.
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const qulonglong x = a.value(i, 0);
        const qulonglong y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    // Equal lists, after padding with zeros, give false.
    return false;
}

bool isOnUpdateHost(const QUrl &url, const QStringList &bases)
{
    return kvrhost::isOnOneOf(url, bases);
}

void recordDownloadedUpdate(const QString &installDir, const QString &serverVersion,
                            const QString &selfUpdate)
{
    const QDate today = QDate::currentDate();
    QSettings temp(
        g_settingsFilePath(privateFolder() + QLatin1Char('/') + QString::fromUtf16(kConfigFileName)),
        QSettings::IniFormat);
    // The private file gets the dashed date, while the installation's file gets the compact one
    // below.
    g_setSettingsValueWithin(temp, QString::fromUtf16(kKeyUpd), today.toString(QStringLiteral("yyyy-MM-dd")));
    QSettings install(g_settingsFilePath(installDir + QLatin1Char('/') + QString::fromUtf16(kConfigFileName)),
                      QSettings::IniFormat);
    // The version and the self-update flag are the service's text, of any length.
    g_setSettingsValueWithin(install, QString::fromUtf16(kKeyUpd),
                             today.toString(QStringLiteral("yyyyMMdd")));
    g_setSettingsValueWithin(install, QString::fromUtf16(kKeySoftVer1), serverVersion);
    g_setSettingsValueWithin(install, QString::fromUtf16(kKeySelfUpdate), selfUpdate);
}

} // namespace kvrupdate
