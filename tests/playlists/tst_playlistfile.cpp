// The list files of the three song lists, read and written by PlayListFile: the format against
// documents put together by hand, the differences between the three lists, the limits, what is
// kept aside, and a failed write.

#include "DeepXml.h"
#include "EncipheredFileStates.h"
#include "KvrTestMain.h"
#include "PlayListDocs.h"

#include "platform/XmlAnswer.h"
#include "playlists/PlayListFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace playlistdocs;

Q_DECLARE_METATYPE(PlayListVariant)
Q_DECLARE_METATYPE(PlayListLoad)

namespace QTest {
template <> char *toString(const PlayListLoad &outcome)
{
    static const char *const names[] = {"Loaded", "NotRead", "NotAList", "BrokenOff", "TooLarge"};
    return qstrdup(names[int(outcome)]);
}
} // namespace QTest

namespace {

QList<const _tag_playlistsonginfo_ *> pointers(const QList<_tag_playlistsonginfo_> &rows)
{
    QList<const _tag_playlistsonginfo_ *> list;
    for (const _tag_playlistsonginfo_ &row : rows)
        list.append(&row);
    return list;
}

QList<_tag_playlistsonginfo_> values(const PlayListLoadResult &result)
{
    QList<_tag_playlistsonginfo_> list;
    for (const auto &row : result.rows)
        list.append(*row);
    return list;
}

// "title|type|count" of each row, the fields the edge cases are about.
QStringList summary(const PlayListLoadResult &result)
{
    QStringList lines;
    for (const auto &row : result.rows)
        lines << row->title + QLatin1Char('|') + QString::number(row->type) + QLatin1Char('|') +
                     QString::number(row->count);
    return lines;
}

QString songWithTitle(const QString &title, const QString &extra = QString())
{
    return QStringLiteral("<song Duartion=\"01:00\" filePath=\"/a.mp3\" type=\"3\" title=\"%1\"%2/>")
        .arg(escaped(title), extra);
}

// The rows as QXmlStreamWriter with automatic formatting writes them, as the list files have
// always been written.
QByteArray streamWriterDocument(const QList<_tag_playlistsonginfo_> &rows, const PlayListVariant &variant)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("kvr"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writer.writeStartElement(variant.container);
    for (const _tag_playlistsonginfo_ &row : rows) {
        writer.writeEmptyElement(QStringLiteral("song"));
        for (const auto &[name, value] : attributesOf(row, variant.bWithCount))
            writer.writeAttribute(name, value);
    }
    writer.writeEndDocument();
    return xml;
}

// The files named "<name>.broken-<yyyyMMddhhmmsszzz>" (and ".n" after it) beside path.
QStringList keptAside(const QString &path)
{
    const QFileInfo info(path);
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.broken-\\d{17}(\\.\\d+)?")));
    QStringList names;
    for (const QString &name : QDir(info.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (pattern.match(name).hasMatch())
            names << name;
    }
    return names;
}

} // namespace

class TestPlayListFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString pathOf(const PlayListVariant &variant) const
    {
        return m_dir.path() + QLatin1Char('/') + variant.fileName;
    }

    void addVariantRows()
    {
        QTest::addColumn<PlayListVariant>("variant");
        QTest::newRow("play queue") << kPlayQueueList;
        QTest::newRow("recently played") << kRecentList;
        QTest::newRow("most played") << kChartList;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir dir(m_dir.path());
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            QFileInfo entry(dir.filePath(name));
            QVERIFY(entry.isDir() ? QDir(entry.filePath()).removeRecursively()
                                  : QFile::remove(entry.filePath()));
        }
    }

    void readsEveryField_data() { addVariantRows(); }
    void readsEveryField()
    {
        QFETCH(PlayListVariant, variant);
        const _tag_playlistsonginfo_ local = localRow();
        const _tag_playlistsonginfo_ network = networkRow();
        // The reader goes by name: the third song has its attributes in another order, one more
        // of them, and none of "count".
        const QString shuffled = song({{QStringLiteral("title"), QStringLiteral("后来")},
                                       {QStringLiteral("extra"), QStringLiteral("x")},
                                       {QStringLiteral("type"), QStringLiteral("2")},
                                       {QStringLiteral("id"), QStringLiteral("9")},
                                       {QStringLiteral("Duartion"), QStringLiteral("04:10")}});
        const QString path = pathOf(variant);
        QVERIFY(writeEnciphered(
            path, document(variant.container,
                           {song(attributesOf(local, true)), song(attributesOf(network, true)), shuffled})));

        PlayListFile file(m_dir.path(), variant);
        QCOMPARE(file.path(), path);
        const PlayListLoadResult result = file.load();
        QCOMPARE(result.outcome, PlayListLoad::Loaded);
        QVERIFY(!file.mustKeepAside());

        _tag_playlistsonginfo_ third;
        third.title = QStringLiteral("后来");
        third.type = 2;
        third.id = QStringLiteral("9");
        third.Duartion = QStringLiteral("04:10");
        QList<_tag_playlistsonginfo_> expected{local, network, third};
        for (_tag_playlistsonginfo_ &row : expected)
            row.count = variant.bWithCount ? row.count : 0;
        QCOMPARE(values(result), expected);
    }

    void writesTheFormat_data() { addVariantRows(); }
    void writesTheFormat()
    {
        QFETCH(PlayListVariant, variant);
        const QList<_tag_playlistsonginfo_> rows{localRow(), networkRow()};
        PlayListFile file(m_dir.path(), variant);
        QString error;
        QVERIFY2(file.save(pointers(rows), &error), qPrintable(error));

        const QByteArray content = fileBytes(file.path());
        QVERIFY(!content.isEmpty());
        QVERIFY(!content.contains('\n'));
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/=]+$"))
                    .match(QString::fromLatin1(content))
                    .hasMatch());
        QCOMPARE(deciphered(file.path()),
                 document(variant.container, {song(attributesOf(rows[0], variant.bWithCount)),
                                              song(attributesOf(rows[1], variant.bWithCount))}));

        // An empty list is the root holding an empty container, and reads back as no rows.
        QVERIFY2(file.save({}, &error), qPrintable(error));
        QCOMPARE(deciphered(file.path()), document(variant.container, {}));
        const PlayListLoadResult empty = file.load();
        QCOMPARE(empty.outcome, PlayListLoad::Loaded);
        QCOMPARE(empty.rows.size(), size_t(0));
    }

    void readsTheEdgeCases_data()
    {
        QTest::addColumn<PlayListVariant>("variant");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<PlayListLoad>("outcome");
        QTest::addColumn<QStringList>("rows"); // title|type|count

        const QString blank = songWithTitle(QStringLiteral("   "));
        const QString padded = songWithTitle(QStringLiteral(" 红豆 "));
        const QString counted = songWithTitle(QStringLiteral("a"), QStringLiteral(" count=\"7\""));
        QTest::newRow("blank title, play queue")
            << kPlayQueueList << document(QStringLiteral("list"), {blank, counted}) << PlayListLoad::Loaded
            << QStringList{QStringLiteral("a|3|0")};
        QTest::newRow("blank title, recently played")
            << kRecentList << document(QStringLiteral("list_Recent"), {blank}) << PlayListLoad::Loaded
            << QStringList{QStringLiteral("   |3|0")};
        QTest::newRow("blank title, most played")
            << kChartList << document(QStringLiteral("list_Count"), {blank, counted}) << PlayListLoad::Loaded
            << QStringList{QStringLiteral("   |3|0"), QStringLiteral("a|3|7")};
        QTest::newRow("padded title, play queue")
            << kPlayQueueList << document(QStringLiteral("list"), {padded}) << PlayListLoad::Loaded
            << QStringList{QStringLiteral("红豆|3|0")};
        QTest::newRow("padded title, recently played")
            << kRecentList << document(QStringLiteral("list_Recent"), {padded}) << PlayListLoad::Loaded
            << QStringList{QStringLiteral(" 红豆 |3|0")};
        QTest::newRow("padded title, most played")
            << kChartList << document(QStringLiteral("list_Count"), {padded}) << PlayListLoad::Loaded
            << QStringList{QStringLiteral(" 红豆 |3|0")};
        QTest::newRow("type missing or not a number")
            << kRecentList
            << document(QStringLiteral("list_Recent"), {QStringLiteral("<song title=\"a\"/>"),
                                                        QStringLiteral("<song title=\"b\" type=\"x2\"/>")})
            << PlayListLoad::Loaded << QStringList{QStringLiteral("a|0|0"), QStringLiteral("b|0|0")};

        // The file is UTF-8 whatever a damaged declaration says.
        QString declared = document(QStringLiteral("list_Recent"), {padded});
        declared.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"ISO-8859-1\""));
        QTest::newRow("another encoding declared")
            << kRecentList << declared << PlayListLoad::Loaded << QStringList{QStringLiteral(" 红豆 |3|0")};

        // Only songs inside the page's own container count.
        const QString stray =
            QStringLiteral("<?xml version=\"1.0\"?>\n<kvr version=\"1.0\">"
                           "<song title=\"outside\"/>"
                           "<list_Recent><song title=\"other list\"/></list_Recent>"
                           "<list><other title=\"other element\"><song title=\"nested\"/></other>"
                           "<song title=\"inside\"/></list>"
                           "<list><song title=\"second container\"/></list>"
                           "</kvr>");
        QTest::newRow("songs elsewhere are ignored")
            << kPlayQueueList << stray << PlayListLoad::Loaded
            << QStringList{QStringLiteral("inside|0|0"), QStringLiteral("second container|0|0")};

        // Not a list of this format: nothing is read.
        QTest::newRow("another root")
            << kPlayQueueList
            << document(QStringLiteral("list"), {counted}, QStringLiteral("<kvl version=\"1.0\">"),
                        QStringLiteral("</kvl>"))
            << PlayListLoad::NotAList << QStringList{};
        QTest::newRow("version 1.1") << kPlayQueueList
                                     << document(QStringLiteral("list"), {counted},
                                                 QStringLiteral("<kvr version=\"1.1\">"))
                                     << PlayListLoad::NotAList << QStringList{};
        QTest::newRow("no version") << kChartList
                                    << document(QStringLiteral("list_Count"), {counted},
                                                QStringLiteral("<kvr>"))
                                    << PlayListLoad::NotAList << QStringList{};
        QTest::newRow("no element") << kPlayQueueList << QStringLiteral("<?xml version=\"1.0\"?>\n")
                                    << PlayListLoad::NotAList << QStringList{};
        QTest::newRow("not XML") << kPlayQueueList << QStringLiteral("defaultList") << PlayListLoad::NotAList
                                 << QStringList{};

        // Songs before the break are kept; the file is kept aside on the next save.
        QString cut = document(QStringLiteral("list"), {counted, songWithTitle(QStringLiteral("b"))});
        cut.chop(40);
        QTest::newRow("broken off") << kPlayQueueList << cut << PlayListLoad::BrokenOff
                                    << QStringList{QStringLiteral("a|3|0")};
    }
    void readsTheEdgeCases()
    {
        QFETCH(PlayListVariant, variant);
        QFETCH(QString, xml);
        QFETCH(PlayListLoad, outcome);
        QFETCH(QStringList, rows);
        QVERIFY(writeEnciphered(pathOf(variant), xml));
        PlayListFile file(m_dir.path(), variant);
        const PlayListLoadResult result = file.load();
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(summary(result), rows);
        QCOMPARE(file.mustKeepAside(), outcome != PlayListLoad::Loaded);
    }

    // The queue takes 10000 song elements, blank-titled ones included; the two history lists
    // take 10001.
    void readLimits_data()
    {
        QTest::addColumn<PlayListVariant>("variant");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("last");
        QTest::newRow("play queue") << kPlayQueueList << 9999 << QStringLiteral("s9999");
        QTest::newRow("recently played") << kRecentList << 10001 << QStringLiteral("s10000");
        QTest::newRow("most played") << kChartList << 10001 << QStringLiteral("s10000");
    }
    void readLimits()
    {
        QFETCH(PlayListVariant, variant);
        QFETCH(int, rows);
        QFETCH(QString, last);
        QStringList songs{songWithTitle(QStringLiteral(" "))};
        for (int i = 1; i < 10003; ++i)
            songs << songWithTitle(QStringLiteral("s%1").arg(i));
        QVERIFY(writeEnciphered(pathOf(variant), document(variant.container, songs)));
        const PlayListLoadResult result = PlayListFile(m_dir.path(), variant).load();
        QCOMPARE(result.outcome, PlayListLoad::Loaded);
        QCOMPARE(int(result.rows.size()), rows);
        QCOMPARE(result.rows.back()->title, last);
    }

    // A value past the bound the saver cuts at is cut there as the saver cuts it, and the rest of
    // the list read: a title, and a path whose cut would split a reference.
    void anOverLongValueIsCut()
    {
        const int most = kvrxml::kMaxOwnFileValue;
        const QString title = QString(most + 1, QChar(0x6674));
        const QString path = QString(most - 3, QLatin1Char('p')) + QStringLiteral("&b");
        QStringList songs;
        for (int i = 0; i < 100; ++i)
            songs << songWithTitle(QStringLiteral("s%1").arg(i));
        songs[10] = songWithTitle(title);
        songs[20] = QStringLiteral("<song Duartion=\"01:00\" filePath=\"%1\" type=\"3\" title=\"p\"/>")
                        .arg(escaped(path));
        QVERIFY(writeEnciphered(pathOf(kPlayQueueList), document(kPlayQueueList.container, songs)));
        PlayListFile file(m_dir.path(), kPlayQueueList);
        const PlayListLoadResult result = file.load();
        QCOMPARE(result.outcome, PlayListLoad::Loaded);
        QCOMPARE(int(result.rows.size()), 100);
        QCOMPARE(result.rows.at(10)->title, title.left(most));
        QCOMPARE(result.rows.at(20)->filePath, path.left(most - 3));
        QCOMPARE(result.rows.at(99)->title, QStringLiteral("s99"));
        QVERIFY(!file.mustKeepAside());
    }

    // The first 10000 rows are written; a row without record is one of them but writes nothing.
    void savesTenThousandRows()
    {
        QList<_tag_playlistsonginfo_> rows(10001, localRow());
        for (int i = 0; i < rows.size(); ++i)
            rows[i].title = QStringLiteral("s%1").arg(i);
        QList<const _tag_playlistsonginfo_ *> list = pointers(rows);
        list[3] = nullptr;
        PlayListFile file(m_dir.path(), kPlayQueueList);
        QVERIFY(file.save(list));

        QStringList expected;
        for (int i = 0; i < 10000; ++i) {
            if (i != 3)
                expected << song(attributesOf(rows[i], false));
        }
        QCOMPARE(deciphered(file.path()), document(QStringLiteral("list"), expected));
        QCOMPARE(file.load().rows.size(), size_t(9999));
    }

    // What the writer writes, its reader takes whole: the writer stops before the row that would
    // take the file past the reader's node bound (an escaped character is a node there) or its
    // byte bound, and the rows before it come back as they were saved.
    void writesWhatItsReaderTakesWhole_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("written");
        // A song is 10 nodes (the element, 9 attributes) and one per escaped character; the
        // document's frame is 4 (the declaration, the root, its version, the list).
        const int maxNodes = kvrxml::kOwnListFile.maxNodes;
        QTest::newRow("140 titles of 3,000 '&'")
            << 140 << QStringLiteral("&").repeated(3000) << (maxNodes - 4) / (10 + 3000);
        QTest::newRow("10,000 titles of 40 '\"'")
            << 10000 << QStringLiteral("\"").repeated(40) << (maxNodes - 4) / (10 + 40);
        // Bytes: the frame and each song line as the format lays them out.
        _tag_playlistsonginfo_ row = localRow();
        row.title = QString(16000, QLatin1Char('t'));
        const qsizetype line = song(attributesOf(row, false)).toUtf8().size() + 9;
        const qsizetype frame = document(QStringLiteral("list"), {QString()}).toUtf8().size() - 9;
        QTest::newRow("1,040 titles of 16,000 characters")
            << 1040 << row.title << int((PlayListFile::kMaxDocumentSize - frame) / line);
    }
    void writesWhatItsReaderTakesWhole()
    {
        QFETCH(int, rows);
        QFETCH(QString, title);
        QFETCH(int, written);
        QVERIFY(written < rows);
        _tag_playlistsonginfo_ row = localRow();
        row.count = 0; // the queue keeps no count
        QList<_tag_playlistsonginfo_> list(rows, row);
        for (int i = 0; i < rows; ++i)
            list[i].title = QString::number(i) + title;
        PlayListFile file(m_dir.path(), kPlayQueueList);
        QVERIFY(file.save(pointers(list)));
        const PlayListLoadResult loaded = file.load();
        QCOMPARE(loaded.file, EncipheredFileState::Ok);
        QCOMPARE(loaded.outcome, PlayListLoad::Loaded);
        QVERIFY(!file.mustKeepAside());
        QCOMPARE(values(loaded), list.first(written));
    }

    // The list is read from its bytes when they are UTF-8, from its text when they are not: a byte
    // that is not UTF-8 stands as a replacement character and the rest of the list is read, as
    // it always was.
    void readsBytesThatAreNotUtf8()
    {
        const QByteArray xml = document(QStringLiteral("list"), {songWithTitle(QStringLiteral("a")),
                                                                 songWithTitle(QStringLiteral("b"))})
                                   .toUtf8()
                                   .replace("title=\"a\"", "title=\"a\xff\"");
        const PlayListLoadResult result = PlayListFile::parseDocument(xml, kPlayQueueList);
        QCOMPARE(result.outcome, PlayListLoad::Loaded);
        QCOMPARE(summary(result), (QStringList{QStringLiteral("a\uFFFD|3|0"), QStringLiteral("b|3|0")}));
    }

    // What the reader takes, its writer can save again. A queue at the byte bound laid out without
    // indentation holds more songs than the writer's layout fits in one: the songs the writer could
    // not put back are not taken and the file is kept aside, so a change of the run is saved.
    void savesWhatItRead()
    {
        const QString song = QStringLiteral("<song filePath=\"/m/%1.mp3\" title=\"%2\"/>");
        QString text =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvr version=\"1.0\"><list>");
        const QString end = QStringLiteral("</list></kvr>\n");
        // Songs of 16,000-character titles, the last one's title making the document exactly as
        // long as the reader takes.
        const qsizetype bound = PlayListFile::kMaxDocumentSize - end.size();
        for (int i = 0; text.size() < bound; ++i) {
            const QString next = song.arg(i).arg(QString(16000, QLatin1Char('t')));
            text += next.size() <= bound - text.size()
                        ? next
                        : song.arg(i).arg(
                              QString(16000 - (next.size() - (bound - text.size())), QLatin1Char('t')));
        }
        text += end;
        QCOMPARE(text.toUtf8().size(), PlayListFile::kMaxDocumentSize);
        const QString path = pathOf(kPlayQueueList);
        QVERIFY(writeEnciphered(path, text));

        PlayListFile file(m_dir.path(), kPlayQueueList);
        PlayListLoadResult loaded = file.load();
        QCOMPARE(loaded.file, EncipheredFileState::Ok);
        QVERIFY(loaded.rows.size() > 1000);
        QCOMPARE(loaded.rows.front()->filePath, QStringLiteral("/m/0.mp3"));
        // The run's change: the first song leaves, a new one comes on top.
        QList<const _tag_playlistsonginfo_ *> rows;
        _tag_playlistsonginfo_ added = localRow();
        added.count = 0;
        rows.append(&added);
        for (size_t i = 1; i < loaded.rows.size(); ++i)
            rows.append(loaded.rows[i].get());
        QVERIFY(file.save(rows));

        const PlayListLoadResult again = PlayListFile(m_dir.path(), kPlayQueueList).load();
        QCOMPARE(again.outcome, PlayListLoad::Loaded);
        QCOMPARE(again.rows.size(), loaded.rows.size());
        QCOMPARE(*again.rows.front(), added);
        QCOMPARE(again.rows[1]->filePath, QStringLiteral("/m/1.mp3"));
        QCOMPARE(again.rows.back()->filePath, loaded.rows.back()->filePath);
        // The songs that were not taken are in the file kept aside.
        QCOMPARE(keptAside(path).size(), 1);
    }

    // Text from any script survives a save and a load; so do the characters XML escapes. Control
    // characters that XML 1.0 cannot hold are left out rather than spoiling the whole file.
    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        const QString outsideGbk = QStringLiteral("🎵 한국어 𠀋 ěǹ ∯ \u200D");
        QTest::newRow("outside GBK") << outsideGbk << outsideGbk;
        const QString markup = QStringLiteral("a & b <c> \"d\" 'e' ]]> &amp;");
        QTest::newRow("markup") << markup << markup;
        const QString spaced = QStringLiteral(" a\tb\nc\r\nd ");
        QTest::newRow("white space") << spaced << spaced;
        QTest::newRow("control characters")
            << QStringLiteral("a\u0001b\u001Fc\u0000d") << QStringLiteral("abcd");
    }
    void textRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        _tag_playlistsonginfo_ row = networkRow();
        row.Duartion = row.filePath = row.sAlbumName = row.title = row.bytesize = row.artist = row.id =
            row.albumpic = text;
        const QList<_tag_playlistsonginfo_> rows{row, localRow()};
        // The history list keeps titles as they are; the other fields are the same in all three.
        PlayListFile file(m_dir.path(), kRecentList);
        // Byte for byte what the stream writer makes of text it can write.
        if (text == read)
            QCOMPARE(PlayListFile::document(pointers(rows), kRecentList),
                     streamWriterDocument(rows, kRecentList));
        QVERIFY(file.save(pointers(rows)));
        const PlayListLoadResult result = file.load();
        QCOMPARE(result.outcome, PlayListLoad::Loaded);
        _tag_playlistsonginfo_ expected = row;
        expected.Duartion = expected.filePath = expected.sAlbumName = expected.title = expected.bytesize =
            expected.artist = expected.id = expected.albumpic = read;
        expected.count = 0;
        _tag_playlistsonginfo_ second = localRow();
        second.count = 0;
        QCOMPARE(values(result), (QList<_tag_playlistsonginfo_>{expected, second}));
    }

    // A file that exists but gives no list is renamed aside by the first save, never replaced:
    // a document that is not a whole list, and a file the reader refused (the reader's own cases
    // are in the enciphered-file suite; here an empty file, which no save writes, the lists'
    // bound, and a folder, which is renamed aside whole).
    void keepsUnusableFilesAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<EncipheredFileState>("state");
        QTest::addColumn<PlayListLoad>("outcome");
        const auto notRead = PlayListLoad::NotRead;
        QTest::newRow("empty file") << QStringLiteral("empty") << EncipheredFileState::Undecipherable
                                    << notRead;
        QTest::newRow("other document")
            << QStringLiteral("other") << EncipheredFileState::Ok << PlayListLoad::NotAList;
        QTest::newRow("broken off") << QStringLiteral("cut") << EncipheredFileState::Ok
                                    << PlayListLoad::BrokenOff;
        QTest::newRow("too large") << QStringLiteral("large") << EncipheredFileState::TooLarge << notRead;
        QTest::newRow("cannot be opened")
            << QStringLiteral("folder") << EncipheredFileState::Unreadable << notRead;
        // Screened as any document from outside, and refused as a file that cannot be read: one
        // song of more attributes than any song has, and a document type's entities.
        QTest::newRow("a song of 20,000 attributes")
            << QStringLiteral("attributes") << EncipheredFileState::Unreadable << notRead;
        QTest::newRow("an entity referenced 2,000 times")
            << QStringLiteral("entities") << EncipheredFileState::Unreadable << notRead;
        // Bounded by what a real list holds, whatever the file's size: a title of 20 million
        // characters (a file of 60 KB) is refused as it is deciphered, and namespace declarations
        // past the screen's bound by the screen.
        QTest::newRow("a title of 20 million characters")
            << QStringLiteral("deciphered") << EncipheredFileState::TooLarge << notRead;
        QTest::newRow("namespace declarations")
            << QStringLiteral("namespaces") << EncipheredFileState::Unreadable << notRead;
    }
    void keepsUnusableFilesAside()
    {
        QFETCH(QString, kind);
        QFETCH(EncipheredFileState, state);
        QFETCH(PlayListLoad, outcome);
        const QString path = pathOf(kChartList);
        const QString listDoc =
            document(QStringLiteral("list_Count"), {songWithTitle(QStringLiteral("old"))});
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else if (kind == QLatin1String("other")) {
            QVERIFY(
                writeEnciphered(path, QStringLiteral("<?xml version=\"1.0\"?>\n<kvr version=\"2.0\"/>\n")));
        } else if (kind == QLatin1String("cut")) {
            QVERIFY(writeEnciphered(path, listDoc.left(listDoc.size() - 30)));
        } else if (kind == QLatin1String("attributes")) {
            QVERIFY(
                writeEnciphered(path, document(QStringLiteral("list_Count"),
                                               {QStringLiteral("<song%1/>").arg(manyAttributes(20000))})));
        } else if (kind == QLatin1String("deciphered")) {
            QVERIFY(writeEnciphered(path, document(QStringLiteral("list_Count"),
                                                   {songWithTitle(QString(20000000, QLatin1Char('a')))})));
            QVERIFY(QFileInfo(path).size() < 100000);
        } else if (kind == QLatin1String("namespaces")) {
            QVERIFY(writeEnciphered(
                path, document(QStringLiteral("list_Count"),
                               {QStringLiteral("<song%1/>")
                                    .arg(namespaceDeclarations(kvrxml::kMaxXmlNamespaceDeclarations + 1))})));
        } else if (kind == QLatin1String("entities")) {
            QVERIFY(writeEnciphered(
                path,
                document(QStringLiteral("list_Count"),
                         {QStringLiteral("<song title=\"%1\"/>").arg(QStringLiteral("&b;").repeated(2000))},
                         entityDoctype(QStringLiteral("kvr")) + QStringLiteral("<kvr version=\"1.0\">"))));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sparse: the size counts, not the content.
            if (kind == QLatin1String("large"))
                QVERIFY(file.resize(PlayListFile::kMaxFileSize + 1));
        }
        const QByteArray before = QFileInfo(path).isFile() ? fileBytes(path) : QByteArray();

        PlayListFile file(m_dir.path(), kChartList);
        const PlayListLoadResult result = file.load();
        QCOMPARE(result.file, state);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.errorText.isEmpty(), state != EncipheredFileState::Unreadable);
        QVERIFY(file.mustKeepAside());

        const QList<_tag_playlistsonginfo_> rows{localRow()};
        QString error;
        QVERIFY2(file.save(pointers(rows), &error), qPrintable(error));
        const QStringList aside = keptAside(path);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(file.keptAsidePath(), m_dir.path() + QLatin1Char('/') + aside.first());
        if (kind == QLatin1String("folder"))
            QVERIFY(QFileInfo(file.keptAsidePath() + QStringLiteral("/inside")).isDir());
        else
            QCOMPARE(fileBytes(file.keptAsidePath()), before);
        QCOMPARE(values(file.load()), rows);

        // Only the unusable file is kept: the next saves replace the new one.
        QVERIFY(file.save(pointers(rows)));
        QVERIFY(file.save({}));
        QCOMPARE(keptAside(path).size(), 1);
    }

    void usableFilesAreReplaced()
    {
        const QString path = pathOf(kPlayQueueList);
        QVERIFY(writeEnciphered(path, document(QStringLiteral("list"), {})));
        PlayListFile file(m_dir.path(), kPlayQueueList);
        QCOMPARE(file.load().outcome, PlayListLoad::Loaded);
        QVERIFY(!file.mustKeepAside());
        QVERIFY(file.save(pointers({localRow()})));
        QVERIFY(keptAside(path).isEmpty());
        QCOMPARE(file.load().rows.size(), size_t(1));

        // A file that was missing at the load is simply written.
        PlayListFile recent(m_dir.path(), kRecentList);
        QCOMPARE(recent.load().file, EncipheredFileState::Missing);
        QVERIFY(!recent.mustKeepAside());
        QVERIFY(recent.save({}));
        QVERIFY(keptAside(recent.path()).isEmpty());
    }

    // A write that fails half-way (here: the file size limit, as a full disk would) leaves the
    // previous file as it was and says why.
    void failedWriteKeepsTheOldFile()
    {
        const QString path = pathOf(kPlayQueueList);
        const QString old = document(QStringLiteral("list"), {songWithTitle(QStringLiteral("old"))});
        QVERIFY(writeEnciphered(path, old));
        QList<_tag_playlistsonginfo_> rows(5000, networkRow());
        for (int i = 0; i < rows.size(); ++i)
            rows[i].title = QStringLiteral("%1 %2").arg(i).arg(QString(100, QChar(0x4E00 + i % 2000)));

        PlayListFile file(m_dir.path(), kPlayQueueList);
        QCOMPARE(file.load().outcome, PlayListLoad::Loaded);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool saved4k = file.save(pointers(rows), &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!saved4k);
        QVERIFY(!error.isEmpty());
        QCOMPARE(deciphered(path), old);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("defaultList")});
        QCOMPARE(PlayListFile::writeErrorText(path, error),
                 QStringLiteral("不能写入文件 %1:\n%2.").arg(path, error));
        QCOMPARE(PlayListFile::readErrorText(path, QStringLiteral("x")),
                 QStringLiteral("不能读取文件 %1:\nx.").arg(path));
    }
};

KVR_TEST_GUILESS_MAIN(TestPlayListFile)
#include "tst_playlistfile.moc"
