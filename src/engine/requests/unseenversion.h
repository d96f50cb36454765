#ifndef UNSEENVERSION_H
#define UNSEENVERSION_H

#include <QString>

// The cloud holds a version of a name that this device never saw (another
// device stored it) while the disk's file of that name is to go up: both
// versions are kept, and one of them leaves the name. Which one depends on
// the folder's mode alone, and every route that meets the case (an
// upload's check of the cloud, an announcement during an upload, a run's
// comparison of both sides) asks here.
class SnapshotEntry;

namespace UnseenVersion {

enum class Aside {
    // The disk's file takes a conflict name and goes up under it; the
    // cloud's version comes down under the name (two-way).
    DiskFile,
    // The cloud's document takes a conflict name in the cloud and stays
    // there; the disk's file goes up under its own name. The disk is not
    // touched (upload-only: the mode never changes the disk).
    CloudDocument,
};

// By SyncFolder::FolderMode. A download-only folder sends nothing up; its
// runs keep the disk's version in the trash before the cloud's comes down.
Aside whichStepsAside(int folderMode);

// The unseen document may be one the rows know by its id under another
// name of the same folder: another device renamed a synced file onto this
// name. In an upload-only folder the disk's names win, so it takes back
// the name the rows know it by, as a run's rename back does; the entry of
// that name is returned. Otherwise (another mode, a document the rows do
// not know, or known under this very name) nullptr: it takes a conflict
// name.
const SnapshotEntry* renamedOntoName(int folderMode, const SnapshotEntry* parent, const QString& documentId,
                                     const QString& folderId, const QString& name);

} // namespace UnseenVersion

#endif // UNSEENVERSION_H
