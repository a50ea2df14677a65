#pragma once

// How long a test waits for something that must happen before it calls it a hang: a page load,
// a program's start or quit, a download or an import on loopback, an answer of the fake service.
// Minutes, not seconds: a machine kept busy by other work is slow, not broken, and must not fail
// a test by its speed; a suite that truly hangs is still ended by ctest's time-out. Waits that
// check that something does NOT happen, and deadlines that are the behaviour under test, keep
// their own lengths.
inline constexpr int kHangMs = 180000;
