// The favourite lists page's answers (FavListAnswers) and the text that carries songs waiting for
// a new list (FavEdits::waitingText). The input is read as the list of lists, as one list's songs,
// as songs given directly (a line per song: id, singer and name separated by tabs, so the fuzzer
// reaches the text without writing XML) and as a waiting text itself. Whatever songs come out,
// their waiting text must give back every song that has an id, each with its own id and no other
// song; singer and name come back too, as far as a dash in them leaves the reading whole.

#include "FuzzServices.h"

#include "library/FavEdits.h"
#include "library/FavListAnswers.h"

#include <cstdlib>

namespace {

bool dashFree(const QString &text)
{
    return !text.contains(QLatin1Char('-'));
}

void checkRoundTrip(const QList<_tag_favsonginfo_> &songs)
{
    QList<_tag_favsonginfo_> waiting;
    for (const _tag_favsonginfo_ &song : songs) {
        if (!song.mid.trimmed().isEmpty())
            waiting << song;
    }
    const QString text = FavEdits::waitingText(songs);
    const QList<_tag_favsonginfo_> back = FavEdits::waitingSongs(text);
    const QList<_tag_favsonginfo_> chosen = FavEdits::chooserSongs(text);
    if (back.size() != waiting.size() || chosen.size() != waiting.size())
        std::abort();
    for (qsizetype i = 0; i < waiting.size(); ++i) {
        const _tag_favsonginfo_ &song = waiting.at(i);
        if (back.at(i).mid != song.mid || chosen.at(i).mid != song.mid)
            std::abort();
        // The continuation keeps the blanks beside the dash; the chooser trims.
        if (dashFree(song.gsname) && dashFree(song.mname) &&
            (back.at(i).gsname != song.gsname + QLatin1Char(' ') ||
             back.at(i).mname != QLatin1Char(' ') + song.mname))
            std::abort();
        if (dashFree(song.gsname) &&
            (chosen.at(i).gsname != song.gsname.trimmed() || chosen.at(i).mname != song.mname.trimmed()))
            std::abort();
    }
}

QList<_tag_favsonginfo_> lineSongs(const QString &input)
{
    QList<_tag_favsonginfo_> songs;
    for (const QString &line : input.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        _tag_favsonginfo_ song;
        song.mid = fields.value(0);
        song.gsname = fields.value(1);
        song.mname = fields.value(2);
        songs << song;
    }
    return songs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ServicesInput oneInput;
    const QString input = QString::fromUtf8(fuzz::bytes(data, size));

    const FavListAnswers::Lists lists = FavListAnswers::parseLists(input);
    if (!lists.valid && !lists.lists.isEmpty())
        std::abort();

    const FavListAnswers::Songs answer = FavListAnswers::parseSongs(input);
    if (!answer.valid && (!answer.songs.isEmpty() || answer.hasDiyId))
        std::abort();
    for (const _tag_favsonginfo_ &song : answer.songs) {
        if (song.mid.isEmpty())
            std::abort();
        // The names become file names later.
        for (const QString &text : {song.mname, song.gsname, song.zjname}) {
            for (const QChar c : text) {
                if (QStringView(u"/:*?\"<>").contains(c))
                    std::abort();
            }
        }
    }
    checkRoundTrip(answer.songs);
    checkRoundTrip(lineSongs(input));

    // A waiting text as any sender wrote it: both readings find the same ids, and the chooser's
    // songs written again read back as they were.
    const QList<_tag_favsonginfo_> chosen = FavEdits::chooserSongs(input);
    const QList<_tag_favsonginfo_> read = FavEdits::waitingSongs(input);
    if (chosen.size() != read.size())
        std::abort();
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        if (chosen.at(i).mid != read.at(i).mid)
            std::abort();
    }
    checkRoundTrip(chosen);
    return 0;
}
