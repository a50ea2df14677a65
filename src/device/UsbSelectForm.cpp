/*
 * Builds the device chooser: a heading, a fixed-height grey box whose inner row holds the drive
 * tiles, and a hint line whose button opens the connection guide. shuaXinUsbSheBei is the refresh
 * path. It retires the old tiles, asks the owner's drive source for a fresh scan and builds one
 * EachUsbForm per drive. It then passes the ready tiles, through transferDrives, to each transfer
 * page after index 0 of the parent stack. Without a drive source the chooser shows no tiles and
 * offers the pages no drives.
 */
#include "device/UsbSelectForm.h"

#include "device/EachUsbForm.h"
#include "device/LianJieXiangDaoDialog.h"
#include "device/SheBeiForm.h"
#include "shell/kvrOwnLoop.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What a tile names the drive by: the mount point's last part (a stick's label, as the desktop
// mounts it), which fits the tile where a whole path would not.
QString driveText(const QString &root)
{
    // For "/media/user/STICK" the name is "STICK"; for "/" or a path ending in "/", fileName() is
    // empty and the whole root is shown instead.
    const QString name = QFileInfo(root).fileName();
    return name.isEmpty() ? root : name;
}

} // namespace

UsbSelectForm::UsbSelectForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UsbSelectForm"));
    setWindowTitle(QStringLiteral("Form"));

    auto *heading = new QLabel(tr("请选择设备："));
    heading->setObjectName(QStringLiteral("label"));

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("widget"));
    box->setStyleSheet(
        QStringLiteral("border:1px groove gray;border-radius:3px;\nbackground-color: rgb(245, 245, 245);"));
    // Room for one row of tiles.
    box->setFixedHeight(182);
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    boxLayout->setContentsMargins(10, 10, 10, 10);
    // The tiles sit in their own row, with a stretch after it in the box, so they pack to the
    // left.
    m_pTileLayout = new QHBoxLayout;
    m_pTileLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pTileLayout->setSpacing(10);
    boxLayout->addLayout(m_pTileLayout);
    boxLayout->addStretch();

    auto *hint = new QLabel(tr("手机连接后没有反应？请先打开手机的磁盘驱动模式。"));
    hint->setObjectName(QStringLiteral("label_2"));
    auto *howTo = new QToolButton;
    howTo->setObjectName(QStringLiteral("toolButton"));
    howTo->setText(tr("如何打开？"));
    howTo->setStyleSheet(QStringLiteral("color: rgb(79, 132, 27);\nborder-style:flat;"));
    howTo->setAutoRaise(true);
    howTo->setCursor(Qt::PointingHandCursor);
    connect(howTo, &QToolButton::clicked, this, &UsbSelectForm::on_toolButton_clicked);
    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(0);
    hintRow->addWidget(hint);
    hintRow->addWidget(howTo);
    hintRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(box);
    layout->addLayout(hintRow);
    layout->addStretch();
}

UsbSelectForm::~UsbSelectForm() = default;

QStackedWidget *UsbSelectForm::sheBeiStack() const
{
    // Null when the chooser has no parent or its parent is not a QStackedWidget.
    return qobject_cast<QStackedWidget *>(parentWidget());
}

void UsbSelectForm::shuaXinUsbSheBei()
{
    // Retired rather than closed (which deletes): a tile's own message may be open.
    for (EachUsbForm *tile : std::as_const(m_usbListFrom)) {
        tile->hide();
        kvrRetireWidget(tile);
    }
    // Old tiles are never reused: every refresh builds the row anew from the scan.
    m_usbListFrom.clear();

    // With no source set, the scan is empty.
    const QList<UsbDrive> drives = m_driveSource ? m_driveSource() : QList<UsbDrive>();
    for (const UsbDrive &drive : drives) {
        // Each tile is parented to the chooser and aligned to the top of the row.
        auto *tile = new EachUsbForm(this);
        tile->setDrive(drive.rootPath, driveText(drive.rootPath), drive.spaceText);
        m_pTileLayout->addWidget(tile, 0, Qt::AlignTop);
        m_usbListFrom.append(tile);
    }

    // A page kept open (its copy still runs) must not offer a drive that has gone.
    if (QStackedWidget *stack = sheBeiStack()) {
        // Computed once and given to every page alike.
        const QList<TransferDrive> ready = transferDrives();
        // Index 0 is the chooser itself. Widgets that are not transfer pages fail the cast and are
        // passed over.
        for (int i = 1; i < stack->count(); ++i) {
            if (auto *page = qobject_cast<SheBeiForm *>(stack->widget(i)))
                page->setDrives(ready);
        }
    }
}

QList<TransferDrive> UsbSelectForm::transferDrives() const
{
    QList<TransferDrive> drives;
    for (const EachUsbForm *tile : m_usbListFrom) {
        // Only ready tiles count, in tile order: of three tiles whose middle one is not ready, two
        // drives result.
        if (tile->isReady())
            drives.append({tile->targetText(), tile->targetFolder(), tile->rootPath()});
    }
    return drives;
}

void UsbSelectForm::on_toolButton_clicked()
{
    // The guide is a local, so it is destroyed when this slot returns after kvrRunOwnBox.
    LianJieXiangDaoDialog guide(this);
    kvrRunOwnBox(this, &guide);
}

void UsbSelectForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole widget white with no outline, under the box and the hint line.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(rect());
}
