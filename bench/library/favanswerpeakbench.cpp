// The memory one long favourite answer costs the player at its bounds (the answer's byte bound,
// httpRequestHandler::kMaxSongListBytes, and the reader's node bound for them,
// kvrxml::kMaxXmlNodesSongList): the process's peak (VmHWM) over what it held
// before, while an answer is taken as the player takes it: its bytes as they arrived, decoded to
// text, read into a tree by the one XML reader and into song records. For the worst texts the
// bounds admit (as many nodes as the bound lets through, each followed by text, the rest of the
// bytes text) and for real answers: a member's list of 20,000 songs and a singer's 10,000, and the
// longest of each the bounds admit. Each case runs in a process of its own (the program
// runs itself), so one case's peak is not the next one's floor. Printed, never asserted; build it
// in a release build for meaningful figures.
//   favanswerpeakbench           every case, one table
//   favanswerpeakbench <case>    one case: its figures on one line

#include "BenchMemory.h"
#include "library/FavListAnswers.h"
#include "platform/XmlAnswer.h"
#include "services/net/httpRequestHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <functional>

namespace {

constexpr qint64 kBytes = httpRequestHandler::kMaxSongListBytes;
constexpr int kNodes = kvrxml::kMaxXmlNodesSongList;

QByteArray listSong(int i)
{
    return QStringLiteral(
               "<music><mid>%1</mid><mname><![CDATA[一首很长的歌名 %1]]></mname>"
               "<gsname><![CDATA[歌手 %2]]></gsname><zjname><![CDATA[专辑 %3]]></zjname>"
               "<gsid>%2</gsid><zjid>%3</zjid><mp3time>245</mp3time><mp3size>3932160</mp3size></music>")
        .arg(1000000 + i)
        .arg(i % 997)
        .arg(i % 4999)
        .toUtf8();
}

QByteArray singerSong(int i)
{
    return QStringLiteral(
               "<Song><ID>%1</ID><ZhuanJiId>%2</ZhuanJiId><MusicName>一首很长的歌名 %1</MusicName>"
               "<zhuanjiName>专辑 %2</zhuanjiName><mp3_time>245.9</mp3_time><singerid>601</singerid>"
               "<singername>歌手</singername></Song>")
        .arg(1000000 + i)
        .arg(i % 4999)
        .toUtf8();
}

// count songs, or as many of them as the byte bound holds.
QByteArray songs(const QByteArray &head, const QByteArray &tail, const std::function<QByteArray(int)> &song,
                 int count)
{
    QByteArray text = head;
    for (int i = 0; i < count; ++i) {
        const QByteArray next = song(i);
        if (text.size() + next.size() + tail.size() > kBytes)
            break;
        text += next;
    }
    return text + tail;
}

// As many nodes as the bound lets through (the document's element and the list's among them),
// each `node` followed by text, and the bytes left over spread over those texts: the largest tree
// a text within both bounds can give.
QByteArray nodesAtTheBound(const QByteArray &node, int nodesEach)
{
    const QByteArray head = "<gdmusic><defaultlist>";
    const QByteArray tail = "</defaultlist></gdmusic>";
    const qint64 count = (kNodes - 2) / nodesEach;
    const qint64 room = kBytes - head.size() - tail.size() - count * node.size();
    const QByteArray text(qMax<qint64>(1, room / count), 'x');
    QByteArray out = head;
    out.reserve(kBytes);
    for (qint64 i = 0; i < count; ++i)
        out += node + text;
    return out + tail;
}

QByteArray attributes()
{
    QByteArray element = "<a";
    for (int i = 0; i < kvrxml::kMaxXmlAttributes; ++i)
        element += " a" + QByteArray::number(i) + "=''";
    return element + "/>";
}

struct Case
{
    const char *name;
    std::function<QByteArray()> text;
    bool singer; // read as a singer's songs, else as a list's
};

QList<Case> cases()
{
    const QByteArray listHead =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><gdmusic><diyid>3001</diyid><defaultlist>";
    const QByteArray listTail = "</defaultlist></gdmusic>";
    const QByteArray singerHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?><kvr>";
    const QByteArray singerTail = "</kvr>";
    return {
        {"real: a list of 20,000 songs", [=] { return songs(listHead, listTail, listSong, 20000); }, false},
        // The longest the node bound admits: twelve nodes a song, and three more.
        {"real: the longest list admitted",
         [=] { return songs(listHead, listTail, listSong, (kNodes - 3) / 12); }, false},
        {"real: a singer's 10,000 songs", [=] { return songs(singerHead, singerTail, singerSong, 10000); },
         true},
        // Eight nodes a song, and the document's element.
        {"real: the longest singer admitted",
         [=] { return songs(singerHead, singerTail, singerSong, (kNodes - 1) / 8); }, true},
        {"worst: elements and text", [] { return nodesAtTheBound("<a>x</a>", 1); }, false},
        {"worst: empty elements and text", [] { return nodesAtTheBound("<a/>", 1); }, false},
        {"worst: attributes", [] { return nodesAtTheBound(attributes(), kvrxml::kMaxXmlAttributes + 1); },
         false},
        {"worst: CDATA sections", [] { return nodesAtTheBound("<![CDATA[x]]>", 1); }, false},
        {"worst: comments", [] { return nodesAtTheBound("<!--x-->", 1); }, false},
    };
}

// Takes the answer as the player does; prints bytes, songs, time and the peak over the floor.
int runCase(const Case &c)
{
    QByteArray body = c.text();
    // What making the text took is no part of the answer's cost: the peak starts over from here.
    benchmemory::resetPeak();
    const long floor = benchmemory::statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    // What the web client hands over: the bytes and their text, both kept while the answer is read.
    const QString text = QString::fromUtf8(body);
    int made = 0;
    bool valid = false;
    // The records the reader makes of the answer's songs, as the pages get them.
    const auto take = [&](const auto &answer) {
        valid = answer.valid;
        QList<_tag_favsonginfo_ *> records;
        for (const _tag_favsonginfo_ &song : answer.songs)
            records << new _tag_favsonginfo_(song);
        made = int(records.size());
        qDeleteAll(records);
    };
    if (c.singer)
        take(FavListAnswers::parseSingerSongs(text));
    else
        take(FavListAnswers::parseSongs(text));
    const qint64 ms = timer.elapsed();
    const long peak = benchmemory::statusKiB("VmHWM");
    QTextStream(stdout) << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                               .arg(QString::fromLatin1(c.name), -36)
                               .arg(body.size(), 10)
                               .arg(valid ? made : -1, 7)
                               .arg(ms, 7)
                               .arg((peak - floor) / 1024.0, 9, 'f', 1)
                               .arg(peak / 1024.0, 9, 'f', 1);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<Case> all = cases();
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty()) {
        for (const Case &c : all) {
            if (QLatin1String(c.name) == args.first())
                return runCase(c);
        }
        QTextStream(stderr) << "no such case: " << args.first() << '\n';
        return 2;
    }
    QTextStream out(stdout);
    out << QStringLiteral("answer bound %1 MiB, node bound %2\n").arg(kBytes >> 20).arg(kNodes);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("answer"), -36)
               .arg(QStringLiteral("bytes"), 10)
               .arg(QStringLiteral("songs"), 7)
               .arg(QStringLiteral("ms"), 7)
               .arg(QStringLiteral("+peak MB"), 9)
               .arg(QStringLiteral("peak MB"), 9);
    out.flush();
    for (const Case &c : all) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QString::fromLatin1(c.name)});
        child.waitForFinished(-1);
    }
    return 0;
}
