#include "kvrutil.h"

#include "AtomicSave.h"
#include "platform/DesktopExec.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

// On Linux the player becomes the default handler through a .desktop file and the user's
// mimeapps.list. The previous default of every type is kept in our own file, so that
// switching the association off gives the user's old player back.

namespace {

const char kDesktopId[] = "kvr-vyoplayer.desktop";
const char kDefaultGroup[] = "[Default Applications]";
const char kAddedGroup[] = "[Added Associations]";
const char kBackupGroup[] = "kvrbak";

// Same order as the player has always written them.
const char *const kExtensions[] = {"mp3", "wav", "wma", "ogg"};

QStringList audioMimeTypes()
{
    QMimeDatabase db;
    QStringList result;
    for (const char *ext : kExtensions) {
        const QString name =
            db.mimeTypeForFile(QStringLiteral("a.") + QLatin1String(ext), QMimeDatabase::MatchExtension)
                .name();
        if (!name.isEmpty() && name != QLatin1String("application/octet-stream") && !result.contains(name))
            result.append(name);
    }
    return result;
}

QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// A small editor for mimeapps.list. It works on the file's bytes: only the entries of the types
// it is asked about change, every other line stays as it was, bytes that are not UTF-8 (another
// program's) included. As the desktop reads the file, groups of one name count as one, the last
// entry of a type wins, and a line without "=" is no entry.
class MimeAppsList
{
public:
    explicit MimeAppsList(const QString &path)
        : m_path(path)
    {
        QByteArray text;
        if (!g_readRegularFile(path, &text))
            return;
        if (text.endsWith('\n'))
            text.chop(1);
        if (!text.isEmpty())
            m_lines = text.split('\n');
    }

    // The value as the file holds it: another program's desktop-file name need not be UTF-8, and
    // is handed back byte for byte when the association is switched off.
    QByteArray rawValue(const char *group, const QString &key) const
    {
        const QList<qsizetype> lines = find(group, key);
        if (lines.isEmpty())
            return QByteArray();
        const QByteArray &line = m_lines.at(lines.last());
        return line.mid(line.indexOf('=') + 1).trimmed();
    }

    QString value(const char *group, const QString &key) const
    {
        return QString::fromUtf8(rawValue(group, key));
    }

    void setValue(const char *group, const QString &key, const QString &value)
    {
        setRawValue(group, key, value.toUtf8());
    }

    // Every entry of key in every group of that name, so that none left behind still wins;
    // without one, a new entry under the first header.
    void setRawValue(const char *group, const QString &key, const QByteArray &value)
    {
        const QByteArray entry = key.toUtf8() + '=' + value;
        const QList<qsizetype> lines = find(group, key);
        for (const qsizetype line : lines)
            m_lines[line] = entry;
        if (!lines.isEmpty())
            return;
        qsizetype header = -1;
        for (qsizetype i = 0; i < m_lines.size() && header < 0; ++i) {
            if (m_lines.at(i).trimmed() == group)
                header = i;
        }
        if (header < 0) {
            if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
                m_lines.append(QByteArray());
            m_lines.append(QByteArray(group));
            header = m_lines.size() - 1;
        }
        m_lines.insert(header + 1, entry);
    }

    void remove(const char *group, const QString &key)
    {
        const QList<qsizetype> lines = find(group, key);
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            m_lines.removeAt(lines.at(i));
    }

    [[nodiscard]] bool save(QString *errorText) const
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QByteArray text = m_lines.join('\n');
        if (!m_lines.isEmpty())
            text += '\n';
        return g_saveFileAtomically(m_path, text, errorText);
    }

    const QString &path() const { return m_path; }

private:
    QList<qsizetype> find(const char *group, const QString &key) const
    {
        const QByteArray name = key.toUtf8();
        QList<qsizetype> found;
        bool inGroup = false;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QByteArray line = m_lines.at(i).trimmed();
            if (line.startsWith('[')) {
                inGroup = line == group;
                continue;
            }
            const qsizetype eq = line.indexOf('=');
            if (inGroup && !line.startsWith('#') && eq > 0 && line.left(eq).trimmed() == name)
                found.append(i);
        }
        return found;
    }

    QString m_path;
    QList<QByteArray> m_lines;
};

[[nodiscard]] bool writeDesktopFile(const QString &exePath, const QStringList &mimeTypes)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QLatin1String(kDesktopId);
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=澜韵音乐\n"
                                        "Exec=%1 %f\n"
                                        "Terminal=false\n"
                                        "NoDisplay=true\n"
                                        "MimeType=%2;\n")
                             .arg(kvrDesktopExecProgram(exePath), mimeTypes.join(QLatin1Char(';')));
    QString error;
    if (g_saveFileAtomically(path, text.toUtf8(), &error))
        return true;
    qWarning().noquote() << "cannot write" << path << error;
    return false;
}

} // namespace

void g_setFileAssoc(bool set, QString exePath)
{
    const QStringList mimeTypes = audioMimeTypes();
    const QString ours = QLatin1String(kDesktopId);
    MimeAppsList list(configDir() + QStringLiteral("/mimeapps.list"));
    QSettings backup(g_settingsFilePath(configDir() + QStringLiteral("/kvr/fileassoc.ini")),
                     QSettings::IniFormat);
    backup.beginGroup(QLatin1String(kBackupGroup));

    if (set) {
        if (!writeDesktopFile(QDir::fromNativeSeparators(exePath), mimeTypes))
            return;
        for (const QString &mime : mimeTypes) {
            // Kept as bytes (QSettings writes them as "@ByteArray(...)"); a value an earlier
            // version kept as text reads back as its UTF-8 bytes.
            const QByteArray previous = list.rawValue(kDefaultGroup, mime);
            // Setting twice must not replace the user's old player with ourselves.
            if (previous != ours.toUtf8())
                backup.setValue(mime, previous);
            list.setValue(kDefaultGroup, mime, ours);
            QStringList added = list.value(kAddedGroup, mime).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (!added.contains(ours)) {
                added.prepend(ours);
                list.setValue(kAddedGroup, mime, added.join(QLatin1Char(';')) + QLatin1Char(';'));
            }
        }
    } else {
        for (const QString &mime : mimeTypes) {
            const QByteArray previous = backup.value(mime).toByteArray();
            backup.remove(mime);
            // A default the user picked since then is theirs; leave it.
            if (list.value(kDefaultGroup, mime) != ours)
                continue;
            if (previous.isEmpty())
                list.remove(kDefaultGroup, mime);
            else
                list.setRawValue(kDefaultGroup, mime, previous);
        }
    }
    // Nothing to hand a failure to (the call has no result): it is logged, and the files keep
    // their previous, whole state.
    QString error;
    if (!list.save(&error))
        qWarning().noquote() << "cannot write" << list.path() << error;
    backup.endGroup();
    backup.sync();
    if (backup.status() != QSettings::NoError)
        qWarning().noquote() << "cannot write" << backup.fileName();
}
