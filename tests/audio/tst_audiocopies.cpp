// A song is its bytes: every copy of it opens the same whatever its name (the cache's ".dat", a
// download's ".mp3") and whatever the size of its tags. Real songs made with the ffmpeg command,
// with covers from half a megabyte (inside FFmpeg's first probe) to 40 MB (far past it), each
// opened under its own name and under the cache's, against ffprobe's length and ffmpeg's decode.

#include "AudioTestSupport.h"
#include "audio/kvraudio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace AudioTestSupport;

class TestAudioCopies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCopyOpensAlike_data();
    void everyCopyOpensAlike();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    // The song with a cover of `side` x `side` pixels: an uncompressed BMP, 3 bytes a pixel, so the
    // tag's size is chosen to the byte. `options` name the container.
    Fixture coverSong(const QString &name, int side, const QStringList &options) const
    {
        return {fixture(name), QString::fromLatin1(kTone),
                QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("color=c=0x336699:s=%1x%1:d=0.04").arg(side),
                            QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                            QStringLiteral("1"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                            QStringLiteral("-c:v"), QStringLiteral("bmp"), QStringLiteral("-disposition:v"),
                            QStringLiteral("attached_pic")} +
                    options};
    }

    static constexpr const char *kTone = "sine=frequency=440:duration=2:sample_rate=44100";
    QTemporaryDir m_dir;
};

namespace {

// Cover sides and the sizes they give: 0.5 MB fits in FFmpeg's first probe of 1 MiB, the others
// fill it.
struct Cover
{
    const char *label;
    int side;
};
constexpr Cover kCovers[] = {{"0.5 MB", 410}, {"1 MB", 600}, {"12 MB", 2000}, {"40 MB", 3652}};

QStringList mp3Options(int id3Version)
{
    return {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),     QStringLiteral("-b:a"),
            QStringLiteral("128k"), QStringLiteral("-id3v2_version"), QString::number(id3Version)};
}

QString mp3Name(int id3Version, int side)
{
    return QStringLiteral("v2.%1-%2.mp3").arg(id3Version).arg(side);
}

// PCM of a decode-only stream, to its end; empty when the file does not open.
QByteArray decodeAll(const QString &path)
{
    const HSTREAM stream =
        BASS_StreamCreateFile(FALSE, path.toLocal8Bit().constData(), 0, 0, BASS_STREAM_DECODE);
    if (!stream)
        return QByteArray();
    QByteArray decoded;
    char buffer[16384];
    for (DWORD got; (got = BASS_ChannelGetData(stream, buffer, sizeof buffer)) != DWORD(-1);)
        decoded.append(buffer, int(got));
    BASS_StreamFree(stream);
    return decoded;
}

} // namespace

void TestAudioCopies::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(fixture(QStringLiteral("cache"))));
    const QString tone = QString::fromLatin1(kTone);
    QList<Fixture> fixtures{
        {fixture(QStringLiteral("tone.mp3")), tone, mp3Options(3)},
        {fixture(QStringLiteral("untagged.mp3")),
         tone,
         {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-write_id3v2"),
          QStringLiteral("0"), QStringLiteral("-write_xing"), QStringLiteral("0")}},
        {fixture(QStringLiteral("tone.wma")), tone, {QStringLiteral("-c:a"), QStringLiteral("wmav2")}},
        {fixture(QStringLiteral("tone.ogg")), tone, {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}},
        {fixture(QStringLiteral("tone.wav")), tone, {}},
        // Formats a service song may come in, with a cover that fills the first probe.
        coverSong(QStringLiteral("cover.flac"), 600, {QStringLiteral("-c:a"), QStringLiteral("flac")}),
        coverSong(QStringLiteral("cover.m4a"), 600, {QStringLiteral("-c:a"), QStringLiteral("aac")})};
    for (int version : {3, 4}) {
        for (const Cover &cover : kCovers)
            fixtures << coverSong(mp3Name(version, cover.side), cover.side, mp3Options(version));
    }
    QVERIFY(makeFixtures(fixtures));
    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
}

void TestAudioCopies::cleanupTestCase()
{
    BASS_Free();
}

void TestAudioCopies::everyCopyOpensAlike_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plays");
    for (int version : {3, 4}) {
        for (const Cover &cover : kCovers) {
            QTest::addRow("mp3 ID3v2.%d, cover %s", version, cover.label)
                << mp3Name(version, cover.side) << true;
        }
    }
    QTest::newRow("mp3, small tag") << QStringLiteral("tone.mp3") << true;
    QTest::newRow("mp3, no tag, no Xing frame") << QStringLiteral("untagged.mp3") << true;
    QTest::newRow("wma") << QStringLiteral("tone.wma") << true;
    QTest::newRow("ogg") << QStringLiteral("tone.ogg") << true;
    QTest::newRow("wav") << QStringLiteral("tone.wav") << true;
    QTest::newRow("flac, cover 1 MB") << QStringLiteral("cover.flac") << true;
    QTest::newRow("m4a, cover 1 MB") << QStringLiteral("cover.m4a") << true;
}

void TestAudioCopies::everyCopyOpensAlike()
{
    QFETCH(QString, name);
    QFETCH(bool, plays);
    const QString own = fixture(name);
    // The cache names a song by the Base64 of its display name.
    const QString cached = fixture(QStringLiteral("cache/") + QString::fromLatin1(name.toUtf8().toBase64()) +
                                   QStringLiteral(".dat"));
    QFile::remove(cached);
    QVERIFY(QFile::copy(own, cached));

    if (!plays) {
        QCOMPARE(BASS_StreamCreateFile(FALSE, own.toLocal8Bit().constData(), 0, 0, 0), HSTREAM(0));
        const int refused = BASS_ErrorGetCode();
        QCOMPARE(BASS_StreamCreateFile(FALSE, cached.toLocal8Bit().constData(), 0, 0, 0), HSTREAM(0));
        QCOMPARE(BASS_ErrorGetCode(), refused);
        double seconds = -1;
        QVERIFY(!KVR_ReadFileInfo(cached.toLocal8Bit().constData(), "%TITL", &seconds));
        QCOMPARE(BASS_ErrorGetCode(), refused);
        return;
    }

    const double expected = ffprobeDuration(own);
    QVERIFY(expected > 0);
    const QByteArray reference = ffmpegDecode(own);
    QVERIFY(!reference.isEmpty());
    for (const QString &path : {own, cached}) {
        const QByteArray file = path.toLocal8Bit();
        // A playing stream, as the player opens it, and the length it reports.
        const HSTREAM stream = BASS_StreamCreateFile(FALSE, file.constData(), 0, 0, 0);
        QVERIFY2(stream, qPrintable(QStringLiteral("%1: error %2").arg(path).arg(BASS_ErrorGetCode())));
        const double seconds = lengthSeconds(stream);
        QVERIFY(BASS_StreamFree(stream));
        QVERIFY2(qAbs(seconds - expected) < 0.001,
                 qPrintable(QStringLiteral("%1 s vs ffprobe %2 s").arg(seconds).arg(expected)));
        // A song list's read of the same file.
        double listed = 0;
        QVERIFY2(KVR_ReadFileInfo(file.constData(), "%TITL", &listed),
                 qPrintable(QString::number(BASS_ErrorGetCode())));
        QVERIFY2(qAbs(listed - seconds) < 0.001,
                 qPrintable(QStringLiteral("%1 vs %2").arg(listed).arg(seconds)));
        // Every sample, as ffmpeg decodes the song.
        const QByteArray decoded = decodeAll(path);
        QCOMPARE(decoded.size(), reference.size());
        QVERIFY2(largestDifference(decoded, reference) <= 1,
                 qPrintable(QString::number(largestDifference(decoded, reference))));
    }
}

QTEST_GUILESS_MAIN(TestAudioCopies)
#include "tst_audiocopies.moc"
