#include "foundation/utils/timeleftestimate.h"

#include <cmath>

namespace {

// Work left whose items hold more bytes each than this many times those the
// run has timed is of another kind: their cost per item says nothing of it.
const double kSameKind = 2.0;
// Items whose bytes take at least this many seconds each are costed by
// their bytes alone until one of them has ended.
const double kBytesOutweigh = 1.0;

} // namespace

void TimeLeftEstimate::Tally::add(double s, double b, double i)
{
    seconds = seconds * Memory + s;
    bytes = bytes * Memory + b;
    items = items * Memory + i;
}

void TimeLeftEstimate::reset()
{
    *this = TimeLeftEstimate();
}

void TimeLeftEstimate::sample(qint64 completed, qint64 total, qint64 itemsDone, qint64 items)
{
    m_remaining = qMax<qint64>(0, total - completed);
    m_itemsLeft = qMax<qint64>(0, items - itemsDone);
    if (m_lastCompleted < 0 || completed < m_lastCompleted || itemsDone < m_lastItems) {
        // The first second, or the run was counted anew: no step to measure.
        m_lastCompleted = completed;
        m_lastItems = itemsDone;
        m_quietSeconds = 0;
        return;
    }
    const qint64 bytes = completed - m_lastCompleted;
    const qint64 ended = itemsDone - m_lastItems;
    m_lastCompleted = completed;
    m_lastItems = itemsDone;
    const bool moved = bytes > 0 || ended > 0;
    if (m_movingSeconds == 0) {
        // Seconds before the first that moved (indexing, waiting for the
        // service) say nothing about the run's pace, and that first second
        // is only part of a second of it.
        if (moved)
            m_movingSeconds = 1;
        return;
    }
    ++m_movingSeconds;
    if (!moved) {
        ++m_quietSeconds;
        noteSecond(0);
        return;
    }
    const double seconds = 1 + m_quietSeconds;
    m_quietSeconds = 0;
    noteSecond(bytes);
    if (ended > 0)
        m_itemEnds.add(seconds, double(bytes), double(ended));
    else
        m_transfer.add(seconds, double(bytes), 0);
}

void TimeLeftEstimate::skip()
{
    // The bytes of a resumed transfer count from where it stood.
    m_lastCompleted = -1;
    m_lastItems = -1;
    m_quietSeconds = 0;
}

double TimeLeftEstimate::secondsPerByte() const
{
    return m_transfer.bytes > 0 ? m_transfer.seconds / m_transfer.bytes : -1;
}

double TimeLeftEstimate::secondsPerItem() const
{
    if (m_itemEnds.items <= 0)
        return -1;
    const double perByte = secondsPerByte();
    // Before any transfer was timed the bytes of the items are in their cost.
    const double bytesTook = perByte >= 0 ? perByte * m_itemEnds.bytes : 0;
    return qMax(0.0, m_itemEnds.seconds - bytesTook) / m_itemEnds.items;
}

qint64 TimeLeftEstimate::secondsLeft() const
{
    if (m_remaining == 0 && m_itemsLeft == 0 && m_movingSeconds > 0)
        return 0;
    if (m_movingSeconds < WarmUpSeconds)
        return -1;
    const double perByte = secondsPerByte();
    const double perItem = secondsPerItem();
    double left = 0;
    if (m_itemsLeft > 0 && perItem >= 0) {
        left += perItem * double(m_itemsLeft);
    } else if (m_itemsLeft > 1 && perByte >= 0
               && perByte * double(m_remaining) / double(m_itemsLeft) < kBytesOutweigh) {
        // No item has ended yet, and the items left are too small for
        // their bytes to outweigh what each costs besides.
        return -1;
    }
    if (m_remaining > 0) {
        if (perByte >= 0) {
            left += perByte * double(m_remaining);
        } else {
            // Only items have ended so far, their bytes in their cost: that
            // holds for more items like them, not for larger ones.
            const double timedBytesPerItem = m_itemEnds.bytes / qMax(1e-9, m_itemEnds.items);
            const double bytesPerItemLeft = double(m_remaining) / double(qMax<qint64>(1, m_itemsLeft));
            if (perItem < 0 || m_itemsLeft == 0 || bytesPerItemLeft > kSameKind * timedBytesPerItem + 1)
                return -1;
        }
    }
    // Rounded up, but not for the last bits of a division.
    return qint64(std::ceil(left - 1e-6));
}

void TimeLeftEstimate::noteSecond(qint64 bytes)
{
    m_lastSeconds[m_secondsSeen % SpeedSeconds] = bytes;
    ++m_secondsSeen;
}

qint64 TimeLeftEstimate::bytesPerSecond() const
{
    if (m_secondsSeen == 0)
        return -1;
    const int seconds = qMin(m_secondsSeen, int(SpeedSeconds));
    qint64 bytes = 0;
    for (int i = 0; i < seconds; ++i)
        bytes += m_lastSeconds[i];
    return bytes / seconds;
}
