#include "services/core/DailyLog.h"

#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/core/MyIni.h"
#include "services/core/SettingsKeys.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <exception>

namespace {

QMutex &logLock()
{
    static QMutex lock;
    return lock;
}

// Apart from the file's lock: a write that waits for the disk must not hold a caller that only
// names the file (the window's thread among them).
QMutex &folderLock()
{
    static QMutex lock;
    return lock;
}

// Entries posted to the disk queue and not written yet.
std::atomic<int> &queuedEntries()
{
    static std::atomic<int> count{0};
    return count;
}

} // namespace

void SetTodayLog(const QString &key, const QString &value, bool withTime)
{
    // Not g_guarded: the log's own writer reports its failure on the debug output only, never by
    // writing to the log it failed to write.
    try {
        QString folder;
        {
            QMutexLocker locker(&folderLock());
            folder = g_sLogDir;
        }
        if (folder.isEmpty()) {
            // Before the main window names the folder there is nowhere to write; a relative or
            // root path would put the log into whatever folder the process happens to be in.
            qCDebug(lcCore).noquote() << Q_FUNC_INFO << "no log folder:" << key << value;
            return;
        }
        // The date and time are the entry's own, taken now, so entries after midnight go to the
        // next day's file.
        const QString path = folder + QLatin1Char('/') +
                             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                             QLatin1String(".log");
        QString text = value;
        if (withTime)
            text += QLatin1String("--------") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        // Appended: an entry costs its own length, however long the day's file has grown. The
        // disk queue writes it, in the order of the entries; the entries waiting there are
        // bounded, so the quit's wait for them stays short whatever floods the log.
        if (queuedEntries().fetch_add(1) >= kMaxQueuedEntries) {
            queuedEntries().fetch_sub(1);
            qCDebug(lcCore).noquote() << "day log: too many entries waiting, dropped:" << key;
            return;
        }
        diskqueue::post(kNoDayLogEntry, [path, key, text] {
            const auto done = qScopeGuard([] { queuedEntries().fetch_sub(1); });
            try {
                QMutexLocker locker(&logLock());
                MyIni(nullptr, path).appendValue(key, text);
            } catch (...) {
                qCDebug(lcCore).noquote() << "-----写日志异常--------"
                                          << "SetTodayLog";
            }
        });
    } catch (...) {
        qCDebug(lcCore).noquote() << "-----写日志异常--------" << Q_FUNC_INFO;
    }
}

bool g_writelog(const QString &text)
{
    qCDebug(lcCore).noquote() << QStringLiteral("--------------写日志:") + text +
                                     QStringLiteral("----------------");
    if (!g_hLogFile || !g_hLogFile->isOpen())
        return false;
    const QByteArray bytes = (text + QLatin1String("\r\n")).toLocal8Bit();
    return g_hLogFile->write(bytes) == bytes.size();
}

QStringList g_getLogFiles(const QString &folder, bool fullPaths)
{
    QStringList result;
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return result;
    static const QRegularExpression logName(QStringLiteral("\\.log$"));
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        if (!logName.match(name).hasMatch())
            continue;
        result << (fullPaths ? dir.filePath(name) : name);
    }
    return result;
}

QString g_logKey(const QString &eventWord)
{
    // Two entries within one millisecond would share a key, and the later would replace the
    // earlier: each key takes the next millisecond after the last one given.
    static std::atomic<qint64> lastGiven{0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = lastGiven.load();
    qint64 given = 0;
    do {
        given = std::max(now, last + 1);
    } while (!lastGiven.compare_exchange_weak(last, given));
    return eventWord + QString::number(given);
}

void g_writeExceptionLog(GuardSignature signature, const QString &note)
{
    SetTodayLog(g_logKey(LogKeys::kException), QString::fromUtf8(signature.text()) + note);
}

void g_exceptionNote(QString &note)
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    // Rethrown only to read its text: the guard that called us has caught it already.
    try {
        std::rethrow_exception(current);
    } catch (const std::exception &e) {
        note = QString::fromUtf8(e.what());
    } catch (...) {
    }
}
