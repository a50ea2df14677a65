#pragma once

// The four library pages with their library, wired the way the main window wires them: the seam
// hands every hand-over, purge and table fill to the library. Tests install the seam while the
// pages exist.

#include "RecordingSeam.h"
#include "TestWindowActions.h"

#include "library/LocalLibrary.h"
#include "library/WgtLocalAllSong.h"
#include "library/WgtLocalDir.h"
#include "library/WgtLocalLists.h"
#include "library/WgtLocalSinger.h"
#include "services/core/LocalSongInfo.h"
#include "shell/GlobalMainWgtUIRelated.h"
#include "shell/ShellGlobals.h"

#include <QBuffer>
#include <QImage>

#include <functional>
#include <memory>
#include <utility>

class LibrarySeam : public RecordingSeam
{
public:
    LocalLibrary *library = nullptr;
    int purges = 0;

    void refreshLocalWgts() override
    {
        if (library)
            library->handOver();
        else
            RecordingSeam::refreshLocalWgts();
    }
    void updateLocalWgtsCounts() override
    {
        ++purges;
        if (library)
            library->purgeRemoved();
    }
    void forwardToLocalAllSong(QHash<QString, _tag_localsonginfo_ *> &table) override
    {
        if (library)
            library->markRowRecord(table);
    }
    // Runs inside a message box, as the box's own event loop would run the user's doings.
    std::function<void()> duringBox;
    int execMessageBox(const QString &title, const QString &text, int buttonType) override
    {
        const int answer = RecordingSeam::execMessageBox(title, text, buttonType);
        if (const std::function<void()> during = std::exchange(duringBox, nullptr))
            during();
        return answer;
    }
};

struct LibraryPages
{
    // Installed before the pages and removed after them.
    std::unique_ptr<GlobalMainWgtUIRelated> relations = std::make_unique<GlobalMainWgtUIRelated>();
    TestWindowActions actions;
    // The pages first: the library that owns the songs goes after them.
    std::unique_ptr<LibrarySeam> seam = std::make_unique<LibrarySeam>();
    std::unique_ptr<LocalLibrary> library;
    std::unique_ptr<WgtLocalAllSong> allSongs = std::make_unique<WgtLocalAllSong>();
    std::unique_ptr<WgtLocalSinger> singers = std::make_unique<WgtLocalSinger>();
    std::unique_ptr<WgtLocalLists> albums = std::make_unique<WgtLocalLists>();
    std::unique_ptr<WgtLocalDir> folders = std::make_unique<WgtLocalDir>();

    LibraryPages()
    {
        library = std::make_unique<LocalLibrary>(allSongs.get(), singers.get(), albums.get(), folders.get());
        seam->library = library.get();
        g_setMainWindowSeam(seam.get());
        relations->setMainWindowActions(&actions);
        g_pUIRelated = relations.get();
    }
    ~LibraryPages()
    {
        g_setMainWindowSeam(nullptr);
        if (g_pUIRelated == relations.get())
            g_pUIRelated = nullptr;
        folders.reset();
        albums.reset();
        singers.reset();
        allSongs.reset();
        library.reset();
    }

    // Hands new songs over as a producer does; returns how many the library kept.
    int handOver(const QList<_tag_localsonginfo_ *> &songs)
    {
        g_listLocalSongs = songs;
        g_mainWindowSeam()->refreshLocalWgts();
        const int kept = int(g_listLocalSongs.size());
        g_listLocalSongs.clear();
        return kept;
    }
};

inline _tag_localsonginfo_ *g_newSong(const QString &path, const QString &title, const QString &artist,
                                      const QString &album, const QString &duration = QStringLiteral("03:00"))
{
    auto *song = new _tag_localsonginfo_;
    song->filepathname = path;
    song->title = title;
    song->artist = artist;
    song->album = album;
    song->sDur = duration;
    return song;
}

// The picture as PNG file bytes, as the fake service serves covers and portraits.
inline QByteArray g_pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
