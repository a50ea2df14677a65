#pragma once

// Settings keys only the main window reads and writes, one constant per key, grouped by the file
// they live in. The texts are the files' own and must not change: users' files carry them.

#include <QLatin1StringView>

// The per-user "configu.ini" (g_userIniPath).
namespace WindowKeys {
inline constexpr QLatin1StringView kVolume{"vol"};             // the volume slider, 0..10000
inline constexpr QLatin1StringView kEqualizer{"eq"};           // "0" or missing: the equalizer is off
inline constexpr QLatin1StringView kPlayMode{"playMode"};      // g_nPlayMode
inline constexpr QLatin1StringView kDesktopLyrics{"ShowGeCi"}; // "0": the desktop lyrics are hidden
inline constexpr QLatin1StringView kSource{"from"};            // the installation's source, for the reports
} // namespace WindowKeys

// The installation's "config.ini" (g_installIniPath).
namespace WindowInstallKeys {
inline constexpr QLatin1StringView kSerial{"sn"};
inline constexpr QLatin1StringView kHomePage{"url/url1"}; // the home page, else the service's own
} // namespace WindowInstallKeys

// The registry stand-in (the organisation and application of kvrupdate::kRegistryOrganization and
// kRegistryApplication).
namespace WindowRegistryKeys {
inline constexpr QLatin1StringView kMiniGeometry{"minigeometry"};
inline constexpr QLatin1StringView kLrcVisible{"lrcVisible"};
} // namespace WindowRegistryKeys
