#pragma once

// What the upgrader and the player's update dialog must agree on: the update lock, the private
// folder holding the package and the update dates, and the names of the shared settings.
// Qt Core only: the player compiles UpdateShared.cpp into itself, since it must not link the
// upgrader and the upgrader must not link the player's libraries.

#include <QString>
#include <QStringList>

class QUrl;

namespace kvrupdate {

// The update mutex of both programs. On Linux it is a QLockFile at lockFilePath().
inline constexpr char16_t kUpdateMutexName[] = u"[{879676B3-4AC4-4a14-839D-74C594711270}]";

// File names inside privateFolder().
inline constexpr char16_t kPackageFileName[] = u"updpkg";
inline constexpr char16_t kInstallerFileName[] = u"vyoInstaller.exe";
inline constexpr char16_t kConfigFileName[] = u"config.ini";

// Keys of the installation's "config.ini" (and "upd" of the private one).
inline constexpr char16_t kKeyServerUrl[] = u"serverurl";
inline constexpr char16_t kKeySoftVer[] = u"softver";
inline constexpr char16_t kKeySoftVer1[] = u"softver1";
inline constexpr char16_t kKeySize[] = u"size";
inline constexpr char16_t kKeySelfUpdate[] = u"selfupdate";
inline constexpr char16_t kKeyUpd[] = u"upd";

// The registry stand-in: QSettings(kRegistryOrganization, kRegistryApplication), value "Default".
inline constexpr char16_t kRegistryOrganization[] = u"kvr";
inline constexpr char16_t kRegistryApplication[] = u"vyoplayer";
inline constexpr char16_t kRegistryInstallFolder[] = u"Default";

// The lock file that stands for the named mutex `mutexName`. Every program that takes the same
// mutex name gets the same path: the name is percent-encoded into one file name (so no text can
// climb out of the folder) in the user's runtime folder, or the temporary folder without one.
QString lockFilePath(const QString &mutexName);

// Whether `offered` is a newer version than `installed`. Versions compare by their dotted
// numeric components (letters dropped), a missing component or one that is not a number
// counting as 0:
// 1.2.10 > 1.2.9, 1.3 > 1.2.9, 1.0 == 1.0.0. Gluing the digits together instead would take
// 1.2.0 (120) for newer than 1.10 (110) and install a downgrade.
bool isNewerVersion(const QString &offered, const QString &installed);

// The installed version the installation's "config.ini" at configIni names ("softver"); "1.0" when
// it names none.
QString installedVersion(const QString &configIni);

// The per-user folder for the update package and the update dates, created with mode 0700 on
// first use. Empty when it cannot be made private (not a folder, a symbolic link, another
// user's, or no cache location at all): the package is executed later, so it must never sit
// where other users can write.
QString privateFolder();
// Where that folder is, without making it: for a look that must leave nothing behind.
QString privateFolderPath();

// The one host rule of everything an update fetches, in the player and in the upgrader alike: the
// check, the package and every redirect on the way. The package is run once it is here, and
// nothing vouches for it but where it came from. An address passes when it lies on one of `bases`
// (base addresses such as "http://down.example:8080") by the rule of every same-host decision
// (kvrhost::isOnHost): http or https, no user name or password, and the base's own scheme, host
// and port, a base without a port standing for its scheme's default port alone. A package
// offered over https, or reached over it, also stays on https (kvrhost::keepsHttps, at every hop).
bool isOnUpdateHost(const QUrl &url, const QStringList &bases);

// Redirects an update download follows at most before it gives up: a loop or a long chain is no
// package.
inline constexpr int kMaxRedirects = 5;

// After a complete download of the package: "upd" (yyyy-MM-dd) in the private folder's
// "config.ini", and "upd" (yyyyMMdd), "softver1" and "selfupdate" in the installation's
// (installDir + "/config.ini"), so the next upgrader run installs it. A value that would take its
// file past the settings files' bound is not written (g_setSettingsValueWithin).
void recordDownloadedUpdate(const QString &installDir, const QString &serverVersion,
                            const QString &selfUpdate);

} // namespace kvrupdate
