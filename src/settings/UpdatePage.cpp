/*
 * Builds the update page: a label with the installed version, a button that starts the update
 * check at once, and two radio buttons for the update mode. The mode is kept in the user ini under
 * the AnZhuang key. The constructor only reads it to pick the checked button, and each button's
 * clicked handler writes its own value straight away.
 */
#include "settings/UpdatePage.h"

#include "platform/UpdateShared.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/core/SettingsKeys.h"
#include "services/downloads/UpdateCheck.h"
#include "settings/ConfigPageHelpers.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using ConfigPages::groupWith;

// "0" installs the newest version by itself, "1" only tells the user; nothing else reads it.
const QString kKeyAnZhuang = QStringLiteral("AnZhuang");

} // namespace

UpdatePage::UpdatePage(QWidget *parent)
    : QFrame(parent)
{
    // The version text comes from the install ini, not from the user ini that holds the mode.
    auto *version = new QLabel(tr("当前版本号:V") + kvrupdate::installedVersion(g_installIniPath()));
    version->setObjectName(QStringLiteral("WgtAbout_pLabel129"));
    auto *check = new QPushButton(tr("检测新版本"));
    check->setObjectName(QStringLiteral("UpdatePage_ppb"));
    connect(check, &QPushButton::clicked, this, &UpdatePage::checkUpdateManually);
    auto *checkBox = new QVBoxLayout;
    checkBox->setSpacing(12);
    checkBox->addWidget(version);
    checkBox->addWidget(check, 0, Qt::AlignLeft);

    // Only a stored value of exactly "1" checks this button. A missing key or any other value
    // checks the automatic-install button, so a fresh ini shows automatic install without anything
    // being written.
    m_pShengJiTiShi = new QRadioButton(tr("有新版本提示我"));
    m_pZiDongAnZhuang = new QRadioButton(tr("自动安装最新版"));
    connect(m_pShengJiTiShi, &QRadioButton::clicked, this, &UpdatePage::onShengJiTiShi);
    connect(m_pZiDongAnZhuang, &QRadioButton::clicked, this, &UpdatePage::onZiDongAnZhuang);
    auto *modeBox = new QVBoxLayout;
    modeBox->setSpacing(12);
    modeBox->addWidget(m_pShengJiTiShi);
    modeBox->addWidget(m_pZiDongAnZhuang);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(groupWith(tr("升级检测"), checkBox));
    layout->addWidget(groupWith(tr("升级设置"), modeBox));
    layout->addStretch(1);

    // setChecked does not click: opening the page writes nothing.
    if (MyIni(nullptr, g_userIniPath()).value(kKeyAnZhuang) == QLatin1String("1"))
        m_pShengJiTiShi->setChecked(true);
    else
        m_pZiDongAnZhuang->setChecked(true);
}

void UpdatePage::checkUpdateManually()
{
    g_checkUpdateManually(false);
}

void UpdatePage::onZiDongAnZhuang()
{
    // Stores "0"; the constructor treats this like any value other than "1".
    MyIni(nullptr, g_userIniPath()).setValue(kKeyAnZhuang, QStringLiteral("0"));
}

void UpdatePage::onShengJiTiShi()
{
    // Stores "1", the only value the constructor reads back as this button.
    MyIni(nullptr, g_userIniPath()).setValue(kKeyAnZhuang, QStringLiteral("1"));
}
