/*
 * Forwards each command to the sync controller and tolerates a null one. The && stops before the
 * call in that case, so false means either that there is no controller or that the controller
 * itself answered false. The controller is held as a plain pointer and not deleted here.
 */
#include "gui/tabs/synccommands.h"

#include "engine/controllers/synccontroller.h"

SyncControllerCommands::SyncControllerCommands(SyncController* controller)
    : syncController(controller)
{
}

bool SyncControllerCommands::startSync()
{
    return syncController && syncController->startSync();
}

bool SyncControllerCommands::startScheduledSync()
{
    return syncController && syncController->startScheduledSync();
}

bool SyncControllerCommands::startIndexFolders()
{
    return syncController && syncController->startIndexFolders();
}

bool SyncControllerCommands::startSyncFolder(SyncFolder* folder)
{
    return syncController && syncController->startSyncFolder(folder);
}

bool SyncControllerCommands::Pause()
{
    return syncController && syncController->Pause();
}

bool SyncControllerCommands::Resume()
{
    return syncController && syncController->Resume();
}

bool SyncControllerCommands::Stop()
{
    return syncController && syncController->Stop(false);
}

bool SyncControllerCommands::StopFolder(SyncFolder* folder)
{
    return syncController && syncController->StopFolder(folder);
}

bool SyncControllerCommands::RemoveFolder(SyncFolder* folder)
{
    return syncController && syncController->RemoveFolder(folder);
}

void SyncControllerCommands::requestCheckFolderMemory(SyncFolder* folder)
{
    // Has no result, so a missing controller goes unnoticed by the caller.
    if (syncController)
        syncController->requestCheckFolderMemory(folder);
}
