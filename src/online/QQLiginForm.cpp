#include "online/QQLiginForm.h"

#include "online/AccountSettings.h"
#include "online/OnlineLog.h"
#include "online/WebViewControls.h"
#include "platform/HostRule.h"
#include "services/core/DailyLog.h"
#include "services/net/ServiceEndpoints.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kPollMs = 350;

// The address lies on the service host itself, by the one same-host rule.
bool onServiceHost(const QString &address, const QUrl &serviceBase)
{
    return kvrhost::isOnHost(QUrl(address), serviceBase);
}

// The text from `from` up to the next `end` at or after `from`; false when `end` is missing.
bool cutUntil(const QString &address, qsizetype from, const QString &end, QString *value, qsizetype *endPos)
{
    const qsizetype pos = address.indexOf(end, from);
    if (pos < 0)
        return false;
    *value = address.mid(from, pos - from);
    *endPos = pos;
    return true;
}
} // namespace

QQLiginForm::QQLiginForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("QQLiginForm"));
    setWindowTitle(QStringLiteral("Form"));
    resize(722, 501);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background-color:#f9f9f9"));
    m_sStartUrl = g_endpoints().serviceWebBase + QStringLiteral("/qqlogin.aspx");

    m_pVerticalLayout = new QVBoxLayout(this);
    m_pVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pVerticalLayout->setSpacing(1);
    m_pVerticalLayout->setContentsMargins(1, 1, 1, 2);
    m_pHorizontalLayout = new QHBoxLayout;
    m_pHorizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins styleMargins = m_pHorizontalLayout->contentsMargins();
    m_pHorizontalLayout->setContentsMargins(styleMargins.left(), styleMargins.top(), styleMargins.right(),
                                            10);
    m_pSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_pHorizontalLayout->addItem(m_pSpacer);
    m_pBtnClose = new QToolButton;
    m_pHorizontalLayout->addWidget(m_pBtnClose);
    m_pVerticalLayout->addLayout(m_pHorizontalLayout);

    // A view that browses (the login page needs ordinary navigation, no link delegation and no
    // bridge) on the player's shared profile, so the page's cookies live with the other pages.
    // It opens no window, and a page of the service's origins holds no frame of another host, as
    // in every view.
    m_pAxWidget = new KvrWebView;
    m_pAxWidget->setObjectName(QStringLiteral("axWidget"));
    m_pAxWidget->kvrPage()->setFollowsLinks(true);
    m_pAxWidget->setStyleSheet(QStringLiteral("border-style: flat;border:none;"));
    m_pAxWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_pVerticalLayout->addWidget(m_pAxWidget);

    m_pAxWidget->setUrl(QUrl(m_sStartUrl));
    m_pAxWidget->show();

    m_pBtnClose->setObjectName(QStringLiteral("loginwgt1m_btnclose"));
    m_pBtnClose->setText(QString());
    m_pBtnClose->setToolTip(tr("关闭"));
    connect(m_pBtnClose, &QToolButton::clicked, this, &QWidget::close);

    m_pTimer = new QTimer;
    connect(m_pTimer, &QTimer::timeout, this, &QQLiginForm::onTimerL);
    m_pTimer->start(kPollMs);
}

QQLiginForm::~QQLiginForm()
{
    delete m_pTimer;
}

QQLiginForm::CallbackResult QQLiginForm::readCallback(const QString &address, const QUrl &serviceBase,
                                                      const QDate &today)
{
    CallbackResult result;
    if (!address.contains(QLatin1String("Callback")) || !address.contains(QLatin1String("&date=")))
        return result;
    if (!onServiceHost(address, serviceBase))
        return result;
    if (address.contains(QLatin1String("client_id")) || !address.contains(QLatin1String("qqCallback"))) {
        result.kind = CallbackResult::StopPolling;
        return result;
    }
    result.kind = CallbackResult::Answer;

    const qsizetype ridPos = address.indexOf(QLatin1String("rid="));
    const qsizetype uPos = address.indexOf(QLatin1String("&u="));
    // The fields stand in this order; an address with another order or a missing field gives the
    // empty answer, as one without "rid=" or "&u=" does.
    if (ridPos < 0 || uPos < ridPos + 4)
        return result;
    const QString rid = address.mid(ridPos + 4, uPos - (ridPos + 4));
    QString u, date, purl;
    qsizetype end = 0;
    if (!cutUntil(address, uPos + 3, QStringLiteral("&date="), &u, &end))
        return result;
    if (!cutUntil(address, end + 6, QStringLiteral("&purl="), &date, &end))
        return result;
    const qsizetype purlStart = end + 6;
    // The picture address ends at the next "&" from its second character on; the rest is the day.
    const qsizetype amp = address.indexOf(QLatin1Char('&'), qMin(purlStart + 1, address.size()));
    QString rest;
    if (amp < 0) {
        purl = address.mid(purlStart);
    } else {
        purl = address.mid(purlStart, amp - purlStart);
        rest = address.mid(amp + 1);
    }

    const QStringList parts = rest.split(QLatin1Char('-'));
    const QString day = parts.size() == 3
                            ? QStringLiteral("%1年%2月%3日").arg(parts.at(0), parts.at(1), parts.at(2))
                            : today.toString(QStringLiteral("yyyy年MM月dd日"));
    const QString name = QUrl::fromPercentEncoding(u.toUtf8());
    result.answer = QStringList{rid, name, date, purl, day}.join(QLatin1Char(';'));
    return result;
}

void QQLiginForm::onTimerL()
{
    g_guarded("void __thiscall QQLiginForm::onTimerL(void)", [&] {
        if (!m_pAxWidget)
            return;
        const QString address = m_pAxWidget->url().toString(QUrl::FullyEncoded);
        const CallbackResult result =
            readCallback(address, QUrl(g_endpoints().serviceWebBase), g_accountToday()());
        if (result.kind == CallbackResult::KeepPolling)
            return;
        m_pTimer->stop();
        if (result.kind == CallbackResult::StopPolling)
            return;
        qCDebug(lcOnline).noquote() << "QQ login answer:" << result.answer;
        emit loginResponse(result.answer);
        close();
    });
}

void QQLiginForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_ptPressGlobal = event->globalPosition().toPoint();
        m_ptWindowAtPress = m_ptPressGlobal - event->position().toPoint();
    }
    QDialog::mousePressEvent(event);
}

void QQLiginForm::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(m_ptWindowAtPress + (event->globalPosition().toPoint() - m_ptPressGlobal));
    QDialog::mouseMoveEvent(event);
}

void QQLiginForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(QStringLiteral("#bfbfbf")));
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 2.0, 2.0);
}
