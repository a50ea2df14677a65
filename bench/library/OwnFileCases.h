#pragma once

// The player's own files as a hostile or bound-size start meets them: the cases of ownfilebench
// (each reader alone) and ownfilestartbench (the whole start), each the plain text of one file of
// the data folder, and the file written enciphered as the player writes it.

#include "kvrutil/SimpleCrypt.h"
#include "platform/XmlAnswer.h"

#include <QFile>
#include <QString>

#include <functional>

namespace ownfilecases {

inline QString declarations(int count, const QString &prefix = QStringLiteral("r"))
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" xmlns:%1%2='%2'").arg(prefix, QString::number(i, 36));
    return text;
}

// An element whose name and 63 attributes take prefixes the root declares: a reader that
// resolves namespaces looks each up among every declaration in scope, from the innermost out.
inline QString prefixedElement()
{
    QString element = QStringLiteral("<r0:a");
    for (int i = 1; i < 63; ++i)
        element += QStringLiteral(" r%1:b=''").arg(QString::number(i, 36));
    return element + QStringLiteral("/>");
}

// Inside the list's element (which declares 64 itself, as the root declares 63): elements nested
// 61 deep, each declaring 64 namespaces (every screen bound holds), around copies of `element` up
// to 92 KB.
inline QString declaredInScope(const QString &element)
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
inline QString attributedElements(int count)
{
    QString element = QStringLiteral("<x");
    for (int i = 0; i < 64; ++i)
        element += QStringLiteral(" a%1=''").arg(i);
    element += QStringLiteral("/>");
    return element.repeated(count);
}

inline QString song(int i, int titleLength = 0)
{
    return QStringLiteral("<song Duartion=\"03:07\" filePath=\"/music/%1.mp3\" type=\"3\" title=\"%2\" "
                          "bytesize=\"0\" artist=\"a\" id=\"%1\" albumpic=\"\" sAlbumName=\"b\"/>")
        .arg(i)
        .arg(titleLength ? QString(titleLength, QLatin1Char('t')) : QStringLiteral("song %1").arg(i));
}

inline QString queue(const QString &inside, const QString &rootAttributes = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvr version=\"1.0\"%1><list%2>%3</list></kvr>\n")
        .arg(rootAttributes, rootAttributes.isEmpty() ? QString() : declarations(64, QStringLiteral("q")),
             inside);
}

inline QString library(const QString &inside, const QString &rootAttributes = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kvr version=\"1.0\"%1><import%2>%3</import>"
               "<downrecord/></kvr>\n")
        .arg(rootAttributes, rootAttributes.isEmpty() ? QString() : declarations(64, QStringLiteral("q")),
             inside);
}

// A picture index: "asso" keeps its entries under fileass_root, the singer file "s" under
// singerRoot.
inline QString pictureIndex(const QString &inside, const QString &container = QStringLiteral("fileass_root"))
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<kvrroot><%1>%2</%1></kvrroot>\n").arg(container, inside);
}

// Files at the bounds the readers admit, laid out as the player's writers lay them out, so that
// each is read whole: rows while the document stays within maxBytes of UTF-8 and the screen's node
// bound (the frame's nodes given, and each row's: its element, attributes and escaped characters).
inline QString filledTo(const QString &head, const QString &tail, int frameNodes, qint64 maxBytes,
                        int maxRows, const std::function<QString(int)> &row, int rowNodes)
{
    QString text = head;
    qint64 bytes = head.toUtf8().size() + tail.toUtf8().size();
    qint64 nodes = frameNodes;
    for (int i = 0; i < maxRows; ++i) {
        const QString next = row(i);
        const qint64 size = next.toUtf8().size();
        if (bytes + size > maxBytes || nodes + rowNodes > kvrxml::kOwnListFile.maxNodes)
            break;
        text += next;
        bytes += size;
        nodes += rowNodes;
    }
    return text + tail;
}

// The play queue as its writer lays it out, each song's title made by title(i).
inline QString writtenQueue(const std::function<QString(int)> &title, int titleReferences = 0)
{
    return filledTo(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvr version=\"1.0\">\n    <list>\n"),
        QStringLiteral("    </list>\n</kvr>\n"), 4, 16 * 1024 * 1024, 10000,
        [&title](int i) {
            return QStringLiteral("        <song Duartion=\"03:07\" filePath=\"/home/u/music/%1.mp3\" "
                                  "type=\"3\" title=\"%2\" bytesize=\"0\" artist=\"singer %1\" "
                                  "id=\"\" albumpic=\"\" sAlbumName=\"album %1\"/>\n")
                .arg(i)
                .arg(title(i));
        },
        10 + titleReferences);
}

// The library as its writer lays it out (songs only), each song's title made by title(i).
inline QString writtenLibrary(const std::function<QString(int)> &title, int titleReferences = 0)
{
    return filledTo(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kvr version=\"1.0\"><import>"),
        QStringLiteral("</import><downrecord/></kvr>\n"), 5, 32 * 1024 * 1024, 20000,
        [&title](int i) {
            return QStringLiteral("<file filepathname=\"/home/u/music/%1.mp3\" title=\"%2\" "
                                  "artist=\"singer %3\" album=\"album %4\" sDur=\"03:07\"/>")
                .arg(i)
                .arg(title(i))
                .arg(i % 500)
                .arg(i % 2000);
        },
        6 + titleReferences);
}

// A title of `length` characters: Latin letters, or CJK ones (three bytes each in UTF-8).
inline QString longTitle(int i, int length, bool cjk = false)
{
    QString title = QString::number(i) + QLatin1Char(' ');
    const QString word = cjk ? QStringLiteral("後來的我們 ") : QStringLiteral("a song ");
    while (title.size() < length)
        title += word;
    title.truncate(length);
    return title;
}

struct Case
{
    const char *name;
    const char *file; // the file's name in the data folder: "defaultList", "loclist1" or "asso"
    std::function<QString()> text;
};

inline const Case kCases[] = {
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
    {"queue: 10,000 songs of 200-character titles", "defaultList",
     [] { return writtenQueue([](int i) { return longTitle(i, 200); }); }},
    {"queue: 10,000 songs of 200-character CJK titles", "defaultList",
     [] { return writtenQueue([](int i) { return longTitle(i, 200, true); }); }},
    {"queue: titles at the value cap, at the byte bound", "defaultList",
     [] { return writtenQueue([](int i) { return longTitle(i, 16384); }); }},
    {"queue: CJK titles at the value cap, at the byte bound", "defaultList",
     [] { return writtenQueue([](int i) { return longTitle(i, 16384, true); }); }},
    {"queue: titles of 3,276 '&amp;' (value cap), node bound", "defaultList",
     [] { return writtenQueue([](int) { return QStringLiteral("&amp;").repeated(3276); }, 3276); }},
    {"queue: 10,000 titles of 29 '&quot;', node bound", "defaultList",
     [] { return writtenQueue([](int) { return QStringLiteral("&quot;").repeated(29); }, 29); }},
    {"library: 4,030 declarations in scope, 92 KB", "loclist1",
     [] { return library(declaredInScope(prefixedElement()), declarations(63)); }},
    {"library: 399,000 nodes (the node bound)", "loclist1",
     [] { return library(attributedElements(399000 / 65)); }},
    {"library: 999,000 nodes (the former node bound)", "loclist1",
     [] { return library(attributedElements(999000 / 65)); }},
    {"library: 20,000 songs of 200-character titles", "loclist1",
     [] { return writtenLibrary([](int i) { return longTitle(i, 200); }); }},
    {"library: 20,000 songs of 200-character CJK titles", "loclist1",
     [] { return writtenLibrary([](int i) { return longTitle(i, 200, true); }); }},
    {"library: titles at the value cap, at the byte bound", "loclist1",
     [] { return writtenLibrary([](int i) { return longTitle(i, 16384); }); }},
    {"library: CJK titles at the value cap, at the byte bound", "loclist1",
     [] { return writtenLibrary([](int i) { return longTitle(i, 16384, true); }); }},
    {"library: titles of 3,276 '&amp;' (value cap), node bound", "loclist1",
     [] { return writtenLibrary([](int) { return QStringLiteral("&amp;").repeated(3276); }, 3276); }},
    {"library: 20,000 titles of 13 '&quot;', node bound", "loclist1",
     [] { return writtenLibrary([](int) { return QStringLiteral("&quot;").repeated(13); }, 13); }},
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

// The file enciphered as the player writes its own: the base64 text of the cipher text is the
// whole file. False when it could not be written.
inline bool writeEnciphered(const QString &path, const QString &text, SimpleCrypt &crypt)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(crypt.encryptToByteArray(text).toBase64()) >= 0;
}

} // namespace ownfilecases
