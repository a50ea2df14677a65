#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Answers of a service that asks too much at once: a page that hands the player one download
// command naming many songs, and a radio channel list longer than any row. The suites and the
// benchmarks serve them with FakeWebService::setAnswer.
namespace fakebulk {

// The first id of the command's songs; song i (from 1) is id kFirstSongId - 1 + i, named
// "批量 - 歌<i>", except that the second names the first's id again and the third the first's
// name under an id of its own: one song twice by id, one twice by file.
inline constexpr int kFirstSongId = 900001;

// An HTML page of the service whose send() (a click anywhere on the page calls it) sends, once
// the bridge is there, the link "<its origin>/ZiDingYiSHouCang/KEY=Down://<items>" for `songs`
// songs through the bridge's album call; its title becomes "sent" when the call has returned.
QByteArray downloadCommandPage(int songs);

// A channel list (the GetFMClass answer): the given channels (name, address) first, then
// `count` channels of the service named "1", "2", ... at service + "/fm/many/<n>.html".
QByteArray channelList(const QString &service, int count, const QList<QPair<QString, QString>> &first = {});

} // namespace fakebulk
