#pragma once

#include <QString>

// Where a folder picker opens: the folder it is about (the one a setting names, the music folder
// of an import) where it exists, else its nearest existing parent, else the home folder; never
// the program's working directory, which means nothing to the user.
QString kvrPickerStartFolder(const QString &folder);
