#pragma once

#include <QDialog>
#include <QPoint>

class QLineEdit;
class QPushButton;
class QToolButton;
class kvrMessageBox;

// The account login dialog: account and password with a login button, the QQ login, and links to
// the registration and password-recovery pages (opened in the system browser).
//
// The main window creates it once, connects loginResponse to its login-answer handler and runs it
// modally whenever someone asks to log in. login() only sends the request and waits in the busy
// box; the web-service client hands the answer (or an empty text after a failure or the transfer
// time limit) to the main window, which ends the busy state (endBusy) and, on success, accepts
// the dialog. The QQ login form's answer reaches the main window through loginResponse.
//
// GUI thread only.
class loginWgt1 : public QDialog
{
    Q_OBJECT
public:
    explicit loginWgt1(QWidget *parent = nullptr);
    ~loginWgt1() override;

    // The busy state, ended by the main window's answer handling: the busy box accepted when
    // shown, the login button enabled, m_bBusy cleared.
    void endBusy();

    QPushButton *m_pbLogin = nullptr;
    bool m_bBusy = false;                // a login request is out and its answer not yet handled
    kvrMessageBox *m_pBusyBox = nullptr; // the busy box of the last attempt, owned here

    QLineEdit *accountEdit() const { return m_pleId; }
    QLineEdit *passwordEdit() const { return m_pleKey; }

public slots:
    void login();
    void dealwithQQLogin();
    void regist();
    void forgetPwd();

signals:
    void loginResponse(const QString &s);

public:
    // Centred on its parent before its window exists (kvrShadowDlg::placeBeforeShowing).
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void reject() override;

private slots:
    // The QQ form's answer: marks the login as a QQ login for the main window, passes the answer
    // on, and keeps the QQ account for the next start when the login took.
    void dealwithQQAnswer(const QString &s);

private:
    QToolButton *m_pbtnClose = nullptr;
    QPushButton *m_pbQQLogin = nullptr;
    QPoint m_ptPressGlobal;
    QPoint m_ptWindowAtPress;
    QLineEdit *m_pleId = nullptr;
    QLineEdit *m_pleKey = nullptr;
    QToolButton *m_ptbReg = nullptr;
    QToolButton *m_ptbForget = nullptr;
};
