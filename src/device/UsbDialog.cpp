/*
 * Builds the prompt shown when a device arrives. A grey title strip holds the product name and a
 * close button. Below it a body holds the picture, the message text and the start button. The
 * title strip's events go through eventFilter to TitleDrag, so dragging the strip moves the
 * frameless window. Both buttons close the prompt, and the start button then emits startRequested.
 */
#include "device/UsbDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The card's left edge in the window and the title strip's height: the content's places are
// measured from them.
constexpr int kCardLeft = 16;
constexpr int kTitleHeight = 40;
} // namespace

UsbDialog::UsbDialog(QWidget *parent)
    : kvrShadowDlg(parent)
{
    setObjectName(QStringLiteral("UsbDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    setStyleSheet(QStringLiteral("QLabel{color:#666666;}"));
    // Nothing here resizes: the body gets what the strip and margins leave, 212 - 40 - 16 = 156
    // pixels high and 345 - 16 - 16 = 313 wide.
    setFixedSize(345, 212);

    m_pTitle = new QWidget;
    m_pTitle->setObjectName(QStringLiteral("widget"));
    m_pTitle->setStyleSheet(QStringLiteral("background-color: rgb(238, 238, 238);"));
    m_pTitle->setFixedHeight(kTitleHeight);
    auto *title = new QLabel(tr("澜韵音乐"));
    title->setObjectName(QStringLiteral("label_5"));
    title->setStyleSheet(QStringLiteral("color:#333333;font-size: 14px;"));
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("closeBtn"));
    close->setToolTip(tr("关闭"));
    close->setProperty("css", QStringLiteral("YouShangJiaoGuanBiAnNiu"));
    auto *titleRow = new QHBoxLayout(m_pTitle);
    titleRow->setContentsMargins(16, 0, 16, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(close);

    // Below the strip: the picture and the text at the top, the button at the bottom right. Laid
    // out rather than placed, so the button keeps its distance from the card's lower edge whether
    // or not the window draws the shadow margin (without it the window is 32 pixels lower).
    auto *body = new QWidget;
    m_pPicture = new QLabel;
    m_pPicture->setFixedSize(50, 50);
    m_pPicture->setScaledContents(true);
    m_pText = new QLabel(tr("您的{设备}已连接\n使用澜韵音乐快速导歌到{设备}"));
    m_pText->setObjectName(QStringLiteral("label"));
    m_pText->setWordWrap(true);
    m_pText->setFixedSize(211, 69);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = m_pText->font();
    font.setPointSize(10);
    m_pText->setFont(font);
    auto *start = new QToolButton;
    start->setObjectName(QStringLiteral("toolButton"));
    start->setText(tr("开始导歌"));
    start->setAutoRaise(true);
    start->setProperty("css", QStringLiteral("btn2"));
    start->setCursor(Qt::PointingHandCursor);
    start->setFixedSize(111, 41);

    auto *pictureColumn = new QVBoxLayout;
    // The title strip (40) plus this 11-pixel gap puts the picture's top 51 pixels below the
    // window's top, since the outer layout has no top margin.
    pictureColumn->addSpacing(51 - kTitleHeight);
    pictureColumn->addWidget(m_pPicture);
    pictureColumn->addStretch();
    auto *message = new QHBoxLayout;
    message->setSpacing(24);
    message->addLayout(pictureColumn);
    // Aligned to the top, the text starts at the body's top edge, 11 pixels above the picture.
    message->addWidget(m_pText, 0, Qt::AlignTop);
    message->addStretch();
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(start);
    auto *bodyLayout = new QVBoxLayout(body);
    // The left margin of 26 - 16 = 10 adds to the outer layout's 16, so the content starts 26
    // pixels from the window's left edge.
    bodyLayout->setContentsMargins(26 - kCardLeft, 0, 18, 16);
    bodyLayout->setSpacing(0);
    bodyLayout->addLayout(message);
    bodyLayout->addStretch();
    bodyLayout->addLayout(buttonRow);

    auto *layout = new QVBoxLayout(this);
    // There is no top margin, so the title strip touches the window's top edge; left, right and
    // bottom keep 16 pixels.
    layout->setContentsMargins(kCardLeft, 0, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(m_pTitle);
    layout->addWidget(body, 1);

    // Without a frame the window has no system title bar, so the strip's drag handling is its only
    // way to be moved.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // This routes the strip's mouse events into eventFilter below.
    m_pTitle->installEventFilter(this);

    connect(start, &QToolButton::clicked, this, &UsbDialog::on_toolButton_clicked);
    connect(close, &QToolButton::clicked, this, &UsbDialog::on_closeBtn_clicked);
}

UsbDialog::~UsbDialog() = default;

bool UsbDialog::eventFilter(QObject *watched, QEvent *event)
{
    // TitleDrag consumes presses and moves on the strip. Every other event, and every event of
    // other objects, goes to the base class.
    if (watched == m_pTitle && m_drag.handle(this, m_pTitle, event))
        return true;
    return kvrShadowDlg::eventFilter(watched, event);
}

void UsbDialog::on_toolButton_clicked()
{
    // close() runs first, so the prompt is already hidden when receivers act. WA_DeleteOnClose
    // deletes it later, so the emit still reaches them.
    close();
    emit startRequested();
}

void UsbDialog::on_closeBtn_clicked()
{
    // With WA_DeleteOnClose set, closing also deletes the prompt.
    close();
}
