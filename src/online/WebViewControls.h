#pragma once

#include <QString>
#include <QtGlobal>

class QAbstractButton;
class QWebEngineProfile;
class QWidget;

// Every embedded page shares one named, persistent profile: the default profile of WebEngine
// keeps nothing on disk, and one profile is one HTTP cache, so all views share the cache folder
// and its 200 MiB limit. Creates it once (later calls log and keep the first); cacheDir empty
// leaves WebEngine's own per-user folders in place. GUI thread, after the application object.
void g_setupWebEngineProfile(const QString &cacheDir);
// What the profile's folder holds beside the HTTP cache while the player runs, whatever the
// service's pages do: the engine's own records of them (visited links, network hints), nothing a
// page's script stores. What a run leaves there goes at the quit, and at the next start before the
// engine begins.
inline constexpr qint64 kPageDataBoundBytes = 4 * 1024 * 1024;
// The shared profile, set up with g_sWebCacheDir when nobody did it first.
QWebEngineProfile *g_webEngineProfile();

// The main window's controls that a finished load enables: the web back button and the search
// field with its button. The window registers them; views use them only while they exist, so a
// view works without a window (tests, the notice dialog).
struct WebViewControls
{
    static void setBackButton(QAbstractButton *button);
    static void setSearchControls(QWidget *edit, QWidget *button);
    static QAbstractButton *backButton();
    static QWidget *searchEdit();
    static QWidget *searchButton();
};
