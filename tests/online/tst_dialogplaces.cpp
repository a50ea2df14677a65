// The player's dialogs under a window manager that frames them (openbox), on a screen the size of a
// small laptop's: each opens centred on its parent, the program's idea of its place is where the X
// server has it, and the update dialog stays where it stands when it changes to its download form.

#include "HangBound.h"
#include "KvrTry.h"
#include "WindowManager.h"
#include "library/kvrInputWidget.h"
#include "online/WgtAbout.h"
#include "online/WgtShare.h"
#include "online/WgtUpdate.h"
#include "online/autoLoginDlg.h"
#include "online/kvrUserInfoDlg.h"
#include "online/loginWgt1.h"
#include "services/core/Globals.h"
#include "settings/kvrEqWidget.h"
#include "shell/kvrDlgQuitHint.h"
#include "shell/kvrMessageBox.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using Factory = std::function<QWidget *(QWidget *parent)>;

// Where the X server has the window and how large: the size tells that a change the program asked
// for has been made by the window manager, the place is then the one it made it at.
QRect serverGeometry(const QWidget *window)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return QRect();
    QRect geometry;
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window->winId())), nullptr);
    if (reply)
        geometry = QRect(WindowManager::serverPosition(window), QSize(reply->width, reply->height));
    std::free(reply);
    return geometry;
}

// The same in the program's own pixels, which QT_SCALE_FACTOR makes larger than the server's.
QRect serverGeometryScaled(const QWidget *window)
{
    const QRect native = serverGeometry(window);
    const qreal ratio = window->devicePixelRatioF();
    return QRect(QPoint(qRound(native.x() / ratio), qRound(native.y() / ratio)),
                 QSize(qRound(native.width() / ratio), qRound(native.height() / ratio)));
}

} // namespace

Q_DECLARE_METATYPE(Factory)

class TestDialogPlaces : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_data;
    WindowManager m_manager;
    std::unique_ptr<QWidget> m_parent;

    // Shows the dialog and waits until the window manager has framed it.
    bool showManaged(QWidget *dialog)
    {
        dialog->show();
        return QTest::qWaitForWindowExposed(dialog, kHangMs) &&
               QTest::qWaitFor([&] { return m_manager.stackIndex(dialog->winId()) >= 0; }, kHangMs);
    }

    // Where the dialog stands is where the program thinks it stands, centred on the parent.
    static QString misplaced(const QWidget *dialog, const QWidget *parent)
    {
        const QRect server = serverGeometryScaled(dialog);
        const QPoint own = dialog->mapToGlobal(QPoint(0, 0));
        if ((server.topLeft() - own).manhattanLength() > 1)
            return QStringLiteral("on the server at %1,%2, to the program at %3,%4")
                .arg(server.x())
                .arg(server.y())
                .arg(own.x())
                .arg(own.y());
        if ((server.center() - parent->geometry().center()).manhattanLength() > 2)
            return QStringLiteral("at %1,%2, not centred on its parent").arg(server.x()).arg(server.y());
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        g_sDataDir = m_data.path();
        g_sUpdateIni = m_data.filePath(QStringLiteral("update.ini"));
        // The main window's size, in the middle of the screen; the window manager comes after it,
        // as it does for a player started with the desktop.
        m_parent = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        QRect place(QPoint(0, 0), QSize(980, 650));
        place.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        m_parent->setGeometry(place);
        m_parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_parent.get(), kHangMs));
        QVERIFY2(m_manager.start(), qPrintable(m_manager.error()));
        KVR_TRY_VERIFY(m_manager.stackIndex(m_parent->winId()) >= 0);
    }

    void cleanupTestCase() { m_parent.reset(); }

    void openCentredWhereTheyStand_data()
    {
        QTest::addColumn<Factory>("make");
        const auto add = [](const char *name, Factory make) { QTest::newRow(name) << make; };
        add("update offer", [](QWidget *p) {
            return new WgtUpdate(p, false, QStringLiteral("9.9.9"), {QStringLiteral("更快的搜索")});
        });
        add("update: the newest", [](QWidget *p) { return new WgtUpdate(p, true, QString(), {}); });
        add("about", [](QWidget *p) { return new WgtAbout(p); });
        add("share", [](QWidget *p) { return new WgtShare(p); });
        add("login", [](QWidget *p) { return new loginWgt1(p); });
        add("automatic login", [](QWidget *p) { return new autoLoginDlg(p); });
        add("user card",
            [](QWidget *p) { return new kvrUserInfoDlg(QStringLiteral("演示用户"), QString(), p); });
        add("equalizer", [](QWidget *p) { return new kvrEqWidget(p); });
        add("message box", [](QWidget *p) {
            return new kvrMessageBox(p, QString(), QStringLiteral("是否删除选中的歌曲?"), 1);
        });
        add("quit question", [](QWidget *p) { return new kvrDlgQuitHint(p); });
        add("list name", [](QWidget *p) { return new kvrInputWidget(p, QStringLiteral("新建列表")); });
    }

    // Opened, closed and opened again: a dialog kept by its owner shows more than once.
    void openCentredWhereTheyStand()
    {
        QFETCH(Factory, make);
        std::unique_ptr<QWidget> dialog(make(m_parent.get()));
        for (int round = 0; round < 3; ++round) {
            QVERIFY(showManaged(dialog.get()));
            KVR_TRY_VERIFY(serverGeometryScaled(dialog.get()).size() == dialog->size());
            // The manager frames a window in a frame made at the screen's corner and moves the
            // frame into place after, and the window may already count as shown and managed in
            // between: on a busy machine the place is read there. A window the manager put in the
            // wrong place stays there.
            QString wrong;
            const bool settled = QTest::qWaitFor(
                [&] {
                    wrong = misplaced(dialog.get(), m_parent.get());
                    return wrong.isEmpty();
                },
                kHangMs);
            QVERIFY2(settled, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(wrong)));
            dialog->hide();
            KVR_TRY_VERIFY(m_manager.stackIndex(dialog->winId()) < 0);
        }
    }

    // "开始升级" turns the offer into the download form, a lower window as wide as the offer: it
    // stays centred where the offer was.
    void updateDialogStaysCentredOnStarting()
    {
        WgtUpdate dialog(m_parent.get(), false, QStringLiteral("9.9.9"), {QStringLiteral("更快的搜索")});
        WgtUpdate::Hooks hooks;
        hooks.report = [](const QByteArray &) {};
        dialog.setHooks(hooks);
        // Nothing listens there: the download fails at once, and the form stays.
        dialog.setVersionInfo(QStringLiteral("http://127.0.0.1:9/setup.bin"), QStringLiteral("9.9.9"),
                              QStringLiteral("0"), 1000);
        QVERIFY(showManaged(&dialog));
        KVR_TRY_VERIFY(serverGeometryScaled(&dialog).size() == dialog.size());
        const QString wrong = misplaced(&dialog, m_parent.get());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QRect before = serverGeometryScaled(&dialog);

        auto *start = dialog.findChild<QToolButton *>(QStringLiteral("WgtUpdate_ptbUpdate"));
        QVERIFY(start && start->isEnabled());
        const QSize offer = dialog.size();
        start->click();
        QVERIFY(dialog.height() < offer.height());
        // The window manager may place the new size and the new place in two steps, and the
        // program hears of the last one after the server has it.
        const auto settled = [&] {
            const QRect server = serverGeometryScaled(&dialog);
            return server.size() == dialog.size() &&
                   (server.center() - before.center()).manhattanLength() <= 1 &&
                   (dialog.mapToGlobal(QPoint(0, 0)) - server.topLeft()).manhattanLength() <= 1;
        };
        KVR_TRY_VERIFY(settled());
        const QRect after = serverGeometryScaled(&dialog);
        QCOMPARE(after.width(), before.width());
        QVERIFY2((after.center() - before.center()).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("the centre from %1,%2 to %3,%4")
                                .arg(before.center().x())
                                .arg(before.center().y())
                                .arg(after.center().x())
                                .arg(after.center().y())));
        QVERIFY((dialog.mapToGlobal(QPoint(0, 0)) - after.topLeft()).manhattanLength() <= 1);
        dialog.hide();
        WgtUpdate::releaseUpdateLock();
    }
};

QTEST_MAIN(TestDialogPlaces)
#include "tst_dialogplaces.moc"
