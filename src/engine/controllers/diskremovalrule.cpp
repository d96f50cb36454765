/*
 * The mode is checked first, so the share's access level matters only for a bidirectional folder;
 * callers must pass a folder that is not null.
 */
#include "engine/controllers/diskremovalrule.h"

#include "engine/controllers/shareaccess.h"
#include "records/syncfolder/syncfolder.h"

namespace DiskRemovalRule {

bool accessRemoves(const SyncFolder* folder)
{
    return ShareAccess::allows(folder, ShareAccess::Remove);
}

Outcome of(const SyncFolder* folder)
{
    if (folder->folderMode() != SyncFolder::BidirectionalMode)
        return Outcome::Kept;
    return accessRemoves(folder) ? Outcome::Removed : Outcome::PutBack;
}

} // namespace DiskRemovalRule
