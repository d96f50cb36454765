#ifndef FOLDERMODELSYNC_H
#define FOLDERMODELSYNC_H

#include <QMutex>
#include <QObject>
#include <QString>

#include "utils/livesyncmap.h"

class SyncFolder;
class User;

// The model of the user's own sync folders as the sync engine sees it: the
// default folder is made sure of, folders are taken out of the user's list
// when they are removed, their marker files are cleaned up, and the local
// change signals of every folder it holds are relayed. Lives on the GUI
// thread. The views of the main window build on it; here it holds only what
// the controller needs.
class FolderModelSync : public QObject
{
    Q_OBJECT

public:
    FolderModelSync(User* user, QObject* parent = nullptr);

    // The default folder "Quorvel" under the documents location exists on
    // disk and stands in the user's list, paired with "vmos://Documents/Quorvel".
    // The base folder may be changed (tests, or a user without documents
    // folder); the user's recorded default path wins when it is set.
    void setupQuorvelSyncFolder();
    void setDocumentsPath(const QString& path) { m_documentsPath = path; }

    // Under the model's lock: the folder's snapshot is aborted, the folder
    // gets status 5 and leaves the user's list. The object stays alive for
    // the controller to finish the removal.
    virtual void removeSyncFolder(SyncFolder* folder);
    // Removes the folder-id marker files below a removed folder's path.
    void removeFolderIdFiles(const QString& localPath, const QString& name);

    // Relays the folder's local change signals through localFileChange and
    // localFolderChange.
    void addSyncFolder(SyncFolder* folder);

signals:
    void localFileChange(QString syncFolderPath, LiveSyncMap files);
    void localFolderChange(QString syncFolderPath, LiveSyncMap folders);
    void folderRemoved(SyncFolder* folder);

private:
    User* m_user;
    QString m_documentsPath;
    QMutex m_mutex;
};

#endif // FOLDERMODELSYNC_H
