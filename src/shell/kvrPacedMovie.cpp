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
    {
        setObjectName(QStringLiteral("kvrMoviePacer"));
        connect(movie, &QMovie::stateChanged, this, [this](QMovie::MovieState state) {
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
        QTimer::singleShot(qMin(late, kLongestRestMs), this, [this] {
            // The owner may have stopped or restarted the movie meanwhile.
            if (m_movie->state() == QMovie::Paused)
                m_movie->setPaused(false);
        });
    }

    QMovie *m_movie;
    QElapsedTimer m_sinceFrame; // since the last frame, or since the movie ran again
    int m_nFrameDelay = 0;      // what the last frame asked to stay
};

} // namespace

void kvrPaceMovie(QMovie *movie)
{
    if (movie && !movie->findChild<QObject *>(QStringLiteral("kvrMoviePacer"), Qt::FindDirectChildrenOnly))
        new MoviePacer(movie);
}
