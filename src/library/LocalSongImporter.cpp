#include "library/LocalSongImporter.h"

#include "library/LibraryLog.h"
#include "library/LocalListFile.h"
#include "playlists/SongFolders.h"
#include "playlists/WgtPlaylistAll.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/core/SongFileInfo.h"
#include "services/downloads/DownloadFileName.h"
#include "services/folders/CDManager.h"
#include "services/seams/FolderSeam.h"
#include "services/seams/MainWindowSeam.h"
#include "shell/kvrFolderPicker.h"
#include "shell/kvrOwnLoop.h"
#include "shell/kvrProgressDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// How often the GUI thread looks at the work: also the progress throttle (20 updates a second).
constexpr int kPollMs = 50;
// Reading is mostly parsing once the files are in the page cache; more threads than this only
// crowd the machine.
constexpr int kMaxReaders = 8;
// The scan label is cut so it fits the dialog's 500 pixels.
constexpr int kLabelChars = 55;

enum Stage
{
    Collecting, // walking the folders and listing their songs
    Reading,    // the song list is complete; readers take songs from it
    Done,       // every reader has ended; readCount is set
};

bool isSongName(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    return lower.endsWith(".mp3") || lower.endsWith(".ogg") || lower.endsWith(".wav") ||
           lower.endsWith(".wma");
}

// How deep the count below a folder that cannot be named goes: real folders only, so no loop, but a
// stick may hold a tree made to be endless.
constexpr int kMaxUnnamedDepth = 64;

// The song files below folder that the walk cannot name: those whose own names are not valid UTF-8,
// and, in a subfolder whose name is not (or below one), every song, as a folder listing leaves
// such names out or garbles them, and a garbled name cannot be encoded to the same file again.
// Hidden entries and linked folders are left out, as the walk leaves them out.
int unnamedSongsIn(const QByteArray &folder, bool wholeTree, int depth, const std::function<bool()> &stopped)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (stopped())
            break;
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        // What has a name of its own is listed by the walk itself, folders and songs alike.
        if (!wholeTree && QString::fromUtf8(name).toUtf8() == name)
            continue;
        struct stat info = {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (depth < kMaxUnnamedDepth)
                count += unnamedSongsIn(folder + '/' + name, true, depth + 1, stopped);
            continue;
        }
        if (!isSongName(name))
            continue;
        // A linked song counts as the listing takes it, by what it leads to.
        if (S_ISLNK(info.st_mode) && ::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0)
            continue;
        if (S_ISREG(info.st_mode))
            ++count;
    }
    ::closedir(dir);
    return count;
}

} // namespace

struct LocalSongImporter::Job
{
    struct Song
    {
        QString path;
        int folder = -1; // index into folders; -1 for files given one by one
        // The library's record, made by the reader, so the GUI thread only hands it over.
        std::unique_ptr<_tag_localsonginfo_> record;
    };

    // Set on the GUI thread before the work starts, read-only afterwards.
    QStringList files; // the file import: the songs as given
    QString folder;    // the folder import: the root of its tree
    bool scan = false; // the quick scan, over roots and musicFolder
    QStringList roots; // the scan's drive roots
    QString musicFolder;
    QString cacheDir;
    std::function<SongFileInfo(const QString &)> reader;
    int readers = 1;
    // What the library holds already, and how many more songs it takes: a song it would drop
    // is neither read nor handed over, only counted.
    QSet<QString> listed;
    int room = std::numeric_limits<int>::max();
    DownloadedNames downloaded;
    // The download folder, and the naming format its files are named by.
    QString downDir;
    int nameFormat = 0;

    std::atomic<bool> stop{false};
    std::atomic<int> stage{Collecting};

    // Written by the walking thread while Collecting; read-only once stage is Reading.
    QStringList folders;
    std::vector<Song> songs;     // each song's info is written by the reader that claimed it
    std::vector<int> firstSong;  // per folder, the index of its first song; one more entry at the end
    std::atomic<int> claimed{0}; // songs handed to readers; may pass songs.size()
    QSemaphore readersDone;      // one release per helping reader
    int readCount = 0;           // the songs read, always a prefix of songs; set before Done
    int undecodable = 0;         // song files the walk could not name; set before Reading
    int duplicates = 0;          // songs the library holds already; set before Reading
    int pastRoom = 0;            // songs past the room the library had; set before Reading

    bool stopped() const { return stop.load(std::memory_order_relaxed); }
    void addSong(const QString &path, int folderIndex)
    {
        if (LocalListFile::isInCacheFolder(path, cacheDir)) {
            qCDebug(lcLibrary).noquote() << "cached song not imported:" << path;
            return;
        }
        if (listed.contains(path)) {
            ++duplicates;
            return;
        }
        if (int(songs.size()) >= room) {
            ++pastRoom;
            return;
        }
        listed.insert(path);
        songs.push_back({path, folderIndex, nullptr});
    }

    // Appends dir and its whole tree to folders, each folder before its subfolders, by the walk the
    // play queue's import takes too (quickScanFolders walks the music folder the same way).
    void collectSubDirs(const QString &dir)
    {
        SongFolders::appendFolderTree(dir, folders, [this] { return stopped(); });
    }

    void collect()
    {
        if (!files.isEmpty()) {
            for (const QString &file : std::as_const(files))
                addSong(QDir::fromNativeSeparators(file), -1);
            return;
        }
        if (scan)
            folders = SongFolders::quickScanFolders(roots, musicFolder, [this] { return stopped(); });
        else
            collectSubDirs(folder);
        for (int i = 0; i < folders.size() && !stopped(); ++i) {
            firstSong.push_back(int(songs.size()));
            for (const QString &path : SongFolders::songsIn(folders.at(i)))
                addSong(path, i);
            undecodable +=
                unnamedSongsIn(QFile::encodeName(folders.at(i)), false, 0, [this] { return stopped(); });
        }
        firstSong.push_back(int(songs.size()));
    }

    // One reader: the next unclaimed song until none is left or the import is stopped, so a stop
    // ends every reader after the file it is reading and the songs read stay a prefix.
    void readSongs()
    {
        const int count = int(songs.size());
        while (!stopped()) {
            const int i = claimed.fetch_add(1, std::memory_order_relaxed);
            if (i >= count)
                return;
            Song &song = songs[size_t(i)];
            SongFileInfo info;
            // A song that cannot be read keeps what its name and the tag rules give.
            const auto onFailure = [&](QString &note) {
                note = song.path;
                info = SongFileInfo();
                g_applySongTagRules(song.path, QString(), info.title, info.artist, info.album);
            };
            g_guarded("void __thiscall LocalSongImporter::Job::readSongs(void)", onFailure,
                      [&] { info = reader(song.path); });
            auto record = std::make_unique<_tag_localsonginfo_>();
            record->filepathname = song.path;
            record->title = info.title;
            record->artist = info.artist;
            if (const auto known = downloaded.constFind(song.path); known != downloaded.cend()) {
                g_nameDownloadedSong(known->title, known->artist, record->title, record->artist);
            } else if (!downDir.isEmpty() &&
                       QDir::cleanPath(QFileInfo(song.path).absolutePath()) == downDir) {
                g_namesOfDownloadName(QFileInfo(song.path).fileName(), nameFormat, record->title,
                                      record->artist);
            }
            record->album = info.album;
            record->sDur = g_formatSongDuration(info.seconds);
            song.record = std::move(record);
        }
    }

    // The whole work, on a thread of pool, which also runs the other readers. The helpers hold the
    // job too: the last of them may still be leaving readersDone.release() when the GUI thread
    // drops its share.
    static void run(const std::shared_ptr<Job> &job, QThreadPool &pool)
    {
        const auto onFailure = [&] {
            job->songs.clear();
            job->firstSong.assign(size_t(job->folders.size()) + 1, 0);
        };
        g_guarded("void __cdecl LocalSongImporter::Job::run(const class std::shared_ptr<struct "
                  "LocalSongImporter::Job> &,class QThreadPool &)",
                  onFailure, [&] { job->collect(); });
        job->stage.store(Reading, std::memory_order_release);

        const int helpers = std::clamp(int(job->songs.size()) - 1, 0, job->readers - 1);
        for (int i = 0; i < helpers; ++i) {
            pool.start([job] {
                job->readSongs();
                job->readersDone.release();
            });
        }
        job->readSongs();
        job->readersDone.acquire(helpers);

        job->readCount = std::min(job->claimed.load(std::memory_order_relaxed), int(job->songs.size()));
        job->stage.store(Done, std::memory_order_release);
    }
};

LocalSongImporter::LocalSongImporter(QWidget *page)
    : QObject(page)
    , m_pPage(page)
    , m_pPoll(new QTimer(this))
{
    m_pPoll->setInterval(kPollMs);
    connect(m_pPoll, &QTimer::timeout, this, &LocalSongImporter::poll);
    // The walking thread is one of the readers.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, kMaxReaders));
}

LocalSongImporter::~LocalSongImporter()
{
    if (m_job)
        m_job->stop.store(true);
    m_pool.waitForDone();
    delete m_pDialog;
}

kvrProgressDialog *LocalSongImporter::progressDialog() const
{
    return m_pDialog;
}

std::function<SongFileInfo(const QString &path)> &LocalSongImporter::songReader()
{
    static std::function<SongFileInfo(const QString &)> reader = g_readSongFile;
    return reader;
}

bool LocalSongImporter::refuseWhileRunning(const char *entry) const
{
    if (!m_job)
        return false;
    qCWarning(lcLibrary) << "an import is running:" << entry << "refused";
    return true;
}

void LocalSongImporter::importFiles(const QStringList &files)
{
    g_guarded("void __thiscall LocalSongImporter::importFiles(const class QStringList &)", [&] {
        if (files.isEmpty() || refuseWhileRunning("importFiles"))
            return;
        auto job = std::make_shared<Job>();
        job->files = files;
        start(std::move(job));
    });
}

void LocalSongImporter::importFolder(const QString &folder)
{
    g_guarded("void __thiscall LocalSongImporter::importFolder(const class QString &)", [&] {
        // An empty path would walk the working folder.
        if (folder.isEmpty() || refuseWhileRunning("importFolder"))
            return;
        auto job = std::make_shared<Job>();
        job->folder = folder;
        startDialog();
        start(std::move(job));
    });
}

void LocalSongImporter::quickScan()
{
    g_guarded("void __thiscall LocalSongImporter::quickScan(void)", [&] {
        if (refuseWhileRunning("quickScan"))
            return;
        auto job = std::make_shared<Job>();
        job->scan = true;
        job->roots = SongFolders::rootsToScan();
        job->musicFolder = WgtPlaylistAll::musicFolder();
        startDialog();
        start(std::move(job));
    });
}

void LocalSongImporter::chooseFiles()
{
    g_guarded("void __thiscall LocalSongImporter::chooseFiles(void)", [&] {
        if (refuseWhileRunning("chooseFiles"))
            return;
        const QStringList files = kvrRunOwnPicker(m_pPage, [&] {
            return QFileDialog::getOpenFileNames(m_pPage, tr("请选择音乐文件"), WgtPlaylistAll::musicFolder(),
                                                 tr("音频文件(*.mp3 *.wav *.wma *.ogg)"));
        });
        importFiles(files);
    });
}

void LocalSongImporter::chooseFolder()
{
    g_guarded("void __thiscall LocalSongImporter::chooseFolder(void)", [&] {
        if (refuseWhileRunning("chooseFolder"))
            return;
        const QString folder = kvrRunOwnPicker(m_pPage, [&] {
            return QFileDialog::getExistingDirectory(
                m_pPage, tr("请选择文件夹"), kvrPickerStartFolder(WgtPlaylistAll::musicFolder()),
                QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        });
        importFolder(folder);
    });
}

// The first state, while the folders are walked: no way to stop yet.
void LocalSongImporter::startDialog()
{
    auto *dialog = new kvrProgressDialog(m_pPage);
    dialog->setWindowTitle(tr("澜韵音乐"));
    dialog->setCancelButton(nullptr);
    dialog->setMinimum(0);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(1000);
    dialog->setAutoClose(false);
    // Each folder's files run up to the maximum; a reset there would restart the dialog's show delay.
    dialog->setAutoReset(false);
    dialog->setLabel(new QLabel);
    dialog->setFixedWidth(500);
    dialog->setLabelText(tr("请稍候..."));
    dialog->setMaximum(100);
    dialog->setValue(1);
    m_pDialog = dialog;
}

void LocalSongImporter::start(std::shared_ptr<Job> job)
{
    job->cacheDir = CD_MANAGER ? CD_MANAGER->getCacheDir() : QString();
    job->reader = songReader() ? songReader() : std::function<SongFileInfo(const QString &)>(g_readSongFile);
    job->readers = m_pool.maxThreadCount();
    if (m_librarySize)
        job->room = std::max(0, LocalListFile::kMaxImportEntries - m_librarySize());
    if (m_downloadedNames)
        job->downloaded = m_downloadedNames();
    const QString downDir = g_folderSeam()->getDownDir();
    if (!downDir.isEmpty())
        job->downDir = QDir::cleanPath(QFileInfo(downDir).absoluteFilePath());
    job->nameFormat = g_nDownNameFormat;
    QHash<QString, _tag_localsonginfo_ *> held;
    g_mainWindowSeam()->forwardToLocalAllSong(held);
    job->listed.reserve(held.size());
    for (auto it = held.keyBegin(); it != held.keyEnd(); ++it)
        job->listed.insert(*it);
    // "停止", and closing the dialog, which a progress dialog takes as the same.
    if (m_pDialog)
        connect(m_pDialog, &QProgressDialog::canceled, this, [job] { job->stop.store(true); });
    m_job = job;
    m_bReadingShown = false;
    m_nShownFolder = -1;
    m_pPoll->start();
    // The end is told at once rather than at the next look. The destructor waits for the pool, so
    // the importer outlives this call; a look that comes after finish() finds no job.
    m_pool.start([job, pool = &m_pool, self = this] {
        Job::run(job, *pool);
        QMetaObject::invokeMethod(self, &LocalSongImporter::poll, Qt::QueuedConnection);
    });
}

void LocalSongImporter::poll()
{
    // A shown modal progress dialog runs pending events inside setValue, the walking thread's last
    // look among them: finishing there would free the job under showReading. The timer's next look
    // finishes instead.
    if (m_bPolling)
        return;
    g_guarded("void __thiscall LocalSongImporter::poll(void)", [&] {
        if (!m_job) {
            m_pPoll->stop();
            return;
        }
        // cancel() called on the dialog itself sets its flag without the signal.
        if (m_pDialog && m_pDialog->wasCanceled())
            m_job->stop.store(true);
        const int stage = m_job->stage.load(std::memory_order_acquire);
        if (stage == Done) {
            finish();
        } else if (stage == Reading && m_pDialog) {
            const QScopedValueRollback<bool> polling(m_bPolling, true);
            showReading();
        }
    });
}

// The second state: "停止", and per folder its place among all and the progress of its files.
void LocalSongImporter::showReading()
{
    const Job &job = *m_job;
    // Shown and modal, the dialog lets events run itself when its value changes: as a loop of the
    // page, which a retirement meanwhile waits for.
    if (!m_bReadingShown) {
        m_bReadingShown = true;
        m_pDialog->setCancelButtonText(tr("停止"));
        if (!kvrRunOwnEvents(m_pPage, [this] { m_pDialog->setValue(50); }) || !m_pDialog)
            return;
    }
    const int count = int(job.songs.size());
    if (count == 0)
        return;
    // The song read last began; its folder is the one being scanned.
    const int current = std::clamp(job.claimed.load(std::memory_order_relaxed), 1, count) - 1;
    const int folder = job.songs[size_t(current)].folder;
    if (folder < 0)
        return;
    const int first = job.firstSong[size_t(folder)];
    if (folder != m_nShownFolder) {
        m_nShownFolder = folder;
        QString text =
            tr("正在扫描文件夹(%1/%2)").arg(folder + 1).arg(job.folders.size()) + job.folders.at(folder);
        if (text.size() > kLabelChars)
            text = text.left(kLabelChars) + QStringLiteral("...");
        m_pDialog->setLabelText(text);
        m_pDialog->setMaximum(job.firstSong[size_t(folder) + 1] - first);
    }
    // Counted from 1, so the value never falls back to the minimum, where the dialog would restart
    // its show delay.
    kvrRunOwnEvents(m_pPage, [this, value = current - first + 1] { m_pDialog->setValue(value); });
}

// The songs read go to the library through the hand-over list, and the user learns what it kept.
void LocalSongImporter::finish()
{
    m_pPoll->stop();
    const std::shared_ptr<Job> job = std::move(m_job);
    m_job.reset();
    // Gone now, not later: the report's box below runs its own event loop, in which a progress
    // dialog that was never shown would show itself when its show delay ends, and being
    // application-modal it would lock the user out of the box.
    delete m_pDialog.data();

    std::vector<std::unique_ptr<_tag_localsonginfo_>> batch;
    batch.reserve(size_t(job->readCount));
    for (int i = 0; i < job->readCount; ++i)
        batch.push_back(std::move(job->songs[size_t(i)].record));
    // Nothing of the work outlives it: the report's box below may stay open for long.
    std::vector<Job::Song>().swap(job->songs);
    job->listed = QSet<QString>();

    const int offered = int(batch.size());
    const qsizetype before = g_listLocalSongs.size();
    g_listLocalSongs.reserve(before + offered);
    for (std::unique_ptr<_tag_localsonginfo_> &song : batch)
        g_listLocalSongs.append(song.release());
    // The library takes the records over, and frees and removes those it drops.
    g_mainWindowSeam()->refreshLocalWgts();
    int kept = int(std::clamp<qsizetype>(g_listLocalSongs.size() - before, 0, offered));
    const int dropped = job->duplicates + offered - kept;
    // The library may have grown while the songs were read (a download ends): past what its file
    // holds, the newest songs go again, as removed songs go.
    const int over = m_librarySize ? m_librarySize() - LocalListFile::kMaxImportEntries : 0;
    const int refusedNow = std::clamp(over, 0, kept);
    for (qsizetype i = g_listLocalSongs.size() - refusedNow; i < g_listLocalSongs.size(); ++i)
        g_listLocalSongs.at(i)->bDeleted = true;
    kept -= refusedNow;
    g_listLocalSongs.clear();
    if (refusedNow > 0)
        g_mainWindowSeam()->updateLocalWgtsCounts();
    const int refused = job->pastRoom + refusedNow;
    qCInfo(lcLibrary) << "import:" << offered << "songs read," << kept << "kept," << dropped
                      << "dropped as duplicates," << refused << "not kept by the full library,"
                      << job->undecodable << "not named in UTF-8" << (job->stopped() ? "(stopped)" : "");

    emit imported(kept, dropped);
    QString text = dropped == 0 ? tr("共导入歌曲 %1 首").arg(kept)
                                : tr("实际导入歌曲 %1 首,忽略重复歌曲 %2 首").arg(kept).arg(dropped);
    if (refused > 0)
        text +=
            tr("\n歌曲库已满（最多%1首），%2 首未导入").arg(LocalListFile::kMaxImportEntries).arg(refused);
    if (job->undecodable > 0)
        text += tr("\n%1 首歌曲的文件名无法识别，未导入").arg(job->undecodable);
    g_mainWindowSeam()->execMessageBox(tr("导入完毕"), text, 1);
}
