/*
 * A frameless user card: a fixed window with a greeting, favourites and registration line, a close
 * button and four buttons that open account pages in the system browser. It draws a background
 * picture and the user's picture clipped to a circle with a white ring. It keeps a 16-pixel shadow
 * margin, which is painted only when the window is translucent, and the painted positions follow
 * that margin. A left-button drag anywhere moves the window, and it is placed before each showing.
 */
#include "online/kvrUserInfoDlg.h"

#include "services/core/Globals.h"
#include "services/net/ServiceEndpoints.h"
#include "services/pictures/UserpicHandler.h"
#include "shell/kvrPixmap.h"
#include "shell/kvrShadowDlg.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>

namespace {
const QString kBackground = QStringLiteral(":/qss/debug/images/btnimage/userCenter/userBg.png");
constexpr int kShadow = 16;
constexpr int kPictureSide = 80;
// paintEvent shifts this point by cardOrigin() - kShadow. Without translucency the shift is
// (-16,-16), so the picture lands at (26,17).
const QPoint kPictureAt(42, 33); // in window coordinates while the shadow margin is painted

// Plain text, so a user name or summary that holds markup shows as typed and is not rendered.
QLabel *textLine(const QString &name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

kvrUserInfoDlg::kvrUserInfoDlg(const QString &userName, const QString &favSummary, QWidget *parent)
    : QFrame(parent)
    , m_pixBackground(kvrPixmap(kBackground))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Translucent where a compositor draws the shadow; otherwise the window is the card.
    kvrShadowDlg::prepareShadowWindow(this);
    setObjectName(QStringLiteral("kvrUserInfoDlg"));
    // The size includes the 16-pixel margin on every side, which leaves a 340×182 card inside it.
    setFixedSize(372, 214);

    // The round mask is made only if a user picture exists now. If the picture appears later,
    // paintEvent still skips it, because m_pRoundMask stays null.
    if (g_pUserPixmap) {
        m_pRoundMask = new QBitmap(kPictureSide, kPictureSide);
        // For a QBitmap mask, white is transparent and black is kept, so only the filled ellipse
        // of the picture shows.
        m_pRoundMask->fill(Qt::white);
        QPainter painter(m_pRoundMask);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(0, 0, kPictureSide, kPictureSide);
    }

    auto *head = new QLabel;
    head->setObjectName(QStringLiteral("kvrUserInfoDlg_plabelHeadImage"));
    // This label only holds the top-left space; the picture itself is painted by paintEvent, not
    // set on the label.
    head->setFixedSize(96, 85);

    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 6, 0, 0);
    lines->setSpacing(6);
    lines->addWidget(textLine(QStringLiteral("kvrUserInfoDlg_plabelLineUserName"), tr("你好,") + userName));
    lines->addWidget(textLine(QStringLiteral("kvrUserInfoDlg_plabelLineFav"), tr("已收藏:") + favSummary));
    lines->addWidget(
        textLine(QStringLiteral("kvrUserInfoDlg_plabelLineRegDate"), tr("注册于:") + g_sMemberExtra));
    lines->addStretch();

    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("btnclose"));
    close->setToolTip(tr("关闭"));
    // The "Esc" text is translated in the "MainWindow" context, so the shortcut follows that
    // translation.
    close->setShortcut(QKeySequence(QCoreApplication::translate("MainWindow", "Esc")));
    connect(close, &QToolButton::clicked, this, &QWidget::close);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(18, 13, 6, 0);
    top->setSpacing(10);
    top->addWidget(head, 0, Qt::AlignTop);
    top->addLayout(lines, 1);
    top->addWidget(close, 0, Qt::AlignTop);

    // Each entry gives a button's object name, its tooltip and label text, and the slot its click
    // calls.
    struct Link
    {
        const char *button;
        QString text;
        void (kvrUserInfoDlg::*slot)();
    };
    const Link links[] = {
        {"kvrUserInfoDlgm_tbHomepage", tr("我的主页"), &kvrUserInfoDlg::openHomePageUrl},
        {"kvrUserInfoDlgm_tbMusic", tr("我的音乐"), &kvrUserInfoDlg::openMyMusicUrl},
        {"kvrUserInfoDlgm_tbChangeImage", tr("更换头像"), &kvrUserInfoDlg::openMyImageUrl},
        {"kvrUserInfoDlgm_tbUserCount", tr("帐号设置"), &kvrUserInfoDlg::openCountSetUrl},
    };
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 0, 12, 12);
    bottom->setSpacing(0);
    for (const Link &link : links) {
        auto *button = new QToolButton;
        button->setObjectName(QString::fromLatin1(link.button));
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(link.text);
        connect(button, &QToolButton::clicked, this, link.slot);
        auto *label = new QLabel(link.text);
        label->setObjectName(QStringLiteral("kvrUserInfoDlg_plabel"));
        // A stretch goes before each button-and-label pair and one after the last, so the five
        // stretches share the free width evenly.
        bottom->addStretch();
        bottom->addWidget(button);
        bottom->addSpacing(3);
        bottom->addWidget(label);
    }
    bottom->addStretch();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadow, kShadow, kShadow, kShadow);
    outer->setSpacing(0);
    outer->addLayout(top);
    outer->addStretch();
    outer->addLayout(bottom);
}

kvrUserInfoDlg::~kvrUserInfoDlg()
{
    // The mask is a raw pointer owned here; deleting null, when no picture existed, does nothing.
    delete m_pRoundMask;
}

QString kvrUserInfoDlg::homePageUrl()
{
    // The member id is appended as is; with an empty id the address ends in "/people/".
    return g_endpoints().hosts.account + QStringLiteral("/people/") + g_sMemberId;
}

QString kvrUserInfoDlg::myMusicUrl()
{
    return g_endpoints().hosts.account + QStringLiteral("/people/gequ/") + g_sMemberId;
}

QString kvrUserInfoDlg::myImageUrl()
{
    return g_endpoints().hosts.account + QStringLiteral("/touxiang.asp");
}

QString kvrUserInfoDlg::countSetUrl()
{
    return g_endpoints().hosts.account + QStringLiteral("/ziliao.asp");
}

void kvrUserInfoDlg::openHomePageUrl()
{
    QDesktopServices::openUrl(QUrl(homePageUrl()));
}

void kvrUserInfoDlg::openMyMusicUrl()
{
    QDesktopServices::openUrl(QUrl(myMusicUrl()));
}

void kvrUserInfoDlg::openMyImageUrl()
{
    QDesktopServices::openUrl(QUrl(myImageUrl()));
}

void kvrUserInfoDlg::openCountSetUrl()
{
    QDesktopServices::openUrl(QUrl(countSetUrl()));
}

int kvrUserInfoDlg::cardOrigin() const
{
    // 16 when translucent (the shadow margin is painted), else 0, where the card starts at the
    // window's corner.
    return testAttribute(Qt::WA_TranslucentBackground) ? kShadow : 0;
}

void kvrUserInfoDlg::paintEvent(QPaintEvent *)
{
    // The white card and its shadow rings.
    kvrShadowDlg::paintShadow(this);

    const int origin = cardOrigin();
    const QPoint shift(origin - kShadow, origin - kShadow);
    QPainter painter(this);
    painter.drawPixmap(origin, origin, m_pixBackground);
    if (!m_pRoundMask || !g_pUserPixmap || g_pUserPixmap->isNull())
        return;
    // Scaling with KeepAspectRatioByExpanding makes the shorter side 80, and copy() then keeps the
    // top-left 80×80. A 160×120 picture becomes about 107×80, and its left 80 columns are kept.
    QPixmap picture = g_pUserPixmap->scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatioByExpanding,
                                            Qt::SmoothTransformation);
    picture = picture.copy(0, 0, kPictureSide, kPictureSide);
    picture.setMask(*m_pRoundMask);
    const QPoint at = kPictureAt + shift;
    painter.drawPixmap(at, picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::NoBrush);
    // The white ring is drawn over the masked edge, which hides the mask's hard border.
    painter.drawEllipse(QRect(at, QSize(kPictureSide, kPictureSide)));
}

void kvrUserInfoDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_ptPressGlobal = event->globalPosition().toPoint();
        // The window's top-left in global coordinates at the press. The drag then moves it by the
        // mouse's travel, so the grabbed point stays under the cursor.
        m_ptWindowAtPress = m_ptPressGlobal - event->position().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void kvrUserInfoDlg::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() gives the buttons held during the move, so only a drag with the left button held
    // moves the window.
    if (event->buttons() & Qt::LeftButton)
        move(m_ptWindowAtPress + (event->globalPosition().toPoint() - m_ptPressGlobal));
    QFrame::mouseMoveEvent(event);
}

void kvrUserInfoDlg::setVisible(bool visible)
{
    // Placed on each showing, before the window appears, so it never flashes at its old spot.
    if (visible)
        kvrShadowDlg::placeBeforeShowing(this);
    QFrame::setVisible(visible);
}
