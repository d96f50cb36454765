#ifndef DISKREMOVALRULE_H
#define DISKREMOVALRULE_H

class SyncFolder;

// What becomes of a folder or file that the disk removed from a sync folder,
// by the folder's mode and, in a followed share, by what the share lets
// this account do. One rule for an own folder and a followed share of every
// access level, on a run and live alike: the owner and the other followers
// of a share are other devices, whose work is kept as another device's is.
namespace DiskRemovalRule {

enum class Outcome {
    // The mode carries no removal to the cloud (download-only,
    // upload-only): the cloud keeps the item, as that mode does.
    Kept,
    // Removed in the cloud as far as it is still what the last sync saw;
    // what is newer stays there and comes back (SyncRequestRemove).
    Removed,
    // The service refuses removals at the share's access level: the disk
    // gets back what the cloud holds, and the user is told.
    PutBack
};

Outcome of(const SyncFolder* folder);

// The share's access level lets this account remove items ("update");
// an own folder always does.
bool accessRemoves(const SyncFolder* folder);

} // namespace DiskRemovalRule

#endif // DISKREMOVALRULE_H
