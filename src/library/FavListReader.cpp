#include "library/FavListReader.h"

#include "library/FavListAnswers.h"

#include <QMetaObject>

namespace {

std::atomic<int> g_readsCompleted{0};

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
        auto lists = std::make_shared<FavListAnswers::Lists>(FavListAnswers::parseLists(xml));
        handBack(dropped, [this, lists, tag] { emit listsRead(*lists, tag); });
    });
}

void FavListReader::read(const QString &xml, const QString &listName, const QString &listId, quintptr tag)
{
    ++m_nPending;
    m_workers.start([this, xml, listName, listId, tag, dropped = m_dropped] {
        if (dropped->load())
            return;
        auto read = std::make_shared<Read>();
        const FavListAnswers::Songs answer = FavListAnswers::parseSongs(xml, dropped.get());
        if (dropped->load())
            return;
        read->valid = answer.valid;
        read->hasDiyId = answer.hasDiyId;
        read->diyId = answer.diyId;
        read->songs.reserve(answer.songs.size());
        for (const _tag_favsonginfo_ &received : answer.songs) {
            if (dropped->load())
                return; // the records made so far go with read
            auto *song = new _tag_favsonginfo_(received);
            song->bDeleted = 0;
            song->sGedanName = listName;
            song->sGedanId = listId;
            read->songs << song;
        }
        g_readsCompleted.fetch_add(1);
        handBack(dropped, [this, read, tag] { emit listRead(*read, tag); });
    });
}

void FavListReader::readSingerSongs(const QString &xml, quintptr tag)
{
    ++m_nPending;
    m_workers.start([this, xml, tag, dropped = m_dropped] {
        if (dropped->load())
            return;
        const FavListAnswers::SingerSongs answer = FavListAnswers::parseSingerSongs(xml);
        auto read = std::make_shared<Read>();
        read->valid = answer.valid;
        read->songs.reserve(answer.songs.size());
        for (const _tag_favsonginfo_ &received : answer.songs) {
            if (dropped->load())
                return; // the records made so far go with read
            read->songs << new _tag_favsonginfo_(received);
        }
        g_readsCompleted.fetch_add(1);
        handBack(dropped, [this, read, tag] { emit singerSongsRead(*read, tag); });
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
