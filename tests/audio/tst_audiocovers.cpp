// A cover inside a song's container is not read to open or list the song: an MP4 "covr" item, a
// FLAC PICTURE block (also one past the 16 MB a block's length can say, as taggers write it), a
// METADATA_BLOCK_PICTURE comment of Ogg Vorbis and Opus. Each song is opened through a source that
// counts the bytes the decoder reads, a deterministic measure of what the open costs; and the song
// still decodes to ffmpeg's samples, has ffprobe's length, seeks, and shows the tags of the same
// song without its cover.

#include "AudioTestSupport.h"
#include "audio/AudioDecoder.h"
#include "audio/FileSource.h"
#include "audio/kvraudio.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace AudioTestSupport;

class TestAudioCovers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void coverIsNotRead_data();
    void coverIsNotRead();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

namespace {

constexpr const char *kTone = "sine=frequency=440:duration=2:sample_rate=44100";
// Covers of 2 MB, an uncompressed BMP; and of 17 MB, past what a FLAC block's length can say.
constexpr int kCoverSide = 820;
constexpr int kLargeSide = 2400;
const QStringList kTags{QStringLiteral("-metadata"), QStringLiteral("title=封面"),
                        QStringLiteral("-metadata"), QStringLiteral("artist=歌手")};

// The bytes the decoder reads through it.
class CountingSource : public kvraudio::ByteSource
{
public:
    explicit CountingSource(kvraudio::ByteSource &source)
        : m_source(source)
    {
    }
    int readAt(int64_t pos, uint8_t *buffer, int size) override
    {
        const int n = m_source.readAt(pos, buffer, size);
        if (n > 0)
            read += n;
        return n;
    }
    int64_t size() const override { return m_source.size(); }

    int64_t read = 0;

private:
    kvraudio::ByteSource &m_source;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A FLAC picture structure (a PICTURE block's body, and what a METADATA_BLOCK_PICTURE comment holds
// in Base64) for a BMP of side x side pixels.
QByteArray flacPicture(const QByteArray &bmp, int side)
{
    const QByteArray mime("image/bmp");
    return be32(3) + be32(quint32(mime.size())) + mime + be32(0) + be32(quint32(side)) + be32(quint32(side)) +
           be32(24) + be32(0) + be32(quint32(bmp.size())) + bmp;
}

// `flac` with a PICTURE block after its STREAMINFO whose length is cut to 24 bits, as TagLib and
// older FFmpeg write a picture of 16 MB or more.
QByteArray withOversizedPicture(const QByteArray &flac, const QByteArray &picture)
{
    constexpr int kAfterStreamInfo = 4 + 4 + 34;
    if (!flac.startsWith("fLaC") || (flac[4] & 0x80) || picture.size() <= 0xffffff)
        return QByteArray();
    QByteArray header = be32(quint32(picture.size()) & 0xffffff);
    header[0] = 6; // PICTURE, not the last block
    return flac.left(kAfterStreamInfo) + header + picture + flac.mid(kAfterStreamInfo);
}

// An ffmetadata file that gives the song a METADATA_BLOCK_PICTURE comment.
QByteArray pictureComment(const QByteArray &picture)
{
    QByteArray value = picture.toBase64();
    value.replace('=', "\\=");
    return ";FFMETADATA1\nMETADATA_BLOCK_PICTURE=" + value + '\n';
}

QByteArray decodeFrom(HSTREAM stream)
{
    QByteArray decoded;
    char buffer[16384];
    for (DWORD got; (got = BASS_ChannelGetData(stream, buffer, sizeof buffer)) != DWORD(-1);)
        decoded.append(buffer, int(got));
    return decoded;
}

// What a decode-only stream gives from `seconds` on, or an error.
QByteArray decodeFromSeek(const QString &path, double seconds)
{
    const HSTREAM stream =
        BASS_StreamCreateFile(FALSE, path.toLocal8Bit().constData(), 0, 0, BASS_STREAM_DECODE);
    if (!stream)
        return "error " + QByteArray::number(BASS_ErrorGetCode());
    // A whole frame, mono or stereo.
    const QWORD target = QWORD(seconds / BASS_ChannelBytes2Seconds(stream, 4)) * 4;
    QByteArray decoded = BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE) &&
                                 BASS_ChannelGetPosition(stream, BASS_POS_BYTE) == target
                             ? decodeFrom(stream)
                             : QByteArray("seek refused");
    BASS_StreamFree(stream);
    return decoded;
}

QByteArray listTags(const QString &path, double *seconds)
{
    const char *tags = KVR_ReadFileInfo(path.toLocal8Bit().constData(), "%TITL|%ARTI", seconds);
    return tags ? QByteArray(tags) : QByteArray("error ") + QByteArray::number(BASS_ErrorGetCode());
}

} // namespace

void TestAudioCovers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString tone = QString::fromLatin1(kTone);
    auto withCover = [](const QStringList &codec) {
        return attachedCoverOptions(kCoverSide) + codec + kTags;
    };
    auto codec = [](const char *name) { return QStringList{QStringLiteral("-c:a"), QLatin1String(name)}; };
    const QStringList bmp{QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"),
                          QStringLiteral("bmp")};
    QVERIFY(makeFixtures({{fixture(QStringLiteral("cover.m4a")), tone, withCover(codec("aac"))},
                          {fixture(QStringLiteral("cover.flac")), tone, withCover(codec("flac"))},
                          {fixture(QStringLiteral("plain.ogg")), tone, codec("libvorbis") + kTags},
                          {fixture(QStringLiteral("plain.opus")), tone, codec("libopus") + kTags},
                          {fixture(QStringLiteral("cover.bmp")),
                           QStringLiteral("color=c=0x336699:s=%1x%1:d=0.04").arg(kCoverSide), bmp},
                          {fixture(QStringLiteral("large.bmp")),
                           QStringLiteral("color=c=0x336699:s=%1x%1:d=0.04").arg(kLargeSide), bmp}}));
    // Each song beside the same packets without the cover.
    for (const char *container : {"m4a", "flac"}) {
        QVERIFY(ffmpeg(
            {QStringLiteral("-i"), fixture(QStringLiteral("cover.%1").arg(QLatin1String(container))),
             QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"), QStringLiteral("copy"),
             fixture(QStringLiteral("plain.%1").arg(QLatin1String(container)))}));
    }
    const QByteArray oversized =
        withOversizedPicture(readFile(fixture(QStringLiteral("plain.flac"))),
                             flacPicture(readFile(fixture(QStringLiteral("large.bmp"))), kLargeSide));
    QVERIFY(writeFile(fixture(QStringLiteral("large.flac")), oversized));
    const QString comment = fixture(QStringLiteral("picture.txt"));
    QVERIFY(writeFile(
        comment, pictureComment(flacPicture(readFile(fixture(QStringLiteral("cover.bmp"))), kCoverSide))));
    for (const char *container : {"ogg", "opus"}) {
        QVERIFY(
            ffmpeg({QStringLiteral("-i"), fixture(QStringLiteral("plain.%1").arg(QLatin1String(container))),
                    QStringLiteral("-f"), QStringLiteral("ffmetadata"), QStringLiteral("-i"), comment,
                    QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
                    QStringLiteral("-map_metadata"), QStringLiteral("1"),
                    fixture(QStringLiteral("cover.%1").arg(QLatin1String(container)))}));
    }
    QVERIFY(BASS_Init(0, 44100, 0, nullptr, nullptr));
}

void TestAudioCovers::cleanupTestCase()
{
    BASS_Free();
}

void TestAudioCovers::coverIsNotRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("plain"); // the same song without its cover
    // TagLib cannot read back the block whose length it cut: the titles of such a file are unknown.
    QTest::addColumn<bool>("titlesRead");
    QTest::newRow("m4a, covr") << QStringLiteral("cover.m4a") << QStringLiteral("plain.m4a") << true;
    QTest::newRow("flac, PICTURE") << QStringLiteral("cover.flac") << QStringLiteral("plain.flac") << true;
    QTest::newRow("flac, PICTURE past 16 MB")
        << QStringLiteral("large.flac") << QStringLiteral("plain.flac") << false;
    QTest::newRow("ogg vorbis, picture comment")
        << QStringLiteral("cover.ogg") << QStringLiteral("plain.ogg") << true;
    QTest::newRow("opus, picture comment")
        << QStringLiteral("cover.opus") << QStringLiteral("plain.opus") << true;
}

void TestAudioCovers::coverIsNotRead()
{
    QFETCH(QString, name);
    QFETCH(QString, plain);
    QFETCH(bool, titlesRead);
    const QString path = fixture(name);
    const QByteArray file = path.toLocal8Bit();
    const qint64 coverBytes = QFileInfo(path).size() - QFileInfo(fixture(plain)).size();
    QVERIFY2(coverBytes > 1000000, qPrintable(QString::number(coverBytes)));

    // The open of a play and a song list's length each read far less than the cover: what FFmpeg
    // needs of the container's header and the first packets.
    const auto source = kvraudio::FileSource::open(file.toStdString());
    QVERIFY(source);
    for (bool play : {true, false}) {
        CountingSource counting(*source);
        kvraudio::AudioDecoder decoder(counting);
        double seconds = 0;
        QCOMPARE(play ? decoder.open(file.toStdString(), false)
                      : decoder.probeLength(file.toStdString(), &seconds),
                 BASS_OK);
        QVERIFY2(counting.read < coverBytes / 4,
                 qPrintable(QStringLiteral("%1 read %2 bytes of a song with a cover of %3")
                                .arg(play ? QLatin1String("open") : QLatin1String("length"))
                                .arg(counting.read)
                                .arg(coverBytes)));
    }

    // The sound is all there, at its length, as ffmpeg decodes it.
    const QByteArray reference = ffmpegDecode(path);
    QVERIFY(!reference.isEmpty());
    const double expected = ffprobeDuration(path);
    HSTREAM stream = BASS_StreamCreateFile(FALSE, file.constData(), 0, 0, BASS_STREAM_DECODE);
    QVERIFY2(stream, qPrintable(QString::number(BASS_ErrorGetCode())));
    QVERIFY2(qAbs(lengthSeconds(stream) - expected) < 0.001,
             qPrintable(QStringLiteral("%1 s vs ffprobe %2 s").arg(lengthSeconds(stream)).arg(expected)));
    const QByteArray decoded = decodeFrom(stream);
    QCOMPARE(decoded.size(), reference.size());
    QVERIFY2(largestDifference(decoded, reference) <= 1,
             qPrintable(QString::number(largestDifference(decoded, reference))));
    QVERIFY(BASS_StreamFree(stream));

    // Seeks, before and after the middle, give what they give for the same song without its cover.
    for (double at : {1.3, 0.4}) {
        const QByteArray rest = decodeFromSeek(path, at);
        QVERIFY2(rest.size() > 1000, rest.constData());
        QVERIFY(rest == decodeFromSeek(fixture(plain), at));
    }

    // The list shows the length and the tags of the song without its cover.
    double listed = 0;
    double plainListed = 0;
    const QByteArray titles = listTags(path, &listed);
    QVERIFY(!listTags(fixture(plain), &plainListed).isEmpty());
    QCOMPARE(titles, titlesRead ? listTags(fixture(plain), &plainListed) : QByteArray());
    QVERIFY2(qAbs(listed - expected) < 0.001, qPrintable(QString::number(listed)));
}

QTEST_GUILESS_MAIN(TestAudioCovers)
#include "tst_audiocovers.moc"
