/*
 * Builds the phone connection guide: a frameless tool window that stays on top, with a grey title
 * strip that the mouse can drag, a choice between a standard way and an HTC way, a picture of the
 * chosen way and a confirming button. Each way has a pair of buttons, one with the selected look
 * and one flat, and the slots keep one of each pair shown while swapping the picture to match. The
 * constructor starts on the standard way. Both the close button and "我知道了" only close the window.
 */
#include "device/LianJieXiangDaoDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kStandardPicture = QStringLiteral(":/rs/rs/ShouJiUsb1.png");
const QString kHtcPicture = QStringLiteral(":/rs/rs/ShouJiUsb2.png");

// Shared setup for every button in the guide: object name, text and a pointing-hand cursor.
QToolButton *makeButton(const QString &name, const QString &text)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton *selectedButton(const QString &name, const QString &text)
{
    QToolButton *button = makeButton(name, text);
    // The selected look is marked by the "css" property set to "btn2"; the flat look instead gets
    // a sheet of its own.
    button->setProperty("css", QStringLiteral("btn2"));
    return button;
}

QToolButton *plainButton(const QString &name, const QString &text)
{
    QToolButton *button = makeButton(name, text);
    button->setStyleSheet(QStringLiteral("border-style: flat;"));
    return button;
}

} // namespace

LianJieXiangDaoDialog::LianJieXiangDaoDialog(QWidget *parent)
    : kvrShadowDlg(parent)
{
    buildForm();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Mouse events on the title strip go through eventFilter, which drags the window by it.
    m_pTitle->installEventFilter(this);
    // The standard way is where a phone owner starts.
    m_pHtc->hide();
    m_pStandardPlain->hide();
}

LianJieXiangDaoDialog::~LianJieXiangDaoDialog() = default;

void LianJieXiangDaoDialog::buildForm()
{
    setObjectName(QStringLiteral("LianJieXiangDaoDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    // Every label is grey by default; the title label overrides this with its own sheet.
    setStyleSheet(QStringLiteral("QLabel{color:#666666;}"));
    setFixedSize(590, 564);

    m_pTitle = new QWidget;
    m_pTitle->setObjectName(QStringLiteral("widget"));
    m_pTitle->setStyleSheet(QStringLiteral("background-color: rgb(238, 238, 238);"));
    m_pTitle->setFixedHeight(40);
    auto *title = new QLabel(tr("手机连接向导"));
    title->setObjectName(QStringLiteral("label_5"));
    title->setStyleSheet(QStringLiteral("color:#333333;font-size: 14px;"));
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("closeBtn"));
    close->setToolTip(tr("关闭"));
    close->setProperty("css", QStringLiteral("YouShangJiaoGuanBiAnNiu"));
    auto *titleRow = new QHBoxLayout(m_pTitle);
    titleRow->setObjectName(QStringLiteral("horizontalLayout"));
    titleRow->setContentsMargins(16, 0, 16, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(close);

    m_pStandard = selectedButton(QStringLiteral("toolButton"), tr("标准方式"));
    m_pStandardPlain = plainButton(QStringLiteral("toolButton_5"), tr("标准方式"));
    m_pHtc = selectedButton(QStringLiteral("toolButton_2"), QStringLiteral("HTC"));
    m_pHtcPlain = plainButton(QStringLiteral("toolButton_4"), QStringLiteral("HTC"));
    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(6);
    kinds->addWidget(m_pStandard);
    kinds->addWidget(m_pStandardPlain);
    kinds->addWidget(m_pHtc);
    kinds->addWidget(m_pHtcPlain);
    kinds->addStretch();

    auto *hint = new QLabel(tr("打开手机磁盘驱动模式/USB大容量存储/闪存模式"));
    hint->setObjectName(QStringLiteral("label"));
    // An empty label that keeps the left end of the last row.
    auto *spare = new QLabel;
    spare->setObjectName(QStringLiteral("label_2"));

    m_pPicture = new QLabel;
    m_pPicture->setObjectName(QStringLiteral("label_3"));
    m_pPicture->setAlignment(Qt::AlignCenter);
    showPicture(kStandardPicture);

    auto *done = selectedButton(QStringLiteral("toolButton_3"), tr("我知道了"));
    auto *doneRow = new QHBoxLayout;
    doneRow->addWidget(spare);
    doneRow->addStretch();
    doneRow->addWidget(done);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 14);
    body->setSpacing(10);
    body->addLayout(kinds);
    body->addWidget(hint);
    // The picture takes the body's spare height, stretch 1 against the other rows' 0.
    body->addWidget(m_pPicture, 1);
    body->addLayout(doneRow);

    // The strip runs from the window's top edge, 16 pixels in from its sides (the shadow's width).
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(m_pTitle);
    layout->addLayout(body, 1);

    connect(close, &QPushButton::clicked, this, &LianJieXiangDaoDialog::on_closeBtn_clicked);
    connect(done, &QToolButton::clicked, this, &LianJieXiangDaoDialog::on_toolButton_3_clicked);
    connect(m_pStandard, &QToolButton::clicked, this, &LianJieXiangDaoDialog::on_toolButton_clicked);
    connect(m_pHtc, &QToolButton::clicked, this, &LianJieXiangDaoDialog::on_toolButton_2_clicked);
    connect(m_pHtcPlain, &QToolButton::clicked, this, &LianJieXiangDaoDialog::on_toolButton_4_clicked);
    connect(m_pStandardPlain, &QToolButton::clicked, this, &LianJieXiangDaoDialog::on_toolButton_5_clicked);
}

void LianJieXiangDaoDialog::showPicture(const QString &resource)
{
    // A resource that cannot be loaded gives a null pixmap, and the label then shows nothing.
    m_pPicture->setPixmap(QPixmap(resource));
}

bool LianJieXiangDaoDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Events on the strip go to m_drag first; only those it does not take reach the base class
    // filter.
    if (watched == m_pTitle && m_drag.handle(this, m_pTitle, event))
        return true;
    return kvrShadowDlg::eventFilter(watched, event);
}

void LianJieXiangDaoDialog::on_closeBtn_clicked()
{
    close();
}

// "我知道了" closes the guide just as the close button does; nothing else is kept or sent.
void LianJieXiangDaoDialog::on_toolButton_3_clicked()
{
    close();
}

// The selected look of the way already shown: the picture is shown again, and the other way's
// plain button is made sure to be the visible one of its pair.
void LianJieXiangDaoDialog::on_toolButton_clicked()
{
    showPicture(kStandardPicture);
    m_pHtc->hide();
    m_pHtcPlain->show();
}

void LianJieXiangDaoDialog::on_toolButton_2_clicked()
{
    // This button is visible only while HTC is already chosen, so the picture shown stays the
    // same.
    showPicture(kHtcPicture);
    m_pStandard->hide();
    m_pStandardPlain->show();
}

void LianJieXiangDaoDialog::on_toolButton_4_clicked()
{
    // The flat HTC button chooses HTC: the pair swaps to its selected look, and the standard way
    // goes back to its flat button.
    m_pHtcPlain->hide();
    m_pHtc->show();
    showPicture(kHtcPicture);
    m_pStandard->hide();
    m_pStandardPlain->show();
}

void LianJieXiangDaoDialog::on_toolButton_5_clicked()
{
    // The flat standard button chooses the standard way: its picture, its selected look, and HTC
    // back to flat.
    showPicture(kStandardPicture);
    m_pHtc->hide();
    m_pHtcPlain->show();
    m_pStandardPlain->hide();
    m_pStandard->show();
}
