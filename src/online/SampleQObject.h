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
// command to the handler that the main window installs; the other slots echo test values.
class SampleQObject : public QObject
{
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl &)>;

    explicit SampleQObject(QObject *parent = nullptr);

    // The web-link command handler of the main window, shared by every page. Without one the
    // command is only logged.
    static void setLinkHandler(LinkHandler handler);

signals:
    void signal(QVariantMap map);

public slots:
    QVariantMap slotThatReturns(const QVariantMap &map);
    QVariantMap mp3ReturnValue(const QVariantMap &map);
    QVariantMap zhuanJiReturnValue(const QVariantMap &map);
    void slotThatEmitsSignal();

private:
    int m_nSignalCount = 0;
    QVariantMap m_mapReturn;
    QVariantMap m_mapEmit;
};
