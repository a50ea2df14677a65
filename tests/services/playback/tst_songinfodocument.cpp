// The song-information document read on its own, without the client, the lists or the audio
// layer: each field from the element kind the service writes it as, the lyric preference, the two
// ways a document fails, and mangled documents that must never give anything but a well-formed
// answer.
#include "DeepXml.h"
#include "services/playback/SongInfoDocument.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kFull = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><song>"
    "<wma><![CDATA[/mp3/10000.mp3]]></wma><playstate> 2 </playstate><mp3time>245.7</mp3time>"
    "<mp3size>3932160</mp3size><gsid>11</gsid><geshou><![CDATA[王菲]]></geshou><zjid>201</zjid>"
    "<zjname><![CDATA[唱游]]></zjname><zjpic><![CDATA[http://pic/201.jpg]]></zjpic>"
    "<tqrcword><![CDATA[[0,3000]红(0,500)]]></tqrcword><tlrcword><![CDATA[[00:00.00]红豆]]></tlrcword>"
    "</song>");

QString song(const QString &children)
{
    return QStringLiteral("<song><wma><![CDATA[/a.mp3]]></wma>") + children + QStringLiteral("</song>");
}

} // namespace

class TestSongInfoDocument : public QObject
{
    Q_OBJECT

private slots:
    void everyField()
    {
        const SongInfoDocument info = SongInfoDocument::parse(kFull);
        QCOMPARE(info.status, SongInfoDocument::Status::Parsed);
        QCOMPARE(info.streamPath, QStringLiteral("/mp3/10000.mp3"));
        QCOMPARE(info.playState, QStringLiteral("2"));
        QCOMPARE(info.duration, QStringLiteral("04:05"));
        QCOMPARE(info.size, QStringLiteral("3932160"));
        QCOMPARE(info.singerId, QStringLiteral("11"));
        QCOMPARE(info.singer, QStringLiteral("王菲"));
        QCOMPARE(info.albumId, QStringLiteral("201"));
        QCOMPARE(info.albumName, QStringLiteral("唱游"));
        QCOMPARE(info.albumPicture, QStringLiteral("http://pic/201.jpg"));
        QCOMPARE(info.lyric, QStringLiteral("[0,3000]红(0,500)"));
        QVERIFY(info.lyricWordTimed);
    }

    void lyricAndFieldKinds_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("lyric");
        QTest::addColumn<bool>("wordTimed");
        QTest::addColumn<QString>("singer");
        QTest::addColumn<QString>("duration");
        QTest::newRow("line-timed only")
            << song("<tlrcword><![CDATA[[00:01.00]x]]></tlrcword>") << "[00:01.00]x" << false << ""
            << "00:00";
        QTest::newRow("empty word-timed falls back")
            << song("<tqrcword><![CDATA[]]></tqrcword><tlrcword><![CDATA[l]]></tlrcword>") << "l" << false
            << ""
            << "00:00";
        QTest::newRow("no lyric") << song(QString()) << "" << false << ""
                                  << "00:00";
        // The service writes names as CDATA and numbers as text; the other kind reads as nothing.
        QTest::newRow("singer as text") << song("<geshou>A</geshou>") << "" << false << ""
                                        << "00:00";
        QTest::newRow("time as CDATA") << song("<mp3time><![CDATA[60]]></mp3time>") << "" << false << ""
                                       << "00:00";
        QTest::newRow("time out of range")
            << song("<mp3time>1e19</mp3time><geshou><![CDATA[B]]></geshou>") << "" << false << "B"
            << "00:00";
    }
    void lyricAndFieldKinds()
    {
        QFETCH(QString, xml);
        QFETCH(QString, lyric);
        QFETCH(bool, wordTimed);
        QFETCH(QString, singer);
        QFETCH(QString, duration);
        const SongInfoDocument info = SongInfoDocument::parse(xml);
        QCOMPARE(info.status, SongInfoDocument::Status::Parsed);
        QCOMPARE(info.lyric, lyric);
        QCOMPARE(info.lyricWordTimed, wordTimed);
        QCOMPARE(info.singer, singer);
        QCOMPARE(info.duration, duration);
    }

    // A lyric line past any real one is cut, the lines around it kept as they are.
    void longLyricLinesAreCut_data()
    {
        constexpr qsizetype max = SongInfoDocument::kMaxLyricLineLength;
        QTest::addColumn<QString>("lyric");
        QTest::addColumn<QString>("read");
        const QString tags = QStringLiteral("[00:01.00]");
        const QString longLine = tags + QString(330000, QLatin1Char('x'));
        QTest::newRow("one line of 330,000 characters") << longLine << longLine.left(max);
        QTest::newRow("between short lines")
            << QStringLiteral("[00:00.00]a\n") + longLine + QStringLiteral("\n[00:02.00]b\n") + longLine
            << QStringLiteral("[00:00.00]a\n") + longLine.left(max) + QStringLiteral("\n[00:02.00]b\n") +
                   longLine.left(max);
        // The words before the cut keep a time tag to be shown by.
        const QString word = QStringLiteral("[0,1000]") + QString(330000, QLatin1Char('x'));
        QTest::newRow("a word-timed line")
            << word + QStringLiteral("(0,900)more(900,100)\r\n[1000,500]b(1000,500)")
            << word.left(max) + QStringLiteral("(900,100)\n[1000,500]b(1000,500)");
        // A cut inside a word's tag keeps none of it: the piece would show as words.
        const QString wordTag = QStringLiteral("(100,20)");
        for (qsizetype kept = 1; kept <= wordTag.size(); ++kept) {
            const QString before = QStringLiteral("[0,1000]") + QString(max - 8 - kept, QLatin1Char('x'));
            const QString closing = QStringLiteral("(900,100)");
            QTest::addRow("cut after %d characters of a word's tag", int(kept))
                << before + wordTag + QStringLiteral("more") + closing
                << before + (kept == wordTag.size() ? wordTag : QString()) + closing;
        }
        // White space after the closing tag still ends the line with it; kept, it would keep the
        // line past the bound.
        const QString wordTagCut = QStringLiteral("[0,1000]") + QString(max - 8 - 4, QLatin1Char('x'));
        for (const auto &[name, after] :
             {std::pair{"a blank", QStringLiteral(" ")}, std::pair{"a tab", QStringLiteral("\t")},
              std::pair{"blanks, a tab and a carriage return", QStringLiteral("  \t\r")}}) {
            QTest::addRow("cut inside a word's tag, %s after the closing tag", name)
                << wordTagCut + wordTag + QStringLiteral("more(900,100)") + after + QStringLiteral("\nb")
                << wordTagCut + QStringLiteral("(900,100)\nb");
        }
        QTest::newRow("330,000 blanks after the closing tag")
            << word + QStringLiteral("(0,900)more(900,100)") + QString(330000, QLatin1Char(' '))
            << word.left(max) + QStringLiteral("(900,100)");
        // The cut falls in the white space after the closing tag: the tag comes once.
        const QString shortWords = QStringLiteral("[0,1000]a(0,900)b(900,100)");
        QTest::newRow("cut in the white space after the closing tag")
            << shortWords + QString(max, QLatin1Char('\t')) << shortWords;
        QTest::newRow("a line at the bound") << QString(max, QLatin1Char('y')) + QStringLiteral("\nz")
                                             << QString(max, QLatin1Char('y')) + QStringLiteral("\nz");
        // Never half a character.
        const QString pairs = QString(max - 1, QLatin1Char('w')) + QStringLiteral("\U0001F3B5\U0001F3B5");
        QTest::newRow("a character across the bound") << pairs << pairs.left(max - 1);
    }
    void longLyricLinesAreCut()
    {
        QFETCH(QString, lyric);
        QFETCH(QString, read);
        // As the service writes the lyric, and with white space before its CDATA section.
        for (const QString &element : {QStringLiteral("tqrcword"), QStringLiteral("tlrcword")}) {
            for (const QString &form : {QStringLiteral("<%1><![CDATA[%2]]></%1>"),
                                        QStringLiteral("<%1>\n <![CDATA[%2]]>\n</%1>")}) {
                const SongInfoDocument info = SongInfoDocument::parse(song(form.arg(element, lyric)));
                QCOMPARE(info.status, SongInfoDocument::Status::Parsed);
                QCOMPARE(info.lyric.size(), read.size());
                QCOMPARE(info.lyric, read);
            }
        }
    }

    void failures_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<SongInfoDocument::Status>("status");
        QTest::newRow("empty") << QString() << SongInfoDocument::Status::NotXml;
        QTest::newRow("an error page") << "<html><body>502</body>" << SongInfoDocument::Status::NotXml;
        QTest::newRow("no stream path")
            << "<song><playstate>1</playstate></song>" << SongInfoDocument::Status::NoStreamPath;
        QTest::newRow("stream path as text")
            << "<song><wma>/a.mp3</wma></song>" << SongInfoDocument::Status::NoStreamPath;
        QTest::newRow("empty stream path")
            << "<song><wma><![CDATA[]]></wma></song>" << SongInfoDocument::Status::NoStreamPath;
        // Well formed, with a stream path, but nested deeper than any answer: refused before a
        // DOM is built, which took seconds at the first depth and overflowed the stack at the
        // second.
        QTest::newRow("nested 20,000 deep")
            << song(nestedElements(20000)) << SongInfoDocument::Status::NotXml;
        QTest::newRow("nested 200,000 deep")
            << song(nestedElements(200000)) << SongInfoDocument::Status::NotXml;
        // Each reference is resolved as a node is built: two megabytes of them are no answer.
        QTest::newRow("two megabytes of references")
            << song(QStringLiteral("<geshou>%1</geshou>").arg(QStringLiteral("&amp;").repeated(400000)))
            << SongInfoDocument::Status::NotXml;
    }
    void failures()
    {
        QFETCH(QString, xml);
        QFETCH(SongInfoDocument::Status, status);
        const SongInfoDocument info = SongInfoDocument::parse(xml);
        QCOMPARE(info.status, status);
        QCOMPARE(info.error.isEmpty(), status != SongInfoDocument::Status::NotXml);
        QVERIFY(info.streamPath.isEmpty());
        QVERIFY(info.lyric.isEmpty());
    }

    // Damaged answers (bytes replaced, dropped or repeated) give a status and, when parsed, a
    // duration of the "mm:ss" form: nothing the answer says can break the reader.
    void mangledDocuments()
    {
        QRandomGenerator random(20150301);
        const QRegularExpression durationForm(QStringLiteral("^\\d{2,}:\\d{2}$"));
        const QString alphabet = QStringLiteral("<>/![]CDATA9e.-+ \"&;x\u738B");
        for (int round = 0; round < 3000; ++round) {
            QString xml = kFull;
            const int edits = 1 + int(random.bounded(6));
            for (int i = 0; i < edits && !xml.isEmpty(); ++i) {
                const int at = int(random.bounded(xml.size()));
                switch (random.bounded(3)) {
                case 0:
                    xml[at] = alphabet.at(int(random.bounded(alphabet.size())));
                    break;
                case 1:
                    xml.remove(at, 1 + int(random.bounded(8)));
                    break;
                default:
                    xml.insert(at, xml.mid(at, 1 + int(random.bounded(40))));
                    break;
                }
            }
            const SongInfoDocument info = SongInfoDocument::parse(xml);
            if (info.status == SongInfoDocument::Status::Parsed) {
                QVERIFY2(durationForm.match(info.duration).hasMatch(), qPrintable(xml));
                QVERIFY(!info.streamPath.isEmpty());
            } else {
                QVERIFY(info.streamPath.isEmpty());
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestSongInfoDocument)
#include "tst_songinfodocument.moc"
