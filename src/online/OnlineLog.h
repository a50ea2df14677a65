#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcOnline)

// The start of a text a page sent, enough to tell it in the log, and its length when longer: a
// page may send megabytes, and as often as it likes.
QString onlineLogPrefix(const QString &text);

// Entries a minute, counted by their times, so nothing ticks to forget them: admit() counts an
// entry and says yes while fewer than max came within the last minute.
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
