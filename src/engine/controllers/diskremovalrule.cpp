#include "engine/controllers/diskremovalrule.h"

#include "records/syncfolder/syncfolder.h"

namespace {

// What each access level of a followed share lets a follower do with the
// share's items, as the service grants it: "read" lists and downloads,
// "create" also uploads new files and makes folders, "update" also
// renames, replaces and removes.
struct AccessLevel
{
    int level;
    bool removes;
};

const AccessLevel kLevels[] = {
    { SyncFolder::ReadFavorite, false },
    { SyncFolder::CreateFavorite, false },
    { SyncFolder::UpdateFavorite, true },
};

} // namespace

namespace DiskRemovalRule {

bool accessRemoves(const SyncFolder* folder)
{
    if (!folder->isFavorite())
        return true;
    const int level = folder->favoriteType();
    for (const AccessLevel& known : kLevels) {
        if (known.level == level)
            return known.removes;
    }
    // A level the service never named grants nothing.
    return false;
}

Outcome of(const SyncFolder* folder)
{
    if (folder->folderMode() != SyncFolder::BidirectionalMode)
        return Outcome::Kept;
    return accessRemoves(folder) ? Outcome::Removed : Outcome::PutBack;
}

} // namespace DiskRemovalRule
