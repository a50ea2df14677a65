#pragma once

// The built player started as a user starts it, for the benchmarks that drive it with the
// end-to-end suites' harness.

#include "E2eHarness.h"

#include <unistd.h>

// Starts the player with the designed lengths, none of the places the suites click and the stall
// watchdog at stallWatchMs, and waits for its window; false, with its output's end written, when
// none came.
inline bool startAsAUser(e2e::Player &player, int stallWatchMs = 100)
{
    player.setEnv(QStringLiteral("KVR_TIME_SCALE"), QStringLiteral("1"));
    player.setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"), QString());
    player.setEnv(QStringLiteral("KVR_STALL_WATCHDOG"), QString::number(stallWatchMs));
    player.setEnv(QStringLiteral("QT_MESSAGE_PATTERN"), e2e::timedMessagePattern());
    if (::geteuid() == 0)
        player.setEnv(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    player.start();
    if (!player.waitForWindow()) {
        qWarning("the player showed no window:\n%s", player.output().right(3000).constData());
        return false;
    }
    return true;
}
