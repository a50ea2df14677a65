#pragma once

#include "online/KvrWebView.h"

#include <QDate>
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QUrl>

class QHBoxLayout;
class QSpacerItem;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The QQ login: the service's QQ login page in an embedded browser. Every 350 ms the form looks at
// the address the browser shows; once that is the service's QQ callback address, it cuts the
// login result out of it, hands it on as a login answer (member id;name;revision;picture;day) and
// closes. The account login dialog runs it modally and destroys it afterwards.
//
// Only a callback on the configured service host counts: any page shown in the browser could
// otherwise send it to a made-up callback address and log in as any member.
//
// GUI thread only.
class QQLiginForm : public QDialog
{
    Q_OBJECT
public:
    explicit QQLiginForm(QWidget *parent = nullptr);
    ~QQLiginForm() override;

    // What one look at an address decides.
    struct CallbackResult
    {
        enum Kind
        {
            KeepPolling, // not the callback (yet)
            StopPolling, // a callback that carries no answer for the player: stay open
            Answer       // emit `answer` (empty when the address lacks its fields) and close
        };
        Kind kind = KeepPolling;
        QString answer;
    };
    // serviceBase: the service host's base address; today: the day text when the address has none.
    static CallbackResult readCallback(const QString &address, const QUrl &serviceBase, const QDate &today);

    // The first page: the service host's base and "/qqlogin.aspx".
    QString startUrl() const { return m_sStartUrl; }
    QWebEngineView *browser() const { return m_pAxWidget; }
    QTimer *pollTimer() const { return m_pTimer; }

public slots:
    void onTimerL();

signals:
    void loginResponse(const QString &s);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_sStartUrl;
    KvrWebView *m_pAxWidget = nullptr;
    QTimer *m_pTimer = nullptr; // no parent: freed by the destructor
    QPoint m_ptPressGlobal;
    QPoint m_ptWindowAtPress;
    QVBoxLayout *m_pVerticalLayout = nullptr;
    QHBoxLayout *m_pHorizontalLayout = nullptr;
    QSpacerItem *m_pSpacer = nullptr;
    QToolButton *m_pBtnClose = nullptr;
};
