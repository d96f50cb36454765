#ifndef TIMELEFTESTIMATE_H
#define TIMELEFTESTIMATE_H

#include <QtGlobal>

// The time left of a run and the speed it shows, from what this run has
// done lately and the time that took. A run's time goes two ways: every
// item costs about the same (its requests, the answers, the database), and
// every byte costs its share of the transfer rate. Many small files are
// nearly all the first, one large file nearly all the second, so one rate
// of bytes alone said minutes where seconds were left (small files first,
// then a large one) or the reverse. Both costs are measured:
//  - the cost of a byte from the seconds in which bytes moved and no item
//    ended (a transfer under way);
//  - the cost of an item from the seconds in which items ended, less the
//    cost of the bytes they moved.
// A second in which nothing visible happened (an answer awaited) is
// counted with the next second that moved something. Both are weighted
// toward the last seconds (about a ten-second memory), so a slow-down shows.
// Fed once a second; gives -1 (show nothing) until something has moved for
// a few seconds, and also while the work left is of a kind the run has not
// timed yet: a large file after small ones, before its bytes flowed, or
// many small items behind a large file, before one of them ended.
class TimeLeftEstimate
{
public:
    // Seconds with moving bytes or items needed before any figure is given.
    static const int WarmUpSeconds = 5;
    // Weight kept by the older seconds at each new one.
    static constexpr double Memory = 0.8;

    void reset();
    // One second passed with `completed` of `total` bytes and `itemsDone`
    // of `items` items done.
    void sample(qint64 completed, qint64 total, qint64 itemsDone = 0, qint64 items = 0);
    // A second in which the run did not move on purpose (paused, offline):
    // it neither lowers the rate nor counts toward the warm-up.
    void skip();

    qint64 secondsLeft() const;
    // The bytes of the last three seconds (fewer at the start) over their
    // time; -1 before a whole second of moving was seen.
    qint64 bytesPerSecond() const;

private:
    // Seconds, and what they moved, each older one weighted down.
    struct Tally
    {
        double seconds = 0;
        double bytes = 0;
        double items = 0;
        void add(double s, double b, double i);
    };
    double secondsPerByte() const;
    double secondsPerItem() const;
    void noteSecond(qint64 bytes);

    qint64 m_lastCompleted = -1;
    qint64 m_lastItems = -1;
    qint64 m_remaining = 0;
    qint64 m_itemsLeft = 0;
    // Seconds since the last one that moved something.
    int m_quietSeconds = 0;
    int m_movingSeconds = 0;
    Tally m_transfer; // seconds in which bytes moved and no item ended
    Tally m_itemEnds; // seconds in which items ended
    // The bytes of the last seconds, for the speed shown.
    static const int SpeedSeconds = 3;
    qint64 m_lastSeconds[SpeedSeconds] = {};
    int m_secondsSeen = 0;
};

#endif // TIMELEFTESTIMATE_H
