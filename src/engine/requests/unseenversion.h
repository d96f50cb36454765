#ifndef UNSEENVERSION_H
#define UNSEENVERSION_H

// The cloud holds a version of a name that this device never saw (another
// device stored it) while the disk's file of that name is to go up: both
// versions are kept, and one of them leaves the name. Which one depends on
// the folder's mode alone, and every route that meets the case (an
// upload's check of the cloud, an announcement during an upload, a run's
// comparison of both sides) asks here.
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

} // namespace UnseenVersion

#endif // UNSEENVERSION_H
