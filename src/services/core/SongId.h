#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>

// A song id from outside (a page's command, a stored row) is read by its value: digits only,
// naming a number from 1 up to what the song records hold (32 bits). Everything after the read
// uses its plain decimal form, so "007" and "7" are one song, and no id is ever cut as text.
// Header-only: the command reader builds without the engine library.

// The id's value; 0 when the text names no song.
inline quint32 g_songIdValue(QStringView text)
{
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool inRange = false;
    const uint value = text.toUInt(&inRange);
    return inRange ? value : 0;
}

// The id's plain decimal form; empty when the text names no song.
inline QString g_songIdText(QStringView text)
{
    const quint32 value = g_songIdValue(text);
    return value == 0 ? QString() : QString::number(value);
}

// What ids are compared and told apart by: the plain form of a song id, and a text that names no
// song as it is (a local row's empty id), which is never any song's. Stored ids may be in any form
// an older build kept ("007"), so no id is compared as text.
inline QString g_songIdKey(QStringView text)
{
    const QString plain = g_songIdText(text);
    return plain.isEmpty() ? text.toString() : plain;
}

// Whether two texts are one song's id (or one text that names no song).
inline bool g_sameSongId(QStringView a, QStringView b)
{
    const quint32 first = g_songIdValue(a);
    const quint32 second = g_songIdValue(b);
    return first != 0 || second != 0 ? first == second : a == b;
}

// Whether ids holds the id, by the rule above.
inline bool g_hasSongId(const QStringList &ids, QStringView id)
{
    return std::any_of(ids.cbegin(), ids.cend(),
                       [id](const QString &other) { return g_sameSongId(other, id); });
}
