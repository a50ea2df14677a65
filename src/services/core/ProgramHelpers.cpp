/*
 * Small program-wide helpers over shared globals: a style-variable lookup in g_sStyleVars, the
 * download limits read from the per-user INI into g_nDownNameFormat and g_nMaxDownloads, a
 * system-name text, cipher round trips through g_crypt and a sized buffer, a timed wait in a
 * nested event loop, and the reordering of a buffering or song text. Each function stands alone
 * and keeps no state between calls.
 */
#include "services/core/ProgramHelpers.h"

#include "platform/RegularFile.h"
#include "services/core/Globals.h"
#include "services/core/NestedLoop.h"
#include "services/core/SettingsKeys.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

#include <vector>

QString g_getListValue(const QString &key)
{
    if (g_sStyleVars.isEmpty() || key.isEmpty())
        return QString();
    // The first occurrence of the key anywhere in the text is taken, and the value starts one
    // character after it, past the separator: for "a=1;b=2;" and key "b" the value is "2".
    const int at = g_sStyleVars.indexOf(key);
    if (at < 0)
        return QString();
    const int start = at + key.size() + 1;
    const int end = g_sStyleVars.indexOf(QLatin1Char(';'), start);
    // A value with no ";" after it reads as absent.
    if (end < 0)
        return QString();
    return g_sStyleVars.mid(start, end - start);
}

void g_loadDownloadSettings()
{
    QString nameFormat = QStringLiteral("none");
    QString downCount = QStringLiteral("2");
    // Without a data folder the defaults stand: "none" converts to 0 and "2" to a limit of 3.
    if (!g_sDataDir.isEmpty()) {
        QSettings ini(g_settingsFilePath(g_userIniPath()), QSettings::IniFormat);
        nameFormat = ini.value(UserKeys::kNameFormat, nameFormat).toString();
        downCount = ini.value(UserKeys::kDownCount, downCount).toString();
    }
    g_nDownNameFormat = nameFormat.toInt();
    // A hand-edited negative count would stop every download for good.
    g_nMaxDownloads = qMax(1, downCount.toInt() + 1);
}

QString g_getOSVersion()
{
    // The report's ",os:" field names the system the player runs on; the architecture suffix
    // keeps the report's form.
    const QString arch = QSysInfo::currentCpuArchitecture();
    // Any architecture name that contains "64" (x86_64, arm64) counts as x64; every other one,
    // such as i386, as x86.
    const bool is64 = arch.contains(QLatin1String("64"));
    return QSysInfo::prettyProductName() + (is64 ? QLatin1String(" x64") : QLatin1String(" x86"));
}

namespace {

enum class CipherDirection
{
    Encrypt,
    Decrypt
};

QString throughBuffer(const QString &text, int bufferSize, CipherDirection direction)
{
    if (text.trimmed().isEmpty())
        return text;
    // The blank check comes first, so a blank text comes back unchanged even with a buffer size of
    // zero.
    if (bufferSize <= 0)
        return QString();
    std::vector<char> buffer(size_t(bufferSize), '\0');
    const int length = direction == CipherDirection::Encrypt
                           ? g_crypt.encryptToString(text, buffer.data(), bufferSize)
                           : g_crypt.decryptToString(text, buffer.data(), bufferSize);
    return QString::fromLocal8Bit(buffer.data(), length);
}

} // namespace

QString g_encryptString(const QString &text, int bufferSize)
{
    return throughBuffer(text, bufferSize, CipherDirection::Encrypt);
}

QString g_decryptString(const QString &text, int bufferSize)
{
    return throughBuffer(text, bufferSize, CipherDirection::Decrypt);
}

bool g_waitMs(int ms)
{
    // A zero or negative wait returns true at once, and no event runs.
    if (ms <= 0)
        return true;
    // A nested loop woken by a timer: events keep flowing, nothing spins while idle, and the
    // timer runs on the monotonic clock.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(ms);
    return g_waitForSignal(&timer, &QTimer::timeout);
}

QString g_parseBufferingText(const QString &text)
{
    static const QRegularExpression buffering(QStringLiteral("缓冲中(\\.{1,10})(.*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString separator = QStringLiteral(" - ");
    // (.*) runs to the end of the line, so a line gives at most one match. The last match whose
    // rest holds " - " sets the result, and a match without it leaves the result empty. For
    // "缓冲中...A - B" the result is "缓冲中... B - A".
    if (buffering.match(text).hasMatch()) {
        QString result;
        auto matches = buffering.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString dots = match.captured(1);
            const QString rest = match.captured(2);
            if (!rest.contains(separator))
                continue;
            // Only the first and last pieces are used, so "A - B - C" becomes "C - A" and B drops
            // out.
            const QStringList parts = rest.split(separator);
            result =
                QStringLiteral("缓冲中") + dots + QLatin1Char(' ') + parts.last() + separator + parts.first();
        }
        return result;
    }
    if (text.contains(separator)) {
        const QStringList parts = text.split(separator);
        return parts.last() + separator + parts.first();
    }
    return QString();
}
