#include "engine/controllers/unsentchanges.h"

#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/localchange.h"
#include "engine/controllers/localdirectory.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

namespace {

QString unreadableName(const QString& relative)
{
    return (relative.isEmpty() ? QStringLiteral(".") : relative) + QStringLiteral("/ (could not be read)");
}

void collect(SnapshotEntry* level, bool readRows, const QString& directory, const QString& relative, int most,
             LocalChange::LocalClock* clock, QStringList* unsent)
{
    if (level && readRows)
        SnapshotEntry::loadChildrenFromDatabase(level);
    const LocalListing listing = listLocalDirectory(directory);
    // A directory not read whole may hold changes nobody can count: it is
    // named as such, so that the user is never told of fewer than there are.
    if (!listing.whole && unsent->size() < most)
        unsent->append(unreadableName(relative));
    for (const LocalItem& item : listing.items) {
        if (unsent->size() >= most)
            return;
        // What the local pass never sends (a hidden folder, a staging file)
        // is no change that failed to go up.
        if (item.isDir ? item.name.startsWith(QLatin1Char('.')) : AnalyzerPaths::isNotForTheCloud(item.name))
            continue;
        SnapshotEntry* known = level ? level->findChildByName(item.name, false) : nullptr;
        const QString path = relative.isEmpty() ? item.name : relative + QLatin1Char('/') + item.name;
        if (item.isDir) {
            collect(known && !known->isFile() ? known : nullptr, readRows, directory + QLatin1Char('/') + item.name, path,
                    most, clock, unsent);
            continue;
        }
        // A stored time that cannot tell an edit within its second from none
        // is no change the user is told of.
        if (!known || !known->isFile()
            || LocalChange::compare(known, item.size, item.modifiedMs, clock) == LocalChange::Verdict::Changed)
            unsent->append(path);
    }
}

} // namespace

QStringList unsentChanges(SyncFolder* folder, int most)
{
    QStringList unsent;
    if (!folder || !folder->snapshot())
        return unsent;
    LocalChange::LocalClock clock;
    // Until a run of the folder ended, the rows under its cloud folder's id
    // are not its own: nothing of it went up.
    const bool readRows = folder->lastSync().isValid();
    collect(folder->snapshot()->rootEntry(), readRows, folder->localPath(), QString(), most, &clock, &unsent);
    unsent.sort();
    return unsent;
}
