#pragma once

// EncipheredFileState in test data tables and in the messages of failed comparisons.

#include "services/core/EncipheredFile.h"

#include <QtTest>

Q_DECLARE_METATYPE(EncipheredFileState)

namespace QTest {
template <> inline char *toString(const EncipheredFileState &state)
{
    static const char *const names[] = {"Ok", "Missing", "Empty", "TooLarge", "Unreadable", "Undecipherable"};
    return qstrdup(names[int(state)]);
}
} // namespace QTest
