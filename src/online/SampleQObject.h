#pragma once

#include "online/OnlineLog.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

// The object that the service's pages see as window.sampleQObject (MyWebView publishes it over
// a web channel). Pages call its slots with a plain object, which arrives as a map, and get a
// map back through their callback. zhuanJiReturnValue carries the album button's web-link
// command to the handler that the main window installs, with whether a user's click on the page
// backs it (the page's click taker, as a link's hand-over says it); the other slots echo test
// values.
// Every call is bounded as a whole before the player reads any of it (kMaxCallChars,
// kMaxCallValues), and the object keeps nothing of a call once it has answered.
class SampleQObject : public QObject
{
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl &, bool bUserClick)>;
    // Whether a user's click on the page backs the call that comes now; takes the click.
    using ClickTaker = std::function<bool()>;

    // The longest message of a call, as the channel's text (method, arguments and all). A real
    // call carries a link command with a page's song list: a chart of a few hundred songs, each
    // item an id, a singer and title and an album, about a hundred characters; this is that many
    // times over. What a call costs the window's thread follows its length (it is parsed, converted
    // and, by the echo slots, sent back there): a text of two megabytes holds the window for tens
    // of milliseconds on a fast machine and hundreds on a slow one, and a page may send one at
    // every turn. The bridge's own script refuses a longer call before it leaves the page's
    // process, so the player never parses it.
    static constexpr qsizetype kMaxCallChars = 256 * 1024;
    // The most values a call carries, counted at every depth (the list of arguments, each map and
    // list, each member and element): the slots take a map of a few values, and the cost of a
    // call to the window follows its values, not only its length (a million zeros in two million
    // characters). The bridge's script refuses a call of more, as it does a longer one.
    static constexpr int kMaxCallValues = 1000;
    // A page that calls faster than the player answers: the bridge's script sends one call at a
    // time, the next once the last one's answer came, and keeps this many waiting; what comes
    // beyond is dropped. Left to the page's pace, calls would pile up in the window's queue.
    static constexpr int kMaxCallsWaiting = 16;

    explicit SampleQObject(QObject *parent = nullptr);

    // The web-link command handler of the main window, shared by every page. Without one the
    // command is only logged.
    static void setLinkHandler(LinkHandler handler);
    // The page's clicks; without a taker no call is backed by one.
    void setClickTaker(ClickTaker taker) { m_takeClick = std::move(taker); }

signals:
    void signal(QVariantMap map);

public slots:
    QVariantMap slotThatReturns(const QVariantMap &map);
    QVariantMap mp3ReturnValue(const QVariantMap &map);
    QVariantMap zhuanJiReturnValue(const QVariantMap &map);
    void slotThatEmitsSignal();

private:
    int m_nSignalCount = 0;
    ClickTaker m_takeClick;
};

// Where the bridge's script tells of the calls it refused before they left the page (longer than
// SampleQObject::kMaxCallChars, or of more values than kMaxCallValues): a line of the online log
// for each, kMaxLoggedPerMinute at most. The script tells a few of a document, so that a page's
// flood of refused calls is not one of reports to the window's thread. Pages cannot reach it: it is
// published on the channel, which only the bridge's own script holds.
class BridgeRefusals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr int kMaxLoggedPerMinute = 8;
    // The refusals the script tells of one document at most.
    static constexpr int kMaxToldPerDocument = 8;

public slots:
    // chars: the call's length; tooManyValues: refused for its values, not its length.
    void refused(double chars, bool tooManyValues);

private:
    MinuteCount m_logged{kMaxLoggedPerMinute};
};
