// A library file save killed at a random moment leaves the previous library or the new one, never
// an empty or cut file, nor a file kept aside: a child (librarysaver) saves two libraries of
// 5,000 songs and 50 download rows in turn and is killed with SIGKILL 200 times, each time at a
// random point of its saves, and after each kill the file must load whole as one of the two
// libraries (the lanes of tests/KillSaveLanes.h).

#include "KillLibraries.h"
#include "KillSaveLanes.h"
#include "KvrTestMain.h"

#include "kvrutil/SimpleCrypt.h"
#include "library/LocalListFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Whether a loaded library is this one: its songs and download rows, by path, in order.
bool isLibrary(const LocalListLoadResult &loaded, const killlibraries::Library &library)
{
    if (loaded.songs.size() != size_t(library.songs.size()) ||
        loaded.downloads.size() != size_t(library.downloads.size()))
        return false;
    for (qsizetype i = 0; i < library.songs.size(); ++i) {
        if (loaded.songs[size_t(i)]->filepathname != library.songs[i].filepathname)
            return false;
    }
    for (qsizetype i = 0; i < library.downloads.size(); ++i) {
        if (loaded.downloads[size_t(i)]->filepathname != library.downloads[i].filepathname)
            return false;
    }
    return true;
}

// The file at path deciphered as load() deciphers it, with the caller's own cipher object:
// the loader would use g_crypt, which the lanes' threads must not share. Empty when the
// file cannot be read or does not decipher.
QByteArray decipher(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    SimpleCrypt crypt;
    const QByteArray plain = crypt.decryptToByteArray(QByteArray::fromBase64(file.readAll()));
    return crypt.lastError() == SimpleCrypt::ErrorNoError ? plain : QByteArray();
}

} // namespace

class TestLibraryKill : public QObject
{
    Q_OBJECT

private slots:
    void killedSavesLeaveAWholeLibrary()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const killlibraries::Library a = killlibraries::library(QLatin1Char('A'));
        const killlibraries::Library b = killlibraries::library(QLatin1Char('B'));
        const QByteArray documentA = LocalListFile::document(a.songRows(), a.downloadRows(), QString());
        const QByteArray documentB = LocalListFile::document(b.songRows(), b.downloadRows(), QString());

        // Each library goes through the saver and the loader once: it loads whole as itself, and
        // its file deciphers to its document. A file that deciphers to one of the two documents
        // byte for byte after a kill therefore loads as that library; loading it again after each
        // of the 200 kills adds some 40% to the test's time and proves nothing more.
        for (const killlibraries::Library *library : {&a, &b}) {
            QTemporaryDir once;
            QVERIFY(once.isValid());
            QVERIFY(LocalListFile(once.path()).save(library->songRows(), library->downloadRows(), QString()));
            LocalListFile file(once.path());
            const LocalListLoadResult loaded = file.load(QString());
            QCOMPARE(int(loaded.outcome), int(LocalListLoad::Loaded));
            QVERIFY(isLibrary(loaded, *library));
            QVERIFY(!isLibrary(loaded, library == &a ? b : a));
            QCOMPARE(decipher(file.path()), library == &a ? documentA : documentB);
        }

        killsavelanes::Saver saver;
        saver.program = QStringLiteral(KVR_LIBRARY_SAVER);
        saver.fileName = QFileInfo(LocalListFile(dir.path()).path()).fileName();
        saver.noun = QStringLiteral("library");
        saver.holds = [&](const QString &path, QString *found) {
            const QByteArray plain = decipher(path);
            if (plain == documentA)
                return killsavelanes::Holds::A;
            if (plain == documentB)
                return killsavelanes::Holds::B;
            if (plain.isEmpty()) {
                *found = QStringLiteral("no file, or one that does not decipher,");
                return killsavelanes::Holds::Neither;
            }
            const LocalListLoadResult loaded = LocalListFile::parseDocument(plain, QString());
            *found = QStringLiteral("a document that loads as outcome %1 with %2 songs and %3 download rows")
                         .arg(int(loaded.outcome))
                         .arg(loaded.songs.size())
                         .arg(loaded.downloads.size());
            return killsavelanes::Holds::Neither;
        };
        saver.saveA = [&](const QString &folder) {
            LocalListFile file(folder);
            return file.load(QString()).file == EncipheredFileState::Missing &&
                   file.save(a.songRows(), a.downloadRows(), QString());
        };
        killsavelanes::verifyKilledSaves(saver, dir.path());
    }
};

KVR_TEST_GUILESS_MAIN(TestLibraryKill)
#include "tst_librarykill.moc"
