#pragma once

#include <QList>
#include <QtGlobal>

// Entries a minute, counted by their times, so nothing ticks to forget them: admit() counts an
// entry and says yes while fewer than max came within the last minute. What a page or a service
// may ask for as often as it likes is logged through one, a few lines a minute.
//
// Threads: one object, one thread.
class MinuteCount
{
public:
    explicit MinuteCount(int max)
        : m_max(max)
    {
    }

    bool admit();
    void clear() { m_times.clear(); }

private:
    int m_max;
    QList<qint64> m_times; // oldest first
};
