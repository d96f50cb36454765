#include "engine/controllers/syncanalyzer.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>

// One event applied on its own: a change found on the disk becomes a
// request for the cloud, a change found in the cloud an operation on the
// disk (or a download), by the table below.

bool SyncAnalyzer::resolveEvent(SyncFolder* folder, SyncEvent* event, bool localChange)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return false;
    event->setFailed(false);

    using Builder = SyncRequest* (SyncAnalyzer::*)(SyncFolder*, SyncEvent*, bool);
    using Action = bool (SyncAnalyzer::*)(SyncFolder*, SyncEvent*);
    // Disk changes become cloud requests; cloud changes become disk
    // operations, except file additions and updates, which are downloads.
    static const Builder localBuilders[4][2] = {
        { &SyncAnalyzer::addUpload, &SyncAnalyzer::addCreateRemoteFolder },
        { &SyncAnalyzer::addUpload, &SyncAnalyzer::addCreateRemoteFolder },
        { &SyncAnalyzer::addRenameRemoteFile, &SyncAnalyzer::addRenameRemoteFolder },
        { &SyncAnalyzer::addRemoveRemoteFile, &SyncAnalyzer::addRemoveRemoteFolder },
    };
    static const Action cloudActions[4][2] = {
        { nullptr, &SyncAnalyzer::addCreateLocalFolder },
        { nullptr, &SyncAnalyzer::addCreateLocalFolder },
        { &SyncAnalyzer::addRenameLocal, &SyncAnalyzer::addRenameLocal },
        { &SyncAnalyzer::addRemoveLocalFile, &SyncAnalyzer::addRemoveLocalFolder },
    };
    const int type = event->type();
    if (type < 0 || type > 3)
        return false;
    const int kind = event->isFile() ? 0 : 1;
    if (localChange)
        return (this->*localBuilders[type][kind])(folder, event, true) != nullptr;
    if (landsWhereUnreadable(folder, event))
        return false;
    if (const Action action = cloudActions[type][kind])
        return (this->*action)(folder, event);
    if (event->followsRename() && (!event->entry() || event->entry()->relativePath(true) != event->path())) {
        // The update of a renamed file whose rename could not be carried
        // out on the disk: the file is not where the update would go. A
        // later listing meets the two again.
        qDebug().noquote() << "resolveEvent: the renamed file is not in place, its update waits: " + event->path();
        return false;
    }
    if (diskFolderHoldsName(folder, event))
        return downloadBesideLocalFolder(folder, event);
    return addDownload(folder, event, true) != nullptr;
}
