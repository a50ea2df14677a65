/*
 * Selects the window seam in force and routes the two free helpers through it.
 */
#include "services/seams/MainWindowSeam.h"

#include "audio/kvraudio.h"
#include "services/core/SongFileInfo.h"
#include "services/seams/LoggingMainWindowSeam.h"
#include "services/seams/Seam.h"

MainWindowSeam *g_mainWindowSeam()
{
    // Built on the first call and kept for the program's life, so the fallback returned never
    // dangles.
    static LoggingMainWindowSeam fallback;
    return Seam<MainWindowSeam>::current(fallback);
}

void g_setMainWindowSeam(MainWindowSeam *seam)
{
    Seam<MainWindowSeam>::install(seam);
}

void g_execDialog(const QString &title, const QString &text)
{
    g_mainWindowSeam()->execDialog(title, text);
}

void g_showBassError(const QString &text, bool withBassError)
{
    QString message = text;
    if (withBassError) {
        // The error code is read at once, before the box is shown.
        message += g_bassErrorSentence(BASS_ErrorGetCode());
    }
    g_mainWindowSeam()->showCriticalMessage(QStringLiteral("error"), message);
}
