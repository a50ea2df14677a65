#pragma once

#include "services/downloads/UpdateCheck.h"

#include <QByteArray>
#include <QDialog>
#include <QLatin1StringView>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QProgressBar;
class QTextBrowser;
class QTimer;
class QVBoxLayout;
class QToolButton;
class dlManager;

// Keys of the running update's record, "update.ini" in the data folder; the reports to the service
// carry the same names.
namespace UpdateRecordKeys {
inline constexpr QLatin1StringView kSource{"fromsouce"};
inline constexpr QLatin1StringView kOldVersion{"oldversion"};
inline constexpr QLatin1StringView kNewVersion{"newversion"};
inline constexpr QLatin1StringView kState{"state"}; // "0" while the update runs
inline constexpr QLatin1StringView kNowVersion{"nowversion"};
inline constexpr QLatin1StringView kReason{"resion"}; // why it failed or was cancelled
} // namespace UpdateRecordKeys

// The player's own update dialog in its three forms: a newer version (its change log and
// "开始升级", which downloads the installer, shows the progress and starts it), the installed
// version is the newest, and a failed check (the newest form with the check's texts and a link to
// the download page). The update check runs it modally with the main window as parent.
//
// While an update runs its record stays in "update.ini" of the data folder; a cancelled or failed
// update removes it and reports the reason to the service. The installer starts only when it is
// exactly the announced size, whether just downloaded or left by an earlier run.
//
// Threads: GUI thread only.
class WgtUpdate : public QDialog
{
    Q_OBJECT

public:
    // What the dialog asks of the program around it. Tests replace all of them: a real launcher
    // would start the downloaded file and a real quit would end the test.
    struct Hooks
    {
        // Starts the installer detached; false when it could not be started.
        std::function<bool(const QString &installerPath)> startInstaller;
        // Ends the player once the installer runs.
        std::function<void()> quit;
        // Sends an update report (the query text) to the service.
        std::function<void(const QByteArray &query)> report;
        // The installation's source ("fromsouce" of the reports).
        std::function<QString()> source;
    };
    // Makes the installer owner-executable and starts it detached in its own folder.
    static bool startDetached(const QString &installerPath);

    WgtUpdate(QWidget *parent, bool bNewest, const QString &sNewVersion, const QStringList &listLog);
    ~WgtUpdate() override;

    // Missing members keep their defaults (the real launcher, application quit, a log line, "").
    void setHooks(const Hooks &hooks);

    void setVersionInfo(const QString &fileUrl, const QString &serverVer, const QString &selfUp, int size);
    // Turns the newest form into the failure form of a check: its texts, the warning picture and a
    // link to the site's download page.
    void showCheckFailed(const QString &downloadPageUrl);

    QString installerPath() const { return m_sInstallerPath; }
    bool isDownloading() const;

    // The program-wide update lock, shared with the upgrader. True when taken (or held already).
    static bool takeUpdateLock();
    static void releaseUpdateLock();

public slots:
    void startDown();
    // Copies the complete package to the installer path and starts it; false when it did not run.
    bool realUpdateNewVersion();
    void updateProgress();
    void closeWgt();
    void onOpenUrl();

    // Escape and the window's close go the way the title bar's close button goes (a cancel,
    // unless the installer runs already).
    void reject() override;

public:
    // Centred on its parent before its window exists (kvrShadowDlg::placeBeforeShowing).
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildForm(bool bNewest);
    // The end of every failed download: the record goes, the service hears why, the user reads
    // "下载失败，请重试" and may close.
    void failDownload();
    void removeUpdateRecord();
    void sendReport(const QString &reason);
    bool launch(const QString &path);
    // From one of the forms' designed sizes to another, about the dialog's centre: a window
    // changes size from its top-left corner otherwise, and would walk away from where it was
    // centred. The change is what the designs differ by, so a window that lost its shadow margin
    // (no compositor) keeps the same width and loses the same height as one that has it.
    void resizeAboutCentre(const QSize &designedFrom, const QSize &designedTo);

    QLabel *m_labelVersion = nullptr;
    QLabel *m_labelUpdateInfo = nullptr;
    QProgressBar *m_pProgressBar = nullptr;
    QString m_sNewVersion;
    QWidget *m_panelNewVersion = nullptr;
    QWidget *m_panelDownload = nullptr;
    QWidget *m_panelNewest = nullptr;
    QStringList m_listLog;
    QString m_sInstallerPath;
    dlManager *m_pDlManager = nullptr;
    QTimer *m_pTimer = nullptr;
    QString m_sFileUrl;
    QString m_sServerVer;
    QString m_sSelfUp;
    int m_nSize = 0;
    bool m_bCloseRequested = false;
    bool m_bInstallerStarted = false; // from then on closing cancels nothing
    QToolButton *m_btnCancel = nullptr;

    QString m_sCurrentVersion;
    Hooks m_hooks;
    QWidget *m_pHeader = nullptr;      // picture and version lines of the new-version form
    QTextBrowser *m_pLog = nullptr;    // the change log
    QLabel *m_pNewestPic = nullptr;    // the newest form's picture
    QLabel *m_pNewestTitle = nullptr;  // "已经是最新版本，无需升级。"
    QLabel *m_pNewestVer = nullptr;    // the installed version
    QLabel *m_pNewestThanks = nullptr; // "感谢您使用澜韵音乐客户端。"
    QVBoxLayout *m_pNewestLines = nullptr;
    QToolButton *m_pStart = nullptr; // "开始升级"
    QLabel *m_pTitle = nullptr;      // the title bar's text
};

// The update check's dialogs as the main window shows them: each run modally over `parent`. The
// dialogs of a newer and of the newest version stay (the last one is kept until the next replaces
// it); the failure form goes when closed. Installs itself as the check's dialog seam for its life.
class WgtUpdateSeam : public QObject, public UpdateDialogSeam
{
    Q_OBJECT
public:
    WgtUpdateSeam(QWidget *parent, const WgtUpdate::Hooks &hooks);
    ~WgtUpdateSeam() override;

    void execUpdateOffer(const QString &version, const QStringList &log, const QString &fileUrl,
                         const QString &selfUpdate, int size) override;
    void execNoUpdate() override;
    void execCheckFailed(const QString &downloadPageUrl) override;

    // The dialog of the last newer or newest answer; null before one and after its parent went.
    WgtUpdate *kept() const { return m_pKept; }

private:
    WgtUpdate *replaceKept(bool bNewest, const QString &version, const QStringList &log);

    QPointer<QWidget> m_pParent;
    WgtUpdate::Hooks m_hooks;
    QPointer<WgtUpdate> m_pKept;
};
