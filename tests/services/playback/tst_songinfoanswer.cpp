// The song-information answer against the fake service: the lyric cache in its two forms, what
// the lists learn (duration, album name in the first ten rows of the play queue), stale answers,
// the play-state refusal for each kind of asker, and a lyric folder that cannot be written.
#include "HangBound.h"
#include "KvrTry.h"
#include "PlaybackTestSupport.h"

#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/SongCachePaths.h"
#include "services/downloads/httpDown.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"

#include <QPointer>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Lyric files are stored enciphered. This reads one back as UTF-8 text and deciphers it with
// g_crypt, so the result compares with the expected lyric as text.
QString decipherFile(const QString &path)
{
    return g_crypt.decryptToString(QString::fromUtf8(readAll(path)));
}

// The line-timed lyric of the GB-encoded fixture, as the player reads it.
QString gbFixtureLyric()
{
    // The fixture is decoded as GB18030, as the player decodes it. The expected lyric is therefore
    // text, not raw bytes.
    QStringDecoder gb("GB18030");
    const QString xml =
        gb.decode(readAll(FakeWebService::defaultFixtureDir() + QStringLiteral("/pxml-1001-gb.xml")));
    const QString open = QStringLiteral("<tlrcword><![CDATA[");
    // The lyric is the text between the tlrcword CDATA opening and its closing.
    const int from = xml.indexOf(open) + open.size();
    return xml.mid(from, xml.indexOf(QStringLiteral("]]></tlrcword>")) - from);
}

} // namespace

class TestSongInfoAnswer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeWebService m_fake;
    // Path of the short generated tone. It is opened as the audio device's sound and used for
    // every local row.
    QString m_good;
    int m_round = 0;
    std::unique_ptr<PlaybackRig> m_rig;

    QString lrcDir() const { return m_rig->folders.m_sLrcDir; }
    // The lyric folder's files once every queued write has landed.
    QStringList lyricFiles() const
    {
        // Lyric writes go through the disk queue. Without draining, a file still waiting in the
        // queue would be missed.
        diskqueue::drain();
        return QDir(lrcDir()).entryList(QDir::Files);
    }

    // A lyric lookup (user value 0) for the song, as the lyric-search answer starts it.
    void lookUpLyric(const QString &id, const QString &name)
    {
        // The pending id and name tell the answer which lookup is still wanted. An answer for any
        // other id is dropped, as lyricLookupStoresAndShows shows.
        g_sPendingLrcId = id;
        g_sPendingLrcName = name;
        // User value 0 marks the request as a lyric lookup. The wait for no request in flight,
        // then the drain, make the stored file and the shown lyric visible to the caller.
        m_rig->client->startHttpRequest(QUrl(g_getSongInfoUrl(id)), HTTPREQUEST_TYPE_ID, 0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->client->requestsInFlight(), 0, kHangMs);
        diskqueue::drain();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_good = m_dir.filePath(QStringLiteral("good.mp3"));
        QVERIFY(makeToneMp3(m_good, 0.3));
        QVERIFY(openPlaybackAudio(m_good));
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
    }
    void cleanupTestCase() { BASS_Free(); }
    void init()
    {
        // Faults and the request log start empty in each test, so request counts start from zero.
        m_fake.clearFaults();
        m_fake.clearRequests();
        m_rig = std::make_unique<PlaybackRig>();
        QVERIFY(m_rig->setUp(m_dir.filePath(QStringLiteral("round%1").arg(++m_round))));
        // Shortens the refusal wait to 50 ms, so tests that meet a refused play state do not wait
        // long.
        m_rig->songInfo()->setRefusalWaitMs(50);
    }
    void cleanup() { m_rig.reset(); }

    void durationText_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("text");
        // The fraction is cut: 185.9 s is 185 s, which is 3 minutes 5 seconds, so "03:05".
        QTest::newRow("fraction cut") << "185.9"
                                      << "03:05";
        QTest::newRow("ten minutes") << "600"
                                     << "10:00";
        QTest::newRow("absent") << ""
                                << "00:00";
        QTest::newRow("not a number") << "abc"
                                      << "00:00";
        QTest::newRow("blanks around") << " 61 "
                                       << "01:01";
        // Minutes are not capped at two digits: 6000 s is 100 minutes, so "100:00".
        QTest::newRow("more than 99 minutes") << "6000"
                                              << "100:00";
        QTest::newRow("negative") << "-5"
                                  << "00:00";
        // Past the range of a count of seconds the conversion would be undefined.
        QTest::newRow("1e19") << "1e19"
                              << "00:00";
        // Eighty-eight nines lie far past 2^63 and give 00:00.
        QTest::newRow("88 digits") << QString(88, QLatin1Char('9')) << "00:00";
        QTest::newRow("2^63") << "9223372036854775808"
                              << "00:00";
        // The largest double below 2^63 is still converted. 9223372036854774784 / 60 is
        // 153722867280912913 with 4 left over, so the seconds read ":04".
        QTest::newRow("largest double below 2^63") << "9223372036854774784"
                                                   << "153722867280912913:04";
        QTest::newRow("infinite") << "inf"
                                  << "00:00";
        // 1e400 overflows a double to infinity, and like "inf" and "nan" it gives 00:00.
        QTest::newRow("overflowing exponent") << "1e400"
                                              << "00:00";
        QTest::newRow("not a number, spelled") << "nan"
                                               << "00:00";
    }
    void durationText()
    {
        QFETCH(QString, seconds);
        QFETCH(QString, text);
        QCOMPARE(SongInfoAnswer::durationText(seconds), text);
    }

    void playbackAnswerStoresTheLyricAndTellsTheList_data()
    {
        QTest::addColumn<quint32>("id");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("extension"); // empty: no lyric file
        QTest::addColumn<QString>("lyric");
        QTest::addColumn<QString>("duration");
        const auto row = [](const char *name, quint32 id, const QString &artist, const QString &title,
                            const QString &extension, const QString &lyric, const QString &duration) {
            QTest::newRow(name) << id << artist << title << extension << lyric << duration;
        };
        // A word-timed lyric: one line tag followed by a time span for each word.
        const QString redBeans = QStringLiteral("[0,3000]红(0,500)豆(500,500)");
        // The answer for song 10000 holds both lyric kinds. The word-timed one is stored, with the
        // .qrc extension.
        row("word-timed text wins", 10000, "王菲", "红豆", ".qrc", redBeans, "04:05");
        row("line-timed only, GB document", 1001, "周杰伦", "晴天", ".lrc", gbFixtureLyric(), "03:05");
        row("no lyric", 10001, "Singer", "Song", "", "", "00:00");
        // A name made of folder steps still yields one file directly in the lyric folder, named by
        // g_lyricFilePath.
        row("a name with folders stays in the lyric folder", 10000, "../..", "a/../b", ".qrc", redBeans,
            "04:05");
    }
    void playbackAnswerStoresTheLyricAndTellsTheList()
    {
        QFETCH(quint32, id);
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, extension);
        QFETCH(QString, lyric);
        QFETCH(QString, duration);
        m_rig->queue.mode = 1;
        m_rig->queue.addRow(networkRow(id, artist, title));
        // Playing a network row first asks the site for its song information. The stream-address
        // request on urlindex.asp comes only after that answer has been taken in, so waiting for
        // it waits for the answer.
        m_rig->queue.playTheListSong(0);
        // Answered: the list took the song's information, then the stream address is asked for.
        KVR_TRY_VERIFY_WITH_TIMEOUT(
            m_fake.requestsTo(FakeHost::Site, QStringLiteral("/sgbox/urlindex.asp")).size() == 1, kHangMs);
        QCOMPARE(m_rig->queue.rows[0].duration, duration);
        // The queue's call log records net:id|duration|bytesize when the answer updates the row.
        QVERIFY(m_rig->queue.calls.contains(QStringLiteral("net:%1|%2|").arg(id).arg(duration) +
                                            m_rig->queue.rows[0].bytesize));
        if (extension.isEmpty()) {
            QCOMPARE(lyricFiles(), QStringList());
        } else {
            const QString path = g_lyricFilePath(lrcDir(), artist + QStringLiteral(" - ") + title, extension);
            QCOMPARE(lyricFiles(), QStringList{QFileInfo(path).fileName()});
            QCOMPARE(decipherFile(path), lyric);
        }
        // Stops the tone before cleanup destroys the rig.
        m_rig->player->stopPlay();
    }

    void existingLyricIsNeverOverwritten()
    {
        // The lyric file is written before the lookup, under the same name and extension the
        // answer would use.
        const QString path = g_lyricFilePath(lrcDir(), QStringLiteral("王菲 - 红豆"), QStringLiteral(".qrc"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier lyric");
        old.close();
        lookUpLyric(QStringLiteral("10000"), QStringLiteral("王菲 - 红豆"));
        QCOMPARE(readAll(path), QByteArray("an earlier lyric"));
        // The lookup still shows the lyric file it found.
        QCOMPARE(m_rig->lyrics.loaded, QStringList{path});
        // The existing file is loaded and shown exactly once, with its content unchanged.
        QCOMPARE(m_rig->lyrics.started, 1);
    }

    void lyricLookupStoresAndShows_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("plain id") << QStringLiteral("1001");
        // As a list of an older build kept it: the request and its answer name the plain form.
        QTest::newRow("id with leading zeros") << QStringLiteral("001001");
    }
    void lyricLookupStoresAndShows()
    {
        QFETCH(QString, id);
        lookUpLyric(id, QStringLiteral("周杰伦 - 晴天"));
        const QString path =
            g_lyricFilePath(lrcDir(), QStringLiteral("周杰伦 - 晴天"), QStringLiteral(".lrc"));
        QCOMPARE(decipherFile(path), gbFixtureLyric());
        QCOMPARE(m_rig->lyrics.loaded, QStringList{path});
        QCOMPARE(m_rig->lyrics.started, 1);
        // A lookup for a song no longer wanted is dropped.
        g_sPendingLrcId = QStringLiteral("1");
        m_rig->client->startHttpRequest(QUrl(g_getSongInfoUrl(QStringLiteral("10000"))), HTTPREQUEST_TYPE_ID,
                                        0);
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->client->requestsInFlight(), 0, kHangMs);
        QCOMPARE(lyricFiles().size(), 1);
        QCOMPARE(m_rig->lyrics.started, 1);
    }

    void staleAnswerChangesNothing()
    {
        // The answer is held until the user has moved on.
        m_fake.setFault(FakeHost::Site, QStringLiteral("/html/pxml/*"), FakeFault::stall());
        m_rig->queue.mode = 0;
        m_rig->queue.addRow(networkRow(10000, QStringLiteral("王菲"), QStringLiteral("红豆")));
        m_rig->queue.addRow(localRow(m_good, QStringLiteral("local")));
        m_rig->queue.playTheListSong(0);
        // Only the song-information request for row 0 has gone out, and it is held.
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_fake.requests().size(), 1, kHangMs);
        // The user plays another song before the answer comes.
        m_rig->queue.playTheListSong(1);
        // The stall is released only after the switch to the local row, so the answer arrives
        // stale.
        m_fake.releaseStalls();
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->client->requestsInFlight(), 0, kHangMs);
        QCOMPARE(lyricFiles(), QStringList());
        // The stale answer updated no row, counted no failure, wrote no lyric and led to no stream
        // request.
        QCOMPARE(m_rig->queue.calls.filter(QStringLiteral("net:")), QStringList());
        QCOMPARE(m_rig->queue.calls.filter(QStringLiteral("wrong:")), QStringList());
        QCOMPARE(m_fake.requests().size(), 1);
        // value(0) gives 0 for an empty list too. This holds whether or not the local row was
        // logged, as long as song 10000 never started.
        QCOMPARE(m_rig->seam.startedIds.value(0), 0u);
        m_rig->player->stopPlay();
    }

    void albumNameFillIn_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("after");
        // An album name that is the unknown-album text, or only blanks, takes the answer's album
        // name. A named album stays. Only the first ten rows are looked at.
        QTest::newRow("unknown album") << 3 << "未知专辑"
                                       << "唱游";
        QTest::newRow("only blanks") << 0 << "   "
                                     << "唱游";
        QTest::newRow("a named album stays") << 2 << "Other"
                                             << "Other";
        QTest::newRow("tenth row") << 9 << "未知专辑"
                                   << "唱游";
        QTest::newRow("eleventh row is not looked at") << 10 << "未知专辑"
                                                       << "未知专辑";
    }
    void albumNameFillIn()
    {
        QFETCH(int, row);
        QFETCH(QString, album);
        QFETCH(QString, after);
        for (int i = 0; i < 12; ++i) {
            // Only the chosen row has id 10000, the song the lookup answers for. The other rows
            // get 500 + i.
            spis song = networkRow(i == row ? 10000 : 500 + i, QStringLiteral("A"), QStringLiteral("T"));
            // Every other row keeps the unknown-album text, so the loop below can show they were
            // not touched.
            song.albumName = i == row ? album : QStringLiteral("未知专辑");
            m_rig->queue.addRow(song);
        }
        lookUpLyric(QStringLiteral("10000"), QStringLiteral("王菲 - 红豆"));
        QCOMPARE(m_rig->queue.albums.at(row), after);
        // Only a row whose album changed is repainted. An unchanged row gives no repaint at all.
        QCOMPARE(m_rig->queue.repainted, after == album ? QList<int>() : QList<int>{row});
        // Only that row.
        for (int i = 0; i < 12; ++i) {
            if (i != row)
                QCOMPARE(m_rig->queue.albums.at(i), QStringLiteral("未知专辑"));
        }
    }

    void refusedPlayStateSkipsOnlyTheRefusedSong_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<bool>("next");
        // hint says whether the refusal text is shown. next says whether the next-song button is
        // pressed.
        QTest::newRow("playback") << "playback" << true << true;
        QTest::newRow("download") << "download" << true << false;
        QTest::newRow("lyric lookup") << "lyric" << false << false;
    }
    void refusedPlayStateSkipsOnlyTheRefusedSong()
    {
        QFETCH(QString, asker);
        QFETCH(bool, hint);
        QFETCH(bool, next);
        // The refusal hint as the seam logs it.
        const QString refusal = QStringLiteral("hint:由于版权原因，暂无法播放，请谅解");
        TestPlayQueue &queue = m_rig->queue;
        if (asker == QLatin1String("playback")) {
            queue.mode = 1;
            queue.addRow(networkRow(1003, QStringLiteral("Blocked"), QStringLiteral("Song")));
            queue.addRow(localRow(m_good, QStringLiteral("next one")));
            queue.playTheListSong(0);
            // The next-song button plays the next row.
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->seam.playStarted, 1, kHangMs);
            // Row 0 is refused, and the row chosen after it, row 1, is the local song that
            // started.
            QCOMPARE(queue.chosen, (QList<int>{0, 1}));
        } else {
            // A local song plays (repeated) while someone else asks about song 1003.
            queue.mode = 0;
            queue.addRow(localRow(m_good, QStringLiteral("playing")));
            queue.playTheListSong(0);
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->seam.playStarted, 1, kHangMs);
            if (asker == QLatin1String("download")) {
                // The record receives the download's status. A refused song leaves the same status
                // text as a failed lookup.
                _tag_downloadsonginfo_ record;
                // Its run ended, it deletes itself.
                QPointer<httpDown> down = new httpDown;
                down->m_pRecord = &record;
                down->m_bBusy = true;
                QSignalSpy finished(down, &httpDown::downFinished);
                down->requestSongInfo(QStringLiteral("1003"));
                KVR_TRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kHangMs);
                QCOMPARE(record.status, QStringLiteral("网络错误"));
                // If httpDown has already deleted itself, the QPointer is null and deleting null
                // does nothing.
                delete down.data();
            } else {
                lookUpLyric(QStringLiteral("1003"), QStringLiteral("Blocked - Song"));
            }
            // The song being played goes on: no skip, no failure counted.
            QVERIFY(waitUntilAnswered(*m_rig->client));
            QCOMPARE(queue.calls.filter(QStringLiteral("wrong:")), QStringList());
            QCOMPARE(m_rig->seam.resets, 0);
        }
        // The refusal is shown when playback or a download asked, but not for a lyric lookup. Only
        // playback moves to the next song.
        QCOMPARE(m_rig->seam.calls.contains(refusal), hint);
        QCOMPARE(m_rig->seam.calls.contains(QStringLiteral("clickNextButton")), next);
        // A refused song leaves no lyric file, whoever asked.
        QCOMPARE(lyricFiles(), QStringList());
        m_rig->player->stopPlay();
    }

    // An id past 64 bits names no song: it is not looked up (it once became another song's folder
    // in the address), and each asker takes it as a lookup that failed.
    void anIdOutOfRangeIsNotLookedUp_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::newRow("playback") << "playback";
        QTest::newRow("download") << "download";
    }
    void anIdOutOfRangeIsNotLookedUp()
    {
        QFETCH(QString, asker);
        // Twenty-three digits, past the range of a 64-bit id.
        const QString id = QStringLiteral("99999999999999999999999");
        if (asker == QLatin1String("playback")) {
            QStringList entries{id + QStringLiteral("[]A-T")};
            // Playback asks through a channel whose only entry carries the id. The failed song
            // leaves the radio reset with no playing list.
            m_rig->radio->setSongData(entries, true);
            KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->seam.resets, 1, kHangMs);
            QCOMPARE(g_nPlayingListId, int(PlayingListId::kNone));
        } else {
            _tag_downloadsonginfo_ record;
            // Its run ended, it deletes itself.
            QPointer<httpDown> down = new httpDown;
            down->m_pRecord = &record;
            down->m_bBusy = true;
            QSignalSpy finished(down, &httpDown::downFinished);
            down->requestSongInfo(id);
            KVR_TRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kHangMs);
            QCOMPARE(record.status, QStringLiteral("网络错误"));
            delete down.data();
        }
        QVERIFY(waitUntilAnswered(*m_rig->client));
        // No request of any kind reached the site host.
        QCOMPARE(m_fake.requests(FakeHost::Site).size(), 0);
    }

    void everySongRefusedStopsAfterOneRound_data()
    {
        QTest::addColumn<bool>("radio");
        QTest::newRow("play queue") << false;
        QTest::newRow("radio") << true;
    }
    void everySongRefusedStopsAfterOneRound()
    {
        QFETCH(bool, radio);
        // No playable state known: the service refuses every network song.
        g_presenceState().m_slPlayableStates.clear();
        const QList<quint32> ids{1001, 10000, 1003};
        if (radio) {
            QStringList entries;
            for (quint32 id : ids)
                entries << QStringLiteral("%1[]A-T%1").arg(id);
            m_rig->radio->setSongData(entries, true);
        } else {
            m_rig->queue.mode = 2; // the loop: the user's next would go round it for ever
            for (quint32 id : ids)
                m_rig->queue.addRow(networkRow(id, QStringLiteral("A"), QStringLiteral("T")));
            m_rig->queue.playTheListSong(0);
        }
        // One round: each song asked for once, then playback stops as when a list runs out.
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->seam.resets, 1, kHangMs);
        QCOMPARE(g_nPlayingListId, int(PlayingListId::kNone));
        QVERIFY(waitUntilAnswered(*m_rig->client));
        // Each song's information was asked for exactly once.
        for (quint32 id : ids) {
            const QString path = QUrl(g_getSongInfoUrl(QString::number(id))).path();
            QCOMPARE(m_fake.requestsTo(FakeHost::Site, path).size(), 1);
        }
        // Each of the three refusals is shown, but next is pressed only twice: the third refusal
        // ends the round and stops playback instead.
        QCOMPARE(m_rig->seam.calls.count(QStringLiteral("hint:由于版权原因，暂无法播放，请谅解")), 3);
        QCOMPARE(m_rig->seam.calls.count(QStringLiteral("clickNextButton")), 2);
    }

    void aSongThatPlaysEndsTheRunOfRefusals()
    {
        // Two refused rows around one that plays: the loop goes on, since something plays.
        TestPlayQueue &queue = m_rig->queue;
        queue.mode = 2;
        queue.addRow(networkRow(1003, QStringLiteral("Blocked"), QStringLiteral("One")));
        queue.addRow(localRow(m_good, QStringLiteral("plays")));
        queue.addRow(networkRow(1003, QStringLiteral("Blocked"), QStringLiteral("Two")));
        queue.playTheListSong(0);
        // Two starts of the local row within 0.6 s show that the loop went round again.
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_rig->seam.playStarted >= 2, playMs(0.6));
        QCOMPARE(m_rig->seam.resets, 0);
        // Refused, played, refused, then wrapped round to refused and played again: the played row
        // ends each run of refusals, so nothing is reset.
        QCOMPARE(queue.chosen.mid(0, 5), (QList<int>{0, 1, 2, 0, 1}));
        m_rig->player->stopPlay();
    }

    void unwritableLyricFolderStillPlays()
    {
        // The lyric folder's place is taken by a file: nothing can be written there.
        const QString blocker = m_dir.filePath(QStringLiteral("round%1/blocker").arg(m_round));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_rig->folders.m_sLrcDir = blocker + QStringLiteral("/lrc");
        m_rig->queue.mode = 1;
        m_rig->queue.addRow(networkRow(10000, QStringLiteral("王菲"), QStringLiteral("红豆")));
        // The stream is served, so the song can play although its lyric cannot be stored.
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/10000.mp3"), readAll(m_good), "audio/mpeg");
        m_rig->queue.playTheListSong(0);
        // The lyric is lost, the song is not.
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->seam.playStarted, 1, kHangMs);
        QCOMPARE(m_rig->queue.calls.filter(QStringLiteral("wrong:")), QStringList());
        diskqueue::drain();
        // The lyric folder was never created under the blocking file.
        QVERIFY(!QFileInfo::exists(m_rig->folders.m_sLrcDir));
        m_rig->player->stopPlay();
    }
};

// Runs the tests under a QCoreApplication, which gives the network, timers and disk queue an event
// loop without a display.
QTEST_GUILESS_MAIN(TestSongInfoAnswer)
#include "tst_songinfoanswer.moc"
