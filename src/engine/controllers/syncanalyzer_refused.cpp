#include "engine/controllers/syncanalyzer.h"

#include "engine/controllers/analyzerpaths.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

// A folder or file the disk removed in a followed share whose access level
// refuses removals ("create"): sent, the removal is refused, and the disk
// would stay without what the cloud still holds, every download into the
// folder failing. The disk gets it back instead. The item's entries are
// forgotten, so that the listing of its level finds the cloud's items new
// and brings them down; a folder is made again at once (with its marker),
// so that the run going on lists it as the folder it was, and a live
// removal asks for that listing.

void SyncAnalyzer::putBackOnDisk(SyncFolder* folder, SyncEvent* event)
{
    SnapshotEntry* entry = event->entry();
    const QString path = event->path();
    const bool isFolder = !event->isFile();
    qWarning().noquote() << QStringLiteral("The followed share \"%1\" does not let this account remove \"%2\": "
                                           "it comes back from the cloud")
                                .arg(folder->name(), path);
    if (entry && isFolder) {
        const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);
        const QFileInfo there(absolute);
        // Only below a root that is there: a missing root may be an
        // unmounted drive.
        if (!absolute.isEmpty() && folder->rootIsPaired() && !there.exists() && !there.isSymLink()
            && QDir().mkpath(absolute))
            Utility::createLocalFolderIdFile(absolute, entry->folderId(), folder->name());
        if (!entry->isLoaded())
            SnapshotEntry::loadChildrenFromDatabase(entry);
        for (int i = entry->childCount() - 1; i >= 0; --i)
            dropEntry(folder, entry->child(i));
        folder->watchPath(path, true);
    } else if (entry) {
        dropEntry(folder, entry);
        event->setEntry(nullptr);
    }
    emit removalRefused(folder, path, isFolder);
    emit listingWanted(folder);
}
