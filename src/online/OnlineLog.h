#pragma once

#include "services/core/MinuteCount.h"

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcOnline)

// The start of a text a page sent, enough to tell it in the log, and its length when longer: a
// page may send megabytes, and as often as it likes.
QString onlineLogPrefix(const QString &text);
