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
    // A command word without ":" after it: the link is dropped (a favourite-singer link only
    // once a member is logged in: before, it asks for the login).
    bool dropped = false;
    // Song commands: the items, with the characters no file name may hold made "_". Play, add and
    // download commands keep only the items whose id is a song id (digits naming a number from 1 up
    // to 32 bits, g_songIdValue), each id in its plain form, and each field of an item up to its
    // first 255 characters.
    QString items;
    // KEY=LoveSinger: "id-name" after "://", cut at the first "-"; not sanitised.
    QString singerId;
    QString singerName;
    // A play link of a radio channel's page ("/fmclass/" in it): the channel is marked as the one
    // that started, and the class id after the last "#fmid=" (up to "#KEY=") is what the radio
    // asks for more songs of. fmTypeFound is false when the link names no class.
    bool radioChannel = false;
    bool fmTypeFound = false;
    QString fmType;

    // Where a link that is no command is shown.
    enum Route
    {
        Refused,         // not http or https: never opened
        SingersTab,      // the online frame on its singers tab
        SingersTabLoad,  // the same, and the singers page loads the link
        TopicsTab,       // the online frame on its topics tab
        SingerPageTab,   // a tab of a singer's page: stays in the drawer page showing that singer
        FirstDrawerPage, // charts, search results, albums: one drawer page serves them all
        NewDrawerPage,
    };

    // What a page's word does to the player, and so on which side of the click rule it lies: a
    // word that moves the window (a tab, a section, a drawer page), puts anything over it (a box,
    // a toast, a dialog) or changes what the user keeps (songs played, added, downloaded or kept
    // as favourites, the radio's class) runs only behind the user's click on the page's view; a
    // word that does nothing (a command word without ":", an address that is no web address) is
    // only logged. The table in WebLinkCommand.cpp (kPageWords) holds every word a link or the
    // bridge's album call carries.
    //
    // What a page does by itself, without a click, and keeps doing: navigation of its own frame
    // (loads, reloads, history, form posts, redirects, anchors; never to a scheme other than http
    // and https, which no page hands to the desktop); the bridge's echo calls (slotThatReturns,
    // mp3ReturnValue, slotThatEmitsSignal), which answer the page and touch nothing else; the QQ
    // login page's move to the service's callback address, which the login form reads as the
    // login's answer. A window a page asks for is handed over as a link only for a click.
    enum Effect
    {
        NoEffect,
        MovesTheWindow,
        CoversTheWindow,
        ChangesWhatTheUserKeeps,
    };
    // route: the link's (route()), read only for a link that carries no command.
    Effect effect(Route route, bool bLoggedIn) const;
    static bool needsClick(Effect effect) { return effect != NoEffect; }

    // What a command puts over the player's window as it runs, and so what a page's word may not
    // ask without the user's click: nothing; a dialog or a window of its own (the login, or the
    // chooser of song lists); or a box once the service answers (a favourite singer already kept
    // or not kept). Page links open their pages inside the window.
    enum Boxes
    {
        NoBox,
        OpensABox,
        AnswersWithABox,
    };
    Boxes boxes(bool bLoggedIn) const;

    // The clicked URL as the commands read it: its encoded form, percent-decoded, as UTF-8.
    static QString linkText(const QUrl &url);
    static WebLinkCommand parse(const QString &text);
    // "/", ":", "*", "?", "\"", "<" and ">" become "_" (items become file names later); "\" stays.
    static QString sanitiseItems(QString items);
    // The route of a page link's text; siteBase is the site host's base ("http://host[:port]").
    static Route route(const QString &text, const QString &siteBase);
    // Whether an address of a singer's page (any of its tabs).
    static bool isSingerPage(const QString &text);
    // The address a radio channel's page is known by: the link without query and fragment.
    static QString channelPageAddress(const QUrl &url);
    // Whether the address may be shown in the player or handed to the desktop: http and https
    // only (file:, javascript: and foreign schemes from a page are refused).
    static bool isWebAddress(const QString &text);
};
