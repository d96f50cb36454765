/*
 * Decides whether a file on disk still matches its snapshot entry, trying the cheap checks first:
 * size, then local wall-clock time through the cached offsets of LocalClock, and only then a
 * conversion of the stored time to epoch milliseconds.
 */
#include "engine/controllers/localchange.h"

#include "records/syncfolder/snapshot.h"

namespace LocalChange {

namespace {

const qint64 kQuarterHour = 15 * 60 * 1000;
const qint64 kDay = 24 * 60 * 60 * 1000;

} // namespace

qint64 LocalClock::localMs(qint64 epochMs)
{
    // Division rounds toward zero, so negative times are shifted to round down: -1 gives bucket
    // -1, which starts at -900000, not bucket 0.
    const qint64 bucket = epochMs >= 0 ? epochMs / kQuarterHour : (epochMs - kQuarterHour + 1) / kQuarterHour;
    auto found = m_offsets.constFind(bucket);
    if (found == m_offsets.constEnd())
        found = m_offsets.insert(bucket, qint64(QDateTime::fromMSecsSinceEpoch(bucket * kQuarterHour).offsetFromUtc()) * 1000);
    return epochMs + found.value();
}

Verdict compare(const SnapshotEntry* entry, qint64 diskSize, qint64 diskEpochMs, LocalClock* clock)
{
    if (!entry || diskSize != entry->size())
        return Verdict::Changed;
    const QDateTime& stored = entry->modified();
    // The stored local time as wall-clock milliseconds needs no time zone.
    if (clock && stored.timeSpec() == Qt::LocalTime && stored.isValid()) {
        const qint64 storedLocal = stored.date().toJulianDay() * kDay + stored.time().msecsSinceStartOfDay();
        if (storedLocal == clock->localMs(diskEpochMs))
            return Verdict::Unchanged;
    }
    const qint64 storedMs = stored.toMSecsSinceEpoch();
    if (diskEpochMs == storedMs)
        return Verdict::Unchanged;
    if (diskEpochMs / 1000 != storedMs / 1000)
        return Verdict::Changed;
    // With 5000 stored, a disk time of 5250 is in doubt; with 5100 stored it is a change.
    return storedMs % 1000 == 0 ? Verdict::InDoubt : Verdict::Changed;
}

} // namespace LocalChange
