// The time the one XML reader takes over hostile documents (a document type with entities, one
// element with many attributes, many sibling nodes, deep nesting) and over documents real answers
// look like, each at the size of a large answer; and the radio channel list's own streaming pass.
// Each is read at the window thread's node bound but the long lists of songs (a favourite list's, a
// singer's), which are read on a worker at their own.
// With --qt, the same documents read by Qt alone (QDomDocument::setContent after a
// QXmlStreamReader pass, what the reader did without its screen) for comparison: that column takes
// minutes.
//   xmlanswerbench [--qt] [runs, default 5]

#include "BenchTiming.h"
#include "FakeBulkAnswers.h"
#include "platform/XmlAnswer.h"
#include "services/net/HttpObject.h"
#include "services/seams/MainWindowSeam.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QTextStream>
#include <QXmlStreamReader>

namespace {

struct Case
{
    const char *name;
    QString text;
    // Qt alone overflows the stack on it, after minutes.
    bool endsQt = false;
    int maxNodes = kvrxml::kMaxXmlNodes;
};

QString repeatedAttributes(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" a%1=\"\"").arg(i);
    return text;
}

QString songs(int count)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><gdmusic><defaultlist>");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(
                    "<music><mid>%1</mid><mname><![CDATA[歌 %1]]></mname><gsname><![CDATA[歌手]]></gsname>"
                    "<zjname><![CDATA[专辑]]></zjname><mp3time>245</mp3time></music>")
                    .arg(i);
    return text + QStringLiteral("</defaultlist></gdmusic>");
}

// A singer's songs: eight elements a song.
QString singerSongs(int count)
{
    const QString song =
        QStringLiteral("<Song><ID>50001</ID><ZhuanJiId>701</ZhuanJiId><MusicName>一首很长的歌名</MusicName>"
                       "<zhuanjiName>专辑</zhuanjiName><mp3_time>245.9</mp3_time><singerid>601</singerid>"
                       "<singername>歌手</singername></Song>\n");
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n") + song.repeated(count) +
           QStringLiteral("</kvr>\n");
}

QList<Case> cases()
{
    const int bound = kvrxml::kMaxXmlNodes;
    QString attributes = QStringLiteral("<a");
    for (int i = 0; i < kvrxml::kMaxXmlAttributes; ++i)
        attributes += QStringLiteral(" a%1=''").arg(i);
    attributes += QStringLiteral("/>");
    const QString entity = QStringLiteral("<!DOCTYPE kvr [<!ENTITY e \"%1\">]>").arg(QString(4000, u'x'));
    return {
        {"document type, 25,000 references",
         entity + "<kvr>" + QStringLiteral("&e;").repeated(25000) + "</kvr>"},
        {"document type, 50,000 references",
         entity + "<kvr>" + QStringLiteral("&e;").repeated(50000) + "</kvr>"},
        {"internal subset only", QStringLiteral("<!DOCTYPE kvr [<!ELEMENT kvr ANY>]><kvr><a>1</a></kvr>")},
        {"one element, 20,000 attributes", "<kvr" + repeatedAttributes(20000) + "/>"},
        {"one element, 100,000 attributes", "<kvr" + repeatedAttributes(100000) + "/>"},
        {"500,000 empty siblings", "<kvr>" + QStringLiteral("<a/>").repeated(499999) + "</kvr>"},
        {"285,000 empty comments", "<kvr>" + QStringLiteral("<!---->").repeated(285000) + "</kvr>"},
        {"nested 120,000 deep",
         QStringLiteral("<d>").repeated(120000) + QStringLiteral("</d>").repeated(120000), true},
        {"siblings at the node bound", "<kvr>" + QStringLiteral("<a/>").repeated(bound - 1) + "</kvr>"},
        // Text, which the bound does not count, inside and after every element.
        {"text-laden siblings at the bound",
         "<kvr>" + QStringLiteral("<a>x</a>x").repeated(bound - 1) + "</kvr>"},
        {"attributes at the node bound",
         "<kvr>" + attributes.repeated((bound - 1) / (kvrxml::kMaxXmlAttributes + 1)) + "</kvr>"},
        {"real: a singer's 1,000 songs", singerSongs(1000)},
        {"real: a singer's 10,000 songs", singerSongs(10000), false, kvrxml::kMaxXmlNodesSongList},
        {"text-laden siblings at the long-list bound",
         "<kvr>" + QStringLiteral("<a>x</a>x").repeated(kvrxml::kMaxXmlNodesLongList - 1) + "</kvr>", false,
         kvrxml::kMaxXmlNodesLongList},
        {"real: favourite list, 200 songs", songs(200), false, kvrxml::kMaxXmlNodesSongList},
        {"real: favourite list, 20,000 songs", songs(20000), false, kvrxml::kMaxXmlNodesSongList},
    };
}

// Qt alone, as the reader ran before it screened the text.
bool qtAlone(const QString &text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return false;
    QDomDocument doc;
    return bool(doc.setContent(text));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool withQt = args.removeAll(QStringLiteral("--qt")) > 0;
    const int runs = args.isEmpty() ? 5 : qMax(1, args.first().toInt());
    QTextStream out(stdout);

    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("document"), -36)
               .arg(QStringLiteral("bytes"), 9)
               .arg(QStringLiteral("reader"), 22)
               .arg(withQt ? QStringLiteral("Qt alone") : QString());
    for (const Case &c : cases()) {
        bool read = false;
        QString reason;
        const double ms = benchtiming::timeMs(runs, [&] {
            QDomDocument doc;
            read = kvrxml::readXmlDocument(c.text, &doc, &reason, nullptr, c.maxNodes);
        });
        out << QStringLiteral("%1 %2 %3 %4 ms")
                   .arg(QString::fromLatin1(c.name), -36)
                   .arg(c.text.toUtf8().size(), 9)
                   .arg(read ? QStringLiteral("read") : QStringLiteral("refused"), 8)
                   .arg(ms, 10, 'f', 1);
        if (withQt && c.endsQt) {
            out << QStringLiteral("   (not run: overflows the stack)");
        } else if (withQt) {
            bool plain = false;
            const double qtMs = benchtiming::timeMs(1, [&] { plain = qtAlone(c.text); });
            out << QStringLiteral("   %1 ms (%2)").arg(qtMs, 10, 'f', 1).arg(plain ? "read" : "refused");
        }
        out << '\n';
        out.flush();
    }

    // The channel list is read on the window's thread.
    const QString service = QStringLiteral("http://127.0.0.1:1");
    const QList<QPair<const char *, QByteArray>> lists = {
        {"channel list, 10,000 channels", fakebulk::channelList(service, 10000)},
        {"channel list, a name nested 120,000 deep", "<kvr><fm><name>" + QByteArray("<d>").repeated(120000) +
                                                         QByteArray("</d>").repeated(120000) +
                                                         "</name><url>u</url></fm></kvr>"},
    };
    for (const auto &[name, answer] : lists) {
        QList<FmChannelInfo> channels;
        QString reason;
        bool read = false;
        const double ms = benchtiming::timeMs(
            runs, [&] { read = HttpObject::readRadioChannels(answer, &channels, &reason); });
        out << QStringLiteral("%1 %2 %3 %4 ms\n")
                   .arg(QString::fromLatin1(name), -36)
                   .arg(answer.size(), 9)
                   .arg(read ? QStringLiteral("read") : QStringLiteral("refused"), 8)
                   .arg(ms, 10, 'f', 1);
    }
    return 0;
}
