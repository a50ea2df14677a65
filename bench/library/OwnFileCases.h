#pragma once

// The player's own files as a hostile or bound-size start meets them: the cases of ownfilebench
// (each reader alone) and ownfilestartbench (the whole start), each the plain text of one file of
// the data folder, and the file written enciphered as the player writes it.

#include "kvrutil/SimpleCrypt.h"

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

// The file enciphered as the player writes its own: the base64 text of the cipher text is the
// whole file. False when it could not be written.
inline bool writeEnciphered(const QString &path, const QString &text, SimpleCrypt &crypt)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(crypt.encryptToByteArray(text).toBase64()) >= 0;
}

} // namespace ownfilecases
