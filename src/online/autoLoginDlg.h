#pragma once

#include "shell/kvrShadowDlg.h"

class QLineEdit;

// The account and password that the player logs in with by itself at start: stored in
// "configu.ini" ("al" = "1", "ald" the enciphered password, "aln" the account in Base64) when the
// user confirms. The general settings page opens it when its automatic-login box is ticked and
// reads m_bSaved afterwards.
//
// GUI thread only.
class autoLoginDlg : public kvrShadowDlg
{
    Q_OBJECT
public:
    explicit autoLoginDlg(QWidget *parent = nullptr);
    ~autoLoginDlg() override;

    bool m_bSaved = false;

    QLineEdit *accountEdit() const { return m_pleAccount; }
    QLineEdit *passwordEdit() const { return m_plePwd; }

public slots:
    void makeAutoLogin();

private:
    QLineEdit *m_pleAccount = nullptr;
    QLineEdit *m_plePwd = nullptr;
};
