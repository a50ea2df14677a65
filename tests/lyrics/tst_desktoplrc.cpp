// The desktop lyrics window: where the sung part of a karaoke line ends and what is repainted when
// it moves, the font steps, the colour presets, lock, drag, copy, the lyric folder, the style
// surviving a restart, the window shaped to its line where no compositor runs, and pictures of the
// window mid-word.

#include "HangBound.h"
#include "KvrTry.h"
#include "lyrics/DesktopLrcControlBtn.h"
#include "lyrics/DesktopLrcLabel.h"
#include "lyrics/LrcData.h"
#include "lyrics/desktopLrc.h"
#include "online/WindowScreenshots.h"
#include "services/core/Globals.h"
#include "services/folders/CDManager.h"
#include "shell/kvrCompositor.h"

#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kSong = QStringLiteral("/music/春晓 - 孟浩然.mp3");
const QString kSongName = QStringLiteral("春晓 - 孟浩然");

// Two word-timed lines; the second line's words are 500 ms long, so 1250 ms into "眠" of the
// first line or 4250 ms into "闻" of the second is the middle of a word.
const QString kQrc =
    QStringLiteral("[0,3000]春(0,500)眠(500,1000)不(1500,500)觉(2000,500)晓(2500,500)\n"
                   "[3000,2500]处(3000,500)处(3500,500)闻(4000,500)啼(4500,500)鸟(5000,500)\n");

// Makes kvrHasCompositor answer `answer` ("1" or "0") until the returned guard goes.
auto askCompositor(const QByteArray &answer)
{
    qputenv("KVR_COMPOSITOR", answer);
    kvrForgetCompositor();
    return qScopeGuard([] {
        qunsetenv("KVR_COMPOSITOR");
        kvrForgetCompositor();
    });
}

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A press, a move and a release of the left button by (dx, dy) screen pixels over the window.
void drag(QWidget *w, int dx, int dy)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = QPointF(w->pos()) + local;
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, local + QPointF(dx, dy), global + QPointF(dx, dy), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(dx, dy), global + QPointF(dx, dy),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The gradient's first row is already a step into it.
bool near(QRgb pixel, const QColor &want)
{
    const QColor got(pixel);
    return qAbs(got.red() - want.red()) <= 3 && qAbs(got.green() - want.green()) <= 3 &&
           qAbs(got.blue() - want.blue()) <= 3;
}

// The top-level window the X server hands a click at a point of `w` to, the pointer moved there.
quint32 windowAt(QWidget *w, QPoint local)
{
    QCursor::setPos(w->mapToGlobal(local));
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const quint32 child = reply ? reply->child : 0;
    std::free(reply);
    return child;
}

// The timers of the lyrics and of their control bar and unlock button that are running now.
QStringList runningTimers(desktopLrc *w)
{
    QStringList running;
    for (QObject *owner : {static_cast<QObject *>(w), static_cast<QObject *>(w->controlBar()),
                           static_cast<QObject *>(w->lockButton())}) {
        for (const QTimer *timer : owner->findChildren<QTimer *>()) {
            if (timer->isActive())
                running << timer->objectName();
        }
    }
    return running;
}

void hover(QWidget *w)
{
    const QPointF local(10, 10);
    QEnterEvent enter(local, local, QPointF(w->pos()) + local);
    QApplication::sendEvent(w, &enter);
}

// The paint rectangles a widget receives.
class PaintRecorder : public QObject
{
public:
    QList<QRect> rects;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        return false;
    }
};

} // namespace

class TestDesktopLrc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playedEdgeColumn_data();
    void playedEdgeColumn();
    void movingEdgeRepaintsOnlyItsStrip();
    void lineLyricAndMissingLyric();
    void startWaitsForTheLyric();
    void longLineTurnsPages();
    void fontSteps();
    void colourPresets_data();
    void colourPresets();
    void lockAndUnlock();
    void dragStaysOnScreen_data();
    void dragStaysOnScreen();
    void storedOffsetStaysOnScreen_data();
    void storedOffsetStaysOnScreen();
    void copyLyric();
    void openLyricFolder();
    void styleSurvivesRestart();
    void compositedOrShapedToItsLine_data();
    void compositedOrShapedToItsLine();
    void takesThePointerOnlyOverItsLine_data();
    void takesThePointerOnlyOverItsLine();
    void noTimerRunsAtRest_data();
    void noTimerRunsAtRest();
    void screenshots();
    void screenshotAtTheBottom();

private:
    std::unique_ptr<desktopLrc> makeWindow();
    // The lyrics of the slogan line shown over `under`, which reaches a little past them on every
    // side; null when either did not show.
    std::unique_ptr<desktopLrc> showOver(QWidget &under);
    void storeLyric(const QString &name, const QString &text, bool wordTimed);
    // The song's lyric loaded, its file read (which happens off the GUI thread).
    void load(desktopLrc *w, const QString &songPath);
    void playAt(desktopLrc *w, double ms);
    // The line label as drawn now, on a transparent ground.
    QImage lineImage(desktopLrc *w);

    QTemporaryDir m_dataDir;
    double m_position = 0;
};

void TestDesktopLrc::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    g_sDataDir = m_dataDir.path();
    QVERIFY(WindowScreenshots::dressApplication());
}

void TestDesktopLrc::init()
{
    QFile::remove(g_sDataDir + QStringLiteral("/configu.ini"));
    CD_MANAGER = new CDManager;
    QDir(CD_MANAGER->getLrcDir()).removeRecursively();
    QDir().mkpath(CD_MANAGER->getLrcDir());
    desktopLrc::lyricFolderOpener() = [](const QString &) {};
    m_position = 0;
}

void TestDesktopLrc::cleanup()
{
    delete CD_MANAGER;
    CD_MANAGER = nullptr;
}

std::unique_ptr<desktopLrc> TestDesktopLrc::makeWindow()
{
    auto w = std::make_unique<desktopLrc>();
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setPositionSource([this] { return m_position; });
    return w;
}

std::unique_ptr<desktopLrc> TestDesktopLrc::showOver(QWidget &under)
{
    auto w = makeWindow();
    load(w.get(), QString());
    w->move(available().left() + 20, available().top() + 200);
    under.setGeometry(w->geometry().adjusted(-10, -10, 10, 10));
    under.show();
    if (!QTest::qWaitForWindowExposed(&under, kHangMs))
        return nullptr;
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get(), kHangMs))
        return nullptr;
    return w;
}

void TestDesktopLrc::storeLyric(const QString &name, const QString &text, bool wordTimed)
{
    // The writer keeps a lyric already there; a test's lyric replaces it.
    const QString path = lrcfiles::lyricPath(CD_MANAGER->getLrcDir(), name, wordTimed);
    QFile::remove(path);
    QVERIFY(g_storeLyricFile(path, text, g_crypt));
}

void TestDesktopLrc::load(desktopLrc *w, const QString &songPath)
{
    w->loadLrcFile(songPath);
    KVR_TRY_VERIFY(!w->isLoadingLrc());
}

void TestDesktopLrc::playAt(desktopLrc *w, double ms)
{
    m_position = ms;
    w->updateDisplay();
}

QImage TestDesktopLrc::lineImage(desktopLrc *w)
{
    DesktopLrcLabel *label = w->lineLabel();
    const qreal ratio = label->devicePixelRatioF();
    QImage image((QSizeF(label->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void TestDesktopLrc::playedEdgeColumn_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("sungWords"); // words of the line before the one being sung
    QTest::addColumn<int>("elapsed");   // hundredths into that word
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("karaoke");

    QTest::newRow("mid-word, first line") << 1000.0 << 0 << 1 << 50 << 100 << true;
    QTest::newRow("mid-word, second line") << 4250.0 << 1 << 2 << 25 << 50 << true;
    QTest::newRow("first word just begun") << 0.0 << 0 << 0 << 0 << 50 << true;
    QTest::newRow("karaoke off stays unsung") << 1000.0 << 0 << 1 << 50 << 100 << false;
}

void TestDesktopLrc::playedEdgeColumn()
{
    QFETCH(double, ms);
    QFETCH(int, line);
    QFETCH(int, sungWords);
    QFETCH(int, elapsed);
    QFETCH(int, duration);
    QFETCH(bool, karaoke);

    storeLyric(kSongName, kQrc, true);
    auto w = makeWindow();
    load(w.get(), kSong);
    QVERIFY(w->hasWordTiming());
    w->StartLrcDisplay();
    if (!karaoke)
        w->onBtnKaLaOk();
    playAt(w.get(), ms);

    const QList<LrcWord> words = w->lrcData().words;
    const int first = w->lrcData().lines.at(line).firstWord;
    QString sung;
    for (int i = first; i < first + sungWords; ++i)
        sung += words.at(i).text;
    const QFontMetrics fm(w->lineFont());
    const int wordWidth = fm.horizontalAdvance(words.at(first + sungWords).text);
    const int lineWidth = fm.horizontalAdvance(w->lrcData().lines.at(line).text);
    QCOMPARE(w->currentLine(), w->lrcData().lines.at(line).text);
    QCOMPARE(w->leftOffset(), (int(w->lineRect().width()) - lineWidth) / 2);
    const int expected = karaoke
                             ? w->leftOffset() + fm.horizontalAdvance(sung) + wordWidth * elapsed / duration
                             : w->leftOffset();
    QCOMPARE(w->playedRect().right(), double(expected));

    // Drawn: every column left of the edge looks as the fully sung line does, every column from
    // the edge on as the unsung line does, and the two looks differ where the word is.
    const QImage atEdge = lineImage(w.get());
    w->setPlayedEdge(0);
    const QImage unsung = lineImage(w.get());
    w->setPlayedEdge(w->width());
    const QImage sungAll = lineImage(w.get());
    QCOMPARE(unsung.size(), atEdge.size());
    QCOMPARE(sungAll.size(), atEdge.size());
    const int edge = qRound(expected * atEdge.devicePixelRatio());
    for (int x = 0; x < atEdge.width(); ++x) {
        const QImage &reference = x < edge ? sungAll : unsung;
        for (int y = 0; y < atEdge.height(); ++y) {
            if (atEdge.pixel(x, y) != reference.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("column %1 row %2 is not as %3 (edge at %4)")
                                     .arg(x)
                                     .arg(y)
                                     .arg(x < edge ? QStringLiteral("sung") : QStringLiteral("unsung"))
                                     .arg(edge)));
        }
    }
    bool inked = false;
    const int wordLeft = qRound((w->leftOffset() + fm.horizontalAdvance(sung)) * atEdge.devicePixelRatio());
    for (int x = wordLeft; x < edge && !inked; ++x) {
        for (int y = 0; y < atEdge.height() && !inked; ++y)
            inked = sungAll.pixel(x, y) != unsung.pixel(x, y);
    }
    QCOMPARE(inked, karaoke && elapsed > 0);
}

void TestDesktopLrc::movingEdgeRepaintsOnlyItsStrip()
{
    storeLyric(kSongName, kQrc, true);
    auto w = makeWindow();
    load(w.get(), kSong);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), kHangMs));
    // The start lays the line out at once, at 6 s.
    m_position = 600;
    w->StartLrcDisplay();
    w->stopLrcDisplay(); // the test moves the time itself
    // Lets the whole-line paint still queued go out before the recorder looks, and puts over a
    // frame (35 ms) since the last strip, so the next move paints at once.
    QTest::qWait(50);

    PaintRecorder recorder;
    w->lineLabel()->installEventFilter(&recorder);
    const double before = w->playedRect().right();
    playAt(w.get(), 700);
    const double after = w->playedRect().right();
    QVERIFY(after > before);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.rects.isEmpty(), kHangMs);
    for (const QRect &r : std::as_const(recorder.rects)) {
        QVERIFY2(r.width() <= int(after - before) + 4,
                 qPrintable(
                     QStringLiteral("repainted %1 px for a %2 px move").arg(r.width()).arg(after - before)));
        QVERIFY(r.left() <= int(before) && r.right() >= int(after) - 1);
    }

    // A tick that does not move the edge repaints nothing.
    recorder.rects.clear();
    playAt(w.get(), 700);
    // Time for a late repaint to show up; none may.
    QTest::qWait(50);
    QVERIFY(recorder.rects.isEmpty());

    // Two moves within one frame: the second waits for the next frame, whose strip covers both,
    // even when that tick moves nothing. The pair must fall inside one 35 ms frame by the clock;
    // a machine that stalls between them gets another pair.
    double first = 0;
    double second = 0;
    for (int attempt = 0;; ++attempt) {
        QVERIFY2(attempt < 20, "no two moves inside one frame");
        if (attempt > 0)
            QTest::qWait(50); // over a frame since the last strip: the next move paints at once
        QElapsedTimer pair;
        pair.start();
        recorder.rects.clear();
        playAt(w.get(), 800);
        KVR_TRY_VERIFY(!recorder.rects.isEmpty());
        recorder.rects.clear();
        first = w->playedRect().right();
        playAt(w.get(), 900);
        second = w->playedRect().right();
        if (pair.elapsed() < 35)
            break;
    }
    QVERIFY(second > first);
    QApplication::processEvents();
    QVERIFY(recorder.rects.isEmpty());
    // A frame later the next tick paints the strip left waiting.
    QTest::qWait(50);
    playAt(w.get(), 900);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.rects.isEmpty(), kHangMs);
    QVERIFY(recorder.rects.first().left() <= int(first) && recorder.rects.first().right() >= int(second) - 1);
}

void TestDesktopLrc::lineLyricAndMissingLyric()
{
    // A line-timed lyric: its first line from time 0, never filled.
    storeLyric(kSongName, QStringLiteral("[00:01.00]床前明月光\n[00:04.00]疑是地上霜\n"), false);
    auto w = makeWindow();
    QString shown;
    connect(w.get(), &desktopLrc::lrcLineChanged, this, [&shown](const QString &s) { shown = s; });
    load(w.get(), kSong);
    QVERIFY(w->hasLrc());
    QVERIFY(!w->hasWordTiming());
    w->StartLrcDisplay();
    playAt(w.get(), 4500);
    QCOMPARE(w->currentLine(), QStringLiteral("疑是地上霜"));
    QCOMPARE(shown, QStringLiteral("疑是地上霜"));
    QCOMPARE(w->playedRect().right(), 0.0);

    // A song without a lyric file shows its name (the request for it has nowhere to go here).
    auto other = makeWindow();
    load(other.get(), QStringLiteral("/music/歌手 - 无词.mp3"));
    QVERIFY(!other->hasLrc());
    other->StartLrcDisplay();
    QCOMPARE(other->currentLine(), QStringLiteral("歌手 - 无词"));

    // Reset: the slogan.
    load(other.get(), QString());
    QCOMPARE(other->currentLine(), QStringLiteral("听歌上澜韵,一天好心情"));
}

// The lyric file is read off the GUI thread. A start that comes before the lyric takes effect when
// it has come, a pause in between holds it, and of two songs loaded one right after the other only
// the second one's lyric is shown.
void TestDesktopLrc::startWaitsForTheLyric()
{
    storeLyric(kSongName, QStringLiteral("[00:01.00]床前明月光\n[00:04.00]疑是地上霜\n"), false);
    storeLyric(QStringLiteral("歌手 - 别的"), QStringLiteral("[00:01.00]别的歌\n"), false);
    auto w = makeWindow();
    QStringList boxLyrics;
    connect(w.get(), &desktopLrc::boxLyricChanged, this, [&boxLyrics](const LrcData &data) {
        boxLyrics << (data.lineCount() ? data.lineText(0) : QString());
    });
    w->loadLrcFile(QStringLiteral("/music/歌手 - 别的.mp3"));
    w->loadLrcFile(kSong);
    w->StartLrcDisplay();
    // Nothing is shown before the file was read (its answer needs the event loop).
    QVERIFY(w->isLoadingLrc());
    QVERIFY(!w->hasLrc());
    KVR_TRY_VERIFY(!w->isLoadingLrc());
    QCOMPARE(boxLyrics, (QStringList{QString(), QString(), QStringLiteral("床前明月光")}));
    // The display runs by itself: its tick follows the position.
    m_position = 4500;
    KVR_TRY_COMPARE(w->currentLine(), QStringLiteral("疑是地上霜"));

    // Started, then paused, before the lyric came: it stays paused.
    w->loadLrcFile(kSong);
    w->StartLrcDisplay();
    w->pauseLrcDisplay();
    KVR_TRY_VERIFY(!w->isLoadingLrc());
    QVERIFY(w->hasLrc());
    playAt(w.get(), 1500);
    QCOMPARE(w->currentLine(), QStringLiteral("疑是地上霜"));
}

void TestDesktopLrc::longLineTurnsPages()
{
    // Forty one-character words of 100 ms: far wider than the window at the default size.
    QString qrc = QStringLiteral("[0,4000]");
    for (int i = 0; i < 40; ++i)
        qrc += QStringLiteral("歌(%1,100)").arg(i * 100);
    storeLyric(kSongName, qrc, true);
    auto w = makeWindow();
    load(w.get(), kSong);
    w->StartLrcDisplay();
    const int windowWidth = int(w->lineRect().width());
    const QFontMetrics fm(w->lineFont());
    QVERIFY(fm.horizontalAdvance(w->lrcData().lines.at(0).text) > windowWidth);

    playAt(w.get(), 50);
    QCOMPARE(w->leftOffset(), 0);
    // Sing up to the first word past the window's width, tick by tick as the timer does.
    const int perWord = fm.horizontalAdvance(QStringLiteral("歌"));
    const int wordsOnPage = windowWidth / perWord;
    for (int i = 1; i <= wordsOnPage + 1; ++i)
        playAt(w.get(), i * 100 + 50);
    QCOMPARE(w->leftOffset(), -windowWidth);
    const double edge = w->playedRect().right();
    QVERIFY2(edge > 0 && edge < windowWidth, qPrintable(QString::number(edge)));
}

void TestDesktopLrc::fontSteps()
{
    auto w = makeWindow();
    QCOMPARE(CD_MANAGER->m_nLrcFontSize, 32);
    const int smallHeight = w->height();
    w->setBiggerFont();
    QCOMPARE(CD_MANAGER->m_nLrcFontSize, 36);
    QVERIFY(w->height() > smallHeight);
    QCOMPARE(w->lineFont().pointSize(), 36);
    for (int i = 0; i < 20; ++i)
        w->setBiggerFont();
    QCOMPARE(CD_MANAGER->m_nLrcFontSize, 96);
    for (int i = 0; i < 30; ++i)
        w->setSmallerFont();
    QCOMPARE(CD_MANAGER->m_nLrcFontSize, 16);
    QCOMPARE(w->height(), QFontMetrics(w->lineFont()).height() + 1);

    // A taller line near the bottom of the screen moves up so it stays on the screen.
    w->moveLrc(available().height() - w->height());
    w->setBiggerFont();
    QCOMPARE(CD_MANAGER->m_nLrcOffset, available().height() - w->height());
    QCOMPARE(w->y(), CD_MANAGER->m_nLrcOffset);
}

void TestDesktopLrc::colourPresets_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("stored"); // "" = no key
    QTest::addColumn<QColor>("playedTop");
    QTest::addColumn<QColor>("remainTop");

    const QString own =
        QStringLiteral("255,0,0,255,200,0,0,255,100,0,0,255,0,0,255,255,0,0,200,255,0,0,100,255");
    const QColor defaultPlayed(244, 227, 154);
    const QColor defaultRemain(174, 212, 235);
    QTest::newRow("1 stored") << 1 << own << QColor(255, 0, 0) << QColor(0, 0, 255);
    QTest::newRow("2 missing") << 2 << QString() << defaultPlayed << defaultRemain;
    QTest::newRow("3 stored") << 3 << own << QColor(255, 0, 0) << QColor(0, 0, 255);
    QTest::newRow("4 cut short") << 4 << QStringLiteral("1,2,3") << defaultPlayed << defaultRemain;
    QTest::newRow("5 missing") << 5 << QString() << defaultPlayed << defaultRemain;
}

void TestDesktopLrc::colourPresets()
{
    QFETCH(int, preset);
    QFETCH(QString, stored);
    QFETCH(QColor, playedTop);
    QFETCH(QColor, remainTop);

    if (!stored.isEmpty()) {
        QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("lrcpre%1").arg(preset), stored);
    }
    auto w = makeWindow();
    CD_MANAGER->m_sLrcPlayed = QStringLiteral("1,1,1,255,1,1,1,255,1,1,1,255");
    QVERIFY(QMetaObject::invokeMethod(w.get(), qPrintable(QStringLiteral("setLrcClr%1").arg(preset))));

    const QStringList played = CD_MANAGER->m_sLrcPlayed.split(QLatin1Char(','));
    QCOMPARE(played.size(), 12);
    QCOMPARE(CD_MANAGER->m_sLrcRemain.split(QLatin1Char(',')).size(), 12);
    QVERIFY(near(w->playedPixmap()->toImage().pixel(5, 1), playedTop));
    QVERIFY(near(w->oldPixmap()->toImage().pixel(5, 1), remainTop));
    // The preset itself is never written back.
    QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("lrcpre%1").arg(preset)).toString(), stored);
}

void TestDesktopLrc::lockAndUnlock()
{
    auto w = makeWindow();
    w->move(100, 300);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), kHangMs));
    hover(w.get());
    QVERIFY(w->controlBar()->isVisible());
    QCOMPARE(w->controlBar()->geometry().bottom() + 1, w->y());
    QCOMPARE(w->controlBar()->x(), w->x() + w->width() / 2 - w->controlBar()->width() / 2);

    w->onBtnLock();
    QVERIFY(w->isLocked());
    QVERIFY(!w->controlBar()->isVisible());
    LockBtn *unlock = w->lockButton();
    QVERIFY(unlock->isVisible());
    QCOMPARE(unlock->geometry().bottom() + 1, w->y());
    QCOMPARE(unlock->x(), w->x() + w->width() / 2 - unlock->width() / 2);

    // Locked: hovering darkens the line but brings no bar, and a drag does not move it.
    hover(w.get());
    QVERIFY(w->hoverBackground()->isVisible());
    QVERIFY(!w->controlBar()->isVisible());
    const QPoint before = w->pos();
    drag(w.get(), 40, 40);
    QCOMPARE(w->pos(), before);

    unlock->click();
    QVERIFY(!w->isLocked());
    QVERIFY(!unlock->isVisible());
    QVERIFY(w->controlBar()->isVisible());
    drag(w.get(), 40, 40);
    QCOMPARE(w->pos(), before + QPoint(40, 40));
}

void TestDesktopLrc::dragStaysOnScreen_data()
{
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QString>("expect"); // "moved", "left", "right", "unchanged", "bottom"

    QTest::newRow("inside") << QPoint(-30, 50) << QStringLiteral("moved");
    QTest::newRow("past the left edge") << QPoint(-5000, 10) << QStringLiteral("left");
    QTest::newRow("past the right edge") << QPoint(5000, 10) << QStringLiteral("right");
    QTest::newRow("above the top") << QPoint(0, -5000) << QStringLiteral("unchanged");
    QTest::newRow("below the bottom") << QPoint(0, 5000) << QStringLiteral("bottom");
}

void TestDesktopLrc::dragStaysOnScreen()
{
    QFETCH(QPoint, by);
    QFETCH(QString, expect);

    auto w = makeWindow();
    w->move(available().left() + 60, 200);
    const QPoint start = w->pos();
    const int offset = CD_MANAGER->m_nLrcOffset;
    drag(w.get(), by.x(), by.y());
    const QRect screen = available();
    QPoint want = start + by;
    if (expect == QLatin1String("left"))
        want = QPoint(screen.left(), start.y() + by.y());
    else if (expect == QLatin1String("right"))
        want = QPoint(screen.right() + 1 - w->width(), start.y() + by.y());
    else if (expect == QLatin1String("unchanged"))
        want = start;
    else if (expect == QLatin1String("bottom"))
        want = QPoint(start.x(), screen.bottom() + 1 - w->height());
    QCOMPARE(w->pos(), want);
    QCOMPARE(CD_MANAGER->m_nLrcOffset, want == start ? offset : want.y());
}

void TestDesktopLrc::storedOffsetStaysOnScreen_data()
{
    QTest::addColumn<QString>("stored"); // where "lrcoffset" puts the top, by the available area
    QTest::newRow("first start: 60 above the bottom") << QStringLiteral("bottom-60");
    QTest::newRow("below the screen") << QStringLiteral("bottom+300");
    QTest::newRow("above the screen") << QStringLiteral("top-80");
    QTest::newRow("well inside") << QStringLiteral("top+200");
}

void TestDesktopLrc::storedOffsetStaysOnScreen()
{
    QFETCH(QString, stored);
    const QRect screen = available();
    const QHash<QString, int> offsets{{QStringLiteral("bottom-60"), screen.height() - 60},
                                      {QStringLiteral("bottom+300"), screen.bottom() + 300},
                                      {QStringLiteral("top-80"), screen.top() - 80},
                                      {QStringLiteral("top+200"), screen.top() + 200}};
    const int offset = offsets.value(stored);
    // As the main window stores it at the first start, or a larger screen left it.
    delete CD_MANAGER;
    {
        QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("lrcoffset"), offset);
    }
    CD_MANAGER = new CDManager;
    QCOMPARE(CD_MANAGER->m_nLrcOffset, offset);

    auto w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), kHangMs));
    const auto inside = [&w, &screen] {
        return screen.contains(w->frameGeometry()) && w->lineLabel()->geometry() == w->rect() &&
               CD_MANAGER->m_nLrcOffset == w->y();
    };
    QVERIFY2(inside(),
             qPrintable(
                 QStringLiteral("at %1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
    // A top that fits stays where it was put.
    if (stored == QLatin1String("top+200"))
        QCOMPARE(w->y(), offset);

    // Larger text takes a taller window, still inside; smaller text leaves it where it is.
    for (int i = 0; i < 4; ++i) {
        const int height = w->height();
        w->setBiggerFont();
        QVERIFY(w->height() > height);
        QVERIFY2(inside(), qPrintable(QStringLiteral("after %1 steps: at %2,%3 %4x%5")
                                          .arg(i + 1)
                                          .arg(w->x())
                                          .arg(w->y())
                                          .arg(w->width())
                                          .arg(w->height())));
    }
    const int top = w->y();
    w->setSmallerFont();
    QVERIFY(inside());
    QCOMPARE(w->y(), top);
}

void TestDesktopLrc::copyLyric()
{
    auto w = makeWindow();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    w->onActCopyLrc();
    QCOMPARE(QApplication::clipboard()->text(), QString());

    storeLyric(kSongName, kQrc, true);
    load(w.get(), kSong);
    w->onActCopyLrc();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("春眠不觉晓\r\n处处闻啼鸟\r\n"));
}

void TestDesktopLrc::openLyricFolder()
{
    QStringList opened;
    desktopLrc::lyricFolderOpener() = [&opened](const QString &path) { opened << path; };
    auto w = makeWindow();
    w->onActOpenLrcFolder();
    QVERIFY(opened.isEmpty());

    storeLyric(kSongName, kQrc, true);
    load(w.get(), kSong);
    w->onActOpenLrcFolder();
    QCOMPARE(opened, QStringList{lrcfiles::lyricPath(CD_MANAGER->getLrcDir(), kSongName, true)});
    QVERIFY(QFile::exists(opened.first()));
}

void TestDesktopLrc::styleSurvivesRestart()
{
    {
        QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("lrcpre3"),
                     QStringLiteral("9,9,9,255,8,8,8,255,7,7,7,255,6,6,6,255,5,5,5,255,4,4,4,255"));
    }
    auto w = makeWindow();
    w->setBiggerFont();
    w->setBiggerFont();
    w->setLrcClr3();
    w->move(available().left() + 60, 200);
    drag(w.get(), 0, 77);
    const QString played = CD_MANAGER->m_sLrcPlayed;
    const int height = w->height();
    w.reset();
    // What the quit path does.
    CD_MANAGER->saveSetting();
    delete CD_MANAGER;

    CD_MANAGER = new CDManager;
    auto again = makeWindow();
    QCOMPARE(CD_MANAGER->m_nLrcFontSize, 40);
    QCOMPARE(CD_MANAGER->m_sLrcPlayed, played);
    QVERIFY(near(again->playedPixmap()->toImage().pixel(5, 1), QColor(9, 9, 9)));
    QCOMPARE(again->y(), 277);
    QCOMPARE(again->height(), height);
    QVERIFY(!again->isLocked());
}

void TestDesktopLrc::compositedOrShapedToItsLine_data()
{
    QTest::addColumn<QByteArray>("compositor");
    QTest::newRow("compositor") << QByteArray("1");
    QTest::newRow("none") << QByteArray("0");
}

void TestDesktopLrc::compositedOrShapedToItsLine()
{
    QFETCH(QByteArray, compositor);
    const auto restore = askCompositor(compositor);
    const bool composited = compositor == "1";

    // A page in a colour no lyric has, under the lyrics' band.
    const QColor page(255, 0, 255);
    QWidget under(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QPalette palette = under.palette();
    palette.setColor(QPalette::Window, page);
    under.setPalette(palette);
    under.setAutoFillBackground(true);
    auto w = showOver(under);
    QVERIFY(w);
    // Without a compositor the clear pixels would show black: the window is opaque instead.
    QCOMPARE(w->testAttribute(Qt::WA_TranslucentBackground), composited);
    if (composited) {
        // The compositor blends the clear pixels: the window keeps its whole band.
        QVERIFY(w->mask().isEmpty());
        return;
    }

    // Opaque, the window is shaped to its line: the page shows around the text, the text over it.
    const QPainterPath &text = w->lineLabel()->backPath();
    QVERIFY(!text.isEmpty());
    QPoint onText;
    const QRect bounds = text.boundingRect().toAlignedRect();
    for (int y = bounds.top(); y <= bounds.bottom() && onText.isNull(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            // Well inside a stroke, and inside its copy one pixel right and down.
            if (text.contains(QRectF(x - 2, y - 2, 3, 3))) {
                onText = QPoint(x, y);
                break;
            }
        }
    }
    QVERIFY(!onText.isNull());
    const QPoint clear(3, w->height() / 2); // the line is centred: its left end is clear
    QVERIFY(!text.intersects(QRectF(0, 0, 10, w->height())));
    const auto onScreen = [&w](QPoint local) {
        const QPoint global = w->mapToGlobal(local);
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, global.x(), global.y(), 1, 1)
            .toImage()
            .pixelColor(0, 0);
    };
    KVR_TRY_COMPARE(onScreen(clear), page);
    QVERIFY(onScreen(onText) != page);
    QVERIFY(w->mask().contains(onText));
    QVERIFY(!w->mask().contains(clear));

    // Hovered, the whole band shows, darkened, to be dragged by; after the hover the page again.
    hover(w.get());
    KVR_TRY_VERIFY(onScreen(clear) != page);
    QVERIFY(w->mask().isEmpty());
    QCursor::setPos(w->mapToGlobal(QPoint(0, w->height() + 200)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w->controlBar(), &leave);
    KVR_TRY_COMPARE(onScreen(clear), page);

    // A new line is a new shape.
    const QRegion before = w->mask();
    w->prepareLinePath(QStringLiteral("春眠不觉晓"), 1);
    QVERIFY(w->mask() != before);
    QVERIFY(w->mask().boundingRect().width() < w->width() / 2);
}

void TestDesktopLrc::takesThePointerOnlyOverItsLine_data()
{
    compositedOrShapedToItsLine_data();
}

void TestDesktopLrc::noTimerRunsAtRest_data()
{
    compositedOrShapedToItsLine_data();
}

// Over a window of the user's, the lyrics' wide band takes the pointer only over its line: beside
// the text a click reaches the window beneath, between the glyphs it reaches the lyrics, composited
// or shaped to the line alike.
void TestDesktopLrc::takesThePointerOnlyOverItsLine()
{
    QFETCH(QByteArray, compositor);
    const auto restore = askCompositor(compositor);
    QWidget under(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto w = showOver(under);
    QVERIFY(w);

    const QPainterPath &text = w->lineLabel()->backPath();
    const QRect bounds = text.boundingRect().toAlignedRect();
    QVERIFY(bounds.left() > 20);
    const QPoint beside(bounds.left() / 2, w->height() / 2);
    // Well clear of every stroke and of its copy one pixel right and down.
    QPoint between;
    for (int x = bounds.left() + 4; x < bounds.right() - 4 && between.isNull(); ++x) {
        for (int y = bounds.top() + 4; y < bounds.bottom() - 4; ++y) {
            const QRectF around(x - 3, y - 3, 7, 7);
            if (!text.intersects(around) && !text.translated(1, 1).intersects(around)) {
                between = QPoint(x, y);
                break;
            }
        }
    }
    QVERIFY(!between.isNull());
    const auto lyrics = quint32(w->winId());
    const auto page = quint32(under.winId());

    const auto at = [&w](QPoint local) { return windowAt(w.get(), local); };
    KVR_TRY_COMPARE(at(beside), page);
    KVR_TRY_COMPARE(at(between), lyrics);
    // Gone from the line, the pointer leaves the lyrics as they were.
    KVR_TRY_COMPARE(at(beside), page);
    KVR_TRY_VERIFY(!w->hoverBackground()->isVisible());
    // Between the glyphs again: the way in still works after a hover.
    KVR_TRY_COMPARE(at(between), lyrics);
    KVR_TRY_VERIFY(w->hoverBackground()->isVisible());
    KVR_TRY_COMPARE(at(beside), page);

    // A blank timed line (a pause written with ideographic spaces, which draw nothing) keeps the
    // last text's band: the lyrics can still be taken there.
    storeLyric(kSongName,
               QStringLiteral("[00:01.00]床前明月光\n[00:04.00]\u3000\u3000\n[00:08.00]疑是地上霜\n"), false);
    load(w.get(), kSong);
    w->StartLrcDisplay();
    playAt(w.get(), 1500);
    const QRect textBox = w->lineLabel()->backPath().boundingRect().toAlignedRect();
    playAt(w.get(), 5000);
    QVERIFY(w->lineLabel()->backPath().isEmpty());
    KVR_TRY_COMPARE(at(QPoint(textBox.left() / 2, w->height() / 2)), page);
    KVR_TRY_COMPARE(at(textBox.center()), lyrics);
    KVR_TRY_COMPARE(at(QPoint(textBox.left() / 2, w->height() / 2)), page);
    w->stopLrcDisplay();
}

// At rest the lyrics run no timer: not while nothing plays, not while paused, not while the
// pointer is away (the way in between the glyphs is an event of the X server, not a poll). While a
// line lyric plays the tick waits for the next line instead of ticking every 20 ms.
void TestDesktopLrc::noTimerRunsAtRest()
{
    QFETCH(QByteArray, compositor);
    const auto restore = askCompositor(compositor);
    QWidget under(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto w = showOver(under);
    QVERIFY(w);
    QCursor::setPos(w->mapToGlobal(QPoint(0, w->height() + 200)));
    QCOMPARE(runningTimers(w.get()), QStringList());

    storeLyric(kSongName, QStringLiteral("[00:01.00]床前明月光\n[00:30.00]疑是地上霜\n"), false);
    load(w.get(), kSong);
    w->StartLrcDisplay();
    QCOMPARE(runningTimers(w.get()), QStringList{QStringLiteral("desktopLrc_tick")});
    m_position = 2000;
    KVR_TRY_COMPARE(w->currentLine(), QStringLiteral("床前明月光"));
    auto *tick = w->findChild<QTimer *>(QStringLiteral("desktopLrc_tick"));
    QVERIFY(tick);
    // Both the tick that laid the line out and the next one that found it standing still.
    KVR_TRY_VERIFY(tick->interval() > 20);

    w->pauseLrcDisplay();
    QCOMPARE(runningTimers(w.get()), QStringList());
    w->StartLrcDisplay();
    QCOMPARE(runningTimers(w.get()), QStringList{QStringLiteral("desktopLrc_tick")});
    w->stopLrcDisplay();
    QCOMPARE(runningTimers(w.get()), QStringList());

    // A hover and its end start nothing either.
    hover(w.get());
    QVERIFY(w->hoverBackground()->isVisible());
    QCursor::setPos(w->mapToGlobal(QPoint(0, w->height() + 200)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w->controlBar(), &leave);
    KVR_TRY_VERIFY(!w->hoverBackground()->isVisible());
    QCOMPARE(runningTimers(w.get()), QStringList());
}

void TestDesktopLrc::screenshots()
{
    storeLyric(kSongName, kQrc, true);
    {
        QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("lrcpre3"),
                     QStringLiteral("255,236,120,255,255,214,64,255,214,140,0,255,"
                                    "250,250,250,255,210,210,210,255,150,150,150,255"));
    }
    auto w = makeWindow();
    w->move(available().left() + (available().width() - w->width()) / 2, 120);
    load(w.get(), kSong);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), kHangMs));
    w->StartLrcDisplay();
    w->stopLrcDisplay();

    // The lyrics as a compositor shows them over a desktop picture, with whatever floats above.
    const auto shoot = [&](const QString &name, QWidget *above) {
        QApplication::processEvents();
        const int top = 50;
        const qreal dpr = w->devicePixelRatioF();
        const QSize logical(w->width(), w->height() + top + 20);
        QImage image((QSizeF(logical) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        QPainter painter(&image);
        painter.drawImage(QRect(QPoint(0, 0), logical),
                          QImage(QStringLiteral(":/qss/debug/images/btnimage/else/mainbk-text.png")));
        if (above && above->isVisible())
            painter.drawPixmap(above->x() - w->x(), top - above->height(), above->grab());
        // Children only: the window's own ground is see-through where a compositor runs.
        w->render(&painter, QPoint(0, top), QRegion(), QWidget::DrawChildren);
        painter.end();
        QVERIFY(WindowScreenshots::save(image, name));
    };

    playAt(w.get(), 1250);
    hover(w.get());
    shoot(QStringLiteral("desktoplrc_blue_unlocked"), w->controlBar());
    w->onBtnLock();
    hover(w.get());
    shoot(QStringLiteral("desktoplrc_blue_locked"), w->lockButton());
    w->onLockedBtnClicked();
    w->hoverBackground()->hide();
    w->controlBar()->hide();

    w->setLrcClr3();
    playAt(w.get(), 4250);
    shoot(QStringLiteral("desktoplrc_yellow"), nullptr);
}

void TestDesktopLrc::screenshotAtTheBottom()
{
    // Where a first start puts the lyrics, on the screen as X shows it (no compositor: opaque).
    delete CD_MANAGER;
    {
        QSettings ini(g_sDataDir + QStringLiteral("/configu.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("lrcoffset"), available().height() - 60);
    }
    CD_MANAGER = new CDManager;
    auto w = makeWindow();
    load(w.get(), QString());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), kHangMs));
    // The lowest 160 pixels of the screen, which end where the screen ends; then after "放大".
    const auto shoot = [](const QString &name) {
        QApplication::processEvents();
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen->geometry();
        const QPixmap shot = screen->grabWindow(0, area.left(), area.bottom() + 1 - 160, area.width(), 160);
        QVERIFY(!shot.isNull());
        QVERIFY(WindowScreenshots::save(shot.toImage(), name));
    };
    shoot(QStringLiteral("desktoplrc_screen_bottom"));
    w->setBiggerFont();
    w->setBiggerFont();
    shoot(QStringLiteral("desktoplrc_screen_bottom_bigger"));
}

QTEST_MAIN(TestDesktopLrc)
#include "tst_desktoplrc.moc"
