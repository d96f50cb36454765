#include "engine/controllers/synccontroller.h"

#include "engine/controllers/localdirectory.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QTimer>

// Folders on the disk that a download could not write into. The user hears
// of each once; a download there waits for the folder, not for a retry that
// doubles with every try: the folder is looked at every few seconds, and
// its sync folder is listed again as soon as it takes files.

void SyncController::waitUntilWritable(SyncFolder* folder, const QString& folderPath)
{
    if (!folder)
        return;
    QSet<QString>& waiting = unwritableFolders[folder];
    if (!waiting.contains(folderPath)) {
        waiting.insert(folderPath);
        if (folder->unwritablePath().isEmpty())
            folder->setUnwritablePath(folderPath);
        emit localFolderNotWritable(folder->localPath(), folderPath);
        emit updateFolder(folder);
    }
    if (!writableCheck) {
        writableCheck = new QTimer(this);
        writableCheck->setInterval(WritableCheckMs);
        connect(writableCheck, &QTimer::timeout, this, &SyncController::checkUnwritableFolders);
    }
    if (!writableCheck->isActive())
        writableCheck->start();
}

void SyncController::checkUnwritableFolders()
{
    for (auto it = unwritableFolders.begin(); it != unwritableFolders.end();) {
        SyncFolder* folder = it.key();
        // A sync folder removed meanwhile is not touched.
        if (!isListedFolder(folder)) {
            it = unwritableFolders.erase(it);
            continue;
        }
        bool writable = false;
        for (auto path = it->begin(); path != it->end();) {
            if (isUnwritableDirectory(*path)) {
                ++path;
                continue;
            }
            qWarning().noquote() << "The folder can be written into again: \"" + *path + "\"";
            path = it->erase(path);
            writable = true;
        }
        if (writable) {
            // The folder's standing names a folder that still refuses files,
            // or none: the window's notice goes with its cause.
            folder->setUnwritablePath(it->isEmpty() ? QString() : *it->begin());
            emit updateFolder(folder);
            listAgainNowOrWhenDone(folder, "a folder can be written into again");
        }
        if (it->isEmpty())
            it = unwritableFolders.erase(it);
        else
            ++it;
    }
    if (unwritableFolders.isEmpty() && writableCheck)
        writableCheck->stop();
}
