/*
 * Runs the login dialog: an account field and a password field that show grey placeholder texts
 * while empty and unfocused, a login button, the QQ login and two browser links. login() stores
 * the credentials in globals, sends the request through the shared HTTP handler and shows a busy
 * box; until endBusy() is called, closing and Escape are refused. The QQ path runs a QQLiginForm
 * whose answer goes through dealwithQQAnswer, which forwards it as loginResponse and, when the
 * answer's member id matches g_sMemberId, queues a write of the QQ account fields to the user ini.
 * The window is frameless, painted white with a grey border and dragged with the left button.
 */
#include "online/loginWgt1.h"

#include "online/AccountSettings.h"
#include "online/OnlineLog.h"
#include "online/QQLiginForm.h"
#include "platform/RegularFile.h"
#include "services/core/DailyLog.h"
#include "services/core/DiskQueue.h"
#include "services/core/Globals.h"
#include "services/core/MyIni.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "shell/kvrMessageBox.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrPixmap.h"
#include "shell/kvrShadowDlg.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kAdPicture = QStringLiteral(":/qss/debug/images/btnimage/dlg/loginAd.png");
const QString kGreyStyle = QStringLiteral("color:rgb(204,204,204)");
const QString kBlackStyle = QStringLiteral("color:black");
} // namespace

loginWgt1::loginWgt1(QWidget *parent)
    : QDialog(parent)
{
    // Without a title bar, the close button and the mouse handlers below are the only ways to
    // close and move the dialog.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("loginwgt"));
    setWindowTitle(tr("登录"));

    m_pbtnClose = new QToolButton;
    m_pbtnClose->setObjectName(QStringLiteral("loginwgt1m_btnclose"));
    m_pbtnClose->setToolTip(tr("关闭"));
    connect(m_pbtnClose, &QToolButton::clicked, this, &QWidget::close);

    // The picture buttons carry their words as text: a picture with the words drawn in would
    // depend on the fonts of the machine that renders it.
    m_pbQQLogin = new QPushButton(tr("QQ帐号登录"));
    m_pbQQLogin->setObjectName(QStringLiteral("loginwgt1m_pbQQLogin"));
    m_pbQQLogin->setCursor(Qt::PointingHandCursor);
    connect(m_pbQQLogin, &QPushButton::clicked, this, &loginWgt1::dealwithQQLogin);

    m_pbLogin = new QPushButton(tr("登 录"));
    m_pbLogin->setObjectName(QStringLiteral("loginwgt_tbLogin"));
    m_pbLogin->setCursor(Qt::PointingHandCursor);
    connect(m_pbLogin, &QPushButton::clicked, this, &loginWgt1::login);

    m_pleId = new QLineEdit;
    m_pleId->setObjectName(QStringLiteral("loginWgt1m_leId"));
    m_pleKey = new QLineEdit;
    m_pleKey->setObjectName(QStringLiteral("loginWgt1m_lePwd"));
    m_pleId->setStyleSheet(kGreyStyle);
    m_pleKey->setStyleSheet(kGreyStyle);
    // The password field starts out showing its placeholder in Normal echo so the word is
    // readable; eventFilter switches it to Password on the first focus.
    m_pleKey->setText(tr("密码"));
    m_pleKey->setEchoMode(QLineEdit::Normal);
    // The filter swaps placeholder and typed text as focus comes and goes.
    m_pleId->installEventFilter(this);
    m_pleKey->installEventFilter(this);

    m_ptbReg = new QToolButton;
    m_ptbReg->setObjectName(QStringLiteral("loginwgt_tbReg"));
    m_ptbReg->setText(tr("注册帐户"));
    m_ptbReg->setCursor(Qt::PointingHandCursor);
    connect(m_ptbReg, &QToolButton::clicked, this, &loginWgt1::regist);
    m_ptbForget = new QToolButton;
    m_ptbForget->setObjectName(QStringLiteral("loginwgt_tbforget"));
    m_ptbForget->setText(tr("找回密码"));
    m_ptbForget->setCursor(Qt::PointingHandCursor);
    connect(m_ptbForget, &QToolButton::clicked, this, &loginWgt1::forgetPwd);

    auto *picture = new QLabel;
    picture->setPixmap(kvrPixmap(kAdPicture));

    auto *links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    links->addStretch();
    links->addWidget(m_ptbReg);
    links->addSpacing(6);
    links->addWidget(m_ptbForget);

    auto *form = new QVBoxLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addSpacing(15);
    form->addWidget(m_pbQQLogin);
    form->addWidget(m_pleId);
    form->addWidget(m_pleKey);
    form->addWidget(m_pbLogin);
    form->addLayout(links);

    // Left to right: 37 pixels, the picture centred vertically, 60 pixels, the form column, 32
    // pixels, then the close button at the top.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addSpacing(37);
    outer->addWidget(picture, 0, Qt::AlignVCenter);
    outer->addSpacing(60);
    outer->addLayout(form);
    outer->addSpacing(32);
    outer->addWidget(m_pbtnClose, 0, Qt::AlignTop);

    setTabOrder(m_pleId, m_pleKey);
    setTabOrder(m_pleKey, m_pbLogin);
    // The account field starts empty, not with its placeholder; the placeholder only appears after
    // it loses focus while still empty.
    m_pleId->setFocus();
}

loginWgt1::~loginWgt1() = default;

void loginWgt1::endBusy()
{
    // The box is accepted only while shown, since it may already have been closed.
    if (m_pBusyBox && m_pBusyBox->isVisible())
        m_pBusyBox->accept();
    m_pbLogin->setEnabled(true);
    m_bBusy = false;
}

bool loginWgt1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Returning false lets the line edits still receive their own focus events, so the cursor and
    // selection behave normally.
    if (watched == m_pleId) {
        if (type == QEvent::FocusIn) {
            m_pleId->setStyleSheet(kBlackStyle);
            // The comparison uses tr() on the same source text, so it matches the placeholder in
            // whatever language was set.
            if (m_pleId->text() == tr("邮箱/用户名"))
                m_pleId->clear();
        } else if (type == QEvent::FocusOut && m_pleId->text().isEmpty()) {
            m_pleId->setStyleSheet(kGreyStyle);
            m_pleId->setText(tr("邮箱/用户名"));
        }
        return false;
    }
    if (watched == m_pleKey) {
        if (type == QEvent::FocusIn) {
            m_pleKey->setStyleSheet(kBlackStyle);
            if (m_pleKey->text() == tr("密码")) {
                // Echo switches to Password before the clear, so the very first typed character is
                // already hidden.
                m_pleKey->setEchoMode(QLineEdit::Password);
                m_pleKey->clear();
            }
        } else if (type == QEvent::FocusOut && m_pleKey->text().isEmpty()) {
            // Back to Normal echo so the placeholder word is readable rather than masked.
            m_pleKey->setEchoMode(QLineEdit::Normal);
            m_pleKey->setStyleSheet(kGreyStyle);
            m_pleKey->setText(tr("密码"));
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void loginWgt1::login()
{
    g_guarded("void __thiscall loginWgt1::login(void)", [&] {
        const QString account = m_pleId->text();
        const QString password = m_pleKey->text();
        // A field that shows its placeholder is not empty, so it passes this check; the next check
        // catches only the case where both fields show placeholders.
        if (account.isEmpty() || password.isEmpty()) {
            kvrMessageBox box(this, QString(), tr("帐号或密码为空，请重新输入"), 2);
            kvrRunOwnBox(this, &box);
            return;
        }
        // Both placeholders: nothing was typed at all.
        if (account == tr("邮箱/用户名") && password == tr("密码"))
            return;
        if (!g_phttpHandler)
            return;

        // Disabled and marked busy before sending, so repeated clicks, closing and Escape are all
        // refused until endBusy().
        m_pbLogin->setEnabled(false);
        m_bBusy = true;
        const QUrl url = g_loginRequestUrl(account, password);
        g_sUserAccount = account;
        g_sPwd = password;
        // The logged URL goes through g_maskLoginSecrets first, because it was built from the
        // password.
        qCDebug(lcOnline).noquote() << "login request:"
                                    << g_maskLoginSecrets(url.toString(QUrl::FullyEncoded));
        g_phttpHandler->startHttpRequest(url, HTTPREQUEST_TYPE_LOGIN, 0);

        // The box of an earlier request, should it still be up, is ended: only the newest is answered.
        kvrRetireWidget(m_pBusyBox);
        m_pBusyBox = new kvrMessageBox(this, QString(), tr("努力登录中,请稍候..."), 3);
        // This box is ended by endBusy(), which accepts it once the main window has handled the
        // answer.
        kvrRunOwnBox(m_pBusyBox, m_pBusyBox);
    });
}

void loginWgt1::dealwithQQLogin()
{
    g_guarded("void __thiscall loginWgt1::dealwithQQLogin(void)", [&] {
        // A QPointer turns null if the form is destroyed while its loop runs, and deleting a null
        // pointer does nothing.
        QPointer<QQLiginForm> form = new QQLiginForm(this);
        connect(form, &QQLiginForm::loginResponse, this, &loginWgt1::dealwithQQAnswer);
        kvrRunOwnBox(this, form);
        delete form;
    });
}

void loginWgt1::dealwithQQAnswer(const QString &s)
{
    g_guarded("void __thiscall loginWgt1::dealwithQQAnswer(const class QString &)", [&] {
        const QStringList fields = s.split(QLatin1Char(';'));
        // An answer counts only with at least five fields and a first field of 1 or more:
        // "12;name;x;pic;extra" counts, while "0;..." or a four-field text does not. toInt()
        // yields 0 for a non-number.
        const bool bAnswer = fields.size() >= 5 && fields.at(0).toInt() >= 1;
        // The previous flag is kept so it can be restored when the answer turns out to belong to
        // someone else.
        const bool bWasQQ = g_bIsQQLoginSuc;
        // The main window reads the flag while it handles the answer (which kind to save).
        if (bAnswer)
            g_bIsQQLoginSuc = true;
        // Emitted for failed answers too, so the main window also handles errors.
        emit loginResponse(s);
        if (!bAnswer)
            return;
        if (g_sMemberId != fields.at(0)) {
            // Someone else was logged in already: the answer changed nothing.
            g_bIsQQLoginSuc = bWasQQ;
            return;
        }
        // Written on the disk queue, after the main window's own write for this login: QSettings
        // writes the whole file and waits for the disk to keep it, which for a file near its bound
        // held the window above a tenth of a second.
        diskqueue::post("void __thiscall loginWgt1::dealwithQQAnswer(const class QString &)",
                        [path = g_userIniPath(), id = g_toBase64Text(fields.at(0)),
                         name = g_toBase64Text(fields.at(1)), picture = g_toBase64Text(fields.at(3)),
                         extra = g_toBase64Text(fields.at(4))] {
                            QSettings ini(g_settingsFilePath(path), QSettings::IniFormat);
                            MyIni::setValueWithin(ini, AccountKeys::kQQMemberId, id);
                            MyIni::setValueWithin(ini, AccountKeys::kName, name);
                            MyIni::setValueWithin(ini, AccountKeys::kQQPicture, picture);
                            MyIni::setValueWithin(ini, AccountKeys::kExtra, extra);
                        });
    });
}

void loginWgt1::regist()
{
    // Opened in the system browser; a failure to open is ignored.
    QDesktopServices::openUrl(QUrl(g_endpoints().registrationPage));
}

void loginWgt1::forgetPwd()
{
    QDesktopServices::openUrl(QUrl(g_endpoints().forgetPasswordPage));
}

void loginWgt1::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_ptPressGlobal = event->globalPosition().toPoint();
        // The window's global top-left at the press. For example, a press at global (500,300) and
        // local (20,10) gives (480,290); moving to (510,305) then puts the window at (490,295).
        m_ptWindowAtPress = m_ptPressGlobal - event->position().toPoint();
    }
    QDialog::mousePressEvent(event);
}

void loginWgt1::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(m_ptWindowAtPress + (event->globalPosition().toPoint() - m_ptPressGlobal));
    QDialog::mouseMoveEvent(event);
}

void loginWgt1::closeEvent(QCloseEvent *event)
{
    // Refused while busy, so the dialog stays up until the request's answer has been handled.
    if (m_bBusy)
        event->ignore();
    else
        event->accept();
}

void loginWgt1::reject()
{
    // Escape ends a dialog without a close event; while a request is out it must not either.
    if (!m_bBusy)
        QDialog::reject();
}

void loginWgt1::setVisible(bool visible)
{
    // Placed before the base call, so the window appears at its final position instead of jumping
    // there.
    if (visible)
        kvrShadowDlg::placeBeforeShowing(this);
    QDialog::setVisible(visible);
}

void loginWgt1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(QStringLiteral("#bfbfbf")));
    // Shrunk by one pixel so the right and bottom edges of the one-pixel border fall inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
