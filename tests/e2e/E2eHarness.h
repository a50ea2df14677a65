#pragma once

// The harness of the end-to-end suites: the built player started as a separate program, under
// the X server of the suite (scripts/run-test.sh starts one per suite), with a home of its own,
// against a fake web service in the test process that serves the demo catalogue. The suites
// drive it as a user does, with real pointer events (xdotool) on the places the player reports
// (KVR_LOG_WIDGET_PLACES) and with its second-start channel, and read the results from outside:
// its debug output, the files it writes (deciphered by kvrcrypt), the service's request log and
// screenshots of the screen.
//
// Waiting is always on a condition with a time limit; the limits are generous because a loaded
// two-core machine starts the sanitizer build of the player and its Chromium slowly.
//
// Threads: the test's thread only. The fake service answers on its own thread, so a test may
// block in a wait here.

#include "FakeDemoCatalogue.h"
#include "FakeWebService.h"
#include "FixtureCache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <functional>
#include <memory>

#include <unistd.h>

// QVERIFY with the player's story printed when it fails (a failure's own message is cut short).
#define E2E_VERIFY(condition, player)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            qWarning("%s", (player).story().constData());                                                    \
            QVERIFY(condition);                                                                              \
        }                                                                                                    \
    } while (false)

namespace e2e {

inline QString binDir()
{
    return QStringLiteral(KVR_OUTPUT_DIR);
}

// Every widget the suites click or watch.
inline QString watchedWidgets()
{
    return QStringLiteral(
        "btnplay,btnpause,btnPrev,btnNext,SliderProgBar,playwgtTimerLabel,btnunmute,btnmute,"
        "volumeslider,btnModeAC,btnModeSC,btnModeR,PlayModeWgtm_btnModeAC,"
        "PlayModeWgtm_btnModeSC,PlayModeWgtm_btnModeR,btncLRC,btnclose,quithintdlg_rbquit,"
        "quithintdlg_toolButton_ok");
}

// Runs a program to its end; its standard output, or an empty array when it failed.
inline QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = 30000,
                      int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return QByteArray();
    }
    if (exitCode)
        *exitCode = process.exitCode();
    return process.exitStatus() == QProcess::NormalExit ? process.readAllStandardOutput() : QByteArray();
}

// An enciphered file of the player, deciphered by the command-line tool; empty when it does not
// decipher.
inline QByteArray decipher(const QString &path)
{
    int code = -1;
    const QByteArray plain =
        run(binDir() + QStringLiteral("/kvrcrypt"), {QStringLiteral("decrypt"), path}, 30000, &code);
    return code == 0 ? plain : QByteArray();
}

// Whether the text is one whole XML document whose root is <kvr version="1.0">.
inline bool isWholeKvrDocument(const QByteArray &xml, QString *why = nullptr)
{
    QXmlStreamReader reader(xml);
    bool root = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && !root) {
            root = true;
            if (reader.name() != QLatin1String("kvr") ||
                reader.attributes().value(QLatin1String("version")) != QLatin1String("1.0")) {
                if (why)
                    *why = QStringLiteral("root is <%1>").arg(reader.name().toString());
                return false;
            }
        }
    }
    if (reader.hasError() || !root) {
        if (why)
            *why = reader.hasError() ? reader.errorString() : QStringLiteral("no root element");
        return false;
    }
    return true;
}

// The values of one attribute of every element of a name, in document order.
inline QStringList attributeValues(const QByteArray &xml, const QString &element, const QString &attribute)
{
    QStringList values;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == element)
            values << reader.attributes().value(attribute).toString();
    }
    return values;
}

// Short songs made with the ffmpeg command, kept in the build tree between runs.
inline bool makeSongs(const QString &folder, const QStringList &names, double seconds)
{
    if (!QDir().mkpath(folder))
        return false;
    int n = 0;
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".mp3");
        const QStringList args{
            QStringLiteral("-nostdin"),
            QStringLiteral("-y"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2").arg(330 + 110 * n++).arg(seconds),
            QStringLiteral("-metadata"),
            QStringLiteral("title=") + name,
            QStringLiteral("-metadata"),
            QStringLiteral("artist=E2E"),
            QStringLiteral("-b:a"),
            QStringLiteral("64k")};
        const QString entry = fixturecache::entryFor(QStringLiteral(KVR_BINARY_DIR "/test-fixtures"),
                                                     QStringLiteral("ffmpeg"), args, QStringLiteral("mp3"));
        if (fixturecache::take(entry, path))
            continue;
        int code = -1;
        run(QStringLiteral("ffmpeg"), args + QStringList{path}, 60000, &code);
        if (code != 0 || !QFile::exists(path))
            return false;
        fixturecache::keep(path, entry);
    }
    return true;
}

// The fake web service with the demo catalogue; its songs are kept in the build tree, so only
// the first suite of a build makes them.
class DemoService
{
public:
    bool start(const QString &hostsIni)
    {
        if (!m_service.start())
            return false;
        FakeDemoCatalogue catalogue;
        catalogue.setSongCache(QStringLiteral(KVR_BINARY_DIR "/test-fixtures/demo-songs"));
        if (!catalogue.load() || !catalogue.install(&m_service)) {
            qWarning("demo catalogue: %s", qPrintable(catalogue.errorString()));
            return false;
        }
        m_catalogue = catalogue;
        return m_service.writeHostsIni(hostsIni);
    }
    FakeWebService &service() { return m_service; }
    const FakeDemoCatalogue &catalogue() const { return m_catalogue; }
    // Whether some request on the host had a target containing the text.
    bool asked(FakeHost host, const QString &text) const
    {
        for (const FakeRequest &request : m_service.requests(host)) {
            if (QString::fromUtf8(request.target).contains(text))
                return true;
        }
        return false;
    }

private:
    FakeWebService m_service;
    FakeDemoCatalogue m_catalogue;
};

// Waits for a condition, up to timeoutMs, checking every 50 ms.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return condition();
        QTest::qWait(50);
    }
    return true;
}

// One user's world: a home with its data folders and a runtime folder (where the one-player
// lock lives), so several users can run players side by side.
struct User
{
    QString home;
    QString dataDir() const { return home + QStringLiteral("/.local/share/VyoPlayer"); }
    QString registry() const { return home + QStringLiteral("/.config/kvr/vyoplayer.conf"); }
    QString runtime() const { return home + QStringLiteral("/runtime"); }

    static User make(const QString &home)
    {
        User user{home};
        QDir().mkpath(home + QStringLiteral("/.config"));
        QDir().mkpath(home + QStringLiteral("/.local/share"));
        QDir().mkpath(home + QStringLiteral("/.cache"));
        QDir().mkpath(user.runtime());
        QFile::setPermissions(user.runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return user;
    }
};

// One run of the player program.
class Player
{
public:
    Player(const User &user, const QString &hostsIni)
        : m_user(user)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), user.home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), user.home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), user.home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), user.home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), user.runtime());
        env.insert(QStringLiteral("KVR_HOSTS_INI"), hostsIni);
        env.insert(QStringLiteral("KVR_AUDIO_NOSOUND"), QStringLiteral("1"));
        env.insert(QStringLiteral("KVR_LOG_WIDGET_PLACES"), watchedWidgets());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kvr.*.debug=true"));
        // Chromium's helpers leak by design, and its allocator trips two checks that are not
        // about the player; the in-process suites look for the player's own leaks.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral(
                       "detect_leaks=0:abort_on_error=0:strict_string_checks=0:new_delete_type_mismatch=0"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~Player()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    void setEnv(const QString &name, const QString &value)
    {
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert(name, value);
        m_process.setProcessEnvironment(env);
    }
    void start(const QStringList &arguments = {})
    {
        m_output.clear();
        m_process.start(binDir() + QStringLiteral("/VyoPlayer"), arguments);
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    // Waits until the output has a line matching the pattern, after `from` bytes of it.
    bool waitForLine(const QRegularExpression &pattern, int timeoutMs, qsizetype from = 0)
    {
        return waitFor(
            [&] {
                m_process.waitForReadyRead(20);
                return pattern.match(QString::fromUtf8(output().mid(from))).hasMatch();
            },
            timeoutMs);
    }
    bool waitForText(const QString &text, int timeoutMs, qsizetype from = 0)
    {
        return waitForLine(QRegularExpression(QRegularExpression::escape(text)), timeoutMs, from);
    }
    bool waitForWindow(int timeoutMs = 120000)
    {
        return waitForText(QStringLiteral("started: window shown after"), timeoutMs);
    }
    bool waitForExit(int timeoutMs)
    {
        return waitFor(
            [&] {
                output();
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // A process that has gone has the id 0, and kill(0) would signal the whole process group:
    // the test and ctest with it.
    void signal(int number)
    {
        if (const qint64 pid = m_process.processId(); pid > 0)
            ::kill(pid_t(pid), number);
    }
    void killHard()
    {
        signal(SIGKILL);
        m_process.waitForFinished(20000);
    }

    // The lines of the output that tell what the player did, for a failure's message.
    QByteArray story()
    {
        static const QRegularExpression telling(
            QStringLiteral("place:|load the lyric|KVR_DIALOG|quit:|stall:|started:|ERROR|cannot open"));
        QByteArray lines;
        for (const QByteArray &line : output().split('\n')) {
            if (telling.match(QString::fromUtf8(line)).hasMatch())
                lines += line + '\n';
        }
        return lines.right(6000);
    }

    // The latest place the player reported for a widget; null when hidden or never reported.
    QRect place(const QString &name)
    {
        const QRegularExpression line(QStringLiteral("place: %1 (hidden|(\\d+) (\\d+) (\\d+) (\\d+))\\n")
                                          .arg(QRegularExpression::escape(name)));
        QRect found;
        auto it = line.globalMatch(QString::fromUtf8(output()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            found = m.captured(1) == QLatin1String("hidden")
                        ? QRect()
                        : QRect(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                                m.captured(5).toInt());
        }
        return found;
    }
    bool waitForPlace(const QString &name, int timeoutMs = 20000)
    {
        return waitFor(
            [&] {
                m_process.waitForReadyRead(20);
                return !place(name).isNull();
            },
            timeoutMs);
    }
    bool waitForHidden(const QString &name, int timeoutMs = 20000)
    {
        return waitFor(
            [&] {
                m_process.waitForReadyRead(20);
                return place(name).isNull();
            },
            timeoutMs);
    }
    // A left click with the real pointer at a fraction of the widget's reported place.
    bool click(const QString &name, double fx = 0.5, double fy = 0.5)
    {
        if (!waitForPlace(name))
            return false;
        const QRect r = place(name);
        return clickAt(QPoint(r.x() + int(r.width() * fx), r.y() + int(r.height() * fy)));
    }
    static bool clickAt(const QPoint &point)
    {
        int code = -1;
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
             QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")},
            10000, &code);
        return code == 0;
    }

    // The main window found as a user's tools find it: visible, of this process, by its title;
    // the desktop lyrics share the title, so the largest one.
    QString windowId()
    {
        const QByteArray ids =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(pid()), QStringLiteral("--name"), QStringLiteral("^澜韵音乐$")});
        QString best;
        qint64 bestArea = 0;
        for (const QString &id : QString::fromLatin1(ids).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRect r = windowGeometry(id);
            if (qint64(r.width()) * r.height() > bestArea) {
                bestArea = qint64(r.width()) * r.height();
                best = id;
            }
        }
        return best;
    }
    // The window's place on the screen, as the X server has it.
    static QRect windowGeometry(const QString &id)
    {
        const QString text = QString::fromLatin1(run(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}));
        QHash<QString, int> values;
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    // A second start of the program by the same user, as a file manager starts it with a song;
    // true when it handed the argument over and ended as a second start does.
    bool secondStart(const QString &argument)
    {
        QProcess second;
        second.setProcessEnvironment(m_process.processEnvironment());
        second.start(binDir() + QStringLiteral("/VyoPlayer"), {argument});
        return second.waitForFinished(120000) && second.exitStatus() == QProcess::NormalExit &&
               second.exitCode() == 1;
    }

    // The same, without waiting: the caller watches the process end.
    std::unique_ptr<QProcess> startSecond(const QString &argument)
    {
        auto second = std::make_unique<QProcess>();
        second->setProcessEnvironment(m_process.processEnvironment());
        second->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second->start(binDir() + QStringLiteral("/VyoPlayer"), {argument});
        return second;
    }

private:
    User m_user;
    QProcess m_process;
    QByteArray m_output;
};

// Where the suites keep the screenshots worth a look: <build>/screenshots/e2e/<name>.
inline QString shotPath(const QString &name)
{
    const QString dir = QStringLiteral(KVR_BINARY_DIR "/screenshots/e2e");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The whole screen, as a user sees it.
inline QImage screenshot(const QString &saveAs = QString())
{
    const QByteArray png = run(QStringLiteral("import"),
                               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    QImage image = QImage::fromData(png, "PNG");
    if (!saveAs.isEmpty())
        image.save(saveAs);
    return image;
}

} // namespace e2e
