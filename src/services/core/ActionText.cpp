/*
 * Doubles each '&' in a copy: "R&B" becomes "R&&B".
 */
#include "services/core/ActionText.h"

QString g_actionText(const QString &text)
{
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}
