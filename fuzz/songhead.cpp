// The check of what a song file is (songhead): one rule for a download's pieces and a finished
// file. Input: one byte that sets where the body is cut into pieces (a long body into no more than
// some hundreds), one that sets how the body is
// made, then what it is made of:
//   0: the body itself;
//   1: a real song (songs/, one of each format the player plays, made by ffmpeg): a byte picks it,
//      one sets how many tags go before it (as many as 2) and how much of its first frame is cut,
//      one how many times the rest of the input is repeated as junk between the tags and the song;
//   2: a page: a byte sets how many tags go before it (as many as 4), one the Unicode form of its
//      text, one which page, then each byte adds a run of NULs, white space or byte-order marks.
//
// Beyond not crashing, what must hold for any body: the whole body's verdict is a page or a song;
// the file's verdict (judgeFile) is the same; the body fed in pieces never answers anything but
// "more" or that verdict, and gives it at the end; no start of the body answers otherwise; and a
// song is a body the decoder's walk finds a format in.
// A real song is a song behind any junk that opens no markup (nor another tag), as long as its
// audio starts within reach of the tags, its first frame cut or not; markup behind any run of
// tags, NULs, white space and marks within that reach is a page, in every form.
//
// The songs: 0.1 to 0.3 s of a 440 Hz tone, mono, made with ffmpeg -bitexact by the codecs
// libmp3lame (32 kbit/s, with an ID3v2.3 tag: the tag this target puts before every song), mp2,
// aac (in ADTS and in an MPEG-4 file), ac3, eac3, flac, libvorbis and libopus (in Ogg), wmav2 (ASF)
// and pcm_u8 (WAVE); at 8 kHz, pcm_s16be (AIFF), wavpack and tta.

#include "FuzzSupport.h"

#include "audio/SongStart.h"
#include "platform/SongHead.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <algorithm>
#include <cstdlib>

namespace {

using songhead::Verdict;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

qsizetype tagBytes(const QByteArray &bytes)
{
    if (!bytes.startsWith("ID3") || bytes.size() < 10)
        return 0;
    qsizetype size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (uchar(bytes.at(i)) & 0x7F);
    return 10 + size;
}

struct Song
{
    QByteArray audio; // without its tag
    bool frames;      // a run of frames, which a cut at its start leaves playing
};

struct Songs
{
    QList<Song> songs;
    QByteArray tag; // a real tag, the mp3's
};

const Songs &songs()
{
    static const Songs loaded = [] {
        Songs found;
        const QStringList framed{"mp3", "mp2", "aac", "ac3", "eac3"};
        const QDir dir(QStringLiteral(KVR_FUZZ_SONGS));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(info.filePath());
            check(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const qsizetype tag = tagBytes(bytes);
            if (tag > 0)
                found.tag = bytes.left(tag);
            found.songs.append({bytes.mid(tag), framed.contains(info.suffix())});
        }
        check(found.songs.size() >= 14 && !found.tag.isEmpty());
        return found;
    }();
    return loaded;
}

// Whether the bytes after the tags could open markup: past the bytes a lead of NULs, white space
// and marks is made of, a '<' (markup opens with one in every form).
bool mayOpenMarkup(QByteArrayView bytes)
{
    const QByteArrayView lead("\0\t\n\f\r \xEF\xBB\xBF\xFE\xFF", 11);
    const auto first = std::find_if(bytes.begin(), bytes.end(), [&](char c) { return !lead.contains(c); });
    return first != bytes.end() && *first == '<';
}

// Text in one Unicode form, as an encoder writes it (no mark of its own): 0 UTF-8, 1 and 2
// UTF-16 little- and big-endian, 3 and 4 UTF-32.
QByteArray encode(const QString &text, int form)
{
    static const QStringConverter::Encoding encodings[] = {
        QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE,
        QStringConverter::Utf32LE, QStringConverter::Utf32BE};
    QStringEncoder encoder(encodings[form]);
    return encoder.encode(text);
}

QByteArray songBody(const uint8_t *data, size_t size, bool &mustBeSong)
{
    if (size < 3)
        return {};
    const Songs &all = songs();
    const Song &song = all.songs.at(data[0] % all.songs.size());
    const int tags = (data[1] & 3) % 3;
    const qsizetype cut = song.frames ? (data[1] >> 2) * 2 : 0;
    // Audio from within reach of the tags: the junk, and the rest of a cut first frame.
    const qsizetype maxJunk = songhead::kAudioReach - 8192;
    const QByteArray piece = fuzz::bytes(data + 3, size - 3);
    QByteArray junk =
        piece.repeated(std::min<qsizetype>(1 + data[2], piece.isEmpty() ? 0 : maxJunk / piece.size()));
    junk.truncate(maxJunk);
    const QByteArray after = junk + song.audio.mid(cut);
    // Junk that opens a tag is a tag, and junk that opens markup may be a page.
    mustBeSong = !after.startsWith("ID3") && !mayOpenMarkup(after);
    return all.tag.repeated(tags) + after;
}

QByteArray pageBody(const uint8_t *data, size_t size)
{
    if (size < 3)
        return {};
    static const char *const pages[] = {
        "<!DOCTYPE html><html><head><title>404</title></head>",
        "<html lang=\"zh\">",
        "<HTML>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><error code=\"404\"/>",
        "<body>",
        "<p>not found</p>",
        "<!-- gone -->",
        "<div class=\"error\">",
        "<script>location.href='/'</script>",
        "<br/>",
        "<a href=\"/\">home</a>",
        "<title>404</title>",
        "<head>",
    };
    const int tags = data[0] % 5;
    const int form = data[1] % 5;
    const QString page = QString::fromLatin1(pages[data[2] % std::size(pages)]);
    const QByteArray marks[] = {
        QByteArray(1, '\0'),
        encode(QStringLiteral(" "), form),
        encode(QStringLiteral("\t"), form),
        encode(QStringLiteral("\r\n"), form),
        QByteArray("\xEF\xBB\xBF"),
        QByteArray("\xFE\xFF"),
        QByteArray("\xFF\xFE"),
        encode(QString(QChar(0xFEFF)), form), // the page's own form's mark
    };
    QByteArray run;
    for (size_t i = 3; i < size; ++i) {
        const QByteArray &mark = marks[data[i] & 7];
        const qsizetype count = 1 + (data[i] >> 3) * 4;
        // Within reach, with room for the markup.
        if (run.size() + count * mark.size() > songhead::kAudioReach - 64)
            break;
        run += mark.repeated(count);
    }
    return songs().tag.repeated(tags) + run +
           encode(page + QStringLiteral("<body><p>not found</p></body></html>\n"), form);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return -1;
    fuzz::setUp();
    const int mode = data[1] % 3;
    bool mustBeSong = false;
    QByteArray body = mode == 0   ? fuzz::bytes(data + 2, size - 2)
                      : mode == 1 ? songBody(data + 2, size - 2, mustBeSong)
                                  : pageBody(data + 2, size - 2);
    if (mode != 0 && body.isEmpty())
        return -1;
    // Some hundreds of pieces at most.
    const qsizetype piece = std::max(qsizetype(data[0]) + 1, body.size() / 256);

    const Verdict verdict = songhead::judge(body, true);
    check(verdict != Verdict::NeedMore);
    check(!mustBeSong || verdict == Verdict::Song);
    check(mode != 2 || verdict == Verdict::Page);
    QBuffer file(&body);
    check(file.open(QIODevice::ReadOnly));
    check(songhead::judgeFile(file) == verdict);

    songhead::Head head;
    Verdict early = Verdict::NeedMore;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        head.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
        const bool whole = at + piece >= body.size();
        early = head.verdict(whole);
        check(early == verdict || (early == Verdict::NeedMore && !whole));
    }
    check(head.verdict(true) == verdict);
    // What the check calls a song is what the decoder finds a format of the player's in, and the
    // other way round: the decoder opens a body by the same walk, only where its verdict is a song
    // (a page's walk may have found audio behind the markup).
    kvraudio::SongStart walk;
    walk.feed(std::string_view(body.constData(), size_t(body.size())));
    check(walk.verdict(true) == verdict && (verdict != Verdict::Song || walk.format() != nullptr));

    // Some sixteen starts of the body at most, each judged anew.
    const qsizetype stride = std::max(piece, body.size() / 16);
    for (qsizetype cut = 0; cut < body.size(); cut += stride) {
        const Verdict start = songhead::judge(QByteArrayView(body).first(cut), false);
        check(start == verdict || start == Verdict::NeedMore);
    }
    return 0;
}
