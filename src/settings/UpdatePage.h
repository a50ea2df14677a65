#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QRadioButton;

// The update page of the settings dialog: the installed version, a manual update check, and how
// the user wants to hear about new versions ("AnZhuang" of "configu.ini"). Nothing here waits for
// the dialog's save: the check runs when clicked and the mode is written when clicked.
class UpdatePage : public QFrame
{
    Q_OBJECT

public:
    explicit UpdatePage(QWidget *parent = nullptr);

public slots:
    void checkUpdateManually();
    void onZiDongAnZhuang();
    void onShengJiTiShi();

private:
    QRadioButton *m_pZiDongAnZhuang = nullptr; // "自动安装最新版"
    QRadioButton *m_pShengJiTiShi = nullptr;   // "有新版本提示我"
};
