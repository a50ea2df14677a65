// The player's own files as a start reads them, each in a process of its own: hostile files a few
// kilobytes long (a title or a text of tens of millions of characters, thousands of namespace
// declarations in scope) and files at the bounds the readers admit. For each: the file's size,
// the time its reader takes (the part of the start it holds), the process's peak resident memory
// and what the reader made of it. Printed, never asserted.
// Usage: ownfilebench [case]   (no case: every case, each in a child process). Build it in a
// release build for meaningful figures.

#include "BenchMemory.h"
#include "OwnFileCases.h"
#include "library/LocalListFile.h"
#include "playlists/PlayListFile.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace ownfilecases;

int runCase(int index)
{
    const Case &c = kCases[index];
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    if (!writeEnciphered(path, c.text(), g_crypt))
        return 1;
    const qint64 size = QFileInfo(path).size();
    benchmemory::resetPeak();
    const long before = benchmemory::statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    QString outcome;
    if (qstrcmp(c.file, "defaultList") == 0) {
        PlayListFile list(dir.path(), kPlayQueueList);
        const PlayListLoadResult result = list.load();
        outcome = QStringLiteral("%1 rows%2")
                      .arg(result.rows.size())
                      .arg(list.mustKeepAside() ? ", kept aside" : "");
    } else if (qstrcmp(c.file, "loclist1") == 0) {
        LocalListFile list(dir.path());
        const LocalListLoadResult result = list.load(QString());
        outcome = QStringLiteral("%1 songs%2")
                      .arg(result.songs.size())
                      .arg(list.mustKeepAside() ? ", kept aside" : "");
    } else {
        QDomDocument doc;
        (void)g_openEncipheredXml(path, QStringLiteral("kvrroot"), QStringLiteral("fileass_root"), &doc);
        const bool aside = !QDir(dir.path()).entryList({QStringLiteral("asso.broken-*")}).isEmpty();
        outcome = aside ? QStringLiteral("moved aside") : QStringLiteral("read");
    }
    const qint64 ms = clock.elapsed();
    std::printf("%-58s %8.1f KB %7lld ms %7.1f MB peak (+%.1f)  %s\n", c.name, size / 1000.0, ms,
                benchmemory::statusKiB("VmHWM") / 1024.0, (benchmemory::statusKiB("VmHWM") - before) / 1024.0,
                qPrintable(outcome));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        return runCase(QByteArray(argv[1]).toInt());
    std::printf("%-58s %11s %10s %s\n", "file", "size", "read", "peak (+ the read's)");
    for (int i = 0; i < int(std::size(kCases)); ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::number(i)});
        child.waitForFinished(-1);
    }
    return 0;
}
