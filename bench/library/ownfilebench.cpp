// The player's own files as a start reads them, each in a process of its own: hostile files a few
// kilobytes long (a title or a text of tens of millions of characters, thousands of namespace
// declarations in scope) and files at the bounds the readers admit. For each: the file's size,
// the time its reader takes (the part of the start it holds), the process's peak resident memory
// and what the reader made of it. Printed, never asserted.
// Usage: ownfilebench [case]   (no case: every case, each in a child process). Build it in a
// release build for meaningful figures.

#include "BenchMemory.h"
#include "library/LocalListFile.h"
#include "playlists/PlayListFile.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

QString declarations(int count, const QString &prefix = QStringLiteral("r"))
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" xmlns:%1%2='%2'").arg(prefix, QString::number(i, 36));
    return text;
}

// An element whose name and 63 attributes take prefixes the root declares: a reader that
// resolves namespaces looks each up among every declaration in scope, from the innermost out.
QString prefixedElement()
{
    QString element = QStringLiteral("<r0:a");
    for (int i = 1; i < 63; ++i)
        element += QStringLiteral(" r%1:b=''").arg(QString::number(i, 36));
    return element + QStringLiteral("/>");
}

// Inside the list's element (which declares 64 itself, as the root declares 63): elements nested
// 61 deep, each declaring 64 namespaces (every screen bound holds), around copies of `element` up
// to 92 KB.
QString declaredInScope(const QString &element)
{
    QString text;
    for (int level = 0; level < 61; ++level)
        text += QStringLiteral("<x%1>").arg(declarations(64, QString::number(level + 10, 36)));
    const qsizetype closing = 61 * 4;
    text += element.repeated((92000 - text.size() - closing - 64 * 16) / element.size());
    text += QStringLiteral("</x>").repeated(61);
    return text;
}

// count elements of 64 attributes: the node bound of the list files is reached by elements that
// are not songs (a song is only taken up to the list's bound), read and skipped one by one.
QString attributedElements(int count)
{
    QString element = QStringLiteral("<x");
    for (int i = 0; i < 64; ++i)
        element += QStringLiteral(" a%1=''").arg(i);
    element += QStringLiteral("/>");
    return element.repeated(count);
}

QString song(int i, int titleLength = 0)
{
    return QStringLiteral("<song Duartion=\"03:07\" filePath=\"/music/%1.mp3\" type=\"3\" title=\"%2\" "
                          "bytesize=\"0\" artist=\"a\" id=\"%1\" albumpic=\"\" sAlbumName=\"b\"/>")
        .arg(i)
        .arg(titleLength ? QString(titleLength, QLatin1Char('t')) : QStringLiteral("song %1").arg(i));
}

QString queue(const QString &inside, const QString &rootAttributes = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvr version=\"1.0\"%1><list%2>%3</list></kvr>\n")
        .arg(rootAttributes, rootAttributes.isEmpty() ? QString() : declarations(64, QStringLiteral("q")),
             inside);
}

QString library(const QString &inside, const QString &rootAttributes = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kvr version=\"1.0\"%1><import%2>%3</import>"
               "<downrecord/></kvr>\n")
        .arg(rootAttributes, rootAttributes.isEmpty() ? QString() : declarations(64, QStringLiteral("q")),
             inside);
}

QString pictureIndex(const QString &inside)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<kvrroot><fileass_root>%1</fileass_root></kvrroot>\n")
        .arg(inside);
}

struct Case
{
    const char *name;
    const char *file; // "defaultList", "loclist1" or "asso"
    std::function<QString()> text;
};

const Case kCases[] = {
    {"queue: a title of 20,000,000 characters", "defaultList", [] { return queue(song(0, 20000000)); }},
    {"queue: 4,030 declarations in scope, 92 KB", "defaultList",
     [] { return queue(declaredInScope(prefixedElement()), declarations(63)); }},
    {"queue: 10,000 real songs", "defaultList",
     [] {
         QString songs;
         for (int i = 0; i < 10000; ++i)
             songs += song(i);
         return queue(songs);
     }},
    {"queue: 399,000 nodes (the node bound)", "defaultList",
     [] { return queue(attributedElements(399000 / 65)); }},
    {"queue: 999,000 nodes (the former node bound)", "defaultList",
     [] { return queue(attributedElements(999000 / 65)); }},
    {"library: 4,030 declarations in scope, 92 KB", "loclist1",
     [] { return library(declaredInScope(prefixedElement()), declarations(63)); }},
    {"library: 399,000 nodes (the node bound)", "loclist1",
     [] { return library(attributedElements(399000 / 65)); }},
    {"library: 999,000 nodes (the former node bound)", "loclist1",
     [] { return library(attributedElements(999000 / 65)); }},
    {"picture index: a text of 60,000,000 characters", "asso",
     [] { return pictureIndex(QString(60000000, QLatin1Char('x'))); }},
    {"picture index: 99,990 elements with text (the node bound)", "asso",
     [] { return pictureIndex(QStringLiteral("<a>t</a>t").repeated(99990)); }},
    {"picture index: 16,000 real entries", "asso",
     [] {
         QString entries;
         for (int i = 0; i < 16000; ++i)
             entries +=
                 QStringLiteral("<fileass filename=\"singer - song %1\" id=\"%1\" file=\"%1.jpg\"/>").arg(i);
         return pictureIndex(entries);
     }},
};

int runCase(int index)
{
    const Case &c = kCases[index];
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(g_crypt.encryptToByteArray(c.text()).toBase64()) < 0)
            return 1;
    }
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
