/*
 * Reads a demo catalogue of singers, albums, songs and radio channels from a folder's
 * catalogue.txt, then serves it all from a FakeWebService so the player sees a working music site.
 * load() must succeed first: it sets the folder that render() reads the page templates and style
 * from, checks that every reference resolves, and renders each template once so a broken page
 * fails at load time. install() then builds each song's MP3 with ffmpeg (optionally cached), reads
 * them into memory and registers the files, song info, lyrics, pictures, channel pages, site
 * pages, search handlers and favourites. Every failure goes through fail(), which records the
 * message in m_error and returns false.
 */
#include "FakeDemoCatalogue.h"

#include "FakeFavSingers.h"
#include "FakeFavourites.h"

#include "FakeWebService.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamWriter>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Every web page of the player, by template name.
const char *const kPages[] = {"index", "bang", "geshou", "fenlei", "zhuanti"};
// The channel template is rendered once per channel, with the channel-* directives enabled; the
// search template is rendered with the search-* directives enabled.
const char kChannelTemplate[] = "fmclass";
const char kSearchTemplate[] = "search";
// The play state the test fixtures' list of playable states ("getqinquan") holds.
const char kPlayable[] = "1";

// Groups ids into folders of ten thousand, rounding up: 50001 gives ceil(5.0001) = 6, while 50000
// gives 5. Song info paths and singer picture paths both use it.
quint32 folderOf(quint32 id)
{
    return quint32(std::ceil(double(id) / 10000.0));
}

// "C4" ... "B6", with "#" or "b"; "-" is a rest (-1). 0 when the text is no note.
int noteNumber(const QString &text)
{
    // A rest is checked before the pattern, since "-" would not match it.
    if (text == QLatin1String("-"))
        return -1;
    // A letter, an optional sharp or flat, and exactly one octave digit; "C#10" or "H4" do not
    // match and give 0.
    static const QRegularExpression pattern(QStringLiteral("^([A-G])([#b]?)([0-9])$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    // Semitones above C, indexed by the letter's distance from 'A'.
    static const int semitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int number = semitones[match.captured(1).at(0).unicode() - 'A'];
    if (match.captured(2) == QLatin1String("#"))
        ++number;
    else if (match.captured(2) == QLatin1String("b"))
        --number;
    // MIDI-style numbering: C4 is 0 + 12 × 5 = 60, and A4 is 69, which tuneExpression plays at 440
    // Hz. The lowest note, Cb0, is 11, so a real note never collides with 0 (no note) or -1
    // (rest).
    return number + 12 * (match.captured(3).toInt() + 1);
}

QString lrcTime(double seconds)
{
    // Rounds to whole hundredths first so the three fields agree: 65.256 s becomes 6526, shown as
    // [01:05.26].
    const int hundredths = int(std::lround(seconds * 100));
    return QStringLiteral("[%1:%2.%3]")
        .arg(hundredths / 6000, 2, 10, QLatin1Char('0'))
        .arg(hundredths / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

QString durationText(int seconds)
{
    // 185 seconds gives "03:05".
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString number(double value)
{
    // Fixed notation with four decimals keeps exponents out of the ffmpeg expression; 0.3 becomes
    // "0.3000".
    return QString::number(value, 'f', 4);
}

// The tune of a song as an ffmpeg "aevalsrc" expression: each note a sine with a little of its
// octave, shaped per beat (a short attack and release so the joins do not click, and a decay
// so it sounds plucked rather than like a test tone), the phrase repeated.
QString tuneExpression(const FakeDemoCatalogue::Song &song)
{
    // Beat length in seconds. Rests count toward the phrase length, so the phrase lasts beat ×
    // number of notes.
    const double beat = song.beatMs / 1000.0;
    const QString phrase = number(beat * song.notes.size());
    const QString inBeat = QStringLiteral("mod(t,%1)").arg(number(beat));
    const QString inPhrase = QStringLiteral("mod(t,%1)").arg(phrase);
    QStringList voices;
    for (int i = 0; i < song.notes.size(); ++i) {
        // A rest adds no voice but keeps its slot, because each later note is placed by its index
        // i.
        if (song.notes.at(i) < 0)
            continue;
        // Equal temperament around A4 = 69 at 440 Hz: C4 (60) gives 440 × 2^(-9/12), about 261.6
        // Hz.
        const QString hz = number(440.0 * std::pow(2.0, (song.notes.at(i) - 69) / 12.0));
        // Each voice sounds only while the position in the phrase lies in [beat × i, beat × (i +
        // 1)). It is the fundamental plus 0.3 of the octave above (4π rather than 2π).
        voices << QStringLiteral("gte(%1,%2)*lt(%1,%3)*(sin(2*PI*%4*t)+0.3*sin(4*PI*%4*t))")
                      .arg(inPhrase, number(beat * i), number(beat * (i + 1)), hz);
    }
    // Within each beat the level rises and falls linearly over 1/40 s (25 ms) at each end, and
    // decays as exp(-3t) toward a floor of 0.35.
    const QString envelope =
        QStringLiteral("min(1,%1*40)*min(1,(%2-%1)*40)*(0.35+0.65*exp(-3*%1))").arg(inBeat, number(beat));
    // An overall gain of 0.3 on the sum of the voices. parseLine requires at least one non-rest
    // note, so the sum is never empty.
    return QStringLiteral("0.3*%1*(%2)").arg(envelope, voices.join(QLatin1Char('+')));
}

QColor hueColor(quint32 id, int shift, int saturation, int value)
{
    // The hue comes from the id: (id × 67 + shift) mod 360. Id 701 with shift 0 gives 46967 mod
    // 360 = 167, so covers of nearby ids differ visibly.
    return QColor::fromHsv(int((id * 67 + quint32(shift)) % 360), saturation, value);
}

// An album cover: a coloured sleeve with a record half out of it.
QByteArray albumPicture(quint32 id)
{
    // The painting order matters. Sleeve gradient first, then the dark record at (150, 120) with
    // radius 84, its grooves, label and hole, and last the sleeve front over the left half. That
    // front covers the record's left part, so the record looks half out.
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sleeve(0, 0, 240, 240);
    sleeve.setColorAt(0, hueColor(id, 0, 150, 235));
    sleeve.setColorAt(1, hueColor(id, 50, 200, 150));
    painter.fillRect(image.rect(), sleeve);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 24));
    painter.drawEllipse(QPointF(150, 120), 84, 84);
    painter.setBrush(Qt::NoBrush);
    for (int r = 30; r < 82; r += 7) {
        painter.setPen(QPen(QColor(255, 255, 255, 22), 1));
        painter.drawEllipse(QPointF(150, 120), r, r);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(hueColor(id, 180, 120, 245));
    painter.drawEllipse(QPointF(150, 120), 24, 24);
    painter.setBrush(QColor(20, 20, 24));
    painter.drawEllipse(QPointF(150, 120), 4, 4);
    QLinearGradient front(0, 0, 0, 240);
    front.setColorAt(0, hueColor(id, 0, 110, 250));
    front.setColorAt(1, hueColor(id, 30, 170, 200));
    painter.setBrush(front);
    painter.drawRect(0, 0, 120, 240);
    // Painting is finished before the image is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

// A singer's picture: a figure on a soft round light.
QByteArray singerPicture(quint32 id)
{
    // Smaller than an album cover, at 160 by 160. A radial light is placed a little above the
    // centre.
    QImage image(160, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient light(80, 60, 120);
    light.setColorAt(0, hueColor(id, 20, 60, 255));
    light.setColorAt(1, hueColor(id, 20, 170, 170));
    painter.fillRect(image.rect(), light);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hueColor(id, 200, 90, 90));
    // The body ellipse is centred below the bottom edge (178 against a height of 160), so only the
    // shoulders show under the head.
    painter.drawEllipse(QPointF(80, 178), 62, 60);
    painter.setBrush(hueColor(id, 200, 60, 110));
    painter.drawEllipse(QPointF(80, 70), 30, 34);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A link command: the items are percent-encoded so the page stays valid HTML whatever they
// hold; the player decodes the link before it reads it.
QString commandLink(const QString &command, const QString &items)
{
    // Items are percent-encoded, so "|" becomes %7C and "[]" becomes %5B%5D. The ${service} prefix
    // stays in the text as written.
    return QStringLiteral("${service}/link/KEY=%1://%2")
        .arg(command, QString::fromLatin1(QUrl::toPercentEncoding(items)));
}

// A play command on a channel page: the page's own address, the channel after "#fmid=", so the
// player marks the channel and asks it for more songs when these run out.
QString radioLink(quint32 channelId, const QString &items)
{
    return QStringLiteral("${service}%1#fmid=%2#KEY=JCplayer://%3")
        .arg(FakeDemoCatalogue::channelPagePath(channelId))
        .arg(channelId)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(items)));
}

QString anchor(const QString &href, const QString &text, const QString &extra = QString())
{
    // Only the href is escaped here. Callers pass text that is already escaped or a fixed label,
    // and extra is inserted as it stands.
    return QStringLiteral("<a%1 href=\"%2\">%3</a>").arg(extra, escaped(href), text);
}

} // namespace

QString FakeDemoCatalogue::defaultDir()
{
    // A folder fixed when the build compiles this file.
    return QStringLiteral(FAKESERVICE_DEMO_DIR);
}

const FakeDemoCatalogue::Singer *FakeDemoCatalogue::singer(quint32 id) const
{
    // A linear search. The pointer points into m_singers, so it is valid only until the list
    // changes, and load() clears it. The same holds for album() and song().
    for (const Singer &s : m_singers) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

const FakeDemoCatalogue::Album *FakeDemoCatalogue::album(quint32 id) const
{
    for (const Album &a : m_albums) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

const FakeDemoCatalogue::Song *FakeDemoCatalogue::song(quint32 id) const
{
    for (const Song &s : m_songs) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

QString FakeDemoCatalogue::songInfoPath(quint32 songId)
{
    // Song 50001 gives /html/pxml/6/50001.xml.
    return QStringLiteral("/html/pxml/%1/%2.xml").arg(folderOf(songId)).arg(songId);
}

QString FakeDemoCatalogue::songFilePath(quint32 songId)
{
    return QStringLiteral("/mp3/%1.mp3").arg(songId);
}

QString FakeDemoCatalogue::singerPicturePath(quint32 singerId)
{
    // Singer 601 gives /pic/gstx/1/601.jpg.
    return QStringLiteral("/pic/gstx/%1/%2.jpg").arg(folderOf(singerId)).arg(singerId);
}

QString FakeDemoCatalogue::albumPicturePath(quint32 albumId)
{
    return QStringLiteral("/pic/zj/%1.png").arg(albumId);
}

QString FakeDemoCatalogue::channelPagePath(quint32 channelId)
{
    return QStringLiteral("/fmclass/%1.html").arg(channelId);
}

QString FakeDemoCatalogue::artistOf(const Song &song) const
{
    const Singer *s = singer(song.singerId);
    // Gives an empty artist when the singer id is unknown.
    return s ? s->name : QString();
}

bool FakeDemoCatalogue::fail(const QString &error)
{
    // Returns false so that a caller can report and stop in a single statement.
    m_error = error;
    return false;
}

bool FakeDemoCatalogue::load(const QString &dir)
{
    // m_dir is set even when the read fails. The lists start empty on each load, and a failed load
    // keeps the entries parsed before the error.
    m_dir = dir;
    m_error.clear();
    m_singers.clear();
    m_albums.clear();
    m_songs.clear();
    m_channels.clear();
    QFile file(QDir(dir).filePath(QStringLiteral("catalogue.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
    QTextStream in(&file);
    // A kind word, then the rest of the line, which is split into fields on "|".
    static const QRegularExpression kindAndRest(QStringLiteral("^(\\w+)\\s+(.*)$"));
    int lineNumber = 0;
    while (!in.atEnd()) {
        // The counter also counts blank and comment lines, so an error names the file's real line.
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = kindAndRest.match(line);
        QStringList fields = match.captured(2).split(QLatin1Char('|'));
        for (QString &field : fields)
            field = field.trimmed();
        // parseLine's message in m_error is wrapped with the file name and line number.
        if (!match.hasMatch() || !parseLine(match.captured(1), fields))
            return fail(QStringLiteral("%1:%2: %3").arg(file.fileName()).arg(lineNumber).arg(m_error));
    }
    if (m_songs.isEmpty())
        return fail(QStringLiteral("%1: no songs").arg(file.fileName()));
    // References are checked only after the whole file is read, so singers, albums and songs may
    // appear in any order.
    for (const Song &s : std::as_const(m_songs)) {
        if (!singer(s.singerId) || !album(s.albumId))
            return fail(QStringLiteral("song %1: unknown singer or album").arg(s.id));
    }
    for (const Album &a : std::as_const(m_albums)) {
        if (!singer(a.singerId))
            return fail(QStringLiteral("album %1: unknown singer").arg(a.id));
    }
    for (const Channel &c : std::as_const(m_channels)) {
        for (quint32 id : c.songIds) {
            if (!song(id))
                return fail(QStringLiteral("channel %1: unknown song %2").arg(c.id).arg(id));
        }
    }
    // The templates are checked now, so a mistake in one shows when the catalogue is loaded
    // rather than as a page the player cannot show.
    for (const char *page : kPages) {
        // renderPage has already recorded its error through fail(), so an empty page is enough to
        // stop here.
        if (renderPage(QLatin1String(page)).isEmpty())
            return false;
    }
    for (const Channel &c : std::as_const(m_channels)) {
        if (renderPage(QLatin1String(kChannelTemplate), &c).isEmpty())
            return false;
    }
    // An empty keyword finds nothing, so this renders the search template with the no-results
    // message. That checks the search template's directives too.
    return !searchPage(QString()).isEmpty();
}

bool FakeDemoCatalogue::parseLine(const QString &kind, const QStringList &fields)
{
    // Parses an unsigned id and rejects text that is not a number and 0. The value is written even
    // when the check fails.
    const auto id = [&fields](int index, quint32 *value) {
        bool ok = false;
        *value = fields.value(index).toUInt(&ok);
        return ok && *value > 0;
    };
    if (kind == QLatin1String("singer")) {
        Singer s;
        // A field count other than exactly 2 fails, so an extra "|" in a name breaks the line.
        if (fields.size() != 2 || !id(0, &s.id) || fields.at(1).isEmpty())
            return fail(QStringLiteral("a singer is: id | name"));
        s.name = fields.at(1);
        m_singers << s;
        return true;
    }
    if (kind == QLatin1String("album")) {
        Album a;
        if (fields.size() != 3 || !id(0, &a.id) || fields.at(1).isEmpty() || !id(2, &a.singerId))
            return fail(QStringLiteral("an album is: id | name | singer id"));
        a.name = fields.at(1);
        m_albums << a;
        return true;
    }
    if (kind == QLatin1String("song")) {
        Song s;
        if (fields.size() != 8 || !id(0, &s.id) || fields.at(1).isEmpty() || !id(2, &s.singerId) ||
            !id(3, &s.albumId))
            return fail(QStringLiteral("a song is: id | title | singer id | album id | seconds | beat ms | "
                                       "notes | lyric lines"));
        s.title = fields.at(1);
        // Text that is not a number becomes 0, which the range check rejects. Seconds must be
        // 5–600 and the beat 50–5000 ms.
        s.seconds = fields.at(4).toInt();
        s.beatMs = fields.at(5).toInt();
        if (s.seconds < 5 || s.seconds > 600 || s.beatMs < 50 || s.beatMs > 5000)
            return fail(QStringLiteral("song %1: seconds or beat out of range").arg(s.id));
        bool anyNote = false;
        // Notes are separated by spaces. Every token must parse, and at least one must be a real
        // note, so the tune always has a voice.
        const QStringList notes = fields.at(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &note : notes) {
            const int n = noteNumber(note);
            if (n == 0)
                return fail(QStringLiteral("song %1: \"%2\" is no note").arg(s.id).arg(note));
            anyNote = anyNote || n > 0;
            s.notes << n;
        }
        if (!anyNote)
            return fail(QStringLiteral("song %1: no notes").arg(s.id));
        // Lyric lines are separated by "/". A piece of spaces only survives the split and becomes
        // an empty line after trimming.
        const QStringList lines = fields.at(7).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &lyricLine : lines)
            s.lyricLines << lyricLine.trimmed();
        if (s.lyricLines.isEmpty())
            return fail(QStringLiteral("song %1: no lyric").arg(s.id));
        // Only songs are checked for a repeated id. A repeated singer, album or channel is kept,
        // and the lookups find the first one.
        if (song(s.id))
            return fail(QStringLiteral("song %1 twice").arg(s.id));
        m_songs << s;
        return true;
    }
    if (kind == QLatin1String("channel")) {
        Channel c;
        if (fields.size() != 3 || !id(0, &c.id) || fields.at(1).isEmpty())
            return fail(QStringLiteral("a channel is: id | name | song ids"));
        c.name = fields.at(1);
        // Unknown song ids pass here; load() checks them once the whole file is read.
        if (!songsFromArgument(fields.at(2), &c.songIds) || c.songIds.isEmpty())
            return fail(QStringLiteral("channel %1: bad song ids").arg(c.id));
        m_channels << c;
        return true;
    }
    return fail(QStringLiteral("unknown entry \"%1\"").arg(kind));
}

bool FakeDemoCatalogue::songsFromArgument(const QString &argument, QList<quint32> *ids)
{
    ids->clear();
    // "all" takes the songs in m_songs at the time of the call. While parsing, a channel with
    // "all" therefore gets only the songs listed above it, but a template directive gets every
    // song.
    if (argument == QLatin1String("all")) {
        for (const Song &s : std::as_const(m_songs))
            *ids << s.id;
        return true;
    }
    // Ids are separated by spaces, and any word that is not a number fails. A 0 passes here, but
    // no song has id 0, so later checks report it as unknown.
    const QStringList words = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool ok = false;
        const quint32 id = word.toUInt(&ok);
        if (!ok)
            return false;
        *ids << id;
    }
    return true;
}

QString FakeDemoCatalogue::lrc(const Song &song) const
{
    // A header line at 0.5 s, "title - artist", comes before the lyrics.
    QString text = lrcTime(0.5) + song.title + QStringLiteral(" - ") + artistOf(song) + QLatin1Char('\n');
    const double first = 3.0;
    const double last = song.seconds - 3.0;
    const int count = int(song.lyricLines.size());
    for (int i = 0; i < count; ++i) {
        // The lines are spread evenly from 3 s to seconds − 3: a 30 s song with four lines gets 3,
        // 11, 19 and 27 s. A single line sits at 3 s, which avoids dividing by zero.
        const double at = count == 1 ? first : first + (last - first) * i / (count - 1);
        text += lrcTime(at) + song.lyricLines.at(i) + QLatin1Char('\n');
    }
    return text;
}

QByteArray FakeDemoCatalogue::songInfoXml(const Song &song, qint64 fileSize) const
{
    const Album *a = album(song.albumId);
    // The play state is always the playable value, and mp3size is the size of the file actually
    // made. The album picture keeps the ${image} prefix, and the lyric goes into tlrcword while
    // tqrcword stays empty.
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<song>\n"
                       "<id>%1</id>\n<name><![CDATA[%2]]></name>\n<wma><![CDATA[%3]]></wma>\n"
                       "<playstate>%4</playstate>\n<mp3time>%5</mp3time>\n<mp3size>%6</mp3size>\n"
                       "<gsid>%7</gsid>\n<geshou><![CDATA[%8]]></geshou>\n<zjid>%9</zjid>\n")
            .arg(song.id)
            .arg(song.title, songFilePath(song.id), QString::fromLatin1(kPlayable))
            .arg(song.seconds)
            .arg(fileSize)
            .arg(song.singerId)
            .arg(artistOf(song))
            .arg(song.albumId) +
        QStringLiteral("<zjname><![CDATA[%1]]></zjname>\n<zjpic><![CDATA[${image}%2]]></zjpic>\n"
                       "<tqrcword><![CDATA[]]></tqrcword>\n<tlrcword><![CDATA[%3]]></tlrcword>\n</song>\n")
            .arg(a ? a->name : QString(), albumPicturePath(song.albumId), lrc(song));
    return xml.toUtf8();
}

QList<quint32> FakeDemoCatalogue::songsOfAlbum(quint32 albumId) const
{
    QList<quint32> ids;
    // The ids come back in catalogue order, and the list is empty when no song matches.
    for (const Song &s : m_songs) {
        if (s.albumId == albumId)
            ids << s.id;
    }
    return ids;
}

QList<quint32> FakeDemoCatalogue::songsOfSinger(quint32 singerId) const
{
    QList<quint32> ids;
    for (const Song &s : m_songs) {
        if (s.singerId == singerId)
            ids << s.id;
    }
    return ids;
}

// The items the player's pages send: id, "[]", artist " - " title (and the album for the play
// and add commands), each ended by "|".
QString FakeDemoCatalogue::itemsOf(const QList<quint32> &ids, bool withAlbum) const
{
    QString items;
    for (quint32 id : ids) {
        const Song *s = song(id);
        // Every id must be a catalogue song, since the lookups are dereferenced unchecked. Song
        // 50001 gives "50001[]artist - title[]album|" with the album, or the same without
        // "[]album".
        items += QString::number(id) + QStringLiteral("[]") + artistOf(*s) + QStringLiteral(" - ") + s->title;
        if (withAlbum)
            items += QStringLiteral("[]") + album(s->albumId)->name;
        items += QLatin1Char('|');
    }
    return items;
}

// The radio queue's own form, as the channel answers more songs: artist "-" title.
QString FakeDemoCatalogue::radioItemsOf(const QList<quint32> &ids) const
{
    QString items;
    for (quint32 id : ids) {
        const Song *s = song(id);
        // Unlike itemsOf, there are no spaces around the dash and never an album:
        // "50001[]artist-title|".
        items += QString::number(id) + QStringLiteral("[]") + artistOf(*s) + QLatin1Char('-') + s->title +
                 QLatin1Char('|');
    }
    return items;
}

QString FakeDemoCatalogue::songTable(const QList<quint32> &ids, const Channel *channel) const
{
    QString html = QStringLiteral("<table class=\"songs\">\n<tr><th></th><th>歌名</th><th>歌手</th>"
                                  "<th>专辑</th><th>时长</th><th>操作</th></tr>\n");
    // Every id must be a known song, which render() and load() check beforehand.
    for (int row = 0; row < ids.size(); ++row) {
        const Song *s = song(ids.at(row));
        const QList<quint32> one{s->id};
        QString play;
        QString add;
        // Rows of a channel page get a radio link and no add link, so the add cell stays empty.
        if (channel) {
            // On a channel page the radio plays on from the chosen song through the channel.
            const QList<quint32> from = ids.mid(row) + ids.mid(0, row);
            play = radioLink(channel->id, radioItemsOf(from));
        } else {
            play = commandLink(QStringLiteral("JCplayer"), itemsOf(one, true));
            add = anchor(commandLink(QStringLiteral("Add"), itemsOf(one, true)), QStringLiteral("添加"),
                         QStringLiteral(" title=\"添加到播放列表\""));
        }
        // The title and the "播放" cell share the same play link. Download and favourite items carry
        // no album.
        html +=
            QStringLiteral("<tr><td class=\"n\">%1</td><td class=\"t\">%2</td><td>%3</td><td>%4</td>"
                           "<td class=\"d\">%5</td><td class=\"ops\">%6%7%8%9</td></tr>\n")
                .arg(row + 1)
                .arg(
                    anchor(play, escaped(s->title), QStringLiteral(" title=\"播放\"")), escaped(artistOf(*s)),
                    escaped(album(s->albumId)->name), durationText(s->seconds),
                    anchor(play, QStringLiteral("播放")), add,
                    anchor(commandLink(QStringLiteral("Down"), itemsOf(one, false)), QStringLiteral("下载")),
                    anchor(commandLink(QStringLiteral("Love"), itemsOf(one, false)), QStringLiteral("收藏")));
    }
    return html + QStringLiteral("</table>");
}

QString FakeDemoCatalogue::actionBar(const QList<quint32> &ids) const
{
    // All four links cover every id given. Play and add carry albums; download and favourite do
    // not.
    return QStringLiteral("<div class=\"actions\">%1%2%3%4</div>")
        .arg(anchor(commandLink(QStringLiteral("AllPlay"), itemsOf(ids, true)), QStringLiteral("全部播放"),
                    QStringLiteral(" class=\"main\"")),
             anchor(commandLink(QStringLiteral("AllAdd"), itemsOf(ids, true)), QStringLiteral("全部添加")),
             anchor(commandLink(QStringLiteral("AllDown"), itemsOf(ids, false)), QStringLiteral("全部下载")),
             anchor(commandLink(QStringLiteral("AllLove"), itemsOf(ids, false)), QStringLiteral("全部收藏")));
}

QString FakeDemoCatalogue::singerCards(const QList<quint32> &singerIds) const
{
    QString html = QStringLiteral("<div class=\"cards\">\n");
    for (quint32 singerId : singerIds) {
        // The ids must be known singers, since the lookup is dereferenced unchecked.
        const Singer &s = *singer(singerId);
        const QList<quint32> ids = songsOfSinger(s.id);
        html +=
            QStringLiteral("<div class=\"card round\"><img src=\"${image}%1\" alt=\"\"><div class=\"name\">%2"
                           "</div><div class=\"sub\">%3首歌曲</div><div class=\"links\">%4%5</div></div>\n")
                .arg(singerPicturePath(s.id), escaped(s.name))
                .arg(ids.size())
                .arg(ids.isEmpty() ? QString()
                                   : anchor(commandLink(QStringLiteral("AllPlay"), itemsOf(ids, true)),
                                            QStringLiteral("播放")),
                     anchor(commandLink(QStringLiteral("LoveSinger"),
                                        QString::number(s.id) + QLatin1Char('-') + s.name),
                            QStringLiteral("收藏歌手")));
    }
    return html + QStringLiteral("</div>");
}

QString FakeDemoCatalogue::albumCards(const QList<quint32> &albumIds) const
{
    QString html = QStringLiteral("<div class=\"cards\">\n");
    for (quint32 albumId : albumIds) {
        const Album &a = *album(albumId);
        const QList<quint32> ids = songsOfAlbum(a.id);
        // An album without songs gets no card at all.
        if (ids.isEmpty())
            continue;
        html +=
            QStringLiteral("<div class=\"card\"><img src=\"${image}%1\" alt=\"\"><div class=\"name\">%2</div>"
                           "<div class=\"sub\">%3</div><div class=\"links\">%4%5</div></div>\n")
                .arg(albumPicturePath(a.id), escaped(a.name), escaped(singer(a.singerId)->name),
                     anchor(commandLink(QStringLiteral("AllPlay"), itemsOf(ids, true)),
                            QStringLiteral("播放")),
                     anchor(commandLink(QStringLiteral("AllAdd"), itemsOf(ids, true)),
                            QStringLiteral("添加")));
    }
    return html + QStringLiteral("</div>");
}

QString FakeDemoCatalogue::channelList() const
{
    QString html = QStringLiteral("<div class=\"actions\">");
    // Each channel's link plays its whole song list from the first song.
    for (const Channel &c : m_channels)
        html += anchor(radioLink(c.id, radioItemsOf(c.songIds)), escaped(c.name));
    return html + QStringLiteral("</div>");
}

QString FakeDemoCatalogue::searchResults(const Found &found) const
{
    // The no-results message is shown only when all three lists are empty.
    if (found.songs.isEmpty() && found.singers.isEmpty() && found.albums.isEmpty())
        return QStringLiteral(
            "<div class=\"section\">\n<h2>没有找到相关的歌曲、歌手或专辑</h2>\n"
            "<p class=\"empty\">换个关键词试试：歌名、歌手名或专辑名的一部分。</p>\n</div>");
    QString html;
    // Writes one section: a heading, the count with its unit, and the body.
    const auto section = [&html](const QString &heading, qsizetype count, const QString &unit,
                                 const QString &body) {
        html += QStringLiteral("<div class=\"section\">\n<h2>%1<small>%2 %3</small></h2>\n%4\n</div>\n")
                    .arg(heading)
                    .arg(count)
                    .arg(unit, body);
    };
    if (!found.songs.isEmpty())
        section(QStringLiteral("歌曲"), found.songs.size(), QStringLiteral("首"),
                actionBar(found.songs) + songTable(found.songs, nullptr));
    if (!found.singers.isEmpty())
        section(QStringLiteral("歌手"), found.singers.size(), QStringLiteral("位"),
                singerCards(found.singers));
    if (!found.albums.isEmpty())
        section(QStringLiteral("专辑"), found.albums.size(), QStringLiteral("张"), albumCards(found.albums));
    return html;
}

QByteArray FakeDemoCatalogue::renderPage(const QString &templateName, const Channel *channel)
{
    return render(templateName, channel, nullptr);
}

QByteArray FakeDemoCatalogue::searchPage(const QString &keyword)
{
    // The search pointer enables the search-* directives; the keyword stays unescaped until
    // render() inserts it.
    const Search search{keyword, find(keyword)};
    return render(QLatin1String(kSearchTemplate), nullptr, &search);
}

QByteArray FakeDemoCatalogue::render(const QString &templateName, const Channel *channel,
                                     const Search *search)
{
    // Templates are read from m_dir/pages/<name>.html, so load() must have set m_dir first.
    QFile file(QDir(m_dir).filePath(QStringLiteral("pages/") + templateName + QStringLiteral(".html")));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        return QByteArray();
    }
    const QString text = QString::fromUtf8(file.readAll());
    // A directive is "<!--@name argument-->". The name is lowercase letters and dashes, and the
    // argument may not contain ">" and is trimmed.
    static const QRegularExpression directive(QStringLiteral("<!--@([a-z-]+)\\s*([^>]*?)\\s*-->"));
    QString out;
    qsizetype done = 0;
    auto it = directive.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The text since the last directive is copied, then the directive itself is skipped.
        out += text.mid(done, match.capturedStart() - done);
        done = match.capturedEnd();
        const QString name = match.captured(1);
        const QString argument = match.captured(2);
        const QString where = QStringLiteral("%1: <!--@%2-->: ").arg(file.fileName(), name);
        QList<quint32> ids;
        if (name == QLatin1String("songs") || name == QLatin1String("actions")) {
            // These directives need ids or "all" and nothing empty, and every id must be a
            // catalogue song before the table or bar is built.
            if (!songsFromArgument(argument, &ids) || ids.isEmpty()) {
                fail(where + QStringLiteral("song ids or \"all\" expected"));
                return QByteArray();
            }
            for (quint32 id : std::as_const(ids)) {
                if (!song(id)) {
                    fail(where + QStringLiteral("unknown song %1").arg(id));
                    return QByteArray();
                }
            }
            out += name == QLatin1String("songs") ? songTable(ids, nullptr) : actionBar(ids);
        } else if (name == QLatin1String("style")) {
            // The style sheet is inlined into the page rather than linked.
            QFile style(QDir(m_dir).filePath(QStringLiteral("style.css")));
            if (!style.open(QIODevice::ReadOnly)) {
                fail(where + QStringLiteral("cannot read %1").arg(style.fileName()));
                return QByteArray();
            }
            out += QString::fromUtf8(style.readAll());
        } else if (name == QLatin1String("singers")) {
            QList<quint32> all;
            for (const Singer &s : m_singers)
                all << s.id;
            out += singerCards(all);
        } else if (name == QLatin1String("albums")) {
            QList<quint32> all;
            for (const Album &a : m_albums)
                all << a.id;
            out += albumCards(all);
        } else if (name == QLatin1String("channels")) {
            out += channelList();
        } else if (name.startsWith(QLatin1String("channel-")) && channel) {
            if (name == QLatin1String("channel-name")) {
                out += escaped(channel->name);
            } else if (name == QLatin1String("channel-songs")) {
                out += songTable(channel->songIds, channel);
            } else if (name == QLatin1String("channel-actions")) {
                out +=
                    QStringLiteral("<div class=\"actions\">%1%2</div>")
                        .arg(anchor(radioLink(channel->id, radioItemsOf(channel->songIds)),
                                    QStringLiteral("播放本电台"), QStringLiteral(" class=\"main\"")),
                             anchor(commandLink(QStringLiteral("AllDown"), itemsOf(channel->songIds, false)),
                                    QStringLiteral("全部下载")));
            } else {
                fail(where + QStringLiteral("unknown directive"));
                return QByteArray();
            }
        } else if (name.startsWith(QLatin1String("search-")) && search) {
            // Search directives likewise need a search. Any other search-* name is unknown.
            if (name == QLatin1String("search-keyword")) {
                out += escaped(search->keyword);
            } else if (name == QLatin1String("search-results")) {
                out += searchResults(search->found);
            } else {
                fail(where + QStringLiteral("unknown directive"));
                return QByteArray();
            }
        } else {
            fail(where +
                 (name.startsWith(QLatin1String("channel-"))  ? QStringLiteral("only on a channel page")
                  : name.startsWith(QLatin1String("search-")) ? QStringLiteral("only on a search page")
                                                              : QStringLiteral("unknown directive")));
            return QByteArray();
        }
    }
    // The text after the last directive; a template without directives comes back unchanged.
    out += text.mid(done);
    return out.toUtf8();
}

bool FakeDemoCatalogue::install(FakeWebService *service)
{
    // The checks run in this order: the service is running, a catalogue is loaded, ffmpeg is on
    // the path, and the folder's routes load.
    if (!service || !service->isRunning())
        return fail(QStringLiteral("the service is not running"));
    if (m_songs.isEmpty())
        return fail(QStringLiteral("no catalogue loaded"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return fail(QStringLiteral("the ffmpeg command is needed to make the demo songs"));
    if (!service->loadFixtures(m_dir))
        return fail(QStringLiteral("cannot load %1/routes.txt").arg(m_dir));

    // All songs at once: each is one short encoder run, and together they take about as long as
    // the longest. With a song cache, a song made from the same arguments before is taken from it.
    QTemporaryDir temporary;
    // A temporary folder is needed only without a cache. Its songs vanish when install() returns,
    // which is why each file is read into memory below.
    if (m_songCache.isEmpty() && !temporary.isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(temporary.errorString()));
    const QDir folder(m_songCache.isEmpty() ? temporary.path() : m_songCache);
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        return fail(QStringLiteral("cannot make %1").arg(folder.path()));
    // files runs parallel to m_songs for every song, cached or not. runs and made run parallel to
    // each other, for the songs being made.
    QStringList files;
    std::vector<std::unique_ptr<QProcess>> runs;
    std::vector<std::pair<quint32, QString>> made; // song id, and its file once ffmpeg is done
    for (const Song &s : std::as_const(m_songs)) {
        const QString seconds = QString::number(s.seconds);
        const Album *a = album(s.albumId);
        // Generates d seconds of the tune at 44100 Hz, fades in over 50 ms and out over the last 2
        // s, and encodes a stereo 128 kbit/s MP3 tagged with title, artist and album.
        QStringList arguments = {
            QStringLiteral("-hide_banner"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(tuneExpression(s), seconds),
            QStringLiteral("-af"),
            QStringLiteral("afade=t=in:d=0.05,afade=t=out:st=%1:d=2").arg(s.seconds - 2),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"),
            QStringLiteral("-b:a"),
            QStringLiteral("128k"),
            QStringLiteral("-metadata"),
            QStringLiteral("title=") + s.title,
            QStringLiteral("-metadata"),
            QStringLiteral("artist=") + artistOf(s),
            QStringLiteral("-metadata"),
            QStringLiteral("album=") + (a ? a->name : QString())};
        // Named after everything that makes the song, so a changed catalogue never finds an old
        // file in the cache.
        const QString file = folder.filePath(
            QStringLiteral("%1-%2.mp3")
                .arg(s.id)
                .arg(QString::fromLatin1(QCryptographicHash::hash(arguments.join(QLatin1Char('\n')).toUtf8(),
                                                                  QCryptographicHash::Sha1)
                                             .toHex())));
        // Added before the cache check, so files.at(i) still belongs to m_songs.at(i) when a song
        // is cached.
        files << file;
        if (QFile::exists(file))
            continue;
        // Written under another name and renamed once whole: a run cut short leaves no song that
        // a later install would take for a made one.
        arguments << file + QStringLiteral(".part.mp3");
        auto run = std::make_unique<QProcess>();
        run->setProcessChannelMode(QProcess::MergedChannels);
        // Started without waiting, so all the encoder runs proceed side by side.
        run->start(ffmpeg, arguments);
        runs.push_back(std::move(run));
        made.emplace_back(s.id, file);
    }
    QString failures;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QProcess &run = *runs.at(i);
        const QString &file = made.at(i).second;
        // Each run gets up to 120 s. The finished file gets its real name only after a clean exit
        // with code 0.
        const bool ok = run.waitForFinished(120000) && run.exitStatus() == QProcess::NormalExit &&
                        run.exitCode() == 0 && QFile::rename(file + QStringLiteral(".part.mp3"), file);
        if (!ok) {
            // A failure is collected rather than returned, so every other run is still waited on
            // before the errors are reported together.
            run.kill();
            run.waitForFinished(2000);
            failures += QStringLiteral("song %1: %2 %3\n")
                            .arg(made.at(i).first)
                            .arg(run.errorString(), QString::fromLocal8Bit(run.readAll()).trimmed());
        }
    }
    if (!failures.isEmpty())
        return fail(QStringLiteral("ffmpeg failed:\n") + failures);

    for (qsizetype i = 0; i < m_songs.size(); ++i) {
        const Song &s = m_songs.at(i);
        // Index i matches the song, whether its file came from the cache or was just made.
        QFile mp3(files.at(i));
        if (!mp3.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(mp3.fileName()));
        const QByteArray data = mp3.readAll();
        // The whole MP3 is served from memory, and the song info reports that same byte count as
        // mp3size.
        service->serveFile(FakeHost::Files, songFilePath(s.id), data, "audio/mpeg");
        service->setAnswer(FakeHost::Site, songInfoPath(s.id), FakeAnswer::xml(songInfoXml(s, data.size())));
        // The lyric request's keyword is the artist followed directly by the title.
        const QByteArray lyric = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n"
                                                "<tqrcword><![CDATA[]]></tqrcword>\n"
                                                "<tlrcword><![CDATA[%1]]></tlrcword>\n</kvr>\n")
                                     .arg(lrc(s))
                                     .toUtf8();
        service->setAnswer(FakeHost::Service,
                           QStringLiteral("/do/apiHandler.ashx?t=GetLrcContent&keyword=") + artistOf(s) +
                               s.title,
                           FakeAnswer::xml(lyric));
    }

    for (const Album &a : std::as_const(m_albums))
        service->setAnswer(FakeHost::Image, albumPicturePath(a.id),
                           FakeAnswer::bytes(albumPicture(a.id), "image/png"));
    for (const Singer &s : std::as_const(m_singers))
        service->setAnswer(FakeHost::Image, singerPicturePath(s.id),
                           FakeAnswer::bytes(singerPicture(s.id), "image/png"));

    // Radio: the channel list, each channel's page, and more songs for a channel that has run out
    // (any other channel id gets the whole catalogue).
    QString channels = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n");
    // One <fm> entry per channel, pointing at its page under ${service}. Each page is rendered
    // with its channel.
    for (const Channel &c : std::as_const(m_channels)) {
        channels += QStringLiteral("<fm><name>%1</name><url>${service}%2</url></fm>\n")
                        .arg(escaped(c.name), channelPagePath(c.id));
        const QByteArray page = renderPage(QLatin1String(kChannelTemplate), &c);
        if (page.isEmpty())
            return false;
        service->setAnswer(FakeHost::Service, channelPagePath(c.id),
                           FakeAnswer::text(page, 200, "text/html;charset=utf-8"));
        // A channel that runs out asks for more and gets its own list again, after "fmlist:" and
        // two spaces.
        service->setAnswer(FakeHost::Service,
                           QStringLiteral("/do/apiHandler.ashx?t=GetMoreFmSongs_new&fmid=%1").arg(c.id),
                           FakeAnswer::text(("fmlist:  " + radioItemsOf(c.songIds)).toUtf8()));
    }
    service->setAnswer(FakeHost::Service, QStringLiteral("/do/apihandler.ashx?t=GetFMClass"),
                       FakeAnswer::xml((channels + QStringLiteral("</kvr>\n")).toUtf8()));
    QList<quint32> all;
    for (const Song &s : std::as_const(m_songs))
        all << s.id;
    // Registered without an fmid, this answers with every song in catalogue order.
    service->setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=GetMoreFmSongs_new"),
                       FakeAnswer::text(("fmlist:  " + radioItemsOf(all)).toUtf8()));

    for (const char *name : kPages) {
        const QByteArray page = renderPage(QLatin1String(name));
        if (page.isEmpty())
            return false;
        // Each page template is served at /<name>.html.
        service->setAnswer(FakeHost::Service, QStringLiteral("/%1.html").arg(QLatin1String(name)),
                           FakeAnswer::text(page, 200, "text/html;charset=utf-8"));
    }

    // The searches answer from copies: the handlers run on the server's thread.
    service->setHandler(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diySearch"),
                        [catalogue = *this](const FakeRequest &r) {
                            // The copy taken when the handler was set is searched, so later
                            // changes to this catalogue do not reach it.
                            return FakeAnswer::xml(catalogue.searchAnswer(
                                r.query().queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded)));
                        });
    service->setHandler(
        FakeHost::Service, QStringLiteral("/search.aspx"), [catalogue = *this](const FakeRequest &r) mutable {
            return FakeAnswer::text(
                catalogue.searchPage(r.query().queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded)),
                200, "text/html;charset=utf-8");
        });

    // The favourites come last, once every song they describe has been served.
    installFavourites(service);
    return true;
}

FakeDemoCatalogue::Found FakeDemoCatalogue::find(const QString &keyword) const
{
    // The keyword is trimmed. An empty keyword finds nothing, so the search page shows the
    // no-results message.
    const QString k = keyword.trimmed();
    Found found;
    if (k.isEmpty())
        return found;
    // A case-insensitive substring match. Songs match by title or artist, singers by name, and
    // albums by name or by their singer's name.
    const auto has = [&k](const QString &text) { return text.contains(k, Qt::CaseInsensitive); };
    for (const Song &s : m_songs) {
        if (has(s.title) || has(artistOf(s)))
            found.songs << s.id;
    }
    for (const Singer &s : m_singers) {
        if (has(s.name))
            found.singers << s.id;
    }
    for (const Album &a : m_albums) {
        const Singer *who = singer(a.singerId);
        if (has(a.name) || (who && has(who->name)))
            found.albums << a.id;
    }
    return found;
}

QByteArray FakeDemoCatalogue::searchAnswer(const QString &keyword) const
{
    const Found found = find(keyword);
    QByteArray out;
    // The songs, singers and albums elements are always written, even when empty; names go into
    // CDATA.
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("kvr"));
    const auto cdata = [&xml](const char *name, const QString &text) {
        xml.writeStartElement(QLatin1String(name));
        xml.writeCDATA(text);
        xml.writeEndElement();
    };
    xml.writeStartElement(QStringLiteral("songs"));
    for (quint32 id : found.songs) {
        const Song &s = *song(id);
        const Singer *who = singer(s.singerId);
        xml.writeStartElement(QStringLiteral("song"));
        xml.writeTextElement(QStringLiteral("mid"), QString::number(s.id));
        cdata("mname", s.title);
        cdata("gsname", who ? who->name : QString());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("singers"));
    for (quint32 id : found.singers) {
        const Singer &s = *singer(id);
        xml.writeStartElement(QStringLiteral("singer"));
        xml.writeTextElement(QStringLiteral("gsid"), QString::number(s.id));
        cdata("gsname", s.name);
        cdata("gsurl", QStringLiteral("${service}/geshou.html?singer=%1").arg(s.id));
        cdata("pic", QStringLiteral("${image}") + singerPicturePath(s.id));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("albums"));
    for (quint32 id : found.albums) {
        const Album &a = *album(id);
        const Singer *who = singer(a.singerId);
        xml.writeStartElement(QStringLiteral("album"));
        xml.writeTextElement(QStringLiteral("diyid"), QString::number(a.id));
        cdata("name", a.name);
        cdata("gsname", who ? who->name : QString());
        cdata("albumurl", QStringLiteral("${service}/zhuanti.html?album=%1").arg(a.id));
        cdata("pic", QStringLiteral("${image}") + albumPicturePath(a.id));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

void FakeDemoCatalogue::installFavourites(FakeWebService *service) const
{
    // Whoever logs in finds these three lists (the default list takes the member's id), covered
    // with album pictures of the catalogue.
    const auto favourite = [this](const Song &s) {
        // A song becomes a favourite entry. A missing singer or album gives empty names, not an
        // error.
        const Singer *who = singer(s.singerId);
        const Album *from = album(s.albumId);
        // 128 kbit/s, as the songs are made.
        return FakeFavourites::Song{QString::number(s.id),
                                    s.title,
                                    who ? who->name : QString(),
                                    QString::number(s.singerId),
                                    from ? from->name : QString(),
                                    QString::number(s.albumId),
                                    s.seconds,
                                    qint64(s.seconds) * 16000};
    };
    // Ids missing from the catalogue are dropped from a list without notice.
    const auto songsOf = [this, &favourite](std::initializer_list<quint32> ids) {
        QList<FakeFavourites::Song> list;
        for (quint32 id : ids) {
            if (const Song *s = song(id))
                list << favourite(*s);
        }
        return list;
    };
    const auto cover = [](quint32 albumId) { return QStringLiteral("${image}") + albumPicturePath(albumId); };
    FakeFavourites favourites;
    // The list "0" has no cover picture; the two other lists use album covers 702 and 703.
    favourites.setTemplate({
        {QStringLiteral("0"), QStringLiteral("我喜欢的歌曲"), QString(),
         songsOf({50001, 50004, 50006, 50010})},
        {QStringLiteral("3001"), QStringLiteral("旅途"), cover(702), songsOf({50004, 50005, 50011})},
        {QStringLiteral("3002"), QStringLiteral("安静的夜"), cover(703),
         songsOf({50006, 50007, 50012, 50002})},
    });
    // A song added to a list is kept with what the catalogue says of it, so it comes back whole at
    // the next sync, after a restart too.
    QList<FakeFavourites::Song> catalogue;
    // Every catalogue song is given as known, so any song added to a list can be described again
    // later.
    for (const Song &s : m_songs)
        catalogue << favourite(s);
    favourites.setKnownSongs(catalogue);
    favourites.install(service);

    // Every singer of the catalogue with its songs; whoever logs in follows three of them.
    QList<FakeFavSingers::Singer> known;
    // Each singer is listed with the songs it sings, in catalogue order; a singer without songs is
    // listed with none.
    for (const Singer &s : m_singers) {
        FakeFavSingers::Singer entry{QString::number(s.id), s.name, {}};
        for (quint32 id : songsOfSinger(s.id)) {
            const Song *one = song(id);
            // The album lookup is checked, so an album missing from the catalogue leaves an empty
            // album name.
            const Album *from = album(one->albumId);
            entry.songs << FakeFavSingers::Song{QString::number(one->id), one->title,
                                                QString::number(one->albumId), from ? from->name : QString(),
                                                QString::number(one->seconds)};
        }
        known << entry;
    }
    FakeFavSingers singers;
    singers.setCatalogue(known);
    // The followed singers are given by id in this order: 603, 601, 602.
    singers.setTemplate({QStringLiteral("603"), QStringLiteral("601"), QStringLiteral("602")});
    singers.install(service);
}
