#ifndef LOCALCHANGE_H
#define LOCALCHANGE_H

#include <QDateTime>
#include <QFileInfo>
#include <functional>

class SnapshotEntry;

// Whether a file on disk is still the version the snapshot recorded at the
// last synchronisation.
namespace LocalChange {

enum class Verdict { Unchanged, Changed, InDoubt };

// Size and time against the entry. Times compare to the millisecond. A
// stored time without milliseconds (rows of older versions kept only whole
// seconds) that matches the disk's second cannot tell an edit within that
// second from no edit: that case is in doubt.
Verdict compare(const SnapshotEntry* entry, qint64 diskSize, const QDateTime& diskModified);

// The verdict made final: a doubt is settled by the content digest, which
// digestOf computes for the file (empty when unreadable, which counts as
// changed). When the digest shows the same content the entry takes the
// disk's time, so the next comparison needs no digest.
bool isUnchanged(SnapshotEntry* entry, const QFileInfo& file,
                 const std::function<QString()>& digestOf);

} // namespace LocalChange

#endif // LOCALCHANGE_H
