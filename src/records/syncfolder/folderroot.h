#ifndef FOLDERROOT_H
#define FOLDERROOT_H

#include <QString>
#include <QtGlobal>

// Whether a sync folder's root is still the directory that was paired.
//
// The root must be a real directory, looked at without following a link: a
// root turned into a link (to a folder of keys, to another disk) would
// otherwise be synced through, its target's files uploaded and its missing
// files taken for removals. It must also be the same directory: the device
// and inode recorded when the folder was first seen as a real directory. A
// directory with another identity is accepted only when it holds the sync
// folder's own marker with the folder's cloud id (the user moved or restored
// it); an empty directory in its place (an unmounted drive's mount point, a
// folder made again by hand) is refused.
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
        FirstSeen,     // a real directory, no identity recorded yet
        Moved,         // another directory holding the folder's marker
        Missing,       // nothing there
        Link,          // a symbolic link (whatever it points to)
        NotADirectory, // a file or another kind of entry
        Replaced,      // another directory without the folder's marker
        Unreadable,    // the entry cannot be looked at
    };

    // What is at path now; found is set for a real directory.
    // markerId is the folder's cloud id ("" when not known yet), markerName
    // the sync folder's name, which names its marker files.
    static Verdict look(const QString& path, const Identity& paired, const QString& markerId,
                        const QString& markerName, Identity* found);

    // A root the folder may be synced through.
    static bool isUsable(Verdict verdict) { return verdict == Paired || verdict == FirstSeen || verdict == Moved; }

    // Why a root is refused, for the user ("" for a usable one and for a
    // missing one, which the run handles on its own).
    static QString problemText(Verdict verdict);
};

#endif // FOLDERROOT_H
