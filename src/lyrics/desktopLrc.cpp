#include "lyrics/desktopLrc.h"

#include "kvrutil/kvrutil.h"
#include "lyrics/DesktopLrcControlBtn.h"
#include "lyrics/DesktopLrcLabel.h"
#include "lyrics/LrcDownload.h"
#include "lyrics/LyricsLog.h"
#include "lyrics/PointerBand.h"
#include "lyrics/WindowInputRegion.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/SettingsKeys.h"
#include "services/folders/CDManager.h"
#include "services/playback/PlaybackGlobals.h"
#include "services/playback/songplayHandler.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/kvrCompositor.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QDateTime>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <utility>

desktopLrc *g_pDesktopLrc = nullptr;

namespace {

const QString kSlogan = QStringLiteral("听歌上澜韵,一天好心情");
// Colour presets: the sung top, middle and bottom colours, then the unsung ones, as r,g,b,a.
const QString kPresetKey = QStringLiteral("lrcpre%1");
const QString kDefaultPreset = QStringLiteral("244,227,154,255,244,227,154,255,199,188,31,255,"
                                              "174,212,235,255,68,141,218,255,22,97,174,255");
constexpr int kTickMs = 20;
// The longest wait of the tick while the line stands still. A seek and a resume wake the tick
// themselves; the wait bounds what a position that moves otherwise than the clock can hide.
constexpr int kStillTickMs = 250;
constexpr int kLargestFont = 96;
constexpr int kSmallestFont = 16;
constexpr int kFontStep = 4;
// QFont's weight 75 on the old scale of 0 to 99.
constexpr QFont::Weight kLineWeight = QFont::Bold;

QRect primaryAvailable()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The top nearest to `top` at which a window `height` pixels tall lies inside the available area
// (at the area's top when the window is taller than it).
int topInsideAvailable(int top, int height)
{
    const QRect available = primaryAvailable();
    return qMax(available.top(), qMin(top, available.bottom() + 1 - height));
}

// Three colours from twelve decimal numbers joined by ","; a value that is short or not numbers
// (edited by hand) gives the built-in colours of that side instead of garbage or a crash.
QList<QColor> parseColours(const QString &sValue, bool bPlayed)
{
    const auto read = [](const QString &text, QList<QColor> *colours) {
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() < 12)
            return false;
        QList<int> numbers;
        for (int i = 0; i < 12; ++i) {
            bool ok = false;
            const int n = parts.at(i).trimmed().toInt(&ok);
            if (!ok)
                return false;
            numbers << qBound(0, n, 255);
        }
        for (int i = 0; i < 3; ++i)
            colours->append(
                QColor(numbers[i * 4], numbers[i * 4 + 1], numbers[i * 4 + 2], numbers[i * 4 + 3]));
        return true;
    };
    QList<QColor> colours;
    if (read(sValue, &colours))
        return colours;
    colours.clear();
    const QStringList preset = kDefaultPreset.split(QLatin1Char(','));
    read((bPlayed ? preset.mid(0, 12) : preset.mid(12, 12)).join(QLatin1Char(',')), &colours);
    return colours;
}

QPixmap gradientPixmap(int nWidth, int nHeight, const QList<QColor> &colours)
{
    QPixmap pixmap(qMax(1, nWidth), qMax(1, nHeight));
    pixmap.fill(Qt::transparent);
    QLinearGradient gradient(0, 1, 0, nHeight);
    gradient.setColorAt(0, colours.value(0));
    gradient.setColorAt(0.76, colours.value(1));
    gradient.setColorAt(0.8, colours.value(2));
    QPainter painter(&pixmap);
    painter.fillRect(QRectF(QPointF(0, 1), QPointF(nWidth - 1, nHeight)), gradient);
    return pixmap;
}

} // namespace

desktopLrc::desktopLrc(QWidget *parent)
    : QWidget(parent)
    , m_pen(QColor(QStringLiteral("white")), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
{
    setObjectName(QStringLiteral("desktopLrc"));
    m_position = [] { return g_pSongPlayHandler ? double(g_pSongPlayHandler->currentTimeofSong()) : 0.0; };
    if (!CD_MANAGER) {
        qCWarning(lcLyrics) << "desktop lyrics built before the folder manager: left empty";
        return;
    }
    const auto onFailure = [&](QString &note) {
        note = QStringLiteral("--move") + QString::number(QDateTime::currentMSecsSinceEpoch());
    };
    g_guarded("__thiscall desktopLrc::desktopLrc(class QWidget *)", onFailure, [&] {
        const QRect available = primaryAvailable();
        const int width = available.width();
        move(available.left() + (width - width * 85 / 100) / 2, CD_MANAGER->m_nLrcOffset);
    });
    m_sLrcDir = CD_MANAGER->getLrcDir();
    m_pLrcDownload = new LrcDownload(this);
    m_pLrcDownload->changeLrcDir(m_sLrcDir);
    connect(m_pLrcDownload, &LrcDownload::lyricStored, this, [this](const QString &path) {
        loadLrcFile(path);
        StartLrcDisplay();
    });
    m_timer.setParent(this);
    m_timer.setObjectName(QStringLiteral("desktopLrc_tick"));
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &desktopLrc::updateDisplay);
    m_pBand = new PointerBand(this);
    connect(m_pBand, &PointerBand::entered, this, [this] {
        if (isVisible() && !(m_pHoverBg && m_pHoverBg->isVisible()))
            startHover();
    });
    setBackgroundRole(QPalette::Base);
    createChildren();
    updateLrc();
}

desktopLrc::~desktopLrc()
{
    g_guarded("__thiscall desktopLrc::~desktopLrc(void)", [&] {
        if (g_lyricDisplaySeam() == static_cast<LyricDisplaySeam *>(this))
            g_setLyricDisplaySeam(nullptr);
        if (g_pDesktopLrc == this)
            g_pDesktopLrc = nullptr;
        // The bar and the unlock button are windows of their own, not children.
        delete m_pControlWidget;
        delete m_pLockBtn;
    });
}

void desktopLrc::createChildren()
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &desktopLrc::playContextMenu);
    m_pContextMenu = new QMenu(this);
    m_pContextMenu->addAction(tr("复制歌词"), this, &desktopLrc::onActCopyLrc);
    m_pContextMenu->addSeparator();
    m_pContextMenu->addAction(tr("打开歌词文件夹"), this, &desktopLrc::onActOpenLrcFolder);
    m_pContextMenu->addSeparator();
    m_pContextMenu->addAction(tr("设置面板"), this, &desktopLrc::openLrcConfig);
    m_pContextMenu->addAction(tr("切换到写真歌词"), this, &desktopLrc::onActQieHuanDaoXieZhenGeCi);

    m_pColorMenu = new QMenu(this);
    m_pColorMenu->addAction(tr("蓝色"), this, &desktopLrc::setLrcClr1);
    m_pColorMenu->addAction(tr("粉色"), this, &desktopLrc::setLrcClr2);
    m_pColorMenu->addAction(tr("黄色"), this, &desktopLrc::setLrcClr3);
    m_pColorMenu->addAction(tr("灰色"), this, &desktopLrc::setLrcClr4);
    m_pColorMenu->addAction(tr("绿色"), this, &desktopLrc::setLrcClr5);

    setCursor(Qt::OpenHandCursor);

    m_pHoverBg = new QLabel(this);
    m_pHoverBg->setObjectName(QStringLiteral("desktopLrc_m_pHoverBg"));
    m_pHoverBg->setStyleSheet(QStringLiteral("background-color:rgba(0,0,0,30%)"));
    m_pHoverBg->hide();

    m_pLrcLabel = new DesktopLrcLabel(this);
    m_pLrcLabel->setPen(m_pen);
    m_pLrcLabel->setGeometry(rect());
    m_pLrcLabel->raise();
    m_pLrcLabel->show();

    m_pControlWidget = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pControlWidget->setObjectName(QStringLiteral("desktopLrc_m_ControlWidget"));
    // A top-level window paints its style-sheet background only when asked to.
    m_pControlWidget->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(m_pControlWidget);
    layout->setContentsMargins(20, 3, 5, 0);
    layout->setSpacing(0);
    m_pControlWidget->setFixedSize(389, 34);
    m_pControlWidget->installEventFilter(this);
    m_pControlWidget->hide();

    struct Button
    {
        const char *picture;
        const char *tip;
        void (desktopLrc::*slot)();
    };
    const Button buttons[] = {
        {"geciPlayPrev", QT_TR_NOOP("上一曲"), &desktopLrc::onBtnShangYiShou},
        {"geciPlayPlay", QT_TR_NOOP("播放"), &desktopLrc::onBtnPlay},
        {"geciPlayPause", QT_TR_NOOP("暂停"), &desktopLrc::onBtnPause},
        {"geciPlayNext", QT_TR_NOOP("下一曲"), &desktopLrc::onNextBtn},
        {"geciNarrow", QT_TR_NOOP("缩小"), &desktopLrc::setSmallerFont},
        {"geciEnlarge", QT_TR_NOOP("放大"), &desktopLrc::setBiggerFont},
        {"geciDiscolor", QT_TR_NOOP("设置桌面歌词颜色"), &desktopLrc::onBtnChangeColor},
        {"geciLock", QT_TR_NOOP("锁定桌面歌词"), &desktopLrc::onBtnLock},
        {"geciKaraOk", QT_TR_NOOP("卡拉OK效果"), &desktopLrc::onBtnKaLaOk},
        {"geciSet", QT_TR_NOOP("歌词详细设置"), &desktopLrc::openLrcConfig},
        {"geciClose", QT_TR_NOOP("关闭桌面歌词"), &desktopLrc::onBtnClose},
    };
    for (const Button &b : buttons) {
        const QString name = QString::fromLatin1(b.picture);
        auto *button = new DesktopLrcControlBtn(QStringLiteral(":/rs/desktop_lrc_control/%1.png").arg(name),
                                                m_pControlWidget);
        button->setObjectName(QStringLiteral("desktopLrc_") + name);
        button->setToolTip(tr(b.tip));
        connect(button, &QPushButton::clicked, this, b.slot);
        layout->addWidget(button);
        if (name == QLatin1String("geciPlayPlay"))
            m_pBtnPlay = button;
        else if (name == QLatin1String("geciPlayPause"))
            m_pBtnPause = button;
        else if (name == QLatin1String("geciKaraOk"))
            m_pBtnKaLaOk = button;
    }
    layout->addStretch();
    m_pBtnKaLaOk->setCheckable(true);
    m_pBtnKaLaOk->setChecked(true);
    applyPlayState();

    m_pLockBtn = new LockBtn(nullptr);
    m_pLockBtn->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pLockBtn->setObjectName(QStringLiteral("desktopLrc_m_pLockBtn"));
    m_pLockBtn->setToolTip(tr("解锁桌面歌词"));
    connect(m_pLockBtn, &QPushButton::clicked, this, &desktopLrc::onLockedBtnClicked);
    m_pLockBtn->hide();
}

void desktopLrc::setPositionSource(PositionSource source)
{
    m_position = std::move(source);
}

std::function<void(const QString &)> &desktopLrc::lyricFolderOpener()
{
    static std::function<void(const QString &)> opener = [](const QString &path) {
        g_openandSelectTheFile(path);
    };
    return opener;
}

QSize desktopLrc::sizeHint() const
{
    return m_rtfLine.size().toSize();
}

QSize desktopLrc::minimumSizeHint() const
{
    return m_rtfLine.size().toSize();
}

void desktopLrc::setVisible(bool visible)
{
    // The main window asks for a see-through window; without a compositor its clear pixels would
    // show black, so before the window first appears it is made opaque there, as the shell's other
    // translucent windows are.
    if (visible && !testAttribute(Qt::WA_WState_Created) && testAttribute(Qt::WA_TranslucentBackground) &&
        !kvrHasCompositor()) {
        setAttribute(Qt::WA_TranslucentBackground, false);
        // Turning translucency on also set "no system background", and turning it off leaves
        // that on: nothing would then clear the window, and every line would be drawn over the
        // lines before it.
        setAttribute(Qt::WA_NoSystemBackground, false);
        setAutoFillBackground(true);
        // Opaque, the whole band would hide what lies under it: the window takes the shape of
        // its line instead.
        m_bShapedToLine = true;
        shapeToLine();
    }
    QWidget::setVisible(visible);
    if (visible)
        applyInputRegion();
    placeBand();
    if (!m_pLockBtn)
        return;
    if (!visible) {
        hideHover();
        m_pLockBtn->hide();
    } else if (m_bLocked) {
        // Locked lyrics turned off and on again: without its button they could not be unlocked.
        onBtnLock();
    }
}

int desktopLrc::positionHundredths() const
{
    return m_position ? int(m_position() * 0.1) : 0;
}

// ---- Display state ---------------------------------------------------------------------------

void desktopLrc::changeLrcDir(const QString &sDir)
{
    m_sLrcDir = sDir;
    if (m_pLrcDownload)
        m_pLrcDownload->changeLrcDir(sDir);
}

void desktopLrc::loadLrcFile(const QString &sSongPath)
{
    g_guarded("void __thiscall desktopLrc::loadLrcFile(const class QString &)", [&] {
        qCDebug(lcLyrics) << "load the lyric of" << sSongPath;
        const QString slogan = tr("听歌上澜韵,一天好心情");
        emit boxTextChanged(slogan);
        emit boxLyricChanged(LrcData());
        if (sSongPath.isEmpty() || !m_pLrcDownload) {
            m_bHasLrc = false;
            m_bStartWhenLoaded = false;
            if (m_pLrcDownload)
                m_pLrcDownload->loadForSong(QString(), {});
            showPlainText(slogan);
            return;
        }
        // The previous song's lyric must not run on while this one's is read.
        m_bHasLrc = false;
        m_bStartWhenLoaded = false;
        m_lrcData.clear();
        m_pLrcDownload->loadForSong(sSongPath, [this](const LrcLoadResult &result) { lrcLoaded(result); });
        m_sFileName = m_pLrcDownload->fileName();
    });
}

void desktopLrc::lrcLoaded(const LrcLoadResult &result)
{
    g_guarded("void __thiscall desktopLrc::lrcLoaded(const struct LrcLoadResult &)", [&] {
        m_lrcData = result.data;
        m_bHasLrc = result.hasLrc();
        m_bIsQrc = result.isQrc;
        if (result.status == LrcLoadResult::Loaded)
            m_sLrcFile = result.path;
        if (!result.error.isEmpty())
            qCWarning(lcLyrics).noquote() << "lyric" << result.path << result.error;
        m_nCurLineIndex = -1;
        m_nMeasuredWord = -1;
        if (m_bHasLrc)
            emit boxLyricChanged(m_lrcData);
        if (std::exchange(m_bStartWhenLoaded, false))
            StartLrcDisplay();
    });
}

void desktopLrc::StartLrcDisplay()
{
    g_guarded("void __thiscall desktopLrc::StartLrcDisplay(void)", [&] {
        m_bPlayPaused = false;
        if (isLoadingLrc()) {
            m_bStartWhenLoaded = true;
            return;
        }
        if (m_bHasLrc) {
            m_bPaused = false;
            m_nCurLineIndex = -1;
            m_nMeasuredWord = -1;
            m_nBoxMode = -1;
            m_timer.start(kTickMs);
            // The line of the position shows now, not a tick later.
            updateDisplay();
        } else {
            showPlainText(m_sFileName);
        }
    });
}

void desktopLrc::onActCopyLrc()
{
    QString text;
    if (m_bHasLrc) {
        for (int i = 0; i < m_lrcData.lineCount(); ++i)
            text += m_lrcData.lineText(i) + QStringLiteral("\r\n");
    }
    QApplication::clipboard()->setText(text);
}

void desktopLrc::updateDisplay()
{
    if (m_bSuspendPaint)
        return;
    if (m_bPaused || !m_bHasLrc) {
        // Nothing to follow until the next start.
        m_timer.stop();
        return;
    }
    const int waitMs = tick();
    if (m_timer.isActive() && m_timer.interval() != waitMs)
        m_timer.setInterval(waitMs);
}

int desktopLrc::tick()
{
    const int t = positionHundredths();
    const int next = m_lrcData.kind == LrcData::kWordTimed ? tickWordTimed(t) : tickLineTimed(t);
    // While a word fills the tick follows it; while the line stands still it waits for the next
    // change.
    return next < 0 ? kStillTickMs : qBound(kTickMs, (next - t) * 10, kStillTickMs);
}

void desktopLrc::followSeek()
{
    if (m_bSuspendPaint || !m_bHasLrc || isLoadingLrc())
        return;
    // Laid out afresh, even within the same line: a seek back undoes the pages a long line
    // turned. A paused song shows its new line too, and its tick stays stopped.
    m_nCurLineIndex = -1;
    m_nMeasuredWord = -1;
    m_nBoxMode = -1;
    const int waitMs = tick();
    if (m_timer.isActive())
        m_timer.start(waitMs);
}

int desktopLrc::tickLineTimed(int t)
{
    int started = 0;
    while (started < m_lrcData.words.size() && m_lrcData.words.at(started).start <= t)
        ++started;
    const int next = started < m_lrcData.words.size() ? m_lrcData.words.at(started).start : -1;
    if (started == 0)
        return next;
    const int line = started - 1;
    if (line == m_nCurLineIndex)
        return next;
    m_dCurLineWidth = prepareLinePath(m_lrcData.words.at(line).text, line);
    m_nCurLineIndex = line;
    // A line lyric has no word timing to fill by: the line stays in the unsung colours.
    setPlayedEdge(0);
    emit boxTick(t, line, -1, QString(), 1, true);
    return next;
}

int desktopLrc::tickWordTimed(int t)
{
    const QList<LrcLine> &lines = m_lrcData.lines;
    const QList<LrcWord> &words = m_lrcData.words;
    int started = 0;
    int wordSum = 0;
    while (started < lines.size() && lines.at(started).start <= t) {
        wordSum += lines.at(started).wordCount;
        ++started;
    }
    const int nextLine = started < lines.size() ? lines.at(started).start : -1;
    if (started == 0)
        return nextLine;
    const int line = started - 1;
    const int firstWord = wordSum - lines.at(line).wordCount;
    const bool lineChanged = line != m_nCurLineIndex;
    if (lineChanged) {
        m_dCurLineWidth = prepareLinePath(lines.at(line).text, line);
        m_nCurLineIndex = line;
        m_nMeasuredWord = -1;
    }
    // The last started word of the line; a list cut short by a malformed file ends the scan.
    const int lastWord = qMin(firstWord + lines.at(line).wordCount, int(words.size()));
    int current = -1;
    for (int i = qMax(0, firstWord); i < lastWord && words.at(i).start <= t; ++i)
        current = i;
    if (current < 0) {
        setPlayedEdge(0);
        tellBox(t, firstWord, QString(), 2, lineChanged);
        const int firstStart = firstWord >= 0 && firstWord < lastWord ? words.at(firstWord).start : -1;
        return firstStart >= 0 ? firstStart : nextLine;
    }
    if (current != m_nMeasuredWord) {
        m_sSungText.clear();
        for (int i = qMax(0, firstWord); i < current; ++i)
            m_sSungText += words.at(i).text;
        m_nSungWidth = m_pFm ? m_pFm->horizontalAdvance(m_sSungText) : 0;
        m_nWordWidth = m_pFm ? m_pFm->horizontalAdvance(words.at(current).text) : 0;
        m_nMeasuredWord = current;
    }
    const LrcWord &word = words.at(current);
    const int elapsed = t - word.start;
    const int duration = word.length == 0 ? 1 : word.length;
    // 64 bits: a wide word times a long word would pass the range of int.
    const int partial = elapsed <= duration ? int(qint64(m_nWordWidth) * elapsed / duration) : m_nWordWidth;
    int played = m_bKaLaOk ? m_nSungWidth + partial : 0;
    const int lineWidth = int(m_rtfLine.width());
    if (lineWidth - m_nLeftOffset < played && m_pLrcLabel && m_pFm) {
        // The sung part reached the window's right edge: the line turns a page to the left.
        m_nLeftOffset = m_nNextPageOffset;
        layLine();
        m_nNextPageOffset -= lineWidth;
    }
    setPlayedEdge(m_nLeftOffset + qMin(double(played), m_dCurLineWidth));
    tellBox(t, current, m_sSungText, 3, lineChanged);
    if (elapsed <= duration)
        return t; // the word fills: every tick
    // Sung to its end, the word stands still until the next word or line begins.
    const int nextWord = current + 1 < lastWord ? words.at(current + 1).start : -1;
    return nextWord >= 0 && (nextLine < 0 || nextWord < nextLine) ? nextWord : nextLine;
}

void desktopLrc::tellBox(int t, int nWord, const QString &sPlayed, int nMode, bool bLineChanged)
{
    // Mode 3 fills the box's line as time passes, so it goes out on every tick; mode 2 only
    // when it begins.
    if (nMode == 2 && !bLineChanged && m_nBoxMode == 2 && m_nBoxWord == nWord)
        return;
    m_nBoxMode = nMode;
    m_nBoxWord = nWord;
    emit boxTick(t, m_nCurLineIndex, nWord, sPlayed, nMode, bLineChanged);
}

void desktopLrc::stopLrcDisplay()
{
    m_bStartWhenLoaded = false;
    m_timer.stop();
    if (m_pLrcLabel)
        m_pLrcLabel->flushPlayedEdge();
    m_bPlayPaused = false;
}

void desktopLrc::pauseLrcDisplay()
{
    m_bStartWhenLoaded = false;
    m_bPaused = true;
    // A paused song moves no line: the next start (a resume is one) ticks again.
    m_timer.stop();
    if (m_pLrcLabel)
        m_pLrcLabel->flushPlayedEdge();
    m_bPlayPaused = true;
}

void desktopLrc::showmyself()
{
    showPlainText(tr("听歌上澜韵,一天好心情"));
}

void desktopLrc::showPlainText(const QString &sText)
{
    prepareLinePath(sText, 0);
    setPlayedEdge(0);
    update();
    emit boxTextChanged(sText);
}

double desktopLrc::prepareLinePath(const QString &sText, int nIndex)
{
    Q_UNUSED(nIndex);
    emit lrcLineChanged(sText);
    m_sCurLine = sText;
    if (!m_pFm || !m_pLrcLabel)
        return 0;
    const int width = m_pFm->horizontalAdvance(sText);
    const double lineWidth = m_rtfLine.width();
    if (width > lineWidth) {
        // Wider than the window: it starts at the left edge and turns pages while it is sung.
        m_nNextPageOffset = -int(lineWidth);
        m_nLeftOffset = 0;
    } else {
        m_nLeftOffset = int((lineWidth - width) * 0.5);
    }
    layLine();
    return width;
}

void desktopLrc::layLine()
{
    m_pLrcLabel->prepareLine(m_nLeftOffset, m_pFm->ascent(), m_font, m_sCurLine);
    // A blank line (a timed pause) keeps the last text's band, so the lyrics can still be
    // hovered and dragged.
    const QPainterPath &text = m_pLrcLabel->backPath();
    if (!text.isEmpty()) {
        // The copy one pixel right and down is drawn too.
        const QRect glyphs = text.boundingRect().adjusted(0, 0, 1, 1).toAlignedRect();
        m_nBandLeft = glyphs.left();
        m_nBandWidth = glyphs.width();
    }
    shapeToLine();
}

QRect desktopLrc::textBand() const
{
    if (!m_pLrcLabel)
        return {};
    // Measured when the line was laid; a blank line left the last text's box.
    int left = m_nBandLeft;
    int width = m_nBandWidth;
    if (width <= 0 && m_pFm) {
        // A blank line before any other: the slogan's place, centred as it would be.
        width = m_pFm->horizontalAdvance(kSlogan);
        left = int((m_rtfLine.width() - width) * 0.5);
    }
    return QRect(left, 0, width, height()).intersected(rect());
}

void desktopLrc::applyInputRegion()
{
    // Not before the window exists: whether it is made translucent is decided as it first shows.
    if (testAttribute(Qt::WA_WState_Created))
        g_setWindowInputRegion(this, textBand());
}

void desktopLrc::placeBand()
{
    if (!m_pBand)
        return;
    if (m_bShapedToLine && isVisible() && !(m_pHoverBg && m_pHoverBg->isVisible()))
        m_pBand->cover(textBand());
    else
        m_pBand->uncover();
}

void desktopLrc::shapeToLine()
{
    applyInputRegion();
    if (!m_bShapedToLine || !m_pLrcLabel)
        return;
    placeBand();
    // Hovered, the whole band shows, darkened, to be taken and dragged.
    if (m_pHoverBg && m_pHoverBg->isVisible()) {
        clearMask();
        return;
    }
    // The text and its copy one pixel right and down, as the label draws them.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    {
        QPainter painter(&shape);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        const QPainterPath &text = m_pLrcLabel->backPath();
        painter.drawPath(text);
        painter.drawPath(text.translated(1, 1));
    }
    const QRegion region(shape);
    // An empty mask is no mask, the whole band: an empty line keeps one pixel instead.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

void desktopLrc::setHoverShown(bool shown)
{
    if (!m_pHoverBg)
        return;
    m_pHoverBg->setVisible(shown);
    shapeToLine();
}

void desktopLrc::setPlayedEdge(double x)
{
    const double old = m_rtfCurPlayed.right();
    m_rtfCurPlayed.setRight(x);
    if (m_pLrcLabel)
        m_pLrcLabel->playedEdgeMoved(old, x);
}

void desktopLrc::relayoutCurrentLine()
{
    m_dCurLineWidth = prepareLinePath(m_sCurLine, m_nCurLineIndex);
}

void desktopLrc::updateLrc()
{
    if (!CD_MANAGER)
        return;
    m_bSuspendPaint = true;
    g_guarded("void __thiscall desktopLrc::updateLrc(void)", [&] {
        m_font = QFont(CD_MANAGER->m_sLrcFont, CD_MANAGER->m_nLrcFontSize, kLineWeight, false);
        m_font.setStyleStrategy(QFont::ForceOutline);
        m_pFm = std::make_unique<QFontMetrics>(m_font);
        const int h = m_pFm->height() + 1;
        const QList<QColor> played = parseColours(CD_MANAGER->m_sLrcPlayed, true);
        const QList<QColor> remain = parseColours(CD_MANAGER->m_sLrcRemain, false);

        const int screenWidth = primaryAvailable().width();
        const int lineWidth = screenWidth * 85 / 100;
        m_rtfLine = QRectF((screenWidth - lineWidth) / 2, CD_MANAGER->m_nLrcOffset, lineWidth, h);
        m_rtfCurPlayed.setHeight(h);

        m_pmpPlayed = gradientPixmap(lineWidth, h, played);
        m_pmpOld = gradientPixmap(lineWidth, h, remain);
        m_pmpShadow = QPixmap(lineWidth, h);
        m_pmpShadow.fill(Qt::transparent);
        {
            QPainter painter(&m_pmpShadow);
            painter.fillRect(QRectF(QPointF(0, 0), QPointF(lineWidth - 1, h - 1)),
                             QColor(QStringLiteral("black")));
        }
        resize(m_rtfLine.size().toSize());
        keepOnScreen();
        // A hidden window hears of its new size only when shown; the line is laid out now.
        m_pLrcLabel->setGeometry(rect());
        m_pHoverBg->setGeometry(rect());
        qCDebug(lcLyrics) << "---------nFontHeight:" << h << "----size:" << size();
        relayoutCurrentLine();
    });
    m_bSuspendPaint = false;
    if (m_pLrcLabel)
        m_pLrcLabel->styleChanged();
    update();
}

void desktopLrc::setPenColor(const QColor &color)
{
    m_pen.setColor(color);
    if (m_pLrcLabel)
        m_pLrcLabel->setPen(m_pen);
    update();
}

void desktopLrc::moveLrc(int nOffset)
{
    if (!CD_MANAGER)
        return;
    CD_MANAGER->m_nLrcOffset = nOffset;
    m_rtfLine.moveTop(nOffset);
    move(x(), nOffset);
    update();
}

void desktopLrc::keepOnScreen()
{
    // The stored offset may come from a taller screen, and the first start's (60 pixels above the
    // bottom) is less than a line of the default size; a larger font makes the line taller again.
    // A window reaching below the screen would show its line cut off, or not at all.
    const int top = topInsideAvailable(CD_MANAGER->m_nLrcOffset, height());
    CD_MANAGER->m_nLrcOffset = top;
    m_rtfLine.moveTop(top);
    if (y() != top)
        move(x(), top);
}

void desktopLrc::setBiggerFont()
{
    if (!CD_MANAGER || CD_MANAGER->m_nLrcFontSize >= kLargestFont)
        return;
    CD_MANAGER->m_nLrcFontSize += kFontStep;
    // The taller window moves up as far as it must to stay on the screen.
    updateLrc();
}

void desktopLrc::setSmallerFont()
{
    if (!CD_MANAGER || CD_MANAGER->m_nLrcFontSize <= kSmallestFont)
        return;
    CD_MANAGER->m_nLrcFontSize -= kFontStep;
    updateLrc();
}

void desktopLrc::setLrcClr1()
{
    setLrcPreClr(1);
}

void desktopLrc::setLrcClr2()
{
    setLrcPreClr(2);
}

void desktopLrc::setLrcClr3()
{
    setLrcPreClr(3);
}

void desktopLrc::setLrcClr4()
{
    setLrcPreClr(4);
}

void desktopLrc::setLrcClr5()
{
    setLrcPreClr(5);
}

void desktopLrc::setLrcPreClr(int nIndex)
{
    qCDebug(lcLyrics) << "---------变换颜色----nIndex:" << nIndex;
    if (!CD_MANAGER)
        return;
    QString value = MyIni(nullptr, g_userIniPath()).value(kPresetKey.arg(nIndex));
    QStringList numbers = value.split(QLatin1Char(','));
    // A preset edited by hand that lost numbers would shift colours between the sides; the
    // built-in one is used instead, as for a missing key.
    if (value.isEmpty() || numbers.size() < 24)
        numbers = kDefaultPreset.split(QLatin1Char(','));
    CD_MANAGER->m_sLrcPlayed = numbers.mid(0, 12).join(QLatin1Char(','));
    CD_MANAGER->m_sLrcRemain = numbers.mid(12, 12).join(QLatin1Char(','));
    updateLrc();
}

// ---- Control bar, lock, hover, drag ----------------------------------------------------------

void desktopLrc::applyPlayState()
{
    if (!m_pBtnPlay || !m_pBtnPause)
        return;
    const bool streaming = g_hStream.load() != 0;
    const bool playing = streaming && !m_bPlayPaused;
    m_pBtnPlay->setVisible(!playing);
    m_pBtnPause->setVisible(playing);
}

void desktopLrc::placeControlBar()
{
    if (!m_pControlWidget)
        return;
    m_pControlWidget->move(x() + width() / 2 - m_pControlWidget->width() / 2,
                           y() - m_pControlWidget->height());
}

void desktopLrc::hideHover()
{
    setHoverShown(false);
    if (m_pControlWidget)
        m_pControlWidget->hide();
}

void desktopLrc::onBtnKaLaOk()
{
    qCDebug(lcLyrics) << "--------clicked";
    m_bKaLaOk = !m_bKaLaOk;
}

void desktopLrc::onBtnLock()
{
    m_bLocked = true;
    if (m_pControlWidget)
        m_pControlWidget->hide();
    if (!m_pLockBtn)
        return;
    const QRect rect(x() + width() / 2 - m_pLockBtn->width() / 2, y() - m_pLockBtn->height(),
                     m_pLockBtn->width(), m_pLockBtn->height());
    qCDebug(lcLyrics) << "rect:" << rect << "------x:" << rect.x() << "---y:" << rect.y();
    m_pLockBtn->move(rect.topLeft());
    m_pLockBtn->show();
}

void desktopLrc::onLockedBtnClicked()
{
    m_bLocked = false;
    if (m_pLockBtn)
        m_pLockBtn->hide();
    if (m_pControlWidget) {
        placeControlBar();
        m_pControlWidget->show();
    }
}

void desktopLrc::onBtnClose()
{
    hide();
    if (m_pControlWidget)
        m_pControlWidget->hide();
    closeLRC();
}

void desktopLrc::closeLRC()
{
    if (g_pUIRelated)
        g_pUIRelated->closeLRC();
}

void desktopLrc::onBtnShangYiShou()
{
    emit prevRequested();
    m_bPlayPaused = false;
    if (m_pBtnPause && m_pBtnPlay) {
        m_pBtnPause->show();
        m_pBtnPlay->hide();
    }
}

void desktopLrc::onNextBtn()
{
    emit nextRequested();
    m_bPlayPaused = false;
    if (m_pBtnPause && m_pBtnPlay) {
        m_pBtnPause->show();
        m_pBtnPlay->hide();
    }
}

void desktopLrc::onBtnPlay()
{
    emit playPauseRequested();
    applyPlayState();
}

void desktopLrc::onBtnPause()
{
    onBtnPlay();
}

void desktopLrc::onBtnChangeColor()
{
    setHoverShown(false);
    m_pColorMenu->popup(QCursor::pos());
}

void desktopLrc::playContextMenu(const QPoint &)
{
    setHoverShown(false);
    m_pContextMenu->raise();
    m_pContextMenu->popup(QCursor::pos());
}

void desktopLrc::onActOpenLrcFolder()
{
    // The file manager takes this system's separators; the path is handed on as it is.
    if (!m_sLrcFile.isEmpty())
        lyricFolderOpener()(m_sLrcFile);
}

void desktopLrc::openLrcConfig()
{
    if (g_pUIRelated)
        g_pUIRelated->showTheConfig(1);
}

void desktopLrc::onActQieHuanDaoXieZhenGeCi()
{
    emit lyricBoxRequested();
}

void desktopLrc::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    startHover();
}

void desktopLrc::startHover()
{
    if (!m_pHoverBg)
        return;
    m_pHoverBg->setGeometry(0, 0, width(), height());
    m_pHoverBg->stackUnder(m_pLrcLabel);
    setHoverShown(true);
    placeControlBar();
    applyPlayState();
    const bool wordTimed = hasWordTiming();
    m_pBtnKaLaOk->setEnabled(wordTimed);
    m_pBtnKaLaOk->setChecked(wordTimed && m_bKaLaOk);
    if (m_bLocked) {
        m_pLockBtn->activateWindow();
    } else {
        m_pControlWidget->show();
        m_pControlWidget->activateWindow();
    }
}

void desktopLrc::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_pControlWidget)
        return;
    if (!m_pControlWidget->isVisible())
        setHoverShown(false);
    else if (!m_pControlWidget->geometry().contains(QCursor::pos()))
        hideHover();
}

bool desktopLrc::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pControlWidget && event->type() == QEvent::Leave &&
        !geometry().contains(QCursor::pos())) {
        hideHover();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void desktopLrc::mousePressEvent(QMouseEvent *event)
{
    if (m_bLocked || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setCursor(Qt::ClosedHandCursor);
    m_bDragging = true;
    m_nStartX = x();
    m_nStartY = y();
    const QPoint global = event->globalPosition().toPoint();
    m_nPressX = global.x();
    m_nPressY = global.y();
}

void desktopLrc::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_bDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    int nx = m_nStartX + (global.x() - m_nPressX);
    int ny = m_nStartY + (global.y() - m_nPressY);
    const QRect available = primaryAvailable();
    if (ny < available.top())
        return;
    // Below the screen the line would be lost, and the next start would put it there again.
    ny = topInsideAvailable(ny, height());
    if (nx < available.left() + 1)
        nx = available.left();
    if (nx + width() >= available.right() + 1)
        nx = available.right() + 1 - width();
    move(nx, ny);
    if (CD_MANAGER)
        CD_MANAGER->m_nLrcOffset = ny;
    m_rtfLine.moveTop(ny);
}

void desktopLrc::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (!m_bDragging)
        return;
    m_bDragging = false;
    setCursor(Qt::OpenHandCursor);
}

void desktopLrc::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_pHoverBg)
        m_pHoverBg->resize(size());
    if (m_pLrcLabel)
        m_pLrcLabel->resize(size());
    applyInputRegion();
    placeBand();
}

void desktopLrc::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_pControlWidget && m_pControlWidget->isVisible())
        placeControlBar();
    placeBand();
}
