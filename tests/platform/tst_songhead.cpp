// The check of a download's first bytes: pages that hosts send in a song's place are refused and
// songs kept, and the verdict never depends on how the body is cut into pieces.
#include "FixtureCache.h"
#include "HangBound.h"

#include "platform/SongHead.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using songhead::Verdict;

Q_DECLARE_METATYPE(songhead::Verdict)

namespace {

const char *name(Verdict verdict)
{
    switch (verdict) {
    case Verdict::NeedMore:
        return "need more";
    case Verdict::Page:
        return "page";
    case Verdict::Song:
        return "song";
    }
    return "?";
}

QByteArray bom()
{
    return QByteArray("\xEF\xBB\xBF");
}

// An ID3v2.3 tag whose body is `size` zero bytes (the size written seven bits to a byte).
QByteArray tag(int size)
{
    QByteArray header("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        header += char((size >> shift) & 0x7f);
    return header + QByteArray(size, '\0');
}

// `count` frames of MPEG-1 layer III at 128 kbit/s and 44.1 kHz, 417 bytes each, one after another
// as a decoder reads them (their audio NULs).
QByteArray frames(int count)
{
    return (QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, '\0')).repeated(count);
}

// Bytes that are neither text nor the start of any audio, as stray bytes left before a frame.
QByteArray junk(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(0x80 + (i * 37) % 0x70);
    return bytes;
}

// ASCII text as UTF-16 or UTF-32 code units, in either byte order.
QByteArray wide(const QByteArray &text, int width, bool bigEndian)
{
    QByteArray bytes;
    for (const char c : text) {
        QByteArray unit(width, '\0');
        unit[bigEndian ? width - 1 : 0] = c;
        bytes += unit;
    }
    return bytes;
}

// As the download reads: the pieces fed as they come, each time asking for the verdict, until
// one comes; no piece may give another verdict than the whole body gets.
Verdict judgeInPieces(const QByteArray &body, QList<qsizetype> pieceEnds)
{
    songhead::Head head;
    qsizetype at = 0;
    pieceEnds << body.size();
    for (qsizetype end : pieceEnds) {
        end = std::min(end, body.size());
        head.feed(QByteArrayView(body).sliced(at, end - at));
        at = end;
        const Verdict verdict = head.verdict(at == body.size());
        if (verdict != Verdict::NeedMore)
            return verdict;
    }
    return head.verdict(true);
}

// The verdict on a piece that starts inside a song, such as a resumed download's.
Verdict judgeInside(const QByteArray &piece)
{
    songhead::Head head(songhead::From::InsideBody);
    head.feed(piece);
    return head.verdict(true);
}

// How many of the body's first bytes a reader that steps over the tags has read or passed when
// the check needs no more (the whole body when it never stops asking).
qsizetype bytesNeeded(const QByteArray &body)
{
    songhead::Head head;
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype skipped = qsizetype(std::min<qint64>(head.skippable(), body.size() - at));
        head.skip(skipped);
        at += skipped;
        const qsizetype wanted = std::min(head.wanted(), body.size() - at);
        if (wanted == 0)
            break;
        head.feed(QByteArrayView(body).sliced(at, wanted));
        at += wanted;
    }
    return at;
}

// A device that counts the bytes read from it.
template <typename Device> class Counting : public Device
{
public:
    using Device::Device;
    qint64 bytesRead = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = Device::readData(data, maxSize);
        bytesRead += std::max<qint64>(got, 0);
        return got;
    }
};
using CountingBuffer = Counting<QBuffer>;

bool runFfmpeg(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-y", "-hide_banner", "-loglevel", "error", "-nostdin"} + args);
    if (!ffmpeg.waitForFinished(kHangMs) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg" << args.join(' ') << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

// A song as ffmpeg makes it, kept in the build tree's fixture cache: a second of tone, and, when
// `coverSide` is not 0, a JPEG of noise that many pixels square as its cover, in an ID3v2.3 tag.
bool makeSong(const QString &path, int coverSide)
{
    const QString cover = path + QStringLiteral(".jpg");
    const QStringList coverArgs{
        "-f",        "lavfi",
        "-i",        QStringLiteral("color=c=gray:s=%1x%1,noise=alls=100:allf=u:all_seed=7").arg(coverSide),
        "-frames:v", "1",
        "-q:v",      "1",
        "-pix_fmt",  "yuvj444p",
        cover};
    QStringList songArgs{"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
    if (coverSide > 0)
        songArgs << "-i" << cover << "-map"
                 << "0"
                 << "-map"
                 << "1"
                 << "-c:v"
                 << "copy"
                 << "-disposition:v"
                 << "attached_pic";
    songArgs << "-c:a"
             << "libmp3lame"
             << "-b:a"
             << "128k"
             << "-metadata"
             << "title=Tone"
             << "-id3v2_version"
             << "3" << path;
    // Named by the arguments without the folder, which is new on every run.
    QStringList key = coverArgs + songArgs;
    key.replaceInStrings(QFileInfo(path).path(), QString());
    const QString entry = fixturecache::entryFor(QStringLiteral(KVR_BINARY_DIR "/test-fixtures"),
                                                 QStringLiteral("ffmpeg"), key, QStringLiteral("mp3"));
    if (fixturecache::take(entry, path))
        return true;
    if ((coverSide > 0 && !runFfmpeg(coverArgs)) || !runFfmpeg(songArgs))
        return false;
    QFile::remove(cover);
    fixturecache::keep(path, entry);
    return true;
}

// Half a second of tone encoded with `codec` (ffmpeg's codec and container arguments), kept in the
// fixture cache like makeSong's.
bool makeTone(const QString &path, const QStringList &codec)
{
    const QStringList args =
        QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"} + codec + QStringList{path};
    QStringList key = args;
    key.replaceInStrings(QFileInfo(path).path(), QString());
    const QString entry = fixturecache::entryFor(QStringLiteral(KVR_BINARY_DIR "/test-fixtures"),
                                                 QStringLiteral("ffmpeg"), key, QStringLiteral("bin"));
    if (fixturecache::take(entry, path))
        return true;
    if (!runFfmpeg(args))
        return false;
    fixturecache::keep(path, entry);
    return true;
}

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

// The size of the ID3v2 tag opening `song`, its header included.
qint64 tagBytes(const QByteArray &song)
{
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (uchar(song.at(i)) & 0x7f);
    return 10 + size;
}

// The bytes of padding (NULs, white space, marks) after the tag that opens the body, if any.
qsizetype leadBytes(const QByteArray &body)
{
    const QByteArrayView lead("\0\t\n\f\r \xEF\xBB\xBF\xFE\xFF", 11);
    qsizetype at = tagBytes(body);
    while (at < body.size() && lead.contains(body.at(at)))
        ++at;
    return at - tagBytes(body);
}

// `song` with `padding` more NULs at the end of its tag, as tag writers leave room to edit.
QByteArray padTag(const QByteArray &song, qint64 padding)
{
    const qint64 size = tagBytes(song) - 10 + padding;
    QByteArray header = song.left(6);
    for (int shift = 21; shift >= 0; shift -= 7)
        header += char((size >> shift) & 0x7f);
    return header + song.mid(10, tagBytes(song) - 10) + QByteArray(padding, '\0') + song.mid(tagBytes(song));
}

} // namespace

class TestSongHead : public QObject
{
    Q_OBJECT

private slots:
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Verdict>("verdict");
        const QByteArray page = "<body><p>not found</p></body></html>";

        QTest::newRow("mark, html") << bom() + "<html>" + page << Verdict::Page;
        QTest::newRow("mark, doctype") << bom() + "<!DOCTYPE html>\n<html>" + page << Verdict::Page;
        QTest::newRow("mark, white space, upper case")
            << bom() + "\r\n \t<HTML lang=\"zh\">" + page << Verdict::Page;
        QTest::newRow("600 spaces, html") << QByteArray(600, ' ') + "<html>" + page << Verdict::Page;
        QTest::newRow("white space just short of the bound, a marker")
            << bom() + QByteArray(songhead::kMaxLeadingSpace - 1, '\t') + "<p>" << Verdict::Page;
        QTest::newRow("white space past the bound, a marker")
            << QByteArray(3 * songhead::kMaxLeadingSpace, '\n') + "<html>" + page << Verdict::Page;
        QTest::newRow("white space past the bound, then binary")
            << QByteArray(songhead::kMaxLeadingSpace, ' ') + "\xFF\xFB\x90\x64" << Verdict::Page;
        QTest::newRow("nothing but white space") << QByteArray(100, ' ') << Verdict::Page;
        QTest::newRow("a mark alone") << bom() << Verdict::Page;
        QTest::newRow("xml") << QByteArray("<?xml version=\"1.0\"?><error/>") << Verdict::Page;
        QTest::newRow("a comment") << QByteArray("<!-- 404 -->") << Verdict::Page;
        QTest::newRow("a marker ending the body") << bom() + "  <br/" << Verdict::Page;

        const QByteArray frame("\xFF\xFB\x90\x64\x00\x00\x00\x00", 8);
        QTest::newRow("mp3 with a tag")
            << QByteArray("ID3\x04\x00\x00\x00\x00\x0F\x76TIT2", 14) + QByteArray(2034, '\0') + frames(3)
            << Verdict::Song;
        QTest::newRow("mp3 with a tag and its footer")
            << QByteArray("ID3\x04\x00\x10\x00\x00\x00\x40", 10) + QByteArray(64, '\0') +
                   QByteArray("3DI\x04\x00\x10\x00\x00\x00\x40", 10) + frames(3)
            << Verdict::Song;
        QTest::newRow("mp3 with an empty tag") << tag(0) + frames(3) << Verdict::Song;
        QTest::newRow("mp3 with NULs between its tag and its frames")
            << tag(500) + QByteArray(2 * songhead::kMaxLeadingSpace, '\0') + frames(3) << Verdict::Song;
        QTest::newRow("mp3 opening with NULs") << QByteArray(40, '\0') + frames(3) << Verdict::Song;
        QTest::newRow("mp3 with an ID3v1 tag at its end")
            << frames(3) + "TAG" + QByteArray("<html> title").leftJustified(125, ' ') << Verdict::Song;
        QTest::newRow("mp3 with an APE tag first")
            << QByteArray("APETAGEX\xD0\x07\x00\x00", 12) + QByteArray(20, '\0') + frames(3) << Verdict::Song;
        // A body is a song only where the player finds audio in it.
        QTest::newRow("one frame") << frame << Verdict::Page;
        QTest::newRow("binary that opens no format") << junk(4000) << Verdict::Page;
        QTest::newRow("a container's first bytes alone")
            << QByteArray("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9", 10) << Verdict::Page;
        QTest::newRow("NULs alone") << QByteArray(100, '\0') << Verdict::Page;
        QTest::newRow("empty") << QByteArray() << Verdict::Page;
        // Tags in any number: each is walked as bytes, not counted.
        QTest::newRow("frames behind six tags") << tag(20).repeated(6) + frames(3) << Verdict::Song;
        QTest::newRow("frames behind 300 empty tags") << tag(0).repeated(300) + frames(3) << Verdict::Song;
        QTest::newRow("a page behind 300 empty tags")
            << tag(0).repeated(300) + "<html>" + page << Verdict::Page;
        QTest::newRow("flac") << QByteArray("fLaC\x00\x00\x00\x22\x10\x00", 10) << Verdict::Song;
        QTest::newRow("ogg") << QByteArray("OggS\x00\x02\x00\x00", 8) << Verdict::Song;
        QTest::newRow("wave") << QByteArray("RIFF\x24\x08\x00\x00WAVEfmt ", 16) << Verdict::Song;

        // What follows the tags is judged; a song may carry several.
        QTest::newRow("a page behind a tag") << tag(2000) + "<html><body>" << Verdict::Page;
        QTest::newRow("a page behind two tags, after white space")
            << tag(10) + tag(300) + "\r\n <p>gone</p>" << Verdict::Page;
        QTest::newRow("frames behind a tag") << tag(2000) + frames(3) << Verdict::Song;
        // A song has audio after its tags.
        QTest::newRow("a tag and nothing after it") << tag(100) << Verdict::Page;
        QTest::newRow("two tags and nothing after them") << tag(100) + tag(0) << Verdict::Page;
        QTest::newRow("a page inside a tag that claims the rest of the body")
            << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0C", 10) + "<html><body>" << Verdict::Page;
        QTest::newRow("a page inside a tag that claims more than the body")
            << QByteArray("ID3\x03\x00\x00\x00\x00\x7F\x7F", 10) + "<html><body>404</body></html>"
            << Verdict::Page;
        QTest::newRow("a frame, then a tag that claims more than the rest")
            << tag(2000) + frames(3) + QByteArray("ID3\x03\x00\x00\x00\x00\x7F\x7F", 10) << Verdict::Song;
        QTest::newRow("a tag of 256 MiB, then a frame")
            << QByteArray("ID3\x03\x00\x00\x7f\x7f\x7f\x7f\xFF\xFB", 12) << Verdict::Page;
        // Behind tags, audio within reach: a run of frames or a container, not the rest of a page.
        QTest::newRow("the end of a page behind a tag") << tag(2000) + "</div></body></html>\n"
                                                        << Verdict::Page;
        QTest::newRow("text behind a tag") << tag(100) + "404 Not Found" << Verdict::Page;
        QTest::newRow("a tag, then NULs alone") << tag(100) + QByteArray(100, '\0') << Verdict::Page;
        QTest::newRow("a tag, then a cut header") << tag(100) + "ID3\x03" << Verdict::Page;
        QTest::newRow("a tag, then a mark and a frame") << tag(100) + bom() + frame << Verdict::Page;
        // One header is no run of frames: UTF-16's mark and a space read as one.
        QTest::newRow("one frame behind a tag") << tag(100) + frames(1) << Verdict::Page;
        QTest::newRow("a frame's first two bytes ending the body behind a tag")
            << tag(10) + "\xFF\xF1" << Verdict::Page;
        QTest::newRow("a UTF-16 page behind a tag, its mark and a space a frame's header")
            << tag(10) + "\xFF\xFE" + wide(" <html>", 2, false) << Verdict::Page;
        // What decoders skip before a song's first frame.
        QTest::newRow("two stray bytes between a tag and its frames")
            << tag(100) + "\x01\x07" + frames(3) << Verdict::Song;
        QTest::newRow("junk between a tag and its frames")
            << tag(100) + junk(417) + frames(3) << Verdict::Song;
        QTest::newRow("the first frame cut behind a tag") << tag(100) + frames(4).mid(100) << Verdict::Song;
        QTest::newRow("white space and a mark between a tag and its frames")
            << tag(100) + "\r\n" + bom() + frames(3) << Verdict::Song;
        QTest::newRow("two frames and a cut header behind a tag")
            << tag(100) + frames(3).left(2 * 417 + 3) << Verdict::Page;
        QTest::newRow("frames of two streams behind a tag")
            << tag(100) + frames(2) + QByteArray("\xFF\xFB\x94\x64", 4) + QByteArray(413, '\0')
            << Verdict::Page;
        QTest::newRow("flac behind a tag")
            << tag(100) + QByteArray("fLaC\x00\x00\x00\x22\x10\x00", 10) << Verdict::Song;
        QTest::newRow("mp4 behind a tag, after padding")
            << tag(100) + QByteArray(7, '\0') + QByteArray("\x00\x00\x00\x20\x66\x74\x79\x70M4A ", 12)
            << Verdict::Song;
        // Marks in any number before markup; a run of them past the bound is no song's start.
        QTest::newRow("five marks, html") << bom().repeated(5) + "<html>" + page << Verdict::Page;
        QTest::newRow("1,300 marks of two forms, html")
            << (bom() + "\xFF\xFE").repeated(650) + "<html>" + page << Verdict::Page;
        QTest::newRow("marks past the bound, a frame")
            << bom().repeated(songhead::kMaxLeadingSpace / 3 + 1) + frame << Verdict::Page;
        // Text in any Unicode form.
        QTest::newRow("UTF-16 page with its mark") << "\xFF\xFE" + wide("<html>", 2, false) << Verdict::Page;
        QTest::newRow("UTF-16 big-endian page, white space first")
            << "\xFE\xFF" + wide("\r\n  <!DOCTYPE html>", 2, true) << Verdict::Page;
        QTest::newRow("UTF-32 page") << QByteArray("\xFF\xFE\x00\x00", 4) + wide("<p>x", 4, false)
                                     << Verdict::Page;
        QTest::newRow("UTF-32 big-endian page")
            << QByteArray("\x00\x00\xFE\xFF", 4) + wide("<?xml version", 4, true) << Verdict::Page;
        QTest::newRow("UTF-16 without a mark") << wide("\n<html>", 2, false) << Verdict::Page;
        QTest::newRow("UTF-16 big-endian without a mark") << wide("<body>", 2, true) << Verdict::Page;
        QTest::newRow("UTF-16 white space past the bound")
            << "\xFF\xFE" + wide(QByteArray(songhead::kMaxLeadingSpace, ' '), 2, false) +
                   wide("<p>", 2, false)
            << Verdict::Page;
        QTest::newRow("a UTF-16 page behind a tag")
            << tag(50) + "\xFF\xFE" + wide("<a href", 2, false) << Verdict::Page;
        QTest::newRow("UTF-32 without a mark") << wide("<html>", 4, false) << Verdict::Page;
        QTest::newRow("UTF-32 big-endian without a mark, white space first")
            << wide("\r\n<!DOCTYPE html>", 4, true) << Verdict::Page;
        QTest::newRow("UTF-32 white space without a mark, past the bound")
            << wide(QByteArray(songhead::kMaxLeadingSpace + 1, '\n'), 4, false) + wide("<p>", 4, false)
            << Verdict::Page;
        QTest::newRow("a UTF-8 mark, then a UTF-16 mark")
            << bom() + "\xFF\xFE" + wide("<html>", 2, false) << Verdict::Page;
        QTest::newRow("a UTF-8 mark, then a UTF-32 big-endian mark")
            << bom() + QByteArray("\x00\x00\xFE\xFF", 4) + wide("\n<body>", 4, true) << Verdict::Page;
        QTest::newRow("a UTF-16 mark, then 8-bit text") << "\xFE\xFF" + QByteArray("<html>") << Verdict::Page;
        QTest::newRow("UTF-16 behind a NUL")
            << QByteArray(1, '\0') + wide("<html>", 2, false) << Verdict::Page;
        QTest::newRow("NULs before html") << QByteArray(8, '\0') + "<html>" + page << Verdict::Page;
        QTest::newRow("NULs and white space before html")
            << QByteArray("\0\0\r\n\0 ", 6) + "<HTML>" << Verdict::Page;
        QTest::newRow("a UTF-32 page behind a tag")
            << tag(50) + "\xFF\xFE" + QByteArray(2, '\0') + wide("<html>", 4, false) << Verdict::Page;
        // Markup behind any run of tags, NULs, white space and marks, however the run and the text
        // line up: a mark after NULs, UTF-16's marks before UTF-32 text (the last and the text's
        // first NULs read as UTF-32's mark).
        QTest::newRow("a UTF-32 page behind two tags, 4,200 NULs and its mark")
            << tag(50) + tag(10) + QByteArray(4200, '\0') + QByteArray("\xFF\xFE\x00\x00", 4) +
                   wide("<html>", 4, false)
            << Verdict::Page;
        QTest::newRow("a page behind 4,200 NULs and its mark")
            << QByteArray(4200, '\0') + bom() + "<html>" << Verdict::Page;
        QTest::newRow("a UTF-32 big-endian page behind a tag and a run of UTF-16 marks")
            << tag(50) + QByteArray("\xFF\xFE").repeated(300) + wide("<html>", 4, true) << Verdict::Page;
        QTest::newRow("a UTF-16 big-endian page behind a run of its marks and spaces")
            << (QByteArray("\xFE\xFF") + wide(" ", 2, true)).repeated(700) + wide("<p>", 2, true)
            << Verdict::Page;
        QTest::newRow("mp4") << QByteArray("\x00\x00\x00\x20\x66\x74\x79\x70M4A ", 12) << Verdict::Song;
    }
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // 4,300 pixels square of noise: a JPEG cover of 24 MB, as a high-resolution scan makes.
        QVERIFY(makeSong(m_dir.filePath("cover.mp3"), 4300));
        QVERIFY(makeSong(m_dir.filePath("plain.mp3"), 0));
    }
    void bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(Verdict, verdict);
        QCOMPARE(name(songhead::judge(body, true)), name(verdict));
        // The same rule for a finished file.
        QBuffer file(&body);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(name(songhead::judgeFile(file)), name(verdict));
        // Any start of the body either waits for more or gives the whole body's verdict, and
        // enough of it always gives one: so no cut, anywhere, changes the verdict.
        const qsizetype needed = bytesNeeded(body);
        const qsizetype longest = std::min(body.size(), needed + 1);
        for (qsizetype size = 0; size <= longest; ++size) {
            const Verdict early = songhead::judge(QByteArrayView(body).first(size), size == body.size());
            if (early == Verdict::NeedMore && size < needed)
                continue;
            QVERIFY2(early == verdict,
                     qPrintable(QStringLiteral("%1 after %2 bytes").arg(name(early)).arg(size)));
        }
        // The same as the download meets it: two pieces cut anywhere in the first kilobyte, one
        // byte at a time, and pieces shorter than the run of white space.
        for (qsizetype cut = 1; cut < std::min<qsizetype>(body.size(), 1024); ++cut)
            QVERIFY2(judgeInPieces(body, {cut}) == verdict, qPrintable(QString::number(cut)));
        QList<qsizetype> bytes;
        for (qsizetype end = 1; end <= 1024; ++end)
            bytes << end;
        QCOMPARE(name(judgeInPieces(body, bytes)), name(verdict));
        QList<qsizetype> pieces;
        for (qsizetype end = 1000; end < body.size(); end += 1000)
            pieces << end;
        QCOMPARE(name(judgeInPieces(body, pieces)), name(verdict));
    }

    // A piece that starts inside a song (a resumed download past the tags) has no start of a song
    // to find: there, only markup or a long run of white space is a page. The same bytes as a
    // whole body are a song only where the player finds audio in them.
    void piecesInsideASong_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<Verdict>("asBody");
        const QByteArray frame("\xFF\xFB\x90\x64\x00\x00\x00\x00", 8);
        QTest::newRow("one frame") << frame << Verdict::Page;
        QTest::newRow("a container's first bytes")
            << QByteArray("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9", 10) << Verdict::Page;
        QTest::newRow("two bytes of a mark, a frame") << QByteArray("\xEF\xBB\xFF\xFB\x90") << Verdict::Page;
        QTest::newRow("one byte of a mark") << QByteArray("\xEF") << Verdict::Page;
        QTest::newRow("a bracket opening no marker") << QByteArray("<htm\x01<html>") << Verdict::Page;
        QTest::newRow("a marker without its end") << QByteArray("<html5 ") << Verdict::Page;
        QTest::newRow("a marker cut by the end") << QByteArray("\n<html") << Verdict::Page;
        QTest::newRow("white space, then binary") << QByteArray("\r\n\xFF\xFB") << Verdict::Page;
        QTest::newRow("empty") << QByteArray() << Verdict::Page;
        QTest::newRow("a few marks, a frame") << bom().repeated(3) + frame << Verdict::Page;
        QTest::newRow("a tag's header spoilt, then text")
            << QByteArray("ID3\x03\x00\x00\x80\x00\x00\x00<html>", 16) << Verdict::Page;
        QTest::newRow("NULs alone") << QByteArray(100, '\0') << Verdict::Page;
        QTest::newRow("UTF-16's mark, then a frame")
            << QByteArray("\xFF\xFE\x90\x64\x00\x00") << Verdict::Page;
        QTest::newRow("the middle of a run of frames") << frames(4).mid(200) << Verdict::Song;
    }
    void piecesInsideASong()
    {
        QFETCH(QByteArray, piece);
        QFETCH(Verdict, asBody);
        QCOMPARE(name(judgeInside(piece)), name(Verdict::Song));
        QCOMPARE(name(songhead::judge(piece, true)), name(asBody));
    }

    // Real songs whose tags pass any fixed bound, and pages in their place: judged as a finished
    // file and as a download that announces its size meets them, piece by piece.
    void realSongs_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qint64>("padding");   // NULs added to the tag
        QTest::addColumn<QByteArray>("audio"); // replaces what follows the tag, unless empty
        QTest::addColumn<qint64>("announced"); // the size the download announces less the file's
        QTest::addColumn<Verdict>("verdict");
        const QByteArray pageEnd = "<p>not found</p></div></body></html>\r\n";
        QTest::newRow("a 24 MB cover")
            << "cover.mp3" << qint64(0) << QByteArray() << qint64(0) << Verdict::Song;
        QTest::newRow("a tag padded to 17 MiB")
            << "plain.mp3" << qint64(17 << 20) << QByteArray() << qint64(0) << Verdict::Song;
        QTest::newRow("a 24 MB cover, then a page's end")
            << "cover.mp3" << qint64(0) << pageEnd << qint64(0) << Verdict::Page;
        QTest::newRow("a tag padded to 17 MiB, then a page")
            << "plain.mp3" << qint64(17 << 20) << "\n<!DOCTYPE html><html>" + pageEnd << qint64(0)
            << Verdict::Page;
        // The announced size leaves no room for audio after the tag.
        QTest::newRow("a 24 MB cover, announced as long as its tag")
            << "cover.mp3" << qint64(0) << QByteArray() << qint64(-1) << Verdict::Page;
    }
    void realSongs()
    {
        QFETCH(QString, fixture);
        QFETCH(qint64, padding);
        QFETCH(QByteArray, audio);
        QFETCH(qint64, announced);
        QFETCH(Verdict, verdict);
        QByteArray song = readAll(m_dir.filePath(fixture));
        QVERIFY(song.startsWith("ID3\x03"));
        QVERIFY(song.size() - tagBytes(song) > 1000); // a second of audio
        if (padding > 0)
            song = padTag(song, padding);
        QVERIFY(tagBytes(song) > 16 << 20);
        if (!audio.isEmpty())
            song = song.left(tagBytes(song)) + audio;
        const QString path = m_dir.filePath("judged.mp3");
        QVERIFY(writeAll(path, song));

        // As a finished file: its tag's header and what follows read, the tag passed by.
        Counting<QFile> file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QCOMPARE(name(songhead::judgeFile(file)), name(announced == 0 ? verdict : Verdict::Song));
        QVERIFY2(file.bytesRead <= 10 + songhead::kBytesNeeded, qPrintable(QString::number(file.bytesRead)));

        // As a download meets it: every byte fed as it comes, in pieces of a read.
        const qint64 bodySize = announced < 0 ? tagBytes(song) : song.size() + announced;
        songhead::Head head;
        head.setBodySize(bodySize);
        qsizetype at = 0;
        Verdict early = Verdict::NeedMore;
        while (early == Verdict::NeedMore && at < song.size()) {
            const qsizetype piece = std::min<qsizetype>(256 * 1024, song.size() - at);
            head.feed(QByteArrayView(song).sliced(at, piece));
            at += piece;
            early = head.verdict(at == song.size());
        }
        QCOMPARE(name(early), name(verdict));
        // Where the announced size rules the tag out, its header alone tells.
        if (announced < 0)
            QCOMPARE(at, qsizetype(256 * 1024));
    }

    // A song in every format the player plays, as ffmpeg makes it, behind a tag (as ffmpeg writes one)
    // and then changed by a few bytes as decoders still play it: stray bytes or junk after the tag, a
    // first frame cut. Whole, as a file, in pieces, and from any start.
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<QByteArray>("before"); // what goes before the song
        QTest::addColumn<int>("cut");           // bytes cut from the song's start
        const struct
        {
            const char *name;
            QStringList codec;
            bool frames; // a run of frames, which a cut leaves playing
        } formats[] = {
            {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "0", "-f", "mp3"}, true},
            {"mp2", {"-c:a", "mp2", "-f", "mp2"}, true},
            {"aac in adts", {"-c:a", "aac", "-f", "adts"}, true},
            {"ac3", {"-c:a", "ac3", "-f", "ac3"}, true},
            {"e-ac3", {"-c:a", "eac3", "-f", "eac3"}, true},
            {"flac", {"-c:a", "flac", "-f", "flac"}, false},
            {"ogg vorbis", {"-c:a", "libvorbis", "-f", "ogg"}, false},
            {"ogg opus", {"-c:a", "libopus", "-f", "ogg"}, false},
            {"m4a", {"-c:a", "aac", "-f", "ipod"}, false},
            {"wma", {"-c:a", "wmav2", "-f", "asf"}, false},
            {"wav", {"-c:a", "pcm_s16le", "-f", "wav"}, false},
            {"aiff", {"-c:a", "pcm_s16be", "-f", "aiff"}, false},
            {"wavpack", {"-c:a", "wavpack", "-f", "wv"}, false},
            {"tta", {"-c:a", "tta", "-f", "tta"}, false},
            {"alac in m4a", {"-c:a", "alac", "-f", "ipod"}, false},
        };
        const QByteArray plain = readAll(m_dir.filePath("plain.mp3"));
        const QByteArray tag = plain.left(tagBytes(plain));
        for (const auto &format : formats) {
            const auto row = [&](const char *change, const QByteArray &before, int cut) {
                QTest::addRow("%s, %s", format.name, change) << format.name << format.codec << before << cut;
            };
            row("as made", QByteArray(), 0);
            row("behind a tag", tag, 0);
            row("two stray bytes after the tag", tag + "\x01\x07", 0);
            row("417 bytes of junk after the tag", tag + junk(417), 0);
            row("behind two tags and 5,000 NULs", tag + tag + QByteArray(5000, '\0'), 0);
            if (format.frames) {
                row("its first frame cut 100 bytes in, behind a tag", tag, 100);
                row("junk and a cut first frame behind a tag", tag + junk(417), 100);
                row("its first frame cut, no tag", QByteArray(), 100);
            }
        }
    }
    void formats()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, codec);
        QFETCH(QByteArray, before);
        QFETCH(int, cut);
        const QString path = m_dir.filePath(format + QStringLiteral(".bin"));
        QVERIFY(makeTone(path, codec));
        QByteArray body = before + readAll(path).mid(cut);
        QVERIFY(body.size() > before.size() + 1000);

        QCOMPARE(name(songhead::judge(body, true)), name(Verdict::Song));
        QBuffer file(&body);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(name(songhead::judgeFile(file)), name(Verdict::Song));
        // As a download reads it, in pieces of 4 KiB and a byte at a time; and no start of it is
        // taken for a page.
        QList<qsizetype> pieces;
        for (qsizetype end = 4096; end < body.size(); end += 4096)
            pieces << end;
        QCOMPARE(name(judgeInPieces(body, pieces)), name(Verdict::Song));
        QList<qsizetype> bytes;
        for (qsizetype end = 1; end <= 3000; ++end)
            bytes << end;
        QCOMPARE(name(judgeInPieces(body, bytes)), name(Verdict::Song));
        for (qsizetype size = 0; size < body.size(); size += 97)
            QVERIFY2(songhead::judge(QByteArrayView(body).first(size), false) != Verdict::Page,
                     qPrintable(QString::number(size)));
    }

    // Audio counts where it starts within reach of the tags, as far as decoders look for it; the
    // verdict then reads no further than the reach and the frames that prove it.
    void reach_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Verdict>("verdict");
        const qsizetype reach = songhead::kAudioReach;
        QTest::newRow("frames starting at the reach's last byte")
            << tag(100) + junk(reach - 1) + frames(3) << Verdict::Song;
        QTest::newRow("frames starting past the reach")
            << tag(100) + junk(reach) + frames(3) << Verdict::Page;
        // Padding of any length is walked, and what follows it judged.
        QTest::newRow("frames behind NULs past the reach")
            << tag(100) + QByteArray(reach, '\0') + frames(3) << Verdict::Song;
        QTest::newRow("frames behind a MiB of NULs")
            << tag(100) + QByteArray(1 << 20, '\0') + frames(3) << Verdict::Song;
        QTest::newRow("markup behind a MiB of NULs, white space and marks")
            << tag(100) + (QByteArray(1000, '\0') + " \r\n" + bom()).repeated(1000) + "<html>"
            << Verdict::Page;
        QTest::newRow("markup within the reach of NULs")
            << tag(100) + QByteArray(reach - 1, '\0') + "<html>" << Verdict::Page;
        QTest::newRow("markup past the reach of white space, no tag")
            << QByteArray(reach, ' ') + "<html>" << Verdict::Page;
        QTest::newRow("markup behind NULs past the reach, no tag")
            << QByteArray(reach + 10, '\0') + "<html>" << Verdict::Page;
        QTest::newRow("white space past the bound, then frames, no tag")
            << QByteArray(2 * songhead::kMaxLeadingSpace, '\n') + frames(3) << Verdict::Song;
    }
    void reach()
    {
        QFETCH(QByteArray, body);
        QFETCH(Verdict, verdict);
        QCOMPARE(name(songhead::judge(body, true)), name(verdict));
        CountingBuffer file(&body);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(name(songhead::judgeFile(file)), name(verdict));
        // The reach counts from the padding's end: the padding is walked, whatever its length.
        QVERIFY2(file.bytesRead <= 10 + 100 + leadBytes(body) + songhead::kBytesNeeded,
                 qPrintable(QString::number(file.bytesRead)));
        for (const qsizetype piece : {qsizetype(1000), qsizetype(4096), qsizetype(65536)}) {
            QList<qsizetype> pieces;
            for (qsizetype end = piece; end < body.size(); end += piece)
                pieces << end;
            QCOMPARE(name(judgeInPieces(body, pieces)), name(verdict));
        }
    }

    // The tags are stepped over by their sizes: a file with a cover of megabytes is judged from
    // its tags' headers and the bytes after them.
    void aLargeTagIsSteppedOver()
    {
        QByteArray song = tag(12 * 1024 * 1024) + tag(3 * 1024 * 1024) + frames(40);
        CountingBuffer file(&song);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(name(songhead::judgeFile(file)), name(Verdict::Song));
        QVERIFY2(file.bytesRead <= 2 * 10 + songhead::kBytesNeeded,
                 qPrintable(QString::number(file.bytesRead)));

        // A page behind the same tags is found by the same walk.
        QByteArray page = song.left(song.size() - frames(40).size()) + "<html><body>gone</body></html>";
        CountingBuffer pageFile(&page);
        QVERIFY(pageFile.open(QIODevice::ReadOnly));
        QCOMPARE(name(songhead::judgeFile(pageFile)), name(Verdict::Page));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSongHead)
#include "tst_songhead.moc"
