/*
 * Wraps the folders in guarded pointers and posts one call to the application object's thread,
 * which hands those still alive to deleteLater.
 */
#include "engine/controllers/folderrelease.h"

#include "records/syncfolder/syncfolder.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

void FolderRelease::freeLater(const QList<SyncFolder*>& folders)
{
    if (folders.isEmpty())
        return;
    // The end of the program may free them first (see User::takeLeaving).
    QList<QPointer<SyncFolder>> watched;
    for (SyncFolder* folder : folders)
        watched.append(folder);
    // Queued even if the caller is already on that thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [watched]() {
            for (const QPointer<SyncFolder>& folder : watched) {
                if (folder)
                    folder->deleteLater();
            }
        },
        Qt::QueuedConnection);
}
