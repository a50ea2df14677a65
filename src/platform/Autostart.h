#pragma once

// Starting the player with the desktop session: an XDG autostart entry, "kvr-vyoplayer.desktop"
// in the "autostart" folder of the user's configuration folder (XDG_CONFIG_HOME, else
// ~/.config). The entry runs the program, followed by "-min" when the player is to start hidden
// in the tray. No entry (or one the user switched off in the desktop's settings) means no
// automatic start.
//
// Threads: any; nothing is cached, every call reads or writes the file.

#include <QString>

struct AutostartState
{
    bool enabled = false;
    bool minimised = false; // the command carries "-min"
    QString program;        // the program the entry starts, as written
};

// The entry's path (whether or not it exists).
QString g_autostartFilePath();

// What the entry says now; a missing or unreadable entry, one without a command, or one marked
// "Hidden=true" or "X-GNOME-Autostart-enabled=false" reads as not enabled.
AutostartState g_readAutostart();

// Writes the entry for `program` (with "-min" when minimised), replacing the old one whole.
// false, with the reason in *errorText, when the entry could not be written; the old entry is
// then untouched.
[[nodiscard]] bool g_writeAutostart(const QString &program, bool minimised, QString *errorText = nullptr);

// Removes the entry; true when there is none afterwards.
[[nodiscard]] bool g_removeAutostart(QString *errorText = nullptr);

// The command line of an entry: the program quoted as the desktop-entry format asks (so blanks,
// quotes and backslashes in the path survive), then " -min" when minimised; and back.
QString g_autostartExec(const QString &program, bool minimised);
AutostartState g_parseAutostartExec(const QString &exec);
