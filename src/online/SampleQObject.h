#pragma once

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

    // The longest message of a call, as the channel's text (method, arguments and all): a link
    // the web engine takes (2 MiB) and room for the rest. The bridge's own script refuses a longer
    // one before it leaves the page's process, so the player never parses it.
    static constexpr qsizetype kMaxCallChars = 2 * 1024 * 1024 + 64 * 1024;
    // The most values a call carries, counted at every depth (the list of arguments, each map and
    // list, each member and element): the slots take a map of a few values, and the cost of a
    // call to the window follows its values, not only its length (a million zeros in two million
    // characters). The bridge's script refuses a call of more, as it does a longer one.
    static constexpr int kMaxCallValues = 1000;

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
