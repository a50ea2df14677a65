// A play queue save killed at a random moment leaves the previous list or the new one, never an
// empty or cut file: a child (playlistsaver) saves two 10,000-row queues in turn and is killed
// with SIGKILL 200 times, each time at a random point of its saves, and after each kill the file
// must decipher to one of the two queues (the lanes of tests/KillSaveLanes.h).

#include "KillLists.h"
#include "KillSaveLanes.h"
#include "KvrTestMain.h"

#include "kvrutil/SimpleCrypt.h"
#include "playlists/PlayListFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPlaylistKill : public QObject
{
    Q_OBJECT

private slots:
    void killedSavesLeaveAWholeList()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QList<_tag_playlistsonginfo_> a = killlists::queue(QLatin1Char('A'));
        const QList<_tag_playlistsonginfo_> b = killlists::queue(QLatin1Char('B'));
        const QByteArray documentA = PlayListFile::document(killlists::pointers(a), kPlayQueueList);
        const QByteArray documentB = PlayListFile::document(killlists::pointers(b), kPlayQueueList);

        killsavelanes::Saver saver;
        saver.program = QStringLiteral(KVR_PLAYLIST_SAVER);
        saver.fileName = kPlayQueueList.fileName;
        saver.noun = QStringLiteral("queue");
        // Each call deciphers with a cipher object of its own: the lanes call it at once.
        saver.holds = [&](const QString &path, QString *found) {
            SimpleCrypt crypt;
            QFile saved(path);
            const QByteArray plain = saved.open(QIODevice::ReadOnly)
                                         ? crypt.decryptToByteArray(QByteArray::fromBase64(saved.readAll()))
                                         : QByteArray();
            if (plain == documentA)
                return killsavelanes::Holds::A;
            if (plain == documentB)
                return killsavelanes::Holds::B;
            *found = QStringLiteral("%1 bytes of something else").arg(plain.size());
            return killsavelanes::Holds::Neither;
        };
        saver.saveA = [&](const QString &folder) {
            PlayListFile file(folder, kPlayQueueList);
            return file.save(killlists::pointers(a));
        };
        killsavelanes::verifyKilledSaves(saver, dir.path());
    }
};

KVR_TEST_GUILESS_MAIN(TestPlaylistKill)
#include "tst_playlistkill.moc"
