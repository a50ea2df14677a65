#pragma once

#include "platform/XmlAnswer.h"

#include <QByteArray>
#include <QString>

// A document written piece by piece (a list file's rows) for a reader that screens it and reads at
// most maxBytes of it: what the pieces taken so far cost against every bound of that reader, its
// bytes in UTF-8 and the nodes its screen counts (an escaped character is one). A writer takes its
// rows while they fit, so that everything it writes is read back whole; a reader measures what it
// read the same way, so that everything it takes can be written again.
//
// Threads: pure, any thread.
class XmlBudget
{
public:
    // frame: the document without its pieces (the head and the tail together, as one text).
    XmlBudget(const kvrxml::ScreenBounds &bounds, qint64 maxBytes, QStringView frame)
        : m_bounds(bounds)
        , m_nMaxBytes(maxBytes)
        , m_nBytes(frame.toUtf8().size())
        , m_nNodes(kvrxml::countXmlNodes(frame, bounds))
    {
    }

    // Appends the piece's UTF-8 to out (when out is given) and counts it, if the document with it
    // stays within every bound; else leaves both as they were.
    bool take(QStringView piece, QByteArray *out)
    {
        const QByteArray utf8 = piece.toUtf8();
        const qsizetype nodes = kvrxml::countXmlNodes(piece, m_bounds);
        if (m_nNodes < 0 || nodes < 0 || m_nBytes + utf8.size() > m_nMaxBytes ||
            m_nNodes + nodes > m_bounds.maxNodes)
            return false;
        m_nBytes += utf8.size();
        m_nNodes += nodes;
        if (out)
            *out += utf8;
        return true;
    }

private:
    kvrxml::ScreenBounds m_bounds;
    qint64 m_nMaxBytes;
    qint64 m_nBytes;
    qsizetype m_nNodes;
};
