#include "online/OnlineLog.h"

#include "services/core/TextCut.h"

#include <QDateTime>

Q_LOGGING_CATEGORY(lcOnline, "kvr.online")

QString onlineLogPrefix(const QString &text)
{
    constexpr int kLoggedChars = 200;
    if (text.size() <= kLoggedChars)
        return text;
    return g_cutText(text, kLoggedChars).toString() + QStringLiteral("... (%1 characters)").arg(text.size());
}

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
