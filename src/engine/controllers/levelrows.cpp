#include "engine/controllers/levelrows.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>

namespace LevelRows {

void readBeforeComparing(SyncFolder* folder, SnapshotEntry* level)
{
    if (!folder || !level || level->isFile() || level->isLoaded())
        return;
    // A run's end stores the last sync time: without one, no run ended.
    if (!folder->lastSync().isValid() && level == folder->snapshot()->rootEntry()) {
        qDebug().noquote() << "onRemoteFetched: first run, stored rows not read: \"" + folder->localPath() + "\"";
        level->setLoaded(true);
        return;
    }
    SnapshotEntry::loadChildrenFromDatabase(level);
}

} // namespace LevelRows
