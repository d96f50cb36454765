#ifndef KNOWNFOLDERLOOK_H
#define KNOWNFOLDERLOOK_H

#include <QString>

class SnapshotEntry;
class SyncFolder;

// A folder the rows know, found on the disk under its name by the look at
// its parent. The name alone does not make it the folder the last sync saw:
// the disk may have moved that one away and made another under its name,
// and the live path then never looks into the new one (its new files never
// go up, the old one's files it lacks are never taken as removed).
namespace KnownFolderLook {

// Marks the directory as the entry's folder. True when it must be looked at
// whole: it carried no marker of that folder (a directory made anew), or the
// watcher does not see it (its watch went with the folder moved away).
// A sync folder's first run, which looks at and watches each level as it
// goes, asks nothing.
bool markAndDecide(SyncFolder* folder, const SnapshotEntry* entry, const QString& directory, bool firstRun);

// The whole look: the directory is watched anew with all below it and each
// of its folders reported changed, so that every level of it is compared
// with its rows as a run compares it (new files go up, what the rows have
// and the disk lacks goes through the removal rule). A run, which goes
// through every level anyway, leaves it watched again.
void lookWhole(SyncFolder* folder, const QString& directory);

} // namespace KnownFolderLook

#endif // KNOWNFOLDERLOOK_H
