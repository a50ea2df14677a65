// The instant search from a keystroke to the local results painted, over a 10,000-song play list
// and a 20,000-song library in folders, printed beside a bare loop of QString::contains over the
// same 30,000 "title - singer" texts (the least any matching can cost). Also the one-off cost of
// the pinyin keys (paid when the search box takes the focus) and a first keystroke without them.
// Each keystroke is timed twice: with the debug lines off, as the player runs by default, and on
// (one line per hit), written to a file as when the player's output is kept.
//   searchbench [runs per keyword, default 21]

#include "BenchDisplay.h"
#include "BenchTiming.h"
#include "online/WgtInstantSearch.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

struct Song
{
    QString title;
    QString singer;
};

// Titles of two to five common characters and a few Latin ones, singers of two or three, made
// the same way every run.
std::vector<Song> makeSongs(int count, quint32 seed)
{
    const QString hanzi =
        QStringLiteral("春天晴雨风花雪月山海星光夜梦心爱你我他走进来回家路远方小城故事时间等待");
    const QStringList latin = {QStringLiteral("Love"), QStringLiteral("Song"), QStringLiteral("Live"),
                               QStringLiteral("Remix")};
    std::vector<Song> songs;
    songs.reserve(size_t(count));
    quint32 x = seed;
    const auto next = [&x](quint32 n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    for (int i = 0; i < count; ++i) {
        QString title;
        for (quint32 k = 0, n = 2 + next(4); k < n; ++k)
            title += hanzi.at(qsizetype(next(quint32(hanzi.size()))));
        if (next(5) == 0)
            title += QLatin1Char(' ') + latin.at(qsizetype(next(quint32(latin.size()))));
        QString singer;
        for (quint32 k = 0, n = 2 + next(2); k < n; ++k)
            singer += hanzi.at(qsizetype(next(quint32(hanzi.size()))));
        songs.push_back(Song{title, singer});
    }
    return songs;
}

// While it lives, the debug lines are on and standard error goes to a file: formatting and
// writing the lines is what they cost, a terminal would only add its own drawing.
class DebugLinesToFile
{
public:
    DebugLinesToFile()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file.open())
            ::dup2(m_file.handle(), STDERR_FILENO);
        QLoggingCategory::setFilterRules(QStringLiteral("kvr.*.debug=true"));
    }
    ~DebugLinesToFile()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("kvr.*.debug=false"));
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    DebugLinesToFile(const DebugLinesToFile &) = delete;
    DebugLinesToFile &operator=(const DebugLinesToFile &) = delete;

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

class BenchHost : public InstantSearchHost
{
public:
    std::vector<Song> queue;
    std::vector<Song> library;
    void visitSongs(InstantSearchVisitor &visitor) override
    {
        for (size_t i = 0; i < queue.size(); ++i)
            visitor.song(InstantSearchSource::PlayList, 0, int(i), &queue[i], queue[i].title,
                         queue[i].singer);
        // A hundred folders of two hundred songs.
        for (size_t i = 0; i < library.size(); ++i)
            visitor.song(InstantSearchSource::Folder, int(i / 200), int(i % 200), &library[i],
                         library[i].title, library[i].singer);
    }
    void locateSong(const QString &, int, int, const QString &) override {}
    void playOnlineSong(const QString &) override {}
    void openPage(const QString &) override {}
};

} // namespace

int main(int argc, char *argv[])
{
    benchdisplay::offscreenWithoutDisplay();
    QApplication app(argc, argv);
    // Off as the player runs unless asked; each keystroke is timed again with them on.
    QLoggingCategory::setFilterRules(QStringLiteral("kvr.*.debug=false"));
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 21;

    BenchHost host;
    host.queue = makeSongs(10000, 1);
    host.library = makeSongs(20000, 2);
    QStringList texts;
    for (const auto *list : {&host.queue, &host.library}) {
        for (const Song &s : *list)
            texts << s.title + QStringLiteral(" - ") + s.singer;
    }

    WgtInstantSearch popup;
    popup.setHost(&host);
    // Without a service client the request never goes out: the local part only.
    popup.move(40, 40);

    const auto keystroke = [&popup](const QString &text) {
        popup.search(text);
        popup.repaint();
    };
    QElapsedTimer clock;
    clock.start();
    keystroke(QStringLiteral("c"));
    const double coldMs = double(clock.nsecsElapsed()) / 1e6;
    WgtInstantSearch warmed;
    warmed.setHost(&host);
    clock.restart();
    warmed.prepare();
    double longestSliceMs = 0;
    while (warmed.warmUpPending() > 0) {
        QElapsedTimer slice;
        slice.start();
        QCoreApplication::processEvents();
        longestSliceMs = qMax(longestSliceMs, double(slice.nsecsElapsed()) / 1e6);
    }
    const double prepareMs = double(clock.nsecsElapsed()) / 1e6;

    QTextStream out(stdout);
    out << "songs: " << host.queue.size() << " in the play list, " << host.library.size() << " in folders\n";
    out << "first keystroke without keys: " << QString::number(coldMs, 'f', 1)
        << " ms; computing every key ahead: " << QString::number(prepareMs, 'f', 1)
        << " ms in slices of at most " << QString::number(longestSliceMs, 'f', 1) << " ms\n\n";
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("keyword"), -10)
               .arg(QStringLiteral("hits"), 7)
               .arg(QStringLiteral("keystroke ms"), 14)
               .arg(QStringLiteral("contains-loop ms"), 18)
               .arg(QStringLiteral("keystroke ms, debug on"), 24);
    int bad = 0;
    for (const QString &keyword :
         {QStringLiteral("c"), QStringLiteral("ch"), QStringLiteral("chun"), QStringLiteral("zjl"),
          QStringLiteral("春天"), QStringLiteral("love"), QStringLiteral("xyzq")}) {
        const double searchMs = benchtiming::timeMs(runs, [&] { keystroke(keyword); });
        int found = 0;
        const double loopMs = benchtiming::timeMs(runs, [&] {
            found = 0;
            for (const QString &t : std::as_const(texts))
                found += t.contains(keyword) ? 1 : 0;
        });
        double debugMs = 0;
        {
            const DebugLinesToFile debugOn;
            debugMs = benchtiming::timeMs(runs, [&] { keystroke(keyword); });
        }
        if (searchMs >= 16.0)
            ++bad;
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(keyword, -10)
                   .arg(popup.localHitCount(), 7)
                   .arg(QString::number(searchMs, 'f', 2), 14)
                   .arg(QString::number(loopMs, 'f', 2), 18)
                   .arg(QString::number(debugMs, 'f', 2), 24);
    }
    out << "\nkeystrokes at or over 16 ms (debug lines off): " << bad << "\n";
    return 0;
}
