// The lyrics on the main window's side: the desktop lyrics installed as the engine's lyric display
// and wired to the play panel, the mini player and the lyric box, and the lyric-search answer.

#include "app/AppLog.h"
#include "app/MainWindow.h"
#include "lyrics/LrcDownload.h"
#include "lyrics/desktopLrc.h"
#include "lyrics/kvrBoxLrc.h"
#include "platform/XmlAnswer.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "services/playback/PlaybackConstants.h"
#include "services/seams/LyricDisplaySeam.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDomDocument>
#include <QEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <optional>

QList<LrcCandidate> g_listLrcCandidates;

namespace {

// The text of a child element whose first node is of the given kind; empty otherwise.
QString childText(const QDomElement &parent, const QString &name, bool cdata)
{
    const QDomNode first = parent.firstChildElement(name).firstChild();
    if (cdata ? !first.isCDATASection() : !first.isText() || first.isCDATASection())
        return QString();
    return first.nodeValue();
}

// What a click on the window is meant for. A scroll bar is left out: it runs the whole height of
// its list, and the part the lyrics cover leaves the rest of it to take.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QSlider *>(widget) ||
           qobject_cast<const QTabBar *>(widget);
}

// Where the window's controls show on the screen now.
QList<QRect> controlsOnScreen(const QWidget *window)
{
    QList<QRect> places;
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (const QWidget *child : children) {
        if (!child->isVisible() || !isControl(child))
            continue;
        const QRect shown = child->visibleRegion().boundingRect();
        if (!shown.isEmpty())
            places << QRect(child->mapToGlobal(shown.topLeft()), shown.size());
    }
    return places;
}

// The nearest place at or above `place` that covers none of `controls` and stays in `available`;
// `place` itself when there is none.
QRect clearOfControls(const QRect &place, const QList<QRect> &controls, const QRect &available)
{
    QRect band = place;
    while (band.top() >= available.top()) {
        int above = band.top() + 1;
        for (const QRect &control : controls) {
            if (control.intersects(band))
                above = qMin(above, control.top() - band.height());
        }
        if (above > band.top())
            return band;
        band.moveTop(above);
    }
    return place;
}

// Runs `then` once `widget` has been painted for the first time from now on, when its layouts
// have given every child its place; in the turn of the event loop after that paint.
void onFirstPaint(QWidget *widget, std::function<void()> then)
{
    class Watch : public QObject
    {
    public:
        Watch(QWidget *watched, std::function<void()> then)
            : QObject(watched)
            , m_then(std::move(then))
        {
            watched->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, watched, m_then);
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> m_then;
    };
    new Watch(widget, std::move(then));
}

} // namespace

void MainWindow::placeFirstDesktopLyrics()
{
    if (!m_bFirstLrcOffset || !g_pDesktopLrc)
        return;
    m_bFirstLrcOffset = false;
    // Always on top, the lyrics near the bottom of a small screen (768 pixels high) lay over the
    // window centred above them: over its play panel, and just above it over the buttons at the
    // foot of its columns, where they would take the clicks meant for them. They go above the
    // panel at once, and once the window has been laid out and painted at its size, on up to the
    // nearest place that covers no control (a list's rows rather than a row of buttons), as near
    // the bottom as that allows; on a screen that has no such place they stay above the panel.
    // A user who moves them keeps their place.
    const QRect lyrics = g_pDesktopLrc->geometry();
    const QRect available = availableDesktop();
    const QRect abovePanel = clearAbove(lyrics, playPanelOnScreen(), available);
    if (abovePanel != lyrics)
        g_pDesktopLrc->moveLrc(abovePanel.top());
    onFirstPaint(this, [this, abovePanel, available] {
        if (!g_pDesktopLrc || g_pDesktopLrc->geometry() != abovePanel || !isVisible() || isMinimized())
            return;
        const QRect place = clearOfControls(abovePanel, controlsOnScreen(this), available);
        if (place != abovePanel)
            g_pDesktopLrc->moveLrc(place.top());
    });
}

void MainWindow::setupLyrics()
{
    if (!g_pDesktopLrc)
        return;
    g_setLyricDisplaySeam(g_pDesktopLrc);
    connect(g_pDesktopLrc, &desktopLrc::prevRequested, this, &MainWindow::playPrevSong);
    connect(g_pDesktopLrc, &desktopLrc::playPauseRequested, this, &MainWindow::resumeOrPause);
    connect(g_pDesktopLrc, &desktopLrc::nextRequested, this, &MainWindow::playNextSong);
    connect(g_pDesktopLrc, &desktopLrc::lyricBoxRequested, this, [this] {
        activateMainWnd();
        if (m_ppbcLRCBox)
            m_ppbcLRCBox->setChecked(true);
    });
    if (m_pBoxLrc) {
        connect(g_pDesktopLrc, &desktopLrc::boxTick, m_pBoxLrc, &kvrBoxLrc::setLrcState);
        connect(g_pDesktopLrc, &desktopLrc::boxLyricChanged, m_pBoxLrc, &kvrBoxLrc::setLrcData);
        connect(g_pDesktopLrc, &desktopLrc::boxTextChanged, m_pBoxLrc, &kvrBoxLrc::setLrcText);
    }
    if (!g_phttpHandler)
        return;
    // The remembered text goes with the answer and with the failure alike.
    g_phttpHandler->setRoute(
        HTTPREQUEST_TYPE_LRC, this, [this](const HttpAnswer &a) { dealwithLrcResponse(a.text, a.uUserData); },
        [this](const HttpAnswer &a) { m_hashLrcSearches.remove(a.uUserData); });
}

quintptr MainWindow::rememberLyricSearch(const QString &artistTitle)
{
    const quintptr ticket = ++m_uLastLrcSearch;
    m_hashLrcSearches.insert(ticket, artistTitle);
    return ticket;
}

void MainWindow::dealwithLrcResponse(const QString &s, quintptr uUserData)
{
    g_guarded("void __thiscall MainWindow::dealwithLrcResponse(class QString,unsigned int)", [&] {
        // The song the search was for, taken out whatever follows.
        const std::optional<QString> asked = m_hashLrcSearches.contains(uUserData)
                                                 ? std::optional<QString>(m_hashLrcSearches.take(uUserData))
                                                 : std::nullopt;
        const LrcDownload *shown = g_pDesktopLrc ? g_pDesktopLrc->lrcDownload() : nullptr;
        if (!asked || !shown)
            return;
        const QString artist = shown->singer();
        const QString title = shown->songName();
        // The song changed since the search was asked.
        if (artist + title != *asked)
            return;
        g_listLrcCandidates.clear();
        QDomDocument doc;
        if (!kvrxml::readXmlDocument(s, &doc)) {
            qCDebug(lcApp) << "Xml format not valid";
            return;
        }
        const QDomElement root = doc.documentElement();
        for (QDomElement song = root.firstChildElement(); !song.isNull(); song = song.nextSiblingElement()) {
            LrcCandidate candidate;
            candidate.id = childText(song, QStringLiteral("ID"), false);
            candidate.name = childText(song, QStringLiteral("Name"), true);
            candidate.artist = childText(song, QStringLiteral("AT"), true);
            g_listLrcCandidates << candidate;
            if (candidate.artist.compare(artist, Qt::CaseInsensitive) != 0 ||
                candidate.name.compare(title, Qt::CaseInsensitive) != 0)
                continue;
            // Kept under the name the song's lyric is looked up by: the candidate's own spelling
            // (another case, no singer) would never be found again.
            g_sPendingLrcName = shown->fileName();
            g_sPendingLrcId = candidate.id;
            qCDebug(lcApp) << "begin request  lrc etc.g_phttpHandler->startHttpRequest ID";
            if (g_phttpHandler)
                g_phttpHandler->startHttpRequest(QUrl(g_getSongInfoUrl(candidate.id)), HTTPREQUEST_TYPE_ID,
                                                 SongInfoAsker::kLyricLookup);
            return;
        }
        qCDebug(lcApp) << "----------begin display lrc dlg";
    });
}
