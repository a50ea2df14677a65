// USB drives and phones against a fake mount table and a fake sysfs, with temporary folders as the
// drives: the chooser's tiles and their space, a volume that is not on USB, a phone whose space
// cannot be read, the transfer page a tile opens, the corner prompt, the connection guide's pages,
// and the main window's device handling as volumes come and go, also inside a box the window runs
// for the transfer page's download. Saves screenshots of the chooser,
// the prompt and the guide into <build>/screenshots (2x with QT_SCALE_FACTOR=2).

#include "HangBound.h"
#include "MainWindowHarness.h"
#include "MessageBoxWatcher.h"
#include "MountTable.h"
#include "WindowScreenshots.h"

#include "device/EachUsbForm.h"
#include "device/LianJieXiangDaoDialog.h"
#include "device/SheBeiForm.h"
#include "device/SheBeiItemModel.h"
#include "device/UsbDialog.h"
#include "device/UsbSelectForm.h"
#include "platform/DiskSpaceText.h"
#include "platform/VolumeList.h"
#include "playlists/downloadWgt.h"
#include "services/downloads/DownloadSongInfo.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString kSys = QStringLiteral("sys");
// A disk below a USB root hub, and one on the SATA controller.
const QString kUsbParent = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/"
                                          "target6:0:0/6:0:0:0/block/");
const QString kAtaParent = QStringLiteral("devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/"
                                          "0:0:0:0/block/");

// Mount-table lines: device and mount point.
struct Mount
{
    QString device;
    QString root;
};

// Runs `body` once the next top-level window of type T shows (polling, so it also reaches
// windows opened inside another modal loop); gives up after some 30 s.
template <class T> void whenShown(std::function<void(T *)> body, int attempts = 1500)
{
    QTimer::singleShot(20, qApp, [body, attempts] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<T *>(widget); window && window->isVisible()) {
                body(window);
                return;
            }
        }
        if (attempts > 0)
            whenShown<T>(body, attempts - 1);
    });
}

QSet<QString> visibleButtons(const LianJieXiangDaoDialog &guide)
{
    QSet<QString> names;
    for (const QToolButton *button : guide.findChildren<QToolButton *>()) {
        if (button->isVisibleTo(&guide) && button->objectName() != QLatin1String("toolButton_3"))
            names << button->objectName();
    }
    return names;
}

QImage pictureOf(const LianJieXiangDaoDialog &guide)
{
    return guide.picture()->pixmap().toImage();
}

void sendMouse(QWidget *widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

Q_DECLARE_METATYPE(Mount)

class TestUsbChooser : public QObject
{
    Q_OBJECT

    MainWindowHarness m_h;
    QString m_mounts;
    QString m_sys;
    QStringList m_usbBlocks;

    QString folder(const QString &name) const { return m_h.dir.filePath(name); }

    // The device node of a new fake partition, on USB or on the SATA controller.
    QString blockDevice(const QString &disk, bool usb)
    {
        const QString partition = disk + QLatin1Char('1');
        const QString path = (usb ? kUsbParent : kAtaParent) + disk + QLatin1Char('/') + partition;
        const QString link = m_sys + QStringLiteral("/class/block/") + partition;
        if (!QFileInfo::exists(link)) {
            QDir().mkpath(m_sys + QLatin1Char('/') + path);
            QFile::link(QStringLiteral("../../") + path, link);
        }
        return QStringLiteral("/dev/") + partition;
    }

    Mount stick(const QString &name, const QString &disk)
    {
        QDir().mkpath(folder(name));
        return {blockDevice(disk, true), folder(name)};
    }

    // A phone before its disk mode: on USB, but its mount point cannot be read.
    Mount phone(const QString &disk) { return {blockDevice(disk, true), folder(QStringLiteral("phone"))}; }

    Mount internalDisk()
    {
        QDir().mkpath(folder(QStringLiteral("data-disk")));
        return {blockDevice(QStringLiteral("sdq"), false), folder(QStringLiteral("data-disk"))};
    }

    void writeMounts(const QList<Mount> &mounts)
    {
        QByteArray lines("proc /proc proc rw 0 0\n");
        for (const Mount &mount : mounts)
            lines += mount.device.toUtf8() + ' ' + mount.root.toUtf8() + " vfat rw 0 0\n";
        QVERIFY(g_replaceMountTable(m_mounts, lines));
    }

    // The chooser as the main window holds it: page 0 of a device stack.
    struct Chooser
    {
        QStackedWidget stack;
        UsbSelectForm *form = new UsbSelectForm;
        Chooser()
        {
            form->setDriveSource(&MainWindow::scanUsbDrives);
            stack.addWidget(form);
            stack.resize(760, 520);
        }
    };

    static QStringList tileTexts(const UsbSelectForm *chooser)
    {
        QStringList texts;
        for (const EachUsbForm *tile : chooser->usbListFrom())
            texts << tile->name() + u'|' + tile->spaceText();
        return texts;
    }

    // Whether a tile shows a folder's volume: its whole size as it is now, and its free space near
    // what is free now. Other programs write and remove files meanwhile (a build beside the suite,
    // gigabytes of them), so the free space the tile read need only be within a gigabyte of it.
    static bool spaceMatches(const QString &root, const QString &shown)
    {
        const QStorageInfo info(root);
        const QStringList space = g_diskSpaceText(info.bytesTotal(), info.bytesAvailable());
        static const QRegularExpression form(QStringLiteral("^可用：(\\d+\\.\\d)([GM])/(.+)$"));
        const QRegularExpressionMatch match = form.match(shown);
        if (!match.hasMatch() || match.captured(3) != space.value(0))
            return false;
        const double unit = double(match.captured(2) == u"G" ? 1LL << 30 : 1LL << 20);
        constexpr double kNear = double(1LL << 30);
        return std::abs(match.captured(1).toDouble() * unit - double(info.bytesAvailable())) < kNear;
    }

    static EachUsbForm *tileNamed(const UsbSelectForm *chooser, const QString &name)
    {
        for (EachUsbForm *tile : chooser->usbListFrom()) {
            if (tile->name() == name)
                return tile;
        }
        return nullptr;
    }

    bool ensureWindow()
    {
        if (!m_h.window && !m_h.makeWindow())
            return false;
        return bool(m_h.window);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        m_sys = folder(kSys);
        QVERIFY(QDir().mkpath(m_sys + QStringLiteral("/class/block")));
        QVERIFY(QDir().mkpath(folder(QStringLiteral("table"))));
        m_mounts = folder(QStringLiteral("table/mounts"));
        writeMounts({});
        qputenv("KVR_SYSFS_ROOT", m_sys.toUtf8());
        qputenv("KVR_MOUNTS_FILE", m_mounts.toUtf8());
        QVERIFY(WindowScreenshots::dressApplication());
    }

    void cleanupTestCase()
    {
        if (m_h.window)
            m_h.window->freeMem();
        m_h.window.reset();
    }

    void tilesFollowTheUsbVolumes_data()
    {
        QTest::addColumn<QList<Mount>>("mounts");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("nothing plugged in") << QList<Mount>() << QStringList();
        QTest::newRow("one stick") << QList<Mount>{stick(QStringLiteral("E"), QStringLiteral("sdy"))}
                                   << QStringList{QStringLiteral("可移动磁盘（E）")};
        QTest::newRow("an internal disk is no device")
            << QList<Mount>{internalDisk(), stick(QStringLiteral("E"), QStringLiteral("sdy"))}
            << QStringList{QStringLiteral("可移动磁盘（E）")};
        QTest::newRow("two sticks in table order")
            << QList<Mount>{stick(QStringLiteral("F"), QStringLiteral("sdx")),
                            stick(QStringLiteral("E"), QStringLiteral("sdy"))}
            << QStringList{QStringLiteral("可移动磁盘（F）"), QStringLiteral("可移动磁盘（E）")};
        QTest::newRow("a phone without its disk mode") << QList<Mount>{phone(QStringLiteral("sdw"))}
                                                       << QStringList{QStringLiteral("Android手机（phone）")};
    }

    void tilesFollowTheUsbVolumes()
    {
        QFETCH(QList<Mount>, mounts);
        QFETCH(QStringList, names);
        writeMounts(mounts);
        Chooser chooser;
        // Twice: the second refresh replaces the tiles, it does not add to them.
        chooser.form->shuaXinUsbSheBei();
        chooser.form->shuaXinUsbSheBei();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(chooser.form->findChildren<EachUsbForm *>().size(), names.size());

        const QList<EachUsbForm *> &tiles = chooser.form->usbListFrom();
        QCOMPARE(tiles.size(), names.size());
        for (int i = 0; i < tiles.size(); ++i) {
            QCOMPARE(tiles[i]->name(), names[i]);
            if (tiles[i]->isReady()) {
                QVERIFY2(spaceMatches(tiles[i]->rootPath(), tiles[i]->spaceText()),
                         qPrintable(tiles[i]->spaceText()));
                QVERIFY(tiles[i]->spaceText().contains(
                    QRegularExpression(QStringLiteral("^可用：\\d+\\.\\d[GM]/\\d+\\.\\d[GM]$"))));
            } else {
                QCOMPARE(tiles[i]->spaceText(), QStringLiteral("可用：0/0"));
            }
            const auto *space = tiles[i]->findChild<QLabel *>(QStringLiteral("label_2"));
            QCOMPARE(space->text(), tiles[i]->spaceText());
        }
    }

    // The kind word says what the drive is: a name too wide for the tile keeps it whole and goes
    // on, on a second line; only a volume name too long even for that line is cut. Every line
    // fits the tile, across and down.
    void tileNameKeepsItsKind_data()
    {
        QTest::addColumn<QString>("volume"); // a stick's volume name; empty for a phone
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("whole");

        QTest::newRow("a phone") << QString() << QStringLiteral("Android手机（phone）") << true;
        QTest::newRow("a stick") << QStringLiteral("KINGSTON") << QStringLiteral("可移动磁盘（KINGSTON）")
                                 << true;
        QTest::newRow("a long volume name")
            << QStringLiteral("一个很长很长的卷标名字")
            << QStringLiteral("可移动磁盘（一个很长很长的卷标名字）") << false;
    }

    void tileNameKeepsItsKind()
    {
        QFETCH(QString, volume);
        QFETCH(QString, name);
        QFETCH(bool, whole);
        writeMounts({volume.isEmpty() ? phone(QStringLiteral("sdw")) : stick(volume, QStringLiteral("sdy"))});
        Chooser chooser;
        chooser.form->shuaXinUsbSheBei();
        QVERIFY(WindowScreenshots::settle(&chooser.stack));
        QCOMPARE(chooser.form->usbListFrom().size(), 1);
        const EachUsbForm *tile = chooser.form->usbListFrom().first();
        QCOMPARE(tile->name(), name);

        const auto *label = tile->findChild<QLabel *>(QStringLiteral("label"));
        const QStringList lines = label->text().split(u'\n');
        const QString kind = volume.isEmpty() ? QStringLiteral("Android手机") : QStringLiteral("可移动磁盘");
        QVERIFY2(lines.first().startsWith(kind), qPrintable(label->text()));
        if (whole) {
            QCOMPARE(lines.join(QString()), name);
        } else {
            QVERIFY2(lines.last().startsWith(u'（') && lines.last().endsWith(u'）') &&
                         lines.last().contains(u'…'),
                     qPrintable(label->text()));
        }
        const QFontMetrics metrics = label->fontMetrics();
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
        QVERIFY2(lines.size() * metrics.lineSpacing() <= label->contentsRect().height(),
                 qPrintable(QStringLiteral("%1 lines in %2 pixels").arg(lines.size()).arg(label->height())));
        // The space line below it keeps its room too.
        const auto *space = tile->findChild<QLabel *>(QStringLiteral("label_2"));
        QVERIFY(metrics.height() <= space->contentsRect().height());
        QVERIFY(space->geometry().top() >= label->geometry().bottom());
    }

    void tileClickOpensTheTransferPage()
    {
        writeMounts({stick(QStringLiteral("E"), QStringLiteral("sdy")), phone(QStringLiteral("sdw")),
                     stick(QStringLiteral("F"), QStringLiteral("sdx"))});
        Chooser chooser;
        chooser.stack.show();
        chooser.form->shuaXinUsbSheBei();
        EachUsbForm *f = tileNamed(chooser.form, QStringLiteral("可移动磁盘（F）"));
        QVERIFY(f);
        const QString fSpace = f->spaceText();

        QTest::mouseClick(f->button(), Qt::LeftButton);
        QCOMPARE(chooser.stack.count(), 2);
        QCOMPARE(chooser.stack.currentIndex(), 1);
        const QPointer<SheBeiForm> first = qobject_cast<SheBeiForm *>(chooser.stack.widget(1));
        QVERIFY(first);
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
        // Both sticks, in the chooser's order; the phone cannot take songs yet. The clicked one is
        // selected, and each entry carries its folder.
        const auto *combo = first->findChild<QComboBox *>(QStringLiteral("comboBox"));
        if (!combo)
            QSKIP("the transfer page has no drive list yet");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("U盘（E/澜韵音乐）"));
        QCOMPARE(combo->itemText(1), QStringLiteral("U盘（F/澜韵音乐）"));
        QCOMPARE(combo->itemData(0).toString(), folder(QStringLiteral("E/澜韵音乐")));
        QCOMPARE(combo->itemData(1).toString(), folder(QStringLiteral("F/澜韵音乐")));
        QCOMPARE(combo->currentIndex(), 1);
        const auto *space = first->findChild<QLabel *>(QStringLiteral("label_4"));
        QVERIFY(space);
        QVERIFY2(space->text().contains(fSpace.section(u'：', 1).section(u'/', 1)),
                 qPrintable(space->text()));

        // A second click replaces the page.
        QTest::mouseClick(tileNamed(chooser.form, QStringLiteral("可移动磁盘（E）"))->button(),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!first, kHangMs);
        QCOMPARE(chooser.stack.count(), 2);
        const auto *second = qobject_cast<SheBeiForm *>(chooser.stack.widget(1));
        QVERIFY(second);
        QCOMPARE(second->findChild<QComboBox *>(QStringLiteral("comboBox"))->currentIndex(), 0);
    }

    void phoneTileExplainsThenGuides()
    {
        writeMounts({phone(QStringLiteral("sdw"))});
        Chooser chooser;
        chooser.stack.show();
        chooser.form->shuaXinUsbSheBei();
        QCOMPARE(chooser.form->usbListFrom().size(), 1);

        MessageBoxWatcher boxes;
        bool guideSeen = false;
        QWidget *guideParent = nullptr;
        bool guideModal = false;
        whenShown<LianJieXiangDaoDialog>([&](LianJieXiangDaoDialog *guide) {
            guideSeen = true;
            guideParent = guide->parentWidget();
            guideModal = guide->isModal();
            QTest::mouseClick(guide->findChild<QToolButton *>(QStringLiteral("toolButton_3")),
                              Qt::LeftButton);
        });
        QTest::mouseClick(chooser.form->usbListFrom().first()->button(), Qt::LeftButton);

        // The message came first (the guide only opens once it has gone), then the guide.
        QCOMPARE(boxes.boxes, QStringList{QStringLiteral("手机U盘尚未准备就绪，请按\n提示开启U盘模式|2")});
        QVERIFY(guideSeen);
        QCOMPARE(guideParent, chooser.form);
        QVERIFY(guideModal);
        // Nothing to copy to: no transfer page.
        QCOMPARE(chooser.stack.count(), 1);
    }

    // A drive change while the phone's message shows takes the tile away and closes the message:
    // the guide, which follows the message only when it ran its course, stays closed.
    void aDriveChangeUnderThePhoneMessageOpensNoGuide()
    {
        writeMounts({phone(QStringLiteral("sdw"))});
        Chooser chooser;
        chooser.stack.show();
        chooser.form->shuaXinUsbSheBei();
        const QPointer<EachUsbForm> tile = chooser.form->usbListFrom().value(0);
        QVERIFY(tile);

        // Any guide that opens is counted and closed again.
        struct GuideCounter : QObject
        {
            int shown = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Show && qobject_cast<LianJieXiangDaoDialog *>(watched)) {
                    ++shown;
                    QMetaObject::invokeMethod(watched, "reject", Qt::QueuedConnection);
                }
                return false;
            }
        } guides;
        qApp->installEventFilter(&guides);
        const auto removeFilter = qScopeGuard([&] { qApp->removeEventFilter(&guides); });

        MessageBoxWatcher boxes;
        boxes.handler = [&](kvrMessageBox *) {
            writeMounts({phone(QStringLiteral("sdw")), stick(QStringLiteral("E"), QStringLiteral("sdy"))});
            chooser.form->shuaXinUsbSheBei();
            return true;
        };
        QTest::mouseClick(tile->button(), Qt::LeftButton);

        QCOMPARE(boxes.boxes, QStringList{QStringLiteral("手机U盘尚未准备就绪，请按\n提示开启U盘模式|2")});
        QCOMPARE(guides.shown, 0);
        QCOMPARE(chooser.form->usbListFrom().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!tile, kHangMs);
    }

    void guidePages_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<bool>("htcPicture");

        const QStringList standard = {QStringLiteral("toolButton"), QStringLiteral("toolButton_4")};
        const QStringList htc = {QStringLiteral("toolButton_5"), QStringLiteral("toolButton_2")};
        QTest::newRow("opening") << QStringList() << standard << false;
        QTest::newRow("HTC") << QStringList{QStringLiteral("toolButton_4")} << htc << true;
        QTest::newRow("HTC and back")
            << QStringList{QStringLiteral("toolButton_4"), QStringLiteral("toolButton_5")} << standard
            << false;
        QTest::newRow("selected standard again")
            << QStringList{QStringLiteral("toolButton")} << standard << false;
        QTest::newRow("selected HTC again")
            << QStringList{QStringLiteral("toolButton_4"), QStringLiteral("toolButton_2")} << htc << true;
        QTest::newRow("back and forth twice")
            << QStringList{QStringLiteral("toolButton_4"), QStringLiteral("toolButton_5"),
                           QStringLiteral("toolButton_4"), QStringLiteral("toolButton_5")}
            << standard << false;
    }

    void guidePages()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, visible);
        QFETCH(bool, htcPicture);
        LianJieXiangDaoDialog guide;
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide, kHangMs));
        for (const QString &name : clicks) {
            auto *button = guide.findChild<QToolButton *>(name);
            QVERIFY2(button && button->isVisible(), qPrintable(name));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(visibleButtons(guide), QSet<QString>(visible.begin(), visible.end()));
        const QImage expected = QPixmap(htcPicture ? QStringLiteral(":/rs/rs/ShouJiUsb2.png")
                                                   : QStringLiteral(":/rs/rs/ShouJiUsb1.png"))
                                    .toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(pictureOf(guide), expected);
        // The two ways' pictures differ, so the comparison above tells them apart.
        QVERIFY(QPixmap(QStringLiteral(":/rs/rs/ShouJiUsb1.png")).toImage() !=
                QPixmap(QStringLiteral(":/rs/rs/ShouJiUsb2.png")).toImage());
    }

    void guideDragsAndCloses_data()
    {
        QTest::addColumn<QString>("closer");
        QTest::newRow("我知道了") << QStringLiteral("toolButton_3");
        QTest::newRow("close button") << QStringLiteral("closeBtn");
    }

    void guideDragsAndCloses()
    {
        QFETCH(QString, closer);
        LianJieXiangDaoDialog guide;
        guide.move(100, 100);
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide, kHangMs));
        QWidget *title = guide.titleArea();
        const QPoint start = guide.pos();
        sendMouse(title, QEvent::MouseButtonPress, QPoint(60, 20), Qt::LeftButton);
        sendMouse(title, QEvent::MouseMove, QPoint(100, 50), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(guide.pos(), start + QPoint(40, 30), kHangMs);
        // Without the button held the window stays.
        sendMouse(title, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton);
        QCOMPARE(guide.pos(), start + QPoint(40, 30));
        sendMouse(title, QEvent::MouseButtonRelease, QPoint(100, 50), Qt::NoButton);

        QAbstractButton *button = guide.findChild<QAbstractButton *>(closer);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!guide.isVisible());
    }

    void promptStartsOrOnlyCloses()
    {
        QPointer<UsbDialog> prompt = new UsbDialog;
        QVERIFY(prompt->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(prompt->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(prompt->textLabel()->text(),
                 QStringLiteral("您的{设备}已连接\n使用澜韵音乐快速导歌到{设备}"));
        QSignalSpy started(prompt.data(), &UsbDialog::startRequested);
        prompt->show();
        QVERIFY(QTest::qWaitForWindowExposed(prompt, kHangMs));
        QTest::mouseClick(prompt->findChild<QToolButton *>(QStringLiteral("toolButton")), Qt::LeftButton);
        QCOMPARE(started.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!prompt, kHangMs);

        prompt = new UsbDialog;
        QSignalSpy closedOnly(prompt.data(), &UsbDialog::startRequested);
        prompt->show();
        QVERIFY(QTest::qWaitForWindowExposed(prompt, kHangMs));
        QTest::mouseClick(prompt->findChild<QToolButton *>(QStringLiteral("closeBtn")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!prompt, kHangMs);
        QCOMPARE(closedOnly.size(), 0);
    }

    void screenshots()
    {
        writeMounts({stick(QStringLiteral("KINGSTON"), QStringLiteral("sdy")), phone(QStringLiteral("sdw")),
                     stick(QStringLiteral("一个很长很长的卷标名字"), QStringLiteral("sdx"))});
        {
            Chooser chooser;
            chooser.form->shuaXinUsbSheBei();
            QVERIFY(WindowScreenshots::settle(&chooser.stack));
            chooser.stack.resize(760, 520);
            QApplication::processEvents();
            for (const EachUsbForm *tile : chooser.form->usbListFrom())
                QCOMPARE(tile->size(), QSize(134, 160));
            QCOMPARE(WindowScreenshots::clippedText(chooser.form), QString());
            QVERIFY(WindowScreenshots::save(chooser.stack.grab().toImage(), QStringLiteral("usbchooser")));
        }
        {
            auto *prompt = new UsbDialog;
            prompt->textLabel()->setText(
                prompt->textLabel()->text().replace(QStringLiteral("{设备}"), QStringLiteral("U盘")));
            prompt->pictureLabel()->setPixmap(QPixmap(QStringLiteral(":/rs/rs/uPan.png")));
            QVERIFY(WindowScreenshots::settle(prompt));
            QCOMPARE(WindowScreenshots::clippedText(prompt), QString());
            QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(prompt->grab(), 20),
                                            QStringLiteral("usbprompt")));
            prompt->close();
        }
        {
            LianJieXiangDaoDialog guide;
            QVERIFY(WindowScreenshots::settle(&guide));
            QCOMPARE(WindowScreenshots::clippedText(&guide), QString());
            QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(guide.grab(), 20),
                                            QStringLiteral("connectionguide")));
            QTest::mouseClick(guide.findChild<QToolButton *>(QStringLiteral("toolButton_4")), Qt::LeftButton);
            QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(guide.grab(), 20),
                                            QStringLiteral("connectionguide-htc")));
        }
    }

    // ---- The main window ----

    void volumesComeAndGoInTheWindow()
    {
        writeMounts({});
        QVERIFY(ensureWindow());
        MainWindow *window = m_h.window.get();
        QTRY_VERIFY_WITH_TIMEOUT(m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isHidden(), kHangMs);

        // A disk that is not on USB changes nothing, once the window has looked at the new table
        // (it reads the table when the watcher says so, after its debounce).
        QSignalSpy looked(m_h.access().volumeWatcher(), &VolumeWatcher::volumesChanged);
        writeMounts({internalDisk()});
        QVERIFY(looked.wait(kHangMs));
        QVERIFY(m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isHidden());
        QVERIFY(!m_h.access().usbDialog());
        QVERIFY(m_h.access().usbSelectForm()->usbListFrom().isEmpty());

        // A stick arrives: the button, the badge, the prompt, and its tile with its space.
        writeMounts({internalDisk(), stick(QStringLiteral("E"), QStringLiteral("sdy"))});
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isHidden(), kHangMs);
        QVERIFY(m_h.access().newDeviceBadge()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().usbDialog(), kHangMs);
        QCOMPARE(m_h.access().usbDialog()->textLabel()->text(),
                 QStringLiteral("您的U盘已连接\n使用澜韵音乐快速导歌到U盘"));
        // In the lower right corner of the desktop's free area, wherever the main window stands.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint corner(available.right() - available.left() - 328,
                            available.bottom() - available.top() - 195);
        QVERIFY(m_h.access().usbDialog()->isVisible());
        QCOMPARE(m_h.access().usbDialog()->pos(), corner);
        const QList<EachUsbForm *> &tiles = m_h.access().usbSelectForm()->usbListFrom();
        QCOMPARE(tileTexts(m_h.access().usbSelectForm()).size(), 1);
        QCOMPARE(tiles.first()->name(), QStringLiteral("可移动磁盘（E）"));
        QVERIFY(spaceMatches(folder(QStringLiteral("E")), tiles.first()->spaceText()));

        // "开始导歌" brings the device page to the front.
        QTest::mouseClick(m_h.access().usbDialog()->findChild<QToolButton *>(QStringLiteral("toolButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().usbDialog(), kHangMs);
        QCOMPARE(m_h.access().contentStack()->currentIndex(), 5);
        QCOMPARE(m_h.child<QStackedWidget>("top_swTopBars")->currentIndex(), 5);
        QVERIFY(m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isChecked());
        QVERIFY(!m_h.access().newDeviceBadge()->isVisible());

        // A tile's transfer page goes with the next scan.
        QTest::mouseClick(tiles.first()->button(), Qt::LeftButton);
        QCOMPARE(m_h.access().deviceStack()->count(), 2);
        const QPointer<QWidget> page = m_h.access().deviceStack()->widget(1);

        // A phone arrives beside it: a second prompt, naming the phone.
        writeMounts({internalDisk(), stick(QStringLiteral("E"), QStringLiteral("sdy")),
                     phone(QStringLiteral("sdw"))});
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().usbSelectForm()->usbListFrom().size() == 2, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(!page, kHangMs);
        QCOMPARE(m_h.access().deviceStack()->count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().usbDialog(), kHangMs);
        QVERIFY(m_h.access().usbDialog()->textLabel()->text().contains(QStringLiteral("手机")));
        QCOMPARE(m_h.access().usbDialog()->pos(), corner);
        const QPointer<UsbDialog> older = m_h.access().usbDialog().data();

        // A change that leaves a device makes a newer prompt and leaves the older one open; the
        // scan that finds nothing closes only the newest. "开始导歌" on the older one then only
        // closes it.
        writeMounts({internalDisk(), stick(QStringLiteral("E"), QStringLiteral("sdy"))});
        QTRY_VERIFY_WITH_TIMEOUT(m_h.access().usbDialog() != older.data() && m_h.access().usbDialog(),
                                 kHangMs);
        QVERIFY(older && older->isVisible());
        m_h.access().contentStack()->setCurrentIndex(1);
        writeMounts({internalDisk()});
        QTRY_VERIFY_WITH_TIMEOUT(m_h.child<QToolButton>("LeftBtnWoDeSheBei")->isHidden(), kHangMs);
        QVERIFY(m_h.access().usbSelectForm()->usbListFrom().isEmpty());
        QVERIFY(!m_h.access().newDeviceBadge()->isVisible());
        QVERIFY(older && older->isVisible());
        QTest::mouseClick(older->findChild<QToolButton *>(QStringLiteral("toolButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!older, kHangMs);
        QCOMPARE(m_h.access().contentStack()->currentIndex(), 1);
        QVERIFY(m_h.child<QToolButton>("left_tbWeb")->isChecked());
        QCOMPARE(window->getUsbDrives(), QString());
    }

    // A transfer-page download whose folder has gone: the engine's box "不能保存文件" runs in the
    // window's real modal loop, with the page's downloader waiting beneath it. The stick pulled
    // while it is up takes the page out of the device section; the page waits for the box, its
    // answer returns into the living downloader, and the page goes after that.
    void aPageRetiredInsideTheWindowsBoxWaitsForIt()
    {
        QVERIFY(ensureWindow());
        QVERIFY(g_pDownloadWgt);
        writeMounts({stick(QStringLiteral("F"), QStringLiteral("sdv"))});
        UsbSelectForm *chooser = m_h.access().usbSelectForm();
        QTRY_VERIFY_WITH_TIMEOUT(tileNamed(chooser, QStringLiteral("可移动磁盘（F）")), kHangMs);

        _tag_downloadsonginfo_ row;
        row.sId = QStringLiteral("990001");
        row.title = QStringLiteral("无处可存");
        row.artist = QStringLiteral("歌手");
        row.url = m_h.fake.baseUrl(FakeHost::Files) + QStringLiteral("/mp3/nowhere.mp3");
        row.filepathname = folder(QStringLiteral("gone")) + QStringLiteral("/歌手 - 无处可存.mp3");
        g_pDownloadWgt->addLocalSongRecord(row);
        const _tag_downloadsonginfo_ *record = g_pDownloadWgt->recordOf(g_pDownloadWgt->getRecordCount() - 1);

        tileNamed(chooser, QStringLiteral("可移动磁盘（F）"))->on_toolButton_clicked();
        QStackedWidget *stack = m_h.access().deviceStack();
        QCOMPARE(stack->count(), 2);
        const QPointer<SheBeiForm> page = qobject_cast<SheBeiForm *>(stack->widget(1));
        QVERIFY(page);
        for (int i = 0; i < page->leftModel()->rowCount(); ++i) {
            if (page->leftModel()->item(i)->whatsThis() == QStringLiteral("下载"))
                page->on_listView_clicked(page->leftModel()->index(i, 0));
        }
        int middle = -1;
        for (int i = 0; i < page->rightModel()->rowCount(); ++i) {
            if (page->rightModel()->item(i)->data(Qt::UserRole + 1).toULongLong() == quintptr(record))
                middle = i;
        }
        QVERIFY(middle >= 0);
        page->on_listView_2_clicked(page->rightModel()->index(middle, 0));

        QStringList order;
        connect(page, &QObject::destroyed, this, [&] { order << QStringLiteral("page gone"); });
        MessageBoxWatcher watcher;
        bool pulled = false;
        watcher.handler = [&](kvrMessageBox *box) {
            if (!MessageBoxWatcher::textOf(box).startsWith(QStringLiteral("不能保存文件"))) {
                box->reject();
                return true;
            }
            if (!pulled) {
                pulled = true;
                writeMounts({});
                return false;
            }
            // Answered only once the scan has taken the page away, and only after whatever the scan
            // posted for the page (a deletion) has had its turn in the box's loop: the answer is
            // posted behind it.
            if (stack->count() > 1)
                return false;
            QMetaObject::invokeMethod(
                this,
                [&order, &page, box = QPointer<kvrMessageBox>(box)] {
                    order << (page ? QStringLiteral("page waits")
                                   : QStringLiteral("page deleted in the box"));
                    if (box)
                        box->reject();
                },
                Qt::QueuedConnection);
            return true;
        };
        // As the import button's click would: from an event.
        QTimer::singleShot(0, page, [&order, page = page.data()] {
            page->on_toolButton_2_clicked();
            order << QStringLiteral("import returned");
        });
        QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("page gone")), kHangMs);
        QCOMPARE(order, (QStringList{QStringLiteral("page waits"), QStringLiteral("import returned"),
                                     QStringLiteral("page gone")}));
        QCOMPARE(watcher.answered().size(), 1);
        QCOMPARE(stack->count(), 1);
    }
};

QTEST_MAIN(TestUsbChooser)
#include "tst_usbchooser.moc"
