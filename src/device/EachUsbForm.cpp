#include "device/EachUsbForm.h"

#include "device/DeviceLog.h"
#include "device/SheBeiForm.h"
#include "device/UsbSelectForm.h"
#include "services/core/DailyLog.h"
#include "shell/kvrMessageBox.h"
#include "shell/kvrOwnLoop.h"

#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kDiskKind = QStringLiteral("可移动磁盘");
const QString kPhoneKind = QStringLiteral("Android手机");
const QString kSongFolder = QStringLiteral("澜韵音乐");

} // namespace

EachUsbForm::EachUsbForm(UsbSelectForm *parent)
    : QWidget(parent)
    , m_pChooser(parent)
{
    setObjectName(QStringLiteral("EachUsbForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(134, 160);

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("widget"));
    box->setStyleSheet(
        QStringLiteral("border:1px groove gray;border-radius:3px;\nbackground-color: rgb(255, 255, 255);"));

    m_pButton = new QToolButton;
    m_pButton->setObjectName(QStringLiteral("toolButton"));
    m_pButton->setStyleSheet(QStringLiteral("border:none;\nimage: url(:/rs/rs/usb0.png);"));
    m_pButton->setFixedSize(80, 80);
    m_pButton->setCursor(Qt::PointingHandCursor);
    connect(m_pButton, &QToolButton::clicked, this, &EachUsbForm::on_toolButton_clicked);

    m_pNameLabel = new QLabel;
    m_pNameLabel->setObjectName(QStringLiteral("label"));
    // The box's style reaches every widget inside it; the texts go without its frame.
    m_pNameLabel->setStyleSheet(QStringLiteral("border:0px ;border-radius:0px;"));
    m_pNameLabel->setAlignment(Qt::AlignCenter);
    // A name too wide for the tile takes a second line (setDrive breaks it).
    m_pNameLabel->setWordWrap(true);
    // The volume's name is the mount point's, which the stick's own label chose.
    m_pNameLabel->setTextFormat(Qt::PlainText);
    m_pSpaceLabel = new QLabel;
    m_pSpaceLabel->setObjectName(QStringLiteral("label_2"));
    m_pSpaceLabel->setStyleSheet(
        QStringLiteral("border:0px ;border-radius:0px;color:%1").arg(QStringLiteral("#7d7d7d")));
    m_pSpaceLabel->setAlignment(Qt::AlignCenter);

    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 12, 4, 10);
    boxLayout->setSpacing(4);
    boxLayout->addWidget(m_pButton, 0, Qt::AlignHCenter);
    boxLayout->addStretch();
    boxLayout->addWidget(m_pNameLabel);
    boxLayout->addWidget(m_pSpaceLabel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
}

EachUsbForm::~EachUsbForm() = default;

void EachUsbForm::setDrive(const QString &root, const QString &driveText, const QStringList &spaceText)
{
    m_sRoot = root;
    m_bReady = spaceText.size() == 2;
    const QString kind = m_bReady ? kDiskKind : kPhoneKind;
    m_sName = kind + QStringLiteral("（") + driveText + QStringLiteral("）");
    if (m_bReady)
        m_sSpace = QStringLiteral("可用：") + spaceText.at(1) + QLatin1Char('/') + spaceText.at(0);
    else
        m_sSpace = QStringLiteral("可用：0/0");
    // The kind word tells a stick from a phone, so it is never cut: a name too wide for the tile
    // goes on after it on a second line, where only a long volume name is cut, in its middle so
    // both brackets stay. The whole path is a hover away.
    const QFontMetrics metrics = m_pNameLabel->fontMetrics();
    const int room = width() - 12;
    QString shown = m_sName;
    if (metrics.horizontalAdvance(shown) > room) {
        const int brackets = metrics.horizontalAdvance(QStringLiteral("（）"));
        shown = kind + QLatin1Char('\n') + QStringLiteral("（") +
                metrics.elidedText(driveText, Qt::ElideMiddle, room - brackets) + QStringLiteral("）");
    }
    m_pNameLabel->setText(shown);
    m_pNameLabel->setToolTip(root);
    m_pSpaceLabel->setText(m_sSpace);
}

QString EachUsbForm::targetFolder() const
{
    return QDir(m_sRoot).filePath(kSongFolder);
}

QString EachUsbForm::targetText() const
{
    QString text = m_sName;
    text.replace(kDiskKind, QStringLiteral("U盘"));
    text.chop(1);
    return text + QLatin1Char('/') + kSongFolder + QStringLiteral("）");
}

void EachUsbForm::on_toolButton_clicked()
{
    g_guarded("void __thiscall EachUsbForm::on_toolButton_clicked(void)", [this] {
        if (m_bReady) {
            openTransferPage();
            return;
        }
        // A drive change during the message rebuilds the tiles and so retires this one, closing
        // the message: the guide follows only a message that ran its course, from a tile still
        // shown. The chooser may go with the window meanwhile.
        const QPointer<UsbSelectForm> chooser = m_pChooser;
        {
            kvrMessageBox box(window(), tr("提示"), tr("手机U盘尚未准备就绪，请按\n提示开启U盘模式"), 2);
            kvrRunOwnBox(this, &box);
        }
        // The guide's loop runs in this handler too: a drive change meanwhile retires the tile,
        // which waits for it.
        const kvrOwnLoop guide(this);
        if (chooser && !guide.refused() && chooser->usbListFrom().contains(this))
            chooser->on_toolButton_clicked();
    });
}

void EachUsbForm::openTransferPage()
{
    UsbSelectForm *chooser = m_pChooser;
    QStackedWidget *stack = chooser ? chooser->sheBeiStack() : nullptr;
    if (!stack)
        return;

    // A page whose copy is running is never taken away under its threads: the user is shown it.
    for (int i = 1; i < stack->count(); ++i) {
        const auto *transfer = qobject_cast<SheBeiForm *>(stack->widget(i));
        if (transfer && transfer->isCopying()) {
            stack->setCurrentIndex(i);
            return;
        }
    }
    const auto onFailure = [function = Q_FUNC_INFO] {
        qCDebug(lcDevice) << "----mSheBeiStackedWidget删除异常---" << function;
    };
    g_guarded(kNoDayLogEntry, onFailure, [&] {
        while (stack->count() > 1) {
            QWidget *page = stack->widget(1);
            stack->removeWidget(page);
            kvrRetireWidget(page);
        }
    });

    // The page knows its drives before it is first seen: what it shows as imported is what the
    // chosen drive holds. The entries carry their folder as data: the transfer page copies there,
    // whatever the text.
    auto *page = new SheBeiForm;
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setDrives(chooser->transferDrives(), m_sRoot);
    qCDebug(lcDevice) << "---------usbListFrom size" << chooser->usbListFrom().size();

    stack->addWidget(page);
    stack->setCurrentIndex(1);
    page->show();
}

void EachUsbForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(rect());
}
