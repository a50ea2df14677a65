/*
 * Reads a local audio file's length and tags through the BASS audio library, or in one pass
 * through KVR_ReadFileInfo. The raw "%TITL|%ARTI|%ALBM" tag text becomes title, artist and album
 * in g_applySongTagRules, where the file name overrides the tags. Streams opened here are released
 * through g_handStreamToFreeQueue: it passes them to the queue that g_setStreamFreeQueue
 * installed, or frees them itself when none is set. g_readSongFileAside runs g_readSongFile
 * through diskqueue::postParallel while a nested loop keeps the GUI thread's events flowing.
 */
#include "services/core/SongFileInfo.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include "audio/kvraudio.h"
#include "services/core/DiskQueue.h"

namespace {

const QString &unknownArtist()
{
    static const QString text = QStringLiteral("未知艺术家");
    return text;
}

const QString &unknownAlbum()
{
    static const QString text = QStringLiteral("未知专辑");
    return text;
}

// Letters and digits, at least one letter: "mp3", "flac"; not "2" nor " Brightside".
bool isExtension(QStringView text)
{
    // An empty text has no letter, so it is not an extension: a title that ends in "." keeps its
    // dot.
    bool letter = false;
    for (const QChar c : text) {
        const bool isLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!isLetter && !(c >= u'0' && c <= u'9'))
            return false;
        letter = letter || isLetter;
    }
    return letter;
}

struct FreeQueue
{
    // Guards queue, which g_setStreamFreeQueue may replace on one thread while another thread
    // hands over a stream.
    QMutex lock;
    std::function<void(quint32)> queue;
};

FreeQueue &freeQueue()
{
    static FreeQueue q;
    return q;
}

} // namespace

void g_setStreamFreeQueue(std::function<void(quint32 handle)> queue)
{
    QMutexLocker locker(&freeQueue().lock);
    freeQueue().queue = std::move(queue);
}

void g_handStreamToFreeQueue(quint32 handle)
{
    if (handle == 0)
        return;
    // The queue is copied under the lock and called outside it. A slow queue then blocks no other
    // caller, and a queue that calls g_setStreamFreeQueue does not lock the mutex a second time.
    std::function<void(quint32)> queue;
    {
        QMutexLocker locker(&freeQueue().lock);
        queue = freeQueue().queue;
    }
    if (queue) {
        queue(handle);
        return;
    }
    // With no queue installed yet, the stream is freed here.
    BASS_StreamFree(handle);
}

float g_getSongDuration(const QString &path)
{
    const QByteArray file = path.toLocal8Bit();
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, file.constData(), 0, 0, 0);
    if (!stream)
        return 0;
    const QWORD bytes = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    double seconds = 0;
    // QWORD(-1) is BASS's failure value for a length. Both it and any non-positive result give 0.
    if (bytes != QWORD(-1))
        seconds = BASS_ChannelBytes2Seconds(stream, bytes);
    g_handStreamToFreeQueue(stream);
    return seconds > 0 ? float(seconds) : 0.0f;
}

void g_getSongTag(const QString &path, QString &title, QString &artist, QString &album)
{
    QString tagText;
    const QByteArray file = path.toLocal8Bit();
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, file.constData(), 0, 0, BASS_STREAM_DECODE);
    if (stream) {
        const char *tags = TAGS_Read(stream, "%TITL|%ARTI|%ALBM");
        if (tags)
            tagText = QString::fromLocal8Bit(tags);
        g_handStreamToFreeQueue(stream);
    }
    // The tag text goes to the rules even when the file cannot be opened, so the file name alone
    // then decides title and artist.
    g_applySongTagRules(path, tagText, title, artist, album);
}

SongFileInfo g_readSongFile(const QString &path)
{
    SongFileInfo info;
    double seconds = 0;
    const char *tags = KVR_ReadFileInfo(path.toLocal8Bit().constData(), "%TITL|%ARTI|%ALBM", &seconds);
    info.seconds = seconds > 0 ? float(seconds) : 0.0f;
    g_applySongTagRules(path, tags ? QString::fromLocal8Bit(tags) : QString(), info.title, info.artist,
                        info.album);
    return info;
}

bool g_readSongFileAside(const QString &path, SongFileInfo *info)
{
    QEventLoop loop;
    bool arrived = false;
    // The answer is dropped once the loop has gone: a quit ended the wait and this call returned.
    diskqueue::postParallel<SongFileInfo>(
        "bool __cdecl g_readSongFileAside(const class QString &,struct SongFileInfo *)", &loop,
        [path] { return g_readSongFile(path); },
        [&](const SongFileInfo &read) {
            *info = read;
            arrived = true;
            loop.quit();
        });
    loop.exec();
    // True only when the read's answer came before the loop ended.
    return arrived;
}

void g_applySongTagRules(const QString &path, const QString &tagText, QString &title, QString &artist,
                         QString &album)
{
    title.clear();
    artist = unknownArtist();
    album = unknownAlbum();

    if (!tagText.trimmed().isEmpty()) {
        // The tag text is split at its first two "|". "T|A|B" gives title T, artist A and album B.
        // "T|A" leaves the album empty, so it becomes the unknown album. A text with no "|" is all
        // title.
        const int first = tagText.indexOf(QLatin1Char('|'));
        const int second = first < 0 ? -1 : tagText.indexOf(QLatin1Char('|'), first + 1);
        QString tagTitle = tagText;
        QString tagArtist;
        QString tagAlbum;
        if (first >= 0) {
            tagTitle = tagText.left(first);
            if (second >= 0) {
                tagArtist = tagText.mid(first + 1, second - first - 1);
                tagAlbum = tagText.mid(second + 1);
            } else {
                tagArtist = tagText.mid(first + 1);
            }
        }
        title = tagTitle;

        static const QRegularExpression onlyQuestionMarks(QStringLiteral("(^\\?{1,})(\\s{0,})(\\?{1,}$)"));
        album = tagAlbum.simplified();
        if (onlyQuestionMarks.match(album).hasMatch() || album.isEmpty() || album == QLatin1String(" "))
            album = unknownAlbum();
        artist = tagArtist.simplified();
        if (artist.isEmpty() || artist == QLatin1String(" "))
            artist = unknownArtist();
    }

    // The file name decides title (always) and artist (when it has a "-"). Paths use "/".
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The name is split at its first "-". "Singer - Title.mp3" gives artist "Singer" and, after
    // trimming and the extension cut, title "Title". The tags' title is replaced in every case.
    const int dash = name.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        artist = name.left(dash);
        title = name.mid(dash + 1);
    } else {
        title = name;
    }
    title = title.trimmed();
    // Cut the extension and its dot. Not a fixed four characters: a file handed over at start or
    // by a second start may have none ("晨光" would lose its title) or a longer one (".flac"
    // would leave a dot). An extension is letters and digits after the last dot, so the text of
    // "Mr. Brightside" or "Vol.2" stays.
    const int dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && isExtension(QStringView(title).mid(dot + 1)))
        title.truncate(dot);
    artist = artist.trimmed();
}

QString g_bassErrorSentence(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral(": The file could not be opened");
    case 6:
        return QStringLiteral(": The sample format is not supported by the device/drivers");
    case 41:
        return QStringLiteral(": The file's format is not recognised/supported");
    case 44:
        return QStringLiteral(": The file uses a codec that is not available/supported");
    default:
        // A code without a sentence gives a space and the number, as " 7".
        return QLatin1Char(' ') + QString::number(code);
    }
}
