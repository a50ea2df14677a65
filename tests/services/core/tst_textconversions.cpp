// File-name Base64, safe file names, the MAC address, pinyin initials and song ids.
#include "platform/MacAddress.h"
#include "services/core/FileNameBase64.h"
#include "services/core/Pinyin.h"
#include "services/core/SafeFileName.h"
#include "services/core/SongId.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// A table-driven Qt test: each *_data slot adds named rows and its partner slot reads them with
// QFETCH, so a failing check reports the row's name.
class TestTextConversions : public QObject
{
    Q_OBJECT

private slots:
    // Ids are compared by the song they name, whatever form a list kept them in; a text that names
    // no song is only ever itself.
    void songIdsCompared_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("key"); // of the first
        QTest::newRow("one form") << "7"
                                  << "7" << true << "7";
        QTest::newRow("leading zeros") << "007"
                                       << "7" << true << "7";
        QTest::newRow("a part of another") << "12"
                                           << "312" << false << "12";
        // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value, so the leading zero on the
        // second form must still give the same song.
        QTest::newRow("the largest id") << "4294967295"
                                        << "04294967295" << true << "4294967295";
        // One past 2^32 - 1 names no song, so the key stays the raw text and the pair compares as
        // text, which differs.
        QTest::newRow("past 32 bits names no song") << "4294967296"
                                                    << "0" << false << "4294967296";
        QTest::newRow("blanks name no song") << " 7"
                                             << "7" << false << " 7";
        QTest::newRow("a sign names no song") << "+7"
                                              << "7" << false << "+7";
        // Two empty texts are equal as text, so they count as the same even though neither names a
        // song.
        QTest::newRow("no id, twice") << ""
                                      << "" << true << "";
        QTest::newRow("no id and a song") << ""
                                          << "7" << false << "";
        // Zero names no song, so "0" and "00" fall back to text and differ, while "007" and "7"
        // above match by value.
        QTest::newRow("zero names no song") << "0"
                                            << "00" << false << "0";
    }
    void songIdsCompared()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QFETCH(QString, key);
        // Both argument orders are checked, so the comparison has to be symmetric for every row.
        QCOMPARE(g_sameSongId(first, second), same);
        QCOMPARE(g_sameSongId(second, first), same);
        QCOMPARE(g_songIdKey(first), key);
        // Keys must match exactly when g_sameSongId says the ids are the same, so keys can be used
        // where the pairwise comparison would be.
        QCOMPARE(g_songIdKey(first) == g_songIdKey(second), same);
    }

    void fileNameBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // Padding "=" is kept, since only "/" is swapped.
        QTest::newRow("ascii") << "Singer - Song"
                               << "U2luZ2VyIC0gU29uZw==";
        // Standard Base64 of these bytes holds "/", which becomes "_".
        QTest::newRow("slash replaced") << QString::fromLatin1("\x3f\x3f\x3f") << "Pz8_";
        QTest::newRow("chinese") << "周杰伦 - 晴天"
                                 << "5ZGo5p2w5LymIC0g5pm05aSp";
        // An empty name encodes to an empty string and decodes back to one.
        QTest::newRow("empty") << ""
                               << "";
    }
    void fileNameBase64()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(encodeFileNameBase64(text), encoded);
        // A "/" would split the result into a folder and a name, so no encoding may hold one.
        QVERIFY(!encodeFileNameBase64(text).contains('/'));
        QCOMPARE(decodeFileNameBase64(encoded), text);
    }

    void fileNameBase64RoundTripsAnyName()
    {
        // Every byte value pattern: the "_" form must always decode back.
        for (int i = 0; i < 200; ++i) {
            QString text;
            for (int j = 0; j <= i % 17; ++j)
                text += QChar(0x20 + (i * 31 + j * 57) % 0x4e00);
            QCOMPARE(decodeFileNameBase64(encodeFileNameBase64(text)), text);
        }
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << "Singer - Song"
                               << ".mp3"
                               << "Singer - Song.mp3";
        QTest::newRow("slash") << "AC/DC - Back in Black"
                               << ".mp3"
                               << "AC_DC - Back in Black.mp3";
        // Only the leading run of dots turns into underscores; the inner ".." follows a "_" and
        // stays, as every "/" becomes "_".
        QTest::newRow("traversal") << "../../etc/passwd"
                                   << ".lrc"
                                   << "___.._etc_passwd.lrc";
        // Leading dots become underscores even with no extension, so the name cannot start with a
        // dot.
        QTest::newRow("leading dots") << "..hidden"
                                      << ""
                                      << "__hidden";
        QTest::newRow("dot dot") << ".."
                                 << ""
                                 << "__";
        // Tab, newline, NUL and DEL each become one "_".
        QTest::newRow("control characters") << QString("a\tb\nc") + QChar(0) + "d" + QChar(0x7f) << ".dat"
                                            << "a_b_c_d_.dat";
        // An empty name gets "_", so the result is never just the extension.
        QTest::newRow("empty") << ""
                               << ".mp3"
                               << "_.mp3";
        // A backslash, inner dots and a trailing dot all stay, and the extension is added as
        // given, which yields "..mp3".
        QTest::newRow("inner dots and backslash stay") << "Mr. X\\Y - Song."
                                                       << ".mp3"
                                                       << "Mr. X\\Y - Song..mp3";
        QTest::newRow("chinese") << "周杰伦 - 晴天"
                                 << ".mp3"
                                 << "周杰伦 - 晴天.mp3";
    }
    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, result);
        // The extension is passed apart from the name, so its dot is never treated as a leading
        // dot.
        QCOMPARE(g_safeFileName(name, extension), result);
    }

    void longNamesAreShortenedDeterministically()
    {
        const QString longName = QString("周杰伦 - ").repeated(40); // 440 bytes of UTF-8
        const QString a = g_safeFileName(longName + "A", ".mp3");
        const QString b = g_safeFileName(longName + "B", ".mp3");
        QVERIFY(a.toUtf8().size() <= kMaxFileNameBytes);
        QVERIFY(a.endsWith(".mp3"));
        // A shortened name ends with "~" and eight lowercase hex digits before the extension, the
        // same for the same input and different for names that differ only past the cut.
        QVERIFY(QRegularExpression("~[0-9a-f]{8}\\.mp3$").match(a).hasMatch());
        QCOMPARE(g_safeFileName(longName + "A", ".mp3"), a);
        QVERIFY(a != b);
        // A name just at the limit is kept whole.
        const QString fits = QString(251, 'x');
        QCOMPARE(g_safeFileName(fits, ".mp3"), fits + ".mp3");
        QVERIFY(g_safeFileName(fits + "x", ".mp3") != fits + "x.mp3");
        // Surrogate pairs are never split.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(80);
        const QString shortened = g_safeFileName(emoji, ".dat");
        QVERIFY(shortened.toUtf8().size() <= kMaxFileNameBytes);
        // A split pair would not come back unchanged from the UTF-8 round trip, so equality shows
        // the cut fell on a character boundary.
        QCOMPARE(QString::fromUtf8(shortened.toUtf8()), shortened);
        // And the result really is a usable file name.
        QTemporaryDir dir;
        // Creating the file in a fresh temporary folder shows that the file system accepts the
        // shortened name.
        QFile file(dir.filePath(a));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    }

    void macAddress()
    {
        const QString mac = getMacAddress();
        bool anyReal = false;
        const auto interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &interface : interfaces) {
            // Counted as real only when not loopback, 17 characters long (six hex pairs and five
            // colons) and not all zeros.
            if (!interface.flags().testFlag(QNetworkInterface::IsLoopBack) &&
                interface.hardwareAddress().size() == 17 &&
                interface.hardwareAddress() != "00:00:00:00:00:00")
                anyReal = true;
        }
        if (!anyReal) {
            // With no such interface the function must return an empty string before the test
            // skips.
            QCOMPARE(mac, QString());
            QSKIP("this machine has no interface with a hardware address");
        }
        // The result uses dashes and upper-case hex, whatever separator Qt's hardware address
        // shows.
        QVERIFY2(QRegularExpression("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$").match(mac).hasMatch(), qPrintable(mac));
        QVERIFY(mac != "00-00-00-00-00-00");
    }

    void pinyinOfCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("syllable");
        // A code is zone times 100 plus position: 1601 is zone 16, position 1, the first cell of
        // level one.
        QTest::newRow("1601 first") << 1601 << QByteArray("A");
        QTest::newRow("1603 AI") << 1603 << QByteArray("AI");
        QTest::newRow("1637 BA") << 1637 << QByteArray("BA");
        QTest::newRow("1655 BAI") << 1655 << QByteArray("BAI");
        QTest::newRow("5576 ZUI") << 5576 << QByteArray("ZUI");
        QTest::newRow("5589 ZUO, last of level one") << 5589 << QByteArray("ZUO");
        // The vowel comes as two non-ASCII bytes after the initial, so a syllable is not always
        // pure ASCII.
        QTest::newRow("3432 LÜ") << 3432 << QByteArray("L\xA8\xB9");
        QTest::newRow("3714 NÜ") << 3714 << QByteArray("N\xA8\xB9");
        QTest::newRow("5634 second level") << 5634 << QByteArray("MI");
        QTest::newRow("5635 second level") << 5635 << QByteArray("BEI");
        // Zones below 16 and position 0 hold no characters and give "?".
        QTest::newRow("1600 symbols") << 1600 << QByteArray("?");
        QTest::newRow("101 symbols") << 101 << QByteArray("?");
        // 5590 lies past the last filled cell of zone 55, between the two levels.
        QTest::newRow("5590 empty cell") << 5590 << QByteArray("?");
        // Position 95 is beyond the 94 positions a zone has.
        QTest::newRow("8795 past the end") << 8795 << QByteArray("?");
        QTest::newRow("negative") << -3 << QByteArray("?");
    }
    void pinyinOfCodes()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, syllable);
        QCOMPARE(QByteArray::fromStdString(pinyinOfGbCode(code)), syllable);
    }

    void bothLevelsAreCovered()
    {
        // Every code of both levels that holds a character has a syllable.
        int mapped = 0;
        // Zones 16 to 87, with 94 positions each, span both levels; every other code is left out
        // of the count.
        for (int zone = 16; zone <= 87; ++zone) {
            for (int position = 1; position <= 94; ++position) {
                if (pinyinOfGbCode(zone * 100 + position) != "?")
                    ++mapped;
            }
        }
        // GB2312 places 3755 characters in level one and 3008 in level two, so every filled cell
        // must map and every empty one must give "?".
        QCOMPARE(mapped, 3755 + 3008);
    }

    void gbTextToPinyin_data()
    {
        QTest::addColumn<QByteArray>("gb");
        QTest::addColumn<QByteArray>("pinyin");
        QTest::newRow("ascii") << QByteArray("Hello 123") << QByteArray("Hello 123");
        QTest::newRow("level one") << QByteArray("\xC7\xE7\xCC\xEC") << QByteArray("QINGTIAN");
        QTest::newRow("mixed") << QByteArray("a\xC7\xE7!") << QByteArray("aQING!");
        // A lead byte outside GB2312 is dropped on its own, so its trail byte is then read as an
        // ASCII character.
        QTest::newRow("gbk extension: lead skipped, trail kept")
            << QByteArray("\x81\x40x") << QByteArray("@x");
        // A high byte with nothing after it is dropped instead of being read past the end.
        QTest::newRow("lone high byte at the end") << QByteArray("a\xC7") << QByteArray("a");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void gbTextToPinyin()
    {
        QFETCH(QByteArray, gb);
        QFETCH(QByteArray, pinyin);
        // This converter works on GB bytes, not on a QString.
        QCOMPARE(QByteArray::fromStdString(toPinyin(gb.toStdString())), pinyin);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("initials");
        // Each character gives the first letter of its syllable.
        QTest::newRow("张三") << "张三" << QByteArray("ZS");
        QTest::newRow("刘德华") << "刘德华" << QByteArray("LDH");
        QTest::newRow("周杰伦") << "周杰伦" << QByteArray("ZJL");
        QTest::newRow("王菲") << "王菲" << QByteArray("WF");
        QTest::newRow("李宇春") << "李宇春" << QByteArray("LYC");
        QTest::newRow("吕 and 女") << "吕女" << QByteArray("LN");
        QTest::newRow("second level") << "芈孛" << QByteArray("MB");
        QTest::newRow("latin kept") << "Beyond" << QByteArray("Beyond");
        QTest::newRow("a and two characters") << "a晴天" << QByteArray("aQT");
        // Blanks alone give an empty result, while a blank between characters is kept.
        QTest::newRow("blanks only") << "   " << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("inner blank kept") << "晴 天" << QByteArray("Q T");
        QTest::newRow("full-width symbol") << "！" << QByteArray("?");
        // Characters outside GB2312: their bytes must not read as ASCII initials.
        QTest::newRow("gbk extension with a letter as trail") << "a丄b" << QByteArray("a?b");
        QTest::newRow("four-byte sequence") << "ß晴" << QByteArray("?Q");
        // A character outside the basic plane is one "?", not one per UTF-16 half.
        QTest::newRow("outside the basic plane") << "𠀀天" << QByteArray("?T");
    }
    void initials()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, initials);
        QCOMPARE(QByteArray::fromStdString(g_toPinyin(text)), initials);
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication and runs every private slot in order, so no display
// is needed.
QTEST_GUILESS_MAIN(TestTextConversions)
#include "tst_textconversions.moc"
