#pragma once

#include <QString>

// The program of a desktop entry's Exec line, quoted as the desktop-entry format asks: inside
// double quotes " ` $ \ take a backslash, then the value's own string escapes double every
// backslash, and "%" (which would start a field code: "%20" in a folder's name ran "0") is
// written "%%". A line end in the path is written "\n" or "\r", the format's own escapes: as it
// stands it would end the Exec line and leave the rest of the path a line without "=". The
// session autostart entry and the file-association entry both use it.
// Header only: the kvrutil library, which does not link this one, writes the association's entry.
inline QString kvrDesktopExecProgram(const QString &program)
{
    QString quoted;
    quoted.reserve(program.size() + 2);
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return u'"' + quoted + u'"';
}
