/*
 * Builds the download page from the per-user ini and the download folder held by CD_MANAGER. The
 * controls are given their stored state first and connected afterwards, so only the user's own
 * changes reach the slots. Each slot writes one key at once, and the count and naming slots also
 * update their globals. A new folder goes only to the edit and the owning ConfigDialog's
 * m_sDownDir.
 */
#include "settings/DownConfigPage.h"

#include "services/core/Globals.h"
#include "services/core/SettingsKeys.h"
#include "services/folders/CDManager.h"
#include "settings/ConfigDialog.h"
#include "settings/ConfigPageHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

using ConfigPages::groupWith;
using ConfigPages::readUserValue;
using ConfigPages::writeUserValue;

DownConfigPage::DownConfigPage(QWidget *parent)
    : QFrame(parent)
{
    // With no CD_MANAGER the edit starts empty.
    m_pLeDownDir = new QLineEdit(CD_MANAGER ? CD_MANAGER->m_sDownDir : QString());
    auto *change = new QPushButton(tr("更改"));
    change->setObjectName(QStringLiteral("pushbtn5word"));
    connect(change, &QPushButton::clicked, this, &DownConfigPage::changeDownDir);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_pLeDownDir);
    folderRow->addWidget(change);
    folderRow->addStretch();

    m_pCbCount = new QComboBox;
    m_pCbCount->setMinimumWidth(70);
    m_pCbCount->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                          QStringLiteral("5")});
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(m_pCbCount);
    countRow->addStretch();

    m_pCbLrc = new QCheckBox(tr("同时下载歌词"));
    m_pCbAlbumPic = new QCheckBox(tr("同时下载专辑图片"));
    auto *withBox = new QVBoxLayout;
    withBox->setSpacing(12);
    withBox->addWidget(m_pCbLrc);
    withBox->addWidget(m_pCbAlbumPic);

    m_pRbTitle = new QRadioButton(tr("歌曲名"));
    m_pRbSingerTitle = new QRadioButton(tr("歌手-歌曲名"));
    m_pRbTitleSinger = new QRadioButton(tr("歌曲名-歌手"));
    auto *nameBox = new QVBoxLayout;
    nameBox->setSpacing(12);
    nameBox->addWidget(m_pRbTitle);
    nameBox->addWidget(m_pRbSingerTitle);
    nameBox->addWidget(m_pRbTitleSinger);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(groupWith(tr("歌曲下载位置"), folderRow));
    layout->addWidget(groupWith(tr("同时下载任务数"), countRow));
    layout->addWidget(groupWith(tr("相关下载"), withBox));
    layout->addWidget(groupWith(tr("歌曲命名格式"), nameBox));
    layout->addStretch(1);

    // The controls take the stored values before they are connected: opening the page writes
    // nothing (but the download limit, which every opening sets from the file).
    const QString format = readUserValue(UserKeys::kNameFormat, QString());
    // Stored "2" is title only and "1" is title-singer; "0", a missing key or any other text
    // selects singer-title.
    if (format == QLatin1String("2"))
        m_pRbTitle->setChecked(true);
    else if (format == QLatin1String("1"))
        m_pRbTitleSinger->setChecked(true);
    else
        m_pRbSingerTitle->setChecked(true);
    // The stored value is the combo index: the default "2" selects "3", and a non-number reads as
    // 0.
    const int count = readUserValue(UserKeys::kDownCount, QStringLiteral("2")).toInt();
    // A stored index outside 0..4 leaves the combo showing nothing.
    m_pCbCount->setCurrentIndex(count >= 0 && count < m_pCbCount->count() ? count : -1);
    // Example: index 2 allows 3 downloads; a negative stored value still allows 1.
    g_nMaxDownloads = qMax(1, count + 1);
    // A missing key leaves both boxes checked: lyrics unless "1" is stored, album pictures unless
    // "0" is stored.
    m_pCbLrc->setChecked(readUserValue(DownKeys::kDownLrc, QString()) != QLatin1String("1"));
    m_pCbAlbumPic->setChecked(readUserValue(DownKeys::kDownAlbumPic, QString()) != QLatin1String("0"));

    // clicked, not toggled: only a user's click writes, and only the button being clicked is read
    // back.
    for (QRadioButton *button : {m_pRbTitle, m_pRbSingerTitle, m_pRbTitleSinger})
        connect(button, &QRadioButton::clicked, this, &DownConfigPage::nameSongFormat);
    connect(m_pCbCount, &QComboBox::currentIndexChanged, this, &DownConfigPage::changeDowncount);
    connect(m_pCbLrc, &QCheckBox::toggled, this, &DownConfigPage::setDownLrc);
    connect(m_pCbAlbumPic, &QCheckBox::toggled, this, &DownConfigPage::setDownAlbumPic);
}

DownConfigPage::~DownConfigPage() = default;

void DownConfigPage::changeDownDir()
{
    QString folder = ConfigDialog::trimDriveRoot(ConfigDialog::askFolder(this, m_pLeDownDir->text()));
    // An empty result, such as a cancelled choice, leaves the edit and the dialog as they were.
    if (folder.isEmpty())
        return;
    // The download folder is kept with a trailing separator; the file name follows it directly.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_pLeDownDir->setText(folder);
    // Without an owning ConfigDialog, only the edit shows the new folder.
    if (ConfigDialog *dialog = ConfigDialog::dialogOf(this))
        dialog->m_sDownDir = folder;
}

void DownConfigPage::changeDowncount(int index)
{
    // The combo index is stored, and the limit is one more: index 2 stores "2" and allows 3
    // downloads.
    writeUserValue(UserKeys::kDownCount, QString::number(index));
    g_nMaxDownloads = index + 1;
}

void DownConfigPage::nameSongFormat()
{
    // Stays -1 when no button is checked; then neither the key nor the global changes.
    int format = -1;
    if (m_pRbTitle->isChecked())
        format = 2;
    else if (m_pRbTitleSinger->isChecked())
        format = 1;
    else if (m_pRbSingerTitle->isChecked())
        format = 0;
    if (format < 0)
        return;
    writeUserValue(UserKeys::kNameFormat, QString::number(format));
    g_nDownNameFormat = format;
}

void DownConfigPage::setDownLrc(bool b)
{
    // Reversed, as the key's note says: a checked box stores "0".
    writeUserValue(DownKeys::kDownLrc, b ? QStringLiteral("0") : QStringLiteral("1"));
}

void DownConfigPage::setDownAlbumPic(bool b)
{
    writeUserValue(DownKeys::kDownAlbumPic, b ? QStringLiteral("1") : QStringLiteral("0"));
}
