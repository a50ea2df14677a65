#pragma once

#include <QCoreApplication>
#include <QStringList>

// "从磁盘删除" on the pages that list song files (the library pages, the download page): a song
// leaves its list and the library only together with its file. A file that stays (no right to
// delete it, a folder in its place) keeps its song and its row, and the user is told which files
// stayed, so nothing claims a deletion that did not happen.
//
//     SongFileDeletion deletion;
//     for (each chosen song)
//         if (deletion.remove(path))
//             ... the song goes ...
//     deletion.reportKept();
class SongFileDeletion
{
    Q_DECLARE_TR_FUNCTIONS(SongFileDeletion)

public:
    // Deletes the file; true when it is gone afterwards (deleted now, or not there any more).
    bool remove(const QString &path);
    // The hint over the main window for the files that stayed: "无法删除文件 <name>" for one,
    // "有 <n> 个文件无法删除" for more; nothing when every file went.
    void reportKept() const;

private:
    QStringList m_kept; // file names
};
