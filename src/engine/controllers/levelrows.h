#ifndef LEVELROWS_H
#define LEVELROWS_H

class SnapshotEntry;
class SyncFolder;

// A folder's level of the snapshot is read from its stored rows the first
// time it is compared with the disk or the cloud, on a run's listing and on
// every other look at the disk alike (a folder just made in the cloud, a
// live change): compared unread, a file the rows hold looks new, goes up
// beside its row, and the level holds two rows of one name from then on.
namespace LevelRows {

// Reads the level's rows unless it is read already. The root of a folder
// whose first run has not ended is the exception: the rows kept under its
// cloud folder's id are not its own yet (a folder that paired it before,
// or still does); read, each item they know and this disk lacks would look
// removed here. It is marked read, and the first run merges both sides.
void readBeforeComparing(SyncFolder* folder, SnapshotEntry* level);

} // namespace LevelRows

#endif // LEVELROWS_H
