#include "engine/controllers/synccontroller.h"

#include "engine/controllers/unsentchanges.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>

// A followed share ends when its owner removes it or the service no longer
// has the follow. Nothing of the folder is removed on the disk: what the
// user changed there and never sent stays only there, so it is read before
// the folder stops and the window names it.
void SyncController::endShare(SyncFolder* folder)
{
    if (!folder || folder->shareEnded())
        return;
    const QStringList unsent = unsentChanges(folder);
    qWarning().noquote() << "The followed share of \"" + folder->localPath() + "\" ended; "
                                + QString::number(unsent.size()) + " changes were not sent";
    onStopFolder(folder, true);
    folder->setShareEnded(unsent);
    inactivateFolder(folder);
    emit updateFolder(folder);
    emit favoriteNotFound(folder->favoriteId());
}
