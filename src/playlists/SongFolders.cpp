/*
 * Lists the folders and song files a quick scan visits: the roots (drives, the home folder, the
 * user's removable media), the known download folders under each root, and the whole tree of the
 * music folder. A caller may change quickScanRoots(); rootsToScan() refreshes it from the mounted
 * roots only while it still equals the last default, so a list set by hand is kept.
 */
#include "playlists/SongFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// What quickScanRoots() was last filled with by default.
QStringList &defaultRoots()
{
    static QStringList roots;
    return roots;
}

} // namespace

namespace SongFolders {

const QStringList &songPatterns()
{
    static const QStringList patterns{QStringLiteral("*.mp3"), QStringLiteral("*.ogg"),
                                      QStringLiteral("*.wav"), QStringLiteral("*.wma")};
    return patterns;
}

QString joinPath(const QString &dir, const QString &name)
{
    // One slash between them: "C:/" and "KuGou" give "C:/KuGou", and "/home/u" gives
    // "/home/u/KuGou".
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

QStringList songsIn(const QString &dir)
{
    QStringList songs;
    const QStringList names =
        QDir(dir).entryList(songPatterns(), QDir::Files, QDir::Name | QDir::LocaleAware);
    for (const QString &name : names)
        songs << joinPath(dir, name);
    return songs;
}

QStringList subfoldersOf(const QString &dir)
{
    QStringList folders;
    // Symbolic links are not listed, so the recursion of appendFolderTree does not follow them.
    const QStringList names = QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllDirs | QDir::NoSymLinks,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names)
        folders << joinPath(dir, name);
    return folders;
}

void appendFolderTree(const QString &dir, QStringList &out, const std::function<bool()> &stopped)
{
    // Checked at each folder, depth first, with a folder listed before its subfolders; when
    // stopped, the folders listed so far stay in out.
    if (stopped && stopped())
        return;
    out << dir;
    for (const QString &folder : subfoldersOf(dir))
        appendFolderTree(folder, out, stopped);
}

QStringList mountedRoots()
{
    QStringList roots;
    for (const QFileInfo &drive : QDir::drives())
        roots << drive.absoluteFilePath();
    roots << QDir::homePath();
    // When USER is unset, the home folder's name is used instead.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QDir::home().dirName();
    if (!user.isEmpty()) {
        roots << subfoldersOf(QStringLiteral("/media/") + user);
        roots << subfoldersOf(QStringLiteral("/run/media/") + user);
    }
    roots.removeDuplicates();
    return roots;
}

QStringList &quickScanRoots()
{
    // Filled once, on the first call; defaultRoots gets the same list so that later calls can
    // compare against it.
    static QStringList roots = defaultRoots() = mountedRoots();
    return roots;
}

QStringList rootsToScan()
{
    QStringList &roots = quickScanRoots();
    if (roots == defaultRoots())
        roots = defaultRoots() = mountedRoots();
    return roots;
}

QStringList quickScanFolders(const QStringList &roots, const QString &musicFolder,
                             const std::function<bool()> &stopped)
{
    static const QStringList knownFolders{QStringLiteral("KuGou"), QStringLiteral("KwDownload/song"),
                                          QStringLiteral("lanyun_music")};
    QStringList folders;
    for (const QString &root : roots) {
        for (const QString &known : knownFolders) {
            const QString folder = joinPath(root, known);
            if (QFileInfo(folder).isDir())
                folders << folder;
        }
    }
    if (!musicFolder.isEmpty())
        appendFolderTree(musicFolder, folders, stopped);
    return folders;
}

} // namespace SongFolders
