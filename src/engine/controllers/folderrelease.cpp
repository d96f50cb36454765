#include "engine/controllers/folderrelease.h"

#include "records/syncfolder/syncfolder.h"

#include <QCoreApplication>
#include <QMetaObject>

void FolderRelease::freeLater(const QList<SyncFolder*>& folders)
{
    if (folders.isEmpty())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [folders]() {
            for (SyncFolder* folder : folders)
                folder->deleteLater();
        },
        Qt::QueuedConnection);
}
