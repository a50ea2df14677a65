#pragma once

#include "device/TitleDrag.h"
#include "shell/kvrShadowDlg.h"

class QLabel;
class QPushButton;
class QToolButton;

// The phone connection guide ("手机连接向导"): one picture at a time showing how to switch a phone
// into its disk mode, the standard way or the HTC way. Each way has two buttons, a selected look
// and a plain one; exactly one of each pair is visible, and a plain button switches to its way.
// The opener builds it on its own stack, runs exec() and destroys it. GUI thread only.
class LianJieXiangDaoDialog : public kvrShadowDlg
{
    Q_OBJECT
public:
    explicit LianJieXiangDaoDialog(QWidget *parent = nullptr);
    ~LianJieXiangDaoDialog() override;

    QWidget *titleArea() const { return m_pTitle; }
    QLabel *picture() const { return m_pPicture; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_closeBtn_clicked();
    void on_toolButton_3_clicked();
    void on_toolButton_clicked();
    void on_toolButton_2_clicked();
    void on_toolButton_4_clicked();
    void on_toolButton_5_clicked();

private:
    void buildForm();
    void showPicture(const QString &resource);

    QWidget *m_pTitle = nullptr;             // "widget"
    QLabel *m_pPicture = nullptr;            // "label_3"
    QToolButton *m_pStandard = nullptr;      // "toolButton": standard, selected
    QToolButton *m_pHtc = nullptr;           // "toolButton_2": HTC, selected
    QToolButton *m_pHtcPlain = nullptr;      // "toolButton_4"
    QToolButton *m_pStandardPlain = nullptr; // "toolButton_5"
    TitleDrag m_drag;
};
