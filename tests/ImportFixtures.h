#pragma once

// What the two suites of the song import (the play queue page's, tst_playlistimport, and the
// library's, tst_localimport) build their folders from: a few small real songs made once per
// suite, trees of copies of them, and the quick scan pointed at a test folder. Both read the same
// kinds of files through the same folder walk, so they share one tree language.

#include "PlaybackTestSupport.h"

#include "playlists/WgtPlaylistAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace importfixtures {

// The ffmpeg options for the tags the suites read back: a title, an artist with spaces around it
// and an album, all in Chinese.
inline QStringList songTags()
{
    const QStringList tags{QStringLiteral("-metadata"), QStringLiteral("title=标题"),
                           QStringLiteral("-metadata"), QStringLiteral("artist=  歌手甲 "),
                           QStringLiteral("-metadata"), QStringLiteral("album=专辑乙")};
    return tags;
}

// Makes the folder fixtures and in it the songs every tree copies, "tone.<kind>" (2.5 s) for each
// kind the import takes and "tagged.mp3" (3.2 s) with songTags(), and with them the suite's own,
// more.
inline bool makeFixtures(const QString &fixtures, const QList<ToneMp3> &more = QList<ToneMp3>())
{
    if (!QDir().mkpath(fixtures))
        return false;
    const QString dir = fixtures + QLatin1Char('/');
    return makeToneMp3s(QList<ToneMp3>{
                            {dir + QStringLiteral("tone.mp3"), 2.5},
                            {dir + QStringLiteral("tone.ogg"), 2.5, 440, {"-c:a", "libvorbis"}},
                            {dir + QStringLiteral("tone.wav"), 2.5},
                            {dir + QStringLiteral("tone.wma"), 2.5, 440, {"-c:a", "wmav2"}},
                            {dir + QStringLiteral("tagged.mp3"), 3.2, 440, songTags()},
                        } +
                        more);
}

// Makes the entries under root: "dir/" a folder, "link->target" a link to target, "name=fixture"
// a copy of that song of the folder fixtures, any other name a copy of the tone for its last three
// characters (mp3, ogg, wav, wma, any case) or else a line of text. Parent folders are made as
// needed.
inline bool makeTree(const QString &root, const QString &fixtures, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.contains(QStringLiteral("->"))) {
            const QStringList parts = entry.split(QStringLiteral("->"));
            if (!QFile::link(parts.at(1), root + QLatin1Char('/') + parts.at(0)))
                return false;
            continue;
        }
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString path = root + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        const QString kind = name.right(3).toLower();
        QString source = entry.section(QLatin1Char('='), 1);
        if (source.isEmpty() && QStringList{"mp3", "ogg", "wav", "wma"}.contains(kind))
            source = QStringLiteral("tone.") + kind;
        if (!source.isEmpty()) {
            if (!QFile::copy(fixtures + QLatin1Char('/') + source, path))
                return false;
        } else {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("not a song\n") < 0)
                return false;
        }
    }
    return true;
}

inline QStringList under(const QString &root, const QStringList &relative)
{
    QStringList paths;
    for (const QString &path : relative)
        paths << root + QLatin1Char('/') + path;
    return paths;
}

// Points the quick scan, and the music folder where it and the file dialogs start, at test
// folders for the guard's life.
class ScanPlaces
{
public:
    ScanPlaces(const QStringList &roots, const QString &music)
        : m_roots(WgtPlaylistAll::quickScanRoots())
        , m_music(WgtPlaylistAll::musicFolder())
    {
        WgtPlaylistAll::quickScanRoots() = roots;
        WgtPlaylistAll::musicFolder() = music;
    }
    ~ScanPlaces()
    {
        WgtPlaylistAll::quickScanRoots() = m_roots;
        WgtPlaylistAll::musicFolder() = m_music;
    }

private:
    const QStringList m_roots;
    const QString m_music;
};

// Waits until a progress dialog's own show timer (Qt arms it with the dialog and shows a dialog
// still up when it runs out) can no longer fire: stopped, run out, or the dialog gone. False only
// when it stays armed for half a minute.
inline bool waitOutShowTimer(QProgressDialog *dialog, int timeoutMs = 30000)
{
    const QPointer<QProgressDialog> watched(dialog);
    return QTest::qWaitFor(
        [&watched] {
            if (!watched)
                return true;
            for (const QTimer *timer : watched->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) {
                if (timer->isActive())
                    return false;
            }
            return true;
        },
        timeoutMs);
}

} // namespace importfixtures
