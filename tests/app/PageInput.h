#pragma once

// Driving a real service page of the main window: its scripts run, and a user's click reaches it
// as a real mouse click on the widget that takes the view's input.

#include "HangBound.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"

#include <QPoint>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace pageinput {

// The script's value; "<no answer>" when none came in time.
inline QVariant runJs(QWebEnginePage *page, const QString &script)
{
    // Shared with the callback: an answer later than the wait must not write into a gone frame.
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    (void)QTest::qWaitFor([&result] { return result->has_value(); }, kHangMs);
    return result->value_or(QVariant(QStringLiteral("<no answer>")));
}

// Waits until the view shows a document whose address ends with `path` and the selector finds
// something in it.
inline bool waitForPage(MyWebView *view, const QString &path, const QString &selector)
{
    return QTest::qWaitFor(
        [&] {
            return view->url().path().endsWith(path) && !view->isLoading() &&
                   runJs(view->webView()->page(),
                         QStringLiteral("!!document.querySelector('%1')").arg(selector))
                       .toBool();
        },
        kHangMs);
}

// The page's own script clicks the element: no user's click goes with it.
inline bool click(MyWebView *view, const QString &selector, int index = 0)
{
    return runJs(view->webView()->page(),
                 QStringLiteral("(function(){var a=document.querySelectorAll('%1')[%2];"
                                "if(!a)return false;a.click();return true;})()")
                     .arg(selector)
                     .arg(index))
        .toBool();
}

// A user's click on the element: a real mouse click at its centre, scrolled into sight first. The
// engine drops input that comes before the page has been painted, so it clicks until the document
// has seen one.
inline bool realClick(MyWebView *view, const QString &selector, int index = 0)
{
    QWebEnginePage *page = view->webView()->page();
    const QVariantList centre =
        runJs(page, QStringLiteral(
                        "(function () { var e = document.querySelectorAll('%1')[%2]; if (!e) return [];"
                        " e.scrollIntoView({block: 'center'}); window.kvrInput = false;"
                        " document.addEventListener('mousedown', function () { window.kvrInput = true; },"
                        " true); var r = e.getBoundingClientRect();"
                        " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                        .arg(selector)
                        .arg(index))
            .toList();
    if (centre.size() != 2)
        return false;
    const QPoint at(int(centre[0].toDouble()), int(centre[1].toDouble()));
    return QTest::qWaitFor(
        [&] {
            QWidget *input = view->webView()->focusProxy();
            if (!input)
                return false;
            QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
            return QTest::qWaitFor([&] { return runJs(page, QStringLiteral("window.kvrInput")).toBool(); },
                                   100);
        },
        kHangMs);
}

// One user's click on the element (the index-th the selector finds), and no more: the engine is
// shown to take input first, by real clicks on `blank` (away from links and buttons) until the
// document has seen one.
inline bool clickOnce(MyWebView *view, const QString &selector, const QString &blank, int index = 0)
{
    if (!realClick(view, blank))
        return false;
    const QVariantList centre =
        runJs(view->webView()->page(),
              QStringLiteral("(function () { var e = document.querySelectorAll('%1')[%2]; if (!e) return [];"
                             " e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                             " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                  .arg(selector)
                  .arg(index))
            .toList();
    QWidget *input = view->webView()->focusProxy();
    if (centre.size() != 2 || !input)
        return false;
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(centre[0].toDouble()), int(centre[1].toDouble())));
    return true;
}

} // namespace pageinput
