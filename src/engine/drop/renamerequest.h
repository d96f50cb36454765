#ifndef RENAMEREQUEST_H
#define RENAMEREQUEST_H

#include <QObject>
#include <QPointer>
#include <QString>

class QuorvelRequest;
class QuorvelUnthreaded;
class SnapshotEntry;
class SyncFolder;

// Gives one cloud file or folder a new name through the API client. A name
// holding characters that file names must not contain is cleaned first, and
// the local item is renamed to the cleaned name as well. In a followed share
// the share's own resource is used.
//
// Ends with exactly one of its three signals; the owner deletes it
// (deleteLater() from inside them). Deleting it aborts a rename in flight.
class RenameRequest : public QObject
{
    Q_OBJECT

public:
    enum errorCode { GeneralError = 0, InternetConnectionLost = 1, RequestNotStarted = 5 };
    Q_ENUM(errorCode)

    RenameRequest(QuorvelUnthreaded* client, SyncFolder* syncFolder, SnapshotEntry* entry,
                  const QString& folderId, const QString& itemId, const QString& newName,
                  bool folder, QObject* parent = nullptr);
    ~RenameRequest() override;

    void execute();
    void abort();

    QString newName() const { return newName_; }
    QString folderId() const { return folderId_; }
    QString itemId() const { return itemId_; }
    SnapshotEntry* entry() const { return entry_; }
    SyncFolder* syncFolder() const { return syncFolder_; }
    bool isFolder() const { return folder; }

signals:
    void documentRenameFinished(RenameRequest* request);
    void folderRenameFinished(RenameRequest* request);
    void renameFailed(RenameRequest* request, RenameRequest::errorCode error);

public slots:
    void onFileRenameSuccess(QString folderId, QString documentId);
    void onFolderRenameSuccess(QString folderId);
    void onRenameFailed(bool internetConnectionLost);

private:
    void cleanName();
    QString quotedEntryNames() const;
    bool isOutstanding() const;
    void end();

    QuorvelUnthreaded* client = nullptr;
    QString folderId_;
    QString itemId_;
    QString newName_;
    QPointer<QuorvelRequest> request;
    SnapshotEntry* entry_ = nullptr;
    SyncFolder* syncFolder_ = nullptr;
    bool folder = false;
    bool started = false;
    bool ended = false;
};

#endif // RENAMEREQUEST_H
