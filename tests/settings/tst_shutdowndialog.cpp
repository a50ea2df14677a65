// The timed-shutdown dialog: the time left on a fixed clock, what it shows when opened, what "确定"
// writes into the main window's shutdown state in each choice (and what it refuses), dragging by
// the title strip, and its picture at the player's look.

#include "HangBound.h"
#include "WindowScreenshots.h"
#include "settings/DingShiGuanJiDialog.h"
#include "shell/kvrMessageBox.h"
#include "shell/kvrTitleBar.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Returns a clock that gives `time` on every call, so each time-left figure below depends only on
// the row's data and never on when the test runs.
std::function<QTime()> fixedClock(const QTime &time)
{
    return [time] { return time; };
}

// Searches every descendant of the dialog, not only its direct children, for a widget of type T
// with this object name, and returns null when there is none.
template <class T> T *child(QWidget &dialog, const char *name)
{
    return dialog.findChild<T *>(QLatin1String(name));
}

// An empty name matches any object name, so this is the first QTimer sitting directly under the
// dialog; a timer owned by one of its child widgets is not found.
QTimer *displayTimer(QWidget &dialog)
{
    return dialog.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

// What the program's message box said, and its type, closing it: the dialog runs it modally.
struct SeenBox
{
    // count stays 0 when no box appears, which the accepted cases of confirm check; type keeps -1
    // and the strings stay empty until a box has been read.
    int count = 0;
    int type = -1;
    QString title;
    QString text;
};

// Polls every 5 ms because clicking "确定" runs the box modally and the test's own code does not
// return until the box closes; the timer still fires inside that modal loop. It reads the first
// visible kvrMessageBox, closes it and then deletes itself, so it answers one box only.
void answerNextBox(SeenBox *seen)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [seen, poll] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<kvrMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            ++seen->count;
            seen->type = box->type();
            seen->title = box->findChild<kvrTitleBar *>()->m_pLabelTitle->text();
            seen->text = box->findChild<QLabel *>(QStringLiteral("kvrMessageBox_label"))->text();
            // Drops the zero-width spaces (U+200B) the label's text may carry, so it compares with
            // a plain string.
            seen->text.remove(QChar(0x200B));
            // Ending the box lets its modal loop return, and with it the test's click on "确定".
            box->done(0);
            // deleteLater rather than delete, since the timer is still inside its own timeout slot
            // here.
            poll->deleteLater();
            return;
        }
    });
    poll->start();
    // Gives up when no box comes, long after a box comes on a slow machine.
    QTimer::singleShot(30000, poll, &QObject::deleteLater);
}

} // namespace

// Each test builds its own ShutdownState and dialog with a fixed or test-driven clock, so a run
// depends on no real time and no main window.
class TestShutdownDialog : public QObject
{
    Q_OBJECT

private slots:
    // The look is applied once, before any dialog is built, so every dialog below is laid out with
    // it, including the sizes screenshot checks.
    void initTestCase()
    {
        QVERIFY2(WindowScreenshots::dressApplication(), "ss.css is missing or does not decipher");
    }

    void formatLeftTime_data();
    void formatLeftTime();
    void leftTimeFollowsTheLists();
    void opening_data();
    void opening();
    void radiosDriveTheDisplayTimer();
    void confirm_data();
    void confirm();
    void closingChangesNothing();
    void dragByTitleStrip();
    void screenshot();
};

void TestShutdownDialog::formatLeftTime_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QTime>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("later today") << QTime(22, 50) << QTime(23, 0) << QStringLiteral("0小时10分0秒");
    QTest::newRow("passed: tomorrow") << QTime(22, 50) << QTime(22, 30) << QStringLiteral("23小时40分0秒");
    QTest::newRow("this very minute") << QTime(22, 50) << QTime(22, 50) << QStringLiteral("0小时0分0秒");
    QTest::newRow("milliseconds dropped")
        << QTime(22, 50, 0, 999) << QTime(22, 50) << QStringLiteral("0小时0分0秒");
    QTest::newRow("one second past: a whole day less one")
        << QTime(22, 50, 1) << QTime(22, 50) << QStringLiteral("23小时59分59秒");
    QTest::newRow("over midnight") << QTime(23, 59, 59) << QTime(0, 0) << QStringLiteral("0小时0分1秒");
    QTest::newRow("seconds and hours") << QTime(7, 5, 30) << QTime(9, 0) << QStringLiteral("1小时54分30秒");
}

void TestShutdownDialog::formatLeftTime()
{
    QFETCH(QTime, now);
    QFETCH(QTime, target);
    QFETCH(QString, expected);
    // The state is left at its defaults: formatLeftTime reads only the clock and the target passed
    // in.
    ShutdownState state;
    DingShiGuanJiDialog dialog(nullptr, &state, fixedClock(now));
    QCOMPARE(dialog.formatLeftTime(target), expected);
}

// The label shows the time left to the lists' choice as soon as either changes.
void TestShutdownDialog::leftTimeFollowsTheLists()
{
    ShutdownState state;
    DingShiGuanJiDialog dialog(nullptr, &state, fixedClock(QTime(22, 50)));
    auto *hour = child<QComboBox>(dialog, "comboBox");
    auto *minute = child<QComboBox>(dialog, "comboBox_2");
    auto *left = child<QLabel>(dialog, "label_3");
    QCOMPARE(hour->count(), 24);
    QCOMPARE(minute->count(), 60);
    QCOMPARE(hour->itemText(0), QStringLiteral("0点"));
    QCOMPARE(hour->itemText(23), QStringLiteral("23点"));
    QCOMPARE(minute->itemText(59), QStringLiteral("59分"));
    // The lists carry no item data, so the test reads the choice by index.
    QVERIFY(!hour->itemData(5).isValid());

    // Traced at 22:50: 23:00 is 10 min away; 22:00 has passed, giving 23 h 10 min; 22:30 has
    // passed too, 23 h 40 min; 22:50 is the very minute, 0.
    hour->setCurrentIndex(23);
    minute->setCurrentIndex(0);
    QCOMPARE(left->text(), QStringLiteral("0小时10分0秒"));
    hour->setCurrentIndex(22);
    QCOMPARE(left->text(), QStringLiteral("23小时10分0秒"));
    minute->setCurrentIndex(30);
    QCOMPARE(left->text(), QStringLiteral("23小时40分0秒"));
    minute->setCurrentIndex(50);
    QCOMPARE(left->text(), QStringLiteral("0小时0分0秒"));
}

void TestShutdownDialog::opening_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("hourIndex");
    QTest::addColumn<int>("minuteIndex");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<bool>("ticking");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("left");

    // An unstored choice defaults to half an hour from now with the seconds dropped: 23:45:10 + 30
    // min is 00:15:10, shown as 0点 15分, which is 29 min 50 s away.
    QTest::newRow("first opening: half an hour from now")
        << QTime(22, 50) << 1 << 0 << 0 << QStringLiteral("radioButton") << false << 23 << 20
        << QStringLiteral("0小时30分0秒");
    QTest::newRow("default over midnight")
        << QTime(23, 45, 10) << 1 << 0 << 0 << QStringLiteral("radioButton") << false << 0 << 15
        << QStringLiteral("0小时29分50秒");
    QTest::newRow("countdown running: stored choice")
        << QTime(22, 50) << 2 << 23 << 5 << QStringLiteral("radioButton_2") << true << 23 << 5
        << QStringLiteral("0小时15分0秒");
    QTest::newRow("after downloads") << QTime(10, 0) << 3 << 12 << 30 << QStringLiteral("radioButton_3")
                                     << false << 12 << 30 << QStringLiteral("2小时30分0秒");
    // A mode other than 1, 2 and 3 checks the first radio, as mode 1 does.
    QTest::newRow("unknown mode: none") << QTime(10, 0) << 7 << 0 << 0 << QStringLiteral("radioButton")
                                        << false << 10 << 30 << QStringLiteral("0小时30分0秒");
    // Hour 0 and minute 0 are not told apart from "never chosen": the default shows instead.
    QTest::newRow("stored hour 0 not restored")
        << QTime(22, 50) << 2 << 0 << 45 << QStringLiteral("radioButton_2") << true << 23 << 45
        << QStringLiteral("0小时55分0秒");
    QTest::newRow("stored minute 0 not restored")
        << QTime(22, 50) << 2 << 5 << 0 << QStringLiteral("radioButton_2") << true << 5 << 20
        << QStringLiteral("6小时30分0秒");
}

void TestShutdownDialog::opening()
{
    QFETCH(QTime, now);
    QFETCH(int, mode);
    QFETCH(int, hourIndex);
    QFETCH(int, minuteIndex);
    QFETCH(QString, radio);
    QFETCH(bool, ticking);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QString, left);

    QTimer tick;
    // Fields in order: mode, hour index, minute index, seconds left, the main window's tick timer,
    // and the download counter, here left empty.
    ShutdownState state{mode, hourIndex, minuteIndex, 0, &tick, {}};
    DingShiGuanJiDialog dialog(nullptr, &state, fixedClock(now));
    QVERIFY(dialog.findChild<QRadioButton *>(radio)->isChecked());
    // In these rows the dialog's display timer runs exactly when mode 2 is stored, and it ticks
    // once a second.
    QCOMPARE(displayTimer(dialog)->isActive(), ticking);
    QCOMPARE(displayTimer(dialog)->interval(), 1000);
    QCOMPARE(child<QComboBox>(dialog, "comboBox")->currentIndex(), hour);
    QCOMPARE(child<QComboBox>(dialog, "comboBox_2")->currentIndex(), minute);
    QCOMPARE(child<QLabel>(dialog, "label_3")->text(), left);
    // Opening changes nothing of the state.
    QCOMPARE(state.mode, mode);
    // Opening never starts the main window's timer, even when the stored mode is a running
    // countdown.
    QVERIFY(!tick.isActive());
}

void TestShutdownDialog::radiosDriveTheDisplayTimer()
{
    QTime clock(22, 50);
    ShutdownState state;
    // The clock is captured by reference, so moving `clock` later changes what the dialog's next
    // tick sees.
    DingShiGuanJiDialog dialog(nullptr, &state, [&clock] { return clock; });
    QTimer *timer = displayTimer(dialog);
    auto *left = child<QLabel>(dialog, "label_3");
    QVERIFY(!timer->isActive());

    child<QRadioButton>(dialog, "radioButton_2")->click();
    QVERIFY(timer->isActive());
    QVERIFY(child<QRadioButton>(dialog, "radioButton_2")->isChecked());
    // Each tick counts from the clock again.
    clock = QTime(22, 55, 30);
    // Waits for the one-second display timer to fire: the default target is 23:20, which is 24 min
    // 30 s after 22:55:30.
    QTRY_COMPARE_WITH_TIMEOUT(left->text(), QStringLiteral("0小时24分30秒"), kHangMs);

    // Only radioButton_2 keeps the display timer running; switching to either of the others stops
    // it.
    child<QRadioButton>(dialog, "radioButton_3")->click();
    QVERIFY(!timer->isActive());
    child<QRadioButton>(dialog, "radioButton_2")->click();
    QVERIFY(timer->isActive());
    child<QRadioButton>(dialog, "radioButton")->click();
    QVERIFY(!timer->isActive());
    QVERIFY(child<QRadioButton>(dialog, "radioButton")->isChecked());
}

// Each row starts from hour index 7, minute index 8 and 99 seconds left, so a value that is not
// written shows up unchanged.
void TestShutdownDialog::confirm_data()
{
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<bool>("wasTicking");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("downloads"); // -1: the main window gives no count
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<bool>("ticking");
    QTest::addColumn<bool>("refused"); // the message box, the dialog stays open, nothing written

    // "None" sets mode 1 and stops the main window's tick, but leaves the seconds at 99.
    QTest::newRow("none stops the count")
        << 2 << true << QStringLiteral("radioButton") << 23 << 0 << 0 << 1 << qint64(99) << false << false;
    // 23:00 seen at 22:50 writes 600 s and starts the tick.
    QTest::newRow("at a time") << 1 << false << QStringLiteral("radioButton_2") << 23 << 0 << 0 << 2
                               << qint64(600) << true << false;
    // 22:30 has passed at 22:50, so the count runs to tomorrow: 23 h 40 min is 85200 s.
    QTest::newRow("at a time, tomorrow") << 1 << false << QStringLiteral("radioButton_2") << 22 << 30 << 0
                                         << 2 << qint64(85200) << true << false;
    // The next tick of the main window then shuts down.
    QTest::newRow("at this very minute")
        << 1 << false << QStringLiteral("radioButton_2") << 22 << 50 << 0 << 2 << qint64(0) << true << false;
    QTest::newRow("at a time, count already running")
        << 3 << true << QStringLiteral("radioButton_2") << 23 << 0 << 0 << 2 << qint64(600) << true << false;
    // Waiting for downloads sets mode 3 and starts the tick, leaving the seconds as they were.
    QTest::newRow("after downloads") << 1 << false << QStringLiteral("radioButton_3") << 23 << 0 << 2 << 3
                                     << qint64(99) << true << false;
    // A refusal writes nothing, so the old mode 2 stays and the tick that was already running
    // keeps running.
    QTest::newRow("after downloads, none listed")
        << 2 << true << QStringLiteral("radioButton_3") << 23 << 0 << 0 << 2 << qint64(99) << true << true;
    // With no download counter set, the choice is refused as well, and mode 1 stays.
    QTest::newRow("after downloads, no list")
        << 1 << false << QStringLiteral("radioButton_3") << 23 << 0 << -1 << 1 << qint64(99) << false << true;
}

void TestShutdownDialog::confirm()
{
    QFETCH(int, oldMode);
    QFETCH(bool, wasTicking);
    QFETCH(QString, radio);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, downloads);
    QFETCH(int, mode);
    QFETCH(qint64, secondsLeft);
    QFETCH(bool, ticking);
    QFETCH(bool, refused);

    QTimer tick;
    // Started beforehand, so the row shows whether confirming stops the tick or leaves it running.
    if (wasTicking)
        tick.start(1000);
    ShutdownState state{oldMode, 7, 8, 99, &tick, {}};
    // With -1 the counter is left empty, as when the main window gives no count.
    if (downloads >= 0)
        state.downloadRowCount = [downloads] { return downloads; };

    DingShiGuanJiDialog dialog(nullptr, &state, fixedClock(QTime(22, 50)));
    // Shown and exposed, because the refused rows then check that the dialog is still visible once
    // the box has closed.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kHangMs));
    dialog.findChild<QRadioButton *>(radio)->click();
    child<QComboBox>(dialog, "comboBox")->setCurrentIndex(hour);
    child<QComboBox>(dialog, "comboBox_2")->setCurrentIndex(minute);

    SeenBox seen;
    // Armed before the click, since the click does not return until the modal box has been closed.
    if (refused)
        answerNextBox(&seen);
    child<QPushButton>(dialog, "DingSHiGuanJi_OK")->click();

    QCOMPARE(state.mode, mode);
    QCOMPARE(state.secondsLeft, secondsLeft);
    QCOMPARE(tick.isActive(), ticking);
    if (ticking)
        QCOMPARE(tick.interval(), 1000);
    if (refused) {
        QCOMPARE(seen.count, 1);
        QCOMPARE(seen.type, 2);
        QCOMPARE(seen.title, QStringLiteral("提醒"));
        QCOMPARE(seen.text, QStringLiteral("当前下载列表里没有歌曲哦"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(state.hourIndex, 7);
        QCOMPARE(state.minuteIndex, 8);
        // A refused dialog is still open, so it is closed here.
        dialog.reject();
    } else {
        QCOMPARE(seen.count, 0);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(state.hourIndex, hour);
        QCOMPARE(state.minuteIndex, minute);
    }
}

void TestShutdownDialog::closingChangesNothing()
{
    // The title bar's close button and "取消" are each tried on fresh state: a download choice and
    // hour 9 are picked first, and the counter gives 5, so "确定" would have accepted them.
    for (const char *button : {"kvrTitleBar_btnclose", "DingSHiGuanJi_QUXIao"}) {
        QTimer tick;
        ShutdownState state{1, 3, 4, 0, &tick, [] { return 5; }};
        DingShiGuanJiDialog dialog(nullptr, &state, fixedClock(QTime(22, 50)));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, kHangMs));
        child<QRadioButton>(dialog, "radioButton_3")->click();
        child<QComboBox>(dialog, "comboBox")->setCurrentIndex(9);
        child<QAbstractButton>(dialog, button)->click();
        QVERIFY2(!dialog.isVisible(), button);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(state.mode, 1);
        QCOMPARE(state.hourIndex, 3);
        QCOMPARE(state.minuteIndex, 4);
        QVERIFY(!tick.isActive());
    }
}

void TestShutdownDialog::dragByTitleStrip()
{
    ShutdownState state;
    DingShiGuanJiDialog dialog(nullptr, &state, fixedClock(QTime(22, 50)));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kHangMs));
    // Moved once shown: showing centres the dialog on its parent or the screen.
    dialog.move(200, 150);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.pos(), QPoint(200, 150), kHangMs);
    auto *strip = child<QWidget>(dialog, "widget");
    // The title strip starts 16 pixels in and is 40 pixels tall, so the grip at (100, 20) lies
    // inside it.
    QCOMPARE(strip->geometry(), QRect(16, 0, 378, 40));

    const QPointF grip(100, 20);
    const QPointF globalGrip = strip->mapToGlobal(grip);
    QMouseEvent press(QEvent::MouseButtonPress, grip, globalGrip, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(strip, &press);
    // The press is accepted, so the strip itself takes the drag.
    QVERIFY(press.isAccepted());
    const QPointF to = globalGrip + QPointF(35, -20);
    // A drag move has no button of its own but reports the left button held; moving the cursor by
    // (35, −20) must move the dialog by the same amount, from (200, 150) to (235, 130).
    QMouseEvent move(QEvent::MouseMove, strip->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QCOMPARE(dialog.pos(), QPoint(235, 130));

    // Moving without the left button held leaves it where it is.
    QMouseEvent hover(QEvent::MouseMove, grip, globalGrip + QPointF(300, 300), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    // Sent with no button held, this 300-pixel move leaves the dialog where it is.
    QApplication::sendEvent(strip, &hover);
    QCOMPARE(dialog.pos(), QPoint(235, 130));
    dialog.reject();
}

void TestShutdownDialog::screenshot()
{
    QTimer tick;
    // A countdown stored for 23:30 against a clock fixed at 21:36:12 shows 1 h 53 min 48 s on
    // every run, since the display timer's ticks read the same fixed time.
    ShutdownState state{2, 23, 30, 0, &tick, {}};
    DingShiGuanJiDialog dialog(nullptr, &state, fixedClock(QTime(21, 36, 12)));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(child<QLabel>(dialog, "label_5")->text(), QStringLiteral("定时关机"));
    // The radio's text carries a trailing space and is compared as it stands.
    QCOMPARE(child<QRadioButton>(dialog, "radioButton_2")->text(), QStringLiteral("定时关机 "));
    auto *close = child<QToolButton>(dialog, "kvrTitleBar_btnclose");
    QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(close->property("css").toString(), QStringLiteral("YouShangJiaoGuanBiAnNiu"));

    QVERIFY(WindowScreenshots::settle(&dialog));
    // Without a compositor (KVR_COMPOSITOR=0) the window loses the shadow's margin but for the
    // card's one-pixel edge.
    const bool shadow = dialog.testAttribute(Qt::WA_TranslucentBackground);
    // With the shadow: the card's 378 width plus 16 pixels each side gives 410, and its 260 height
    // plus 16 below gives 276. Without it, one pixel each side gives 380 for the width.
    QCOMPARE(dialog.size(), shadow ? QSize(410, 276) : QSize(380, 246));
    const QString clipped = WindowScreenshots::clippedText(&dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
    // Everything sits on the card, inside the shadow's 16 pixels.
    const QRect card = shadow ? QRect(16, 0, 378, 260) : QRect(1, 0, 378, 245);
    // Only visible direct children are checked; nested widgets are placed within these.
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        if (w->isVisible() && w->parentWidget() == &dialog)
            QVERIFY2(card.contains(w->geometry()), qPrintable(w->objectName()));
    }
    QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(dialog.grab(), 24),
                                    QStringLiteral("timed-shutdown")));

    dialog.reject();
}

QTEST_MAIN(TestShutdownDialog)
#include "tst_shutdowndialog.moc"
