#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Where the imports find local songs: the play queue's (on the GUI thread) and the library's (on
// worker threads) walk folders with the same rules, so both find the same songs in the same order.
//
// Threads: everything here but quickScanRoots and rootsToScan may run on any thread; those two
// keep the quick scan's roots and are GUI thread only.
namespace SongFolders {

// The names the player opens; QDir matches them without regard to letter case.
const QStringList &songPatterns();

// Folders and names are joined with "/", the separator of this desktop and of Qt's file functions.
// A root such as "/" already ends with one and is never shortened.
QString joinPath(const QString &dir, const QString &name);

// A folder's songs by name, locale-aware. Only files count: a folder named "x.mp3" is no song.
QStringList songsIn(const QString &dir);

// A folder's subfolders by name, ignoring case. Links to folders are not followed, so a link back
// up the tree cannot make the walk endless; hidden folders are not listed.
QStringList subfoldersOf(const QString &dir);

// Appends dir and every folder under it, each folder before its subfolders, depth first. The walk
// ends early once `stopped` (when given) answers true.
void appendFolderTree(const QString &dir, QStringList &out, const std::function<bool()> &stopped = {});

// Where drives are: the root, the user's home folder, and the removable drives the desktop mounts
// under /media/<user> or /run/media/<user>.
QStringList mountedRoots();

// The roots the quick scan looks in besides the music folder; starts as mountedRoots(). Tests
// point it at a temporary tree. GUI thread only.
QStringList &quickScanRoots();
// The roots for a scan starting now: drives come and go, so a list nobody replaced is taken afresh
// for every scan. GUI thread only.
QStringList rootsToScan();

// The quick scan's folders: at each root the well-known download folders "KuGou",
// "KwDownload/song" and "lanyun_music" that exist (without their subfolders), then the whole tree of
// the music folder as appendFolderTree gives it. An empty music folder adds nothing (an empty path
// would walk the working folder instead).
QStringList quickScanFolders(const QStringList &roots, const QString &musicFolder,
                             const std::function<bool()> &stopped = {});

} // namespace SongFolders
