// A network song as a user meets it, with the built program: a play link of the service's home
// page, clicked with the pointer, plays the song from the service; its lyric comes with it and
// runs on the desktop lyrics; the whole song lands in the player's cache folder. Then the service
// goes away, and the same link plays the song again from the cache, lyric and all.

#include "E2eHarness.h"
#include "HangBound.h"

#include <QSet>
#include <QtTest>

using namespace e2e;

namespace {

constexpr quint32 kSongId = 50001;
const QString kSongName = QStringLiteral("林晓雨 - 晨光");
const QString kPlayLink = QStringLiteral("/link/KEY=JCplayer://50001[]");

// The pictures the desktop lyrics show, gathered until `enough` says so or timeoutMs passed. A
// lyric moves from line to line as the song plays; a song without one shows its name, unchanged.
// The lines follow the song's own clock, so timeoutMs is a bound only a song that stopped, or a
// lyric that does not run, reaches.
using Pictures = QSet<QByteArray>;
Pictures lyricPictures(const QRect &place, const std::function<bool(const Pictures &)> &enough, int timeoutMs)
{
    Pictures seen;
    waitFor(
        [&] {
            const QImage shot = screenshot().copy(place).convertToFormat(QImage::Format_RGB32);
            seen.insert(QByteArray(reinterpret_cast<const char *>(shot.constBits()), shot.sizeInBytes()));
            return enough(seen);
        },
        timeoutMs);
    return seen;
}

} // namespace

class tst_E2eNetSong : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoService m_demo;
    QString m_hostsIni;
    QString m_noMounts;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_hostsIni = m_dir.filePath(QStringLiteral("hosts.ini"));
        QVERIFY(m_demo.start(m_hostsIni));
        QVERIFY(m_demo.nameUpdateAddress(m_hostsIni));
        QVERIFY(serveReportingPages(m_demo, {QStringLiteral("index")}, {kPlayLink}));
        // The folders go under the test's home, whatever this machine has mounted.
        m_noMounts = m_dir.filePath(QStringLiteral("mounts"));
        QFile mounts(m_noMounts);
        QVERIFY(mounts.open(QIODevice::WriteOnly));
    }

    void playFromAPageLinkThenFromTheCacheOffline()
    {
        const User user = User::make(m_dir.filePath(QStringLiteral("home")));
        Player player(user, m_hostsIni);
        player.setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"),
                      accountWidgets() + QStringLiteral(",DesktopLrcLabel1"));
        player.setEnv(QStringLiteral("KVR_MOUNTS_FILE"), m_noMounts);
        player.start();
        QVERIFY2(player.waitForWindow(), player.output().right(3000).constData());
        QVERIFY(player.waitForLine(
            QRegularExpression(QStringLiteral("web 加载完成 +http://127\\.0\\.0\\.1:\\d+/index\\.html")),
            60000));
        const QString cacheDir = playerFolder(user, QStringLiteral("cachedir"));
        const QString lrcDir = playerFolder(user, QStringLiteral("lrcdir"));
        QVERIFY2(cacheDir.startsWith(user.home) && lrcDir.startsWith(user.home),
                 qPrintable(cacheDir + QLatin1Char(' ') + lrcDir));
        const QString cached = cacheDir + QLatin1Char('/') + cachedFileName(kSongName);
        const QString playing = QStringLiteral("load the lyric of \"%1\"").arg(cached);
        const QString songUrl =
            m_demo.service().baseUrl(FakeHost::Files) + FakeDemoCatalogue::songFilePath(kSongId);
        const QByteArray song = fetch(songUrl);
        QVERIFY(song.size() > 100000);
        QVERIFY(player.waitForPlace(QStringLiteral("DesktopLrcLabel1")));
        const QRect lyrics = player.place(QStringLiteral("DesktopLrcLabel1"));

        // The first row's play link: the song streams from the service and plays.
        qsizetype mark = player.output().size();
        E2E_VERIFY(clickPageLink(player, QStringLiteral("webm_wWebViewHome"), QStringLiteral("/index.html"),
                                 kPlayLink, QStringLiteral("KEY=JCplayer"), 0),
                   player);
        E2E_VERIFY(player.waitForText(playing, 30000, mark), player);
        QVERIFY(player.waitForPlace(QStringLiteral("btnpause"), kHangMs));
        QVERIFY(m_demo.asked(FakeHost::Files, FakeDemoCatalogue::songFilePath(kSongId)));

        // The lyric: from the service into the lyric folder, and running on the desktop (the
        // song's name, its title line, then its first lines, within the first 12 s).
        QVERIFY(waitFor(
            [&] { return QFile::exists(lrcDir + QLatin1Char('/') + kSongName + QStringLiteral(".lrc")); },
            30000));
        const Pictures online = lyricPictures(
            lyrics, [](const Pictures &seen) { return seen.size() >= 4; }, 60000);
        screenshot(shotPath(QStringLiteral("netsong-online.png")));
        E2E_VERIFY(online.size() >= 3, player);

        // The whole song in the cache folder, byte for byte what the service sent; no partial
        // file left beside it.
        QVERIFY2(waitFor(
                     [&] {
                         QFile file(cached);
                         return file.open(QIODevice::ReadOnly) && file.readAll() == song;
                     },
                     60000),
                 qPrintable(QDir(cacheDir).entryList(QDir::Files).join(QLatin1Char(' '))));
        QVERIFY(player.output().contains("---网络歌曲，缓存完成"));
        QVERIFY(QDir(cacheDir).entryList({QStringLiteral("*.vyo")}, QDir::Files).isEmpty());

        // Offline: the same link plays the song from the cache, and the lyric from its file.
        m_demo.service().stop();
        QVERIFY(fetch(songUrl, 3000).isEmpty());
        mark = player.output().size();
        E2E_VERIFY(clickPageLink(player, QStringLiteral("webm_wWebViewHome"), QStringLiteral("/index.html"),
                                 kPlayLink, QStringLiteral("KEY=JCplayer"), 0),
                   player);
        E2E_VERIFY(player.waitForText(playing, 30000, mark), player);
        QVERIFY(player.waitForPlace(QStringLiteral("btnpause"), kHangMs));
        // The lines run again, and a line looks as it did the first time: each is drawn on a
        // clean window, not over the lines before it.
        const Pictures offline = lyricPictures(
            lyrics, [&](const Pictures &seen) { return seen.size() >= 2 && seen.intersects(online); }, 60000);
        screenshot(shotPath(QStringLiteral("netsong-offline.png")));
        E2E_VERIFY(offline.size() >= 2, player);
        QVERIFY2(offline.intersects(online), "no lyric line looked as it did when the song first played");
        const QByteArray after = player.output().mid(mark);
        QVERIFY2(!after.contains("歌词文件不存在"),
                 "the lyric was asked for again instead of read from its file");
        QVERIFY2(!after.contains("cannot open"), after.right(3000).constData());

        player.signal(SIGTERM);
        QVERIFY(player.waitForExit(kHangMs));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        E2E_VERIFY_NO_OWN_STALLS(player);
    }
};

QTEST_GUILESS_MAIN(tst_E2eNetSong)
#include "tst_e2e_netsong.moc"
