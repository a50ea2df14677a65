/*
 * Builds the frameless close-question dialog: a title bar, tray and quit radio choices with tray
 * preselected, a don't-ask-again box, and OK and cancel buttons. OK copies the ticked states into
 * the public result fields, then accepts; cancel and the title bar's close only reject.
 */
#include "shell/kvrDlgQuitHint.h"

#include "shell/kvrTitleBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

kvrDlgQuitHint::kvrDlgQuitHint(QWidget *parent)
    : kvrShadowDlg(parent)
{
    auto *titleBar = new kvrTitleBar;
    // Without a frame, this close button is the only window control, and it answers the same way
    // as cancel.
    connect(titleBar->m_pBtnClose, &QToolButton::clicked, this, &QDialog::reject);
    titleBar->m_pLabelTitle->setText(tr("关闭提示"));
    setWindowTitle(tr("关闭提示"));

    auto *label = new QLabel(tr("您点击了关闭按钮，您是想："));
    label->setObjectName(QStringLiteral("quithintdlg_label"));

    m_prbQuit = new QRadioButton(tr("退出程序"));
    m_prbQuit->setObjectName(QStringLiteral("quithintdlg_rbquit"));
    m_prbQuit->setFocusPolicy(Qt::NoFocus);
    m_prbIcon = new QRadioButton(tr("最小化到托盘，不退出程序"));
    m_prbIcon->setObjectName(QStringLiteral("quithintdlg_rbicon"));
    m_prbIcon->setFocusPolicy(Qt::NoFocus);

    m_pcbNoMoreAsk = new QCheckBox(tr("不再询问"));
    m_pcbNoMoreAsk->setObjectName(QStringLiteral("quithintdlg_cb"));

    auto *ok = new QToolButton;
    ok->setText(tr("确定"));
    ok->setObjectName(QStringLiteral("quithintdlg_toolButton_ok"));
    connect(ok, &QToolButton::clicked, this, &kvrDlgQuitHint::dealWithOk);
    auto *cancel = new QToolButton;
    cancel->setText(tr("取消"));
    cancel->setObjectName(QStringLiteral("quithintdlg_toolButton_cancle"));
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(m_pcbNoMoreAsk);
    row->addWidget(ok);
    row->addWidget(cancel);

    auto *layout = new QVBoxLayout;
    layout->addWidget(titleBar);
    layout->addWidget(label);
    layout->addWidget(m_prbIcon);
    layout->addWidget(m_prbQuit);
    layout->addLayout(row);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    setLayout(layout);

    m_prbIcon->setChecked(true);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("quithintdlg"));
}

kvrDlgQuitHint::~kvrDlgQuitHint() = default;

void kvrDlgQuitHint::setTrayAvailable(bool bAvailable)
{
    // Checking one of the two auto-exclusive radio buttons unchecks the other, so a hidden tray
    // choice never stays selected and OK then reports quit.
    m_prbIcon->setHidden(!bAvailable);
    (bAvailable ? m_prbIcon : m_prbQuit)->setChecked(true);
}

void kvrDlgQuitHint::dealWithOk()
{
    // Read only here, so a rejected dialog leaves both results as they were, which is false on a
    // new dialog.
    m_bNoMoreAsk = m_pcbNoMoreAsk->isChecked();
    m_bQuit = m_prbQuit->isChecked();
    accept();
}
