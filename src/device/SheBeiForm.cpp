/*
 * Runs the page for copying songs onto a removable drive: a left list of sources (download
 * records, library folders and, when a member id is set, song lists), a middle list of the chosen
 * source's songs with check marks, and a right panel for choosing the drive and importing. An
 * import hands files already on disk to one CopyThread, and starts downloads for the rest. A 500
 * ms timer watches rows waiting on downloads and starts a CopyOneFileThread for each finished one.
 * Every copy report passes through rowEnded, and when one report per file has arrived the import
 * closes into the recently imported view. A row's state text lives in its source record's own
 * field, which refreshRows rewrites from a listing of the drive's song folder, and rows hold only
 * record addresses that are looked up again before each use.
 */
#include "device/SheBeiForm.h"

#include "device/CopyOneFileThread.h"
#include "device/CopyThread.h"
#include "device/DelegateSheBei.h"
#include "device/DeviceFileCopy.h"
#include "device/DeviceLog.h"
#include "device/DragListView.h"
#include "device/SheBeiItemModel.h"
#include "library/LocalGroupIndex.h"
#include "library/WgtFavLists.h"
#include "library/WgtLocalDir.h"
#include "platform/DiskSpaceText.h"
#include "playlists/Delegate4ListView2.h"
#include "playlists/RowRecord.h"
#include "playlists/downloadWgt.h"
#include "services/core/DailyLog.h"
#include "services/core/FavGroupInfo.h"
#include "services/core/FavSongInfo.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/downloads/DownloadFileName.h"
#include "services/downloads/httpDown.h"
#include "services/folders/CDManager.h"
#include "services/seams/FolderSeam.h"
#include "shell/MyPushButton.h"
#include "shell/kvrMessageBox.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrPacedMovie.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMovie>
#include <QPainter>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Source tags. Each is stored as a row's whatsThis and compared by equality to tell which record
// type the row's stored address points to; the first four also tag the left list's entries.
const QString kAll = QStringLiteral("全部");
const QString kDownload = QStringLiteral("下载");
const QString kFolder = QStringLiteral("目录");
const QString kSongList = QStringLiteral("歌单");
const QString kImport = QStringLiteral("一键导入");
// State texts written into the records' own text fields. kImported and kFailed are matched by
// equality, while onTimerXiaZai matches kDownloaded and kDownloading with contains. kToDownload
// begins with kDownloading's text, so it reads as a running download.
const QString kWaiting = QStringLiteral("等待中");
const QString kToDownload = QStringLiteral("已下载0%");
const QString kDownloading = QStringLiteral("已下载");
const QString kDownloaded = QStringLiteral("下载完成");
const QString kImported = QStringLiteral("导入成功");
const QString kFailed = QStringLiteral("导入失败");
// The plain text a drop's mime data must carry for the device panel to start an import.
const QString kDragMark = QStringLiteral("DragUPanMusic");
const QString kGrey = QStringLiteral("#7d7d7d");
// The interval at which onTimerXiaZai polls rows that wait on a download during an import.
constexpr int kTimerMs = 500;

quintptr addressOf(const QStandardItem *item)
{
    // Reads the record address stored under kDeviceRecordRole. A null item gives 0, and so does an
    // item without that data, because an invalid variant converts to 0.
    return item ? quintptr(item->data(kDeviceRecordRole).toULongLong()) : 0;
}

bool isChecked(const QStandardItem *item)
{
    // The check mark is kept as a plain bool under Qt::CheckStateRole, not as a Qt::CheckState,
    // and is read back the same way.
    return item && item->data(Qt::CheckStateRole).toBool();
}

// Active as the download list judges a row: a downloader left on a record after its transfer
// ended (complete, failed or stopped) does nothing more.
bool isDownloading(const _tag_downloadsonginfo_ *record)
{
    // A null record, or a record with no downloader attached, counts as not downloading.
    return record && record->pDown && record->pDown->m_bBusy;
}

int countOf(const QString &countText)
{
    // Turns a count text into a number, for example "12 首" becomes "12" and then 12. Text that is
    // still not a number after the removal gives 0.
    QString digits = countText;
    digits.remove(QStringLiteral("首")).remove(QLatin1Char(' '));
    return digits.toInt();
}

QString sizeText(const QString &path)
{
    const QFileInfo info(path);
    // Bytes to megabytes with one decimal: 5242880 bytes gives "5.0M". A path that is not a
    // regular file gives "0.0M".
    const double megabytes = info.isFile() ? double(info.size()) * (1.0 / 1048576.0) : 0.0;
    return QString::asprintf("%.1fM", megabytes);
}

// The folder part of a drive entry's text "…（X:\澜韵音乐）", for entries without a folder.
QString folderFromText(const QString &text)
{
    // Takes the last 11 characters, drops the closing bracket and keeps what follows the last
    // full-width opening bracket. For example "…（E:\澜韵音乐）" gives "E:\澜韵音乐". If no such bracket is
    // among them, all ten characters left after the chop come back.
    QString tail = text.right(11);
    tail.chop(1);
    return tail.split(QStringLiteral("（")).last();
}

// Whether a row for the file at path may still be listed in a view that lists a file once. The
// all-songs view goes by the path, as text, as the library knows a song: a finished download is
// also a song of the library's folder it lies in. The recently imported view (onDrive) goes by the
// name the drive holds the file under: that is one file there, however many lists and folders
// hold a song of that name.
bool firstOfFile(QSet<QString> *listed, const QString &path, bool onDrive = false)
{
    // Without a set, nothing is filtered out, which is how a single source's view lists every row.
    if (!listed)
        return true;
    // For example, "/m/a/../b.mp3" keys as "/m/b.mp3" in the all-songs view, and as "b.mp3" in the
    // recently imported view.
    const QString key = onDrive ? QFileInfo(path).fileName() : QDir::cleanPath(path);
    if (listed->contains(key))
        return false;
    listed->insert(key);
    return true;
}

template <class T> T *firstWidget()
{
    // Walks the top-level widgets in order and returns the first one that is a T, or the first T
    // found anywhere below one of them. It returns nullptr when none exists.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *self = qobject_cast<T *>(top))
            return self;
        if (auto *child = top->findChild<T *>())
            return child;
    }
    return nullptr;
}

QLabel *newLabel(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QToolButton *newButton(QWidget *parent, const char *name, const QString &text, const QString &css)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    // An empty css leaves the property unset rather than setting it to an empty value.
    if (!css.isEmpty())
        button->setProperty("css", css);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

std::function<int(SheBeiForm *, QWidget *, const QString &, const QString &, int)> &SheBeiForm::messageBox()
{
    // A replaceable hook: the static function object is returned by reference, so assigning to it
    // changes every message box this page shows. By default it runs a kvrMessageBox built on the
    // stack through kvrRunOwnBox, and callers read a non-zero result as a yes.
    static std::function<int(SheBeiForm *, QWidget *, const QString &, const QString &, int)> box =
        [](SheBeiForm *page, QWidget *parent, const QString &title, const QString &text, int type) {
            kvrMessageBox dialog(parent, title, text, type);
            return kvrRunOwnBox(page, &dialog);
        };
    return box;
}

std::function<WgtLocalDir *()> &SheBeiForm::folderPage()
{
    // Each call searches the widget tree anew, so a folder page made or destroyed after this page
    // is still seen correctly. The result may be nullptr, and every caller checks it.
    static std::function<WgtLocalDir *()> page = [] { return firstWidget<WgtLocalDir>(); };
    return page;
}

std::function<WgtFavLists *()> &SheBeiForm::favListsPage()
{
    // Like folderPage, a replaceable lookup that searches anew on each call and may return
    // nullptr.
    static std::function<WgtFavLists *()> page = [] { return firstWidget<WgtFavLists>(); };
    return page;
}

SheBeiForm::SheBeiForm(QWidget *parent)
    : QWidget(parent)
{
    // setupUi must run first, because the timer slot and fillLeftModel use the models and labels
    // it creates.
    setupUi();

    // The timer is only set up here; it runs only from the start of an import until it closes or
    // stops.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kTimerMs);
    connect(m_pTimer, &QTimer::timeout, this, &SheBeiForm::onTimerXiaZai);

    fillLeftModel();
}

SheBeiForm::~SheBeiForm()
{
    m_pTimer->stop();
    // Threads first: nothing may report into a page being taken apart.
    for (const QPointer<CopyOneFileThread> &thread : std::as_const(m_oneFileThreads)) {
        if (thread) {
            // Disconnected before deletion so that nothing the thread emits while it is being torn
            // down reaches this page.
            thread->disconnect(this);
            delete thread.data();
        }
    }
    if (m_pCopyThread) {
        m_pCopyThread->disconnect(this);
        delete m_pCopyThread.data();
    }
    // The page's downloaders go with it: the download list must not keep pointers to them.
    for (const QPointer<httpDown> &down : std::as_const(m_downloaders)) {
        if (!down)
            continue;
        down->disconnect(this);
        // Only a record still in the download list is touched, and only if it still points at this
        // downloader. A record taken over by another downloader keeps that one.
        if (_tag_downloadsonginfo_ *record = liveDownload(quintptr(down->m_pRecord))) {
            if (record->pDown == down) {
                record->pDown = nullptr;
                record->downloading = false;
            }
        }
        // The downloader drops its own record and item pointers before it is deleted.
        down->m_pRecord = nullptr;
        down->m_pItem = nullptr;
        delete down.data();
    }
}

void SheBeiForm::setupUi()
{
    setObjectName(QStringLiteral("SheBeiForm"));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Left: the sources.
    auto *left = new QWidget(this);
    // Three columns: the sources list has a fixed width of 200, the device panel 230, and the
    // middle song list takes the rest.
    left->setFixedWidth(200);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto *label = newLabel(left, "label", QStringLiteral(" 选择歌单"));
    label->setFixedHeight(34);
    label->setStyleSheet(QStringLiteral("border-right:1px solid rgb(232, 232, 232);"));
    auto *leftHead = new QHBoxLayout;
    leftHead->setContentsMargins(0, 0, 0, 0);
    leftHead->addWidget(label, 1);
    m_pRecentButton = newButton(left, "SheBeiForm_toolButton", QStringLiteral("最近导入"), QString());
    m_pRecentButton->setCheckable(true);
    m_pRecentButton->setFixedHeight(34);
    leftHead->addWidget(m_pRecentButton);
    leftLayout->addLayout(leftHead);
    m_pListView = new QListView(left);
    m_pListView->setObjectName(QStringLiteral("listView"));
    m_pListView->setProperty("css", QStringLiteral("SheBeiLeftListView"));
    m_pListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pListView->setMouseTracking(true);
    leftLayout->addWidget(m_pListView, 1);
    outer->addWidget(left);

    // Middle: the songs of the chosen source.
    auto *middle = new QWidget(this);
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    auto *checkRow = new QHBoxLayout;
    checkRow->setContentsMargins(0, 0, 0, 0);
    m_pCheckBox = new QCheckBox(QStringLiteral("全选"), middle);
    m_pCheckBox->setObjectName(QStringLiteral("checkBox"));
    m_pCheckBox->setStyleSheet(QStringLiteral("margin-left:18px;"));
    m_pCheckBox->setFixedHeight(34);
    m_label15 = newLabel(middle, "label_15", QStringLiteral(" 最近导入歌曲"));
    m_label16 = newLabel(middle, "label_16");
    m_label16->setStyleSheet(QStringLiteral("color:%1").arg(kGrey));
    checkRow->addWidget(m_pCheckBox);
    checkRow->addWidget(m_label15);
    checkRow->addWidget(m_label16);
    checkRow->addStretch(1);
    middleLayout->addLayout(checkRow);
    // The middle list's column heads, with fixed widths of 238, 101 and 62 and a last column for
    // the state.
    QHBoxLayout *header = MyPushButton::headerRow(
        middle, {{QStringLiteral("歌曲"), 238}, {QStringLiteral("歌手"), 101}, {QStringLiteral("大小"), 62}},
        QStringLiteral("状态"));
    header->setObjectName(QStringLiteral("horizontalLayout_3"));
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    middleLayout->addLayout(header);
    m_pListView2 = new DragListView(middle);
    m_pListView2->setObjectName(QStringLiteral("listView_2"));
    m_pListView2->setProperty("css", QStringLiteral("SheBeiRightListView"));
    m_pListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pListView2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pListView2->setMouseTracking(true);
    middleLayout->addWidget(m_pListView2, 1);
    outer->addWidget(middle, 1);

    // Right: the device panel.
    m_pDevicePanel = new QWidget(this);
    m_pDevicePanel->setObjectName(QStringLiteral("widget"));
    m_pDevicePanel->setFixedWidth(230);
    m_pDevicePanel->setAttribute(Qt::WA_StyledBackground, true);
    m_pDevicePanel->setStyleSheet(
        QStringLiteral("QWidget#widget{border-left:1px solid rgb(232, 232, 232);background:white;}"));
    auto *panel = new QVBoxLayout(m_pDevicePanel);
    panel->setContentsMargins(1, 0, 0, 10);
    panel->setSpacing(8);
    auto *label2 = newLabel(m_pDevicePanel, "label_2", QStringLiteral(" 我的设备"));
    label2->setFixedHeight(34);
    label2->setStyleSheet(QStringLiteral("border-bottom:1px solid rgb(232, 232, 232);"));
    panel->addWidget(label2);
    auto *driveRow = new QHBoxLayout;
    driveRow->setContentsMargins(12, 4, 12, 0);
    auto *label3 = newLabel(m_pDevicePanel, "label_3");
    label3->setPixmap(QPixmap(QStringLiteral(":/rs/rs/usb1.png")));
    driveRow->addWidget(label3);
    auto *driveColumn = new QVBoxLayout;
    m_pComboBox = new QComboBox(m_pDevicePanel);
    m_pComboBox->setObjectName(QStringLiteral("comboBox"));
    m_pComboBox->setMinimumWidth(140);
    driveColumn->addWidget(m_pComboBox);
    // Placeholder text, replaced once a drive is chosen and its space can be read.
    m_label4 = newLabel(m_pDevicePanel, "label_4", QStringLiteral("可用空间 800M/967M"));
    m_label4->setStyleSheet(QStringLiteral("border:0px ;border-radius:0px;color:%1").arg(kGrey));
    driveColumn->addWidget(m_label4);
    driveRow->addLayout(driveColumn, 1);
    panel->addLayout(driveRow);

    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(12, 8, 12, 0);
    m_label5 = newLabel(m_pDevicePanel, "label_5");
    m_label5->setPixmap(QPixmap(QStringLiteral(":/rs/rs/13.png")));
    progressRow->addWidget(m_label5, 0, Qt::AlignTop);
    auto *progressColumn = new QVBoxLayout;
    m_label6 = newLabel(m_pDevicePanel, "label_6");
    m_label7 = newLabel(m_pDevicePanel, "label_7");
    m_label7->setStyleSheet(QStringLiteral("border:0px ;border-radius:0px;color:%1").arg(kGrey));
    m_label7->setWordWrap(true);
    // Song names come from the service and from tags.
    m_label7->setTextFormat(Qt::PlainText);
    progressColumn->addWidget(m_label6);
    progressColumn->addWidget(m_label7);
    progressRow->addLayout(progressColumn, 1);
    panel->addLayout(progressRow);

    m_label9 = newLabel(m_pDevicePanel, "label_9");
    m_label9->setAlignment(Qt::AlignCenter);
    // The copying animation: the program's one spinner.
    m_pMovie =
        new QMovie(QStringLiteral(":/qss/debug/images/btnimage/else/webLoading.gif"), QByteArray(), this);
    // The movie starts once and keeps running. Whether it is seen depends only on label_9 being
    // shown, which happens during an import.
    kvrPaceMovie(m_pMovie);
    m_label9->setMovie(m_pMovie);
    panel->addWidget(m_label9);
    m_label10 = newLabel(m_pDevicePanel, "label_10");
    panel->addWidget(m_label10);

    // The summary block of the recently imported view.
    auto *summary = new QHBoxLayout;
    summary->setContentsMargins(12, 8, 8, 0);
    m_label12 = newLabel(m_pDevicePanel, "label_12");
    m_label12->setPixmap(QPixmap(QStringLiteral(":/rs/rs/13.png")));
    m_label13 = newLabel(m_pDevicePanel, "label_13");
    m_label13->setPixmap(QPixmap(QStringLiteral(":/rs/download_ok")));
    m_label14 = newLabel(m_pDevicePanel, "label_14");
    m_pCloseButton =
        newButton(m_pDevicePanel, "closeBtn", QString(), QStringLiteral("YouShangJiaoGuanBiAnNiu"));
    m_pCloseButton->setToolTip(QStringLiteral("关闭"));
    m_pCloseButton->setIcon(QIcon(QStringLiteral(":/qss/debug/images/btnimage/shell/close.png")));
    m_pCloseButton->setAutoRaise(true);
    m_pCloseButton->setFixedSize(16, 16);
    summary->addWidget(m_label12, 0, Qt::AlignTop);
    summary->addWidget(m_label13, 0, Qt::AlignTop);
    summary->addWidget(m_label14, 1);
    summary->addWidget(m_pCloseButton, 0, Qt::AlignTop);
    panel->addLayout(summary);

    panel->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    m_pImportButton = newButton(m_pDevicePanel, "toolButton_2", kImport, QStringLiteral("btn1"));
    m_pCancelButton =
        newButton(m_pDevicePanel, "toolButton_3", QStringLiteral("取消导入"), QStringLiteral("btn0"));
    m_pImportButton->setMinimumSize(120, 32);
    m_pCancelButton->setMinimumSize(120, 32);
    buttons->addStretch(1);
    buttons->addWidget(m_pImportButton);
    buttons->addWidget(m_pCancelButton);
    buttons->addStretch(1);
    panel->addLayout(buttons);
    outer->addWidget(m_pDevicePanel);

    // Hidden until needed: the summary widgets and label_15/label_16 belong to the recently
    // imported view, and the progress widgets and cancel button belong to a running import.
    for (QWidget *w : std::initializer_list<QWidget *>{m_label12, m_label13, m_label14, m_pCloseButton,
                                                       m_label15, m_label16, m_label5, m_label6, m_label7,
                                                       m_label9, m_label10, m_pCancelButton})
        w->hide();
    m_pMovie->start();

    m_pLeftModel = new QStandardItemModel(this);
    auto *leftDelegate = new Delegate4ListView2(m_pListView);
    leftDelegate->m_nListKind = 1;
    leftDelegate->m_bDeviceMode = true;
    leftDelegate->m_bFolderMode = true;
    m_pListView->setItemDelegate(leftDelegate);
    m_pListView->setModel(m_pLeftModel);

    // The middle list's model holds one item per song row. Each item carries a source tag and a
    // record address, never the song data itself.
    m_pRightModel = new SheBeiItemModel(this);
    m_pListView2->setModel(m_pRightModel);
    m_pDelegate = new DelegateSheBei(m_pListView2, m_pRecentButton, this);
    m_pListView2->setItemDelegate(m_pDelegate);
    // Dragging from the song list stays off until a row is first clicked (see
    // on_listView_2_clicked).
    m_pListView2->setDragEnabled(false);
    m_pListView2->setPage(this);

    // Drops on the device panel are handled in eventFilter, which can start an import.
    m_pDevicePanel->setAcceptDrops(true);
    m_pDevicePanel->installEventFilter(this);

    connect(m_pListView, &QListView::clicked, this, &SheBeiForm::on_listView_clicked);
    connect(m_pListView2, &QListView::clicked, this, &SheBeiForm::on_listView_2_clicked);
    connect(m_pCheckBox, &QCheckBox::clicked, this, &SheBeiForm::on_checkBox_clicked);
    connect(m_pImportButton, &QToolButton::clicked, this, &SheBeiForm::on_toolButton_2_clicked);
    connect(m_pCancelButton, &QToolButton::clicked, this, &SheBeiForm::on_toolButton_3_clicked);
    connect(m_pRecentButton, &QToolButton::clicked, this, &SheBeiForm::on_SheBeiForm_toolButton_clicked);
    connect(m_pCloseButton, &QToolButton::clicked, this, &SheBeiForm::on_closeBtn_clicked);
    // The handler reacts to index changes and is passed the current text. setDrives blocks these
    // signals while it refills the box, then calls the handler once itself.
    connect(m_pComboBox, &QComboBox::currentIndexChanged, this,
            [this] { on_comboBox_currentTextChanged(m_pComboBox->currentText()); });
}

void SheBeiForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole page white with no outline.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(rect());
}

// ---- sources -------------------------------------------------------------------------------

void SheBeiForm::fillLeftModel()
{
    // The download entry shows the number of download records, duplicates included. The all entry
    // instead counts distinct files.
    const int downloads = g_pDownloadWgt ? g_pDownloadWgt->getRecordCount() : 0;
    // The all-songs count is of the rows that view lists: each file once.
    QSet<QString> listed;
    // The all entry's total starts with the distinct files of the download list and the library
    // folders. Song lists are added below, taken from their own count texts.
    int total = downloadFileCount(&listed);

    auto *download = new QStandardItem(kDownload);
    download->setWhatsThis(kDownload);
    // The download and all entries keep a count under kDeviceRecordRole, where the other entries
    // hold their group record.
    download->setData(downloads, kDeviceRecordRole);
    m_pLeftModel->appendRow(download);

    if (WgtLocalDir *folders = folderPage()()) {
        LocalGroupIndex &groups = folders->groups();
        for (int row = 0; row < groups.groupCount(); ++row) {
            LocalGroupRecord *group = groups.groupAt(row);
            if (!group)
                continue;
            auto *item = new QStandardItem(group->sName);
            item->setWhatsThis(kFolder);
            g_setRowRecord(item, group);
            m_pLeftModel->appendRow(item);
        }
    }
    // Song lists are offered only when a member id is set.
    if (!g_sMemberId.isEmpty()) {
        if (WgtFavLists *lists = favListsPage()()) {
            for (_tag_favgroupinfo_ *group : lists->groups()) {
                if (!group)
                    continue;
                auto *item = new QStandardItem(group->sName);
                item->setWhatsThis(kSongList);
                g_setRowRecord(item, group);
                m_pLeftModel->appendRow(item);
                // A song list adds the count from its count text, not from its loaded songs, and
                // is not checked against files already counted.
                total += countOf(group->sCountText);
            }
        }
    }

    auto *all = new QStandardItem(kAll);
    all->setWhatsThis(kAll);
    all->setData(total, kDeviceRecordRole);
    // Inserted last, once the total is known, but placed at row 0. The order is therefore: all,
    // download, folders, then song lists.
    m_pLeftModel->insertRow(0, all);
}

int SheBeiForm::downloadFileCount(QSet<QString> *listed) const
{
    // Counts download records and undeleted library songs by file. With a set, a download whose
    // path equals a library song's path counts once; without one, each counts.
    int files = 0;
    if (g_pDownloadWgt) {
        for (int row = 0; row < g_pDownloadWgt->getRecordCount(); ++row) {
            const _tag_downloadsonginfo_ *record = g_pDownloadWgt->recordOf(row);
            files += record && firstOfFile(listed, record->filepathname) ? 1 : 0;
        }
    }
    if (WgtLocalDir *folders = folderPage()()) {
        LocalGroupIndex &groups = folders->groups();
        for (int row = 0; row < groups.groupCount(); ++row) {
            if (const LocalGroupRecord *group = groups.groupAt(row)) {
                for (const _tag_localsonginfo_ *song : std::as_const(group->listSongs))
                    files += song && !song->bDeleted && firstOfFile(listed, song->filepathname) ? 1 : 0;
            }
        }
    }
    return files;
}

QSet<QString> SheBeiForm::namesOnDrive() const
{
    // An empty folder gives an empty set, so no song is held. A folder that does not exist lists
    // nothing either.
    const QString folder = targetFolderFromCombo();
    if (folder.isEmpty())
        return {};
    // Regular files only (links to them too), as a copy takes nothing else for a song's file;
    // hidden ones count, since a song's name may begin with a dot.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.cbegin(), names.cend());
}

QString SheBeiForm::songListFile(const _tag_favsonginfo_ *song) const
{
    // Tries three sources in turn: the file this page's own download made for the song if it still
    // exists, then a downloaded copy the CD manager finds by title and singer, and otherwise the
    // path a download would give it.
    const _tag_downloadsonginfo_ *record = m_favDownloads.value(quintptr(song));
    if (record && QFileInfo(record->filepathname).isFile())
        return record->filepathname;
    const QString found = CD_MANAGER ? CD_MANAGER->findDownloadedSong(song->mname, song->gsname) : QString();
    return found.isEmpty() ? g_downloadedFilePath(g_folderSeam()->getDownDir(), song->mname, song->gsname)
                           : found;
}

void SheBeiForm::refreshRows()
{
    // Skipped during an import, so the marks the import writes row by row are not rewritten from a
    // half-filled drive folder.
    if (m_bImporting)
        return;
    // The mark is the drive's word, and only the drive keeps it: a song is shown imported exactly
    // while the chosen drive holds its file under the name an import gives it, whichever page or
    // import put it there, so a page opened anew or aimed at another drive and back shows what
    // the drive holds. One listing of the song folder answers for every song, so a large library
    // costs one look at the stick. A song the player is downloading keeps its progress.
    const QSet<QString> onDrive = namesOnDrive();
    // A song counts as held when its file's name is among the drive folder's names. An empty path
    // is never held.
    const auto held = [&onDrive](const QString &file) {
        return !file.isEmpty() && onDrive.contains(QFileInfo(file).fileName());
    };
    if (g_pDownloadWgt) {
        for (int row = 0; row < g_pDownloadWgt->getRecordCount(); ++row) {
            _tag_downloadsonginfo_ *record = g_pDownloadWgt->recordOf(row);
            // A running download keeps its progress text untouched.
            if (!record || isDownloading(record))
                continue;
            // Only a finished download has the file the drive's copy came from.
            if (held(record->filepathname)) {
                // A record that is not finished keeps its own text even when a file of its name is
                // on the drive.
                if (record->fin)
                    record->progressText = kImported;
            } else if (record->progressText == kImported) {
                // A lost mark falls back to kDownloaded for a finished record, and to no text
                // otherwise.
                record->progressText = record->fin ? kDownloaded : QString();
            }
        }
    }
    if (WgtLocalDir *folders = folderPage()()) {
        LocalGroupIndex &groups = folders->groups();
        for (int row = 0; row < groups.groupCount(); ++row) {
            if (const LocalGroupRecord *group = groups.groupAt(row)) {
                for (_tag_localsonginfo_ *song : std::as_const(group->listSongs)) {
                    // Deleted library songs never keep the mark.
                    if (song && !song->bDeleted && held(song->filepathname))
                        song->sExtra1 = kImported;
                    else if (song && song->sExtra1 == kImported)
                        song->sExtra1.clear();
                }
            }
        }
    }
    if (WgtFavLists *lists = favListsPage()()) {
        for (_tag_favgroupinfo_ *group : lists->groups()) {
            if (!group)
                continue;
            for (_tag_favsonginfo_ *song : std::as_const(group->songs)) {
                // A song list song whose download by this page is running keeps its progress text.
                if (!song || isDownloading(m_favDownloads.value(quintptr(song))))
                    continue;
                if (!song->bDeleted && held(songListFile(song)))
                    song->sExtra = kImported;
                else if (song->sExtra == kImported)
                    song->sExtra.clear();
            }
        }
    }

    // The counts of the lists as they are now; the song lists' own are their records'.
    int total = 0;
    QStandardItem *all = nullptr;
    // Only the download and all entries hold counts, so only they are rewritten. The all count is
    // set after the loop, once the song lists' counts are summed.
    for (int row = 0; row < m_pLeftModel->rowCount(); ++row) {
        QStandardItem *item = m_pLeftModel->item(row);
        const QString tag = item->whatsThis();
        if (tag == kAll) {
            all = item;
        } else if (tag == kDownload) {
            item->setData(g_pDownloadWgt ? g_pDownloadWgt->getRecordCount() : 0, kDeviceRecordRole);
        } else if (tag == kSongList) {
            if (const _tag_favgroupinfo_ *group = liveFavGroup(addressOf(item)))
                total += countOf(group->sCountText);
        }
    }
    if (all) {
        QSet<QString> listed;
        // All = the song lists' counts plus the distinct files of the downloads and folders,
        // exactly as fillLeftModel first computed it.
        all->setData(total + downloadFileCount(&listed), kDeviceRecordRole);
    }
    // The recently imported view is these marks listed, so it is listed again with them: kept
    // as it was opened, it would show another drive's songs, and its count theirs.
    if (m_pRecentButton->isChecked())
        listRecentRows();
    m_pListView->viewport()->update();
    m_pListView2->viewport()->update();
}

void SheBeiForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the page is shown, the marks are brought in line with the drive as it is now.
    g_guarded("void __thiscall SheBeiForm::showEvent(class QShowEvent *)", [&] { refreshRows(); });
}

_tag_downloadsonginfo_ *SheBeiForm::liveDownload(quintptr address) const
{
    // Searches the download list for this address, so an address kept in a row turns into nullptr
    // once its record has left the list, instead of being used. Each call is a linear scan.
    if (!address || !g_pDownloadWgt)
        return nullptr;
    for (int row = 0; row < g_pDownloadWgt->getRecordCount(); ++row) {
        if (quintptr(g_pDownloadWgt->recordOf(row)) == address)
            return g_pDownloadWgt->recordOf(row);
    }
    return nullptr;
}

_tag_localsonginfo_ *SheBeiForm::liveLocal(quintptr address) const
{
    // Library songs are never freed while the library pages exist (a removed one is only
    // flagged), so the folder page being there is what keeps the address good.
    if (!address || !folderPage()())
        return nullptr;
    // No search is made: any non-zero address is returned as it is while the folder page exists.
    return reinterpret_cast<_tag_localsonginfo_ *>(address);
}

_tag_favsonginfo_ *SheBeiForm::liveFav(quintptr address) const
{
    // Searches every song of every song list, so a song removed from its list gives nullptr.
    if (!address)
        return nullptr;
    if (WgtFavLists *lists = favListsPage()()) {
        for (_tag_favgroupinfo_ *group : lists->groups()) {
            for (_tag_favsonginfo_ *song : group->songs) {
                if (quintptr(song) == address)
                    return song;
            }
        }
    }
    return nullptr;
}

LocalGroupRecord *SheBeiForm::liveGroup(quintptr address) const
{
    // Returns the folder group only while it is still among the folder page's groups.
    WgtLocalDir *folders = address ? folderPage()() : nullptr;
    if (!folders)
        return nullptr;
    LocalGroupIndex &groups = folders->groups();
    for (int row = 0; row < groups.groupCount(); ++row) {
        if (quintptr(groups.groupAt(row)) == address)
            return groups.groupAt(row);
    }
    return nullptr;
}

_tag_favgroupinfo_ *SheBeiForm::liveFavGroup(quintptr address) const
{
    // Returns the song list group only while the song list page still holds it.
    WgtFavLists *lists = address ? favListsPage()() : nullptr;
    if (!lists)
        return nullptr;
    for (_tag_favgroupinfo_ *group : lists->groups()) {
        if (quintptr(group) == address)
            return group;
    }
    return nullptr;
}

QStandardItem *SheBeiForm::newSongItem(const void *record, const QString &tag)
{
    auto *item = new QStandardItem;
    item->setWhatsThis(tag);
    // The address is stored as a qulonglong, which addressOf reads back. The row starts unchecked
    // and its index is its position in the order of appends.
    item->setData(QVariant::fromValue(qulonglong(reinterpret_cast<quintptr>(record))), kDeviceRecordRole);
    item->setData(false, Qt::CheckStateRole);
    item->setEditable(false);
    m_pRightModel->appendRow(item);
    return item;
}

void SheBeiForm::appendDownloadRows(bool onlyImported, QSet<QString> *listed)
{
    if (!g_pDownloadWgt)
        return;
    for (int row = 0; row < g_pDownloadWgt->getRecordCount(); ++row) {
        _tag_downloadsonginfo_ *record = g_pDownloadWgt->recordOf(row);
        // In the recently imported view only records marked imported are listed, and duplicates
        // are judged by the file's name on the drive; otherwise duplicates are judged by path.
        if (record && (!onlyImported || record->progressText == kImported) &&
            firstOfFile(listed, record->filepathname, onlyImported))
            newSongItem(record, kDownload);
    }
}

void SheBeiForm::appendGroupRows(LocalGroupRecord *group, bool onlyImported, QSet<QString> *listed)
{
    for (_tag_localsonginfo_ *song : std::as_const(group->listSongs)) {
        if (!song || song->bDeleted)
            continue;
        // The recently imported view lists only marked songs, one per drive file name. It reuses
        // whatever size text sExtra2 last held.
        if (onlyImported) {
            if (song->sExtra1 == kImported && firstOfFile(listed, song->filepathname, true))
                newSongItem(song, kFolder);
            continue;
        }
        if (!firstOfFile(listed, song->filepathname))
            continue;
        // The size text is worked out only when the folder is listed normally, and it becomes the
        // size of the song's transfer entry on import.
        song->sExtra2 = sizeText(song->filepathname);
        newSongItem(song, kFolder);
    }
}

void SheBeiForm::appendFavRows(_tag_favgroupinfo_ *group, bool onlyImported, QSet<QString> *listed)
{
    for (_tag_favsonginfo_ *song : std::as_const(group->songs)) {
        if (!song || song->bDeleted)
            continue;
        // A normal listing shows every undeleted song, with no duplicate check even when a set is
        // given. The recently imported view shows marked songs, one per drive name of
        // songListFile.
        if (!onlyImported)
            newSongItem(song, kSongList);
        else if (song->sExtra == kImported && firstOfFile(listed, songListFile(song), true))
            newSongItem(song, kSongList);
    }
}

void SheBeiForm::appendAllRows(bool onlyImported)
{
    // A file once, under the first source that has it. In "全部" the songs of the song lists
    // are all listed, having no file before their import finds or downloads one; the recently
    // imported ones have the drive's.
    QSet<QString> listed;
    // Downloads go first and the groups follow in left-list order. A file that is both downloaded
    // and in a folder is therefore listed as a download row.
    appendDownloadRows(onlyImported, &listed);
    for (int row = 0; row < m_pLeftModel->rowCount(); ++row) {
        QStandardItem *source = m_pLeftModel->item(row);
        if (source->whatsThis() == kFolder) {
            if (LocalGroupRecord *group = liveGroup(addressOf(source)))
                appendGroupRows(group, onlyImported, &listed);
        } else if (source->whatsThis() == kSongList) {
            if (_tag_favgroupinfo_ *group = liveFavGroup(addressOf(source)))
                appendFavRows(group, onlyImported, &listed);
        }
    }
}

void SheBeiForm::listRecentRows()
{
    // Rebuilt from the marks alone. The summary counts the rows listed, with no failures.
    m_pRightModel->clear();
    appendAllRows(true);
    showCheckedCount();
    showSummary(m_pRightModel->rowCount(), 0);
}

void SheBeiForm::showLeftModelData(const QModelIndex &index)
{
    g_guarded("void __thiscall SheBeiForm::showLeftModelData(const class QModelIndex &)", [&] {
        // The row is looked up by number only, so an index from either column-0 model position
        // works.
        QStandardItem *item = m_pLeftModel->item(index.row());
        if (!item)
            return;
        // Marks are refreshed before any listing. A source that is already shown returns early,
        // which keeps its rows and check marks.
        refreshRows();
        const QString tag = item->whatsThis();
        if (tag == kSongList) {
            _tag_favgroupinfo_ *group = liveFavGroup(addressOf(item));
            // Song lists are told apart by id, folders by name, and the download and all views by
            // their tag text, all kept in one m_sCurSource.
            if (!group || group->sId == m_sCurSource)
                return;
            m_sCurSource = group->sId;
            m_pImportButton->setText(kImport);
            m_pRightModel->clear();
            appendFavRows(group, false);
        } else if (tag == kFolder) {
            LocalGroupRecord *group = liveGroup(addressOf(item));
            if (!group || group->sName == m_sCurSource)
                return;
            m_sCurSource = group->sName;
            m_pImportButton->setText(kImport);
            m_pRightModel->clear();
            appendGroupRows(group, false);
        } else if (tag == kDownload) {
            if (m_sCurSource == kDownload)
                return;
            m_sCurSource = kDownload;
            m_pImportButton->setText(kImport);
            m_pRightModel->clear();
            appendDownloadRows(false);
        } else if (tag == kAll) {
            if (m_sCurSource == kAll)
                return;
            m_sCurSource = kAll;
            m_pImportButton->setText(kImport);
            m_pRightModel->clear();
            appendAllRows(false);
        }
        // Rows listed anew come unchecked, so the button count and the select-all box are reset
        // here.
        showCheckedCount();
    });
}

// ---- rows ----------------------------------------------------------------------------------

bool SheBeiForm::hasLiveRecord(const QString &tag, quintptr address) const
{
    // An unknown tag, or an empty one from a missing item, has no live record.
    if (tag == kDownload)
        return liveDownload(address) != nullptr;
    if (tag == kFolder)
        return liveLocal(address) != nullptr;
    if (tag == kSongList)
        return liveFav(address) != nullptr;
    return false;
}

bool SheBeiForm::downloadRunning(const QString &tag, quintptr address) const
{
    // Library rows never download. A song list row downloads only through this page's own record
    // for that song.
    if (tag == kDownload)
        return isDownloading(liveDownload(address));
    if (tag == kSongList && liveFav(address))
        return isDownloading(m_favDownloads.value(address));
    return false;
}

QString SheBeiForm::stateOf(const QString &tag, quintptr address) const
{
    // Each record type keeps its state text in its own field: progressText, sExtra1 or sExtra. A
    // record that is gone gives empty text.
    if (tag == kDownload) {
        if (const _tag_downloadsonginfo_ *record = liveDownload(address))
            return record->progressText;
    } else if (tag == kFolder) {
        if (const _tag_localsonginfo_ *song = liveLocal(address))
            return song->sExtra1;
    } else if (tag == kSongList) {
        if (const _tag_favsonginfo_ *song = liveFav(address))
            return song->sExtra;
    }
    return QString();
}

QString SheBeiForm::stateText(int row) const
{
    const QStandardItem *item = m_pRightModel->item(row);
    // The state of the record the given row shows, or empty text for a row number outside the
    // model.
    return item ? stateOf(item->whatsThis(), addressOf(item)) : QString();
}

void SheBeiForm::setState(int row, const QString &tag, quintptr address, const QString &text)
{
    // The text is written into the record itself, so every view of that record shows it. The row
    // is repainted even when the record is gone and nothing was written.
    if (tag == kDownload) {
        if (_tag_downloadsonginfo_ *record = liveDownload(address))
            record->progressText = text;
    } else if (tag == kFolder) {
        if (_tag_localsonginfo_ *song = liveLocal(address))
            song->sExtra1 = text;
    } else if (tag == kSongList) {
        if (_tag_favsonginfo_ *song = liveFav(address))
            song->sExtra = text;
    }
    const QModelIndex index = m_pRightModel->index(row, 0);
    if (index.isValid())
        m_pListView2->update(index);
}

QString SheBeiForm::titleSingerOf(int row) const
{
    const QStandardItem *item = m_pRightModel->item(row);
    if (!item)
        return QString();
    // Builds "title - singer" from whichever record the row shows, and gives empty text once the
    // record has gone.
    const QString tag = item->whatsThis();
    const quintptr address = addressOf(item);
    if (tag == kDownload) {
        if (const _tag_downloadsonginfo_ *record = liveDownload(address))
            return record->title + QStringLiteral(" - ") + record->artist;
    } else if (tag == kFolder) {
        if (const _tag_localsonginfo_ *song = liveLocal(address))
            return song->title + QStringLiteral(" - ") + song->artist;
    } else if (tag == kSongList) {
        if (const _tag_favsonginfo_ *song = liveFav(address))
            return song->mname + QStringLiteral(" - ") + song->gsname;
    }
    return QString();
}

QString SheBeiForm::importButtonText() const
{
    return m_pImportButton->text();
}

void SheBeiForm::showCheckedCount()
{
    // For example, with 3 of 5 rows checked the button reads "一键导入（3）" and the box stays clear;
    // with 5 of 5 the box is checked. With no rows it stays clear.
    int checked = 0;
    for (int row = 0; row < m_pRightModel->rowCount(); ++row)
        checked += isChecked(m_pRightModel->item(row)) ? 1 : 0;
    m_pImportButton->setText(checked > 0 ? kImport + QStringLiteral("（%1）").arg(checked) : kImport);
    // "全选" tells what the rows are, not what was clicked last: rows shown anew come unchecked.
    m_pCheckBox->setChecked(checked > 0 && checked == m_pRightModel->rowCount());
}

void SheBeiForm::on_listView_clicked(const QModelIndex &index)
{
    g_guarded("void __thiscall SheBeiForm::on_listView_clicked(const class QModelIndex &)", [&] {
        // The recently imported view closes first, so the rows shown next are not listed for it.
        if (m_pRecentButton->isChecked()) {
            m_pRecentButton->setChecked(false);
            m_pListView2->setEnabled(true);
            m_pImportButton->show();
            m_label12->hide();
            m_label13->hide();
            m_label14->hide();
            m_pCloseButton->hide();
        }
        showLeftModelData(index);
        // A hidden select-all box means the recently imported view was open, so the middle
        // column's header is switched back.
        if (m_pCheckBox->isHidden()) {
            m_pCheckBox->show();
            m_label15->hide();
            m_label16->hide();
        }
    });
}

void SheBeiForm::on_listView_2_clicked(const QModelIndex &index)
{
    g_guarded("void __thiscall SheBeiForm::on_listView_2_clicked(const class QModelIndex &)", [&] {
        QStandardItem *item = m_pRightModel->item(index.row());
        if (!item)
            return;
        // Any click toggles the row's check. The clicked row is remembered, and dragging from the
        // list is allowed from then on.
        m_nClickedRow = index.row();
        m_pListView2->setDragEnabled(true);
        item->setData(!isChecked(item), Qt::CheckStateRole);
        m_pListView2->setCurrentIndex(index);
        showCheckedCount();
    });
}

void SheBeiForm::on_checkBox_clicked(bool checked)
{
    g_guarded("void __thiscall SheBeiForm::on_checkBox_clicked(bool)", [&] {
        // Every row takes the box's new state, then the button count is worked out again.
        for (int row = 0; row < m_pRightModel->rowCount(); ++row)
            m_pRightModel->item(row)->setData(checked, Qt::CheckStateRole);
        showCheckedCount();
    });
}

// ---- the drive -----------------------------------------------------------------------------

QString SheBeiForm::targetFolderFromCombo() const
{
    // The entry's data is used first, then the folder parsed from its text. For example,
    // "E:\澜韵音乐\" becomes "E:/澜韵音乐"; a lone "/" is kept.
    QString folder = m_pComboBox->currentData().toString();
    if (folder.isEmpty())
        folder = folderFromText(m_pComboBox->currentText());
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString SheBeiForm::targetVolumeFromCombo(const QString &folder) const
{
    // Without a stored volume, the folder's parent path stands in for it, for example "E:" for
    // "E:/澜韵音乐".
    QString volume = m_pComboBox->currentData(kVolumeRole).toString();
    if (volume.isEmpty())
        volume = QFileInfo(folder).path();
    return QDir::fromNativeSeparators(volume);
}

void SheBeiForm::setDrives(const QList<TransferDrive> &drives, const QString &selectedRoot)
{
    // The drive shown before the refill is remembered by its root, so a new drive list keeps that
    // drive selected if it is still present.
    const QString current = m_pComboBox->currentData(kVolumeRole).toString();
    const QSignalBlocker blocker(m_pComboBox);
    m_pComboBox->clear();
    int kept = -1;
    int asked = -1;
    for (const TransferDrive &drive : drives) {
        m_pComboBox->addItem(drive.text, drive.folder);
        const int index = m_pComboBox->count() - 1;
        m_pComboBox->setItemData(index, drive.root, kVolumeRole);
        m_pComboBox->setItemData(index, QVariant::fromValue(g_volumeIdentity(drive.root)), kIdentityRole);
        if (!current.isEmpty() && drive.root == current)
            kept = index;
        if (!selectedRoot.isEmpty() && drive.root == selectedRoot)
            asked = index;
    }
    // The drive shown before wins, then the asked-for root, then the first drive. With no drives
    // nothing is selected (-1).
    const int selected = kept >= 0 ? kept : (asked >= 0 ? asked : (drives.isEmpty() ? -1 : 0));
    m_pComboBox->setCurrentIndex(selected);
    if (selected >= 0) {
        on_comboBox_currentTextChanged(m_pComboBox->currentText());
        return;
    }
    // With no drive, the space text goes, and refreshRows clears every mark because namesOnDrive
    // is empty.
    m_label4->clear();
    // No drive holds anything.
    refreshRows();
}

void SheBeiForm::on_comboBox_currentTextChanged(const QString &arg1)
{
    g_guarded("void __thiscall SheBeiForm::on_comboBox_currentTextChanged(const class QString &)", [&] {
        // When the text is the current entry's, the entry's stored folder is used; any other text
        // is parsed for its folder.
        QString folder = m_pComboBox->currentText() == arg1 ? targetFolderFromCombo() : folderFromText(arg1);
        if (folder.isEmpty())
            return;
        // The folder may not exist yet: its volume is that of the nearest folder that does.
        QDir dir(folder);
        // Climbs toward the root until a folder exists. cdUp fails at the root, which ends the
        // loop.
        while (!dir.exists() && dir.cdUp()) {
        }
        // Another drive holds other songs.
        refreshRows();
        const QStringList space = g_getDiskSpaceText(dir.absolutePath()); // total, then free
        if (space.size() != 2)
            return;
        // The label shows the free space, a slash, then the total.
        m_label4->setText(QStringLiteral("可用空间：") + space.at(1) + QLatin1Char('/') + space.at(0));
    });
}

// ---- the import ----------------------------------------------------------------------------

void SheBeiForm::setImportControlsEnabled(bool enabled)
{
    // The import and cancel buttons are not switched here; they are shown and hidden instead.
    m_pListView->setEnabled(enabled);
    m_pListView2->setEnabled(enabled);
    m_pCheckBox->setEnabled(enabled);
    m_pComboBox->setEnabled(enabled);
    m_pRecentButton->setEnabled(enabled);
}

void SheBeiForm::showProgress(const QString &geQu)
{
    // For example, after 2 of 5 files have been reported this reads "正在导入第2/5首歌曲：".
    m_label6->setText(QStringLiteral("正在导入第%1/%2首歌曲：").arg(m_nDone).arg(m_nTotal));
    m_label7->setText(geQu);
}

httpDown *SheBeiForm::newDownloader(QStandardItem *item, _tag_downloadsonginfo_ *record)
{
    // The downloader is parented to this page and linked both ways with the record. It is kept in
    // m_downloaders so the destructor can unlink it from the download list.
    auto *down = new httpDown(this);
    down->m_pItem = item;
    down->m_pRecord = record;
    down->m_bBusy = true;
    record->downloading = true;
    record->pDown = down;
    m_downloaders.append(down);
    // Text for a song list row is written into the fav song that the carrier item names, if that
    // song is still in its list.
    connect(down, &httpDown::songListStateText, this, [this](QStandardItem *carrier, const QString &text) {
        const quintptr address = addressOf(carrier);
        if (_tag_favsonginfo_ *song = liveFav(address))
            song->sExtra = text;
        m_pListView2->viewport()->update();
    });
    // Every end of a download, whether success or failure, comes through onDownloaderEnded.
    connect(down, &httpDown::downFinished, this, [this, down](QStandardItem *) { onDownloaderEnded(down); });
    return down;
}

void SheBeiForm::onDownloaderEnded(httpDown *down)
{
    // The record is the download list's or the page's own; either way this downloader is done
    // with it, so the download list may start it again.
    _tag_downloadsonginfo_ *record = down->m_pRecord;
    QStandardItem *carrier = down->m_pItem;
    if (!record || !carrier)
        return;
    // The record is the page's own when it is one of m_favDownloads' values. A record that is
    // neither the page's own nor still in the download list is not touched.
    const bool ownRecord = m_favDownloads.key(record, 0) != 0;
    if (!ownRecord && !liveDownload(quintptr(record)))
        return;
    // Released only if it still points at this downloader, so a record taken over since then keeps
    // its new one.
    if (record->pDown == down) {
        record->pDown = nullptr;
        record->downloading = false;
    }
    // A finished download is left to onTimerXiaZai, which hands its file to a copy. The page's own
    // record first takes the downloader's final path so that copy finds the file.
    if (record->fin) {
        if (ownRecord)
            record->filepathname = down->finalPath();
        return;
    }
    // A download that failed ends its row: the import must not wait for it forever.
    const QString tag = carrier->whatsThis();
    const quintptr address = addressOf(carrier);
    // Only during an import, and only for a row not yet ended as imported or failed.
    if (!m_bImporting || stateOf(tag, address) == kImported || stateOf(tag, address) == kFailed)
        return;
    for (int row = 0; row < m_pRightModel->rowCount(); ++row) {
        QStandardItem *item = m_pRightModel->item(row);
        // The first checked row that still shows this record is the one ended.
        if (isChecked(item) && item->whatsThis() == tag && addressOf(item) == address) {
            rowEnded(row, tag, address, false, titleSingerOf(row));
            return;
        }
    }
}

void SheBeiForm::startDownloadRow(_tag_downloadsonginfo_ *record)
{
    // The download list's downloader is already working on this record.
    if (isDownloading(record))
        return; // the download list's own downloader is on it; the page waits for its text
    if (httpDown *idle = record->pDown) {
        // Left from a download that ended (a finished one whose file has gone since, a failed
        // one): retired as the download list retires a row's downloader, so it keeps no pointer
        // to the record once this page's downloader has taken the record over.
        record->pDown = nullptr;
        idle->m_pRecord = nullptr;
        idle->m_pItem = nullptr;
        if (!idle->m_bWaiting)
            idle->deleteLater();
    }
    // Its file is gone: whatever the record said, the song is no finished download any more, and
    // only this download's success makes it one again.
    record->fin = false;
    // The carrier is an item in no model, owned by m_carriers for the page's whole life, so the
    // downloader's item pointer never dangles.
    auto carrier = std::make_unique<QStandardItem>();
    carrier->setWhatsThis(kDownload);
    g_setRowRecord(carrier.get(), record);
    httpDown *down = newDownloader(carrier.get(), record);
    m_carriers.push_back(std::move(carrier));
    // With no URL, the song's info is requested first.
    if (record->url.isEmpty()) {
        record->status = QStringLiteral("请求中...");
        down->requestSongInfo(record->sId);
        return;
    }
    const QFileInfo target(record->filepathname);
    // The partial file is thrown away and the byte count reset, so the download starts again from
    // zero.
    httpDown::discardPartial(record->filepathname);
    record->downloaded = 0;
    down->downloadFile(record->url, target.path() + QLatin1Char('/'), target.fileName());
}

void SheBeiForm::startSongListDownload(_tag_favsonginfo_ *song)
{
    // An earlier import's download for this song is still running, and this import will wait on it
    // too.
    if (isDownloading(m_favDownloads.value(quintptr(song))))
        return; // still downloading from an earlier import
    // The record stays owned by m_songListDownloads after the map is pointed at a newer record, so
    // a downloader still holding the old one keeps a live pointer.
    auto record = std::make_unique<_tag_downloadsonginfo_>();
    record->sId = song->mid;
    record->title = song->mname;
    record->artist = song->gsname;
    record->album = song->zjname;
    // Named as the download list names its files: a song added from a web page keeps its names
    // raw until the next sync, and a "/" or ".." in them must not take the file out of the folder.
    record->filepathname = g_downloadedFilePath(g_folderSeam()->getDownDir(), song->mname, song->gsname);
    // Starts at zero, and the song's info is requested before any bytes come.
    record->downloaded = 0;
    auto carrier = std::make_unique<QStandardItem>();
    carrier->setWhatsThis(kSongList);
    g_setRowRecord(carrier.get(), song);
    httpDown *down = newDownloader(carrier.get(), record.get());
    m_favDownloads.insert(quintptr(song), record.get());
    m_songListDownloads.push_back(std::move(record));
    m_carriers.push_back(std::move(carrier));
    down->requestSongInfo(song->mid);
}

void SheBeiForm::on_toolButton_2_clicked()
{
    g_guarded("void __thiscall SheBeiForm::on_toolButton_2_clicked(void)", [&] {
        // Nothing starts from the recently imported view or while an import runs.
        if (m_pRecentButton->isChecked() || m_bImporting)
            return;
        const QString folder = targetFolderFromCombo();
        const QString volume = targetVolumeFromCombo(folder);
        // An entry made without one (not through setDrives) is taken as the volume is now.
        VolumeIdentity identity = m_pComboBox->currentData(kIdentityRole).value<VolumeIdentity>();
        if (!identity.valid)
            identity = g_volumeIdentity(volume);
        // The volume now at the path must be the one chosen when the entry was made; otherwise
        // another drive could receive the songs.
        if (identity.valid && g_volumeIdentity(volume) != identity) {
            qCDebug(lcDevice).noquote() << "the volume at" << volume << "is not the one chosen";
            messageBox()(this, this, QStringLiteral("提示"),
                         QStringLiteral("找不到设备: ") + m_pComboBox->currentText() +
                             QStringLiteral("\n请检查您的U盘是否已连接？"),
                         0);
            return;
        }
        QString why;
        // The song folder is made on the drive before any copy starts, and an empty folder counts
        // as failing.
        if (folder.isEmpty() ||
            !DeviceFileCopy::makeFolder(volume, folder, &why, identity.valid ? &identity : nullptr)) {
            qCDebug(lcDevice).noquote() << "cannot make" << folder << "on" << volume << why;
            messageBox()(this, this, QStringLiteral("提示"),
                         QStringLiteral("无法创建: ") + folder + QStringLiteral("\n请检查您的U盘是否可写？"),
                         0);
            return;
        }
        // The target is fixed for the whole import; the drive box is disabled until the import
        // ends.
        m_sTargetDir = folder;
        m_sTargetVolume = volume;
        m_targetIdentity = identity;

        QList<QStringList> entries;
        int files = 0;
        int firstChecked = -1;
        m_waitingRows.clear();
        m_sameFileRows.clear();
        // The row that brings each file onto the drive, by the file's name there.
        QHash<QString, int> rowOfFile;
        for (int row = 0; row < m_pRightModel->rowCount(); ++row) {
            QStandardItem *item = m_pRightModel->item(row);
            const QString tag = item ? item->whatsThis() : QString();
            const quintptr address = addressOf(item);
            // A row whose song left its list since the list was shown has nothing left to end
            // it: counted, it would keep the import from ever closing.
            if (!isChecked(item) || !hasLiveRecord(tag, address))
                continue;
            if (firstChecked < 0)
                firstChecked = row;
            // The song's file on disk, or where its download will put it.
            QString file;
            bool download = false;
            _tag_downloadsonginfo_ *record = nullptr;
            _tag_favsonginfo_ *fav = nullptr;
            if (tag == kDownload) {
                record = liveDownload(address);
                // A download row whose file has gone must download again before it can be copied.
                file = record->filepathname;
                download = !QFileInfo(file).isFile();
            } else if (tag == kFolder) {
                file = liveLocal(address)->filepathname;
            } else {
                fav = liveFav(address);
                // A song list song is copied from a downloaded copy the CD manager finds, or
                // downloaded to the path a download would use.
                file = CD_MANAGER ? CD_MANAGER->findDownloadedSong(fav->mname, fav->gsname) : QString();
                download = file.isEmpty();
                if (download)
                    file = g_downloadedFilePath(g_folderSeam()->getDownDir(), fav->mname, fav->gsname);
            }
            // A song shown in two rows (two lists hold it) is one file on the drive: it is fetched
            // and copied once, and its other rows end with that row.
            const QString name = QFileInfo(file).fileName();
            // For example, if rows 2 and 7 both give "a.mp3", row 7 joins m_sameFileRows[2] and
            // shows row 2's waiting text. Only row 2 counts toward m_nTotal.
            if (const auto first = rowOfFile.constFind(name); first != rowOfFile.cend()) {
                m_sameFileRows[*first].append(row);
                // A follower row shows kToDownload when the first row is downloading, and kWaiting
                // when it waits for a copy.
                setState(row, tag, address, m_waitingRows.value(*first) ? kToDownload : kWaiting);
                continue;
            }
            rowOfFile.insert(name, row);
            ++files;
            setState(row, tag, address, download ? kToDownload : kWaiting);
            // Files already on disk become entries for the single CopyThread; the rest start
            // downloads and are copied later, one thread each.
            if (tag == kDownload) {
                if (download)
                    startDownloadRow(record);
                else
                    entries.append(g_makeTransferEntry(file, record->title, record->artist, record->size, row,
                                                       tag, record));
            } else if (tag == kFolder) {
                _tag_localsonginfo_ *song = liveLocal(address);
                entries.append(
                    g_makeTransferEntry(file, song->title, song->artist, song->sExtra2, row, tag, song));
            } else if (download) {
                startSongListDownload(fav);
            } else {
                entries.append(
                    g_makeTransferEntry(file, fav->mname, fav->gsname, fav->mp3size, row, tag, fav));
            }
            // m_waitingRows maps each counted row to true while it waits for a download, and to
            // false while it waits for a copy report.
            m_waitingRows.insert(row, download);
        }

        // The import counts files: the rows of one file end together.
        m_nTotal = files;
        // With nothing checked and live, no row was touched, so the controls stay as they are.
        if (files == 0)
            return;

        setImportControlsEnabled(false);
        m_bImporting = true;
        m_nDone = 0;
        m_nFailed = 0;
        m_pTimer->start(kTimerMs);
        // Shows the first checked row's song; showProgress takes over with each report.
        m_label6->setText(QStringLiteral("正在导入第1/%1首歌曲：").arg(m_nTotal));
        m_label7->setText(titleSingerOf(firstChecked));
        m_label5->show();
        m_label6->show();
        m_label7->show();
        m_label9->show();
        m_pCancelButton->show();
        m_pImportButton->hide();

        // The last import's thread, kept for its state until now, goes; one that still copies
        // (its import cancelled) goes when it finishes.
        if (m_pCopyThread && !m_pCopyThread->isRunning())
            m_pCopyThread->deleteLater();
        // Each entry carries its row, tag and record, so the thread's reports name the row they
        // end. The thread has no parent and the page deletes it.
        auto *thread = new CopyThread(nullptr, entries, m_sTargetDir, m_sTargetVolume, m_targetIdentity);
        m_pCopyThread = thread;
        // The thread's per-file reports end rows through onThreadCopyFinish.
        connect(thread, &CopyThread::copyFinishSignal, this, &SheBeiForm::onThreadCopyFinish);
        connect(thread, &QThread::finished, this, [this, thread] {
            // A finished import thread is kept until the next one replaces it, as the page
            // reports its state; a replaced one goes now.
            if (m_pCopyThread != thread)
                thread->deleteLater();
            checkCopyingStopped();
        });
        thread->start(QThread::InheritPriority);
    });
}

void SheBeiForm::onThreadCopyFinish(int, int index, const QString &sGeQu, const QString &sType,
                                    quintptr structAddr, bool ok)
{
    g_guarded(
        "void __thiscall SheBeiForm::onThreadCopyFinish(int,int,class QString,class QString,unsigned int)",
        [&] {
            // Only the running import's thread counts; a late report of a stopped one is
            // dropped (its file, if any, is whole and will be found there next time).
            if (sender() && sender() != m_pCopyThread.data())
                return;
            // After ending the row, the reported row becomes current and is scrolled into view,
            // following the import down the list.
            rowEnded(index, sType, structAddr, ok, sGeQu);
            const QModelIndex current = m_pRightModel->index(index, 0);
            if (current.isValid()) {
                m_pListView2->setCurrentIndex(current);
                m_pListView2->scrollTo(current);
            }
        });
}

void SheBeiForm::rowEnded(int row, const QString &tag, quintptr address, bool ok, const QString &geQu)
{
    // A row ends once: a second report for a row that is no longer waiting, or any report outside
    // an import, changes nothing.
    if (!m_bImporting || !m_waitingRows.contains(row))
        return;
    // The row must still show the record the report names.
    const QStandardItem *item = m_pRightModel->item(row);
    if (!item || item->whatsThis() != tag || addressOf(item) != address)
        return;
    // The row stops waiting, and the rows that share its file take the same final text through
    // m_sameFileRows.
    m_waitingRows.remove(row);
    setState(row, tag, address, ok ? kImported : kFailed);
    showOnSameFileRows(m_sameFileRows.take(row), ok ? kImported : kFailed);
    // One count per file. onTimerXiaZai, not this method, sees the count reach m_nTotal.
    ++m_nDone;
    if (!ok)
        ++m_nFailed;
    showProgress(geQu);
}

void SheBeiForm::showOnSameFileRows(const QList<int> &rows, const QString &text)
{
    // Follower rows mirror their first row's text, looked up by each row's own tag and address.
    for (int row : rows) {
        if (const QStandardItem *item = m_pRightModel->item(row))
            setState(row, item->whatsThis(), addressOf(item), text);
    }
}

void SheBeiForm::startOneFileCopy(int row, const QString &tag, quintptr address, const QString &from,
                                  const QString &to)
{
    qCDebug(lcDevice).noquote() << "--------fromPath:" << from << "------toPath:" << to;
    // One thread per downloaded file, parented to nothing and tracked in m_oneFileThreads.
    auto *thread = new CopyOneFileThread(nullptr, from, to, m_sTargetVolume, m_targetIdentity);
    m_oneFileThreads.append(thread);
    const QString geQu = titleSingerOf(row);
    // The row, tag and address are captured now, so the report ends exactly the row that asked for
    // the copy.
    connect(thread, &CopyOneFileThread::copied, this,
            [this, row, tag, address, geQu](bool ok) { rowEnded(row, tag, address, ok, geQu); });
    connect(thread, &QThread::finished, this, [this, thread] {
        // The ended thread leaves the list and is deleted later. The page may then report that
        // copying stopped.
        m_oneFileThreads.removeAll(thread);
        thread->deleteLater();
        checkCopyingStopped();
    });
    thread->start(QThread::InheritPriority);
}

void SheBeiForm::onTimerXiaZai()
{
    g_guarded("void __thiscall SheBeiForm::onTimerXiaZai(void)", [&] {
        // label_10 shows the import thread's state in text.
        m_label10->setText(!m_pCopyThread ? QStringLiteral("null")
                                          : (m_pCopyThread->isRunning() ? QStringLiteral("running")
                                                                        : QStringLiteral("stoped")));
        for (int row = 0; row < m_pRightModel->rowCount(); ++row) {
            // Rows on their way to the drive are the copies' to report.
            if (!m_waitingRows.value(row, false))
                continue;
            const QStandardItem *item = m_pRightModel->item(row);
            const QString tag = item->whatsThis();
            const quintptr address = addressOf(item);
            const QString state = stateOf(tag, address);
            const QModelIndex index = m_pRightModel->index(row, 0);
            // For example, "已下载40%" does not contain the finished text: the row either ends as
            // failed, or its progress is shown on its rows.
            if (!state.contains(kDownloaded)) {
                // A download that no longer runs (stopped or failed in the download list, or its
                // song gone from its list) never completes: the row ends here, or the import
                // would wait for it for ever.
                if (!downloadRunning(tag, address)) {
                    rowEnded(row, tag, address, false, titleSingerOf(row));
                } else if (state.contains(kDownloading)) {
                    m_pListView2->update(index);
                    // Follower rows show the same progress text.
                    showOnSameFileRows(m_sameFileRows.value(row), state);
                }
                continue;
            }
            m_pListView2->update(index);
            QString from;
            QString name;
            if (tag == kDownload) {
                const _tag_downloadsonginfo_ *record = liveDownload(address);
                if (!record)
                    continue;
                // A download row is copied from its record's path, under that file's name.
                from = record->filepathname;
                name = QFileInfo(from).fileName();
            } else {
                const _tag_favsonginfo_ *song = liveFav(address);
                if (!song)
                    continue;
                // A song list row is copied from this page's download if its file exists, then
                // from a copy the CD manager finds, otherwise from the path a download would use.
                const _tag_downloadsonginfo_ *record = m_favDownloads.value(address);
                from = record && QFileInfo(record->filepathname).isFile()
                           ? record->filepathname
                           : (CD_MANAGER ? CD_MANAGER->findDownloadedSong(song->mname, song->gsname)
                                         : QString());
                if (from.isEmpty())
                    from = g_downloadedFilePath(g_folderSeam()->getDownDir(), song->mname, song->gsname);
                name = QFileInfo(from).fileName();
            }
            // Handed over once: the row waits for its copy's report from now on.
            m_waitingRows.insert(row, false);
            setState(row, tag, address, kWaiting);
            showOnSameFileRows(m_sameFileRows.value(row), kWaiting);
            // The copy keeps the file's name inside the drive's song folder.
            startOneFileCopy(row, tag, address, from, m_sTargetDir + QLatin1Char('/') + name);
        }
        // The import closes on the poll after the last file's report.
        if (m_bImporting && m_nDone >= m_nTotal)
            closeImport();
    });
}

void SheBeiForm::closeImport()
{
    // Remembered so the summary can say that an import into the folder now shown ran to its end.
    m_sFinishedDir = m_sTargetDir;
    setImportControlsEnabled(true);
    qCDebug(lcDevice) << "-----本次导入完成-------";
    // Cleared before the recently imported view opens, because refreshRows does nothing while an
    // import runs.
    m_bImporting = false;
    m_waitingRows.clear();
    m_sameFileRows.clear();
    m_pTimer->stop();
    m_label5->hide();
    m_label6->clear();
    m_label6->hide();
    m_label7->clear();
    m_label7->hide();
    m_label9->hide();
    m_pCancelButton->hide();
    m_pImportButton->setText(kImport);
    m_pImportButton->hide();
    // Opens the recently imported view, which lists every marked song the drive holds.
    on_SheBeiForm_toolButton_clicked(true);
    // The summary tells this import: the view lists every song imported so far.
    showSummary(m_nDone - m_nFailed, m_nFailed);
    m_pRecentButton->setChecked(true);
    if (m_pCopyThread) {
        // The finished thread is asked to stop and its event loop is ended. It stays in
        // m_pCopyThread until the next import replaces it.
        m_pCopyThread->requestStop();
        m_pCopyThread->quit();
    }
    checkCopyingStopped();
}

void SheBeiForm::stopImport()
{
    // Unlike closeImport, this opens no view and shows the import button again; rows keep the
    // texts they had.
    setImportControlsEnabled(true);
    m_bImporting = false;
    m_waitingRows.clear();
    m_sameFileRows.clear();
    m_pTimer->stop();
    m_label5->hide();
    m_label6->hide();
    m_label7->hide();
    m_label9->hide();
    m_pCancelButton->hide();
    m_pImportButton->show();
    // Only the import thread is asked to stop. One-file copies already started run on, and
    // stopAllCopies stops them.
    if (m_pCopyThread) {
        m_pCopyThread->requestStop();
        m_pCopyThread->quit();
    }
}

void SheBeiForm::on_toolButton_3_clicked()
{
    g_guarded("void __thiscall SheBeiForm::on_toolButton_3_clicked(void)", [&] {
        QWidget *parent = window();
        // A zero answer from the box keeps the import running.
        if (!messageBox()(this, parent, QStringLiteral("提示"),
                          QStringLiteral("本次导入任务尚未完成，你确\n定要中止本此导入？"), 0))
            return;
        stopImport();
        checkCopyingStopped();
    });
}

void SheBeiForm::driveRemoved()
{
    g_guarded("void __thiscall SheBeiForm::driveRemoved(void)", [&] {
        // A removed drive stops the import, then asks every copy thread to stop, one-file copies
        // included.
        if (m_bImporting)
            stopImport();
        stopAllCopies();
        checkCopyingStopped();
    });
}

void SheBeiForm::stopAllCopies()
{
    // Stopping is only requested: each thread ends on its own and is then deleted by its finished
    // handler.
    if (m_pCopyThread)
        m_pCopyThread->requestStop();
    for (const QPointer<CopyOneFileThread> &thread : std::as_const(m_oneFileThreads)) {
        if (thread)
            thread->requestStop();
    }
}

bool SheBeiForm::isCopying() const
{
    // True while an import is open or any copy thread still runs.
    if (m_bImporting || (m_pCopyThread && m_pCopyThread->isRunning()))
        return true;
    for (const QPointer<CopyOneFileThread> &thread : m_oneFileThreads) {
        if (thread && thread->isRunning())
            return true;
    }
    return false;
}

void SheBeiForm::checkCopyingStopped()
{
    // May emit more than once, because it is called after every thread ends and after each stop or
    // close.
    if (!isCopying())
        emit copyingStopped();
}

// ---- the recently imported view ------------------------------------------------------------

void SheBeiForm::on_SheBeiForm_toolButton_clicked(bool checked)
{
    g_guarded("void __thiscall SheBeiForm::on_SheBeiForm_toolButton_clicked(bool)", [&] {
        if (checked) {
            // The view opens only when the middle list has rows; otherwise the button is unchecked
            // again.
            if (m_pRightModel->rowCount() < 1) {
                m_pRecentButton->setChecked(false);
                return;
            }
            // The source shown before is saved so closing the view can return to it. The cleared
            // m_sCurSource makes that source list again.
            m_savedLeftIndex = m_pListView->currentIndex();
            m_sCurSource.clear();
            // The button tells that the view is open, and refreshRows lists an open view.
            m_pRecentButton->setChecked(true);
            refreshRows();
            m_pListView2->setEnabled(false);
            m_pImportButton->setText(kImport);
            m_pImportButton->hide();
            m_label12->show();
            m_label13->show();
            m_label14->show();
            m_pCloseButton->show();
            m_pCheckBox->hide();
            m_label15->show();
            m_label16->show();
        } else {
            m_pRecentButton->setChecked(false);
            // Returns to the saved source, or to row 0, the all entry.
            showLeftModelData(m_savedLeftIndex.isValid() ? QModelIndex(m_savedLeftIndex)
                                                         : m_pLeftModel->index(0, 0));
            m_pListView2->setEnabled(true);
            m_pImportButton->show();
            m_label12->hide();
            m_label13->hide();
            m_label14->hide();
            m_pCloseButton->hide();
            m_pCheckBox->show();
            m_label15->hide();
            m_label16->hide();
        }
    });
}

void SheBeiForm::showSummary(int imported, int failed)
{
    // "导歌完成" tells of an import that ran to its end; the songs a drive holds without one
    // (put there on another day, by another page or by hand) are only counted.
    QString summary = QStringLiteral("已导入%1首\n歌曲").arg(imported);
    if (!m_sFinishedDir.isEmpty() && m_sFinishedDir == targetFolderFromCombo())
        summary.prepend(QStringLiteral("导歌完成，"));
    if (failed > 0)
        summary += QStringLiteral("，%1首失败").arg(failed);
    m_label14->setText(summary);
    // The header copy is the same text on one line, followed by two spaces.
    m_label16->setText(QString(summary).remove(QLatin1Char('\n')) + QStringLiteral("  "));
}

void SheBeiForm::on_closeBtn_clicked()
{
    g_guarded("void __thiscall SheBeiForm::on_closeBtn_clicked(void)", [&] {
        // Closes the recently imported view and returns to the saved source.
        on_SheBeiForm_toolButton_clicked(false);
        m_pRecentButton->setChecked(false);
    });
}

// ---- drops on the device panel -------------------------------------------------------------

bool SheBeiForm::eventFilter(QObject *watched, QEvent *event)
{
    // Every drag entering the panel is accepted. A drop starts an import only when its text is
    // kDragMark.
    if (watched == m_pDevicePanel) {
        if (event->type() == QEvent::DragEnter) {
            static_cast<QDragEnterEvent *>(event)->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            drop->acceptProposedAction();
            if (drop->mimeData() && drop->mimeData()->text() == kDragMark) {
                // The drop then acts like the import button, under the same checks.
                on_toolButton_2_clicked();
                return true;
            }
        }
    }
    // Every other event and drop continues to the base filter.
    return QWidget::eventFilter(watched, event);
}
