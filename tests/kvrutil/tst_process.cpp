// Process helpers, on processes the test starts itself: a copy of `sleep` under a name no
// other program uses. The names hold this run's process id: two runs of the suite side by side
// (two checkouts tested on one machine) would otherwise see and end each other's.

#include "HangBound.h"
#include "KvrTry.h"
#include "kvrutil/ProcessList.h"
#include "kvrutil/kvrutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {
QString ownName(const char *name)
{
    return QLatin1String(name) + QString::number(QCoreApplication::applicationPid());
}
} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findsAndEnds();
    void endsOneOfTwo();
    void nothingToEnd();
    void ignoresTermination();

private:
    QProcess *startSleeper(const QString &program);
    QTemporaryDir m_dir;
    QString m_sleeper;
};

void TestProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sleeper = m_dir.filePath(ownName("KvrSleeperTest"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), m_sleeper));
    QFile::setPermissions(m_sleeper, QFile::permissions(m_sleeper) | QFile::ExeOwner);
}

QProcess *TestProcess::startSleeper(const QString &program)
{
    auto *process = new QProcess(this);
    process->start(program, {QStringLiteral("30")});
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

void TestProcess::findsAndEnds()
{
    QCOMPARE(IsProcessRunning(ownName("KvrSleeperTest")), 0);
    QProcess *p = startSleeper(m_sleeper);
    QVERIFY(p);
    QCOMPARE(IsProcessRunning(ownName("KvrSleeperTest")), 1);
    QCOMPARE(IsProcessRunning(ownName("KvrSleeperTest").toLower()), 1); // letter case ignored
    QCOMPARE(IsProcessRunning(QStringLiteral("KvrSleeper")), 0);        // whole names only

    QCOMPARE(TermProcess(ownName("KvrSleeperTest").toUpper()), 1);
    QVERIFY(p->waitForFinished(kHangMs));
    QCOMPARE(IsProcessRunning(ownName("KvrSleeperTest")), 0);
}

void TestProcess::endsOneOfTwo()
{
    QProcess *a = startSleeper(m_sleeper);
    QProcess *b = startSleeper(m_sleeper);
    QVERIFY(a && b);
    QCOMPARE(TermProcess(ownName("KvrSleeperTest")), 1);
    KVR_TRY_VERIFY_WITH_TIMEOUT(a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning,
                                kHangMs);
    QVERIFY(a->state() == QProcess::Running || b->state() == QProcess::Running);
    QCOMPARE(IsProcessRunning(ownName("KvrSleeperTest")), 1);
    QCOMPARE(TermProcess(ownName("KvrSleeperTest")), 1);
    KVR_TRY_VERIFY_WITH_TIMEOUT(a->state() == QProcess::NotRunning && b->state() == QProcess::NotRunning,
                                kHangMs);
}

void TestProcess::nothingToEnd()
{
    QCOMPARE(TermProcess(QStringLiteral("NoSuchProgramKvr")), 1);
    QCOMPARE(IsProcessRunning(QString()), 0);
    // The test program itself is never a match for its own name (another run of it may be).
    QVERIFY(!kvrutil::findOwnProcesses(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                 .contains(pid_t(QCoreApplication::applicationPid())));
}

void TestProcess::ignoresTermination()
{
    // A program that ignores the polite request is still ended.
    const QString script = m_dir.filePath(ownName("KvrStubborn"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/bash"), script));
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    QProcess p;
    // It says when its trap is set, so the request cannot arrive before and end it politely.
    const QString ready = m_dir.filePath(QStringLiteral("stubborn-ready"));
    p.start(script, {QStringLiteral("-c"),
                     QStringLiteral("trap '' TERM; : > '%1'; while true; do sleep 0.1; done").arg(ready)});
    QVERIFY(p.waitForStarted());
    KVR_TRY_VERIFY(QFile::exists(ready));
    QCOMPARE(kvrutil::termProcess(ownName("KvrStubborn"), 300), 1);
    QVERIFY(p.waitForFinished(kHangMs));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(p.exitCode(), SIGKILL);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
