#pragma once

#include <QString>

// Appends ` name="value"` to an XML text being built by hand, with the value escaped as
// QXmlStreamWriter escapes it (the player's list files have always been written by one, and are
// compared byte for byte). XML 1.0 cannot carry most control characters, not even escaped: a
// title from a damaged tag holding one would make the reader stop at that song and lose the rest
// of the file, so they are left out. Written, a value takes at most kvrxml::kMaxOwnFileValue
// characters, the bound of every reader of the player's files: a longer one is cut there.
void g_appendXmlAttribute(QString &xml, const QString &name, const QString &value);

// A value as a writer of the player's files that escapes it on its own (a QDomDocument's) may put
// it: without the characters XML cannot carry, and cut before the character that would take its
// escaped form past kvrxml::kMaxOwnFileValue, each escaped character counted at the longest
// reference a writer makes for one. The readers would cut a longer one; cut here, what the
// writer keeps in memory is what the file gives back.
[[nodiscard]] QString g_ownFileValue(const QString &value);
