#pragma once

class QMovie;

// Makes movie give way to a window that cannot keep up with it. A window with a web view in it
// composes the whole window again at each paint, and the web engine's own work runs on the GUI
// thread between paints: on a slow machine, where one paint takes longer than a frame, a movie
// that never waited would keep the window painting and leave pages loading for minutes.
//
// A frame that comes later than twice its delay makes the movie rest, paused, for as long as the
// frame was late (two seconds at most), so its paints take about half of the thread at most. On a
// machine that keeps up nothing changes. The movie's owner starts, stops, pauses and resumes it as
// before, and its word wins: whatever it does during a rest ends the rest, so a rest never resumes
// a movie its owner paused (a mark hidden) or stopped meanwhile. The rest's timer is the pacer's
// child "kvrMovieRest" (the pacer: the movie's child "kvrMoviePacer"), active only while a rest
// lasts.
void kvrPaceMovie(QMovie *movie);
