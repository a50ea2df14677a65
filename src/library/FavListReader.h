#pragma once

#include "library/FavListAnswers.h"
#include "services/core/FavSongInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// Reads the answers of the favourite lists (the list of lists, and each list's songs into song
// records), and of a singer's songs, and frees song records, on worker threads: an answer of
// thousands of lists or songs takes longer to decode and read, and a sync's records longer to
// free, than the window may wait.
//
// An answer is read into a tree of nodes, which costs far more than its text or its records (a
// list's songs at their node bound, some 250 MB). So the trees being built, of every reader
// together, share one budget of nodes, the bound of one answer (kvrxml::kMaxXmlNodesSongList): a
// read first counts its answer's nodes and waits until the trees before it have gone. However many
// lists a sync brings at once, they hold at most one answer's worth of tree.
//
// A read comes back through listsRead or listRead on the reader's thread. Reads that are not wanted any more
// (dropReads: a new sync, a failed one, the page's end) hand back nothing: a queued one never
// starts and a running one stops at its next song, so the reader's end waits at most for the
// running reads to get there (the parse of one answer, whose size the web client bounds) and for
// the records already handed over to be freed. Whoever starts reads keeps their number small: the
// queue is not bounded here.
//
// Threads: the public operations and the signals run on the reader's thread. A worker touches only
// its own answer, the records it makes and the drop flag of its reads.
class FavListReader : public QObject
{
    Q_OBJECT
public:
    // The nodes one sync may read in all its songs answers together, its lists' and its singers',
    // taken by each answer as it is read; made anew for every sync.
    using SyncBudget = std::shared_ptr<std::atomic<qint64>>;
    static SyncBudget newSyncBudget(qint64 nodes) { return std::make_shared<std::atomic<qint64>>(nodes); }

    // One list's or singer's songs as read. The records are new; whoever takes them from songs owns them,
    // and those left are freed with the read.
    struct Read
    {
        bool valid = false;      // the text is the songs asked for (FavListAnswers::Songs::valid)
        bool overBudget = false; // not read: its sync's budget had too few nodes left
        // The budget it was read against (none given: null), which names the sync it counted in.
        SyncBudget budget;
        bool hasDiyId = false;
        QString diyId;
        QList<_tag_favsonginfo_ *> songs;
        Read() = default;
        Read(const Read &) = delete;
        Read &operator=(const Read &) = delete;
        ~Read();
    };

    explicit FavListReader(QObject *parent = nullptr);
    ~FavListReader() override;

    // Reads a list of lists; tag comes back with it.
    void readLists(const QString &xml, quintptr tag);

    // Reads one list's answer, the body as the service sent it (UTF-8); each record names the list
    // (listName, listId). Its nodes are taken from budget (none given: no budget), and an answer
    // that finds too few left is not read (overBudget). tag comes back with the read.
    void read(const QByteArray &body, const QString &listName, const QString &listId, quintptr tag,
              SyncBudget budget = {});
    // Reads a singer's songs (FavListAnswers::parseSingerSongs), the body as the service sent it,
    // against budget as a list's answer is read. tag comes back with them.
    void readSingerSongs(const QByteArray &body, quintptr tag, SyncBudget budget = {});
    // The reads started so far are not wanted any more.
    void dropReads();
    // Reads started and neither handed back nor dropped.
    int readsPending() const { return m_nPending; }
    // Frees the records on a worker; nothing may point at them any more.
    void freeLater(QList<_tag_favsonginfo_ *> songs);

    // Reads, in this process, that made every record of their answer: what a drop spares shows
    // here.
    static int readsCompleted();

signals:
    void listsRead(const FavListAnswers::Lists &lists, quintptr tag);
    void listRead(FavListReader::Read &read, quintptr tag);
    void singerSongsRead(FavListReader::Read &read, quintptr tag);

private:
    // Reads the songs of a decoded answer; stop is set when the reads are dropped.
    using ParseSongs =
        std::function<FavListAnswers::Songs(const QString &xml, const std::atomic<bool> *stop)>;
    // Both kinds of songs answers: decoded, their tree's nodes counted and taken from the budgets,
    // read into records and handed back through readSignal, on a worker.
    void readSongs(const QByteArray &body, quintptr tag, SyncBudget budget, ParseSongs parse,
                   void (FavListReader::*readSignal)(Read &, quintptr));
    using Dropped = std::shared_ptr<std::atomic<bool>>;
    // From a worker: hands a read back on the reader's thread, unless its reads are dropped by
    // then.
    void handBack(Dropped dropped, std::function<void()> emitRead);

    static constexpr int kWorkers = 2;
    QThreadPool m_workers;
    // Set when the reads started under it are dropped; each drop starts a new one.
    Dropped m_dropped;
    int m_nPending = 0;
};
