/*
 * Builds the dialog for naming a list and checks the name when the user confirms it. The
 * constructor places a title bar over a framed grid that holds the field and the two buttons. The
 * close and cancel buttons call close(), and the confirm button calls saveContent. saveContent
 * trims the text and refuses an empty or taken name with a message box. Otherwise it stores the
 * name and accepts.
 */
#include "library/kvrInputWidget.h"

#include "shell/kvrMessageBox.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrTitleBar.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

kvrInputWidget::kvrInputWidget(QWidget *parent, const QString &initialText)
    : kvrShadowDlg(parent)
{
    auto *titleBar = new kvrTitleBar;
    // Closing from the title bar stores no name, so acceptedName() stays empty.
    connect(titleBar->m_pBtnClose, &QToolButton::clicked, this, &QWidget::close);
    m_pTitleLabel = titleBar->m_pLabelTitle;
    // This title fits a new list; a caller renaming a list changes it through titleLabel().
    m_pTitleLabel->setText(tr("创建新歌单"));

    m_pLineEdit = new QLineEdit(initialText);
    m_pLineEdit->setObjectName(QStringLiteral("inputwgt_lineEdit"));
    auto *ok = new QPushButton(tr("确定"));
    ok->setObjectName(QStringLiteral("inputwgt_pbOk"));
    auto *cancel = new QPushButton(tr("取消"));
    cancel->setObjectName(QStringLiteral("inputwgt_pbCancel"));
    connect(ok, &QPushButton::clicked, this, &kvrInputWidget::saveContent);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // Enter in the field presses this button and so runs the same checks.
    ok->setDefault(true);

    // Each call makes a new 3-pixel empty label, used as a gap above and below the field.
    const auto spacer = [] {
        auto *label = new QLabel;
        label->setFixedHeight(3);
        return label;
    };
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);
    grid->addWidget(spacer(), 0, 0);
    // The field spans both columns; the buttons sit in column 1, pushed right by the stretch.
    grid->addWidget(m_pLineEdit, 1, 0, 1, 2);
    grid->addWidget(spacer(), 2, 0);
    grid->addLayout(buttons, 3, 1);
    auto *container = new QFrame;
    container->setObjectName(QStringLiteral("inputwgt_container"));
    container->setLayout(grid);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addWidget(container);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("inputwgt"));
    // With the whole text selected, the first keystroke replaces the initial text.
    m_pLineEdit->setFocus();
    m_pLineEdit->selectAll();
    // A field of only spaces passes this pattern, which is why saveContent trims before its empty
    // check.
    m_pLineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^`]{1,30}")), this));
}

kvrInputWidget::~kvrInputWidget() = default;

void kvrInputWidget::saveContent()
{
    const QString name = m_pLineEdit->text().trimmed();
    if (name.isEmpty()) {
        kvrMessageBox box(this, QString(), tr("名称不能为空"), 2);
        kvrRunOwnBox(this, &box);
        return;
    }
    // The match is case-sensitive: with "Mix" existing, "mix" is taken as new and " Mix " is
    // refused.
    if (m_slExistingNames.contains(name)) {
        kvrMessageBox box(this, QString(), tr("相同名称的列表已经存在,请重新填写"), 2);
        kvrRunOwnBox(this, &box);
        return;
    }
    // Stored before accept(), so the caller reads it as soon as exec() returns.
    m_sName = name;
    accept();
}
