// The saving child of tst_librarykill: saves the library file in <data folder> over and over,
// alternating the two libraries of KillLibraries.h, until it is killed. It builds the libraries
// and reads the file the previous child left (a library file is only replaced once it has been
// read whole), writes "r", and waits for one byte on its standard input, "A" or "B": the library
// the file holds now. It then saves the other one first. It writes "s" before and "c" after each
// save ("e" when a save failed, or instead of "r" when the file did not load), unbuffered, so the
// test knows whether a kill landed inside a save. The test starts each child while it still kills
// the one before, and lets it go once the file is checked.
//   librarysaver <data folder>

#include "KillLibraries.h"
#include "KillSaverChild.h"

#include "library/LocalListFile.h"

#include <QString>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const killlibraries::Library libraries[2] = {killlibraries::library(QLatin1Char('A')),
                                                 killlibraries::library(QLatin1Char('B'))};
    const QList<const _tag_localsonginfo_ *> songs[2] = {libraries[0].songRows(), libraries[1].songRows()};
    const QList<const _tag_downloadsonginfo_ *> downloads[2] = {libraries[0].downloadRows(),
                                                                libraries[1].downloadRows()};
    LocalListFile file(QString::fromLocal8Bit(argv[1]));
    // The previous child replaced the file in one rename, so it is whole even while that child
    // still saves. Not read whole, it would be renamed aside by the first save.
    (void)file.load(QString());
    if (file.mustKeepAside()) {
        killsaverchild::say('e');
        return 4;
    }
    return killsaverchild::run([&](int n) { return file.save(songs[n], downloads[n], QString()); });
}
