#ifndef EVENTSTAMP_H
#define EVENTSTAMP_H

#include <QDateTime>

#include <atomic>

// When something happened in the emulator: the wall clock in milliseconds
// for a reader, and a number that grows by one with every stamp taken, so
// that two events of the same millisecond still have an order. A stamp of
// order 0 means "never".
struct EventStamp
{
    qint64 order = 0;
    qint64 msecs = 0;

    bool isValid() const { return order > 0; }
    bool isBefore(const EventStamp& other) const { return isValid() && other.isValid() && order < other.order; }

    static EventStamp now()
    {
        // One counter for the whole program (an inline function's static is
        // one object across translation units).
        static std::atomic<qint64> counter{ 0 };
        return EventStamp{ ++counter, QDateTime::currentMSecsSinceEpoch() };
    }
};

#endif // EVENTSTAMP_H
