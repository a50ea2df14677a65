// The reader every XML document from outside goes through: what it accepts is the DOM the text
// gives, what it refuses (malformed, no element, nested past the bound) leaves an empty document
// and says why.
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
        QTest::newRow("wide") << QStringLiteral("<kvr>") + QStringLiteral("<a><b/></a>").repeated(10000) +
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
};

QTEST_APPLESS_MAIN(TestXmlAnswer)
#include "tst_xmlanswer.moc"
