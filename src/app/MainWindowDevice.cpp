// USB drives and phones: the drive scan when volumes come and go, the device button and badge,
// the corner prompt, the chooser's drives and the transfer pages of the device stack.

#include "app/MainWindow.h"

#include "app/AppLog.h"
#include "device/SheBeiForm.h"
#include "device/UsbDialog.h"
#include "device/UsbSelectForm.h"
#include "platform/DiskSpaceText.h"
#include "platform/VolumeList.h"
#include "services/core/DailyLog.h"
#include "shell/kvrOwnLoop.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// The device section's page in both stacks, and its button's id in the left column.
constexpr int kDeviceSection = 5;

// Whether `folder` lies on the volume mounted at `root`.
bool isOnVolume(const QString &folder, const QString &root)
{
    if (root == QLatin1String("/"))
        return folder.startsWith(root);
    return folder == root || folder.startsWith(root + QLatin1Char('/'));
}

} // namespace

QList<UsbDrive> MainWindow::scanUsbDrives()
{
    QList<UsbDrive> drives;
    for (const MountedVolume &volume : g_mountedVolumes()) {
        if (volume.usb)
            drives.append({volume.rootPath, g_diskSpaceText(volume.bytesTotal, volume.bytesFree)});
    }
    return drives;
}

QStringList MainWindow::usbVolumeRoots()
{
    QStringList roots;
    for (const UsbDrive &drive : scanUsbDrives())
        roots << drive.rootPath;
    return roots;
}

QString MainWindow::getUsbDrives() const
{
    for (const UsbDrive &drive : scanUsbDrives()) {
        if (!drive.spaceText.isEmpty())
            return drive.rootPath;
    }
    return {};
}

void MainWindow::usbChaRuBaChu(int nReason)
{
    qCDebug(lcApp) << "drive scan, reason" << nReason;
    QString kind;
    QString icon;
    const QList<UsbDrive> drives = scanUsbDrives();
    m_slUsbRoots.clear();
    for (const UsbDrive &drive : drives) {
        m_slUsbRoots << drive.rootPath;
        if (drive.spaceText.size() == 2) {
            kind = tr("U盘");
            icon = QStringLiteral(":/rs/rs/uPan.png");
        } else if (drive.spaceText.isEmpty()) {
            kind = tr("手机");
            icon = QStringLiteral(":/rs/rs/shouji.png");
        }
    }

    g_guarded("void __thiscall MainWindow::usbChaRuBaChu(int)", [&] { clearTransferPages(); });

    if (!drives.isEmpty()) {
        m_pLabelNewDevice->show();
        m_pUsbSelectForm->shuaXinUsbSheBei();
        if (m_pBtnSheBei->isHidden())
            m_pBtnSheBei->show();
        auto *dialog = new UsbDialog;
        m_pUsbDlg = dialog;
        connect(dialog, &UsbDialog::startRequested, this, &MainWindow::startImportFromPrompt);
        dialog->textLabel()->setText(dialog->textLabel()->text().replace(QStringLiteral("{设备}"), kind));
        dialog->pictureLabel()->setPixmap(QPixmap(icon));
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 980, 716);
        // In the lower right corner of the desktop's free area.
        dialog->setPlace(
            QPoint(available.right() - available.left() - 328, available.bottom() - available.top() - 195));
        dialog->show();
        return;
    }

    const auto onFailure = [] { qCDebug(lcApp) << "删除mUsbDlg 异常"; };
    g_guarded(kNoDayLogEntry, onFailure, [&] {
        if (m_pUsbDlg)
            m_pUsbDlg->close();
    });
    // With the device section gone, a user who was in it returns to the web pages, in both stacks
    // and the left column. A user in any other section stays there: every scan without a drive
    // comes here, the one after the window's first show included.
    const bool inDeviceSection =
        m_pContentStack->currentIndex() == kDeviceSection || m_pBtnSheBei->isChecked();
    m_pLabelNewDevice->hide();
    m_pBtnSheBei->hide();
    m_pUsbSelectForm->shuaXinUsbSheBei();
    if (inDeviceSection) {
        m_pContentStack->setCurrentIndex(1);
        m_pTopBarStack->setCurrentIndex(1);
        m_pTbWeb->setChecked(true);
    }
}

void MainWindow::clearTransferPages()
{
    // A transfer page belongs to the device it was opened for, and a scan starts from the chooser;
    // but a page whose copy is running is not deleted under its threads. It stays while its drive
    // is there; when its drive is gone it is told so, and goes once its copy has stopped.
    for (int i = m_pSheBeiStack->count() - 1; i >= 1; --i) {
        QWidget *page = m_pSheBeiStack->widget(i);
        auto *transfer = qobject_cast<SheBeiForm *>(page);
        if (transfer && transfer->isCopying()) {
            const QString folder = transferTarget(transfer);
            bool present = folder.isEmpty(); // a page that cannot tell its drive is left alone
            for (const QString &root : std::as_const(m_slUsbRoots))
                present = present || isOnVolume(folder, root);
            if (present)
                continue;
            transfer->driveRemoved();
            if (transfer->isCopying()) {
                connect(transfer, &SheBeiForm::copyingStopped, transfer,
                        [transfer] { kvrRetireWidget(transfer); });
                continue;
            }
        }
        m_pSheBeiStack->removeWidget(page);
        // Retired, not deleted: a box of the page may be open, and this scan may run in its loop.
        kvrRetireWidget(page);
    }
}

QString MainWindow::transferTarget(const SheBeiForm *page)
{
    if (!page->targetDir().isEmpty())
        return page->targetDir();
    // Before its first import the page's drive is its drive list's entry in use.
    const auto *combo = page->findChild<QComboBox *>(QStringLiteral("comboBox"));
    return combo ? combo->currentData().toString() : QString();
}

void MainWindow::startImportFromPrompt()
{
    // The prompt outlives its device when the user waits: then it only closes.
    if (m_pBtnSheBei->isHidden())
        return;
    m_pBtnSheBei->setChecked(true);
    m_pContentStack->setCurrentIndex(kDeviceSection);
    m_pTopBarStack->setCurrentIndex(kDeviceSection);
    m_pUsbSelectForm->shuaXinUsbSheBei();
    m_pLabelNewDevice->hide();
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::onmSheBeiAnNiuClicked()
{
    m_pUsbSelectForm->shuaXinUsbSheBei();
    m_pLabelNewDevice->hide();
}
