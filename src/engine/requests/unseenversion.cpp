/*
 * Compares the folder mode with upload-only and turns the answer into the side to move or the row
 * to rename back to; both functions keep no state.
 */
#include "engine/requests/unseenversion.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

namespace UnseenVersion {

Aside whichStepsAside(int folderMode)
{
    return folderMode == SyncFolder::UploadMode ? Aside::CloudDocument : Aside::DiskFile;
}

const SnapshotEntry* renamedOntoName(int folderMode, const SnapshotEntry* parent, const QString& documentId,
                                     const QString& folderId, const QString& name)
{
    if (folderMode != SyncFolder::UploadMode || !parent || documentId.isEmpty())
        return nullptr;
    // Reached only with a non-null parent and a non-empty id, which the check above ensures.
    const SnapshotEntry* known = parent->findByCloudId(documentId, folderId, false);
    return known && known->isFile() && !known->name().isEmpty() && known->name() != name ? known : nullptr;
}

} // namespace UnseenVersion
