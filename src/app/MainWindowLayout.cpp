// The window's frame: the two central frames, the grid of the normal view, the left
// navigation, the content stacks and their tab bars, the title bars with the main menu, and the
// play panel.

#include "app/MainWindow.h"

#include "app/AppLog.h"
#include "app/kvrTrayWgt.h"
#include "device/UsbSelectForm.h"
#include "library/LocalLibrary.h"
#include "library/WgtFavAllSong.h"
#include "library/WgtFavLists.h"
#include "library/WgtFavSinger.h"
#include "library/WgtLocalAllSong.h"
#include "library/WgtLocalDir.h"
#include "library/WgtLocalLists.h"
#include "library/WgtLocalSinger.h"
#include "lyrics/kvrBoxLrc.h"
#include "lyrics/kvrLrcBoxWgt.h"
#include "online/MyWebView.h"
#include "online/SkinStyle.h"
#include "online/UserLabel.h"
#include "online/WebViewControls.h"
#include "online/WgtNavigateBar.h"
#include "online/WgtSkinSet.h"
#include "platform/RegularFile.h"
#include "playlists/WgtPlaylistAll.h"
#include "playlists/WgtPlaylistChart.h"
#include "playlists/WgtPlaylistRecent.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "services/pictures/UserpicHandler.h"
#include "services/seams/PlayListSeam.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/PlayModeWgt.h"
#include "shell/SliderClick.h"
#include "shell/VolumeSliderWgt.h"
#include "shell/kvrSlideProg.h"
#include "shell/volButton.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Used when the settings hold no background key, when the saved picture and its copy in the skin
// folder are both missing, and when the saved picture is an empty string and no colour is saved
// either.
const QString kDefaultBackground = QStringLiteral(":/qss/debug/images/btnimage/else/mainbk-text.png");
// Passed to stepVolume by Ctrl+Up and Ctrl+Down; it equals the volume slider's page step, on a
// slider whose range is 0 to 10000.
constexpr int kVolumeKeyStep = 500;

// An empty tooltip sets none. pointingHand is false for the title-bar buttons and for the love,
// download and share buttons, which keep the default cursor.
QToolButton *makeButton(QWidget *parent, const QString &name, const QString &toolTip = QString(),
                        bool pointingHand = true)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    if (pointingHand)
        button->setCursor(Qt::PointingHandCursor);
    return button;
}

// No spacing and no margins, so the only gaps in a row are its explicit addSpacing calls.
QHBoxLayout *tightRow()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

// Reads the user's settings anew on each call. The picture key wins over the colour key: the
// colour is read only when the saved picture is an empty string, and the default picture ends
// every path that finds nothing.
QString MainWindow::backgroundStyleSheet() const
{
    const QSettings ini(g_settingsFilePath(g_userIniPath()), QSettings::IniFormat);
    const QString image = ini.value(SkinKeys::kBkImage, kDefaultBackground).toString();
    if (!image.isEmpty()) {
        if (QFileInfo::exists(image))
            return skinPictureStyleSheet(image);
        // A skin picture that moved away is looked for under the program's own skin folder.
        const QString skin = skinFolder() + QFileInfo(image).fileName();
        // For example a saved /old/skins/blue.png that no longer exists is looked for as
        // skinFolder() followed by blue.png; if that is missing too, the default picture is used.
        return skinPictureStyleSheet(QFileInfo::exists(skin) ? skin : kDefaultBackground);
    }
    const QString colour = ini.value(SkinKeys::kBkColour).toString();
    if (!colour.isEmpty())
        return skinColourStyleSheet(colour);
    return skinPictureStyleSheet(kDefaultBackground);
}

// Replaces the whole application style sheet: the skin's rules first, then the background rule
// from the settings, joined by a newline.
void MainWindow::dressInSkin(const QString &skinStyleSheet)
{
    // Last, so that it wins over the skin's own rules for the same widgets.
    qApp->setStyleSheet(skinStyleSheet + QLatin1Char('\n') + backgroundStyleSheet());
}

// The order of the set-up calls matters. setupTitleAndMenu reads m_pPlaylistAll's import menu and
// the play-mode group, so setupStackPages and setupPlayPanel come first; setupTopBars connects its
// counters to the play-list pages; setupLeftNavigation connects to both stacks, reads the
// downloads tab and parents the badge to m_pCentralWidgetMain, so it follows the stacks, the top
// bars and that frame.
void MainWindow::setupUILayout()
{
    g_guarded("void __thiscall MainWindow::setupUILayout(void)", g_exceptionNote, [&] {
        m_pLabelUserImage = new UserLabel;
        m_pLabelUserImage->setObjectName(QStringLiteral("labelUserImage"));
        m_pLabelUserImage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // A null picture handler is skipped.
        if (g_pUserpicHandler)
            g_pUserpicHandler->loadDefaultUserPic();

        m_pCentralWidget = new QFrame(this);
        m_pCentralWidget->setObjectName(QStringLiteral("mainCentralWidget"));
        // Both frames are children of the window: m_pCentralWidget goes into the window's own
        // layout below, while m_pCentralWidgetMain carries the grid.
        m_pCentralWidgetMain = new QFrame(this);
        m_pCentralWidgetMain->setObjectName(QStringLiteral("mainCentralWidgetMain"));

        auto *grid = new QGridLayout;
        setupPlayPanel();
        setupStackPages();
        setupTitleAndMenu();
        // The user picture spans rows 0 and 1 of column 0; the title bar and the top bars span
        // columns 1 and 2 beside it.
        grid->addWidget(m_pLabelUserImage, 0, 0, 2, 1);

        auto *titleBar = new QWidget;
        titleBar->setObjectName(QStringLiteral("mainTitleBar"));
        titleBar->setLayout(m_pMainTitleLayout);
        grid->addWidget(titleBar, 0, 1, 1, 2);
        setupTopBars();
        grid->addWidget(m_pTopBarStack, 1, 1, 1, 2);
        setupLeftNavigation();
        grid->addWidget(m_pLeftWidget, 2, 0, 1, 1);
        // Row 2 holds the left column in column 0 and the content in column 1.
        grid->addWidget(m_pContentStack, 2, 1, 1, 1);

        m_pNavigateBar = new WgtNavigateBar;
        g_pNavigateBar = m_pNavigateBar;
        grid->addWidget(m_pNavigateBar, 3, 0, 1, 2);
        // The navigation bar is also reachable through g_pNavigateBar and starts hidden; a hidden
        // widget takes no room in the grid until it is shown.
        m_pNavigateBar->hide();
        connect(m_pNavigateBar, &WgtNavigateBar::navigateInited, this, &MainWindow::dealwithNavigateInited);

        // The holder takes the play panel's grid row, at least 68 pixels high; the panel itself is
        // a separate child of the window.
        grid->addWidget(m_pPlayPanelHolder, 4, 0, 1, 2);
        grid->setSpacing(0);
        grid->setContentsMargins(0, 0, 0, 0);
        m_pCentralWidgetMain->setLayout(grid);
        // The badge lies over the left column's corner; laying out put the column above it.
        m_pLabelPlaylistBadge->raise();

        // The lyric page: its own title bar above the lyric box, which takes all spare height
        // through stretch 1.
        auto *lrcLayout = new QVBoxLayout;
        m_pFrmTitleLrc = new QFrame;
        m_pFrmTitleLrc->setObjectName(QStringLiteral("frmTitleLrc"));
        m_pFrmTitleLrc->setLayout(m_pLrcTitleLayout);
        lrcLayout->addWidget(m_pFrmTitleLrc);
        m_pBoxLrc = new kvrBoxLrc;
        // The same box is published as g_pBoxLrc; a double click on it toggles full screen.
        g_pBoxLrc = m_pBoxLrc;
        connect(m_pBoxLrc, &kvrBoxLrc::doubleClicked, this, &MainWindow::toggleLrcBoxFullscreen);
        lrcLayout->addWidget(m_pBoxLrc, 1);
        lrcLayout->setContentsMargins(0, 0, 0, 0);
        m_pLrcPage = new kvrLrcBoxWgt(this);
        m_pLrcPage->setObjectName(QStringLiteral("mainCentralWidgetLrc"));
        m_pLrcPage->setLayout(lrcLayout);
        // Hidden already now: shown with the window, the page would be polished, laid out and
        // given its scaled background, only to be hidden before the first paint.
        m_pLrcPage->hide();
        // The play panel lies on the lyric page's dark picture while it shows; the skin gives the
        // panel's title and buttons a light look there by this property. A rule that selects on
        // a property is read only when a widget is polished, so the panel is polished again.
        connect(m_ppbcLRCBox, &QAbstractButton::toggled, this, [this](bool shown) {
            m_pPlayPanel->setProperty("overLyrics", shown);
            QList<QWidget *> panel = m_pPlayPanel->findChildren<QWidget *>();
            // The panel itself is prepended, so it is repolished along with every descendant.
            panel.prepend(m_pPlayPanel);
            for (QWidget *widget : std::as_const(panel)) {
                widget->style()->unpolish(widget);
                widget->style()->polish(widget);
            }
        });

        // Installs the window's own layout, which holds only m_pCentralWidget.
        auto *own = new QHBoxLayout(this);
        own->setSpacing(0);
        own->setContentsMargins(0, 0, 0, 0);
        own->addWidget(m_pCentralWidget);

        // Fill the counters from the rows the three play-list pages already hold.
        updateCountLabels(5, m_pPlaylistAll->rowCount());
        updateCountLabels(6, m_pPlaylistRecent->rowCount());
        updateCountLabels(7, m_pPlaylistChart->rowCount());
        // The three mode actions are the same objects the play-mode group and the menus hold, so
        // the pages share their checked state.
        const QList<QAction *> playModes{m_pActModeSingle, m_pActModeOrder, m_pActModeRandom};
        m_pPlaylistRecent->setPlayModeActions(playModes);
        m_pPlaylistChart->setPlayModeActions(playModes);
        connect(m_pNavigateBar, &WgtNavigateBar::navigate2Url, this, &MainWindow::navigate2TheUrl);
    });
}

// The button ids equal the content stack's indices (0 play lists, 1 web, 2 favourites, 3 radio, 4
// local, 5 devices), but the radio button is added before favourites, so the column's order
// differs from the ids. Both stacks follow the ids through idClicked.
void MainWindow::setupLeftNavigation()
{
    m_pLeftWidget = new QFrame;
    m_pLeftWidget->setObjectName(QStringLiteral("left_widget"));
    auto *column = new QVBoxLayout(m_pLeftWidget);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    m_pLeftGroup = new QButtonGroup(this);
    m_pLeftGroup->setExclusive(true);
    // Each button is checkable in one exclusive group, so at most one section shows as checked.
    const auto leftButton = [this, column](const QString &name, int id) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        m_pLeftGroup->addButton(button, id);
        column->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    m_pTbPlaylist = leftButton(QStringLiteral("left_tbPlaylist"), 0);
    m_pTbWeb = leftButton(QStringLiteral("left_tbWeb"), 1);
    m_pTbRadio = leftButton(QStringLiteral("left_tbRadio"), 3);
    m_pTbFav = leftButton(QStringLiteral("left_tbFav"), 2);
    m_pTbLocal = leftButton(QStringLiteral("left_tbLocal"), 4);
    m_pBtnSheBei = leftButton(QStringLiteral("LeftBtnWoDeSheBei"), 5);
    m_pBtnSheBei->hide();
    m_pTbPlaylist->setToolTip(tr("播放列表"));
    m_pTbWeb->setToolTip(tr("乐库"));
    m_pTbRadio->setToolTip(tr("电台"));
    m_pTbFav->setToolTip(tr("收藏"));
    m_pTbLocal->setToolTip(tr("本地音乐"));
    m_pBtnSheBei->setToolTip(tr("我的设备"));
    // Checked to match index 1, the first page that setupStackPages and setupTopBars show.
    m_pTbWeb->setChecked(true);
    // The stretch pushes the feedback button to the column's bottom; it is not in the group, so it
    // never becomes the checked section.
    column->addStretch();
    m_pTbSuggest = new QToolButton(this);
    m_pTbSuggest->setObjectName(QStringLiteral("left_tbSuggest"));
    m_pTbSuggest->setCursor(Qt::PointingHandCursor);
    m_pTbSuggest->setToolTip(tr("意见反馈"));
    column->addWidget(m_pTbSuggest, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    m_pLabelNewSongs = new QLabel(this);
    m_pLabelNewSongs->setPixmap(QPixmap(QStringLiteral(":/qss/debug/images/btnimage/tp/List_New.png")));
    // Placed by fixed coordinates in the window, outside any layout; a click on the local button
    // hides it again.
    m_pLabelNewSongs->setGeometry(53, 357, 11, 11);
    m_pLabelNewSongs->hide();

    // A child of the frame that carries the grid, lying over the left column; setupUILayout raises
    // it after the grid is set.
    m_pLabelPlaylistBadge = new QLabel(m_pCentralWidgetMain);
    m_pLabelPlaylistBadge->setObjectName(QStringLiteral("mainm_labelPlaylistBadge"));
    QFont badgeFont = QApplication::font();
    badgeFont.setPixelSize(9);
    m_pLabelPlaylistBadge->setFont(badgeFont);
    m_pLabelPlaylistBadge->setAlignment(Qt::AlignCenter);
    m_pLabelPlaylistBadge->setGeometry(53, 76, 11, 11);
    m_pLabelPlaylistBadge->show();

    // Without a downloads tab no new-downloads dot is made here.
    if (QToolButton *downloads = m_pLocalLists ? m_pLocalLists->downloadsTabButton() : nullptr) {
        m_pLabelNewDot = new QLabel(downloads);
        m_pLabelNewDot->setPixmap(QPixmap(QStringLiteral(":/qss/debug/images/btnimage/tp/newDot.png")));
        // Just after the button's centred text "我的下载".
        m_pLabelNewDot->setGeometry(146, 10, 9, 9);
        m_pLabelNewDot->hide();
        // Opening the downloads is seeing what is new.
        connect(downloads, &QToolButton::clicked, m_pLabelNewDot, &QWidget::hide);
    }

    // Shown and hidden by the drive scan in usbChaRuBaChu; startImportFromPrompt and a click on
    // the device button hide it as well.
    m_pLabelNewDevice = new QLabel(this);
    m_pLabelNewDevice->setPixmap(QPixmap(QStringLiteral(":/rs/rs/xinshebei.png")));
    m_pLabelNewDevice->setGeometry(49, 439, 7, 7);
    m_pLabelNewDevice->hide();

    connect(m_pBtnSheBei, &QToolButton::clicked, this, &MainWindow::onmSheBeiAnNiuClicked);
    connect(m_pTbLocal, &QToolButton::clicked, m_pLabelNewSongs, &QWidget::hide);
    connect(m_pTbLocal, &QToolButton::clicked, this, &MainWindow::programShowTheAlbumWgt);
    // Both stacks follow the same id, so a section's top bar and its content change together.
    connect(m_pLeftGroup, &QButtonGroup::idClicked, m_pTopBarStack, &QStackedWidget::setCurrentIndex);
    connect(m_pLeftGroup, &QButtonGroup::idClicked, m_pContentStack, &QStackedWidget::setCurrentIndex);
    connect(m_pTbSuggest, &QToolButton::clicked, this, &MainWindow::gotoSuggestUrl);
}

// Pairs of buttons share one place, one of them visible at a time: play and pause, unmute and
// mute, and the three play-mode buttons. The buttons are made before the rows that hold them, and
// setupUILayout later connects to m_ppbcLRCBox, so this runs before it.
void MainWindow::setupPlayPanel()
{
    m_pTimerLabel = new QLabel(tr("00:00"), this);
    m_pTimerLabel->setObjectName(QStringLiteral("playwgtTimerLabel"));
    m_pTimerLabel->setToolTip(tr("已播放时间"));
    m_pBtnPlay = makeButton(this, QStringLiteral("btnplay"), tr("播放(快捷键：空格)"));
    m_pBtnPause = makeButton(this, QStringLiteral("btnpause"), tr("暂停(快捷键：空格)"));
    m_pBtnPause->hide();

    // Unmute and mute are volButtons in the same place; unmute shows at first.
    m_pBtnUnmute = new volButton(this);
    m_pBtnUnmute->setObjectName(QStringLiteral("btnunmute"));
    m_pBtnUnmute->setToolTip(tr("调整声音大小(Ctrl ↑↓)"));
    m_pBtnUnmute->setCursor(Qt::PointingHandCursor);
    m_pBtnMute = new volButton(this);
    m_pBtnMute->setObjectName(QStringLiteral("btnmute"));
    m_pBtnMute->setCursor(Qt::PointingHandCursor);
    m_pBtnMute->hide();
    // The mute buttons are published in g_pUIRelated, as the album picture is below.
    g_pUIRelated->m_pBtnUnmute = m_pBtnUnmute;
    g_pUIRelated->m_pBtnMute = m_pBtnMute;

    // The slider has no parent: the pop-up below carries it.
    m_pVolumeSlider = new SliderClick;
    m_pVolumeSlider->setObjectName(QStringLiteral("volumeslider"));
    m_pVolumeSlider->setOrientation(Qt::Vertical);
    // Range 0 to 10000 with steps of 100 and pages of 500; each value change goes to setVolume.
    m_pVolumeSlider->setRange(0, 10000);
    m_pVolumeSlider->setSingleStep(100);
    m_pVolumeSlider->setPageStep(500);
    m_pVolumeSliderWgt = new VolumeSliderWgt(this, m_pVolumeSlider);
    m_pVolumeSliderWgt->setObjectName(QStringLiteral("mainm_pVolumeSliderWgt"));

    m_pBtnPrev = makeButton(this, QStringLiteral("btnPrev"), tr("上一曲(Ctrl ←)"));
    m_pBtnNext = makeButton(this, QStringLiteral("btnNext"), tr("下一曲(Ctrl →)"));

    // The lyric switches are checkable push buttons that take no focus; their toggled signals
    // drive toggleLRC and toggleLRCBox.
    auto *btnLrc = new QPushButton(this);
    btnLrc->setObjectName(QStringLiteral("btncLRC"));
    btnLrc->setToolTip(tr("打开或关闭桌面歌词(Ctrl D)"));
    btnLrc->setFocusPolicy(Qt::NoFocus);
    btnLrc->setCheckable(true);
    btnLrc->setCursor(Qt::PointingHandCursor);
    m_pBtnLrc = btnLrc;
    auto *btnLrcBox = new QPushButton(this);
    btnLrcBox->setObjectName(QStringLiteral("m_ppbcLRCBox"));
    btnLrcBox->setToolTip(tr("打开或关闭写真模式(Ctrl C)"));
    btnLrcBox->setFocusPolicy(Qt::NoFocus);
    btnLrcBox->setCheckable(true);
    btnLrcBox->setCursor(Qt::PointingHandCursor);
    // Must exist before setupUILayout connects its toggled signal for the lyric-page look.
    m_ppbcLRCBox = btnLrcBox;

    m_pTitleLabel = new QLabel(tr("欢迎使用澜韵音乐"));
    m_pTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    // Song names come from the service and from tags.
    m_pTitleLabel->setTextFormat(Qt::PlainText);
    // Only the random-mode button is visible at first; playmodeChanged is connected to
    // showOnePlayModeBtn below.
    m_pBtnModeAC = makeButton(this, QStringLiteral("btnModeAC"), tr("循环播放所有歌曲"));
    m_pBtnModeSC = makeButton(this, QStringLiteral("btnModeSC"), tr("循环播放这首歌曲"));
    m_pBtnModeR = makeButton(this, QStringLiteral("btnModeR"), tr("随机播放所有歌曲"));
    m_pBtnModeAC->hide();
    m_pBtnModeSC->hide();
    m_pBtnShare = makeButton(this, QStringLiteral("playmainm_btnShare"), tr("分享..."), false);
    m_pBtnDown = makeButton(this, QStringLiteral("playmainm_btnDown"), tr("下载"), false);
    m_pBtnLove = makeButton(this, QStringLiteral("playmainm_btnLove"), tr("喜欢"), false);
    // Checkable; its click goes to saveThePlayingSongtoDefaultGedan.
    m_pBtnLove->setCheckable(true);
    m_pSliderProg = new kvrSlideProg(this);
    m_pSliderProg->setObjectName(QStringLiteral("SliderProgBar"));
    // The progress slider runs from 0 to 1000 whatever the song's length; its position changes go
    // to the two DealWithSliderPos handlers.
    m_pSliderProg->setRange(0, 1000);
    m_pSliderProg->setValue(0);

    // Fixed at 50 by 50 pixels whatever picture it is given.
    m_pAlbumPic = new QLabel;
    m_pAlbumPic->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pAlbumPic->setMinimumSize(50, 50);
    m_pAlbumPic->setMaximumSize(50, 50);
    g_pUIRelated->m_pLabelAlbumPic = m_pAlbumPic;

    // Reserves the panel's grid row with a minimum height of 68.
    m_pPlayPanelHolder = new QFrame;
    m_pPlayPanelHolder->setMinimumHeight(68);
    m_pPlayPanelHolder->resize(60, 68);
    m_pPlayPanel = new QWidget(this);
    m_pPlayPanel->setObjectName(QStringLiteral("playpanel"));
    m_pPlayModeWgt = new PlayModeWgt(this);
    m_pPlayModeWgt->setObjectName(QStringLiteral("mainm_pPlayModeWidget"));
    // The tray widget may be absent.
    if (g_pTrayWgt)
        g_pTrayWgt->setTitle(tr("欢迎使用澜韵音乐"));

    // The panel's keys are shortcuts of their own, not the buttons' shortcut property: a style
    // sheet that gives a button its text (qproperty-text, as ss.css does for the desktop-lyrics
    // switch) replaces that property with the text's mnemonic. A key belongs to its button, so it
    // is off while the button is hidden, as in the full-screen lyric box.
    new QShortcut(QKeySequence(tr("Ctrl+Left")), m_pBtnPrev, m_pBtnPrev, &QAbstractButton::animateClick);
    new QShortcut(QKeySequence(tr("Ctrl+Right")), m_pBtnNext, m_pBtnNext, &QAbstractButton::animateClick);
    new QShortcut(QKeySequence(tr("Ctrl+D")), m_pBtnLrc, m_pBtnLrc, &QAbstractButton::animateClick);
    new QShortcut(QKeySequence(tr("Ctrl+C")), m_ppbcLRCBox, m_ppbcLRCBox, &QAbstractButton::animateClick);
    // The volume keys act on the press like the others: by the release of the arrow, Ctrl is
    // often let go already. They belong to the window, as the volume button hides while muted.
    new QShortcut(QKeySequence(tr("Ctrl+Up")), this, this, [this] { stepVolume(kVolumeKeyStep); });
    new QShortcut(QKeySequence(tr("Ctrl+Down")), this, this, [this] { stepVolume(-kVolumeKeyStep); });
    // Space clicks whichever of play and pause is shown: a hidden button's shortcut is inactive.
    for (QToolButton *button : {m_pBtnPlay, m_pBtnPause}) {
        // Window context: the key works anywhere in the active window, not only while the button
        // has focus. Emitting clicked calls resumeOrPause directly.
        auto *space = new QShortcut(QKeySequence(Qt::Key_Space), button);
        space->setContext(Qt::WindowShortcut);
        connect(space, &QShortcut::activated, button, [button] { emit button->clicked(); });
    }

    // A QActionGroup is exclusive by default, so one mode is checked at a time; its triggered
    // signal goes to setPlayMode.
    m_pPlayModeGroup = new QActionGroup(this);
    const auto modeAction = [this](const QString &text) {
        auto *action = new QAction(text, this);
        action->setCheckable(true);
        m_pPlayModeGroup->addAction(action);
        return action;
    };
    m_pActModeSingle = modeAction(tr("单曲循环"));
    m_pActModeOrder = modeAction(tr("顺序播放"));
    m_pActModeRandom = modeAction(tr("随机播放"));

    // Title row: the song title at the left, love, download and share at the right, all on the
    // row's bottom edge.
    auto *titleRow = tightRow();
    titleRow->addSpacing(6);
    titleRow->addWidget(m_pTitleLabel, 0, Qt::AlignBottom);
    titleRow->addStretch();
    titleRow->addWidget(m_pBtnLove, 0, Qt::AlignBottom);
    titleRow->addSpacing(9);
    titleRow->addWidget(m_pBtnDown, 0, Qt::AlignBottom);
    titleRow->addSpacing(9);
    titleRow->addWidget(m_pBtnShare, 0, Qt::AlignBottom);
    titleRow->addSpacing(59);
    auto *progressRow = tightRow();
    progressRow->addWidget(m_pSliderProg, 0, Qt::AlignVCenter);
    progressRow->addWidget(m_pTimerLabel, 0, Qt::AlignVCenter);
    // The middle column stacks the title row over the progress row.
    auto *middle = new QVBoxLayout;
    middle->setSpacing(0);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addLayout(titleRow);
    middle->addLayout(progressRow);
    // Left to right: previous, play or pause, next, then after a stretch the album picture, the
    // title and progress column, the volume button, the two lyric switches and the play-mode
    // button.
    auto *panelRow = tightRow();
    panelRow->addSpacing(67);
    panelRow->addWidget(m_pBtnPrev, 0, Qt::AlignVCenter);
    panelRow->addSpacing(9);
    panelRow->addWidget(m_pBtnPlay, 0, Qt::AlignVCenter);
    panelRow->addWidget(m_pBtnPause, 0, Qt::AlignVCenter);
    panelRow->addSpacing(9);
    panelRow->addWidget(m_pBtnNext, 0, Qt::AlignVCenter);
    panelRow->addStretch();
    panelRow->addWidget(m_pAlbumPic);
    panelRow->addLayout(middle);
    panelRow->addSpacing(32);
    panelRow->addWidget(m_pBtnUnmute, 0, Qt::AlignVCenter);
    panelRow->addWidget(m_pBtnMute, 0, Qt::AlignVCenter);
    panelRow->addSpacing(9);
    panelRow->addWidget(m_ppbcLRCBox);
    panelRow->addSpacing(9);
    panelRow->addWidget(m_pBtnLrc);
    panelRow->addSpacing(9);
    panelRow->addWidget(m_pBtnModeAC, 0, Qt::AlignVCenter);
    panelRow->addWidget(m_pBtnModeSC, 0, Qt::AlignVCenter);
    panelRow->addWidget(m_pBtnModeR, 0, Qt::AlignVCenter);
    panelRow->addSpacing(15);
    m_pPlayPanel->setLayout(panelRow);

    connect(m_pVolumeSlider, &SliderClick::valueChanged, this, &MainWindow::setVolume);
    // Either volume button opens the slider's pop-up; the slider losing focus closes it.
    connect(m_pBtnUnmute, &volButton::clicked, m_pVolumeSliderWgt, &VolumeSliderWgt::showVolumeSliderWgt);
    connect(m_pBtnMute, &volButton::clicked, m_pVolumeSliderWgt, &VolumeSliderWgt::showVolumeSliderWgt);
    connect(m_pVolumeSlider, &SliderClick::focusOut, m_pVolumeSliderWgt,
            &VolumeSliderWgt::hideVolumeSliderWgt);
    // This button and m_pActLrc both go to toggleLRC.
    connect(m_pBtnLrc, &QAbstractButton::toggled, this, &MainWindow::toggleLRC);
    connect(m_ppbcLRCBox, &QAbstractButton::toggled, this, &MainWindow::toggleLRCBox);
    connect(m_pBtnPlay, &QToolButton::clicked, this, &MainWindow::resumeOrPause);
    connect(m_pBtnPause, &QToolButton::clicked, this, &MainWindow::resumeOrPause);
    connect(m_pBtnPrev, &QToolButton::clicked, this, &MainWindow::playPrevSong);
    connect(m_pBtnNext, &QToolButton::clicked, this, &MainWindow::playNextSong);
    connect(m_pPlayModeGroup, &QActionGroup::triggered, this, &MainWindow::setPlayMode);
    connect(m_pBtnShare, &QToolButton::clicked, this, &MainWindow::shareThePlayingSong);
    connect(m_pBtnDown, &QToolButton::clicked, this, &MainWindow::downThePlayingSong);
    connect(m_pBtnLove, &QToolButton::clicked, this, &MainWindow::saveThePlayingSongtoDefaultGedan);
    connect(m_pSliderProg, &kvrSlideProg::curSliderPosChanged, this, &MainWindow::DealWithSliderPosChange);
    connect(m_pSliderProg, &kvrSlideProg::curSliderPosChanging, this, &MainWindow::DealWithSliderPosChanging);
    // A mode change from the pop-up updates both the checked action and the visible mode button.
    connect(m_pPlayModeWgt, &PlayModeWgt::playmodeChanged, this, &MainWindow::setPlayModeActionCheckState);
    connect(m_pPlayModeWgt, &PlayModeWgt::playmodeChanged, this, &MainWindow::showOnePlayModeBtn);
    for (QToolButton *mode : {m_pBtnModeAC, m_pBtnModeSC, m_pBtnModeR})
        connect(mode, &QToolButton::clicked, m_pPlayModeWgt, &PlayModeWgt::showPlayModeWgt);
}

// Only sets g_sWebCacheDir under g_sDataDir and makes the folder.
void MainWindow::setupWebEngine()
{
    g_sWebCacheDir = g_sDataDir + QStringLiteral("/cache/");
    // Without the folder the pages still load, only without a disk cache.
    QDir().mkpath(g_sWebCacheDir);
    // The profile itself, and with it the engine's start, comes with the first view
    // (g_webEngineProfile), after the window has painted.
}

// The content stack's page order is fixed: 0 play lists, 1 web pages, 2 favourites, 3 radio, 4
// local music, 5 devices. These indices are the left buttons' ids and the top bars' order, and 5
// is kDeviceSection in the device code.
void MainWindow::setupStackPages()
{
    m_pContentStack = new QStackedWidget(this);

    m_pPlaylistStack = new QStackedWidget;
    m_pPlaylistStack->setObjectName(QStringLiteral("mainm_swPlaylist"));
    m_pPlaylistAll = new WgtPlaylistAll;
    m_pPlaylistAll->setObjectName(QStringLiteral("maing_wPlayList"));
    g_pWgtPlaylistAll = m_pPlaylistAll;
    m_pPlaylistRecent = new WgtPlaylistRecent;
    m_pPlaylistRecent->setObjectName(QStringLiteral("mainm_wPlaylistRecent"));
    m_pPlaylistChart = new WgtPlaylistChart;
    m_pPlaylistChart->setObjectName(QStringLiteral("mainm_wPlaylistChart"));
    // Stack order: all songs, recent, chart. The seam registered after them gets the address of
    // the member m_playListPages, which lives as long as the window.
    m_pPlaylistStack->addWidget(m_pPlaylistAll);
    m_pPlaylistStack->addWidget(m_pPlaylistRecent);
    m_pPlaylistStack->addWidget(m_pPlaylistChart);
    // The engine asks the pages for the next song from here on.
    g_setPlayListSeam(&m_playListPages);

    setupWebEngine();
    auto *webFrame = new QWidget;
    webFrame->setObjectName(QStringLiteral("mainm_wWeb"));
    auto *webRow = new QHBoxLayout(webFrame);
    webRow->setSpacing(0);
    webRow->setContentsMargins(0, 0, 0, 0);
    m_pWebStack = new QStackedWidget(this);
    m_pWebStack->setObjectName(QStringLiteral("webm_swWebView"));
    const ServiceEndpoints &endpoints = g_endpoints();
    // The five views are added in the order of the five web tabs in setupTopBars; each view only
    // records its address in m_sUrl here.
    const QList<std::pair<QString, QString>> pages = {
        {QStringLiteral("webm_wWebViewHome"), endpoints.homePage},
        {QStringLiteral("webm_wWebViewCharts"), endpoints.chartPage},
        {QStringLiteral("webm_wWebViewHaoge"), endpoints.singerPage},
        {QStringLiteral("webm_wWebViewFenlei"), endpoints.categoryPage},
        {QStringLiteral("webm_wWebViewSearch"), endpoints.topicPage},
    };
    for (const auto &[name, address] : pages) {
        auto *view = new MyWebView(nullptr, false);
        view->setObjectName(name);
        view->m_sUrl = address;
        m_pWebStack->addWidget(view);
        // m_webViews keeps the views in the same order as the stack.
        m_webViews << view;
    }
    webRow->addWidget(m_pWebStack);

    m_pFavStack = new QStackedWidget;
    m_pFavStack->setObjectName(QStringLiteral("mainm_swFav"));
    m_pFavLists = new WgtFavLists;
    m_pFavLists->setObjectName(QStringLiteral("mainm_wFavLists"));
    m_pFavSinger = new WgtFavSinger;
    m_pFavSinger->setObjectName(QStringLiteral("mainm_wFavSinger"));
    m_pFavAllSong = new WgtFavAllSong;
    m_pFavAllSong->setObjectName(QStringLiteral("mainm_wFavAllSong"));
    m_pFavStack->addWidget(m_pFavLists);
    m_pFavStack->addWidget(m_pFavSinger);
    m_pFavStack->addWidget(m_pFavAllSong);

    // The radio stack starts empty.
    m_pRadioStack = new QStackedWidget;
    m_pRadioStack->setObjectName(QStringLiteral("webradiom_swWebViewRadio"));

    m_pLocalStack = new QStackedWidget;
    m_pLocalStack->setObjectName(QStringLiteral("mainm_swLocal"));
    m_pLocalDir = new WgtLocalDir;
    m_pLocalDir->setObjectName(QStringLiteral("mainm_wLocalSinger"));
    m_pLocalLists = new WgtLocalLists;
    m_pLocalLists->setObjectName(QStringLiteral("mainm_wLocalLists"));
    m_pLocalSinger = new WgtLocalSinger;
    m_pLocalSinger->setObjectName(QStringLiteral("mainm_wLocalSinger"));
    m_pLocalAllSong = new WgtLocalAllSong;
    m_pLocalAllSong->setObjectName(QStringLiteral("mainm_wLocalAllSong"));
    m_pLocalStack->addWidget(m_pLocalDir);
    m_pLocalStack->addWidget(m_pLocalLists);
    m_pLocalStack->addWidget(m_pLocalSinger);
    m_pLocalStack->addWidget(m_pLocalAllSong);
    // Owned by the window through unique_ptr, and given the four local pages to work on.
    m_pLocalLibrary =
        std::make_unique<LocalLibrary>(m_pLocalAllSong, m_pLocalSinger, m_pLocalLists, m_pLocalDir);

    // Page 0 of the device stack is the chooser; transfer pages are added after it, which is why
    // clearTransferPages stops at index 1.
    m_pSheBeiStack = new QStackedWidget;
    m_pUsbSelectForm = new UsbSelectForm(this);
    // A static member function, so the chooser can scan drives without a window pointer.
    m_pUsbSelectForm->setDriveSource(&MainWindow::scanUsbDrives);
    m_pSheBeiStack->addWidget(m_pUsbSelectForm);

    m_pContentStack->addWidget(m_pPlaylistStack);
    m_pContentStack->addWidget(webFrame);
    m_pContentStack->addWidget(m_pFavStack);
    m_pContentStack->addWidget(m_pRadioStack);
    m_pContentStack->addWidget(m_pLocalStack);
    m_pContentStack->addWidget(m_pSheBeiStack);
    // The web pages show first.
    m_pContentStack->setCurrentIndex(1);

    // Favourite add and remove answers go straight to the lists page, only when a request handler
    // exists.
    if (g_phttpHandler) {
        connect(g_phttpHandler, &httpRequestHandler::favResponseSuccessed, m_pFavLists,
                &WgtFavLists::dealwithFavOp);
        connect(g_phttpHandler, &httpRequestHandler::favResponseFailed, m_pFavLists,
                &WgtFavLists::dealwithFavOpErr);
    }
}

// The tab has no parent until a layout places it; `id` is what the group's idClicked reports.
QToolButton *MainWindow::makeTab(QButtonGroup *group, const QString &text, const QString &name, int id)
{
    auto *tab = new QToolButton;
    tab->setText(text);
    tab->setObjectName(name);
    tab->setCheckable(true);
    tab->setCursor(Qt::PointingHandCursor);
    group->addButton(tab, id);
    return tab;
}

// The six bars are added in the content stack's order, so one index selects a section's bar and
// page alike.
void MainWindow::setupTopBars()
{
    m_pTopBarStack = new QStackedWidget(this);
    m_pTopBarStack->setObjectName(QStringLiteral("top_swTopBars"));

    const auto countLabel = [](const QString &name, bool hidden) {
        auto *label = new QLabel;
        label->setObjectName(name);
        label->setVisible(!hidden);
        return label;
    };
    // A section's counters share one slot as wide as the style sheet makes it: a count that grows,
    // shrinks, is empty or hidden leaves the tabs beside it where they are, so a click lands on the
    // tab it aimed at.
    const auto countSlot = [](std::initializer_list<QLabel *> labels) {
        // Each label ignores its size hint across, so a long count never widens the slot.
        auto *slot = new QWidget;
        slot->setObjectName(QStringLiteral("topm_wCountSlot"));
        auto *row = tightRow();
        for (QLabel *label : labels) {
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(label);
        }
        slot->setLayout(row);
        return slot;
    };
    // Play-list counters are read-only, borderless, transparent line edits; each page listens to
    // its counter's textChanged through onGeQuSHu.
    const auto countField = [](const QString &name, bool hidden) {
        auto *field = new QLineEdit;
        field->setObjectName(name);
        field->setReadOnly(true);
        field->setStyleSheet(QStringLiteral("border: 0px;background-color:transparent;"));
        field->setContextMenuPolicy(Qt::NoContextMenu);
        field->setVisible(!hidden);
        return field;
    };

    // Play lists.
    auto *playlistBar = new QWidget;
    playlistBar->setObjectName(QStringLiteral("top_wTopBtnsPlaylist"));
    auto *playlistRow = tightRow();
    // Only the all-songs counter shows at first, matching tab 0 checked below.
    m_pCountPlaylistAll = countField(QStringLiteral("topm_pLabelPlaylistAll"), false);
    m_pCountPlaylistRecent = countField(QStringLiteral("topm_pLabelPlaylistRecent"), true);
    m_pCountPlaylistChart = countField(QStringLiteral("topm_pLabelPlaylistChart"), true);
    playlistRow->addWidget(m_pCountPlaylistAll);
    playlistRow->addWidget(m_pCountPlaylistRecent);
    playlistRow->addWidget(m_pCountPlaylistChart);
    playlistRow->addSpacing(2);
    m_pPlaylistTabs = new QButtonGroup(this);
    playlistRow->addWidget(makeTab(m_pPlaylistTabs, tr("全部歌曲"), QStringLiteral("topm_tbPlaylistAll"), 0));
    playlistRow->addWidget(
        makeTab(m_pPlaylistTabs, tr("我听过的"), QStringLiteral("topm_tbPlaylistRecent"), 1));
    playlistRow->addWidget(
        makeTab(m_pPlaylistTabs, tr("我最常听"), QStringLiteral("topm_tbPlaylistChart"), 2));
    playlistRow->addStretch();
    playlistBar->setLayout(playlistRow);
    m_pPlaylistTabs->button(0)->setChecked(true);
    connect(m_pPlaylistTabs, &QButtonGroup::idClicked, this, &MainWindow::showThePlaylistWgt);
    connect(m_pCountPlaylistAll, &QLineEdit::textChanged, m_pPlaylistAll, &WgtPlaylistAll::onGeQuSHu);
    connect(m_pCountPlaylistRecent, &QLineEdit::textChanged, m_pPlaylistRecent,
            &WgtPlaylistRecent::onGeQuSHu);
    connect(m_pCountPlaylistChart, &QLineEdit::textChanged, m_pPlaylistChart, &WgtPlaylistChart::onGeQuSHu);

    // Web pages.
    auto *webBar = new QWidget;
    webBar->setObjectName(QStringLiteral("topm_wTopBtnsWeb"));
    auto *webRow = new QHBoxLayout(webBar);
    webRow->setSpacing(0);
    webRow->addWidget(countLabel(QStringLiteral("topm_labelPlaylistSongCount"), true));
    // A fixed 234-pixel gap before the web tabs.
    webRow->addSpacing(234);
    m_pWebTabs = new QButtonGroup(this);
    webRow->addWidget(makeTab(m_pWebTabs, tr("首页"), QStringLiteral("topm_tbWebHome"), 0));
    webRow->addWidget(makeTab(m_pWebTabs, tr("排行榜"), QStringLiteral("topm_tbWebCharts"), 1));
    webRow->addWidget(makeTab(m_pWebTabs, tr("歌手"), QStringLiteral("top_tbWebHaoge"), 2));
    webRow->addWidget(makeTab(m_pWebTabs, tr("曲风"), QStringLiteral("top_tbWebFenlei"), 3));
    webRow->addWidget(makeTab(m_pWebTabs, tr("专题"), QStringLiteral("top_tbWebSearch"), 4));
    webRow->addStretch();
    m_pWebTabs->button(0)->setChecked(true);
    // The tab ids 0 to 4 go to showTheWebWgt.
    connect(m_pWebTabs, &QButtonGroup::idClicked, this, &MainWindow::showTheWebWgt);

    // Favourites.
    auto *favBar = new QWidget;
    favBar->setObjectName(QStringLiteral("topm_wTopBtnsFav"));
    auto *favRow = new QHBoxLayout(favBar);
    favRow->setSpacing(0);
    m_pLabelFavSingerCount = countLabel(QStringLiteral("topm_labelFavSingerCount"), true);
    m_pLabelFavAllSong = countLabel(QStringLiteral("topm_pLabelAllSong"), true);
    // The list count shows, matching the lists tab checked below.
    m_pLabelFavListCount = countLabel(QStringLiteral("topm_labelFavListCount"), false);
    favRow->addWidget(countSlot({m_pLabelFavSingerCount, m_pLabelFavAllSong, m_pLabelFavListCount}));
    favRow->addSpacing(2);
    m_pFavTabs = new QButtonGroup(this);
    favRow->addWidget(makeTab(m_pFavTabs, tr("歌单"), QStringLiteral("topm_tbFavLists"), 0));
    favRow->addWidget(makeTab(m_pFavTabs, tr("收藏的歌手"), QStringLiteral("topm_tbFavSinger"), 1));
    favRow->addWidget(makeTab(m_pFavTabs, tr("全部歌曲"), QStringLiteral("topm_tbFavAllsong"), 2));
    favRow->addStretch();
    m_pFavTabs->button(0)->setChecked(true);
    connect(m_pFavTabs, &QButtonGroup::idClicked, this, &MainWindow::showTheFavWgt);

    // Radio: the channel buttons arrive with the channel list.
    m_pRadioBar = new QWidget;
    m_pRadioBar->setObjectName(QStringLiteral("top_wTopBtnsRadio"));
    // The bar and this group start empty; channel buttons added later report their ids to
    // onFmButtonGroupClicked.
    m_pFmGroup = new QButtonGroup(this);
    connect(m_pFmGroup, &QButtonGroup::idClicked, this, &MainWindow::onFmButtonGroupClicked);

    // Local music.
    auto *localBar = new QWidget;
    localBar->setObjectName(QStringLiteral("topm_wTopBtnsLocal"));
    auto *localRow = tightRow();
    // The folder count shows, matching the folder tab checked below.
    m_pLabelLocalDirCount = countLabel(QStringLiteral("topm_pLabelAllSong"), false);
    m_pLabelLocalAllSong = countLabel(QStringLiteral("topm_pLabelAllSong"), true);
    m_pLabelLocalSingerCount = countLabel(QStringLiteral("topm_labelLocalSingerCount"), true);
    m_pLabelLocalAlbumCount = countLabel(QStringLiteral("topm_labelLocalAlbumCount"), true);
    localRow->addWidget(countSlot(
        {m_pLabelLocalDirCount, m_pLabelLocalAllSong, m_pLabelLocalSingerCount, m_pLabelLocalAlbumCount}));
    localRow->addSpacing(2);
    m_pLocalTabs = new QButtonGroup(this);
    localRow->addWidget(makeTab(m_pLocalTabs, tr("目录"), QStringLiteral("topm_tbLocalAlbum"), 0));
    localRow->addWidget(makeTab(m_pLocalTabs, tr("专辑"), QStringLiteral("topm_tbLocalAlbum"), 1));
    localRow->addWidget(makeTab(m_pLocalTabs, tr("歌手"), QStringLiteral("topm_tbLocalSinger"), 2));
    localRow->addWidget(makeTab(m_pLocalTabs, tr("全部歌曲"), QStringLiteral("topm_tbLocalAllsong"), 3));
    localRow->addStretch();
    localBar->setLayout(localRow);
    m_pLocalTabs->button(0)->setChecked(true);
    connect(m_pLocalTabs, &QButtonGroup::idClicked, this, &MainWindow::showTheLocalWgt);

    // The device section's bar has no controls.
    auto *sheBeiBar = new QWidget;
    sheBeiBar->setObjectName(QStringLiteral("mSheBeiBeiJingTiao"));

    m_pTopBarStack->addWidget(playlistBar);
    m_pTopBarStack->addWidget(webBar);
    m_pTopBarStack->addWidget(favBar);
    m_pTopBarStack->addWidget(m_pRadioBar);
    m_pTopBarStack->addWidget(localBar);
    m_pTopBarStack->addWidget(sheBeiBar);
    m_pTopBarStack->setCurrentIndex(1);

    // Back and reload start hidden and disabled; WebViewControls is given the back button.
    m_pTbWebBack = new QToolButton(this);
    m_pTbWebBack->setObjectName(QStringLiteral("topm_tbWebBack"));
    m_pTbWebBack->setEnabled(false);
    m_pTbWebBack->hide();
    m_pTbWebReload = new QToolButton(this);
    m_pTbWebReload->setObjectName(QStringLiteral("topm_tbWebReload"));
    m_pTbWebReload->setEnabled(false);
    m_pTbWebReload->hide();
    WebViewControls::setBackButton(m_pTbWebBack);
    connect(m_pTbWebBack, &QToolButton::clicked, this, &MainWindow::webBack);
    connect(m_pTbWebReload, &QToolButton::clicked, this, &MainWindow::webReload);
}

// Must follow setupStackPages and setupPlayPanel, since it reads m_pPlaylistAll's import menu and
// the play-mode actions. The main menu and the lyric page's menu share the same QAction objects,
// so a check or trigger in one shows in the other.
void MainWindow::setupTitleAndMenu()
{
    // Desktop lyrics and the equaliser are checkable actions whose toggled signal carries the new
    // state to toggleLRC and toggleEq.
    m_pActLrc = new QAction(tr("显示桌面歌词"), this);
    m_pActLrc->setCheckable(true);
    connect(m_pActLrc, &QAction::toggled, this, &MainWindow::toggleLRC);
    m_pActEq = new QAction(tr("显示均衡器"), this);
    m_pActEq->setCheckable(true);
    connect(m_pActEq, &QAction::toggled, this, &MainWindow::toggleEq);
    g_pUIRelated->m_pActEq = m_pActEq;

    m_pActQuit =
        new QAction(QIcon(QStringLiteral(":/qss/debug/images/btnimage/mu/icon_quit1.png")), tr("退出"), this);
    connect(m_pActQuit, &QAction::triggered, this, &MainWindow::quitting);
    m_pActConfig = new QAction(QIcon(QStringLiteral(":/qss/debug/images/btnimage/mu/icon_set1.png")),
                               tr("设置中心"), this);
    connect(m_pActConfig, &QAction::triggered, this, &MainWindow::showConfig);

    m_pMainMenu = new QMenu(this);
    m_pMainMenu->setObjectName(QStringLiteral("mainMenu"));
    m_pActMini = new QAction(tr("迷你模式"), this);
    m_pActTopMost = new QAction(tr("总在最前"), this);
    m_pActTopMost->setCheckable(true);
    m_pActSkin = new QAction(tr("换肤"), this);
    m_pActLogin = new QAction(QIcon(QStringLiteral(":/qss/debug/images/btnimage/mu/icon_people1.png")),
                              tr("登录"), this);
    m_pMainMenu->addAction(m_pActLogin);
    m_pMainMenu->addSeparator();
    // The add-songs submenu holds actions that belong to the play-list page's import menu.
    QMenu *addMenu = m_pMainMenu->addMenu(tr("添加歌曲"));
    // The queue's own add-files and add-folder actions; its quick scan stays on the page's button.
    addMenu->addActions(m_pPlaylistAll->importMenu()->actions().mid(0, 2));
    QMenu *modeMenu = m_pMainMenu->addMenu(tr("循环模式"));
    modeMenu->addActions(m_pPlayModeGroup->actions());
    m_pMainMenu->addSeparator();
    m_pMainMenu->addAction(m_pActSkin);
    m_pMainMenu->addAction(m_pActMini);
    m_pMainMenu->addAction(m_pActTopMost);
    m_pMainMenu->addAction(m_pActLrc);
    m_pMainMenu->addAction(m_pActEq);
    m_pMainMenu->addSeparator();
    connect(m_pActLogin, &QAction::triggered, this, &MainWindow::login);
    m_pWgtSkin = new WgtSkinSet(this);
    m_pWgtSkin->setObjectName(QStringLiteral("mainm_pwgtSkin"));
    connect(m_pActSkin, &QAction::triggered, m_pWgtSkin, &WgtSkinSet::showWgt);
    connect(m_pActMini, &QAction::triggered, this, &MainWindow::showMini);
    connect(m_pActTopMost, &QAction::triggered, this, &MainWindow::setTopMost);
    m_pMainMenu->addAction(m_pActConfig);
    m_pMainMenu->addSeparator();
    m_pActDingShi = new QAction(QIcon(QStringLiteral(":/rs/dingSHi_1.png")), tr("定时关机"), this);
    m_pActAbout = new QAction(tr("关于..."), this);
    m_pActUpdate = new QAction(tr("在线升级"), this);
    m_pMainMenu->addAction(m_pActDingShi);
    m_pMainMenu->addAction(m_pActAbout);
    m_pMainMenu->addAction(m_pActUpdate);
    m_pMainMenu->addAction(m_pActQuit);
    connect(m_pActDingShi, &QAction::triggered, this, &MainWindow::onActDingShiGuanJi);
    connect(m_pActAbout, &QAction::triggered, this, &MainWindow::showAbout);
    connect(m_pActUpdate, &QAction::triggered, this, &MainWindow::manualUpdate);
    // Hovering and hiding the menu go to mainMenuActHovered and mainMenuAbouttoHide.
    connect(m_pMainMenu, &QMenu::hovered, this, &MainWindow::mainMenuActHovered);
    connect(m_pMainMenu, &QMenu::aboutToHide, this, &MainWindow::mainMenuAbouttoHide);
    // After the menu has gone: while it is open it holds the pointer.
    connect(
        m_pMainMenu, &QMenu::aboutToHide, this, [this] { forgetPointer(false); }, Qt::QueuedConnection);

    m_pBtnLogin = makeButton(this, QStringLiteral("btnLogin"), tr("登录请单击这里"));
    m_pBtnLogin->setText(tr("澜韵音乐｜登录"));
    auto *countPicture = new QLabel;
    countPicture->setPixmap(QPixmap(QStringLiteral(":/qss/debug/images/btnimage/tp/tingCount.png")));
    // Plain text, so the count is never read as markup; the tooltip is rich text.
    m_pLabelCurUserCount = new QLabel(tr("500000人"));
    m_pLabelCurUserCount->setObjectName(QStringLiteral("g_labelCurUserCount"));
    m_pLabelCurUserCount->setTextFormat(Qt::PlainText);
    m_pLabelCurUserCount->setToolTip(
        tr("<p style='border: 1px solid green; border-radius: 2px;white-space:pre'>当前<span "
           "style='color:green;'>20000000</span>人与您一起听澜韵音乐</p>"));
    m_pSearchEdit = new QLineEdit;
    m_pSearchEdit->setObjectName(QStringLiteral("RightSearchEdt"));
    // The hint is real text in grey, not a placeholder; searchContentChanged listens to
    // textEdited, which setText does not emit, so the hint starts no search.
    m_pSearchEdit->setStyleSheet(QStringLiteral("color:rgb(193,193,193)"));
    m_pSearchEdit->setText(tr("搜索歌手、歌曲"));
    // The search button is a child of the edit, placed inside it at x 170, y 4.
    m_pSearchBtn = makeButton(m_pSearchEdit, QStringLiteral("RightSearchBtn"));
    m_pSearchBtn->move(170, 4);
    WebViewControls::setSearchControls(m_pSearchEdit, m_pSearchBtn);
    auto *btnSkin = makeButton(this, QStringLiteral("btnSkin"), tr("皮肤"), false);
    auto *btnMain = makeButton(this, QStringLiteral("btnMain"), tr("主菜单"), false);
    // InstantPopup opens the main menu on the press itself.
    btnMain->setMenu(m_pMainMenu);
    btnMain->setPopupMode(QToolButton::InstantPopup);
    auto *btnMin = new QPushButton(this);
    btnMin->setObjectName(QStringLiteral("btnmin"));
    btnMin->setToolTip(tr("最小化"));
    auto *btnMini = makeButton(this, QStringLiteral("btnToggleMini"), tr("切换到迷你模式"), false);
    auto *btnClose = makeButton(this, QStringLiteral("btnclose"), tr("关闭"), false);

    // Stored, not installed: setupUILayout sets it on the title-bar widget.
    auto *title = new QHBoxLayout;
    title->setObjectName(QStringLiteral("mainTitleLayout"));
    title->setContentsMargins(12, 7, 12, 7);
    title->setSpacing(0);
    title->addWidget(m_pBtnLogin, 0, Qt::AlignCenter);
    title->addSpacing(10);
    title->addWidget(countPicture, 0, Qt::AlignCenter);
    title->addSpacing(4);
    title->addWidget(m_pLabelCurUserCount, 0, Qt::AlignCenter);
    title->addStretch();
    title->addWidget(m_pSearchEdit, 0, Qt::AlignCenter);
    title->addSpacing(68);
    title->addWidget(btnSkin, 0, Qt::AlignCenter);
    title->addSpacing(10);
    title->addWidget(btnMain, 0, Qt::AlignCenter);
    title->addSpacing(10);
    title->addWidget(btnMin, 0, Qt::AlignCenter);
    title->addSpacing(10);
    title->addWidget(btnMini, 0, Qt::AlignCenter);
    title->addSpacing(10);
    title->addWidget(btnClose, 0, Qt::AlignCenter);
    m_pMainTitleLayout = title;

    // The login button and the login menu action both go to login.
    connect(m_pBtnLogin, &QToolButton::clicked, this, &MainWindow::login);
    connect(btnSkin, &QToolButton::clicked, m_pWgtSkin, &WgtSkinSet::showWgt);
    connect(btnMini, &QToolButton::clicked, this, &MainWindow::showMini);
    connect(btnMin, &QPushButton::clicked, this, &MainWindow::minimiseWindow);
    connect(btnClose, &QToolButton::clicked, this, &MainWindow::closeBtnHandler);
    connect(m_pSearchBtn, &QToolButton::clicked, this, &MainWindow::searchThroughNet);
    connect(m_pSearchEdit, &QLineEdit::textEdited, this, &MainWindow::searchContentChanged);

    // The lyric page's title bar.
    auto *btnReturn = makeButton(this, QStringLiteral("btnReturntoMain"), tr("返回普通模式(快捷键：Esc)"));
    // Esc returns from the lyric page through showNormalFromLrc.
    btnReturn->setShortcut(QKeySequence(tr("Esc")));
    // The lyric title bar reuses the main bar's object names, so the same skin rules dress its
    // buttons.
    auto *lrcMain = makeButton(this, QStringLiteral("btnMain"), tr("主菜单"), false);
    auto *lrcMin = makeButton(this, QStringLiteral("btnmin"), tr("最小化"), false);
    auto *lrcMini = makeButton(this, QStringLiteral("btnToggleMini"), tr("切换到迷你模式"), false);
    auto *lrcClose = makeButton(this, QStringLiteral("btnclose"), tr("关闭"), false);
    auto *lrcTitle = new QHBoxLayout;
    lrcTitle->setObjectName(QStringLiteral("lrcTitleLayout"));
    lrcTitle->setContentsMargins(15, 13, 12, 0);
    lrcTitle->setSpacing(0);
    lrcTitle->addWidget(btnReturn);
    lrcTitle->addStretch();
    lrcTitle->addWidget(lrcMain, 0, Qt::AlignTop);
    lrcTitle->addSpacing(10);
    lrcTitle->addWidget(lrcMin, 0, Qt::AlignTop);
    lrcTitle->addSpacing(10);
    lrcTitle->addWidget(lrcMini, 0, Qt::AlignTop);
    lrcTitle->addSpacing(10);
    lrcTitle->addWidget(lrcClose, 0, Qt::AlignTop);
    m_pLrcTitleLayout = lrcTitle;
    connect(btnReturn, &QToolButton::clicked, this, &MainWindow::showNormalFromLrc);
    connect(lrcMini, &QToolButton::clicked, this, &MainWindow::showMini);
    connect(lrcMin, &QToolButton::clicked, this, &MainWindow::minimiseWindow);
    connect(lrcClose, &QToolButton::clicked, this, &MainWindow::closeBtnHandler);

    // Hidden in the normal view; its click returns from mini mode through minitoMainWnd.
    m_pBtnToggleMiniC = makeButton(this, QStringLiteral("btnToggleMiniC"), tr("切换到普通模式"), false);
    m_pBtnToggleMiniC->hide();
    connect(m_pBtnToggleMiniC, &QToolButton::clicked, this, &MainWindow::minitoMainWnd);

    // A shorter menu for the lyric page, made of the same actions.
    m_pLrcMenu = new QMenu(this);
    m_pLrcMenu->addMenu(tr("循环模式"))->addActions(m_pPlayModeGroup->actions());
    m_pLrcMenu->addSeparator();
    m_pLrcMenu->addAction(m_pActMini);
    m_pLrcMenu->addAction(m_pActLrc);
    m_pLrcMenu->addSeparator();
    m_pLrcMenu->addAction(m_pActConfig);
    m_pLrcMenu->addSeparator();
    m_pLrcMenu->addAction(m_pActAbout);
    m_pLrcMenu->addAction(m_pActUpdate);
    m_pLrcMenu->addAction(m_pActQuit);
    connect(
        m_pLrcMenu, &QMenu::aboutToHide, this, [this] { forgetPointer(false); }, Qt::QueuedConnection);
    // The lyric page's menu button opens m_pLrcMenu on the press.
    lrcMain->setMenu(m_pLrcMenu);
    lrcMain->setPopupMode(QToolButton::InstantPopup);
}
