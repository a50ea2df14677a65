#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

// A page that gives the player web-link commands (play, add, download) as the service's pages
// do, for tests that serve it from a host that is not the service's. fire(i) clicks the i-th
// command's link in the page's own window, fireWindow(i) asks for a new window with it, and each
// sets the title to "fired <i>" once the click is out.
inline QByteArray fakeCommandPage(const QStringList &commands)
{
    const QByteArray list =
        QJsonDocument(QJsonArray::fromStringList(commands)).toJson(QJsonDocument::Compact);
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>waiting</title><script>\n"
           "var commands = " +
           list + R"JS(;
function click(i, target) {
    var link = document.createElement('a');
    link.href = commands[i];
    if (target) link.target = target;
    document.body.appendChild(link);
    link.click();
    document.title = 'fired ' + i;
    return true;
}
function fire(i) { return click(i, ''); }
function fireWindow(i) { return click(i, '_blank'); }
</script></head><body><p id="here">commands</p></body></html>)JS";
}
