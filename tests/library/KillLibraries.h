#pragma once

// The two libraries the save-kill test alternates between, built the same way by the test and by
// its saving child (cheaply: the child is started 200 times). Every song and download path of A
// differs from B's, so the paths alone tell the two apart.

#include "services/core/LocalSongInfo.h"
#include "services/downloads/DownloadSongInfo.h"

#include <QList>
#include <QString>
#include <QStringBuilder>

namespace killlibraries {

// Each child builds both libraries and loads the file before its first save (a library file is
// only replaced once it was read whole), some 15 microseconds a song under the address sanitizer,
// and the 200 start-ups share the cores with the saves. A save of 5,000 songs (30 to 50 ms) is
// long enough for the kills to land inside it; 20,000 songs would stretch the test to over a
// minute on two cores.
constexpr int kSongs = 5000;
constexpr int kDownloads = 50;

struct Library
{
    QList<_tag_localsonginfo_> songs;
    QList<_tag_downloadsonginfo_> downloads;

    // The rows as the saver takes them; valid while the library is left unchanged.
    QList<const _tag_localsonginfo_ *> songRows() const
    {
        QList<const _tag_localsonginfo_ *> rows;
        rows.reserve(songs.size());
        for (const _tag_localsonginfo_ &song : songs)
            rows.append(&song);
        return rows;
    }
    QList<const _tag_downloadsonginfo_ *> downloadRows() const
    {
        QList<const _tag_downloadsonginfo_ *> rows;
        rows.reserve(downloads.size());
        for (const _tag_downloadsonginfo_ &download : downloads)
            rows.append(&download);
        return rows;
    }
};

inline Library library(QChar which)
{
    const QString artists[] = {QStringLiteral("王菲"), QStringLiteral("刘若英"), QStringLiteral("陈奕迅"),
                               QStringLiteral("孙燕姿")};
    // Some albums need escaping in the document.
    const QString albums[] = {QStringLiteral("传奇"), QStringLiteral("<精选> & \"新歌\""),
                              QStringLiteral("十年"), QStringLiteral("我的歌声里")};
    QString durations[10];
    for (int i = 0; i < 10; ++i)
        durations[i] = QStringLiteral("04:1") + QChar(u'0' + i);
    // Deep folders and long names, so that each song gives the save some text to work on.
    const QString folder = QStringLiteral("/home/user/音乐/华语流行/收藏/");
    const QString title = QStringLiteral("歌曲 ") + which;
    const QString version = QStringLiteral("（现场版）");
    Library library;
    library.songs.resize(kSongs);
    for (int i = 0; i < kSongs; ++i) {
        _tag_localsonginfo_ &song = library.songs[i];
        song.artist = artists[i % 4];
        song.album = albums[(i / 4) % 4];
        song.title = title % QString::number(i) % version;
        song.filepathname =
            folder % song.artist % u'/' % song.album % u'/' % song.artist % u" - " % song.title % u".mp3";
        song.sDur = durations[i % 10];
    }
    const QString downloads = QStringLiteral("/home/user/下载/");
    library.downloads.resize(kDownloads);
    for (int i = 0; i < kDownloads; ++i) {
        _tag_downloadsonginfo_ &row = library.downloads[i];
        row.title = QStringLiteral("下载 ") + which + QString::number(i);
        row.artist = artists[i % 4];
        row.album = albums[i % 4];
        row.sDur = durations[i % 10];
        row.filepathname = downloads % row.artist % u" - " % row.title % u".mp3";
        row.sId = QString::number(500000 + i);
        row.url = QStringLiteral("http://music.example.com/song/") % row.sId % u".mp3?from=" % which;
        row.size = QStringLiteral("4.%1 M").arg(i % 100, 2, 10, QLatin1Char('0'));
        row.fin = i % 3 != 0;
        row.progress = row.fin ? 100 : i;
        row.downloaded = row.fin ? 4400000 : 1000 * i;
    }
    return library;
}

} // namespace killlibraries
