#pragma once

// What the pages ask of the main window, answered as a quiet window would: the play guard (held
// while busy is set), the top bar's counts by kind, and the titles of the songs it was asked to
// download, in order. Install it through a GlobalMainWgtUIRelated (setMainWindowActions) set as
// g_pUIRelated.

#include "shell/kvrMainWindowActions.h"

#include <QMap>
#include <QStringList>

class TestWindowActions : public kvrMainWindowActions
{
public:
    bool busy = false;
    QMap<int, int> counts;
    QStringList downloadedTitles;

    void showTheConfig(int) override {}
    void closeLRC() override {}
    void login() override {}
    bool takeBusyGuard() override
    {
        if (busy)
            return false;
        busy = true;
        return true;
    }
    void updateCountLabels(int nKind, int nCount) override { counts[nKind] = nCount; }
    void downloadSong(const QString &, const QString &title, const QString &, const QString &,
                      const QString &, const QString &, const QString &) override
    {
        downloadedTitles << title;
    }
    bool isDownloadBusy() override { return false; }
    void dealWithWebLink(const QUrl &) override {}
    void showDownloadBadges() override {}
    QString getUsbDrives() const override { return QString(); }
    void showFavListMenu(const QPoint &) override {}
    void addSongItemsToFavList(const QString &, const QString &) override {}
};
