/*
 * Declares the online log category and shortens a long page text to a prefix followed by its full
 * length.
 */
#include "online/OnlineLog.h"

#include "services/core/TextCut.h"

Q_LOGGING_CATEGORY(lcOnline, "kvr.online")

QString onlineLogPrefix(const QString &text)
{
    constexpr int kLoggedChars = 200;
    if (text.size() <= kLoggedChars)
        return text;
    return g_cutText(text, kLoggedChars).toString() + QStringLiteral("... (%1 characters)").arg(text.size());
}
