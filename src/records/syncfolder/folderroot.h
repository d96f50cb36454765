#ifndef FOLDERROOT_H
#define FOLDERROOT_H

#include <QString>
#include <QtGlobal>

// Whether a sync folder's root still leads to the directory that was paired.
//
// A root is judged by the directory it leads to: the directory itself, or
// the one a link in its place points to (the user keeps the files on
// another disk and made the folder a link there before pairing). That
// directory is recorded by device and inode the first time a run finds it.
// The root syncs while it leads to that directory, directly or through a
// link. A root that leads elsewhere (a link to a folder of keys, another
// disk's folder, an empty mount point) would have its target's files
// uploaded and its missing files taken for removals, so it is refused;
// a link that leads nowhere (its drive not mounted) is refused too, and
// the folder waits for it.
// A directory is taken as the folder without a word from its marker only
// at the first sight of a folder that was never synced. A folder that was
// synced and has no identity recorded (an older database) is the directory
// at its root only when that carries the folder's marker; otherwise the
// directory could be anything the root leads to now, and it is refused.
// Two kinds of other directory carry the folder's own marker with its
// cloud id and are the folder all the same: a removable or network drive
// mounted again (the same inode on a device of another number), which is
// the folder as it was and syncs on; and a folder the user moved or
// restored (another inode), whose content may be older or newer than the
// last sync saw, which is taken up as a first sync.
class FolderRoot
{
public:
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool known = false;

        bool operator==(const Identity& other) const
        {
            return known == other.known && device == other.device && inode == other.inode;
        }
        bool operator!=(const Identity& other) const { return !(*this == other); }
    };

    enum Verdict {
        Paired,        // the recorded directory
        FirstSeen,     // a directory at a never synced folder's root, no identity recorded yet
        Remounted,     // the same inode on another device, holding the folder's marker
        Moved,         // another directory (or an unrecorded one) holding the folder's marker
        Missing,       // nothing there
        Link,          // a link that leads to no directory, or to another one
        NotADirectory, // a file or another kind of entry
        Replaced,      // another directory without the folder's marker
        Unreadable,    // the entry cannot be looked at
        Claimed,       // a never synced folder's root holding the marker of another cloud folder
    };

    // What is at path now; found is set for the directory it leads to.
    // markerId is the folder's cloud id ("" when not known yet), markerName
    // the sync folder's name, which names its marker files. neverSynced
    // tells whether a directory may be a first sight (paired unknown).
    static Verdict look(const QString& path, const Identity& paired, const QString& markerId,
                        const QString& markerName, bool neverSynced, Identity* found);

    // A root the folder may be synced through.
    static bool isUsable(Verdict verdict)
    {
        return verdict == Paired || verdict == FirstSeen || verdict == Remounted || verdict == Moved;
    }

    // Why a root is refused, for the user ("" for a usable one and for a
    // missing one, which the run handles on its own).
    static QString problemText(Verdict verdict);
};

#endif // FOLDERROOT_H
