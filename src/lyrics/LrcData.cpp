#include "lyrics/LrcData.h"

#include "lyrics/LyricsLog.h"
#include "services/core/EncipheredFile.h"
#include "services/core/FileNameBase64.h"
#include "services/core/Globals.h"
#include "services/core/SongCachePaths.h"
#include "services/core/TextCut.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The record

void LrcData::clear()
{
    kind = kLineTimed;
    words.clear();
    lines.clear();
}

bool LrcData::isUsable() const
{
    return !words.isEmpty() && (kind != kWordTimed || !lines.isEmpty());
}

int LrcData::lineCount() const
{
    return int(kind == kWordTimed ? lines.size() : words.size());
}

QString LrcData::lineText(int line) const
{
    if (line < 0 || line >= lineCount())
        return QString();
    return kind == kWordTimed ? lines.at(line).text : words.at(line).text;
}

int LrcData::lineStart(int line) const
{
    if (line < 0 || line >= lineCount())
        return 0;
    return kind == kWordTimed ? lines.at(line).start : words.at(line).start;
}

int LrcData::lineEnd(int line) const
{
    if (line < 0 || line >= lineCount())
        return 0;
    if (line + 1 < lineCount())
        return lineStart(line + 1);
    if (kind != kWordTimed)
        return words.at(line).end();
    const LrcLine &l = lines.at(line);
    if (l.wordCount <= 0)
        return l.start;
    const int last = l.firstWord + l.wordCount - 1;
    return last < words.size() ? words.at(last).end() : l.start;
}

int LrcData::lineFirstWord(int line) const
{
    if (line < 0 || line >= lineCount())
        return 0;
    return kind == kWordTimed ? lines.at(line).firstWord : line;
}

int LrcData::lineWordCount(int line) const
{
    if (line < 0 || line >= lineCount())
        return 0;
    if (kind != kWordTimed)
        return 1;
    // Never more words than the list holds, whoever filled the record.
    const LrcLine &l = lines.at(line);
    return int(qBound(qsizetype(0), qsizetype(l.wordCount), words.size() - l.firstWord));
}

int LrcData::lineAt(int position) const
{
    const int count = lineCount();
    if (count == 0)
        return -1;
    // A linear scan: a lyric has a few hundred lines at most, and word-timed lines need not be
    // in strict order when a file's tags are not.
    int current = 0;
    for (int i = 0; i < count; ++i) {
        if (lineStart(i) <= position)
            current = i;
    }
    return current;
}

int LrcData::wordAt(int line, int position) const
{
    const int first = lineFirstWord(line);
    const int count = lineWordCount(line);
    int current = -1;
    for (int i = first; i < first + count; ++i) {
        if (words.at(i).start <= position)
            current = i;
    }
    return current;
}

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

int digitOf(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

int digitOf(QChar c)
{
    return c.unicode() < 128 ? digitOf(char(c.unicode())) : -1;
}

bool isDigit(char c)
{
    return digitOf(c) >= 0;
}

bool isDigit(QChar c)
{
    return digitOf(c) >= 0;
}

bool is(char c, char x)
{
    return c == x;
}

bool is(QChar c, char x)
{
    return c == QLatin1Char(x);
}

// Reads at most maxDigits decimal digits at pos; false when there is none.
template <class Text> bool readNumber(const Text &s, qsizetype &pos, int maxDigits, int *value, int *digits)
{
    int v = 0;
    int n = 0;
    while (pos < s.size() && n < maxDigits && isDigit(s.at(pos))) {
        v = v * 10 + digitOf(s.at(pos));
        ++pos;
        ++n;
    }
    *value = v;
    *digits = n;
    return n > 0;
}

// A time tag open m:ss[.f] close at pos (s[pos] == open): minutes of up to 5 digits, seconds of
// one or two, a fraction of one to three digits after "." or ":". The time in hundredths and the
// position after the closing character; false for anything else.
template <class Text>
bool readTimeTag(const Text &s, qsizetype pos, char open, char close, int *time, qsizetype *end)
{
    if (pos >= s.size() || !is(s.at(pos), open))
        return false;
    ++pos;
    int minutes = 0, seconds = 0, fraction = 0, digits = 0;
    if (!readNumber(s, pos, 5, &minutes, &digits))
        return false;
    if (pos >= s.size() || !is(s.at(pos), ':'))
        return false;
    ++pos;
    if (!readNumber(s, pos, 2, &seconds, &digits))
        return false;
    int hundredths = 0;
    if (pos < s.size() && (is(s.at(pos), '.') || is(s.at(pos), ':'))) {
        ++pos;
        if (!readNumber(s, pos, 3, &fraction, &digits))
            return false;
        hundredths = digits == 1 ? fraction * 10 : digits == 2 ? fraction : fraction / 10;
    }
    if (pos >= s.size() || !is(s.at(pos), close))
        return false;
    *time = (minutes * 60 + seconds) * 100 + hundredths;
    *end = pos + 1;
    return true;
}

// The line without a trailing "\r" (files written on Windows).
QByteArray withoutCr(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool isBlank(const QByteArray &text)
{
    return text.trimmed().isEmpty();
}

// The first "[" of the line followed by a digit: a timed line.
bool isTimedLine(const QByteArray &line)
{
    const qsizetype p = line.indexOf('[');
    return p >= 0 && p + 1 < line.size() && isDigit(line.at(p + 1));
}

// Every time tag of a line repeats its text in the normalised lyric: a line of a few hundred
// thousand tags before a long text made gigabytes of it. A song's lyric has a few hundred lines;
// the tags past this many are read past and dropped.
constexpr size_t kMaxTimedLines = 10000;

struct TimedLine
{
    int time;
    QByteArray tag; // as written, brackets included
    QByteArray text;
};

// Time tags "[...]" from the line's first "[" on, one after another, then the text.
bool readTimedLine(const QByteArray &piece, std::vector<TimedLine> *out)
{
    qsizetype pos = piece.indexOf('[');
    if (pos < 0)
        return false;
    std::vector<std::pair<int, QByteArray>> tags;
    int time = 0;
    qsizetype end = 0;
    while (readTimeTag(piece, pos, '[', ']', &time, &end)) {
        if (out->size() + tags.size() < kMaxTimedLines)
            tags.emplace_back(time, piece.mid(pos, end - pos));
        pos = end;
    }
    // Every tag repeats the text: only what a line can keep is carried on. Four bytes for each
    // character it keeps are more than UTF-8 needs, and more than any real line's word tags take
    // beside its words; the line's own bound cuts the rest later.
    const QByteArray text = piece.mid(pos, kMaxLyricLineChars * 4);
    if (tags.empty() || isBlank(text))
        return false;
    for (auto &tag : tags)
        out->push_back({tag.first, tag.second, text});
    return true;
}

// One line of the normalised text: its tag's time and the text after it.
bool readNormalisedLine(const QString &line, int *time, QString *text)
{
    const qsizetype p = line.indexOf(QLatin1Char('['));
    qsizetype end = 0;
    if (p < 0 || !readTimeTag(line, p, '[', ']', time, &end))
        return false;
    *text = line.mid(end);
    return true;
}

struct WordTag
{
    int time;
    qsizetype start; // of "<"
    qsizetype end;   // after ">"
};

std::vector<WordTag> wordTags(const QString &text)
{
    std::vector<WordTag> tags;
    qsizetype pos = text.indexOf(QLatin1Char('<'));
    while (pos >= 0) {
        int time = 0;
        qsizetype end = 0;
        if (readTimeTag(text, pos, '<', '>', &time, &end)) {
            tags.push_back({time, pos, end});
            pos = text.indexOf(QLatin1Char('<'), end);
        } else {
            pos = text.indexOf(QLatin1Char('<'), pos + 1);
        }
    }
    return tags;
}

bool hasWordTag(const QString &text)
{
    const qsizetype p = text.indexOf(QLatin1Char('<'));
    return p >= 0 && p + 1 < text.size() && isDigit(text.at(p + 1));
}

QString cutText(const QString &text, qsizetype max)
{
    return text.size() <= max ? text : g_cutText(text, max).toString();
}

// Appends a word to a line as far as the line has room; false when it had none left, and the
// line's later words are then dropped.
bool appendWord(LrcData &data, LrcLine &line, LrcWord word)
{
    const qsizetype room = kMaxLyricLineChars - line.text.size();
    if (room <= 0)
        return false;
    word.text = cutText(word.text, room);
    line.text += word.text;
    ++line.wordCount;
    data.words.append(std::move(word));
    return true;
}

int clampToInt(qint64 v)
{
    return int(qBound(qint64(std::numeric_limits<int>::min()), v, qint64(std::numeric_limits<int>::max())));
}

// A decimal integer (optional sign, surrounding blanks allowed) that fits in 32 bits.
bool readInteger(QStringView text, qint64 *value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    *value = v;
    return ok;
}

} // namespace

namespace lrcparse {

QString decodeLyricText(const QByteArray &plain)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(plain);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid()) {
        QString legacy = gb(plain);
        if (!gb.hasError())
            return legacy;
    }
    return text;
}

int preProcessLrc(QByteArray &source, QByteArray &result)
{
    qsizetype lineStart = 0;
    qsizetype timedStart = -1;
    while (lineStart < source.size()) {
        qsizetype next = source.indexOf('\n', lineStart);
        if (next < 0)
            next = source.size();
        if (isTimedLine(source.mid(lineStart, next - lineStart))) {
            timedStart = lineStart;
            break;
        }
        lineStart = next + 1;
    }
    if (timedStart < 0)
        return -1;

    result = source.left(timedStart);
    source = source.mid(timedStart);

    std::vector<TimedLine> lines;
    for (const QByteArray &raw : source.split('\n')) {
        const QByteArray piece = withoutCr(raw);
        // Short pieces are pause marks and stray fragments.
        if (piece.size() < 11)
            continue;
        readTimedLine(piece, &lines);
    }
    // By time, equal times by text; a one-digit minute sorts by its value, not its characters.
    std::stable_sort(lines.begin(), lines.end(), [](const TimedLine &a, const TimedLine &b) {
        return a.time != b.time ? a.time < b.time : a.text < b.text;
    });
    for (const TimedLine &line : lines)
        result += line.tag + line.text + '\n';
    return 0;
}

} // namespace lrcparse

namespace {

// False when the text holds no timed line.
bool parseLrcInto(const QString &text, LrcData *out)
{
    LrcData &data = *out;
    data.clear();
    QByteArray source = text.toUtf8();
    QByteArray normalised;
    if (lrcparse::preProcessLrc(source, normalised) != 0)
        return false;

    const QStringList lines = QString::fromUtf8(normalised).split(QLatin1Char('\n'));
    bool decided = false;
    int previousLineEnd = 0;
    for (const QString &line : lines) {
        int time = 0;
        QString body;
        if (!readNormalisedLine(line, &time, &body))
            continue;
        if (!decided) {
            decided = true;
            data.kind = hasWordTag(body) ? LrcData::kWordTimed : LrcData::kLineTimed;
            // The first line is shown from the start of the song, whatever its tag says.
            time = 0;
        }
        if (data.kind == LrcData::kLineTimed) {
            if (!data.words.isEmpty())
                data.words.last().length = qMax(0, time - data.words.last().start);
            data.words.append({time, 0, cutText(body, kMaxLyricLineChars)});
            continue;
        }

        // Word-timed: a tag before every word and one after the last; the line's own tag is
        // not used, the line starts where the previous one ended.
        const std::vector<WordTag> tags = wordTags(body);
        if (tags.size() < 2)
            continue;
        LrcLine l;
        l.start = data.lines.isEmpty() ? 0 : previousLineEnd;
        l.firstWord = int(data.words.size());
        for (size_t i = 0; i + 1 < tags.size(); ++i) {
            const QString word = body.mid(tags[i].end, tags[i + 1].start - tags[i].end);
            if (!appendWord(data, l, {tags[i].time, qMax(0, tags[i + 1].time - tags[i].time), word}))
                break;
        }
        if (!data.lines.isEmpty())
            data.lines.last().length = qMax(0, l.start - data.lines.last().start);
        previousLineEnd = tags.back().time;
        data.lines.append(l);
    }
    return true;
}

} // namespace

namespace lrcparse {

LrcData parseLrc(const QString &text)
{
    LrcData data;
    parseLrcInto(text, &data);
    return data;
}

LrcData parseQrc(const QString &text)
{
    LrcData data;
    data.kind = LrcData::kWordTimed;
    qint64 offset = 0;      // milliseconds
    qint64 previousEnd = 0; // hundredths
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QStringView line(rawLine);
        const qsizetype p = line.indexOf(QLatin1Char('['));
        if (p < 0 || p + 1 >= line.size())
            continue;
        if (!isDigit(line.at(p + 1))) {
            if (line.mid(p + 1).startsWith(QLatin1String("offset:"))) {
                const qsizetype close = line.indexOf(QLatin1Char(']'), p + 8);
                qint64 v = 0;
                if (close > 0 && readInteger(line.mid(p + 8, close - p - 8), &v))
                    offset = v;
            }
            continue;
        }
        const qsizetype comma = line.indexOf(QLatin1Char(','), p + 1);
        if (comma < 0)
            continue;
        qint64 lineStartMs = 0;
        if (!readInteger(line.mid(p + 1, comma - p - 1), &lineStartMs))
            continue;
        const qsizetype close = line.indexOf(QLatin1Char(']'), comma);
        if (close < 0)
            continue;

        LrcLine l;
        // Current as soon as the previous line's last word has ended; 20 ms later when the
        // line itself starts well after that.
        l.start = clampToInt(lineStartMs > 10 * previousEnd + 20 ? previousEnd + 2 : previousEnd);
        l.firstWord = int(data.words.size());
        qsizetype pos = close;
        for (;;) {
            const qsizetype open = line.indexOf(QLatin1Char('('), pos + 1);
            if (open < 0)
                break;
            const qsizetype sep = line.indexOf(QLatin1Char(','), open + 1);
            if (sep < 0)
                break;
            const qsizetype shut = line.indexOf(QLatin1Char(')'), sep + 1);
            if (shut < 0)
                break;
            qint64 s = 0, d = 0;
            if (!readInteger(line.mid(open + 1, sep - open - 1), &s) ||
                !readInteger(line.mid(sep + 1, shut - sep - 1), &d))
                break;
            const QString word = line.mid(pos + 1, open - pos - 1).toString();
            LrcWord w{clampToInt((s + offset) / 10), clampToInt(d / 10), word};
            if (!appendWord(data, l, w))
                break;
            previousEnd = qint64(w.start) + w.length;
            pos = shut;
        }
        data.lines.append(l);
    }
    return data;
}

} // namespace lrcparse

// ---------------------------------------------------------------------------------------------
// Files

namespace lrcfiles {

QString songNameFromPath(const QString &songPath)
{
    QString name = songPath.mid(songPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (!name.contains(QLatin1String(" - "))) {
        // The cache names streamed songs by the Base64 form of their name; a local file named
        // without " - " is no such form, and keeping it gives the service a real keyword.
        const QString decoded = decodeFileNameBase64(name);
        if (!decoded.isEmpty() && encodeFileNameBase64(decoded) == name)
            name = decoded;
    }
    return name;
}

QString lyricPath(const QString &lrcDir, const QString &songName, bool wordTimed)
{
    return g_lyricFilePath(lrcDir, songName, wordTimed ? QStringLiteral(".qrc") : QStringLiteral(".lrc"));
}

QString findLyricFile(const QString &lrcDir, const QString &songName)
{
    for (bool wordTimed : {true, false}) {
        const QString path = lyricPath(lrcDir, songName, wordTimed);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

bool isQrcPath(const QString &path)
{
    return path.endsWith(QLatin1String(".qrc"), Qt::CaseInsensitive);
}

namespace {

// The deciphered text of the lyric file at path. False when there is none to parse; result then
// carries the status and the reason.
bool readLyricText(const QString &path, LrcLoadResult &result, QString &text, SimpleCrypt &crypt)
{
    const EncipheredFileContent content = g_readLyricFile(path, crypt);
    switch (content.state) {
    case EncipheredFileState::Missing:
        result.status = LrcLoadResult::Missing;
        return false;
    case EncipheredFileState::Unreadable:
        result.status = LrcLoadResult::Unreadable;
        result.error = content.errorText;
        qCDebug(lcLyrics).noquote() << path << result.error;
        return false;
    case EncipheredFileState::TooLarge:
        break;
    // An empty file holds no lyric either: it goes aside like a damaged one, so the lyric is
    // fetched again.
    case EncipheredFileState::Empty:
    case EncipheredFileState::Undecipherable:
        result.status = LrcLoadResult::Undecipherable;
        result.error = QStringLiteral("cannot be deciphered");
        qCDebug(lcLyrics).noquote() << "----- lyric file cannot be deciphered:" << path;
        return false;
    case EncipheredFileState::Ok:
        text = lrcparse::decodeLyricText(content.plain);
        return true;
    }
    result.status = LrcLoadResult::TooLarge;
    result.error = QStringLiteral("larger than %1 bytes").arg(kMaxLyricBytes);
    qCDebug(lcLyrics).noquote() << "lyric file refused, too large:" << path;
    return false;
}

} // namespace

LrcLoadResult loadQrcFile(const QString &path)
{
    return loadQrcFile(path, g_crypt);
}

LrcLoadResult loadQrcFile(const QString &path, SimpleCrypt &crypt)
{
    LrcLoadResult result;
    result.path = path;
    result.isQrc = true;
    QString text;
    if (!readLyricText(path, result, text, crypt))
        return result;
    qCDebug(lcLyrics).noquote() << QStringLiteral("----------卡拉OK歌词:") << text.size();
    result.data = lrcparse::parseQrc(text);
    result.status = LrcLoadResult::Loaded;
    return result;
}

LrcLoadResult loadLyricFile(const QString &path)
{
    return loadLyricFile(path, g_crypt);
}

LrcLoadResult loadLyricFile(const QString &path, SimpleCrypt &crypt)
{
    if (isQrcPath(path))
        return loadQrcFile(path, crypt);
    LrcLoadResult result;
    result.path = path;
    QString text;
    if (!readLyricText(path, result, text, crypt))
        return result;
    if (!parseLrcInto(text, &result.data)) {
        qCDebug(lcLyrics).noquote() << "----- preProcessLrc() Fail";
        result.status = LrcLoadResult::NoTimedLine;
        return result;
    }
    result.status = LrcLoadResult::Loaded;
    return result;
}

} // namespace lrcfiles
