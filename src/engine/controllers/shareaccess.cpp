#include "engine/controllers/shareaccess.h"

#include "records/syncfolder/syncfolder.h"

namespace {

// "read" lists and downloads, "create" also uploads new files and makes
// folders, "update" also replaces, renames and removes.
struct AccessLevel
{
    int level;
    bool replaces;
    bool renames;
    bool removes;
};

const AccessLevel kLevels[] = {
    { SyncFolder::ReadFavorite, false, false, false },
    { SyncFolder::CreateFavorite, false, false, false },
    { SyncFolder::UpdateFavorite, true, true, true },
};

} // namespace

namespace ShareAccess {

bool allows(const SyncFolder* folder, Change change)
{
    if (!folder->isFavorite())
        return true;
    const int level = folder->favoriteType();
    for (const AccessLevel& known : kLevels) {
        if (known.level != level)
            continue;
        switch (change) {
        case Replace:
            return known.replaces;
        case Rename:
            return known.renames;
        case Remove:
            return known.removes;
        }
    }
    // A level the service never named grants nothing.
    return false;
}

Outcome of(const SyncFolder* folder, Change change)
{
    if (allows(folder, change))
        return Outcome::Sent;
    return folder->folderMode() == SyncFolder::BidirectionalMode ? Outcome::PutBack : Outcome::Refused;
}

} // namespace ShareAccess
