// The instant search in the main window: typing in the search box shows the pop-up under it with
// the play list's hit and the service's, a click on the hit shows the play list with the song
// selected, an online song clicked is queued and played, and emptying the box hides the pop-up
// for good, whatever answers are still on their way; after a quick correction it shows the answers
// of the text in the box, at their size, in whatever order they came.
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
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTest>
#include <QUrlQuery>

#include <cstdlib>
#include <memory>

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

// An instant-search answer of `songs` songs by 林晓雨, without singers or albums.
QByteArray searchAnswer(int songs)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><kvr><songs>");
    for (int i = 0; i < songs; ++i)
        xml += QStringLiteral("<song><mid>%1</mid><mname><![CDATA[歌%1]]></mname><gsname><![CDATA[林晓雨]]>"
                              "</gsname></song>")
                   .arg(3000 + i);
    return (xml + QStringLiteral("</songs><singers></singers><albums></albums></kvr>")).toUtf8();
}

xcb_connection_t *xConnection()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The size the X server has for a widget's window.
QSize serverSize(const QWidget *window)
{
    xcb_connection_t *c = xConnection();
    if (!c)
        return QSize();
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window->winId())), nullptr);
    const QSize size = reply ? QSize(reply->width, reply->height) / window->devicePixelRatioF() : QSize();
    std::free(reply);
    return size;
}

// Resizes a widget's window behind the program's back, as a window manager does.
void resizeOnTheServer(const QWidget *window, const QSize &size)
{
    xcb_connection_t *c = xConnection();
    if (!c)
        return;
    const QSize pixels = size * window->devicePixelRatioF();
    const quint32 values[] = {quint32(pixels.width()), quint32(pixels.height())};
    xcb_configure_window(c, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

} // namespace

class TestInstantSearchApp : public QObject
{
    Q_OBJECT
    MainWindowHarness m_h;
    std::unique_ptr<WindowManager> m_manager;
    QString m_managerError;

    WgtPlaylistAll *queue() const { return m_h.child<WgtPlaylistAll>("maing_wPlayList"); }

    // The box emptied and focused, nothing of the tests before still on its way to be taken for
    // the next one's.
    static bool emptyBoxAtRest(QLineEdit *box)
    {
        box->clear();
        box->setFocus();
        return QTest::qWaitFor([] { return g_phttpHandler->requestsInFlight() == 0; }, kHangMs);
    }

    // The stacking manager of the suite's last functions, started once: a manager started on
    // windows that another has just let go of does not always take the main window in.
    WindowManager *manager()
    {
        if (!m_manager) {
            auto started = std::make_unique<WindowManager>();
            if (!started->start()) {
                m_managerError = started->error();
                return nullptr;
            }
            m_manager = std::move(started);
        }
        return m_manager.get();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        QVERIFY(m_h.makeWindow());
        queue()->addSongstoList({QStringLiteral("2001[]合唱团-春天[]四季"),
                                 QStringLiteral("2002[]周杰伦-晴天[]叶惠美"),
                                 QStringLiteral("2003[]林晓雨-小雨[]晨光")},
                                false, true, 0);
        QCOMPARE(queue()->model()->rowCount(), 3);
    }
    void cleanupTestCase()
    {
        m_h.window.reset();
        m_manager.reset();
    }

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
        QVERIFY(emptyBoxAtRest(box));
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

    // A quick correction, "林晓", "林晓x" and back, whose answers come in any order: the pop-up
    // shows the local and the online group of the text in the box, in the rows and the height
    // they take, and keeps that size when the window system reports the one it had before the
    // answer grew it (as a manager's new frame does, now and then).
    void aQuickCorrectionShowsTheAnswersOfTheText_data()
    {
        QTest::addColumn<QString>("held"); // the request whose answer comes last
        QTest::newRow("in order") << QString();
        QTest::newRow("the first 林晓 last") << QStringLiteral("林晓");
        QTest::newRow("the empty answer last") << QStringLiteral("林晓x");
    }
    void aQuickCorrectionShowsTheAnswersOfTheText()
    {
        QFETCH(QString, held);
        MainWindow &w = *m_h.window;
        QLineEdit *box = m_h.child<QLineEdit>("RightSearchEdt");
        WgtInstantSearch *popup = w.instantSearch();
        QVERIFY(emptyBoxAtRest(box));
        const auto restore = qScopeGuard([this] {
            m_h.fake.clearFaults();
            QVERIFY(m_h.fake.restoreDefaults());
        });
        m_h.fake.setHandler(
            FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diySearch"), [](const FakeRequest &r) {
                const bool found = r.query().queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded) ==
                                   QStringLiteral("林晓");
                return FakeAnswer::xml(found ? searchAnswer(3) : searchAnswer(0));
            });
        if (!held.isEmpty())
            m_h.fake.setFault(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=diySearch&k=") + held,
                              FakeFault::stall().only(1));
        m_h.fake.clearRequests();

        // The characters come from an input method, at once; the "x" and its correction by key.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("林晓"));
        QApplication::sendEvent(box, &commit);
        QTest::keyClick(box, Qt::Key_X);
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QStringLiteral("林晓"));
        QTRY_COMPARE_WITH_TIMEOUT(searchedKeywords(m_h.fake).size(), 3, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(g_phttpHandler->requestsInFlight(), held.isEmpty() ? 0 : 1, kHangMs);
        m_h.fake.releaseStalls();
        QTRY_COMPARE_WITH_TIMEOUT(g_phttpHandler->requestsInFlight(), 0, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(popup->ticketsInFlight(), 0, kHangMs);

        // The play list's 小雨, then three songs: headers 34 and 33, a separator, rows of 23.
        const QSize shown(WgtInstantSearch::kWidth, 34 + 23 + 33 + 1 + 3 * 23);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->displayTexts(), QStringList{QStringLiteral("小雨 - 林晓雨")});
        QCOMPARE(popup->songCount(), 3);
        QCOMPARE(popup->songSlot(0).gsname, QStringLiteral("林晓雨"));
        QCOMPARE(popup->size(), shown);
        QTRY_COMPARE_WITH_TIMEOUT(serverSize(popup), shown, kHangMs);

        // The window system tells of the local group's size: the pop-up takes its own back.
        QVERIFY(QTest::qWaitForWindowExposed(popup, kHangMs));
        resizeOnTheServer(popup, QSize(WgtInstantSearch::kWidth, 34 + 23));
        QTRY_COMPARE_WITH_TIMEOUT(serverSize(popup), shown, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(popup->size(), shown, kHangMs);
        QCOMPARE(popup->pos(), box->mapToGlobal(QPoint(0, box->height())));
        box->clear();
        popup->clearSearch();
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
        WindowManager *wm = manager();
        QVERIFY2(wm, qPrintable(m_managerError));
        WindowManager &manager = *wm;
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
        WindowManager *wm = manager();
        QVERIFY2(wm, qPrintable(m_managerError));
        WindowManager &manager = *wm;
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
