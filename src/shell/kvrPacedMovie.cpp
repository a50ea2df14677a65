#include "shell/kvrPacedMovie.h"

#include <QElapsedTimer>
#include <QMovie>
#include <QTimer>

#include <utility>

namespace {

constexpr qint64 kLongestRestMs = 2000;

class MoviePacer : public QObject
{
public:
    explicit MoviePacer(QMovie *movie)
        : QObject(movie)
        , m_movie(movie)
        , m_rest(new QTimer(this))
    {
        setObjectName(QStringLiteral("kvrMoviePacer"));
        m_rest->setObjectName(QStringLiteral("kvrMovieRest"));
        m_rest->setSingleShot(true);
        connect(m_rest, &QTimer::timeout, this, [this] {
            if (m_movie->state() == QMovie::Paused)
                m_movie->setPaused(false);
        });
        connect(movie, &QMovie::stateChanged, this, [this](QMovie::MovieState state) {
            // Whatever the owner does to the movie ends a rest, and its word stands: a rest that
            // ran on would resume a movie the owner paused (hidden) or started anew meanwhile.
            // QMovie reports every pause, also of a movie that rests paused already.
            m_rest->stop();
            // Lateness counts from the (re)start: a stopped or resting movie was not late.
            if (state == QMovie::Running)
                m_sinceFrame.restart();
            else if (state == QMovie::NotRunning)
                m_sinceFrame.invalidate();
        });
        connect(movie, &QMovie::frameChanged, this, &MoviePacer::onFrame);
    }

private:
    void onFrame()
    {
        const int delay = std::exchange(m_nFrameDelay, qMax(0, m_movie->nextFrameDelay()));
        if (!m_sinceFrame.isValid())
            return;
        const qint64 late = m_sinceFrame.restart() - delay;
        if (late <= delay || m_movie->state() != QMovie::Running)
            return;
        m_movie->setPaused(true);
        // Started after the pause, whose own report would end it at once.
        m_rest->start(int(qMin(late, kLongestRestMs)));
    }

    QMovie *m_movie;
    QTimer *m_rest;             // the movie's rest, while it lasts
    QElapsedTimer m_sinceFrame; // since the last frame, or since the movie ran again
    int m_nFrameDelay = 0;      // what the last frame asked to stay
};

} // namespace

void kvrPaceMovie(QMovie *movie)
{
    if (movie && !movie->findChild<QObject *>(QStringLiteral("kvrMoviePacer"), Qt::FindDirectChildrenOnly))
        new MoviePacer(movie);
}
