/*
 * A frameless dialog that asks for the account and password of the automatic login. The title
 * bar's close and "取消" both close it without saving. "确定" checks that neither field is empty, then
 * writes the settings and sets m_bSaved. The automatic-login flag is written only after both the
 * enciphered password and the Base64 account were written.
 */
#include "online/autoLoginDlg.h"

#include "online/AccountSettings.h"
#include "platform/RegularFile.h"
#include "services/core/DailyLog.h"
#include "services/core/MyIni.h"
#include "shell/kvrMessageBox.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrTitleBar.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

autoLoginDlg::autoLoginDlg(QWidget *parent)
    : kvrShadowDlg(parent)
{
    // Frameless, so the kvrTitleBar added below stands in for the system title bar.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("alDlg"));
    const QString title = tr("请输入您要自动登录的帐号和密码");
    setWindowTitle(title);

    auto *titleBar = new kvrTitleBar;
    titleBar->m_pLabelTitle->setText(title);
    // Closing this way leaves m_bSaved false, which is what the caller reads as "nothing stored".
    connect(titleBar->m_pBtnClose, &QToolButton::clicked, this, &QWidget::close);

    auto *content = new QFrame;
    content->setObjectName(QStringLiteral("alDlgcon"));
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    grid->setColumnStretch(1, 2);

    m_pleAccount = new QLineEdit;
    m_plePwd = new QLineEdit;
    m_plePwd->setEchoMode(QLineEdit::Password);
    auto *go = new QToolButton;
    go->setObjectName(QStringLiteral("alDlg_tbGo"));
    go->setText(tr("确定"));
    auto *cancel = new QToolButton;
    cancel->setObjectName(QStringLiteral("alDlg_tbClose"));
    cancel->setText(tr("取消"));
    grid->addWidget(new QLabel(tr("帐号：")), 0, 0);
    // The fields span columns 1 and 2, so "确定" and "取消" sit in those columns under them; column
    // 1's stretch of 2 gives the confirm column the spare width.
    grid->addWidget(m_pleAccount, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("密码：")), 1, 0);
    grid->addWidget(m_plePwd, 1, 1, 1, 2);
    grid->addWidget(go, 2, 1);
    grid->addWidget(cancel, 2, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addWidget(content);

    connect(go, &QToolButton::clicked, this, &autoLoginDlg::makeAutoLogin);
    connect(cancel, &QToolButton::clicked, this, &QWidget::close);
    m_pleAccount->setFocus();
}

autoLoginDlg::~autoLoginDlg() = default;

void autoLoginDlg::makeAutoLogin()
{
    g_guarded("void __thiscall autoLoginDlg::makeAutoLogin(void)", [&] {
        const QString account = m_pleAccount->text();
        const QString password = m_plePwd->text();
        // An empty field shows the message and returns with the dialog still open, so the user can
        // correct it; nothing is written.
        if (account.isEmpty() || password.isEmpty()) {
            kvrMessageBox box(this, QString(), tr("帐号或密码为空，请重新输入"), 1);
            kvrRunOwnBox(this, &box);
            return;
        }
        {
            // The inner block ends the QSettings before the success box shows, so its writes go
            // out (QSettings syncs when destroyed) before the user sees "设置成功".
            QSettings ini(g_settingsFilePath(g_userIniPath()), QSettings::IniFormat);
            // The automatic login is set only with the account it logs in with.
            if (MyIni::setValueWithin(ini, AccountKeys::kPassword, g_encipherPassword(password)) &&
                MyIni::setValueWithin(ini, AccountKeys::kName, g_toBase64Text(account)))
                MyIni::setValueWithin(ini, AccountKeys::kAutoLogin, QStringLiteral("1"));
        }
        // Set whatever the three writes returned; the caller reads it after the dialog closes.
        m_bSaved = true;
        kvrMessageBox box(this, QString(), tr("设置成功"), 2);
        kvrRunOwnBox(this, &box);
        accept();
    });
}
