#pragma once

// The main window's part for the benchmarks that run the library's pages without it: every
// hand-over goes to the library.

#include "library/LocalLibrary.h"
#include "services/seams/LoggingMainWindowSeam.h"

#include <QHash>
#include <QString>

struct _tag_localsonginfo_;

class LibrarySeam : public LoggingMainWindowSeam
{
public:
    LocalLibrary *library = nullptr;
    void refreshLocalWgts() override { library->handOver(); }
    void updateLocalWgtsCounts() override { library->purgeRemoved(); }
    void forwardToLocalAllSong(QHash<QString, _tag_localsonginfo_ *> &table) override
    {
        library->markRowRecord(table);
    }
};
