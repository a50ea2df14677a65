// The settings dialog as the main window opens it: from the menu and the tray (page 0), from the
// download page (page 2) and from the desktop lyrics (page 1).

#include "app/MainWindow.h"
#include "playlists/downloadWgt.h"
#include "services/folders/CDManager.h"
#include "settings/ConfigDialog.h"
#include "shell/kvrOwnLoop.h"

void MainWindow::showTheConfig(int page)
{
    // A second request while the dialog is up (the desktop lyrics and the tray stay reachable)
    // turns its page rather than deleting the dialog from inside its own modal loop.
    if (m_pConfigDlg && m_pConfigDlg->isVisible()) {
        m_pConfigDlg->setCurrentPage(page);
        m_pConfigDlg->raise();
        m_pConfigDlg->activateWindow();
        return;
    }
    // Hidden, but the handler that hid it may still run a box of its own.
    kvrRetireWidget(m_pConfigDlg);
    // The download page keeps its folder: a saved change reaches it without a restart. The cache
    // and lyric folders are followed through the folder manager and the desktop lyrics.
    if (CD_MANAGER && g_pDownloadWgt)
        connect(CD_MANAGER, &CDManager::downDirChanged, g_pDownloadWgt, &downloadWgt::changeDownDir,
                Qt::UniqueConnection);
    m_pConfigDlg = new ConfigDialog(this);
    m_pConfigDlg->setCurrentPage(page);
    kvrRunOwnBox(this, m_pConfigDlg);
}

void MainWindow::showConfig()
{
    showTheConfig(0);
}
