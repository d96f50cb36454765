#ifndef SYNCREQUEST_STANDIN_H
#define SYNCREQUEST_STANDIN_H

// Interim request base for the analyzer, until the request family of the
// sync engine is merged: only what the analyzer reads and calls of a queued
// request. The names are those of the real base class, so that switching to
// it changes the includes and the request factory, nothing else.

#include <QDateTime>
#include <QObject>
#include <QString>

class QuorvelUnthreaded;
class SnapshotEntry;
class SyncFolder;

class SyncRequest : public QObject
{
    Q_OBJECT

public:
    enum Type {
        Upload = 0,
        Download = 1,
        RemoveFile = 2,
        RemoveFolder = 3,
        CreateRemoteFolder = 4,
        CreateRootFolder = 5,
        RenameFolder = 6,
        RenameFile = 7
    };
    enum ErrorCode { NoError = 0, GeneralError = 1 };

    SyncRequest(int type, QuorvelUnthreaded* apiClient, SyncFolder* syncFolder, const QString& path,
                SnapshotEntry* entry, SnapshotEntry* parentEntry, QObject* parent = nullptr);
    ~SyncRequest() override;

    const QString& path() const { return m_path; }
    SyncFolder* syncFolder() const { return m_syncFolder; }
    SnapshotEntry* entry() const { return m_entry; }
    SnapshotEntry* parentEntry() const { return m_parentEntry; }
    int type() const { return m_type; }
    int status() const { return m_status; }
    // What execute() sets when the request starts.
    void setStatus(int status) { m_status = status; }
    int errorCode() const { return m_errorCode; }
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }
    const QDateTime& modified() const { return m_modified; }
    void setModified(const QDateTime& modified) { m_modified = modified; }
    bool isFolderRequest() const { return m_type >= RemoveFolder && m_type <= RenameFolder; }
    SyncRequest* nextRequest() const { return m_nextRequest; }
    void setNextRequest(SyncRequest* next);

    // What the builders were asked for, kept for whoever inspects a queue.
    const QString& cloudId() const { return m_cloudId; }
    void setCloudId(const QString& id) { m_cloudId = id; }
    const QString& newName() const { return m_newName; }
    void setNewName(const QString& name) { m_newName = name; }
    bool isLive() const { return m_live; }
    void setLive(bool live) { m_live = live; }

    void abortWithError(int error);
    virtual bool execute();
    virtual void abortRequest();

signals:
    void progress(SyncRequest* request, qlonglong completed, qlonglong total);
    void syncRequestComplete(SyncRequest* request);
    void syncRequestFailed(SyncRequest* request);

private:
    QuorvelUnthreaded* m_apiClient;
    SnapshotEntry* m_entry;
    SnapshotEntry* m_parentEntry;
    SyncFolder* m_syncFolder;
    QString m_path;
    int m_type;
    int m_errorCode = NoError;
    int m_status = 0;
    qint64 m_size = 0;
    QDateTime m_modified;
    SyncRequest* m_nextRequest = nullptr;
    QString m_cloudId;
    QString m_newName;
    bool m_live = false;
};

#endif // SYNCREQUEST_STANDIN_H
