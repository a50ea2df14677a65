/*
 * Reads, writes and removes the XDG autostart entry. Writing builds a whole desktop entry whose
 * Exec is g_autostartExec (the program quoted by kvrDesktopExecProgram, plus "-min") and saves it
 * with QSaveFile. Reading scans only the "[Desktop Entry]" group, honours the two switch-off keys,
 * and undoes the quoting in three steps: unescapeString, then splitExec's quote rules, then the
 * "%%" to "%" step. Removing deletes the file, and a file that is already missing counts as
 * success.
 */
#include "platform/Autostart.h"

#include "platform/DesktopExec.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString kFileName = QStringLiteral("kvr-vyoplayer.desktop");
const QString kMinimised = QStringLiteral("-min");

// The value of a desktop-entry "string" after its own escapes (\s \n \t \r \\), which the format
// applies before the Exec quoting rules.
QString unescapeString(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end has nothing to escape, so it is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        // The pre-increment consumes the escaped character. For example, "a\sb" becomes "a b".
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            result += u' ';
            break;
        case 'n':
            result += u'\n';
            break;
        case 't':
            result += u'\t';
            break;
        case 'r':
            result += u'\r';
            break;
        default: // "\\" and anything unknown: the character itself
            result += next;
            break;
        }
    }
    return result;
}

// The Exec arguments: blanks separate them outside double quotes; inside, a backslash takes the
// next character as it is. "%%" is a literal "%".
QStringList splitExec(const QString &exec)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool hasArg = false;
    // String escapes are removed before the quote rules run, reversing kvrDesktopExecProgram. The
    // program /a\b is written with four backslashes; unescapeString halves them to two, and inside
    // quotes the first backslash takes the second literally, giving /a\b again.
    const QString text = unescapeString(exec);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'\\' && i + 1 < text.size())
                current += text.at(++i);
            else if (c == u'"')
                inQuotes = false;
            else
                current += c;
        } else if (c == u'"') {
            // hasArg is set at the opening quote, so a quoted empty pair still yields an empty
            // argument.
            inQuotes = true;
            hasArg = true;
        } else if (c == u' ' || c == u'\t') {
            // A run of blanks separates arguments and never produces empty arguments.
            if (hasArg)
                args << current;
            current.clear();
            hasArg = false;
        } else {
            current += c;
            hasArg = true;
        }
    }
    if (hasArg)
        args << current;
    // Done after splitting, so "/x%%20" comes back as "/x%20".
    for (QString &arg : args)
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

bool isFalse(const QString &value)
{
    return value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool isTrue(const QString &value)
{
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString g_autostartFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + kFileName;
}

QString g_autostartExec(const QString &program, bool minimised)
{
    QString exec = kvrDesktopExecProgram(program);
    if (minimised)
        exec += u' ' + kMinimised;
    return exec;
}

AutostartState g_parseAutostartExec(const QString &exec)
{
    AutostartState state;
    const QStringList args = splitExec(exec);
    // An empty program counts as no entry, so a lone "" reads as not enabled.
    if (args.isEmpty() || args.first().isEmpty())
        return state;
    state.enabled = true;
    state.program = args.first();
    // Each later argument is compared whole, so "-minimal" does not count.
    state.minimised = args.mid(1).contains(kMinimised);
    return state;
}

AutostartState g_readAutostart()
{
    QByteArray text;
    if (!g_readRegularFile(g_autostartFilePath(), &text))
        return {};
    QString exec;
    bool switchedOff = false;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Any other group resets inEntry, so keys from later groups are ignored.
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // -1 means there is no '=' and 0 means the key is empty; both lines are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A later Exec line replaces an earlier one.
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden") && isTrue(value))
            switchedOff = true;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && isFalse(value))
            switchedOff = true;
    }
    // A switched-off entry reads as disabled whatever its Exec says.
    if (switchedOff)
        return {};
    return g_parseAutostartExec(exec);
}

bool g_writeAutostart(const QString &program, bool minimised, QString *errorText)
{
    const QString path = g_autostartFilePath();
    const auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath()));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=澜韵音乐\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(g_autostartExec(program, minimised));
    if (g_dataFileKind(path) == DataFileKind::Other)
        return fail(QStringLiteral("not a regular file"));
    // Written whole or not at all: a half-written entry could start something else at login.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = text.toUtf8();
    // On a short write, cancelWriting() makes sure commit never replaces the old entry, so the old
    // entry stays as it was.
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // The new file replaces the old one only here; if commit fails, the old file is left
    // untouched.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool g_removeAutostart(QString *errorText)
{
    QFile file(g_autostartFilePath());
    if (!file.exists() || file.remove())
        return true;
    if (errorText)
        *errorText = file.errorString();
    return false;
}
