#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

class QTimer;
class QWidget;
class kvrProgressDialog;
struct SongFileInfo;

// How local songs reach the library from its page: the files chosen in the file dialog, the whole
// tree of a chosen folder, and the quick scan of the well-known download folders and the music
// folder. Each song is read once (length and tags) and becomes a _tag_localsonginfo_; at the end
// the batch goes through the hand-over list to the library pages, imported() tells the counts, and
// the main window's message box (MainWindowSeam::execMessageBox, type 1, which tests answer
// through their seam) tells the user how many songs the library kept. Every entry returns at once.
//
// The library keeps no more songs than its file holds (LocalListFile::kMaxImportEntries). The
// walk learns the library's paths and its room when the import starts: songs it holds already and
// songs past its room are only counted (the message tells them as duplicates and as not kept by a
// full library), never read nor made into records. Songs past what the library holds at the end
// (it may grow meanwhile) leave it again at once, as a removal does. A song file whose name is not
// valid UTF-8, or that lies below a folder whose name is not, cannot be named by a path of the
// library, so it cannot be taken: the walk counts such files and the message says so.
//
// Threads. The entries, the progress dialog, the hand-over and the message run on the GUI thread.
// The folder walk runs on one thread of the importer's own pool, the file reading on several
// (readers take the next song by an atomic index, so the batch keeps the walk's order however the
// reads interleave). The threads share one Job: the GUI thread fills its inputs before the work
// starts; the walking thread fills the folder and song lists and publishes them with `stage`
// (release/acquire); each reader writes only the songs it claimed, and the walking thread waits
// for the other readers on a semaphore before it publishes the end. Nothing else is locked. The
// GUI thread never waits for the work: a 50 ms timer polls the job, which is also the progress
// throttle, and the walking thread posts one last look when the work is done.
// "停止", a closed dialog or the importer's end set `stop`: the walk ends, and every reader ends
// after the file it is reading. The batch never sits in g_listLocalSongs while the work runs, as a
// finished download may hand its song over meanwhile.
//
// One import at a time: an entry called while one runs is refused.
class LocalSongImporter : public QObject
{
    Q_OBJECT
public:
    // The page is the parent of the importer and of its dialogs.
    explicit LocalSongImporter(QWidget *page);
    // Stops a running import and waits for the file being read; nothing is handed over.
    ~LocalSongImporter() override;

    // The files as given, in order, without a progress dialog.
    void importFiles(const QStringList &files);
    // Every song of the folder's tree: each folder's own by name, then its subfolders', depth first.
    void importFolder(const QString &folder);
    bool isRunning() const { return m_job != nullptr; }
    // How many songs the library holds now; without it the library is never full.
    void setLibrarySize(std::function<int()> size) { m_librarySize = std::move(size); }
    // The songs the player downloaded, by path, with the title and singer each was downloaded as,
    // which such a song takes rather than what its file name says (g_nameDownloadedSong). Asked
    // when an import starts. A file of the download folder that none of them names (its record
    // went with the library's song) is named by the naming format (g_namesOfDownloadName); every
    // other file by the library's rule for names.
    struct DownloadedName
    {
        QString title;
        QString artist;
    };
    using DownloadedNames = QHash<QString, DownloadedName>;
    void setDownloadedNames(std::function<DownloadedNames()> names) { m_downloadedNames = std::move(names); }

    // The running folder import's or scan's progress dialog; null otherwise.
    kvrProgressDialog *progressDialog() const;

    // How each file is read: g_readSongFile unless a test replaced it. Called on the reading
    // threads, several at once; taken when an import starts.
    static std::function<SongFileInfo(const QString &path)> &songReader();

public slots:
    // The page's three import actions.
    void chooseFiles();
    void chooseFolder();
    void quickScan();

signals:
    // After the hand-over: the songs the library kept and those it dropped (duplicates).
    void imported(int kept, int dropped);

private:
    struct Job;

    bool refuseWhileRunning(const char *entry) const;
    void startDialog();
    void start(std::shared_ptr<Job> job);
    void poll();
    void showReading();
    void finish();

    QWidget *m_pPage;
    QTimer *m_pPoll;
    QPointer<kvrProgressDialog> m_pDialog;
    bool m_bPolling = false;      // inside showReading, which may run pending events
    bool m_bReadingShown = false; // the dialog has switched to its second state
    int m_nShownFolder = -1;
    std::shared_ptr<Job> m_job;
    std::function<int()> m_librarySize;
    std::function<DownloadedNames()> m_downloadedNames;
    QThreadPool m_pool;
};
