#pragma once

#include <QString>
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
