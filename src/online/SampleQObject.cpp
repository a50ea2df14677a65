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
// link's text, and a longer one is no link a page could give; refused before it is read, as
// reading it costs the window seconds.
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

QVariantMap SampleQObject::slotThatReturns(const QVariantMap &map)
{
    m_mapReturn = map;
    const int value = map.value(QStringLiteral("intValue")).toInt();
    m_mapReturn.insert(QStringLiteral("stringValue"), QString::number(value) + QLatin1String("added bonus."));
    return m_mapReturn;
}

QVariantMap SampleQObject::mp3ReturnValue(const QVariantMap &map)
{
    m_mapReturn = map;
    m_mapReturn.insert(QStringLiteral("stringValue"),
                       map.value(QStringLiteral("stringValue")).toString() + QLatin1String("hello in qt"));
    return m_mapReturn;
}

QVariantMap SampleQObject::zhuanJiReturnValue(const QVariantMap &map)
{
    m_mapReturn = map;
    const QString str = map.value(QStringLiteral("stringValue")).toString();
    if (str.size() > kMaxLinkChars) {
        qCInfo(lcOnline).noquote() << "album call of" << str.size()
                                   << "characters refused:" << onlineLogPrefix(str);
        // Not sent back either.
        m_mapReturn.insert(QStringLiteral("stringValue"), QString());
        return m_mapReturn;
    }
    qCInfo(lcOnline).noquote() << "---------------专辑按钮点击: str" << onlineLogPrefix(str);
    // Copied first: the handler may install another one while it runs.
    const LinkHandler handler = linkHandler();
    if (handler) {
        g_guarded("class QMap<class QString,class QVariant> __thiscall "
                  "SampleQObject::zhuanJiReturnValue(const class QMap<class QString,class QVariant> &)",
                  [&] { handler(QUrl(str)); });
    } else {
        qCInfo(lcOnline).noquote() << "no web-link handler for" << onlineLogPrefix(str);
    }
    m_mapReturn.insert(QStringLiteral("stringValue"), str);
    return m_mapReturn;
}

void SampleQObject::slotThatEmitsSignal()
{
    ++m_nSignalCount;
    m_mapEmit.clear();
    m_mapEmit.insert(QStringLiteral("signalsEmited"), m_nSignalCount);
    m_mapEmit.insert(QStringLiteral("sender"), QStringLiteral("SampleQObject::slotThatEmitsSignal"));
    emit signal(m_mapEmit);
}
