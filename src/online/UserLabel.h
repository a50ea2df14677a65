#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

// The user's picture in the window's top-left corner. The user-picture cache shows the picture;
// a click opens the login or the user-info card (the main window's). While the mouse is over it,
// the picture darkens, unless the user-info toggle button (when the window has one) is checked.
class UserLabel : public QLabel
{
    Q_OBJECT
public:
    explicit UserLabel(QWidget *parent = nullptr);

    // The checkable button whose checked state suppresses the darkening; none by default.
    void setUserInfoToggle(QAbstractButton *button) { m_pToggle = button; }
    bool isHovered() const { return m_bHover; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bHover = false;
    QPointer<QAbstractButton> m_pToggle;
};
