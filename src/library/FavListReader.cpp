#include "library/FavListReader.h"

#include "library/FavListAnswers.h"
#include "platform/XmlAnswer.h"

#include <QMetaObject>
#include <QSemaphore>

#include <algorithm>

namespace {

std::atomic<int> g_readsCompleted{0};

QSemaphore &treeNodes()
{
    static QSemaphore nodes(kvrxml::kMaxXmlNodesSongList);
    return nodes;
}

// The nodes of one answer's tree, taken from the budget of every reader for as long as the object
// lives. A text of more nodes than the whole budget takes all of it (the reader refuses it
// anyway). While it waits, a drop of its reads ends the wait with nothing taken.
class TreeNodes
{
public:
    TreeNodes(const QString &xml, const std::atomic<bool> &dropped)
    {
        (void)kvrxml::screenXmlText(xml,
                                    kvrxml::ScreenBounds{kvrxml::kMaxXmlNodesSongList, kvrxml::kMaxXmlValue},
                                    nullptr, nullptr, &m_nodes);
        const int wanted = int(std::clamp<qsizetype>(m_nodes, 1, kvrxml::kMaxXmlNodesSongList));
        while (!treeNodes().tryAcquire(wanted, 50)) {
            if (dropped.load())
                return;
        }
        m_taken = wanted;
    }
    ~TreeNodes()
    {
        if (m_taken)
            treeNodes().release(m_taken);
    }
    TreeNodes(const TreeNodes &) = delete;
    TreeNodes &operator=(const TreeNodes &) = delete;
    bool taken() const { return m_taken > 0; }
    // The nodes the text holds (up to the answer's bound).
    qsizetype nodes() const { return m_nodes; }

private:
    qsizetype m_nodes = 0;
    int m_taken = 0;
};

} // namespace

FavListReader::Read::~Read()
{
    qDeleteAll(songs);
}

FavListReader::FavListReader(QObject *parent)
    : QObject(parent)
    , m_dropped(std::make_shared<std::atomic<bool>>(false))
{
    m_workers.setMaxThreadCount(kWorkers);
}

FavListReader::~FavListReader()
{
    dropReads();
    // The frees already handed over still run: the records would be lost otherwise. The workers
    // post back to this object, so it must outlive them.
    m_workers.waitForDone();
}

void FavListReader::handBack(Dropped dropped, std::function<void()> emitRead)
{
    QMetaObject::invokeMethod(
        this,
        [this, dropped = std::move(dropped), emitRead = std::move(emitRead)] {
            // A drop between the worker's last look and now counts as well.
            if (dropped->load())
                return;
            --m_nPending;
            emitRead();
        },
        Qt::QueuedConnection);
}

void FavListReader::readLists(const QString &xml, quintptr tag)
{
    ++m_nPending;
    m_workers.start([this, xml, tag, dropped = m_dropped] {
        if (dropped->load())
            return;
        const TreeNodes tree(xml, *dropped);
        if (!tree.taken())
            return;
        auto lists = std::make_shared<FavListAnswers::Lists>(FavListAnswers::parseLists(xml));
        handBack(dropped, [this, lists, tag] { emit listsRead(*lists, tag); });
    });
}

void FavListReader::read(const QByteArray &body, const QString &listName, const QString &listId, quintptr tag,
                         SyncBudget budget)
{
    readSongs(
        body, tag, std::move(budget),
        [listName, listId](const QString &xml, const std::atomic<bool> *stop) {
            FavListAnswers::Songs answer = FavListAnswers::parseSongs(xml, stop);
            for (_tag_favsonginfo_ &song : answer.songs) {
                song.bDeleted = 0;
                song.sGedanName = listName;
                song.sGedanId = listId;
            }
            return answer;
        },
        &FavListReader::listRead);
}

void FavListReader::readSingerSongs(const QByteArray &body, quintptr tag, SyncBudget budget)
{
    readSongs(
        body, tag, std::move(budget),
        [](const QString &xml, const std::atomic<bool> *) {
            FavListAnswers::SingerSongs answer = FavListAnswers::parseSingerSongs(xml);
            FavListAnswers::Songs songs;
            songs.valid = answer.valid;
            songs.songs = std::move(answer.songs);
            return songs;
        },
        &FavListReader::singerSongsRead);
}

void FavListReader::readSongs(const QByteArray &body, quintptr tag, SyncBudget budget, ParseSongs parse,
                              void (FavListReader::*readSignal)(Read &, quintptr))
{
    ++m_nPending;
    m_workers.start([this, body, tag, budget = std::move(budget), parse = std::move(parse), readSignal,
                     dropped = m_dropped] {
        if (dropped->load())
            return;
        auto read = std::make_shared<Read>();
        read->budget = budget;
        const FavListAnswers::Songs answer = [&] {
            const QString xml = QString::fromUtf8(body);
            const TreeNodes tree(xml, *dropped);
            if (!tree.taken())
                return FavListAnswers::Songs();
            if (budget && budget->fetch_sub(tree.nodes()) < tree.nodes()) {
                read->overBudget = true;
                return FavListAnswers::Songs();
            }
            return parse(xml, dropped.get());
        }();
        if (dropped->load())
            return;
        read->valid = answer.valid;
        read->hasDiyId = answer.hasDiyId;
        read->diyId = answer.diyId;
        read->songs.reserve(answer.songs.size());
        for (const _tag_favsonginfo_ &received : answer.songs) {
            if (dropped->load())
                return; // the records made so far go with read
            read->songs << new _tag_favsonginfo_(received);
        }
        g_readsCompleted.fetch_add(1);
        handBack(dropped, [this, read, tag, readSignal] { emit(this->*readSignal)(*read, tag); });
    });
}

void FavListReader::dropReads()
{
    m_dropped->store(true);
    m_dropped = std::make_shared<std::atomic<bool>>(false);
    m_nPending = 0;
}

void FavListReader::freeLater(QList<_tag_favsonginfo_ *> songs)
{
    if (songs.isEmpty())
        return;
    m_workers.start([songs = std::move(songs)] { qDeleteAll(songs); });
}

int FavListReader::readsCompleted()
{
    return g_readsCompleted.load();
}
