#ifndef TIMELEFTESTIMATE_H
#define TIMELEFTESTIMATE_H

#include <QtGlobal>

// The time left of a run, from the rate the bytes moved at lately rather
// than from the run's whole average: indexing, a pause or a slow start would
// otherwise swell the figure for the rest of the run. Fed once a second with
// the completed and total bytes; gives -1 (show nothing) until the rate has
// been seen for a few seconds.
class TimeLeftEstimate
{
public:
    // Seconds with moving bytes needed before any figure is given.
    static const int WarmUpSeconds = 5;
    // Weight of the newest second in the smoothed rate (about a ten-second
    // memory).
    static constexpr double Smoothing = 0.2;

    void reset();
    // One second passed with `completed` of `total` bytes done.
    void sample(qint64 completed, qint64 total);
    // A second in which the run did not move on purpose (paused, offline):
    // it neither lowers the rate nor counts toward the warm-up.
    void skip();

    qint64 secondsLeft() const;
    double bytesPerSecond() const { return m_rate; }

private:
    qint64 m_lastCompleted = -1;
    qint64 m_remaining = 0;
    double m_rate = 0;
    int m_movingSeconds = 0;
};

#endif // TIMELEFTESTIMATE_H
