#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class EachUsbForm;
struct TransferDrive;
class QHBoxLayout;
class QStackedWidget;

// One USB volume as a drive scan finds it.
struct UsbDrive
{
    QString rootPath;      // the mount point, "/" separators
    QStringList spaceText; // total and free ("7.5G", "3.2G"); empty when the space cannot be read
};

// The device chooser, page 0 of the main window's device stack: one tile per USB volume. A
// volume with readable space is a removable disk; one without (a phone that has not turned on
// its disk mode) is shown as a phone with "可用：0/0". A tile's click opens the transfer page as
// page 1 of the same stack.
//
// The chooser does not look for drives itself: its owner gives it the scan (setDriveSource), so
// the chooser and the main window's own device handling always agree on what a USB drive is.
// GUI thread only.
class UsbSelectForm : public QWidget
{
    Q_OBJECT
public:
    using DriveSource = std::function<QList<UsbDrive>()>;

    explicit UsbSelectForm(QWidget *parent = nullptr);
    ~UsbSelectForm() override;

    void setDriveSource(DriveSource source) { m_driveSource = std::move(source); }
    // The tiles shown now, in drive order.
    const QList<EachUsbForm *> &usbListFrom() const { return m_usbListFrom; }
    // The device stack the chooser is the first page of; null before it is put in one.
    QStackedWidget *sheBeiStack() const;
    // The drives a transfer page can copy to: the ready tiles, in order.
    QList<TransferDrive> transferDrives() const;

public slots:
    // Rebuilds the tiles from a fresh scan, and the drive lists of the transfer pages in the
    // stack with them.
    void shuaXinUsbSheBei();
    // "如何打开？": the connection guide.
    void on_toolButton_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DriveSource m_driveSource;
    QHBoxLayout *m_pTileLayout = nullptr;
    QList<EachUsbForm *> m_usbListFrom;
};
