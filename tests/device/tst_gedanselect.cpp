// The online song-list chooser against the fake web service: the request a click on each kind of
// row sends and the typed record its answer brings back, the new-list entry, the ways it closes
// without a request (Escape, losing the activation, a stale row, nobody logged in), and pictures
// of it at the player's look, hovered on the default list, on another list and on the new-list
// entry.

#include "FakeServiceHosts.h"
#include "HangBound.h"
#include "LibraryPages.h"
#include "WindowScreenshots.h"

#include "device/GeDanSelectForm.h"
#include "library/FavEdits.h"
#include "library/WgtGedanSelect.h"
#include "services/client/ServiceClient.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/httpRequestHandler.h"

#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kApi = QStringLiteral("/do/apiHandler.ashx?t=");
// md5("morva4220150301") starts with 81e1fb.
const QString kTail = QStringLiteral("&c=81e1fb&r=r7");
const QColor kHover(0x55, 0x91, 0x1b);

_tag_favsonginfo_ song(const QString &id, const QString &title, const QString &singer)
{
    _tag_favsonginfo_ s;
    s.mid = id;
    s.mname = title;
    s.gsname = singer;
    return s;
}

const QList<_tag_favsonginfo_> kSongs = {song("101", "晴天", "周小伦"), song("102", "七里香", "周小伦")};
// Row 0 is the member's default list (its id holds the member id); the third id needs escaping.
const QStringList kNames = {"我喜欢的歌曲", "旅途", "一个名字非常非常长的歌单"};
const QStringList kIds = {"u42", "3001", "7 #&x"};

class LoginCounter : public TestWindowActions
{
public:
    int logins = 0;
    void login() override { ++logins; }
};

struct Answer
{
    int operation = -1;
    std::shared_ptr<FavEdits::Pending> record;
};

QColor pixelAt(const QImage &image, QPoint logical)
{
    return QColor(image.pixel((QPointF(logical) * image.devicePixelRatio()).toPoint()));
}

} // namespace

class TestGeDanSelect : public QObject
{
    Q_OBJECT

    FakeWebService m_fake;
    std::unique_ptr<httpRequestHandler> m_client;
    std::unique_ptr<WgtGedanSelect> m_holder;
    GlobalMainWgtUIRelated m_relations;
    LoginCounter m_actions;
    QList<Answer> m_answers;

    void offer(const QList<_tag_favsonginfo_> &songs, const QStringList &names, const QStringList &ids)
    {
        m_holder->m_listSongs = songs;
        m_holder->m_slGedanNames = names;
        m_holder->m_slGedanIds = ids;
    }

    // Opens the chooser as the main window does and waits until it is on screen.
    QPointer<GeDanSelectForm> openChooser(const QString &ids, const QStringList &names = kNames)
    {
        QCursor::setPos(20, 20);
        GeDanSelectForm *form = GeDanSelectForm::open(ids, names, QPoint(200, 150));
        if (!form || !QTest::qWaitForWindowExposed(form, kHangMs))
            return nullptr;
        return form;
    }

    QPoint rowCentre(GeDanSelectForm *form, int row)
    {
        return form->listView()->visualRect(form->model()->index(row, 0)).center();
    }

    void clickRow(GeDanSelectForm *form, int row)
    {
        QTest::mouseClick(form->listView()->viewport(), Qt::LeftButton, {}, rowCentre(form, row));
    }

    // Nothing more went out: no request reached the service and no record waits. A request would
    // leave at once; this is a short look for a late one.
    void expectNoRequest(int inFlightBefore)
    {
        QTest::qWait(300);
        QCOMPARE(m_fake.requestCount(), 0);
        QCOMPARE(FavEdits::inFlight(), inFlightBefore);
    }

    // The pointer on a point of a widget, really there, so the views and rows see it.
    void hover(QWidget *widget, const QPoint &point)
    {
        QCursor::setPos(widget->mapToGlobal(point));
        QTRY_COMPARE_WITH_TIMEOUT(widget->mapFromGlobal(QCursor::pos()), point, kHangMs);
        QTest::mouseMove(widget, point);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(WindowScreenshots::dressApplication(), "ss.css is missing or does not decipher");
        QVERIFY(m_fake.start());
        useFakeService(m_fake);
        for (const char *kind : {"addsong", "addsongs", "diy-addsong", "diy-addsongs"})
            m_fake.setAnswer(FakeHost::Service, kApi + QLatin1String(kind), FakeAnswer::text("1;ok;0;r8"));
        m_client = std::make_unique<ServiceClient>();
        g_phttpHandler = m_client.get();
        connect(m_client.get(), &httpRequestHandler::favResponseSuccessed, this,
                [this](const QString &, int operation, quintptr value) {
                    m_answers << Answer{operation, std::shared_ptr<FavEdits::Pending>(FavEdits::take(value))};
                });
        m_holder = std::make_unique<WgtGedanSelect>();
        g_pGedanSelect = m_holder.get();
        m_relations.setMainWindowActions(&m_actions);
        g_pUIRelated = &m_relations;
        FavEdits::today() = [] { return QDate(2015, 3, 1); };
    }
    void cleanupTestCase()
    {
        g_pUIRelated = nullptr;
        g_pGedanSelect = nullptr;
        m_holder.reset();
        g_phttpHandler = nullptr;
        m_client.reset();
        FavEdits::today() = [] { return QDate::currentDate(); };
        WgtGedanSelect::newListOpener() = {};
        g_sMemberId.clear();
        g_sFavRevision.clear();
    }
    void init()
    {
        g_sMemberId = QStringLiteral("42");
        g_sFavRevision = QStringLiteral("r7");
        bChuangJianGeDan = false;
        SGeQuIdStr.clear();
        LoveStr.clear();
        m_actions.logins = 0;
        m_answers.clear();
        m_fake.clearRequests();
        offer(kSongs, kNames, kIds);
    }

    // One id sends the one-song add (type 11) with a one-song record, several ids one add of all
    // (type 29) with a record of every waiting song; the default list is named by the member
    // alone, another list by "&d=", its id encoded.
    void clickSendsTheAdd_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("operation");
        QTest::newRow("one id, default list") << "101" << 0 << kApi + "addsong&n=42&s=101" + kTail << 0;
        QTest::newRow("one id, own list")
            << "101" << 1 << kApi + "diy-addsong&n=42&d=3001&q=101" + kTail << 0;
        QTest::newRow("several, default list")
            << "101,102" << 0 << kApi + "addsongs&n=42&s=101,102" + kTail << 5;
        QTest::newRow("several, own list")
            << "101,102" << 2 << kApi + "diy-addsongs&n=42&d=7%20%23%26x&q=101,102" + kTail << 5;
    }
    void clickSendsTheAdd()
    {
        QFETCH(QString, ids);
        QFETCH(int, row);
        QFETCH(QString, target);
        QFETCH(int, operation);
        const bool several = ids.contains(QLatin1Char(','));
        offer(several ? kSongs : kSongs.mid(0, 1), kNames, kIds);

        const QPointer<GeDanSelectForm> form = openChooser(ids);
        QVERIFY(form);
        clickRow(form, row);
        // The click closes the chooser, which goes with its window.
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);
        QVERIFY(m_fake.waitForRequests(1));
        QCOMPARE(m_fake.requestCount(), 1);
        QCOMPARE(QString::fromLatin1(m_fake.requests().first().target), target);

        QTRY_COMPARE_WITH_TIMEOUT(m_answers.size(), 1, kHangMs);
        QCOMPARE(m_answers.first().operation, operation);
        const FavEdits::Pending *record = m_answers.first().record.get();
        QVERIFY(record);
        QCOMPARE(record->kind, operation);
        if (several) {
            const auto *edit = dynamic_cast<const FavEdits::SongsEdit *>(record);
            QVERIFY(edit);
            QCOMPARE(edit->targetId, kIds.at(row));
            QCOMPARE(edit->songs.size(), 2);
            QCOMPARE(edit->songs.at(0).mid, QStringLiteral("101"));
            QCOMPARE(edit->songs.at(1).mname, QStringLiteral("七里香"));
        } else {
            const auto *edit = dynamic_cast<const FavEdits::SongEdit *>(record);
            QVERIFY(edit);
            QCOMPARE(edit->listId, kIds.at(row));
            QCOMPARE(edit->song.mid, QStringLiteral("101"));
            QCOMPARE(edit->song.mname, QStringLiteral("晴天"));
            QCOMPARE(edit->song.gsname, QStringLiteral("周小伦"));
        }
        QCOMPARE(FavEdits::inFlight(), 0);
    }

    // A row the holder no longer offers (the lists changed since the chooser opened) adds nothing,
    // to no list.
    void staleRowAddsNothing()
    {
        const int before = FavEdits::inFlight();
        offer(kSongs, kNames.mid(0, 2), kIds.mid(0, 2));
        QPointer<GeDanSelectForm> form = openChooser(QStringLiteral("101,102"));
        QVERIFY(form);
        clickRow(form, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);
        expectNoRequest(before);

        // Another action emptied the holder while the chooser was open.
        offer(kSongs, kNames, kIds);
        form = openChooser(QStringLiteral("101,102"));
        QVERIFY(form);
        offer({}, {}, {});
        clickRow(form, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);
        expectNoRequest(before);
    }

    void escapeAndLosingActivationClose()
    {
        const int before = FavEdits::inFlight();
        QPointer<GeDanSelectForm> form = openChooser(QStringLiteral("101"));
        QVERIFY(form);
        form->listView()->setFocus();
        QTest::keyClick(form->listView(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);

        form = openChooser(QStringLiteral("101"));
        QVERIFY(form);
        QTest::keyClick(form.data(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);

        form = openChooser(QStringLiteral("101"));
        QVERIFY(form);
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(form, &deactivate);
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);

        // Another key on the list does not close it.
        form = openChooser(QStringLiteral("101"));
        QVERIFY(form);
        QTest::keyClick(form->listView(), Qt::Key_Down);
        // A close would follow the key at once; a short look for one.
        QTest::qWait(50);
        QVERIFY(form && form->isVisible());
        form->close();
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);
        expectNoRequest(before);
    }

    void loggedOutAsksForTheLogin()
    {
        const int before = FavEdits::inFlight();
        g_sMemberId.clear();
        const QPointer<GeDanSelectForm> form = openChooser(QStringLiteral("101"));
        QVERIFY(form);
        clickRow(form, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_actions.logins, 1, kHangMs);
        expectNoRequest(before);
    }

    // The new-list entry leaves the waiting songs for the list to be made and opens the favourite
    // lists page's name dialog; that dialog takes the activation, which closes the chooser.
    void newListEntryWaitsForTheNewList()
    {
        int opened = 0;
        bool flagWhenOpened = false;
        QPointer<GeDanSelectForm> form;
        // The name dialog stays up until the chooser has gone (or, should it never go, half a
        // minute), as the user would still be typing the name.
        WgtGedanSelect::newListOpener() = [&] {
            ++opened;
            flagWhenOpened = bChuangJianGeDan;
            QDialog nameDialog;
            QTimer chooserGone;
            connect(&chooserGone, &QTimer::timeout, &nameDialog, [&] {
                if (!form)
                    nameDialog.reject();
            });
            chooserGone.start(10);
            QTimer::singleShot(30000, &nameDialog, &QDialog::reject);
            nameDialog.exec();
        };
        const auto restore = qScopeGuard([] { WgtGedanSelect::newListOpener() = {}; });

        form = openChooser(QStringLiteral("101,102"));
        QVERIFY(form);
        form->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), kHangMs);
        QTest::mouseClick(form->newListButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, kHangMs);
        QVERIFY(flagWhenOpened);
        QCOMPARE(SGeQuIdStr, QStringLiteral("101,102"));
        const QList<_tag_favsonginfo_> waiting = FavEdits::waitingSongs(LoveStr);
        QCOMPARE(waiting.size(), 2);
        QCOMPARE(waiting.at(1).mid, QStringLiteral("102"));
        QCOMPARE(waiting.at(1).mname.trimmed(), QStringLiteral("七里香"));
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);
        QCOMPARE(m_fake.requestCount(), 0);
    }

    void screenshots()
    {
        const QStringList names = kNames + QStringList{QStringLiteral("安静的夜")};
        const QPointer<GeDanSelectForm> form = openChooser(QStringLiteral("101,102"), names);
        QVERIFY(form);
        QCOMPARE(form->size(), QSize(181, 228));
        QCOMPARE(form->windowTitle(), QStringLiteral("Form"));
        QCOMPARE(form->newListButton()->text(), QStringLiteral("添加到新建歌单"));
        QCOMPARE(WindowScreenshots::clippedText(form), QString());
        QVERIFY(WindowScreenshots::save(form->grab().toImage(), QStringLiteral("gedanselect")));
        QImage image = form->grab().toImage();
        // The grey outline inside the white box; no row is green.
        QCOMPARE(pixelAt(image, QPoint(0, 100)), QColor(172, 172, 172));
        QCOMPARE(pixelAt(image, QPoint(180, 227)), QColor(172, 172, 172));
        QCOMPARE(pixelAt(image, QPoint(90, 5)), QColor(Qt::white));
        QCOMPARE(pixelAt(image, QPoint(8, rowCentre(form, 0).y() + 10)), QColor(Qt::white));

        QWidget *viewport = form->listView()->viewport();
        for (const int row : {0, 2}) {
            hover(viewport, rowCentre(form, row));
            const QPoint inRow = viewport->mapTo(form, QPoint(6, rowCentre(form, row).y()));
            QTRY_COMPARE_WITH_TIMEOUT(pixelAt(form->grab().toImage(), inRow), kHover, kHangMs);
            image = form->grab().toImage();
            QVERIFY(WindowScreenshots::save(image, QStringLiteral("gedanselect-hover%1").arg(row)));
            // Only the row under the pointer.
            const QPoint otherRow = viewport->mapTo(form, QPoint(6, rowCentre(form, 1).y()));
            QCOMPARE(pixelAt(image, otherRow), QColor(Qt::white));
        }

        hover(form->newListRow(), QPoint(60, 16));
        QTRY_VERIFY_WITH_TIMEOUT(
            form->newListButton()->styleSheet().contains(QStringLiteral("255, 255, 255")), kHangMs);
        QVERIFY(WindowScreenshots::save(form->grab().toImage(), QStringLiteral("gedanselect-newlist-hover")));
        hover(viewport, rowCentre(form, 1));
        QTRY_VERIFY_WITH_TIMEOUT(form->newListButton()->styleSheet().contains(QStringLiteral("98, 98, 98")),
                                 kHangMs);
        form->close();
        QTRY_VERIFY_WITH_TIMEOUT(!form, kHangMs);
    }
};

QTEST_MAIN(TestGeDanSelect)
#include "tst_gedanselect.moc"
