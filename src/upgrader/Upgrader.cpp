#include "upgrader/Upgrader.h"

#include "kvrutil/kvrutil.h"
#include "platform/TimeScale.h"
#include "upgrader/UpgraderLog.h"

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

int exitStatus(int code)
{
    switch (code) {
    case ExitFailed:
    case ExitNoServerUrl:
    case ExitAnswerNotXml:
    case ExitAnswerIncomplete:
        return 256 + code;
    case ExitNoInstallFolder:
        return 248;
    default:
        return code & 0xFF;
    }
}

QString playerExecutableName()
{
    const QString name = qEnvironmentVariable("KVR_UPGRADER_PLAYER_NAME");
    return name.isEmpty() ? QString::fromUtf16(kPlayerExecutableName) : name;
}

int changeFiles(const QString &installerPath, const QString &exeName, const QString &workingDir)
{
    // The pauses are timers on the event loop rather than sleeps, so the notice paints at once
    // and stays painted while the player ends. The player's quit saves its files and waits for
    // its reports, which can take seconds: TermProcess waits for it on a thread of its own.
    int result = -1;
    std::atomic<int> ended{0};
    std::unique_ptr<QThread> ending;
    {
        QObject steps; // the pending timers go with it, should the loop end some other way
        QTimer::singleShot(kvrScaledMs(200), &steps, [&] {
            ending.reset(QThread::create([&ended, exeName] { ended = TermProcess(exeName); }));
            QObject::connect(ending.get(), &QThread::finished, &steps, [&] {
                if (ended == 0) {
                    upgraderlog::write(QStringLiteral("cur app Terminate error"));
                    QCoreApplication::exit();
                    return;
                }
                // Give the ended player's files a moment to be released before the installer
                // replaces them.
                QTimer::singleShot(kvrScaledMs(1000), &steps, [&] {
                    upgraderlog::write(QStringLiteral("uncompress"));
                    if (QProcess::startDetached(installerPath, QStringList(), workingDir))
                        result = 0;
                    else
                        upgraderlog::write(QStringLiteral("start new failed, quitting"));
                    QCoreApplication::exit();
                });
            });
            ending->start();
        });
        QCoreApplication::exec();
    }
    if (ending)
        ending->wait();
    return result;
}
