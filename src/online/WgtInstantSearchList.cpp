// The pop-up's window: its size, its drawing, hover and clicks.
#include "online/OnlineLog.h"
#include "online/WgtInstantSearch.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/pictures/albumPicHandler.h"
#include "services/pictures/singerHandler.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

namespace {

// Header bands are 33 pixels high, local hits and songs take 23-pixel rows, singers and albums
// 46-pixel rows, and texts start at x 56, to the right of the 50-pixel label column.
constexpr int kHeaderHeight = 33;
constexpr int kShortRow = 23;
constexpr int kTallRow = 46;
constexpr int kTextLeft = 56;
constexpr int kPictureSize = 36;

// getGaoLiangStr wraps each match in the orange tag and the rest after the last match in the grey
// one; kFontEnd closes either.
const QString kOrangeTag = QStringLiteral("<font color=\"#ffaa00\">");
const QString kGreyTag = QStringLiteral("<font color=\"#646464\">");
const QString kFontEnd = QStringLiteral("</font>");

// Kinds 2 and 3 (singer, album) carry a picture and take the tall row; kinds 0 and 1 the short
// one.
int rowHeight(int kind)
{
    return kind >= 2 ? kTallRow : kShortRow;
}

} // namespace

// For example, at the pop-up's width of 262 and a text starting at 56, a text gets 200 pixels.
int WgtInstantSearch::textWidth(int left) const
{
    // The rows are clipped by the window's border: texts are cut short with an ellipsis before it
    // rather than run under it.
    return width() - left - 6;
}

// Adds up the height of each section the drawing in paintEvent will show, and elides each text to
// the width it is drawn at. Example: 3 local hits, 2 songs and 1 singer give 34 + 69 = 103, plus
// the 33 of the online header = 136, plus 1 + 46 for the songs = 183, plus 1 + 46 for the singer =
// 230.
void WgtInstantSearch::layoutResults()
{
    const QFontMetrics metrics(QApplication::font());
    const int shown = int(qMin<qsizetype>(kMaxLocalRows, m_slDisplayTexts.size()));
    int height = 0;
    m_bHasLocal = localHitCount() > 0;
    if (m_bHasLocal) {
        // 34 is the 33-pixel header plus the separator line under it. Only the first kMaxLocalRows
        // display texts are shown, so only they are elided.
        height = 34 + kShortRow * shown;
        for (int i = 0; i < shown; ++i)
            m_slDisplayTexts[i] =
                metrics.elidedText(m_slDisplayTexts.at(i), Qt::ElideRight, textWidth(kTextLeft));
    }
    // The online header is counted once for all three sections; each section present adds a
    // 1-pixel separator after its rows, as paintEvent draws it.
    m_bHasOnline = m_nSongCount > 0 || m_nSingerCount > 0 || m_nAlbumCount > 0;
    if (m_bHasOnline) {
        height += kHeaderHeight;
        if (m_nSongCount > 0) {
            height += 1 + kShortRow * m_nSongCount;
            for (int i = 0; i < m_nSongCount; ++i) {
                m_songs[i].display =
                    metrics.elidedText(m_songs[i].mname + QStringLiteral(" - ") + m_songs[i].gsname,
                                       Qt::ElideRight, textWidth(kTextLeft));
            }
        }
        if (m_nSingerCount > 0)
            height += 1 + kTallRow * m_nSingerCount;
        if (m_nAlbumCount > 0) {
            height += 1 + kTallRow * m_nAlbumCount;
            for (int i = 0; i < m_nAlbumCount; ++i) {
                // Album titles start at x 97, right of the picture, so they get a narrower width
                // than songs.
                m_albums[i].display =
                    metrics.elidedText(QStringLiteral("《") + m_albums[i].name + QStringLiteral("》"),
                                       Qt::ElideRight, textWidth(97));
            }
        }
    }
    // The place is set with the size: a grown pop-up starts from where it belongs, never from a
    // place the window system last reported.
    if (height > 0) {
        // With no results the height is 0 and the geometry and m_laidOutSize stay as they were, so
        // eventFilter keeps putting back the last laid-out size.
        m_laidOutSize = QSize(kWidth, height);
        setGeometry(QRect(anchor(), m_laidOutSize));
    }
}

QString WgtInstantSearch::getGaoLiangStr(const QString &text, const QString &keyword)
{
    if (text.isEmpty())
        return text;
    const QString lower = text.toLower();
    const QString key = keyword.toLower();
    // Song data is text, not markup: every piece is escaped, so "<" or "&" in a title shows as
    // typed.
    if (key.isEmpty() || !lower.contains(key))
        return lower.toHtmlEscaped();
    QString out;
    qsizetype from = 0;
    // Matches do not overlap: each search resumes after the previous match, so "aaa" with the
    // keyword "aa" has one match at 0 and the rest "a".
    for (qsizetype at = lower.indexOf(key); at >= 0; at = lower.indexOf(key, at + key.size())) {
        out += lower.mid(from, at - from).toHtmlEscaped() + kOrangeTag + key.toHtmlEscaped() + kFontEnd;
        from = at + key.size();
    }
    // The last match's closing tag moves behind the rest, which turns grey inside it.
    out.chop(kFontEnd.size());
    // Example: "Love Song" with the keyword "SO" lowers to "love song", matches at 5, and returns
    // "love " + orange tag + "so" + grey tag + "ng" + one closing tag, the grey part nested inside
    // the last orange one.
    return out + kGreyTag + lower.mid(from).toHtmlEscaped() + kFontEnd;
}

// Rich text is markup from getGaoLiangStr, drawn over a grey default, so the text before the first
// match shows grey as well. Plain text is escaped and drawn white, as for the hovered row. The
// texts are elided beforehand, so they fit on one line of the given width, and the drawing is
// clipped to one tall row.
void WgtInstantSearch::drawRowText(QPainter &painter, const QString &text, const QPoint &at, int width,
                                   bool rich)
{
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(QApplication::font());
    if (rich) {
        document.setDefaultStyleSheet(QStringLiteral("body{color:#646464;}"));
        document.setHtml(QStringLiteral("<body>") + text + QStringLiteral("</body>"));
    } else {
        document.setDefaultStyleSheet(QStringLiteral("body{color:#ffffff;}"));
        document.setHtml(QStringLiteral("<body>") + text.toHtmlEscaped() + QStringLiteral("</body>"));
    }
    document.setTextWidth(width);
    painter.save();
    painter.translate(at);
    document.drawContents(&painter, QRectF(0, 0, width, kTallRow));
    painter.restore();
}

// Prefers a picture file that the singer or album handler names under the data directory, then the
// picture downloaded for this slot, then the placeholder. Either handler may be absent, in which
// case only the last two are tried.
QPixmap WgtInstantSearch::pictureOf(int kind, int index) const
{
    QString file;
    if (kind == 2 && g_pSingerHandler)
        file = g_pSingerHandler->getSingerFilefromId(m_singers[index].gsid);
    else if (kind == 3 && g_pAlbumPicHandler)
        file = g_pAlbumPicHandler->getFilefromName(m_albums[index].name);
    if (!file.isEmpty()) {
        const QPixmap cached(g_sDataDir + QLatin1Char('/') + file);
        if (!cached.isNull())
            return cached;
    }
    const QPixmap &downloaded = kind == 2 ? m_singers[index].picture : m_albums[index].picture;
    if (!downloaded.isNull())
        return downloaded;
    return kind == 2 ? m_pixNoSinger : m_pixNoAlbum;
}

// Draws one row at y, tests the cursor against row, then moves both y and row down by the row's
// height. The rows come in the order short then tall, so row only ever grows taller as it goes
// down. The body runs through g_guarded, and the lambda given with it writes into its note whether
// the row was hovered.
bool WgtInstantSearch::drawHoverItem(QPainter &painter, QRect &row, const QPoint &cursor, int &y, int kind,
                                     int index)
{
    const int height = rowHeight(kind);
    bool hovered = false;
    const GuardSignature signature = "bool __thiscall WgtInstantSearch::drawHoverItem(class QPainter &,class "
                                     "QRect &,class QPoint &,int &,int,int)";
    const auto onFailure = [&](QString &note) {
        note = hovered ? QStringLiteral("---mouse over") : QStringLiteral("---normal show");
    };
    g_guarded(signature, onFailure, [&] {
        QString text;
        switch (kind) {
        case 0:
            text = m_slDisplayTexts.value(index);
            break;
        case 1:
            text = m_songs[index].display;
            break;
        case 2:
            text = m_singers[index].gsname;
            break;
        default:
            text = m_albums[index].display;
            break;
        }
        if (kind >= 2) {
            painter.drawPixmap(QRect(kTextLeft, y, kPictureSize, kPictureSize), pictureOf(kind, index));
            // Bottom is inclusive, so top + 45 makes the hover area 46 pixels, the tall row's
            // height.
            row.setBottom(row.top() + 45);
        }
        hovered = row.contains(cursor);
        const int w = width();
        if (hovered) {
            if (kind < 2) {
                painter.fillRect(QRect(QPoint(51, y - 3), QPoint(w - 2, y + 19)), m_brushHover);
                drawRowText(painter, text, QPoint(kTextLeft, y), textWidth(kTextLeft), false);
            } else {
                painter.fillRect(QRect(QPoint(94, y - 2), QPoint(w - 2, y + 39)), m_brushHover);
                if (kind == 2) {
                    drawRowText(painter, text, QPoint(100, y + 11), textWidth(100), false);
                } else {
                    // An album row shows its title on the first line and its singer 23 pixels
                    // lower.
                    drawRowText(painter, text, QPoint(97, y), textWidth(97), false);
                    drawRowText(painter, m_albums[index].gsname, QPoint(103, y + 23), textWidth(103), false);
                }
            }
        } else {
            painter.setPen(m_penText);
            const QString markup = getGaoLiangStr(text, m_sKeyword);
            if (kind < 2) {
                drawRowText(painter, markup, QPoint(kTextLeft, y), textWidth(kTextLeft), true);
            } else if (kind == 2) {
                drawRowText(painter, markup, QPoint(100, y + 11), textWidth(100), true);
            } else {
                drawRowText(painter, markup, QPoint(97, y), textWidth(97), true);
                drawRowText(painter, m_albums[index].gsname.toHtmlEscaped(), QPoint(103, y + 23),
                            textWidth(103), true);
            }
        }
    });
    y += height;
    row.translate(0, height);
    return hovered;
}

// The hovered row found while painting is the one mousePressEvent activates, so the choice is
// reset first and a paint with the mouse over no row leaves nothing to click.
void WgtInstantSearch::paintEvent(QPaintEvent *)
{
    m_nClickedType = m_nClickedIndex = -1;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    const int w = width();
    const int h = height();
    // The cursor is read from its global position, so the hover is also right for repaints that no
    // mouse move caused.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    // The hover rectangle starts at the first local row and spans the text column from x 50 to
    // 259.
    QRect row(QPoint(50, 33), QPoint(259, 55));
    m_bHasLocal = localHitCount() > 0;
    m_bHasOnline = m_nSongCount > 0 || m_nSingerCount > 0 || m_nAlbumCount > 0;

    int top = 0;
    int headerBottom = kHeaderHeight;
    if (m_bHasLocal) {
        painter.fillRect(QRect(0, 0, w, kHeaderHeight), m_brushHeader);
        painter.drawPixmap(8, 8, m_pixLocalHeader);
        const int n = int(qMin<qsizetype>(kMaxLocalRows, m_slDisplayTexts.size()));
        painter.fillRect(QRect(0, 33, 50, kShortRow * n), m_brushLabel);
        painter.fillRect(QRect(50, 33, w - 50, kShortRow * n), m_brushRows);
        painter.setPen(m_penSeparator);
        painter.drawLine(0, 33, w - 1, 33);
        painter.drawLine(0, kShortRow * n + 34, w - 1, kShortRow * n + 34);
        painter.drawLine(50, 33, 50, kShortRow * n + 34);
        int y = 37;
        for (int i = 0; i < n; ++i) {
            if (drawHoverItem(painter, row, cursor, y, 0, i)) {
                m_nClickedType = 0;
                m_nClickedIndex = m_listDisplayIndex.value(i, -1);
            }
        }
        // Example with 2 local rows: the bottom separator is at 80, the online header ends at 113,
        // and row moves from 79 to 114, past the header and its separator.
        top = kShortRow * n + 34;
        headerBottom = kShortRow * n + 67;
        row.translate(0, 35);
    }

    if (m_bHasOnline) {
        painter.setPen(Qt::NoPen);
        painter.fillRect(QRect(0, top, w, kHeaderHeight), m_brushHeader);
        painter.drawPixmap(8, top + 8, m_pixOnlineHeader);
        top += kHeaderHeight;
        struct Section
        {
            int count;
            int height;
            const char *label;
            int kind;
        };
        // Songs, singers and albums in that order, matching layoutResults' sum. The labels are
        // only marked for translation here and are translated by tr when drawn.
        const Section sections[] = {{m_nSongCount, kShortRow, QT_TR_NOOP("单曲"), 1},
                                    {m_nSingerCount, kTallRow, QT_TR_NOOP("歌手"), 2},
                                    {m_nAlbumCount, kTallRow, QT_TR_NOOP("专辑"), 3}};
        for (const Section &section : sections) {
            if (section.count <= 0)
                continue;
            painter.setPen(Qt::NoPen);
            painter.fillRect(QRect(0, top, 50, section.count * section.height), m_brushLabel);
            painter.fillRect(QRect(50, top, w - 50, section.count * section.height), m_brushRows);
            painter.setPen(m_penText);
            painter.drawText(QRect(15, top + 4, 35, kShortRow - 4), Qt::AlignLeft | Qt::AlignTop,
                             tr(section.label));
            int y = top + 4;
            for (int i = 0; i < section.count; ++i) {
                if (drawHoverItem(painter, row, cursor, y, section.kind, i)) {
                    m_nClickedType = section.kind;
                    m_nClickedIndex = i;
                }
            }
            painter.setPen(m_penSeparator);
            // Each section's rows plus its 1-pixel separator, as layoutResults counts them.
            top += section.count * section.height + 1;
            painter.drawLine(0, top, w - 1, top);
        }
        // The line under the online header and the label column's divider, down to the last
        // separator.
        painter.drawLine(0, headerBottom, w - 1, headerBottom);
        painter.drawLine(50, headerBottom, 50, top);
    }

    if (m_bHasLocal || m_bHasOnline) {
        painter.setPen(m_penBorder);
        painter.drawLine(0, 0, 0, h - 1);
        painter.drawLine(0, h - 1, w - 1, h - 1);
        painter.drawLine(w - 1, h - 1, w - 1, 0);
        painter.drawLine(w - 1, 0, 0, 0);
    }
}

// Hover is worked out while painting, so a move only asks for a repaint, and only over the rows
// right of the label column and below the top header. Moves arrive here only between enterEvent
// and leaveEvent, which switch mouse tracking on and off.
void WgtInstantSearch::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (at.x() >= 51 && at.y() >= 34)
        update();
}

// The pop-up hides first; a press that the last paint found over no row (type -1) only hides it.
void WgtInstantSearch::mousePressEvent(QMouseEvent *)
{
    g_guarded("void __thiscall WgtInstantSearch::mousePressEvent(class QMouseEvent *)", [&] {
        hide();
        qCDebug(lcOnline) << "---m_nClickedType:" << m_nClickedType
                          << "-----m_nClickedIndex:" << m_nClickedIndex;
        if (m_nClickedType >= 0)
            activate(m_nClickedType, m_nClickedIndex);
    });
}

void WgtInstantSearch::enterEvent(QEnterEvent *)
{
    setMouseTracking(true);
}

void WgtInstantSearch::leaveEvent(QEvent *)
{
    setMouseTracking(false);
    // The green row follows the mouse out, as it follows it between rows.
    update();
}

bool WgtInstantSearch::eventFilter(QObject *watched, QEvent *event)
{
    // Losing activation hides the pop-up, and the event goes no further.
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        hide();
        return true;
    }
    // A stacking window manager takes the pop-up in afresh each time it reappears, and the window
    // system may report it for a moment where the manager's new frame was made, the screen's
    // corner, and at the size it had then: an answer that grew it meanwhile would be shown in the
    // earlier answer's rows, and the next growth would start from the corner. Its place is its
    // box's and its size its results', so a report of anything else puts both back, a few times
    // per showing, so that a manager that insists on a geometry of its own is not fought for ever.
    const bool reported =
        (event->type() == QEvent::Move || event->type() == QEvent::Resize) && event->spontaneous();
    // Only spontaneous moves and resizes count, so the setGeometry calls made here and in
    // layoutResults never trigger a correction themselves.
    if (watched == this && reported && isVisible() && !m_laidOutSize.isEmpty() &&
        geometry() != QRect(anchor(), m_laidOutSize) && m_nReplacements < kMaxReplacements) {
        ++m_nReplacements;
        // Queued, so the geometry is set after the window system's own handling of the event; the
        // pop-up may have been hidden by then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible())
                    setGeometry(QRect(anchor(), m_laidOutSize));
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
