#pragma once

#include "lyrics/LrcData.h"
#include "lyrics/LrcDownload.h"
#include "services/seams/LyricDisplaySeam.h"

#include <QFont>
#include <QPen>
#include <QPixmap>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class DesktopLrcControlBtn;
class DesktopLrcLabel;
class LrcDownload;
class LockBtn;
class PointerBand;
class QFontMetrics;
class QLabel;
class QMenu;

// The floating desktop lyrics: one lyric line over the desktop, sung from the left in the played
// colours, with a control bar that shows on hover and an unlock button while locked. A tick
// follows the playing position, every 20 ms while a word fills and only as often as the line
// changes otherwise (a seek and a resume wake it at once); it stops while paused or stopped. The same tick
// drives the lyric box through boxTick.
//
// The main window creates one instance without a parent, gives it the always-on-top tool window
// flags and installs it as the engine's lyric display (g_setLyricDisplaySeam). The style (font,
// size, colours, vertical position) lives in CD_MANAGER, which saves it; the locked state lives
// only in memory. Without CD_MANAGER the window stays empty.
//
// GUI thread only.
class desktopLrc : public QWidget, public LyricDisplaySeam
{
    Q_OBJECT
public:
    explicit desktopLrc(QWidget *parent = nullptr);
    ~desktopLrc() override;

    // The playing position in milliseconds; by default the playback controller's
    // (songplayHandler::currentTimeofSong). Tests set the time through it.
    using PositionSource = std::function<double()>;
    void setPositionSource(PositionSource source);
    // Shows a file selected in the desktop's file manager ("打开歌词文件夹"); tests replace it.
    static std::function<void(const QString &)> &lyricFolderOpener();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Lays the text out as the current line (index nIndex) and returns its width in pixels.
    double prepareLinePath(const QString &sText, int nIndex);
    // The right edge of the played part of the line, in window pixels.
    void setPlayedEdge(double x);

    // What the line label paints from.
    bool isPaintingSuspended() const { return m_bSuspendPaint; }
    const QRectF &playedRect() const { return m_rtfCurPlayed; }
    const QPixmap *playedPixmap() const { return m_pmpPlayed.isNull() ? nullptr : &m_pmpPlayed; }
    const QPixmap *oldPixmap() const { return m_pmpOld.isNull() ? nullptr : &m_pmpOld; }
    const QPixmap *shadowPixmap() const { return m_pmpShadow.isNull() ? nullptr : &m_pmpShadow; }

    // State the main window and tests read.
    const QRectF &lineRect() const { return m_rtfLine; }
    int leftOffset() const { return m_nLeftOffset; }
    const QString &currentLine() const { return m_sCurLine; }
    const QFont &lineFont() const { return m_font; }
    bool isLocked() const { return m_bLocked; }
    bool isKaraoke() const { return m_bKaLaOk; }
    QWidget *controlBar() const { return m_pControlWidget; }
    LockBtn *lockButton() const { return m_pLockBtn; }
    QLabel *hoverBackground() const { return m_pHoverBg; }
    DesktopLrcLabel *lineLabel() const { return m_pLrcLabel; }
    // The lyric record and the lyric file it came from ("" when none was found).
    const LrcData &lrcData() const { return m_lrcData; }
    bool hasLrc() const { return m_bHasLrc; }
    // Whether the lyric of the song last loaded is still being read (see loadLrcFile).
    bool isLoadingLrc() const { return m_pLrcDownload && m_pLrcDownload->isLoading(); }
    bool hasWordTiming() const { return m_bHasLrc && m_lrcData.kind == LrcData::kWordTimed; }
    const QString &lrcFile() const { return m_sLrcFile; }
    // Finds, fetches and stores the lyrics; the lyric-search answer of the main window reads the
    // song name it looked up last.
    LrcDownload *lrcDownload() const { return m_pLrcDownload; }

public slots:
    void changeLrcDir(const QString &sDir);
    void StartLrcDisplay() override;
    void pauseLrcDisplay();
    void stopLrcDisplay();
    void showmyself();
    // The lyric of the song file (an empty name: none). The file is read off the GUI thread: the
    // lyric shows one turn of the event loop later or more, and a StartLrcDisplay meanwhile
    // takes effect when it has come.
    void loadLrcFile(const QString &sSongPath) override;

    void updateDisplay();
    // The playing position jumped (a seek): the line of the new position shows at once, in the
    // lyric box too, whatever the tick's wait.
    void followSeek();
    void updateLrc();
    void setPenColor(const QColor &color);
    void moveLrc(int nOffset);
    void setBiggerFont();
    void setSmallerFont();
    void setLrcClr1();
    void setLrcClr2();
    void setLrcClr3();
    void setLrcClr4();
    void setLrcClr5();
    void setLrcPreClr(int nIndex);
    void onBtnKaLaOk();
    void onBtnLock();
    void onLockedBtnClicked();
    void onBtnClose();
    void closeLRC();
    void onBtnShangYiShou();
    void onNextBtn();
    void onBtnPlay();
    void onBtnPause();
    void onBtnChangeColor();
    void playContextMenu(const QPoint &pos);
    void onActCopyLrc();
    void onActOpenLrcFolder();
    void openLrcConfig();
    void onActQieHuanDaoXieZhenGeCi();

signals:
    // Every line text that is laid out; the mini player shows it.
    void lrcLineChanged(const QString &sNewLine);
    // The control bar's play buttons: the main window clicks its own previous, play (which
    // toggles play and pause) and next buttons.
    void prevRequested();
    void playPauseRequested();
    void nextRequested();
    // "切换到写真歌词": the main window comes to the front with its lyric box open.
    void lyricBoxRequested();
    // What the lyric box shows: a plain text (kvrBoxLrc::setLrcText), and on each tick the
    // position in hundredths, the current line and word, the sung text of the line before the
    // current word and the mode (1 line lyric, 2 word-timed with no word started, 3 a word
    // playing); bWhole asks for a whole repaint rather than the current line's.
    void boxTextChanged(const QString &sText);
    // The lyric the box shows lines of: emptied at the start of every load, filled at its end.
    void boxLyricChanged(const LrcData &data);
    void boxTick(int nPos, int nLine, int nWord, const QString &sPlayed, int nMode, bool bWhole);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void setVisible(bool visible) override;

private:
    void createChildren();
    void placeControlBar();
    void applyPlayState();
    void hideHover();
    void relayoutCurrentLine();
    // Lays the current line out at the left offset, and shapes the window to it.
    void layLine();
    // Without a compositor (m_bShapedToLine) the opaque window takes the shape of its line, so
    // the desktop shows around the text; while hovered it keeps its whole band.
    void shapeToLine();
    void setHoverShown(bool shown);
    // The hover look and the control bar (or the unlock button), as the pointer's arrival shows
    // them.
    void startHover();
    // The line's own band: the text's bounding box, the window's height. The window takes the
    // pointer there and nowhere else, so the rest of its wide band never keeps a click from what
    // lies beneath.
    QRect textBand() const;
    void applyInputRegion();
    // Shaped to its glyphs the window cannot take the pointer between them (a shape bounds the
    // input too): an input-only band over the text's box tells of a pointer there, and the
    // hover's whole band then takes it. Away while hovered, hidden or composited.
    void placeBand();
    // Moves the window, and the stored offset with it, up or down as little as it takes to lie
    // inside the primary screen's available area.
    void keepOnScreen();
    void showPlainText(const QString &sText);
    int positionHundredths() const;
    // One tick at `t` hundredths; each returns when the display next changes (in hundredths; the
    // tick's own time while a word fills; -1 when only a seek would change it).
    int tickLineTimed(int t);
    int tickWordTimed(int t);
    // One tick at the position now; returns the tick's next wait in milliseconds.
    int tick();
    void tellBox(int t, int nWord, const QString &sPlayed, int nMode, bool bLineChanged);
    // The end of loadLrcFile, once the lyric file was read.
    void lrcLoaded(const LrcLoadResult &result);

    LrcData m_lrcData;
    bool m_bHasLrc = false;
    bool m_bIsQrc = false;
    LrcDownload *m_pLrcDownload = nullptr;
    QString m_sCurLine;
    QString m_sLrcFile;
    QString m_sFileName;
    QString m_sLrcDir;

    int m_nCurLineIndex = -1;
    bool m_bPaused = false;
    bool m_bSuspendPaint = false;
    bool m_bKaLaOk = true;
    bool m_bLocked = false;
    // The main window's play state as its signals told it (for the play and pause buttons).
    bool m_bPlayPaused = false;
    // StartLrcDisplay came while the lyric was still being read.
    bool m_bStartWhenLoaded = false;
    // Made opaque for want of a compositor: shaped to its line (shapeToLine).
    bool m_bShapedToLine = false;

    bool m_bDragging = false;
    int m_nStartX = 0;
    int m_nStartY = 0;
    int m_nPressX = 0;
    int m_nPressY = 0;

    QRectF m_rtfLine;
    QRectF m_rtfCurPlayed;
    int m_nLeftOffset = 0;
    int m_nNextPageOffset = 0;
    double m_dCurLineWidth = 0;
    // The widths of the current line's sung words and of the word being sung, kept while the same
    // word plays so a tick does not measure text; -1 when not measured.
    int m_nMeasuredWord = -1;
    int m_nSungWidth = 0;
    int m_nWordWidth = 0;
    QString m_sSungText;
    // What the lyric box was last told on a tick, so a tick that changes nothing tells it nothing.
    int m_nBoxMode = -1;
    int m_nBoxWord = -1;

    QPen m_pen;
    QFont m_font;
    std::unique_ptr<QFontMetrics> m_pFm;
    QPixmap m_pmpPlayed;
    QPixmap m_pmpOld;
    QPixmap m_pmpShadow;

    QLabel *m_pHoverBg = nullptr;
    DesktopLrcLabel *m_pLrcLabel = nullptr;
    QMenu *m_pContextMenu = nullptr;
    QMenu *m_pColorMenu = nullptr;
    QWidget *m_pControlWidget = nullptr;
    DesktopLrcControlBtn *m_pBtnPlay = nullptr;
    DesktopLrcControlBtn *m_pBtnPause = nullptr;
    DesktopLrcControlBtn *m_pBtnKaLaOk = nullptr;
    LockBtn *m_pLockBtn = nullptr;
    QTimer m_timer;
    PointerBand *m_pBand = nullptr;
    // The last text's band (left and width), kept for a blank line; 0 wide before any.
    int m_nBandLeft = 0;
    int m_nBandWidth = 0;
    PositionSource m_position;
};

extern desktopLrc *g_pDesktopLrc;
