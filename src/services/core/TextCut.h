#pragma once

#include <QStringView>

// Where text is cut to at most max UTF-16 units: never between the two halves of a character,
// whose lone half would be written as "?" or U+FFFD. Header-only, as the command reader uses it.
inline qsizetype g_cutLength(QStringView text, qsizetype max)
{
    if (text.size() <= max)
        return text.size();
    if (max <= 0)
        return 0;
    return text.at(max - 1).isHighSurrogate() ? max - 1 : max;
}

inline QStringView g_cutText(QStringView text, qsizetype max)
{
    return text.left(g_cutLength(text, max));
}
