#include "online/SampleQObject.h"

#include "online/OnlineLog.h"
#include "services/core/DailyLog.h"

namespace {

SampleQObject::LinkHandler &linkHandler()
{
    static SampleQObject::LinkHandler handler;
    return handler;
}

// The longest address the web engine takes for a link: a command through the album call is a
// link's text, and a longer one is no link a page could give. (A call that could hold one is
// within kMaxCallChars, the bound of a call as a whole.)
constexpr qsizetype kMaxLinkChars = 2 * 1024 * 1024;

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
    if (str.size() > kMaxLinkChars) {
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
