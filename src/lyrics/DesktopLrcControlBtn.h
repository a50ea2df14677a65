#pragma once

#include <QPixmap>
#include <QPushButton>

// One picture button of the desktop lyrics' control bar. It paints itself: a checked checkable
// button sits on the active background; otherwise the icon brightens while the cursor is over it.
class DesktopLrcControlBtn : public QPushButton
{
    Q_OBJECT
public:
    DesktopLrcControlBtn(const QString &sIconPath, QWidget *parent = nullptr);

    bool isHovered() const { return m_bHover; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pmpIcon;
    QPixmap m_pmpActiveBg;
    bool m_bHover = false;
};

// The unlock button that floats above the locked desktop lyrics: the lock picture on its own
// background, the button as large as that background.
class LockBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit LockBtn(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pmpBg;
    QPixmap m_pmpIcon;
};
