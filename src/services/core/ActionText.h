#pragma once

#include <QString>

// A text from outside (a favourite list's, song's or singer's name) as a menu entry or a button
// shows it. Actions and buttons read "&" as the mark of a shortcut letter: "a&d" would show as
// "ad" with the "d" underlined, and "R&B" would give Alt+B to a list. Doubling every "&" shows
// the text as it is.
QString g_actionText(const QString &text);
