#pragma once

#include "device/TitleDrag.h"
#include "shell/kvrShadowDlg.h"

class QLabel;
class QToolButton;

// The small always-on-top prompt in the desktop's corner that says a device was plugged in and
// offers "开始导歌". Made without parent for each arrival; it deletes itself when closed. The
// opener fills the text (its "{设备}" replaced by the device's kind) and the picture, and takes
// startRequested(), which comes after the prompt has closed. GUI thread only.
class UsbDialog : public kvrShadowDlg
{
    Q_OBJECT
public:
    explicit UsbDialog(QWidget *parent = nullptr);
    ~UsbDialog() override;

    QLabel *textLabel() const { return m_pText; }
    QLabel *pictureLabel() const { return m_pPicture; }
    QWidget *titleArea() const { return m_pTitle; }

signals:
    // "开始导歌" was pressed.
    void startRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_toolButton_clicked();
    void on_closeBtn_clicked();

private:
    QWidget *m_pTitle = nullptr;
    QLabel *m_pText = nullptr;
    QLabel *m_pPicture = nullptr;
    TitleDrag m_drag;
};
