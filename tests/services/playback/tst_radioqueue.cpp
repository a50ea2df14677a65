// The radio queue: how channel entries and refill answers become songs, the order of next and
// previous with the refill request, and a channel that plays on across refills against the fake
// service on the silent device.
#include "HangBound.h"
#include "KvrTry.h"
#include "PlaybackTestSupport.h"

#include "services/core/LocalSongInfo.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the song-information document the fake site answers with for a radio song. Every song
// shares the stream path /mp3/radio.mp3 and a play state of 1, and only the singer text differs.
// channelPlaysOnAcrossRefills passes each song's id as the singer, so each answer can be told
// apart.
QByteArray songInfoXml(const QString &singer)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><song><wma><![CDATA[/mp3/radio.mp3]]></wma>"
               "<playstate>1</playstate><mp3time>1</mp3time><mp3size>9000</mp3size>"
               "<geshou><![CDATA[%1]]></geshou></song>")
        .arg(singer)
        .toUtf8();
}

} // namespace

// Each test gets a fresh PlaybackRig in its own round folder. The fake service, the tone file and
// the opened audio output are shared by all tests and set up once, in initTestCase.
class TestRadioQueue : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeWebService m_fake;
    // Counts init calls, so each rig works in round1, round2 and so on under the temporary
    // directory and never sees an earlier test's files.
    int m_round = 0;
    // Path of the short generated MP3. It is opened as the audio device's test sound and is also
    // served as the radio stream in channelPlaysOnAcrossRefills.
    QString m_tone;
    std::unique_ptr<PlaybackRig> m_rig;

    RadioPlayHandler &radio() { return *m_rig->radio; }

    // Lists the radio queue as artist|title strings in queue order, so a whole queue is checked in
    // one QCOMPARE. An empty artist gives a leading bar.
    QStringList titles()
    {
        QStringList result;
        for (int i = 0; i < radio().count(); ++i)
            result << radio().entry(i)->artist + QLatin1Char('|') + radio().entry(i)->title;
        return result;
    }

    // requestsTo is given only the path, yet it returns the refill with its query string (see
    // nextAndPreviousWithTheRefill). This count therefore covers every refill, whatever channel it
    // names.
    int refillRequests() const
    {
        return m_fake.requestsTo(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx")).size();
    }

private slots:
    void initTestCase()
    {
        // The tone is made before the audio is opened with it. The service is redirected to the
        // fake only once the fake has started.
        QVERIFY(m_dir.isValid());
        m_tone = m_dir.filePath(QStringLiteral("radio.mp3"));
        QVERIFY(makeToneMp3(m_tone, 0.3));
        QVERIFY(openPlaybackAudio(m_tone));
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
    }
    // Releases the BASS audio output opened in initTestCase.
    void cleanupTestCase() { BASS_Free(); }
    void init()
    {
        // Drops the answers and faults a previous test set, such as the refill stall or the
        // channel answers, so each test starts from the fake's default answers.
        QVERIFY(m_fake.restoreDefaults());
        m_rig = std::make_unique<PlaybackRig>();
        QVERIFY(m_rig->setUp(m_dir.filePath(QStringLiteral("round%1").arg(++m_round))));
        // Channel 7 is what every refill request carries as fmid.
        m_rig->radio->setCurFmId(QStringLiteral("7"));
    }
    void cleanup() { m_rig.reset(); }

    void entriesBecomeSongs_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<quint32>("id");
        // Lets each data row stay on one line, in column order.
        const auto row = [](const char *name, const QString &entry, int count, const QString &artist,
                            const QString &title,
                            quint32 id) { QTest::newRow(name) << entry << count << artist << title << id; };
        // The rows trace the parsing rule. The id is the text before "[]". The rest splits at the
        // first dash into artist and title, each trimmed, so "A-B-C" gives A and B-C. Text with no
        // dash becomes the title. An entry without "[]" is dropped.
        row("artist and title", "2001[]歌手甲-新歌一", 1, "歌手甲", "新歌一", 2001);
        row("two dashes", "2002[]A-B-C", 1, "A", "B-C", 2002);
        row("no dash", "2003[]Only a title", 1, "", "Only a title", 2003);
        row("trimmed", "2004[] A - B ", 1, "A", "B", 2004);
        row("no separator is skipped", "2005 A-B", 0, "", "", 0);
        row("empty display text", "2006[]", 1, "", "", 2006);
    }
    void entriesBecomeSongs()
    {
        QFETCH(QString, entry);
        QFETCH(int, count);
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(quint32, id);
        QStringList entries{entry};
        // With false the entries are only loaded: nothing plays, so the current index stays -1.
        radio().setSongData(entries, false);
        QCOMPARE(radio().count(), count);
        QCOMPARE(radio().currentIndex(), -1);
        if (count == 0)
            return;
        const spis *song = radio().entry(0);
        QCOMPARE(song->artist, artist);
        QCOMPARE(song->title, title);
        QCOMPARE(song->id, id);
        // A radio song keeps its id as text in filePath, kind 2 and the marker idvalid in
        // bytesize. Length, picture and album stay empty until its song information is answered.
        QCOMPARE(song->filePath, QString::number(id));
        QCOMPARE(song->nType, 2);
        QCOMPARE(song->bytesize, QStringLiteral("idvalid"));
        QVERIFY(song->duration.isEmpty() && song->albumpic.isEmpty() && song->albumName.isEmpty());
    }

    void choosingAChannelPlaysItsFirstSongAndFailuresStopIt()
    {
        // Set to 1 first, so the change to 4 proves that choosing a channel makes the radio the
        // playing list.
        g_nPlayingListId = 1;
        QStringList entries{QStringLiteral("2001[]歌手甲-新歌一"), QStringLiteral("2002[]歌手乙-新歌二")};
        radio().setSongData(entries, true);
        QCOMPARE(g_nPlayingListId, 4);
        // Taking over, the channel closes the play queue once and makes no other call on it.
        QCOMPARE(m_rig->queue.calls, QStringList{QStringLiteral("close")});
        QCOMPARE(radio().currentIndex(), 0);
        QCOMPARE(m_rig->player->m_curSong.title, QStringLiteral("新歌一"));
        QCOMPARE(m_rig->player->m_curSong.artist, QStringLiteral("歌手甲"));
        QCOMPARE(m_rig->player->m_curSong.id, 2001u);
        QVERIFY(m_rig->seam.statuses.contains(QStringLiteral("0|歌手甲 - 新歌一")));
        // The fake knows neither song: each fails once, then the radio stops instead of asking
        // the service again and again.
        KVR_TRY_COMPARE_WITH_TIMEOUT(m_rig->seam.resets, 1, kHangMs);
        // After the reset the playing list is none (0).
        QCOMPARE(g_nPlayingListId, 0);
        QCOMPARE(m_fake.requestsTo(FakeHost::Site, QStringLiteral("/html/pxml/1/2001.xml")).size(), 1);
        QCOMPARE(m_fake.requestsTo(FakeHost::Site, QStringLiteral("/html/pxml/1/2002.xml")).size(), 1);
        // Lets any late request finish. The unchanged count for 2001 then shows that no retry
        // followed the stop.
        QVERIFY(waitUntilAnswered(*m_rig->client));
        QCOMPARE(m_fake.requestsTo(FakeHost::Site, QStringLiteral("/html/pxml/1/2001.xml")).size(), 1);
    }

    void nextAndPreviousWithTheRefill()
    {
        spis s;
        radio().getNextSong(s);
        // With an empty queue getNextSong leaves the song untouched, so filePath stays empty.
        QVERIFY(s.filePath.isEmpty()); // empty queue
        QVERIFY(!radio().getRealNextSong(s));

        QStringList entries{QStringLiteral("1[]a-one"), QStringLiteral("2[]b-two"),
                            QStringLiteral("3[]c-three")};
        radio().setSongData(entries, false);
        // Before any song is taken the index is -1: neither real next nor real previous has a song
        // to give.
        QVERIFY(!radio().getRealNextSong(s)); // nothing taken yet
        QVERIFY(!radio().getRealPrevSong(s));
        radio().getNextSong(s);
        QCOMPARE(s.id, 1u);
        // At index 0 previous returns false and leaves the index where it is.
        QVERIFY(!radio().getRealPrevSong(s)); // at the first song
        QCOMPARE(radio().currentIndex(), 0);
        radio().getNextSong(s);
        QCOMPARE(s.id, 2u);
        // The second of three songs is not the last, so no refill is asked for yet.
        QCOMPARE(refillRequests(), 0);
        // Moving to the last song asks for more.
        radio().getNextSong(s);
        QCOMPARE(s.id, 3u);
        // Going back after the refill was asked for moves to index 1. The refill answer later
        // keeps that index.
        QVERIFY(radio().getRealPrevSong(s));
        QCOMPARE(s.id, 2u);
        KVR_TRY_COMPARE_WITH_TIMEOUT(refillRequests(), 1, kHangMs);
        const FakeRequest refill =
            m_fake.requestsTo(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx")).first();
        // The refill carries the channel id set in init.
        QCOMPARE(QString::fromUtf8(refill.target),
                 QStringLiteral("/do/apiHandler.ashx?t=GetMoreFmSongs_new&fmid=7"));
        // The refill (two songs) replaced the queue and kept the index (1): the next is past the
        // end, so the first; the one after that is the last and asks again.
        KVR_TRY_COMPARE_WITH_TIMEOUT(radio().count(), 2, kHangMs);
        // These two songs come from the fake's default refill answer.
        QCOMPARE(titles(), (QStringList{QStringLiteral("歌手甲|新歌一"), QStringLiteral("歌手乙|新歌二")}));
        QCOMPARE(radio().currentIndex(), 1);
        QVERIFY(radio().getRealNextSong(s));
        QCOMPARE(s.id, 2001u);
        QVERIFY(radio().getRealNextSong(s));
        // 2002 is the last of the two songs, so taking it asks for a second refill.
        QCOMPARE(s.id, 2002u);
        KVR_TRY_COMPARE_WITH_TIMEOUT(refillRequests(), 2, kHangMs);
    }

    // A refill that does not answer is not joined by another on each lap of the queue: one is
    // out at a time, and the next goes once its answer is in.
    void oneRefillRequestAtATime()
    {
        // The fault path has no fmid, yet it matches the refill, which carries one. Every refill
        // is held unanswered.
        const QString refill = QStringLiteral("/do/apiHandler.ashx?t=GetMoreFmSongs_new");
        m_fake.setFault(FakeHost::Service, refill, FakeFault::stall());
        QStringList entries{QStringLiteral("1[]a-one"), QStringLiteral("2[]b-two"),
                            QStringLiteral("3[]c-three")};
        radio().setSongData(entries, false);
        spis s;
        radio().getNextSong(s);
        // Twelve steps from index 0 over three songs pass the last song four times. Each call
        // returns true because the queue wraps.
        for (int step = 0; step < 4 * 3; ++step) // four laps, each past the last song
            QVERIFY(radio().getRealNextSong(s));
        // Four passes over the last song, still one request out.
        QCOMPARE(m_rig->client->requestsInFlight(), 1);
        KVR_TRY_COMPARE_WITH_TIMEOUT(refillRequests(), 1, kHangMs);

        m_fake.clearFaults();
        // Faults are cleared before the stall is released, so the held refill and any later one
        // get the default answer rather than another stall.
        m_fake.releaseStalls();
        QVERIFY(waitUntilAnswered(*m_rig->client));
        QCOMPARE(radio().count(), 2);
        // Taking the answer replaced the queue with two songs without sending a request of its
        // own.
        QCOMPARE(refillRequests(), 1);
        // Four steps over two songs reach the last song twice, yet only one further refill goes
        // out.
        for (int step = 0; step < 2 * 2; ++step)
            QVERIFY(radio().getRealNextSong(s));
        QCOMPARE(m_rig->client->requestsInFlight(), 1);
        KVR_TRY_COMPARE_WITH_TIMEOUT(refillRequests(), 2, kHangMs);
    }

    void refillAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("songs"); // artist|title; the old queue when unchanged
        const QStringList old{QStringLiteral("old|song")};
        // The artist and title of a refilled song have ?, /, :, *, " and < > turned into
        // underscores, while a backslash is kept. Entries are split at |, and those without "[]"
        // are skipped. An empty answer, one without a colon, or one with no usable entry leaves
        // the old queue.
        QTest::newRow("question mark") << "fmlist:  3001[]A-B?C|" << QStringList{"A|B_C"};
        QTest::newRow("slash, colon, star, quotes, brackets")
            << "fmlist:  3002[]A/B-C:D*E\"F<G>H|" << QStringList{"A_B|C_D_E_F_G_H"};
        QTest::newRow("backslash stays") << "fmlist:  3003[]A\\B-C|" << QStringList{"A\\B|C"};
        QTest::newRow("entry without separator skipped") << "fmlist:  junk|3004[]A-B||" << QStringList{"A|B"};
        QTest::newRow("failed refill") << "" << old;
        QTest::newRow("no colon") << "fmlist 3005[]A-B" << old;
        QTest::newRow("no song at all") << "fmlist:  junk||" << old;
    }
    void refillAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, songs);
        // One old song, so an answer that changes nothing shows as old|song.
        QStringList entries{QStringLiteral("9[]old-song")};
        radio().setSongData(entries, false);
        // The answer text goes straight to the handler, with no network involved.
        radio().dealwithMoreRadioSongResponse(answer);
        QCOMPARE(titles(), songs);
    }

    void lengthText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // The fraction is cut: 65.9 s is 65 s, which is 1 minute 5 seconds, so "01:05". Both
        // fields are zero-padded to two digits.
        QTest::newRow("65.9 s") << 65.9 << "01:05";
        QTest::newRow("600 s") << 600.0 << "10:00";
        QTest::newRow("nothing") << 0.0 << "00:00";
    }
    void lengthText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(g_formatSongDuration(seconds), text);
    }

    void channelPlaysOnAcrossRefills()
    {
        // All five song-information answers name /mp3/radio.mp3, so every song plays the same
        // 0.3-second tone.
        m_fake.serveFile(FakeHost::Files, QStringLiteral("/mp3/radio.mp3"), readAll(m_tone), "audio/mpeg");
        for (const char *id : {"2001", "2002", "2003", "3001", "3002"}) {
            m_fake.setAnswer(FakeHost::Site, QStringLiteral("/html/pxml/1/%1.xml").arg(QLatin1String(id)),
                             FakeAnswer::xml(songInfoXml(QLatin1String(id))));
        }
        // Every refill answers with songs 3001 and 3002.
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=GetMoreFmSongs_new"),
                         FakeAnswer::text("fmlist:  3001[]丙-新歌三|3002[]丁-新歌四|"));
        QStringList entries{QStringLiteral("2001[]甲-一"), QStringLiteral("2002[]乙-二"),
                            QStringLiteral("2003[]丙-三")};
        radio().setSongData(entries, true);
        // Six starts of the 0.3 s tone must happen within playMs(6 * 0.3). The sixth is 3001
        // again: taking 3002, the last song, brought the same two songs, and the next past the end
        // is the first.
        KVR_TRY_VERIFY_WITH_TIMEOUT(m_rig->seam.startedIds.size() >= 6, playMs(6 * 0.3));
        QCOMPARE(m_rig->seam.startedIds.mid(0, 6), (QList<quint32>{2001, 2002, 2003, 3001, 3002, 3001}));
        QCOMPARE(g_nPlayingListId, 4);
        // The channel never stopped: it is still the playing list and was never reset.
        QCOMPARE(m_rig->seam.resets, 0);
        // The songs came from the network and the title line marks them as playing.
        QVERIFY(m_rig->seam.statuses.contains(QStringLiteral("3|丙 - 新歌三")));
        // Stops the tone before cleanup destroys the rig.
        m_rig->player->stopPlay();
    }
};

// Runs the tests under a QCoreApplication, which gives the network and timers an event loop
// without a display.
QTEST_GUILESS_MAIN(TestRadioQueue)
#include "tst_radioqueue.moc"
