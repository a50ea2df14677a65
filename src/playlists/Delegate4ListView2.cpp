/*
 * Paints the rows of a group list: a 50-pixel picture at the left, then a name elided to the row's
 * width and a count below it, over a background chosen by selection and hover. Which record a
 * row's item points to depends on m_nListKind and, for kinds other than 0, on the item's WhatsThis
 * text. Each picture comes from pixmaps loaded once in the constructor, a file under the data
 * folder, or picture bytes from the picture handlers. A path or byte block that is found is
 * written back into the group record, so later paints of that row skip the lookup.
 */
#include "playlists/Delegate4ListView2.h"

#include "playlists/PlaylistSongInfo.h"
#include "playlists/PlaylistsLog.h"
#include "services/core/DailyLog.h"
#include "services/core/FavGroupInfo.h"
#include "services/core/Globals.h"
#include "services/core/LocalGroupRecord.h"
#include "services/pictures/PictureFiles.h"
#include "services/pictures/albumPicHandler.h"
#include "services/pictures/gedanPicHandler.h"
#include "services/pictures/singerHandler.h"

#include <QDebug>
#include <QPainter>

namespace {

constexpr int kPictureLeft = 5;
constexpr int kPictureTop = 4;
constexpr int kLowerPictureTop = 6; // the default cover and the no-album picture of lists
constexpr int kPictureSize = 50;
// The picture spans x 5 to 55, so the texts start 5 px past its right edge.
constexpr int kTextLeft = 60;
// Tops of the name line and the count line, row-relative; each baseline adds the font's ascent to
// them.
constexpr int kFirstLineTop = 11;
constexpr int kSecondLineTop = 34;
// Room kept between the end of a name and the row's right edge.
constexpr int kTextRight = 6;

// The item stores the record's address as a 64-bit number; a row without that data converts to 0
// and so to nullptr, which every caller tests before use. The record belongs to whoever filled the
// model, not to the delegate.
template <typename Record> Record *recordAt(const QModelIndex &index)
{
    return reinterpret_cast<Record *>(quintptr(index.data(kSongInfoRole).toULongLong()));
}

// A built-in picture, drawn at its own size (they are all 50 x 50).
void drawBuiltIn(QPainter *painter, const QRect &row, const QPixmap &picture, int top = kPictureTop)
{
    // No scaling here: the pixmap keeps its own size.
    painter->drawPixmap(row.left() + kPictureLeft, row.top() + top, picture);
}

// A picture loaded from the data folder or from bytes, scaled to 50 x 50.
void drawScaled(QPainter *painter, const QRect &row, const QPixmap &picture)
{
    // The aspect ratio is ignored, so a 100 x 60 picture is stretched to a 50 x 50 square rather
    // than letterboxed.
    drawBuiltIn(painter, row,
                picture.scaled(kPictureSize, kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Loads a picture file named relative to the data folder and draws it; a failure leaves the
// place empty and says so on the debug output.
void drawDataFile(QPainter *painter, const QRect &row, const QString &file, const char *failText)
{
    // The file name is relative: it is joined to g_sDataDir with a slash.
    const QString path = g_sDataDir + QLatin1Char('/') + file;
    const QImage picture = g_loadPictureFile(path);
    if (!picture.isNull())
        drawScaled(painter, row, QPixmap::fromImage(picture));
    else
        qCDebug(lcPlaylists).noquote().nospace() << failText << path;
}

QString albumFileOf(const QString &albumName)
{
    // Without a handler the name maps to an empty path, which the callers treat as no picture.
    return g_pAlbumPicHandler ? g_pAlbumPicHandler->getFilefromName(albumName) : QString();
}

QString songFileOf(const QString &songName)
{
    // The key callers pass is "artist - title", built from the song record.
    return g_pAlbumPicHandler ? g_pAlbumPicHandler->getFilefromSongName(songName) : QString();
}

} // namespace

Delegate4ListView2::Delegate4ListView2(QObject *parent)
    : QStyledItemDelegate(parent)
{
    const QString tp = QStringLiteral(":/qss/debug/images/btnimage/tp/");
    m_pixDefaultCover.load(tp + QStringLiteral("defaultAlbumPic.png"));
    m_pixNoAlbum.load(tp + QStringLiteral("noAlbumPic.png"));
    m_pixNoSinger.load(tp + QStringLiteral("noSingerPic.png"));
    m_pixFolder.load(tp + QStringLiteral("folderIcon.png"));
    // Built in, so loading them once is as good as loading them at every paint.
    m_pixAllSongs.load(QStringLiteral(":/rs/rs/9.png"));
    m_pixDownloads.load(QStringLiteral(":/rs/rs/10.png"));
}

Delegate4ListView2::~Delegate4ListView2() = default;

QSize Delegate4ListView2::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // 59 px fits the picture at top 4 or 6 with its 50 px height and a few pixels below it.
    return QSize(222, 59);
}

void Delegate4ListView2::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    painter->save();
    // The same signature labels the outer and the inner guarded block.
    const GuardSignature signature = "void __thiscall Delegate4ListView2::paint(class QPainter *,const class "
                                     "QStyleOptionViewItem &,const class QModelIndex &) const";
    g_guarded(signature, [&] {
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(Qt::NoPen);
        painter->setFont(option.font);

        const QRect &rect = option.rect;
        const int top = rect.top();
        const bool selected = option.state & QStyle::State_Selected;
        // Selected rows are green, hovered rows white, the rest grey with a darker separator line
        // along their bottom edge.
        if (selected) {
            painter->fillRect(rect, QColor(91, 152, 31));
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(rect, Qt::white);
        } else {
            painter->fillRect(rect, QColor(232, 232, 232));
            painter->setPen(QColor(216, 216, 216));
            painter->drawLine(rect.bottomLeft(), rect.bottomRight());
            painter->setPen(Qt::NoPen);
        }

        // The record sits on column 0's item, so a paint asked for another column still reads that
        // column.
        const QModelIndex first = index.sibling(index.row(), 0);
        QString name;
        QString count;
        bool hasTexts = false;

        // Kind 0: local groups. Folder mode wins over a stored picture, which wins over the singer
        // or album lookup.
        if (m_nListKind == 0) {
            if (auto *group = recordAt<LocalGroupRecord>(first)) {
                hasTexts = true;
                name = group->sName;
                count = group->sCountText;
                if (m_bFolderMode) {
                    drawBuiltIn(painter, rect, m_pixFolder);
                } else if (!group->sPicFile.isEmpty()) {
                    drawDataFile(painter, rect, group->sPicFile,
                                 m_bSingerMode ? "loadsingerpicfile fail " : "loadpicfile fail ");
                } else if (m_bSingerMode) {
                    QString file;
                    if (g_pSingerHandler) {
                        const QString id = g_pSingerHandler->getSingerIdfromName(group->sName);
                        if (!id.isEmpty())
                            file = g_pSingerHandler->getSingerFilefromId(id);
                    }
                    // Stored even when empty, so a singer without a picture is looked up again at
                    // every paint.
                    group->sPicFile = file;
                    if (file.isEmpty())
                        drawBuiltIn(painter, rect, m_pixNoSinger);
                    else
                        drawDataFile(painter, rect, file, "loadsingerpicfile fail ");
                } else {
                    // An empty result is stored too, so the album lookup, and the song search
                    // below it, repeat at each paint until a picture turns up.
                    group->sPicFile = albumFileOf(group->sName);
                    if (!group->sPicFile.isEmpty()) {
                        drawDataFile(painter, rect, group->sPicFile, "loadpicfile fail ");
                    } else {
                        // An album without a picture of its own shows that of its first song
                        // which has one, and keeps it.
                        bool found = false;
                        // Null and deleted songs are skipped; the first song whose name gives a
                        // file decides the picture.
                        for (const _tag_localsonginfo_ *song : std::as_const(group->listSongs)) {
                            if (!song || song->bDeleted)
                                continue;
                            const QString file =
                                songFileOf(song->artist + QStringLiteral(" - ") + song->title);
                            if (file.isEmpty())
                                continue;
                            group->sPicFile = file;
                            drawDataFile(painter, rect, file, "loadpicfile fail ");
                            found = true;
                            break;
                        }
                        if (!found)
                            drawBuiltIn(painter, rect, m_pixNoAlbum);
                    }
                }
            }
        } else {
            // The inner block carries its own note, so a failure here can be told apart from one
            // in the outer paint.
            g_guarded(signature, g_guardNote("---1"), [&] {
                const QString tag = first.data(Qt::WhatsThisRole).toString();
                // An empty tag counts as the list tag: those rows hold favourite-group records.
                if (tag.isEmpty() || tag == QStringLiteral("歌单")) {
                    if (auto *group = recordAt<_tag_favgroupinfo_>(first)) {
                        hasTexts = true;
                        name = group->sName;
                        count = group->sCountText;
                        // Nobody logged in: no list is the member's default list (every id
                        // "contains" an empty id).
                        // A singer's picture may arrive after its row was made: look again at
                        // each paint until the cache has it.
                        if (m_bSingerMode && group->sPicPath.isEmpty() && g_pSingerHandler)
                            group->sPicPath = g_pSingerHandler->getSingerFilefromId(group->sId);
                        // In device mode the member's own default list shows the built-in cover,
                        // drawn 2 px lower than the others.
                        if (m_bDeviceMode && !g_sMemberId.isEmpty() && group->sId.contains(g_sMemberId)) {
                            drawBuiltIn(painter, rect, m_pixDefaultCover, kLowerPictureTop);
                        } else if (!group->sPicPath.isEmpty()) {
                            drawDataFile(painter, rect, group->sPicPath, "loadpicfile fail ");
                        } else if (m_bDeviceMode) {
                            QPixmap picture;
                            // Bytes cached on the record are decoded again at each paint; if they
                            // fail, the failure is logged each time.
                            if (group->pPicData) {
                                if (picture.loadFromData(*group->pPicData))
                                    drawScaled(painter, rect, picture);
                                else
                                    qCDebug(lcPlaylists).noquote().nospace()
                                        << "loadpicdata1 fail " << group->sId;
                            } else if (QByteArray *data =
                                           g_pGedanPicHandler
                                               ? g_pGedanPicHandler->getGedanPicfromId(group->sId)
                                               : nullptr) {
                                // The handler's bytes are kept on the record; if they fail to
                                // decode the pointer is dropped, so the next paint asks the
                                // handler again.
                                group->pPicData = data;
                                if (picture.loadFromData(*data)) {
                                    drawScaled(painter, rect, picture);
                                } else {
                                    group->pPicData = nullptr;
                                    qCDebug(lcPlaylists).noquote().nospace()
                                        << "loadpicdata2 fail " << group->sId;
                                }
                            } else {
                                drawBuiltIn(painter, rect, m_pixNoAlbum);
                            }
                        } else {
                            // Outside device mode a list without a picture path shows the no-album
                            // picture, lowered like the default cover.
                            drawBuiltIn(painter, rect, m_pixNoAlbum, kLowerPictureTop);
                        }
                    }
                } else if (tag == QStringLiteral("目录")) {
                    // Folder rows draw a picture only in folder mode; otherwise the picture's
                    // place stays empty.
                    if (const auto *folder = recordAt<LocalGroupRecord>(first)) {
                        hasTexts = true;
                        name = folder->sName;
                        count = folder->sCountText;
                        if (m_bFolderMode)
                            drawBuiltIn(painter, rect, m_pixFolder);
                    }
                } else if (tag == QStringLiteral("下载") || tag == QStringLiteral("全部")) {
                    // These two rows need no record: the same role holds their song count as an
                    // integer, not an address.
                    const bool downloads = tag == QStringLiteral("下载");
                    hasTexts = true;
                    drawBuiltIn(painter, rect, downloads ? m_pixDownloads : m_pixAllSongs);
                    name = downloads ? QStringLiteral("我的下载") : QStringLiteral("全部歌曲");
                    count = QString::number(first.data(kSongInfoRole).toInt()) + QStringLiteral("首");
                }
            });
        }

        // A row whose record was not found keeps its background and picture but shows no text.
        if (hasTexts) {
            const QFontMetrics metrics(painter->font());
            // A name longer than the row ends in "…", as the song rows' texts do, rather than at
            // the row's edge in the middle of a character.
            const int room = rect.width() - kTextLeft - kTextRight;
            painter->setPen(selected ? QColor(Qt::white) : QColor(102, 102, 102));
            // The baseline adds the ascent, so the text's top lines up with kFirstLineTop below
            // the row's top.
            painter->drawText(QPoint(rect.left() + kTextLeft, top + kFirstLineTop + metrics.ascent()),
                              metrics.elidedText(name, Qt::ElideRight, qMax(0, room)));
            painter->setPen(selected ? QColor(Qt::white) : QColor(153, 153, 153));
            painter->drawText(QPoint(rect.left() + kTextLeft, top + kSecondLineTop + metrics.ascent()),
                              count);
        }
    });
    // Undoes the hints, pen and font set inside the guarded block, so the view's next item starts
    // from the painter's earlier state.
    painter->restore();
}
