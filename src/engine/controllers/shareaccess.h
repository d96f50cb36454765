#ifndef SHAREACCESS_H
#define SHAREACCESS_H

class SyncFolder;

// What a followed share's access level lets this account do with the
// share's items, as the service grants it; an own folder lets everything.
// Every builder of a cloud change asks here before it sends one, on a run
// and live alike, so that a change the service would refuse is never sent
// and the disk is put back to what the cloud holds instead.
namespace ShareAccess {

// A change of an item the share already holds. New files and folders are
// no such change: every level that lets this account write takes them.
// The values travel in the refusal signals up to the window.
enum Change { Replace = 0, Rename = 1, Remove = 2 };

bool allows(const SyncFolder* folder, Change change);

// What becomes of a change the disk made, by the access level and the
// folder's mode.
enum class Outcome {
    // Sent to the cloud.
    Sent,
    // Refused by the level in a two-way folder: the disk is put back to
    // what the cloud holds, and the user is told.
    PutBack,
    // Refused by the level in a one-way folder, which never takes the
    // cloud's side over the disk's: nothing is sent, the disk stays.
    Refused
};

Outcome of(const SyncFolder* folder, Change change);

} // namespace ShareAccess

#endif // SHAREACCESS_H
