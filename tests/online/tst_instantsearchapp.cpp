// The instant search in the main window: typing in the search box shows the pop-up under it with
// the play list's hit and the service's, a click on the hit shows the play list with the song
// selected, an online song clicked is queued and played, and emptying the box hides the pop-up
// for good, whatever answers are still on their way.
#include "HangBound.h"
#include "MainWindowHarness.h"
#include "WindowManager.h"
#include "online/WgtInstantSearch.h"
#include "playlists/PlaylistSongInfo.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/kvrListView.h"
#include "services/net/httpRequestHandler.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCursor>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTest>
#include <QUrlQuery>

namespace {

int rowOf(const QStandardItemModel *model, const QString &title)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        const _tag_playlistsonginfo_ *song = g_songInfo(model->item(r));
        if (song && song->title == title)
            return r;
    }
    return -1;
}

// Presses the row at `at`; the kind of row the pop-up saw under the pointer.
int pressRow(WgtInstantSearch *popup, const QPoint &at)
{
    QCursor::setPos(popup->mapToGlobal(at));
    popup->repaint();
    const int kind = popup->clickedType();
    QTest::mouseClick(popup, Qt::LeftButton, {}, at);
    return kind;
}

// The keywords of the instant searches the service was asked for, sorted: the requests travel
// side by side and may arrive in any order.
QStringList searchedKeywords(const FakeWebService &fake)
{
    QStringList keywords;
    for (const FakeRequest &r : fake.requests(FakeHost::Service)) {
        if (r.target.contains("t=diySearch"))
            keywords << r.query().queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded);
    }
    keywords.sort();
    return keywords;
}

} // namespace

class TestInstantSearchApp : public QObject
{
    Q_OBJECT
    MainWindowHarness m_h;

    WgtPlaylistAll *queue() const { return m_h.child<WgtPlaylistAll>("maing_wPlayList"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        QVERIFY(m_h.makeWindow());
        queue()->addSongstoList(
            {QStringLiteral("2001[]合唱团-春天[]四季"), QStringLiteral("2002[]周杰伦-晴天[]叶惠美")}, false,
            true, 0);
        QCOMPARE(queue()->model()->rowCount(), 2);
    }
    void cleanupTestCase() { m_h.window.reset(); }

    void typeClickAndClear()
    {
        MainWindow &w = *m_h.window;
        QLineEdit *box = m_h.child<QLineEdit>("RightSearchEdt");
        box->clear();
        m_h.access().leftButtons()->button(1)->click();
        m_h.fake.clearRequests();
        QTest::keyClicks(box, QStringLiteral("qt"));
        WgtInstantSearch *popup = w.instantSearch();
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->displayTexts(), QStringList{QStringLiteral("晴天 - 周杰伦")});
        QCOMPARE(popup->pos(), box->mapToGlobal(QPoint(0, box->height())));
        // The fixture's answer: one song, one singer, one album.
        QTRY_COMPARE_WITH_TIMEOUT(popup->songCount(), 1, kHangMs);
        // Each keystroke asks the service.
        QTRY_COMPARE_WITH_TIMEOUT(searchedKeywords(m_h.fake),
                                  QStringList({QStringLiteral("q"), QStringLiteral("qt")}), kHangMs);
        QVERIFY(QTest::qWaitForWindowExposed(popup, kHangMs));

        QCOMPARE(pressRow(popup, QPoint(120, 45)), 0);
        QVERIFY(!popup->isVisible());
        QCOMPARE(m_h.access().leftButtons()->checkedId(), 0);
        const int row = rowOf(queue()->model(), QStringLiteral("晴天"));
        QCOMPARE(queue()->listView()->currentIndex().row(), row);

        QTest::keyClicks(box, QStringLiteral("x"));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(box->text().isEmpty());
        QVERIFY(!popup->isVisible());
        QVERIFY(popup->keyword().isEmpty());
    }

    // Answers still on their way when the box is emptied never show: neither those for what was
    // typed nor those for blanks, whose keyword is as empty as the box. The box itself, empty,
    // asks nothing.
    void emptiedBoxShowsNoLateAnswer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("letters") << "xy" << QStringList{QStringLiteral("x"), QStringLiteral("xy")};
        QTest::newRow("blanks") << "  " << QStringList{QString(), QString()};
    }
    void emptiedBoxShowsNoLateAnswer()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, asked);
        MainWindow &w = *m_h.window;
        QLineEdit *box = m_h.child<QLineEdit>("RightSearchEdt");
        WgtInstantSearch *popup = w.instantSearch();
        box->clear();
        box->setFocus();
        // Nothing of the tests before may come in late and be taken for this test's.
        QTRY_COMPARE_WITH_TIMEOUT(g_phttpHandler->requestsInFlight(), 0, kHangMs);
        m_h.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diySearch"),
                          FakeFault::stall());
        const auto noFaults = qScopeGuard([this] { m_h.fake.clearFaults(); });
        m_h.fake.clearRequests();

        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(box->text().isEmpty());
        QVERIFY(!popup->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(searchedKeywords(m_h.fake), asked, kHangMs);
        m_h.fake.releaseStalls();
        QTRY_COMPARE_WITH_TIMEOUT(g_phttpHandler->requestsInFlight(), 0, kHangMs);
        QCOMPARE(searchedKeywords(m_h.fake), asked);
        QCOMPARE(popup->songCount(), 0);
        QVERIFY(!popup->isVisible());
    }

    void onlineSongClickedIsQueued()
    {
        MainWindow &w = *m_h.window;
        QLineEdit *box = m_h.child<QLineEdit>("RightSearchEdt");
        box->clear();
        QTest::keyClicks(box, QStringLiteral("zzz"));
        WgtInstantSearch *popup = w.instantSearch();
        QTRY_COMPARE_WITH_TIMEOUT(popup->songCount(), 1, kHangMs);
        QVERIFY(popup->localHits().isEmpty());
        QVERIFY(QTest::qWaitForWindowExposed(popup, kHangMs));
        const int before = queue()->model()->rowCount();
        // No local group: the online header, then the song row at y 37.
        QCOMPARE(pressRow(popup, QPoint(120, 45)), 1);
        QVERIFY(!popup->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(queue()->model()->rowCount(), before + 1, kHangMs);
        const _tag_playlistsonginfo_ *added = g_songInfo(queue()->model()->item(0));
        QVERIFY(added);
        QCOMPARE(added->title, QStringLiteral("晴天"));
        QCOMPARE(added->artist, QStringLiteral("周杰伦"));
    }

    // Under a stacking window manager the pop-up, shown without the focus, still lies above the
    // main window, and the focus stays in the search box.
    void staysAboveTheWindowUnderAWindowManager()
    {
        MainWindow &w = *m_h.window;
        QLineEdit *box = m_h.child<QLineEdit>("RightSearchEdt");
        WgtInstantSearch *popup = w.instantSearch();
        box->clear();
        QVERIFY(!popup->isVisible());
        WindowManager manager;
        QVERIFY2(manager.start(), qPrintable(manager.error()));
        QTRY_VERIFY_WITH_TIMEOUT(manager.stackIndex(w.winId()) >= 0, kHangMs);
        QVERIFY(manager.activate(&w));
        box->setFocus();

        QTest::keyClicks(box, QStringLiteral("qt"));
        QVERIFY(popup->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(manager.stackIndex(popup->winId()) >= 0, kHangMs);
        QTRY_VERIFY2_WITH_TIMEOUT(manager.stackIndex(popup->winId()) > manager.stackIndex(w.winId()),
                                  qPrintable(QStringLiteral("the pop-up at %1 of the stack, the window at %2")
                                                 .arg(manager.stackIndex(popup->winId()))
                                                 .arg(manager.stackIndex(w.winId()))),
                                  kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), w.windowHandle(), kHangMs);
        QCOMPARE(QApplication::focusWidget(), box);
        // Still above once the window is raised again, as a click into it raises it.
        w.raise();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("t"));
        QVERIFY(popup->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(manager.stackIndex(popup->winId()) > manager.stackIndex(w.winId()), kHangMs);
        QCOMPARE(box->text(), QStringLiteral("qt"));

        // Emptied as a user does it, key by key, the box takes the pop-up away.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), kHangMs);
    }

    // The pop-up appears under its box on the X server every time, however the window system
    // reports it on the way: a stacking manager takes it in afresh at each showing, and a report
    // of the new frame's corner, taken as the truth, sent the next growth of the pop-up to the
    // screen's corner.
    void staysUnderItsBoxUnderAWindowManager()
    {
        MainWindow &w = *m_h.window;
        QLineEdit *box = m_h.child<QLineEdit>("RightSearchEdt");
        WgtInstantSearch *popup = w.instantSearch();
        box->clear();
        WindowManager manager;
        QVERIFY2(manager.start(), qPrintable(manager.error()));
        QTRY_VERIFY_WITH_TIMEOUT(manager.stackIndex(w.winId()) >= 0, kHangMs);
        QVERIFY(manager.activate(&w));
        box->setFocus();
        const QPoint under = box->mapToGlobal(QPoint(0, box->height()));
        // The server and the program agree that the pop-up lies under the box. Read once per
        // look: the manager acts on its own time.
        const auto underTheBox = [&] {
            const QPoint server = WindowManager::serverPosition(popup) / popup->devicePixelRatioF();
            return popup->isVisible() && server == under && popup->pos() == under;
        };
        const auto waitUnderTheBox = [&](const char *when) {
            if (!QTest::qWaitFor(underTheBox, kHangMs)) {
                qWarning("%s: the pop-up at %d,%d on the server, %d,%d in the program, not %d,%d", when,
                         WindowManager::serverPosition(popup).x(), WindowManager::serverPosition(popup).y(),
                         popup->x(), popup->y(), under.x(), under.y());
                return false;
            }
            return true;
        };

        // Shown, hidden by a keyword without hits and shown again, at the pace of a typist, while
        // the service's answers arrive and grow it.
        for (int round = 0; round < 10; ++round) {
            QTest::keyClicks(box, QStringLiteral("qt"));
            QVERIFY(waitUnderTheBox("shown"));
            QTest::keyClick(box, Qt::Key_Z);
            QVERIFY(!popup->isVisible());
            QTest::qWait(round * 5);
            QTest::keyClick(box, Qt::Key_Backspace);
            QVERIFY(waitUnderTheBox("shown again"));
            // Emptied key by key, as a user does it.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Backspace);
            QVERIFY(!popup->isVisible());
        }
    }
};

QTEST_MAIN(TestInstantSearchApp)
#include "tst_instantsearchapp.moc"
