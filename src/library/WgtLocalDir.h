#pragma once

#include "library/LocalGroupPage.h"

#include <functional>

// The library's songs by the folder they lie in. A folder keeps its row when its songs are gone.
// A press on the shown folder's name opens the folder in the desktop's file manager.
class WgtLocalDir : public LocalGroupPage
{
    Q_OBJECT
public:
    explicit WgtLocalDir(QWidget *parent = nullptr);

    void addSongstoDirectory(const QList<_tag_localsonginfo_ *> &songs) { addSongs(songs); }
    void deleteSongsFromDirs() { purgeRemoved(); }

    // Opens a folder in the desktop's file manager; tests replace it.
    static std::function<void(const QString &)> &folderOpener();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
