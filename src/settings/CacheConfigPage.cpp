/*
 * Network settings page. The edit starts with CD_MANAGER's cache folder, or empty without a
 * manager. "更改" puts a picked folder into the edit and into the enclosing dialog's m_sCacheDir,
 * which ConfigDialog::saveAndClose commits. The two radios write BaoZheng to the user ini as soon
 * as they are clicked.
 */
#include "settings/CacheConfigPage.h"

#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/SettingsKeys.h"
#include "services/folders/CDManager.h"
#include "settings/ConfigDialog.h"
#include "settings/ConfigPageHelpers.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using ConfigPages::groupWith;

CacheConfigPage::CacheConfigPage(QWidget *parent)
    : QFrame(parent)
{
    m_pLeCacheDir = new QLineEdit(CD_MANAGER ? CD_MANAGER->getCacheDir() : QString());
    auto *change = new QPushButton(tr("更改"));
    change->setObjectName(QStringLiteral("pushbtn5word"));
    connect(change, &QPushButton::clicked, this, &CacheConfigPage::changeCacheDir);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_pLeCacheDir);
    folderRow->addWidget(change);
    folderRow->addStretch();

    m_pRbBoFang = new QRadioButton(tr("优先保证播放下载"));
    m_pRbLiuLan = new QRadioButton(tr("优先保证网页浏览"));
    connect(m_pRbBoFang, &QRadioButton::clicked, this, &CacheConfigPage::onBaoZhengBoFang);
    connect(m_pRbLiuLan, &QRadioButton::clicked, this, &CacheConfigPage::onBaoZhengLiuLan);
    auto *modeBox = new QVBoxLayout;
    modeBox->setSpacing(12);
    modeBox->addWidget(m_pRbBoFang);
    modeBox->addWidget(m_pRbLiuLan);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(groupWith(tr("歌曲缓存位置"), folderRow));
    layout->addWidget(groupWith(tr("网络模式"), modeBox));
    layout->addStretch(1);

    // setChecked does not click: opening the page writes nothing.
    if (MyIni(nullptr, g_userIniPath()).value(CacheKeys::kBaoZheng) == QLatin1String("1"))
        m_pRbLiuLan->setChecked(true);
    else
        m_pRbBoFang->setChecked(true);
}

CacheConfigPage::~CacheConfigPage() = default;

void CacheConfigPage::changeCacheDir()
{
    // askFolder gives "" on cancel, so nothing changes. A root such as "C:/" is stored as "C:".
    const QString folder = ConfigDialog::trimDriveRoot(ConfigDialog::askFolder(this, m_pLeCacheDir->text()));
    if (folder.isEmpty())
        return;
    m_pLeCacheDir->setText(folder);
    // Outside a ConfigDialog only the edit changes, and nothing is committed.
    if (ConfigDialog *dialog = ConfigDialog::dialogOf(this))
        dialog->m_sCacheDir = folder;
}

void CacheConfigPage::onBaoZhengBoFang()
{
    // Only user clicks reach these slots; each writes its radio's value, "0" here and "1" below.
    MyIni(nullptr, g_userIniPath()).setValue(CacheKeys::kBaoZheng, QStringLiteral("0"));
}

void CacheConfigPage::onBaoZhengLiuLan()
{
    MyIni(nullptr, g_userIniPath()).setValue(CacheKeys::kBaoZheng, QStringLiteral("1"));
}
