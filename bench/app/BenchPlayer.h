#pragma once

// The built player started as a user starts it, and its output read while it runs, for the
// benchmarks that drive it with the end-to-end suites' harness.

#include "E2eHarness.h"

#include <unistd.h>

// Sets the player up to start with the designed lengths, the stall watchdog at stallWatchMs and
// the places of only the widgets the benchmark clicks: with none the place seam is not installed
// at all, as in a user's player, and each name watched is work the user's player does not do.
inline void setUpAsAUser(e2e::Player &player, int stallWatchMs = 100, const QStringList &places = {})
{
    player.setEnv(QStringLiteral("KVR_TIME_SCALE"), QStringLiteral("1"));
    player.setEnv(QStringLiteral("KVR_LOG_WIDGET_PLACES"), places.join(QLatin1Char(',')));
    player.setEnv(QStringLiteral("KVR_STALL_WATCHDOG"), QString::number(stallWatchMs));
    player.setEnv(QStringLiteral("QT_MESSAGE_PATTERN"), e2e::timedMessagePattern());
    if (::geteuid() == 0)
        player.setEnv(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
}

// Starts the player set up as above and waits for its window; false, with its output's end
// written, when none came.
inline bool startAsAUser(e2e::Player &player, int stallWatchMs = 100, const QStringList &places = {})
{
    setUpAsAUser(player, stallWatchMs, places);
    player.start();
    if (!player.waitForWindow()) {
        qWarning("the player showed no window:\n%s", player.output().right(3000).constData());
        return false;
    }
    return true;
}

// Reads the player's output for `ms`, so that it never blocks on a full pipe (which would hold its
// window thread).
inline void drain(e2e::Player &player, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QTest::qWait(int(qMin<qint64>(50, ms - clock.elapsed())) + 1);
        player.output();
    }
}
