/*
 * Settings dialog shell. The list rows and the stacked pages are added in the same order, so
 * changePage can show page n for row n. The three folder choices are copied from CD_MANAGER on
 * construction. Pages reach them through dialogOf, and saveAndClose writes back only the changed
 * ones, emitting a signal for each. The window is frameless: prepareShadowWindow, paintEvent and
 * setVisible handle its shadow and placement, and the title bar's close button closes it.
 */
#include "settings/ConfigDialog.h"

#include "lyrics/desktopLrc.h"
#include "services/folders/CDManager.h"
#include "settings/BasicPage.h"
#include "settings/CacheConfigPage.h"
#include "settings/DownConfigPage.h"
#include "settings/LrcConfigPage.h"
#include "settings/UpdatePage.h"
#include "shell/kvrFolderPicker.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrShadowDlg.h"
#include "shell/kvrTitleBar.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Height in pixels of each page-name row, applied through item size hints.
constexpr int kPageRowHeight = 36;
} // namespace

ConfigDialog::ConfigDialog(QWidget *parent)
    : QDialog(parent)
{
    m_pList = new QListWidget;
    m_pList->setObjectName(QStringLiteral("configdlgLeftWgt"));
    m_pList->setFocusPolicy(Qt::NoFocus);
    m_pList->setSpacing(0);
    m_pList->setContentsMargins(0, 0, 0, 0);
    m_pStack = new QStackedWidget;
    m_pStack->setObjectName(QStringLiteral("configdlgRightWgt"));

    // Pages are made without a parent; the stack takes them. Their order is the page number.
    m_pStack->addWidget(new BasicPage);
    // Kept because saveAndClose calls its saveSetting; the other pages need no pointer.
    m_pLrcPage = new LrcConfigPage;
    m_pStack->addWidget(m_pLrcPage);
    m_pStack->addWidget(new DownConfigPage);
    m_pStack->addWidget(new CacheConfigPage);
    m_pStack->addWidget(new UpdatePage);

    m_pBtnOk = new QPushButton(tr("全部保存"));
    m_pBtnOk->setObjectName(QStringLiteral("ConfigDialog_pbOK"));
    m_pBtnCancel = new QPushButton(tr("关闭"));
    m_pBtnCancel->setObjectName(QStringLiteral("ConfigDialog_pbCancel"));

    // The names must follow the stack order above, since a row's index is used as the stack index.
    for (const QString &name :
         {tr("常规设置"), tr("歌词设置"), tr("下载设置"), tr("网络设置"), tr("软件更新")}) {
        auto *item = new QListWidgetItem(name, m_pList);
        item->setTextAlignment(Qt::AlignHCenter);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The style sheet colours the rows but cannot make them taller: list rows take their height
        // before the sheet reaches the list.
        item->setSizeHint(QSize(0, kPageRowHeight));
    }
    connect(m_pList, &QListWidget::currentItemChanged, this, &ConfigDialog::changePage);
    // Closing writes nothing: the folder choices and the lyric page's state are only committed by
    // saveAndClose.
    connect(m_pBtnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_pBtnOk, &QPushButton::clicked, this, &ConfigDialog::saveAndClose);

    auto *titleBar = new kvrTitleBar;
    auto *pages = new QHBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    pages->addWidget(m_pList, 0);
    pages->addWidget(m_pStack, 1);

    auto *buttonBar = new QFrame;
    buttonBar->setObjectName(QStringLiteral("configdlg_btnwgt"));
    auto *buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch();
    buttons->addWidget(m_pBtnOk, 0, Qt::AlignVCenter);
    buttons->addSpacing(16);
    buttons->addWidget(m_pBtnCancel, 0, Qt::AlignVCenter);
    buttons->addSpacing(28);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addLayout(pages);
    layout->addWidget(buttonBar);

    connect(titleBar->m_pBtnClose, &QToolButton::clicked, this, &QWidget::close);
    const QString title = tr("设置");
    titleBar->m_pLabelTitle->setText(title);
    setWindowTitle(title);

    // Without a manager the three choices stay empty, and saveAndClose commits nothing.
    if (CD_MANAGER) {
        m_sCacheDir = CD_MANAGER->m_sCacheDir;
        m_sDownDir = CD_MANAGER->m_sDownDir;
        m_sLrcDir = CD_MANAGER->m_sLrcDir;
    }
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    kvrShadowDlg::prepareShadowWindow(this);
    setObjectName(QStringLiteral("configdlg"));
}

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::setCurrentPage(int n)
{
    m_pList->setCurrentRow(n);
}

void ConfigDialog::changePage(QListWidgetItem *current, QListWidgetItem *previous)
{
    // With a null current item, the previous item's row is shown; with neither, the page stays as
    // it is.
    QListWidgetItem *item = current ? current : previous;
    if (item)
        m_pStack->setCurrentIndex(m_pList->row(item));
}

void ConfigDialog::saveAndClose()
{
    // Without the manager there is nothing to commit to (the main window always builds it first).
    if (CD_MANAGER) {
        // Each field is assigned before its signal is emitted, so receivers that read the manager
        // see the new folder. A folder left unchanged emits nothing.
        if (m_sCacheDir != CD_MANAGER->m_sCacheDir) {
            CD_MANAGER->m_sCacheDir = m_sCacheDir;
            emit CD_MANAGER->cacheDirChanged(m_sCacheDir);
        }
        if (m_sDownDir != CD_MANAGER->m_sDownDir) {
            CD_MANAGER->m_sDownDir = m_sDownDir;
            emit CD_MANAGER->downDirChanged(m_sDownDir);
        }
        if (m_sLrcDir != CD_MANAGER->m_sLrcDir) {
            CD_MANAGER->m_sLrcDir = m_sLrcDir;
            emit CD_MANAGER->lrcDirChanged(m_sLrcDir);
        }
        // The lyric page saves before the desktop lyric is told to update, and the manager saves
        // last.
        m_pLrcPage->saveSetting();
        if (g_pDesktopLrc)
            g_pDesktopLrc->updateLrc();
        CD_MANAGER->saveSetting();
    }
    // Runs with or without a manager, so "全部保存" always closes the dialog.
    close();
}

void ConfigDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    kvrShadowDlg::paintShadow(this);
}

void ConfigDialog::setVisible(bool visible)
{
    if (visible)
        kvrShadowDlg::placeBeforeShowing(this);
    QDialog::setVisible(visible);
}

ConfigDialog::FolderPicker &ConfigDialog::folderPicker()
{
    // A function-local static, built once on first use. By default it runs QFileDialog inside
    // kvrRunOwnPicker. Tests can assign another function to the returned reference, and an empty
    // function makes askFolder return "".
    static FolderPicker picker = [](QWidget *parent, const QString &caption, const QString &startFolder) {
        return kvrRunOwnPicker(parent, [&] {
            return QFileDialog::getExistingDirectory(
                parent, caption, startFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        });
    };
    return picker;
}

QString ConfigDialog::askFolder(QWidget *parent, const QString &current)
{
    return folderPicker() ? folderPicker()(parent, tr("请选择文件夹"), kvrPickerStartFolder(current))
                          : QString();
}

QString ConfigDialog::trimDriveRoot(const QString &folder)
{
    // Only a real drive root: the old "any three characters" rule would shorten "/mn" to "/m".
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:/$"));
    // "D:/" becomes "D:", and lowercase "c:/" also matches; "D:/music", "/" and "/mn" are returned
    // unchanged.
    return driveRoot.match(folder).hasMatch() ? folder.left(2) : folder;
}

ConfigDialog *ConfigDialog::dialogOf(QWidget *page)
{
    // Walks up from the page's parent, so a page in the stack finds the dialog through the stack
    // widget. A page not yet placed anywhere gives nullptr.
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<ConfigDialog *>(w))
            return dialog;
    }
    return nullptr;
}
