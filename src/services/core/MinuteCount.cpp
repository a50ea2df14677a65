#include "services/core/MinuteCount.h"

#include <QDateTime>

bool MinuteCount::admit()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A clock set back forgets what it can no longer place.
    while (!m_times.isEmpty() && (now - m_times.first() >= 60000 || now < m_times.first()))
        m_times.removeFirst();
    if (m_times.size() >= m_max)
        return false;
    m_times.append(now);
    return true;
}
