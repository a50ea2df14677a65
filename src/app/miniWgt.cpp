/*
 * Builds the mini player: a frameless, always-on-top window with the album picture on the left,
 * and on the right a title row and a row of playback controls. Its buttons, its menu and a
 * double-click are passed on to the MainWindow it was given as parent. While the pointer is over
 * the window, the window and playback buttons show and the lyric line hides; when the pointer
 * leaves, it is the other way round, so the line set by changeLrcLine stands in for the controls.
 * The album label is lent to g_pUIRelated for as long as this window holds it. A mouse press on
 * the window starts a drag that moves it.
 */
#include "app/miniWgt.h"

#include "app/MainWindow.h"
#include "app/TopMost.h"
#include "services/core/Globals.h"
#include "services/playback/PlaybackGlobals.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/kvrOwnLoop.h"

#include <QAction>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

miniWgt *g_pMiniWgt = nullptr;

namespace {

// An empty tool tip leaves the button without one, as the minimise button is made.
QToolButton *makeMiniButton(QWidget *parent, const QString &name, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

miniWgt::miniWgt(QWidget *parent, QToolButton *lrcButton, QToolButton *backButton)
    : QFrame(parent)
    , m_pMainWnd(qobject_cast<MainWindow *>(parent))
{
    setObjectName(QStringLiteral("miniWgt"));
    // A window of its own even with the main window as parent.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    m_plabelMiniAlbumPic = new QLabel(this);
    m_plabelMiniAlbumPic->setObjectName(QStringLiteral("miniWgtm_plabelMiniAlbumPic"));
    // Others reach the album picture through g_pUIRelated; the destructor takes the pointer back
    // only if it still points at this label.
    if (g_pUIRelated)
        g_pUIRelated->m_pLabelMiniAlbumPic = m_plabelMiniAlbumPic;

    m_pFrameRight = new QFrame(this);
    m_pFrameRight->setObjectName(QStringLiteral("miniWgt_pFrameRight"));
    m_pFrameRightTop = new QFrame(m_pFrameRight);
    m_pFrameRightTop->setObjectName(QStringLiteral("miniWgt_pFrameRightTop"));

    m_miniLabelTitle = new QLabel(tr("欢迎使用澜韵音乐"), m_pFrameRightTop);
    m_miniLabelTitle->setObjectName(QStringLiteral("miniWgtm_miniLabelTitle"));
    m_miniLabelTitle->setAlignment(Qt::AlignCenter);
    // Song names and lyric lines come from the service and from tags.
    m_miniLabelTitle->setTextFormat(Qt::PlainText);
    // A long song name or lyric line is cut at the window's edge instead of widening the window.
    m_miniLabelTitle->setMinimumWidth(1);
    m_pbtnMin = makeMiniButton(m_pFrameRightTop, QStringLiteral("miniWgtm_pbtnMin"), QString());
    // The back button belongs to the caller. Adding it to the title row below reparents it into
    // this window. A null one is left out of the row, and the enter and leave handlers check for
    // it.
    m_pbtnToggleMiniC = backButton;
    m_pbtnClose = makeMiniButton(m_pFrameRightTop, QStringLiteral("miniWgtm_pbtnClose"), tr("关闭"));

    auto *titleRow = new QHBoxLayout(m_pFrameRightTop);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(9);
    titleRow->addWidget(m_miniLabelTitle);
    titleRow->addStretch();
    titleRow->addWidget(m_pbtnMin, 0, Qt::AlignTop);
    if (backButton)
        titleRow->addWidget(backButton, 0, Qt::AlignTop);
    titleRow->addWidget(m_pbtnClose, 0, Qt::AlignTop);

    m_plabelMiniLrc = new QLabel(m_pFrameRight);
    m_plabelMiniLrc->setObjectName(QStringLiteral("miniWgtm_plabelMiniLrc"));
    m_plabelMiniLrc->setTextFormat(Qt::PlainText);
    m_plabelMiniLrc->setMinimumWidth(1);
    // The lyric line starts hidden and the controls start shown; the first leaveEvent swaps them.
    m_plabelMiniLrc->hide();
    m_pTbPrev = makeMiniButton(m_pFrameRight, QStringLiteral("miniTBPrevSong"), tr("上一曲"));
    m_pTbPlay = makeMiniButton(m_pFrameRight, QStringLiteral("miniTBPlaySong"), tr("播放(快捷键:空格)"));
    m_pTbPause = makeMiniButton(m_pFrameRight, QStringLiteral("miniTBPauseSong"), tr("暂停(快捷键:空格)"));
    // Play and pause share one place; enterEvent picks which one shows from the playback state.
    m_pTbPause->hide();
    m_pTbNext = makeMiniButton(m_pFrameRight, QStringLiteral("miniTBNextSong"), tr("下一曲"));
    m_pbtnLove = makeMiniButton(m_pFrameRight, QStringLiteral("miniWgtm_pbtnLove"), tr("喜欢"));
    m_pbtnLove->setCheckable(true);

    auto *controlRow = new QHBoxLayout;
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(0);
    controlRow->addWidget(m_plabelMiniLrc);
    controlRow->addWidget(m_pTbPrev);
    controlRow->addWidget(m_pTbPlay);
    controlRow->addWidget(m_pTbPause);
    controlRow->addWidget(m_pTbNext);
    // The stretch pushes the heart to the right edge, whatever the width of the buttons before it.
    controlRow->addStretch();
    controlRow->addWidget(m_pbtnLove, 0, Qt::AlignBottom);

    auto *right = new QVBoxLayout(m_pFrameRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_pFrameRightTop);
    right->addLayout(controlRow);

    auto *window = new QHBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(m_plabelMiniAlbumPic);
    window->addWidget(m_pFrameRight);

    // The mini player has no place for the lyric switch; it keeps the button, so that it is
    // freed with the window and never turns into a stray top-level window of its own.
    if (lrcButton) {
        lrcButton->setParent(this);
        lrcButton->hide();
    }

    // Space plays or pauses while the mini player is the active window. Each shortcut belongs to
    // its button, so only the one on show answers.
    for (QToolButton *button : {m_pTbPlay, m_pTbPause}) {
        auto *space = new QShortcut(QKeySequence(Qt::Key_Space), button);
        space->setContext(Qt::WindowShortcut);
        connect(space, &QShortcut::activated, button, &QToolButton::click);
    }

    // Both only put the window away; the program goes on in the tray, or minimised without one.
    connect(m_pbtnClose, &QToolButton::clicked, this, &miniWgt::putAway);
    connect(m_pbtnMin, &QToolButton::clicked, this, &miniWgt::putAway);
    connect(m_pbtnLove, &QToolButton::clicked, this, &miniWgt::addtoMorenGedan);

    m_pMenu = new QMenu(this);
    m_pActTopMost = m_pMenu->addAction(tr("总在最前"));
    m_pActTopMost->setCheckable(true);
    // Checked to match the WindowStaysOnTopHint set above, so the first click in the menu turns
    // the flag off.
    m_pActTopMost->setChecked(true);
    connect(m_pActTopMost, &QAction::triggered, this, &miniWgt::setTopMost);
    QMenu *modes = m_pMenu->addMenu(tr("播放模式"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &miniWgt::playContextMenu);

    if (m_pMainWnd) {
        MainWindow *main = m_pMainWnd;
        // The play-mode actions and the quit action are the main window's own, so both menus show
        // one shared check state; null entries are skipped.
        for (QAction *mode : main->playModeActions()) {
            if (mode)
                modes->addAction(mode);
        }
        if (QAction *quit = main->quitAction())
            m_pMenu->addAction(quit);
        connect(m_pMenu, &QMenu::hovered, main, &MainWindow::mainMenuActHovered);
        connect(m_pMenu, &QMenu::aboutToHide, main, &MainWindow::mainMenuAbouttoHide);
        connect(m_pTbPlay, &QToolButton::clicked, main, &MainWindow::resumeOrPause);
        connect(m_pTbPause, &QToolButton::clicked, main, &MainWindow::resumeOrPause);
        connect(m_pTbPrev, &QToolButton::clicked, main, &MainWindow::playPrevSong);
        connect(m_pTbNext, &QToolButton::clicked, main, &MainWindow::playNextSong);
    }
}

miniWgt::~miniWgt()
{
    // Cleared only while it still points at this label, so a label registered later by another
    // window is not dropped.
    if (g_pUIRelated && g_pUIRelated->m_pLabelMiniAlbumPic == m_plabelMiniAlbumPic)
        g_pUIRelated->m_pLabelMiniAlbumPic = nullptr;
}

void miniWgt::changeLrcLine(const QString &sLine)
{
    m_plabelMiniLrc->setText(sLine);
}

void miniWgt::playContextMenu(const QPoint &)
{
    kvrRunOwnMenu(this, m_pMenu, QCursor::pos());
}

void miniWgt::setTopMost(bool bTopmost)
{
    g_setTopMost(this, bTopmost);
}

void miniWgt::addtoMorenGedan()
{
    // Nobody to save it for: the heart does not stay lit while the main window asks for a login.
    if (g_sMemberId.isEmpty())
        m_pbtnLove->setChecked(false);
    // The heart's check state is cleared above first when there is no member id, before the main
    // window is asked to act on the click.
    if (m_pMainWnd)
        m_pMainWnd->clickLoveButton();
}

void miniWgt::putAway()
{
    if (m_pMainWnd)
        m_pMainWnd->putAway(this);
    else
        close();
}

void miniWgt::mousePressEvent(QMouseEvent *event)
{
    m_bDragging = true;
    // The window's top-left at the press is the global point minus the local point: a press at
    // global (500, 300) that lands at (20, 10) in the window gives (480, 290).
    m_ptPressGlobal = event->globalPosition().toPoint();
    m_ptWindowAtPress = m_ptPressGlobal - event->position().toPoint();
    event->accept();
}

void miniWgt::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bDragging)
        move(m_ptWindowAtPress + (event->globalPosition().toPoint() - m_ptPressGlobal));
    event->accept();
}

void miniWgt::mouseReleaseEvent(QMouseEvent *event)
{
    m_bDragging = false;
    event->accept();
}

void miniWgt::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click anywhere on the mini player returns to the full window; without a main window
    // it is only accepted.
    if (m_pMainWnd)
        m_pMainWnd->minitoMainWnd();
    event->accept();
}

void miniWgt::enterEvent(QEnterEvent *event)
{
    m_pbtnMin->show();
    if (m_pbtnToggleMiniC)
        m_pbtnToggleMiniC->show();
    m_pbtnClose->show();
    m_pTbPrev->show();
    // With no stream (g_hStream is 0) or a paused one, play shows; otherwise pause shows, so the
    // visible button and its Space shortcut match what a click will do.
    const bool showPlay = g_hStream == 0 || (m_pMainWnd && m_pMainWnd->isPaused());
    m_pTbPlay->setVisible(showPlay);
    m_pTbPause->setVisible(!showPlay);
    m_pTbNext->show();
    m_plabelMiniLrc->hide();
    QFrame::enterEvent(event);
}

void miniWgt::leaveEvent(QEvent *event)
{
    // Every control hides, including the borrowed back button when there is one, so the lyric line
    // takes their place in the row.
    m_pbtnMin->hide();
    if (m_pbtnToggleMiniC)
        m_pbtnToggleMiniC->hide();
    m_pbtnClose->hide();
    m_pTbPrev->hide();
    m_pTbPlay->hide();
    m_pTbPause->hide();
    m_pTbNext->hide();
    m_plabelMiniLrc->show();
    QFrame::leaveEvent(event);
}
