#include "FakeBulkAnswers.h"

namespace fakebulk {

QByteArray downloadCommandPage(int songs)
{
    // The items are made by the page itself, so the answer stays small however many it names.
    // The button fills the page, so that a click anywhere on the view sends the command: the
    // player runs a page's command only behind the user's own click on it.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>"
                          "function send() {"
                          "  if (!window.sampleQObject) { setTimeout(send, 20); return; }"
                          "  var items = [];"
                          "  for (var i = 1; i <= %1; ++i)"
                          "    items.push((%2 - 1 + (i == 2 ? 1 : i)) + '[]批量 - 歌' + (i == 3 ? 1 : i));"
                          "  sampleQObject.zhuanJiReturnValue("
                          "    {stringValue: location.origin + '/ZiDingYiSHouCang/KEY=Down://' + "
                          "items.join('|') + '|'},"
                          "    function () { document.title = 'sent'; });"
                          "}</script></head><body style=\"margin: 0\">"
                          "<button id=\"send\" onclick=\"send()\" "
                          "style=\"position: fixed; left: 0; top: 0; width: 100%; height: 100%\">"
                          "download many songs</button></body></html>")
        .arg(songs)
        .arg(kFirstSongId)
        .toUtf8();
}

QByteArray channelList(const QString &service, int count, const QList<QPair<QString, QString>> &first)
{
    QString list = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n");
    const auto add = [&list](const QString &name, const QString &url) {
        list += QStringLiteral("<fm><name>%1</name><url>%2</url></fm>\n").arg(name, url);
    };
    for (const auto &[name, url] : first)
        add(name, url);
    for (int i = 1; i <= count; ++i)
        add(QString::number(i), service + QStringLiteral("/fm/many/%1.html").arg(i));
    return (list + QStringLiteral("</kvr>\n")).toUtf8();
}

} // namespace fakebulk
