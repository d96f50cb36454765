#include "engine/controllers/knownfolderlook.h"

#include "foundation/utils/foldermarker.h"
#include "foundation/utils/utility.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>

bool KnownFolderLook::markAndDecide(SyncFolder* folder, const SnapshotEntry* entry, const QString& directory,
                                    bool firstRun)
{
    const QString id = entry->folderId();
    // A marker that already holds the id is left as it is: one read in
    // place of a write per folder and look.
    bool madeAnew = false;
    if (FolderMarker::folderIdIn(directory, folder->name()) != id)
        madeAnew = Utility::createLocalFolderIdFile(directory, id, folder->name()) && !firstRun;
    return madeAnew || (!firstRun && folder->isOutOfSight(directory));
}

void KnownFolderLook::lookWhole(SyncFolder* folder, const QString& directory)
{
    qDebug().noquote() << "AnalyzeFolders, looked at whole (not the folder the last look saw): " + directory;
    folder->unwatchPath(directory, false, true);
    folder->watchPath(directory, true);
}
