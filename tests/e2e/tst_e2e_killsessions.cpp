// The built player killed with SIGKILL at random moments of short sessions, a hundred times:
// during its start, while it plays songs handed over by second starts, and inside its quit, when
// it saves its lists and settings. Every start after a kill must come up, and every file it keeps
// must read back whole (the old state or the new one, never empty or broken).
//
// Several users' sessions run side by side (each with its own home and one-player lock), which
// keeps the hundred kills within minutes on two cores.

#include "E2eHarness.h"
#include "HangBound.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

using namespace e2e;

namespace {

// KVR_E2E_KILLS sets another count, for a quick look at a change.
const int kKills =
    qEnvironmentVariableIsSet("KVR_E2E_KILLS") ? qEnvironmentVariableIntValue("KVR_E2E_KILLS") : 100;
constexpr int kLanes = 4;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What one user's files must be after a kill; empty when they are whole.
QString brokenFiles(const User &user, const QStringList &songs)
{
    QStringList problems;
    const QDir data(user.dataDir());
    // A file the player found unusable is renamed aside at its next save: one would mean a save
    // left a broken file behind.
    const QStringList aside = data.entryList({QStringLiteral("*.broken-*")}, QDir::Files);
    if (!aside.isEmpty())
        problems << QStringLiteral("kept aside as broken: ") + aside.join(QLatin1Char(' '));

    // The settings: the installation's seed as the first start copied it, which holds no values
    // yet (a slow start leaves a second or more between the copy and its own values, and a kill
    // may fall between), or a file with the first start's values; never empty.
    const QString ini = user.dataDir() + QStringLiteral("/configu.ini");
    if (QFile::exists(ini)) {
        QSettings settings(ini, QSettings::IniFormat);
        if (QFileInfo(ini).size() == 0 || settings.status() != QSettings::NoError)
            problems << QStringLiteral("configu.ini is empty or unreadable");
        else if (settings.value(QStringLiteral("cachedir")).toString().isEmpty() &&
                 settings.value(QStringLiteral("ShowGeCi")).toString().isEmpty() &&
                 fileBytes(ini) != fileBytes(binDir() + QStringLiteral("/configu.ini")))
            problems << QStringLiteral("configu.ini lost its values");
    }

    // The lists and the library: enciphered whole documents of songs that were handed over.
    for (const QString &name : {QStringLiteral("defaultList"), QStringLiteral("ChangTing"),
                                QStringLiteral("TingGuo"), QStringLiteral("loclist1")}) {
        const QString path = user.dataDir() + QLatin1Char('/') + name;
        if (!QFile::exists(path))
            continue;
        const QByteArray xml = decipher(path);
        QString why;
        if (!isWholeKvrDocument(xml, &why)) {
            problems << QStringLiteral("%1 (%2 bytes) is not whole: %3")
                            .arg(name)
                            .arg(QFileInfo(path).size())
                            .arg(why);
            continue;
        }
        const QString attribute =
            name == QLatin1String("loclist1") ? QStringLiteral("filepathname") : QStringLiteral("filePath");
        const QString element =
            name == QLatin1String("loclist1") ? QStringLiteral("file") : QStringLiteral("song");
        const QStringList paths = attributeValues(xml, element, attribute);
        for (const QString &song : paths) {
            if (!songs.contains(song))
                problems << QStringLiteral("%1 holds a song never handed over: %2").arg(name, song);
        }
    }
    return problems.join(QStringLiteral("; "));
}

} // namespace

class tst_E2eKillSessions : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoService m_demo;
    QString m_hostsIni;
    QStringList m_songs;
    int m_kills = 0;

    // One lane's state between its cycles. A session goes Starting (until the window shows),
    // Handing (a second start hands a song over), Playing (a random while), Quitting (SIGTERM:
    // the quit saves the lists and settings); the kill comes at a random moment of one of them.
    enum class Phase
    {
        Starting,
        Handing,
        Playing,
        Quitting
    };
    struct Lane
    {
        User user;
        std::unique_ptr<Player> player;
        std::unique_ptr<QProcess> second;
        Phase phase = Phase::Starting;
        Phase killIn = Phase::Starting;
        int killAtMs = 0; // after the start of the phase the kill comes in
        int playMs = 0;
        int cycle = 0;
        int killsLeft = 0;
        QElapsedTimer clock; // since the current phase began
        int windows = 0;
        int quitKills = 0;
    };

    // When each kill comes, dealt out before the run: three kills in ten land inside the quit's
    // saves and one while a song plays; the others in the first seconds of a start (the data
    // folder, the seeded settings, the first start's own values), which is also what keeps a
    // hundred starts within minutes. The shares are exact and only the order is random, so how
    // many kills meet a running player's saves does not hang on the draw, whatever the
    // machine's speed. The moments in the quit are spread evenly over its first 600 ms, one in
    // each equal slice, so some come early in even the quickest quit.
    struct Kill
    {
        Phase in = Phase::Starting;
        int atMs = 0;
    };
    QList<Kill> m_deck;

    void dealKills(QRandomGenerator &random)
    {
        QList<Phase> phases;
        for (int i = 0; i < kKills; ++i)
            phases << (i % 10 < 3 ? Phase::Quitting : i % 10 < 4 ? Phase::Playing : Phase::Starting);
        const auto quits = int(phases.count(Phase::Quitting));
        int quit = 0;
        for (Phase phase : std::as_const(phases)) {
            Kill kill{phase};
            if (phase == Phase::Quitting) {
                kill.atMs = (quit * 600 + int(random.bounded(600))) / quits;
                ++quit;
            } else {
                kill.atMs = int(random.bounded(phase == Phase::Starting ? 5000 : 1500));
            }
            m_deck << kill;
        }
        for (qsizetype i = m_deck.size() - 1; i > 0; --i)
            m_deck.swapItemsAt(i, qsizetype(random.bounded(quint32(i + 1))));
    }

    void startCycle(Lane &lane, QRandomGenerator &random)
    {
        lane.player = std::make_unique<Player>(lane.user, m_hostsIni);
        lane.player->setEnv(QStringLiteral("KVR_AUDIO_SPEED"), QStringLiteral("20"));
        lane.player->setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"), QString());
        // A dialog would wait for a user that this test is not.
        lane.player->setEnv(QStringLiteral("KVR_AUTO_ANSWER"), QStringLiteral("accept"));
        const Kill kill = m_deck.takeFirst();
        lane.killIn = kill.in;
        lane.killAtMs = kill.atMs;
        lane.playMs = int(random.bounded(1500));
        lane.phase = Phase::Starting;
        lane.player->start();
        lane.clock.start();
    }

    void enter(Lane &lane, Phase phase)
    {
        lane.phase = phase;
        lane.clock.restart();
    }

    // One step of a lane; false with *error set when the lane found a fault.
    bool step(Lane &lane, QRandomGenerator &random, QString *error)
    {
        Player &player = *lane.player;
        player.output();
        if (!player.running() && lane.phase != Phase::Quitting) {
            *error = QStringLiteral("cycle %1: the player ended by itself (status %2, code %3): %4")
                         .arg(lane.cycle)
                         .arg(int(player.exitStatus()))
                         .arg(player.exitCode())
                         .arg(QString::fromUtf8(player.output().right(2000)));
            return false;
        }
        const bool due = lane.phase == lane.killIn && lane.clock.elapsed() >= lane.killAtMs;
        if (!due) {
            switch (lane.phase) {
            case Phase::Starting:
                if (player.output().contains("started: window shown after")) {
                    ++lane.windows;
                    lane.second = player.startSecond(m_songs.at(int(random.bounded(int(m_songs.size())))));
                    enter(lane, Phase::Handing);
                } else if (lane.clock.elapsed() > 180000) {
                    *error = QStringLiteral("cycle %1: no window within three minutes").arg(lane.cycle);
                    return false;
                }
                return true;
            case Phase::Handing:
                if (lane.second->state() == QProcess::NotRunning) {
                    if (lane.second->exitStatus() != QProcess::NormalExit || lane.second->exitCode() != 1) {
                        *error = QStringLiteral("cycle %1: the second start ended with %2")
                                     .arg(lane.cycle)
                                     .arg(lane.second->exitCode());
                        return false;
                    }
                    enter(lane, Phase::Playing);
                } else if (lane.clock.elapsed() > 120000) {
                    *error = QStringLiteral("cycle %1: the second start did not end").arg(lane.cycle);
                    return false;
                }
                return true;
            case Phase::Playing:
                if (lane.clock.elapsed() >= lane.playMs) {
                    player.signal(SIGTERM);
                    enter(lane, Phase::Quitting);
                }
                return true;
            case Phase::Quitting:
                if (player.running())
                    return true;
                if (player.exitStatus() != QProcess::NormalExit || player.exitCode() != 0) {
                    *error = QStringLiteral("cycle %1: the quit ended with %2: %3")
                                 .arg(lane.cycle)
                                 .arg(player.exitCode())
                                 .arg(QString::fromUtf8(player.output().right(2000)));
                    return false;
                }
                break; // quit before its kill: a clean end, checked like the others
            }
        }
        if (due && lane.phase == Phase::Quitting && player.running())
            ++lane.quitKills;
        player.killHard();
        if (const QStringList own = player.ownStalls(); !own.isEmpty()) {
            *error = QStringLiteral("cycle %1: the window stalled in the player's own work: %2")
                         .arg(lane.cycle)
                         .arg(own.join(QLatin1Char('\n')));
            return false;
        }
        if (lane.second) {
            // A second start caught by the kill goes too: with the first gone it could become a
            // player of its own.
            if (lane.second->state() != QProcess::NotRunning) {
                lane.second->kill();
                lane.second->waitForFinished(kHangMs);
            }
            lane.second.reset();
        }
        lane.player.reset();
        const QString broken = brokenFiles(lane.user, m_songs);
        if (!broken.isEmpty()) {
            *error = QStringLiteral("cycle %1 (phase %2, killed at %3 ms): %4")
                         .arg(lane.cycle)
                         .arg(int(lane.killIn))
                         .arg(lane.killAtMs)
                         .arg(broken);
            return false;
        }
        ++lane.cycle;
        --lane.killsLeft;
        if (++m_kills % 10 == 0)
            qInfo() << m_kills << "kills so far";
        if (lane.killsLeft > 0)
            startCycle(lane, random);
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_hostsIni = m_dir.filePath(QStringLiteral("hosts.ini"));
        QVERIFY(m_demo.start(m_hostsIni));
        const QString folder = m_dir.filePath(QStringLiteral("songs"));
        const QStringList names{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3"),
                                QStringLiteral("k4")};
        QVERIFY(makeSongs(folder, names, 6));
        for (const QString &name : names)
            m_songs << folder + QLatin1Char('/') + name + QStringLiteral(".mp3");
    }

    void hundredKillsLeaveEveryFileWhole()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo() << "seed" << seed;
        QRandomGenerator random(seed);
        dealKills(random);
        std::vector<Lane> lanes(kLanes);
        for (int i = 0; i < kLanes; ++i) {
            lanes[i].user = User::make(m_dir.filePath(QStringLiteral("home%1").arg(i)));
            lanes[i].killsLeft = kKills / kLanes + (i < kKills % kLanes ? 1 : 0);
            startCycle(lanes[i], random);
        }
        QElapsedTimer total;
        total.start();
        for (;;) {
            bool busy = false;
            for (Lane &lane : lanes) {
                if (lane.killsLeft == 0)
                    continue;
                busy = true;
                QString error;
                QVERIFY2(step(lane, random, &error), qPrintable(error));
            }
            if (!busy)
                break;
            // The pace at which the lanes are looked at: each step reads what changed, and a kill
            // comes at the first look after its moment.
            QTest::qWait(20);
        }
        int windows = 0;
        int quitKills = 0;
        for (const Lane &lane : lanes) {
            windows += lane.windows;
            quitKills += lane.quitKills;
        }
        qInfo() << kKills << "kills in" << total.elapsed() / 1000 << "s;" << windows
                << "starts reached the window," << quitKills << "kills landed inside a quit";
        // The kills must have met the saves, or the test proved nothing about them.
        QVERIFY(quitKills > 0);
        QVERIFY(windows >= kKills / 4);

        // After all that, each user's player still starts, and its quit saves a whole queue.
        for (Lane &lane : lanes) {
            Player player(lane.user, m_hostsIni);
            player.start();
            QVERIFY2(player.waitForWindow(), player.output().right(3000).constData());
            player.signal(SIGTERM);
            QVERIFY(player.waitForExit(kHangMs));
            QCOMPARE(player.exitCode(), 0);
            E2E_VERIFY_NO_OWN_STALLS(player);
            const QString broken = brokenFiles(lane.user, m_songs);
            QVERIFY2(broken.isEmpty(), qPrintable(broken));
            QVERIFY(isWholeKvrDocument(decipher(lane.user.dataDir() + QStringLiteral("/defaultList"))));
        }
    }
};

QTEST_GUILESS_MAIN(tst_E2eKillSessions)
#include "tst_e2e_killsessions.moc"
