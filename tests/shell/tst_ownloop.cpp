// A widget's nested loops and its retirement: a widget retired while a loop of its own, or of a
// widget inside it, runs stays until the loop has returned into its handler, the loop is ended for
// it where it can be (a box rejected, a menu closed), and another loop started meanwhile under it is
// refused unshown. A widget retired while a loop of another widget, of none, or of nobody's count
// runs waits for it too and leaves it running. The loops are real: a box's exec, a menu's exec and
// a plain event loop.

#include "HangBound.h"
#include "shell/kvrOwnLoop.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// Counts how often the widgets it watches show, and closes each at once, so that a box or menu
// shown by mistake neither hides among refused ones nor waits for the hang bound.
class ShowCounter : public QObject
{
public:
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            ++shown;
            QTimer::singleShot(0, watched, [watched] {
                if (auto *box = qobject_cast<QDialog *>(watched))
                    box->reject();
                else
                    static_cast<QWidget *>(watched)->close();
            });
        }
        return false;
    }
};

// Runs the program's main loop until page is gone, noted in order, or the hang bound ends it.
void runMainLoopUntilGone(QWidget *page, QStringList &order)
{
    QObject watch;
    QObject::connect(page, &QObject::destroyed, &watch, [&order] {
        order << QStringLiteral("page gone");
        QCoreApplication::exit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &watch, [] { QCoreApplication::exit(); });
    bound.start(kHangMs);
    kvrExecMainLoop();
}

} // namespace

class TstOwnLoop : public QObject
{
    Q_OBJECT

private slots:
    // Which widget runs the loop: the retired page itself or a widget inside it. The loop is a
    // box, a menu, or a plain loop that nothing outside can end (as a file picker's).
    void retiredUnderItsLoop_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inside");
        for (const char *kind : {"box", "menu", "plain"}) {
            QTest::addRow("%s of the page", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s of a widget inside it", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void retiredUnderItsLoop()
    {
        QFETCH(QString, kind);
        QFETCH(bool, inside);
        QPointer<QWidget> page = new QWidget;
        auto *row = new QWidget(new QWidget(page));
        QWidget *owner = inside ? row : page.data();

        bool bounded = false;
        bool aliveAfterLoop = false;
        QEventLoop plain;
        // Both go with the page.
        const QPointer<QDialog> box = new QDialog(owner);
        const QPointer<QMenu> menu = new QMenu(owner);
        menu->addAction(QStringLiteral("条目"));
        // Inside the loop: the page is retired; a plain loop then ends as its handler ends it.
        QTimer::singleShot(0, owner, [&] {
            kvrRetireWidget(page);
            QVERIFY(page);
            // Later, as a user's answer comes: the loop runs on meanwhile.
            if (kind == QLatin1String("plain"))
                QTimer::singleShot(0, &plain, &QEventLoop::quit);
        });
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, this, [&] {
            bounded = true;
            if (box)
                box->reject();
            if (menu)
                menu->close();
            plain.quit();
        });
        bound.start(kHangMs);

        if (kind == QLatin1String("box")) {
            QCOMPARE(kvrRunOwnBox(owner, box), int(QDialog::Rejected));
        } else if (kind == QLatin1String("menu")) {
            QCOMPARE(kvrRunOwnMenu(owner, menu, QPoint(20, 20)), nullptr);
        } else {
            const kvrOwnLoop loop(owner);
            QVERIFY(!loop.refused());
            plain.exec();
        }
        aliveAfterLoop = !page.isNull();
        bound.stop();
        QVERIFY(!bounded);
        QVERIFY(aliveAfterLoop);
        QTRY_VERIFY_WITH_TIMEOUT(!page, kHangMs);
    }

    // A loop that starts under a retired widget whose first loop still runs is refused, box and
    // menu never shown; the widget goes once the first loop returns. One that starts elsewhere runs.
    void loopsUnderARetiredWidgetAreRefused()
    {
        QPointer<QWidget> page = new QWidget;
        auto *row = new QWidget(page);
        QWidget elsewhere;
        auto *box = new QDialog(row);
        auto *menu = new QMenu(row);
        menu->addAction(QStringLiteral("条目"));
        ShowCounter refusedShown;
        box->installEventFilter(&refusedShown);
        menu->installEventFilter(&refusedShown);
        QDialog other(&elsewhere);

        QEventLoop first;
        bool refusedBox = false;
        bool refusedMenu = false;
        bool refusedGuard = false;
        bool otherRan = false;
        QTimer::singleShot(0, page, [&] {
            kvrRetireWidget(page);
            refusedBox = kvrRunOwnBox(row, box) == QDialog::Rejected;
            refusedMenu = kvrRunOwnMenu(row, menu, QPoint(20, 20)) == nullptr;
            refusedGuard = kvrOwnLoop(page).refused();
            QTimer::singleShot(0, &other, [&] {
                otherRan = other.isVisible();
                other.accept();
            });
            kvrRunOwnBox(&elsewhere, &other);
            QVERIFY(page);
            first.quit();
        });
        {
            const kvrOwnLoop loop(page);
            first.exec();
        }
        QVERIFY(refusedBox);
        QVERIFY(refusedMenu);
        QCOMPARE(refusedShown.shown, 0);
        QVERIFY(refusedGuard);
        QVERIFY(otherRan);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page, kHangMs);
    }

    // A page's handler waits in a loop that is not the page's: a box another window runs for it
    // (as the main window runs the engine's boxes), a box of no widget, or a loop nobody counted
    // (a view's own drag, a wait of the engine). The page retired inside it waits: the loop runs
    // on to its own answer, returns into the page's handler, and only then the page goes. All of
    // it under the program's main loop, which is never waited for.
    void retiredUnderAnotherLoop_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("box of another window") << QStringLiteral("other");
        QTest::newRow("box of no widget") << QStringLiteral("none");
        QTest::newRow("uncounted loop") << QStringLiteral("uncounted");
    }
    void retiredUnderAnotherLoop()
    {
        QFETCH(QString, kind);
        QPointer<QWidget> page = new QWidget;
        QWidget elsewhere;
        QStringList order;
        int result = -1;

        QTimer::singleShot(0, page, [&] {
            QDialog box(kind == QLatin1String("none") ? nullptr : &elsewhere);
            QEventLoop inner;
            // Inside the loop a drive scan retires the page; the loop's own answer comes later.
            QTimer::singleShot(0, &elsewhere, [&] {
                kvrRetireWidget(page);
                order << QStringLiteral("retired");
                QTimer::singleShot(0, &elsewhere, [&] {
                    order << QStringLiteral("answered");
                    box.accept();
                    inner.quit();
                });
            });
            if (kind == QLatin1String("uncounted"))
                result = inner.exec();
            else
                result = kvrRunOwnBox(kind == QLatin1String("none") ? nullptr : &elsewhere, &box);
            // The handler goes on with its page.
            order << (page ? QStringLiteral("returned to the page") : QStringLiteral("returned without it"));
        });
        runMainLoopUntilGone(page, order);

        QCOMPARE(order, (QStringList{QStringLiteral("retired"), QStringLiteral("answered"),
                                     QStringLiteral("returned to the page"), QStringLiteral("page gone")}));
        if (kind != QLatin1String("uncounted"))
            QCOMPARE(result, int(QDialog::Accepted));
    }

    // Where no main loop runs (here, in a test's function) every loop is a nested one, the first
    // too: a page retired in a loop run straight from here waits for it.
    void retiredUnderALoopWithNoMainLoop()
    {
        QPointer<QWidget> page = new QWidget;
        QStringList order;
        connect(page, &QObject::destroyed, this, [&] { order << QStringLiteral("page gone"); });
        QEventLoop loop;
        QTimer::singleShot(0, page, [&] {
            kvrRetireWidget(page);
            order << QStringLiteral("retired");
            QTimer::singleShot(0, &loop, [&] {
                order << QStringLiteral("answered");
                loop.quit();
            });
        });
        QTimer::singleShot(kHangMs, &loop, &QEventLoop::quit);
        loop.exec();
        order << QStringLiteral("returned");
        QTRY_VERIFY_WITH_TIMEOUT(!page, kHangMs);
        QCOMPARE(order, (QStringList{QStringLiteral("retired"), QStringLiteral("answered"),
                                     QStringLiteral("returned"), QStringLiteral("page gone")}));
    }

    // A page's call does long work that lets events run between its steps (kvrRunOwnEvents), its
    // own or another page's (as a drawer page's album command runs the queue's add), and an event
    // delivered there retires the page: directly, or inside a wait the work ran before (a tag read)
    // and that returned before the events run. The page stays until its call has returned into the
    // main loop; its own work stops at the next step, another page's runs to its end.
    void retiredWhileItsCallLetsEventsRun_data()
    {
        QTest::addColumn<bool>("ownWork");
        QTest::addColumn<bool>("inAWait");
        QTest::addColumn<int>("steps");
        QTest::newRow("its own work") << true << false << 0;
        QTest::newRow("its own work, retired in a wait") << true << true << 0;
        QTest::newRow("another page's work") << false << false << 5;
        QTest::newRow("another page's work, retired in a wait") << false << true << 5;
    }
    void retiredWhileItsCallLetsEventsRun()
    {
        QFETCH(bool, ownWork);
        QFETCH(bool, inAWait);
        QFETCH(int, steps);
        QPointer<QWidget> page = new QWidget;
        QWidget queue;
        QStringList order;

        QTimer::singleShot(0, page, [&] {
            const auto retire = [&] {
                kvrRetireWidget(page);
                order << QStringLiteral("retired");
            };
            if (inAWait) {
                QEventLoop wait;
                QTimer::singleShot(0, &queue, [&] {
                    retire();
                    wait.quit();
                });
                wait.exec();
            } else {
                QTimer::singleShot(0, &queue, retire);
            }
            int done = 0;
            for (int i = 0; i < 5 && kvrRunOwnEvents(ownWork ? page.data() : &queue); ++i) {
                // What the page's call touches next: its own object.
                if (!page)
                    break;
                ++done;
            }
            order << (page ? QStringLiteral("returned to the page") : QStringLiteral("returned without it"))
                  << QString::number(done);
        });
        runMainLoopUntilGone(page, order);

        QCOMPARE(order, (QStringList{QStringLiteral("retired"), QStringLiteral("returned to the page"),
                                     QString::number(steps), QStringLiteral("page gone")}));
    }
};

QTEST_MAIN(TstOwnLoop)
#include "tst_ownloop.moc"
