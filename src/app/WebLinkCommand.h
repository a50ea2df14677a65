#pragma once

#include <QString>

class QUrl;

// The command a link of the service's pages carries. Pages never follow their own links: each
// click comes to the main window, and a link whose text holds "KEY=" and a command word is an
// order to the player ("KEY=Down://id[]singer - title|..."); any other link is a page to show.
struct WebLinkCommand
{
    enum Kind
    {
        Page,       // no command word: an address to show
        Play,       // KEY=JCplayer, KEY=AllPlay
        Add,        // KEY=Add, KEY=AllAdd
        Down,       // KEY=Down, KEY=AllDown
        LoveSinger, // KEY=LoveSinger
        Love,       // KEY=Love, KEY=AllLove
    };
    Kind kind = Page;
    // A command word without ":" after it: the link is dropped.
    bool dropped = false;
    // Song commands: the items, with the characters no file name may hold made "_".
    QString items;
    // KEY=LoveSinger: "id-name" after "://", cut at the first "-"; not sanitised.
    QString singerId;
    QString singerName;

    // The clicked URL as the commands read it: its encoded form, percent-decoded, as UTF-8.
    static QString linkText(const QUrl &url);
    static WebLinkCommand parse(const QString &text);
    // "/", ":", "*", "?", "\"", "<" and ">" become "_" (items become file names later); "\" stays.
    static QString sanitiseItems(QString items);
};
