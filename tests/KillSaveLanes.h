#pragma once

// The harness of the save-kill tests: a saving child alternates two documents, A and B, in one
// file of its data folder and is killed with SIGKILL at random moments of its saves, and after
// each kill the file must hold one of the two whole. Four lanes of children run side by side,
// each lane in a folder of its own, to keep the 200 kills within seconds.
//
// The child's protocol (playlistsaver, librarysaver):
//   <child> <data folder>
// It builds its two documents, writes "r", and waits for one byte on its standard input, "A" or
// "B": the document the file holds now. It then saves the other one first, and so on in turn
// until it is killed. It writes "s" before and "c" after each save ("e" when a save failed),
// unbuffered, so the test knows whether a kill landed inside a save. Each lane starts a child
// while it still kills the one before, and lets it go once the file is checked.
//
// Threads: every lane runs on a thread of its own, and calls its Saver's holds() there, so holds()
// must not touch g_crypt (which belongs to the test's thread).

#include "HangBound.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace killsavelanes {

// How long a child may take to start, answer or end before the lane gives up on it: far more than
// a child on the busiest machine needs, so only a hung child reaches it.
constexpr int kChildHangMs = kHangMs;

enum class Holds
{
    A,
    B,
    Neither
};

// What a test kills and how it reads the file back.
struct Saver
{
    QString program;  // the saving child
    QString fileName; // the file it saves in its data folder
    QString noun;     // what the file holds, for the report: "queue", "library"
    // Which of the two documents the file at path holds; for Neither, *found says what it holds
    // instead ("812 bytes of something else"). Called on the lanes' threads, at the same time.
    std::function<Holds(const QString &path, QString *found)> holds;
    // Saves document A in a folder, before the lanes start; on the test's thread.
    std::function<bool(const QString &folder)> saveA;
};

// What one lane of kills found; checked on the test's thread.
struct LaneResult
{
    QString failure;
    int kills = 0;
    int insideSave = 0;
    int completedSaves = 0;
    int heldOld = 0;
    QStringList leftOver;
    int tempLinks = 0;
};

// Starts a child, which then builds its documents and waits to be let go; null when it did not
// start.
inline std::unique_ptr<QProcess> startChild(const Saver &saver, const QString &folder)
{
    auto child = std::make_unique<QProcess>();
    // Killed children report nothing, and their allocations need no stack traces.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("malloc_context_size=0:max_malloc_fill_size=0:detect_leaks=0"));
    child->setProcessEnvironment(environment);
    child->start(saver.program, {folder});
    if (!child->waitForStarted(kChildHangMs))
        return nullptr;
    return child;
}

inline bool waitUntilReady(QProcess *child)
{
    return child->bytesAvailable() > 0 || child->waitForReadyRead(kChildHangMs);
}

// Kills the child when it still runs. Never with a pid of 0 or less: kill() would take the whole
// process group, the test and whatever started it.
inline void killChild(QProcess *child)
{
    const qint64 pid = child->processId();
    if (pid > 0 && child->state() != QProcess::NotRunning)
        ::kill(pid_t(pid), SIGKILL);
    child->waitForFinished(kChildHangMs);
}

// How long a child takes from being let go to the end of its first save, in milliseconds; 0 when
// it did not get there.
inline qint64 timeFirstSave(const Saver &saver, const QString &folder)
{
    std::unique_ptr<QProcess> child = startChild(saver, folder);
    if (!child || !waitUntilReady(child.get()))
        return 0;
    child->readAllStandardOutput();
    QElapsedTimer clock;
    clock.start();
    child->write("A");
    QByteArray said;
    while (!said.contains('c') && !said.contains('e') && clock.elapsed() < kChildHangMs &&
           child->waitForReadyRead(kChildHangMs))
        said += child->readAllStandardOutput();
    const qint64 ms = said.contains('c') ? std::max<qint64>(clock.elapsed(), 1) : 0;
    killChild(child.get());
    return ms;
}

// One lane: its own folder and children, kills of them in a row, each at a random moment up to
// maxDelayUs after the child said it began its first save (counted from there, not from the let-go,
// so a child kept waiting for a processor is still killed among its saves). The next child starts
// while the current one saves, so its start-up is not waited for. The folder holds document A when
// the lane starts.
inline LaneResult runLane(const Saver &saver, const QString &folder, int kills, quint32 seed, int maxDelayUs)
{
    LaneResult result;
    QRandomGenerator random(seed);
    const QString path = folder + QLatin1Char('/') + saver.fileName;
    bool holdsA = true;
    std::unique_ptr<QProcess> child = startChild(saver, folder);
    for (int kill = 0; kill < kills; ++kill) {
        if (!child || !waitUntilReady(child.get())) {
            result.failure = QStringLiteral("a child did not start");
            break;
        }
        child->readAllStandardOutput(); // its "r"
        child->write(holdsA ? "A" : "B");
        child->waitForBytesWritten(kChildHangMs);
        std::unique_ptr<QProcess> next = kill + 1 < kills ? startChild(saver, folder) : nullptr;
        QByteArray said;
        while (!said.contains('s') && child->state() == QProcess::Running &&
               (child->bytesAvailable() > 0 || child->waitForReadyRead(kChildHangMs)))
            said += child->readAllStandardOutput();
        if (!said.contains('s')) {
            result.failure = QStringLiteral("a child did not begin to save");
            break;
        }
        QThread::usleep(random.bounded(quint32(maxDelayUs)));
        const bool running = child->state() == QProcess::Running;
        killChild(child.get());
        if (!running || child->exitStatus() != QProcess::CrashExit) {
            result.failure =
                QStringLiteral("a child was not killed: ") + QString::fromLatin1(child->readAll());
            break;
        }
        said += child->readAllStandardOutput();
        if (said.contains('e')) {
            result.failure = QStringLiteral("a save failed");
            break;
        }
        ++result.kills;
        result.insideSave += said.endsWith('s') ? 1 : 0;
        result.completedSaves += int(said.count('c'));

        QString found;
        const Holds holds = saver.holds(path, &found);
        if (holds == Holds::Neither) {
            result.failure =
                QStringLiteral("kill %1 (seed %2) left %3 in %4").arg(kill).arg(seed).arg(found, path);
            break;
        }
        // The old document, or the new one the child was writing.
        result.heldOld += (holds == Holds::A) == holdsA ? 1 : 0;
        holdsA = holds == Holds::A;
        child = std::move(next);
    }
    if (child)
        killChild(child.get());
    // g_saveFileAtomically saves through QSaveFile, which writes an unnamed file, links it to
    // "<name>.XXXXXX" and renames that over the file: a kill between the two leaves the link
    // behind, a whole copy of the new document, which is no harm to the file itself.
    const QRegularExpression link(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(saver.fileName) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (link.match(name).hasMatch())
            ++result.tempLinks;
        else
            result.leftOver << name;
    }
    return result;
}

// The whole test, in the test function's own folder dir: kLanes lanes of kKillsPerLane kills,
// each lane's folder starting from document A. A failed check returns at once, as QVERIFY does:
// the test function calls it last.
inline void verifyKilledSaves(const Saver &saver, const QString &dir)
{
    constexpr int kLanes = 4;
    constexpr int kKillsPerLane = 50;
    QStringList folders;
    for (int lane = 0; lane < kLanes; ++lane) {
        folders << dir + QLatin1Char('/') + QString::number(lane);
        QVERIFY(QDir().mkpath(folders.last()));
        QVERIFY(saver.saveA(folders.last()));
    }
    // A child's first save, timed alone, sets the range of the kill moments: four of them, as the
    // lanes slow each other down.
    const QString timing = dir + QStringLiteral("/timing");
    QVERIFY(QDir().mkpath(timing));
    const qint64 saveMs = timeFirstSave(saver, timing);
    QVERIFY(saveMs > 0);
    const quint32 seed = QRandomGenerator::global()->generate();

    QElapsedTimer clock;
    clock.start();
    LaneResult results[kLanes];
    std::vector<std::thread> threads;
    for (int lane = 0; lane < kLanes; ++lane) {
        threads.emplace_back([&, lane] {
            results[lane] =
                runLane(saver, folders[lane], kKillsPerLane, seed + quint32(lane), int(saveMs * 4000));
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    LaneResult total;
    for (const LaneResult &result : results) {
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        // Nothing but the file and QSaveFile's links is left behind.
        QCOMPARE(result.leftOver, QStringList{saver.fileName});
        total.kills += result.kills;
        total.insideSave += result.insideSave;
        total.completedSaves += result.completedSaves;
        total.heldOld += result.heldOld;
        total.tempLinks += result.tempLinks;
    }
    qInfo("%d kills in %lld ms over %d lanes (one save %lld ms, seed %u): %d inside a save, %d saves "
          "completed; the file held the old %s %d times and the new one %d times; %d kills left a link",
          total.kills, clock.elapsed(), kLanes, saveMs, seed, total.insideSave, total.completedSaves,
          qPrintable(saver.noun), total.heldOld, total.kills - total.heldOld, total.tempLinks);
    QCOMPARE(total.kills, kLanes * kKillsPerLane);
    // The kills must land inside saves and on both sides of a completed one, or the test proves
    // nothing.
    QVERIFY(total.insideSave >= total.kills / 2);
    QVERIFY(total.heldOld > 0 && total.heldOld < total.kills);
}

} // namespace killsavelanes
