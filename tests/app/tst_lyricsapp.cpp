// The lyrics through the real main window against the fake service: the desktop lyrics are the
// engine's lyric display and follow the playing song, a song without a lyric file asks the service
// once and shows the answer, the lyric box gets the same lines, and the lyric-search answer picks
// its candidate.

#include "MainWindowHarness.h"
#include "PlaybackTestSupport.h"
#include "lyrics/LrcDownload.h"
#include "lyrics/desktopLrc.h"
#include "services/core/Globals.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/LyricDisplaySeam.h"

#include <QSignalSpy>
#include <QUrlQuery>

namespace {

QByteArray lyricAnswer(const QString &lrc)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n"
                          "<tqrcword><![CDATA[]]></tqrcword>\n<tlrcword><![CDATA[%1]]></tlrcword>\n</kvr>\n")
        .arg(lrc)
        .toUtf8();
}

} // namespace

class tst_LyricsApp : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;
    FakeWebService &m_fake = m_h.fake;
    TestPlayQueue m_queue;
    std::unique_ptr<ScopedSeam<PlayListSeam>> m_installedQueue;

    MainWindow *window() const { return m_h.window.get(); }

    int lyricRequests() const
    {
        int n = 0;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QStringLiteral("GetLrcContent"))
                ++n;
        }
        return n;
    }

    void play(int row)
    {
        // The busy guard of the song before: only one that never drops fails here.
        QTRY_VERIFY_WITH_TIMEOUT(!window()->m_bBusy, 20000);
        const quint32 before = g_hStream.load();
        m_queue.playTheListSong(row);
        QTRY_VERIFY_WITH_TIMEOUT(g_hStream.load() != 0 && g_hStream.load() != before, 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        m_fake.setAnswer(
            FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=GetLrcContent"),
            FakeAnswer::xml(lyricAnswer(QStringLiteral("[00:00.00]第一行歌词\n[00:30.00]第二行歌词"))));
        const QString songs = m_h.dir.filePath(QStringLiteral("songs"));
        QVERIFY(QDir().mkpath(songs));
        const QStringList names{QStringLiteral("林晓雨 - 晨光"), QStringLiteral("陈安 - 安静时光"),
                                QStringLiteral("无词 - 没有歌词")};
        for (const QString &name : names) {
            const QString path = songs + QLatin1Char('/') + name + QStringLiteral(".mp3");
            QVERIFY(makeToneMp3(path, 60, 440));
            m_queue.addRow(localRow(path, name.section(QStringLiteral(" - "), 1), QStringLiteral("01:00")));
        }
        QVERIFY(m_h.makeWindow());
        m_installedQueue = std::make_unique<ScopedSeam<PlayListSeam>>(&m_queue);
    }

    void cleanupTestCase()
    {
        if (g_pSongPlayHandler && g_hStream.load())
            g_pSongPlayHandler->stopPlay();
        m_installedQueue.reset();
        if (window())
            window()->freeMem();
        m_h.window.reset();
        QCOMPARE(g_lyricDisplaySeam() == static_cast<LyricDisplaySeam *>(g_pDesktopLrc), false);
    }

    // A local song without a lyric file asks once and shows the answer, on the desktop, in the
    // mini player's line and in the lyric box; playing it again asks nothing.
    void missingLyricIsAskedForOnce()
    {
        QCOMPARE(g_lyricDisplaySeam(), static_cast<LyricDisplaySeam *>(g_pDesktopLrc));
        QSignalSpy lines(g_pDesktopLrc, &desktopLrc::lrcLineChanged);
        QSignalSpy box(g_pDesktopLrc, &desktopLrc::boxLyricChanged);
        m_fake.clearRequests();
        play(0);
        QTRY_COMPARE(lyricRequests(), 1);
        QUrlQuery asked;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QStringLiteral("GetLrcContent"))
                asked = request.query();
        }
        QCOMPARE(asked.queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded),
                 QStringLiteral("林晓雨晨光"));
        QTRY_VERIFY([&] {
            for (const QList<QVariant> &line : std::as_const(lines)) {
                if (line.at(0).toString() == QStringLiteral("第一行歌词"))
                    return true;
            }
            return false;
        }());
        QTRY_VERIFY(!box.isEmpty() && box.last().at(0).value<LrcData>().lineCount() == 2);
        QVERIFY(QFileInfo::exists(g_folderSeam()->getLrcDir() + QStringLiteral("/林晓雨 - 晨光.lrc")));

        // The second song's lyric is asked for and stored; then the first's comes from its file.
        play(1);
        QTRY_COMPARE_WITH_TIMEOUT(lyricRequests(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(g_folderSeam()->getLrcDir() + QStringLiteral("/陈安 - 安静时光.lrc")), 20000);
        play(0);
        QTRY_VERIFY_WITH_TIMEOUT(g_pDesktopLrc->hasLrc() &&
                                     g_pDesktopLrc->lrcFile().endsWith(QStringLiteral("/林晓雨 - 晨光.lrc")),
                                 20000);
        // A short look for a request that should never go out.
        QTest::qWait(300);
        QCOMPARE(lyricRequests(), 2); // the second song's, none again for the first
    }

    // The lyric-search answer: one for a song the lyrics have left changes nothing; a match,
    // case aside, asks for the first matching song's information only.
    void lyricSearchAnswer()
    {
        // A song the service has no lyric for.
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=GetLrcContent"),
                         FakeAnswer::xml(lyricAnswer(QString())));
        m_fake.clearRequests();
        play(2);
        QTRY_COMPARE(lyricRequests(), 1);
        const LrcDownload *shown = g_pDesktopLrc->lrcDownload();
        const QString artist = shown->singer();
        const QString title = shown->songName();
        QCOMPARE(artist + title, QStringLiteral("无词没有歌词"));
        g_sPendingLrcId.clear();
        const QString answer =
            QStringLiteral("<kvr><s><ID>11</ID><Name><![CDATA[别的]]></Name><AT><![CDATA[%1]]></AT></s>"
                           "<s><ID>12</ID><Name><![CDATA[%2]]></Name><AT><![CDATA[%3]]></AT></s>"
                           "<s><ID>13</ID><Name><![CDATA[%2]]></Name><AT><![CDATA[%1]]></AT></s></kvr>")
                .arg(artist, title.toUpper(), artist.toLower());

        const quintptr stale = window()->rememberLyricSearch(QStringLiteral("别人别的歌"));
        window()->dealwithLrcResponse(answer, stale);
        QVERIFY(g_sPendingLrcId.isEmpty());

        m_fake.clearRequests();
        const quintptr ticket = window()->rememberLyricSearch(artist + title);
        window()->dealwithLrcResponse(answer, ticket);
        QCOMPARE(g_sPendingLrcId, QStringLiteral("12"));
        QCOMPARE(g_sPendingLrcName, artist.toLower() + QStringLiteral(" - ") + title.toUpper());
        QCOMPARE(g_listLrcCandidates.size(), 2);
        QTRY_VERIFY([&] {
            for (const FakeRequest &request : m_fake.requests())
                if (request.path().endsWith(QStringLiteral("/12.xml")))
                    return true;
            return false;
        }());
        // Each remembered search is answered once.
        g_sPendingLrcId.clear();
        window()->dealwithLrcResponse(answer, ticket);
        QVERIFY(g_sPendingLrcId.isEmpty());
        // Not a document.
        window()->dealwithLrcResponse(QStringLiteral("<kvr"), window()->rememberLyricSearch(artist + title));
        QVERIFY(g_sPendingLrcId.isEmpty());
    }
};

QTEST_MAIN(tst_LyricsApp)
#include "tst_lyricsapp.moc"
