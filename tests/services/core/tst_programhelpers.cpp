// The program-wide helpers: song-information address, buffering text, style values, song tags,
// cipher wrappers, waits, messages through the window seam, and the power-off seam.
#include "PlaybackTestSupport.h"
#include "RecordingSeam.h"

#include "platform/PowerOff.h"
#include "services/core/Globals.h"
#include "services/core/ProgramHelpers.h"
#include "services/core/SongFileInfo.h"
#include "services/net/ServiceEndpoints.h"
#include "services/seams/MainWindowSeam.h"

#include "audio/kvraudio.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Drives the program-wide helpers through their global functions. Each message they show is
// captured by the recording seam, so a test checks the exact strings a window would have shown.
class TestProgramHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ServiceHosts hosts = ServiceHosts::builtIn();
        hosts.site = "http://site.test";
        g_setServiceHosts(hosts);
    }
    // The recorder is shared by every test, so it is emptied before each one; a test then sees
    // only the calls it caused.
    void init() { m_seam.calls.clear(); }

    // The folder number in the address is (id - 1) / 10000 + 1, so each folder holds ten thousand
    // songs. For example, 10000 gives 9999 / 10000 + 1 = 1, 10001 gives 2, and 1230001 gives 123 +
    // 1 = 124.
    void songInfoUrl_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");
        QTest::newRow("1") << "1"
                           << "http://site.test/html/pxml/1/1.xml";
        QTest::newRow("9999") << "9999"
                              << "http://site.test/html/pxml/1/9999.xml";
        QTest::newRow("10000") << "10000"
                               << "http://site.test/html/pxml/1/10000.xml";
        QTest::newRow("10001") << "10001"
                               << "http://site.test/html/pxml/2/10001.xml";
        QTest::newRow("12345") << "12345"
                               << "http://site.test/html/pxml/2/12345.xml";
        QTest::newRow("19999") << "19999"
                               << "http://site.test/html/pxml/2/19999.xml";
        QTest::newRow("20000") << "20000"
                               << "http://site.test/html/pxml/2/20000.xml";
        QTest::newRow("20001") << "20001"
                               << "http://site.test/html/pxml/3/20001.xml";
        QTest::newRow("1230001") << "1230001"
                                 << "http://site.test/html/pxml/124/1230001.xml";
        // 4294967295 is the largest 32-bit unsigned value: (4294967295 - 1) / 10000 + 1 = 429497.
        QTest::newRow("largest") << "4294967295"
                                 << "http://site.test/html/pxml/429497/4294967295.xml";
        // One song, one address: read by its value, written in its plain form.
        QTest::newRow("leading zeros") << "0050001"
                                       << "http://site.test/html/pxml/6/50001.xml";
        // Leading zeros are dropped before the value is judged, so even a 301-digit text reads as
        // 7.
        QTest::newRow("300 zeros and a 7") << QString(300, u'0') + "7"
                                           << "http://site.test/html/pxml/1/7.xml";
        // No song: the address is empty, and a request for it fails without reaching anyone.
        QTest::newRow("not a number") << "abc" << QString();
        QTest::newRow("path and query") << "1/../x?y" << QString();
        QTest::newRow("0") << "0" << QString();
        QTest::newRow("past 64 bits") << "99999999999999999999999" << QString();
        // One past the 32-bit range is refused, even though it would fit in 64 bits.
        QTest::newRow("past what a song record holds") << "4294967296" << QString();
        QTest::newRow("sign") << "-5" << QString();
        QTest::newRow("plus") << "+5" << QString();
        QTest::newRow("blank") << " 5" << QString();
        QTest::newRow("exponent") << "1e5" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void songInfoUrl()
    {
        QFETCH(QString, id);
        QFETCH(QString, url);
        QCOMPARE(g_getSongInfoUrl(id), url);
    }

    // The part before " - " and the last part after it swap places, and any prefix ending in dots
    // is kept with one space added. For "缓冲中...Singer - Song", the prefix "缓冲中..." is kept and
    // "Song - Singer" follows it.
    void bufferingText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("buffering") << "缓冲中...Singer - Song"
                                   << "缓冲中... Song - Singer";
        // The blank after the dots belongs to the first part, so it reappears after the separator,
        // giving two spaces.
        QTest::newRow("blank after the dots") << "缓冲中... Singer - Song"
                                              << "缓冲中... Song -  Singer";
        QTest::newRow("one dot") << "缓冲中.A - B"
                                 << "缓冲中. B - A";
        QTest::newRow("plain name") << "Singer - Song"
                                    << "Song - Singer";
        // Only the first and last parts are used; everything between them is lost.
        QTest::newRow("middle parts dropped") << "A - B - C"
                                              << "C - A";
        QTest::newRow("no separator") << "Song"
                                      << "";
        QTest::newRow("buffering without separator") << "缓冲中...Song"
                                                     << "";
        QTest::newRow("empty") << ""
                               << "";
        // An empty first part still counts, so the result ends in "Song - " with nothing after the
        // separator.
        QTest::newRow("empty parts kept") << " - Song"
                                          << "Song - ";
    }
    void bufferingText()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(g_parseBufferingText(text), result);
    }

    // A value is read from the key to the next semicolon in the style variables text, which is
    // held in a global.
    void styleValues_data()
    {
        QTest::addColumn<QString>("vars");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString vars = "/*wplNormal:#ffffff;wplAlter:#f5f5f5;zspLeft:12;*/";
        QTest::newRow("first") << vars << "wplNormal"
                               << "#ffffff";
        QTest::newRow("middle") << vars << "wplAlter"
                                << "#f5f5f5";
        QTest::newRow("last") << vars << "zspLeft"
                              << "12";
        QTest::newRow("absent") << vars << "wplHover"
                                << "";
        // Without a semicolon after it, a key that is present still gives an empty value.
        QTest::newRow("no semicolon after") << "wplNormal:#fff"
                                            << "wplNormal"
                                            << "";
        QTest::newRow("no variables") << ""
                                      << "wplNormal"
                                      << "";
        // The first "zspLeft" is found at index 2. One character past its end, index 10, the value
        // starts, and it runs to the semicolon at 19, giving "zspLeft:7" instead of "7".
        QTest::newRow("key inside a value, first occurrence wins") << "a:zspLeft;zspLeft:7;"
                                                                   << "zspLeft"
                                                                   << "zspLeft:7";
    }
    void styleValues()
    {
        QFETCH(QString, vars);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The helper reads the global, not an argument. The global is cleared after the comparison
        // so later tests see no variables.
        g_sStyleVars = vars;
        QCOMPARE(g_getListValue(key), value);
        g_sStyleVars.clear();
    }

    // Tags come as "title|artist|album". The title always comes from the file name. An artist in
    // the name ("Artist - Title") wins over the tag's artist. Blank or unreadable values become
    // the fixed placeholders.
    void songTagRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::newRow("name with dash decides") << "/music/Singer - Title.mp3"
                                                << "T|A|B"
                                                << "Title"
                                                << "Singer"
                                                << "B";
        QTest::newRow("name without dash keeps the tag artist") << "/music/Title.mp3"
                                                                << "T|A|B"
                                                                << "Title"
                                                                << "A"
                                                                << "B";
        // With no tags at all, the title is the name without its extension, and both other fields
        // take their placeholders.
        QTest::newRow("unreadable file") << "/music/x.mp3"
                                         << ""
                                         << "x"
                                         << "未知艺术家"
                                         << "未知专辑";
        // An album made only of question marks and blanks counts as no album.
        QTest::newRow("question-mark album") << "/m/Title.mp3"
                                             << "T|A|??? ??"
                                             << "Title"
                                             << "A"
                                             << "未知专辑";
        QTest::newRow("blank album and artist") << "/m/Title.wma"
                                                << "T|  | "
                                                << "Title"
                                                << "未知艺术家"
                                                << "未知专辑";
        // Runs of blanks inside the album collapse to one, and the ends are trimmed.
        QTest::newRow("album simplified") << "/m/t.ogg"
                                          << "T|A|  Best   of  "
                                          << "t"
                                          << "A"
                                          << "Best of";
        // Only the first two bars split, so any later bar stays in the album.
        QTest::newRow("album keeps further bars") << "/m/t.wav"
                                                  << "T|A|B|C"
                                                  << "t"
                                                  << "A"
                                                  << "B|C";
        QTest::newRow("folders never reach the artist") << "/home/u/a-b/Song.mp3"
                                                        << ""
                                                        << "Song"
                                                        << "未知艺术家"
                                                        << "未知专辑";
        // The split happens at the first dash even without blanks around it, so the rest of the
        // name, dashes included, is the title.
        QTest::newRow("first dash splits") << "/m/A-B-C.mp3"
                                           << ""
                                           << "B-C"
                                           << "A"
                                           << "未知专辑";
        // The extension goes whatever its length, and only an extension: a name handed over
        // without one keeps its whole title.
        QTest::newRow("no extension") << "/音乐/林晓雨 - 晨光"
                                      << ""
                                      << "晨光"
                                      << "林晓雨"
                                      << "未知专辑";
        QTest::newRow("four-letter extension") << "/m/A - Song.flac"
                                               << ""
                                               << "Song"
                                               << "A"
                                               << "未知专辑";
        QTest::newRow("two-letter extension") << "/m/A - Song.ra"
                                              << ""
                                              << "Song"
                                              << "A"
                                              << "未知专辑";
        // These rows pin which dotted endings count as an extension: ".mp3", ".flac" and ".ra" are
        // removed, while " Brightside" and "2" stay in the title.
        QTest::newRow("a dot in a title without extension") << "/m/The Killers - Mr. Brightside"
                                                            << ""
                                                            << "Mr. Brightside"
                                                            << "The Killers"
                                                            << "未知专辑";
        QTest::newRow("a number after the dot") << "/m/Band - Vol.2"
                                                << ""
                                                << "Vol.2"
                                                << "Band"
                                                << "未知专辑";
        QTest::newRow("a dot in the title and an extension") << "/m/The Killers - Mr. Brightside.mp3"
                                                             << ""
                                                             << "Mr. Brightside"
                                                             << "The Killers"
                                                             << "未知专辑";
        QTest::newRow("chinese") << "/音乐/周杰伦 - 晴天.mp3"
                                 << "晴天|周杰伦|叶惠美"
                                 << "晴天"
                                 << "周杰伦"
                                 << "叶惠美";
    }
    void songTagRules()
    {
        QFETCH(QString, path);
        QFETCH(QString, tags);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        // The outputs start as "junk", so each comparison proves that its field was written,
        // including with an empty expected value.
        QString t = "junk", a = "junk", b = "junk";
        g_applySongTagRules(path, tags, t, a, b);
        QCOMPARE(t, title);
        QCOMPARE(a, artist);
        QCOMPARE(b, album);
    }

    void songTagOfAMissingFile()
    {
        QString title, artist, album;
        g_getSongTag("/nonexistent/Someone - Something.mp3", title, artist, album);
        QCOMPARE(title, QStringLiteral("Something"));
        QCOMPARE(artist, QStringLiteral("Someone"));
        QCOMPARE(album, QStringLiteral("未知专辑"));
        // A file that cannot be opened has a duration of 0 seconds rather than an error.
        QCOMPARE(g_getSongDuration("/nonexistent/x.mp3"), 0.0f);
    }

    void songFileInfoOfRealFiles()
    {
        // The tone files are made by the ffmpeg command, so without it this test cannot run.
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("the ffmpeg command is not installed");
        QTemporaryDir dir;
        const QStringList tags{"-metadata", "title=T", "-metadata", "artist=  A  ", "-metadata", "album=B"};
        // Both files carry the same tags. Only the one whose name has a dash takes its artist from
        // the name.
        QVERIFY(makeToneMp3s({ToneMp3(dir.filePath("Singer - Title.mp3"), 2, 440, tags),
                              ToneMp3(dir.filePath("Title.mp3"), 2, 440, tags)}));
        // Device 0 is BASS's no-sound device, so no audio hardware is needed to open streams.
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));

        QList<quint32> queued;
        // Each stream a helper opens goes to this queue for freeing. The handler records the
        // handle and then frees it, so the count below shows how many streams were opened.
        g_setStreamFreeQueue([&queued](quint32 handle) {
            queued << handle;
            BASS_StreamFree(handle);
        });
        const float seconds = g_getSongDuration(dir.filePath("Title.mp3"));
        QVERIFY2(seconds > 1.9f && seconds < 2.2f, qPrintable(QString::number(seconds)));
        // Reading the duration opened exactly one stream.
        QCOMPARE(queued.size(), 1);

        QString title, artist, album;
        g_getSongTag(dir.filePath("Singer - Title.mp3"), title, artist, album);
        QCOMPARE(title, QStringLiteral("Title"));
        QCOMPARE(artist, QStringLiteral("Singer"));
        QCOMPARE(album, QStringLiteral("B"));
        g_getSongTag(dir.filePath("Title.mp3"), title, artist, album);
        QCOMPARE(title, QStringLiteral("Title"));
        QCOMPARE(artist, QStringLiteral("A"));
        QCOMPARE(album, QStringLiteral("B"));
        // Each of the two tag reads opened one more stream, making three in all. The queue is then
        // reset so later code frees streams its own way.
        QCOMPARE(queued.size(), 3);
        g_setStreamFreeQueue(nullptr);

        // The audio layer's last error names itself in the message.
        m_seam.calls.clear();
        // The failed open sets BASS's last error to code 2, which is the error g_showBassError
        // reads.
        QCOMPARE(BASS_StreamCreateFile(FALSE, "/nonexistent.mp3", 0, 0, 0), HSTREAM(0));
        // With true, the last error's sentence is added after the text, as the expected ": The
        // file could not be opened" shows.
        g_showBassError("x", true);
        QCOMPARE(m_seam.calls, QStringList({"critical:error|x: The file could not be opened"}));
        BASS_Free();
    }

    // Known error codes map to a colon and a sentence. Any other code gives a blank and its
    // number.
    void bassErrorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("2") << 2 << ": The file could not be opened";
        QTest::newRow("6") << 6 << ": The sample format is not supported by the device/drivers";
        QTest::newRow("41") << 41 << ": The file's format is not recognised/supported";
        QTest::newRow("44") << 44 << ": The file uses a codec that is not available/supported";
        QTest::newRow("other") << 8 << " 8";
    }
    void bassErrorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, sentence);
        QCOMPARE(g_bassErrorSentence(code), sentence);
    }

    void messagesGoThroughTheSeam()
    {
        // With false, only the given text is shown, titled "error". A dialog shows its own title
        // and text.
        g_showBassError("动态库版本不对，程序将退出", false);
        g_execDialog("异常delSong", "text");
        QCOMPARE(m_seam.calls,
                 QStringList({"critical:error|动态库版本不对，程序将退出", "dialog:异常delSong|text"}));
        m_seam.calls.clear();
        // With true, the text gains whatever BASS's last error gives here. Only its presence is
        // checked, because that error is not fixed at this point.
        g_showBassError("不能初始化音频设备，程序将退出", true);
        QCOMPARE(m_seam.calls.size(), 1);
        QVERIFY(m_seam.calls.first().startsWith("critical:error|不能初始化音频设备，程序将退出"));
        QVERIFY(m_seam.calls.first().size() >
                QString("critical:error|不能初始化音频设备，程序将退出").size());
    }

    // The second argument is the size of the output buffer in characters.
    void cipherWrappers()
    {
        const QString password = "p@ss 密码";
        const QString cipher = g_encryptString(password, 1000000);
        QVERIFY(!cipher.isEmpty());
        QVERIFY(cipher != password);
        QCOMPARE(g_decryptString(cipher, 2000000), password);
        // Blank texts pass unchanged; a buffer too small gives nothing rather than a cut text.
        QCOMPARE(g_encryptString("   ", 1000000), QStringLiteral("   "));
        // An eight-character buffer cannot hold this cipher text, so the result is empty. The same
        // holds for decrypting into 4.
        QCOMPARE(g_encryptString(password, 8), QString());
        QCOMPARE(g_decryptString(cipher, 4), QString());
        QCOMPARE(g_decryptString("not a cipher text", 2000000), QString());
    }

    void waitKeepsTheEventLoopGoing()
    {
        bool fired = false;
        // The timer can only fire if g_waitMs runs the event loop while it waits.
        QTimer::singleShot(20, this, [&fired]() { fired = true; });
        QElapsedTimer clock;
        clock.start();
        g_waitMs(150);
        // Five milliseconds of slack allow for timer rounding.
        QVERIFY(clock.elapsed() >= 145);
        QVERIFY(fired);
        clock.restart();
        g_waitMs(0);
        g_waitMs(-5);
        // Nothing to wait for: back at once (only a wait for a timer that never comes takes this long).
        QVERIFY(clock.elapsed() < 1000);
    }

    void osVersionNamesTheArchitecture()
    {
        const QString os = g_getOSVersion();
        QVERIFY2(os.endsWith(" x64") || os.endsWith(" x86"), qPrintable(os));
        // Something must stand before the " x64" or " x86" ending.
        QVERIFY(os.size() > 4);
    }

    // Power-off runs, in order of trial, through an installed command, then through
    // KVR_POWEROFF_COMMAND, and its result reports success.
    void powerOffSeams()
    {
        int calls = 0;
        // While a command is installed, it alone is run, once per call.
        g_setPowerOffCommand([&calls]() {
            ++calls;
            return true;
        });
        QVERIFY(g_shutdownWindows());
        QCOMPARE(calls, 1);
        g_setPowerOffCommand(nullptr);

        // The test runner may name a harmless command; it is put back afterwards.
        const QByteArray previous = qgetenv("KVR_POWEROFF_COMMAND");
        QTemporaryDir dir;
        const QString marker = dir.filePath("powered-off");
        qputenv("KVR_POWEROFF_COMMAND", QByteArray("touch ") + marker.toUtf8());
        QVERIFY(g_shutdownWindows());
        QVERIFY(QFile::exists(marker));
        // "false" exits with a failing status, which the helper reports as false.
        qputenv("KVR_POWEROFF_COMMAND", "false");
        QVERIFY(!g_shutdownWindows());
        // The variable is put back exactly, so an empty previous value removes it rather than
        // leaving it set to nothing.
        if (previous.isEmpty())
            qunsetenv("KVR_POWEROFF_COMMAND");
        else
            qputenv("KVR_POWEROFF_COMMAND", previous);
    }

private:
    // Members are built in declaration order, so the recorder exists before the seam below takes
    // its address.
    RecordingSeam m_seam;
    // The recorder is installed for the whole test object. Every message the helpers show lands in
    // m_seam.calls.
    ScopedSeam<MainWindowSeam> m_installedSeam{&m_seam};
};

// A core application without widgets is enough: timers and the event loop that g_waitMs runs need
// no windows.
QTEST_GUILESS_MAIN(TestProgramHelpers)
#include "tst_programhelpers.moc"
