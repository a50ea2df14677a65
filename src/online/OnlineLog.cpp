#include "online/OnlineLog.h"

Q_LOGGING_CATEGORY(lcOnline, "kvr.online")

QString onlineLogPrefix(const QString &text)
{
    constexpr int kLoggedChars = 200;
    if (text.size() <= kLoggedChars)
        return text;
    return text.left(kLoggedChars) + QStringLiteral("... (%1 characters)").arg(text.size());
}
