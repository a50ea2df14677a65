// Faults of the service and of the disk while the built player plays its queue: the service
// stalls, then answers garbage, then goes away and comes back; a queued song's file is deleted
// before it is reached; the disk of the download folder is full; a song's stream stops in the
// middle. Through all of it the player goes on with the next song it can play, writes in its
// output what failed, asks the user nothing, keeps every song of its queue, keeps no broken copy,
// and never freezes its window.
//
// The queue is written before the start: network songs of the demo catalogue, each met by the
// fault set for it, between local songs long enough to be playing while the next fault is set.
// The player reaches the service through a relay (ServiceRelay) that can go away and come back at
// the same addresses.
//
// A full disk without root: a file system the test could fill needs a mount, so /dev/full stands
// at the names the player writes for the song met after the disk filled up (its download's
// partial file and its stream's cache file). Both open as a file on a full disk does and fail
// every write with ENOSPC, as a full disk does.

#include "E2eHarness.h"
#include "HangBound.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

using namespace e2e;

namespace {

struct Song
{
    QString key;
    quint32 id = 0; // a demo song of the service; 0 for a local song
    QString title;
    QString artist;
    int seconds = 0;
    QString file; // a local song's file

    bool net() const { return id != 0; }
    QString name() const { return artist + QStringLiteral(" - ") + title; }
};

// The queue, top to bottom, and what each network song meets.
const QList<QPair<QString, quint32>> kQueue{
    {QStringLiteral("baseline"), 50001}, // plays: the service is well
    {QStringLiteral("first"), 0},        //
    {QStringLiteral("skipped"), 50011},  // the user leaves it while the stalled service holds it
    {QStringLiteral("afterSkip"), 0},    //
    {QStringLiteral("stalled"), 50002},  // its information is held by the stalled service
    {QStringLiteral("afterStall"), 0},   //
    {QStringLiteral("garbage"), 50003},  // its information answered with bytes that are no HTTP
    {QStringLiteral("notxml"), 50004},   // its information answered with text that is no XML
    {QStringLiteral("badstate"), 50007}, // its information with a play state that is no state
    {QStringLiteral("badfile"), 50005},  // its file answered with bytes that are no sound
    {QStringLiteral("afterGarbage"), 0}, //
    {QStringLiteral("away"), 50006},     // the service is away
    {QStringLiteral("deleted"), 0},      // its file is deleted before it is reached
    {QStringLiteral("afterAway"), 0},    //
    {QStringLiteral("back"), 50008},     // the service is back; the disk is full
    {QStringLiteral("cutoff"), 50010},   // its stream stops after its first seconds
    {QStringLiteral("afterCutoff"), 0},  //
};

QString mmss(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The pixels of a place on the screen, taken from the X server by this process: only that
// rectangle, so the server is busy for a moment only (a whole-screen look keeps it busy long
// enough on a loaded machine that a player's window waiting for it meanwhile shows a stall that is
// the test's).
QImage pixels(const QRect &place)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage()
                  : QImage();
}

// Whether the elapsed time shown moves. The panel ticks once a second; the bound is one only a
// clock that stopped breaks, however slowly a loaded machine draws.
bool timeMoves(Player &player)
{
    const QRect label = player.place(QStringLiteral("playwgtTimerLabel"));
    if (label.isNull())
        return false;
    const QImage before = pixels(label);
    return !before.isNull() && waitFor([&] { return pixels(label) != before; }, 30000);
}

// The part of the output from the last line at which the player tried the song (after `from`);
// empty when it has not tried it.
QString sinceAttempt(Player &player, const QString &attempt, qsizetype from)
{
    const QString text = QString::fromUtf8(player.output().mid(from));
    const qsizetype at = text.lastIndexOf(attempt);
    return at < 0 ? QString() : text.mid(at);
}

} // namespace

class tst_E2eFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoService m_demo;
    ServiceRelay m_relay;
    QString m_hostsIni;
    QList<Song> m_queue;
    QString m_disk; // the cache and download folder, on the "full" disk

    const Song &song(const QString &key) const
    {
        for (const Song &s : m_queue) {
            if (s.key == key)
                return s;
        }
        qFatal("no song %s in the queue", qPrintable(key));
    }

    // The file the player opens for a song: a local song's own, a network song's cached copy
    // (which it looks for lyrics beside before it streams).
    QString openedPath(const Song &s) const
    {
        if (!s.net())
            return s.file;
        QString base64 = QString::fromLatin1(s.name().toUtf8().toBase64());
        base64.replace(QLatin1Char('/'), QLatin1Char('_'));
        return m_disk + QLatin1Char('/') + base64 + QStringLiteral(".dat");
    }

    // Whether the player plays the song: it tried it after `from` (a network song: and its
    // stream opened), the elapsed time moves, and it is still the song tried last.
    bool plays(Player &player, const Song &s, qsizetype from, int timeoutMs)
    {
        const QString attempt = QStringLiteral("load the lyric of \"%1\"").arg(openedPath(s));
        static const QRegularExpression opened(QStringLiteral("created,hStream:[1-9]"));
        if (!waitFor(
                [&] {
                    const QString tail = sinceAttempt(player, attempt, from);
                    return !tail.isEmpty() && (!s.net() || opened.match(tail).hasMatch());
                },
                timeoutMs)) {
            qWarning("%s was not tried, or its stream did not open", qPrintable(s.key));
            return false;
        }
        if (!timeMoves(player)) {
            qWarning("the elapsed time stands still after %s was tried", qPrintable(s.key));
            return false;
        }
        const QString tail = sinceAttempt(player, attempt, from);
        if (tail.count(QStringLiteral("load the lyric of")) != 1 ||
            tail.contains(QStringLiteral("cannot open"))) {
            qWarning("%s is not what plays", qPrintable(s.key));
            return false;
        }
        return true;
    }

    bool clickNext(Player &player)
    {
        waitOutBusyGuard();
        return clickAgain(player, QStringLiteral("btnNext"));
    }

    QString after(Player &player, qsizetype from) { return QString::fromUtf8(player.output().mid(from)); }

    // The song-information document of a demo song as the service gives it, its picture address
    // behind the relay.
    QByteArray songInfo(quint32 id, qint64 fileSize) const
    {
        QByteArray xml = m_demo.catalogue().songInfoXml(*m_demo.catalogue().song(id), fileSize);
        xml.replace("${image}", m_relay.baseUrl(FakeHost::Image).toUtf8());
        return xml;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_demo.start(m_dir.filePath(QStringLiteral("service-hosts.ini"))));
        QVERIFY(m_relay.start(m_demo.service()));
        m_hostsIni = m_dir.filePath(QStringLiteral("hosts.ini"));
        // The start-up's update check asks the service too, and finds the player current.
        const QString updateAddress =
            encipheredText(m_relay.baseUrl(FakeHost::Service) + QStringLiteral("/update/check.xml"));
        QVERIFY(!updateAddress.isEmpty());
        QVERIFY(m_relay.writeHostsIni(m_hostsIni, {{QStringLiteral("serverurl"), updateAddress}}));
        // The stream address the service gives, behind the relay as well.
        m_demo.service().setAnswer(FakeHost::Site, QStringLiteral("/sgbox/urlindex.asp"),
                                   FakeAnswer::text(m_relay.baseUrl(FakeHost::Files).toUtf8()));

        const QString songs = m_dir.filePath(QStringLiteral("songs"));
        QStringList locals;
        for (const auto &[key, id] : kQueue) {
            Song s;
            s.key = key;
            s.id = id;
            if (id != 0) {
                const FakeDemoCatalogue::Song *demo = m_demo.catalogue().song(id);
                QVERIFY2(demo, qPrintable(key));
                s.title = demo->title;
                s.artist = m_demo.catalogue().artistOf(*demo);
                s.seconds = demo->seconds;
            } else {
                s.title = key;
                s.artist = QStringLiteral("E2E");
                s.seconds = 150;
                s.file = songs + QLatin1Char('/') + key + QStringLiteral(".mp3");
                locals << key;
            }
            m_queue << s;
        }
        QVERIFY(makeSongs(songs, locals, 150));
    }

    void playsOnThroughFaults()
    {
        const User user = User::make(m_dir.filePath(QStringLiteral("home")));
        FakeWebService &service = m_demo.service();
        m_disk = user.home + QStringLiteral("/full-disk");
        QVERIFY(QDir().mkpath(user.dataDir()));
        QVERIFY(QDir().mkpath(m_disk));

        // Loop in order; the streamed songs' cache and the downloads in one folder, as the
        // player's own first start lays them out.
        {
            QSettings ini(user.dataDir() + QStringLiteral("/configu.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("playMode"), QStringLiteral("2"));
            ini.setValue(QStringLiteral("cachedir"), m_disk);
            ini.setValue(QStringLiteral("downdir"), m_disk + QLatin1Char('/'));
            ini.sync();
            QCOMPARE(ini.status(), QSettings::NoError);
        }
        QList<QList<QPair<QString, QString>>> rows;
        QStringList queuedTitles;
        for (const Song &s : std::as_const(m_queue)) {
            const QString path = s.net() ? QString::number(s.id) : s.file;
            queuedTitles << s.title;
            rows.append({{QStringLiteral("Duartion"), mmss(s.seconds)},
                         {QStringLiteral("filePath"), path},
                         {QStringLiteral("type"), s.net() ? QStringLiteral("2") : QStringLiteral("3")},
                         {QStringLiteral("title"), s.title},
                         {QStringLiteral("bytesize"), s.net() ? QStringLiteral("idvalid") : QString()},
                         {QStringLiteral("artist"), s.artist},
                         {QStringLiteral("id"), s.net() ? QString::number(s.id) : QString()},
                         {QStringLiteral("albumpic"), QString()},
                         {QStringLiteral("sAlbumName"), QString()}});
        }
        QVERIFY(writeListFile(user.dataDir() + QStringLiteral("/defaultList"), QStringLiteral("list"), rows));

        // The disk is full by the time the song after the service's return comes.
        const Song &back = song(QStringLiteral("back"));
        const QString backPartial = m_disk + QLatin1Char('/') + back.name() + QStringLiteral(".vyo");
        const QString backDownload = m_disk + QLatin1Char('/') + back.name() + QStringLiteral(".vyd");
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), backPartial));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), backDownload));

        Player player(user, m_hostsIni);
        player.setEnv(QStringLiteral("KVR_AUTO_ANSWER"), QStringLiteral("accept"));
        player.setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"),
                      watchedWidgets() + QStringLiteral(",playmainm_btnDown"));
        player.start();
        QVERIFY2(player.waitForWindow(), player.output().right(3000).constData());
        QVERIFY(player.waitForText(QStringLiteral("stall watchdog: reporting event-loop stalls above 100 ms"),
                                   kHangMs));
        QVERIFY(player.waitForLine(
            QRegularExpression(QStringLiteral("web 加载完成 +http://127\\.0\\.0\\.1:\\d+/index\\.html")),
            60000));
        QVERIFY(player.waitForPlace(QStringLiteral("btnModeAC")));

        // The service is well: the queue's first song streams.
        qsizetype mark = player.output().size();
        E2E_VERIFY(clickAgain(player, QStringLiteral("btnplay")), player);
        E2E_VERIFY(plays(player, song(QStringLiteral("baseline")), mark, 60000), player);
        mark = player.output().size();
        E2E_VERIFY(clickNext(player), player);
        E2E_VERIFY(plays(player, song(QStringLiteral("first")), mark, 30000), player);

        // The service stalls: the local song plays on. The next song's information does not
        // come: the user goes on to the next song, which plays, and the waiting for the song left
        // shows no more.
        for (FakeHost host : kAllFakeHosts)
            service.setFault(host, QStringLiteral("/*"), FakeFault::stall());
        E2E_VERIFY(timeMoves(player), player);
        const auto held = [&service](const Song &s) {
            return waitFor(
                [&] {
                    return !service.requestsTo(FakeHost::Site, FakeDemoCatalogue::songInfoPath(s.id))
                                .isEmpty();
                },
                20000);
        };
        mark = player.output().size();
        E2E_VERIFY(clickNext(player), player);
        E2E_VERIFY(held(song(QStringLiteral("skipped"))), player);
        E2E_VERIFY(player.waitForText(QStringLiteral("缓冲中"), 30000, mark), player);
        E2E_VERIFY(clickNext(player), player);
        const Song &afterSkip = song(QStringLiteral("afterSkip"));
        E2E_VERIFY(plays(player, afterSkip, mark, 30000), player);
        E2E_VERIFY(!sinceAttempt(player, QStringLiteral("load the lyric of \"%1\"").arg(afterSkip.file), mark)
                        .contains(QStringLiteral("缓冲中")),
                   player);
        // The next song's information does not come either: the player gives it up by itself
        // and plays the song after it.
        mark = player.output().size();
        E2E_VERIFY(clickNext(player), player);
        E2E_VERIFY(held(song(QStringLiteral("stalled"))), player);
        E2E_VERIFY(plays(player, song(QStringLiteral("afterStall")), mark, 90000), player);
        E2E_VERIFY(after(player, mark).contains(QStringLiteral("请求失败: 1 ")), player);
        service.clearFaults();
        service.releaseStalls();

        // The service answers garbage, each of the song information's kinds and a song file of
        // noise: each of the four songs is left for the next, down to the local song after them.
        for (FakeHost host : kAllFakeHosts)
            service.setFault(host, QStringLiteral("/*"), FakeFault::garbage());
        service.setFault(FakeHost::Site, FakeDemoCatalogue::songInfoPath(song(QStringLiteral("notxml")).id),
                         FakeFault::errorStatus(200, "<<< \xe4\xb9\xb1\xe7\xa0\x81 \x01\x02 not a document"));
        const quint32 badState = song(QStringLiteral("badstate")).id;
        QString badStateInfo = QString::fromUtf8(songInfo(badState, 400000));
        badStateInfo.replace(QRegularExpression(QStringLiteral("<playstate>[^<]*</playstate>")),
                             QStringLiteral("<playstate>%%no-such-state%%</playstate>"));
        service.setFault(FakeHost::Site, FakeDemoCatalogue::songInfoPath(badState),
                         FakeFault::errorStatus(200, badStateInfo.toUtf8()));
        const quint32 badFile = song(QStringLiteral("badfile")).id;
        QByteArray noise(200000, Qt::Uninitialized);
        QRandomGenerator(20240611).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        service.setFault(FakeHost::Site, FakeDemoCatalogue::songInfoPath(badFile),
                         FakeFault::errorStatus(200, songInfo(badFile, noise.size())));
        service.setFault(FakeHost::Files, FakeDemoCatalogue::songFilePath(badFile),
                         FakeFault::errorStatus(200, noise));
        E2E_VERIFY(timeMoves(player), player);
        mark = player.output().size();
        E2E_VERIFY(clickNext(player), player);
        E2E_VERIFY(plays(player, song(QStringLiteral("afterGarbage")), mark, 60000), player);
        {
            const QString seen = after(player, mark);
            E2E_VERIFY(seen.contains(QStringLiteral("请求失败: 1 ")), player);
            E2E_VERIFY(seen.contains(QStringLiteral("HTTPREQUEST_TYPE_ID response parse XML failed")),
                       player);
            E2E_VERIFY(seen.contains(QStringLiteral("歌曲playstate： %%no-such-state%%")), player);
            E2E_VERIFY(seen.contains(QStringLiteral("created,hStream:0")), player);
            E2E_VERIFY(
                !service.requestsTo(FakeHost::Files, FakeDemoCatalogue::songFilePath(badFile)).isEmpty(),
                player);
        }
        service.clearFaults();

        // The service goes away, and a queued song's file goes before it is reached: both are
        // left for the local song after them. The service comes back, and the next network
        // song plays.
        m_relay.goAway();
        const Song &deleted = song(QStringLiteral("deleted"));
        QVERIFY(QFile::remove(deleted.file));
        E2E_VERIFY(timeMoves(player), player);
        mark = player.output().size();
        E2E_VERIFY(clickNext(player), player);
        E2E_VERIFY(plays(player, song(QStringLiteral("afterAway")), mark, 60000), player);
        {
            const QString seen = after(player, mark);
            E2E_VERIFY(seen.contains(QStringLiteral("请求失败: 1 ")), player);
            E2E_VERIFY(seen.contains(QStringLiteral("cannot open %1 error 2").arg(deleted.file)), player);
        }
        QVERIFY(m_relay.comeBack());
        mark = player.output().size();
        E2E_VERIFY(clickNext(player), player);
        E2E_VERIFY(plays(player, back, mark, 60000), player);

        // The disk is full: the song plays from the stream all the same, and its cache, which
        // cannot be written, is not kept as a copy of the song; its download fails, and the song
        // plays on.
        E2E_VERIFY(
            player.waitForText(
                QStringLiteral("the download of %1 broke off; no cached copy").arg(back.name()), 30000, mark),
            player);
        // The download's partial file is no regular file: it is never written through, and the
        // user's own click on the download is told so, once.
        qsizetype downMark = player.output().size();
        E2E_VERIFY(clickAgain(player, QStringLiteral("playmainm_btnDown")), player);
        E2E_VERIFY(
            player.waitForText(QStringLiteral("不能保存文件 %1: not a regular file.").arg(backDownload),
                               30000, downMark),
            player);
        E2E_VERIFY(timeMoves(player), player);
        E2E_VERIFY(
            sinceAttempt(player, QStringLiteral("load the lyric of \"%1\"").arg(openedPath(back)), mark)
                    .count(QStringLiteral("load the lyric of")) == 1,
            player);

        // A stream stops after its first seconds: the player plays what came and then goes on.
        const Song &cutoff = song(QStringLiteral("cutoff"));
        service.setFault(FakeHost::Files, FakeDemoCatalogue::songFilePath(cutoff.id),
                         FakeFault::stallAfter(96 * 1024).only(1));
        mark = player.output().size();
        E2E_VERIFY(clickNext(player), player);
        E2E_VERIFY(plays(player, cutoff, mark, 60000), player);
        E2E_VERIFY(plays(player, song(QStringLiteral("afterCutoff")), mark, 90000), player);
        E2E_VERIFY(after(player, mark).contains(QStringLiteral("truncated")), player);

        service.clearFaults();
        service.releaseStalls();
        player.signal(SIGTERM);
        QVERIFY2(player.waitForExit(kHangMs), "the player did not end after SIGTERM");
        const QByteArray output = player.output();
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        QVERIFY2(!output.contains("AddressSanitizer") && !output.contains("runtime error:"),
                 player.story().constData());

        // The faults asked the user nothing but what his own download click asked: the player says
        // what failed in its output only.
        QStringList dialogs;
        for (const QByteArray &line : output.split('\n')) {
            if (line.contains("KVR_DIALOG:") && !line.contains("不能保存文件"))
                dialogs << QString::fromUtf8(line);
        }
        QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs.join(QLatin1Char('\n'))));

        // No song is lost: the queue keeps every row, the deleted file's too.
        const QByteArray queue = decipher(user.dataDir() + QStringLiteral("/defaultList"));
        QVERIFY2(isWholeKvrDocument(queue), queue.constData());
        QCOMPARE(attributeValues(queue, QStringLiteral("song"), QStringLiteral("title")), queuedTitles);
        // Nothing broken is kept: no copy of the song whose cache could not be written, no
        // download of it, and the full disk's files are as they were.
        QVERIFY(!QFile::exists(openedPath(back)));
        QVERIFY(!QFile::exists(m_disk + QLatin1Char('/') + back.name() + QStringLiteral(".mp3")));
        for (const QString &full : {backPartial, backDownload})
            QCOMPARE(QFileInfo(full).symLinkTarget(), QStringLiteral("/dev/full"));
        // The download's row is kept unfinished, to be started again.
        const QByteArray library = decipher(user.dataDir() + QStringLiteral("/loclist1"));
        QVERIFY2(isWholeKvrDocument(library), library.constData());
        const QStringList downloadIds =
            attributeValues(library, QStringLiteral("file"), QStringLiteral("sId"));
        const QStringList finished = attributeValues(library, QStringLiteral("file"), QStringLiteral("fin"));
        const qsizetype row = downloadIds.indexOf(QString::number(back.id));
        QVERIFY2(row >= 0 && row < finished.size(), library.constData());
        QCOMPARE(finished.at(row), QStringLiteral("0"));

        // The window never froze: no stall of the player's own work, through every fault.
        E2E_VERIFY_NO_OWN_STALLS(player);
    }
};

QTEST_MAIN(tst_E2eFaults)
#include "tst_e2e_faults.moc"
