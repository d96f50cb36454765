#include "engine/controllers/synccontroller.h"

#include "engine/controllers/unsentchanges.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>

// A followed share ends when its owner removes it or the service no longer
// has the follow. Nothing of the folder is removed on the disk: what the
// user changed there and never sent stays only there, so it is read before
// the folder stops and the window names it. Switched on again while the
// share is still gone, the folder ends again: it stops (its run waited for
// a listing that never came, and every other folder with it) and goes
// inactive, without a second word to the user.
void SyncController::endShare(SyncFolder* folder)
{
    if (!folder)
        return;
    const bool first = !folder->shareEnded();
    QStringList unsent;
    if (first) {
        unsent = unsentChanges(folder);
        qWarning().noquote() << "The followed share of \"" + folder->localPath() + "\" ended; "
                                    + QString::number(unsent.size()) + " changes were not sent";
    }
    onStopFolder(folder, true);
    if (first)
        folder->setShareEnded(unsent);
    inactivateFolder(folder);
    emit updateFolder(folder);
    if (first)
        emit favoriteNotFound(folder->favoriteId());
}
