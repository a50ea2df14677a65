// The lyric record without a display: LRC and ".qrc" texts parsed to the expected lines and
// words (every tag form, several and unordered tags, offsets, blank and broken lines), the lyric
// files of the lyric folder (enciphered, GBK inside, plain, damaged, too large), the names the
// engine stores under and the lookup finds, and the lyric request of a song without a file
// against the fake service: one request with the keyword as one value, the answer stored
// atomically and enciphered, nothing asked twice, a late answer dropped.
#include "DeepXml.h"
#include "FakeServiceHosts.h"
#include "GlobalsGuard.h"
#include "KvrTry.h"

#include "lyrics/LrcData.h"
#include "lyrics/LrcDownload.h"
#include "services/core/DiskQueue.h"
#include "services/core/FileNameBase64.h"
#include "services/core/Globals.h"
#include "services/core/SongCachePaths.h"
#include "services/net/HttpObject.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceUrl.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/PlaybackConstants.h"
#include "services/playback/SongInfoAnswer.h"
#include "services/seams/FixedFolderSeam.h"
#include "services/seams/LyricDisplaySeam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// "start,length,text" per entry, joined by "|".
QString wordsOf(const LrcData &data)
{
    QStringList out;
    for (const LrcWord &w : data.words)
        out << QStringLiteral("%1,%2,%3").arg(w.start).arg(w.length).arg(w.text);
    return out.join(QLatin1Char('|'));
}

// "start,length,word count,text" per line, joined by "|".
QString linesOf(const LrcData &data)
{
    QStringList out;
    for (const LrcLine &l : data.lines)
        out << QStringLiteral("%1,%2,%3,%4").arg(l.start).arg(l.length).arg(l.wordCount).arg(l.text);
    return out.join(QLatin1Char('|'));
}

// The answer of a lookup of the song's lyric, waited for; a status of -1 when none came.
LrcLoadResult lookUp(LrcDownload &download, const QString &songPath)
{
    std::optional<LrcLoadResult> answer;
    download.loadForSong(songPath, [&answer](const LrcLoadResult &result) { answer = result; });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 20000);
    LrcLoadResult none;
    none.status = LrcLoadResult::Status(-1);
    return answer.value_or(none);
}

// Every file job queued so far done, and its answer handled.
void landed()
{
    diskqueue::drain();
    QCoreApplication::processEvents();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A lyric file's content for plain bytes, as the player stores it.
QByteArray enciphered(const QByteArray &plain)
{
    return g_crypt.encryptToByteArray(plain).toBase64();
}

QByteArray lyricAnswer(const QString &qrc, const QString &lrc)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n"
               "<tqrcword><![CDATA[%1]]></tqrcword>\n<tlrcword><![CDATA[%2]]></tlrcword>\n</kvr>\n")
        .arg(qrc, lrc)
        .toUtf8();
}

// Where a lyric comes from before it is read from the lyric folder.
enum LyricSource
{
    LrcFile,
    QrcFile,
    SongInformation,
    LyricSearch
};

const QString kLyricRoute = QStringLiteral("/do/apiHandler.ashx?t=GetLrcContent");

// Records what the song-information answer asks of the desktop lyrics.
class RecordingLyricSeam : public LyricDisplaySeam
{
public:
    void loadLrcFile(const QString &sSongPath) override { loaded << sSongPath; }
    void StartLrcDisplay() override {}
    QStringList loaded;
};

} // namespace

class TestLrcData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parseLrc_data();
    void parseLrc();
    void preProcessKeepsHeader();
    void parseQrc_data();
    void parseQrc();
    void positions();

    void songName_data();
    void songName();
    void loadFile_data();
    void loadFile();
    void qrcBeforeLrc();
    void engineStoredLyricIsFound();
    void bothWritersStoreWhatTheReaderReads_data();
    void bothWritersStoreWhatTheReaderReads();
    void longLinesAreCut_data();
    void longLinesAreCut();

    void splitAndKeyword_data();
    void splitAndKeyword();
    void requestStoreAndNoSecondRequest();
    void answers_data();
    void answers();
    void lateAnswerDropped();
    void onlyTheLatestLookupAnswers();
    void failedRequestNotRepeated();
    void undecipherableFileMissingOnce();
    void unwritableFolder();

private:
    // Sends the request of a song without a lyric file and waits until its answer is handled.
    void requestAndWait(LrcDownload &download, const QString &songPath);
    // The song-information answer of a lyric lookup for the song, with the word-timed lyric
    // qrc; the lyric files it asked the desktop lyrics to load.
    QStringList answerSongInformation(const QString &songName, const QString &qrc);

    std::optional<QTemporaryDir> m_dir;
    std::optional<GlobalsGuard> m_globals;
    FakeWebService m_fake;
    std::optional<httpRequestHandler> m_client;
    QString m_lrcDir;
};

void TestLrcData::initTestCase()
{
    QVERIFY(m_fake.start());
    useFakeService(m_fake);
}

void TestLrcData::init()
{
    m_globals.emplace();
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_lrcDir = m_dir->filePath(QStringLiteral("lrc"));
    QVERIFY(QDir().mkpath(m_lrcDir));
    QVERIFY(m_fake.restoreDefaults());
    m_client.emplace();
}

void TestLrcData::cleanup()
{
    m_client.reset();
    m_dir.reset();
    m_globals.reset();
}

// ---------------------------------------------------------------------------------------------
// Parsing

void TestLrcData::parseLrc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("lines");

    // Line-timed: the first line is shown from 0 whatever its tag; the last has no length.
    QTest::newRow("long tags, header skipped")
        << "[ti:Song]\n[ar:Singer]\n[00:01.00]one line\n[00:04.50]two line\n"
        << 0 << "0,450,one line|450,0,two line"
        << "";
    QTest::newRow("short tags") << "[00:01]first line\n[00:05]second line\n[01:02]third line" << 0
                                << "0,500,first line|500,5700,second line|6200,0,third line"
                                << "";
    QTest::newRow("one- and three-digit fractions, mixed forms")
        << "[00:01.5]tenths line\n[00:02.345]milli line\n[00:03]short tag\n[00:04:50]colon fraction" << 0
        << "0,234,tenths line|234,66,milli line|300,150,short tag|450,0,colon fraction"
        << "";
    QTest::newRow("several stamps on one line")
        << "[00:01.00]intro line\n[00:12.50][01:30.00]chorus!\n[00:20.00]verse line" << 0
        << "0,1250,intro line|1250,750,chorus!|2000,7000,verse line|9000,0,chorus!"
        << "";
    QTest::newRow("stamps out of order") << "[00:30.00]third one\n[00:10.00]first one\n[00:20.00]second one"
                                         << 0 << "0,2000,first one|2000,1000,second one|3000,0,third one"
                                         << "";
    QTest::newRow("one-digit minutes by time, not by character")
        << "[1:05.00]later line\n[10:00.00]latest line\n[0:30.00]early line" << 0
        << "0,6500,early line|6500,53500,later line|60000,0,latest line"
        << "";
    QTest::newRow("equal stamps ordered by text") << "[00:05.00]b line\n[00:05.00]a line\n[00:01.00]zero line"
                                                  << 0 << "0,500,zero line|500,0,a line|500,0,b line"
                                                  << "";
    QTest::newRow("blank, short and malformed lines skipped")
        << "[00:01.00]real one\n\n[00:02.00]\n[00:03.00]   \t\n[00:05]ab\ngarbage without tag\n"
           "[00:0x.00]bad digits\n[00:04.00 no close\n[ar:late header]\n[00:06.00]real two\r\n"
        << 0 << "0,600,real one|600,0,real two"
        << "";
    QTest::newRow("offset tag of LRC is a header")
        << "[offset:500]\n[00:01.00]line one" << 0 << "0,0,line one"
        << "";
    QTest::newRow("Chinese text") << "[00:01.00]第一行\n[00:04.00]第二行" << 0 << "0,400,第一行|400,0,第二行"
                                  << "";
    QTest::newRow("no timed line") << "[ti:x]\nplain text\n"
                                   << 0 << ""
                                   << "";
    QTest::newRow("nothing") << "" << 0 << ""
                             << "";

    // Word-timed: lines follow each other; the text after the last word tag is not shown.
    QTest::newRow("word-timed") << "[ti:w]\n[00:01.00]<00:01.00>Hel<00:01.50>lo<00:02.00> "
                                   "tail\n[00:03.00]<00:03.00>Wor<00:03.40>ld<00:04.00>\n"
                                << 1 << "100,50,Hel|150,50,lo|300,40,Wor|340,60,ld"
                                << "0,200,2,Hello|200,0,2,World";
    QTest::newRow("word-timed, a lone tag and a broken tag")
        << "[00:01.00]<00:01.00>a<00:02.00>\n[00:02.00]<00:02.00>lonely\n[00:03.00]<00:03.00>b<0x:00.00>c<00:"
           "04.00>\n"
        << 1 << "100,100,a|300,100,b<0x:00.00>c"
        << "0,200,1,a|200,0,1,b<0x:00.00>c";
    QTest::newRow("word-timed, tags running backwards")
        << "[00:01.00]<00:05.00>x<00:04.00>y<00:06.00>" << 1 << "500,0,x|400,200,y"
        << "0,0,2,xy";
}

void TestLrcData::parseLrc()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, words);
    QFETCH(QString, lines);
    const LrcData data = lrcparse::parseLrc(text);
    QCOMPARE(wordsOf(data), words);
    QCOMPARE(linesOf(data), lines);
    if (!words.isEmpty())
        QCOMPARE(data.kind, kind);
    QCOMPARE(data.isUsable(), !words.isEmpty());
}

void TestLrcData::preProcessKeepsHeader()
{
    QByteArray source = "[ti:T]\n[ar:A]\n[00:02.00]two line\n[00:01.00][00:03.00]both lines\n";
    QByteArray result;
    QCOMPARE(lrcparse::preProcessLrc(source, result), 0);
    QCOMPARE(result,
             QByteArray("[ti:T]\n[ar:A]\n[00:01.00]both lines\n[00:02.00]two line\n[00:03.00]both lines\n"));
    QCOMPARE(source, QByteArray("[00:02.00]two line\n[00:01.00][00:03.00]both lines\n"));

    QByteArray untimed = "[ti:T]\nno time\n";
    QByteArray untouched = "kept";
    QCOMPARE(lrcparse::preProcessLrc(untimed, untouched), -1);
    QCOMPARE(untouched, QByteArray("kept"));
}

void TestLrcData::parseQrc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("lines");

    QTest::newRow("word timing")
        << "[ti:x]\n[0,1000]Hel(0,500)lo(500,500)\n[1000,800]Wor(1000,400)ld(1400,400)"
        << "0,50,Hel|50,50,lo|100,40,Wor|140,40,ld"
        << "0,0,2,Hello|100,0,2,World";
    // (12340 + 500) x 0.1 and 560 x 0.1, truncated; the offset moves starts, not lengths.
    QTest::newRow("offset and truncation") << "[offset:500]\n[12340,560]A(12340,567)\n"
                                           << "1284,56,A"
                                           << "2,0,1,A";
    QTest::newRow("negative offset") << "[offset:-300]\n[0,900]a(1000,200)"
                                     << "70,20,a"
                                     << "0,0,1,a";
    QTest::newRow("a gap before a line") << "[0,500]a(0,500)\n[5000,500]b(5000,500)"
                                         << "0,50,a|500,50,b"
                                         << "0,0,1,a|52,0,1,b";
    QTest::newRow("blanks belong to words") << "[0,100] one (0,50)two(50,50)"
                                            << "0,5, one |5,5,two"
                                            << "0,0,2, one two";
    QTest::newRow("cut and broken groups end their line")
        << "[0,300]ok(0,100)cut(100\n[400,100]x(400,100)y(4x0,100)z(500,100)\n[tag]\n[900]no comma\n"
           "[1000,100 no close\n[x,100]bad start\n[1200,100]"
        << "0,10,ok|40,10,x"
        << "0,0,1,ok|12,0,1,x|52,0,0,";
    QTest::newRow("numbers beyond 32 bits are broken") << "[0,100]a(99999999999,100)b(0,10)"
                                                       << ""
                                                       << "0,0,0,";
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
}

void TestLrcData::parseQrc()
{
    QFETCH(QString, text);
    QFETCH(QString, words);
    QFETCH(QString, lines);
    const LrcData data = lrcparse::parseQrc(text);
    QCOMPARE(data.kind, int(LrcData::kWordTimed));
    QCOMPARE(wordsOf(data), words);
    QCOMPARE(linesOf(data), lines);
}

void TestLrcData::positions()
{
    const LrcData words = lrcparse::parseQrc(QStringLiteral("[0,1000]Hel(1000,500)lo(1500,500)\n"
                                                            "[2000,800]Wor(3000,400)ld(3400,400)"));
    QCOMPARE(words.lineCount(), 2);
    QCOMPARE(words.lineAt(0), 0);
    QCOMPARE(words.lineAt(199), 0);
    QCOMPARE(words.lineAt(200), 1);
    QCOMPARE(words.lineAt(100000), 1);
    QCOMPARE(words.lineEnd(0), 200);
    QCOMPARE(words.lineEnd(1), 380);
    QCOMPARE(words.lineFirstWord(1), 2);
    QCOMPARE(words.lineWordCount(1), 2);
    QCOMPARE(words.wordAt(0, 99), -1);
    QCOMPARE(words.wordAt(0, 100), 0);
    QCOMPARE(words.wordAt(0, 160), 1);
    QCOMPARE(words.wordAt(1, 339), 2);
    QCOMPARE(words.wordAt(1, 340), 3);
    QCOMPARE(words.lineText(1), QStringLiteral("World"));

    const LrcData lines = lrcparse::parseLrc(QStringLiteral("[00:01.00]one line\n[00:04.00]two line"));
    QCOMPARE(lines.lineCount(), 2);
    QCOMPARE(lines.lineAt(399), 0);
    QCOMPARE(lines.lineAt(400), 1);
    QCOMPARE(lines.lineEnd(0), 400);
    QCOMPARE(lines.lineEnd(1), 400);
    QCOMPARE(lines.wordAt(1, 500), 1);
    QCOMPARE(lines.lineText(1), QStringLiteral("two line"));

    // Out of range asks give nothing rather than reading past the lists.
    QCOMPARE(LrcData().lineAt(0), -1);
    QCOMPARE(lines.lineText(2), QString());
    QCOMPARE(lines.wordAt(-1, 0), -1);
    LrcData forged = words;
    forged.lines[1].wordCount = 50;
    QCOMPARE(forged.lineWordCount(1), 2);
    QCOMPARE(forged.wordAt(1, 100000), 3);
}

// ---------------------------------------------------------------------------------------------
// Files

void TestLrcData::songName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    const QString cached = g_cachedSongPath(QStringLiteral("/cache"), QStringLiteral("王菲 - 红豆"));
    QTest::newRow("local file") << "/music/Singer - Title.mp3"
                                << "Singer - Title";
    QTest::newRow("dots in folder and name") << "/a.b/Singer - Ti.tle.mp3"
                                             << "Singer - Ti.tle";
    QTest::newRow("cached stream, Base64 name") << cached << "王菲 - 红豆";
    QTest::newRow("lyric file") << "/lrc/Singer - Title.qrc"
                                << "Singer - Title";
    QTest::newRow("local name without dash stays") << "/music/Singer-Title.mp3"
                                                   << "Singer-Title";
    QTest::newRow("no folder, no extension") << "Singer - Title"
                                             << "Singer - Title";
}

void TestLrcData::songName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(lrcfiles::songNameFromPath(path), name);
}

void TestLrcData::loadFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("words");

    QTest::newRow("qrc") << "S - T.qrc" << enciphered("[0,1000]Hel(0,500)lo(500,500)\n")
                         << int(LrcLoadResult::Loaded) << "0,50,Hel|50,50,lo";
    QTest::newRow("lrc") << "S - T.lrc" << enciphered("[00:01.00]一行\n[00:02.00]二行\n")
                         << int(LrcLoadResult::Loaded) << "0,200,一行|200,0,二行";
    QStringEncoder gbk("GB18030");
    const QByteArray gbBytes =
        gbk(QStringLiteral("[ti:红豆]\n[00:01.00]还没好好的感受\n[00:03.50]雪花绽放的气候\n"));
    QTest::newRow("GBK inside") << "S - T.lrc" << enciphered(gbBytes) << int(LrcLoadResult::Loaded)
                                << "0,350,还没好好的感受|350,0,雪花绽放的气候";
    QTest::newRow("plain file is not read")
        << "S - T.lrc" << QByteArray("[00:01.00]plain\n") << int(LrcLoadResult::Undecipherable) << "";
    QTest::newRow("damaged cipher") << "S - T.lrc" << enciphered("[00:01.00]some line\n").left(20)
                                    << int(LrcLoadResult::Undecipherable) << "";
    QTest::newRow("empty file") << "S - T.qrc" << QByteArray() << int(LrcLoadResult::Undecipherable) << "";
    QTest::newRow("no timed line") << "S - T.lrc" << enciphered("just words\n")
                                   << int(LrcLoadResult::NoTimedLine) << "";
    // 3 MB of cipher text: refused before anything of it is deciphered.
    QByteArray noise(2250000, '\0');
    QRandomGenerator(19).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const QByteArray big = enciphered(noise);
    QVERIFY(big.size() >= 3000000);
    QTest::newRow("3 MB refused") << "S - T.lrc" << big << int(LrcLoadResult::TooLarge) << "";
    // Small on disk, but its text is above the limit once deciphered.
    QTest::newRow("text above the limit")
        << "S - T.lrc" << enciphered(QByteArray("[00:01.00]x\n").repeated(200000))
        << int(LrcLoadResult::TooLarge) << "";
}

void TestLrcData::loadFile()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, words);
    const QString path = m_lrcDir + QLatin1Char('/') + fileName;
    QVERIFY(writeFile(path, content));
    const LrcLoadResult result = lrcfiles::loadLyricFile(path);
    QCOMPARE(int(result.status), status);
    QCOMPARE(wordsOf(result.data), words);
    QCOMPARE(result.hasLrc(), !words.isEmpty());
    QCOMPARE(result.isQrc, fileName.endsWith(QLatin1String(".qrc")));
    QCOMPARE(lrcfiles::loadLyricFile(path + QStringLiteral(".none")).status, LrcLoadResult::Missing);
}

void TestLrcData::qrcBeforeLrc()
{
    const QString name = QStringLiteral("Singer - Title");
    QCOMPARE(lrcfiles::findLyricFile(m_lrcDir, name), QString());
    QVERIFY(writeFile(m_lrcDir + QStringLiteral("/Singer - Title.lrc"), enciphered("[00:01.00]lrc line\n")));
    QCOMPARE(lrcfiles::findLyricFile(m_lrcDir, name), m_lrcDir + QStringLiteral("/Singer - Title.lrc"));
    QVERIFY(writeFile(m_lrcDir + QStringLiteral("/Singer - Title.qrc"), enciphered("[0,100]q(0,100)\n")));
    QCOMPARE(lrcfiles::findLyricFile(m_lrcDir, name), m_lrcDir + QStringLiteral("/Singer - Title.qrc"));

    LrcDownload download;
    download.changeLrcDir(m_lrcDir);
    const LrcLoadResult result = lookUp(download, QStringLiteral("/music/Singer - Title.mp3"));
    QCOMPARE(result.status, LrcLoadResult::Loaded);
    QVERIFY(result.isQrc);
    QCOMPARE(wordsOf(result.data), QStringLiteral("0,10,q"));
}

// The song-information answer of a streamed song stores its lyric where the lookup of the song's
// cache file finds it, also for names that the file system would not take as they stand; a lookup
// right after the answer finds the file, whose store was queued before it.
void TestLrcData::engineStoredLyricIsFound()
{
    const QString name = QStringLiteral("AC/DC - ..Back in Black");
    const QStringList loaded = answerSongInformation(name, QStringLiteral("[0,500]Back(0,500)"));
    QCOMPARE(loaded.size(), 1);

    LrcDownload download;
    download.changeLrcDir(m_lrcDir);
    download.setClient(&*m_client);
    for (const QString &songPath :
         {g_cachedSongPath(m_dir->filePath(QStringLiteral("cache")), name), loaded.first()}) {
        const LrcLoadResult result = lookUp(download, songPath);
        QCOMPARE(result.status, LrcLoadResult::Loaded);
        QCOMPARE(result.path, loaded.first());
        QCOMPARE(wordsOf(result.data), QStringLiteral("0,50,Back"));
    }
    QCOMPARE(QFileInfo(loaded.first()).absolutePath(), QFileInfo(m_lrcDir).absoluteFilePath());
    QCOMPARE(m_fake.requestCount(), 0);
}

// The song-information answer and the lyric search store a lyric the same way: what either
// stores, the lookup reads back as it was sent; what the lookup would refuse, neither stores (a
// file there would keep the lyric away for good, since a stored lyric is never asked for again).
void TestLrcData::bothWritersStoreWhatTheReaderReads_data()
{
    QTest::addColumn<bool>("songInformation");
    QTest::addColumn<QString>("lyric");
    QTest::addColumn<bool>("stored");
    const QString karaoke = QStringLiteral("[0,1000]红(0,500)豆(500,500)");
    // A few kilobytes once compressed and enciphered, but above the limit as text.
    const QString huge = QStringLiteral("[0,100]x(0,100)\n").repeated(int(kMaxLyricBytes / 16) + 1);
    // Under the limit as text, above it once enciphered: random printable characters compress
    // little, and base64 adds a third.
    QString random = QStringLiteral("[0,100]");
    QRandomGenerator generator(23);
    // In lines of a real lyric's length, which no reader cuts.
    while (random.size() < kMaxLyricBytes - 10) {
        const char c = char(0x21 + generator.bounded(0x7e - 0x21 + 1));
        random += QLatin1Char(c == ']' ? '_' : c);
        if (random.size() % 200 == 0)
            random += QStringLiteral("\n[0,100]");
    }
    QVERIFY(g_crypt.encryptToByteArray(random.toUtf8()).toBase64().size() > kMaxLyricBytes);
    for (bool songInformation : {true, false}) {
        const char *writer = songInformation ? "song information" : "lyric search";
        QTest::addRow("%s: a lyric", writer) << songInformation << karaoke << true;
        QTest::addRow("%s: a text above the limit", writer) << songInformation << huge << false;
        QTest::addRow("%s: a cipher text above the limit", writer) << songInformation << random << false;
    }
}

void TestLrcData::bothWritersStoreWhatTheReaderReads()
{
    QFETCH(bool, songInformation);
    QFETCH(QString, lyric);
    QFETCH(bool, stored);
    const QString name = QStringLiteral("S - T");
    if (songInformation) {
        answerSongInformation(name, lyric);
        landed();
    } else {
        m_fake.setAnswer(FakeHost::Service, kLyricRoute, FakeAnswer::xml(lyricAnswer(lyric, QString())));
        LrcDownload download;
        download.setClient(&*m_client);
        download.changeLrcDir(m_lrcDir);
        requestAndWait(download, QStringLiteral("/music/S - T.mp3"));
    }
    const QString path = lrcfiles::lyricPath(m_lrcDir, name, true);
    QCOMPARE(QDir(m_lrcDir).entryList(QDir::Files | QDir::Hidden),
             stored ? QStringList{QFileInfo(path).fileName()} : QStringList());
    if (stored) {
        const LrcLoadResult read = lrcfiles::loadLyricFile(path);
        QCOMPARE(read.status, LrcLoadResult::Loaded);
        QCOMPARE(wordsOf(read.data), QStringLiteral("0,50,红|50,50,豆"));
    }
}

// A line no screen can show is cut where the lyric is read, whichever way it came: from a file of
// the lyric folder, the song information or the lyric search. Uncut, one such line took gigabytes
// and seconds in the desktop lyrics. The lines after it are read as they are.
void TestLrcData::longLinesAreCut_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("lyric");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("secondLine");

    const QString chinese = QStringLiteral("红豆").repeated(165000);
    const QString letters = QStringLiteral("abcd").repeated(260000);
    const auto lrc = [](const QString &line) {
        return QStringLiteral("[00:01.00]") + line + QStringLiteral("\n[00:05.00]next line\n");
    };
    const auto qrc = [](const QString &word) {
        return QStringLiteral("[0,1000]") + word +
               QStringLiteral("(0,900)more(900,100)\n[1000,500]next(1000,500)\n");
    };
    for (const auto &[name, line] :
         {std::pair{"330,000 Chinese characters", chinese}, std::pair{"1,040,000 letters", letters}}) {
        const QString cut = line.left(kMaxLyricLineChars);
        QTest::addRow("lrc file, %s", name) << int(LrcFile) << lrc(line) << cut << "next line";
        QTest::addRow("qrc file, %s", name) << int(QrcFile) << qrc(line) << cut << "next";
        QTest::addRow("song information, %s", name) << int(SongInformation) << qrc(line) << cut << "next";
        QTest::addRow("lyric search, %s", name) << int(LyricSearch) << lrc(line) << cut << "next line";
    }
    // A word-timed line of a hundred thousand words keeps the words that fit.
    QTest::newRow("qrc file, 100,000 words")
        << int(QrcFile)
        << QStringLiteral("[0,1000]") + QStringLiteral("字(0,10)").repeated(100000) +
               QStringLiteral("\n[1000,500]next(1000,500)\n")
        << QStringLiteral("字").repeated(kMaxLyricLineChars) << "next";
    // A character of two UTF-16 units is never split at the cut.
    QTest::newRow("lrc file, a pair at the cut")
        << int(LrcFile)
        << lrc(QStringLiteral("x").repeated(kMaxLyricLineChars - 1) + QStringLiteral("😀").repeated(5))
        << QStringLiteral("x").repeated(kMaxLyricLineChars - 1) << "next line";
    // Many time tags repeat one long text: each copy is cut on the way, and the tags past a
    // lyric's worth are dropped.
    QTest::newRow("lrc file, 20,000 tags of one line")
        << int(LrcFile) << QStringLiteral("[00:01]").repeated(20000) + chinese.left(3000)
        << chinese.left(kMaxLyricLineChars) << chinese.left(kMaxLyricLineChars);
}

void TestLrcData::longLinesAreCut()
{
    QFETCH(int, source);
    QFETCH(QString, lyric);
    QFETCH(QString, firstLine);
    QFETCH(QString, secondLine);
    const QString name = QStringLiteral("S - T");
    const QString path = lrcfiles::lyricPath(m_lrcDir, name, source == QrcFile || source == SongInformation);
    switch (LyricSource(source)) {
    case LrcFile:
    case QrcFile:
        QVERIFY(writeFile(path, enciphered(lyric.toUtf8())));
        break;
    case SongInformation:
        QCOMPARE(answerSongInformation(name, lyric), QStringList{path});
        landed();
        break;
    case LyricSearch: {
        m_fake.setAnswer(FakeHost::Service, kLyricRoute, FakeAnswer::xml(lyricAnswer(QString(), lyric)));
        LrcDownload download;
        download.setClient(&*m_client);
        download.changeLrcDir(m_lrcDir);
        requestAndWait(download, QStringLiteral("/music/S - T.mp3"));
        break;
    }
    }
    const LrcLoadResult read = lrcfiles::loadLyricFile(path);
    QCOMPARE(read.status, LrcLoadResult::Loaded);
    QVERIFY(read.data.lineCount() >= 2);
    QVERIFY(read.data.lineCount() <= 10000);
    for (int line = 0; line < read.data.lineCount(); ++line)
        QVERIFY(read.data.lineText(line).size() <= kMaxLyricLineChars);
    QCOMPARE(read.data.lineText(0), firstLine);
    QCOMPARE(read.data.lineText(1), secondLine);
    for (const LrcWord &word : read.data.words)
        QVERIFY(word.text.size() <= kMaxLyricLineChars);
}

// ---------------------------------------------------------------------------------------------
// Download and cache

void TestLrcData::splitAndKeyword_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("singer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("query");

    QTest::newRow("singer - title") << " Singer - Title "
                                    << "Singer"
                                    << "Title" << QByteArray("SingerTitle");
    QTest::newRow("no blanks") << "Singer-Title"
                               << "Singer"
                               << "Title" << QByteArray("SingerTitle");
    QTest::newRow("no dash") << "Title"
                             << ""
                             << "Title" << QByteArray("Title");
    QTest::newRow("first dash splits") << "A-B - C"
                                       << "A"
                                       << "B - C" << QByteArray("AB%20-%20C");
    // "&", "=", "#", "+" and blanks are one value's characters, never query syntax.
    QTest::newRow("query characters") << "A&B - C=D #1+"
                                      << "A&B"
                                      << "C=D #1+" << QByteArray("A%26BC%3DD%20%231%2B");
    QTest::newRow("Chinese") << "王菲 - 红豆"
                             << "王菲"
                             << "红豆" << QByteArray("%E7%8E%8B%E8%8F%B2%E7%BA%A2%E8%B1%86");
}

void TestLrcData::splitAndKeyword()
{
    QFETCH(QString, name);
    QFETCH(QString, singer);
    QFETCH(QString, title);
    QFETCH(QByteArray, query);
    QString s, t;
    LrcDownload::splitSongName(name, &s, &t);
    QCOMPARE(s, singer);
    QCOMPARE(t, title);
    const QUrl url = LrcDownload::requestUrl(s + t);
    QVERIFY(url.isValid());
    QCOMPARE(url.toEncoded(), g_endpoints().lyricSearch.toUtf8() + query);
}

QStringList TestLrcData::answerSongInformation(const QString &songName, const QString &qrc)
{
    FixedFolderSeam folders;
    folders.m_sLrcDir = m_lrcDir;
    g_setFolderSeam(&folders);
    RecordingLyricSeam seam;
    g_setLyricDisplaySeam(&seam);
    g_presenceState().m_slPlayableStates = {QStringLiteral("1")};
    g_sPendingLrcId = QStringLiteral("10000");
    g_sPendingLrcName = songName;
    SongInfoAnswer answer;
    answer.dealwithIDResponse(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><song>"
                                             "<wma><![CDATA[/a.mp3]]></wma><playstate>1</playstate>"
                                             "<tqrcword><![CDATA[%1]]></tqrcword></song>")
                                  .arg(qrc),
                              SongInfoAsker::kLyricLookup, QStringLiteral("10000"), nullptr);
    g_setLyricDisplaySeam(nullptr);
    g_setFolderSeam(nullptr);
    return seam.loaded;
}

void TestLrcData::requestAndWait(LrcDownload &download, const QString &songPath)
{
    const int before = m_fake.requestCount();
    QCOMPARE(lookUp(download, songPath).status, LrcLoadResult::Requested);
    QVERIFY(m_fake.waitForRequests(before + 1));
    KVR_TRY_COMPARE(m_client->requestsInFlight(), 0);
    landed();
}

void TestLrcData::requestStoreAndNoSecondRequest()
{
    const QString qrc = QStringLiteral("[0,1000]红(0,500)豆(500,500)");
    m_fake.setAnswer(FakeHost::Service, kLyricRoute, FakeAnswer::xml(lyricAnswer(qrc, QString())));
    LrcDownload download;
    download.setClient(&*m_client);
    download.changeLrcDir(m_lrcDir);
    QSignalSpy stored(&download, &LrcDownload::lyricStored);

    const QString song = QStringLiteral("/music/王菲 & Co - 红豆=1.mp3");
    requestAndWait(download, song);
    QCOMPARE(download.singer(), QStringLiteral("王菲 & Co"));
    QCOMPARE(download.songName(), QStringLiteral("红豆=1"));
    const QList<FakeRequest> asked = m_fake.requests();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().target, QByteArray("/do/apiHandler.ashx?t=GetLrcContent&keyword=") +
                                       g_encodeQueryValue(QStringLiteral("王菲 & Co红豆=1")).toLatin1());

    // Stored enciphered under singer " - " title, then shown.
    QCOMPARE(stored.size(), 1);
    const QString path = m_lrcDir + QStringLiteral("/王菲 & Co - 红豆=1.qrc");
    QCOMPARE(stored.first().first().toString(), path);
    const QByteArray content = readFile(path);
    QVERIFY(!content.contains("红"));
    const EncipheredFileContent read = g_readLyricFile(path, g_crypt);
    QCOMPARE(read.state, EncipheredFileState::Ok);
    QCOMPARE(QString::fromUtf8(read.plain), qrc);
    QCOMPARE(QDir(m_lrcDir).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    const LrcLoadResult shown = lookUp(download, path);
    QVERIFY(shown.hasLrc());
    QCOMPARE(wordsOf(shown.data), QStringLiteral("0,50,红|50,50,豆"));

    // The song played again finds its file: no second request.
    QCOMPARE(lookUp(download, song).status, LrcLoadResult::Loaded);
    QCOMPARE(m_client->requestsInFlight(), 0);
    // Time for a late request to reach the fake; none may.
    QTest::qWait(50);
    QCOMPARE(m_fake.requestCount(), 1);
}

void TestLrcData::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("both texts: only the qrc")
        << lyricAnswer(QStringLiteral("[0,100]a(0,100)"), QStringLiteral("[00:01.00]lrc line"))
        << QStringList{QStringLiteral("S - T.qrc")};
    QTest::newRow("lrc text") << lyricAnswer(QString(), QStringLiteral("[00:01.00]lrc line"))
                              << QStringList{QStringLiteral("S - T.lrc")};
    QTest::newRow("both empty") << lyricAnswer(QString(), QString()) << QStringList();
    QTest::newRow("elements missing") << QByteArray("<kvr><other/></kvr>") << QStringList();
    QTest::newRow("text instead of CDATA")
        << QByteArray("<kvr><tlrcword>[00:01.00]x line</tlrcword></kvr>") << QStringList();
    QTest::newRow("not XML") << QByteArray("<kvr><tqrcword><![CDATA[x") << QStringList();
    // A lyric beside a deep tail: the answer is refused whole, as one that is no XML.
    for (int depth : {20000, 200000}) {
        QByteArray deep = lyricAnswer(QStringLiteral("[0,100]a(0,100)"), QString());
        deep.insert(deep.lastIndexOf("</kvr>"), nestedElements(depth).toUtf8());
        QTest::newRow(qPrintable(QStringLiteral("nested %1 deep").arg(depth))) << deep << QStringList();
    }
}

void TestLrcData::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, files);
    m_fake.setAnswer(FakeHost::Service, kLyricRoute, FakeAnswer::xml(answer));
    LrcDownload download;
    download.setClient(&*m_client);
    download.changeLrcDir(m_lrcDir);
    QSignalSpy stored(&download, &LrcDownload::lyricStored);
    requestAndWait(download, QStringLiteral("/music/S - T.mp3"));
    QCOMPARE(QDir(m_lrcDir).entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(stored.size(), files.size());
}

void TestLrcData::lateAnswerDropped()
{
    m_fake.setAnswer(FakeHost::Service, kLyricRoute,
                     FakeAnswer::xml(lyricAnswer(QStringLiteral("[0,100]a(0,100)"), QString())));
    m_fake.setFault(FakeHost::Service, kLyricRoute, FakeFault::stall());
    LrcDownload download;
    download.setClient(&*m_client);
    download.changeLrcDir(m_lrcDir);
    QSignalSpy stored(&download, &LrcDownload::lyricStored);

    QCOMPARE(lookUp(download, QStringLiteral("/music/A - One.mp3")).status, LrcLoadResult::Requested);
    QVERIFY(m_fake.waitForRequests(1));
    // The next song has its lyric; the first song's answer comes after it.
    QVERIFY(writeFile(m_lrcDir + QStringLiteral("/B - Two.lrc"), enciphered("[00:01.00]two line\n")));
    QCOMPARE(lookUp(download, QStringLiteral("/music/B - Two.mp3")).status, LrcLoadResult::Loaded);
    m_fake.releaseStalls();
    KVR_TRY_COMPARE(m_client->requestsInFlight(), 0);
    landed();
    QCOMPARE(stored.size(), 0);
    QVERIFY(!QFile::exists(m_lrcDir + QStringLiteral("/A - One.qrc")));

    // Nor does an answer with a user value that was never sent, for the song now current.
    QCOMPARE(lookUp(download, QStringLiteral("/music/C - Three.mp3")).status, LrcLoadResult::Requested);
    download.dealwithLRCSearch(QString::fromUtf8(lyricAnswer(QStringLiteral("[0,100]c(0,100)"), QString())),
                               12345);
    landed();
    QCOMPARE(stored.size(), 0);
}

// Songs change faster than a busy disk reads: a lookup still under way when the next song's begins
// answers nothing, and the next song gets its own lyric.
void TestLrcData::onlyTheLatestLookupAnswers()
{
    QVERIFY(writeFile(m_lrcDir + QStringLiteral("/A - One.lrc"), enciphered("[00:01.00]one line\n")));
    QVERIFY(writeFile(m_lrcDir + QStringLiteral("/B - Two.qrc"), enciphered("[0,100]two(0,100)\n")));
    LrcDownload download;
    download.changeLrcDir(m_lrcDir);
    QStringList answered;
    const auto keep = [&answered](const LrcLoadResult &result) {
        answered << QFileInfo(result.path).fileName() + QLatin1Char(' ') + wordsOf(result.data);
    };
    download.loadForSong(QStringLiteral("/music/A - One.mp3"), keep);
    download.loadForSong(QStringLiteral("/music/B - Two.mp3"), keep);
    QCOMPARE(download.fileName(), QStringLiteral("B - Two"));
    KVR_TRY_VERIFY(!download.isLoading());
    landed();
    QCOMPARE(answered, QStringList{QStringLiteral("B - Two.qrc 0,10,two")});

    // A song without a file (an empty path) drops the lookup under way as well.
    download.loadForSong(QStringLiteral("/music/A - One.mp3"), keep);
    download.loadForSong(QString(), {});
    QVERIFY(!download.isLoading());
    landed();
    QCOMPARE(answered.size(), 1);
}

void TestLrcData::failedRequestNotRepeated()
{
    m_fake.setFault(FakeHost::Service, kLyricRoute, FakeFault::errorStatus(500));
    LrcDownload download;
    download.setClient(&*m_client);
    download.changeLrcDir(m_lrcDir);
    requestAndWait(download, QStringLiteral("/music/S - T.mp3"));
    // Asked once in this run: playing it again does not ask again.
    QCOMPARE(lookUp(download, QStringLiteral("/music/S - T.mp3")).status, LrcLoadResult::Missing);
    QCOMPARE(download.singer(), QStringLiteral("S"));
    QCOMPARE(m_client->requestsInFlight(), 0);
    // Time for a late request to reach the fake; none may.
    QTest::qWait(50);
    QCOMPARE(m_fake.requestCount(), 1);
    // Another song still asks.
    requestAndWait(download, QStringLiteral("/music/S - Other.mp3"));
    QCOMPARE(m_fake.requestCount(), 2);
}

void TestLrcData::undecipherableFileMissingOnce()
{
    m_fake.setAnswer(FakeHost::Service, kLyricRoute,
                     FakeAnswer::xml(lyricAnswer(QStringLiteral("[0,100]new(0,100)"), QString())));
    LrcDownload download;
    download.setClient(&*m_client);
    download.changeLrcDir(m_lrcDir);
    QSignalSpy stored(&download, &LrcDownload::lyricStored);

    // A broken ".qrc" beside a good ".lrc": the broken one goes aside and the ".lrc" is read.
    const QString qrc = m_lrcDir + QStringLiteral("/S - T.qrc");
    QVERIFY(writeFile(qrc, "plain, not enciphered"));
    QVERIFY(writeFile(m_lrcDir + QStringLiteral("/S - T.lrc"), enciphered("[00:01.00]lrc line\n")));
    LrcLoadResult result = lookUp(download, QStringLiteral("/music/S - T.mp3"));
    QCOMPARE(result.status, LrcLoadResult::Loaded);
    QCOMPARE(wordsOf(result.data), QStringLiteral("0,0,lrc line"));
    QVERIFY(!QFile::exists(qrc));
    QCOMPARE(QDir(m_lrcDir).entryList({QStringLiteral("S - T.qrc.broken-*")}, QDir::Files).size(), 1);

    // A broken file alone: aside, then fetched and stored again.
    QVERIFY(writeFile(m_lrcDir + QStringLiteral("/U - V.qrc"), QByteArray()));
    requestAndWait(download, QStringLiteral("/music/U - V.mp3"));
    QCOMPARE(stored.size(), 1);
    result = lookUp(download, stored.first().first().toString());
    QCOMPARE(wordsOf(result.data), QStringLiteral("0,10,new"));

    // Only once: the same file broken again is a failure, not another request.
    QVERIFY(writeFile(m_lrcDir + QStringLiteral("/U - V.qrc"), "broken again"));
    QCOMPARE(lookUp(download, QStringLiteral("/music/U - V.mp3")).status, LrcLoadResult::Undecipherable);
    QVERIFY(QFile::exists(m_lrcDir + QStringLiteral("/U - V.qrc")));
    QCOMPARE(m_fake.requestCount(), 1);
}

void TestLrcData::unwritableFolder()
{
    // The lyric folder's place is taken by a file: nothing can be written into it.
    const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
    QVERIFY(writeFile(blocked, "a file"));
    LrcDownload download;
    download.setClient(&*m_client);
    download.changeLrcDir(blocked);
    QSignalSpy stored(&download, &LrcDownload::lyricStored);
    requestAndWait(download, QStringLiteral("/music/S - T.mp3"));
    QCOMPARE(stored.size(), 0);
    QCOMPARE(readFile(blocked), QByteArray("a file"));
}

QTEST_GUILESS_MAIN(TestLrcData)
#include "tst_lrcdata.moc"
