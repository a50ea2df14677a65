// Every format the player plays, as the ffmpeg command makes it: the song check takes it, the
// decoder opens it and gives ffmpeg's samples, its length is ffprobe's, a seek lands where asked,
// and its titles are read, under its own name and under the cache's. Formats outside the table
// are neither songs to the check nor opened by the decoder.

#include "AudioTestSupport.h"
#include "audio/kvraudio.h"
#include "platform/SongHead.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace AudioTestSupport;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

songhead::Verdict judgeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return songhead::Verdict::NeedMore;
    return songhead::judgeFile(file);
}

QByteArray decodeAll(HSTREAM stream)
{
    QByteArray decoded;
    char buffer[8192];
    for (DWORD got; (got = BASS_ChannelGetData(stream, buffer, sizeof buffer)) != DWORD(-1);)
        decoded.append(buffer, int(got));
    return decoded;
}

const QStringList kTitles{"-metadata",     "title=Tone", "-metadata",
                          "artist=Singer", "-metadata",  "album=Album"};

} // namespace

class TestAudioFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
        // A real ID3v2.3 tag with the titles, as ffmpeg writes it before an mp3: raw streams of
        // frames carry their titles so, and the decoder must find their audio behind it.
        const QString mp3 = m_dir.filePath(QStringLiteral("tagged.mp3"));
        QVERIFY(makeFixture(mp3, QStringLiteral("sine=duration=0.2"),
                            kTitles + QStringList{"-c:a", "libmp3lame", "-id3v2_version", "3"}));
        const QByteArray bytes = readAll(mp3);
        QVERIFY(bytes.startsWith("ID3"));
        qsizetype size = 0;
        for (int i = 6; i < 10; ++i)
            size = size << 7 | (uchar(bytes.at(i)) & 0x7F);
        m_tag = bytes.left(10 + size);
    }
    void cleanupTestCase() { BASS_Free(); }

    void playsEveryFormatOfTheTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("rawFrames"); // a stream with no tag of its own: the ID3 tag goes before it
        QTest::addColumn<bool>("lossless");
        QTest::newRow("mp3") << "mp3" << QStringList{"-c:a", "libmp3lame", "-f", "mp3"} << false << false;
        QTest::newRow("mp2") << "mp2" << QStringList{"-c:a", "mp2", "-f", "mp2"} << true << false;
        QTest::newRow("aac in adts") << "aac" << QStringList{"-c:a", "aac", "-f", "adts"} << true << false;
        QTest::newRow("ac3") << "ac3" << QStringList{"-c:a", "ac3", "-f", "ac3"} << true << false;
        QTest::newRow("e-ac3") << "eac3" << QStringList{"-c:a", "eac3", "-f", "eac3"} << true << false;
        QTest::newRow("flac") << "flac" << QStringList{"-c:a", "flac", "-f", "flac"} << false << true;
        QTest::newRow("ogg vorbis") << "ogg" << QStringList{"-c:a", "libvorbis", "-f", "ogg"} << false
                                    << false;
        QTest::newRow("ogg opus") << "opus" << QStringList{"-c:a", "libopus", "-f", "ogg"} << false << false;
        QTest::newRow("ogg flac") << "oga" << QStringList{"-c:a", "flac", "-f", "ogg"} << false << true;
        QTest::newRow("m4a aac") << "m4a" << QStringList{"-c:a", "aac", "-f", "ipod"} << false << false;
        QTest::newRow("m4a alac") << "alac.m4a" << QStringList{"-c:a", "alac", "-f", "ipod"} << false << true;
        QTest::newRow("wma") << "wma" << QStringList{"-c:a", "wmav2", "-f", "asf"} << false << false;
        QTest::newRow("wav") << "wav" << QStringList{"-c:a", "pcm_s16le", "-f", "wav"} << false << true;
        QTest::newRow("aiff") << "aiff" << QStringList{"-c:a", "pcm_s16be", "-write_id3v2", "1", "-f", "aiff"}
                              << false << true;
        QTest::newRow("wavpack") << "wv" << QStringList{"-c:a", "wavpack", "-f", "wv"} << false << true;
        QTest::newRow("tta") << "tta" << QStringList{"-c:a", "tta", "-f", "tta"} << false << true;
    }
    void playsEveryFormatOfTheTable()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(bool, rawFrames);
        QFETCH(bool, lossless);
        const QString path = m_dir.filePath(QStringLiteral("tone.") + name);
        QVERIFY(makeFixture(path, QStringLiteral("sine=frequency=440:duration=2:sample_rate=44100"),
                            QStringList{"-ac", "2"} + kTitles + options));
        if (rawFrames)
            QVERIFY(writeAll(path, m_tag + readAll(path)));
        const QByteArray reference = ffmpegDecode(path);
        QVERIFY(!reference.isEmpty());
        const double seconds = ffprobeDuration(path);
        QVERIFY(seconds > 1.5);

        // The cache names every song alike, whatever it is.
        const QString cached = m_dir.filePath(QStringLiteral("%1.dat").arg(QString(name).replace('.', '-')));
        QFile::remove(cached);
        QVERIFY(QFile::copy(path, cached));
        for (const QString &file : {path, cached}) {
            QCOMPARE(judgeFile(file), songhead::Verdict::Song);
            HSTREAM stream =
                BASS_StreamCreateFile(FALSE, file.toLocal8Bit().constData(), 0, 0, BASS_STREAM_DECODE);
            QVERIFY2(stream, qPrintable(QStringLiteral("error %1").arg(BASS_ErrorGetCode())));
            QCOMPARE(QString::fromUtf8(TAGS_Read(stream, "%TITL|%ARTI|%ALBM")),
                     QStringLiteral("Tone|Singer|Album"));
            // The length as ffprobe gives it, within a frame of the longest codec's.
            QVERIFY2(qAbs(lengthSeconds(stream) - seconds) < 0.05,
                     qPrintable(QStringLiteral("%1 vs ffprobe %2").arg(lengthSeconds(stream)).arg(seconds)));
            const QByteArray decoded = decodeAll(stream);
            QCOMPARE(decoded.size(), reference.size());
            QVERIFY2(largestDifference(decoded, reference) <= 1,
                     qPrintable(
                         QStringLiteral("largest difference %1").arg(largestDifference(decoded, reference))));

            // A seek lands where asked, and the rest of the song follows from there: the same
            // samples where the codec is lossless.
            const QWORD target = 44100 * 4 + 4 * 1234; // 1 s and 1234 frames of 16-bit stereo
            QVERIFY(BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE));
            QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target);
            const QByteArray rest = decodeAll(stream);
            // Lossy codecs land within a few of their frames (their packets' timestamps round).
            if (lossless)
                QVERIFY(rest == reference.mid(qsizetype(target)));
            else
                QVERIFY2(qAbs(rest.size() - (reference.size() - qsizetype(target))) <= 44100 * 4 / 10,
                         qPrintable(QStringLiteral("%1 bytes after the seek, %2 in ffmpeg's")
                                        .arg(rest.size())
                                        .arg(reference.size() - qsizetype(target))));
            QVERIFY(BASS_StreamFree(stream));

            // As the play list measures a song, without opening its decoder.
            const HSTREAM measured = BASS_StreamCreateFile(FALSE, file.toLocal8Bit().constData(), 0, 0, 0);
            QVERIFY(measured);
            QVERIFY(qAbs(lengthSeconds(measured) - seconds) < 0.05);
            QVERIFY(BASS_StreamFree(measured));
        }
    }

    // What the decoder does not play, the check does not call a song: both refuse it alike.
    void refusesWhatIsNotInTheTable_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("plain pcm") << QStringList{"-c:a", "pcm_s16le", "-f", "s16le"};
        QTest::newRow("sun au") << QStringList{"-c:a", "pcm_s16be", "-f", "au"};
        QTest::newRow("matroska") << QStringList{"-c:a", "libvorbis", "-f", "matroska"};
        QTest::newRow("core audio") << QStringList{"-c:a", "pcm_s16le", "-f", "caf"};
    }
    void refusesWhatIsNotInTheTable()
    {
        QFETCH(QStringList, options);
        const QString path = m_dir.filePath(QStringLiteral("other.bin"));
        QVERIFY(makeFixture(path, QStringLiteral("sine=duration=1"), options));
        for (const QByteArray &before : {QByteArray(), m_tag}) {
            QVERIFY(writeAll(path + ".dat", before + readAll(path)));
            QCOMPARE(judgeFile(path + ".dat"), songhead::Verdict::Page);
            QVERIFY(!BASS_StreamCreateFile(FALSE, (path + ".dat").toLocal8Bit().constData(), 0, 0,
                                           BASS_STREAM_DECODE));
            QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
        }
    }

    // The tags and padding before a song are walked alike by the check and the decoder, by the
    // bytes they take, not by their number: what plays downloads, and the other way round.
    void tagsAndPaddingOfAnyLength_data()
    {
        QTest::addColumn<int>("tags");
        QTest::addColumn<int>("nuls");
        QTest::newRow("six tags") << 6 << 0;
        QTest::newRow("64 KiB of NULs behind the tag") << 1 << 65536;
        QTest::newRow("128 KiB of NULs behind the tag") << 1 << 131072;
        QTest::newRow("a MiB of NULs behind two tags") << 2 << (1 << 20);
    }
    void tagsAndPaddingOfAnyLength()
    {
        QFETCH(int, tags);
        QFETCH(int, nuls);
        const QString source = m_dir.filePath(QStringLiteral("plain.mp3"));
        QVERIFY(makeFixture(source, QStringLiteral("sine=frequency=440:duration=2:sample_rate=44100"),
                            {"-c:a", "libmp3lame", "-id3v2_version", "0", "-write_xing", "0"}));
        const QByteArray audio = readAll(source);
        const QString path = m_dir.filePath(QStringLiteral("padded.dat"));
        QVERIFY(writeAll(path, m_tag.repeated(tags) + QByteArray(nuls, '\0') + audio));
        QCOMPARE(judgeFile(path), songhead::Verdict::Song);
        const HSTREAM stream =
            BASS_StreamCreateFile(FALSE, path.toLocal8Bit().constData(), 0, 0, BASS_STREAM_DECODE);
        QVERIFY2(stream, qPrintable(QStringLiteral("error %1").arg(BASS_ErrorGetCode())));
        QCOMPARE(decodeAll(stream), ffmpegDecode(source));
        QVERIFY(BASS_StreamFree(stream));
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_tag;
};

QTEST_GUILESS_MAIN(TestAudioFormats)
#include "tst_audioformats.moc"
