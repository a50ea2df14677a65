// How local songs reach the play queue from the page itself: the file dialog, the folder dialog with
// its recursive search, the quick scan of well-known music folders, and drops from a file manager.
// A song file is read for its row only, on the thread pool (the loop waits in a nested event loop,
// g_readSongFileAside): a tag may hold a cover of megabytes. A drop's files are added the same way.
//
// GUI thread only. The long loops let pending events run after every folder or file, behind the
// page's application-modal progress dialog, so it paints and its "停止" button works: always through
// kvrRunOwnEvents, the progress dialog's setValue too, which lets events run itself once the dialog
// shows. Each runs as one of the page's long operations (WgtPlaylistBase::runLongOperation): one at
// a time, and after every letting of events it first looks whether the page may go on.

#include "playlists/WgtPlaylistAll.h"

#include "playlists/SongFolders.h"
#include "services/core/DailyLog.h"
#include "services/core/SongFileInfo.h"
#include "shell/kvrFolderPicker.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrProgressDialog.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

using SongFolders::songsIn;
using SongFolders::subfoldersOf;

} // namespace

QStringList &WgtPlaylistAll::quickScanRoots()
{
    return SongFolders::quickScanRoots();
}

QString &WgtPlaylistAll::musicFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return folder;
}

void WgtPlaylistAll::onDaoRu()
{
    g_guarded("void __thiscall WgtPlaylistAll::onDaoRu(void)",
              [&] { kvrRunOwnMenu(this, m_pMenuDaoRu, m_pMenuDaoRu->pos()); });
}

void WgtPlaylistAll::onTiaJiaBrnDiGeQu()
{
    g_guarded("void __thiscall WgtPlaylistAll::onTiaJiaBrnDiGeQu(void)", [&] {
        const QStringList files = kvrRunOwnPicker(this, [&] {
            return QFileDialog::getOpenFileNames(this, tr("请选择音乐文件"), musicFolder(),
                                                 tr("音频文件(*.mp3 *.wav *.wma *.ogg)"));
        });
        // Adding the list updates the counts too.
        if (!files.isEmpty())
            addSongstoList(files, false, false, 0);
    });
}

void WgtPlaylistAll::addDirSong()
{
    g_guarded("void __thiscall WgtPlaylistAll::addDirSong(void)", [&] {
        const QString dir = kvrRunOwnPicker(this, [&] {
            return QFileDialog::getExistingDirectory(
                this, tr("请选择文件夹"), kvrPickerStartFolder(musicFolder()),
                QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        });
        if (dir.isEmpty())
            return;
        addDirSongFrom(dir);
    });
}

void WgtPlaylistAll::addDirSongFrom(const QString &dir)
{
    runLongOperation([this, dir] {
        g_guarded("void __thiscall WgtPlaylistAll::addDirSong(void)", [&] { addFolderSongs(dir); });
    });
}

// Every song under dir becomes a row at the top of the queue, so the last one found ends up first.
void WgtPlaylistAll::addFolderSongs(const QString &dir)
{
    const QPointer<WgtPlaylistAll> page(this);
    QProgressDialog *progress = m_pProgressDlg;
    progress->setLabelText(tr("请稍候..."));
    progress->setMaximum(100);
    // Shown by an earlier operation and not reset, the dialog lets events run already here.
    if (!kvrRunOwnEvents(this, [progress] { progress->setValue(1); }) || !page)
        return;
    // The walk lets events run once per folder, which paints the dialog from its first folder on.
    QStringList songs;
    if (!getDirSong(dir, songs) || !page)
        return;
    // Shown and modal, the dialog lets events run itself when its value changes.
    if (!kvrRunOwnEvents(this, [&] { progress->setValue(50); }) || !page)
        return;
    const int count = int(songs.size());
    progress->setMaximum(std::max(count - 1, 0));
    for (int i = 0; i < count && !quitRequested(); ++i) {
        const QString &path = songs.at(i);
        SongFileInfo file;
        const bool read = g_readSongFileAside(path, &file);
        if (!page)
            return;
        // A quit ended the wait: the add ends as at a quit between two songs.
        if (!read)
            break;
        addLocalSongintoModel(path, file, false);
        // Cut so the label fits the dialog's 500 pixels.
        const QString shown = path.size() > 45 ? path.left(45) + QStringLiteral("...") : path;
        progress->setLabelText(tr("正在添加(%1/%2)").arg(i + 1).arg(count) + shown);
        const bool goOn = kvrRunOwnEvents(this, [&] {
            progress->setValue(i);
            QCoreApplication::processEvents();
        });
        if (!page || !goOn)
            return;
    }
    progress->hide();
    // A dialog never shown would still show itself when its own show timer ends, over whatever
    // comes next: reset stops that timer.
    progress->reset();
    updateRowCount();
}

// The songs under dir, depth first, each folder's own before those of its subfolders.
bool WgtPlaylistAll::getDirSong(const QString &dir, QStringList &out)
{
    const QPointer<WgtPlaylistAll> page(this);
    const bool goOn = kvrRunOwnEvents(this, [this] {
        m_pProgressDlg->setValue(1);
        QCoreApplication::processEvents();
    });
    if (!page || !goOn)
        return false;
    if (quitRequested())
        return true;
    out << songsIn(dir);
    for (const QString &folder : subfoldersOf(dir)) {
        if (!getDirSong(folder, out) || !page)
            return false;
        if (quitRequested())
            return true;
    }
    return true;
}

void WgtPlaylistAll::onKuaiSuSaoMiaoDaoRu()
{
    // Without a running operation no scan runs or waits, whatever the flag says.
    if (m_bScanAsked && longOperationRunning())
        return;
    m_bScanAsked = true;
    runLongOperation([this] {
        const QPointer<WgtPlaylistAll> page(this);
        g_guarded("void __thiscall WgtPlaylistAll::onKuaiSuSaoMiaoDaoRu(void)", [this] { quickScan(); });
        if (page)
            m_bScanAsked = false;
    });
}

void WgtPlaylistAll::quickScan()
{
    const QPointer<WgtPlaylistAll> page(this);
    m_slFiles.clear();
    // From now on the page's long operations show the scan's dialog, with the page as parent.
    delete m_pProgressDlg;
    m_pProgressDlg = new kvrProgressDialog(this);
    m_pProgressDlg->setWindowTitle(tr("澜韵音乐"));
    m_pProgressDlg->setCancelButton(nullptr);
    m_pProgressDlg->setMinimum(0);
    m_pProgressDlg->setWindowModality(Qt::ApplicationModal);
    m_pProgressDlg->setMinimumDuration(1000);
    m_pProgressDlg->setAutoClose(false);
    m_pProgressDlg->setLabel(new QLabel);
    m_pProgressDlg->setFixedWidth(500);
    m_pProgressDlg->setLabelText(tr("请稍候..."));
    m_pProgressDlg->setMaximum(100);
    m_pProgressDlg->setValue(1);

    m_slDirs = SongFolders::quickScanFolders(SongFolders::rootsToScan(), musicFolder());

    m_pProgressDlg->setCancelButtonText(tr("停止"));
    // Shown and modal, the dialog lets events run itself when its value changes.
    if (!kvrRunOwnEvents(this, [this] { m_pProgressDlg->setValue(50); }) || !page)
        return;

    const int count = int(m_slDirs.size());
    for (int i = 0; i < count; ++i) {
        const QString folder = m_slDirs.at(i);
        QString text = tr("正在扫描文件夹(%1/%2)").arg(i + 1).arg(count) + folder;
        // Cut so the label fits the dialog's 500 pixels.
        if (text.size() > 55)
            text = text.left(55) + QStringLiteral("...");
        m_pProgressDlg->setLabelText(text);
        if (!loadDirtoMem(folder) || !page)
            return;
        if (m_pProgressDlg->wasCanceled() || quitRequested())
            break;
    }

    m_slDirs.clear();
    m_pProgressDlg->hide();
    m_pProgressDlg->reset();
    // The scan's own last step, not a request of its own: nothing waiting goes before it.
    addSongs(std::exchange(m_slFiles, QStringList()), false, false, 0);
}

void WgtPlaylistAll::getDir(const QString &dir)
{
    SongFolders::appendFolderTree(dir, m_slDirs);
}

bool WgtPlaylistAll::loadDirtoMem(const QString &dir)
{
    const QPointer<WgtPlaylistAll> page(this);
    const QStringList songs = songsIn(dir);
    if (songs.isEmpty()) {
        // Between folders too, so "停止" works during a run of empty ones.
        return kvrRunOwnEvents(this) && page;
    }
    m_pProgressDlg->setMaximum(int(songs.size()) - 1);
    for (int i = 0; i < songs.size(); ++i) {
        const bool goOn = kvrRunOwnEvents(this, [&] {
            m_pProgressDlg->setValue(i);
            QCoreApplication::processEvents();
        });
        if (!page || !goOn)
            return false;
        if (m_pProgressDlg->wasCanceled() || quitRequested())
            return true;
        m_slFiles << songs.at(i);
    }
    return true;
}

void WgtPlaylistAll::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void WgtPlaylistAll::dropEvent(QDropEvent *event)
{
    g_guarded("void __thiscall WgtPlaylistAll::dropEvent(class QDropEvent *)", [&] {
        static const QStringList extensions{QStringLiteral("mp3"), QStringLiteral("wav"),
                                            QStringLiteral("wma"), QStringLiteral("ogg")};
        const QList<QUrl> urls = event->mimeData()->urls();
        QStringList songs;
        for (const QUrl &url : urls) {
            // Dropped paths keep their "/": it is this desktop's separator.
            const QString path = url.toLocalFile();
            // Only the last three characters are looked at, so "xmp3" passes too; a folder is no
            // song whatever its name, and dropped folders are not searched.
            if (extensions.contains(path.right(3).toLower()) && !QFileInfo(path).isDir())
                songs << path;
        }
        event->acceptProposedAction();
        if (songs.isEmpty())
            return;
        // The files are read as an add reads them, after the drop has returned: the program the
        // files came from waits for the drop's answer, and a read waits in a nested event loop.
        QMetaObject::invokeMethod(
            this, [this, songs] { addSongstoList(songs, false, false, 0); }, Qt::QueuedConnection);
    });
}
