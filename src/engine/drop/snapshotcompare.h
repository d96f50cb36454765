#ifndef SNAPSHOTCOMPARE_H
#define SNAPSHOTCOMPARE_H

#include <QDateTime>
#include <QString>

class SnapshotEntry;

// The rules that every comparison of snapshot trees shares: how two entries'
// times, sizes and checksums are compared, and how an entry found alike on
// both sides is taken into the main tree.
namespace SnapshotCompare {

// What a checksum reads when the file could not be read.
QString unavailable();

// The path from the root built from names alone, never from pending new names.
QString namePath(const SnapshotEntry* entry);

// A time as the comparisons read it: to the second, in UTC.
QString timeText(const QDateTime& time);

// A file changed when its time or its size changed.
bool fileChanged(const SnapshotEntry* before, const SnapshotEntry* now);

// Two checksums name the same content only when they are real digests: an
// empty or "unavailable" checksum matches nothing, not even itself.
bool sameContent(const QString& first, const QString& second);

// A file found alike locally and in the cloud, appended to parent in the
// main tree as synchronised: the local name, size and time, the cloud ids and
// checksum, and the cloud's name, size and time as last synchronised.
SnapshotEntry* appendSynchronisedFile(SnapshotEntry* parent, const SnapshotEntry* local,
                                      const SnapshotEntry* remote);

}

#endif // SNAPSHOTCOMPARE_H
