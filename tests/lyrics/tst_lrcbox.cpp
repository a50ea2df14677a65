// The lyric box over the singer's picture: the background from the engine's singer picture cache
// or the default picture, the lines around the current one and the word-by-word fill as the
// desktop lyrics' tick reports them, full screen and back, and pictures of the box at the
// screen's scale (<build>/screenshots, /2x).
#include "HangBound.h"
#include "KvrTry.h"
#include "WindowScreenshots.h"

#include "lyrics/LrcData.h"
#include "lyrics/kvrBoxLrc.h"
#include "lyrics/kvrLrcBoxWgt.h"
#include "services/core/Globals.h"
#include "services/net/ServiceEndpoints.h"
#include "services/pictures/singerHandler.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

constexpr uint kRedBlueSinger = 77; // two large pictures: red, then blue
constexpr uint kGreySinger = 66;    // one flat dark picture, behind the line checks
constexpr uint kBareSinger = 88;    // known, without large pictures
constexpr uint kStageSinger = 55;   // a painted stage, for the pictures of the box

const QColor kRed(220, 30, 30);
const QColor kBlue(30, 40, 220);
const QColor kGrey(34, 34, 34);

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage flat(const QColor &color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Something like a singer on a lit stage, so the picture of the box shows how text reads on a
// busy photograph.
QImage stage()
{
    QImage image(960, 640, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 300, 640);
    sky.setColorAt(0, QColor(92, 40, 110));
    sky.setColorAt(1, QColor(20, 14, 40));
    p.fillRect(image.rect(), sky);
    QRadialGradient spot(620, 80, 420);
    spot.setColorAt(0, QColor(255, 214, 170, 200));
    spot.setColorAt(1, QColor(255, 214, 170, 0));
    p.fillRect(image.rect(), spot);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 8, 20));
    p.drawEllipse(QPointF(620, 250), 62, 74);
    p.drawRoundedRect(QRectF(520, 330, 200, 340), 90, 90);
    return image;
}

// Gives a singer the pictures as the service's answers would, without the network: with no
// request handler the cache sends nothing and takes the answers it is handed.
void addSinger(singerHandler &singers, uint id, const QList<QImage> &pictures)
{
    singers.requestSingerPic(id, QStringLiteral("singer %1").arg(id));
    QStringList paths;
    for (int i = 0; i < pictures.size(); ++i)
        paths << QStringLiteral("/pic/hd/%1_%2.jpg").arg(id).arg(i);
    singers.dealWithBigSingerImages(paths.join(u'|'), id);
    for (int i = 0; i < pictures.size(); ++i) {
        QByteArray bytes = pngOf(pictures.at(i));
        singers.dealWithBigSingerImageData(id, g_endpoints().imageBase + paths.at(i), &bytes);
    }
}

LrcData lineLyric(int nLines)
{
    LrcData lrc;
    lrc.kind = LrcData::kLineTimed;
    for (int i = 0; i < nLines; ++i)
        lrc.words.append({i * 400, 400, QStringLiteral("第%1行 风吹过山岗").arg(i + 1)});
    return lrc;
}

// Two lines of words; the second is the one the fill is checked on.
LrcData wordLyric()
{
    LrcData lrc;
    lrc.kind = LrcData::kWordTimed;
    const QList<QList<LrcWord>> lines = {
        {{500, 100, QStringLiteral("月亮")}, {600, 100, QStringLiteral("代表")}},
        {{1000, 100, QStringLiteral("天空")},
         {1100, 100, QStringLiteral("飘来")},
         {1200, 200, QStringLiteral("五个字")},
         {1400, 0, QStringLiteral("那都不是事")}},
    };
    for (const QList<LrcWord> &words : lines) {
        LrcLine line;
        line.start = words.first().start;
        line.firstWord = int(lrc.words.size());
        line.wordCount = int(words.size());
        for (const LrcWord &word : words) {
            line.text += word.text;
            lrc.words.append(word);
        }
        lrc.lines.append(line);
    }
    return lrc;
}

// A grab of a widget read in its logical coordinates, whatever the screen's scale.
class Shot
{
public:
    explicit Shot(QWidget *w)
        : m_image(w->grab().toImage().convertToFormat(QImage::Format_RGB32))
        , m_dpr(m_image.devicePixelRatio())
    {
    }

    // Whether a pixel inside the logical rectangle passes the test.
    bool any(const QRect &logical, const std::function<bool(QRgb)> &test) const
    {
        return rightmost(logical, test) >= 0;
    }
    // The logical column of the rightmost pixel inside the rectangle that passes; -1 for none.
    int rightmost(const QRect &logical, const std::function<bool(QRgb)> &test) const
    {
        const QRect device = QRect(logical.topLeft() * m_dpr, logical.size() * m_dpr) & m_image.rect();
        for (int x = device.right(); x >= device.left(); --x) {
            for (int y = device.top(); y <= device.bottom(); ++y) {
                if (test(m_image.pixel(x, y)))
                    return int(x / m_dpr);
            }
        }
        return -1;
    }
    // The brightest pixel inside the rectangle.
    int brightest(const QRect &logical) const
    {
        int best = 0;
        rightmost(logical, [&best](QRgb c) {
            best = qMax(best, qGray(c));
            return false;
        });
        return best;
    }
    QRgb at(const QPoint &logical) const { return m_image.pixel(logical * m_dpr); }
    const QImage &image() const { return m_image; }

private:
    QImage m_image;
    qreal m_dpr;
};

// A colour under the page's overlay (black at alpha 76).
QColor darkened(const QColor &c)
{
    const auto f = [](int v) { return v * (255 - 76) / 255; };
    return QColor(f(c.red()), f(c.green()), f(c.blue()));
}

// The highlight is amber; the other lines are white tones; the grey background is neither.
bool amber(QRgb c)
{
    return qRed(c) - qBlue(c) > 60;
}
bool whiteTone(QRgb c)
{
    return qGray(c) > qGray(darkened(kGrey).rgb()) + 12 && qAbs(qRed(c) - qBlue(c)) < 16;
}

bool near(QRgb c, const QColor &expected, int tolerance = 3)
{
    return qAbs(qRed(c) - expected.red()) <= tolerance && qAbs(qGreen(c) - expected.green()) <= tolerance &&
           qAbs(qBlue(c) - expected.blue()) <= tolerance;
}

// The lyric page as the main window builds it: a title bar above the box, the page resized to
// the window's size by hand.
struct LyricPage
{
    QWidget window;
    kvrLrcBoxWgt *page = nullptr;
    kvrBoxLrc *box = nullptr;

    explicit LyricPage(const QSize &size = QSize(980, 640))
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        page = new kvrLrcBoxWgt(&window);
        page->setObjectName(QStringLiteral("mainCentralWidgetLrc"));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *title = new QFrame;
        title->setObjectName(QStringLiteral("frmTitleLrc"));
        title->setFixedHeight(40);
        layout->addWidget(title);
        box = new kvrBoxLrc;
        layout->addWidget(box, 1);
        window.setGeometry(QRect(QPoint(40, 30), size));
        page->resize(window.size());
    }

    bool show()
    {
        window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window, kHangMs);
        layoutNow();
        return exposed;
    }
    void layoutNow()
    {
        page->resize(window.size());
        page->layout()->activate();
        box->lineRect();
        QApplication::processEvents();
        backgroundScaled();
    }
    // The background for the song's singer, once scaled (which happens off the GUI thread).
    void changeBK(uint singer, int n)
    {
        page->changeBK(singer, n);
        backgroundScaled();
    }
    void backgroundScaled()
    {
        (void)QTest::qWaitFor([this] { return !page->isScalingBackground(); }, 20000);
        QApplication::processEvents();
    }
    // The k-th line's rectangle from the current one, in the page, whose grab holds the
    // background under the box's text.
    QRect lineAt(int k) const
    {
        // Inside the page's one-pixel border, which shows what lies under the page.
        return box->currentLineRect()
            .translated(box->pos() + QPoint(0, k * box->lineSpacing()))
            .adjusted(1, 0, -1, 0);
    }
    QRect inside() const { return box->geometry() & page->rect().adjusted(1, 1, -1, -1); }
    Shot shot() const { return Shot(page); }
};

} // namespace

class TestLrcBox : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_data;
    std::unique_ptr<singerHandler> m_singers;

private slots:
    void initTestCase()
    {
        QVERIFY2(WindowScreenshots::dressApplication(), "ss.css is missing or does not decipher");
        QVERIFY(m_data.isValid());
        g_sDataDir = m_data.path();
        m_singers = std::make_unique<singerHandler>();
        KVR_TRY_VERIFY(m_singers->isIndexRead());
        g_pSingerHandler = m_singers.get();
        addSinger(*m_singers, kRedBlueSinger, {flat(kRed), flat(kBlue)});
        addSinger(*m_singers, kGreySinger, {flat(kGrey)});
        addSinger(*m_singers, kBareSinger, {});
        addSinger(*m_singers, kStageSinger, {stage()});
    }
    void cleanupTestCase()
    {
        g_pSingerHandler = nullptr;
        m_singers.reset();
    }

    void backgroundIsTheSingersLargePictureElseTheDefault_data()
    {
        QTest::addColumn<uint>("singer");
        QTest::addColumn<int>("n");
        QTest::addColumn<QColor>("expected"); // invalid: the default picture
        QTest::newRow("first picture") << kRedBlueSinger << 0 << kRed;
        QTest::newRow("pictures taken in turn") << kRedBlueSinger << 3 << kBlue;
        QTest::newRow("singer without large pictures") << kBareSinger << 2 << QColor();
        QTest::newRow("no singer found") << 0u << 0 << QColor();
        QTest::newRow("singer unknown to the cache") << 4242u << 1 << QColor();
    }
    void backgroundIsTheSingersLargePictureElseTheDefault()
    {
        QFETCH(uint, singer);
        QFETCH(int, n);
        QFETCH(QColor, expected);
        LyricPage fresh;
        QVERIFY(fresh.show());
        const Shot defaultLook(fresh.page);
        const QPoint middle(fresh.page->width() / 2, fresh.page->height() / 2);
        QVERIFY2(!near(defaultLook.at(middle), Qt::black, 8), "the default picture is missing");

        LyricPage lyric;
        QVERIFY(lyric.show());
        // Another singer's picture first: what follows must replace it, not keep it.
        lyric.changeBK(kRedBlueSinger, 1);
        QVERIFY(near(Shot(lyric.page).at(middle), darkened(kBlue)));

        lyric.changeBK(singer, n);
        const Shot shot(lyric.page);
        if (expected.isValid()) {
            QVERIFY(!lyric.page->isDefaultBackground());
            QVERIFY(near(shot.at(middle), darkened(expected)));
            QVERIFY(near(shot.at(QPoint(1, 1)), darkened(expected)));
        } else {
            QVERIFY(lyric.page->isDefaultBackground());
            QCOMPARE(shot.image(), defaultLook.image());
        }
        // The picture follows the page's size.
        lyric.window.resize(700, 500);
        lyric.layoutNow();
        const QSizeF scaled = lyric.page->background().deviceIndependentSize();
        QVERIFY(scaled.width() >= 697.5 && scaled.height() >= 497.5);
    }

    // The main window keeps the page hidden behind its other pages: the singer and the size it
    // gets meanwhile must be what it shows when it comes up, at once scaled for that size.
    void aHiddenPageShowsTheLatestBackgroundWhenShown()
    {
        LyricPage lyric;
        QVERIFY(lyric.show());
        lyric.page->hide();
        lyric.changeBK(kRedBlueSinger, 1);
        lyric.window.resize(700, 500);
        lyric.page->resize(lyric.window.size());
        QApplication::processEvents();
        QVERIFY(!lyric.page->isScalingBackground());

        lyric.page->show();
        lyric.layoutNow();
        const QSizeF scaled = lyric.page->background().deviceIndependentSize();
        QVERIFY(scaled.width() >= 697.5 && scaled.height() >= 497.5);
        const QPoint middle(lyric.page->width() / 2, lyric.page->height() / 2);
        QVERIFY(near(lyric.shot().at(middle), darkened(kBlue)));

        // Back to the default picture while hidden: the same look as a page that always had it.
        lyric.page->hide();
        lyric.changeBK(0, 0);
        lyric.page->show();
        lyric.backgroundScaled();
        QVERIFY(lyric.page->isDefaultBackground());
        LyricPage fresh(QSize(700, 500));
        QVERIFY(fresh.show());
        QCOMPARE(lyric.shot().image(), fresh.shot().image());
    }

    void currentLineIsHighlightedAndNeighboursFade_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("above"); // lines drawn above the current one
        QTest::addColumn<int>("below");
        QTest::newRow("first line") << 0 << 0 << 5;
        QTest::newRow("second line") << 1 << 1 << 5;
        QTest::newRow("middle: a sixth line on a side stays out") << 5 << 5 << 5;
        QTest::newRow("last line") << 11 << 5 << 0;
    }
    void currentLineIsHighlightedAndNeighboursFade()
    {
        QFETCH(int, current);
        QFETCH(int, above);
        QFETCH(int, below);
        LyricPage lyric(QSize(980, 760));
        QVERIFY(lyric.show());
        lyric.changeBK(kGreySinger, 0);
        lyric.box->setLrcData(lineLyric(12));
        lyric.box->setLrcState(current * 400 + 10, current, -1, QString(), kvrBoxLrc::kModeLine, true);
        QCOMPARE(lyric.box->mode(), int(kvrBoxLrc::kModeLine));
        const Shot shot = lyric.shot();

        QVERIFY(shot.any(lyric.lineAt(0), amber));
        for (int k = 1; k <= 6; ++k) {
            QVERIFY2(shot.any(lyric.lineAt(-k), whiteTone) == (k <= above), qPrintable(QString::number(-k)));
            QVERIFY2(shot.any(lyric.lineAt(k), whiteTone) == (k <= below), qPrintable(QString::number(k)));
            QVERIFY(!shot.any(lyric.lineAt(-k), amber));
            QVERIFY(!shot.any(lyric.lineAt(k), amber));
        }
        if (below == 5) {
            QVERIFY(shot.brightest(lyric.lineAt(1)) > shot.brightest(lyric.lineAt(3)));
            QVERIFY(shot.brightest(lyric.lineAt(3)) > shot.brightest(lyric.lineAt(5)));
        }
    }

    // The played edge of the current line: the sung words' width plus the share of the word
    // being sung that its time has run, from the line's centred left edge.
    void wordTimedLineFillsUpToThePlayedEdge_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("played");
        QTest::addColumn<QString>("sung");  // text whose width is filled in whole
        QTest::addColumn<QString>("share"); // the word filled by time
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("duration");
        const QString a = QStringLiteral("天空"), b = QStringLiteral("飘来"), c = QStringLiteral("五个字");
        const QString d = QStringLiteral("那都不是事");
        QTest::newRow("no word started") << 990 << 2 << 2 << QString() << QString() << QString() << 0 << 1;
        QTest::newRow("first word half sung") << 1050 << 3 << 2 << QString() << QString() << a << 50 << 100;
        QTest::newRow("third word, a quarter") << 1250 << 3 << 4 << a + b << a + b << c << 50 << 200;
        QTest::newRow("third word, three quarters") << 1350 << 3 << 4 << a + b << a + b << c << 150 << 200;
        QTest::newRow("past the word's end: all of it")
            << 1399 << 3 << 3 << a << a + b << QString() << 0 << 1;
        QTest::newRow("a word without length counts one")
            << 1400 << 3 << 5 << a + b + c << a + b + c << d << 0 << 1;
        QTest::newRow("beyond the last word's length")
            << 9000 << 3 << 5 << a + b + c << a + b + c + d << QString() << 0 << 1;
    }
    void wordTimedLineFillsUpToThePlayedEdge()
    {
        QFETCH(int, pos);
        QFETCH(int, mode);
        QFETCH(int, word);
        QFETCH(QString, played);
        QFETCH(QString, sung);
        QFETCH(QString, share);
        QFETCH(int, elapsed);
        QFETCH(int, duration);
        LyricPage lyric;
        QVERIFY(lyric.show());
        lyric.changeBK(kGreySinger, 0);
        const LrcData lrc = wordLyric();
        lyric.box->setLrcData(lrc);
        lyric.box->setLrcState(pos, 1, word, played, mode, true);
        const Shot shot = lyric.shot();

        const QRect line = lyric.lineAt(0);
        // The whole line stands in white, the line above it in its tone.
        QVERIFY(shot.any(line, whiteTone));
        QVERIFY(shot.any(lyric.lineAt(-1), whiteTone));
        QVERIFY(!shot.any(lyric.lineAt(1), whiteTone));
        const int edge = shot.rightmost(line, amber);
        if (sung.isEmpty() && share.isEmpty()) {
            QCOMPARE(edge, -1);
            return;
        }
        const QFontMetrics fm(lyric.box->currentFont());
        const int lineWidth = fm.horizontalAdvance(lrc.lines.at(1).text);
        const int left = (lyric.box->width() - lineWidth) / 2;
        const int expected = left + qMin(lineWidth, fm.horizontalAdvance(sung) +
                                                        fm.horizontalAdvance(share) * elapsed / duration);
        QCOMPARE(lyric.box->playedRect().right() + 1, expected);
        // Drawn glyphs end where the clip does, or a stroke's gap before it.
        QVERIFY2(edge < expected + 1 && edge >= expected - 7,
                 qPrintable(QStringLiteral("edge %1, expected %2").arg(edge).arg(expected)));
    }

    void aTickBeyondTheLyricDrawsNothingOfIt()
    {
        LyricPage lyric;
        QVERIFY(lyric.show());
        lyric.changeBK(kGreySinger, 0);
        lyric.box->setLrcData(wordLyric());
        // A tick for the song before, which had more lines and words.
        lyric.box->setLrcState(5000, 40, 300, QStringLiteral("很长的一句"), kvrBoxLrc::kModeWordPlaying,
                               true);
        const Shot shot = lyric.shot();
        QVERIFY(!shot.any(lyric.inside(), whiteTone));
        QVERIFY(!shot.any(lyric.inside(), amber));
        // The current line is there, the word is not: the line without fill.
        lyric.box->setLrcState(1050, 1, 300, QString(), kvrBoxLrc::kModeWordPlaying, true);
        const Shot second = lyric.shot();
        QVERIFY(second.any(lyric.lineAt(0), whiteTone));
        QVERIFY(!second.any(lyric.lineAt(0), amber));
    }

    void statusTextStandsAloneUntilTheNextTick()
    {
        LyricPage lyric;
        QVERIFY(lyric.show());
        lyric.changeBK(kGreySinger, 0);
        QCOMPARE(lyric.box->mode(), int(kvrBoxLrc::kModeNone));
        QVERIFY(!lyric.shot().any(lyric.inside(), whiteTone));

        lyric.box->setLrcData(lineLyric(4));
        lyric.box->setLrcState(410, 1, -1, QString(), kvrBoxLrc::kModeLine, true);
        lyric.box->setLrcText(QStringLiteral("正在搜索歌词..."));
        QCOMPARE(lyric.box->mode(), int(kvrBoxLrc::kModeText));
        const Shot text = lyric.shot();
        QVERIFY(text.any(lyric.lineAt(0), whiteTone));
        QVERIFY(!text.any(lyric.lineAt(0), amber));
        QVERIFY(!text.any(lyric.lineAt(-1), whiteTone));
        QVERIFY(!text.any(lyric.lineAt(1), whiteTone));

        lyric.box->setLrcState(810, 2, -1, QString(), kvrBoxLrc::kModeLine, false);
        const Shot lines = lyric.shot();
        QVERIFY(lines.any(lyric.lineAt(0), amber));
        QVERIFY(lines.any(lyric.lineAt(-1), whiteTone));
    }

    void fullScreenMetricsFollowTheDesktopHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("other");
        QTest::addColumn<int>("spacing");
        QTest::newRow("720") << 720 << 23 << 17 << 43;
        QTest::newRow("768") << 768 << 24 << 18 << 47;
        QTest::newRow("800") << 800 << 25 << 19 << 52;
        QTest::newRow("864") << 864 << 26 << 20 << 57;
        QTest::newRow("900") << 900 << 32 << 26 << 62;
        QTest::newRow("1050") << 1050 << 34 << 28 << 66;
        QTest::newRow("1080") << 1080 << 35 << 29 << 70;
        QTest::newRow("1152") << 1152 << 37 << 30 << 72;
        QTest::newRow("1200") << 1200 << 38 << 31 << 74;
        QTest::newRow("1201: above the table") << 1201 << 40 << 33 << 76;
        QTest::newRow("2160") << 2160 << 40 << 33 << 76;
        QTest::newRow("1024: not in the table") << 1024 << 18 << 16 << 44;
        QTest::newRow("600: below the table") << 600 << 18 << 16 << 44;
    }
    void fullScreenMetricsFollowTheDesktopHeight()
    {
        QFETCH(int, height);
        QFETCH(int, current);
        QFETCH(int, other);
        QFETCH(int, spacing);
        const kvrLrcBoxWgt::LineMetrics m = kvrLrcBoxWgt::fullScreenMetrics(height);
        QCOMPARE(m.currentPx, current);
        QCOMPARE(m.otherPx, other);
        QCOMPARE(m.spacing, spacing);
    }

    // The main window's toggle, as it resizes for full screen and back.
    void fullScreenAndBack()
    {
        LyricPage lyric;
        QVERIFY(lyric.show());
        const QRect normal = lyric.window.geometry();
        lyric.box->setLrcData(lineLyric(12));
        lyric.box->setLrcState(2010, 5, -1, QString(), kvrBoxLrc::kModeLine, true);
        const QRect line = lyric.box->currentLineRect();
        QCOMPARE(lyric.box->lineSpacing(), 44);
        QCOMPARE(lyric.box->currentFont().pixelSize(), 22);
        QCOMPARE(lyric.box->otherFont().pixelSize(), 16);

        const QRect desktop = lyric.window.screen()->geometry();
        auto toggle = [&](bool bFull) {
            lyric.page->m_bFullScreen = bFull;
            lyric.window.setGeometry(bFull ? desktop : normal);
            lyric.layoutNow();
        };
        QSignalSpy asked(lyric.box, &kvrBoxLrc::doubleClicked);
        connect(lyric.box, &kvrBoxLrc::doubleClicked, &lyric.window, toggle);

        QTest::mouseDClick(lyric.box, Qt::LeftButton, {}, lyric.box->rect().center());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.takeFirst().at(0).toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(lyric.window.geometry(), desktop, kHangMs);
        QVERIFY(lyric.box->isFullScreen());
        const kvrLrcBoxWgt::LineMetrics full = kvrLrcBoxWgt::fullScreenMetrics(desktop.height());
        QCOMPARE(lyric.box->lineSpacing(), full.spacing);
        QCOMPARE(lyric.box->currentFont().pixelSize(), full.currentPx);
        QCOMPARE(lyric.box->otherFont().pixelSize(), full.otherPx);
        QCOMPARE(lyric.box->currentLineRect().width(), desktop.width());
        lyric.backgroundScaled();
        QVERIFY(lyric.page->background().deviceIndependentSize().toSize().width() >= desktop.width() - 2);
        QVERIFY(lyric.shot().any(lyric.lineAt(0), amber));

        // A full-screen box is not dragged.
        const QPoint at = lyric.box->rect().center();
        QTest::mousePress(lyric.box, Qt::LeftButton, {}, at);
        QTest::mouseMove(lyric.box, at + QPoint(60, 40));
        QTest::mouseRelease(lyric.box, Qt::LeftButton, {}, at + QPoint(60, 40));
        QCOMPARE(lyric.window.pos(), desktop.topLeft());

        QTest::mouseDClick(lyric.box, Qt::LeftButton, {}, lyric.box->rect().center());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.takeFirst().at(0).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(lyric.window.geometry(), normal, kHangMs);
        QVERIFY(!lyric.box->isFullScreen());
        QCOMPARE(lyric.box->currentLineRect(), line);
        QCOMPARE(lyric.box->lineSpacing(), 44);
        QCOMPARE(lyric.box->currentFont().pixelSize(), 22);
        QCOMPARE(lyric.box->otherFont().pixelSize(), 16);

        // Leaving full screen by closing the lyric page, without a double click: the next double
        // click still asks for full screen.
        toggle(true);
        QVERIFY(lyric.box->isFullScreen());
        toggle(false);
        QVERIFY(!lyric.box->isFullScreen());
        QTest::mouseDClick(lyric.box, Qt::LeftButton, {}, lyric.box->rect().center());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.takeFirst().at(0).toBool(), true);
        toggle(false);
    }

    void draggingTheNormalBoxMovesTheWindow()
    {
        LyricPage lyric;
        QVERIFY(lyric.show());
        const QPoint start = lyric.window.pos();
        const QPoint at = lyric.box->rect().center();
        QTest::mousePress(lyric.box, Qt::LeftButton, {}, at);
        QTest::mouseMove(lyric.box, at + QPoint(30, 20));
        QTest::mouseRelease(lyric.box, Qt::LeftButton, {}, at + QPoint(30, 20));
        QTRY_COMPARE_WITH_TIMEOUT(lyric.window.pos(), start + QPoint(30, 20), kHangMs);
    }

    void pictures()
    {
        {
            LyricPage lyric;
            QVERIFY(lyric.show());
            lyric.box->setLrcData(lineLyric(12));
            lyric.box->setLrcState(2010, 5, -1, QString(), kvrBoxLrc::kModeLine, true);
            QVERIFY(WindowScreenshots::save(lyric.page->grab().toImage(), QStringLiteral("lrcbox_lines")));
        }
        LyricPage lyric;
        QVERIFY(lyric.show());
        lyric.changeBK(kStageSinger, 0);
        lyric.box->setLrcData(wordLyric());
        lyric.box->setLrcState(1300, 1, 4, QStringLiteral("天空飘来"), kvrBoxLrc::kModeWordPlaying, true);
        QVERIFY(WindowScreenshots::save(lyric.page->grab().toImage(), QStringLiteral("lrcbox_karaoke")));
    }
};

QTEST_MAIN(TestLrcBox)
#include "tst_lrcbox.moc"
