#pragma once

#include <QFrame>
#include <QLatin1StringView>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class autoLoginDlg;

// Keys of the general page in the per-user "configu.ini" ("al" is the account's, AccountKeys).
namespace BasicKeys {
inline constexpr QLatin1StringView kAutoPlay{"AutoPlay"}; // "1": play at start
inline constexpr QLatin1StringView kQuitHint{"QuitHint"}; // "1" quit on close, "0" to the tray
inline constexpr QLatin1StringView kFadeInOut{"siso"};    // "1": fade on pause, resume and seek
} // namespace BasicKeys

// The general page of the settings dialog: start with the session (and hidden in the tray),
// automatic login, automatic playing, what the close button does, fading, and the player as the
// default for music files. Every control writes its setting the moment it changes; the dialog's
// "全部保存" does not touch them. The session autostart and the file associations are written to
// the desktop's own files: when such a write fails, the box goes back to what is stored and a
// message says so, rather than showing a setting that is not in effect.
//
// GUI thread only; the automatic-login dialog and the failure messages are modal.
class BasicPage : public QFrame
{
    Q_OBJECT
public:
    explicit BasicPage(QWidget *parent = nullptr);
    ~BasicPage() override;

    // Whether the four music types (mp3, wma, wav, ogg) all open with the player now.
    static bool filesAssociated();

    QCheckBox *autoRunBox() const { return m_pCbAutoRun; }
    QCheckBox *autoRunToTrayBox() const { return m_pCbAutoRunToTray; }
    QCheckBox *autoLoginBox() const { return m_pCbAutoLogin; }
    QCheckBox *autoPlayBox() const { return m_pCbAutoPlay; }
    QCheckBox *fadeBox() const { return m_pCbFade; }
    QCheckBox *relationBox() const { return m_pCbRelation; }
    QRadioButton *quitButton() const { return m_pRbQuit; }
    QRadioButton *trayButton() const { return m_pRbTray; }
    QGroupBox *closeGroup() const { return m_pGroupClose; }

public slots:
    void setSISO(bool bEnable);
    void setAL(bool bAuto);
    void setAutoRun(bool bAuto);
    void setAutoRunToTray(bool bAuto);
    void setRelation(bool bSet);
    void setQuitOption();
    void onAutoPlaySong(bool b);

private:
    // Writes the autostart entry as the boxes now stand; false (after the message) on failure.
    bool writeAutoRun(bool minimised);
    // Puts `box` back to `checked` without running its slot again, and tells the user why.
    void revertBox(QCheckBox *box, bool checked, const QString &message);

    QCheckBox *m_pCbAutoRun = nullptr;       // "开机自动启动"
    QCheckBox *m_pCbAutoRunToTray = nullptr; // "开机启动时最小化到托盘"
    QCheckBox *m_pCbAutoLogin = nullptr;     // "自动登录帐号"
    QRadioButton *m_pRbQuit = nullptr;       // "退出程序"
    autoLoginDlg *m_pAutoLoginDlg = nullptr; // made on first use, kept
    // Reached through their connections only in the page's own work; kept for the tests' look.
    QCheckBox *m_pCbAutoPlay = nullptr;
    QCheckBox *m_pCbFade = nullptr;
    QCheckBox *m_pCbRelation = nullptr;
    QRadioButton *m_pRbTray = nullptr;
    QGroupBox *m_pGroupClose = nullptr;
};
