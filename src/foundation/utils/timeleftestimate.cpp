#include "foundation/utils/timeleftestimate.h"

#include <cmath>

void TimeLeftEstimate::reset()
{
    *this = TimeLeftEstimate();
}

void TimeLeftEstimate::sample(qint64 completed, qint64 total)
{
    m_remaining = qMax<qint64>(0, total - completed);
    if (m_lastCompleted < 0 || completed < m_lastCompleted) {
        // The first second, or the run's total was counted anew: no step to
        // measure yet.
        m_lastCompleted = completed;
        return;
    }
    const double step = double(completed - m_lastCompleted);
    m_lastCompleted = completed;
    if (m_movingSeconds == 0) {
        // Seconds before the first byte (indexing, waiting for the service)
        // say nothing about the transfer rate, and the first second with
        // bytes is only part of a second of transfer.
        if (step > 0)
            m_movingSeconds = 1;
        return;
    }
    if (m_movingSeconds == 1) {
        m_rate = step;
    } else {
        m_rate = Smoothing * step + (1.0 - Smoothing) * m_rate;
    }
    ++m_movingSeconds;
}

void TimeLeftEstimate::skip()
{
    // The bytes of a resumed transfer count from where it stood.
    m_lastCompleted = -1;
}

qint64 TimeLeftEstimate::secondsLeft() const
{
    if (m_remaining == 0 && m_movingSeconds > 0)
        return 0;
    if (m_movingSeconds < WarmUpSeconds || m_rate < 1.0)
        return -1;
    return qint64(std::ceil(double(m_remaining) / m_rate));
}
