#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class LrcConfigPage;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

// The settings dialog: five page names on the left, the pages stacked on the right, "全部保存"
// and "关闭" below. The general, download, network and update pages write their own settings the
// moment a control changes; the three folders and the lyric style wait here until "全部保存",
// which hands them to CD_MANAGER, emits its signal for each folder that changed and saves.
// Closing any other way commits nothing, and the dialog is built anew for every opening, so
// uncommitted choices die with it.
//
// GUI thread only; run modally by the main window.
class ConfigDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

    void setCurrentPage(int n);

    // Asks the user for a folder for the page `parent` ("请选择文件夹", folders only, links not
    // resolved), opening at the folder the page shows now (kvrPickerStartFolder); "" when
    // cancelled. The picker is replaceable so tests never open a real file dialog.
    using FolderPicker =
        std::function<QString(QWidget *parent, const QString &caption, const QString &startFolder)>;
    static FolderPicker &folderPicker();
    static QString askFolder(QWidget *parent, const QString &current);
    // A picked folder as the lyric and cache pages keep it: a Windows drive root ("C:/") loses its
    // separator; every other path, "/mn" included, stays as it is.
    static QString trimDriveRoot(const QString &folder);
    // The dialog a page sits in, or nullptr while it sits in none.
    static ConfigDialog *dialogOf(QWidget *page);

    // Folder choices waiting for "全部保存", copied from CD_MANAGER when the dialog is built.
    QString m_sCacheDir;
    QString m_sDownDir;
    QString m_sLrcDir;

    QListWidget *pageList() const { return m_pList; }
    QStackedWidget *pageStack() const { return m_pStack; }
    LrcConfigPage *lrcPage() const { return m_pLrcPage; }

    // Centred on the main window before its window is made (kvrShadowDlg::placeBeforeShowing).
    void setVisible(bool visible) override;

public slots:
    void changePage(QListWidgetItem *current, QListWidgetItem *previous);
    void saveAndClose();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QListWidget *m_pList = nullptr;
    QStackedWidget *m_pStack = nullptr;
    LrcConfigPage *m_pLrcPage = nullptr;
    QPushButton *m_pBtnOk = nullptr;
    QPushButton *m_pBtnCancel = nullptr;
};
