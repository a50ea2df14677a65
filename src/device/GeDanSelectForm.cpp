/*
 * Builds the song-list pop-up: a list view over a standard item model, drawn by its own delegate,
 * with a row under it holding a picture and a flat button for a new list. A single event filter is
 * installed on the form, its list and that row. It closes the pop-up when the form loses the
 * activation or gets Escape, and it swaps the row's look on enter and leave. Both click handlers
 * read the global song-list holder only when the click comes, and they defer anything that opens a
 * dialog to the event loop. The background is translucent, so paintEvent draws the white box and
 * its grey frame itself.
 */
#include "device/GeDanSelectForm.h"

#include "device/DelegateGeDanSelect.h"
#include "device/DeviceLog.h"
#include "library/FavEdits.h"
#include "library/WgtGedanSelect.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/kvrPixmap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kEditHover = QStringLiteral(":/rs/edit0.png");
// kEdit is the row's resting picture and kEditHover its hovered one; setNewListHover picks between
// them.
const QString kEdit = QStringLiteral(":/rs/edit1.png");
// setNewListHover puts these plain sheets in place of the button's selector sheet set in the
// constructor. After the first hover, the row's enter and leave events alone decide the text
// colour.
const QString kButtonHover =
    QStringLiteral("text-align:left;margin-left:18px;color: rgb(255, 255, 255);border-style:flat;");
const QString kButton =
    QStringLiteral("text-align:left;margin-left:18px;color: rgb(98, 98, 98);border-style:flat;");
// White text needs the rows' hover green behind it, as the lists above have.
const QString kRowHover = QStringLiteral("#GeDanTianJiaWidget{background-color:#55911b;}");

} // namespace

GeDanSelectForm::GeDanSelectForm(QWidget *parent, const QString &songIds)
    : QWidget(parent)
    , m_sSongIds(songIds)
{
    setObjectName(QStringLiteral("GeDanSelectForm"));
    setWindowTitle(QStringLiteral("Form"));
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    // With a translucent background nothing is filled behind the form, so paintEvent paints it
    // white.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(181, 228);

    m_pListView = new QListView(this);
    m_pListView->setObjectName(QStringLiteral("listView"));
    m_pListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pListView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pListView->setMouseTracking(true);
    // The rows paint their hover state; the view must get the hover events for that.
    m_pListView->viewport()->setAttribute(Qt::WA_Hover);
    m_pListView->setStyleSheet(QStringLiteral("border:none;\nbackground-color: rgb(255, 255, 255);"));
    m_pModel = new QStandardItemModel(this);
    m_pListView->setModel(m_pModel);
    m_pDelegate = new DelegateGeDanSelect(m_pListView);
    m_pListView->setItemDelegate(m_pDelegate);

    m_pNewListRow = new QWidget(this);
    m_pNewListRow->setObjectName(QStringLiteral("GeDanTianJiaWidget"));
    m_pNewListRow->setMinimumSize(30, 32);
    // Without this attribute the plain QWidget would not paint the background colour that
    // kRowHover gives it.
    m_pNewListRow->setAttribute(Qt::WA_StyledBackground);
    m_pLabel = new QLabel(m_pNewListRow);
    m_pLabel->setObjectName(QStringLiteral("label"));
    m_pLabel->setPixmap(kvrPixmap(kEdit));
    m_pToolButton = new QPushButton(tr("添加到新建歌单"), m_pNewListRow);
    m_pToolButton->setObjectName(QStringLiteral("toolButton"));
    m_pToolButton->setFlat(true);
    m_pToolButton->setAttribute(Qt::WA_TranslucentBackground);
    m_pToolButton->setStyleSheet(QStringLiteral(
        "\n#toolButton{text-align:left;margin-left:18px;color: rgb(98, 98, 98);border-style:flat;}"
        "\n#toolButton:hover{color: rgb(255, 255, 255);border-style:flat;}"));
    auto *rowLayout = new QHBoxLayout(m_pNewListRow);
    rowLayout->setContentsMargins(11, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(m_pLabel);
    rowLayout->addWidget(m_pToolButton, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 10, 3, 3);
    layout->setSpacing(0);
    layout->addWidget(m_pListView);
    layout->addWidget(m_pNewListRow);

    connect(m_pListView, &QListView::clicked, this, &GeDanSelectForm::on_listView_clicked);
    connect(m_pToolButton, &QPushButton::clicked, this, &GeDanSelectForm::on_toolButton_clicked);

    // The filter on the form sees its deactivation and keys, the one on the list sees Escape
    // pressed in the list, and the one on the row sees the mouse enter and leave it.
    installEventFilter(this);
    m_pListView->installEventFilter(this);
    m_pNewListRow->installEventFilter(this);
}

GeDanSelectForm::~GeDanSelectForm() = default;

GeDanSelectForm *GeDanSelectForm::open(const QString &songIds, const QStringList &listNames,
                                       const QPoint &globalPos)
{
    // Without ids nothing is created and the caller gets null.
    if (songIds.isEmpty())
        return nullptr;
    auto *form = new GeDanSelectForm(nullptr, songIds);
    form->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &name : listNames)
        form->m_pModel->appendRow(new QStandardItem(name));
    form->move(globalPos);
    form->show();
    // Only an active pop-up can lose the activation, which is what closes it.
    form->activateWindow();
    return form;
}

void GeDanSelectForm::on_listView_clicked(const QModelIndex &index)
{
    g_guarded("void __thiscall GeDanSelectForm::on_listView_clicked(const class QModelIndex &)", [&] {
        const int row = index.row();
        // With WA_DeleteOnClose, close() only schedules the deletion, so m_sSongIds can still be
        // read in the rest of this handler.
        close();
        if (g_sMemberId.isEmpty()) {
            // After this click's handler: the login dialog takes the activation.
            if (g_pUIRelated)
                QTimer::singleShot(0, g_pUIRelated, &GlobalMainWgtUIRelated::login);
            return;
        }
        // A page's command offers its songs by their ids, each once: one id is one song.
        const QStringList ids = m_sSongIds.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (!g_pGedanSelect || !g_pGedanSelect->addSongsToList(row, ids))
            qCDebug(lcDevice) << "song-list chooser: row" << row << "is not among the lists offered now";
    });
}

void GeDanSelectForm::on_toolButton_clicked()
{
    g_guarded("void __thiscall GeDanSelectForm::on_toolButton_clicked(void)", [&] {
        if (!g_pGedanSelect)
            return;
        // The ids and the waiting text are copied now so the deferred call captures values, not
        // this. The pop-up may already be deleted when the call runs.
        const QString ids = m_sSongIds;
        const QString items = FavEdits::waitingText(g_pGedanSelect->m_listSongs);
        // After this click's handler: the new list's name dialog takes the activation, which
        // closes (and deletes) this pop-up.
        QTimer::singleShot(0, g_pGedanSelect, [ids, items] {
            // The global is checked again because it may have been cleared between the click and
            // the timer.
            if (g_pGedanSelect)
                g_pGedanSelect->addSongsToNewList(ids, items);
        });
    });
}

void GeDanSelectForm::setNewListHover(bool hovered)
{
    qCDebug(lcDevice) << (hovered ? "--------mouse in" : "--------mouse out");
    m_pNewListRow->setStyleSheet(hovered ? kRowHover : QString());
    m_pToolButton->setStyleSheet(hovered ? kButtonHover : kButton);
    m_pLabel->setPixmap(kvrPixmap(hovered ? kEditHover : kEdit));
}

bool GeDanSelectForm::eventFilter(QObject *watched, QEvent *event)
{
    const GuardSignature signature =
        "bool __thiscall GeDanSelectForm::eventFilter(class QObject *,class QEvent *)";
    return g_guarded(signature, true, [&] {
        const QEvent::Type type = event->type();
        // Losing the activation closes the pop-up; a modal dialog that takes the activation closes
        // it too.
        if (watched == this && type == QEvent::WindowDeactivate) {
            qCDebug(lcDevice) << "  失去焦点 即将销毁 ";
            close();
            return true;
        }
        if ((watched == this || watched == m_pListView) && type == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        // The row is a plain widget, so its hover look is switched here from Enter and Leave.
        if (watched == m_pNewListRow && (type == QEvent::Enter || type == QEvent::Leave)) {
            setNewListHover(type == QEvent::Enter);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    });
}

void GeDanSelectForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QColor(172, 172, 172));
    painter.setBrush(Qt::white);
    // The rectangle is shrunk by one pixel so the 1-pixel pen stays inside. For a 181×228 form it
    // is drawn from (0,0) to (180,227), the last pixel column and row.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
