/*
 * Defines lcSettings, the logging category named "kvr.settings".
 */
#include "services/core/SettingsLog.h"

Q_LOGGING_CATEGORY(lcSettings, "kvr.settings")
