// A widget's nested loops and its retirement: a widget retired while a loop of its own, or of a
// widget inside it, runs stays until the loop has returned into its handler, the loop is ended for
// it where it can be (a box rejected, a menu closed), and another loop started meanwhile under it is
// refused. The loops are real: a box's exec, a menu's exec and a plain event loop.

#include "HangBound.h"
#include "shell/kvrOwnLoop.h"

#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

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
    // menu unshown; the widget goes once the first loop returns. One that starts elsewhere runs.
    void loopsUnderARetiredWidgetAreRefused()
    {
        QPointer<QWidget> page = new QWidget;
        auto *row = new QWidget(page);
        QWidget elsewhere;
        auto *box = new QDialog(row);
        auto *menu = new QMenu(row);
        menu->addAction(QStringLiteral("条目"));
        QDialog other(&elsewhere);

        QEventLoop first;
        bool refusedBox = false;
        bool refusedMenu = false;
        bool refusedGuard = false;
        bool otherRan = false;
        QTimer::singleShot(0, page, [&] {
            kvrRetireWidget(page);
            // Refused ones return at once; a shown box or menu would wait for the bound.
            QTimer::singleShot(kHangMs, box, [box, menu] {
                box->reject();
                menu->close();
            });
            refusedBox = kvrRunOwnBox(row, box) == QDialog::Rejected && !box->isVisible();
            refusedMenu = kvrRunOwnMenu(row, menu, QPoint(20, 20)) == nullptr && !menu->isVisible();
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
        QVERIFY(refusedGuard);
        QVERIFY(otherRan);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page, kHangMs);
    }
};

QTEST_MAIN(TstOwnLoop)
#include "tst_ownloop.moc"
