#include "online/SampleQObject.h"

#include "online/OnlineLog.h"
#include "services/core/DailyLog.h"

namespace {

SampleQObject::LinkHandler &linkHandler()
{
    static SampleQObject::LinkHandler handler;
    return handler;
}

} // namespace

SampleQObject::SampleQObject(QObject *parent)
    : QObject(parent)
{
}

void SampleQObject::setLinkHandler(LinkHandler handler)
{
    linkHandler() = std::move(handler);
}

// Each answer is built where it is sent: nothing of a call stays behind.
QVariantMap SampleQObject::slotThatReturns(const QVariantMap &map)
{
    QVariantMap answer = map;
    const int value = map.value(QStringLiteral("intValue")).toInt();
    answer.insert(QStringLiteral("stringValue"), QString::number(value) + QLatin1String("added bonus."));
    return answer;
}

QVariantMap SampleQObject::mp3ReturnValue(const QVariantMap &map)
{
    QVariantMap answer = map;
    answer.insert(QStringLiteral("stringValue"),
                  map.value(QStringLiteral("stringValue")).toString() + QLatin1String("hello in qt"));
    return answer;
}

QVariantMap SampleQObject::zhuanJiReturnValue(const QVariantMap &map)
{
    QVariantMap answer = map;
    const QString str = map.value(QStringLiteral("stringValue")).toString();
    // No page's call is longer than its bound as a whole (the bridge's script refuses it first):
    // a longer text comes from no page.
    if (str.size() > kMaxCallChars) {
        qCInfo(lcOnline).noquote() << "album call of" << str.size()
                                   << "characters refused:" << onlineLogPrefix(str);
        // Not sent back either.
        answer.insert(QStringLiteral("stringValue"), QString());
        return answer;
    }
    qCInfo(lcOnline).noquote() << "---------------专辑按钮点击: str" << onlineLogPrefix(str);
    // Copied first: the handler may install another one while it runs.
    const LinkHandler handler = linkHandler();
    if (handler) {
        const bool bUserClick = m_takeClick && m_takeClick();
        g_guarded("class QMap<class QString,class QVariant> __thiscall "
                  "SampleQObject::zhuanJiReturnValue(const class QMap<class QString,class QVariant> &)",
                  [&] { handler(QUrl(str), bUserClick); });
    } else {
        qCInfo(lcOnline).noquote() << "no web-link handler for" << onlineLogPrefix(str);
    }
    answer.insert(QStringLiteral("stringValue"), str);
    return answer;
}

void SampleQObject::slotThatEmitsSignal()
{
    ++m_nSignalCount;
    emit signal({{QStringLiteral("signalsEmited"), m_nSignalCount},
                 {QStringLiteral("sender"), QStringLiteral("SampleQObject::slotThatEmitsSignal")}});
}

void BridgeRefusals::refused(double chars, bool tooManyValues)
{
    if (!m_logged.admit())
        return;
    if (tooManyValues) {
        qCInfo(lcOnline).noquote() << "a page's bridge call of more than" << SampleQObject::kMaxCallValues
                                   << "values refused";
    } else {
        qCInfo(lcOnline).noquote() << "a page's bridge call of" << qint64(chars) << "characters refused";
    }
}
