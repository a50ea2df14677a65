#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;
class UsbSelectForm;

// One tile of the device chooser: the drive's picture, its name ("可移动磁盘（STICK）" or
// "Android手机（STICK）") and its space ("可用：3.2G/7.5G", "可用：0/0" for a phone). Its click
// opens the transfer page aimed at every ready drive of the chooser, this one selected; a phone
// tile instead explains the disk mode and opens the connection guide. Deleted on close.
// GUI thread only.
class EachUsbForm : public QWidget
{
    Q_OBJECT
public:
    explicit EachUsbForm(UsbSelectForm *parent);
    ~EachUsbForm() override;

    // root: the mount point; driveText: what the name shows between the brackets; spaceText: total
    // and free, or empty for a phone.
    void setDrive(const QString &root, const QString &driveText, const QStringList &spaceText);

    QString rootPath() const { return m_sRoot; }
    // The songs' folder on the drive.
    QString targetFolder() const;
    QString name() const { return m_sName; }
    QString spaceText() const { return m_sSpace; }
    // False for a phone whose space cannot be read: nothing can be copied to it yet.
    bool isReady() const { return m_bReady; }
    // The transfer page's entry for this drive: "U盘（STICK/澜韵音乐）".
    QString targetText() const;
    QToolButton *button() const { return m_pButton; }

public slots:
    void on_toolButton_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openTransferPage();

    QPointer<UsbSelectForm> m_pChooser;
    QToolButton *m_pButton = nullptr;
    QLabel *m_pNameLabel = nullptr;
    QLabel *m_pSpaceLabel = nullptr;
    QString m_sRoot;
    QString m_sName;
    QString m_sSpace;
    bool m_bReady = false;
};
