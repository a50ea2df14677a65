// The check of a download's first bytes: pages that hosts send in a song's place are refused and
// songs kept, and the verdict never depends on how the body is cut into pieces.
#include "platform/SongHead.h"

#include <QBuffer>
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
class CountingBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 bytesRead = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = QBuffer::readData(data, maxSize);
        bytesRead += std::max<qint64>(got, 0);
        return got;
    }
};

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
            << QByteArray("ID3\x04\x00\x00\x00\x00\x0F\x76TIT2", 14) + QByteArray(2034, '\0') + frame
            << Verdict::Song;
        QTest::newRow("mp3 with a tag and its footer")
            << QByteArray("ID3\x04\x00\x10\x00\x00\x00\x40", 10) + QByteArray(64, '\0') +
                   QByteArray("3DI\x04\x00\x10\x00\x00\x00\x40", 10) + frame
            << Verdict::Song;
        QTest::newRow("mp3 with an empty tag") << tag(0) + frame << Verdict::Song;
        QTest::newRow("mp3 with NULs between its tag and its frames")
            << tag(500) + QByteArray(2 * songhead::kMaxLeadingSpace, '\0') + frame << Verdict::Song;
        QTest::newRow("mp3 opening with NULs") << QByteArray(40, '\0') + frame << Verdict::Song;
        QTest::newRow("mp3 with an ID3v1 tag at its end")
            << frame + frame + "TAG" + QByteArray("<html> title").leftJustified(125, ' ') << Verdict::Song;
        QTest::newRow("mp3 with an APE tag first")
            << QByteArray("APETAGEX\xD0\x07\x00\x00", 12) + QByteArray(20, '\0') + frame << Verdict::Song;
        QTest::newRow("mp3 frame") << frame << Verdict::Song;
        QTest::newRow("flac") << QByteArray("fLaC\x00\x00\x00\x22\x10\x00", 10) << Verdict::Song;
        QTest::newRow("ogg") << QByteArray("OggS\x00\x02\x00\x00", 8) << Verdict::Song;
        QTest::newRow("wave") << QByteArray("RIFF\x24\x08\x00\x00WAVEfmt ", 16) << Verdict::Song;
        QTest::newRow("wma") << QByteArray("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9", 10) << Verdict::Song;
        QTest::newRow("two bytes of a mark, a frame") << QByteArray("\xEF\xBB\xFF\xFB\x90") << Verdict::Song;
        QTest::newRow("one byte of a mark, whole") << QByteArray("\xEF") << Verdict::Song;
        QTest::newRow("a bracket opening no marker") << QByteArray("<htm\x01<html>") << Verdict::Song;
        QTest::newRow("a marker without its end") << QByteArray("<html5 ") << Verdict::Song;
        QTest::newRow("a marker cut by the end") << QByteArray("\n<html") << Verdict::Song;
        QTest::newRow("white space, then binary") << QByteArray("\r\n\xFF\xFB") << Verdict::Song;
        QTest::newRow("empty") << QByteArray() << Verdict::Song;

        // What follows the tags is judged; a song may carry several.
        QTest::newRow("a page behind a tag") << tag(2000) + "<html><body>" << Verdict::Page;
        QTest::newRow("a page behind two tags, after white space")
            << tag(10) + tag(300) + "\r\n <p>gone</p>" << Verdict::Page;
        QTest::newRow("a frame behind a tag") << tag(2000) + "\xFF\xFB\x90\x64" << Verdict::Song;
        // A song has audio after its tags.
        QTest::newRow("a tag and nothing after it") << tag(100) << Verdict::Page;
        QTest::newRow("two tags and nothing after them") << tag(100) + tag(0) << Verdict::Page;
        QTest::newRow("a page inside a tag that claims the rest of the body")
            << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0C", 10) + "<html><body>" << Verdict::Page;
        QTest::newRow("a page inside a tag that claims more than the body")
            << QByteArray("ID3\x03\x00\x00\x00\x00\x7F\x7F", 10) + "<html><body>404</body></html>"
            << Verdict::Page;
        QTest::newRow("a frame, then a tag that claims more than the rest")
            << tag(2000) + frame + QByteArray("ID3\x03\x00\x00\x00\x00\x7F\x7F", 10) << Verdict::Song;
        QTest::newRow("a tag larger than any song carries")
            << QByteArray("ID3\x03\x00\x00\x7f\x7f\x7f\x7f\xFF\xFB", 12) << Verdict::Page;
        QTest::newRow("a tag's header spoilt, then text")
            << QByteArray("ID3\x03\x00\x00\x80\x00\x00\x00<html>", 16) << Verdict::Song;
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
        QTest::newRow("NULs alone") << QByteArray(100, '\0') << Verdict::Song;
        QTest::newRow("UTF-16's mark, then a frame")
            << QByteArray("\xFF\xFE\x90\x64\x00\x00") << Verdict::Song;
        QTest::newRow("mp4") << QByteArray("\x00\x00\x00\x20\x66\x74\x79\x70M4A ", 12) << Verdict::Song;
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
            const Verdict early = songhead::judge(body.left(size), size == body.size());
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

    // The tags are stepped over by their sizes: a file with a cover of megabytes is judged from
    // its tags' headers and the bytes after them.
    void aLargeTagIsSteppedOver()
    {
        const QByteArray frame("\xFF\xFB\x90\x64", 4);
        QByteArray song = tag(12 * 1024 * 1024) + tag(3 * 1024 * 1024) + frame.repeated(4096);
        CountingBuffer file(&song);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(name(songhead::judgeFile(file)), name(Verdict::Song));
        QVERIFY2(file.bytesRead <= 2 * 10 + songhead::kBytesNeeded,
                 qPrintable(QString::number(file.bytesRead)));

        // A page behind the same tags is found by the same walk.
        QByteArray page = song.left(song.size() - 4 * 4096) + "<html><body>gone</body></html>";
        CountingBuffer pageFile(&page);
        QVERIFY(pageFile.open(QIODevice::ReadOnly));
        QCOMPARE(name(songhead::judgeFile(pageFile)), name(Verdict::Page));
    }
};

QTEST_GUILESS_MAIN(TestSongHead)
#include "tst_songhead.moc"
