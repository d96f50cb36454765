#ifndef CREATEPATHREQUEST_H
#define CREATEPATHREQUEST_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CloudDrive;
class CloudFolder;
class CloudPath;
class QuorvelRequest;
class QuorvelUnthreaded;
class SnapshotEntry;
class SyncFolder;

// Makes sure every folder of a cloud path exists on the service, creating the
// missing ones one level at a time, and hands the last folder to its caller.
// The path's drive tree must be in the folder cache already (resolve the path
// first). A folder named after a snapshot entry whose name the service
// refuses is created under a cleaned name, and the local folder is renamed
// to match.
//
// Ends with exactly one pathCreated or failedCreatePath; the receiver
// deletes the request with deleteLater().
class CreatePathRequest : public QObject
{
    Q_OBJECT

public:
    // Tries of the local rename: the cleaned name, then " - 1" to " - 10".
    static const int maxRenameAttempts = 11;  // LocalRename::maxAttempts

    CreatePathRequest(const QString& cloudPath, bool selectFolder);
    CreatePathRequest(const QString& cloudPath, SyncFolder* syncFolder, const QString& text,
                      SnapshotEntry* entry, bool selectFolder);
    ~CreatePathRequest() override;

    void setSnapshotEntry(SnapshotEntry* entry);
    bool execute(QuorvelUnthreaded* client);
    void executeDrop(QuorvelUnthreaded* client);
    // Cancels the creation in flight; the request then ends with
    // failedCreatePath(this, false, false).
    void abort();

    CloudFolder* cloudFolder() const { return cloudFolder_; }
    QString text() const { return text_; }
    SyncFolder* syncFolder() const { return syncFolder_; }
    SnapshotEntry* snapshotEntry() const { return dropEntry; }
    SnapshotEntry* entry() const { return entry_; }
    QString driveSysname() const { return sysname; }

    // Renames the local folder oldName inside dirPath to baseName, or to
    // baseName + " - N" when that is taken. Gives back the name the folder
    // has afterwards: oldName when no try succeeded. A folder that is not on
    // disk has nothing to keep in step with and takes baseName.
    QString changeFolderName(const QString& dirPath, const QString& baseName,
                             const QString& oldName);

signals:
    void pathCreated(CreatePathRequest* request);
    void failedCreatePath(CreatePathRequest* request, bool internetConnectionLost,
                          bool folderAlreadyExist);

private slots:
    void onFolderCreated(CloudFolder* folder);
    void onDropFolderCreated(CloudFolder* folder);
    void onFolderCreateFailed(bool internetConnectionLost, bool folderAlreadyExist);

private:
    bool runRequest(CloudFolder* created);
    void runDropRequest(CloudFolder* created);
    bool run(CloudFolder* created, bool drop);
    bool directCreation(bool drop, bool* handled);
    bool cleanName(SnapshotEntry* entry);
    void listen(bool drop);
    void watchForDrop();
    void stopListening();
    bool ownRequestAnswered() const;
    bool answer(CloudFolder* folder, bool drop);
    bool finish(bool ok, bool internetConnectionLost = false, bool folderAlreadyExist = false);
    static bool isUsableFolderId(const QString& id);

    SyncFolder* syncFolder_ = nullptr;
    QString text_;
    QString path;
    CloudPath* cloudPath = nullptr;
    CloudDrive* drive = nullptr;
    QStringList segments;
    SnapshotEntry* dropEntry = nullptr;
    SnapshotEntry* entry_ = nullptr;
    bool selectFolder = false;
    int index = 0;
    CloudFolder* cloudFolder_ = nullptr;
    // Folders the client reported outside every cache; cloudFolder_ may
    // point at one of them, so they live as long as this request.
    std::vector<std::unique_ptr<CloudFolder>> ownedFolders;
    QString current;
    QuorvelUnthreaded* client = nullptr;
    QPointer<QuorvelRequest> pendingRequest;

    QString sysname;
    QString rootFolderId;
    bool ended = false;
};

#endif // CREATEPATHREQUEST_H
