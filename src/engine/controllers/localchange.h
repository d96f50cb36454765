#ifndef LOCALCHANGE_H
#define LOCALCHANGE_H

#include <QDateTime>
#include <QHash>

class SnapshotEntry;

// Whether a file on disk is still the version the snapshot recorded at the
// last synchronisation.
namespace LocalChange {

enum class Verdict { Unchanged, Changed, InDoubt };

// Local wall-clock times of file times, for comparing with the snapshot's
// times (kept as local times) without a time-zone conversion per file: the
// offset from UTC is looked up once per quarter of an hour, the step at
// which every time zone changes its offset. One per pass.
class LocalClock
{
public:
    qint64 localMs(qint64 epochMs);

private:
    QHash<qint64, qint64> m_offsets;
};

// Size and time against the entry. Times compare to the millisecond. A
// stored time without milliseconds (rows of older versions kept only whole
// seconds) that matches the disk's second cannot tell an edit within that
// second from no edit: that case is in doubt. The clock, when given, lets
// the common case (the same time) pass without a conversion.
Verdict compare(const SnapshotEntry* entry, qint64 diskSize, qint64 diskEpochMs,
                LocalClock* clock = nullptr);

} // namespace LocalChange

#endif // LOCALCHANGE_H
