// Copies 200 MB of songs (40 files of 5 MB) into a folder with the transfer page's copy thread,
// and the same files with cp in the same run, and prints both throughputs. The copy thread makes
// each file durable before it names it (a removable drive may go at any moment); cp does not, so
// cp followed by a sync of each copied file is printed as well.
//
//     copybench [target folder]   (default: a temporary folder beside the sources)

#include "BenchTiming.h"

#include "device/CopyThread.h"
#include "device/TransferEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFiles = 40;
constexpr int kFileBytes = 5 * 1024 * 1024;
constexpr int kRuns = 3;

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // One debug line per song would be timed with the copy.
    QLoggingCategory::setFilterRules(QStringLiteral("kvr.device.debug=false"));
    QTemporaryDir sources;
    QTemporaryDir defaultTarget;
    const QString targetRoot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : defaultTarget.path();

    QList<QStringList> entries;
    QStringList paths;
    QByteArray bytes(kFileBytes, Qt::Uninitialized);
    for (int i = 0; i < kFiles; ++i) {
        QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32 *>(bytes.data()), kFileBytes / 4);
        const QString path = sources.filePath(QStringLiteral("歌手 - 歌曲%1.mp3").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        paths << path;
        entries << g_makeTransferEntry(path, QStringLiteral("歌曲"), QStringLiteral("歌手"),
                                       QStringLiteral("5.0M"), i, QStringLiteral("目录"), nullptr);
    }
    const double megabytes = double(kFiles) * kFileBytes / (1024.0 * 1024.0);
    const QString ours = targetRoot + QStringLiteral("/copythread");
    const QString theirs = targetRoot + QStringLiteral("/cp");

    const auto fresh = [](const QString &folder) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    };
    const double threadMs = benchtiming::timeMs(kRuns, [&] {
        fresh(ours);
        CopyThread thread(nullptr, entries, ours, targetRoot);
        thread.start();
        thread.wait();
    });
    const double cpMs = benchtiming::timeMs(kRuns, [&] {
        fresh(theirs);
        run(QStringLiteral("cp"), paths + QStringList{theirs});
    });
    const double cpSyncMs = benchtiming::timeMs(kRuns, [&] {
        fresh(theirs);
        run(QStringLiteral("cp"), paths + QStringList{theirs});
        // sync with names flushes those files (a folder alone would flush only its entries).
        QStringList copied;
        for (const QString &path : paths)
            copied << theirs + QLatin1Char('/') + QFileInfo(path).fileName();
        run(QStringLiteral("sync"), copied);
    });
    QDir(ours).removeRecursively();
    QDir(theirs).removeRecursively();

    const auto rate = [megabytes](double ms) { return megabytes / (ms / 1000.0); };
    std::printf("copy of %.0f MB into %s (median of %d)\n", megabytes, qPrintable(targetRoot), kRuns);
    std::printf("  copy thread   %8.1f ms  %8.1f MB/s\n", threadMs, rate(threadMs));
    std::printf("  cp            %8.1f ms  %8.1f MB/s  copy thread / cp:        %.2fx\n", cpMs, rate(cpMs),
                cpMs / threadMs);
    std::printf("  cp + sync     %8.1f ms  %8.1f MB/s  copy thread / cp + sync: %.2fx\n", cpSyncMs,
                rate(cpSyncMs), cpSyncMs / threadMs);
    return 0;
}
