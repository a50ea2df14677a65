/*
 * Defines the logging category lcApp, named "kvr.app", that the window's qCInfo and qCWarning
 * messages use.
 */
#include "app/AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "kvr.app")
