/*
 * Paints each device-transfer row from the page's records rather than from the model's text. The
 * row's tag picks which of the page's live lookups resolves the stored address. If no record is
 * found, the texts stay empty, but the state column still comes from the page. Painting the
 * focused row also switches the view's drag permission. The check box is drawn only while the
 * recent button is unchecked. The whole body runs inside g_guarded, which is given the method's
 * signature and a note.
 */
#include "device/DelegateSheBei.h"

#include "device/SheBeiForm.h"
#include "device/SheBeiItemModel.h"
#include "playlists/RowPaint.h"
#include "services/core/DailyLog.h"
#include "services/core/FavSongInfo.h"
#include "services/core/LocalSongInfo.h"
#include "services/downloads/DownloadSongInfo.h"

#include <QListView>
#include <QPainter>
#include <QToolButton>

// The view is the delegate's parent. The even and odd brushes are read once from RowPaint's named
// style colours.
DelegateSheBei::DelegateSheBei(QListView *view, QToolButton *recentButton, SheBeiForm *page)
    : QStyledItemDelegate(view)
    , m_pView(view)
    , m_pRecentButton(recentButton)
    , m_pPage(page)
    , m_brushSelected(QColor(100, 170, 35))
    , m_brushHoverLine(QColor(90, 152, 30))
    , m_brushEven(RowPaint::styleColour(QStringLiteral("wplNormal")))
    , m_brushOdd(RowPaint::styleColour(QStringLiteral("wplAlter")))
    , m_pixChecked(QStringLiteral(":/qss/debug/images/btnimage/cont/duoxuan3.png"))
    , m_pixUnchecked(QStringLiteral(":/qss/debug/images/btnimage/cont/duoxuan1.png"))
{
    // Every row uses this 12-pixel font, not option.font.
    m_font.setPixelSize(12);
}

QSize DelegateSheBei::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The fixed 480 by 30 size matches the column offsets used in paint, where the last column
    // starts at 415.
    return {480, 30};
}

void DelegateSheBei::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    g_guarded("void __thiscall DelegateSheBei::paint(class QPainter *,const class QStyleOptionViewItem "
              "&,const class QModelIndex &) const",
              g_guardNote("绘制异常"), [&] {
                  // The item comes from the page's right model by the index's row; if that model
                  // has no item there, nothing is drawn.
                  const QStandardItem *item = m_pPage->rightModel()->item(index.row());
                  if (!item)
                      return;
                  const int row = index.row();
                  const bool selected = option.state & QStyle::State_Selected;
                  // Drag permission is set only while the focused row is painted. It is allowed
                  // when more than one index is selected or when this is the page's last clicked
                  // row; otherwise it is turned off.
                  if (option.state & QStyle::State_HasFocus) {
                      const int selectedCount = int(m_pView->selectionModel()->selectedIndexes().size());
                      m_pView->setDragEnabled(selectedCount > 1 || row == m_pPage->m_nClickedRow);
                  }

                  painter->save();
                  painter->setRenderHint(QPainter::TextAntialiasing, true);
                  painter->setFont(m_font);
                  painter->setPen(Qt::NoPen);
                  const QRect &rect = option.rect;
                  if (selected) {
                      painter->fillRect(rect, m_brushSelected);
                  } else {
                      // Row 3 is odd and gets the wplAlter brush, while row 4 gets wplNormal.
                      // Hovering only adds a bottom line, never a fill.
                      painter->fillRect(rect, row % 2 == 1 ? m_brushOdd : m_brushEven);
                      if (option.state & QStyle::State_MouseOver) {
                          painter->setPen(m_brushHoverLine.color());
                          painter->drawLine(rect.bottomLeft(), rect.bottomRight());
                          painter->setPen(Qt::NoPen);
                      }
                  }

                  // Texts, read from the row's record if its owner still has it.
                  const QString tag = item->whatsThis();
                  const quintptr address = quintptr(item->data(kDeviceRecordRole).toULongLong());
                  QString title;
                  QString singer;
                  QString size;
                  if (tag == QStringLiteral("下载")) {
                      if (const _tag_downloadsonginfo_ *record = m_pPage->liveDownload(address)) {
                          title = record->title;
                          singer = record->artist;
                          // A size such as "3.456 M" loses its suffix and is redrawn with one
                          // decimal as "3.5M". An empty size stays empty, and text that is not a
                          // number becomes "0.0M".
                          QString megabytes = record->size;
                          megabytes.remove(QStringLiteral(" M"));
                          if (!megabytes.isEmpty())
                              size = QString::asprintf("%.1fM", megabytes.toDouble());
                      }
                  } else if (tag == QStringLiteral("目录")) {
                      if (const _tag_localsonginfo_ *song = m_pPage->liveLocal(address)) {
                          title = song->title;
                          singer = song->artist;
                          size = song->sExtra2;
                      }
                  } else if (tag == QStringLiteral("歌单")) {
                      if (const _tag_favsonginfo_ *song = m_pPage->liveFav(address)) {
                          title = song->mname;
                          singer = song->gsname;
                          size = song->mp3size;
                      }
                  }
                  // The state is asked of the page for every tag, even when no record was found.
                  const QString state = m_pPage->stateOf(tag, address);

                  painter->setPen(selected ? QColor(Qt::white) : QColor(QStringLiteral("#666666")));
                  const int x = rect.left();
                  const int top = rect.top();
                  const int height = rect.height();
                  // Each column is elided to its own width, so a long text cannot spill into the
                  // next column.
                  const auto text = [&](int left, int width, const QString &s) {
                      painter->drawText(QRect(x + left, top, width, height), Qt::AlignLeft | Qt::AlignVCenter,
                                        painter->fontMetrics().elidedText(s, Qt::ElideRight, width));
                  };
                  // The title is cut to 19 characters before eliding. A long title therefore ends
                  // with no "..." unless those 19 characters still overflow 205 px.
                  text(43, 205, title.left(19));
                  text(253, 92, singer);
                  text(350, 60, size);
                  // The state column takes whatever width is left past 415 px, and never less than
                  // zero: on the 480-px hint that is 65 px.
                  text(415, qMax(0, rect.width() - 415), state);

                  if (!m_pRecentButton->isChecked()) {
                      // CheckStateRole is read as a bool, so any non-zero state, partial included,
                      // draws as checked.
                      const bool checked = item->data(Qt::CheckStateRole).toBool();
                      // The 16-px box is centred vertically; on a 30-px row it sits 7 px below the
                      // top.
                      painter->drawPixmap(QRect(x + 17, top + (height - 16) / 2, 16, 16),
                                          checked ? m_pixChecked : m_pixUnchecked);
                  }
                  painter->restore();
              });
}
