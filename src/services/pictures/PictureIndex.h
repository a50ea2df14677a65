#pragma once

#include "services/core/DiskQueue.h"
#include "services/core/GuardSignature.h"

#include <QDomDocument>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

// The picture indexes ("asso" and "s") are read on the disk queue, not on the window's thread: an
// index at its bounds takes a few hundred milliseconds to decipher and parse, and it is read while
// the window is being built. Being on the queue also puts the read before every save of the index,
// which is only ever queued after it.
//
// Until an index is in, what needs it waits at its cache's gate and runs, in the order it came,
// once the index arrives; what only looks a picture up (a row's painter) finds none meanwhile and
// looks again at its next paint, which the arrival brings about (MainWindowSeam::pictureIndexesRead).
//
// Threads: GUI thread, except the read itself.

// An index's document as it was read, and whether the cache may save it (g_openEncipheredXml).
struct PictureIndexDocument
{
    QDomDocument doc;
    bool storing = false;
};

// The read of the index at path, to run on any thread: a new index with the element childName
// when there is none, or none that is whole. Made on the GUI thread (it takes its own copy of the
// cipher). An exception is logged under signature and leaves an index kept in memory only.
std::function<PictureIndexDocument()> g_pictureIndexRead(GuardSignature signature, const QString &path,
                                                         const QString &childName);

// An index as it was read, with the tables its cache makes of it beside the read.
template <typename Tables> struct ReadPictureIndex
{
    PictureIndexDocument index;
    Tables tables;
};

// Reads the index on the disk queue, makes its tables there with tabulate, and hands both to
// reply on the GUI thread, unless receiver has gone by then.
template <typename Tables>
void g_readPictureIndex(GuardSignature signature, QObject *receiver, const QString &path,
                        const QString &childName, std::function<Tables(const QDomDocument &)> tabulate,
                        std::function<void(const ReadPictureIndex<Tables> &)> reply)
{
    diskqueue::post<ReadPictureIndex<Tables>>(
        signature, receiver,
        [read = g_pictureIndexRead(signature, path, childName), tabulate = std::move(tabulate)] {
            ReadPictureIndex<Tables> result;
            result.index = read();
            result.tables = tabulate(result.index.doc);
            return result;
        },
        std::move(reply));
}

// What an index, or an entry of it, costs the index's reader (g_openEncipheredXml): the nodes its
// screen counts (each element, each attribute, each reference in a value) and, at most, the bytes
// of its text as the document writes it. An index takes an entry only while both stay within the
// reader's bounds, so what a cache writes its next start reads whole.
struct PictureIndexCost
{
    qsizetype nodes = 0;
    qsizetype bytes = 0;

    PictureIndexCost &operator+=(const PictureIndexCost &other)
    {
        nodes += other.nodes;
        bytes += other.bytes;
        return *this;
    }
};

// The element with everything in it, or the whole document.
[[nodiscard]] PictureIndexCost g_pictureIndexCost(const QDomElement &element);
[[nodiscard]] PictureIndexCost g_pictureIndexCost(const QDomDocument &doc);
// Whether an index that costs spent takes entries that cost more.
[[nodiscard]] bool g_pictureIndexTakes(const PictureIndexCost &spent, const PictureIndexCost &more);

// What waits for a cache's index.
class PictureIndexGate
{
public:
    bool isOpen() const { return m_open; }

    // False once the index is in: the caller goes on. Before, keeps action for the opening and
    // gives true: the caller returns at once. Only the latest kMaxWaiting actions are kept; what
    // waits are pictures to show or to store, and a picture that was wanted long ago is not
    // wanted now.
    [[nodiscard]] bool holds(std::function<void()> action);

    // The index is in: runs what waited, in the order it came, lets everything through from now
    // on, and has the window look its pictures up again.
    void open();

    static constexpr qsizetype kMaxWaiting = 256;

private:
    bool m_open = false;
    QList<std::function<void()>> m_waiting;
};
