#include "engine/controllers/synccontroller.h"

#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QDebug>
#include <QTimer>

// A sync folder's root is looked at before anything is read or written for
// the folder: at a run's start, at every live change from either side and
// before each request. A root that does not lead to the paired directory (a
// link elsewhere, a file, another directory) holds the folder instead: nothing of the
// directory there reaches the cloud, nothing in it is written or removed,
// and nothing in the cloud is removed for what it lacks.

bool SyncController::rootTakesChange(SyncFolder* folder)
{
    const FolderRoot::Verdict verdict = folder->checkRoot(false);
    switch (verdict) {
    case FolderRoot::Paired:
    case FolderRoot::FirstSeen:
    case FolderRoot::Remounted:
    case FolderRoot::Missing:
        return true;
    case FolderRoot::Moved: {
        // The user moved or restored the folder: its snapshot describes the
        // old directory, so a run takes the new one up as a first sync.
        qWarning().noquote() << "The root was moved, a run takes it up: \"" + folder->localPath() + "\"";
        const bool busy = isActive(folder) || folder->activeRequests() > 0;
        onStopFolder(folder, false);
        QTimer::singleShot(0, this, [this, folder, busy]() {
            if (!isListedFolder(folder))
                return;
            queueFolder(folder, RunCause::Rerun);
            if (busy)
                sendNextRequest(nullptr, nullptr);
        });
        return false;
    }
    default:
        holdForRoot(folder, verdict);
        return false;
    }
}

void SyncController::holdForRoot(SyncFolder* folder, FolderRoot::Verdict verdict)
{
    const QString problem = FolderRoot::problemText(verdict);
    // Already held for this and waiting for its next look.
    if (folder->status() == 0 && folder->rootProblem() == problem)
        return;
    qWarning().noquote() << "The folder \"" + folder->localPath() + "\" is held: " + problem;
    const bool busy = isActive(folder) || folder->activeRequests() > 0;
    onStopFolder(folder, false);
    setFolderSyncState(folder, 0);
    setFolderStatus(folder, 0);
    noteRootProblem(folder, problem);
    scheduleRetry(folder, "its root is not the folder that was paired");
    if (!heldRootCheck) {
        heldRootCheck = new QTimer(this);
        heldRootCheck->setInterval(WritableCheckMs);
        connect(heldRootCheck, &QTimer::timeout, this, &SyncController::checkHeldRoots);
    }
    if (!heldRootCheck->isActive())
        heldRootCheck->start();
    // Requests of the folder that were running are gone: the run goes on
    // with the rest. Posted, since a caller may be inside the dispatch.
    if (busy)
        QTimer::singleShot(0, this, [this]() { sendNextRequest(nullptr, nullptr); });
}

void SyncController::noteRootProblem(SyncFolder* folder, const QString& problem)
{
    if (folder->rootProblem() == problem)
        return;
    folder->setRootProblem(problem);
    emit folderRootProblem(folder->localPath(), problem);
}

void SyncController::checkHeldRoots()
{
    bool held = false;
    for (SyncFolder* folder : user->folders()) {
        if (!folder || folder->rootProblem().isEmpty() || !isListedFolder(folder))
            continue;
        // A run is what takes the root up again and ends the hold; a root
        // still refused stays held until the next look.
        if (!FolderRoot::isUsable(folder->checkRoot(false))) {
            held = true;
            continue;
        }
        // The retry the hold set waits no longer: the run takes the folder
        // up now.
        forgetRetry(folder);
        listAgainNowOrWhenDone(folder, "its root leads to the paired folder again");
    }
    if (!held && heldRootCheck)
        heldRootCheck->stop();
}
