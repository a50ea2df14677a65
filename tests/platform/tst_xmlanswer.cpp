// The reader every XML document from outside goes through: what it accepts is the DOM the text
// gives, what it refuses (malformed, no element, a document type, past a bound on nesting,
// attributes or elements) leaves an empty document and says why.
#include "DeepXml.h"
#include "platform/XmlAnswer.h"

#include <QDomDocument>
#include <QTest>

class TestXmlAnswer : public QObject
{
    Q_OBJECT

private slots:
    void documents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("errorLine");

        const auto nestedIn = [](int depth) {
            // depth elements in all, the root included.
            return QStringLiteral("<kvr>") + nestedElements(depth - 1) + QStringLiteral("</kvr>");
        };
        QTest::newRow("an answer") << QStringLiteral("<kvr><a>1</a><b><![CDATA[x]]></b></kvr>") << true << 0;
        // The text is already decoded: the declared encoding is no reason to read it again.
        QTest::newRow("declared GB") << QStringLiteral(
                                            "<?xml version=\"1.0\" encoding=\"gb2312\"?><kvr>王菲</kvr>")
                                     << true << 0;
        QTest::newRow("at the bound") << nestedIn(kvrxml::kMaxXmlDepth) << true << 0;
        QTest::newRow("past the bound") << nestedIn(kvrxml::kMaxXmlDepth + 1) << false << 1;
        QTest::newRow("past the bound on line 3")
            << QStringLiteral("<kvr>\n<a/>\n") + nestedElements(kvrxml::kMaxXmlDepth) +
                   QStringLiteral("</kvr>")
            << false << 3;
        // Many elements side by side are no depth.
        QTest::newRow("wide") << QStringLiteral("<kvr>") +
                                     QStringLiteral("<a><b/></a>").repeated((kvrxml::kMaxXmlNodes - 1) / 2) +
                                     QStringLiteral("</kvr>")
                              << true << 0;
        // No answer carries a document type, and an entity of one turns a small text into
        // gigabytes: refused before anything reads it, wherever it stands and however spelled.
        QTest::newRow("entities") << QStringLiteral("<!DOCTYPE kvr [<!ENTITY e \"xxxx\">]><kvr>&e;&e;</kvr>")
                                  << false << 1;
        QTest::newRow("empty internal subset") << QStringLiteral("<!DOCTYPE kvr []><kvr/>") << false << 1;
        QTest::newRow("external") << QStringLiteral("<!DOCTYPE kvr SYSTEM \"file:///etc/passwd\"><kvr/>")
                                  << false << 1;
        QTest::newRow("after a mark, a declaration and a comment")
            << QStringLiteral("\uFEFF<?xml version=\"1.0\"?>\n<!-- <kvr> -->\n  <!DOCTYPE kvr [<!ENTITY e "
                              "'x'>]><kvr>&e;</kvr>")
            << false << 3;
        QTest::newRow("lower case") << QStringLiteral("<!doctype kvr><kvr/>") << false << 1;
        QTest::newRow("declaration in the root")
            << QStringLiteral("<kvr><!ENTITY e \"x\"></kvr>") << false << 1;
        QTest::newRow("quoted in a comment, a section and a value")
            << QStringLiteral(
                   "<kvr a=\"&lt;!DOCTYPE\"><!-- <!DOCTYPE x> --><b><![CDATA[<!DOCTYPE x>]]></b></kvr>")
            << true << 0;

        // The reader checks repeated attribute names pair by pair: their count per element is
        // bounded before the reader sees them.
        const auto withAttributes = [](int count, const QString &value, const QString &prefix = QString()) {
            QString text = QStringLiteral("<kvr");
            if (!prefix.isEmpty())
                text += QStringLiteral(" xmlns:%1=\"urn:x\"").arg(prefix);
            for (int i = text.count(QLatin1Char('=')); i < count; ++i)
                text += QStringLiteral(" %1a%2=%3")
                            .arg(prefix.isEmpty() ? prefix : prefix + u':')
                            .arg(i)
                            .arg(value);
            return text + QStringLiteral("><a/></kvr>");
        };
        QTest::newRow("attributes at the bound")
            << withAttributes(kvrxml::kMaxXmlAttributes, "\"1\"") << true << 0;
        QTest::newRow("attributes past the bound")
            << withAttributes(kvrxml::kMaxXmlAttributes + 1, "\"1\"") << false << 1;
        // A quote or a '>' inside a value neither ends the tag nor opens a value.
        QTest::newRow("values holding quotes and '>'")
            << withAttributes(kvrxml::kMaxXmlAttributes, "'\">'") << true << 0;
        QTest::newRow("values holding '>' past the bound") << withAttributes(20000, "\">/>\"") << false << 1;
        QTest::newRow("namespaced past the bound") << withAttributes(20000, "''", "p") << false << 1;

        // Every element, comment, instruction and section is a node of the tree.
        const auto siblings = [](const QString &node, int nodes) {
            return QStringLiteral("<kvr>") + node.repeated(nodes - 1) + QStringLiteral("</kvr>");
        };
        const int bound = kvrxml::kMaxXmlNodes;
        QTest::newRow("elements at the bound") << siblings("<a/>", bound) << true << 0;
        QTest::newRow("elements past the bound") << siblings("<a/>", bound + 1) << false << 1;
        QTest::newRow("half a million siblings") << siblings("<a/>", 500000) << false << 1;
        QTest::newRow("comments past the bound") << siblings("<!---->", bound + 1) << false << 1;
        QTest::newRow("instructions past the bound") << siblings("<?a?>", bound + 1) << false << 1;
        QTest::newRow("sections past the bound") << siblings("<![CDATA[]]>", bound + 1) << false << 1;
        // An attribute is a node of the tree too, and a costly one.
        const auto withAttributedSiblings = [bound](const QString &rootAttributes) {
            return QStringLiteral("<kvr %1>").arg(rootAttributes) +
                   QStringLiteral("<a b='1'/>").repeated(bound / 2 - 1) + QStringLiteral("</kvr>");
        };
        QTest::newRow("attributes as nodes at the bound") << withAttributedSiblings("x='1'") << true << 0;
        QTest::newRow("attributes as nodes past the bound")
            << withAttributedSiblings("x='1' y=\"2\"") << false << 1;
        // A reference is resolved on its own, as a node is built: it counts as one, in text and in
        // values alike, but not in a section or a comment, where it is no reference.
        QTest::newRow("references at the bound") << siblings("&amp;", bound) << true << 0;
        QTest::newRow("references past the bound") << siblings("&#38;", bound + 1) << false << 1;
        QTest::newRow("two megabytes of references") << siblings("&amp;", 400000) << false << 1;
        QTest::newRow("references in values past the bound")
            << QStringLiteral("<kvr a='%1'/>").arg(QStringLiteral("&lt;").repeated(bound)) << false << 1;
        QTest::newRow("no references in a section or a comment")
            << QStringLiteral("<kvr><![CDATA[%1]]><!--%1--></kvr>")
                   .arg(QStringLiteral("&").repeated(2 * bound))
            << true << 0;
        // A singer's songs, eight elements each: 1,200 fit even the default bound.
        QTest::newRow("a singer's 1,200 songs")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n") +
                   QStringLiteral("<Song><ID>50001</ID><ZhuanJiId>701</ZhuanJiId><MusicName>晨光</MusicName>"
                                  "<zhuanjiName>晨光</zhuanjiName><mp3_time>245.9</mp3_time>"
                                  "<singerid>601</singerid><singername>林晓雨</singername></Song>\n")
                       .repeated(1200) +
                   QStringLiteral("</kvr>\n")
            << true << 0;
        QTest::newRow("mixed at the bound")
            << QStringLiteral("<?xml version=\"1.0\"?><kvr>") +
                   QStringLiteral("<a/><!----><?a?><![CDATA[x]]>").repeated((bound - 2) / 4) +
                   QStringLiteral("</kvr>")
            << true << 0;

        QTest::newRow("empty") << QString() << false << 1;
        QTest::newRow("text only") << QStringLiteral("502 Bad Gateway") << false << 1;
        QTest::newRow("cut") << QStringLiteral("<kvr><a>") << false << 1;
        QTest::newRow("crossed") << QStringLiteral("<kvr>\n<a></b></kvr>") << false << 2;
        QTest::newRow("two roots") << QStringLiteral("<a/><b/>") << false << 1;
    }
    void documents()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, errorLine);

        QDomDocument doc;
        doc.setContent(QStringLiteral("<previous/>"));
        QString error;
        int line = -1;
        QCOMPARE(kvrxml::readXmlDocument(text, &doc, &error, &line), accepted);
        if (accepted) {
            QDomDocument plain;
            QVERIFY(plain.setContent(text));
            QCOMPARE(doc.toString(), plain.toString());
            return;
        }
        QVERIFY(doc.documentElement().isNull());
        QVERIFY(!error.isEmpty());
        QCOMPARE(line, errorLine);
        // The reasons are optional.
        QVERIFY(!kvrxml::readXmlDocument(text, &doc));
    }

    // Each text, value, comment, section and instruction is bounded as it stands (a title, a
    // path, an id of the player's own files), and so are namespace declarations, in every
    // document: the readers resolve none, and no document declares any.
    void valuesAndDeclarations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");

        const int most = kvrxml::kMaxOwnFileValue;
        const auto value = [](int length) { return QString(length, QLatin1Char('v')); };
        const QString shapes[] = {
            QStringLiteral("<kvr>%1</kvr>"),
            QStringLiteral("<kvr a=\"%1\"/>"),
            QStringLiteral("<kvr b='%1'/>"),
            QStringLiteral("<kvr><!--%1--></kvr>"),
            QStringLiteral("<kvr><![CDATA[%1]]></kvr>"),
            QStringLiteral("<kvr><?p %1?></kvr>"),
        };
        const char *const names[] = {"text",    "double-quoted value", "single-quoted value", "comment",
                                     "section", "instruction"};
        for (int i = 0; i < 6; ++i) {
            // The instruction's target and its space are part of what it holds.
            const int extra = i == 5 ? 2 : 0;
            QTest::addRow("%s at the bound", names[i]) << shapes[i].arg(value(most - extra)) << true;
            QTest::addRow("%s past the bound", names[i]) << shapes[i].arg(value(most - extra + 1)) << false;
        }
        QTest::newRow("a value of references past the bound")
            << QStringLiteral("<kvr a='%1'/>").arg(QStringLiteral("&amp;").repeated(most / 5 + 1)) << false;
        QTest::newRow("text around elements at the bound")
            << QStringLiteral("<kvr>%1<a/>%1</kvr>").arg(value(most)) << true;

        const int declarations = kvrxml::kMaxXmlNamespaceDeclarations;
        QTest::newRow("declarations at the bound")
            << QStringLiteral("<kvr xmlns='d'%1/>").arg(namespaceDeclarations(declarations - 1)) << true;
        QTest::newRow("declarations past the bound")
            << QStringLiteral("<kvr xmlns='d'%1/>").arg(namespaceDeclarations(declarations)) << false;
        QTest::newRow("declarations spread over elements past the bound")
            << QStringLiteral("<kvr>") + QStringLiteral("<a xmlns:p = \"u\"/>").repeated(declarations + 1) +
                   QStringLiteral("</kvr>")
            << false;
        QTest::newRow("names that only begin with xmlns")
            << QStringLiteral("<kvr>") +
                   QStringLiteral("<a xmlnsx='1' xmlns2='2'/>").repeated(declarations + 1) +
                   QStringLiteral("</kvr>")
            << true;
    }
    // The nodes counted, which a reader that builds a tree takes from a budget before it builds it.
    void countsTheNodes()
    {
        qsizetype nodes = -1;
        QVERIFY(kvrxml::screenXmlText(QStringLiteral("<kvr a='1' b='&amp;'><x/>t&lt;<!--c--></kvr>"),
                                      kvrxml::ScreenBounds{}, nullptr, nullptr, &nodes));
        QCOMPARE(nodes, 7);
        const QString past =
            QStringLiteral("<kvr>%1</kvr>").arg(QStringLiteral("<a/>").repeated(kvrxml::kMaxXmlNodes));
        QVERIFY(!kvrxml::screenXmlText(past, kvrxml::ScreenBounds{}, nullptr, nullptr, &nodes));
        QCOMPARE(nodes, kvrxml::kMaxXmlNodes + 1);
    }

    // What a writer counts of a piece is what the screen counts of it in the document: the frame
    // and the pieces sum to the whole document's nodes, and a piece the screen refuses on its own
    // counts -1 whatever its frame.
    void countsPiecesAsTheScreen_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<qsizetype>("nodes"); // -1: refused

        QTest::newRow("plain") << QStringLiteral("<song title=\"a\" artist=\"b\"/>\n") << qsizetype(3);
        QTest::newRow("escaped characters")
            << QStringLiteral("<song title=\"&amp;&lt;&quot;\" artist=\"&#x4e00;\"/>\n") << qsizetype(7);
        QTest::newRow("nested elements with text")
            << QStringLiteral("<a x=\"1\"><b>t&amp;u</b><c/></a>\n") << qsizetype(5);
        QTest::newRow("several pieces in one")
            << QStringLiteral("<song title=\"a\"/>\n").repeated(3) << qsizetype(6);
        QTest::newRow("refused: a declaration") << QStringLiteral("<!ENTITY e \"x\">") << qsizetype(-1);
        QTest::newRow("refused: a value past the bound")
            << QStringLiteral("<song title=\"%1\"/>")
                   .arg(QString(kvrxml::kMaxOwnFileValue + 1, QLatin1Char('v')))
            << qsizetype(-1);
    }
    void countsPiecesAsTheScreen()
    {
        QFETCH(QString, piece);
        QFETCH(qsizetype, nodes);
        const kvrxml::ScreenBounds bounds = kvrxml::kOwnListFile;
        const QString open =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvr version=\"1.0\">\n    <list>\n");
        const QString tail = QStringLiteral("    </list>\n</kvr>\n");
        const qsizetype counted = kvrxml::countXmlNodes(piece, bounds);
        qsizetype screened = -1;
        const bool accepted =
            kvrxml::screenXmlText(QString(open + piece + tail), bounds, nullptr, nullptr, &screened);
        QCOMPARE(accepted, counted >= 0);
        if (nodes == -1) {
            QCOMPARE(counted, qsizetype(-1));
            return;
        }
        const qsizetype frame = kvrxml::countXmlNodes(QString(open + tail), bounds);
        QVERIFY(frame > 0);
        QCOMPARE(counted, nodes);
        QCOMPARE(frame + counted, screened);
    }

    // The program's own files: a text or value past the bound is cut there, whole references and
    // characters kept, and the rest of the text kept as it is; what the cut drops is not counted.
    void ownFilesCutOverLongValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept"); // null: refused
        QTest::addColumn<int>("cuts");

        const int most = kvrxml::kMaxOwnFileValue;
        const auto v = [](int length) { return QString(length, QLatin1Char('v')); };
        const QString value = QStringLiteral("<kvr><a t=\"%1\"/><b t='s'/></kvr>");
        QTest::newRow("a value at the bound") << value.arg(v(most)) << value.arg(v(most)) << 0;
        QTest::newRow("a value past it") << value.arg(v(most + 1)) << value.arg(v(most)) << 1;
        QTest::newRow("single quotes, far past it")
            << QStringLiteral("<kvr a='%1' b='c'/>").arg(v(3 * most))
            << QStringLiteral("<kvr a='%1' b='c'/>").arg(v(most)) << 1;
        QTest::newRow("a reference the bound would split")
            << value.arg(v(most - 3) + QStringLiteral("&amp;x")) << value.arg(v(most - 3)) << 1;
        QTest::newRow("a reference that ends at the bound")
            << value.arg(v(most - 5) + QStringLiteral("&amp;x"))
            << value.arg(v(most - 5) + QStringLiteral("&amp;")) << 1;
        QTest::newRow("a character of two halves at the bound")
            << value.arg(v(most - 1) + QStringLiteral("😀")) << value.arg(v(most - 1)) << 1;
        QTest::newRow("text between tags") << QStringLiteral("<kvr>%1<a/></kvr>").arg(v(most + 7))
                                           << QStringLiteral("<kvr>%1<a/></kvr>").arg(v(most)) << 1;
        const QString two = QStringLiteral("<kvr><a t=\"%1\"/><b t=\"%2\"/></kvr>");
        QTest::newRow("two values") << two.arg(v(most + 1), v(most + 2)) << two.arg(v(most), v(most)) << 2;
        // No writer of the player's makes these: refused as ever.
        QTest::newRow("a comment past the bound")
            << QStringLiteral("<kvr><!--%1--></kvr>").arg(v(most + 1)) << QString() << 0;
        QTest::newRow("a document type")
            << QStringLiteral("<!DOCTYPE kvr><kvr a=\"%1\"/>").arg(v(most + 1)) << QString() << 0;
    }
    void ownFilesCutOverLongValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(int, cuts);
        QString screened = text;
        QString error;
        qsizetype cut = -1;
        QCOMPARE(kvrxml::screenOwnFileText(&screened, kvrxml::kOwnListFile, &error, nullptr, &cut),
                 !kept.isNull());
        QCOMPARE(error.isEmpty(), !kept.isNull());
        if (kept.isNull())
            return;
        QCOMPARE(screened, kept);
        QCOMPARE(cut, cuts);
        // The cut text is whole XML, and the plain screen takes it as it is.
        QVERIFY(kvrxml::screenXmlText(screened, kvrxml::kOwnListFile));
        QDomDocument fromCut;
        QVERIFY(kvrxml::readOwnXmlDocument(text, kvrxml::kOwnListFile, &fromCut));
        QDomDocument expected;
        QVERIFY(kvrxml::readXmlDocument(kept, kvrxml::kOwnListFile, &expected));
        QCOMPARE(fromCut.toString(-1), expected.toString(-1));
    }
    // The references the cut drops are not counted: a value of twenty thousand "&amp;" is cut to
    // some three thousand, which the node bound takes.
    void ownFilesCountWhatTheyKeep()
    {
        const QString text = QStringLiteral("<kvr a='%1'/>").arg(QStringLiteral("&amp;").repeated(20000));
        const kvrxml::ScreenBounds bounds{4000, kvrxml::kMaxOwnFileValue};
        QVERIFY(!kvrxml::screenXmlText(text, bounds));
        QString screened = text;
        QVERIFY(kvrxml::screenOwnFileText(&screened, bounds));
        qsizetype nodes = 0;
        QVERIFY(kvrxml::screenXmlText(screened, bounds, nullptr, nullptr, &nodes));
        QCOMPARE(nodes, 2 + kvrxml::kMaxOwnFileValue / 5);
    }

    void valuesAndDeclarations()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QString error;
        QCOMPARE(kvrxml::screenXmlText(text, kvrxml::kOwnListFile, &error), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        QDomDocument doc;
        QCOMPARE(kvrxml::readXmlDocument(text, kvrxml::kOwnListFile, &doc), accepted);
    }
};

QTEST_APPLESS_MAIN(TestXmlAnswer)
#include "tst_xmlanswer.moc"
