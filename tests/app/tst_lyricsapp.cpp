// The lyrics through the real main window against the fake service: the desktop lyrics are the
// engine's lyric display and follow the playing song, a song without a lyric file asks the service
// once and shows the answer, the lyric box gets the same lines, a seek shows its line on both at
// once, playing or paused, the lyric-search answer picks its candidate, and the play panel and the
// return button can be read over the lyric page's dark picture. Saves the lyric page's picture
// into <build>/screenshots.

#include "HangBound.h"
#include "MainWindowHarness.h"
#include "PlaybackTestSupport.h"
#include "lyrics/LrcData.h"
#include "lyrics/LrcDownload.h"
#include "lyrics/desktopLrc.h"
#include "lyrics/kvrBoxLrc.h"
#include "lyrics/kvrLrcBoxWgt.h"
#include "services/core/Globals.h"
#include "services/core/LyricFile.h"
#include "services/folders/CDManager.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/LyricDisplaySeam.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

QByteArray lyricAnswer(const QString &lrc)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kvr>\n"
                          "<tqrcword><![CDATA[]]></tqrcword>\n<tlrcword><![CDATA[%1]]></tlrcword>\n</kvr>\n")
        .arg(lrc)
        .toUtf8();
}

// Relative luminance and contrast ratio as the accessibility guidelines for the web define them.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What a widget shows inside the window's picture, in the picture's own pixels.
QImage areaOf(const QImage &shot, QWidget *window, QWidget *widget)
{
    const QRect logical(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const qreal dpr = shot.devicePixelRatio();
    return shot.copy(QRectF(QPointF(logical.topLeft()) * dpr, QSizeF(logical.size()) * dpr).toRect());
}

// The colour of the pixel of middle luminance: the ground, where a text or picture covers less
// than half of the box.
QColor medianColour(const QImage &image)
{
    QList<QColor> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours << image.pixelColor(x, y);
    if (colours.isEmpty())
        return QColor();
    std::nth_element(colours.begin(), colours.begin() + colours.size() / 2, colours.end(),
                     [](const QColor &a, const QColor &b) { return luminance(a) < luminance(b); });
    return colours.at(colours.size() / 2);
}

// How far the pixel that differs most from the picture's ground (its median colour) stands out
// from it: 1 for a box of one colour.
double standsOut(const QImage &image)
{
    const QColor ground = medianColour(image);
    double strongest = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = qMax(strongest, contrast(image.pixelColor(x, y), ground));
    return strongest;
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
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
        const quint32 before = g_hStream.load();
        m_queue.playTheListSong(row);
        QTRY_VERIFY_WITH_TIMEOUT(g_hStream.load() != 0 && g_hStream.load() != before, kHangMs);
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
        // The last two are named without a singer.
        const QStringList names{QStringLiteral("林晓雨 - 晨光"), QStringLiteral("陈安 - 安静时光"),
                                QStringLiteral("无词 - 没有歌词"), QStringLiteral("溪水"),
                                QStringLiteral("旧歌")};
        for (const QString &name : names) {
            const QString path = songs + QLatin1Char('/') + name + QStringLiteral(".mp3");
            QVERIFY(makeToneMp3(path, 60, 440));
            const QString title =
                name.contains(QStringLiteral(" - ")) ? name.section(QStringLiteral(" - "), 1) : name;
            m_queue.addRow(localRow(path, title, QStringLiteral("01:00")));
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

    // On the first start the desktop lyrics sit near the bottom of the desktop, 60 pixels above
    // it and inside it, unless they would lie over the window, as on a screen 768 pixels high:
    // then at the nearest place above that covers neither the play panel nor any of the window's
    // buttons, boxes and sliders, whose clicks they would take. The offset kept is where they are.
    void firstStartLyricsLeaveThePlayPanelClear()
    {
        QWidget *panel = window()->findChild<QWidget *>(QStringLiteral("playpanel"));
        QVERIFY(panel && panel->isVisible());
        const QRect panelOnScreen(panel->mapToGlobal(QPoint(0, 0)), panel->size());
        const QRect available = MainWindow::availableDesktop();
        QVERIFY(g_pDesktopLrc->isVisible());
        // The control a band of the lyrics' size would cover, or none.
        const auto coveredControl = [&](const QRect &band) -> QWidget * {
            if (band.intersects(panelOnScreen))
                return panel;
            for (QWidget *child : window()->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QAbstractButton *>(child) ||
                                     qobject_cast<QLineEdit *>(child) || qobject_cast<QSlider *>(child) ||
                                     qobject_cast<QComboBox *>(child);
                const QRect shown = child->visibleRegion().boundingRect();
                if (control && child->isVisible() && !shown.isEmpty() &&
                    QRect(child->mapToGlobal(shown.topLeft()), shown.size()).intersects(band))
                    return child;
            }
            return nullptr;
        };
        // Placed for good once the window has been painted at its size.
        QTRY_VERIFY_WITH_TIMEOUT(!coveredControl(g_pDesktopLrc->geometry()), kHangMs);
        const QRect lyrics = g_pDesktopLrc->geometry();
        QVERIFY(available.contains(lyrics));
        const QWidget *covered = coveredControl(lyrics);
        QVERIFY2(!covered, qPrintable(QStringLiteral("the lyrics at %1,%2 %3x%4 cover %5")
                                          .arg(lyrics.x())
                                          .arg(lyrics.y())
                                          .arg(lyrics.width())
                                          .arg(lyrics.height())
                                          .arg(covered ? covered->objectName() : QString())));
        // Nothing nearer the bottom would do.
        const int nearBottom = qMin(available.height() - 60, available.bottom() + 1 - lyrics.height());
        QVERIFY(lyrics.top() <= nearBottom);
        for (int top = lyrics.top() + 1; top <= nearBottom; ++top)
            QVERIFY2(coveredControl(lyrics.translated(0, top - lyrics.top())),
                     qPrintable(QString::number(top)));
        QCOMPARE(CD_MANAGER->m_nLrcOffset, lyrics.top());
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
        QTRY_COMPARE_WITH_TIMEOUT(lyricRequests(), 1, kHangMs);
        QUrlQuery asked;
        for (const FakeRequest &request : m_fake.requests(FakeHost::Service)) {
            if (request.query().queryItemValue(QStringLiteral("t")) == QStringLiteral("GetLrcContent"))
                asked = request.query();
        }
        QCOMPARE(asked.queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded),
                 QStringLiteral("林晓雨晨光"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QList<QVariant> &line : std::as_const(lines)) {
                    if (line.at(0).toString() == QStringLiteral("第一行歌词"))
                        return true;
                }
                return false;
            }(),
            kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(!box.isEmpty() && box.last().at(0).value<LrcData>().lineCount() == 2,
                                 kHangMs);
        QVERIFY(QFileInfo::exists(g_folderSeam()->getLrcDir() + QStringLiteral("/林晓雨 - 晨光.lrc")));

        // The second song's lyric is asked for and stored; then the first's comes from its file.
        play(1);
        QTRY_COMPARE_WITH_TIMEOUT(lyricRequests(), 2, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(g_folderSeam()->getLrcDir() + QStringLiteral("/陈安 - 安静时光.lrc")), kHangMs);
        play(0);
        QTRY_VERIFY_WITH_TIMEOUT(g_pDesktopLrc->hasLrc() &&
                                     g_pDesktopLrc->lrcFile().endsWith(QStringLiteral("/林晓雨 - 晨光.lrc")),
                                 kHangMs);
        // A short look for a request that should never go out.
        QTest::qWait(300);
        QCOMPARE(lyricRequests(), 2); // the second song's, none again for the first
    }

    // A seek shows the line of the new position on both views at once, not at the tick's next
    // wake: forward into the second line, back into the first, and while paused, when the tick
    // stays stopped. A resume shows its line at once too.
    void aSeekShowsItsLineAtOnce()
    {
        const bool fades = g_bFadeInOut;
        const auto restore = qScopeGuard([fades] { g_bFadeInOut = fades; });
        g_bFadeInOut = false; // the seek lands at once, not after a fade
        const QString lrcDir = g_folderSeam()->getLrcDir();
        const QString lrc = lrcfiles::lyricPath(lrcDir, QStringLiteral("林晓雨 - 晨光"), false);
        QFile::remove(lrc);
        QVERIFY(g_storeLyricFile(lrc, QStringLiteral("[00:00.00]第一行歌词\n[00:30.00]第二行歌词"), g_crypt));
        play(0);
        QTRY_VERIFY_WITH_TIMEOUT(g_pDesktopLrc->hasLrc() &&
                                     g_pDesktopLrc->lrcFile().endsWith(QStringLiteral("/林晓雨 - 晨光.lrc")),
                                 kHangMs);
        auto *box = window()->findChild<kvrBoxLrc *>();
        QVERIFY(box);
        QTRY_COMPARE_WITH_TIMEOUT(g_pDesktopLrc->currentLine(), QStringLiteral("第一行歌词"), kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(box->currentLine(), 0, kHangMs);
        auto *tick = g_pDesktopLrc->findChild<QTimer *>(QStringLiteral("desktopLrc_tick"));
        QVERIFY(tick);

        // Per‰ of the minute-long song: 36 s lies in the second line, 6 s in the first.
        const auto seekShows = [&](int permille, const QString &line, int index) {
            if (!QTest::qWaitFor([&] { return !m_h.access().busy(); }, kHangMs))
                return false;
            window()->DealWithSliderPosChange(permille);
            QCoreApplication::processEvents();
            return g_pDesktopLrc->currentLine() == line && box->currentLine() == index;
        };
        QVERIFY(seekShows(600, QStringLiteral("第二行歌词"), 1));
        QVERIFY(seekShows(100, QStringLiteral("第一行歌词"), 0));
        QVERIFY(tick->isActive());

        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
        window()->resumeOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.child<QToolButton>("btnplay")->isHidden(), kHangMs);
        QVERIFY(!tick->isActive());
        QVERIFY(seekShows(600, QStringLiteral("第二行歌词"), 1));
        QVERIFY(!tick->isActive());
        QVERIFY(seekShows(100, QStringLiteral("第一行歌词"), 0));
        QVERIFY(!tick->isActive());

        // Resumed, the song is still in the first line; the seek while paused moved no tick.
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
        window()->resumeOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(tick->isActive(), kHangMs);
        QVERIFY(seekShows(600, QStringLiteral("第二行歌词"), 1));
    }

    // A song named without a singer: the lyric the service sends is kept under the name the song's
    // lyric is looked up by, so the next play finds it; the lyric search's pick is kept under the
    // same name; a lyric kept under the name earlier versions gave it (" - <title>") is read.
    void lyricOfASongWithoutSingerIsFoundAgain()
    {
        const QString lrcDir = g_folderSeam()->getLrcDir();
        const auto showsFile = [](const QString &name) {
            return g_pDesktopLrc->hasLrc() && g_pDesktopLrc->lrcFile().endsWith(u'/' + name);
        };
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=GetLrcContent"),
                         FakeAnswer::xml(lyricAnswer(QStringLiteral("[00:00.00]溪水长流"))));
        m_fake.clearRequests();
        play(3);
        QTRY_COMPARE_WITH_TIMEOUT(lyricRequests(), 1, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(showsFile(QStringLiteral("溪水.lrc")), kHangMs);
        QVERIFY(QFileInfo::exists(lrcDir + QStringLiteral("/溪水.lrc")));
        play(0);
        play(3);
        QTRY_VERIFY_WITH_TIMEOUT(showsFile(QStringLiteral("溪水.lrc")), kHangMs);

        // No lyric from the service; the search's match for the song.
        m_fake.setAnswer(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=GetLrcContent"),
                         FakeAnswer::xml(lyricAnswer(QString())));
        play(4);
        QTRY_COMPARE_WITH_TIMEOUT(lyricRequests(), 2, kHangMs);
        QCOMPARE(g_pDesktopLrc->lrcDownload()->songName(), QStringLiteral("旧歌"));
        window()->dealwithLrcResponse(
            QStringLiteral("<kvr><s><ID>14</ID><Name><![CDATA[旧歌]]></Name><AT><![CDATA[]]></AT></s></kvr>"),
            window()->rememberLyricSearch(QStringLiteral("旧歌")));
        QCOMPARE(g_sPendingLrcName, QStringLiteral("旧歌"));

        QVERIFY(g_storeLyricFile(lrcfiles::lyricPath(lrcDir, QStringLiteral(" - 旧歌"), false),
                                 QStringLiteral("[00:00.00]旧的歌词"), g_crypt));
        play(0);
        play(4);
        QTRY_VERIFY_WITH_TIMEOUT(showsFile(QStringLiteral(" - 旧歌.lrc")), kHangMs);
        QCOMPARE(lyricRequests(), 2);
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
        QTRY_COMPARE_WITH_TIMEOUT(lyricRequests(), 1, kHangMs);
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
        // Kept under the song's own name, which its lyric is looked up by.
        QCOMPARE(g_sPendingLrcName, QStringLiteral("无词 - 没有歌词"));
        QCOMPARE(g_listLrcCandidates.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const FakeRequest &request : m_fake.requests())
                    if (request.path().endsWith(QStringLiteral("/12.xml")))
                        return true;
                return false;
            }(),
            kHangMs);
        // Each remembered search is answered once.
        g_sPendingLrcId.clear();
        window()->dealwithLrcResponse(answer, ticket);
        QVERIFY(g_sPendingLrcId.isEmpty());
        // Not a document.
        window()->dealwithLrcResponse(QStringLiteral("<kvr"), window()->rememberLyricSearch(artist + title));
        QVERIFY(g_sPendingLrcId.isEmpty());
    }

    // Over the lyric page and over the pages alike, the panel's title reads against what lies
    // behind it and its previous and next buttons stand out; the lyric page's return button shows
    // its picture, not a blank square. Saves the lyric page's picture to look at.
    void panelReadsOverBothViews_data()
    {
        QTest::addColumn<bool>("lyricPage");
        QTest::newRow("lyric page") << true;
        QTest::newRow("pages") << false;
    }

    void panelReadsOverBothViews()
    {
        QFETCH(bool, lyricPage);
        MainWindow *w = window();
        w->changeNetplayStatus(3, QStringLiteral("测试歌手 - 第三首"));
        if (m_h.child<QAbstractButton>("m_ppbcLRCBox")->isChecked() != lyricPage)
            QTest::mouseClick(m_h.child<QAbstractButton>("m_ppbcLRCBox"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_h.child<kvrLrcBoxWgt>("mainCentralWidgetLrc")->isVisible(), lyricPage,
                                  kHangMs);
        QApplication::processEvents(); // the panel's posted layout, before the picture
        const QImage shot = w->grab().toImage();
        if (lyricPage) {
            const QString folder = QStringLiteral(KVR_BINARY_DIR) + QStringLiteral("/screenshots");
            QVERIFY(QDir().mkpath(folder));
            const QString suffix =
                qgetenv("QT_SCALE_FACTOR") == "2" ? QStringLiteral("@2x.png") : QStringLiteral(".png");
            QVERIFY(shot.save(folder + QStringLiteral("/mainwindow-lyricpage") + suffix));
        }

        // Text wants a contrast of 4.5 to its ground, a control's picture 3.
        QVERIFY2(standsOut(areaOf(shot, w, m_h.child<QLabel>("TitleLabel"))) >= 4.5, "the title");
        QVERIFY2(standsOut(areaOf(shot, w, m_h.child<QToolButton>("btnPrev"))) >= 3.0, "the previous button");
        QVERIFY2(standsOut(areaOf(shot, w, m_h.child<QToolButton>("btnNext"))) >= 3.0, "the next button");
        auto *back = w->findChild<QWidget *>(QStringLiteral("btnReturntoMain"));
        QCOMPARE(back->isVisible(), lyricPage);
        if (!lyricPage)
            return;
        // The middle of the button, where its picture lies: one colour there is a blank square.
        // The title bar's pictures are drawn for a light ground and stand out less on this page.
        const QImage button = areaOf(shot, w, back);
        const QImage middle =
            button.copy(button.width() / 4, button.height() / 4, button.width() / 2, button.height() / 2);
        QVERIFY(!middle.isNull());
        QVERIFY2(standsOut(middle) >= 2.0, "the return button");
    }
};

QTEST_MAIN(tst_LyricsApp)
#include "tst_lyricsapp.moc"
