// The update dialogs of the update check, shown over the window, and the manual update command.

#include "app/MainWindow.h"

#include "online/WgtUpdate.h"
#include "services/downloads/UpdateCheck.h"
#include "services/net/HttpObject.h"

void MainWindow::setupUpdateDialog()
{
    WgtUpdate::Hooks hooks;
    hooks.startInstaller = &WgtUpdate::startDetached;
    // The installer replaces the program: leave as the quit command leaves, lists saved.
    hooks.quit = [this] { quitting(); };
    hooks.report = [this](const QByteArray &query) {
        if (m_pHttpObject)
            m_pHttpObject->get(m_sKeyUrl, ACTION_NEXT_UPDATE_ERROR_INFO, 0, query);
    };
    hooks.source = [this] { return m_sFrom; };
    // A child of the window: it removes itself from the update check when the window goes.
    new WgtUpdateSeam(this, hooks);
}

void MainWindow::manualUpdate()
{
    g_checkUpdateManually(false);
}
